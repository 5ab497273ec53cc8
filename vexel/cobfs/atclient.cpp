// The remote-procedure request of the interface: a request block sent to
// the current instance's server in one exchange of the engine client.
#include <cstring>

#include "vxcblocl.h"

#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"

namespace {
constexpr int16_t kRpcCall = 8390;
constexpr int32_t kHeader = 32;

void put32(void *at, int32_t v) { memcpy(at, &v, 4); }
}  // namespace

int32_t RPC_CALL(void *request, int32_t l_request, void *reply, int32_t l_reply) {
  if (!request || l_request < kHeader || !reply || l_reply < 0) return 0;
  vxgvars *gv = vxThrdHandle() >= 0 ? vxThrdGet() : nullptr;
  auto *h = static_cast<unsigned char *>(request);
  memset(h, 0, kHeader);
  put32(h, 1);
  put32(h + 4, gv && gv->skobmsgcbfnc ? 1 : 0);  // the server relays its log lines
  put32(h + 24, l_request - kHeader);
  put32(h + 28, l_reply);
  int32_t result = 0;
  (void)vexel(kRpcCall, 0, request, &result, reply, nullptr, 0);
  return result;
}
