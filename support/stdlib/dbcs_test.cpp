// Tests of the double-byte character sets. Each test runs in its own
// process, so the once-per-process choice of the set starts fresh.
#include "kelmo/dbcs.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Dbcs, NoSetUntilChosen) {
  RUN_ALONE();
  EXPECT_EQ(Aget_dbc_set(), -1);
  EXPECT_EQ(Aget_dbc_space(), 0);
  EXPECT_EQ(Aget_wide_space(), 0);
  EXPECT_FALSE(dbc_high(0xA1));
  EXPECT_FALSE(dbc_low(0xA1));
}

TEST(Dbcs, InitFromJapaneseLangChoosesEucOnce) {
  RUN_ALONE();
  setenv("LANG", "ja_JP.SJIS", 1);
  dbc_init(-1);
  EXPECT_EQ(Aget_dbc_set(), 1);
  EXPECT_EQ(Aget_dbc_space(), 0xA1A1);
  dbc_init(2);  // already chosen: no effect
  EXPECT_EQ(Aget_dbc_set(), 1);
}

TEST(Dbcs, InitFromOtherLangIsSingleByte) {
  RUN_ALONE();  // the set is chosen once a process
  setenv("LANG", "en_US.UTF-8", 1);
  dbc_init(-1);
  EXPECT_EQ(Aget_dbc_set(), 0);
  dbc_init(1);  // already chosen
  EXPECT_EQ(Aget_dbc_set(), 0);
}

TEST(Dbcs, InitWithUpperCaseJLang) {
  RUN_ALONE();
  setenv("LANG", "JA", 1);
  dbc_init(-5);
  EXPECT_EQ(Aget_dbc_set(), 1);
}

TEST(Dbcs, InitWithoutLangIsSingleByte) {
  RUN_ALONE();
  unsetenv("LANG");
  dbc_init(-1);
  EXPECT_EQ(Aget_dbc_set(), 0);
  EXPECT_EQ(Aget_dbc_space(), 0);
}

TEST(Dbcs, InitWithSetIgnoresLang) {
  RUN_ALONE();
  setenv("LANG", "ja_JP.eucJP", 1);
  dbc_init(2);
  EXPECT_EQ(Aget_dbc_set(), 2);
  EXPECT_EQ(Aget_dbc_space(), 0x8140);
  Aset_dbc_set(5);  // the runtime's configured set may change it later
  EXPECT_EQ(Aget_dbc_set(), 5);
  EXPECT_EQ(Aget_dbc_space(), 0x2020);
}

TEST(Dbcs, SetChangesKeepSpaceForSetZeroAndUnknownSets) {
  Aset_dbc_set(2);
  Aset_dbc_set(0);
  EXPECT_EQ(Aget_dbc_set(), 0);
  EXPECT_EQ(Aget_dbc_space(), 0x8140);
  Aset_dbc_set(9);
  EXPECT_EQ(Aget_dbc_space(), 0x8140);
  EXPECT_FALSE(dbc_high(0x81));
  EXPECT_FALSE(dbc_low(0x81));
  Aset_dbc_set(-3);  // ignored
  EXPECT_EQ(Aget_dbc_set(), 9);
  EXPECT_TRUE(dbc_is_space(0x8140));
  EXPECT_FALSE(dbc_is_space(0x2020));
}

// Bytes on each side of every range boundary of the set table.
TEST(Dbcs, LeadAndTrailBytesOfEverySet) {
  struct Case {
    int set;
    int byte;
    int lead;
    int trail;
  };
  const Case kCases[] = {
      {1, 0xA0, 0, 0},  {1, 0xA1, 1, 1},  {1, 0xFE, 1, 1},  {1, 0xFF, 0, 0},
      {1, 0x8E, 1, 0},  {1, 0x8F, 1, 0},  {1, 0x8D, 0, 0},  {1, 0x90, 0, 0},
      {2, 0x80, 0, 1},  {2, 0x81, 1, 1},  {2, 0x9F, 1, 1},  {2, 0xA0, 0, 1},
      {2, 0xDF, 0, 1},  {2, 0xE0, 1, 1},  {2, 0xFC, 1, 1},  {2, 0xFD, 0, 0},
      {2, 0x3F, 0, 0},  {2, 0x40, 0, 1},  {2, 0x7E, 0, 1},  {2, 0x7F, 0, 0},
      {3, 0x7F, 0, 0},  {3, 0x80, -1, -1}, {3, 0xFF, -1, -1},
      {4, 0xA0, 0, 0},  {4, 0xA1, 1, 1},  {4, 0xFE, 1, 1},  {4, 0x8E, 0, 0},
      {5, 0x3F, 0, 0},  {5, 0x40, 0, 1},  {5, 0x7E, 0, 1},  {5, 0x7F, 0, 0},
      {5, 0xA0, 0, 0},  {5, 0xA1, 1, 1},  {5, 0xFE, 1, 1},  {5, 0xFF, 0, 0},
      {0, 0xA1, 0, 0},  {6, 0xA1, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "set " << c.set << " byte 0x" << std::hex << c.byte);
    Aset_dbc_set(c.set);
    EXPECT_EQ(dbc_high(c.byte), c.lead);
    EXPECT_EQ(dbc_low(c.byte), c.trail);
    // A byte passed as a signed char means the same byte.
    EXPECT_EQ(dbc_high(static_cast<signed char>(c.byte)), c.lead);
  }
}

TEST(Dbcs, NextAndPrevStepOverPairs) {
  Aset_dbc_set(2);
  const char text[] = "\x82\x60" "A" "\x82";  // pair, ASCII, lone lead
  EXPECT_EQ(dbc_next(text), text + 2);
  EXPECT_EQ(dbc_next(text + 2), text + 3);
  EXPECT_EQ(dbc_next(text + 3), text + 4);  // lead before the terminator
  EXPECT_EQ(dbc_prev(text, text + 3), text + 2);
  EXPECT_EQ(dbc_prev(text, text + 2), text);
  EXPECT_EQ(dbc_prev(text, text + 4), text + 3);
  EXPECT_EQ(dbc_prev(text, text), nullptr);
  EXPECT_EQ(dbc_prev(text + 2, text), nullptr);
  Aset_dbc_set(0);
  EXPECT_EQ(dbc_next(text), text + 1);
  EXPECT_EQ(dbc_prev(text, text + 2), text + 1);
}

TEST(Dbcs, StrchrSkipsTrailBytes) {
  // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
  const char text[] = "a\x95\\b\\c";
  Aset_dbc_set(2);
  EXPECT_EQ(Adbc_strchr(text, '\\'), text + 4);
  EXPECT_EQ(Adbc_strrchr(text, '\\'), text + 4);
  EXPECT_EQ(Adbc_strchr(text, 0x95), text + 1);
  EXPECT_EQ(Adbc_strchr(text, 'z'), nullptr);
  EXPECT_EQ(Adbc_strrchr(text, 'z'), nullptr);
  EXPECT_EQ(Adbc_strchr(text, 0), text + 6);
  const char lone[] = "\x95";  // a lead byte without its trail byte
  EXPECT_EQ(Adbc_strchr(lone, 0x95), lone);
  // Without a set they are the C library's routines.
  Aset_dbc_set(0);
  EXPECT_EQ(Adbc_strchr(text, '\\'), text + 2);
  EXPECT_EQ(Adbc_strrchr(text, '\\'), text + 4);
}

TEST(Dbcs, StrchrWithoutChosenSet) {
  const char text[] = "a\x95\\b";
  EXPECT_EQ(Adbc_strchr(text, '\\'), text + 2);
  EXPECT_EQ(Adbc_strrchr(text, 'a'), text);
}

TEST(Dbcs, FullWidthForms) {
  struct Case {
    int set;
    int byte;
    unsigned short code;
  };
  // Standard full-width forms of JIS X 0208, with the chosen forms of the
  // quotes, hyphen-minus, backslash and tilde.
  const Case kCases[] = {
      {2, 0x00, 0x0000}, {2, 0xFF, 0xFFFF}, {2, ' ', 0x8140},  {2, '0', 0x824F},
      {2, 'A', 0x8260},  {2, 'a', 0x8281},  {2, 'z', 0x829A},  {2, '"', 0x818D},
      {2, '\'', 0x818C}, {2, '-', 0x817C},  {2, '\\', 0x818F}, {2, '~', 0x8150},
      {2, '!', 0x8149},  {2, '_', 0x8151},  {2, '}', 0x8170},  {2, 0xA1, 0x8142},
      {2, 0xB1, 0x8341}, {2, 0xDD, 0x8393}, {2, 0xDF, 0x814B}, {2, 0xB0, 0x815B},
      {2, 0xA6, 0x8392}, {2, 0x80, 0x8140}, {2, 0x1F, 0x8140}, {2, 0x7F, 0x8140},
      {1, ' ', 0xA1A1},  {1, '0', 0xA3B0},  {1, 'A', 0xA3C1},  {1, 'a', 0xA3E1},
      {1, '"', 0xA1C9},  {1, '\'', 0xA1C7}, {1, '-', 0xA1DD},  {1, '\\', 0xA1EF},
      {1, '~', 0xA1B1},  {1, 0xA1, 0xA1A1}, {1, 0x80, 0xA1A1}, {1, 0xFF, 0xFFFF},
      {5, 'A', 0xA3C1},  {5, 0x80, 0x2020},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "set " << c.set << " byte 0x" << std::hex << c.byte);
    Aset_dbc_set(c.set);
    EXPECT_EQ(todbc(c.byte), c.code);
  }
}

TEST(Dbcs, FullWidthEucKatakana) {
  Aset_dbc_set(1);
  EXPECT_EQ(wtodbc(0x8EA1), 0xA1A3);  // ideographic full stop
  EXPECT_EQ(wtodbc(0x8EB1), 0xA5A2);  // katakana a
  EXPECT_EQ(wtodbc(0x8EDF), 0xA1AC);  // semi-voiced mark
  EXPECT_EQ(wtodbc(0x8EA0), 0);
  EXPECT_EQ(wtodbc(0x8EE0), 0);
  EXPECT_EQ(wtodbc(0xA3C1), 0);
  Aset_dbc_set(2);
  EXPECT_EQ(wtodbc(0x8EB1), 0);
}

TEST(Dbcs, JisNumbers) {
  EXPECT_EQ(i2jis(0), 0x2121);
  EXPECT_EQ(jis2i(0x2121), 0);
  EXPECT_EQ(i2jis(93), 0x7E21);
  EXPECT_EQ(i2jis(94), 0x2122);
  EXPECT_EQ(i2jis(8835), 0x7E7E);
  EXPECT_EQ(sjis2i(0x4081), 0);
  EXPECT_EQ(i2sjis(0), 0x4081);
  EXPECT_EQ(i2sjis(188 * 31) & 0xFF, 0xE0);
  EXPECT_EQ(i2sjis(188 * 30) & 0xFF, 0x9F);
  EXPECT_EQ(i2sjis(62) >> 8, 0x7E);
  EXPECT_EQ(i2sjis(63) >> 8, 0x80);  // 0x7F is never a trail byte
  EXPECT_EQ(i2sjis(187) >> 8, 0xFC);
  // Full-width zero: row 3 cell 16 in both forms.
  EXPECT_EQ(jis2i(0x3023), 203);
  EXPECT_EQ(sjis2i(0x4F82), 203);
}

// Every character number of JIS X 0208 survives both round trips, and the
// JIS and Shift-JIS forms give the same number.
TEST(Dbcs, JisRoundTripsOverAllNumbers) {
  for (int n = 0; n <= 8835; ++n) {
    ASSERT_EQ(jis2i(i2jis(n)), n) << n;
    ASSERT_EQ(sjis2i(i2sjis(n)), n) << n;
  }
}

}  // namespace
