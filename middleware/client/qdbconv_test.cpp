// The bind buffer's entries and the value conversions, byte for byte.
#include "middleware/client/include/qmc/qdbconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qm/qnum.h"
#include "qm/qval.h"

namespace {

struct Buffer {
  QDBPBUF pb{0, 0, nullptr};
  ~Buffer() { std::free(pb.buf); }
  std::vector<int> bytes() const { return std::vector<int>(pb.buf, pb.buf + pb.used); }
};

int parm(Buffer &b, QDBPDESC &d, int code, int len, const void *v, int isnull = 0) {
  const QDBHOSTD h{static_cast<unsigned short>(code), static_cast<unsigned short>(len)};
  return QDBPARM(&h, &d, &b.pb, v, isnull);
}

TEST(ClientParm, EntriesAndDescriptors) {
  Buffer b;
  QDBPDESC d{};
  // NULL: the single flag byte; an empty text: a counted entry of 0.
  EXPECT_EQ(parm(b, d, 65, 10, "x", 1), 0);
  EXPECT_EQ(d.dty, 1);
  EXPECT_EQ(parm(b, d, 1, 0, ""), 0);
  EXPECT_EQ(b.bytes(), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(d.maxlen, 1);
  // A 3-byte text, then a 4-byte integer at the next multiple of 4 with
  // its flag byte holding 4.
  Buffer c;
  QDBPDESC e{};
  EXPECT_EQ(parm(c, e, 1, 3, "abc"), 0);
  const int v = 0x01020304;
  QDBPDESC f{};
  EXPECT_EQ(parm(c, f, 0, 4, &v), 0);
  ASSERT_EQ(c.pb.used, 12);
  EXPECT_EQ(c.pb.buf[5], 4);
  int got;
  std::memcpy(&got, c.pb.buf + 8, 4);
  EXPECT_EQ(got, v);
  EXPECT_EQ(f.dty, 0);
  // The engine's reader finds both.
  int pos = 0;
  const unsigned char *data;
  int dlen;
  ASSERT_TRUE(QDBPVAL(c.pb.buf, c.pb.used, &pos, e.maxlen, &data, &dlen));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), dlen), "abc");
  ASSERT_TRUE(QDBPVAL(c.pb.buf, c.pb.used, &pos, f.maxlen, &data, &dlen));
  EXPECT_EQ(pos, 12);
}

TEST(ClientParm, LongTextEightByteIntegerAndDates) {
  Buffer b;
  QDBPDESC d{};
  const std::string text(300, 'q');
  EXPECT_EQ(parm(b, d, 1, 300, text.data()), 0);
  ASSERT_EQ(b.pb.used, 304);
  EXPECT_EQ((std::vector<int>(b.pb.buf, b.pb.buf + 4)), (std::vector<int>{0, 255, 44, 1}));
  // An 8-byte integer goes as a QNUM.
  Buffer n;
  QDBPDESC nd{};
  const long long big = 1234567890123LL;
  EXPECT_EQ(parm(n, nd, 0, 8, &big), 0);
  EXPECT_EQ(nd.dty, QDT_NUM);
  unsigned char want[QNUM_BUFLEN];
  const int wl = QCVI82N(big, want);
  ASSERT_EQ(n.pb.used, 2 + wl);
  EXPECT_EQ(n.pb.buf[1], wl);
  EXPECT_EQ(std::memcmp(n.pb.buf + 2, want, static_cast<size_t>(wl)), 0);
  // The date-time record becomes a 7-byte QDATE without the fraction.
  Buffer t;
  QDBPDESC td{};
  unsigned char rec[16];
  const unsigned short f[6] = {2026, 12, 30, 8, 5, 9};
  std::memcpy(rec, f, 12);
  std::memset(rec + 12, 0x7f, 4);
  EXPECT_EQ(parm(t, td, 13, 16, rec), 0);
  EXPECT_EQ(t.bytes(), (std::vector<int>{0, 7, 120, 126, 12, 30, 9, 6, 10}));
  EXPECT_EQ(td.dty, QDT_DATE);
  EXPECT_EQ(td.maxlen, 7);
  // Refused: a stored length above the host length, an unknown code.
  unsigned char counted[4] = {0, 9, 'a', 'b'};
  EXPECT_EQ(parm(t, td, 7, 4, counted), 1);
  EXPECT_EQ(parm(t, td, 50, 4, counted), 1);
}

TEST(ClientConvert, Cases) {
  struct Case {
    int scode;
    const char *src;  // text, or null for the integer isrc
    int isrc;
    int tcode;
    int room;
    int want_status;
    const char *want;  // the target's bytes as text; null: an integer
    long long want_int;
  };
  const Case kCases[] = {
      {0, nullptr, 200, 0, 1, -1, nullptr, 0},
      {0, nullptr, 100, 0, 1, 1, nullptr, 100},  // room below the source
      {0, nullptr, -77, 1, 10, 0, "-77", 0},
      {1, "12.5", 0, 0, 4, 0, nullptr, 12},
      {1, "0.5", 0, 0, 4, 1, nullptr, 0},
      {1, "abc", 0, 0, 4, -1, nullptr, 0},
      {1, "0123456789", 0, 65, 5, 1, "01234", 0},
      {1, "abc", 0, 65, 5, 0, "abc  ", 0},
      {1, "1", 0, 66, 1, 0, nullptr, 1},
      {1, "2", 0, 66, 1, -1, nullptr, 0},
      {1, "70000", 0, 0, 2, -1, nullptr, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.scode) + (c.src ? std::string(" ") + c.src : std::to_string(c.isrc)) + " -> " +
                 std::to_string(c.tcode) + "/" + std::to_string(c.room));
    unsigned char out[64];
    std::memset(out, 0xee, sizeof out);
    const int st = c.src ? QDBCNVT(c.scode, static_cast<int>(std::strlen(c.src)), c.src, c.tcode, c.room, out)
                         : QDBCNVT(c.scode, 4, &c.isrc, c.tcode, c.room, out);
    EXPECT_EQ(st, c.want_status);
    if (st < 0) continue;
    if (c.want) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(out), std::strlen(c.want)), c.want);
    } else {
      long long v = c.room == 1 ? static_cast<signed char>(out[0]) : 0;
      if (c.room == 2) { short s; std::memcpy(&s, out, 2); v = s; }
      if (c.room == 4) { int i; std::memcpy(&i, out, 4); v = i; }
      EXPECT_EQ(v, c.want_int);
    }
  }
}

TEST(ClientConvert, DatesAndNumbers) {
  // A 4-byte QDATE into the date-time record: no time, no fraction.
  const unsigned char d4[4] = {120, 126, 12, 30};
  unsigned char rec[16];
  std::memset(rec, 0xee, sizeof rec);
  ASSERT_EQ(QDBCNVT(12, 4, d4, 13, 16, rec), 0);
  unsigned short f[6];
  unsigned int frac;
  std::memcpy(f, rec, 12);
  std::memcpy(&frac, rec + 12, 4);
  EXPECT_EQ(f[0], 2026);
  EXPECT_EQ(f[1], 12);
  EXPECT_EQ(f[2], 30);
  EXPECT_EQ(f[3] + f[4] + f[5], 0);
  EXPECT_EQ(frac, 0u);
  // A date as text by the mask of the options.
  char text[32] = {0};
  std::strcpy(zlr_opts.mask, "YYYY-MM-DD");
  EXPECT_EQ(QDBCNVT(12, 4, d4, 1, 31, text), 0);
  EXPECT_STREQ(text, "2026-12-30");
  // A QNUM as text, and the question of target 80.
  unsigned char num[QNUM_BUFLEN];
  const int n = QCVS2N(5, "-12.5", num);
  char t2[40] = {0};
  EXPECT_EQ(QDBCNVT(2, n, num, 1, 39, t2), 0);
  EXPECT_STREQ(t2, "-12.5");
  EXPECT_EQ(QDBCNVT(2, n, num, 80, 0, t2), 80);
  EXPECT_EQ(QUTNLEN("abc\0def", 7), 3);
  EXPECT_EQ(QUTNLEN("abcdef", 4), 4);
}

}  // namespace
