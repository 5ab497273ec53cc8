// The grid model on its own: cells, column layout and types, paging,
// searching and attributes, over a property array of the test's own.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "zakterm/grid.h"

namespace {

// A grid model with its property words and tables.
struct Grid {
  std::vector<int64_t> words = std::vector<int64_t>(64, 0);
  std::vector<int16_t> positions = std::vector<int16_t>(100, 0);
  std::vector<int64_t> types = std::vector<int64_t>(100, 0);
  WGRID g{};
  Grid() { g.properties = words.data(); }
  ~Grid() { WgridDestroyData(&g); }
  void columns(std::initializer_list<int> list) {
    int i = 0;
    for (int p : list) positions[i++] = static_cast<int16_t>(p);
    words[6] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(positions.data()));
    g.flags |= WGRID_RECOUNT;
  }
  std::string cell(int row, int column, int size = 64) {
    std::vector<char> b(static_cast<size_t>(size) + 8, '#');
    WgridGetCell(&g, row, column, b.data(), size);
    return b.data();
  }
  void current(int row, int column) {
    words[11] = row + 1;
    words[12] = column + 1;
  }
};

TEST(GridModel, DataTypes) {
  struct Case {
    const char *text;
    int type, length;
  };
  const Case kCases[] = {
      {"  9(5)", 7, 5}, {"X", 1, 0}, {"D(-1)", 8, 32767}, {"i( 12)", 5, 12}, {"Z", 4, 0},
      {"e(99999)", 9, 32767}, {"", 1, 0}, {"p (3)", 6, 3},
  };
  Grid grid;
  int column = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WgridEncodeDataType(c.text), int64_t{c.type} * 65536 + c.length);
    grid.types[column++] = WgridEncodeDataType(c.text);
  }
  grid.words[28] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(grid.types.data()));
  int length = -1;
  EXPECT_EQ(WgridGetDataType(&grid.g, 0, &length), 7);
  EXPECT_EQ(length, 5);
  // Columns without a code are type 1 of length 0.
  EXPECT_EQ(WgridGetDataType(&grid.g, 50, &length), 1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(WgridLegalCharacters(1), nullptr);
  EXPECT_STREQ(WgridLegalCharacters(6), " 0123456789");
  EXPECT_STREQ(WgridLegalCharacters(8), " 0123456789-/");
}

TEST(GridModel, ColumnPositionsOverPhysicalRows) {
  Grid grid;
  EXPECT_EQ(WgridNumCols(&grid.g), 1);  // no table: one column
  grid.columns({1, 10, 1, 20});
  EXPECT_EQ(WgridNumCols(&grid.g), 4);
  EXPECT_EQ(WgridRowsPerRec(&grid.g), 2);
  const int kRows[] = {0, 0, 1, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(WgridGetColumnRow(&grid.g, c), kRows[c]) << c;
  EXPECT_EQ(WgridGetColumnRow(&grid.g, 4), -1);
  EXPECT_EQ(WgridGetColumnRow(&grid.g, 100), -1);
  // A wider first column moves the next position of its physical row only.
  EXPECT_EQ(WgridSetColWidth(&grid.g, 0, 0, 12), 1);
  EXPECT_EQ(grid.positions[1], 13);
  EXPECT_EQ(grid.positions[3], 20);
  EXPECT_EQ(WgridSetColWidth(&grid.g, 0, 0, 12), 0);
  EXPECT_EQ(WgridSetColWidth(&grid.g, 0, 3, 5), 0);  // the last column without style 0x8
}

TEST(GridModel, CellsOfARow) {
  Grid grid;
  grid.columns({1, 5, 9});
  EXPECT_EQ(WgridSetCell(&grid.g, 2, 2, "abcdefgh"), 1);
  EXPECT_STREQ(WgridGetRec(&grid.g, 2), "\t\tabcdefgh");
  EXPECT_EQ(grid.g.rows_used, 3);
  char b[5];
  EXPECT_EQ(WgridGetCell(&grid.g, 2, 2, b, sizeof b), 4);
  EXPECT_STREQ(b, "abcd");
  EXPECT_EQ(WgridSetCell(&grid.g, 2, 0, "x"), 1);
  EXPECT_EQ(WgridSetCell(&grid.g, 2, 2, "y"), 1);
  EXPECT_STREQ(WgridGetRec(&grid.g, 2), "x\t\ty");
  EXPECT_EQ(WgridGetCellSize(&grid.g, 2, 0), 1);
  EXPECT_EQ(WgridSetCell(&grid.g, 0, 3, "beyond"), 0);
  EXPECT_EQ(grid.cell(7, 0), "");
  EXPECT_EQ(WgridGetRec(&grid.g, 7), nullptr);
  EXPECT_EQ(WgridLastRow(&grid.g), 3);
  // Inserting at property 4 moves the later rows down.
  grid.words[4] = 1;
  EXPECT_EQ(WgridAddRec(&grid.g, "first"), 1);
  EXPECT_EQ(grid.words[4], 0);
  EXPECT_STREQ(WgridGetRec(&grid.g, 0), "first");
  EXPECT_STREQ(WgridGetRec(&grid.g, 3), "x\t\ty");
  EXPECT_EQ(WgridDeleteRec(&grid.g, 0), 1);
  EXPECT_STREQ(WgridGetRec(&grid.g, 2), "x\t\ty");
  EXPECT_EQ(WgridDeleteRec(&grid.g, 9), 0);
}

TEST(GridModel, AppendingToAFullPageDropsTheFirstDataRow) {
  Grid grid;
  WgridSetPaging(&grid.g, 1, 10);
  for (int i = 0; i < 10; ++i) {
    std::string rec = "r";
    rec += std::to_string(i);
    ASSERT_EQ(WgridAddRec(&grid.g, rec.c_str()), 1);
  }
  EXPECT_EQ(WgridAddRec(&grid.g, "new"), 1);
  EXPECT_EQ(grid.g.rows_used, 10);
  EXPECT_STREQ(WgridGetRec(&grid.g, 0), "r1");
  EXPECT_STREQ(WgridGetRec(&grid.g, 9), "new");
  EXPECT_EQ(grid.words[39], 10);
  // A heading row stays; the first data row after it goes.
  WgridSetStyle(&grid.g, 0x10);
  EXPECT_EQ(WgridAddRec(&grid.g, "newer"), 1);
  EXPECT_STREQ(WgridGetRec(&grid.g, 0), "r1");
  EXPECT_STREQ(WgridGetRec(&grid.g, 1), "r3");
  EXPECT_STREQ(WgridGetRec(&grid.g, 9), "newer");
  WgridSetPageSize(&grid.g, 4);
  EXPECT_EQ(grid.g.rows_used, 4);
  grid.words[39] = 0x7fff0001;  // read forward from the end
  EXPECT_EQ(WgridPagedReadDistance(&grid.g, 1), 4);
  EXPECT_EQ(WgridPagedReadDistance(&grid.g, 0), 0);
  grid.words[39] = 3;
  EXPECT_EQ(WgridPagedReadDistance(&grid.g, 1), 4 - 3 + 1);
  EXPECT_EQ(WgridPagedReadDistance(&grid.g, 0), 3 - 0 - 1);
  WgridClearAll(&grid.g, 1);
  EXPECT_EQ(grid.g.rows_used, 1);
  EXPECT_EQ(grid.words[39], 0x7fff0003);
  EXPECT_EQ(WgridPagedReadDistance(&grid.g, 1), 0);
}

TEST(GridModel, SearchOptionsAndSearch) {
  Grid grid;
  grid.columns({1, 5});
  const char *kRows[] = {"Head\tHead", "apple\tpear", "plum\tApple pie", "fig\tpear"};
  for (const char *r : kRows) WgridAddRec(&grid.g, r);
  WgridSetStyle(&grid.g, 0x10);  // the first row is a heading
  char options[13] = {};
  CONTROL_PROP p{};
  p.code = 4107;
  p.text = const_cast<char *>("000000000002");
  p.text_length = 12;
  WgridSetProp(&grid.g, &p);
  EXPECT_EQ(WgridGetSearchOptions(&grid.g, options), 12);
  EXPECT_STREQ(options, "000000000002");
  // Seven characters: every option but the search column.
  p.text = const_cast<char *>("0111011");
  p.text_length = 7;
  WgridSetProp(&grid.g, &p);
  WgridGetSearchOptions(&grid.g, options);
  EXPECT_STREQ(options, "011101100002");

  struct Case {
    const char *options;
    const char *text;
    int from_row, from_column;
    int result, row, column;  // the cell found, 1-based
  };
  const Case kCases[] = {
      {"000000000000", "pear", 1, 0, 129, 2, 2},   // the next cell after the current one
      {"000000000000", "PEAR", 3, 1, 130, 2, 2},   // wraps past the end (case folded)
      {"001000000000", "PEAR", 1, 0, 0, 1, 0},     // case kept: none
      {"000100000000", "apple", 1, 1, 129, 3, 2},  // starts with
      {"000200000000", "apple", 1, 1, 130, 2, 1},  // equals
      {"010000000000", "fig", 3, 1, 0, 4, 2},      // no wrap
      {"100000000000", "pear", 3, 1, 129, 2, 2},   // backward
      {"000001100000", "apple", 1, 0, 1, 2, 1},    // the current cell itself, short result
      {"000000000002", "apple", 1, 0, 129, 3, 2},  // the second column only
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.text);
    p.text = const_cast<char *>(c.options);
    p.text_length = 12;
    WgridSetProp(&grid.g, &p);
    grid.current(c.from_row, c.from_column);
    EXPECT_EQ(WgridSearch(&grid.g, c.text, static_cast<int>(strlen(c.text))), c.result);
    if (c.result) {
      EXPECT_EQ(grid.words[11], c.row);
      EXPECT_EQ(grid.words[12], c.column);
    }
  }
  EXPECT_EQ(WgridSearch(&grid.g, "", 0), 0);
}

TEST(GridModel, AttributesOfACell) {
  Grid grid;
  grid.columns({1, 5, 9});
  std::vector<int64_t> column_colors(100, -1);
  std::vector<int16_t> protection(100, -1);
  grid.words[13] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(column_colors.data()));
  grid.words[43] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(protection.data()));
  CONTROL_PROP p{};
  grid.current(0, 2);
  p.number = 0x00070003;  // background 7, foreground 3
  EXPECT_EQ(WgridSetColumnColor(&grid.g, &p), 1);
  EXPECT_EQ(column_colors[2], 0x00070003);
  p.number = 2;
  EXPECT_EQ(WgridSetColumnProtection(&grid.g, &p), 1);
  grid.current(1, 2);
  p.code = 15;
  p.number = 0x5;  // the cell's own foreground only
  EXPECT_EQ(WgridSetProp(&grid.g, &p), 1);
  int fg = 0, bg = 0, inv = 0;
  WgridCellColor(&grid.g, 1, 2, -1, 0, &fg, &bg, &inv, nullptr);
  EXPECT_EQ(fg, 5);  // the cell's colour comes before the column's
  EXPECT_EQ(bg, 7);
  EXPECT_EQ(WgridCellProtection(&grid.g, 1, 2), 2);
  p.code = 45;
  p.number = 0;
  WgridSetProp(&grid.g, &p);
  EXPECT_EQ(WgridCellProtection(&grid.g, 1, 2), 0);  // the cell's own, set to 0
  p.code = 37;
  p.text = const_cast<char *>("key-17");
  p.text_length = 6;
  EXPECT_EQ(WgridSetProp(&grid.g, &p), 1);
  char hidden[4];
  EXPECT_EQ(WgridGetHidden(&grid.g, 1, 2, hidden, sizeof hidden), 4);
  EXPECT_EQ(std::string(hidden, 4), "key-");
  p.code = 18;
  p.number = 44;
  WgridSetProp(&grid.g, &p);
  EXPECT_EQ(WgridCellFont(&grid.g, 1, 2), 44);
  EXPECT_EQ(WgridCellFont(&grid.g, 1, 1), 0);
}

TEST(GridModel, CellEntryWithoutALiveControl) {
  Grid grid;
  grid.columns({1, 5});
  WgridAddRec(&grid.g, "a\tb");
  std::vector<int16_t> protection(100, -1);
  protection[1] = 1;
  grid.words[43] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(protection.data()));
  // A protected cell refuses; so does a cell of a control that is gone.
  EXPECT_EQ(WgridStartEntry(&grid.g, 0, 1, 0), 0);
  EXPECT_EQ(WgridStartEntry(&grid.g, 0, 0, 0), 0);
  // The text is stored and the result kept; the event finds no control.
  EXPECT_EQ(WgridFinishEntry(&grid.g, 0, 0, "new", 0, 0, 7), 0);
  EXPECT_STREQ(WgridGetRec(&grid.g, 0), "new\tb");
  EXPECT_EQ(grid.words[42], 7);
  // A blank entry past the rows in use and the row limit is a cancel.
  EXPECT_EQ(WgridFinishEntry(&grid.g, 5, 0, "   ", 0, 0, 3), 1);
  EXPECT_EQ(grid.g.rows_used, 1);
  EXPECT_EQ(grid.words[42], -1);
  // Msg-Begin-Drag keeps where the drag started and shows its colour.
  WgridGenerateEvent(&grid.g, 0, 16406, 0, 1);
  EXPECT_EQ(WgridIsDragColorShowing(&grid.g), 1);
  EXPECT_EQ(grid.words[33], 1);
  EXPECT_EQ(grid.words[34], 2);
  EXPECT_EQ(WgridIsDragColoredCell(&grid.g, 0, 1), 1);
  EXPECT_EQ(WgridIsDragColoredCell(&grid.g, 0, 0), 0);
}

}  // namespace
