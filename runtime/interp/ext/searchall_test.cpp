// SEARCH ALL: the binary search steps driven directly over every table of
// up to eight keys and every key in and between them, both key orders; the
// key-order rule of several keys; the 32-bit form run by the loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "runtime/convert/arith.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/internal/runtesting.h"

namespace {

namespace x = cobexec::extops;

// Runs one sub-operation on its operand bytes.
void with_bytes(std::vector<unsigned char> bytes, void (*sub)()) {
  APgmPC = bytes.data();
  sub();
}

// The element found (1-based), or 0 when the search ends without a match.
int search(const std::vector<int> &table, int key, bool descending, int *steps) {
  unsigned char data[2] = {0, 0};
  Adseg0 = data;
  Arca.regA = static_cast<uint16_t>(table.size());
  x::SetSrch1();
  for (*steps = 0; *steps < 40; ++*steps) {
    with_bytes({0, 0}, x::SetSrchCmp);  // the index at offset 0
    if (Arca.condition == 1) return 0;
    const int m = data[0] << 8 | data[1];
    if (m < 1 || m > static_cast<int>(table.size())) return -1;
    const int element = table[static_cast<size_t>(m - 1)];
    comp_result = static_cast<int16_t>((key > element) - (key < element));
    with_bytes({1, static_cast<unsigned char>(descending)}, x::SrchKeyCmp);
    x::SetCndSrchCmp();
    if (Arca.condition == 1) return m;
  }
  return -1;
}

TEST(SearchAll, FindsEveryKeyAndOnlyThoseOfTheTable) {
  for (int n = 0; n <= 8; ++n) {
    for (bool descending : {false, true}) {
      std::vector<int> table;
      for (int i = 1; i <= n; ++i) table.push_back(descending ? 2 * (n + 1 - i) : 2 * i);
      // Keys 2, 4, ... are in the table; the odd ones lie around them.
      for (int key = 1; key <= 2 * n + 1; ++key) {
        SCOPED_TRACE(testing::Message() << "n " << n << (descending ? " descending" : " ascending")
                                        << " key " << key);
        int steps = 0;
        const int found = search(table, key, descending, &steps);
        if (key % 2) {
          EXPECT_EQ(found, 0);
        } else {
          ASSERT_GT(found, 0);
          EXPECT_EQ(table[static_cast<size_t>(found - 1)], key);
        }
        EXPECT_LE(steps, 5);  // a binary search: at most log2(8) + 1 looks, then the end
      }
    }
  }
}

TEST(SearchAll, TheFirstUnequalKeyInKeyOrderDecides) {
  Arca = RegisterArea{};
  Arca.regA = 5;
  x::SetSrch1();
  // The minor key (order 2) is compared first and says "greater"; the
  // major key (order 1), descending, says "less" and is negated to greater
  // for later readers too; a third, equal key changes nothing.
  comp_result = 1;
  with_bytes({2, 0}, x::SrchKeyCmp);
  comp_result = -1;
  with_bytes({1, 1}, x::SrchKeyCmp);
  EXPECT_EQ(comp_result, 1);
  comp_result = 0;
  with_bytes({0, 0}, x::SrchKeyCmp);
  x::SetCndSrchCmp();
  EXPECT_EQ(Arca.condition, 0);
  // r > 0 from the index 3: low := 4, the next index (4 + 5) / 2.
  unsigned char data[2] = {0, 3};
  Adseg0 = data;
  with_bytes({0, 0}, x::SetSrchCmp);
  EXPECT_EQ(Arca.condition, 0);
  EXPECT_EQ(data[1], 4);
  // Each step starts without a deciding key: all equal.
  x::SetCndSrchCmp();
  EXPECT_EQ(Arca.condition, 1);
  // A minor key that differs does not override the major key that differs.
  comp_result = -1;
  with_bytes({1, 0}, x::SrchKeyCmp);
  comp_result = 1;
  with_bytes({3, 0}, x::SrchKeyCmp);
  with_bytes({0, 0}, x::SetSrchCmp);  // r < 0: high := 3 < low 4, the end
  EXPECT_EQ(Arca.condition, 1);
}

TEST(SearchAll, ThirtyTwoBitBoundsInTheLoop) {
  // Five keys; the 32-bit index lies in native order at IDX, the count in
  // N; the index found is stored at OUT.
  const std::string source = R"(        .program S32
        .version 73
        .data
KEYS:   .value "AAABBBCCCDDDEEE"
IDX:    .value x"00000000"
N:      .value "5"
KEY:    .value "DDD"
OUT:    .value "-"
        .desc
        .word 0
D-ELEM: .descriptor type=10, size=3, at=KEYS
D-KEY:  .descriptor type=10, size=3, at=KEY
        .code
        Ext2 68, 2
STEP:   Ext2 69, 1
        JmpC NOTF
        LdB D-KEY
        SetIdx1Nat4I 1, 3, -1
        CmpBEqA D-ELEM
        Ext 74, 1, 0
        Ext 75
        JmpNC STEP
        LdBNumI 1
        StNumBA 3
        .byte 226
NOTF:   Fill1 OUT, 'n'
        .byte 226
        .indirect 0, IDX
        .std 0, IDX, 4, 31, 9, 0
        .std 0, N, 1, 16, 1, 0
        .std 0, OUT, 1, 16, 1, 0
)";
  for (const char *key : {"DDD", "AAA", "EEE", "ABC"}) {
    SCOPED_TRACE(key);
    cobexec::testing::ObjectFiles files;
    std::string s = source;
    s.replace(s.find("\"DDD\""), 5, std::string("\"") + key + "\"");
    ProgramRecord *p = cobexec::testing::load_running(files, s);
    ASSERT_NE(p, nullptr);
    Arca = RegisterArea{};
    Arca.elemsize = 1;
    run_pgm(1);
    const char want = key[0] == 'D' ? '4' : key[0] == 'E' ? '5' : key[1] == 'A' ? '1' : 'n';
    EXPECT_EQ(static_cast<char>(p->dseg[0][23]), want);
  }
}

TEST(SearchAll, TheIndexInOtherSegmentsAndItems) {
  // The first step from low 1, high 5 stores 3 into the index wherever it
  // lies: segment 1 through the segment table before version 73, segment 0
  // at an offset from version 73 on, an item named by a descriptor.
  struct Row {
    const char *what;
    int version;
    const char *code;
    bool segment1;  // the index lies in data segment 1, else in segment 0
  };
  const Row kRows[] = {
      {"SetSrchCmp2, segment table", 72, "        Ext 76, 1, 0, 6\n", true},
      {"SetSrchCmp2, one data address space", 73, "        Ext 76, 0, 0, 6\n", false},
      {"SetSrchCmp3", 73, "        Ext 125, 0, 1\n", false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    cobexec::testing::AsmProgram p("        .program S\n        .version " + std::to_string(r.version) +
                                   "\n        .data\nX:      .space 16\n        .desc\n        .word 0\n"
                                   "D-IDX:  .descriptor type=21, size=2, at=6, digits=4\n        .code\n" +
                                   r.code + "        .byte 226\n");
    ASSERT_TRUE(p.ok) << p.error;
    init_convert();
    Arca = RegisterArea{};
    Arca.regA = 5;
    p.make_current();
    x::SetSrch1();
    EXPECT_EQ(Aexec_pcode(), 1);
    EXPECT_EQ(Arca.condition, 0);
    const unsigned char *index = r.segment1 ? p.pg.dseg[1] + 6 : p.data(6);
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(index[1], 3);
  }
}

}  // namespace
