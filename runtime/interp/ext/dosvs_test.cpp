// The DOS/VS dialect statements driven directly on a data area: EXAMINE in
// every mode, TRANSFORM with figurative and item operands, the carriage
// controls, TIME-OF-DAY and CURRENT-DATE layouts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"

namespace {

// A data segment 0 of 64 bytes; runs sub-code x on the operand bytes.
struct DosVs {
  unsigned char data[64];
  // Entry 1 is the usable one, at offset 32. The pointer leads into this same object, so a copy
  // would still refer to the first one's data.
  unsigned char *table[2] = {nullptr, data + 32};
  DosVs() {
    // The dots make bytes written outside the expected place visible.
    memset(data, '.', sizeof data);
    // The interpreter's globals now point into this object, so it must outlive its runs, and a
    // newer DosVs takes them over.
    Adseg0 = data;
    Aindirects = table;
    Arca = RegisterArea{};
  }
  void run(int x, std::vector<unsigned char> bytes) {
    APgmPC = bytes.data();
    cobexec::extops::IbmDosVs(x);
    // Catches a statement that reads too few or too many operand bytes, even if its result is
    // right.
    EXPECT_EQ(APgmPC, bytes.data() + bytes.size()) << "operand bytes read";
  }
  // The explicit length keeps null bytes, which the TALLY comparison needs.
  std::string at(int offset, int n) { return std::string(reinterpret_cast<char *>(data + offset), n); }
  void put(int offset, const std::string &s) { memcpy(data + offset, s.data(), s.size()); }
};

// The item stands at offset 8 and TALLY at 0 to 3, so neither can overwrite the other.
TEST(DosVs, ExamineTallyingAndReplacing) {
  constexpr int kReplacing = 0x10, kTallying = 0x20;
  struct Case {
    const char *what;
    std::string item;
    int mode;
    char t;
    bool replacing;
    int tally;
    std::string after;
  };
  // The mode 0x35 has low nibble 5 and falls back to ALL; 0x42 has 2 and stays LEADING, so it
  // counts 2 of the 3 A's.
  const Case kCases[] = {
      {"ALL", "AABAC", 0, 'A', true, 3, "XXBXC"},
      {"FIRST", "BABAC", 1, 'A', true, 1, "BXBAC"},
      {"FIRST without an occurrence", "BBBBB", 1, 'A', true, 0, "BBBBB"},
      {"LEADING", "AABAC", 2, 'A', true, 2, "XXBAC"},
      {"LEADING when the first byte differs", "BAAAA", 2, 'A', true, 0, "BAAAA"},
      {"UNTIL FIRST", "CCBAB", 3, 'B', true, 2, "XXBAB"},
      {"UNTIL FIRST when the first byte is it", "BCCCC", 3, 'B', true, 0, "BCCCC"},
      {"UNTIL FIRST without an occurrence", "CCCCC", 3, 'B', true, 5, "XXXXX"},
      {"a mode above 3 is ALL", "AABAC", 0x35, 'A', false, 3, "AABAC"},
      {"the mode's high nibble is not looked at", "AABAC", 0x42, 'A', false, 2, "AABAC"},
      {"an empty item", "", 0, 'A', true, 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    DosVs d;
    d.put(8, c.item);
    std::vector<unsigned char> bytes = {0, 8, static_cast<unsigned char>(c.item.size()),
                                        static_cast<unsigned char>(kTallying | (c.replacing ? kReplacing : 0)),
                                        static_cast<unsigned char>(c.mode), static_cast<unsigned char>(c.t)};
    // The replacement belongs between the searched character and the TALLY offset; without its
    // flag, the byte would be read as part of the offset.
    if (c.replacing) bytes.push_back('X');
    bytes.push_back(0);
    bytes.push_back(0);  // TALLY at offset 0
    d.run(8, bytes);
    // The length 3 is needed because a plain literal would end at its first null. A count of 0
    // must still replace the dots.
    EXPECT_EQ(d.at(0, 4), std::string("\0\0\0", 3) + static_cast<char>(c.tally));
    EXPECT_EQ(d.at(8, static_cast<int>(c.item.size())), c.after);
  }
}

TEST(DosVs, ExamineOfALargeItemKeepsTheCountsLowByte) {
  // 300 occurrences leave 44 in TALLY's last byte; through the address
  // table with a word length, and index added to the item.
  std::vector<unsigned char> item(310, 'A');
  // Nonzero at the start, so the zeros expected below prove that all the high bytes are written.
  unsigned char tally[4] = {9, 9, 9, 9};
  unsigned char *table[2] = {nullptr, item.data()};
  Adseg0 = tally;
  Aindirects = table;
  Arca = RegisterArea{};
  // Index 10 plus length 300 ends exactly at the vector's 310 bytes.
  Arca.index = 10;
  // Table entry 1, length 0x012C = 300, tallying only, mode ALL, the character A, and TALLY at
  // offset 0.
  std::vector<unsigned char> bytes = {0, 1, 0x01, 0x2C, 0x20, 0, 'A', 0, 0};
  APgmPC = bytes.data();
  cobexec::extops::IbmDosVs(9);
  EXPECT_EQ(tally[0], 0);
  EXPECT_EQ(tally[1], 0);
  EXPECT_EQ(tally[2], 0);
  EXPECT_EQ(tally[3], 44);
  EXPECT_EQ(Arca.index, 0);
}

TEST(DosVs, ExamineWithoutTallyingOrReplacingDoesNothing) {
  DosVs d;
  d.put(8, "AAA");
  // With both flags clear the operands end at the searched character. The dots at offset 0 show
  // that no TALLY was written.
  d.run(8, {0, 8, 3, 0, 0, 'A'});
  EXPECT_EQ(d.at(0, 11), "........AAA");
}

TEST(DosVs, TransformOperands) {
  struct Case {
    const char *what;
    std::string item;
    std::vector<unsigned char> operands;
    std::string after;
  };
  // FROM "ABC" at 16, TO "xyz" at 20, TO "x" at 24; the address table's
  // entry 1 is offset 32.
  const Case kCases[] = {
      {"three characters to three", "CABD", {5, 0, 16, 3, 5, 0, 20, 3}, "zxyD"},
      {"three characters to one", "CABD", {5, 0, 16, 3, 5, 0, 24, 1}, "xxxD"},
      {"a space to the character 0", "A B ", {1, 0}, "A0B0"},
      {"the character 0 to a quotation mark", "0A00", {0, 2}, "\"A\"\""},
      {"an address-table FROM", "CABD", {6, 0, 1, 3, 5, 0, 24, 1}, "xxxD"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    DosVs d;
    d.put(16, "ABC");
    d.put(20, "xyz");
    d.put(24, "x");
    d.put(32, "ABC");
    d.put(8, c.item);
    std::vector<unsigned char> bytes = {0, 8, static_cast<unsigned char>(c.item.size())};
    bytes.insert(bytes.end(), c.operands.begin(), c.operands.end());
    d.run(6, bytes);
    EXPECT_EQ(d.at(8, static_cast<int>(c.item.size())), c.after);
  }
  // The byte values 0x00 and 0xFF, and a FROM kind above 6 as 0xFF.
  DosVs d;
  d.data[8] = 0x00;
  d.data[9] = 0xFF;
  // Kind 3 is FROM 0x00 and kind 4 is TO 0xFF, so both bytes are 0xFF afterwards; the next run
  // relies on that.
  d.run(6, {0, 8, 2, 3, 4});
  EXPECT_EQ(d.data[8], 0xFF);
  // FROM kind 9 counts as 0xFF, and TO kind 1 is a space.
  d.run(6, {0, 8, 2, 9, 1});
  EXPECT_EQ(d.at(8, 2), "  ");
}

TEST(DosVs, CarriageControls) {
  struct Case {
    int sub;
    char c;
    int amount;
  };
  // The same character can differ between the sub-codes: '0' gives 2 under 10 but 10000 under 11.
  // Unlisted ones give 1.
  const Case kCases[] = {{10, '+', 0}, {10, '-', 3}, {10, '0', 2},     {10, '1', 10000}, {10, 'x', 1},
                         {11, '2', 2}, {11, '3', 3}, {11, '0', 10000}, {11, '1', 1},     {11, '+', 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sub << " '" << c.c << "'");
    DosVs d;
    d.data[5] = static_cast<unsigned char>(c.c);
    d.run(c.sub, {0, 5});
    EXPECT_EQ(Arca.regA, c.amount);
  }
}

TEST(DosVs, TimeOfDayAndCurrentDateLayouts) {
  DosVs d;
  // Takes the stamp once for the runs below, so a clock tick between them cannot upset the
  // comparison of cut with t.
  d.run(1, {});
  d.run(2, {0, 0, 8});   // six digits, two spaces
  d.run(2, {0, 10, 4});  // cut to the item
  d.run(5, {0, 1, 0, 10});  // the address-table item at 32, ten bytes
  const std::string t = d.at(0, 8), cut = d.at(10, 4), date = d.at(32, 10);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(t[i]))) << t;
  EXPECT_EQ(t.substr(6), "  ");
  EXPECT_EQ(cut, t.substr(0, 4));
  // The byte just after the four-byte item is untouched, so the cut did not run over.
  EXPECT_EQ(d.at(14, 1), ".");
  // Only the layout is checked, since the digits depend on the day and their order on the
  // configuration.
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  EXPECT_EQ(date.substr(8), "  ");
}

}  // namespace
