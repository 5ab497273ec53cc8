// The library context: its defaults and the default error handler.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "middleware/lib/internal/hooks.h"
#include "qm/qctx.h"

namespace qm {

// A countdown for sys_alloc: set to 3, the third allocation from then on fails, and later ones go
// to malloc again.
int g_fail_alloc_in = 0;

void *sys_alloc(std::size_t n) {
  if (g_fail_alloc_in > 0 && --g_fail_alloc_in == 0) return nullptr;
  return std::malloc(n);
}

}  // namespace qm

extern "C" QMBCTX *QMBINIT(int size, int msgsize, QMBHANDLER handler) {
  size_t n = sizeof(QMBCTX);
  // A larger size gives the caller extra zeroed bytes behind the context; a smaller one is
  // ignored.
  if (size > 0 && static_cast<size_t>(size) > n) n = static_cast<size_t>(size);
  auto *ctx = static_cast<QMBCTX *>(qm::sys_alloc(n));
  if (!ctx) return nullptr;
  std::memset(ctx, 0, n);
  std::memcpy(ctx->tag, "MBMB", 4);
  ctx->minblock = 8176;
  ctx->maxmsg = 16;
  ctx->msgfile.fd = -1;
  ctx->handler = handler ? handler : QMBTRAP;
  ctx->msgsize = msgsize;
  return ctx;
}

// Never returns: it jumps to env with value 1, so the function that called setjmp must still be
// active.
extern "C" void QMBTRAP(QMBCTX *ctx, QMBENV env) {
  if (!env) {
    // Our own invariant: the default handler needs an environment.
    std::fprintf(stderr, "QMBTRAP: error %d raised without an error environment: %s\n",
                 ctx ? ctx->errnum : 0, ctx ? ctx->msg : "");
    std::abort();
  }
  std::longjmp(*env, 1);
}
