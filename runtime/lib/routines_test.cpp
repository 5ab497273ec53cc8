// The library routines called directly with argument descriptors: the edge
// cases of the conversions, the memory blocks and the bounded strings.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "cobexec/memblock.h"
#include <initializer_list>
#include <vector>
#include <utility>

#include "cobexec/bigfloat.h"
#include "cobexec/interp.h"
#include "kelmo/mpe.h"
#include "runtime/internal/rtvars.h"
#include "kelmo/dbcs.h"
#include "kelmo/icuwrap.h"
#include "kelmo/statusw.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/program.h"
#include "runtime/internal/runtesting.h"
#include "runtime/lib/routines.h"
#include "support/memory/internal/alloc.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

ArgumentDescriptor arg(void *bytes, int64_t size, unsigned type, int digits = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(bytes);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  return a;
}
ArgumentDescriptor int_arg(int32_t *v) { return arg(v, 4, NativeSigned, 9); }

TEST(CodeConversions, HexAndOctalDigitText) {
  struct Case {
    const char *name;
    std::string number;  // before
    std::string text;    // before
    std::string want_number, want_text;
  };
  const Case kCases[] = {
      {"HEX2ASCII", std::string(2, '\0'), "1aZ", std::string("\x01\xA0", 2), "1aZ"},
      {"HEX2ASCII", std::string(2, '\0'), "FF FF", std::string("\x00\xFF", 2), "FF FF"},
      {"HEX2ASCII", std::string(4, '\0'), "123456789A", "\x23\x45\x67\x89", "123456789A"},
      {"ASCII2HEX", std::string("\x01\xA0", 2), "xxxxxx", std::string("\x01\xA0", 2), "0001A0"},
      {"ASCII2OCTAL", "\x08", "xxx", "\x08", "010"},
      {"OCTAL2ASCII", std::string(1, '\0'), "777", "\xFF", "777"},  // 511 keeps its low byte
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    std::string number = c.number, text = c.text;
    ArgumentDescriptor a[2] = {arg(number.data(), static_cast<int64_t>(number.size()), BinaryUnsigned),
                               arg(text.data(), static_cast<int64_t>(text.size()), Alphanum)};
    EXPECT_EQ(c_hex_octal(c.name, 2, a, 1), 0);
    EXPECT_EQ(number, c.want_number);
    EXPECT_EQ(text, c.want_text);
  }
}

TEST(CodeConversions, JustifyModes) {
  struct Case {
    const char *before, *mode, *after;
  };
  const Case kCases[] = {{"  AB    ", "C", "   AB   "}, {"  AB    ", "L", "AB      "}, {"  AB    ", "r", "      AB"},
                         {"  AB    ", nullptr, "      AB"}, {"        ", "C", "        "}, {"ABCDEFGH", "C", "ABCDEFGH"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.before) + "/" + (c.mode ? c.mode : "-"));
    std::string item = c.before, mode = c.mode ? c.mode : "";
    ArgumentDescriptor a[2] = {arg(item.data(), 8, Alphanum), arg(mode.data(), 1, Alphanum)};
    c_justify("C$JUSTIFY", c.mode ? 2 : 1, a, 1);
    EXPECT_EQ(item, c.after);
  }
}

TEST(CodeConversions, CodesetDirections) {
  struct Case {
    int direction, count;
    std::string buffer, want;
    long rc;
  };
  const Case kCases[] = {
      {1, 3, "AB1", "\xC1\xC2\xF1", 3},
      {0, 2, "\xC1\x4F", "A|", 2},
      {0, 9, "\x30\x31\x3E\x32", "...\x32", 4},  // the count is cut to the buffer
      {1, 0, "AB", "AB", 0},
      {4, 2, "AB", "AB", 0},
      // A whole table is 256 bytes, but a shorter buffer is all that changes.
      {3, 0, "~~~~", "\xA1\xA1\xA1\xA1", 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.direction);
    int32_t d = c.direction, n = c.count;
    std::string buffer = c.buffer;
    ArgumentDescriptor a[3] = {int_arg(&d), int_arg(&n), arg(buffer.data(), static_cast<int64_t>(buffer.size()), Alphanum)};
    *Astdlib_return_code() = -7;
    c_codeset("CODESET", 3, a, 1);
    EXPECT_EQ(buffer, c.want);
    EXPECT_EQ(*Astdlib_return_code(), c.rc);
  }
}

TEST(CodeConversions, BitOperations) {
  struct Case {
    const char *name;
    std::string source, target, want;
  };
  const Case kCases[] = {
      {"CBL_EQ", "\x0F", "\x0F", "\xFF"},
      {"CBL_AND", "\x0F", "\x3C", "\x0C"},
      {"CBL_OR", "\x0F", "\x30", "\x3F"},
      {"CBL_XOR", "\x01\x01", "\x01\x02\x03\x04", std::string("\x00\x03\x03\x04", 4)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string source = c.source, target = c.target;
    ArgumentDescriptor a[2] = {arg(source.data(), static_cast<int64_t>(source.size()), Alphanum),
                               arg(target.data(), static_cast<int64_t>(target.size()), Alphanum)};
    c_bits(c.name, 2, a, 1);
    EXPECT_EQ(target, c.want);
  }
  std::string t = "\x0F\x0F";
  int32_t one = 1;
  ArgumentDescriptor n[2] = {arg(t.data(), 2, Alphanum), int_arg(&one)};
  c_bits("CBL_NOT", 2, n, 1);
  EXPECT_EQ(t, "\xF0\x0F");
}

TEST(CodeConversions, DoubleByteTextToJis) {
  struct Case {
    int set;
    std::string source, want;
  };
  const Case kCases[] = {
      {1, "\xB0\xA1\xB0\xA2", "\x30\x21\x30\x22"},  // EUC: the high bits cleared
      {2, "\x88\x9F\x88\xA0", "\x30\x21\x30\x22"},  // Shift-JIS through the internal code
      {0, "\xB0\xA1", "  "},                            // no double-byte set: nothing written
      {1, "\xB0\xA1\xB0", "\x30\x21 "},                // half a character stays
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.set);
    Aset_dbc_set(c.set);
    std::string source = c.source, dest(c.source.size(), ' ');
    ArgumentDescriptor a[2] = {arg(source.data(), static_cast<int64_t>(source.size()), Alphanum),
                               arg(dest.data(), static_cast<int64_t>(dest.size()), Alphanum)};
    c_tojis("C$TOJIS", 2, a, 1);
    EXPECT_EQ(dest, c.want);
  }
  Aset_dbc_set(0);
}

TEST(CodeConversions, CharacterSets) {
  struct Case {
    const char *name;
    std::string source;
    size_t room;
    std::string want;
    long rc;
  };
  const Case kCases[] = {
      {"C$LAT1-TO-UTF8", "caf\xE9", 8, "caf\xC3\xA9", 5},
      {"C$UTF8-TO-LAT1", "caf\xC3\xA9", 8, "caf\xE9", 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string source = c.source, dest(c.room, ' ');
    ArgumentDescriptor a[2] = {arg(source.data(), static_cast<int64_t>(source.size()), Alphanum),
                               arg(dest.data(), static_cast<int64_t>(dest.size()), Alphanum)};
    c_charset(c.name, 2, a, 1);
    EXPECT_EQ(*Astdlib_return_code(), c.rc);
    EXPECT_EQ(dest.substr(0, c.want.size()), c.want);
  }
}

TEST(CodeConversions, CaseDirectRoutines) {
  char text[] = "abC1";
  c_toupper(text, 3);
  EXPECT_STREQ(text, "ABC1");
  c_tolower(text, 4);
  EXPECT_STREQ(text, "abc1");
}

// ---- Memory blocks ----

struct Block {
  unsigned char pointer[16] = {};
  ArgumentDescriptor item = arg(pointer, 8, NativeUnsigned, 18);
  unsigned char *data() const {
    unsigned char *p;
    memcpy(&p, pointer, sizeof p);
    return p;
  }
};

TEST(MemoryBlocks, HeaderMarksAndSize) {
  Block b;
  int32_t size = 100;
  ArgumentDescriptor a[2] = {int_arg(&size), b.item};
  m_alloc("M$ALLOC", 2, a, 1);
  unsigned char *p = b.data();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[-8], 2);
  EXPECT_EQ(p[-7], 7);
  int32_t stored;
  memcpy(&stored, p - 4, 4);
  EXPECT_EQ(stored, 100);
  EXPECT_EQ(get_ptr(b.pointer), p - 8);
  ArgumentDescriptor f[1] = {b.item};
  m_free("M$FREE", 1, f, 1);
  EXPECT_EQ(b.data(), nullptr);
}

TEST(MemoryBlocks, SizesThatGiveNoBlock) {
  for (int32_t size : {0, -5}) {
    SCOPED_TRACE(size);
    Block b;
    memset(b.pointer, 0x55, sizeof b.pointer);
    ArgumentDescriptor a[2] = {int_arg(&size), arg(b.pointer, 16, NativeUnsigned, 18)};
    m_alloc("M$ALLOC", 2, a, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.pointer), 16), std::string(16, '\0'));
  }
}

TEST(MemoryBlocks, GetAndPutCounts) {
  Block b;
  int32_t size = 10;
  ArgumentDescriptor a[2] = {int_arg(&size), b.item};
  m_alloc("M$ALLOC", 2, a, 1);
  std::string in = "0123456789";
  ArgumentDescriptor put[2] = {b.item, arg(in.data(), 10, Alphanum)};
  m_put("M$PUT", 2, put, 1);
  struct Case {
    int32_t length, offset;
    size_t item;
    std::string want;
  };
  const Case kCases[] = {
      {-1, 1, 12, "0123456789.."},  // the whole block
      {3, 4, 6, "345..."},
      {5, 10, 4, "9..."},           // from offset 10 only one byte is left
      {-1, 1, 4, "0123"},           // a short item bounds the move
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    std::string out(c.item, '.');
    int32_t length = c.length, offset = c.offset;
    ArgumentDescriptor g[4] = {b.item, arg(out.data(), static_cast<int64_t>(c.item), Alphanum), int_arg(&length),
                               int_arg(&offset)};
    m_get("M$GET", 4, g, 1);
    EXPECT_EQ(out, c.want);
  }
  // A short source item never makes M$PUT read past it.
  std::string two = "ab";
  ArgumentDescriptor p2[2] = {b.item, arg(two.data(), 2, Alphanum)};
  m_put("M$PUT", 2, p2, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b.data()), 10), "ab23456789");
  ArgumentDescriptor f[1] = {b.item};
  m_free("M$FREE", 1, f, 1);
}

TEST(MemoryBlocks, AStaleCopyIsNotRecognised) {
  Block b;
  int32_t size = 4;
  ArgumentDescriptor a[2] = {int_arg(&size), b.item};
  m_alloc("M$ALLOC", 2, a, 1);
  unsigned char copy[8];
  memcpy(copy, b.pointer, 8);
  ArgumentDescriptor f[1] = {b.item};
  m_free("M$FREE", 1, f, 1);
  EXPECT_EQ(get_ptr(copy), nullptr);
  // Freeing through the stale copy does nothing.
  ArgumentDescriptor c[1] = {arg(copy, 8, NativeUnsigned, 18)};
  m_free("M$FREE", 1, c, 1);
  EXPECT_NE(std::string(reinterpret_cast<char *>(copy), 8), std::string(8, '\0'));
  // Any address that M$ALLOC did not hand out is not a block either.
  unsigned char fake[16] = {2, 7, 0, 0, 4, 0, 0, 0};
  unsigned char *p = fake + 8;
  memcpy(copy, &p, sizeof p);
  EXPECT_EQ(get_ptr(copy), nullptr);
}

TEST(MemoryBlocks, FillAndCopyThroughPointers) {
  unsigned char area[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  unsigned char *p = area, *q = area + 2;
  // 8-byte pointer items, whatever the width of our pointers.
  const uint64_t pv = reinterpret_cast<uintptr_t>(p), qv = reinterpret_cast<uintptr_t>(q);
  unsigned char pi[8], qi[8];
  memcpy(pi, &pv, 8);
  memcpy(qi, &qv, 8);
  char fill = '*';
  int32_t n = 2;
  ArgumentDescriptor f[3] = {arg(qi, 8, NativeUnsigned, 18), arg(&fill, 1, Alphanum), int_arg(&n)};
  m_fill("M$FILL", 3, f, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(area), 6), "ab**ef");
  n = 4;
  ArgumentDescriptor c[3] = {arg(qi, 8, NativeUnsigned, 18), arg(pi, 8, NativeUnsigned, 18), int_arg(&n)};
  m_copy("M$COPY", 3, c, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(area), 6), "abab**");
}

// ---- Bounded strings ----

TEST(BoundedStrings, LengthsConcatenationAndQuoting) {
  char text[10];
  memcpy(text, "ABC       ", 10);
  int32_t max = 20;
  ArgumentDescriptor s[2] = {arg(text, 10, Alphanum), int_arg(&max)};
  l_strnlen("L$STRNLEN", 2, s, 1);
  EXPECT_EQ(*Astdlib_return_code(), 10);
  l_strnlen_s("L$STRNLEN_S", 2, s, 1);  // max beyond the item: cut to its size
  EXPECT_EQ(*Astdlib_return_code(), 3);
  text[3] = '\0';
  l_strnlen("L$STRNLEN", 2, s, 1);
  EXPECT_EQ(*Astdlib_return_code(), 3);

  // No NUL within the capacity: nothing is appended.
  char full[4] = {'W', 'X', 'Y', 'Z'};
  int32_t cap = 4, count = 2;
  char src[] = "ab";
  ArgumentDescriptor c[4] = {arg(full, 4, Alphanum), int_arg(&cap), arg(src, 3, Alphanum), int_arg(&count)};
  l_strncat("L$STRNCAT", 4, c, 1);
  EXPECT_EQ(std::string(full, 4), "WXYZ");
  EXPECT_EQ(*Astdlib_return_code(), 0);
  // A capacity above the item's size is cut to it.
  char small[4] = {'A', '\0', ' ', ' '};
  cap = 50;
  count = 9;
  ArgumentDescriptor c2[4] = {arg(small, 4, Alphanum), int_arg(&cap), arg(src, 3, Alphanum), int_arg(&count)};
  l_strncat("L$STRNCAT", 4, c2, 1);
  EXPECT_EQ(std::string(small, 4), std::string("Aab\0", 4));

  // Quoting stops at the destination's size, never halfway through an escape.
  char dest[3] = {'.', '.', '.'};
  char quote[] = "a\"b";
  cap = 3;
  count = 3;
  ArgumentDescriptor q[4] = {arg(dest, 3, Alphanum), int_arg(&cap), arg(quote, 3, Alphanum), int_arg(&count)};
  l_strnqt("L$STRNQT", 4, q, 1);
  EXPECT_EQ(std::string(dest, 3), "a\\\"");
  EXPECT_EQ(*Astdlib_return_code(), 3);
  char wide[8];
  char spaced[] = "a\\b  ";
  count = 5;
  ArgumentDescriptor qs[4] = {arg(wide, 8, Alphanum), int_arg(&cap), arg(spaced, 5, Alphanum), int_arg(&count)};
  l_strnqt_s("L$STRNQT_S", 4, qs, 1);
  EXPECT_EQ(std::string(wide, 4), "a\\\\b");
  EXPECT_EQ(*Astdlib_return_code(), 4);
}

TEST(BoundedStrings, FormatStops) {
  struct Case {
    const char *format;
    const char *message;
  };
  const Case kCases[] = {
      {"x %x", "\"L$SNPRINTF\" Unsupported placeholder %x"},
      {"%s and %s", "\"L$SNPRINTF\" Missing argument to print (placeholder [%s,pos=4] has no match)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      char out[20];
      int32_t size = 20;
      std::string format = c.format, value = "v";
      ArgumentDescriptor a[4] = {arg(out, 20, Alphanum), int_arg(&size),
                                 arg(format.data(), static_cast<int64_t>(format.size()), Alphanum),
                                 arg(value.data(), 1, Alphanum)};
      l_snprintf("L$SNPRINTF", 4, a, 1);
      return 91;
    });
    EXPECT_EQ(code, 255);
    EXPECT_NE(read_file(dir.path() + "/err.txt").find(c.message), std::string::npos)
        << read_file(dir.path() + "/err.txt");
  }
}

// ---- Intrinsic functions without a running program ----

TEST(IntrinsicFunctions, TextResultsAndLengths) {
  // $MIN leaves its result's reference modification in the register area,
  // where the next program would apply it to its first operand.
  const RegisterArea saved_arca = Arca;
  char r[4] = {};
  unsigned char a = 0x41, c = 0xC1;
  ArgumentDescriptor args[3] = {arg(r, 4, Alphanum), arg(&a, 1, Alphanum), arg(&c, 1, Alphanum)};
  Ai_min("$MIN", 3, args, 1);
  EXPECT_EQ(static_cast<unsigned char>(r[0]), 0xC1);  // signed byte order without a collating table
  EXPECT_EQ(Arca.refsize, 1);
  EXPECT_EQ(Arca.refmod, 1);
  char text[40];
  int32_t length = 0;
  ArgumentDescriptor l[2] = {arg(&length, 4, NativeSigned, 9), arg(text, 40, MultiByte)};
  Ai_length("$LENGTH", 2, l, 1);
  EXPECT_EQ(length, 10);
  l[1].a_type = Alphanum;
  Ai_length("$LENGTH", 2, l, 1);
  EXPECT_EQ(length, 40);
  char src[] = "abc", out[3];
  ArgumentDescriptor rv[2] = {arg(out, 3, Alphanum), arg(src, 3, Alphanum)};
  Ai_reverse("$REVERSE", 2, rv, 1);
  EXPECT_EQ(std::string(out, 3), "cba");
  Ai_upper_case("$UPPER-CASE", 2, rv, 1);
  EXPECT_EQ(std::string(out, 3), "ABC");
  Arca = saved_arca;
}

TEST(IntrinsicFunctions, NationalConversionsNeedICU) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    if (AicuIsLoaded()) return 93;
    char r[4], a[4] = {'a', 'b', 'c', 'd'};
    ArgumentDescriptor args[2] = {arg(r, 4, Alphanum), arg(a, 4, National)};
    Ai_display_of("$DISPLAY-OF", 2, args, 1);
    return 91;
  });
  if (code == 93) GTEST_SKIP() << "ICU is loaded";
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Using DISPLAY-OF requires ICU libraries."), std::string::npos);
  char r[4] = {};
  ArgumentDescriptor one[1] = {arg(r, 4, Alphanum)};
  EXPECT_EQ(Ai_national_of("$NATIONAL-OF", 1, one, 1), 1);  // a wrong count ends the run with 1
}

}  // namespace

namespace {

// The double and 128-bit forms need the converter's settings.
class IntrinsicForms : public ::testing::Test {
 protected:
  void SetUp() override {
    Adefine_runtime_variables();
    init_convert();
    hp3000cobol = 0;
  }
  // A text result leaves a pending reference modification for the
  // instruction that uses it; here none does, and a later test's operand
  // load must not find it.
  void TearDown() override {
    hp3000cobol = 0;
    Arca.refmod = 0;
  }
  static BIGFLOAT q(const char *text) { return atoq(text); }
  // Runs a function into a 128-bit result over 128-bit arguments.
  static double quad_call(LibraryRoutine f, const char *name, std::initializer_list<const char *> values) {
    std::vector<BIGFLOAT> v = {ltoq(0)};
    for (const char *t : values) v.push_back(atoq(t));
    std::vector<ArgumentDescriptor> a;
    for (BIGFLOAT &x : v) a.push_back(arg(&x, 16, BigFloat));
    f(name, static_cast<int>(a.size()), a.data(), 1);
    return qtod(v[0]);
  }
  // The same into an 8-byte float result over doubles.
  static double double_call(LibraryRoutine f, const char *name, std::initializer_list<double> values) {
    std::vector<double> v = {0};
    for (double d : values) v.push_back(d);
    std::vector<ArgumentDescriptor> a;
    for (double &x : v) a.push_back(arg(&x, 8, Float, 22));
    f(name, static_cast<int>(a.size()), a.data(), 1);
    return v[0];
  }
};

TEST_F(IntrinsicForms, BothPrecisions) {
  struct Case {
    LibraryRoutine f;
    const char *name;
    std::initializer_list<const char *> quad;
    std::initializer_list<double> dbl;
    double want;
  };
  const Case kCases[] = {
      {Ai_integer, "$INTEGER", {"-2.5"}, {-2.5}, -3},
      {Ai_integer_part, "$INTEGER-PART", {"-2.5"}, {-2.5}, -2},
      {Ai_abs, "$ABS", {"-4.25"}, {-4.25}, 4.25},
      {Ai_sqrt, "$SQRT", {"2.25"}, {2.25}, 1.5},
      {Ai_sum, "$SUM", {"1", "2", "3.5"}, {1, 2, 3.5}, 6.5},
      {Ai_mean, "$MEAN", {"1", "2", "6"}, {1, 2, 6}, 3},
      {Ai_range, "$RANGE", {"4", "-1", "2"}, {4, -1, 2}, 5},
      {Ai_midrange, "$MIDRANGE", {"4", "-1", "2"}, {4, -1, 2}, 1.5},
      {Ai_max, "$MAX", {"4", "9", "2"}, {4, 9, 2}, 9},
      {Ai_factorial, "$FACTORIAL", {"0"}, {0}, 1},
      {Ai_factorial, "$FACTORIAL", {"10"}, {10}, 3628800},
      {Ai_annuity, "$ANNUITY", {"0", "4"}, {0, 4}, 0.25},
      {Ai_present_value, "$PRESENT-VALUE", {"1", "2", "4"}, {1, 2, 4}, 2},
      {Ai_rem, "$REM", {"10.5", "3"}, {10.5, 3}, 1.5},
      {Ai_rem, "$REM", {"1e12", "7"}, {1e12, 7}, 1},
      {Ai_median, "$MEDIAN", {"3", "1", "2"}, {3, 1, 2}, 2},
      {Ai_variance, "$VARIANCE", {"5"}, {5}, 0},
      {Ai_standard_deviation, "$STANDARD-DEVIATION", {"5"}, {5}, 0},
      {Ai_log10, "$LOG10", {"1000"}, {1000}, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(quad_call(c.f, c.name, c.quad), c.want, 1e-9);
    EXPECT_NEAR(double_call(c.f, c.name, c.dbl), c.want, 1e-9);
  }
}

TEST_F(IntrinsicForms, FactorialLimitsAndRefusals) {
  // 170! is the largest the double form takes.
  EXPECT_GT(double_call(Ai_factorial, "$FACTORIAL", {170}), 7.25e306);
  struct Case {
    LibraryRoutine f;
    const char *name;
    bool quad;
    std::initializer_list<const char *> q;
    std::initializer_list<double> d;
  };
  const Case kCases[] = {
      {Ai_factorial, "$FACTORIAL", false, {}, {171}},
      {Ai_factorial, "$FACTORIAL", true, {"-1"}, {}},
      {Ai_sqrt, "$SQRT", true, {"-4"}, {}},
      {Ai_log, "$LOG", false, {}, {0}},
      {Ai_asin, "$ASIN", false, {}, {1.5}},
      {Ai_annuity, "$ANNUITY", true, {"-0.1", "3"}, {}},
      {Ai_annuity, "$ANNUITY", false, {}, {0.1, 0}},
      {Ai_present_value, "$PRESENT-VALUE", false, {}, {-1.5, 1}},
      {Ai_mod, "$MOD", true, {"7", "0"}, {}},
      {Ai_rem, "$REM", false, {}, {7, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      if (c.quad) quad_call(c.f, c.name, c.q);
      else double_call(c.f, c.name, c.d);
      return 91;
    });
    EXPECT_EQ(code, 255);
    EXPECT_NE(read_file(dir.path() + "/err.txt").find(std::string("parameter to \"") + c.name), std::string::npos);
  }
}

// Decimal arguments into a 128-bit result: the functions that take a floor
// or an integer part give exact results for exact values (the raise by one
// unit in the last place that decimal readings get would floor -3 to -4 and
// make REM(7.25, -2) 1.2499...). Arguments are display items with a
// trailing separate sign.
TEST_F(IntrinsicForms, FloorsOfExactDecimalArgumentsAreExact) {
  struct Case {
    LibraryRoutine f;
    const char *name;
    std::vector<std::pair<const char *, int>> args;  // digits and sign, scale
    const char *want;
  };
  const Case kCases[] = {
      {Ai_integer, "$INTEGER", {{"3-", 0}}, "-3"},
      {Ai_integer, "$INTEGER", {{"3+", 0}}, "3"},
      {Ai_integer, "$INTEGER", {{"25-", -1}}, "-3"},
      {Ai_integer, "$INTEGER", {{"1000-", 0}}, "-1000"},
      {Ai_integer_part, "$INTEGER-PART", {{"3-", 0}}, "-3"},
      {Ai_integer_part, "$INTEGER-PART", {{"25-", -1}}, "-2"},
      {Ai_integer_part, "$INTEGER-PART", {{"725+", -2}}, "7"},
      {Ai_rem, "$REM", {{"725+", -2}, {"2-", 0}}, "1.25"},
      {Ai_rem, "$REM", {{"725-", -2}, {"2+", 0}}, "-1.25"},
      {Ai_rem, "$REM", {{"9+", 0}, {"3+", 0}}, "0"},
      {Ai_mod, "$MOD", {{"10-", 0}, {"3+", 0}}, "2"},
      {Ai_mod, "$MOD", {{"725+", -2}, {"2-", 0}}, "-0.75"},
      {Ai_mod, "$MOD", {{"9+", 0}, {"3+", 0}}, "0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0].first);
    BIGFLOAT result = ltoq(99);
    std::vector<std::string> texts;
    for (const auto &a : c.args) texts.emplace_back(a.first);
    std::vector<ArgumentDescriptor> a = {arg(&result, 16, BigFloat)};
    for (size_t i = 0; i < texts.size(); ++i) {
      ArgumentDescriptor d = arg(texts[i].data(), static_cast<int64_t>(texts[i].size()), NumSignSep,
                                 static_cast<int>(texts[i].size()) - 1);
      d.a_scale = static_cast<int8_t>(c.args[i].second);
      a.push_back(d);
    }
    c.f(c.name, static_cast<int>(a.size()), a.data(), 1);
    EXPECT_EQ(compq(result, q(c.want)), 0) << qtod(result);
  }
}

// The 128-bit $MOD is exact for 128-bit operands; 8 digits or fewer in the
// integer form read integers.
TEST_F(IntrinsicForms, ModForms) {
  EXPECT_NEAR(quad_call(Ai_mod, "$MOD", {"-10", "3"}), 2, 1e-20);
  EXPECT_NEAR(quad_call(Ai_mod, "$MOD", {"10", "-3"}), -2, 1e-20);
  EXPECT_EQ(quad_call(Ai_mod, "$MOD", {"-10", "3"}), 2);
  EXPECT_EQ(quad_call(Ai_mod, "$MOD", {"7.25", "-2"}), -0.75);
  int32_t r = 0;
  char seven[] = "07", two_and_half[] = "025";
  ArgumentDescriptor a[3] = {arg(&r, 4, NativeSigned, 9), arg(seven, 2, NumUnsigned, 2),
                             arg(two_and_half, 3, NumUnsigned, 3)};
  a[2].a_scale = -1;  // 2.5
  Ai_mod("$MOD", 3, a, 1);
  EXPECT_EQ(r, 1);
  // A first argument of more than 8 digits takes the 128-bit route.
  char big[] = "0000000010";
  a[1] = arg(big, 10, NumUnsigned, 10);
  char three[] = "3";
  a[2] = arg(three, 1, NumUnsigned, 1);
  Ai_mod("$MOD", 3, a, 1);
  EXPECT_EQ(r, 1);
}

TEST_F(IntrinsicForms, DatesAndHpCompatibility) {
  struct Case {
    LibraryRoutine f;
    const char *name;
    int32_t in;
    bool hp;
    int32_t want;
  };
  const Case kCases[] = {
      {Ai_integer_of_date, "$INTEGER-OF-DATE", 16010101, false, 1},
      {Ai_integer_of_date, "$INTEGER-OF-DATE", 16010301, false, 60},
      {Ai_integer_of_date, "$INTEGER-OF-DATE", 20010229, true, 999999999},
      {Ai_integer_of_date, "$INTEGER-OF-DATE", 16001231, true, 999999999},
      {Ai_integer_of_date, "$INTEGER-OF-DATE", 16010101, true, 1},
      {Ai_integer_of_day, "$INTEGER-OF-DAY", 1601001, false, 1},
      {Ai_integer_of_day, "$INTEGER-OF-DAY", 1601366, true, 999999999},
      {Ai_integer_of_day, "$INTEGER-OF-DAY", 1600366, true, 999999999},
      {Ai_date_of_integer, "$DATE-OF-INTEGER", 1, false, 16010101},
      {Ai_day_of_integer, "$DAY-OF-INTEGER", 60, false, 1601060},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.in));
    hp3000cobol = c.hp ? 1 : 0;
    int32_t r = 0, in = c.in;
    ArgumentDescriptor a[2] = {arg(&r, 4, NativeSigned, 9), int_arg(&in)};
    c.f(c.name, 2, a, 1);
    EXPECT_EQ(r, c.want);
  }
  // The day number of 1 March 2000, and back.
  int32_t day = 0, date = 20000301;
  ArgumentDescriptor a[2] = {arg(&day, 4, NativeSigned, 9), int_arg(&date)};
  Ai_integer_of_date("$INTEGER-OF-DATE", 2, a, 1);
  int32_t r = 0;
  ArgumentDescriptor b[2] = {arg(&r, 4, NativeSigned, 9), int_arg(&day)};
  Ai_day_of_integer("$DAY-OF-INTEGER", 2, b, 1);
  EXPECT_EQ(r, 2000061);
  Ai_date_of_integer("$DATE-OF-INTEGER", 2, b, 1);
  EXPECT_EQ(r, 20000301);
}

TEST_F(IntrinsicForms, NumvalScansInto128Bits) {
  struct Case {
    const char *name;
    const char *text;
    const char *currency;  // null: none given
    double want;
  };
  const Case kCases[] = {
      {"$NUMVAL", " 1,234.50 CR", nullptr, -1234.5},
      {"$NUMVAL", "12.3.4", nullptr, 12.34},
      {"$NUMVAL", "  - 7", nullptr, -7},
      {"$NUMVAL", "45DB", nullptr, -45},
      {"$NUMVAL", "", nullptr, 0},
      {"$NUMVAL-C", "EUR 12.5", "EUR", 12.5},
      {"$NUMVAL-C", "$1,000", nullptr, 1000},
      {"$NUMVAL-C", "1E2", "E", 12},  // an E after the first digit is an ordinary character
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    BIGFLOAT r = ltoq(99);
    std::string text = c.text, currency = c.currency ? c.currency : "";
    ArgumentDescriptor a[3] = {arg(&r, 16, BigFloat), arg(text.data(), static_cast<int64_t>(text.size()), Alphanum),
                               arg(currency.data(), static_cast<int64_t>(currency.size()), Alphanum)};
    Ai_numval(c.name, c.currency ? 3 : 2, a, 1);
    EXPECT_NEAR(qtod(r), c.want, 1e-12);
  }
  // 35 digits: the first 31 count.
  BIGFLOAT r;
  std::string digits = "12345678901234567890123456789012345";
  ArgumentDescriptor a[2] = {arg(&r, 16, BigFloat), arg(digits.data(), 35, Alphanum)};
  Ai_numval("$NUMVAL", 2, a, 1);
  EXPECT_EQ(compq(r, atoq("1234567890123456789012345678901")), 0);
}

TEST_F(IntrinsicForms, RandomSequences) {
  double first, second, third;
  int32_t seed = 1;
  ArgumentDescriptor a[2] = {arg(&first, 8, Float, 22), int_arg(&seed)};
  Ai_random("$RANDOM", 2, a, 1);
  a[0] = arg(&second, 8, Float, 22);
  Ai_random("$RANDOM", 2, a, 1);
  EXPECT_EQ(first, second);
  a[0] = arg(&third, 8, Float, 22);
  Ai_random("$RANDOM", 1, a, 1);  // continues the sequence seeded with 1
  double again[2];
  a[0] = arg(&again[0], 8, Float, 22);
  Ai_random("$RANDOM", 2, a, 1);
  a[0] = arg(&again[1], 8, Float, 22);
  Ai_random("$RANDOM", 1, a, 1);
  EXPECT_EQ(third, again[1]);
  EXPECT_GE(third, 0.0);
  EXPECT_LT(third, 1.0);
  Ai_random_stop();
}

// The described storage of C$LCONVERT and C$RCONVERT: pointer, offset,
// size, external type, digits and scale.
TEST_F(IntrinsicForms, ConvertToAndFromDescribedStorage) {
  unsigned char area[12] = {};
  const uint64_t base = reinterpret_cast<uintptr_t>(area);  // an 8-byte pointer item
  unsigned char pointer[8];
  memcpy(pointer, &base, 8);
  int32_t offset = 4, size = 4, type = NativeSigned, digits = 9, scale = 0;
  char item[] = "0042";
  ArgumentDescriptor a[7] = {arg(item, 4, NumUnsigned, 4), arg(pointer, 8, NativeUnsigned, 18), int_arg(&offset),
                             int_arg(&size), int_arg(&type), int_arg(&digits), int_arg(&scale)};
  c_convert("C$RCONVERT", 7, a, 1);
  int32_t stored;
  memcpy(&stored, area + 4, 4);
  EXPECT_EQ(stored, 42);
  stored = -17;
  memcpy(area + 4, &stored, 4);
  char signed_item[] = "000+";
  a[0] = arg(signed_item, 4, NumSignSep, 3);
  c_convert("C$LCONVERT", 7, a, 1);
  EXPECT_EQ(std::string(signed_item, 4), "017-");
}

TEST(CodeConversionRefusals, ConvertAndBitsCheckTheirArguments) {
  struct Case {
    const char *what;
    int routine;  // 0 C$RCONVERT with a display pointer, 1 CBL_NOT with 3 arguments, 2 C$JUSTIFY with 3, 3 CODESET with 2
  };
  const Case kCases[] = {{"pointer not native", 0}, {"CBL_NOT count", 1}, {"C$JUSTIFY count", 2}, {"CODESET count", 3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      char text[8] = "ABCDEFG";
      int32_t n = 1;
      ArgumentDescriptor a[7];
      for (ArgumentDescriptor &x : a) x = int_arg(&n);
      a[0] = arg(text, 8, Alphanum);
      a[1] = arg(text, 8, Alphanum);
      if (c.routine == 0) c_convert("C$RCONVERT", 7, a, 1);
      if (c.routine == 1) c_bits("CBL_NOT", 3, a, 1);
      if (c.routine == 2) c_justify("C$JUSTIFY", 3, a, 1);
      if (c.routine == 3) c_codeset("CODESET", 2, a, 1);
      return text[0] == 'A' ? 91 : 92;
    });
    EXPECT_EQ(code, 255);
  }
}

// A program's collating table ranks and maps characters.
TEST_F(IntrinsicForms, CollatingTable) {
  static char table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(255 - i);  // the reverse order
  static ProgramRecord program{};
  program.collating = table;
  ProgramRecord *saved = this_pgm;
  this_pgm = &program;
  char r = 0, a = 'A', b = 'B';
  ArgumentDescriptor args[3] = {arg(&r, 1, Alphanum), arg(&a, 1, Alphanum), arg(&b, 1, Alphanum)};
  Ai_max("$MAX", 3, args, 1);
  EXPECT_EQ(r, 'A');  // A weighs more than B here
  int32_t ord = 0;
  ArgumentDescriptor o[2] = {arg(&ord, 4, NativeSigned, 9), arg(&a, 1, Alphanum)};
  Ai_ord("$ORD", 2, o, 1);
  EXPECT_EQ(ord, 255 - 'A' + 1);
  int32_t k = 255 - 'A' + 1;
  char ch = 0;
  ArgumentDescriptor c[2] = {arg(&ch, 1, Alphanum), int_arg(&k)};
  Ai_char("$CHAR", 2, c, 1);
  EXPECT_EQ(ch, 'A');
  this_pgm = saved;
}

// Numbers as L$SNPRINTF prints them: the converter's text with "." as the
// point, "0" before a bare point.
TEST_F(IntrinsicForms, PrintedNumbers) {
  struct Case {
    const char *what;
    std::string bytes;
    unsigned type;
    int digits, scale;
    const char *want;
  };
  const Case kCases[] = {
      {"S9V99 -0.50", "05}", NumSigned, 3, -2, "-0.50"},
      {"9V99 1.25", "125", NumUnsigned, 3, -2, "1.25"},
      {"999 7", "007", NumUnsigned, 3, 0, "7"},
      {"S999 -42 trailing sign", "042-", NumSignSep, 3, 0, "-42"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    char out[20];
    memset(out, '#', sizeof out);
    int32_t size = 20;
    std::string format = "[%f]", value = c.bytes;
    ArgumentDescriptor a[4] = {arg(out, 20, Alphanum), int_arg(&size), arg(format.data(), 4, Alphanum),
                               arg(value.data(), static_cast<int64_t>(value.size()), c.type, c.digits)};
    a[3].a_scale = static_cast<int8_t>(c.scale);
    l_snprintf("L$SNPRINTF", 4, a, 1);
    const long n = *Astdlib_return_code();
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), std::string("[") + c.want + "]");
  }
}

TEST_F(IntrinsicForms, ClockTexts) {
  char current[21];
  ArgumentDescriptor a[1] = {arg(current, 21, Alphanum)};
  Ai_current_date("$CURRENT-DATE", 1, a, 1);
  EXPECT_EQ(std::string(current + 16, 5), "00000");
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(current[i] >= '0' && current[i] <= '9') << i;
  char six[6], eight[8];
  ArgumentDescriptor t6[1] = {arg(six, 6, Alphanum)}, t8[1] = {arg(eight, 8, Alphanum)};
  Ai_hp_time_of_day("$HP-TIME-OF-DAY", 1, t6, 1);
  Ai_hp_time_of_day("$HP-TIME-OF-DAY", 1, t8, 1);
  EXPECT_EQ(eight[2], ':');
  EXPECT_EQ(eight[5], ':');
  for (int i : {0, 1, 2, 3, 4, 5}) EXPECT_TRUE(six[i] >= '0' && six[i] <= '9') << i;
  Ai_hp_current_date("$HP-CURRENT-DATE", 1, t8, 1);
  EXPECT_EQ(eight[2], '/');
  EXPECT_EQ(eight[5], '/');
}

}  // namespace

namespace {

// Every allocation fails while set.
bool g_fail_all = false;
void *failing_malloc(std::size_t n) { return g_fail_all ? nullptr : std::malloc(n); }
void *failing_calloc(std::size_t c, std::size_t n) { return g_fail_all ? nullptr : std::calloc(c, n); }
void *failing_realloc(void *p, std::size_t n) { return g_fail_all ? nullptr : std::realloc(p, n); }
const kelmo::SystemAllocator kFailing{failing_malloc, failing_calloc, failing_realloc, std::free};

TEST(AllocationFailures, AllocLeavesANullPointer) {
  unsigned char pointer[8];
  memset(pointer, 0x55, sizeof pointer);
  int32_t size = 64;
  ArgumentDescriptor a[2] = {int_arg(&size), arg(pointer, 8, NativeUnsigned, 18)};
  const kelmo::SystemAllocator previous = kelmo::set_system_allocator(&kFailing);
  g_fail_all = true;
  m_alloc("M$ALLOC", 2, a, 1);
  g_fail_all = false;
  kelmo::set_system_allocator(&previous);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(pointer), 8), std::string(8, '\0'));
}

TEST(AllocationFailures, MedianWithoutItsWorkListIsABadParameter) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    double r = 0, x = 1, y = 2;
    ArgumentDescriptor a[3] = {arg(&r, 8, Float, 22), arg(&x, 8, Float, 22), arg(&y, 8, Float, 22)};
    kelmo::set_system_allocator(&kFailing);
    g_fail_all = true;
    Ai_median("$MEDIAN", 3, a, 1);
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Invalid or missing parameter to \"$MEDIAN\""), std::string::npos)
      << read_file(dir.path() + "/err.txt");
}

}  // namespace

namespace {

// With ICU: alphanumeric text to the program's national encoding and back.
TEST(NationalConversions, RoundTripWithIcu) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    if (!AicuInit(0)) return 93;
    char text[2] = {'A', 'B'};
    unsigned char national[8];
    memset(national, 0xEE, sizeof national);
    ArgumentDescriptor n[2] = {arg(national, 8, National), arg(text, 2, Alphanum)};
    if (Ai_national_of("$NATIONAL-OF", 2, n, 1) != 0) return 94;
    char back[3] = {'#', '#', '#'};
    ArgumentDescriptor d[2] = {arg(back, 3, Alphanum), arg(national, 8, National)};
    if (Ai_display_of("$DISPLAY-OF", 2, d, 1) != 0) return 95;
    return back[0] == 'A' && back[1] == 'B' && back[2] == ' ' ? 0 : 96;
  });
  if (code == 93) GTEST_SKIP() << "ICU is not available";
  EXPECT_EQ(code, 0) << read_file(dir.path() + "/err.txt");
}

}  // namespace
