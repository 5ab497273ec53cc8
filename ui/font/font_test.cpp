// Fonts, layouts, bitmaps and palettes on a character terminal: the
// standard fonts and their slots, the resizing layout's arithmetic, the
// layout handles and the bitmap results without bitmaps.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/hosttype.h"
#include "ui/internal/canvas.h"
#include "ui/internal/font.h"
#include "ui/internal/testterminal.h"
#include "zakterm/font.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

// Exercises fonts, layouts, bitmaps and palettes through their public calls on a test terminal of
// 24 lines by 80 columns with the description below. The fixture starts the screen manager before
// each of its tests and stops it afterwards, while the resizing arithmetic is tested without it.
// Settings, host flags and handle classes are global, so a test that changes them either puts them
// back or, where the handle tables must be torn down, runs in a child process. There, failures are
// counted and reported as the exit code.
const char kDescription[] = "t-font|font test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

// Each test gets a freshly opened terminal and a started screen manager.
class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure in open ends SetUp here, so w_init never runs without a terminal.
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-font", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
  }
  void TearDown() override {
    // Google Test calls TearDown even after a failed SetUp, so w_exit has to depend on whether the
    // start succeeded.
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
  // The slots are 0 to 5, so 6 and -1 are the nearest indexes outside on either side.
  EXPECT_EQ(standard(6), 0u);
  EXPECT_EQ(standard(-1), 0u);
  const AHandle f = standard(0);
  // The refusal comes from the slot table: the same call on a created font returns 1.
  EXPECT_EQ(w_font(FONT_DESTROY, f, nullptr), 0);
  EXPECT_EQ(standard(0), f);
  WFONT_SIZES sizes = {};
  EXPECT_EQ(w_font(FONT_GET_SIZES, f, &sizes), 0);
  EXPECT_EQ(sizes.height, 1);
  EXPECT_EQ(sizes.width, 1);
}

TEST_F(Graphics, DefaultFontKeywordSharesItsSlot) {
  ACSetValueShort("DEFAULT_FONT", 0, 2);
  // Empties the slots and ends the class, so that Winit_font builds them anew under the new
  // setting. Setting 2 counts from 1 and means slot 1.
  Wexit_font();
  Winit_font();
  EXPECT_NE(standard(1), 0u);
  EXPECT_EQ(standard(5), standard(1));
  // Back to 0, which names no slot, so the last slot gets its own font at the next start.
  ACSetValueShort("DEFAULT_FONT", 0, 0);
}

TEST_F(Graphics, CreatedFontsMeasureOneCellPerCharacter) {
  THIN_FONT_DESC d = {};
  const AHandle f = static_cast<AHandle>(w_font(FONT_CREATE, 0, &d));
  ASSERT_NE(f, 0u);
  d.text = "ab";
  d.text_length = 2;
  EXPECT_EQ(w_font(FONT_GET_TEXTSIZE, f, &d), 1);
  // Two characters at 100 each, as widths are counted in hundredths of a cell.
  EXPECT_EQ(d.sizes[0], 200);
  EXPECT_EQ(d.sizes[2], 2);
  EXPECT_EQ(d.small_sizes[2], 1);
  EXPECT_EQ(w_font(FONT_DESTROY, f, nullptr), 1);
  EXPECT_EQ(w_font(FONT_GET_TEXTSIZE, f, &d), 0);  // no longer a font
}

TEST_F(Graphics, LayoutHandles) {
  // Kind 2 is refused, while the same call with kind 0 gives a handle.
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

TEST_F(Graphics, AttachingTheResizingLayoutMarksItsCanvas) {
  // The main canvas has to exist before it can be asked for and its record checked.
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  const AHandle main = static_cast<AHandle>(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr));
  CANVAS *c = Wcanvas_record(main);
  ASSERT_NE(c, nullptr);
  // Kind 1 can be attached like any other but leaves the canvas unmarked; kind 0 is the resizing
  // layout and sets the flag.
  WLAYOUT_PARAMS p = {1, main, 0};
  const AHandle idle = static_cast<AHandle>(w_layout(LAYOUT_CLONE_STANDARD, 0, &p));
  EXPECT_EQ(w_layout(LAYOUT_ATTACH, idle, &p), 1);
  EXPECT_FALSE(c->more_state & kCanvasLayoutManaged) << "a layout that does nothing manages nothing";
  p.kind = 0;
  const AHandle resizing = static_cast<AHandle>(w_layout(LAYOUT_CLONE_STANDARD, 0, &p));
  EXPECT_EQ(w_layout(LAYOUT_ATTACH, resizing, &p), 1);
  EXPECT_TRUE(c->more_state & kCanvasLayoutManaged);
  // Returns 1 now that a canvas is attached; LayoutHandles gets 0 for the same call on a layout
  // without one.
  EXPECT_EQ(w_layout(LAYOUT_DO_LAYOUT, resizing, nullptr), 1);
  w_layout(LAYOUT_DESTROY, resizing, nullptr);
  w_layout(LAYOUT_DESTROY, idle, nullptr);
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
  // With 16 pixels to a line, 32 pixels make 200 hundredths: 500 becomes 700. One pixel is 6.25
  // hundredths and counts as 7. Going up 32 pixels gives 301, not 300, which agrees with adding 15
  // before a truncating division: -3185 / 16 is -199. With 8 pixels to a column, 16 pixels across
  // add 200 to the width. Unit flag 2 adds the pixels to the line unconverted, 500 + 32.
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
    // Base and current values start out equal, so a case that is to stay must come back with
    // exactly these numbers.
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
  // Two lines more would make the height 300, twice this maximum.
  held.max_height = 150;
  Wlayout_resize_place(&held, 32, 0, 16, 8);
  EXPECT_EQ(held.height, 150) << "held at the maximum";
}

TEST_F(Graphics, BitmapsWithoutBitmaps) {
  THIN_BITMAP_REC r = {};
  // A writable array, because the record's file member is a plain char pointer.
  char name[] = "picture.bmp";
  r.file = name;
  EXPECT_EQ(w_bitmap(WBITMAP_LOAD, 0, &r), 0);
  EXPECT_EQ(r.bitmap, 0u);
  EXPECT_EQ(w_bitmap(WBITMAP_DISPLAY, 0, &r), 0);
  // A number that belongs to no bitmap: showing or destroying it gives -3, unlike the 0 for a
  // record whose bitmap is 0.
  r.bitmap = 12345;
  EXPECT_EQ(w_bitmap(WBITMAP_SHOW, 0, &r), -3);
  EXPECT_EQ(w_bitmap(WBITMAP_DESTROY, 0, &r), -3);
  char remote[] = "@[DISPLAY]:shot.bmp";
  r.file = remote;
  EXPECT_EQ(w_bitmap(WBITMAP_CAPTURE_IMAGE, 0, &r), 0);
  // The display prefix is taken off the name in the record even though the capture itself returns
  // 0.
  EXPECT_STREQ(r.file, "shot.bmp");
  EXPECT_EQ(w_bitmap(77, 0, &r), 0);
  EXPECT_EQ(w_palette(WPALETTE_NUM_COLORS, nullptr) > 0, true);
  EXPECT_EQ(w_palette(9, nullptr), 0);
  THIN_OPENSAVE o = {};
  EXPECT_EQ(w_opensave(OPENSAVE_OPEN_BOX, &o), 0);
}


// Fonts reported through the Athindisp_init_font procedure, in the order they were told.
std::vector<AHandle> g_told;
void note_font(AHandle h) { g_told.push_back(h); }
// The answer of fake_bitmap, changed during the test to play a display host that refuses a load.
int g_bitmap_result = 1;
int fake_bitmap(int, void *, void *) { return g_bitmap_result; }
int fake_palette2(int, AHandle, void *) { return 1; }

// The display host's side of a thin client makes its handles under the
// application host's numbers, and tells its display of every font. The
// handle tables take numbers of the caller's only when made on a display
// host, so this runs in a child process that makes them anew.
int g_wrong = 0;
// Stands in for the EXPECT macros, whose failures in the child would not be recorded in the
// parent's test result.
void expect_in_child(bool good, const char *what) {
  if (!good) {
    fprintf(stderr, "wrong: %s\n", what);
    ++g_wrong;
  }
}

// The order matters: the old classes go first, then the host type is set, and only then do the
// Winit calls declare classes and so make new tables.
void aliases_in_a_display_host() {
  w_exit(0);
  for (int t = 1; t < 4096; ++t) H_undeclare(t);  // the last type takes the tables with it
  *Aui_w_class_bitmap() = 0;
  Aset_host_type(0, A_HOST_DISPLAY);
  *Aui_w_display_host() = 1;
  // Registered before Winit_font, which reports the standard fonts while it makes them.
  AUIRegisterProcedure("Athindisp_init_font", reinterpret_cast<void *>(note_font));
  Winit_font();
  Winit_palette();
  Winit_layout();
  expect_in_child(g_told.size() == 6, "each standard font is told");
  // Emptied so that the later comparison sees just the created font. It also shows that the
  // refused second create was not reported.
  g_told.clear();
  THIN_FONT_DESC d = {};
  expect_in_child(w_font(FONT_CREATE, 70001, &d) == 70001, "a font under the number given");
  expect_in_child(w_font(FONT_CREATE_CLOSEST, 70001, &d) == 0, "a live number is not taken over");
  expect_in_child(g_told == std::vector<AHandle>{70001}, "the new font is told");
  expect_in_child(w_font(FONT_DESTROY, 70001, nullptr) == 1, "the font goes");
  WLAYOUT_PARAMS p = {1, 0, 0};
  expect_in_child(w_layout(LAYOUT_CLONE_STANDARD, 70002, &p) == 70002, "a layout under the number given");
  expect_in_child(w_layout(LAYOUT_DESTROY, 70002, nullptr) == 1, "the layout goes");
  // Palettes and bitmaps: their work here is the fakes'.
  *Aui_w_application_host() = 1;
  // With the application host flag set, palette and bitmap work goes through these pointers, so
  // they must be filled before the first such call.
  Athinapp_w_bitmapFunc = reinterpret_cast<void *>(fake_bitmap);
  Athinapp_w_palette2Func = reinterpret_cast<void *>(fake_palette2);
  expect_in_child(w_palette2(PALETTE_CREATE, 70003, nullptr) == 70003, "a palette under the number given");
  expect_in_child(w_palette2(PALETTE_DESTROY, 70003, nullptr) == 1, "the palette goes");
  THIN_BITMAP_REC r = {};
  expect_in_child(w_bitmap(WBITMAP_LOAD, 70004, &r) == 1 && r.bitmap == 70004, "a bitmap under the number given");
  expect_in_child(w_bitmap(WBITMAP_LOAD, 70004, &r) == -2, "a live bitmap number makes nothing");
  // The bitmap to destroy is taken from the record, where the load left its number; the handle
  // argument is 0.
  expect_in_child(w_bitmap(WBITMAP_DESTROY, 0, &r) == 1, "the bitmap goes");
  g_bitmap_result = -1;
  expect_in_child(w_bitmap(WBITMAP_RESOURCE, 70004, &r) == -1, "a refused load");
  g_bitmap_result = 1;
  expect_in_child(w_bitmap(WBITMAP_LOAD, 70004, &r) == 1, "the refused load freed the number again");
  // Leaves at once, without returning to the fixture's TearDown or running exit handlers. The exit
  // code is the number of failed checks, so 0 means success.
  _exit(g_wrong);
}

TEST_F(Graphics, HandlesUnderTheCallersNumbers) {
  // The child has its own copy of the process, so the tables torn down there stay intact for the
  // tests that follow.
  EXPECT_EXIT(aliases_in_a_display_host(), ::testing::ExitedWithCode(0), "");
}

// On an application host a font's sizes are those the display host
// reported for it: its first number (kept as the second metric) is the
// height, its second the width; lines are half a height apart.
TEST_F(Graphics, SizesOfAFontOnAnApplicationHost) {
  const AHandle f = standard(3);
  ASSERT_NE(f, 0u);
  const unsigned char metrics[] = {0, 0, 0, 0,  0, 0, 0, 16,  0, 0, 0, 8,  0, 0, 0, 3,
                                   0, 0, 0, 4,  0, 0, 0, 5,  2};
  unsigned char message[sizeof metrics];
  memcpy(message, metrics, sizeof metrics);
  // The first four bytes carry the font's handle, high byte first, and are filled in here because
  // the number is known only at run time.
  message[0] = static_cast<unsigned char>(f >> 24), message[1] = static_cast<unsigned char>(f >> 16);
  message[2] = static_cast<unsigned char>(f >> 8), message[3] = static_cast<unsigned char>(f);
  Athinapp_init_font(message, sizeof message);
  *Aui_w_application_host() = 1;
  // The thin client's settings are defined only on an application host.
  static const ACVarDef kSeparation[] = {{"CELL_SEPARATION", AC_SHORT, -1, nullptr, 0, nullptr, 0}};
  ACDefineVariables(kSeparation, 1, 0);
  struct Case {
    short separation_setting, separation;
  };
  // A negative setting is replaced by 3, while 2 is passed on as it is.
  const Case kCases[] = {{-1, 3}, {2, 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.separation_setting);
    ACSetValueShort("CELL_SEPARATION", 0, c.separation_setting);
    WFONT_SIZES s = {};
    EXPECT_EQ(w_font(FONT_GET_SIZES, f, &s), 0);
    EXPECT_EQ(s.height, 16);  // the display host's first number
    EXPECT_EQ(s.width, 8);
    // Half of 16 is 8, so the line height is 24.
    EXPECT_EQ(s.line_height, 16 + 8);
    EXPECT_EQ(s.separation, c.separation);
  }
  // Takes the definition out again, so that the setting exists only for the length of this test.
  ACUndefineVariables(kSeparation, 1, 0);
  *Aui_w_application_host() = 0;
}

}  // namespace
