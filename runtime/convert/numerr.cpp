// Anum_err: the one report of non-numeric data found in a numeric operand.
#include "runtime/convert/numerr.h"

#include <string>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"

namespace cobexec {
namespace {

NumErrHooks g_hooks = {};

const char *kText829 = "Non-numeric data in numeric field";
const char *kText830 = "Non-numeric data in numeric field at %1 in %2\n";

}  // namespace

NumErrHooks set_num_err_hooks(const NumErrHooks *hooks) {
  NumErrHooks previous = g_hooks;
  g_hooks = hooks ? *hooks : NumErrHooks{};
  return previous;
}

}  // namespace cobexec

using namespace cobexec;

extern "C" COBEXEC_API void Anum_err(OperandRecord *op) {
  const int warnings = ACGetValueTinyint("WARNINGS", 0);
  if (warnings == 3) {
    const char *text = message_get(829, 0, kText829);
    if (g_hooks.fatal) {
      g_hooks.fatal(text);
    } else {
      // Error procedures, then the run ends with 255; returns only while a
      // stop is in progress or before the runtime is up.
      call_error_procedures_2551("%s\n", text);
    }
  } else if (warnings == 2 && g_hooks.debugger_takes_messages &&
             g_hooks.debugger_takes_messages()) {
    if (g_hooks.debugger_message) g_hooks.debugger_message(829, message_get(829, 0, kText829));
  } else if (warnings != 0) {
    const char *position = g_hooks.position ? g_hooks.position() : "000000";
    const char *name = g_hooks.program_name ? g_hooks.program_name() : "";
    char text[A_MESSAGE_BUFFER];
    msprintf(text, message_get(830, 0, kText830), 2, position ? position : "", name ? name : "");
    eputs(text);
  }
  if (ACGetValueBool("MAKE_ZERO", 0)) *op = Azero;
}
