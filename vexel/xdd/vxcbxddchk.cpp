// The runtime's XDD checks: an open, a check of one record and a close.
// No dictionary check is served yet: the open answers "unsupported" (file
// error 17) and the close succeeds.
#include <cstdint>

#include "internal/vxlocal.h"
#include "vexel/vxcbfsi.h"

extern "C" VX_API void *vx_XDDOpen(int sign_convention, const char *xdd) {
  (void)sign_convention, (void)xdd;
  *vxAstdlib_f_errno() = 17;
  *vxAstdlib_f_int_errno() = 0;
  return nullptr;
}

extern "C" VX_API int vx_XDDCheck(void *check, char *buffer, int length, char *message,
                                  int *offset, int *size, int *type) {
  (void)check, (void)buffer, (void)length, (void)message, (void)offset, (void)size, (void)type;
  *vxAstdlib_f_errno() = 17;
  *vxAstdlib_f_int_errno() = 0;
  return 0;
}

extern "C" VX_API int vx_XDDClose(void *check) {
  (void)check;
  return 1;
}
