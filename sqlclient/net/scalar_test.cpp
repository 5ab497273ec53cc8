// Tests of the scalar wire encodings: golden bytes in both byte orders,
// sizes of variable items, the string readers' bounds and the binary cut.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "vxsql/sqlwire.h"

namespace {

// Checks the dsn_ writers, readers and size functions against each other and against fixed byte
// strings. The tests share no state: each writes items into local buffers, then compares return
// values, bytes and read-back values, mostly for both flags. Buffers are often filled with a
// marker byte first, so that a stray write shows. The hex helper prints bytes as spaced pairs,
// which makes a mismatch readable in the test output. The expected strings take a little-endian
// host for granted, where flag 1 gives the big-endian form.
std::string hex(const char *p, int n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    // The mask drops the sign bits that shifting a negative char brings in: 0xFE shifted by 4 is
    // -1, and masked it is 15, the digit F.
    s += d[(p[i] >> 4) & 15];
    s += d[p[i] & 15];
  }
  return s;
}

TEST(WireScalar, GoldenBytesBothOrders) {
  char out[8];
  // The lambdas in the table capture nothing, so they convert to this plain function pointer; the
  // unused handle is passed as null inside them.
  struct Case { const char *what; int (*write)(char *, char); int size; const char *big, *little; };
  const Case kCases[] = {
      {"long 1", [](char *o, char f) { int32_t v = 1; return dsn_msh_long(nullptr, o, &v, f); }, 4, "00 00 00 01",
       "01 00 00 00"},
      {"short -1", [](char *o, char f) { int16_t v = -1; return dsn_msh_short(nullptr, o, &v, f); }, 4,
       "FF FF FF FF", "FF FF FF FF"},
      {"ushort 65535", [](char *o, char f) { uint16_t v = 65535; return dsn_msh_ushort(nullptr, o, &v, f); }, 4,
       "00 00 FF FF", "FF FF 00 00"},
      {"char -2", [](char *o, char f) { signed char v = -2; return dsn_msh_char(nullptr, o, &v, f); }, 4,
       "FF FF FF FE", "FE FF FF FF"},
      {"uchar 200", [](char *o, char f) { unsigned char v = 200; return dsn_msh_uchar(nullptr, o, &v, f); }, 4,
       "00 00 00 C8", "C8 00 00 00"},
      {"float 1", [](char *o, char f) { float v = 1.0f; return dsn_msh_float(nullptr, o, &v, f); }, 4,
       "3F 80 00 00", "00 00 80 3F"},
      {"double 1", [](char *o, char f) { double v = 1.0; return dsn_msh_double(nullptr, o, &v, f); }, 8,
       "3F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 3F"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(out, 1), c.size);
    EXPECT_EQ(hex(out, c.size), c.big);
    EXPECT_EQ(c.write(out, 0), c.size);
    EXPECT_EQ(hex(out, c.size), c.little);
  }
}

// A swap missing from both the writer and the reader would still pass here, so the byte order
// itself rests on the golden test above.
TEST(WireScalar, FixedRoundTrips) {
  for (char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    char b[8];
    // The second variable of each pair starts at a value other than the expected one, so a reader
    // that stores nothing fails.
    int16_t s = -1, s2 = 0;
    dsn_msh_short(nullptr, b, &s, flag);
    EXPECT_EQ(dsn_umsh_short(nullptr, b, &s2, flag), 4);
    EXPECT_EQ(s2, -1);
    uint32_t u = 0xDEADBEEF, u2 = 0;
    dsn_msh_ulong(nullptr, b, &u, flag);
    dsn_umsh_ulong(nullptr, b, &u2, flag);
    EXPECT_EQ(u2, u);
    int32_t l = INT32_MIN, l2 = 0;
    dsn_msh_long(nullptr, b, &l, flag);
    dsn_umsh_long(nullptr, b, &l2, flag);
    EXPECT_EQ(l2, l);
    // Exact comparison is right here, because the bits are copied and no rounding takes place.
    double d = -123.456e300, d2 = 0;
    dsn_msh_double(nullptr, b, &d, flag);
    EXPECT_EQ(dsn_umsh_double(nullptr, b, &d2, flag), 8);
    EXPECT_EQ(d2, d);
    float f = 3.5f, f2 = 0;
    dsn_msh_float(nullptr, b, &f, flag);
    dsn_umsh_float(nullptr, b, &f2, flag);
    EXPECT_EQ(f2, f);
    // -100 travels as FFFFFF9C, and the reader gets the sign back from the low byte 9C alone.
    signed char c = -100, c2 = 0;
    dsn_msh_char(nullptr, b, &c, flag);
    dsn_umsh_char(nullptr, b, &c2, flag);
    EXPECT_EQ(c2, c);
    unsigned char uc = 250, uc2 = 0;
    dsn_msh_uchar(nullptr, b, &uc, flag);
    dsn_umsh_uchar(nullptr, b, &uc2, flag);
    EXPECT_EQ(uc2, uc);
    uint16_t us = 65535, us2 = 0;
    dsn_msh_ushort(nullptr, b, &us, flag);
    dsn_umsh_ushort(nullptr, b, &us2, flag);
    EXPECT_EQ(us2, us);
  }
  // Six types of 4 bytes each make 24, the char and short types included.
  EXPECT_EQ(dsn_get_size_long() + dsn_get_size_ulong() + dsn_get_size_char() + dsn_get_size_short() +
                dsn_get_size_ushort() + dsn_get_size_float(),
            24);
  EXPECT_EQ(dsn_get_size_double(), 8);
  EXPECT_EQ(dsn_get_size_short2(), 2);
}

TEST(WireScalar, StringSizesAndPaddingUnwritten) {
  // Lengths on both sides of a multiple of 4: "abcd" needs no pad and takes 4 + 4 = 8, while
  // "abcde" is padded to 8 and takes 12. Null text counts as empty.
  struct Case { const char *text; int size; } const kCases[] = {
      {"", 4}, {"a", 8}, {"abcd", 8}, {"abcde", 12}, {"abcdefgh", 12}, {nullptr, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    char out[16];
    // The marker byte makes it visible which bytes the writer left alone.
    memset(out, 0x77, sizeof out);
    EXPECT_EQ(dsn_get_size_charptr(c.text), c.size);
    EXPECT_EQ(dsn_get_size_csmcharptr(c.text), c.size);
    EXPECT_EQ(dsn_msh_charptr(nullptr, out, c.text, 1), c.size);
    const int n = c.text ? static_cast<int>(strlen(c.text)) : 0;
    // Flag 1 puts the high byte first, so a short length shows up in the last of the four bytes.
    EXPECT_EQ(hex(out, 4), hex(std::string({0, 0, 0, static_cast<char>(n)}).data(), 4));
    EXPECT_EQ(std::string(out + 4, n), c.text ? c.text : "");
    for (int i = 4 + n; i < 16; ++i) EXPECT_EQ(out[i], 0x77) << i;  // no terminator, no padding written
    char out2[16];
    memset(out2, 0x77, sizeof out2);
    EXPECT_EQ(dsn_msh_csmchar(nullptr, out2, c.text, 1), c.size);
    // Comparing all 16 bytes also covers the marker bytes behind the item.
    EXPECT_EQ(memcmp(out, out2, sizeof out), 0);
  }
  // Only three of the six characters count: 4 + 3 rounded up to 4 gives 8.
  EXPECT_EQ(dsn_get_size_charptr_with_len("abcdef", 3), 8);
  EXPECT_EQ(dsn_get_size_LVB(5), 12);
  EXPECT_EQ(dsn_get_size_LVB(0), 4);
  char out[16];
  // Null data overrides the length of 9, so only the length word is written.
  EXPECT_EQ(dsn_msh_LVB(nullptr, out, nullptr, 9, 0), 4);
  uint32_t zero = 0;
  EXPECT_EQ(dsn_msh_binary(nullptr, out, nullptr, &zero, 0), 4);
  EXPECT_EQ(hex(out, 4), "00 00 00 00");
}

TEST(WireScalar, StringReaderBounds) {
  for (char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    std::vector<char> body(200);
    // One string at the maximum of 65 and one just over it. Both are padded to 68, so each item
    // takes 72 bytes.
    const std::string s65(65, 'x'), s66(66, 'y');
    int used = dsn_msh_charptr(nullptr, body.data(), s65.c_str(), flag);
    EXPECT_EQ(used, 72);
    used += dsn_msh_charptr(nullptr, body.data() + used, s66.c_str(), flag);
    // 65 characters and the terminator fill 66 bytes; the last byte is a guard that must keep its
    // marker.
    char dest[67];
    memset(dest, 0x55, sizeof dest);
    const char *cur = body.data();
    int left = used;
    ASSERT_EQ(dsn_umsh_charptr(nullptr, &cur, dest, &left, 65, flag), 0);
    EXPECT_EQ(std::string(dest), s65);
    EXPECT_EQ(dest[66], 0x55);
    EXPECT_EQ(cur, body.data() + 72);
    EXPECT_EQ(left, used - 72);
    memset(dest, 0x55, sizeof dest);
    const char *before = cur;
    // The second item is whole, so it is the maximum of 65 that refuses its 66 characters. The
    // cursor, the count and dest must stay as they were.
    EXPECT_EQ(dsn_umsh_charptr(nullptr, &cur, dest, &left, 65, flag), -30008);
    EXPECT_EQ(cur, before);
    EXPECT_EQ(left, used - 72);
    for (char c : dest) EXPECT_EQ(c, 0x55);
    // A body that ends inside the item is refused whatever the maximum.
    for (int short_left : {0, 3, 4, 71}) {
      // 0 and 3 are too short for the length word itself; 4 and 71 allow it to be read but fall
      // short of the 72 bytes of the item.
      SCOPED_TRACE(short_left);
      const char *c2 = body.data();
      int l2 = short_left;
      // A maximum of 0 means no maximum, so the refusal can come only from the bytes left.
      EXPECT_EQ(dsn_umsh_csmchar(nullptr, &c2, dest, &l2, 0, flag), -30008);
      EXPECT_EQ(c2, body.data());
      EXPECT_EQ(l2, short_left);
    }
    EXPECT_EQ(dsn_umsh_charptr(nullptr, nullptr, dest, &left, 0, flag), -30008);
  }
}

TEST(WireScalar, BinaryCutButConsumedWhole) {
  for (char flag : {0, 1}) {
    std::vector<char> in(70004 + 8);
    std::vector<char> src(70000);
    // A changing pattern, unlike a constant fill, shows a copy that starts at the wrong offset.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(i * 7);
    const uint32_t n = 70000;
    EXPECT_EQ(dsn_msh_binary(nullptr, in.data(), src.data(), &n, flag), 70004);
    // Sized to the cut exactly, so there is no room for a copy of the full 70000 bytes.
    std::vector<char> dest(DSN_MAX_BINARY);
    uint32_t got = 0;
    EXPECT_EQ(dsn_umsh_binary(nullptr, in.data(), dest.data(), &got, flag), 70004);
    EXPECT_EQ(got, 65500u);
    EXPECT_EQ(memcmp(dest.data(), src.data(), 65500), 0);
  }
}

TEST(WireScalar, LongValueBoundedByDestination) {
  for (char flag : {0, 1}) {
    char in[16], dest[8];
    EXPECT_EQ(dsn_msh_LVB(nullptr, in, "abcdef", 6, flag), 12);
    memset(dest, 0x11, sizeof dest);
    // Six bytes do not fit in five, and the marker checked next shows that not even a part was
    // copied.
    EXPECT_EQ(dsn_umsh_LVB(nullptr, in, dest, 5, flag), -30008);
    EXPECT_EQ(dest[0], 0x11);
    EXPECT_EQ(dsn_umsh_LVB(nullptr, in, dest, 8, flag), 12);
    EXPECT_EQ(std::string(dest, 6), "abcdef");
    // With no input the reader only computes a size: 6 bytes are padded to 8, plus 4 for the
    // length word.
    EXPECT_EQ(dsn_umsh_LVB(nullptr, nullptr, dest, 6, flag), 12);
  }
}

TEST(WireScalar, LengthsNearTwoToThe32AreRefusedNotWrapped) {
  // A count whose item size passes an int (4 + n rounded up) is malformed:
  // -30008, never a wrapped size such as 0 or a negative count.
  struct Case {
    uint32_t n;
    int binary, lvb;
  };
  // 0x7FFFFFF7 is the largest length accepted: rounded up to 0x7FFFFFF8 and with the length word
  // added it gives 0x7FFFFFFC, which still fits an int. One more is refused.
  const Case kCases[] = {
      {0xFFFFFFFCu, -30008, -30008}, {0xFFFFFFFFu, -30008, -30008}, {0x80000000u, -30008, -30008},
      {0x7FFFFFF8u, -30008, -30008}, {0x7FFFFFF7u, 0x7FFFFFFC, -30008},  // the last: bigger than the destination
  };
  for (char flag : {0, 1}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.n);
      // The last length claims far more than this buffer holds, but the binary reader copies no
      // more than DSN_MAX_BINARY bytes, which lie inside it.
      std::vector<char> in(DSN_MAX_BINARY + 8), dest(DSN_MAX_BINARY);
      uint32_t n = c.n;
      if (flag) n = __builtin_bswap32(n);
      memcpy(in.data(), &n, 4);
      uint32_t got = 99;
      EXPECT_EQ(dsn_umsh_binary(nullptr, in.data(), dest.data(), &got, flag), c.binary);
      // A destination of 8 bytes refuses all five lengths, the last one by the destination check
      // and not by the int limit.
      EXPECT_EQ(dsn_umsh_LVB(nullptr, in.data(), dest.data(), 8, flag), c.lvb);
      EXPECT_EQ(dsn_umsh_LVB(nullptr, nullptr, dest.data(), c.n, flag), c.n > 0x7FFFFFF7u ? -30008 : 0x7FFFFFFC);
    }
  }
}

}  // namespace
