// Tests of the byte-area moves, fills and collated comparison.
#include "kelmo/memhelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Moves inside one buffer "12345678"; the expected bytes are what a plain
// byte loop in the named direction leaves behind.
TEST(MemHelp, MovesInsideOneArea) {
  // dst and src are offsets into the same buffer, so their distance and n decide whether the areas
  // overlap.
  struct Case {
    const char *name;
    bool left;  // A_moveleft, else A_moveright
    int dst, src;
    long n;
    const char *want;
  };
  // In the row "destination above repeats the head" each step reads the byte just written: byte 1
  // takes '1' from byte 0, byte 2 takes it from byte 1, and so on. Two bytes apart, the pair "12"
  // repeats instead. The right-hand moves mirror this, spreading the last source byte '5'
  // downwards.
  const Case kCases[] = {
      {"left, destination below", true, 0, 1, 4, "23455678"},
      {"left, far apart", true, 0, 4, 4, "56785678"},
      {"left, destination above repeats the head", true, 1, 0, 4, "11111678"},
      {"left, destination two above", true, 2, 0, 5, "12121218"},
      {"left, same place", true, 3, 3, 4, "12345678"},
      {"left, zero bytes", true, 0, 1, 0, "12345678"},
      {"left, negative count", true, 0, 1, -3, "12345678"},
      {"right, destination above", false, 1, 0, 4, "11234678"},
      {"right, destination below repeats the tail", false, 0, 1, 4, "55555678"},
      {"right, far apart", false, 4, 0, 4, "12341234"},
      {"right, zero bytes", false, 1, 0, 0, "12345678"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a fresh buffer, since the moves overwrite it. The ninth byte is the
    // terminator that EXPECT_STREQ needs, and no row reaches it.
    char buf[9] = "12345678";
    if (c.left)
      A_moveleft(buf + c.dst, buf + c.src, c.n);
    else
      A_moveright(buf + c.dst, buf + c.src, c.n);
    EXPECT_STREQ(buf, c.want);
  }
}

TEST(MemHelp, Fills) {
  struct Case {
    const char *name;
    long count, size;
    const char *pattern;
    const char *want;  // the first ten bytes after the call (buffer starts as dots)
  };
  // The filled part grows by doubling and the last step is trimmed. Nine single bytes grow as 1,
  // 2, 4, 8 and then 9, and the dot after them shows that nothing is written past the end.
  const Case kCases[] = {
      {"three pairs", 3, 2, "xy", "xyxyxy...."},
      {"one byte nine times", 9, 1, "z", "zzzzzzzzz."},
      {"one copy", 1, 4, "abcd", "abcd......"},
      {"odd count doubles and trims", 3, 3, "abc", "abcabcabc."},
      {"count zero", 0, 2, "xy", ".........."},
      {"count negative", -1, 2, "xy", ".........."},
      {"size zero", 4, 0, "xy", ".........."},
      {"size negative", 4, -2, "xy", ".........."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char buf[11] = "..........";
    A_generic_fill(buf, c.count, c.size, c.pattern);
    EXPECT_STREQ(buf, c.want);
  }

  char buf[11] = "..........";
  A_fillch(buf + 2, 5, '#');
  EXPECT_STREQ(buf, "..#####...");
  A_fillch(buf, 0, '!');
  A_fillch(buf, -4, '!');
  EXPECT_STREQ(buf, "..#####...");
}

// An array filled from its own first element: every element ends equal to
// the first one as it was at the call.
TEST(MemHelp, FillFromOwnFirstElement) {
  char buf[13] = "abc.........";
  A_generic_fill(buf, 4, 3, buf);
  EXPECT_STREQ(buf, "abcabcabcabc");
  // Here the pattern is the second element. It has to be copied to the front before the doubling
  // starts, because the doubling then writes over the place it came from.
  char mid[13] = "...xyz......";
  A_generic_fill(mid, 4, 3, mid + 3);
  EXPECT_STREQ(mid, "xyzxyzxyzxyz");
}

TEST(MemHelp, CollatedComparison) {
  unsigned char fold[256];
  for (int i = 0; i < 256; ++i) fold[i] = static_cast<unsigned char>(i);
  // Lower-case letters get the weight of their capitals, so "abc" and "ABC" compare equal.
  for (int c = 'a'; c <= 'z'; ++c) fold[c] = static_cast<unsigned char>(c - 'a' + 'A');
  unsigned char reverse[256];
  // Reverses the order of all bytes: 'a' (97) weighs 158 and 'b' (98) weighs 157, so 'a' ranks
  // above 'b'.
  for (int i = 0; i < 256; ++i) reverse[i] = static_cast<unsigned char>(255 - i);

  struct Case {
    const char *name;
    const unsigned char *table;
    const char *a, *b;
    long n;
    int want;
  };
  // The byte 0xE9 keeps its weight 233 and must rank above 'A' at 65; read as a signed character
  // it would be negative and rank below.
  const Case kCases[] = {
      {"folded equal", fold, "abc", "ABC", 3, 0},
      {"folded, first difference decides", fold, "abD", "ABc", 3, 1},
      {"folded, lower", fold, "abc", "ABD", 3, -1},
      {"collated values are unsigned", fold, "\xE9", "a", 1, 1},
      {"only n bytes count", fold, "abX", "ABY", 2, 0},
      {"no bytes", fold, "a", "b", 0, 0},
      {"negative length", fold, "a", "b", -1, 0},
      {"table decides, not the bytes", reverse, "a", "b", 1, 1},
      {"table decides, other way", reverse, "b", "a", 1, -1},
      {"bytes with the same weight", reverse, "zzz", "zzz", 3, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(A_memCmpCollate(c.a, c.b, c.n, c.table), c.want);
  }
}

}  // namespace
