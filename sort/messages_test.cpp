// The formatter of message texts that may come from a catalog, and the
// names of signals.
#include "sort/messages.h"

#include <csignal>
#include <string>

#include "sort/testing.h"

namespace zaksort {
namespace {

TEST(MessageFormat, OnlyMatchingConversionsAreFormatted) {
  struct Case {
    const char *text;
    std::string want;
  };
  char out[64];
  // Arguments: the text "ab" and the number -7.
  const Case kCases[] = {
      {"[%s|%ld]", "[ab|-7]"},
      {"[%5s|%-4d]", "[   ab|-7  ]"},
      {"%d %s", "%d ab"},            // kinds disagree: copied, the argument kept
      {"%n %p %%", "%n %p %"},       // nothing else is a conversion
      {"%2 then %1", "-7 then ab"},  // positions
      {"%s %ld %s", "ab -7 %s"},     // more conversions than arguments
      {"%999999s", "%999999s"},      // widths beyond the limit are text
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    format_message(out, sizeof out, c.text, {"ab", -7L});
    EXPECT_EQ(out, c.want);
  }
  // A result longer than the buffer is cut and its whole length returned.
  EXPECT_EQ(format_message(out, 4, "%s%s", {"abc", "def"}), 6u);
  EXPECT_STREQ(out, "abc");
}

TEST(SignalName, TableAndOthers) {
  char buf[20];
  EXPECT_STREQ(signal_name(SIGINT, buf), "SIGINT");
  EXPECT_STREQ(signal_name(SIGXFSZ, buf), "SIGXFSZ");
  EXPECT_STREQ(signal_name(SIGSEGV, buf), "SIGSEGV");
  EXPECT_STREQ(signal_name(SIGUSR1, buf), "signal 10");
  EXPECT_STREQ(signal_name(-1234567890, buf), "signal -1234567890");
}

}  // namespace
}  // namespace zaksort
