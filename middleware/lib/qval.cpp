// Typed values in memory chains: allocation with the shared NULLs, copies,
// comparison and the one-line dump.
#include <cstdio>
#include <cstring>

#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qval.h"

namespace {

// The seven shared NULLs: header only, length 0.
QVAL g_nulls[] = {{QDT_INT, 0, 0, {0}},     {QDT_CHAR, 0, 0, {0}},    {QDT_NUM, 0, 0, {0}},
                  {QDT_DATE, 0, 0, {0}},    {QDT_LIST, 0, 0, {0}},    {QDT_UNICODE, 0, 0, {0}},
                  {QDT_RAW, 0, 0, {0}}};

QVAL *null_of(QMBCTX *ctx, int dty, QMBENV env) {
  for (QVAL &v : g_nulls)
    if (v.dty == dty) return &v;
  char text[48];
  std::snprintf(text, sizeof text, "QDAALOC: Invalid NULL (dty: %d)", dty);
  QERR1(ctx, QER_INTERNAL, text, env);
  return nullptr;
}

int int_code(int dty) { return dty == QDT_INT2 ? QDT_INT : dty; }

}  // namespace

extern "C" QVAL *QDAALOC(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env) {
  if (len <= 0) return null_of(ctx, dty, env);
  if (len > 65535) {
    // The header's length has 16 bits: a longer value would be cut.
    char text[48];
    std::snprintf(text, sizeof text, "QDAALOC: Invalid length (len: %d)", len);
    QERR1(ctx, QER_INTERNAL, text, env);
    return nullptr;
  }
  const int size = len + QVAL_HDR > 8 ? len + QVAL_HDR : 8;
  auto *v = static_cast<QVAL *>(QMBALOC(ctx, chain, size, env));
  if (!v) return nullptr;
  v->dty = static_cast<unsigned char>(dty);
  v->flg = 0;
  v->len = static_cast<unsigned short>(len);
  if (data) std::memcpy(v->data, data, static_cast<size_t>(len));
  return v;
}

extern "C" QVAL *QDAALCH(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env) {
  return QDAALOC(ctx, chain, dty, dty == QDT_UNICODE ? 2 * len : len, data, env);
}

extern "C" QVAL *QDACOPY(QMBCTX *ctx, QMEHEAP **chain, const QVAL *v, QMBENV env) {
  if (v->len == 0) return null_of(ctx, v->dty, env);
  QVAL *c = QDAALOC(ctx, chain, v->dty, v->len, v->data, env);
  if (c) c->flg = v->flg;
  return c;
}

extern "C" int QCVCMP(QMBCTX *ctx, const QVAL *a, const QVAL *b, QCVCONV conv, QMBENV env) {
  const int ca = int_code(a->dty);
  const int cb = int_code(b->dty);
  if (ca == QDT_INT && cb == QDT_INT) {
    int x = 0;
    int y = 0;
    std::memcpy(&x, a->data, a->len >= 4 ? 4 : 0);
    std::memcpy(&y, b->data, b->len >= 4 ? 4 : 0);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ca != cb) {
    const QVAL *nb = conv ? conv(ctx, b, a->dty, env) : nullptr;
    if (nb) {
      b = nb;
    } else {
      const QVAL *na = conv ? conv(ctx, a, b->dty, env) : nullptr;
      if (!na) {
        QERR0(ctx, QER_OPERANDS, env);
        return 0;
      }
      a = na;
    }
    if (int_code(a->dty) == QDT_INT && int_code(b->dty) == QDT_INT)
      return QCVCMP(ctx, a, b, nullptr, env);
  }
  const unsigned char *x = a->data;
  const unsigned char *y = b->data;
  int la = a->len;
  int lb = b->len;
  unsigned char pa[10];
  unsigned char pb[10];
  if (a->dty == QDT_DATE && b->dty == QDT_DATE && la != lb && la <= 10 && lb <= 10) {
    // The shorter date counts as midnight with no fraction.
    static const unsigned char kMidnight[10] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    const int n = la > lb ? la : lb;
    std::memcpy(pa, kMidnight, 10);
    std::memcpy(pb, kMidnight, 10);
    std::memcpy(pa, x, static_cast<size_t>(la));
    std::memcpy(pb, y, static_cast<size_t>(lb));
    x = pa;
    y = pb;
    la = lb = n;
  }
  const int n = la < lb ? la : lb;
  const int c = std::memcmp(x, y, static_cast<size_t>(n));
  if (c != 0) return c < 0 ? -1 : 1;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

extern "C" int QDADUMP(const QVAL *v, char *buf, FILE *stream) {
  char line[160];
  int k = std::snprintf(line, sizeof line, "dty: %d, flg: %X, len: %d, ", v->dty, v->flg, v->len);
  const int limit = 78;
  if (v->len == 0) {
    k += std::snprintf(line + k, sizeof line - static_cast<size_t>(k), "NULL");
  } else {
    const int code = int_code(v->dty);
    if (code == QDT_INT && v->len >= 4) {
      int x;
      std::memcpy(&x, v->data, 4);
      k += std::snprintf(line + k, sizeof line - static_cast<size_t>(k), "%d", x);
    } else if (code == QDT_CHAR) {
      const int n = v->len < limit - k ? v->len : (limit - k > 0 ? limit - k : 0);
      std::memcpy(line + k, v->data, static_cast<size_t>(n));
      k += n;
    } else if (code == QDT_NUM) {
      char t[96];
      const int n = QCVN2S(v->data, v->len, t, 40, 0);
      const int m = n < limit - k ? n : (limit - k > 0 ? limit - k : 0);
      std::memcpy(line + k, t, static_cast<size_t>(m));
      k += m;
    } else if (code == QDT_DATE) {
      k += QCVD2S(v->data, v->len, "YYYY/MM/DD HH:MI:SS", 19, line + k);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      const unsigned char *d = v->data;  // the data runs past the declared 4 bytes
      for (int i = 0; i < v->len && k + 2 <= limit; ++i) {
        line[k++] = kHex[d[i] >> 4];
        line[k++] = kHex[d[i] & 15];
      }
    }
  }
  line[k] = '\0';
  if (buf) std::memcpy(buf, line, static_cast<size_t>(k) + 1);
  if (stream) {
    std::fprintf(stream, "%s\n", line);
    std::fflush(stream);
  }
  return k;
}
