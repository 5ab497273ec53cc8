// Module state shared by every request: the busy mark, the prompt callback
// and the client password buffer.
#include <cerrno>

#include "client/include/remclnt/remclnt.h"
#include "kelmo/statusw.h"

namespace {

int busy_code;  // 0 free, else the request in progress
AClientGetPwdFunc prompt_callback;
// 65 bytes of password, then a guard byte that shows an overlong write.
char password_buffer[66];
struct GuardInit {
  GuardInit() { password_buffer[65] = 'Z'; }
} guard_init;

}  // namespace

extern "C" {

REMCLNT_API int cl_set_busy(int code) {
  if (busy_code != 0) {
    cl_set_ferrno(REMCLNT_ESOCKET);
    errno = REMCLNT_ESOCKET;
    return 0;
  }
  busy_code = code ? code : -1;
  return 1;
}

REMCLNT_API void cl_clear_busy(void) { busy_code = 0; }

REMCLNT_API AClientGetPwdFunc AClientSetGetPwdFunc(AClientGetPwdFunc callback) {
  AClientGetPwdFunc previous = prompt_callback;
  prompt_callback = callback;
  return previous;
}

REMCLNT_API char *AClientPassword(void) { return password_buffer; }

// For the login, which lives in another file.
AClientGetPwdFunc remclnt_prompt_callback(void) { return prompt_callback; }

}  // extern "C"
