// COBOL field values read into normalized text under every sign convention,
// and the result-code mapping, hex texts and nibble packing.
#include "vexel/vxcbxddv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed read always leaves text empty, so a check on text alone also catches an unexpected
// refusal.
struct Read {
  XDD_CONV_RET ret;
  std::string text;
  std::string err;
};

// The source length goes in as the field size, while dest_siz is only the size claimed for the
// buffer. Tests pass a smaller value to provoke a refusal; a value above 64 would overstate the
// real array.
Read normalize(const std::vector<unsigned char> &src, uint16_t type, uint32_t digits,
               uint32_t scale, unsigned char conv, int32_t dest_siz = 64) {
  // The filler makes a call that reports success without writing anything show up as a wrong text.
  char dest[64] = "untouched";
  char err[256] = "";
  Read r;
  r.ret = NormalizeData(src.data(), dest, dest_siz, type, static_cast<uint32_t>(src.size()),
                        digits, scale, conv, err);
  r.text = r.ret ? "" : dest;
  r.err = err;
  return r;
}

// The terminating zero is left out, so the field size equals the visible characters. Binary
// sources with zero bytes are given as byte lists instead, since strlen would cut them short.
std::vector<unsigned char> text(const char *s) { return std::vector<unsigned char>(s, s + strlen(s)); }

TEST(CobolRead, Display) {
  const struct {
    const char *src;
    uint16_t type;
    // The scale places the point counting from the right and leading zeros are kept: "0125" with 4
    // digits and scale 1 gives "012.5". A scale beyond the digits pads with zeros, so "12" with
    // scale 5 gives "0.00012". A separate sign is not counted in digits, so "012-" has 3.
    uint32_t digits, scale;
    // The low bits pick the sign convention, while 16 and 32 are flags for a sign the convention
    // would refuse: 16 reads it as plus, 32 as minus. Hence "123" under I_SIGN_CONV is refused
    // alone, but gives "+123" or "-123" with a flag added.
    unsigned char conv;
    XDD_CONV_RET ret;
    // A null here marks a refused input, for which only the return code is compared.
    const char *out;
  } kCases[] = {
      {"12}", NumSigned, 3, 0, I_SIGN_CONV, 0, "-120"},
      {"12}", NumSigned, 3, 0, A_SIGN_CONV, 0, "-120"},
      {"123", NumSigned, 3, 0, A_SIGN_CONV, 0, "+123"},
      {"123", NumSigned, 3, 0, I_SIGN_CONV, XDD_CONV_BADSIGN, nullptr},
      {"123", NumSigned, 3, 0, 16 | I_SIGN_CONV, 0, "+123"},
      {"123", NumSigned, 3, 0, 32 | I_SIGN_CONV, 0, "-123"},
      {"12C", NumSigned, 3, 0, I_SIGN_CONV, 0, "+123"},
      {"12R", NumSigned, 3, 1, N_SIGN_CONV, 0, "-12.9"},
      {"12y", NumSigned, 3, 0, M_SIGN_CONV, 0, "-129"},
      {"12p", NumSigned, 3, 0, M_SIGN_CONV, 0, "-120"},
      {"12@", NumSigned, 3, 0, B_SIGN_CONV, 0, "-120"},
      {"12A", NumSigned, 3, 0, B_SIGN_CONV, 0, "-121"},
      {"12 ", NumSigned, 3, 0, R_SIGN_CONV, 0, "-120"},
      {"12)", NumSigned, 3, 0, R_SIGN_CONV, 0, "-129"},
      {"J23", NumLeading, 3, 0, V_SIGN_CONV, 0, "-123"},
      {"{23", NumLeading, 3, 0, V_SIGN_CONV, 0, "+023"},
      {"0123", NumUnsigned, 4, 2, NO_SIGN_CONV, 0, "+01.23"},
      {"12a", NumUnsigned, 3, 0, A_SIGN_CONV, XDD_CONV_NOTADIGIT, nullptr},
      {"012-", NumSignSep, 3, 0, A_SIGN_CONV, 0, "-012"},
      {"-0125", NumSepLead, 4, 1, A_SIGN_CONV, 0, "-012.5"},
      {"*0125", NumSepLead, 4, 1, A_SIGN_CONV, XDD_CONV_BADSIGN, nullptr},
      {"*0125", NumSepLead, 4, 1, 32, 0, "-012.5"},
      {"12", NumSigned, 2, 5, A_SIGN_CONV, 0, "+0.00012"},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.src << " kind " << c.type << " conv " << int(c.conv));
    Read r = normalize(text(c.src), c.type, c.digits, c.scale, c.conv);
    EXPECT_EQ(r.ret, c.ret) << r.err;
    if (c.out) {
      EXPECT_EQ(r.text, c.out);
    }
  }
  Read r = normalize(text("123"), NumSigned, 3, 0, I_SIGN_CONV);
  // The offending byte is reported in hex: 33 is the character '3', the last one of the field.
  EXPECT_EQ(r.err, "[NormalizeCobolStr] unexpected value for sign [33]");
}

// Every overpunched byte under every convention: the tables' 20 characters
// read as their sign and digit, everything else as no sign (or not a digit).
TEST(CobolRead, EveryOverpunchByte) {
  // Rows are indexed by the numeric value of the convention, 0 to 6, and the position in a row is
  // the digit. In row 2, 'r' is at position 2, so the field "1r" must read as "-12". Reordering
  // the convention values means reordering both tables.
  const char *neg[] = {"}JKLMNOPQR", "}JKLMNOPQR", "pqrstuvwxy", "}JKLMNOPQR",
                       "}JKLMNOPQR", "@ABCDEFGHI", " !\"#$%&'()"};
  const char *pos[] = {"0123456789", "{ABCDEFGHI", "0123456789", "{ABCDEFGHI",
                       "{ABCDEFGHI", "0123456789", "0123456789"};
  for (int conv = 0; conv < 7; conv++)
    for (int b = 0; b < 256; b++) {
      SCOPED_TRACE(testing::Message() << "conv " << conv << " byte " << b);
      std::string want;
      const char *n = strchr(neg[conv], b), *p = strchr(pos[conv], b);
      // The test on b is needed because strchr finds the terminator when asked for 0, which would
      // make a zero byte look like a digit with value 10.
      if (b && n) want = std::string("-1") + char('0' + (n - neg[conv]));
      else if (b && p) want = std::string("+1") + char('0' + (p - pos[conv]));
      Read r = normalize({'1', static_cast<unsigned char>(b)}, NumSigned, 2, 0,
                         static_cast<unsigned char>(conv));
      if (!want.empty()) {
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.text, want);
      } else {
        // Which of the two codes comes back is left open, as it may differ by byte and convention.
        EXPECT_TRUE(r.ret == XDD_CONV_BADSIGN || r.ret == XDD_CONV_NOTADIGIT) << r.ret;
      }
    }
}

TEST(CobolRead, PackedDigitPerByteAndBinary) {
  const struct {
    std::vector<unsigned char> src;
    uint16_t type;
    // For binary kinds the value must fit in digits: 65534 passes with 5 and overflows with 4.
    // Short values are zero-filled first, so -2 with 4 digits and scale 2 becomes "-00.02".
    uint32_t digits, scale;
    // The sign sits in the last nibble for packed fields and in an extra last byte for
    // SignedComp2. D is minus and C plus; F counts as plus under A_SIGN_CONV but is refused under
    // I_SIGN_CONV.
    unsigned char conv;
    XDD_CONV_RET ret;
    const char *out;
  } kCases[] = {
      {{0x12, 0x3D}, SignedComp3, 3, 0, A_SIGN_CONV, 0, "-123"},
      {{0x12, 0x3F}, SignedComp3, 3, 0, A_SIGN_CONV, 0, "+123"},
      {{0x12, 0x3F}, SignedComp3, 3, 0, I_SIGN_CONV, XDD_CONV_BADSIGN, nullptr},
      {{0x12, 0x3C}, SignedComp3, 3, 2, I_SIGN_CONV, 0, "+1.23"},
      {{0x12, 0x3B}, SignedComp3, 3, 0, N_SIGN_CONV, 0, "+123"},
      {{0x12, 0x3F}, Comp3, 3, 0, I_SIGN_CONV, 0, "+123"},
      {{0x12, 0x3C}, Comp3, 3, 0, V_SIGN_CONV, 0, "+123"},
      {{0x1A, 0x3C}, Comp3, 3, 0, V_SIGN_CONV, XDD_CONV_NOTADIGIT, nullptr},
      {{0x01, 0x23}, Comp6, 4, 0, A_SIGN_CONV, 0, "+0123"},
      {{0x01, 0x23}, Comp6, 4, 0, 9, 0, "+0123"},
      {{1, 2, 3, 0x0D}, SignedComp2, 3, 0, A_SIGN_CONV, 0, "-123"},
      {{1, 2, 3, 0x0B}, SignedComp2, 3, 0, A_SIGN_CONV, 0, "+123"},
      {{1, 2, 3, 0x0B}, SignedComp2, 3, 0, I_SIGN_CONV, XDD_CONV_BADSIGN, nullptr},
      {{1, 2, 3}, Comp2, 3, 1, A_SIGN_CONV, 0, "+12.3"},
      {{0xFF, 0xFE}, BinarySigned, 4, 2, A_SIGN_CONV, 0, "-00.02"},
      {{0xFE, 0xFF}, NativeSigned, 4, 2, A_SIGN_CONV, 0, "-00.02"},
      {{0xFF, 0xFE}, BinaryUnsigned, 5, 0, A_SIGN_CONV, 0, "+65534"},
      {{0xFF, 0xFE}, BinaryUnsigned, 4, 0, A_SIGN_CONV, XDD_CONV_DIGITOVERFLOW, nullptr},
      {{0x80, 0, 0, 0, 0, 0, 0, 0}, BinarySigned, 19, 0, A_SIGN_CONV, 0, "-9223372036854775808"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, NativeUnsigned, 20, 0, A_SIGN_CONV, 0,
       "+18446744073709551615"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, BinarySigned, 3, 0, A_SIGN_CONV, XDD_CONV_INVINTSIZE, nullptr},
      {{0x00, 0x7B}, BinarySigned, 3, 5, A_SIGN_CONV, 0, "+0.00123"},
  };
  // NativeSigned takes the host's byte order, so the row with FE FF reads as -2 only on a
  // little-endian machine, whereas BinarySigned is big-endian everywhere.
  for (auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.type << " conv " << int(c.conv));
    Read r = normalize(c.src, c.type, c.digits, c.scale, c.conv);
    EXPECT_EQ(r.ret, c.ret) << r.err;
    if (c.out) {
      EXPECT_EQ(r.text, c.out);
    }
  }
  EXPECT_EQ(normalize({0x12, 0x3F}, SignedComp3, 3, 0, I_SIGN_CONV).err,
            "[NormalizePacked] unexpected value for sign [0f] valid values [0d|0c] (last nibble "
            "only)");
}

// A convention without a sign table never reaches past the tables: signed
// kinds refuse it, unsigned ones do not look.
TEST(CobolRead, ConventionsWithoutTable) {
  // Conventions 0 to 6 have tables, and 16 is the first flag bit, so 7 to 15 are the values left
  // between them.
  for (int conv = 7; conv < 16; conv++) {
    SCOPED_TRACE(conv);
    const unsigned char cb = static_cast<unsigned char>(conv);
    EXPECT_EQ(normalize(text("12}"), NumSigned, 3, 0, cb).ret, XDD_CONV_BADSIGN);
    EXPECT_EQ(normalize(text("J23"), NumLeading, 3, 0, cb).ret, XDD_CONV_BADSIGN);
    EXPECT_EQ(normalize(text("012-"), NumSignSep, 3, 0, cb).ret, XDD_CONV_BADSIGN);
    EXPECT_EQ(normalize({1, 2, 0x0D}, SignedComp2, 2, 0, cb).ret, XDD_CONV_BADSIGN);
    EXPECT_EQ(normalize({0x12, 0x3D}, SignedComp3, 3, 0, cb).ret, XDD_CONV_BADSIGN);
    // Comp3 holds a sign nibble although it is unsigned, so it is refused here even with flag 16
    // set, unlike Comp6 below, which has digits only.
    EXPECT_EQ(normalize({0x12, 0x3F}, Comp3, 3, 0, cb | 16).ret, XDD_CONV_BADSIGN);
    EXPECT_EQ(normalize(text("123"), NumUnsigned, 3, 0, cb).text, "+123");
    EXPECT_EQ(normalize({1, 2}, Comp2, 2, 0, cb).text, "+12");
    EXPECT_EQ(normalize({0x12, 0x34}, Comp6, 4, 0, cb).text, "+1234");
  }
}

TEST(CobolRead, DestinationAndKindChecks) {
  // Display fields ask for one byte more than the text and its terminator: "+123" takes 5 bytes
  // but needs 6, and "+12.3" needs 7.
  EXPECT_EQ(normalize(text("123"), NumUnsigned, 3, 0, 0, 5).ret, XDD_CONV_ARGSMALL);
  EXPECT_EQ(normalize(text("123"), NumUnsigned, 3, 0, 0, 6).text, "+123");
  EXPECT_EQ(normalize(text("123"), NumUnsigned, 3, 1, 0, 6).ret, XDD_CONV_ARGSMALL);
  EXPECT_EQ(normalize(text("123"), NumUnsigned, 3, 1, 0, 7).text, "+12.3");
  // Packed: "-12.3" needs six bytes.
  EXPECT_EQ(normalize({0x12, 0x3D}, SignedComp3, 3, 1, 0, 5).ret, XDD_CONV_ARGSMALL);
  EXPECT_EQ(normalize({0x12, 0x3D}, SignedComp3, 3, 1, 0, 6).text, "-12.3");
  // Binary fields need exactly the text plus terminator, so "-00.02" does not fit in 6 bytes.
  EXPECT_EQ(normalize({0xFF, 0xFE}, BinarySigned, 4, 2, 0, 6).ret, XDD_CONV_ARGSMALL);
  Read r = normalize(text("ABC"), Alphanum, 3, 0, 0);
  EXPECT_EQ(r.ret, XDD_CONV_INVTYPE);
  EXPECT_EQ(r.err, "[Normalize] unexpected cobol field type [16]");
}

TEST(CobolConvert, MapErrorHexAndNibbles) {
  const struct {
    XDD_CONV_RET in;
    // Several inputs share one result, such as 1001 and 1018, so the mapping cannot be reversed.
    // The value 3, outside the 1000 range, lands on 4118 like 1016 and 1017.
    VXDBRET out;
  } kCases[] = {{0, 0},       {1000, 4113}, {1001, 4127}, {1018, 4127}, {1002, 4054},
                {1004, 4039}, {1005, 4038}, {1006, 4060}, {1007, 4028}, {1008, 4034},
                {1009, 4035}, {1010, 4036}, {1011, 4029}, {1012, 4032}, {1013, 4031},
                {1014, 4030}, {1015, 4006}, {1016, 4118}, {1017, 4118}, {3, 4118}};
  for (auto &c : kCases) EXPECT_EQ(MapError(c.in), c.out) << c.in;

  // The zero in the middle proves that the length, not a terminator, ends the conversion. Each
  // byte becomes four characters with lowercase hex digits.
  const unsigned char b[] = {0x41, 0x00, 0xAB};
  char *h = ConvertToHex(b, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h, "\\x41\\x00");
  // The returned string belongs to the caller and must be released with _vxdb_free.
  _vxdb_free(h);
  h = ConvertToHex(b + 2, 1);
  EXPECT_STREQ(h, "\\xab");
  _vxdb_free(h);

  // Both halves start out non-zero, so a nibble merely OR-ed into the old content would give a
  // wrong byte.
  unsigned char field[2] = {0xEE, 0xEE}, *cur = field;
  int32_t half = 0;
  // Nibbles fill the high half first, and the cursor moves on after the low half: 1 and 2 make
  // 0x12, then 3 and D make 0x3D. Only the low four bits of 0x13 count.
  for (unsigned v : {1u, 2u, 0x13u, 0xDu}) nibbleAdd(&cur, &half, v);
  EXPECT_EQ(field[0], 0x12);
  EXPECT_EQ(field[1], 0x3D);
  // The cursor now points past the array with half back at 0, so one more call would write outside
  // field.
  EXPECT_EQ(cur, field + 2);
  EXPECT_EQ(half, 0);
}

}  // namespace
