// Test helpers of the engine's unit tests: an engine context with the
// message file, and a compact one-line form of trees.
#ifndef ZLR4_ZTEST_H
#define ZLR4_ZTEST_H

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <string>

#include "middleware/engine/internal/zctx.h"
#include "middleware/engine/internal/znodes.h"
#include "qm/qmem.h"
#include "qm/qnode.h"
#include "qm/qnum.h"
#include "qm/qval.h"

namespace ztest {

class Engine {
 public:
  Engine() {
    ctx_ = reinterpret_cast<ZCTX *>(QMBINIT(sizeof(ZCTX), 0, nullptr));
    ZNOTABS(&ctx_->mb);
    ctx_->mb.maxmsg = 54;
    ctx_->mb.msgfile.fd = open(QM_SQLMSG, O_RDONLY);
    ctx_->log = stdout;
  }
  ~Engine() {
    if (ctx_->mb.msgfile.fd >= 0) close(ctx_->mb.msgfile.fd);
    if (ctx_->ownlog) std::fclose(ctx_->log);
    jmp_buf env;
    if (setjmp(env) == 0) QMBFREE(&ctx_->mb, &ctx_->parse, &env);
    QMBR2OS(&ctx_->mb);
    std::free(ctx_);
  }
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  ZCTX *operator->() { return ctx_; }
  ZCTX *get() { return ctx_; }
  std::string Message() const { return std::string(ctx_->mb.msg, ctx_->mb.msglen); }
  // The error a statement stopped with, as "E<n>: <message>" (built by
  // appends: GCC 12 at -O3 takes a concatenation of temporaries for
  // overlapping copies).
  std::string Error() const {
    std::string m = "E";
    m += std::to_string(ctx_->mb.errnum);
    m += ": ";
    m += Message();
    return m;
  }

 private:
  ZCTX *ctx_;
};

inline std::string Ident(const void *n) {
  std::string s(static_cast<const QNOIDENT *>(n)->name, 30);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A tree in one line: a cell chain as {a b}, a constant as its text, a
// number or DATE/n, NULL for length 0; a described node as its kind name,
// ":" and its integers, then in parentheses its lists ([a b]) and its
// children ("-" for none).
inline std::string Tree(QMBCTX *ctx, const void *n) {
  if (!n) return "-";
  const int t = *static_cast<const int *>(n);
  if (t == QNO_LIST) {
    std::string s = "{";
    for (auto *c = static_cast<const QNOCELL *>(n); c; c = c->next) {
      if (s.size() > 1) s += ' ';
      s += Tree(ctx, c->item);
    }
    return s + "}";
  }
  if (t == QNO_IDENT) return Ident(n);
  if (t == QNO_CONST) {
    const auto *c = static_cast<const QNOCONST *>(n);
    if (c->len == 0) return "NULL";
    if (c->dty == QDT_CHAR) {
      std::string q = "'";
      q.append(reinterpret_cast<const char *>(c->data), c->len);
      q += '\'';
      return q;
    }
    if (c->dty == QDT_NUM) {
      char buf[96];
      const int k = QCVN2S(c->data, c->len, buf, 40, 0);
      return std::string(buf, k);
    }
    std::string k = "T";
    k += std::to_string(c->dty);
    k += '/';
    k += std::to_string(c->len);
    return k;
  }
  void *node = const_cast<void *>(n);
  const unsigned char *d = ctx->ntdesc + 3 * t;
  std::string s = ctx->ntnames[t];
  for (int i = 0; i < d[0]; ++i) {
    s += i ? ',' : ':';
    s += std::to_string(QNOATTR(node)[i]);
  }
  std::string inner;
  auto add = [&](const std::string &part) {
    if (!inner.empty()) inner += ' ';
    inner += part;
  };
  for (int l = 0; l < d[1]; ++l) {
    const int cnt = QNOCNT(ctx, node)[l];
    void **arr = QNOLISTS(ctx, node)[l];
    if (cnt == 1 && arr[0] && *static_cast<int *>(arr[0]) == QNO_LIST) {
      add(Tree(ctx, arr[0]));
      continue;
    }
    std::string a = "[";
    for (int j = 0; j < cnt; ++j) {
      if (j) a += ' ';
      a += Tree(ctx, arr[j]);
    }
    add(a + "]");
  }
  for (int k = 0; k < d[2]; ++k) add(Tree(ctx, QNOKIDS(ctx, node)[k]));
  return inner.empty() ? s : s + "(" + inner + ")";
}

}  // namespace ztest

#endif
