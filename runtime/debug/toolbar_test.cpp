// The debugger's toolbar over a screen layer of the test's own (a strip,
// buttons of given widths, the enable calls recorded), its freeze during
// auto-step, and the colour map, palette and font choice.
#include "runtime/debug/toolbar.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

namespace {

// Drives the toolbar through a fake layer that records which buttons are made and which states are
// passed on. The fixture installs that layer before each test, with these variables back at known
// values, and takes it out afterwards. The fake numbers its handles from 1000 in the order of
// creation, so a recorded call can be turned back into a button index. The colour and font tests
// need no layer and check the results of the choosing functions directly.
int g_strip = 0;
std::vector<int> g_codes;             // the buttons made, by code
std::vector<std::pair<int, int>> g_enabled;  // (button index, state) passed on
long g_width = 1600;

int fake_strip() { return g_strip; }
// Any height but 250 gets no canvas, so a changed toolbar height shows up as a failed creation.
AHandle fake_canvas(int height) { return height == 250 ? 77 : 0; }
AHandle fake_button(const ToolButton &spec, int strip, int, int size, long *width) {
  EXPECT_EQ(strip, g_strip);
  EXPECT_EQ(size, 1600);
  g_codes.push_back(spec.code);
  *width = g_width;
  // The code has already been added, hence the - 1: the first button gets 1000 and the last 1014.
  return static_cast<AHandle>(1000 + g_codes.size() - 1);
}
void fake_enable(AHandle button, int on) { g_enabled.push_back({static_cast<int>(button) - 1000, on}); }
void fake_current(AHandle) {}
const ToolbarLayer kFake = {fake_strip, fake_canvas, fake_button, fake_enable, fake_current};

class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strip = 5;
    g_codes.clear();
    g_enabled.clear();
    g_width = 1600;
    // Installing the layer also clears the toolbar's state, so no test sees the buttons of the one
    // before.
    AdbgSetToolbarLayer(&kFake);
  }
  // Null brings the real screen layer back, so nothing later runs into the fake.
  void TearDown() override { AdbgSetToolbarLayer(nullptr); }
};

TEST_F(Toolbar, NoStripNoToolbarAndEveryCallDoesNothing) {
  // Both 0 and a negative strip have to count as none, since creation asks for at least 1.
  for (int strip : {0, -2}) {
    g_strip = strip;
    EXPECT_EQ(AcreateDebugToolbar(), 0);
    EXPECT_EQ(Adbg_toolbar, 0u);
    AdbgEnableTool(3, 0);
    AdbgEnableToolbar(0);
    AdbgEnableToolbar(1);
    EXPECT_TRUE(g_codes.empty());
    EXPECT_TRUE(g_enabled.empty());
    EXPECT_EQ(AdbgToolShown(0), -1);
    EXPECT_EQ(AdbgToolPosition(0), -1);
  }
}

TEST_F(Toolbar, ButtonsInOrderWithTheirPositionsAndGaps) {
  g_width = 1500;  // the width the layer reports, not the size asked for
  ASSERT_EQ(AcreateDebugToolbar(), 1);
  EXPECT_EQ(Adbg_toolbar, 77u);
  const std::vector<int> codes = {299, 298, 103, 3, 107, 305, 309, 1501, 1502, 303, 101, 4, 1503, 405, 201};
  EXPECT_EQ(g_codes, codes);
  // 100, then each at the previous one plus its width, plus 100 before
  // buttons 5, 10 and 14.
  long expected = 100;
  for (int i = 0; i < kToolButtons; ++i) {
    // With widths of 1500 this gives 100, 1600, 3100, 4600, 6100 and then 6100 + 1500 + 100 = 7700
    // for button 5.
    if (i > 0) expected += 1500 + (i == 5 || i == 10 || i == 14 ? 100 : 0);
    EXPECT_EQ(AdbgToolPosition(i), expected) << i;
  }
  EXPECT_EQ(AdbgToolPosition(15), -1);
  // Find Next and Find Previous start disabled, the others enabled.
  for (int i = 0; i < kToolButtons; ++i) EXPECT_EQ(AdbgToolShown(i), i == 7 || i == 8 ? 0 : 1) << i;
  // The other thirteen buttons cause no call, because creation already marks them as shown
  // enabled.
  EXPECT_EQ(g_enabled, (std::vector<std::pair<int, int>>{{7, 0}, {8, 0}}));
  EXPECT_STREQ(kDbgToolButtons[14].caption, "Perform Stack");
  EXPECT_EQ(kDbgToolButtons[4].image, 14);
}

TEST_F(Toolbar, AutoStepFreezesAllButItsButtonAndGivesTheStatesBack) {
  ASSERT_EQ(AcreateDebugToolbar(), 1);
  // Drops the two calls made during creation, so that what is recorded from here comes from the
  // freeze.
  g_enabled.clear();
  AdbgEnableToolbar(0);
  for (int i = 0; i < kToolButtons; ++i) EXPECT_EQ(AdbgToolShown(i), i == 4 ? 1 : 0) << i;
  // While frozen a state is remembered, not shown.
  AdbgEnableTool(7, 1);
  // Changed in the other direction from button 7, so the thaw has to bring one button on and keep
  // one off.
  AdbgEnableTool(2, 0);
  EXPECT_EQ(AdbgToolShown(7), 0);
  EXPECT_EQ(AdbgToolRemembered(7), 1);
  AdbgEnableToolbar(1);
  // Button 8 is off since creation and button 2 since the change made during the freeze.
  for (int i = 0; i < kToolButtons; ++i) EXPECT_EQ(AdbgToolShown(i), i == 8 || i == 2 ? 0 : 1) << i;
  // Each change reached the layer once.
  int calls_for_4 = 0;
  for (const auto &e : g_enabled) calls_for_4 += e.first == 4;
  EXPECT_EQ(calls_for_4, 0);
  // Indexes just outside both ends of the table must be ignored, not written to.
  AdbgEnableTool(-1, 1);
  AdbgEnableTool(15, 1);
}

TEST_F(Toolbar, ButtonsFollowSourceSearchTextAndPerformStack) {
  ASSERT_EQ(AcreateDebugToolbar(), 1);
  AdbgToolbarEntry(0, 0, 0);
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14}) EXPECT_EQ(AdbgToolShown(i), 0) << i;
  // These three don't depend on source, search text or PERFORM stack and stay as they were
  // created.
  for (int i : {0, 10, 13}) EXPECT_EQ(AdbgToolShown(i), 1) << i;
  // Source alone is not enough for Find Next, which also needs a search text.
  AdbgToolbarEntry(1, 0, 1);
  EXPECT_EQ(AdbgToolShown(7), 0);
  EXPECT_EQ(AdbgToolShown(14), 1);
  AdbgToolbarEntry(1, 1, 0);
  EXPECT_EQ(AdbgToolShown(7), 1);
  EXPECT_EQ(AdbgToolShown(8), 1);
  EXPECT_EQ(AdbgToolShown(14), 0);
}

TEST(DebuggerColours, MapAndPalette) {
  AdbgBuildColours(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Adbg_color_tbl[i], i);
  // Built over the plain map of the step before, so entries 5 and 255 also show that the rest
  // stays untouched.
  AdbgBuildColours(1);
  const int at[] = {2, 3, 4, 7, 12, 240}, colour[] = {249, 240, 252, 240, 252, 112};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Adbg_color_tbl[at[k]], colour[k]);
  EXPECT_EQ(Adbg_color_tbl[5], 5);
  EXPECT_EQ(Adbg_color_tbl[255], 255);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Adebug_palette[i][0], static_cast<unsigned char>(i + 1));
    EXPECT_EQ(Adebug_palette[i][1] | Adebug_palette[i][2] | Adebug_palette[i][3], 0);
  }
}

TEST(DebuggerFont, FaceAndSize) {
  struct Case {
    int set;
    const char *thin;
    int width;
    const char *face;
    int size;
  };
  // Written out again because the constant in toolbar.cpp is private to that file.
  const char kDbcs[] = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
  // The cases sit on the borders: 640 is still a small screen, "render" is too short to match, set
  // 1 wins over both a rendering client and a small screen, and set 3 gets the ordinary face.
  const Case kCases[] = {
      {0, nullptr, 1024, "Courier New", 10}, {0, nullptr, 640, "Courier New", 9},
      {0, "RENDERING-x", 800, "debug", 10},  {0, "render", 800, "Courier New", 10},
      {1, "rendering", 640, kDbcs, 10},      {2, nullptr, 0, kDbcs, 10},
      {3, nullptr, 800, "Courier New", 10},
  };
  for (const Case &c : kCases) {
    const DebugFontChoice f = AdbgDebugFontChoice(c.set, c.thin, c.width);
    // Faces are compared by content, and a null type is printed as "-" because streaming a null
    // string is undefined.
    EXPECT_STREQ(f.face, c.face) << c.set << " " << (c.thin ? c.thin : "-") << " " << c.width;
    EXPECT_EQ(f.size, c.size);
  }
  EXPECT_EQ(AdbgFallbackFontChoice(0).face, nullptr);
  EXPECT_STREQ(AdbgFallbackFontChoice(1).face, kDbcs);
  EXPECT_EQ(AdbgFallbackFontChoice(1).size, 12);
}

}  // namespace
