// The directory-to-database map set through 4GL_DB_MAP, name flattening by
// directory levels and suffix removal.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/xfd.h"
#include "kelmo/config.h"

namespace {

class DbMap : public ::testing::Test {
 protected:
  void SetUp() override { A4Init(); }
  // The map and the suffix list are globals of the library, so they are emptied here to keep one
  // test's mappings out of the next.
  void TearDown() override {
    ACSetValueRaw("4GL_DB_MAP", 0, "");
    A4DefineSuffixes(nullptr);
    A4Exit();
  }
  // Turns a null result into "(null)", because a std::string cannot be made from a null pointer
  // and a mismatch then prints readably.
  static std::string db(const char *path) {
    const char *d = static_cast<const char *>(A4DBFromPath(path));
    return d ? d : "(null)";
  }
};

TEST_F(DbMap, DirectoryWithOrWithoutSeparatorMaps) {
  for (const char *value : {"/data/sales=SALESDB", "/data/sales/=SALESDB", "/data/sales = SALESDB  "}) {
    SCOPED_TRACE(value);
    ACSetValueRaw("4GL_DB_MAP", 0, value);
    EXPECT_EQ(db("/data/sales/orders"), "SALESDB");
    EXPECT_EQ(db("/data/other/orders"), "(null)");
    EXPECT_EQ(db("orders"), "(null)");
    // Assignments add up, so without this the mapping of the previous value could answer for the
    // next one.
    ACSetValueRaw("4GL_DB_MAP", 0, "");
  }
}

TEST_F(DbMap, EmptyAssignmentClearsAndBadFormatAddsNothing) {
  // The second assignment joins the first, as the lookups of both /a and /b show below.
  ACSetValueRaw("4GL_DB_MAP", 0, "/a=A");
  ACSetValueRaw("4GL_DB_MAP", 0, "/b=B");
  ACSetValueRaw("4GL_DB_MAP", 0, "/c");  // no "=": dropped
  EXPECT_EQ(db("/a/f"), "A");
  EXPECT_EQ(db("/b/f"), "B");
  EXPECT_EQ(db("/c/f"), "(null)");
  ACSetValueRaw("4GL_DB_MAP", 0, "/a=A2");  // a directory assigned again
  EXPECT_EQ(db("/a/f"), "A2");
  // One empty assignment removes every mapping, not just the one set last.
  ACSetValueRaw("4GL_DB_MAP", 0, "");
  EXPECT_EQ(db("/a/f"), "(null)");
  EXPECT_EQ(db("/b/f"), "(null)");
  EXPECT_EQ(A4DBFromPath(nullptr), nullptr);
}

TEST_F(DbMap, FlattenByLevel) {
  struct Case {
    int level;
    const char *name, *expected;
    int changed;
  };
  // Level 1 turns "/a/b/c/file" into "/a/b/cfile" and then "cfile". Level 9 runs out of
  // directories and gives the same as level 3. A bare "file" has no separator, so it stays and
  // reports 0.
  const Case kCases[] = {
      {0, "/a/b/c/file", "file", 1}, {1, "/a/b/c/file", "cfile", 1}, {2, "/a/b/c/file", "bcfile", 1},
      {3, "/a/b/c/file", "abcfile", 1}, {9, "/a/b/c/file", "abcfile", 1}, {0, "file", "file", 0},
      {1, "c\\file", "cfile", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.name);
    ACSetValueTinyint("4GL_USEDIR_LEVEL", 0, static_cast<short>(c.level));
    char name[64];
    // The name is edited in place, so each case needs a writable copy.
    strcpy(name, c.name);
    EXPECT_EQ(A4FlattenName(name), c.changed);
    EXPECT_STREQ(name, c.expected);
  }
}

TEST_F(DbMap, SuffixesCaseInsensitiveAtMostTen) {
  A4DefineSuffixes("dat .idx");
  struct Case {
    const char *name, *expected;
  };
  // Only the last suffix goes, so "a.dat.idx" keeps its ".dat". "dat" has no dot and "x." has
  // nothing after it, so neither changes.
  const Case kCases[] = {{"ORDERS.DAT", "ORDERS"}, {"orders.idx", "orders"}, {"orders.txt", "orders.txt"},
                         {"a.dat.idx", "a.dat"}, {"dat", "dat"}, {"x.", "x."}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char name[32];
    strcpy(name, c.name);
    A4RemoveSuffix(name);
    EXPECT_STREQ(name, c.expected);
  }
  // Defining a list discards the one before, so ".dat" is no longer removed; the eleventh word is
  // beyond the limit and ".s11" stays.
  A4DefineSuffixes("s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11");
  char ten[] = "f.s10", eleven[] = "f.s11", old[] = "f.dat";
  A4RemoveSuffix(ten);
  A4RemoveSuffix(eleven);
  A4RemoveSuffix(old);
  EXPECT_STREQ(ten, "f");
  EXPECT_STREQ(eleven, "f.s11");
  EXPECT_STREQ(old, "f.dat");
  // A list of blanks holds no words and so clears the suffixes: "f.s1" stays whole.
  A4DefineSuffixes("   ");
  char none[] = "f.s1";
  A4RemoveSuffix(none);
  EXPECT_STREQ(none, "f.s1");
}

}  // namespace
