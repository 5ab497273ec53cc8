// QDBBIND: parameter sets decoded into engine values, and blocks whose
// buffers are shorter than they claim refused without a read past them.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "middleware/engine/internal/zex.h"
#include "qm/qval.h"

namespace {

struct Param {
  unsigned char dty;
  unsigned short maxlen;
};

// A block over exactly sized heap copies of the descriptor and the buffer,
// so that AddressSanitizer sees any read past them.
class Block {
 public:
  Block(const std::vector<Param> &ps, const std::vector<unsigned char> &buf, int pdl = -1) {
    // The literal 4 and 8 stand for sizeof(QDBPHDR) and sizeof(QDBPDESC), by which QDBBIND steps
    // through the descriptor; the layouts agree only while those sizes hold.
    desc_.resize(4 + 8 * ps.size());
    const QDBPHDR h{static_cast<unsigned short>(ps.size()), 1};
    std::memcpy(desc_.data(), &h, sizeof h);
    for (size_t i = 0; i < ps.size(); ++i) {
      const QDBPDESC d{ps[i].dty, 0, ps[i].maxlen, 0};
      std::memcpy(desc_.data() + 4 + 8 * i, &d, sizeof d);
    }
    // Cut after filling, so that the kept bytes stay valid: a length of 15 leaves the header, one
    // whole entry and 3 bytes of the next, and (15 - 4) / 8 = 1 entry is fewer than the 2 asked
    // for.
    if (pdl >= 0) desc_.resize(static_cast<size_t>(pdl));
    buf_ = buf;
    std::memset(&q_, 0, sizeof q_);
    q_.PDP = desc_.empty() ? nullptr : desc_.data();
    q_.PDL = static_cast<unsigned short>(desc_.size());
    // An empty buffer is passed as a null PBP, for which QDBBIND takes the length as 0.
    q_.PBP = buf_.empty() ? nullptr : buf_.data();
    q_.PBL = static_cast<int>(buf_.size());
  }
  QDB *q() { return &q_; }

 private:
  std::vector<unsigned char> desc_;
  std::vector<unsigned char> buf_;
  // Points into desc_ and buf_: neither may be resized after the constructor, and a copied Block
  // would still point at the vectors of its source.
  QDB q_;
};

struct Value {
  unsigned char dty;
  // A zero-length value looks the same here, since QDBBIND writes length 0 for both.
  std::vector<unsigned char> data;  // empty: NULL
};

// Copies the values out of the area, so the results survive its reuse. The first n pointers must
// have been set by a bind that succeeded.
std::vector<Value> Decode(void **vals, int n) {
  std::vector<Value> out;
  for (int i = 0; i < n; ++i) {
    const auto *v = static_cast<const unsigned char *>(vals[i]);
    uint16_t len;
    std::memcpy(&len, v + 2, 2);
    out.push_back({v[0], std::vector<unsigned char>(v + QVAL_HDR, v + QVAL_HDR + len)});
  }
  return out;
}

// The first n bytes of v as they lie in memory, low byte first on a little-endian host: Le(-2, 2)
// is FE FF. n may not exceed 4.
std::vector<unsigned char> Le(int32_t v, int n) {
  std::vector<unsigned char> b(static_cast<size_t>(n));
  std::memcpy(b.data(), &v, static_cast<size_t>(n));
  return b;
}

TEST(QdbBind, ValuesOfEveryForm) {
  // A text "ab", a NULL text, a 2-byte integer -2 and a 1-byte integer 7,
  // each binary value at the next multiple of 4 above its flag byte.
  std::vector<unsigned char> buf = {0, 2, 'a', 'b', QDBP_NULL, 1, 0, 0};
  const auto i2 = Le(-2, 2);
  buf.insert(buf.end(), i2.begin(), i2.end());
  buf.insert(buf.end(), {1, 0, 7});
  Block b({{QDT_CHAR, 10}, {QDT_CHAR, 10}, {QDT_INT, 2}, {QDT_INT, 1}}, buf);
  unsigned char area[256];
  void *vals[4];
  const int next = QDBBIND(b.q(), 4, vals, 0, sizeof area, area);
  // The third flag is at 5 with its value at 8 and 9, the fourth at 10 with its value at 12, so
  // the set ends at 13.
  EXPECT_EQ(next, static_cast<int>(buf.size()));
  const auto got = Decode(vals, 4);
  EXPECT_EQ(got[0].dty, QDT_CHAR);
  EXPECT_EQ(got[0].data, (std::vector<unsigned char>{'a', 'b'}));
  EXPECT_EQ(got[1].dty, QDT_CHAR);
  EXPECT_TRUE(got[1].data.empty());
  EXPECT_EQ(got[2].dty, QDT_INT);
  EXPECT_EQ(got[2].data, Le(-2, 4));
  EXPECT_EQ(got[3].data, Le(7, 4));
  // The area is a plain byte array with no alignment of its own, so values are a multiple of 4
  // from its start, not necessarily from address 0.
  for (void *v : vals) EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 4, reinterpret_cast<uintptr_t>(area) % 4);
}

TEST(QdbBind, RefusesWhatDoesNotFit) {
  struct Case {
    const char *what;
    std::vector<Param> params;
    std::vector<unsigned char> buf;
    int pdl;   // -1: the descriptor's own length
    int size;  // the target area
    int want;
  };
  // A result of -2 refuses the block, while -1 asks for a larger area, on which bind_first and
  // bind_set retry. The last two cases sit on either side of that limit: a 4-byte header, 4 bytes
  // of text and the 8 spare bytes need 16.
  const Case kCases[] = {
      {"counted text past PBL", {{QDT_CHAR, 10}}, {0, 9, 'a', 'b'}, -1, 256, -2},
      {"long count past PBL", {{QDT_CHAR, 10}}, {0, 255, 0x10}, -1, 256, -2},
      {"binary value past PBL", {{QDT_INT, 4}}, {1, 0, 0, 0, 1, 2}, -1, 256, -2},
      {"no value at all", {{QDT_CHAR, 10}}, {}, -1, 256, -2},
      {"descriptor shorter than its count", {{QDT_CHAR, 10}, {QDT_CHAR, 10}}, {0, 1, 'a', 0, 1, 'b'}, 4 + 8 + 3,
       256, -2},
      {"area without room for the value and 8 bytes", {{QDT_CHAR, 10}}, {0, 4, 'a', 'b', 'c', 'd'}, -1, 15, -1},
      {"area just large enough", {{QDT_CHAR, 10}}, {0, 4, 'a', 'b', 'c', 'd'}, -1, 16, 6},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Block b(c.params, c.buf, c.pdl);
    std::vector<unsigned char> area(static_cast<size_t>(c.size));
    void *vals[4];
    EXPECT_EQ(QDBBIND(b.q(), static_cast<int>(c.params.size()), vals, 0, c.size, area.data()), c.want);
  }
}

TEST(QdbBind, SecondSetFromTheOffsetOfTheFirst) {
  Block b({{QDT_CHAR, 4}}, {0, 1, 'x', 0, 2, 'y', 'z'});
  unsigned char area[64];
  void *vals[1];
  const int next = QDBBIND(b.q(), 1, vals, 0, sizeof area, area);
  ASSERT_EQ(next, 3);
  // The second set starts at 3 and takes 4 bytes, ending at 7. It overwrites the first set's value
  // in the area.
  EXPECT_EQ(QDBBIND(b.q(), 1, vals, next, sizeof area, area), 7);
  EXPECT_EQ(Decode(vals, 1)[0].data, (std::vector<unsigned char>{'y', 'z'}));
  // Offset 7 equals PBL, so no flag byte is left to read.
  EXPECT_EQ(QDBBIND(b.q(), 1, vals, 7, sizeof area, area), -2);
}

}  // namespace
