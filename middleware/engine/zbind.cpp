// QDBBIND: one parameter set of a QDB block's parameter buffer decoded into
// engine values. Every value is read by its own length against PBL and
// every descriptor entry against PDL, so a block that claims more than it
// holds is refused without a read past its buffers.
#include <cstdint>
#include <cstring>

#include "middleware/engine/internal/zex.h"
#include "qm/qval.h"

extern "C" int QDBBIND(QDB *q, int count, void **vals, int pos, int size, unsigned char *area) {
  if (count < 0) return -2;
  if (count > 0 && (!q->PDP || q->PDL < static_cast<int>(sizeof(QDBPHDR)) ||
                    (q->PDL - static_cast<int>(sizeof(QDBPHDR))) / static_cast<int>(sizeof(QDBPDESC)) < count))
    return -2;
  const int pbl = q->PBP ? q->PBL : 0;
  int off = 0;
  for (int i = 0; i < count; ++i) {
    QDBPDESC d;
    std::memcpy(&d, q->PDP + sizeof(QDBPHDR) + sizeof(QDBPDESC) * static_cast<size_t>(i), sizeof d);
    const unsigned char *data = nullptr;
    int dlen = 0;
    if (!QDBPVAL(q->PBP, pbl, &pos, d.maxlen, &data, &dlen)) return -2;
    unsigned char widened[4];
    int vlen = data ? dlen : 0;
    if (data && d.dty == QDT_INT && (dlen == 1 || dlen == 2)) {
      // Small integers become the engine's 4-byte form, sign kept.
      int32_t v = 0;
      if (dlen == 1) {
        v = static_cast<int8_t>(data[0]);
      } else {
        int16_t s;
        std::memcpy(&s, data, 2);
        v = s;
      }
      std::memcpy(widened, &v, 4);
      data = widened;
      vlen = 4;
    }
    if (vlen > 65535) return -2;
    off = (off + 3) / 4 * 4;
    if (off + QVAL_HDR + vlen + 8 > size) return -1;
    unsigned char *v = area + off;
    v[0] = d.dty;
    v[1] = 0;
    const uint16_t l = static_cast<uint16_t>(vlen);
    std::memcpy(v + 2, &l, 2);
    if (vlen) std::memcpy(v + QVAL_HDR, data, static_cast<size_t>(vlen));
    vals[i] = v;
    off += QVAL_HDR + vlen;
  }
  return pos;
}
