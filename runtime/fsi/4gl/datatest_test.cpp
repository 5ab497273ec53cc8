// Data tests of fields by type in the quick and the full mode, the signed
// digit-string comparison and the single use of the WHERE constraint.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/xfd.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"

namespace {

XfdField field(int type, int size, int offset = 0) {
  XfdField f = {};
  f.f_item.a_type = static_cast<uint16_t>(type);
  f.f_item.a_size = static_cast<uint32_t>(size);
  f.f_offset = offset;
  return f;
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override { A4Init(); }
  void TearDown() override { A4Exit(); }
};

TEST_F(DataTest, QuickTestByFirstByteAndType) {
  struct Case {
    int type;
    const char *data;
    int expected;
  };
  const Case kCases[] = {
      {1, " 234", 2}, {1, "\xff" "234", 4}, {1, "\0" "234", 1}, {1, "12A4", 0}, {5, " 234", 2},
      {6, "\0\0\0\0", 0}, {7, "    ", 2}, {6, "\xff\0\0\0", 4}, {8, "\xff\0\0\0", 4}, {9, "    ", 0},
      {16, "    ", 0}, {0, "\xff\xff\xff\xff", 0}, {22, "\0\0\0\0", 0}, {30, "    ", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(static_cast<unsigned char>(c.data[0])));
    XfdField f = field(c.type, 4);
    EXPECT_EQ(A4TestDatap(&f, c.data), c.expected);
  }
}

TEST_F(DataTest, FullTestByType) {
  ACSetValueBool("4GL_FULL_DATA_TEST", 0, 1);
  struct Case {
    int type;
    const char *data;
    int expected;
  };
  const Case kCases[] = {
      {1, "12A4", 4}, {1, "1234", 0}, {1, "12 4", 2}, {1, "12/4", 1}, {2, "123+", 0}, {3, "12 p", 2},
      {3, "123p", 0}, {4, "+123", 0}, {5, "p1 3", 2}, {6, "\x01\x02\x09\xff", 0}, {7, "\x01\x20\0\0", 2},
      {6, "\x01\x21\0\0", 4}, {8, "\x12\x34\x56\x7c", 0}, {9, "\x12\x3a\x56\x7c", 2}, {10, "\xf0\0\0\0", 4},
      {8, "\x12\x34\x56\xa0", 2}, {16, "\xff\0 x", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.data);
    XfdField f = field(c.type, 4);
    EXPECT_EQ(A4TestDatap(&f, c.data), c.expected);
  }
  // A4TestData reads the field at its offset in the record.
  XfdField f = field(1, 4, 3);
  EXPECT_EQ(A4TestData(&f, "abc12A4"), 4);
  EXPECT_EQ(A4TestData(&f, "abc1234"), 0);
  ACSetValueBool("4GL_FULL_DATA_TEST", 0, 0);
}

TEST(A4CompareTest, SignedDigitStrings) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  const Case kCases[] = {{"-005", "+003", -1}, {"+005", "-003", 1}, {"-005", "-003", -1}, {"+003", "+005", -1},
                         {"+005", "+005", 0}, {"-003", "-005", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(A4Compare(c.a, c.b, 4), c.expected);
  }
}

class Where : public ::testing::Test {
 protected:
  void SetUp() override {
    A4Init();
    A4FillWhereMagic();
  }
  void TearDown() override {
    Afree(current, __FILE__, __LINE__, nullptr);
    A4Exit();
  }
  void set_area(const char *text) {
    memset(a4gl_where_constraint, ' ', A4_WHERE_TEXT_SIZE);
    memcpy(a4gl_where_constraint, text, strlen(text));
  }
  std::string area_text() {
    std::string s(reinterpret_cast<const char *>(a4gl_where_constraint), A4_WHERE_TEXT_SIZE);
    // A check leaves the text cut to zeros when it takes nothing.
    return s.substr(0, s.find_last_not_of(std::string(" \0", 2)) + 1);
  }
  char *current = nullptr;
};

TEST_F(Where, AreaConstraintUsedOnce) {
  EXPECT_EQ(memcmp(a4gl_where_constraint + A4_WHERE_TEXT_SIZE, A4_WHERE_MARKER, A4_WHERE_MARKER_SIZE), 0);
  set_area("QTY > 5");
  A4CheckExtraWhere(&current);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(current, "QTY > 5");
  EXPECT_EQ(area_text(), "");
  // The next check finds the area blank and drops the constraint.
  A4CheckExtraWhere(&current);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(area_text(), "");
}

TEST_F(Where, SettingBeforeAreaAndFullText) {
  set_area("FROM AREA");
  ACSetValueRaw("4GL_WHERE_CONSTRAINT", 0, "FROM SETTING");
  A4CheckExtraWhere(&current);
  ASSERT_NE(current, nullptr);
  EXPECT_STREQ(current, "FROM SETTING");
  EXPECT_STREQ(ACGetValueRaw("4GL_WHERE_CONSTRAINT", 0), "");
  // All 300 bytes used: the text has no terminator of its own.
  std::string full(A4_WHERE_TEXT_SIZE, 'x');
  set_area(full.c_str());
  A4CheckExtraWhere(&current);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(std::string(current), full);
}

TEST_F(Where, SameConstraintOrDamagedMarkerOnlyReset) {
  current = ASTRDUP("A = 1", __FILE__, __LINE__);
  set_area("A = 1");
  A4CheckExtraWhere(&current);
  EXPECT_STREQ(current, "A = 1");
  EXPECT_EQ(area_text(), "");
  set_area("B = 2");
  a4gl_where_constraint[A4_WHERE_TEXT_SIZE] = 'x';
  A4CheckExtraWhere(&current);
  EXPECT_STREQ(current, "A = 1");
  EXPECT_EQ(area_text(), "");
  EXPECT_EQ(memcmp(a4gl_where_constraint + A4_WHERE_TEXT_SIZE, A4_WHERE_MARKER, A4_WHERE_MARKER_SIZE), 0);
}

}  // namespace
