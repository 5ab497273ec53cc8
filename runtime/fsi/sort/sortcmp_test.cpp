// Tests of the sort key comparators (expected orders from the values the
// bytes stand for: packed, display and binary numbers, and a collating map).
#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/testutil.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/sortinfo.h"

namespace {

using namespace cobexec::testing;

// Comparators built on memcmp may return any magnitude, so results are reduced to a sign before
// they are compared with want.
int sgn(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Makes cvt the running settings and si the current sort. si.program stays null, so sort_cvt falls
// through to cvt, and a test changes what the comparators see by writing cvt.flags or
// si.collating.
class SortCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt = settings();
    cobexec::set_running_cvt(&cvt);
    Azaksm_current_sort = &si;
  }
  void TearDown() override {
    // Both globals point into this fixture, so they are cleared before it is destroyed.
    Azaksm_current_sort = nullptr;
    cobexec::set_running_cvt(nullptr);
  }
  // Builds a key at offset 0 with no comparator yet. The in-place comparators read only
  // operand.size; digits is for the conversion to a number in the by-value one.
  SortKey key_of(int type, size_t size, int digits = 0) {
    SortKey k{};
    k.ascending = 1;
    k.operand.type = static_cast<uint8_t>(type);
    k.operand.size = static_cast<int64_t>(size);
    k.operand.digits = static_cast<int16_t>(digits);
    k.numeric = cobexec::is_numeric_type(type);
    return k;
  }
  // An included-sign display number of the running conventions.
  std::string nis(const std::string &digits, int sign, bool leading) {
    std::string s = digits;
    // The sign is merged into the first or the last digit, so the string keeps its length and must
    // not be empty.
    auto *p = reinterpret_cast<unsigned char *>(&s[leading ? 0 : s.size() - 1]);
    put_NIS_sign(p, sign, &cvt);
    return s;
  }
  CvtInfo cvt{};
  SortInfo si{};
};

// Both strings must have the same length, since the key's size is taken from a alone.
struct Case {
  const char *what;
  int type;
  std::string a, b;
  bool lenient;  // display digits compared by their low four bits
  int want;      // sign of compare(a, b)
};

TEST_F(SortCompareTest, ChosenComparatorOrdersTheValues) {
  // Values that contain a zero byte are built with an explicit length; from a bare literal the
  // string would end at the first \x00.
  const Case kCases[] = {
      {"packed -0 below +0 (C)", OP_NPS, std::string("\x00\x0D", 2), std::string("\x00\x0C", 2), false, -1},
      {"packed -0 below +0 (F)", OP_NPS, std::string("\x00\x0D", 2), std::string("\x00\x0F", 2), false, -1},
      {"packed nibble B is not negative", OP_NPS, std::string("\x00\x1B", 2), std::string("\x00\x0D", 2), false, 1},
      {"packed -5 below -3", OP_NPS, std::string("\x00\x5D", 2), std::string("\x00\x3D", 2), false, -1},
      {"packed +5 above +3", OP_NPS, std::string("\x00\x5C", 2), std::string("\x00\x3C", 2), false, 1},
      {"packed -150 below -60: bytes before the last", OP_NPS, std::string("\x15\x0D", 2), std::string("\x06\x0D", 2), false, -1},
      {"packed, memcmp result above 16 bits", OP_NPS, std::string("\x90\x0C", 2), std::string("\x01\x0C", 2), false, 1},
      {"trailing sign: 12- below 01+", OP_NSS, "12-", "01+", false, -1},
      {"trailing sign: 12- below 03-", OP_NSS, "12-", "03-", false, -1},
      {"trailing sign: 03+ above 01+", OP_NSS, "03+", "01+", false, 1},
      {"leading sign: -12 below -03", OP_NSS_LEADING, "-12", "-03", false, -1},
      {"leading sign: +01 above -12", OP_NSS_LEADING, "+01", "-12", false, 1},
      {"little-endian -1 above -2", OP_NNS, "\xFF\xFF", std::string("\xFE\xFF", 2), false, 1},
      {"little-endian -1 below 0", OP_NNS, "\xFF\xFF", std::string("\x00\x00", 2), false, -1},
      {"little-endian 256 above 255", OP_NNS, std::string("\x00\x01", 2), std::string("\xFF\x00", 2), false, 1},
      {"little-endian unsigned 256 above 255", OP_NNU, std::string("\x00\x01", 2), std::string("\xFF\x00", 2), false, 1},
      {"big-endian -1 below 1", OP_NBS, "\xFF\xFF", std::string("\x00\x01", 2), false, -1},
      {"big-endian -1 above -2", OP_NBS, "\xFF\xFF", "\xFF\xFE", false, 1},
      {"zone-only difference, low-nibble setting", OP_NSU, "12", "\x31\xF2", true, 0},
      {"zone-only difference, exact setting", OP_NSU, "12", "\x31\xF2", false, -1},
      {"unsigned display 09 below 10", OP_NSU, "09", "10", false, -1},
      {"NCS: -2 below +1", OP_NCS, std::string("\x02\x0D", 2), std::string("\x01\x0C", 2), false, -1},
      {"NCS: -2 below -1", OP_NCS, std::string("\x02\x0D", 2), std::string("\x01\x0D", 2), false, -1},
      {"alphanumeric bytes unsigned", OP_ALPHANUM, "\xC1", "A", false, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.a.size(), c.b.size());
    // The flag is set or cleared for every case because cvt is shared by the whole loop; a lenient
    // case would otherwise leak into the next one.
    cvt.flags = static_cast<uint16_t>(c.lenient ? (cvt.flags | CVT_LENIENT_DIGITS) : (cvt.flags & ~CVT_LENIENT_DIGITS));
    SortKey k = key_of(c.type, c.a.size());
    // The last argument is 1 so that the in-place comparators are chosen; with 0 every numeric
    // type would go to the by-value one.
    k.compare = Azaksm_choose_compare(&k, 0, 1);
    ASSERT_NE(k.compare, nullptr);
    auto *a = reinterpret_cast<const unsigned char *>(c.a.data());
    auto *b = reinterpret_cast<const unsigned char *>(c.b.data());
    EXPECT_EQ(sgn(k.compare(a, b, &k)), c.want);
    // Exchanging the arguments must flip the sign, and a tie must stay a tie, as a sort relies on
    // both.
    EXPECT_EQ(sgn(k.compare(b, a, &k)), -c.want) << "reversed";
  }
}

TEST_F(SortCompareTest, EmbeddedSignTrailingAndLeading) {
  struct NisCase {
    const char *what;
    std::string a;
    int sa;
    std::string b;
    int sb;
    int want;
  };
  // The digits are plain here; nis() puts the sign in. For "05" the trailing form changes the '5'
  // and the leading form the '0', yet the expected order is the same.
  const NisCase kNis[] = {
      {"-5 below -3", "05", SIGN_NEGATIVE, "03", SIGN_NEGATIVE, -1},
      {"-0 below +0", "00", SIGN_NEGATIVE, "00", SIGN_POSITIVE, -1},
      {"+12 above +09", "12", SIGN_POSITIVE, "09", SIGN_POSITIVE, 1},
      {"-12 below -09", "12", SIGN_NEGATIVE, "09", SIGN_NEGATIVE, -1},
      {"+1 above -9", "01", SIGN_POSITIVE, "09", SIGN_NEGATIVE, 1},
      {"equal", "47", SIGN_NEGATIVE, "47", SIGN_NEGATIVE, 0},
  };
  for (bool leading : {false, true}) {
    for (const NisCase &c : kNis) {
      SCOPED_TRACE(std::string(c.what) + (leading ? " leading" : " trailing"));
      std::string a = nis(c.a, c.sa, leading), b = nis(c.b, c.sb, leading);
      SortKey k = key_of(leading ? OP_NIS_LEADING : OP_NIS, a.size());
      k.compare = Azaksm_choose_compare(&k, 0, 1);
      auto *pa = reinterpret_cast<const unsigned char *>(a.data());
      auto *pb = reinterpret_cast<const unsigned char *>(b.data());
      EXPECT_EQ(sgn(k.compare(pa, pb, &k)), c.want);
      EXPECT_EQ(sgn(k.compare(pb, pa, &k)), -c.want);
    }
  }
}

TEST_F(SortCompareTest, CollatingTableFoldsCase) {
  unsigned char map[256];
  // Lower-case letters get the weight of their capitals: 'a' is 97 and maps to 65, 'A'.
  for (int i = 0; i < 256; i++) map[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  si.collating = map;
  SortKey k = key_of(OP_ALPHANUM, 5);
  k.compare = Azaksm_choose_compare(&k, 1, 1);
  EXPECT_EQ(k.compare, &Azaksm_compare_alpha_collate);
  auto u = [](const char *s) { return reinterpret_cast<const unsigned char *>(s); };
  EXPECT_EQ(k.compare(u("hello"), u("HELLO"), &k), 0);
  // Through the map 'a' weighs 65 and 'B' 66, so "apple" comes first. As plain bytes 97 is above
  // 66, and the memcmp check below finds the opposite order.
  EXPECT_EQ(k.compare(u("apple"), u("BANAN"), &k), -1);
  EXPECT_EQ(Azaksm_compare_memcmp(u("apple"), u("BANAN"), &k) > 0, true) << "plain bytes differ";
}

TEST_F(SortCompareTest, SizeZeroKeyHasNoComparator) {
  // The size is tested before the type and the switches, so a numeric key and a collated
  // alphanumeric one both get null.
  SortKey k = key_of(OP_NPS, 0);
  EXPECT_EQ(Azaksm_choose_compare(&k, 0, 1), nullptr);
  k = key_of(OP_ALPHANUM, 0);
  EXPECT_EQ(Azaksm_choose_compare(&k, 1, 0), nullptr);
}

TEST_F(SortCompareTest, AnyNumericKeepsTheInterpreterOperands) {
  // Three bytes with two digits: the third byte is the separate sign.
  SortKey k = key_of(OP_NSS, 3, 2);
  EXPECT_EQ(Azaksm_choose_compare(&k, 0, 0), &Azaksm_compare_any_numeric) << "ECN_3194 off";
  // Marker values that the comparison overwrites while it uses opA and opB as work space; the
  // checks at the end show that they were put back.
  opA.value64 = 1234;
  opB.value64 = 5678;
  opA.type = OP_NBS;
  opB.type = OP_NBS;
  auto u = [](const char *s) { return reinterpret_cast<const unsigned char *>(s); };
  EXPECT_EQ(Azaksm_compare_any_numeric(u("12-"), u("01+"), &k), -1);
  EXPECT_EQ(Azaksm_compare_any_numeric(u("03+"), u("01+"), &k), 1);
  // The one result that differs from Azaksm_compare_NSS, which looks at the sign byte first and
  // puts "00-" below "00+".
  EXPECT_EQ(Azaksm_compare_any_numeric(u("00-"), u("00+"), &k), 0) << "as numbers -0 equals +0";
  EXPECT_EQ(opA.value64, 1234);
  EXPECT_EQ(opB.value64, 5678);
  EXPECT_EQ(opA.type, OP_NBS);
}

}  // namespace
