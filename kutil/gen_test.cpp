// Tests of -gen's translation-table reader and of the later file-list form.
#include "kutil/internal/gen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stdlib/internal/tempdir.h"

namespace {

struct Table {
  unsigned char w[256];
};

Table table_of(const std::string &text) {
  Table t;
  memset(t.w, 0xEE, sizeof t.w);
  kutil::translation_table_from_text(text.data(), text.size(), t.w);
  return t;
}

TEST(TranslationTable, WeightsOfEachForm) {
  struct Case {
    const char *what;
    std::string text;
    std::string chars;  // characters whose weights are checked, in order
    std::vector<int> weights;
  };
  const Case kCases[] = {
      {"range", "a-c", "abc", {0, 1, 2}},
      {"shared weight", "A&a", "Aa", {0, 0}},
      {"shared after others", "xyA&aB", "xyAaB", {0, 1, 2, 2, 3}},
      {"white space and comments", " b \n\t| not these: zz\na | to the end", "baz", {0, 1, 2 + 'z' - 2}},
      {"escaped codes", "\\065\\000\\999B", std::string("A\0B", 3), {0, 1, 2}},
      {"downward range", "e-c", "edc", {0, 1, 2}},
      {"range over a listed code", "CA-E", "CABDE", {0, 1, 2, 3, 4}},
      {"listed twice", "ba b", "ba", {0, 1}},
      {"backslash without digits", "\\x", "\\x", {0, 1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Table t = table_of(c.text);
    for (size_t i = 0; i < c.weights.size(); ++i)
      EXPECT_EQ(t.w[static_cast<unsigned char>(c.chars[i])], c.weights[i]) << "char " << i;
  }
}

TEST(TranslationTable, TheRestFollowsInCodeOrder) {
  Table t = table_of("zy");
  EXPECT_EQ(t.w['z'], 0);
  EXPECT_EQ(t.w['y'], 1);
  EXPECT_EQ(t.w[0], 2);
  EXPECT_EQ(t.w['x'], 2 + 'x');
  EXPECT_EQ(t.w[255], 255);
  // An empty text is the identity.
  Table id = table_of("");
  for (int c = 0; c < 256; ++c) EXPECT_EQ(id.w[c], c);
  // A code of 128 or more is listed even where it looks like white space.
  Table high = table_of("\xA0");
  EXPECT_EQ(high.w[0xA0], 0);
}

TEST(TranslationTable, FromAFile) {
  kelmo::testing::TempDir dir;
  const std::string p = dir / "order.txt";
  FILE *f = fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("| digits after letters\na-z\n0-9\n", f);
  fclose(f);
  unsigned char t[256];
  ASSERT_TRUE(kutil::read_translation_table(p.c_str(), t));
  EXPECT_EQ(t['a'], 0);
  EXPECT_EQ(t['z'], 25);
  EXPECT_EQ(t['0'], 26);
  EXPECT_FALSE(kutil::read_translation_table("", t));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kutil::read_translation_table((dir / "missing").c_str(), t));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing"), std::string::npos);
}

TEST(FileList, LaterFormParts) {
  kutil::ListEntry e;
  ASSERT_TRUE(kutil::split_later_form("1,1,0,0,0;64,64,1;1,0,8,0", e));
  EXPECT_EQ(e.storage, "1,1,0,0,0");
  EXPECT_EQ(e.sizes, "64,64,1");
  EXPECT_EQ(e.keys, "1,0,8,0");
  EXPECT_EQ(e.table, "");
  EXPECT_FALSE(e.has_comment);
  ASSERT_TRUE(kutil::split_later_form("1,1,0,0,0;64,64,1;1,0,8,0;/t/order;a; b;c", e));
  EXPECT_EQ(e.table, "/t/order");
  EXPECT_TRUE(e.has_comment);
  EXPECT_EQ(e.comment, "a; b;c");
  ASSERT_TRUE(kutil::split_later_form("1;2;3;;", e));
  EXPECT_TRUE(e.has_comment);
  EXPECT_EQ(e.comment, "");
  EXPECT_FALSE(kutil::split_later_form("1,1,0,0,0;64,64,1", e));
}

}  // namespace
