// Tests of the fixed-length field helpers.
#include "kelmo/fixfield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FixField, CblToStr) {
  struct Case {
    const char *field;
    int n;
    const char *text;  // null: ACblToStrOrNULL gives null
  };
  const Case kCases[] = {
      {"AB  ", 4, "AB"},   {"    ", 4, nullptr}, {"A B ", 4, "A B"}, {" AB", 3, " AB"},
      {"ABCD", 4, "ABCD"}, {"AB  ", 2, "AB"},    {"AB  ", 0, nullptr}, {"A   ", 1, "A"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.field << "\" n " << c.n);
    std::string field(c.field);
    field.push_back('#');  // the byte after the field is part of the room
    EXPECT_EQ(ACblToStr(field.data(), c.n), field.data());
    EXPECT_STREQ(field.c_str(), c.text ? c.text : "");

    std::string other(c.field);
    other.push_back('#');
    const std::string before = other;
    char *r = ACblToStrOrNULL(other.data(), c.n);
    if (c.text) {
      EXPECT_EQ(r, other.data());
      EXPECT_STREQ(r, c.text);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(other, before);  // nothing written
    }
  }
}

TEST(FixField, StrToCbl) {
  char field[] = {'A', 'B', 0, 'x', 'y', 'z', '#'};
  EXPECT_EQ(AStrToCbl(field, 6), field + 5);
  EXPECT_EQ(std::string(field, 7), "AB    #");  // no terminator written
  char full[] = {'A', 'B', 'C'};
  EXPECT_EQ(AStrToCbl(full, 3), full + 2);
  EXPECT_EQ(std::string(full, 3), "ABC");
  char empty[] = {0, 'q'};
  EXPECT_EQ(AStrToCbl(empty, 2), empty + 1);
  EXPECT_EQ(std::string(empty, 2), "  ");
  EXPECT_EQ(AStrToCbl(empty, 0), empty);
}

TEST(FixField, AddStrings) {
  struct Case {
    const char *accumulator, *addend, *sum;
  };
  const Case kCases[] = {
      {"0999", "0001", "1000"}, {"9999", "0001", "0000"}, {"0000", "0000", "0000"},
      {"1234", "8766", "0000"}, {"0123", "0456", "0579"}, {"5", "5", "0"},
      {"000000000000999", "000000000001001", "000000000002000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.accumulator << " + " << c.addend);
    std::string acc(c.accumulator);
    Aadd_strings(acc.data(), c.addend, static_cast<int>(acc.size()));
    EXPECT_EQ(acc, c.sum);
  }
  char partial[] = "0995";
  Aadd_strings(partial + 2, "09", 2);  // only the n digits change
  EXPECT_STREQ(partial, "0904");
}

TEST(FixField, CopySized) {
  struct Case {
    const char *source;
    int size;
    int fits;
    const char *copied;
    int size_after;
  };
  const Case kCases[] = {
      {"abc", 5, 1, "abc", 5}, {"abc", 4, 0, "abc", 5}, {"abc", 3, 0, "ab", 5},
      {"abc", 1, 0, "", 5},    {"", 2, 1, "", 2},       {"", 1, 0, "", 2},
      {"abc", 80, 1, "abc", 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.source << " size " << c.size);
    for (auto *copy : {&Acopy_string_sized, &AStringCopySetLength}) {
      char buffer[96];
      std::memset(buffer, '#', sizeof buffer);
      int size = c.size;
      EXPECT_EQ(copy(buffer, &size, c.source), c.fits);
      EXPECT_STREQ(buffer, c.copied);
      EXPECT_EQ(size, c.size_after);
      EXPECT_EQ(buffer[c.size], '#');  // nothing beyond the given size
    }
  }
}

TEST(FixField, CopySizedEdges) {
  char buffer[4] = {'#', '#', '#', '#'};
  int size = 0;
  EXPECT_EQ(Acopy_string_sized(buffer, &size, "abc"), 0);
  EXPECT_EQ(buffer[0], '#');  // no room, not even for the terminator
  EXPECT_EQ(size, 5);
  size = 4;
  EXPECT_EQ(AStringCopySetLength(buffer, &size, nullptr), 1);  // no text: empty
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 2);
  EXPECT_EQ(Acopy_string_sized(buffer, nullptr, "abc"), 0);
}

}  // namespace
