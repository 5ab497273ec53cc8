// Tests of the word scanner and the option reader.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/config.h"

namespace {

// The expected offset counts two blanks and the four characters of "ab-c", so the first scan stops
// at index 6, on the '=' itself. Each later call resumes at the pointer that the last one
// returned.
TEST(ScanWord, WordsSeparatorsAndTheEnd) {
  const char *text = "  ab-c=5";
  char word[31];
  const char *p = ACScanWord(word, text, 1000, 0);
  EXPECT_STREQ(word, "AB_C");
  EXPECT_EQ(p, text + 6);
  p = ACScanWord(word, p, 1000, 0);
  EXPECT_STREQ(word, "=");
  p = ACScanWord(word, p, 1000, 0);
  EXPECT_STREQ(word, "5");
  ACScanWord(word, p, 1000, 0);
  EXPECT_STREQ(word, "");
}

// The scan passes over all 40 characters but keeps 30, so a word buffer needs 31 bytes with its
// NUL. The rest of a long word never turns up as a second word.
TEST(ScanWord, LongWordsKeepThirtyCharacters) {
  const std::string text(40, 'x');
  char word[31];
  const char *p = ACScanWord(word, text.c_str(), 1000, 0);
  EXPECT_EQ(std::string(word), std::string(30, 'X'));
  EXPECT_EQ(p, text.c_str() + 40);
}

TEST(ScanWord, Flags) {
  struct Case {
    const char *text;
    int length;
    int flags;
    const char *word;
  };
  const Case kCases[] = {
      {"ab-c", 1000, AC_SCAN_KEEP, "ab-c"},      // not normalised
      {"a b:c", 1000, AC_SCAN_BLANK, "AB"},      // blanks passed over
      {"abcdef", 3, 0, "ABC"},                   // the length bounds the scan
      {"\"x-y\"", 1000, 0, "x-y"},               // quoted part kept
      {":rest", 1000, 0, ":"},
      {",", 1000, 0, ","},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char word[31];
    ACScanWord(word, c.text, c.length, c.flags);
    EXPECT_STREQ(word, c.word);
  }
}

TEST(ScanOpt, NameValueAndExtra) {
  char name[31], value[31], extra[31];
  const char *text = "color = red, x";
  const char *p = ACScanOpt(name, value, extra, text);
  EXPECT_STREQ(name, "COLOR");
  EXPECT_STREQ(value, "RED");
  EXPECT_STREQ(extra, "X");
  EXPECT_EQ(p, text + 14);

  // With no comma after the value, the look ahead that reads "more" is dropped and the result
  // stays at index 7, just behind "10".
  const char *plain = "size:10 more";
  p = ACScanOpt(name, value, extra, plain);
  EXPECT_STREQ(name, "SIZE");
  EXPECT_STREQ(value, "10");
  EXPECT_STREQ(extra, "");
  EXPECT_EQ(p, plain + 7);
}

TEST(ScanOpt, MissingSeparatorGivesNothing) {
  char name[31], value[31], extra[31];
  const char *text = "color red";
  // Getting the same pointer back tells the caller that nothing was consumed, although "color" had
  // already been scanned; the name is emptied again for that reason.
  EXPECT_EQ(ACScanOpt(name, value, extra, text), text);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(value, "");
  EXPECT_EQ(ACScanOpt(name, value, extra, ""), std::string(""));
}

}  // namespace
