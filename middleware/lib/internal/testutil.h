// Helpers of the runtime library's tests: byte strings, QNUMs from text,
// a context whose errors are caught.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm/qctx.h"
#include "qm/qmem.h"
#include "qm/qnum.h"

namespace qmtest {

using Bytes = std::vector<unsigned char>;

inline std::string Hex(const unsigned char *p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}
inline std::string Hex(const Bytes &b) { return Hex(b.data(), static_cast<int>(b.size())); }

// The QNUM of a decimal text (the text must be valid).
inline Bytes Num(const char *text) {
  unsigned char out[QNUM_BUFLEN];
  const int n = QCVS2N(static_cast<int>(std::char_traits<char>::length(text)), text, out);
  if (n <= 0) std::abort();
  return Bytes(out, out + n);
}

// The decimal text of a QNUM.
inline std::string Text(const unsigned char *num, int len) {
  char out[128];
  const int n = QCVN2S(num, len, out, 60, 0);
  return std::string(out, static_cast<size_t>(n));
}
inline std::string Text(const Bytes &b) { return Text(b.data(), static_cast<int>(b.size())); }

// A context owned by a test. Trap() runs f with an error environment and
// returns the error number raised (0 when none); code run under it holds
// no objects with destructors, so the jump skips nothing.
class Ctx {
 public:
  Ctx() : ctx_(QMBINIT(0, 168, nullptr)) {}
  ~Ctx() {
    if (ctx_->msgfile.stream) std::fclose(ctx_->msgfile.stream);
    QMBRESET(ctx_, nullptr);
    QMBR2OS(ctx_);
    std::free(ctx_);
  }
  Ctx(const Ctx &) = delete;
  Ctx &operator=(const Ctx &) = delete;
  QMBCTX *get() const { return ctx_; }
  QMBCTX *operator->() const { return ctx_; }
  template <class F>
  int Trap(const F &f) {
    jmp_buf env;
    ctx_->errnum = 0;
    if (setjmp(env) == 0) {
      Run(f, &env);
      return 0;
    }
    return ctx_->errnum;
  }
  std::string Message() const { return std::string(ctx_->msg, static_cast<size_t>(ctx_->msglen)); }

 private:
  // Out of line, so that nothing of the caller's lives in registers
  // across the setjmp.
  template <class F>
  [[gnu::noinline]] static void Run(const F &f, jmp_buf *env) {
    f(env);
  }
  QMBCTX *ctx_;
};

}  // namespace qmtest
