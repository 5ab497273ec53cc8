/* A stand-in for the remote-access client, put earlier on the loader's
   search path by the driver's test: it records the four registration calls
   in their order and installs nothing but the flags the real one sets. */
#include <string.h>

#include "keldra/keldra.h"
#include "kelmo/fileops.h"

static char calls[256];

static void note(const char *what) {
  if (strlen(calls) + strlen(what) + 1 < sizeof calls) strcat(calls, what);
}

__attribute__((visibility("default"))) const char *remclnt_test_calls(void) { return calls; }

__attribute__((visibility("default"))) int AClientRegisterRemoteFileFunctions(FileOps *ops) {
  note(ops ? "RF " : "RF(null) ");
  if (ops) ops->flags |= FILEOPS_REMOTE_INSTALLED;
  return 0;
}
__attribute__((visibility("default"))) int AClientDeregisterRemoteFileFunctions(FileOps *ops) {
  note(ops ? "DF " : "DF(null) ");
  return 0;
}
__attribute__((visibility("default"))) int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *ops) {
  note(ops ? "RK " : "RK(null) ");
  if (ops) ops->flags |= KELDRA_REMOTE_INSTALLED;
  return 0;
}
__attribute__((visibility("default"))) int AClientDeregisterRemoteKeldraFunctions(KeldraFileOps *ops) {
  note(ops ? "DK " : "DK(null) ");
  if (ops) ops->flags &= ~(uint32_t)KELDRA_REMOTE_INSTALLED;
  return 0;
}
