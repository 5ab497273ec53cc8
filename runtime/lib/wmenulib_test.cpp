// The 39-byte menu configuration record of "W$MENU": its byte layout from
// the options and back.
#include <gtest/gtest.h>

#include <string.h>

#include "runtime/lib/wmenulib.h"

namespace {

TEST(WMenuConfig, SingleBytesThenBigEndianWords) {
  W_MENU_OPTIONS o;
  memset(&o, 0, sizeof o);
  o.bar_mode = 1;
  o.check_mark = '*';
  o.submenu_mark = '>';
  for (int i = 0; i < 9; ++i) {
    o.colour[i] = static_cast<uint16_t>(0x1000 + i);
    o.mono[i] = static_cast<uint16_t>(0x8100 + i);
  }
  unsigned char r[39];
  memset(r, 0xEE, sizeof r);
  Wmenu_config_to_record(o, r);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], '*');
  EXPECT_EQ(r[2], '>');
  EXPECT_EQ(r[3], 0x10);  // the first colour word, high byte first
  EXPECT_EQ(r[4], 0x00);
  EXPECT_EQ(r[19], 0x10);  // the ninth
  EXPECT_EQ(r[20], 0x08);
  EXPECT_EQ(r[21], 0x81);  // the first monochrome word
  EXPECT_EQ(r[38], 0x08);  // the last byte of the last word
  W_MENU_OPTIONS back;
  memset(&back, 0, sizeof back);
  Wmenu_record_to_config(r, &back);
  EXPECT_EQ(memcmp(&back, &o, sizeof o), 0);
}

}  // namespace
