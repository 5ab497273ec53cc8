// Interface error numbers and the support library's error words.
#include <cerrno>

#include "client/internal/errors.h"
#include "client/include/remclnt/remclnt.h"
#include "kelmo/statusw.h"

namespace remclnt {

const char *interface_message(int number) {
  switch (number) {
    case 100: return "Invalid syntax for FILE-PREFIX";
    case 101: return "The version of the server is not compatible";
    case 102: return "Invalid connection password specified by client";
    case 103: return "Connection to server refused, access denied";
    case 104: return "General socket error";
    case 105: return "User count exceeded";
    case 106: return "Server is not a known ZakServer";
    default: return nullptr;
  }
}

}  // namespace remclnt

extern "C" {

REMCLNT_API void set_interface_errno(int number, long second) {
  *Astdlib_f_errno() = REMCLNT_FERRNO;
  *Astdlib_f_int_errno() = number;
  *Astdlib_f_int2_errno() = second;
  // The message word points at a constant text; nobody frees it.
  *Astdlib_f_errmsg() = const_cast<char *>(remclnt::interface_message(number));
}

REMCLNT_API void cl_set_errno(int value) { errno = value; }

REMCLNT_API void cl_set_ferrno(int value) {
  *Astdlib_f_errno() = REMCLNT_FERRNO;
  *Astdlib_f_int_errno() = value;
}

}  // extern "C"
