/* The report of non-numeric data in a numeric operand, and the hooks through
 * which it reaches the running program's position, name and the debugger. */
#ifndef COBEXEC_CONVERT_NUMERR_H
#define COBEXEC_CONVERT_NUMERR_H

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* Reports the operand as WARNINGS says (0 nothing, 3 fatal, 2 to the
 * debugger when it is active, else message 830 on the error output) and,
 * with MAKE_ZERO on, replaces it by Azero. */
COBEXEC_API void Anum_err(OperandRecord *op);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {

// What the report needs of the running program. Program management and the
// debugger install their routines; every slot may be null (defaults: position
// "000000", no name, no debugger, the fatal stop is call_error_procedures_2551).
struct NumErrHooks {
  const char *(*position)();  // six hexadecimal digits
  const char *(*program_name)();
  bool (*debugger_takes_messages)();  // debugger active, program has debug information
  void (*debugger_message)(int number, const char *text);  // kind 2, parameter 1
  void (*fatal)(const char *text);  // error procedures, then the run ends (255)
};
// Installs hooks (null: the defaults); returns the previous ones.
NumErrHooks set_num_err_hooks(const NumErrHooks *hooks);

}  // namespace cobexec
#endif

#endif
