// Local printing: text goes to the terminal's local printer by switching
// the screen manager's printer output on around it.
#include "runtime/lib/localprint.h"

#include <string.h>

#include "runtime/lib/routines.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

bool printing() { return *Aui_w_print_mode() != 0; }

void stop_printing() {
  if (printing()) w_set_print(0);
}

void send(const char *text) {
  for (; *text; ++text) w_putc(static_cast<unsigned char>(*text));
}

}  // namespace

extern "C" COBEXEC_API int Alocalprint(int mode, const char *text, int length) {
  if (mode == 8 || mode == 9) {
    stop_printing();
    return 1;
  }
  if (mode == 7) {
    WTERMINAL t = {};
    return w_terminal(&t) ? t.printer : 0;
  }
  // Without usable text the length becomes 0, yet the mode's line ending is still sent.
  if (!text || length < 0) length = 0;
  while (length > 0 && text[length - 1] == ' ') --length;
  // Output waiting for the screen is flushed before the switch, so it does not end up on the
  // printer.
  if (!printing()) {
    w_flush(1);
    w_set_print(2);
  }
  // Modes 12 and 13 send their line or form feed before the text, so they are tested before 10 to
  // 19 collapse to ending 1. Mode 32 gives 32 % 20 = 12: line feed, text, carriage return, and the
  // printer stays on because 32 is not below 20.
  int r = mode % 20;
  if (r == 12) send("\n");
  if (r == 13) send("\f");
  if (r >= 10 && r <= 19) r = 1;
  for (int i = 0; i < length; ++i) w_putc(static_cast<unsigned char>(text[i]));
  switch (r) {
    case 0: break;
    case 1: send("\r"); break;
    case 3: send("\r\f"); break;
    default: send("\r\n"); break;
  }
  if (mode < 20) {
    w_flush(1);
    stop_printing();
  }
  return 1;
}

int c_localprint(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2 || !args[0].a_address) Abad_param(name);
  const int type = args[0].a_type;
  const bool numeric = (type >= NumUnsigned && type <= NativeUnsigned) || type == Float ||
                       (type >= NativeVSigned && type <= BigFloat) || (type >= NatNumUnsigned && type <= NatNumSepLead);
  if (numeric) Abad_param(name);
  // Without a second argument mode 2 applies: the text ends with CR LF and printer output goes off
  // again.
  const long mode = argc == 2 ? Ac_int_param(name, &args[1]) : 2;
  Alocalprint(static_cast<int>(mode), reinterpret_cast<const char *>(args[0].a_address),
              static_cast<int>(args[0].a_size));
  return 0;
}
