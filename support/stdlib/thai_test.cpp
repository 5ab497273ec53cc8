// Tests of the Thai cell rules.
#include "kelmo/thai.h"

#include <gtest/gtest.h>

namespace {

// Class membership at every range boundary of the TIS-620 classes.
TEST(Thai, ByteClasses) {
  struct Case {
    int byte;
    int high, middle, low, low2;
  };
  const Case kCases[] = {
      {0x1F, 0, 0, 0, 0}, {0x20, 1, 0, 0, 0}, {0x7E, 1, 0, 0, 0}, {0x7F, 0, 0, 0, 0},
      {0xA0, 0, 0, 0, 0}, {0xA1, 1, 0, 0, 0}, {0xD0, 1, 0, 0, 0}, {0xD1, 0, 1, 0, 1},
      {0xD2, 1, 0, 0, 0}, {0xD3, 0, 0, 0, 0}, {0xD4, 0, 1, 0, 1}, {0xDA, 0, 1, 0, 1},
      {0xDB, 0, 0, 0, 0}, {0xDF, 0, 0, 0, 0}, {0xE0, 1, 0, 0, 0}, {0xE6, 1, 0, 0, 0},
      {0xE7, 0, 0, 0, 1}, {0xE8, 0, 0, 1, 1}, {0xEC, 0, 0, 1, 1}, {0xED, 0, 0, 0, 1},
      {0xEE, 0, 0, 0, 1}, {0xEF, 0, 0, 0, 0}, {0x00, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << c.byte);
    EXPECT_EQ(thai_high(c.byte), c.high);
    EXPECT_EQ(thai_middle(c.byte), c.middle);
    EXPECT_EQ(thai_low(c.byte), c.low);
    EXPECT_EQ(thai_low2(c.byte), c.low2);
    EXPECT_EQ(thai_low2(static_cast<signed char>(c.byte)), c.low2);
  }
}

TEST(Thai, BytesToColumns) {
  struct Case {
    const char *text;
    int length;
    int columns;
  };
  const Case kCases[] = {
      {"\xA1\xD4\xE8", 3, 1},  // consonant, vowel above, tone mark
      {"\xA1\xD4\xE8", 2, 1},  // the first two form a two-byte cell
      {"\xA1\xD4\xE8", 1, 1},
      {"\xA1\xD4\xE8", 0, 0},
      {"\xA1\xD4\xE8", -4, 0},
      {"\xA1\xE8\xE8", 3, 2},  // a second tone mark starts a cell
      {"\xA1\xD3", 2, 2},      // SARA AM takes its own cell
      {"A\xE9" "B", 3, 2},     // ASCII base with a mark
      {"\xD4\xE8", 2, 2},      // a vowel mark does not start a cell
      {"\xA1\xD4\xD4", 3, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "length " << c.length << " text " << ::testing::PrintToString(c.text));
    EXPECT_EQ(thai_bytes2columns(c.text, c.length), c.columns);
  }
}

TEST(Thai, ColumnsToBytes) {
  const char text[] = "\xA1\xD4\xE8" "A";
  EXPECT_EQ(thai_columns2bytes(text, 2), 4);
  EXPECT_EQ(thai_columns2bytes(text, 1), 3);
  EXPECT_EQ(thai_columns2bytes(text, 0), 0);
  EXPECT_EQ(thai_columns2bytes(text, -1), 0);
  EXPECT_EQ(thai_columns2bytes("\xA1\xE8\xA1", 2), 3);
  // A mark before the terminator never takes the terminator into its cell.
  EXPECT_EQ(thai_columns2bytes("\xA1\xD4", 1), 2);
}

// Columns and bytes agree both ways on a text mixing all cell sizes.
TEST(Thai, ColumnsAndBytesAgree) {
  const char text[] = "\xA1\xD4\xE8" "A" "\xA1\xE8" "\xD3" "\xA1\xD1\xE9" "x";
  const int length = sizeof text - 1;
  const int columns = thai_bytes2columns(text, length);
  EXPECT_EQ(columns, 6);
  EXPECT_EQ(thai_columns2bytes(text, columns), length);
  for (int c = 0; c <= columns; ++c)
    EXPECT_EQ(thai_bytes2columns(text, thai_columns2bytes(text, c)), c) << c;
}

TEST(Thai, AdjustX) {
  const unsigned int cells[] = {0x41, 0xA1D4, 0xA1D4E8, 0xFF, 0xFE, 0x100, 0xFFFF, 0x10000};
  EXPECT_EQ(thai_adjust_x(cells, 3), 6);
  EXPECT_EQ(thai_adjust_x(cells, 4), 6);  // 255 holds nothing
  EXPECT_EQ(thai_adjust_x(cells, 8), 6 + 1 + 2 + 2 + 3);
  EXPECT_EQ(thai_adjust_x(cells, 0), 0);
}

TEST(Thai, Illegal) {
  struct Case {
    unsigned previous;
    int byte;
    int illegal;
  };
  const Case kCases[] = {
      {0xA1D4, 0xD3, 1}, {0xA1D4E8, 0xD3, 1}, {0xA1, 0xD3, 0}, {0xD4, 0xD3, 1},
      {0xE8, 0xD3, 1},   {0x41, 0xD3, 0},     {0xA1D4, 0xE8, 0}, {0xD4, 0xD4, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.previous << " " << c.byte);
    EXPECT_EQ(thai_illegal(c.previous, c.byte), c.illegal);
  }
}

TEST(Thai, IncrementCursor) {
  struct Case {
    unsigned previous;
    int byte;
    int moves;
  };
  const Case kCases[] = {
      {0xA1, 0xE8, 0},      // a tone mark joins a consonant
      {0xA1D4, 0xE8, 0},    // and goes on top of a vowel mark
      {0xA1D4, 0xD4, 1},    // two vowels cannot stack
      {0x41, 0xD3, 1},      // SARA AM
      {0xA1, 0xD3, 1},
      {0xA1, 0xD4, 0},      // a vowel mark joins a consonant
      {0xA1, 0xA1, 1},      // a consonant starts a column
      {0xD4, 0xE8, 0},      // a single vowel mark takes a tone mark
      {0xE8, 0xE8, 1},      // a lone tone mark takes nothing
      {0xA1E8, 0xE8, 1},    // two-byte cell ending in a tone mark
      {0xA1D4E8, 0xE9, 1},  // a full cell
      {0xA1D4E8, 0xD4, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.previous << " " << c.byte);
    EXPECT_EQ(thai_increment_cursor(c.previous, c.byte), c.moves);
  }
}

}  // namespace
