// Tests of storing a loaded value into receiving items of every kind.
#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/convert.h"
#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec::testing;

// Loads the source item and stores it into a receiving item of the given
// kind (size bytes, initially 0xAA); returns the receiving bytes in hex.
struct Move {
  // Raw bytes of the source item, with any sign character included. Its scale is negative for
  // fraction digits: "12345678+" with 8 digits and scale -3 is 12345.678.
  std::string source;
  int stype, sdigits, sscale;
  // Digits and bytes are given separately because they differ by kind: three NSS digits need 4
  // bytes with the sign, three NPS digits only 2.
  int dtype, ddigits, dscale, dsize;
};

// With the default check of 0, high-order digits that do not fit are cut off without an error. The
// result words r and c may stay null; status, when given, receives the return code of the store.
std::string move(const Move &m, const CvtInfo &cvt, int check = 0, int16_t *r = nullptr,
                 int16_t *c = nullptr, int *status = nullptr) {
  std::string src = m.source;
  OperandRecord s = item(src, m.stype, m.sdigits, m.sscale);
  // The load must come first: it rewrites s in place as decimal digits or an inline binary value,
  // which is the form the store takes as its source. A figurative constant other than zero passes
  // through unchanged, since its length depends on the receiver.
  A_op_to_num(&s, &cvt);
  std::string dst(static_cast<size_t>(m.dsize), '\xAA');
  // The descriptor refers to the bytes of dst itself, so dst must not be resized before the store
  // is done.
  OperandRecord d = item(dst, m.dtype, m.ddigits, m.dscale);
  const int st = cvt_move_num(&d, &s, r, c, &cvt, check);
  if (status) *status = st;
  return hex(dst);
}

struct Case {
  const char *name;
  Move m;
  unsigned flags;
  const char *expected;
};
// Values are aligned at the decimal point, then cut or zero-filled on both sides. 12345.678 into 5
// digits with scale -2 becomes 345.67, stored as "34567". The literal "12" fills only the three
// integer positions, giving "121" and then "00". 7 into a binary item with scale -2 is stored as
// 700, hex 02 BC. Binary 12345 (30 39) into 2 digits keeps 45, hex 2D. With scale 2 the receiver
// counts hundreds, so 12345 leaves "123".
const Case kCases[] = {
    {"NSS to NSU truncates both sides",
     {"12345678+", OP_NSS, 8, -3, OP_NSU, 5, -2, 5},
     0,
     "33 34 35 36 37"},
    {"negative zero stored positive", {"0004-", OP_NSS, 4, -3, OP_NSS, 3, -2, 4}, 0, "30 30 30 2B"},
    {"ALL literal", {"12", OP_FIGURATIVE, 0, 0, OP_NSU, 5, -2, 5}, 0, "31 32 31 30 30"},
    {"one-character literal", {"7", OP_FIGURATIVE, 0, 0, OP_NSU, 4, 0, 4}, 0, "37 37 37 37"},
    {"ZERO", {"0", OP_FIGURATIVE, 0, 0, OP_NPS, 3, 0, 2}, 0, "00 0F"},
    {"-1 to NBS", {"1-", OP_NSS, 1, 0, OP_NBS, 4, 0, 2}, 0, "FF FF"},
    {"-1 to NNS", {"1-", OP_NSS, 1, 0, OP_NNS, 4, 0, 2}, 0, "FF FF"},
    {"-127 to NBS", {"127-", OP_NSS, 3, 0, OP_NBS, 3, 0, 1}, 0, "81"},
    {"7 to NPS default", {"7", OP_NSU, 1, 0, OP_NPS, 3, 0, 2}, 0, "00 7F"},
    {"7 to NPS 0x04", {"7", OP_NSU, 1, 0, OP_NPS, 3, 0, 2}, 0x04, "00 7C"},
    {"7 to NPP 0x24", {"7", OP_NSU, 1, 0, OP_NPP, 3, 0, 2}, 0x24, "00 7C"},
    {"-5 to NIS", {"5-", OP_NSS, 1, 0, OP_NIS, 2, 0, 2}, 0, "30 4E"},
    {"-5 to NIS leading", {"5-", OP_NSS, 1, 0, OP_NIS_LEADING, 2, 0, 2}, 0, "7D 35"},
    {"to NSS leading", {"42-", OP_NSS, 2, 0, OP_NSS_LEADING, 3, 0, 4}, 0, "2D 30 34 32"},
    {"to NCS default", {"42-", OP_NSS, 2, 0, OP_NCS, 3, 0, 4}, 0, "00 04 02 0D"},
    {"to NCS 0x04", {"42", OP_NSU, 2, 0, OP_NCS, 3, 0, 4}, 0x04, "00 04 02 0C"},
    {"to NCU fraction zeros", {"42", OP_NSU, 2, 0, OP_NCU, 4, -2, 4}, 0, "04 02 00 00"},
    {"to packed without sign", {"12345", OP_NSU, 5, 0, OP_PACKED_NOSIGN, 3, 0, 2}, 0, "03 45"},
    {"NPS even digits", {"12345", OP_NSU, 5, 0, OP_NPS, 4, 0, 3}, 0, "02 34 5F"},
    {"inline binary to NSU", {"\xFF\xFE", OP_NBS, 4, 0, OP_NSS, 3, 0, 4}, 0, "30 30 32 2D"},
    {"inline binary reduced", {"\x30\x39", OP_NBS, 5, 0, OP_NBS, 2, 0, 2}, 0, "00 2D"},
    {"inline binary to scaled NBU",
     {std::string("\x00\x07", 2), OP_NBU, 4, 0, OP_NBU, 5, -2, 2},
     0,
     "02 BC"},
    {"decimal to 16-byte NBS",
     {"1-", OP_NSS, 1, 0, OP_NBS, 38, 0, 16},
     0,
     "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
    {"big decimal to NBU",
     {"123456789012345678901234567890", OP_NSU, 30, 0, OP_NBU, 30, 0, 16},
     0,
     "00 00 00 01 8E E9 0F F6 C3 73 E0 EE 4E 3F 0A D2"},
    {"NNU little-endian", {"258", OP_NSU, 3, 0, OP_NNU, 5, 0, 2}, 0, "02 01"},
    {"native-size code 23 stored like NBU",
     {"1-", OP_NSS, 1, 0, OP_NATIVE_SIGNED_SIZED, 5, 0, 2},
     0,
     "00 01"},
    {"positive scale receiver", {"12345", OP_NSU, 5, 0, OP_NSU, 3, 2, 3}, 0, "31 32 33"},
};

TEST(NumericStore, EveryKind) {
  start_convert();
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    // Settings are built anew for each row because the flags change the stored sign: 7 in NPS ends
    // in F by default and in C with flag 0x04.
    CvtInfo cvt = settings(k.flags);
    EXPECT_EQ(move(k.m, cvt), k.expected);
  }
}

TEST(NumericStore, SizeCheck) {
  start_convert();
  CvtInfo cvt = settings();
  struct Check {
    const char *name;
    Move m;
    bool error;
  };
  // Only lost integer digits count as a size error. 345.678 passes although its last fraction
  // digit is dropped, while 12345.678 needs five integer positions and has three. The range of
  // signed binary is symmetric here: one byte accepts -127 but refuses -128. Hex 01 86 A0 is
  // 100000, one more than five digits hold, and 02 54 0B E4 00 is 10^10, which has eleven digits.
  const Check kChecks[] = {
      {"12345.678 into 999.99", {"12345678+", OP_NSS, 8, -3, OP_NSU, 5, -2, 5}, true},
      {"345.678 into 999.99", {"00345678+", OP_NSS, 8, -3, OP_NSU, 5, -2, 5}, false},
      {"70000 into 2-byte NBU", {"70000", OP_NSU, 5, 0, OP_NBU, 5, 0, 2}, true},
      {"-128 into 1-byte NBS", {"128-", OP_NSS, 3, 0, OP_NBS, 3, 0, 1}, true},
      {"-128 into 1-byte NNS", {"128-", OP_NSS, 3, 0, OP_NNS, 3, 0, 1}, true},
      {"-127 into 1-byte NBS", {"127-", OP_NSS, 3, 0, OP_NBS, 3, 0, 1}, false},
      {"inline 100000 into 5 digits",
       {std::string("\x00\x01\x86\xA0", 4), OP_NBS, 9, 0, OP_NSU, 5, 0, 5},
       true},
      {"inline 99999 into 5 digits",
       {std::string("\x00\x01\x86\x9F", 4), OP_NBS, 9, 0, OP_NSU, 5, 0, 5},
       false},
      {"inline 10^10 into 10 digits",
       {std::string("\x00\x00\x00\x02\x54\x0B\xE4\x00", 8), OP_NBS, 18, 0, OP_NSU, 10, 0, 10},
       true},
  };
  for (const Check &k : kChecks) {
    SCOPED_TRACE(k.name);
    // 7 and 9 are results the store never gives here, so a successful move has to write 0 over the
    // result word and return 0 itself.
    int16_t result = 7, condition = 0;
    int status = 9;
    // The same fill as in move(), so an equal string means that no byte of the receiver was
    // changed.
    const std::string before = hex(std::string(static_cast<size_t>(k.m.dsize), '\xAA'));
    const std::string after = move(k.m, cvt, 1, &result, &condition, &status);
    EXPECT_EQ(result, k.error ? 1 : 0);
    EXPECT_EQ(condition, k.error ? 1 : 0);
    EXPECT_EQ(status, k.error ? 1 : 0);
    if (k.error)
      EXPECT_EQ(after, before);
    else
      EXPECT_NE(after, before);
  }
}

// The value 1 fits in two digits, so the refusal below can come only from the state carried by the
// source.
TEST(NumericStore, SizeErrorStateOfTheSourceCounts) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "1";
  OperandRecord s = item(src, OP_NSU, 1);
  A_op_to_num(&s, &cvt);
  // Set after the load, because loading an operand resets its state.
  s.state = OP_STATE_SIZE_ERROR;  // from the arithmetic
  std::string dst = "xx";
  OperandRecord d = item(dst, OP_NSU, 2);
  int16_t r = 0, c = 0;
  EXPECT_EQ(cvt_move_num(&d, &s, &r, &c, &cvt, 1), 1);
  EXPECT_EQ(dst, "xx");
  // Without the check the value is stored, the words untouched.
  r = c = 5;
  EXPECT_EQ(cvt_move_num(&d, &s, &r, &c, &cvt, 0), 0);
  EXPECT_EQ(dst, "01");
  EXPECT_EQ(r, 5);
}

TEST(NumericStore, SignIsRestoredAndScaleRecorded) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "0004-";
  OperandRecord s = item(src, OP_NSS, 4, -3);
  A_op_to_num(&s, &cvt);
  std::string dst = "xxxx";
  OperandRecord d = item(dst, OP_NSS, 3, -2);
  cvt_move_num(&d, &s, nullptr, nullptr, &cvt, 0);
  // -0.004 is cut to 0.00 and stored as positive zero, but the source operand must keep its own
  // sign for later use. 13 is 0x0D, the low half of the "-" character.
  EXPECT_EQ(s.sign, 13);
  // The store leaves the receiver's scale in this global, not the source's -3.
  EXPECT_EQ(q_decimal, -2);
}

TEST(NumericStore, DecimalFloatingIntermediateRoundTrips) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "1234567-";
  OperandRecord s = item(src, OP_NSS, 7, -4);
  A_op_to_num(&s, &cvt);
  std::string rec(24, '\0');
  OperandRecord d = item(rec, OP_DEC_FLOAT, 0);
  cvt_move_num(&d, &s, nullptr, nullptr, &cvt, 0);
  // Byte 1 of the record holds the scale as a signed byte; the loader reads it back from there.
  EXPECT_EQ(rec[1], static_cast<char>(-4));
  // Zero digits are enough here: the loader takes the scale from the record and the digit count
  // from half the work length.
  OperandRecord back = item(rec, OP_DEC_FLOAT, 0);
  A_op_to_num(&back, &cvt);
  EXPECT_EQ(value_of(back, cvt), "-123.4567");
}

TEST(NumericStore, UnsupportedConversionsAreReported) {
  start_convert();
  CvtInfo cvt = settings();
  CapturedErrors errors;
  std::string efp(12, 'x'), quad(16, 'x');
  std::string alpha = "ab";
  // Deliberately not loaded: A_op_to_num would turn it into decimal digits, and the store would no
  // longer see type 0xa.
  OperandRecord a = item(alpha, OP_ALPHANUM, 0);
  OperandRecord e = item(efp, OP_EFP, 4 | 0x60, -3);
  int16_t r = 0, c = 0;
  // An unsupported pair sets both words and returns -1 even though the size check is off, and the
  // receiver keeps its bytes.
  EXPECT_EQ(cvt_move_num(&e, &a, &r, &c, &cvt, 0), -1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(efp, std::string(12, 'x'));
  OperandRecord q = item(quad, OP_NBFP, 0);
  EXPECT_EQ(cvt_move_num(&q, &a, nullptr, nullptr, &cvt, 0), -1);
  EXPECT_EQ(quad, std::string(16, 'x'));
  std::string etext = "+1.500E+00", qbytes(16, '\x42'), out = "??";
  OperandRecord es = item(etext, OP_EFP, 4 | 0x60, -3);
  A_op_to_num(&es, &cvt);
  OperandRecord alpha_out = item(out, OP_ALPHANUM, 0);
  r = c = 0;
  EXPECT_EQ(cvt_move_num(&alpha_out, &es, &r, &c, &cvt, 0), -1);
  EXPECT_EQ(r, 1);
  OperandRecord qs0 = item(qbytes, OP_NBFP, 0);
  A_op_to_num(&qs0, &cvt);
  EXPECT_EQ(cvt_move_num(&alpha_out, &qs0, nullptr, nullptr, &cvt, 0), -1);
  EXPECT_EQ(out, "??");
  // The text collects the messages of all calls so far in call order, so this exact comparison has
  // to stand before the further moves below.
  EXPECT_EQ(errors.str(),
            "(4) Unimplemented conversion from 0xa to EFP\n"
            "(4) Unimplemented conversion from 0xa to NBFP\n"
            "(5) Unimplemented conversion from EFP to 0xa\n"
            "Unimplemented conversion from NBFP to 0xa\n");
  // A 128-bit float is copied into a 128-bit float item as it is.
  std::string qsrc(16, '\x42');
  OperandRecord qs = item(qsrc, OP_NBFP, 0);
  A_op_to_num(&qs, &cvt);
  EXPECT_EQ(cvt_move_num(&q, &qs, nullptr, nullptr, &cvt, 0), 0);
  EXPECT_EQ(quad, qsrc);
  OperandRecord to_alpha = item(alpha, OP_ALPHANUM, 0);
  EXPECT_EQ(cvt_move_num(&to_alpha, &qs, nullptr, nullptr, &cvt, 0), -1);
  EXPECT_NE(errors.str().find("Unimplemented conversion from NBFP to 0xa\n"), std::string::npos);
}

TEST(NumericStore, UnicodeReceivers) {
  start_convert();
  CvtInfo cvt = settings();
  cvt.encoding = 3;  // UTF-16LE
  std::string src = "42-";
  OperandRecord s = item(src, OP_NSS, 2);
  // Loaded once and stored into every receiver below, so each store must leave the operand as it
  // found it.
  A_op_to_num(&s, &cvt);
  struct U {
    int type;
    int digits, scale;
    const char *expected;
  };
  // The unsigned receiver drops the minus and fills its fraction digit, giving "420". The UNIS
  // kinds merge the sign into a digit: the last one turns 2 into "K", the leading one turns 4 into
  // "M".
  const U kCases[] = {
      {OP_UNSU, 3, -1, "34 00 32 00 30 00"},        {OP_UNSS, 2, 0, "34 00 32 00 2D 00"},
      {OP_UNSS_LEADING, 2, 0, "2D 00 34 00 32 00"}, {OP_UNIS, 2, 0, "34 00 4B 00"},
      {OP_UNIS_LEADING, 2, 0, "4D 00 32 00"},
  };
  for (const U &k : kCases) {
    SCOPED_TRACE(k.type);
    // n bytes print as 3n - 1 characters, so the 11 characters of "34 00 32 00" give 4 bytes.
    const size_t len = (std::string(k.expected).size() + 1) / 3;
    std::string dst(len, '\xAA');
    OperandRecord d = item(dst, k.type, k.digits, k.scale);
    EXPECT_EQ(cvt_move_num(&d, &s, nullptr, nullptr, &cvt, 0), 0);
    EXPECT_EQ(hex(dst), k.expected);
  }
}

TEST(FigurativeConstants, ExpandToTheReceivingDigits) {
  start_convert();
  CvtInfo lenient = settings(0x01);
  std::string space = " ";
  OperandRecord s = item(space, OP_FIGURATIVE, 0);
  // A_op_to_num cannot expand a constant because it does not know the receiver; here the digit
  // count is passed in. With lenient digits only the low half of a character counts, so a space
  // (0x20) reads as 0.
  cons_to_num(&s, 3, &lenient);
  EXPECT_EQ(s.type, OP_NSU);
  EXPECT_EQ(value_of(s, lenient), "0");
  EXPECT_EQ(s.sigDigits, 3);
  std::string lit = "123";
  OperandRecord l = item(lit, OP_FIGURATIVE, 0);
  cons_to_num(&l, 7, &lenient);
  // The literal repeats from the left and the last copy is cut: 123, 123, 1.
  EXPECT_EQ(value_of(l, lenient), "1231231");
  CvtInfo u16 = settings();
  u16.encoding = 3;
  // The explicit length keeps the zero byte, which would otherwise end the string.
  std::string ulit("9\0", 2);
  OperandRecord ul = item(ulit, OP_UFIGURATIVE, 0);
  ucns_to_num(&ul, 4, &u16);
  EXPECT_EQ(value_of(ul, u16), "9999");
  // Written as two pieces because "\02" in one literal would be read as a single octal escape.
  std::string ulit2(
      "1\0"
      "2\0",
      4);
  OperandRecord ul2 = item(ulit2, OP_UFIGURATIVE, 0);
  // Repetition goes by whole characters, not bytes: two characters in 4 bytes fill five digits as
  // 12121.
  ucns_to_num(&ul2, 5, &u16);
  EXPECT_EQ(value_of(ul2, u16), "12121");
}

}  // namespace
