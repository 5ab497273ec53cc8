// Tests of the character-set layer: the US-ASCII primitives, the string
// functions with their result codes and cut rules, the conversions and
// the registry.
#include "sqlclient/internal/charset.h"
#include "vxsql/sqlvalues.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

using namespace vxsql;

// Runs a US-ASCII character set object through its primitives, string functions and conversions,
// and then looks such objects up through a registry. Each fixture test starts with a fresh object,
// an output buffer filled with 0x5C and a byte count of -1, so results left over from another test
// cannot pass. Most checks are driven by tables or by a small lambda that compares return code,
// text and byte count together. The registry test stands apart from the fixture and builds its own
// environment.
class Charset : public ::testing::Test {
 protected:
  us_ascii_cs cs;
  char out[64];
  int written = -1;
  // The fill is not zero, so a terminator found in out must have been written by the call under
  // test.
  void SetUp() override { memset(out, 0x5C, sizeof out); }
};

TEST_F(Charset, Primitives) {
  EXPECT_STREQ(cs.csm_get_charset_name(), "US_ASCII_CS");
  EXPECT_EQ(cs.csm_get_charset_id(), 2);
  EXPECT_EQ(cs.csm_get_default_collateid(), 1);
  EXPECT_EQ(cs.csm_max_char_size(), 1);
  EXPECT_EQ(cs.csm_is_fixed(), 1);
  // Pointers to member functions let one loop check getters that share a signature.
  struct Case { int (us_ascii_cs::*get)(char *, int *); char want; } const kCases[] = {
      {&us_ascii_cs::csm_get_underscore, '_'}, {&us_ascii_cs::csm_get_percent, '%'},
      {&us_ascii_cs::csm_get_space, ' '},      {&us_ascii_cs::csm_get_null, '\0'},
      {&us_ascii_cs::csm_get_max_char, '\x7f'},
  };
  for (const Case &c : kCases) {
    char ch = 'x';
    int len = 0;
    EXPECT_EQ((cs.*c.get)(&ch, &len), 0);
    EXPECT_EQ(ch, c.want);
    EXPECT_EQ(len, 1);
    EXPECT_EQ((cs.*c.get)(nullptr, &len), 0);  // the length alone
  }
  // The size counts the terminator and the length does not, so "abc" gives 4 and 3.
  int n = 0;
  cs.csm_strsize("abc", &n);
  EXPECT_EQ(n, 4);
  cs.csm_strlen("abc", &n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(cs.csm_is_valid_identifier("_a1", 3), 1);
  EXPECT_EQ(cs.csm_is_valid_identifier("1a", 2), 0);
  EXPECT_EQ(cs.csm_is_valid_identifier("a-b", 3), 0);
  EXPECT_EQ(cs.csm_is_valid_identifier("a-b", 1), 1);  // only `length` bytes count
  EXPECT_EQ(cs.csm_is_valid_identifier("a", 0), 0);
  // The length limits the check here too: two bytes stop short of 0x80, three include it. A
  // negative length is refused.
  EXPECT_EQ(cs.csm_is_valid_string("ab\x80", 2), 1);
  EXPECT_EQ(cs.csm_is_valid_string("ab\x80", 3), 0);
  EXPECT_EQ(cs.csm_is_valid_string("", -1), 0);
}

TEST_F(Charset, CaseMapping) {
  // Four characters and the terminator need a room of exactly 5, and the count written includes
  // the terminator.
  EXPECT_EQ(cs.csm_to_upper("aBc1", out, 5, &written), 0);
  EXPECT_STREQ(out, "ABC1");
  EXPECT_EQ(written, 5);
  EXPECT_EQ(cs.csm_to_lower("aBc1", out, 5, &written), 0);
  EXPECT_STREQ(out, "abc1");
  EXPECT_EQ(cs.csm_to_lower("aBc1", out, 4, &written), -20052);  // no room for the terminator
  // The first literal is split because a hex escape takes all hex digits that follow, so the
  // letters abc would become part of it. The inputs place a byte above 0x7F first, last and in the
  // middle.
  for (const char *t : {"\x80" "abc", "ab\xff", "a\xc3\xa9"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(cs.csm_to_upper(t, out, 64, &written), -20247);
    EXPECT_EQ(written, 0);
  }
}

// Collation 1 treats the shorter text as if it were padded with blanks: "ab" equals "ab  " but
// sorts before "ab c", as a blank is less than c. Collation 2 counts trailing blanks, and puts "B"
// before "a" as their byte values 0x42 and 0x61 do.
TEST_F(Charset, Compare) {
  struct Case { const char *a, *b; collateid_t coll; int result; } const kCases[] = {
      {"ab", "ab  ", 1, 0},   {"ab", "ab c", 1, -1}, {"ab c", "ab", 1, 1}, {"abc", "abc   ", 1, 0},
      {"abc", "abc d", 1, -1}, {"abd", "abc", 1, 1},  {"abc", "abc   ", 2, -1}, {"abc", "abc", 2, 0},
      {"B", "a", 2, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    // 9 is not a possible outcome of a comparison, so a call that never stores its result is
    // noticed.
    signed char r = 9;
    EXPECT_EQ(cs.csm_compare(c.a, c.b, c.coll, &r), 0);
    EXPECT_EQ(r, c.result);
  }
  signed char r = 9;
  EXPECT_EQ(cs.csm_compare("a", "a", 3, &r), -20240);
}

TEST_F(Charset, StringOperations) {
  // The one-character arguments are writable arrays because csm_prefix and csm_suffix may shorten
  // them in place.
  char bc[] = "c", bx[] = "x", bxy[] = "xy", none[] = "";
  // The call under test is an argument, so it has finished before the body starts, and out and
  // written already hold its results. A null want stands for no result at all.
  auto run = [&](const char *name, int rc, const char *want, int got) {
    SCOPED_TRACE(name);
    EXPECT_EQ(got, rc);
    if (want) {
      EXPECT_STREQ(out, want);
      // An empty string still counts 1 for its terminator, which sets it apart from the 0 of a
      // missing result.
      EXPECT_EQ(written, static_cast<int>(strlen(want)) + 1);
    } else {
      EXPECT_EQ(written, 0);
    }
    // Refilling here keeps the text of one case from satisfying the next.
    memset(out, 0x5C, sizeof out);
  };
  // A negative start counts from the end, so -2 begins at e. A negative count is accepted with it,
  // whereas a positive start with count -1 gives -20068.
  run("substring -2 -2", 0, "ef", cs.csm_substring("abcdef", -2, -2, out, 64, &written));
  run("substring -1", 0, "f", cs.csm_substring("abcdef", -1, 1, out, 64, &written));
  run("substring past the end", 0, "cdef", cs.csm_substring("abcdef", 3, 10, out, 64, &written));
  run("substring start 7", 101, nullptr, cs.csm_substring("abcdef", 7, 1, out, 64, &written));
  run("substring count -1", -20068, nullptr, cs.csm_substring("abcdef", 1, -1, out, 64, &written));
  // A room of 4 holds three characters and the terminator. The cut text is still terminated, and
  // the code tells that something was lost.
  run("substring cut", -20129, "abc", cs.csm_substring("abcdef", 1, 6, out, 4, &written));
  run("left", 0, "ab", cs.csm_left("abcdef", 2, out, 64, &written));
  run("right", 0, "def", cs.csm_right("abcdef", 3, out, 64, &written));
  // Asking for more characters than the text has gives 101, while csm_substring shortens its count
  // to what is there.
  run("right beyond", 101, nullptr, cs.csm_right("abcdef", 7, out, 64, &written));
  run("right negative", 101, nullptr, cs.csm_right("abcdef", -1, out, 64, &written));
  run("concat", 0, "abcde", cs.csm_concat("abc", "de", out, 64, &written));
  run("concat cut", -20129, "abcd", cs.csm_concat("abc", "de", out, 5, &written));
  run("concat no room", -20243, nullptr, cs.csm_concat("abc", "de", out, 0, &written));
  run("prefix", 0, "ab", cs.csm_prefix("abcabc", 1, bc, out, 64, &written));
  // Position 3 is the c itself, so nothing stands before it and the result is 101. A suffix with
  // nothing behind the c is instead an empty string with code 0.
  run("prefix from 3", 101, nullptr, cs.csm_prefix("abcabc", 3, bc, out, 64, &written));
  run("prefix start 0", 101, nullptr, cs.csm_prefix("abcabc", 0, bc, out, 64, &written));
  run("prefix empty c", 101, nullptr, cs.csm_prefix("abcabc", 1, none, out, 64, &written));
  // The argument "xy" is cut to "x", which does not occur, and a prefix without an occurrence is
  // the whole text. A suffix without an occurrence gives 101.
  run("prefix long c", 0, "abcabc", cs.csm_prefix("abcabc", 1, bxy, out, 64, &written));
  run("suffix", 0, "abc", cs.csm_suffix("abcabc", 1, bc, out, 64, &written));
  run("suffix from 4", 0, "", cs.csm_suffix("abcabc", 4, bc, out, 64, &written));
  // A start of 0 is an error here, but only a 101 for the prefix.
  run("suffix start 0", -20068, nullptr, cs.csm_suffix("abcabc", 0, bc, out, 64, &written));
  run("suffix at the length", 101, nullptr, cs.csm_suffix("abcabc", 6, bc, out, 64, &written));
  run("suffix no occurrence", 101, nullptr, cs.csm_suffix("abcabc", 1, bx, out, 64, &written));
  // Two characters from position 2, b and c, are replaced by XY. A count beyond the end removes
  // the rest, and position 6 of a five-character text is refused.
  run("insert", 0, "aXYde", cs.csm_insert("abcde", 2, 2, "XY", out, 64, &written));
  run("insert to the end", 0, "abZ", cs.csm_insert("abcde", 3, 9, "Z", out, 64, &written));
  run("insert position 6", 101, nullptr, cs.csm_insert("abcde", 6, 1, "Z", out, 64, &written));
  run("insert negative count", 101, nullptr, cs.csm_insert("abcde", 1, -1, "Z", out, 64, &written));
  // Only the first letter of the text is raised; the second word stays in lower case.
  run("initcap", 0, "Hello world", cs.csm_initcap("hELLO wORLD", out, 64, &written));
  run("initcap empty", 0, "", cs.csm_initcap("", out, 64, &written));
  run("lpad", 0, "xyxyabc", cs.csm_lpad("abc", 7, "xy", out, 64, &written));
  // Three places are left to fill, so the pad starts with its first character and breaks off in
  // mid-pattern: xyx.
  run("lpad partial pad", 0, "xyxabc", cs.csm_lpad("abc", 6, "xy", out, 64, &written));
  run("lpad null pad", 0, "  abc", cs.csm_lpad("abc", 5, nullptr, out, 64, &written));
  run("lpad shorter", 0, "ab", cs.csm_lpad("abc", 2, "xy", out, 64, &written));
  run("lpad zero", -20008, nullptr, cs.csm_lpad("abc", 0, "xy", out, 64, &written));
  // Padding that does not fit the buffer is dropped with code 0, but when the wanted length equals
  // the text's own, the cut is reported as -20129.
  run("lpad cut by the buffer", 0, "xyxy", cs.csm_lpad("abc", 7, "xy", out, 5, &written));
  run("lpad exact length cut", -20129, "ab", cs.csm_lpad("abc", 3, "xy", out, 3, &written));
  run("rpad", 0, "abcxyxy", cs.csm_rpad("abc", 7, "xy", out, 64, &written));
  run("rpad shorter", 0, "ab", cs.csm_rpad("abc", 2, nullptr, out, 64, &written));
  run("rpad empty pad", 0, "abc  ", cs.csm_rpad("abc", 5, "", out, 64, &written));
  run("ltrim", 0, "a b  ", cs.csm_ltrim("  a b  ", nullptr, out, 64, &written));
  // The second argument is a set of characters, not a prefix: a, b, b and a go, and the c stops
  // the trimming.
  run("ltrim set", 0, "cab", cs.csm_ltrim("abbacab", "ab", out, 64, &written));
  // Trimming an empty text succeeds with a count of 0, so not even a terminator is reported.
  run("ltrim empty", 0, nullptr, cs.csm_ltrim("", nullptr, out, 64, &written));
  run("rtrim", 0, "  a b", cs.csm_rtrim("  a b  ", nullptr, out, 64, &written));
  run("rtrim set", 0, "xya", cs.csm_rtrim("xyazzy", "zy", out, 64, &written));
  run("rtrim cut", -20129, "  a", cs.csm_rtrim("  a b  ", nullptr, out, 4, &written));
  run("rtrim empty", 0, nullptr, cs.csm_rtrim("", nullptr, out, 64, &written));
  // Matches do not overlap: four a's hold two matches of "aa", each replaced by one b.
  run("replace", 0, "bb", cs.csm_replace("aaaa", "aa", "b", out, 64, &written));
  run("replace longer", 0, "xyzxyzc", cs.csm_replace("ababc", "ab", "xyz", out, 64, &written));
  run("replace empty search", 0, "aaaa", cs.csm_replace("aaaa", "", "b", out, 64, &written));
  run("repeat", 0, "ababab", cs.csm_repeat("ab", 3, out, 64, &written));
  run("repeat cut", -20129, "ababa", cs.csm_repeat("ab", 3, out, 6, &written));
  run("repeat none", 0, "", cs.csm_repeat("ab", 0, out, 64, &written));
  run("tochar", -20024, nullptr, cs.csm_tochar("a", "b", out, 64, &written));
  run("translate", -20024, nullptr, cs.csm_translate("a", "b", "c", out, 64, &written));
  EXPECT_STREQ(bxy, "x");  // a longer character argument is cut in place
}

TEST_F(Charset, Searches) {
  // No match is a success with position 0; only a start or occurrence below 1 is an error. The
  // second "aa" in "aaaa" is at 3 and not at 2, because the search goes on behind the previous
  // match.
  struct Case { const char *text, *pattern; int start, occurrence, rc, position; } const kCases[] = {
      {"abcabc", "bc", 1, 2, 0, 5}, {"abcabc", "bc", 1, 3, 0, 0}, {"abcabc", "bc", 3, 1, 0, 5},
      {"aaaa", "aa", 1, 2, 0, 3},   {"abc", "", 1, 1, 0, 0},      {"", "a", 1, 1, 0, 0},
      {"abc", "b", 0, 1, -20068, 0}, {"abc", "b", 1, 0, -20068, 0}, {"abc", "abcd", 1, 1, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + "/" + c.pattern + "/" + std::to_string(c.start));
    int pos = -1;
    EXPECT_EQ(cs.csm_instr(c.text, c.pattern, c.start, c.occurrence, &pos), c.rc);
    EXPECT_EQ(pos, c.position);
    // csm_locate has no occurrence argument and takes the pattern before the text, so only
    // first-occurrence cases can be compared.
    if (c.occurrence == 1) {
      pos = -1;
      EXPECT_EQ(cs.csm_locate(c.pattern, c.text, c.start, &pos), c.rc);
      EXPECT_EQ(pos, c.position);
    }
  }
}

TEST_F(Charset, HelpersAndCopies) {
  // The copy continues at pos and updates both values: of four bytes three fit, pos moves from 1
  // to 4 and room falls to 0.
  int room = 3, pos = 1;
  out[0] = '>';
  EXPECT_EQ(cs.csm_copy_string("abcd", 4, out, &room, &pos), -20129);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(room, 0);
  EXPECT_EQ(std::string(out, 4), ">abc");
  char c = 0;
  int off = -1;
  EXPECT_EQ(cs.csm_goto_nthchar("abcd", 3, &c, &off), 0);
  EXPECT_EQ(off, 2);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(cs.csm_goto_nthchar("abcd", 0, nullptr, &off), 0);
  EXPECT_EQ(off, 0);
  EXPECT_EQ(cs.csm_padnchars(out, 3, &written), 0);
  // out[3] held the c of the earlier copy, so this match needs a new terminator, which the count
  // of 3 leaves out.
  EXPECT_STREQ(out, "   ");
  EXPECT_EQ(written, 3);
  // The 7 covers six characters and the terminator. With room for 4 the call fails, yet it leaves
  // a terminated "abc" behind.
  EXPECT_EQ(cs.csm_copy_nchars("abcdef", 7, 4, out, &written), -20243);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(written, 4);
  EXPECT_EQ(cs.csm_copy_nchars("ab", 3, 4, out, nullptr), 0);
  EXPECT_STREQ(out, "ab");
  char dest[16] = "ab";
  EXPECT_EQ(cs.csm_strcat(dest, "cd"), 0);
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(cs.csm_error(-7), -7);
  zm_charset_t::csm_clean_buffers(3, malloc(4), nullptr, malloc(8));  // the sanitizer sees a leak otherwise
}

TEST_F(Charset, ConversionsBetweenSets) {
  us_ascii_cs other;
  EXPECT_EQ(cs.csm_convert_to("abc", &other, out, 4, &written), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(written, 4);
  EXPECT_EQ(cs.csm_convert_to("abc", &other, out, 3, &written), -20129);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(cs.csm_convert_to("abc", &other, out, 0, &written), -20243);
  EXPECT_EQ(cs.csm_convert_to("abc", nullptr, out, 8, &written), -20024);
  memset(out, 0x5C, sizeof out);
  // Unlike csm_convert_to, this call cuts without an error code. The fifth byte must still hold
  // the fill, which proves that nothing is written beyond the room.
  EXPECT_EQ(cs.csm_convert_from_ascii("abcdef", out, 4, &written), 0);
  EXPECT_EQ(std::string(out, 5), std::string("abc\0\x5C", 5));
  EXPECT_EQ(written, 4);
  EXPECT_EQ(cs.csm_convert_from_ascii("a", out, 4, &written), 0);
  // A short text is filled with zeros up to the whole room, so the comparison needs an explicit
  // length.
  EXPECT_EQ(std::string(out, 4), std::string("a\0\0\0", 4));
  EXPECT_EQ(cs.csm_convert_from(nullptr, nullptr, out, 4, &written), -20024);
}

TEST_F(Charset, ValueConversions) {
  // The value conversions go through the Unicode steps, which US-ASCII
  // does not offer; only the binary copies work.
  tpe_date_t d{2024, 2, 29};
  int32_t l = 5;
  tpe_num_t n{};
  double f = 1.0;
  ASSERT_EQ(tpe_conv_data(4, 4, &l, nullptr, 2, 20, &n), 0);
  EXPECT_EQ(cs.csm_convert_to_date("02/29/2024", &d), -20000);
  EXPECT_EQ(cs.csm_convert_to_long("5", &l), -20000);
  EXPECT_EQ(cs.csm_convert_to_double("1.5", &f), -20000);
  EXPECT_EQ(cs.csm_convert_from_date(&d, out, 16, &written), -20000);
  EXPECT_EQ(cs.csm_convert_from_long(&l, out, 16, &written), -20000);
  EXPECT_EQ(cs.csm_convert_from_num(&n, out, 24, &written), -20000);
  EXPECT_EQ(cs.csm_convert_from_double(&f, out, 24, &written), -20000);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(l, 5);

  // Twelve bytes are the length field and eight data bytes, so a ninth character must be refused.
  // The alignment is for the length field.
  alignas(4) unsigned char area[12];
  tpe_binary_t *b = reinterpret_cast<tpe_binary_t *>(area);
  EXPECT_EQ(cs.csm_convert_to_bin("abcdefgh", b, sizeof area), 0);
  EXPECT_EQ(b->length, 8u);
  EXPECT_EQ(memcmp(b->data, "abcdefgh", 8), 0);
  EXPECT_EQ(cs.csm_convert_to_bin("abcdefghi", b, sizeof area), -20052);
  // The refused call leaves the earlier value in place, and the copies back below depend on it.
  EXPECT_EQ(b->length, 8u);
  EXPECT_EQ(cs.csm_convert_from_bin(b, out, 9, &written), 0);
  EXPECT_STREQ(out, "abcdefgh");
  EXPECT_EQ(written, 9);
  // Without room for the terminator the copy back is refused outright, not cut.
  EXPECT_EQ(cs.csm_convert_from_bin(b, out, 8, &written), -20052);
  EXPECT_EQ(written, 0);
}

TEST(CharsetRegistry, SlotsAndLookups) {
  int status = -1;
  i18n_env_t env(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(env.slots[0].object, nullptr);
  zm_charset_t *obj = nullptr;
  // The constructor leaves the slots empty, so lookups fail until i18n_env_init has filled them.
  EXPECT_EQ(env.i18n_get_charsetobj(2, &obj), -20239);
  ASSERT_EQ(i18n_env_init(&env), 0);
  charsetid_t id = 0;
  // Names are found regardless of case, and an empty name selects id 4.
  EXPECT_EQ(env.i18n_get_charsetid("us_ascii_cs", &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(env.i18n_get_charsetid("", &id), 0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(env.i18n_get_charsetid("latin1", &id), -20239);
  char name[kCharsetNameSize];
  EXPECT_EQ(env.i18n_get_charsetname(name, 2), 0);
  EXPECT_STREQ(name, "US_ASCII_CS");
  EXPECT_EQ(env.i18n_get_charsetname(name, 9), -20239);
  // A failed lookup clears the name, which held "US_ASCII_CS" from the call before.
  EXPECT_STREQ(name, "");
  ASSERT_EQ(env.i18n_get_charsetobj(4, &obj), 0);
  EXPECT_STREQ(obj->csm_get_charset_name(), "US_ASCII_CS");
  EXPECT_EQ(env.i18n_get_charsetobj(0, &obj), -20000);  // the empty third slot
  EXPECT_EQ(env.i18n_get_charsetobj(9, &obj), -20239);
  collateid_t coll = 0;
  EXPECT_EQ(env.i18n_get_collateid(2, "", &coll), 0);
  EXPECT_EQ(coll, 1);
  EXPECT_EQ(env.i18n_get_collateid(4, "collation_caseinsensitive", &coll), 0);
  EXPECT_EQ(coll, 2);
  EXPECT_EQ(env.i18n_get_collateid(2, "binary", &coll), -20240);
  EXPECT_EQ(env.i18n_get_collatename(2, 2, name), 0);
  EXPECT_STREQ(name, "COLLATION_CASEINSENSITIVE");
  // Collation 0 is accepted and has an empty name, while an unknown collation gives -20240.
  EXPECT_EQ(env.i18n_get_collatename(2, 0, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(env.i18n_get_collatename(2, 3, name), -20240);
  EXPECT_EQ(env.get_ncharset_id("x", &id), 0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(env.get_collateid("x", &coll), 0);
  EXPECT_EQ(coll, 1);
  EXPECT_EQ(env.unicode_to_csm(), -20000);
}

}  // namespace
