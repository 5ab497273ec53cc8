// The ruled-line routines that programs CALL by name ("KEISEN" and its
// relatives): only a display host draws ruled lines, so on a terminal they
// check their argument and answer.
#include <stdint.h>

#include "cobexec/libcall.h"
#include "kelmo/message.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/canvas.h"
#include "zakterm/font.h"
#include "zakterm/scrmgr.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinpack.h"

namespace {

// Every routine takes exactly one argument; another count stops the run
// through the error procedures (message 813, exit code 255).
bool count_ok(const char *name, int argc) {
  if (argc == 1) return true;
  using F = void (*)(int, int, const char *, ...);
  if (call_error_proceduresFunc) {
    // The text may come from the message file: filled here, never a format.
    char text[A_MESSAGE_BUFFER];
    msprintf(text, message_get(813, 0, "Invalid or missing parameter to \"%1\"\n"), 1, name ? name : "");
    reinterpret_cast<F>(call_error_proceduresFunc)(255, 1, "%s", text);
  }
  return false;
}

int hand_to_host(const char *name, int argc, ArgumentDescriptor *args, int cancel_state) {
  if (!count_ok(name, argc)) return 0;
  if (Whost().thin && args) {
    PARAM_INFO p = {};
    p.addr = args[0].a_address;
    p.size = args[0].a_size;
    p.type = static_cast<int16_t>(args[0].a_type);
    using F = int (*)(const char *, int, const PARAM_INFO *, int);
    Whost().hook<F>(Athinapp_keisenFunc)(name, argc, &p, cancel_state);
  }
  return 0;
}

}  // namespace

int Akeisen(const char *name, int argc, ArgumentDescriptor *args, int cancel_state) {
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  return hand_to_host(name, argc, args, cancel_state);
}

int Akeisen1(const char *name, int argc, ArgumentDescriptor *args, int cancel_state) {
  return hand_to_host(name, argc, args, cancel_state);
}

int Akeisen2(const char *name, int argc, ArgumentDescriptor *args, int cancel_state) {
  return hand_to_host(name, argc, args, cancel_state);
}

int Akeisen_select(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (!count_ok(name, argc)) return 0;
  if (!args || !args[0].a_address || args[0].a_size < 1) return -1;
  return args[0].a_address[0] < 3 ? 0 : -1;
}

int Akeisen_sysid(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (!count_ok(name, argc)) return 0;
  if (args && args[0].a_address && args[0].a_size >= 1) args[0].a_address[0] = 0;
  return 0;
}
