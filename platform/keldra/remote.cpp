// The library's record of remote operations, which the remote-access client
// fills when remote access to indexed files is on.
#include "keldra/keldra.h"

namespace {
KeldraFileOps g_remote_ops = {};
}

extern "C" {

KELDRA_API KeldraFileOps *GetKeldraFileOpsPtr(void) { return &g_remote_ops; }

KELDRA_API int IsKeldraZaknetEnabled(void) {
  return (g_remote_ops.flags & KELDRA_REMOTE_INSTALLED) ? 1 : 0;
}

}  // extern "C"
