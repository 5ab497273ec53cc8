// Tests of positional formatting and the printing calls.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/message.h"
#include "support/message/internal/msgformat.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

TEST(Msprintf, PositionalPlaceholders) {
  struct Case {
    const char *format;
    const char *expected;
  };
  // Arguments "a" to "f" throughout.
  const Case kCases[] = {
      {"%2 %1", "b a"},
      {"100%%", "100%"},
      {"%1%2%3%4%5%6", "abcdef"},
      {"%6-%1", "f-a"},
      {"no placeholders", "no placeholders"},
      // Message texts are not printf formats: anything else stands as written.
      {"%d %n %s %x %7 %0 %", "%d %n %s %x %7 %0 %"},
      {"%1 is %d%%", "a is %d%"},
      {"%-20s|%1", "%-20s|a"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    char out[A_MESSAGE_BUFFER];
    int n = msprintf(out, c.format, 6, "a", "b", "c", "d", "e", "f");
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size()));
  }
}

// A message file may ask for more texts than the caller has: those
// placeholders are never read from the argument list.
TEST(Msprintf, PlaceholdersBeyondTheArgumentsStandAsWritten) {
  struct Case {
    const char *format;
    int count;
    const char *expected;
  };
  const Case kCases[] = {
      {"%6", 2, "%6"},
      {"%1 %2 %3", 2, "a b %3"},
      {"%3%1", 1, "%3a"},
      {"%1", 0, "%1"},
      {"%1%6", 6, "af"},
      {"%2", -1, "%2"},  // a negative count passes nothing
      {"%6", 99, "f"},   // and more than six are six
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    char out[A_MESSAGE_BUFFER];
    // Texts beyond the count must not be read: they are poison pointers.
    const char *poison = reinterpret_cast<const char *>(16);
    const char *args[6] = {"a", "b", "c", "d", "e", "f"};
    for (int i = c.count < 0 ? 0 : c.count; i < 6; ++i) args[i] = poison;
    msprintf(out, c.format, c.count, args[0], args[1], args[2], args[3], args[4], args[5]);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(Msprintf, LongResultsAreCut) {
  char out[A_MESSAGE_BUFFER];
  const std::string head(1000, 'h'), arg(100, 'a');
  msprintf(out, (head + "%1\n").c_str(), 1, arg.c_str());
  const std::string full = head + arg;
  EXPECT_EQ(std::string(out), full.substr(0, 1014) + "...\n");
  msprintf(out, (head + "%1").c_str(), 1, arg.c_str());
  EXPECT_EQ(std::string(out), full.substr(0, 1014) + "...");
  // Exactly 1023 bytes still fit.
  msprintf(out, "%1", 1, std::string(1023, 'z').c_str());
  EXPECT_EQ(std::string(out), std::string(1023, 'z'));
}

TEST(Mprintf, UnresolvedMessagesAndPlainTexts) {
  RUN_ALONE();
  struct Case {
    const char *format;
    const char *arg;
    const char *printed;
  };
  const Case kCases[] = {
      {"#%1", "12", "Message #12\n"},
      {"#12,0", "", "Message #12\n"},
      {"#12 apples", "", "#12 apples"},
      {"Value %d and %n and %s: %1\n", "arg", "Value %d and %n and %s: arg\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    testing::internal::CaptureStderr();
    mprintf(c.format, 1, c.arg);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
  }
}

TEST(Mprintf, OutputIsBounded) {
  RUN_ALONE();
  testing::internal::CaptureStderr();
  mfprintf(nullptr, "%1%2", 2, std::string(3000, 'x').c_str(), std::string(3000, 'y').c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string(1014, 'x') + "...");
}

TEST(MessageFormat, SequentialConversionsTakeTypedArguments) {
  using kelmo::message::Arg;
  using kelmo::message::format;
  struct Case {
    const char *text;
    const char *expected;
  };
  const Arg args[] = {Arg("name"), Arg(42)};
  const Case kCases[] = {
      {"'%s' = %d", "'name' = 42"},
      {"%d %s", "%d %s"},             // kinds that do not fit stand as written
      {"%s %08x", "name 0000002a"},
      {"%s %d %s", "name 42 %s"},     // no third argument
      {"%2 %1", "42 name"},
      {"%99999s", "%99999s"},         // no unbounded widths
      {"%n", "%n"},
      {"%.2s|%5d", "na|   42"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char out[128];
    format(out, sizeof out, c.text, args, 2, true);
    EXPECT_STREQ(out, c.expected);
  }
  char small[5];
  EXPECT_EQ(format(small, sizeof small, "%s", args, 1, true), 4u);
  EXPECT_STREQ(small, "name");
  EXPECT_EQ(format(small, sizeof small, "%1%1", args, 1, true), 8u);
  EXPECT_STREQ(small, "name");
}

}  // namespace
