// Tests of JSON string escaping.
#include "kelmo/jsonstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string escape(const std::string &text, int size) {
  std::string out(static_cast<size_t>(size) + 1, '#');
  const int n = AJsonStringEscape(out.data(), size, text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(out[static_cast<size_t>(size)], '#');  // nothing beyond size
  EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
  return out.substr(0, static_cast<size_t>(n));
}

std::string unescape(const std::string &text) {
  std::string out(text.size() + 2, '#');
  const int n = AJsonStringUnescape(out.data(), static_cast<int>(text.size()) + 1, text.data(),
                                    static_cast<int>(text.size()));
  EXPECT_EQ(out[text.size() + 1], '#');
  EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
  return out.substr(0, static_cast<size_t>(n));
}

TEST(JsonString, Escape) {
  struct Case {
    std::string text, escaped;
  };
  const Case kCases[] = {
      {"plain", "plain"},
      {"a\"b\\c/d", "a\\\"b\\\\c\\/d"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // the length counts, not a zero byte
      {"\x01\xE9", "\x01\xE9"},  // other bytes unchanged
      {"", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    // The callers' size: the length, one more byte per escape, the terminator.
    EXPECT_EQ(escape(c.text, static_cast<int>(c.escaped.size()) + 1), c.escaped);
    EXPECT_EQ(unescape(c.escaped), c.text);
  }
}

TEST(JsonString, EscapeStopsAtWholeCharacters) {
  EXPECT_EQ(escape("ab\"c", 3), "ab");
  EXPECT_EQ(escape("ab\"c", 4), "ab");  // the pair does not fit in the room left
  EXPECT_EQ(escape("ab\"c", 5), "ab\\\"");
  EXPECT_EQ(escape("abc", 1), "");
  char untouched = '#';
  EXPECT_EQ(AJsonStringEscape(&untouched, 0, "abc", 3), 0);
  EXPECT_EQ(untouched, '#');
}

TEST(JsonString, Unescape) {
  struct Case {
    std::string escaped, text;
  };
  const Case kCases[] = {
      {"\\u0041\\u00e9\\u00E9", "A\xE9\xE9"},
      {"\\u20ac", "?"},                 // beyond Latin-1
      {"\\ud83d\\ude00!", "?!"},        // a surrogate pair is one character
      {"\\ud83dx", "?x"},               // a lone high surrogate
      {"\\x", "\\x"},                   // not an escape: kept
      {"\\u12", "\\u12"},               // too short
      {"\\u12g4", "\\u12g4"},
      {"end\\", "end\\"},
      {"\\\\u0041", "\\u0041"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(unescape(c.escaped), c.text);
  }
}

TEST(JsonString, UnescapeCutsToSize) {
  char out[4];
  EXPECT_EQ(AJsonStringUnescape(out, sizeof out, "ab\\ncd", 6), 3);
  EXPECT_STREQ(out, "ab\n");
}

}  // namespace
