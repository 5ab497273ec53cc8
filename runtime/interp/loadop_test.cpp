// Tests of the load and store routines of the storage kinds.
#include "runtime/internal/loadop.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec::testing;

// The pointer aims into the string's own buffer, so it is good only while the string lives; a
// temporary passed straight into a load call lasts until that statement ends.
const unsigned char *u(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// Row k of the table holds d * 10^k, so row 2, column 7 is 700. The rows have sixteen columns, and
// the six that are no decimal digit must hold 0.
TEST(StorageTables, DecimalToBinaryAndScales) {
  for (int k = 0; k < 18; ++k) {
    int64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    for (int d = 0; d < 16; ++d) EXPECT_EQ(AdecToBinTable[k][d], d < 10 ? d * p : 0);
  }
  // Each scale is checked against the one before it, so the 1 expected at k = 0 anchors the whole
  // chain up to 10^9.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Ascales[k], k ? Ascales[k - 1] * 10 : 1);
}

using Store32 = void (*)(unsigned char *, int, int32_t);
// The meaning of n follows the kind: bytes for the binary kinds, digits for the others. A separate
// sign comes on top, so NSS with n = 4 fills five bytes, and packed digits share bytes, so NPS
// with n = 4 fills three.
struct Store32Case {
  const char *name;
  Store32 store;
  int n;
  int32_t value;
  const char *bytes;  // hexadecimal
};
// Values too long for the item lose their high end without any report: 16909060 is 01 02 03 04 in
// hexadecimal and keeps 02 03 04 in three bytes, and 12345 in three NSS digits keeps 345. With no
// settings installed, a positive packed sign is F.
const Store32Case kStore32[] = {
    {"NBS", Astore32NBS, 6, -2, "FF FF FF FF FF FE"},
    {"NBS", Astore32NBS, 3, 16909060, "02 03 04"},
    {"NBU", Astore32NBU, 6, -2, "00 00 FF FF FF FE"},
    {"NNS", Astore32NNS, 4, -2, "FE FF FF FF"},
    {"NNU", Astore32NNU, 2, 258, "02 01"},
    {"NSS", Astore32NSS, 4, -12, "30 30 31 32 2D"},
    {"NSS", Astore32NSS, 3, 12345, "33 34 35 2B"},
    {"NPS", Astore32NPS, 4, 12345, "02 34 5F"},
    {"NPS", Astore32NPS, 3, -123, "12 3D"},
    {"NPP", Astore32NPP, 5, 123, "00 12 3F"},
    {"NSU", Astore32NSU, 5, 42, "30 30 30 34 32"},
    {"NSU", Astore32NSU, 3, -1, "32 39 35"},  // 4294967295, unsigned
    {"NCU", Astore32NCU, 4, 907, "00 09 00 07"},
    {"NCS", Astore32NCS, 3, -7, "00 00 07 0D"},
    {"NIS", Astore32NIS, 2, -5, "30 4E"},
    {"NIS", Astore32NIS, 3, 120, "31 32 30"},
};

TEST(Store32, EveryKind) {
  for (const Store32Case &k : kStore32) {
    SCOPED_TRACE(testing::Message() << k.name << " " << k.n << " " << k.value);
    unsigned char out[16];
    // The fill is a value that none of the expected results contains, so a byte the storer leaves
    // alone stays recognisable.
    std::memset(out, 0xAA, sizeof out);
    k.store(out, k.n, k.value);
    // Each byte takes two hexadecimal characters plus a space, except that the last has no space:
    // "12 3D" has 5 characters, and (5 + 1) / 3 gives 2 bytes.
    const size_t len = (std::string(k.bytes).size() + 1) / 3;
    EXPECT_EQ(hex(out, len), k.bytes);
    EXPECT_EQ(out[len], 0xAA);  // nothing beyond the item
  }
}

// The buffer has room for nine bytes, so a storer that did write would stay inside it and show up
// in the first byte or in the ninth.
TEST(Store32, BinarySizesOutsideOneToEightWriteNothing) {
  unsigned char out[12];
  std::memset(out, 0xAA, sizeof out);
  Astore32NBS(out, 9, 5);
  Astore32NNU(out, 0, 5);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[8], 0xAA);
}

TEST(Store32, PackedSignsFollowTheRunningProgram) {
  start_convert();
  CvtInfo cvt = settings(0x24);
  // The running settings are reached through this pointer to a local variable, so it must be taken
  // back before the test returns.
  cobexec::set_running_cvt(&cvt);
  unsigned char out[4];
  Astore32NPS(out, 3, 7);
  EXPECT_EQ(hex(out, 2), "00 7C");
  Astore32NPP(out, 3, 7);
  EXPECT_EQ(hex(out, 2), "00 7C");
  Astore32NIS(out, 1, 3);
  EXPECT_EQ(out[0], 'C');
  // Without settings the unsigned packed kind falls back to sign F, where the settings above gave
  // C. This call also drops the pointer to cvt before that variable goes away.
  cobexec::set_running_cvt(nullptr);
  Astore32NPP(out, 3, 7);
  EXPECT_EQ(hex(out, 2), "00 7F");
}

// The count n leaves out a separate sign: "0012-" is loaded with n = 4 and the loader finds the
// sign in the byte after the digits.
struct Load32Case {
  const char *name;
  int64_t (*load)(const unsigned char *, int);
  std::string data;
  int n;
  int64_t expected;
};
// Leading spaces read as zeros. The NCS row goes through the NSS loader on purpose of its data:
// digits 01 02 and sign 0D must give the same -12 that character digits and "-" would. In NIS the
// last character carries digit and sign together, so J is a negative 1 and "{" a positive 0.
const Load32Case kLoad32[] = {
    {"NSU spaces", Aload32NSU, "  12", 4, 12},
    {"NSS minus", Aload32NSS, "0012-", 4, -12},
    {"NSS plus", Aload32NSS, "0012+", 4, 12},
    {"NCS", Aload32NSS, std::string("\x01\x02\x0D", 3), 2, -12},
    {"NIS J", Aload32NIS, "12J", 3, -121},
    {"NIS brace", Aload32NIS, "12{", 3, 120},
    {"NPS", Aload32NPS, "\x12\x3D", 3, -123},
    {"NPS even", Aload32NPS, "\x01\x23\x4C", 4, 1234},
    {"NBS", Aload32NBS, "\xFF\xFE", 2, -2},
    {"NBU", Aload32NBU, "\xFF\xFE", 2, 65534},
    {"NNS", Aload32NNS, "\xFE\xFF", 2, -2},
    {"NNU", Aload32NNU, "\x01\x02\x03", 3, 0x030201},
};

TEST(Load32, EveryKind) {
  start_convert();
  for (const Load32Case &k : kLoad32) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.load(u(k.data), k.n), k.expected);
  }
}

TEST(LoadStore64, RoundTripsAtTheLimits) {
  start_convert();
  struct Case {
    const char *name;
    void (*store)(unsigned char *, int, uint32_t *);
    void (*load)(const unsigned char *, int, uint32_t *);
    int n;
    int64_t value;
  };
  // The values sit at the edges of their items: -549755813888 is -2^39, the lowest a signed
  // five-byte binary holds, and the 18-digit rows fill every digit. Packed items are tried with 17
  // and 18 digits because an even count leaves a spare half byte in front.
  const Case kCases[] = {
      {"NBS", Astore64NBS, Aload64NBS, 8, INT64_MIN},
      {"NBS", Astore64NBS, Aload64NBS, 5, -549755813888},
      {"NNS", Astore64NNS, Aload64NNS, 8, -123456789012345678},
      {"NBU", Astore64NBU, Aload64NBU, 8, 9223372036854775807},
      {"NNU", Astore64NNU, Aload64NNU, 3, 0xABCDEF},
      {"NSS", Astore64NSS, Aload64NSS, 18, -999999999999999999},
      {"NIS", Astore64NIS, Aload64NIS, 18, -123456789012345678},
      {"NIS", Astore64NIS, Aload64NIS, 18, 123456789012345670},
      {"NPS", Astore64NPS, Aload64NPS, 18, -123456789012345678},
      {"NPS", Astore64NPS, Aload64NPS, 17, 12345678901234567},
      {"NSU", Astore64NSU, Aload64NSU, 18, 999999999999999999},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(testing::Message() << k.name << " " << k.value);
    unsigned char item[24] = {};
    // The pair holds the high 32 bits first, whatever the byte order of the machine. It is built
    // anew for each case because the digit storers use it up.
    uint32_t pair[2] = {static_cast<uint32_t>(static_cast<uint64_t>(k.value) >> 32),
                        static_cast<uint32_t>(k.value)};
    k.store(item, k.n, pair);
    uint32_t out[2];
    k.load(item, k.n, out);
    EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(out[0]) << 32) | out[1]), k.value);
  }
}

// The storer works on the magnitude and divides it down in place: 1234 gives up 4, 3 and 2 to the
// three digits and leaves 1. A caller that needs the value afterwards must keep a copy.
TEST(LoadStore64, DigitStorersConsumeThePair) {
  start_convert();
  unsigned char item[8];
  uint32_t pair[2] = {0xFFFFFFFFu, static_cast<uint32_t>(-1234)};  // -1234
  Astore64NCS(item, 3, pair);
  EXPECT_EQ(hex(item, 4), "02 03 04 0D");
  EXPECT_EQ(pair[0], 0u);
  EXPECT_EQ(pair[1], 1u);  // the digit that did not fit is what is left
  uint32_t p2[2] = {0, 12345};
  Astore64NPP(item, 4, p2);
  EXPECT_EQ(hex(item, 3), "02 34 5F");
}

// The result is four 32-bit words, highest first, each in its own 64-bit element with the upper
// half clear. Thirteen bytes fill three words and put one byte, FF, in the top one. A short signed
// item is extended with its sign: five bytes starting with 80 give FFFFFF80 in word 2 and FFFFFFFF
// above it.
TEST(Load128, BinaryUpToSixteenBytes) {
  const std::string minus_one(16, '\xFF');
  uint64_t out[4];
  Aload128NBS(u(minus_one), 16, out);
  for (uint64_t w : out) EXPECT_EQ(w, 0xFFFFFFFFu);
  Aload128NBU(u(minus_one), 13, out);
  EXPECT_EQ(out[0], 0xFFu);
  EXPECT_EQ(out[3], 0xFFFFFFFFu);
  Aload128NBS(u(std::string("\x80\x00\x00\x00\x00", 5)), 5, out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0xFFFFFF80u);
  EXPECT_EQ(out[3], 0u);
}

// Work digits are values 0 to 9, not characters, and sit right-aligned in 40 cells, so the last
// count cells hold the number.
std::string work_digits(const DecimalWork &w, int count) {
  std::string s;
  for (int i = 40 - count; i < 40; ++i) s += static_cast<char>('0' + w.digits[i]);
  return s;
}

TEST(DecimalFamily, Loaders) {
  start_convert();
  struct Case {
    const char *name;
    int (*load)(const unsigned char *, int, DecimalWork *);
    std::string data;
    int n;
    int count;
    std::string digits;
    int sign;
  };
  // Digit kinds return n and keep leading zeros, while binary kinds return only significant
  // digits, so a binary zero gives 0. Sign 13 means negative and 11 anything else, including a
  // zero stored with a minus. For NNS the bytes 85 FF are the little-endian FF85, which is -123.
  const Case kCases[] = {
      {"NSU", AloadDecNSU, "00042", 5, 5, "00042", 11},
      {"NSS zero minus", AloadDecNSS, "000-", 3, 3, "000", 11},
      {"NSS minus", AloadDecNSS, "012-", 3, 3, "012", 13},
      {"NIS", AloadDecNIS, "12R", 3, 3, "129", 13},
      {"NPS", AloadDecNPS, "\x01\x23\x4D", 4, 4, "1234", 13},
      {"NBU", AloadDecNBU, "\xFF\xFF\xFF\xFF", 4, 10, "4294967295", 11},
      {"NBS", AloadDecNBS, "\xFF\xFE", 2, 1, "2", 13},
      {"NBS zero", AloadDecNBS, std::string("\0\0", 2), 2, 0, "", 11},
      {"NBS 16", AloadDecNBS, std::string(16, '\xFF'), 16, 1, "1", 13},
      {"NBU 16", AloadDecNBU, std::string(16, '\xFF'), 16, 39,
       "340282366920938463463374607431768211455", 11},
      {"NNS", AloadDecNNS, "\x85\xFF", 2, 3, "123", 13},
      {"NNU", AloadDecNNU, "\x39\x30", 2, 5, "12345", 11},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    DecimalWork w{};
    EXPECT_EQ(k.load(u(k.data), k.n, &w), k.count);
    EXPECT_EQ(work_digits(w, k.count), k.digits);
    EXPECT_EQ(w.sign, k.sign);
  }
}

// Reverse of work_digits: "12" lands in cells 38 and 39 and the rest stay 0. The text must have at
// most 40 digits, or the index would run below the first cell.
DecimalWork work_of(const std::string &digits, int sign = 11) {
  DecimalWork w{};
  for (size_t i = 0; i < digits.size(); ++i)
    w.digits[40 - digits.size() + i] = static_cast<unsigned char>(digits[i] - '0');
  w.sign = sign;
  return w;
}

TEST(DecimalFamily, StorersAlignByTheShift) {
  start_convert();
  struct Case {
    const char *name;
    void (*store)(unsigned char *, int, DecimalWork *, int);
    std::string digits;
    int sign, n, shift;
    std::string expected;  // hexadecimal
  };
  // A positive shift appends zeros and a negative one drops low digits: 123 in five places becomes
  // 12300 with shift 2 and 00012 with shift -1. Digits that still do not fit are cut on the left.
  const Case kCases[] = {
      {"NSU +2", AstoreDecNSU, "123", 11, 5, 2, "31 32 33 30 30"},
      {"NSU -1", AstoreDecNSU, "123", 11, 5, -1, "30 30 30 31 32"},
      {"NCU", AstoreDecNCU, "907", 11, 4, 0, "00 09 00 07"},
      {"NSS", AstoreDecNSS, "12", 13, 3, 0, "30 31 32 2D"},
      {"NCS", AstoreDecNCS, "12", 13, 2, 0, "01 02 0D"},
      {"NIS", AstoreDecNIS, "5", 13, 2, 0, "30 4E"},
      {"NPS", AstoreDecNPS, "12345", 13, 4, 0, "02 34 5D"},
      {"NPS shift", AstoreDecNPS, "12", 11, 3, 1, "12 0F"},
      {"NPP", AstoreDecNPP, "123", 11, 3, 0, "12 3F"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    DecimalWork w = work_of(k.digits, k.sign);
    unsigned char out[16];
    std::memset(out, 0xAA, sizeof out);
    k.store(out, k.n, &w, k.shift);
    const size_t len = (k.expected.size() + 1) / 3;
    EXPECT_EQ(hex(out, len), k.expected);
    EXPECT_EQ(out[len], 0xAA);
  }
  // Binary storers take the byte size apart from the digit count n, since one does not give the
  // other. With shift 2 the digits 12 become 1200, which is 04 B0.
  struct BinCase {
    const char *name;
    void (*store)(unsigned char *, int, DecimalWork *, int, int);
    std::string digits;
    int sign, n, size, shift;
    std::string expected;
  };
  const BinCase kBinary[] = {
      {"NBS", AstoreDecNBS, "1", 13, 5, 2, 0, "FF FF"},
      {"NBS 16", AstoreDecNBS, "1", 13, 5, 16, 0,
       "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"NBU shift", AstoreDecNBU, "12", 11, 5, 2, 2, "04 B0"},
      {"NNS", AstoreDecNNS, "2", 13, 5, 4, 0, "FE FF FF FF"},
      {"NNU", AstoreDecNNU, "258", 11, 5, 2, 0, "02 01"},
  };
  for (const BinCase &k : kBinary) {
    SCOPED_TRACE(k.name);
    DecimalWork w = work_of(k.digits, k.sign);
    unsigned char out[20];
    std::memset(out, 0xAA, sizeof out);
    k.store(out, k.n, &w, k.size, k.shift);
    EXPECT_EQ(hex(out, static_cast<size_t>(k.size)), k.expected);
    EXPECT_EQ(out[k.size], 0xAA);
  }
  // The decimal NNU storer refuses three bytes and writes nothing, although the 64-bit pair storer
  // of the same kind accepts that size above.
  unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  DecimalWork w = work_of("1");
  AstoreDecNNU(out, 3, &w, 3, 0);  // native sizes are 1, 2, 4 and 8
  EXPECT_EQ(out[0], 0xAA);
}

TEST(DecimalFamily, UnicodeKinds) {
  start_convert();
  CvtInfo cvt = settings();
  cvt.encoding = 3;  // UTF-16LE
  cobexec::set_running_cvt(&cvt);
  DecimalWork w = work_of("12", 13);
  unsigned char out[16];
  std::memset(out, 0xAA, sizeof out);
  // Shift 1 turns 12 into 120, and three digits plus the sign take four UTF-16 units, eight bytes;
  // the last two bytes compared show that the store stops there.
  AstoreDecUNSS(out, 3, &w, 1);
  EXPECT_EQ(hex(out, 10), "31 00 32 00 30 00 2D 00 AA AA");
  DecimalWork back{};
  EXPECT_EQ(AloadDecUNSS(out, 3, &back), 3);
  EXPECT_EQ(work_digits(back, 3), "120");
  EXPECT_EQ(back.sign, 13);
  AstoreDecUNIS(out, 2, &w, 0);
  EXPECT_EQ(hex(out, 4), "31 00 4B 00");  // 2 with a negative sign: "K"
  EXPECT_EQ(AloadDecUNIS(out, 2, &back), 2);
  EXPECT_EQ(work_digits(back, 2), "12");
  EXPECT_EQ(back.sign, 13);
  // Changing the local variable is enough to switch the encoding, because the routines read the
  // installed settings at each call.
  cvt.encoding = 5;  // UTF-16BE: the digit is in the last byte
  AstoreDecUNSU(out, 2, &w, 0);
  EXPECT_EQ(hex(out, 4), "00 31 00 32");
  EXPECT_EQ(AloadDecUNSU(out, 2, &back), 2);
  EXPECT_EQ(work_digits(back, 2), "12");
  cobexec::set_running_cvt(nullptr);
}

TEST(Registers, IntoTheDecimalWorkForm) {
  start_convert();
  CvtInfo cvt = settings();
  OperandRecord op{};
  int64_t reg = -5;
  // Loading a 64-bit register moves the value out and leaves 0 behind. AloadB64 writes its copy
  // back afterwards, so the program's register is cleared too.
  cobexec::load_register64(&op, &reg, 0, false, &cvt);
  EXPECT_EQ(value_of(op, cvt), "-5");
  EXPECT_EQ(reg, 0);
  // The same bits are read as unsigned here: -1 becomes 4294967295, and scale -2 places the point
  // two digits from the right.
  cobexec::load_register32(&op, -1, -2, true, &cvt);
  EXPECT_EQ(value_of(op, cvt), "42949672.95");
  EXPECT_EQ(op.sigDigits, 10);
  cobexec::load_register32(&op, 0, 0, false, &cvt);
  EXPECT_EQ(op.sigDigits, 0);
  EXPECT_EQ(op.sign, 11);
}

TEST(Registers, TypedLoadOfAStdDescriptorItem) {
  start_convert();
  struct Case {
    int type;
    std::string data;
    int size, digits;
    int64_t expected;
  };
  // Size counts bytes and digits counts digits, and both are needed: "12-" is three bytes with two
  // digits, 12 3F two bytes with three. A type that is not numeric gives 0 even when its
  // characters are digits.
  const Case kCases[] = {{OP_NSU, "123", 3, 3, 123},      {OP_NCU, "\x01\x02", 2, 2, 12},
                         {OP_NSS, "12-", 3, 2, -12},      {OP_NIS, "1}", 2, 2, -10},
                         {OP_NPP, "\x12\x3F", 2, 3, 123}, {OP_NBS, "\xFF\xFF", 2, 5, -1},
                         {OP_NNU, "\x01\x01", 2, 5, 257}, {OP_ALPHANUM, "12", 2, 2, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(cobexec::load_value32(k.type, u(k.data), k.size, k.digits), k.expected);
  }
}

}  // namespace
