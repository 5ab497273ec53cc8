// The node-kind tables against the library's node routines, and the
// function and ODBC type names.
#include "middleware/engine/internal/znodes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "middleware/engine/internal/ztest.h"

namespace {

// Checks the tables generated from znodes.def through a few sample rows, then by allocating and
// copying nodes of nearly every kind, and last checks the name lookups. The fixed count of 102
// makes this test fail when a kind is added or removed, so it must change along with the list.
TEST(ZnoTables, KindsAreDescribedToTheLibrary) {
  ztest::Engine e;
  EXPECT_EQ(e->mb.ntcount, 102);
  struct Case {
    int kind;
    const char *name;
    int ints, lists, kids;
    const char *attrs;
  };
  // Rows taken from the kind table.
  const Case kCases[] = {
      {ZN_TABLE, "TABLE", 1, 0, 4, "NUMdNPoWPTNPCNP"},
      {ZN_GROUP, "GROUP", 1, 2, 1, "HCANUMNGCVAPGAPP  "},
      {ZN_BUILTIN, "BUILTIN", 1, 1, 0, "FNCNPAPAP"},
      {ZN_XGROUP, "XGROUP", 5, 3, 2, "HBNHBLABNABLPPANOCNACNMCOAPAAPMAPPVPP  "},
      {ZN_XDATAREF, "XDATAREF", 13, 0, 1, "BNOBOFQNOCNOCUIUSEDTYDTODTDMXLPRESCAFLGNMP"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ZNMDA[c.kind], c.name);
    // ZNDDA is one flat array with three bytes per kind, so a kind's integer, list and child
    // counts start at 3 * kind.
    EXPECT_EQ(ZNDDA[3 * c.kind], c.ints);
    EXPECT_EQ(ZNDDA[3 * c.kind + 1], c.lists);
    EXPECT_EQ(ZNDDA[3 * c.kind + 2], c.kids);
    EXPECT_STREQ(ZNFDA[c.kind], c.attrs);
  }
}

TEST(ZnoTables, EveryKindAllocatesAndCopies) {
  ztest::Engine e;
  jmp_buf env;
  ASSERT_EQ(setjmp(env), 0);
  // Originals and copies all go on this one chain, so the single QMBFREE after the loop releases
  // them together.
  QMEHEAP *chain = nullptr;
  for (int k = 1; k < ZN_NKINDS; ++k) {
    if (k == QNO_IDENT) continue;
    SCOPED_TRACE(ZNMDA[k]);
    void *n = QNOALOC(&e->mb, &chain, k, &env);
    ASSERT_NE(n, nullptr);
    QNOCOPYREQ req{&chain, 0};
    void *c = QNODUPN(&e->mb, n, &req, &env);
    EXPECT_EQ(*static_cast<int *>(c), k);
  }
  QMBFREE(&e->mb, &chain, &env);
}

TEST(ZnoTables, FunctionNamesAreSortedAndFound) {
  for (size_t i = 1; i < sizeof ZFNDA / sizeof ZFNDA[0]; ++i)
    EXPECT_LT(std::strcmp(ZFNDA[i - 1].name, ZFNDA[i].name), 0) << ZFNDA[i].name;
  EXPECT_EQ(ZFNCODE("SUBSTRING", 9), 5);
  EXPECT_EQ(ZFNCODE("NVL", 3), 13);
  // A mere prefix of NVL must not match, because the lookup compares the full length as well as
  // the bytes.
  EXPECT_EQ(ZFNCODE("NV", 2), -1);
  // SQL_DECIMAL: precision 15, scale 6, number.
  EXPECT_EQ(ZSQPACK("SQL_DECIMAL", 11), 15 | 6 << 8 | 2 << 16);
  EXPECT_EQ(ZSQPACK("SQL_TIMESTAMP", 13), 0 | 7 << 8 | 12 << 16);
  EXPECT_EQ(ZSQPACK("SQL_BLOB", 8), -1);
}

}  // namespace
