// Tests of console line input and the locale entry points.
#include "kelmo/console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelmo/alocale.h"
#include "support/stdlib/internal/testing.h"

namespace {

FILE *input(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

TEST(Console, LongLinesAreCutAndTheRestDropped) {
  FILE *in = input("abcdefgh\nnext\r\n" + std::string(10000, 'x') + "\nlast");
  kelmo::testing::CapturedStderr redirect(in);
  char buf[5];
  EXPECT_EQ(Agets(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(Agets(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "next");  // carriage return and newline both gone
  char small[3];
  EXPECT_EQ(Agets(small, sizeof small), small);
  EXPECT_STREQ(small, "xx");
  EXPECT_EQ(Agets(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(Agets(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "");
  std::fclose(in);
}

TEST(Console, SilentInputReadsALineWithoutATerminal) {
  FILE *in = input("secret\n");
  kelmo::testing::CapturedStderr redirect(in);
  char buf[32];
  EXPECT_EQ(Agetsilent(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "secret");
  std::fclose(in);
}

TEST(Locale, FixedAnswers) {
  EXPECT_EQ(ASetLocale("de_DE", 5, LC_ALL), 0);
  AGetLocale();
  EXPECT_STREQ(AGetLocalePtr(LC_NUMERIC), "C");
  // The decimal point is the C library's (tests run in the C locale).
  EXPECT_STREQ(AGetOSLocaleParam(0), ".");
  EXPECT_STREQ(AGetOSLocaleParam(1), ",");
  EXPECT_EQ(AGetOSLocaleParam(2), nullptr);
  kelmo::testing::CapturedStderr err;
  AShowStartupLocale();
  EXPECT_EQ(err.text(), "Startup locale info: Not supported\n");
}

}  // namespace
