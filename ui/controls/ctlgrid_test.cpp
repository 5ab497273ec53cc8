// The grid's property tables and column data types. A terminal cannot make
// a grid, so the tests build the grid record under a control handle the
// way the class does and go through w_control from there.
#include <gtest/gtest.h>

#include "kelmo/list.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctltest.h"
#include "zakterm/grid.h"
#include "zakterm/uivars.h"

namespace {

class Grid : public ControlScreen {
 protected:
  // A grid record with its 49 property words, on no canvas.
  static AHandle make_grid(uint64_t style = 0) {
    const unsigned size = static_cast<unsigned>(sizeof(WCONTROL)) + 50u * 8u;
    const AHandle h = HBUILDV(*Aui_w_class_control(), size, nullptr, __FILE__, __LINE__, "control", nullptr);
    WCONTROL *c = Wcontrol_record(h);
    if (!c) return 0;
    memset(c, 0, size);
    c->self = h;
    c->kind = CTL_GRID;
    c->style = style;
    c->property_words = 50;
    c->extra_offset = static_cast<uint16_t>(size);
    return h;
  }
  template <typename T>
  static const T *words(AHandle h, int code) {
    return reinterpret_cast<const T *>(static_cast<uintptr_t>(*Wctl_prop_word(Wcontrol_record(h), code)));
  }
};

TEST(GridDataTypes, Encoding) {
  // The first letter gives the type, a number in parentheses the length.
  struct Case {
    const char *text;
    int64_t type, length;
  };
  const Case kCases[] = {
      {"  9(5)", 7, 5}, {"X", 1, 0},     {"D(-1)", 8, 32767}, {"e", 9, 0}, {"i( 12)", 5, 12},
      {"L", 2, 0},      {"p(3)", 6, 3}, {"U", 3, 0},          {"z(7)", 4, 7}, {"", 1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WgridEncodeDataType(c.text), c.type * 65536 + c.length);
  }
}

TEST_F(Grid, ColumnPositionsStartAtOneAndQueueALayout) {
  const AHandle g = make_grid();
  ASSERT_NE(g, 0u);
  ASSERT_NE(WneedsResizingList, nullptr);
  EXPECT_EQ(set_prop(g, 6, 5), 1);
  const int16_t *t = words<int16_t>(g, 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 5);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(set_prop(g, 6, 12), 1);
  EXPECT_EQ(t[2], 12);
  // One entry in the list however often the columns change.
  EXPECT_EQ(WneedsResizingList->count, 1u);
  // The clear empties the table (property 6 back to 0).
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 6;
  EXPECT_EQ(w_control(CONTROL_CLEAR_PROP, g, &p), 1);
  EXPECT_EQ(words<int16_t>(g, 6), nullptr);
  // A destroyed grid's entry is dropped when the layouts are redone.
  w_control(CONTROL_DESTROY, g, nullptr);
  WperformPendingResizes();
  EXPECT_EQ(WneedsResizingList->count, 0u);
  // A grid that keeps its size is never queued.
  const AHandle fixed = make_grid(kStyleFixedHeight);
  EXPECT_EQ(set_prop(fixed, 1, 3), 1);
  EXPECT_EQ(WneedsResizingList->count, 0u);
  w_control(CONTROL_DESTROY, fixed, nullptr);
}

TEST_F(Grid, TablesFillTheirFirstEmptyEntryAndRefuseWhenFull) {
  const AHandle g = make_grid(kStyleFixedHeight);
  // Properties 1 and 10: ten 64-bit values, -1 empty; -1 frees.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(set_prop(g, 10, 100 + i), 1);
  EXPECT_EQ(set_prop(g, 10, 200), 0);
  EXPECT_EQ(words<int64_t>(g, 10)[9], 109);
  EXPECT_EQ(set_prop(g, 10, -1), 1);
  EXPECT_EQ(words<int64_t>(g, 10), nullptr);
  // Properties 8 and 9: 99 entries, -1 empty.
  for (int i = 0; i < 99; ++i) ASSERT_EQ(set_prop(g, 9, i), 1);
  EXPECT_EQ(set_prop(g, 9, 5), 0);
  // Alignments: the first letter, either case; a blank text frees.
  EXPECT_EQ(set_prop(g, 7, 0, "right"), 1);
  EXPECT_EQ(set_prop(g, 7, 0, "Centre"), 1);
  EXPECT_EQ(set_prop(g, 7, 0, "x"), 1);
  const int16_t *a = words<int16_t>(g, 7);
  EXPECT_EQ(a[0], -2);
  EXPECT_EQ(a[1], -3);
  EXPECT_EQ(a[2], -4);
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(set_prop(g, 7, 0, "   "), 1);
  EXPECT_EQ(words<int16_t>(g, 7), nullptr);
  // Column data types: encoded and appended; a text over 99 bytes refused.
  EXPECT_EQ(set_prop(g, 28, 0, "9(5)"), 1);
  EXPECT_EQ(set_prop(g, 28, 0, "X"), 1);
  EXPECT_EQ(words<int64_t>(g, 28)[0], 7 * 65536 + 5);
  EXPECT_EQ(words<int64_t>(g, 28)[1], 65536);
  const std::string long_text(100, 'D');
  EXPECT_EQ(set_prop(g, 28, 0, long_text.c_str()), 0);
  // Other properties are stored as they are.
  EXPECT_EQ(set_prop(g, 30, 77), 1);
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 30;
  EXPECT_EQ(w_control(CONTROL_GET_PROP, g, &p), 1);
  EXPECT_EQ(p.number, 77);
  // The destroy frees every table (the leak check would see one left).
  EXPECT_EQ(w_control(CONTROL_DESTROY, g, nullptr), 1);
}

TEST_F(Grid, ColumnTablesTakeTheCurrentColumn) {
  const AHandle g = make_grid(kStyleFixedHeight);
  EXPECT_EQ(set_prop(g, 12, 3), 1);
  EXPECT_EQ(set_prop(g, 13, 0x21), 1);
  EXPECT_EQ(set_prop(g, 16, 9), 1);
  EXPECT_EQ(set_prop(g, 43, 1), 1);
  const int64_t *colours = words<int64_t>(g, 13);
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours[0], -1);
  EXPECT_EQ(colours[2], 0x21);
  EXPECT_EQ(colours[99], -1);
  EXPECT_EQ(words<int32_t>(g, 16)[2], 9);
  EXPECT_EQ(words<int32_t>(g, 16)[0], 0);
  EXPECT_EQ(words<int16_t>(g, 43)[2], 1);
  EXPECT_EQ(words<int16_t>(g, 43)[1], -1);
  // -1 frees colours and protection; the font table stays and takes -1.
  EXPECT_EQ(set_prop(g, 13, -1), 1);
  EXPECT_EQ(set_prop(g, 43, -1), 1);
  EXPECT_EQ(set_prop(g, 16, -1), 1);
  EXPECT_EQ(words<int64_t>(g, 13), nullptr);
  EXPECT_EQ(words<int16_t>(g, 43), nullptr);
  ASSERT_NE(words<int32_t>(g, 16), nullptr);
  EXPECT_EQ(words<int32_t>(g, 16)[2], -1);
  // No current column: the table is made, no entry changes.
  EXPECT_EQ(set_prop(g, 12, 0), 1);
  EXPECT_EQ(set_prop(g, 13, 5), 1);
  for (int i = 0; i < kGridColumns; ++i) EXPECT_EQ(words<int64_t>(g, 13)[i], -1);
  w_control(CONTROL_DESTROY, g, nullptr);
}

}  // namespace
