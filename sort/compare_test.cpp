// Key comparison: every data type ordered against the values the test
// decodes itself, in ASCII and EBCDIC modes; directions, arrival order,
// national fields and the trace counts.
#include "sort/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kelmo/array.h"
#include "sort/convert.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

// Checks the comparison functions by encoding known numbers into field images and expecting the
// order of the images to be that of the numbers. The helpers build the images for three
// combinations of character and sign mode, without calling the engine's own conversions. Tables of
// hand-written images cover signs, national digits and national text, and the last test drives
// whole records through the chunk order and the trace report. The modes, fields and alphabet are
// global in the engine, so each test sets what it needs and the fixture's TearDown clears it.
const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Reduces the result to -1, 0 or 1, since a comparison function promises only a sign. Both images
// must have the same size because the function takes one length for the two.
int cmp(DataType type, const std::string &a, const std::string &b) {
  EXPECT_EQ(a.size(), b.size());
  int r = compare_functions[type](bytes(a), bytes(b), static_cast<int64_t>(a.size()));
  return r > 0 ? 1 : r < 0 ? -1 : 0;
}

struct Mode {
  CharMode chars;
  SignMode signs;
};
// The position matters: the sign rule cases pick their mode by index.
const Mode kModes[] = {{CHAR_MODE_ASCII, SIGN_MODE_ASCII},
                       {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC},
                       {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC}};

// Encoders written from the record formats, independent of the engine.
std::string digits(long long magnitude, int width, const Mode &m) {
  std::string s(width, '0');
  // Fills from the right, so the number is padded with leading zeros: 255 in width 5 gives
  // "00255".
  for (int i = width - 1; i >= 0; --i, magnitude /= 10) s[i] = static_cast<char>('0' + magnitude % 10);
  // EBCDIC digits run from F0 to F9 without gaps, so the distance from '0' carries over.
  if (m.chars == CHAR_MODE_EBCDIC)
    for (char &c : s) c = static_cast<char>(0xF0 + (c - '0'));
  return s;
}

// One byte for a digit with its sign. A negative 3 is 0xD3 in EBCDIC characters, 0x73 in ASCII
// sign mode and 'L' with EBCDIC signs in ASCII characters.
char overpunch(int digit, bool negative, const Mode &m) {
  if (m.chars == CHAR_MODE_EBCDIC) return static_cast<char>((negative ? 0xD0 : 0xC0) + digit);
  if (m.signs == SIGN_MODE_ASCII) return static_cast<char>((negative ? 0x70 : 0x30) + digit);
  // Zero needs its own case, because the letters start at digit 1 and the braces do not stand next
  // to them in ASCII.
  if (digit == 0) return negative ? '}' : '{';
  return static_cast<char>((negative ? 'J' - 1 : 'A' - 1) + digit);
}

// Keeps the low n bytes, which for a negative number converted to unsigned are its two's
// complement image: -256 in 2 bytes gives FF 00.
std::string big_endian(unsigned long long v, int n) {
  std::string s(n, '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) s[i] = static_cast<char>(v & 0xFF);
  return s;
}

// Gives the field image of v for one type. Types without a sign are encoded from the magnitude, so
// the caller has to compare magnitudes for them.
std::string encode(DataType type, long long v, const Mode &m) {
  bool neg = v < 0;
  long long mag = neg ? -v : v;
  switch (type) {
    case DATA_TYPE_PD: {  // 5 digits and a sign half
      std::string s(3, '\0');
      long long d = mag;
      int halves[6];
      for (int i = 4; i >= 0; --i, d /= 10) halves[i] = static_cast<int>(d % 10);
      halves[5] = neg ? 0xD : 0xC;
      // Two halves go into each byte: 255 has the halves 0 0 2 5 5 C and becomes 00 25 5C.
      for (int i = 0; i < 3; ++i) s[i] = static_cast<char>(halves[2 * i] << 4 | halves[2 * i + 1]);
      return s;
    }
    case DATA_TYPE_C6: {  // 6 unsigned digits
      std::string s(3, '\0');
      long long d = mag;
      // Takes two digits at a time from the right, so 9999 becomes 00 99 99.
      for (int i = 2; i >= 0; --i, d /= 100) s[i] = static_cast<char>((d % 100 / 10) << 4 | d % 10);
      return s;
    }
    // Two bytes are enough, as the values used stay within -9999 and 9999.
    case DATA_TYPE_SB: return big_endian(static_cast<unsigned long long>(v), 2);
    case DATA_TYPE_BI: return big_endian(static_cast<unsigned long long>(mag), 2);
    case DATA_TYPE_S5:
    case DATA_TYPE_C5: {
      std::string s = big_endian(static_cast<unsigned long long>(type == DATA_TYPE_S5 ? v : mag), 2);
      // The little-endian types are the big-endian image turned round.
      std::reverse(s.begin(), s.end());
      return s;
    }
    case DATA_TYPE_NU: return digits(mag, 5, m);
    case DATA_TYPE_LS: return std::string(1, neg ? '-' : '+') + digits(mag, 5, m);
    case DATA_TYPE_TS: return digits(mag, 5, m) + std::string(1, neg ? '-' : '+');
    case DATA_TYPE_LI: {
      std::string s = digits(mag, 5, m);
      // The values stay below 10000, so the first of the five digits is 0 and this byte varies
      // only by its sign. The trailing type below has the digit vary as well.
      s[0] = overpunch(static_cast<int>(mag / 10000), neg, m);
      return s;
    }
    case DATA_TYPE_TI: {
      std::string s = digits(mag, 5, m);
      s[4] = overpunch(static_cast<int>(mag % 10), neg, m);
      return s;
    }
    default: return "";
  }
}

bool is_unsigned(DataType t) {
  return t == DATA_TYPE_C6 || t == DATA_TYPE_BI || t == DATA_TYPE_C5 || t == DATA_TYPE_NU;
}

class CompareTest : public SortTest {
 protected:
  void TearDown() override {
    // Has to come before the array is freed, because the engine only borrows the field array and
    // would otherwise be left with a dangling pointer.
    reset_compare();
    reset_code_modes();
    if (fields_) ARRAY_free(fields_, __FILE__, __LINE__);
    SortTest::TearDown();
  }
  // Builds the field array and hands it to the engine, while the fixture stays its owner. Call it
  // once per test, since TearDown frees only the last array made.
  void use_fields(std::initializer_list<FieldSpec> fields) {
    static const AArrayDesc kDesc = {sizeof(FieldSpec), 4, 0, "sort fields"};
    fields_ = static_cast<FieldSpec *>(ARRAY_new(&kDesc, __FILE__, __LINE__));
    // An insert may move the array, so the returned pointer replaces the old one; -1 appends.
    for (const FieldSpec &f : fields) fields_ = static_cast<FieldSpec *>(ARRAY_insert(fields_, &f, -1, __FILE__, __LINE__));
    ASSERT_TRUE(set_compare_fields(fields_));
  }
  FieldSpec *fields_ = nullptr;
};

TEST_F(CompareTest, EveryTypeOrdersByValue) {
  // Seeded values with repeats, zero and the ends of the 4-digit range.
  std::vector<long long> values = {0, 1, -1, 9999, -9999, 10, -10, 255, -256};
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  unsigned seed = 12345;
  for (int i = 0; i < 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The remainder lies in 0 to 19998, which the subtraction shifts to -9999 to 9999. The low 8
    // bits are dropped because they repeat with a short period in this kind of generator.
    values.push_back(static_cast<long long>((seed >> 8) % 19999) - 9999);
  }
  const DataType kTypes[] = {DATA_TYPE_PD, DATA_TYPE_C6, DATA_TYPE_SB, DATA_TYPE_S5, DATA_TYPE_C5, DATA_TYPE_BI,
                             DATA_TYPE_NU, DATA_TYPE_LS, DATA_TYPE_TS, DATA_TYPE_LI, DATA_TYPE_TI};
  for (const Mode &m : kModes) {
    set_code_modes(m.chars, m.signs);
    for (DataType t : kTypes) {
      SCOPED_TRACE(testing::Message() << data_type_name(t) << " in mode " << m.chars << "/" << m.signs);
      // All ordered pairs of the 49 values are tried, 2401 for each type and mode, so each pair is
      // also seen with its sides exchanged and each value against itself.
      for (long long x : values) {
        for (long long y : values) {
          // The unsigned encodings lose the sign, so -10 and 10 have to compare equal there.
          long long a = is_unsigned(t) ? std::llabs(x) : x, b = is_unsigned(t) ? std::llabs(y) : y;
          int want = a > b ? 1 : a < b ? -1 : 0;
          ASSERT_EQ(cmp(t, encode(t, a, m), encode(t, b, m)), want) << a << " against " << b;
        }
      }
    }
  }
}

TEST_F(CompareTest, FloatsOrderByValue) {
  // The two zeros have different bytes and must still be equal, which a comparison by bytes would
  // fail.
  const double kValues[] = {-1e30, -2.5, -0.0, 0.0, 1e-10, 3.0, 1e300};
  for (double x : kValues) {
    for (double y : kValues) {
      int want = x > y ? 1 : x < y ? -1 : 0;
      std::string a(8, '\0'), b(8, '\0');
      std::memcpy(&a[0], &x, 8);
      std::memcpy(&b[0], &y, 8);
      EXPECT_EQ(cmp(DATA_TYPE_FL, a, b), want) << x << " " << y;
      float fx = static_cast<float>(x), fy = static_cast<float>(y);
      std::memcpy(&a[0], &fx, 4);
      std::memcpy(&b[0], &fy, 4);
      // The expectation is worked out again from the narrowed values, as the conversion to float
      // may change them.
      EXPECT_EQ(cmp(DATA_TYPE_FL, a.substr(0, 4), b.substr(0, 4)), fx > fy ? 1 : fx < fy ? -1 : 0);
    }
  }
  float nan = std::numeric_limits<float>::quiet_NaN(), one = 1.0f;
  std::string a(4, '\0'), b(4, '\0');
  std::memcpy(&a[0], &nan, 4);
  std::memcpy(&b[0], &one, 4);
  // Each ordered test against a NaN is false, so neither 1 nor -1 is chosen and 0 remains.
  EXPECT_EQ(cmp(DATA_TYPE_FL, a, b), 0);
  EXPECT_EQ(cmp(DATA_TYPE_FL, "abc", "xyz"), 0);  // no float of 3 bytes
}

TEST_F(CompareTest, SignRules) {
  // Images that the encoders above do not produce, such as sign F or a blank in place of a sign.
  // For " 05" against " 07" neither side is "+", so both count as negative and 5 against 7 gives
  // 1. Strings with a zero byte are built with their length, as a plain literal would end at that
  // byte.
  const struct {
    Mode mode;
    DataType type;
    std::string a, b;
    int result;
  } kCases[] = {
      // PD sign halves: only D is negative; C and F are the same value.
      {kModes[0], DATA_TYPE_PD, "\x5D", "\x5C", -1},
      {kModes[0], DATA_TYPE_PD, "\x5C", "\x5F", 0},
      {kModes[0], DATA_TYPE_PD, "\x5F", "\x5D", 1},
      {kModes[0], DATA_TYPE_S5, "\xFF\xFF", std::string("\x01\x00", 2), -1},
      {kModes[0], DATA_TYPE_C5, "\xFF\xFF", std::string("\x01\x00", 2), 1},
      // Separate signs: "+" is positive, anything else negative; b's sign
      // counts only when it is the opposite character.
      {kModes[0], DATA_TYPE_LS, "+05", "-07", 1},
      {kModes[0], DATA_TYPE_LS, "-05", "-07", 1},
      {kModes[0], DATA_TYPE_LS, "+05", " 07", -1},
      {kModes[0], DATA_TYPE_LS, " 05", "+07", -1},
      {kModes[0], DATA_TYPE_LS, " 05", " 07", 1},
      {kModes[0], DATA_TYPE_TS, "05+", "07-", 1},
      {kModes[0], DATA_TYPE_LS, "+", "-", 1},
      {kModes[0], DATA_TYPE_LS, "+", "+", 0},
      // ASCII sign mode: 0x70 is a negative zero.
      {kModes[0], DATA_TYPE_TI, "12p", "120", -1},
      // A sign byte without a sign is not negative in the comparison.
      {kModes[1], DATA_TYPE_TI, "12@", "12{", 0},
      {kModes[1], DATA_TYPE_TI, "12@", "12}", 1},
      {kModes[2], DATA_TYPE_TI, "\xF1\xF2\xF3", "\xF1\xF2\xC3", 1},  // F3 has no sign: bytes decide
      {kModes[2], DATA_TYPE_LI, "\xD1\xF2", "\xC1\xF2", -1},
      {kModes[2], DATA_TYPE_LI, "\xD1\xF2", "\xD2\xF2", 1},
      {kModes[0], DATA_TYPE_CH, "B", "A", 1},
      {kModes[0], DATA_TYPE_CH, "\x80", "\x7F", 1},  // unsigned bytes
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "#" << (&c - kCases) << " " << data_type_name(c.type));
    // The meaning of an overpunched byte depends on the modes, so they are set anew for each row.
    set_code_modes(c.mode.chars, c.mode.signs);
    EXPECT_EQ(cmp(c.type, c.a, c.b), c.result);
  }
}

TEST_F(CompareTest, NationalNumbers) {
  // Line-sequential national records are held as UTF-32BE inside: the
  // digits of an 8-byte field are bytes 3 and 7.
  set_code_modes(CHAR_MODE_ASCII, SIGN_MODE_ASCII);
  // The true flag selects the internal layout, so the digits are found at the UTF-32BE positions
  // although the alphabet named is UTF-16LE.
  set_compare_alphabet(NATIONAL_ALPHABET_UTF_16LE, true);
  // The first two rows put differing filler around the digits to show that it is ignored: 12
  // against 13 gives -1, and 12 against 12 gives 0. "abc" is shorter than one character and
  // compares equal. In the last row u and w are negative 5 and 7, so -15 against -17 gives 1. The
  // literals are split before a digit so that it does not become part of the escape.
  const struct {
    DataType type;
    std::string a, b;
    int result;
  } kCases[] = {
      {DATA_TYPE_NNU, std::string("\x09\x09\x09" "1\x00\x00\x00" "2", 8), std::string("\0\0\0" "1\x7f\x7f\x7f" "3", 8), -1},
      {DATA_TYPE_NNU, std::string("\0\0\0" "1\0\0\0" "2", 8), std::string("\x01\x01\x01" "1\x02\x02\x02" "2", 8), 0},
      {DATA_TYPE_NNU, "abc", "xyz", 0},
      {DATA_TYPE_NLS, std::string("\0\0\0-\0\0\0" "5", 8), std::string("\0\0\0-\0\0\0" "7", 8), 1},
      {DATA_TYPE_NLS, std::string("\0\0\0+\0\0\0" "5", 8), std::string("\0\0\0-\0\0\0" "7", 8), 1},
      {DATA_TYPE_NTS, std::string("\0\0\0" "5\0\0\0+", 8), std::string("\0\0\0" "7\0\0\0+", 8), -1},
      {DATA_TYPE_NLI, std::string("\0\0\0u\0\0\0" "1", 8), std::string("\0\0\0" "4\0\0\0" "1", 8), -1},
      {DATA_TYPE_NTI, std::string("\0\0\0" "1\0\0\0u", 8), std::string("\0\0\0" "1\0\0\0w", 8), 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(&c - kCases);
    EXPECT_EQ(cmp(c.type, c.a, c.b), c.result);
  }
}

TEST_F(CompareTest, NationalText) {
  // Needed even though cmp calls the function directly: setting a national text field is what
  // allocates the conversion buffer, and without it each pair would compare equal.
  use_fields({{0, 8, DATA_TYPE_NCH, DIRECTION_ASCENDING}});
  set_compare_alphabet(NATIONAL_ALPHABET_UTF_16BE, false);
  // In UTF-16BE two characters fill the first 4 of the 8 bytes. In the first row B against C
  // therefore decides, and the later Z against A has no say.
  const struct {
    std::string a, b;
    int result;
  } kCases[] = {
      // Two characters each (8 / 4); the rest of the field does not count.
      {std::string("\0A\0B\0Z\0Z", 8), std::string("\0A\0C\0A\0A", 8), -1},
      {std::string("\0A\0B\0Z\0Z", 8), std::string("\0A\0B\0A\0A", 8), 0},
      {std::string("\0b\0a\0\0\0\0", 8), std::string("\0a\0z\0\0\0\0", 8), 1},
  };
  // Without ICU the texts cannot be converted and compare equal.
  const bool icu = AicuInit(0) != 0;
  for (const auto &c : kCases) {
    SCOPED_TRACE(&c - kCases);
    EXPECT_EQ(cmp(DATA_TYPE_NCH, c.a, c.b), icu ? c.result : 0);
  }
}

TEST_F(CompareTest, FieldsDirectionsAndArrivalOrder) {
  // Field 1: CH at 0 ascending; field 2: PD at 1 descending.
  use_fields({{0, 1, DATA_TYPE_CH, DIRECTION_ASCENDING}, {1, 1, DATA_TYPE_PD, DIRECTION_DESCENDING}});
  // Records of 3 bytes, the third an arrival tag.
  const std::string chunk = std::string("A\x1C" "a") + "B\x1C" "b" + "A\x2C" "c" + "A\x1C" "d" + "A\x1D" "e" +
                            "B\x1C" "f";
  // The entries hold offsets from this base, so the string must outlive the sort.
  set_chunk_base(bytes(chunk));
  std::vector<ChunkEntry> entries;
  // The prefixes are left at 0, so each comparison goes on to the records themselves.
  for (int64_t i = 0; i < 6; ++i) entries.push_back({3 * i, 3});
  // std::sort does not keep equal elements in order; arrival order comes from the offsets alone.
  std::sort(entries.begin(), entries.end(),
            [](const ChunkEntry &a, const ChunkEntry &b) { return compare_chunk_entries(&a, &b) < 0; });
  std::string order;
  for (const ChunkEntry &e : entries) order += chunk[static_cast<std::size_t>(e.offset + 2)];
  // Among the A records the packed field runs downwards: 2 (c), 1 (a and d, by arrival), -1 (e).
  // The B records are equal in both fields and stay as b, f.
  EXPECT_EQ(order, "cadebf");
  ChunkEntry a = {0, 3}, d = {9, 3};
  // Records a and d have equal fields, so the chunk order falls back on offset 0 against 9, while
  // compare_records further down answers 0 for them.
  EXPECT_EQ(compare_chunk_entries(&a, &d), -1);
  EXPECT_EQ(compare_chunk_entries(&d, &a), 1);
  EXPECT_EQ(compare_records(bytes(chunk), bytes(chunk) + 9), 0);
  // Read before the report, as the number of comparisons std::sort makes depends on the library.
  // The two direct calls above account for 2, so a larger count shows that those of the sort were
  // counted too.
  const uint32_t sorted = compare_statistics().sort;
  EXPECT_GT(sorted, 2u);

  count_merge_comparison();
  OutputCapture out;
  trace_level = TRACE_COMPARE;
  report_compare_statistics();
  char expect[200];
  // The one merge comparison counted above makes the total one more than the sort count.
  std::snprintf(expect, sizeof expect, "%10u sort comparisons\n         1 merge comparisons\n%10u total comparisons\n",
                sorted, sorted + 1);
  EXPECT_EQ(out.text(), expect);
  // TearDown resets once more, which does no harm because the freed pointers are set to null.
  reset_compare();
  EXPECT_EQ(compare_statistics().sort + compare_statistics().merge, 0u);
}

}  // namespace
}  // namespace zaksort
