// Tests of STRING, UNSTRING and INSPECT (expected values from the COBOL
// statement rules), the table limits and the fast STRING instructions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/testutil.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/move.h"
#include "runtime/interp/strstmt.h"

namespace {

using namespace cobexec::testing;
namespace str = cobexec::str;

// Exercises the str:: routines behind STRING, UNSTRING and INSPECT by laying OperandRecords over
// local std::string buffers and checking bytes, counts and conditions afterwards. A statement is a
// sequence of calls: init_string names the item and an optional pointer, set_delim, delim_before,
// delim_after and prep_insp add delimiters and clauses, and string, unstring or new_inspect then
// does the work. What one call leaves for the next is kept outside the arguments, with regX as the
// one-based next position. Several tests run the same input with a fast path switched on and off
// and require equal results.
std::string g_fatal;
// Appends rather than assigns, so a second message in one test would show up in an exact
// comparison of g_fatal as well as in a search for part of the text.
void record_fatal(const char *text) { g_fatal += text; }

// The fixture gives each test its own settings and condition. The runtime is handed the address of
// cvt_, so a test that changes a field of cvt_ changes what the running statements use, as the
// encoded test does with its encoding.
class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
    cobexec::set_running_cvt(&cvt_);
    // g_fatal is a global that outlives the fixture object, so it is emptied here; otherwise a
    // message from an earlier test could satisfy a later check.
    g_fatal.clear();
    str::fatal_error = record_fatal;
  }
  // The running settings point into this fixture object, which is destroyed after the test, so the
  // pointer is withdrawn first.
  void TearDown() override { cobexec::set_running_cvt(nullptr); }
  CvtInfo cvt_;
  // googletest builds a new fixture object for each test, so the condition starts at 0; within a
  // test it keeps its value from statement to statement unless a call or the test changes it.
  int16_t condition_ = 0;
};

// The record refers to the bytes of s and does not copy them, which is how results appear in the
// test's own strings. The string must therefore outlive the record and must not reallocate while
// it is in use.
OperandRecord alnum(std::string &s, int type = OP_ALPHANUM) { return item(s, type, 0); }

TEST_F(Statements, StringDelimitedAndOverflow) {
  std::string target = "??????????", a = "AB CD", b = "XYZ", space = " ";
  OperandRecord t = alnum(target), sa = alnum(a), sb = alnum(b), d = alnum(space, OP_FIGURATIVE);
  str::init_string(&t, nullptr, &condition_);
  EXPECT_EQ(condition_, 0);
  // The delimiter stops the copy at the space, so "AB" of "AB CD" is sent and the pointer moves
  // from 1 to 3. The next sender continues there without a new init_string.
  str::string(&sa, &d, &condition_);  // AB
  str::string(&sb, nullptr, &condition_);
  EXPECT_EQ(target.substr(0, 5), "ABXYZ");
  // Five bytes were written from position 1, so the next free position is 6. The rest of the
  // ten-byte target keeps its question marks, because STRING does not pad.
  EXPECT_EQ(regX, 6);
  EXPECT_EQ(condition_, 0);
  // ABC DELIMITED BY SIZE into two bytes: AB, overflow, pointer 3.
  std::string small = "??", abc = "ABC";
  OperandRecord ts = alnum(small), sc = alnum(abc);
  str::init_string(&ts, nullptr, &condition_);
  str::string(&sc, nullptr, &condition_);
  EXPECT_EQ(small, "AB");
  EXPECT_EQ(condition_, 1);
  EXPECT_EQ(regX, 3);
}

// The delimiter search: the first place of the delimiter in the sender, or
// none; a one-byte delimiter by a byte search, longer ones compared at
// every place.
TEST_F(Statements, DelimiterSearchFindsTheFirstPlace) {
  struct Case {
    std::string text, delim;
    int64_t size;  // of the sender searched
    // A zero-based offset into the text, or -1 when the delimiter does not occur within size
    // bytes.
    int64_t want;
  };
  // The rows also fix the edges: "C" sits at offset 2 of "ABCAB" but is not found when only 2
  // bytes are searched, and "BX" fails at offset 4, where its second byte would lie past the end.
  // Texts with a zero byte are given an explicit length, since a plain literal would stop at that
  // byte. "\xFF\x80" "A" is split so that the A is not read as a further hex digit.
  const Case kCases[] = {
      {"ABCAB", "C", 5, 2},    {"ABCAB", "A", 5, 0},   {"ABCAB", "B", 5, 1},
      {"ABCAX", "X", 5, 4},    {"ABCAB", "Z", 5, -1},  {"ABCAB", "C", 2, -1},
      {"ABCAB", "C", 0, -1},   {std::string("A\0B", 3), std::string("\0", 1), 3, 1},
      {"ABCAB", "CA", 5, 2},   {"ABCAB", "AB", 5, 0},  {"ABCAB", "BX", 5, -1},
      {"ABCAB", "AB", 1, -1},  {"\xFF\x80" "A", "\x80", 3, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text + " / " + c.delim + " in " + std::to_string(c.size));
    std::string d = c.delim;
    OperandRecord delim = alnum(d);
    EXPECT_EQ(str::Afind_delim(&delim, reinterpret_cast<const unsigned char *>(c.text.data()),
                               c.size, 1, 0),
              c.want);
  }
}

TEST_F(Statements, StringPointerOutOfRange) {
  std::string target = "?????", ptr = "6", a = "A";
  OperandRecord t = alnum(target), p = item(ptr, OP_NSU, 1), s = alnum(a);
  // Position 6 is one past the five-byte target, so the condition is set at once and the string
  // call that follows must leave the target as it was.
  str::init_string(&t, &p, &condition_);
  EXPECT_EQ(condition_, 1);
  str::string(&s, nullptr, &condition_);
  EXPECT_EQ(target, "?????");
  // Changes the digit under the existing record p. The new text has the same length, so the
  // address and size in p still hold and init_string reads 3 from it.
  ptr = "3";
  str::init_string(&t, &p, &condition_);
  EXPECT_EQ(condition_, 0);
  str::string(&s, nullptr, &condition_);
  EXPECT_EQ(target, "??A??");
  EXPECT_EQ(regX, 4);
}

TEST_F(Statements, UnstringDelimitedByAll) {
  struct Case {
    const char *what;
    // Nonzero treats a run of adjacent delimiters as one. In "A,,B" that gives the two pieces A
    // and B and leaves the third receiver untouched; zero makes the gap between the commas a piece
    // of its own, stored as spaces.
    int all;
    std::vector<std::string> want;
    int tally;
  };
  const Case kCases[] = {
      {"ALL comma", 1, {"A  ", "B  ", "???"}, 2},
      {"plain comma: an empty piece", 0, {"A  ", "   ", "B  "}, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string src = "A,,B", comma = ",";
    std::vector<std::string> r(3, "???");
    // The work record is zeroed for each case and then passed to each unstring call of that case.
    OperandRecord s = alnum(src), d = alnum(comma), work{};
    str::init_string(&s, nullptr, &condition_);
    ASSERT_TRUE(str::set_delim(&d, c.all));
    for (auto &x : r) {
      OperandRecord a = alnum(x);
      str::unstring(&a, &work);
    }
    EXPECT_EQ(r, c.want);
    OperandRecord t{};
    str::set_tally(&t);
    // The record filled by set_tally is put through A_op_to_num before A_cvt_long reads it as an
    // integer.
    ASSERT_EQ(A_op_to_num(&t, &cvt_), 0);
    EXPECT_EQ(A_cvt_long(&t, &cvt_), c.tally);
    // The source has four bytes and was used up in both cases, so the pointer ends at 4 + 1.
    EXPECT_EQ(regX, 5);
    // Cleared first so that the next check depends on what unstr_overflow does and not on a value
    // left by an earlier call.
    condition_ = 0;
    str::unstr_overflow(&condition_);
    EXPECT_EQ(condition_, 0);
  }
}

TEST_F(Statements, UnstringCountDelimiterAndNumericReceiver) {
  std::string src = "12;XY*Z", semi = ";", star = "*", num = "????", al = "???";
  OperandRecord s = alnum(src), d1 = alnum(semi), d2 = alnum(star), work{};
  str::init_string(&s, nullptr, &condition_);
  str::set_delim(&d1, 0);
  str::set_delim(&d2, 0);
  OperandRecord n = item(num, OP_NSU, 4);
  str::unstring(&n, &work);
  // A numeric receiver is filled from the right with leading zeros, so "12" in four digits is
  // "0012"; the alphanumeric receiver further down is filled from the left and padded with a
  // space.
  EXPECT_EQ(num, "0012");
  OperandRecord out{};
  // Both delimiter and set_count report on the latest unstring call, so they are called before the
  // next receiver is filled. Here the piece "12" ended at ";" and has a count of 2.
  str::delimiter(&out);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.address), out.size), ";");
  str::set_count(&out);
  ASSERT_EQ(A_op_to_num(&out, &cvt_), 0);
  EXPECT_EQ(A_cvt_long(&out, &cvt_), 2);
  OperandRecord a = alnum(al);
  str::unstring(&a, &work);
  EXPECT_EQ(al, "XY ");
  // With two delimiters in the table, the one reported is the one that ended this piece: "XY" ends
  // at "*", although ";" was added first.
  str::delimiter(&out);
  EXPECT_EQ(out.address[0], '*');
  // One character left for no more receivers: overflow.
  str::unstr_overflow(&condition_);
  EXPECT_EQ(condition_, 1);
}

TEST_F(Statements, UnstringWithoutDelimitersIntoSeparateSign) {
  std::string src = "12345", num = "????";
  OperandRecord s = alnum(src), work{};
  str::init_string(&s, nullptr, &condition_);
  // Three digits plus a separate sign byte, so the receiver takes up four bytes. Without
  // delimiters a receiver takes as many characters as it has digits: "123" is taken, the sign is
  // written as "+", and the pointer moves to 4.
  OperandRecord n = item(num, OP_NSS, 3);
  str::unstring(&n, &work);
  EXPECT_EQ(num, "123+");
  EXPECT_EQ(regX, 4);
}

TEST_F(Statements, DelimiterTableLimit) {
  std::string src = "abc", d = ",";
  OperandRecord s = alnum(src), dl = alnum(d);
  str::init_string(&s, nullptr, &condition_);
  for (int i = 0; i < str::kMaxDelimiters; ++i) ASSERT_TRUE(str::set_delim(&dl, 0));
  // The last 64 bytes of the work area are saved after the table has been filled, so a difference
  // later can come only from the refused call, which must not write there.
  const std::string before(reinterpret_cast<char *>(Atmp) + kTmpSize - 64, 64);
  EXPECT_FALSE(str::set_delim(&dl, 0));
  EXPECT_NE(g_fatal.find("Too many delimiters"), std::string::npos);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Atmp) + kTmpSize - 64, 64), before);
}

TEST_F(Statements, ClauseTableLimit) {
  std::string src = "aaaa", pat = "a";
  OperandRecord s = alnum(src), p = alnum(pat);
  str::init_string(&s, nullptr, &condition_);
  // The flags 0x84 combine tallying (0x80) with ALL (0x04). The null third argument is the
  // replacement, which a tallying clause does not need.
  for (int i = 0; i < str::kMaxClauses; ++i) ASSERT_TRUE(str::prep_insp(&p, 0x84, nullptr, 1));
  EXPECT_FALSE(str::prep_insp(&p, 0x84, nullptr, 1));
  EXPECT_NE(g_fatal.find("Too many clauses"), std::string::npos);
  // The refused clause leaves the accepted ones usable. The clauses are identical, yet the total
  // is 4 for "aaaa" and not a multiple of it, because a position is counted once, by the first
  // clause that matches there.
  EXPECT_EQ(str::new_inspect(nullptr), 4);  // the first ALL clause counts them
}

// INSPECT with one clause on text; the result text and the count.
struct InspectCase {
  const char *what;
  std::string text;
  // As the rows use it, 0x80 is TALLYING and 0x40 REPLACING, joined with 0x04 for ALL, 0x08 for
  // CHARACTERS, 0x10 for FIRST or 0x20 for LEADING; with none of those four the clause is
  // TRAILING. So 0xA0 is TALLYING LEADING and 0x50 is REPLACING FIRST.
  int flags;
  std::string pattern;  // empty: CHARACTERS
  std::string replacement;
  std::string before, after;  // BEFORE / AFTER delimiters, empty: none
  std::string want;
  // Compared for tallying rows only; the 0 in the replacing rows is a filler.
  int64_t count;
};

TEST_F(Statements, InspectTable) {
  // BEFORE and AFTER cut the text down to a region first. In "A.AAA" with AFTER "." the region is
  // the last three bytes, so the count is 3 and not 4. An AFTER delimiter that does not occur
  // gives an empty region, so "aaaa" counts 0.
  const InspectCase kCases[] = {
      {"tallying leading zeros", "00120", 0xA0, "0", "", "", "", "00120", 2},
      {"tallying all zeros", "00120", 0x84, "0", "", "", "", "00120", 3},
      {"tallying characters", "ABCDE", 0x88, "", "", "", "", "ABCDE", 5},
      {"tallying characters before", "ABC.E", 0x88, "", "", ".", "", "ABC.E", 3},
      {"tallying all after", "A.AAA", 0x84, "A", "", "", ".", "A.AAA", 3},
      {"replacing first", "AAA", 0x50, "A", "B", "", "", "BAA", 0},
      {"replacing all two bytes", "ABXABX", 0x44, "AB", "CD", "", "", "CDXCDX", 0},
      {"replacing leading", "  12 ", 0x60, " ", "0", "", "", "0012 ", 0},
      {"replacing characters by one byte", "abc", 0x48, "", "*", "", "", "***", 0},
      {"replacing all after", "a-aa", 0x44, "a", "b", "", "-", "a-bb", 0},
      {"replacing trailing spaces", "AB   ", 0x40, " ", "0", "", "", "AB000", 0},
      {"tallying trailing", "AB  ", 0x80, " ", "", "", "", "AB  ", 2},
      {"after delimiter absent: empty region", "aaaa", 0x84, "a", "", "", "-", "aaaa", 0},
  };
  for (const InspectCase &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text, pat = c.pattern, rep = c.replacement, bef = c.before, aft = c.after;
    OperandRecord t = alnum(text), p = alnum(pat), r = alnum(rep);
    str::init_string(&t, nullptr, &condition_);
    // The delimiters are given before prep_insp adds the clause they belong to. The record d ends
    // with its block, while the bytes in bef and aft live until the statement has run.
    if (!bef.empty()) {
      OperandRecord d = alnum(bef);
      str::delim_before(&d);
    }
    if (!aft.empty()) {
      OperandRecord d = alnum(aft);
      str::delim_after(&d);
    }
    // A null pattern stands for CHARACTERS, which matches whatever byte is there; an empty item is
    // not passed in its place.
    ASSERT_TRUE(str::prep_insp(pat.empty() ? nullptr : &p, c.flags, &r, 1));
    // The counter starts at 3 and not at 0, so a result that overwrote the tally instead of adding
    // to it would be noticed: two leading zeros must give 5.
    std::string counter = "0003";
    OperandRecord tally = item(counter, OP_NSU, 4);
    const int64_t n = str::new_inspect((c.flags & 0x80) ? &tally : nullptr);
    EXPECT_EQ(text, c.want);
    if (c.flags & 0x80) {
      EXPECT_EQ(n, c.count);
      EXPECT_EQ(A_cvt_long(&tally, &cvt_), c.count + 3);
    }
  }
}

// One INSPECT ... ALL of one byte, run by the shortcut and by the general
// clause loop: texts, counts and tallies must agree byte for byte. The
// pattern or the replacement is sometimes a byte of the inspected text, so
// a replacement changes what later positions are compared with.
struct OneByteRun {
  std::string text;
  int64_t count;
  int64_t tally;
};

// Runs one whole statement with the fast path switched on or off and returns what it left. The
// text is taken by value, so the caller's copy stays unchanged for the second run and an aliased
// pattern or replacement points into this run's own copy.
OneByteRun inspect_one_byte(bool shortcut, std::string text, int flags, char pattern, int alias,
                            std::string replacement, int rep_alias, const std::string &before,
                            const std::string &after, int16_t *condition, const CvtInfo &cvt) {
  const bool saved = cobexec::fast::g_enabled;
  cobexec::fast::g_enabled = shortcut;
  std::string pat(1, pattern), rep = replacement, bef = before, aft = after;
  OperandRecord t = alnum(text), p = alnum(pat), r = alnum(rep);
  // An alias outside the text is ignored and the pattern keeps its own byte. Otherwise the record
  // points at a live byte of the text, which the statement itself may overwrite while it runs.
  if (alias >= 0 && alias < static_cast<int>(text.size())) p.address = t.address + alias;
  if (rep_alias >= 0 && rep_alias < static_cast<int>(text.size())) {
    r.address = t.address + rep_alias;
    // The replacement string may be empty, which gives a record of size 0; the byte it now points
    // at needs a size of 1.
    r.size = 1;
  }
  str::init_string(&t, nullptr, condition);
  if (!bef.empty()) {
    OperandRecord d = alnum(bef);
    str::delim_before(&d);
  }
  if (!aft.empty()) {
    OperandRecord d = alnum(aft);
    str::delim_after(&d);
  }
  str::prep_insp(&p, flags, &r, 1);
  std::string counter = "0007";
  OperandRecord tally = item(counter, OP_NSU, 4);
  // The tally is passed for tallying flags alone. For a purely replacing clause the record stays
  // as item built it, so the tally in the result then says nothing about the statement.
  const int64_t n = str::new_inspect((flags & str::kTallying) ? &tally : nullptr);
  cobexec::fast::g_enabled = saved;
  return {text, n, A_cvt_long(&tally, &cvt)};
}

TEST_F(Statements, InspectAllOfOneByteMatchesTheGeneralLoop) {
  struct Case {
    const char *what;
    std::string text;
    int flags;
    char pattern;
    int alias;  // the pattern is this byte of the text (-1: its own item)
    std::string replacement;
    int rep_alias;
    std::string before, after;
    std::string want;
    int64_t count;
  };
  // ALL takes precedence when it is combined with LEADING or FIRST: 0xA4 on "ABAA" counts 3 where
  // LEADING alone would stop at 1. In the row "pattern in the text", offset 0 matches A and
  // becomes B, so the pattern is now B; offsets 1 and 2 no longer match, and offset 3 matches B
  // and is rewritten as B, giving "BAAB".
  const Case kCases[] = {
      {"tallying all", "ABCABACBCCAB", 0x84, 'A', -1, "", -1, "", "", "ABCABACBCCAB", 4},
      {"replacing all", "ABC-ABC", 0x44, 'B', -1, "X", -1, "", "", "AXC-AXC", 0},
      {"empty text", "", 0x84, 'A', -1, "", -1, "", "", "", 0},
      {"no match", "CCCC", 0x84, 'A', -1, "", -1, "", "", "CCCC", 0},
      {"before", "AAB-AA", 0x44, 'A', -1, "Z", -1, "-", "", "ZZB-AA", 0},
      {"after", "AAB-AA", 0x84, 'A', -1, "", -1, "", "-", "AAB-AA", 2},
      {"after absent", "AAAA", 0x84, 'A', -1, "", -1, "", "-", "AAAA", 0},
      {"after and before", "A-AA.A", 0x44, 'A', -1, "q", -1, ".", "-", "A-qq.A", 0},
      {"leading with all counts as all", "ABAA", 0xA4, 'A', -1, "", -1, "", "", "ABAA", 3},
      {"first with all replaces as all", "ABAA", 0x54, 'A', -1, "C", -1, "", "", "CBCC", 0},
      // The pattern is the text's first byte: once it is replaced, the
      // later positions compare with the new byte.
      {"pattern in the text", "AAAB", 0x44, 0, 0, "B", -1, "", "", "BAAB", 0},
      {"replacement in the text", "BAAB", 0x44, 'A', -1, "", 3, "", "", "BBBB", 0},
      {"no replacement given", "AAA", 0x44, 'A', -1, "", -1, "", "", "AAA", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Rows with an alias leave the pattern field at 0, so the byte is taken from the text at that
    // offset.
    const char pattern = c.alias >= 0 ? c.text[static_cast<size_t>(c.alias)] : c.pattern;
    const OneByteRun fast = inspect_one_byte(true, c.text, c.flags, pattern, c.alias, c.replacement,
                                             c.rep_alias, c.before, c.after, &condition_, cvt_);
    const OneByteRun slow = inspect_one_byte(false, c.text, c.flags, pattern, c.alias, c.replacement,
                                             c.rep_alias, c.before, c.after, &condition_, cvt_);
    // The first check ties the fast run to a known text, the second ties the general loop to the
    // fast run; comparing the two runs alone would miss a mistake they share.
    EXPECT_EQ(fast.text, c.want);
    EXPECT_EQ(fast.text, slow.text);
    EXPECT_EQ(fast.count, slow.count);
    EXPECT_EQ(fast.tally, slow.tally);
    if (c.flags & str::kTallying) {
      EXPECT_EQ(fast.count, c.count);
      EXPECT_EQ(fast.tally, c.count + 7);
    }
  }

  // Random texts over a small alphabet, every flag combination with ALL,
  // delimiters present and absent, aliased patterns and replacements.
  // (Texts up to 40 bytes: several words of the word-wise search and its
  // tails; one letter with the high bit set.)
  const char kAlphabet[] = "AB-.\xC1";
  const int kFlags[] = {0x84, 0x44, 0xC4, 0xA4, 0x94, 0x64, 0x54};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed start value, so the same 3000 cases come up on
  // each run and a failing case number can be reproduced. Unsigned arithmetic wraps without
  // undefined behaviour, and the upper 16 bits are used because the low bits of such a generator
  // repeat in short cycles.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text(next(41), ' ');
    for (char &ch : text) ch = kAlphabet[next(5)];
    const int flags = kFlags[next(7)];
    // One case in four draws a value from -1 to 40. It can be at or beyond the end of the text,
    // which covers the rule that such an alias is ignored.
    const int alias = next(4) == 0 ? static_cast<int>(next(42)) - 1 : -1;
    const int rep_alias = next(4) == 0 ? static_cast<int>(next(42)) - 1 : -1;
    const char pattern = alias >= 0 && alias < static_cast<int>(text.size())
                             ? text[static_cast<size_t>(alias)]
                             : kAlphabet[next(5)];
    const std::string replacement = next(5) == 0 ? "" : std::string(1, kAlphabet[next(5)]);
    const std::string before = next(3) == 0 ? std::string(1, kAlphabet[next(5)]) : "";
    const std::string after = next(3) == 0 ? std::string(1, kAlphabet[next(5)]) : "";
    SCOPED_TRACE(::testing::Message() << "case " << i << " text \"" << text << "\" flags " << flags);
    const OneByteRun fast = inspect_one_byte(true, text, flags, pattern, alias, replacement,
                                             rep_alias, before, after, &condition_, cvt_);
    const OneByteRun slow = inspect_one_byte(false, text, flags, pattern, alias, replacement,
                                             rep_alias, before, after, &condition_, cvt_);
    // ASSERT ends the test at the first disagreement, so the trace shows one failing case instead
    // of thousands.
    ASSERT_EQ(fast.text, slow.text);
    ASSERT_EQ(fast.count, slow.count);
    ASSERT_EQ(fast.tally, slow.tally);
  }
}

// The tally after INSPECT ... TALLYING: its new value is the item's value
// plus the count, the same record whether a plain integer item is read
// straight from its bytes or through the work form; every other item takes
// the work form.
TEST_F(Statements, InspectTallyIsTheSameByEitherReading) {
  struct Case {
    const char *what;
    int type, digits, scale;
    std::string bytes;
    int64_t want;  // item's value + 3 (the text holds three "A"); 0: not checked
  };
  // Packed bytes hold two digits each, with the sign in the last half byte: 00 12 3D is -123, and
  // 3 more gives -120. With four digits, 50 01 0C has room for five, so the leading 5 is a filler
  // and the value is 10, giving 13. Scale -1 puts one digit after the point, so "0070" is 7 and
  // the result 10. Eighteen nines plus 3 needs a nineteenth digit, which still fits in int64_t.
  const Case kCases[] = {
      {"display", OP_NSU, 4, 0, "0007", 10},
      {"display all nines", OP_NSU, 18, 0, "999999999999999999", 1000000000000000002},
      {"display with a space", OP_NSU, 4, 0, "0 07", 0},
      {"packed", OP_NPS, 9, 0, std::string("\x00\x00\x00\x04\x2C", 5), 45},
      {"packed negative", OP_NPS, 5, 0, std::string("\x00\x12\x3D", 3), -120},
      {"packed negative zero", OP_NPS, 5, 0, std::string("\x00\x00\x0D", 3), 3},
      {"packed even digits, a filler of 5", OP_NPS, 4, 0, std::string("\x50\x01\x0C", 3), 13},
      {"packed unsigned form", OP_NPP, 3, 0, "\x01\x0F", 13},
      {"packed bad nibble", OP_NPS, 3, 0, "\x0A\x1C", 0},
      {"scaled display", OP_NSU, 4, -1, "0070", 10},
      {"separate sign", OP_NSS, 3, 0, "007-", -4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    OperandRecord records[2];
    for (int machine = 0; machine < 2; ++machine) {
      const bool saved = cobexec::arith::g_machine_digits;
      // Selects the reading: 0 goes through the work form, 1 lets a plain integer item be read
      // straight from its bytes.
      cobexec::arith::g_machine_digits = machine;
      std::string text = "ABCABA", pat = "A";
      OperandRecord t = alnum(text), p = alnum(pat);
      str::init_string(&t, nullptr, &condition_);
      ASSERT_TRUE(str::prep_insp(&p, 0x84, nullptr, 1));
      // A fresh copy for each reading, so both start from the same item bytes whatever the first
      // run did to them.
      std::string counter = c.bytes;
      OperandRecord tally = item(counter, c.type, c.digits, c.scale);
      EXPECT_EQ(str::new_inspect(&tally), 3);
      cobexec::arith::g_machine_digits = saved;
      records[machine] = tally;
    }
    // Compares the two records whole, byte by byte, so a difference in a field that does not
    // affect the integer value is caught too. Rows with bad digits, which have no expected value,
    // are still held to this.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&records[0]), sizeof records[0]),
              std::string(reinterpret_cast<const char *>(&records[1]), sizeof records[1]));
    if (c.want != 0) {
      EXPECT_EQ(A_cvt_long(&records[1], &cvt_), c.want);
    }
  }
}

TEST_F(Statements, InspectTwoClausesInOrder) {
  // TALLYING A FOR ALL "AB" ALL "A": the first clause that matches decides.
  std::string text = "ABAAB", ab = "AB", a = "A";
  OperandRecord t = alnum(text), p1 = alnum(ab), p2 = alnum(a);
  str::init_string(&t, nullptr, &condition_);
  str::prep_insp(&p1, 0x84, nullptr, 1);
  str::prep_insp(&p2, 0x84, nullptr, 1);
  // At offset 0 "AB" matches and both bytes are passed over; at 2 the text is "AA", so the second
  // clause counts the A; at 3 "AB" matches again. That makes 3, where counting the clauses
  // independently would give 2 + 3 = 5.
  EXPECT_EQ(str::new_inspect(nullptr), 3);
}

TEST_F(Statements, InspectSizeMismatchIsFatal) {
  std::string text = "ABAB", pat = "AB", rep = "XYZ";
  OperandRecord t = alnum(text), p = alnum(pat), r = alnum(rep);
  str::init_string(&t, nullptr, &condition_);
  // A replacement must be as long as its pattern, because the text is changed in place and cannot
  // grow: two bytes against three is refused. The refused clause must have no effect on the
  // new_inspect call below.
  EXPECT_FALSE(str::prep_insp(&p, 0x44, &r, 1));
  EXPECT_EQ(g_fatal, "INSPECT REPLACING size mismatch\n");
  str::new_inspect(nullptr);
  EXPECT_EQ(text, "ABAB");
}

TEST_F(Statements, Converting) {
  struct Case {
    const char *what;
    std::string text, from, to;
    int to_type;
    std::string want;
  };
  // The entries of FROM are applied in order, so a repeated byte takes its last partner: from
  // "aba" to "xyz" sets a to x, b to y, then a to z. A figurative TO of one byte serves as partner
  // for each byte of FROM.
  const Case kCases[] = {
      {"abc to xyz", "aabbcc", "abc", "xyz", OP_ALPHANUM, "xxyyzz"},
      {"a later duplicate wins", "aabbcc", "aba", "xyz", OP_ALPHANUM, "zzyycc"},
      {"figurative TO", "abcd", "bd", " ", OP_FIGURATIVE, "a c "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text, from = c.from, to = c.to;
    OperandRecord t = alnum(text), f = alnum(from), o = alnum(to, c.to_type);
    str::init_string(&t, nullptr, &condition_);
    // TO is the first argument and FROM the second, the reverse of the order in the COBOL
    // statement.
    str::insp_converting(&o, &f);
    EXPECT_EQ(text, c.want);
  }
}

// UNSTRING with one delimiter over bytes, by the byte search and by the
// general walk: every piece, the counts, the delimiter found, the pointer,
// the tally and the overflow condition agree.
struct UnstringRun {
  std::vector<std::string> pieces;
  std::vector<int64_t> counts;
  std::vector<std::string> found;
  int64_t pointer;
  int64_t tally;
  int16_t overflow;
};

// Runs one UNSTRING with a pointer starting at start and collects what it reports after each
// receiver. Source and delimiter are taken by value, so an aliased delimiter lies inside this
// run's own source.
UnstringRun unstring_one(bool shortcut, std::string src, std::string delim, int alias, int all,
                         int start, size_t receivers, const CvtInfo &cvt) {
  const bool saved = cobexec::fast::g_enabled;
  cobexec::fast::g_enabled = shortcut;
  std::string ptr = std::to_string(start);
  OperandRecord s = alnum(src), d = alnum(delim), p = item(ptr, OP_NSU, static_cast<int>(ptr.size()));
  // The alias is used only when the whole delimiter fits inside the source. The test for a
  // negative alias comes first, since adding a size_t would turn a negative value into a huge one.
  if (alias >= 0 && alias + delim.size() <= src.size()) d.address = s.address + alias;
  UnstringRun run{};
  int16_t condition = 0;
  str::init_string(&s, &p, &condition);
  run.overflow = condition;
  // With the pointer out of range no receiver is filled: the lists stay empty, the tally stays 0
  // and overflow keeps the condition that init_string set.
  if (!condition) {
    str::set_delim(&d, all);
    for (size_t i = 0; i < receivers; ++i) {
      // Five question marks make the outcome visible: a receiver that was given a piece is padded
      // with spaces, one that was not keeps the marks.
      std::string r(5, '?');
      OperandRecord a = alnum(r), work{};
      str::unstring(&a, &work);
      run.pieces.push_back(r);
      OperandRecord n{};
      str::set_count(&n);
      run.counts.push_back(A_cvt_long(&n, &cvt));
      OperandRecord f{};
      str::delimiter(&f);
      // The record starts zeroed, so when no address is set the result is an empty string, which
      // is how a piece ended by the end of the source is recorded.
      run.found.push_back(std::string(reinterpret_cast<const char *>(f.address ? f.address : nullptr),
                                      f.address ? static_cast<size_t>(f.size) : 0));
    }
    str::unstr_overflow(&run.overflow);
    OperandRecord t{};
    str::set_tally(&t);
    A_op_to_num(&t, &cvt);
    run.tally = A_cvt_long(&t, &cvt);
  }
  // Read right after the statement, because the next run starts from a new init_string and moves
  // regX again.
  run.pointer = regX;
  cobexec::fast::g_enabled = saved;
  return run;
}

TEST_F(Statements, UnstringOneDelimiterMatchesTheGeneralWalk) {
  struct Case {
    const char *what;
    std::string src, delim;
    int alias;  // the delimiter is these bytes of the source (-1: its own item)
    int all, start;
    size_t receivers;
  };
  // The starting positions cover both sides of the valid range. Position 4 in "AB,CD,EF" begins at
  // C, position 8 is the last byte, while 0 and, in the five-byte source, 6 lie outside it.
  const Case kCases[] = {
      {"comma", "AB,CD,EF", ",", -1, 0, 1, 3},
      {"comma, more receivers than pieces", "AB,CD", ",", -1, 0, 1, 4},
      {"ALL comma", "A,,,B,", ",", -1, 1, 1, 3},
      {"delimiter first and last", ",AB,", ",", -1, 0, 1, 3},
      {"no delimiter", "ABCDEFG", ",", -1, 0, 1, 2},
      {"empty source", "", ",", -1, 0, 1, 1},
      {"two bytes", "AB--CD-EF--", "--", -1, 0, 1, 3},
      {"two bytes, one at the end", "ABCD-", "--", -1, 0, 1, 2},
      {"ALL of two bytes", "A----B--C", "--", -1, 1, 1, 3},
      {"first byte repeated", "A-B--C", "-B-", -1, 0, 1, 2},
      {"longer than the source", "AB", "ABC", -1, 0, 1, 1},
      {"pointer", "AB,CD,EF", ",", -1, 0, 4, 2},
      {"pointer at the last byte", "AB,CD,EF", ",", -1, 0, 8, 2},
      {"pointer past the end", "AB,CD", ",", -1, 0, 6, 1},
      {"pointer 0", "AB,CD", ",", -1, 0, 0, 1},
      {"delimiter inside the source", "AB;CD;E", ";", 2, 0, 1, 3},
      {"delimiter is the source's start", "ABxAByAB", "AB", 0, 0, 1, 3},
      {"high bytes", "\xC1\xFF\xC1\x80", "\xFF", -1, 0, 1, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const UnstringRun fast = unstring_one(true, c.src, c.delim, c.alias, c.all, c.start, c.receivers, cvt_);
    const UnstringRun slow = unstring_one(false, c.src, c.delim, c.alias, c.all, c.start, c.receivers, cvt_);
    EXPECT_EQ(fast.pieces, slow.pieces);
    EXPECT_EQ(fast.counts, slow.counts);
    EXPECT_EQ(fast.found, slow.found);
    EXPECT_EQ(fast.pointer, slow.pointer);
    EXPECT_EQ(fast.tally, slow.tally);
    EXPECT_EQ(fast.overflow, slow.overflow);
  }
  // Known results of the byte search.
  const UnstringRun r = unstring_one(true, "AB,CD,EF", ",", -1, 0, 1, 3, cvt_);
  EXPECT_EQ(r.pieces, (std::vector<std::string>{"AB   ", "CD   ", "EF   "}));
  EXPECT_EQ(r.counts, (std::vector<int64_t>{2, 2, 2}));
  EXPECT_EQ(r.pointer, 9);
  EXPECT_EQ(r.tally, 3);
  const UnstringRun a = unstring_one(true, "A----B--C", "--", -1, 1, 1, 3, cvt_);
  EXPECT_EQ(a.pieces, (std::vector<std::string>{"A    ", "B    ", "C    "}));
  // With ALL, the four hyphens after A are two delimiters passed over together, yet a single "--"
  // is reported. C is ended by the end of the source, so its delimiter is empty.
  EXPECT_EQ(a.found[0], "--");
  EXPECT_EQ(a.found[2], "");
  EXPECT_EQ(a.pointer, 10);
}

// CONVERTING keeps the table it built for the same FROM and TO texts: a
// repeated statement, a changed text at the same address, another TO size
// or kind, an empty FROM, all as a table built afresh gives.
TEST_F(Statements, ConvertingTableKeptForTheSameTexts) {
  struct Step {
    std::string text, from, to;
    int to_type;
    std::string want;
  };
  // The order of the steps matters, as a step differs from the one before it in what a kept table
  // has to notice. When TO shrinks to "xy", the buffer still holds "xyq", so only the size tells
  // the two apart and c must stay unchanged. A single space maps a, b and c when figurative, but
  // just a when alphanumeric.
  const Step kSteps[] = {
      {"abcabc", "abc", "xyz", OP_ALPHANUM, "xyzxyz"},
      {"cabcab", "abc", "xyz", OP_ALPHANUM, "zxyzxy"},  // the same table
      {"abcabc", "abc", "xyq", OP_ALPHANUM, "xyqxyq"},  // TO changed in place
      {"abcabc", "abd", "xyq", OP_ALPHANUM, "xycxyc"},  // FROM changed in place
      {"abcabc", "abc", "xyq", OP_ALPHANUM, "xyqxyq"},
      {"abcabc", "abc", "xy", OP_ALPHANUM, "xycxyc"},   // a shorter TO, the same bytes
      {"abcabc", "abc", " ", OP_FIGURATIVE, "      "},
      {"abcabc", "abc", " ", OP_ALPHANUM, " bc bc"},    // the same bytes, not figurative
      {"abcabc", "", "", OP_ALPHANUM, "abcabc"},
      {std::string("\xFF\x00" "a", 3), std::string("\xFF\x00", 2), "12", OP_ALPHANUM, "12a"},
  };
  std::string from(8, ' '), to(8, ' ');
  for (bool shortcut : {true, false}) {
    const bool saved = cobexec::fast::g_enabled;
    cobexec::fast::g_enabled = shortcut;
    for (const Step &s : kSteps) {
      SCOPED_TRACE(s.from + " to " + s.to + (shortcut ? " (kept tables)" : ""));
      // FROM and TO stay at the same addresses from step to step.
      from.replace(0, s.from.size(), s.from);
      to.replace(0, s.to.size(), s.to);
      std::string text = s.text;
      OperandRecord t = alnum(text), f = alnum(from), o = alnum(to, s.to_type);
      // The record was built over the whole eight-byte buffer, whose tail holds leftovers from
      // earlier steps; the size is cut to the bytes of this step.
      f.size = static_cast<int64_t>(s.from.size());
      o.size = static_cast<int64_t>(s.to.size());
      str::init_string(&t, nullptr, &condition_);
      str::insp_converting(&o, &f);
      EXPECT_EQ(text, s.want);
    }
    cobexec::fast::g_enabled = saved;
  }
}

TEST_F(Statements, FastReplaceAndFastString) {
  // The list holds byte pairs, the byte to find followed by its replacement: "-" becomes "_" and
  // "a" becomes "!". The leading form further down stops at the first byte that does not match, so
  // "0012" becomes "  12".
  std::string s = "a-b-c", pairs = "-_a!";
  EXPECT_EQ(str::AreplaceAll(reinterpret_cast<unsigned char *>(s.data()), 5, 5,
                             reinterpret_cast<const unsigned char *>(pairs.data())),
            4);
  EXPECT_EQ(s, "!_b_c");
  std::string z = "0012", pair = "0 ";
  str::AreplaceLead(reinterpret_cast<unsigned char *>(z.data()), 4, 2,
                    reinterpret_cast<const unsigned char *>(pair.data()));
  EXPECT_EQ(z, "  12");
  std::string target = "?????", a = "AB,C", comma = ",", b = "XYZ";
  OperandRecord t = alnum(target), sa = alnum(a), d = alnum(comma), sb = alnum(b);
  str::PrepStrI(&t, &condition_);
  str::StrDelimI(&sa, &d, &condition_);
  str::StrSizeI(&sb, &condition_);
  // "AB" and "XYZ" fill the five bytes exactly, which is not an overflow. The condition is raised
  // by the next sender, which finds no room.
  EXPECT_EQ(target, "ABXYZ");
  EXPECT_EQ(condition_, 0);
  str::StrSizeI(&sb, &condition_);
  EXPECT_EQ(condition_, 1);
  OperandRecord ptr{};
  str::StPtrI(&ptr);
  ASSERT_EQ(A_op_to_num(&ptr, &cvt_), 0);
  EXPECT_EQ(A_cvt_long(&ptr, &cvt_), 6);
  // This form takes the starting position as a number. For a five-byte target, 6 and 0 both fall
  // outside the range 1 to 5, and a sender that follows must not change the target.
  str::PrepStrPtrI(&t, 6, &condition_);
  EXPECT_EQ(condition_, 1);
  str::StrSizeI(&sb, &condition_);
  EXPECT_EQ(target, "ABXYZ");
  str::PrepStrPtrI(&t, 0, &condition_);
  EXPECT_EQ(condition_, 1);
}

// Puts a zero byte before each character, so "AB" becomes 00 41 00 42: two-byte characters, high
// byte first. It suits plain ASCII literals, ending at the first zero byte.
std::string wide(const char *s) {
  std::string out;
  for (; *s; ++s) out += std::string{'\0', *s};
  return out;
}

TEST_F(Statements, WideStatementFigurativeDelimiterAndSpaces) {
  // UNSTRING a wide item DELIMITED BY SPACE: the space is the wide space.
  std::string src = wide("AB CD"), space = " ";
  std::string r1 = wide("???"), r2 = wide("???");
  OperandRecord s = item(src, OP_WIDE, 0), d = alnum(space, OP_FIGURATIVE), work{};
  OperandRecord a1 = item(r1, OP_WIDE, 0), a2 = item(r2, OP_WIDE, 0);
  str::init_string(&s, nullptr, &condition_);
  ASSERT_TRUE(str::set_delim(&d, 0));
  str::unstring(&a1, &work);
  str::unstring(&a2, &work);
  EXPECT_EQ(r1, wide("AB "));
  EXPECT_EQ(r2, wide("CD "));
  // Positions in a wide item count characters, not bytes: five characters give 6, though the
  // source has ten bytes.
  EXPECT_EQ(regX, 6);
  // INSPECT a wide item REPLACING ALL "A" BY "Z": the two-byte forms, on
  // character boundaries only.
  std::string text = wide("AAB") + std::string("\x41\x41", 2), a = "A", z = "Z";
  OperandRecord t = item(text, OP_WIDE, 0), pa = alnum(a, OP_FIGURATIVE), pz = alnum(z, OP_FIGURATIVE);
  str::init_string(&t, nullptr, &condition_);
  ASSERT_TRUE(str::prep_insp(&pa, 0x44, &pz, 2));
  str::new_inspect(nullptr);
  EXPECT_EQ(text, wide("ZZB") + std::string("\x41\x41", 2));
}

TEST_F(Statements, NationalStringConvertsAlphanumericSenders) {
  Aset_dbc_set(1);
  std::string target(6, '?'), ab = "AB";
  OperandRecord t = item(target, OP_NATIONAL, 0), s = alnum(ab);
  str::init_string(&t, nullptr, &condition_);
  str::string(&s, nullptr, &condition_);
  // The expected bytes come from todbc under the same setting as the statement, so the test
  // depends on the conversion being applied to each character and not on particular codes.
  const unsigned ca = todbc('A'), cb = todbc('B');
  EXPECT_EQ(target, (std::string{static_cast<char>(ca >> 8), static_cast<char>(ca & 0xFF),
                                 static_cast<char>(cb >> 8), static_cast<char>(cb & 0xFF), '?', '?'}));
  // Two double-byte characters take four of the six bytes, and the pointer counts characters. One
  // place is left, so "CDE" below stores one character, overflows and leaves the pointer at 4.
  EXPECT_EQ(regX, 3);
  EXPECT_EQ(condition_, 0);
  std::string cde = "CDE";
  OperandRecord s2 = alnum(cde);
  str::string(&s2, nullptr, &condition_);
  EXPECT_EQ(condition_, 1);
  EXPECT_EQ(regX, 4);
}

std::string le(const char *s) { return utf16le(s); }

TEST_F(Statements, EncodedFamily) {
  // The running settings point to cvt_, so setting the encoding after SetUp is enough for the
  // calls below.
  cvt_.encoding = A_ENC_UTF16LE;
  AicuInit(0);
  // STRING "AB" DELIMITED BY SIZE and "-" into an encoded item of four
  // characters (16 bytes).
  std::string target = le("????????"), ab = le("AB") + le("  "), dash = "-";
  OperandRecord t = item(target, OP_UALPHANUM, 0), s1 = item(ab, OP_UALPHANUM, 0),
                s2 = alnum(dash);
  str::init_string_u(&t, nullptr, &condition_);
  str::string_u(&s1, nullptr, &condition_);
  str::string_u(&s2, nullptr, &condition_);
  // The item reserves four bytes for a character but UTF-16LE needs two for these, so the three
  // characters lie together in the first six bytes. The one-byte "-" from an alphanumeric sender
  // arrives as a two-byte character.
  EXPECT_EQ(target.substr(0, 6), le("AB-"));
  EXPECT_EQ(regX, 4);
  // UNSTRING "X,Y" (three characters in twelve bytes) by ",".
  std::string src = le("X,Y") + le("   "), comma = ",";
  // Eight bytes make a receiver of two characters. One letter and one space fill it, and these
  // take up the first four bytes, which is the part compared.
  std::string r1 = le("??") + le("??"), r2 = le("??") + le("??");
  OperandRecord s = item(src, OP_UALPHANUM, 0), d = alnum(comma), work{};
  OperandRecord a1 = item(r1, OP_UALPHANUM, 0), a2 = item(r2, OP_UALPHANUM, 0);
  str::init_string_u(&s, nullptr, &condition_);
  str::set_delim_u(&d, 0);
  str::unstring_u(&a1, &work);
  str::unstring_u(&a2, &work);
  EXPECT_EQ(r1.substr(0, 4), le("X "));
  EXPECT_EQ(r2.substr(0, 4), le("Y "));
  // INSPECT TALLYING FOR ALL "A" on AABA (four characters).
  std::string text = le("AABA") + le("    "), a = "A";
  OperandRecord it = item(text, OP_UALPHANUM, 0), pa = alnum(a, OP_FIGURATIVE);
  str::init_string_u(&it, nullptr, &condition_);
  ASSERT_TRUE(str::prep_insp_u(&pa, 0x84, nullptr, 1));
  // The size in characters is four although the item has sixteen bytes, and three of the four are
  // A; the spaces after them fill the reserved storage.
  EXPECT_EQ(str::new_inspect_u(nullptr), 3);
}

}  // namespace
