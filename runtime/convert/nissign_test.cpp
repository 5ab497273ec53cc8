// Tests of the conversion settings, the included-sign conventions, the sign
// maps and the packed and NCS sign bytes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kelmo/config.h"
#include "runtime/convert/testutil.h"
#include "runtime/internal/cvtinfo.h"
#include "support/memory/internal/alloc.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using namespace cobexec::testing;

// The decoder overwrites the character with its numeric value, so digit is a number from 0 to 9,
// not a character. sign is 11 for positive and 13 for negative.
struct DecodeCase {
  unsigned flags;
  unsigned char c;
  int digit;
  int sign;
};
// From the conventions: letters, braces, "p".."y", spaces under 0x01 and
// 0x80, and the convention of flags 0x08 + 0x40.
const DecodeCase kDecode[] = {
    {0x00, 'A', 1, 11}, {0x00, 'I', 9, 11},  {0x00, 'J', 1, 13}, {0x00, 'R', 9, 13},
    {0x00, '{', 0, 11}, {0x00, '}', 0, 13},  {0x00, 'p', 0, 13}, {0x00, 'y', 9, 13},
    {0x48, 'A', 1, 13}, {0x48, 0x40, 0, 13}, {0x48, 'p', 0, 13}, {0x08, 'p', 0, 13},
    {0x80, 'p', 0, 13}, {0x01, ' ', 0, 11},  {0x80, ' ', 0, 13}, {0x80, '!', 1, 13},
    {0x00, '!', 0, 13}, {0x80, ')', 9, 13},  {0x00, '7', 7, 11}, {0x00, ':', 0, 13},
    {0x00, '?', 0, 11}, {0x00, '[', 0, 11},  {0x00, ']', 0, 13},
};

TEST(IncludedSign, DecodesEachConvention) {
  start_convert();
  for (const DecodeCase &k : kDecode) {
    SCOPED_TRACE(testing::Message() << "flags " << k.flags << " char " << int(k.c));
    CvtInfo cvt = settings(k.flags);
    // Decoding works in place, so each case needs its own writable copy.
    unsigned char c = k.c;
    EXPECT_EQ(get_NIS_sign(&c, &cvt), k.sign);
    EXPECT_EQ(c, k.digit);
    // Every decode overwrites this process-wide flag, so it tells only about the call just made.
    EXPECT_FALSE(cobexec::last_sign_invalid());
  }
}

TEST(IncludedSign, InvalidCharactersSetTheFlag) {
  start_convert();
  CvtInfo cvt = settings(0);
  // Bytes from 0x80 return as positive and invalid before anything is written to the digit.
  unsigned char c = 0x85;
  unsigned char bad = 0;
  EXPECT_EQ(get_NIS_sign_with_error(&c, &cvt, &bad), 11);
  EXPECT_EQ(c, 0x85);  // left as it is
  EXPECT_EQ(bad, 1);
  EXPECT_TRUE(cobexec::last_sign_invalid());
  // '*' (0x2A) lies just past ')', the end of the range taken for digits, and falls through to the
  // invalid default.
  c = '*';
  get_NIS_sign_with_error(&c, &cvt, &bad);
  EXPECT_EQ(bad, 1);
  // Letters outside A..R and p..y are invalid only under validation.
  c = 'Z';
  // Without validation 'Z' still decodes as a negative letter: 0x5A - 0x49 = 0x11, a value too
  // wide for a digit, yet not reported.
  get_NIS_sign_with_error(&c, &cvt, &bad);
  EXPECT_EQ(bad, 0);
  // The same cvt notices the change because it has no sign map and the slow decoder asks for the
  // switch on each call. A map would keep the answer from the time it was built.
  set_convert_vars("NUMERIC_VALIDATION", 1, 1, 0);
  c = 'Z';
  get_NIS_sign_with_error(&c, &cvt, &bad);
  EXPECT_EQ(bad, 1);
  set_convert_vars("NUMERIC_VALIDATION", 0, 1, 0);  // no value: off
  c = 'Z';
  get_NIS_sign_with_error(&c, &cvt, &bad);
  EXPECT_EQ(bad, 0);
}

// Here digit is the character '0' to '9', and expected is the character that replaces it.
struct EncodeCase {
  unsigned flags;
  unsigned char digit;
  int sign;
  unsigned char expected;
};
// Worked values: '5' + 25 = 'N' by default, '3' + 16 = 'C' for an encoded positive, '0' + 64 = 'p'
// under 0x08, '1' + 16 = 'A' under 0x48, and '0' - 16 = ' ' under 0x80.
const EncodeCase kEncode[] = {
    {0x00, '5', 13, 'N'}, {0x00, '0', 13, '}'}, {0x00, '5', 11, '5'}, {0x04, '0', 11, '{'},
    {0x04, '3', 11, 'C'}, {0x08, '0', 13, 'p'}, {0x08, '9', 13, 'y'}, {0x48, '0', 13, 0x40},
    {0x48, '1', 13, 'A'}, {0x80, '0', 13, ' '}, {0x80, '1', 13, '!'},
};

TEST(IncludedSign, EncodesEachConvention) {
  start_convert();
  for (const EncodeCase &k : kEncode) {
    SCOPED_TRACE(testing::Message() << "flags " << k.flags << " digit " << k.digit);
    CvtInfo cvt = settings(k.flags);
    unsigned char c = k.digit;
    put_NIS_sign(&c, k.sign, &cvt);
    EXPECT_EQ(c, k.expected);
    // And back.
    unsigned char back = c;
    // The round trip needs the same flags both ways: 'A' reads as negative under 0x48 but as
    // positive under 0x00.
    EXPECT_EQ(get_NIS_sign(&back, &cvt), k.sign);
    EXPECT_EQ(back, k.digit - '0');
  }
}

TEST(IncludedSign, SignMapAgreesWithTheSlowDecoderForEveryByte) {
  RUN_ALONE();
  start_convert();
  // This must come before the first settings() call, since FAST_SIGN_DECODE is read once per
  // process and then remembered.
  ACSetValueBool("FAST_SIGN_DECODE", 0, 1);
  const unsigned kFlags[] = {0x00, 0x01, 0x04, 0x08, 0x48, 0x80, 0x81, 0x14, 0x24, 0x4D};
  for (int validation = 0; validation < 2; ++validation) {
    // Validation is set before settings() because its state is part of the cache key: flags 0x04
    // give key 0x00004 with it off and 0x10004 with it on, hence two separate maps.
    set_convert_vars("NUMERIC_VALIDATION", 1, validation, 0);
    for (unsigned flags : kFlags) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " validation " << validation);
      CvtInfo fast = settings(flags);
      CvtInfo slow = fast;
      ASSERT_NE(fast.signMap, nullptr);
      // With no map, every byte goes to the character-classifying decoder, while all other
      // settings stay equal.
      slow.signMap = nullptr;
      for (int c = 0; c < 256; ++c) {
        unsigned char a = static_cast<unsigned char>(c), b = a, bad_a = 9, bad_b = 9;
        // Wide values are the delicate case. 'Z' gives 0x11, which four bits cannot hold, so the
        // map entry is marked wide: the slow decoder supplies the digit, the entry the sign and
        // validity.
        const int sa = get_NIS_sign_with_error(&a, &fast, &bad_a);
        const int sb = get_NIS_sign_with_error(&b, &slow, &bad_b);
        ASSERT_EQ(sa, sb) << "byte " << c;
        ASSERT_EQ(a, b) << "byte " << c;
        ASSERT_EQ(bad_a, bad_b) << "byte " << c;
      }
      // Digits alone use the character tables at the end of the map; put_NIS_sign sends any other
      // byte to encode() with or without a map.
      for (int d = 0; d < 10; ++d) {
        for (int sign : {11, 13}) {
          unsigned char a = static_cast<unsigned char>('0' + d), b = a;
          put_NIS_sign(&a, sign, &fast);
          put_NIS_sign(&b, sign, &slow);
          ASSERT_EQ(a, b) << "digit " << d << " sign " << sign;
        }
      }
    }
  }
}

TEST(IncludedSign, MapsAreSharedAndOffWithoutTheSwitch) {
  start_convert();
  CvtInfo off = settings(0);
  EXPECT_EQ(off.signMap, nullptr);  // the switch is read once: off
}

TEST(IncludedSign, MapsAreSharedBetweenLikeConventions) {
  RUN_ALONE();
  start_convert();
  ACSetValueBool("FAST_SIGN_DECODE", 0, 1);
  // The key masks out 0x02, so 0x04 and 0x06 both become 0x04 and share one map, while 0x05 keeps
  // its low bit and gets another.
  CvtInfo a = settings(0x04), b = settings(0x04 | 0x02), c = settings(0x05);
  EXPECT_NE(a.signMap, nullptr);
  EXPECT_EQ(a.signMap, b.signMap);
  EXPECT_NE(a.signMap, c.signMap);  // lenient digits decode spaces otherwise
}

TEST(PackedSign, NibblesAndNcsBytes) {
  start_convert();
  struct Case {
    unsigned flags;
    int positive_nps, negative_nps, positive_ncs, negative_ncs, npp;
  };
  // 0xB needs 0x10 and 0x04 together; 0x10 alone still gives 0xF. Without a sign-encoding flag
  // NCS_sign returns its argument unchanged, hence 11 and 13.
  const Case kCases[] = {
      {0x00, 0xF, 0xD, 11, 13, 0xF},   {0x04, 0xC, 0xD, 0xC, 0xD, 0xF},
      {0x14, 0xB, 0xD, 0xC, 0xD, 0xF}, {0x24, 0xC, 0xD, 0xC, 0xD, 0xC},
      {0x08, 0xC, 0xD, 0xC, 0xD, 0xF}, {0x80, 0xC, 0xD, 0xC, 0xD, 0xF},
      {0x10, 0xF, 0xD, 11, 13, 0xF},   {0x20, 0xF, 0xD, 11, 13, 0xF},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.flags);
    CvtInfo cvt = settings(k.flags);
    EXPECT_EQ(NPS_sign(11, &cvt), k.positive_nps);
    EXPECT_EQ(NPS_sign(13, &cvt), k.negative_nps);
    EXPECT_EQ(NCS_sign(11, &cvt), k.positive_ncs);
    EXPECT_EQ(NCS_sign(13, &cvt), k.negative_ncs);
    EXPECT_EQ(cobexec::npp_sign(&cvt), k.npp);
  }
}

TEST(ConversionSettings, DefaultsConstantsAndDerivedFields) {
  start_convert();
  EXPECT_EQ(Adefault_cvt.workLength, 40);
  EXPECT_EQ(Adefault_cvt.decimalPoint, '.');
  EXPECT_EQ(cobexec::running_cvt(), &Adefault_cvt);
  EXPECT_EQ(Azero.type, OP_NCS);
  EXPECT_EQ(Azero.sigDigits, 1);
  // The one sits in the last place: index 39 of 40 digits here, index 67 of 68 for one_31.
  EXPECT_EQ(one_18.decDigits[39], 1);
  EXPECT_EQ(one_31.decDigits[67], 1);
  EXPECT_EQ(one_31.decDigits[66], 0);
  struct Case {
    unsigned flags;
    int max_digits, work, offset, letter;
  };
  // Only 0x08 with 0x40 makes letters negative. Its offset of 16 turns '1' to '9' into 'A' to 'I',
  // so those letters must read back as negative.
  const Case kCases[] = {{0x00, 0, 40, 25, 11},
                         {0x00, 18, 40, 25, 11},
                         {0x08, 31, 68, 64, 11},
                         {0x48, 18, 40, 16, 13},
                         {0x40, 10, 24, 25, 11}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.flags);
    CvtInfo cvt = settings(k.flags, k.max_digits);
    EXPECT_EQ(cvt.workLength, k.work);
    EXPECT_EQ(cvt.signOffset, k.offset);
    EXPECT_EQ(cvt.letterSign, k.letter);
  }
}

TEST(ConversionSettings, DecimalPointVariableOverridesTheProgram) {
  start_convert();
  CvtInfo cvt = settings(0, 18, ',');
  EXPECT_EQ(cobexec::decimal_point(&cvt), ',');
  // The variable is set after cvt was filled, yet wins over the ',' stored there.
  ACSetValueByte("DECIMAL_POINT", 0, '.');
  EXPECT_EQ(Adecimal_point, '.');
  EXPECT_EQ(cobexec::decimal_point(&cvt), '.');
  ACSetValueBool("V42_FLOATING_POINT", 0, 1);
  EXPECT_EQ(Av42FloatingPoint, 1);
}

TEST(ConversionSettings, ValidationSwitchFollowsOnlyItsVariable) {
  start_convert();
  EXPECT_FALSE(cobexec::numeric_validation());
  ACSetValueBool("NUMERIC_VALIDATION", 0, 1);
  EXPECT_TRUE(cobexec::numeric_validation());
  // A longer name that merely begins with the variable's name must leave the switch alone.
  set_convert_vars("NUMERIC_VALIDATIONX", 1, 0, 0);
  EXPECT_TRUE(cobexec::numeric_validation());
  ACSetValueBool("NUMERIC_VALIDATION", 0, 0);
  EXPECT_FALSE(cobexec::numeric_validation());
}

}  // namespace

namespace {

using namespace cobexec::testing;

TEST(IncludedSign, EncodedCharacters) {
  start_convert();
  CvtInfo cvt = settings(0);
  cvt.encoding = 5;  // UTF-16BE
  // The character takes two bytes, high byte first, so the digit shows up in c[1]: 'R' gives 0x52
  // - 0x49 = 9.
  unsigned char c[2] = {0, 'R'};
  EXPECT_EQ(get_NIS_signEC(c, &cvt), 13);
  EXPECT_EQ(c[1], 9);
  unsigned char d[2] = {0, '4'};
  put_NIS_signEC(d, 13, &cvt, 0);
  EXPECT_EQ(d[1], 'M');
  unsigned char e[2] = {0, '4'};
  put_NIS_signEC(e, 11, &cvt, 0);  // no positive encoding: written back as it was
  EXPECT_EQ(e[1], '4');
}

// While this is nonzero, the three allocation functions below return null; freeing stays with
// std::free throughout.
int g_fail_alloc = 0;
void *fail_malloc(size_t n) { return g_fail_alloc ? nullptr : std::malloc(n); }
void *fail_calloc(size_t c, size_t n) { return g_fail_alloc ? nullptr : std::calloc(c, n); }
void *fail_realloc(void *p, size_t n) { return g_fail_alloc ? nullptr : std::realloc(p, n); }

TEST(IncludedSign, WithoutMemoryForAMapTheSlowDecoderServes) {
  RUN_ALONE();
  start_convert();
  ACSetValueBool("FAST_SIGN_DECODE", 0, 1);
  CvtInfo first = settings(0x04);  // creates the cache table
  ASSERT_NE(first.signMap, nullptr);
  const kelmo::SystemAllocator failing{fail_malloc, fail_calloc, fail_realloc, std::free};
  const kelmo::SystemAllocator previous = kelmo::set_system_allocator(&failing);
  g_fail_alloc = 1;
  // The flags must differ from those of first: 0x04 would be found in the cache and need no
  // memory, whereas 0x08 has to allocate a map and fails.
  CvtInfo cvt = settings(0x08);
  g_fail_alloc = 0;
  kelmo::set_system_allocator(&previous);
  EXPECT_EQ(cvt.signMap, nullptr);
  unsigned char c = 'y';
  // The null map is not an error for callers; 'y' is decoded by the slow path as 0x79 - 0x70 = 9.
  EXPECT_EQ(get_NIS_sign(&c, &cvt), 13);
  EXPECT_EQ(c, 9);
}

}  // namespace
