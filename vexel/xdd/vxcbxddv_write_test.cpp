// Numbers written into COBOL fields under every sign convention, the round
// trip through the readers, and the typed entry points around them.
#include "vexel/vxcbxddv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Leaves out the terminating NUL, so a result compares against exactly as many bytes as the field
// has.
Bytes str(const char *s) { return Bytes(s, s + std::strlen(s)); }

struct Write {
  VXDBRET ret;
  Bytes bytes;
};

// Runs Cobolize on a buffer of exactly size bytes and returns the code and the bytes together, so
// a table row can check both.
Write cobolize(const char *text, uint16_t type, uint32_t size, uint32_t digits, uint32_t scale,
               unsigned char conv) {
  Write w;
  // The buffer starts as 0xEE, so a position that Cobolize fails to write shows up in the
  // comparison instead of passing as a zero or a blank.
  w.bytes.assign(size, 0xEE);
  w.ret = Cobolize(text, w.bytes.data(), type, size, digits, scale, conv);
  return w;
}

TEST(CobolWrite, EveryKind) {
  // Rows with a nonzero ret leave out empty. 4118 covers digits or decimals that do not fit, such
  // as 1.25 at scale 1; 4113 a convention without a sign table; 4127 a kind or size without a
  // writer. Binary kinds answer by direction: 32768 in two signed bytes overflows and -32769
  // underflows.
  const struct {
    const char *text;
    uint16_t type;
    uint32_t size, digits, scale;
    unsigned char conv;
    VXDBRET ret;
    Bytes out;
  } kCases[] = {
      {"-12.5", NumSepLead, 5, 4, 1, A_SIGN_CONV, 0, str("-0125")},
      {"12.5", NumSepLead, 5, 4, 1, A_SIGN_CONV, 0, str("+0125")},
      {"-12.5", NumSigned, 4, 4, 1, I_SIGN_CONV, 0, str("012N")},
      {"12.5", NumSigned, 4, 4, 1, I_SIGN_CONV, 0, str("012E")},
      {"12.5", NumSigned, 4, 4, 1, A_SIGN_CONV, 0, str("0125")},
      {"-120", NumSigned, 3, 3, 0, I_SIGN_CONV, 0, str("12}")},
      {"120", NumSigned, 3, 3, 0, N_SIGN_CONV, 0, str("12{")},
      {"-3", NumLeading, 3, 3, 0, M_SIGN_CONV, 0, str("p03")},
      {"-103", NumLeading, 3, 3, 0, B_SIGN_CONV, 0, str("A03")},
      {"-1", NumSigned, 2, 2, 0, R_SIGN_CONV, 0, str("0!")},
      {"-7", NumSignSep, 3, 2, 0, A_SIGN_CONV, 0, str("07-")},
      {"-7", NumUnsigned, 3, 3, 0, A_SIGN_CONV, 0, str("007")},
      {"0.5", NumUnsigned, 3, 3, 2, A_SIGN_CONV, 0, str("050")},
      {"123", NumUnsigned, 3, 3, 3, A_SIGN_CONV, 0, str("123")},  // all decimals
      {"-12", SignedComp2, 3, 2, 0, A_SIGN_CONV, 0, {1, 2, 0x0D}},
      {"12", SignedComp2, 3, 2, 0, A_SIGN_CONV, 0, {1, 2, 0x0B}},
      {"12", SignedComp2, 3, 2, 0, I_SIGN_CONV, 0, {1, 2, 0x0C}},
      {"12", Comp2, 3, 3, 0, A_SIGN_CONV, 0, {0, 1, 2}},
      {"-123", SignedComp3, 2, 3, 0, A_SIGN_CONV, 0, {0x12, 0x3D}},
      {"123", SignedComp3, 2, 3, 0, A_SIGN_CONV, 0, {0x12, 0x3F}},
      {"123", SignedComp3, 2, 3, 0, I_SIGN_CONV, 0, {0x12, 0x3C}},
      {"123", SignedComp3, 2, 3, 0, N_SIGN_CONV, 0, {0x12, 0x3B}},
      {"12", SignedComp3, 2, 2, 0, I_SIGN_CONV, 0, {0x01, 0x2C}},
      {"1.5", SignedComp3, 3, 4, 2, I_SIGN_CONV, 0, {0x00, 0x15, 0x0C}},
      {"-123", Comp3, 2, 3, 0, A_SIGN_CONV, 0, {0x12, 0x3F}},
      {"123", Comp3, 2, 3, 0, V_SIGN_CONV, 0, {0x12, 0x3C}},
      {"123", Comp6, 2, 4, 0, NO_SIGN_CONV, 0, {0x01, 0x23}},
      {"-2", BinarySigned, 2, 4, 0, A_SIGN_CONV, 0, {0xFF, 0xFE}},
      {"-2", NativeSigned, 2, 4, 0, A_SIGN_CONV, 0, {0xFE, 0xFF}},
      {"-32768", BinarySigned, 2, 5, 0, A_SIGN_CONV, 0, {0x80, 0x00}},
      {"258", NativeUnsigned, 2, 5, 0, A_SIGN_CONV, 0, {0x02, 0x01}},
      {"65535", BinaryUnsigned, 2, 5, 0, A_SIGN_CONV, 0, {0xFF, 0xFF}},
      {"18446744073709551615", NativeUnsigned, 8, 20, 0, A_SIGN_CONV, 0, Bytes(8, 0xFF)},
      {"-9223372036854775808", BinarySigned, 8, 19, 0, A_SIGN_CONV, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      // Limits.
      {"100000", BinaryUnsigned, 2, 5, 0, A_SIGN_CONV, VXDBRET_OVERFLOW, {}},
      {"32768", BinarySigned, 2, 5, 0, A_SIGN_CONV, VXDBRET_OVERFLOW, {}},
      {"-32769", BinarySigned, 2, 5, 0, A_SIGN_CONV, VXDBRET_UNDERFLOW, {}},
      {"-1", BinaryUnsigned, 1, 3, 0, A_SIGN_CONV, VXDBRET_UNDERFLOW, {}},
      {"99999999999999999999", BinarySigned, 8, 20, 0, A_SIGN_CONV, VXDBRET_OVERFLOW, {}},
      {"1234", NumUnsigned, 3, 3, 0, A_SIGN_CONV, 4118, {}},
      {"1.25", NumUnsigned, 3, 3, 1, A_SIGN_CONV, 4118, {}},
      {"1234", SignedComp3, 2, 3, 0, A_SIGN_CONV, 4118, {}},
      {"12", SignedComp3, 1, 3, 0, A_SIGN_CONV, 4118, {}},
      {"12x", NumUnsigned, 3, 3, 0, A_SIGN_CONV, VXDBRET_INVNUMBER, {}},
      // Conventions without a sign table: signed kinds refuse them.
      {"-1", NumSigned, 2, 2, 0, 9, 4113, {}},
      {"-1", NumSepLead, 3, 2, 0, NO_SIGN_CONV, 4113, {}},
      {"-1", SignedComp3, 1, 1, 0, NO_SIGN_CONV, 4113, {}},
      {"1", Comp3, 1, 1, 0, 7, 4113, {}},
      {"7", NumUnsigned, 1, 1, 0, 9, 0, str("7")},
      {"7", Comp2, 1, 1, 0, NO_SIGN_CONV, 0, {7}},
      // Kinds without a writer.
      {"1", Alphanum, 1, 1, 0, A_SIGN_CONV, 4127, {}},
      {"1", BinarySigned, 9, 1, 0, A_SIGN_CONV, 4127, {}},
  };
  for (const auto &c : kCases) {
    Write w = cobolize(c.text, c.type, c.size, c.digits, c.scale, c.conv);
    EXPECT_EQ(w.ret, c.ret) << c.text << " kind " << c.type;
    // Bytes are compared only after success; what a refused call leaves in the buffer is not part
    // of this test.
    if (!c.ret) {
      EXPECT_EQ(w.bytes, c.out) << c.text << " kind " << c.type;
    }
  }
  // A null text must come back as VXDBRET_NULARG.
  unsigned char b[4];
  EXPECT_EQ(Cobolize(nullptr, b, NumUnsigned, 1, 1, 0, 0), VXDBRET_NULARG);
}

// Every value of three digits with one decimal, written and read back, for
// every signed kind and sign convention.
TEST(CobolWrite, RoundTripThroughTheReaders) {
  // Sizes follow from three digits: a separate sign adds a byte, an overpunched sign adds none,
  // and packed digits plus the sign half byte fill two bytes.
  const struct {
    uint16_t type;
    uint32_t size;
  } kKinds[] = {{NumSignSep, 4},  {NumSigned, 3},   {NumSepLead, 4},
                {NumLeading, 3},  {SignedComp2, 4}, {SignedComp3, 2}};
  // The inner loop counts conv upwards, so it relies on the conventions from A_SIGN_CONV to
  // R_SIGN_CONV being consecutive numbers. Each pair of kind and convention sees the 1999 values
  // from -999 to 999.
  for (const auto &k : kKinds)
    for (unsigned char conv = A_SIGN_CONV; conv <= R_SIGN_CONV; conv++)
      for (int v = -999; v <= 999; v++) {
        char text[16], want[16];
        // The sign is printed apart from the magnitude because -5 / 10 is 0 and would lose it: -5
        // has to become "-0.5".
        int mag = v < 0 ? -v : v;
        std::snprintf(text, sizeof text, "%s%d.%d", v < 0 ? "-" : "", mag / 10, mag % 10);
        // The reader gives back an explicit sign and both integer digits, so 7 is written as "0.7"
        // but expected as "+00.7", and zero as "+00.0".
        std::snprintf(want, sizeof want, "%c%02d.%d", v < 0 ? '-' : '+', mag / 10, mag % 10);
        unsigned char field[8];
        // ASSERT ends the test at the first failure, so the reader is not run on a field that was
        // not written.
        ASSERT_EQ(Cobolize(text, field, k.type, k.size, 3, 1, conv), VXDBRET_OK)
            << text << " kind " << k.type << " conv " << int(conv);
        char back[32];
        ASSERT_EQ(NormalizeData(field, back, sizeof back, k.type, k.size, 3, 1, conv, nullptr),
                  XDD_CONV_NOERR)
            << text << " kind " << k.type << " conv " << int(conv);
        ASSERT_STREQ(back, want) << "kind " << k.type << " conv " << int(conv);
      }
}

// Clears the whole record first, so the members not set here are zero for the readers.
FIELDINFO field(uint16_t type, uint16_t size, uint16_t digits, uint16_t scale) {
  FIELDINFO f;
  std::memset(&f, 0, sizeof f);
  f.type = type;
  f.size = size;
  f.digits = digits;
  f.scale = scale;
  return f;
}

TEST(CobolWrite, NumbersAndIntegers) {
  VXNUMBER n;
  unsigned char b[8];
  ASSERT_EQ(vxdbStringToNumber("12.3", &n), VXDBRET_OK);
  // The value is scaled to the field: 12.3 at scale 2 is stored as 1230, high byte first for
  // BinarySigned.
  ASSERT_EQ(Number2Int(&n, b, BinarySigned, 2, 4, 2, A_SIGN_CONV), VXDBRET_OK);
  EXPECT_EQ(b[0] * 256 + b[1], 1230);
  ASSERT_EQ(Number2Cobol(&n, b, NumSigned, 4, 4, 2, I_SIGN_CONV), VXDBRET_OK);
  // The same 1230 in display form: the last digit is a positive 0, which I_SIGN_CONV writes as an
  // opening brace.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b), 4), "123{");
  // Decimals beyond the scale stay digits: the caller rounds first.
  ASSERT_EQ(vxdbStringToNumber("1.234", &n), VXDBRET_OK);
  ASSERT_EQ(Number2Int(&n, b, NativeSigned, 2, 4, 2, A_SIGN_CONV), VXDBRET_OK);
  EXPECT_EQ(b[0] + b[1] * 256, 1234);
  // The display writer treats the same number differently: where Number2Int stored 1234, the third
  // decimal makes Number2Cobol answer 4118.
  EXPECT_EQ(Number2Cobol(&n, b, NumSigned, 4, 4, 2, I_SIGN_CONV), 4118);

  int32_t s = -5;
  uint32_t u = 4000000000u;
  int64_t big = -9000000000LL;
  uint64_t ubig = 18000000000000000000ULL;
  ASSERT_EQ(Integer2Cobol(&s, t_signed, b, NumSigned, 2, 2, 0, A_SIGN_CONV), VXDBRET_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b), 2), "0N");
  ASSERT_EQ(Integer2Cobol(&u, t_unsigned, b, BinaryUnsigned, 4, 10, 0, A_SIGN_CONV), VXDBRET_OK);
  // 4000000000 is 0xEE6B2800, stored high byte first. It is above INT32_MAX, so reading the source
  // as signed would show here.
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xEE, 0x6B, 0x28, 0x00}));
  ASSERT_EQ(Integer2Cobol(&big, t_bigint, b, NativeSigned, 8, 19, 0, A_SIGN_CONV), VXDBRET_OK);
  int64_t back;
  // memcpy takes the eight bytes in the order of the host, which is the order NativeSigned is
  // expected to write.
  std::memcpy(&back, b, 8);
  EXPECT_EQ(back, big);
  ASSERT_EQ(Integer2Cobol(&ubig, t_ubigint, b, NativeUnsigned, 8, 20, 0, A_SIGN_CONV), VXDBRET_OK);
  uint64_t uback;
  std::memcpy(&uback, b, 8);
  EXPECT_EQ(uback, ubig);
  // The source type is checked too: t_float is not an integer type and gives 4127.
  EXPECT_EQ(Integer2Cobol(&s, t_float, b, NumSigned, 2, 2, 0, A_SIGN_CONV), 4127);
  // -9000000000 lies below the four-byte minimum of -2147483648, hence underflow and not overflow.
  EXPECT_EQ(Integer2Cobol(&big, t_bigint, b, NativeSigned, 4, 9, 0, A_SIGN_CONV), VXDBRET_UNDERFLOW);
}

TEST(CobolRead, NumbersAndIntegers) {
  FIELDINFO f = field(NumSigned, 3, 3, 0);
  VXNUMBER n;
  char t[64], err[256] = "";
  // The closing brace stands for a last digit 0 with a negative sign, so the field reads as -120.
  ASSERT_EQ(Cobol2Number(str("12}").data(), &f, I_SIGN_CONV, &n, err), XDD_CONV_NOERR);
  ASSERT_EQ(vxdbNumberToString(&n, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "-120");
  // A plain 3 in the last place carries no sign under I_SIGN_CONV and is refused. Adding 16 to the
  // convention makes the next call accept the same bytes.
  EXPECT_EQ(Cobol2Number(str("123").data(), &f, I_SIGN_CONV, nullptr, err), XDD_CONV_BADSIGN);
  EXPECT_EQ(Cobol2Number(str("123").data(), &f, I_SIGN_CONV | 16, nullptr, err), XDD_CONV_NOERR);
  FIELDINFO p = field(SignedComp3, 3, 5, 2);
  // The digits are 12345 and the last half byte D is negative. With scale 2 that is -123.45, which
  // Cobol2Integer cuts to -123 and Cobol2Number keeps whole.
  const unsigned char packed[] = {0x12, 0x34, 0x5D};
  int64_t v = 0;
  ASSERT_EQ(Cobol2Integer(packed, &p, A_SIGN_CONV, &v, err), XDD_CONV_NOERR);
  EXPECT_EQ(v, -123);
  ASSERT_EQ(Cobol2Number(packed, &p, A_SIGN_CONV, &n, err), XDD_CONV_NOERR);
  ASSERT_EQ(vxdbNumberToString(&n, t, sizeof t), VXDBRET_OK);
  EXPECT_STREQ(t, "-123.45");
  // A display field longer than a number can hold.
  std::string wide(200, '9');
  FIELDINFO w = field(NumUnsigned, 200, 200, 0);
  err[0] = 0;
  // The message quotes the value, here a sign and up to 200 digits, so this call gets a larger
  // buffer than err.
  char big[512];
  EXPECT_EQ(Cobol2Number(reinterpret_cast<const unsigned char *>(wide.data()), &w, A_SIGN_CONV,
                         &n, big),
            XDD_CONV_INVNUMBER);
  // rfind with position 0 tests for a prefix only, so the rest of the long message stays open.
  EXPECT_EQ(std::string(big).rfind("[Cobol2Number] {vxdbStringToNumber} on +999", 0), 0u) << big;
  // INT64_MAX has 19 digits, so the declared 20 let it through; the narrow field below declares 5
  // for the same bytes and is refused.
  FIELDINFO i = field(BinarySigned, 8, 20, 0);
  const unsigned char eight[] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(Cobol2Integer(eight, &i, A_SIGN_CONV, &v, err), XDD_CONV_NOERR);
  EXPECT_EQ(v, INT64_MAX);
  // Without an output the value is only checked.
  EXPECT_EQ(Cobol2Integer(eight, &i, A_SIGN_CONV, nullptr, err), XDD_CONV_NOERR);
  const unsigned char nine_digits[] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  FIELDINFO narrow = field(BinarySigned, 8, 5, 0);
  // Emptied so that the comparison below sees only what this call wrote.
  err[0] = 0;
  EXPECT_EQ(Cobol2Integer(nine_digits, &narrow, A_SIGN_CONV, &v, err), XDD_CONV_DIGITOVERFLOW);
  EXPECT_STREQ(err, "[NormalizeInt] converted value has more than 5 digits");
}

TEST(CobolConvert, Values) {
  // Kinds ending in _M, _A or _B follow their own convention whatever conv says: with I_SIGN_CONV
  // passed throughout, -3 becomes 0s, 0L and 0C, and a positive SignedComp3_A ends in F, not C.
  // Dates hold day, month and a low-byte-first year, times run from the smallest unit up, and
  // currency counts ten-thousandths, so 1.2345 is 12345 or 0x3039.
  const struct {
    const char *text;
    uint16_t type;
    uint32_t size, digits, scale;
    unsigned char conv;
    bool ok;
    Bytes out;
  } kCases[] = {
      {"ABC", Alphanum, 5, 0, 0, 0, true, str("ABC  ")},
      {"ABC", Alphanum, 2, 0, 0, 0, false, {}},
      {"-12.5", NumSepLead, 5, 4, 1, A_SIGN_CONV, true, str("-0125")},
      {"-12.5", NumSigned, 4, 4, 1, I_SIGN_CONV, true, str("012N")},
      {"12.345", BinarySigned, 2, 4, 2, A_SIGN_CONV, true, {0x04, 0xD3}},  // 12.35
      {"-1", BinaryUnsigned, 2, 4, 0, A_SIGN_CONV, false, {}},
      {"-1", NativeSigned, 2, 4, 0, A_SIGN_CONV, true, {0xFF, 0xFF}},
      {"20240517", BT_Date, 4, 8, 0, 0, true, {17, 5, 0xE8, 0x07}},
      {"20240230", BT_Date, 4, 8, 0, 0, false, {}},
      {"102030", BT_Time, 4, 6, 0, 0, true, {0, 30, 20, 10}},
      {"1.5", Float, 4, 0, 0, 0, true, {0x00, 0x00, 0xC0, 0x3F}},
      {"1.5", Float, 8, 0, 0, 0, true, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"1.5", Float, 5, 0, 0, 0, false, {}},
      {"1.2345", BT_Currency, 8, 0, 0, 0, true, {0x39, 0x30, 0, 0, 0, 0, 0, 0}},
      {"1", BT_Boolean, 1, 1, 0, 0, true, {1}},
      {"-3", NumSigned_M, 2, 2, 0, I_SIGN_CONV, true, str("0s")},
      {"-3", NumSigned_A, 2, 2, 0, I_SIGN_CONV, true, str("0L")},
      {"-3", NumSigned_B, 2, 2, 0, I_SIGN_CONV, true, str("0C")},
      {"-1", SignedComp3_A, 1, 1, 0, I_SIGN_CONV, true, {0x1D}},
      {"1", SignedComp3_A, 1, 1, 0, I_SIGN_CONV, true, {0x1F}},
      {"1", Group, 4, 0, 0, 0, false, {}},
      {"abc", NumUnsigned, 3, 3, 0, 0, false, {}},
  };
  for (const auto &c : kCases) {
    unsigned char *v = ConvertValue(c.text, c.type, c.size, c.digits, c.scale, c.conv);
    EXPECT_EQ(v != nullptr, c.ok) << c.text << " kind " << c.type;
    // The second condition keeps a row that converts unexpectedly from being compared with its
    // empty out as well.
    if (v && c.ok) {
      EXPECT_EQ(Bytes(v, v + c.size), c.out) << c.text << " kind " << c.type;
    }
    // Each result goes back through vxxmlPutConvertedValue after its bytes were copied for the
    // comparison. Rows that fail hand it a null, and null is the expected answer for both.
    EXPECT_EQ(vxxmlPutConvertedValue(v), nullptr);
  }
  EXPECT_EQ(ConvertValue(nullptr, Alphanum, 4, 0, 0, 0), nullptr);
  // A size of zero is refused even though the text is valid.
  EXPECT_EQ(ConvertValue("A", Alphanum, 0, 0, 0, 0), nullptr);
}

}  // namespace
