// The error-map reader on small files: sections and pairs, exact names,
// dropped lines, growth of the map table with cleared slots, the
// one-line-per-map mode and the failures.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "cobexec/xfd.h"
#include "kelmo/alloc.h"
#include "kelmo/statusw.h"

namespace {

// Owns the table of the last read and the temporary file. A test calls read() once, and TearDown
// releases both even when an assertion ends the test early.
class ErrMap : public ::testing::Test {
 protected:
  void TearDown() override {
    free_maps();
    if (!path.empty()) unlink(path.c_str());
  }
  A4ErrorMap *read(const std::string &text, int capacity = 0, int one_line = 0) {
    // The process id keeps test processes running side by side from overwriting each other's file.
    path = ::testing::TempDir() + "errmap_" + std::to_string(getpid()) + ".txt";
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    // cap goes in as the wanted size and comes back as the slot count, which free_maps needs to
    // reach every slot.
    cap = capacity;
    maps = A4ParseErrorFile(path.c_str(), &cap, one_line);
    return maps;
  }
  void free_maps() {
    if (!maps) return;
    // Goes over all slots, used or not, which relies on the reader leaving pairs null in those it
    // did not fill.
    for (int i = 0; i < cap; ++i) Afree(maps[i].pairs, __FILE__, __LINE__, nullptr);
    Afree(maps, __FILE__, __LINE__, nullptr);
    maps = nullptr;
  }
  std::string path;
  A4ErrorMap *maps = nullptr;
  int cap = 0;
};

TEST_F(ErrMap, SectionPairsAndDroppedLines) {
  ASSERT_NE(read("# a comment\n\n1 E_DUPLICATE\n"  // before any section: ignored
                 "[SALES]\n1 E_DUPLICATE\n  54 E_REC_LOCKED trailing words\n\n# between\n"
                 "1 E_DUPLICATES\n1\n2 \n-7\tE_NO_LOCKS\nx E_BROKEN\n"
                 "[OTHER]\n9 e_broken\n"),
            nullptr);
  // A requested size of 0 gives the default 5 slots, of which the two sections use two.
  EXPECT_EQ(cap, 5);
  EXPECT_STREQ(maps[0].name, "[SALES]");
  EXPECT_EQ(maps[0].num_err_maps, 5);
  // The misspelt E_DUPLICATES is kept as {1, 0}. The lines "1", "2 " and "x E_BROKEN" leave no
  // pair, so the tab-separated -7 comes fourth, and the fifth pair is an unused, cleared slot.
  const A4ErrorPair expected[] = {{1, 7}, {54, 5}, {1, 0}, {-7, 18}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(maps[0].pairs[i].native, expected[i].native);
    EXPECT_EQ(maps[0].pairs[i].cobol, expected[i].cobol);
  }
  EXPECT_STREQ(maps[1].name, "[OTHER]");
  EXPECT_EQ(maps[1].pairs[0].native, 9);
  EXPECT_EQ(maps[1].pairs[0].cobol, 0);  // names are case-sensitive
  EXPECT_EQ(maps[1].pairs[1].native, 0);
  for (int i = 2; i < 5; ++i) {
    EXPECT_STREQ(maps[i].name, "");
    EXPECT_EQ(maps[i].pairs, nullptr);
  }
}

TEST_F(ErrMap, GrowthOfMapsAndPairsClearsNewSlots) {
  std::string text;
  // The sixth section exceeds the first 5 slots and makes the table grow to 10.
  for (int i = 1; i <= 6; ++i) text += "[S" + std::to_string(i) + "]\n";
  // All seven pairs follow the last header and so belong to [S6], whose array grows from 5 to 10
  // at the sixth.
  for (int i = 1; i <= 7; ++i) text += std::to_string(100 + i) + " E_NOT_FOUND\n";
  ASSERT_NE(read(text), nullptr);
  EXPECT_EQ(cap, 10);
  EXPECT_STREQ(maps[5].name, "[S6]");
  for (int i = 6; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(maps[i].name, "");
    EXPECT_EQ(maps[i].num_err_maps, 0);
    EXPECT_EQ(maps[i].pairs, nullptr);
  }
  EXPECT_EQ(maps[5].num_err_maps, 10);
  // The seventh pair, index 6, was added after the growth: native 100 + 7, and E_NOT_FOUND is code
  // 8.
  EXPECT_EQ(maps[5].pairs[6].native, 107);
  EXPECT_EQ(maps[5].pairs[6].cobol, 8);
  for (int i = 7; i < 10; ++i) EXPECT_EQ(maps[5].pairs[i].native, 0);
}

TEST_F(ErrMap, OneLinePerMapAndEveryName) {
  const char *const names[] = {"E_SYS_ERROR", "E_PARAM_ERR", "E_TOO_MANY_FILES", "E_MODE_CLASH", "E_REC_LOCKED",
                               "E_BROKEN", "E_DUPLICATE", "E_NOT_FOUND", "E_UNDEF_RECORD", "E_DISK_FULL",
                               "E_FILE_LOCKED", "E_REC_CHANGED", "E_MISMATCH", "E_NO_MEMORY", "E_MISSING_FILE",
                               "E_PERMISSION", "E_NO_SUPPORT", "E_NO_LOCKS"};
  std::string text;
  for (int i = 0; i < 18; ++i) text += std::to_string(i) + " " + names[i] + "\n";
  // Starting from 2 slots, the table grows by 5 at a time through 7, 12 and 17 to 22, the first
  // size that holds 18 maps.
  ASSERT_NE(read(text, 2, 1), nullptr);
  EXPECT_EQ(cap, 22);
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(names[i]);
    // In this mode the name is the whole line, number included, not just the error's name.
    EXPECT_EQ(std::string(maps[i].name), std::to_string(i) + " " + names[i]);
    EXPECT_EQ(maps[i].pairs[0].native, i);
    // A name's code is its position counted from 1, so this list has to keep the order of the
    // reader's own table.
    EXPECT_EQ(maps[i].pairs[0].cobol, i + 1);
  }
  EXPECT_STREQ(maps[18].name, "");
}

TEST_F(ErrMap, MissingPathOrFile) {
  *Astdlib_f_errno() = 99;
  int c = 0;
  EXPECT_EQ(A4ParseErrorFile(nullptr, &c, 0), nullptr);
  EXPECT_EQ(A4ParseErrorFile("", &c, 0), nullptr);
  EXPECT_EQ(A4ParseErrorFile("/nonexistent/errmap.txt", &c, 0), nullptr);
  // The 99 set beforehand must be gone: a missing path or file resets the error number to 0
  // instead of leaving an old one.
  EXPECT_EQ(*Astdlib_f_errno(), 0);
}

}  // namespace
