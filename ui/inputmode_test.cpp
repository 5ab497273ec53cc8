// The input mode goes to the display host only.
#include <gtest/gtest.h>

#include "zakterm/inputmode.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

int g_asked = -1;
int thin_input_mode(int mode) {
  g_asked = mode;
  return 7;
}

TEST(InputMode, OnlyTheDisplayHostSwitches) {
  void *const saved = Athinapp_w_input_modeFunc;
  Athinapp_w_input_modeFunc = reinterpret_cast<void *>(thin_input_mode);
  g_asked = -1;
  *Aui_w_application_host() = 0;
  EXPECT_EQ(w_input_mode(1), 0);
  EXPECT_EQ(g_asked, -1);  // a terminal keeps no mode
  *Aui_w_application_host() = 1;
  EXPECT_EQ(w_input_mode(1), 7);
  EXPECT_EQ(g_asked, 1);
  *Aui_w_application_host() = 0;
  Athinapp_w_input_modeFunc = saved;
}

}  // namespace
