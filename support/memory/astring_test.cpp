// Tests of the counted strings: growth, pieces, dropping, comparison,
// formatting and the life of the string type.
#include "kelmo/astring.h"

#include <gtest/gtest.h>

#include "support/stdlib/internal/run_alone.h"

#include <cstring>
#include <string>

#include "kelmo/handle.h"

namespace {

// The string object's fields, in their documented order.
struct StringRecord {
  // ASTRINGDup hands this same pointer to the copy, so descriptions are compared by address there
  // and not by content.
  const char *description;
  // Null for a string created with capacity 0, until an append gives it a first buffer.
  char *buffer;
  // The capacity asked for at creation, or 512 when that was 0; it is set even while there is no
  // buffer.
  unsigned int min_capacity;
  // Offset of the first text byte. Dropping at the head moves it forward without moving the text;
  // the next append or comparison brings it back to 0.
  unsigned int start;
  // Offset one past the last text byte, counted from the buffer and not from start, so the length
  // is end - start.
  unsigned int end;
  unsigned int capacity;
};

// Needs a live string handle. Asking for the handle's own type makes the type check in H_get pass,
// but a dead handle has type 0 and H_get returns null for it.
const StringRecord &record(AHandle h) {
  return *static_cast<const StringRecord *>(H_get(h, H_type(h)));
}

// The checks are EXPECT and not ASSERT because a fatal assertion can't be used in a function that
// returns a value.
AHandle make(unsigned int capacity, const std::string &text = "") {
  AHandle h = ASTRINGNew("test string", capacity, __FILE__, __LINE__, nullptr);
  EXPECT_NE(h, 0u);
  // An empty text skips the append, so make(0) yields a string that still has no buffer; several
  // tests depend on that state.
  if (!text.empty()) {
    EXPECT_TRUE(ASTRINGAppendN(h, text.data(), static_cast<unsigned int>(text.size()), __FILE__,
                               __LINE__, nullptr));
  }
  return h;
}

// Handle 0 may be passed too, as the comparison test does for an absent operand.
void drop(AHandle h) { ASTRINGDelete(h, __FILE__, __LINE__); }

// The whole text, NUL bytes included.
std::string text(AHandle h) {
  // A missing buffer and an empty text both come back as an empty string; tests that must tell
  // them apart look at AStringGet directly.
  const char *t = AStringGet(h);
  return t ? std::string(t, AStringGetLength(h)) : std::string();
}

// The bytes from the end of the text to the capacity are all zero.
::testing::AssertionResult zero_tail(AHandle h) {
  const StringRecord &r = record(h);
  // A string without a buffer has no tail to check and passes.
  if (!r.buffer) return ::testing::AssertionSuccess();
  for (unsigned int i = r.end; i < r.capacity; ++i)
    if (r.buffer[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " not zero";
  return ::testing::AssertionSuccess();
}

TEST(AString, CreatedWithoutCapacityHasNoBufferUntilTheFirstAppend) {
  AHandle h = make(0);
  EXPECT_TRUE(AStringIsValid(h));
  EXPECT_EQ(AStringGet(h), nullptr);
  EXPECT_EQ(AStringGetLength(h), 0u);
  // Without a buffer there is not even an empty piece 0, whereas an empty text in an allocated
  // buffer does give one.
  EXPECT_EQ(AStringCountNSStrings(h), 0);
  EXPECT_EQ(AStringGetNSPiece(h, 0), nullptr);
  EXPECT_EQ(AStringGetLastNSPiece(h), nullptr);
  EXPECT_STREQ(record(h).description, "test string");
  EXPECT_EQ(record(h).min_capacity, 512u);
  EXPECT_TRUE(ASTRINGAppend(h, "x", __FILE__, __LINE__, nullptr));
  EXPECT_EQ(record(h).capacity, 512u);
  EXPECT_STREQ(AStringGet(h), "x");
  drop(h);

  // A capacity other than 0 allocates at once, so the text is already a terminated empty string
  // and not null.
  AHandle c = make(40);
  ASSERT_NE(AStringGet(c), nullptr);
  EXPECT_STREQ(AStringGet(c), "");
  EXPECT_EQ(record(c).capacity, 40u);
  EXPECT_EQ(record(c).min_capacity, 40u);
  drop(c);
}

// Capacities follow "grow while end + n + 2 is not below the capacity: twice
// the capacity plus n + 2; a first buffer is the larger of n + 2 and the
// minimum capacity".
TEST(AString, GrowthByDoublingPlusTheRequest) {
  struct Case {
    const char *name;
    unsigned int created;  // capacity at creation
    unsigned int first;    // bytes appended first
    unsigned int second;   // bytes appended next
    unsigned int want;     // capacity afterwards
  };
  // In the second row 0 + 10 + 2 = 12 is not below 12, so the capacity becomes 2 * 12 + 12 = 36.
  // With 600 bytes and no buffer, the first one has 602 bytes; 602 is not below 602, so it grows
  // to 2 * 602 + 602 = 1806.
  const Case kCases[] = {
      {"first byte takes the minimum", 0, 1, 0, 512},
      {"10 into 12: 0 + 10 + 2 is not below 12", 12, 10, 0, 36},
      {"9 into 12 fits", 12, 9, 0, 12},
      {"second append grows from the end", 16, 13, 1, 35},
      {"second append still fits", 16, 12, 1, 16},
      {"first buffer of 510 bytes: 512 is not enough", 0, 510, 0, 1536},
      {"first buffer of 509 bytes fits in 512", 0, 509, 0, 512},
      {"first buffer above the minimum", 0, 600, 0, 1806},
      {"large second append", 12, 1, 100, 126},
      {"zero bytes make a first buffer", 0, 0, 0, 512},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    AHandle h = make(c.created);
    std::string a(c.first, 'a'), b(c.second, 'b');
    // With c.first 0 this still creates the first buffer, since the pointer is not null and the
    // count is explicit; ASTRINGAppend with an empty text creates none.
    EXPECT_TRUE(ASTRINGAppendN(h, a.data(), c.first, __FILE__, __LINE__, nullptr));
    if (c.second) {
      // The trailing format and its arguments must not affect the text or the capacity.
      EXPECT_TRUE(ASTRINGAppendN(h, b.data(), c.second, __FILE__, __LINE__, "step %d", 2));
    }
    EXPECT_EQ(record(h).capacity, c.want);
    EXPECT_EQ(text(h), a + b);
    EXPECT_TRUE(zero_tail(h));
    // Growth stops only when end + 2 is below the capacity, with end taken after the append, hence
    // a difference of at least 3.
    EXPECT_GE(record(h).capacity - record(h).end, 3u) << "two zero bytes after the text";
    drop(h);
  }
}

TEST(AString, AppendKeepsBinaryBytesAndAppendsOfNothing) {
  AHandle h = make(0);
  EXPECT_TRUE(ASTRINGAppend(h, nullptr, __FILE__, __LINE__, nullptr));
  EXPECT_TRUE(ASTRINGAppend(h, "", __FILE__, __LINE__, nullptr));
  EXPECT_EQ(AStringGet(h), nullptr) << "an empty text leaves the string untouched";
  // The explicit count carries the NUL in the middle; a C text would end after "a".
  EXPECT_TRUE(ASTRINGAppendN(h, "a\0b", 3, __FILE__, __LINE__, nullptr));
  EXPECT_TRUE(ASTRINGAppend(h, "cd", __FILE__, __LINE__, "append %s", "cd"));
  EXPECT_EQ(text(h), std::string("a\0bcd", 5));
  drop(h);
}

// A string's own text appended to itself, through a buffer that must grow.
TEST(AString, AppendOfItsOwnText) {
  // The 5 bytes fit in 8 because 5 + 2 is below 8. Appending them again needs 5 + 5 + 2 = 12, so
  // the capacity becomes 2 * 8 + 7 = 23 while the source pointer still refers to the old buffer.
  AHandle h = make(8, "abcde");
  EXPECT_TRUE(ASTRINGAppendN(h, AStringGet(h), AStringGetLength(h), __FILE__, __LINE__, nullptr));
  EXPECT_EQ(text(h), "abcdeabcde");
  // Now the source starts 3 bytes into the buffer, and the append moves the text back to offset 0.
  // The 7 + 7 + 2 bytes fit in 23, so here it is the move, not growth, that could spoil the
  // source.
  EXPECT_TRUE(AStringDropHead(h, 3));
  EXPECT_TRUE(ASTRINGAppend(h, AStringGet(h), __FILE__, __LINE__, nullptr));
  EXPECT_EQ(text(h), "deabcdedeabcde");
  // Both operands are the same string: 14 bytes, a separating NUL and the 14 original bytes make
  // 29. The length of the source must therefore be the one before the separator went in.
  EXPECT_TRUE(AStringAddNSString(h, h, __FILE__, __LINE__));
  EXPECT_EQ(text(h), std::string("deabcdedeabcde\0deabcdedeabcde", 29));
  EXPECT_TRUE(zero_tail(h));
  drop(h);
}

TEST(AString, DroppingAtEitherEnd) {
  struct Case {
    const char *name;
    const char *before;
    bool head;  // AStringDropHead, else AStringDropTail
    unsigned int n;
    const char *after;
    unsigned int start;  // start offset afterwards
  };
  // A partial drop at the head leaves start at the dropped count, but a drop that empties the
  // string sets it back to 0. A count beyond the length is clamped and still succeeds.
  const Case kCases[] = {
      {"head 2 of hello", "hello", true, 2, "llo", 2},
      {"head 0", "hello", true, 0, "hello", 0},
      {"head of the whole length", "hello", true, 5, "", 0},
      {"head beyond the length", "hello", true, 9, "", 0},
      {"tail 2 of hello", "hello", false, 2, "hel", 0},
      {"tail 0", "hello", false, 0, "hello", 0},
      {"tail of the whole length", "hello", false, 5, "", 0},
      {"tail beyond the length", "llo", false, 9, "", 0},
      {"head of an empty string", "", true, 1, "", 0},
      {"tail of an empty string", "", false, 1, "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    AHandle h = make(32, c.before);
    EXPECT_TRUE(c.head ? AStringDropHead(h, c.n) : AStringDropTail(h, c.n));
    EXPECT_EQ(text(h), c.after);
    EXPECT_EQ(AStringGetLength(h), std::strlen(c.after));
    EXPECT_EQ(record(h).start, c.start);
    EXPECT_TRUE(zero_tail(h));
    drop(h);
  }

  // Dropping at the head then at the tail, the edge case of "hello".
  AHandle h = make(0, "hello");
  // start is 2 from here on, so the following tail drop of 9 has to be limited by the 3 bytes
  // left, not by the end offset of 5; otherwise end would fall below start.
  EXPECT_TRUE(AStringDropHead(h, 2));
  EXPECT_STREQ(AStringGet(h), "llo");
  EXPECT_TRUE(AStringDropTail(h, 9));
  EXPECT_EQ(AStringGetLength(h), 0u);
  EXPECT_STREQ(AStringGet(h), "");
  // A dropped head is compacted at the next append.
  EXPECT_TRUE(ASTRINGAppend(h, "abcdef", __FILE__, __LINE__, nullptr));
  // Leaves "ef" at offset 4. After the next append the text is "ef!" at offset 0, and the zero
  // tail check shows that no bytes of the old position remain behind it.
  EXPECT_TRUE(AStringDropHead(h, 4));
  EXPECT_TRUE(ASTRINGAppend(h, "!", __FILE__, __LINE__, nullptr));
  EXPECT_EQ(record(h).start, 0u);
  EXPECT_EQ(AStringGet(h), record(h).buffer);
  EXPECT_STREQ(AStringGet(h), "ef!");
  EXPECT_TRUE(zero_tail(h));
  drop(h);
}

// The count is the number of NULs, plus one if text follows the last NUL. So "a\0b\0" has 2 pieces
// and "a\0b\0c" has 3, while the last piece is whatever follows the final NUL, which is empty for
// "a\0b\0".
TEST(AString, NulSeparatedPieces) {
  struct Case {
    const char *name;
    std::string textual;  // appended as is
    int count;
    const char *pieces[4];  // pieces 0..count; the one at count is the empty text
    const char *last;
  };
  const Case kCases[] = {
      {"three pieces", std::string("a\0b\0c", 5), 3, {"a", "b", "c", ""}, "c"},
      {"one piece", "abc", 1, {"abc", ""}, "abc"},
      {"a trailing NUL ends the last piece", std::string("a\0b\0", 4), 2, {"a", "b", ""}, ""},
      {"empty pieces", std::string("\0\0", 2), 2, {"", "", ""}, ""},
      {"empty text", "", 0, {""}, ""},
      {"a leading NUL", std::string("\0x", 2), 2, {"", "x", ""}, "x"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The capacity of 16 gives even the empty text a buffer; with make(0) its piece 0 would be
    // null and the assertion below would fail.
    AHandle h = make(16, c.textual);
    EXPECT_EQ(AStringCountNSStrings(h), c.count);
    // The index equal to the count is included on purpose: it yields the empty text at the end,
    // and only the index after it yields null. A loop over pieces must therefore stop by count or
    // at an empty text it can tell from a real empty piece.
    for (int i = 0; i <= c.count; ++i) {
      SCOPED_TRACE(i);
      const char *p = AStringGetNSPiece(h, i);
      ASSERT_NE(p, nullptr);
      EXPECT_STREQ(p, c.pieces[i]);
      EXPECT_GE(p, AStringGet(h));
      EXPECT_LE(p, AStringGet(h) + AStringGetLength(h));
    }
    EXPECT_EQ(AStringGetNSPiece(h, c.count + 1), nullptr);
    EXPECT_EQ(AStringGetNSPiece(h, -1), nullptr);
    EXPECT_STREQ(AStringGetLastNSPiece(h), c.last);
    drop(h);
  }
}

TEST(AString, AddingPieces) {
  AHandle h = make(0);
  // Only the second and third pieces bring a separator, so the length is 1 + 2 + 2 = 5.
  for (const char *p : {"a", "b", "c"})
    EXPECT_TRUE(ASTRINGAddNSPChar(h, p, __FILE__, __LINE__));
  EXPECT_EQ(AStringGetLength(h), 5u);
  EXPECT_EQ(text(h), std::string("a\0b\0c", 5));
  EXPECT_EQ(AStringCountNSStrings(h), 3);
  EXPECT_STREQ(AStringGetNSPiece(h, 2), "c");
  EXPECT_STREQ(AStringGetNSPiece(h, 3), "");
  EXPECT_EQ(AStringGetNSPiece(h, 4), nullptr);

  AHandle other = make(0, std::string("x\0y", 3));
  // The other string goes in whole behind one separator, 5 + 1 + 3 = 9 bytes, and its own NUL then
  // separates pieces here too, which makes 5 of them.
  EXPECT_TRUE(AStringAddNSString(h, other, __FILE__, __LINE__));
  EXPECT_EQ(text(h), std::string("a\0b\0c\0x\0y", 9));
  EXPECT_EQ(AStringCountNSStrings(h), 5);
  EXPECT_STREQ(AStringGetLastNSPiece(h), "y");

  // A first piece takes no separator.
  AHandle fresh = make(0);
  EXPECT_TRUE(AStringAddNSString(fresh, other, __FILE__, __LINE__));
  EXPECT_EQ(text(fresh), std::string("x\0y", 3));
  drop(fresh);
  drop(other);
  drop(h);
}

// Empty pieces added one after another up to the end of the buffer: the
// text stays terminated and the buffer grows when it must.
TEST(AString, EmptyPiecesKeepTheTextTerminated) {
  AHandle h = make(8, "abcde");
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    // Null counts as an empty piece, just like "". Each call adds only the separator, so the
    // length rises by one and the count equals the number of NULs: after the first call "abcde\0"
    // is still one piece.
    EXPECT_TRUE(ASTRINGAddNSPChar(h, i % 2 ? "" : nullptr, __FILE__, __LINE__));
    EXPECT_EQ(AStringGetLength(h), 5u + i);
    EXPECT_LT(record(h).end, record(h).capacity);
    EXPECT_TRUE(zero_tail(h));
    EXPECT_EQ(AStringCountNSStrings(h), i);
  }
  // One more separator and the "z" make 5 + 7 + 1 = 13 bytes; 7 NULs with text after the last one
  // count as 8 pieces.
  EXPECT_TRUE(ASTRINGAddNSPChar(h, "z", __FILE__, __LINE__));
  EXPECT_EQ(text(h), std::string("abcde\0\0\0\0\0\0\0z", 13));
  EXPECT_EQ(AStringCountNSStrings(h), 8);
  EXPECT_STREQ(AStringGetLastNSPiece(h), "z");
  drop(h);
}

TEST(AString, ClearCopyAndDup) {
  AHandle a = make(20, "first");
  // Clearing keeps the buffer and its capacity and zeroes the old bytes.
  AStringClear(a);
  EXPECT_EQ(AStringGetLength(a), 0u);
  EXPECT_STREQ(AStringGet(a), "");
  EXPECT_EQ(record(a).capacity, 20u);
  EXPECT_TRUE(zero_tail(a));

  AHandle b = make(0, std::string("x\0yz", 4));
  // The old text of 8 bytes is longer than the 4 copied over it, so leftovers would show up in the
  // zero tail check.
  EXPECT_TRUE(ASTRINGAppend(a, "old text", __FILE__, __LINE__, nullptr));
  EXPECT_TRUE(AStringCopy(a, b, __FILE__, __LINE__));
  EXPECT_EQ(text(a), std::string("x\0yz", 4));
  EXPECT_TRUE(zero_tail(a));
  EXPECT_TRUE(AStringCopy(a, a, __FILE__, __LINE__));
  EXPECT_EQ(text(a), std::string("x\0yz", 4)) << "a copy onto itself keeps the text";

  AHandle d = ASTRINGDup(b, __FILE__, __LINE__);
  ASSERT_NE(d, 0u);
  EXPECT_NE(d, b);
  EXPECT_EQ(text(d), text(b));
  EXPECT_EQ(record(d).description, record(b).description);
  EXPECT_EQ(record(d).min_capacity, record(b).min_capacity);
  EXPECT_TRUE(ASTRINGAppend(d, "!", __FILE__, __LINE__, nullptr));
  EXPECT_EQ(text(b), std::string("x\0yz", 4)) << "the copy has its own buffer";

  // Duplicating a string that never had a buffer must still give a valid, empty string.
  AHandle e = make(0);
  AHandle de = ASTRINGDup(e, __FILE__, __LINE__);
  EXPECT_EQ(AStringGetLength(de), 0u);
  EXPECT_TRUE(AStringIsValid(de));
  for (AHandle h : {a, b, d, e, de}) drop(h);
}

TEST(AString, Comparisons) {
  struct Case {
    const char *name;
    std::string a;     // the string's text
    const char *b;     // the other text; null for an absent one
    int cmp, icmp;     // exact results
  };
  // The result is the difference of the first two bytes that differ, or 1 or -1 when one text is a
  // prefix of the other. Folding goes to upper case: '[' is 91, so against "a" the plain result is
  // 91 - 97 = -6 but the folded one is 91 - 65 = 26.
  const Case kCases[] = {
      {"equal", "abc", "abc", 0, 0},
      {"lower case above upper case, equal ignoring case", "abc", "ABC", 'a' - 'A', 0},
      {"upper against lower", "ABC", "abc", 'A' - 'a', 0},
      {"first difference decides", "abc", "abd", 'c' - 'd', 'C' - 'D'},
      {"longer string", "abcd", "abc", 1, 1},
      {"shorter string", "ab", "abc", -1, -1},
      {"empty against text", "", "a", -1, -1},
      {"both empty", "", "", 0, 0},
      {"bytes are signed", "\xE9", "a", -23 - 'a', -23 - 'A'},
      {"folding only takes lower case up", "[", "a", '[' - 'a', '[' - 'A'},
      {"absent other text", "abc", nullptr, -1, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    AHandle h = make(0, c.a);
    EXPECT_EQ(AStringCmpStr(h, c.b), c.cmp);
    EXPECT_EQ(AStringICmpStr(h, c.b), c.icmp);
    // An absent text becomes handle 0, so both the text and the handle forms must give -1 for it.
    AHandle o = c.b ? make(0, c.b) : 0;
    EXPECT_EQ(AStringCmp(h, o), c.cmp);
    EXPECT_EQ(AStringICmp(h, o), c.icmp);
    drop(o);
    drop(h);
  }

  // Strings compare over their whole length, NUL bytes included; a C text
  // ends at its NUL.
  AHandle x = make(0, std::string("a\0b", 3));
  AHandle y = make(0, std::string("a\0c", 3));
  EXPECT_EQ(AStringCmp(x, y), 'b' - 'c');
  // The string has 3 bytes and the C text only 1, so the string is the longer one although a C
  // comparison would call them equal.
  EXPECT_EQ(AStringCmpStr(x, "a"), 1);

  // A bad first handle: 1 when the other operand exists, else 0.
  AHandle gone = make(0, "z");
  drop(gone);
  for (AHandle bad : {0u, gone, 99999u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(AStringCmpStr(bad, "a"), 1);
    EXPECT_EQ(AStringCmpStr(bad, nullptr), 0);
    EXPECT_EQ(AStringICmpStr(bad, "a"), 1);
    EXPECT_EQ(AStringICmpStr(bad, nullptr), 0);
    EXPECT_EQ(AStringCmp(bad, x), 1);
    EXPECT_EQ(AStringCmp(bad, bad), 0);
    EXPECT_EQ(AStringICmp(bad, x), 1);
    EXPECT_EQ(AStringICmp(x, bad), -1);
    EXPECT_EQ(AStringCmp(x, bad), -1);
  }

  // Comparing moves a dropped head away; the text stays terminated.
  AHandle s = make(16, "xxabc");
  // A comparison can thus move the text, and a pointer taken from AStringGet before it may no
  // longer point at the start of the text.
  EXPECT_TRUE(AStringDropHead(s, 2));
  EXPECT_EQ(AStringCmpStr(s, "abc"), 0);
  EXPECT_EQ(record(s).start, 0u);
  EXPECT_STREQ(AStringGet(s), "abc");
  EXPECT_TRUE(zero_tail(s));
  for (AHandle h : {x, y, s}) drop(h);
}

TEST(AString, Printf) {
  struct Case {
    const char *name;
    const char *before;
    int append;
    size_t width;  // the result is this many 'p' characters after "n=7 "
    std::string want_prefix;
  };
  // The fixed part "n=7 " is 4 bytes, so the widths 1023 - 4 and 1024 - 4 give results of exactly
  // 1023 and 1024 bytes.
  const Case kCases[] = {
      {"short, replacing", "old", 0, 3, "n=7 "},
      {"short, appending", "old", 1, 3, "oldn=7 "},
      {"just below 1024", "old", 0, 1023 - 4, "n=7 "},
      {"exactly 1024", "old", 0, 1024 - 4, "n=7 "},
      {"long, appending", "old", 1, 5000, "oldn=7 "},
      {"long, replacing", "", 0, 3000, "n=7 "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    AHandle h = make(0, c.before);
    std::string pad(c.width, 'p');
    EXPECT_TRUE(AStringPrintf(h, c.append, "n=%d %s", 7, pad.c_str()));
    EXPECT_EQ(text(h), c.want_prefix + pad);
    EXPECT_TRUE(zero_tail(h));
    drop(h);
  }

  // The arguments may come from the string itself.
  AHandle h = make(0, "ab");
  // The old text has to stay readable until formatting is done, even though this call replaces it.
  EXPECT_TRUE(AStringPrintf(h, 0, "%s-%s", AStringGet(h), AStringGet(h)));
  EXPECT_EQ(text(h), "ab-ab");
  EXPECT_TRUE(AStringPrintf(h, 0, "%s", ""));
  EXPECT_EQ(text(h), "");
  drop(h);
}

// Every call given a bad handle (none, deleted, of another type, never made)
// returns its failure value and touches nothing.
TEST(AString, BadHandles) {
  AHandle live = make(0, "keep");
  AHandle gone = make(0, "z");
  // A released number goes to the back of the free list, behind at least 999 others, so creating
  // the probe handle below can't bring this one back to life.
  drop(gone);
  AHandleType probe{};
  probe.size = 8;
  int other_type = H_declare(&probe);
  ASSERT_NE(other_type, 0);
  // Size 0 takes the declared size of 8. This handle is live but of another type, so it tests the
  // type check and not just the liveness check.
  AHandle other = HBUILDV(other_type, 0, nullptr, __FILE__, __LINE__, "probe", nullptr);
  ASSERT_NE(other, 0u);

  for (AHandle bad : {0u, gone, other, 77777u}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(AStringIsValid(bad));
    EXPECT_EQ(AStringGet(bad), nullptr);
    EXPECT_EQ(AStringGetLength(bad), 0u);
    EXPECT_EQ(AStringCountNSStrings(bad), -1);
    EXPECT_EQ(AStringGetNSPiece(bad, 0), nullptr);
    EXPECT_EQ(AStringGetLastNSPiece(bad), nullptr);
    EXPECT_FALSE(ASTRINGAppendN(bad, "x", 1, __FILE__, __LINE__, nullptr));
    EXPECT_FALSE(ASTRINGAppend(bad, "x", __FILE__, __LINE__, nullptr));
    // Empty appends and drops of 0 succeed before the handle matters, so their success says
    // nothing about its validity.
    EXPECT_TRUE(ASTRINGAppend(bad, "", __FILE__, __LINE__, nullptr));
    EXPECT_FALSE(ASTRINGAddNSPChar(bad, "x", __FILE__, __LINE__));
    EXPECT_FALSE(AStringAddNSString(bad, live, __FILE__, __LINE__));
    EXPECT_FALSE(AStringAddNSString(live, bad, __FILE__, __LINE__));
    EXPECT_FALSE(AStringCopy(bad, live, __FILE__, __LINE__));
    EXPECT_FALSE(AStringCopy(live, bad, __FILE__, __LINE__));
    EXPECT_EQ(ASTRINGDup(bad, __FILE__, __LINE__), 0u);
    EXPECT_FALSE(AStringDropHead(bad, 1));
    EXPECT_FALSE(AStringDropTail(bad, 1));
    EXPECT_TRUE(AStringDropHead(bad, 0));
    EXPECT_TRUE(AStringDropTail(bad, 0));
    EXPECT_FALSE(AStringPrintf(bad, 1, "%d", 1));
    AStringClear(bad);
    ASTRINGDelete(bad, __FILE__, __LINE__);
    EXPECT_EQ(text(live), "keep");
  }
  EXPECT_NE(H_get(other, other_type), nullptr) << "deleting as a string left it alone";
  H_FREE(other, __FILE__, __LINE__, nullptr);
  H_undeclare(other_type);
  drop(live);
}

// The string type lives while strings do: deleting the last one undeclares
// it, so the next declared type takes its number again.
TEST(AString, TypeUndeclaredWithTheLastString) {
  // H_declare takes the lowest undeclared number, so types left by other tests in the same process
  // could change which number comes next.
  RUN_ALONE();  // the type numbers of a fresh process
  AHandle a = make(0, "a");
  AHandle b = make(0, "b");
  const int type = H_type(a);
  ASSERT_NE(type, 0);
  EXPECT_EQ(H_type(b), type);
  drop(a);
  EXPECT_EQ(H_type(b), type) << "still declared while a string lives";
  AHandleType probe{};
  probe.size = 4;
  int other = H_declare(&probe);
  // The string type still holds its slot, so the probe must get another one.
  EXPECT_NE(other, type);
  H_undeclare(other);

  // With the probe already undeclared, the string type is the last one and its end releases the
  // handle tables too; the lookup of b must cope with that, and the next H_declare builds them
  // again.
  drop(b);
  EXPECT_FALSE(AStringIsValid(b));
  int reused = H_declare(&probe);
  EXPECT_EQ(reused, type);
  H_undeclare(reused);

  // And a later string declares it afresh.
  AHandle c = make(0, "c");
  EXPECT_TRUE(AStringIsValid(c));
  EXPECT_EQ(text(c), "c");
  drop(c);
}

}  // namespace
