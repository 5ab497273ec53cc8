// Fonts, layouts, bitmaps and palettes on a character terminal: the
// standard fonts and their slots, the resizing layout's arithmetic, the
// layout handles and the bitmap results without bitmaps.
#include <gtest/gtest.h>

#include <string.h>

#include "kelmo/config.h"
#include "ui/internal/font.h"
#include "ui/internal/testterminal.h"
#include "zakterm/font.h"
#include "zakterm/scrinit.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-font|font test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-font", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  static AHandle standard(int index) {
    WFONT_INDEX i = {index};
    return static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &i));
  }
  TestTerminal terminal_;
};

TEST_F(Graphics, StandardFontsStayAndOnlySixSlotsExist) {
  for (int i = 0; i < 6; ++i) EXPECT_NE(standard(i), 0u) << i;
  EXPECT_EQ(standard(6), 0u);
  EXPECT_EQ(standard(-1), 0u);
  const AHandle f = standard(0);
  EXPECT_EQ(w_font(FONT_DESTROY, f, nullptr), 0);
  EXPECT_EQ(standard(0), f);
  WFONT_SIZES sizes = {};
  EXPECT_EQ(w_font(FONT_GET_SIZES, f, &sizes), 0);
  EXPECT_EQ(sizes.height, 1);
  EXPECT_EQ(sizes.width, 1);
}

TEST_F(Graphics, DefaultFontKeywordSharesItsSlot) {
  ACSetValueShort("DEFAULT_FONT", 0, 2);
  Wexit_font();
  Winit_font();
  EXPECT_NE(standard(1), 0u);
  EXPECT_EQ(standard(5), standard(1));
  ACSetValueShort("DEFAULT_FONT", 0, 0);
}

TEST_F(Graphics, CreatedFontsMeasureOneCellPerCharacter) {
  THIN_FONT_DESC d = {};
  const AHandle f = static_cast<AHandle>(w_font(FONT_CREATE, 0, &d));
  ASSERT_NE(f, 0u);
  d.text = "ab";
  d.text_length = 2;
  EXPECT_EQ(w_font(FONT_GET_TEXTSIZE, f, &d), 1);
  EXPECT_EQ(d.sizes[0], 200);
  EXPECT_EQ(d.sizes[2], 2);
  EXPECT_EQ(d.small_sizes[2], 1);
  EXPECT_EQ(w_font(FONT_DESTROY, f, nullptr), 1);
  EXPECT_EQ(w_font(FONT_GET_TEXTSIZE, f, &d), 0);  // no longer a font
}

TEST_F(Graphics, LayoutHandles) {
  WLAYOUT_PARAMS p = {2, 0, 0};
  EXPECT_EQ(w_layout(LAYOUT_CLONE_STANDARD, 0, &p), 0);
  p.kind = 0;
  const AHandle l = static_cast<AHandle>(w_layout(LAYOUT_CLONE_STANDARD, 0, &p));
  ASSERT_NE(l, 0u);
  EXPECT_EQ(w_layout(LAYOUT_CREATE, 0, &p), 0);
  EXPECT_EQ(w_layout(LAYOUT_DO_LAYOUT, l, nullptr), 0);  // not attached
  EXPECT_EQ(w_layout(LAYOUT_CONTROL, l, &p), 0);
  EXPECT_EQ(w_layout(LAYOUT_DESTROY, l, nullptr), 1);
  EXPECT_EQ(w_layout(LAYOUT_DESTROY, l, nullptr), 0);  // gone
}

TEST(ResizingLayout, PlacesControls) {
  // Cells of 16 x 8 pixels; positions in hundredths of a cell.
  struct Case {
    const char *what;
    int flags, units;
    int64_t dy, dx;
    int64_t line, column, width, height;
    bool changed;
  };
  const Case kCases[] = {
      {"moved down by 32 pixels: two lines", 2, 0, 32, 0, 700, 1000, 400, 100, true},
      {"a part of a cell rounds up", 2, 0, 1, 0, 507, 1000, 400, 100, true},
      {"shorter without flag 4: stays", 2, 0, -32, 0, 500, 1000, 400, 100, false},
      {"shorter with flag 4: moves up (truncated)", 2 | 4, 0, -32, 0, 301, 1000, 400, 100, true},
      {"line in pixels", 2, 2, 32, 0, 532, 1000, 400, 100, true},
      {"stretched across", 16, 0, 0, 16, 500, 1000, 600, 100, true},
      {"narrower without flag 64: stays", 16, 0, 0, -16, 500, 1000, 400, 100, false},
      {"moved across", 32, 0, 0, 8, 500, 1100, 400, 100, true},
      {"stretched down", 1, 0, 16, 0, 500, 1000, 400, 200, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    WLAYOUT_PLACE p = {};
    p.layout_flags = c.flags;
    p.unit_flags = c.units;
    p.base_line = p.line = 500;
    p.base_column = p.column = 1000;
    p.base_width = p.width = 400;
    p.base_height = p.height = 100;
    EXPECT_EQ(Wlayout_resize_place(&p, c.dy, c.dx, 16, 8), c.changed);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.column, c.column);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
  WLAYOUT_PLACE up = {};
  up.layout_flags = 2 | 4;
  up.base_line = up.line = 100;
  Wlayout_resize_place(&up, -64, 0, 16, 8);
  EXPECT_EQ(up.line, 0) << "a line never goes below 0";
  WLAYOUT_PLACE held = {};
  held.layout_flags = 1;
  held.base_height = held.height = 100;
  held.max_height = 150;
  Wlayout_resize_place(&held, 32, 0, 16, 8);
  EXPECT_EQ(held.height, 150) << "held at the maximum";
}

TEST_F(Graphics, BitmapsWithoutBitmaps) {
  THIN_BITMAP_REC r = {};
  char name[] = "picture.bmp";
  r.file = name;
  EXPECT_EQ(w_bitmap(WBITMAP_LOAD, 0, &r), 0);
  EXPECT_EQ(r.bitmap, 0u);
  EXPECT_EQ(w_bitmap(WBITMAP_DISPLAY, 0, &r), 0);
  r.bitmap = 12345;
  EXPECT_EQ(w_bitmap(WBITMAP_SHOW, 0, &r), -3);
  EXPECT_EQ(w_bitmap(WBITMAP_DESTROY, 0, &r), -3);
  char remote[] = "@[DISPLAY]:shot.bmp";
  r.file = remote;
  EXPECT_EQ(w_bitmap(WBITMAP_CAPTURE_IMAGE, 0, &r), 0);
  EXPECT_STREQ(r.file, "shot.bmp");
  EXPECT_EQ(w_bitmap(77, 0, &r), 0);
  EXPECT_EQ(w_palette(WPALETTE_NUM_COLORS, nullptr) > 0, true);
  EXPECT_EQ(w_palette(9, nullptr), 0);
  THIN_OPENSAVE o = {};
  EXPECT_EQ(w_opensave(OPENSAVE_OPEN_BOX, &o), 0);
}

}  // namespace
