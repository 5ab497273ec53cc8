// Tests of the rewrite of info answers into fixed-width fields.
#include "runtime/fsi/fsys/infotext.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(InfoText, ShortFormsBecomeFixedWidth) {
  struct Case {
    int mode;
    const char *answer, *want;
  };
  const Case kCases[] = {
      // Sizes: five-digit numbers become ten-digit ones.
      {-1, "00012,00034,005", "0000000012,0000000034,005"},
      {-1, "12,34,5", "12,34,5"},  // not the short form
      {-1, "0000000012,0000000034,005", "0000000012,0000000034,005"},
      {-1, "00012,x", "0000000000,0000000000,000"},  // fewer than three numbers
      {-1, "", ""},
      // Storage: the tenth character a comma.
      {-2, "1,0000012,0000034,005,1", "01,0000012,0000034,005,1"},
      {-2, "1,000012,", "1,000012,"},
      {-2, "1,0000012,x", "00,0000000,0000000,000,0"},
      // Keys: one key of one segment, two segments, two keys.
      {0, "1,0,012,00004", "01,0,012,0000000004"},
      {3, "2,1,008,00000,004,00012", "02,1,008,0000000000,004,0000000012"},
      {0, "1,0,012,00004,1,1,006,00020", "01,0,012,0000000004,01,1,006,0000000020"},
      {0, "01,0,012,00004", "01,0,012,0000000004"},  // fifteenth character is the end
      {0, "01,0,012,0000000004", "01,0,012,0000000004"},  // already fixed
      {0, "1,0,x", "01,0,"},  // a segment that cannot be read ends the key
      {0, "1,0,012,00004,zz", "01,0,012,0000000004,"},  // a key that cannot be read ends the text
      {0, "", ""},
      // Other modes are left alone.
      {-3, "1,0,012,00004", "1,0,012,00004"},
      {-4, "00012,00034,005", "00012,00034,005"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.answer);
    char text[256];
    snprintf(text, sizeof text, "%s", c.answer);
    fsi::normalise_info(c.mode, text);
    EXPECT_STREQ(text, c.want);
  }
}

TEST(InfoText, ARewriteThatWouldNotFitLeavesTheAnswer) {
  // Seventeen keys of one segment: 17 * 20 characters once rewritten.
  std::string answer;
  for (int i = 0; i < 17; ++i) answer += std::string(i ? "," : "") + "1,0,012,00004";
  char text[256];
  snprintf(text, sizeof text, "%s", answer.c_str());
  fsi::normalise_info(0, text);
  EXPECT_EQ(std::string(text), answer);
}

TEST(InfoText, SegmentCountsBeyondTheTextStopAtItsEnd) {
  char text[256] = "9,0,012,00004";
  fsi::normalise_info(0, text);
  EXPECT_STREQ(text, "09,0,012,0000000004");
}

}  // namespace
