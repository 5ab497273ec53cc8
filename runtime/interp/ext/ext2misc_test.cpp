// The Ext2 sub-operations of the interpreter and program management run by
// the loop on loaded programs (counters, native integers, the math register
// copy, table-wide ADD and SUBTRACT, fixed addresses, GO TO DEPENDING with a
// 32-bit value, the locale pointer), and CvtDecBinI's conversion.
#include <gtest/gtest.h>

#include "runtime/interp/intreg.h"

#include <cstring>
#include <string>

#include "cobexec/interp.h"
#include "kelmo/alocale.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/runtesting.h"

namespace {

// Marks a case whose condition is not compared. The rows expect 0 or 1, so this value can't be
// mistaken for a real expectation.
constexpr int kUnchecked = -100;

// One program and its expected result. The four text members are assembler source that source()
// pastes into its sections, so each needs its own line ends.
struct Case {
  const char *what;
  std::string data, desc, code, tables;
  // Offset in data segment 0 where the comparison with want starts; its length is the size of
  // want. A want with zero bytes therefore needs the std::string form with a length, since a plain
  // literal would be cut at the first zero.
  size_t at;
  std::string want;
  int condition = kUnchecked;
};

// The word 0 in front of the case's descriptors keeps its labels off position 0, which IncTestBin
// takes as "compare with regA" instead of as a limit word. The byte 226 ends the run, and the
// tables come behind it.
std::string source(const Case &c) {
  return "        .program EXT2\n        .version 73\n        .data\n" + c.data + "        .desc\n        .word 0\n" +
         c.desc + "        .code\n" + c.code + "        .byte 226\n" + c.tables;
}

// Returns null when the program does not load, so callers must check the result. A failed
// comparison is recorded but still returns the program.
ProgramRecord *run_case(cobexec::testing::ObjectFiles &files, const Case &c) {
  ProgramRecord *p = cobexec::testing::load_running(files, source(c));
  if (!p) return nullptr;
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  // Neither 0 nor 1, so an operation that fails to set the condition shows up in the rows that
  // check it.
  Arca.condition = 7;
  run_pgm(1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0] + c.at), c.want.size()), c.want);
  if (c.condition != kUnchecked) {
    EXPECT_EQ(Arca.condition, c.condition);
  }
  return p;
}
// Each case gets its own object files and a freshly loaded program, so no counter carries over
// into the next row.
void run_all(const Case *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    cobexec::testing::ObjectFiles files;
    EXPECT_NE(run_case(files, cases[i]), nullptr);
  }
}

// The IncNatI and DecNatI rows give the table entry first, then the byte count. For FF FF 00 with
// count 3, two bytes wrap to 00 and carry, and the third becomes 01. With count 2 the carry is
// dropped and the third byte stays 00. Borrowing from 00 00 01 gives FF FF 00. The bit 0x80 on the
// sub-operation makes the main operand two bytes long.
TEST(Ext2Misc, CountersAndNativeIntegers) {
  const Case kCases[] = {
      // regA 0 before: the limit is 0 < 6, condition 1; with the limit 10
      // in a descriptor word, 0.
      {"IncTestBin against regA", "C:      .value x\"0005\"\n", "D-C:    .descriptor type=21, size=2, at=C, digits=4\n",
       "        Ext2 5, 0, hi(D-C), lo(D-C)\n", "", 0, std::string("\x00\x06", 2), 1},
      {"IncTestBin against a limit word", "C:      .value x\"0005\"\n",
       "D-C:    .descriptor type=21, size=2, at=C, digits=4\nLIM:    .word 10\n",
       "        Ext2 5, LIM, hi(D-C), lo(D-C)\n", "", 0, std::string("\x00\x06", 2), 0},
      {"IncTestBin at the limit", "C:      .value x\"0009\"\n",
       "D-C:    .descriptor type=21, size=2, at=C, digits=4\nLIM:    .word 10\n",
       "        Ext2 5, LIM, hi(D-C), lo(D-C)\n", "", 0, std::string("\x00\x0A", 2), 0},
      {"IncNatI carries upward", "C:      .value x\"FFFF00\"\n", "", "        Ext2 84, 1, 3\n",
       "        .indirect 0, C\n", 0, std::string("\x00\x00\x01", 3)},
      {"IncNatI stops after its bytes", "C:      .value x\"FFFF00\"\n", "", "        Ext2 84, 1, 2\n",
       "        .indirect 0, C\n", 0, std::string("\x00\x00\x00", 3)},
      {"DecNatI borrows upward", "C:      .value x\"000001\"\n", "", "        Ext2 85, 1, 3\n",
       "        .indirect 0, C\n", 0, std::string("\xFF\xFF\x00", 3)},
      {"IncNatI with a two-byte index", "C:      .value x\"0100\"\n", "",
       "        Ext2 0x80 | 84, 0, 1, 1\n", "        .indirect 0, C\n", 0, std::string("\x02\x00", 2)},
  };
  run_all(kCases, sizeof kCases / sizeof kCases[0]);
}

TEST(Ext2Misc, MathCopyOfBothWidths) {
  cobexec::testing::ObjectFiles files;
  // The two operands are 0x0231 and 0x0457. In the first, the low digit 1 selects the 32-bit copy,
  // from register 2 to register 3; in the second, 7 selects the 64-bit copy, from 4 to 5.
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program M\n        .data\nX: .space 1\n        .code\n"
             "        Ext2 0x80 | 86, 0x02, 0x31\n        Ext2 0x80 | 86, 0x04, 0x57\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  Arca.xr32[2] = 77;
  // Too large for 32 bits, so copying just one of the two halves would be noticed.
  Axr64_set(4, -5000000000LL);
  run_pgm(1);
  EXPECT_EQ(Arca.xr32[3], 77);
  EXPECT_EQ(Axr64_get(5), -5000000000LL);
  EXPECT_EQ(Arca.xr32[2], 77);
}

TEST(Ext2Misc, TableWideAddAndSubtract) {
  // S = 1 2 3 (sending), R = five receiving elements; flags F8 (all
  // literals) with the operation in the low byte; i e j, element sizes,
  // limits.
  auto table = [](const char *r, int flags, int i, int e, int j, const char *rtype = "16") {
    // Each index, size and limit is written as two bytes, high byte first, with the high byte 0. S
    // takes three bytes, so the comparison starts at offset 3, the first element of R. The loop
    // below fills in want.
    return Case{"", std::string("S:      .value \"123\"\nR:      .value \"") + r + "\"\n",
                std::string("D-S:    .descriptor type=16, size=1, at=S, digits=1\n") +
                    "D-R:    .descriptor type=" + rtype + ", size=1, at=R, digits=1\n" +
                    "D-I:    .descriptor type=16, size=1, at=S, digits=1\n",
                "        LdB D-S\n        Ext2 35, D-R, " + std::to_string(flags >> 8) + ", " +
                    std::to_string(flags & 0xFF) + ", 0, " + std::to_string(i) + ", 0, " + std::to_string(e) +
                    ", 0, " + std::to_string(j) + ", 0, 1, 0, 1, 0, 3, 0, 5\n",
                "", 3, ""};
  };
  struct Row {
    const char *what;
    Case c;
    const char *want;
  };
  // Elements i to e of S are applied to R from element j on. ADD with 1, 3, 2 adds 1, 2, 3 to
  // elements 2 to 4 of 11111, giving 12341. SUBTRACT with 2, 3, 1 takes 2 and 3 from the first two
  // elements of 55555, giving 32555.
  const Row kRows[] = {
      {"ADD", table("11111", 0xF801, 1, 3, 2), "12341"},
      {"ADD in place (decimal)", table("11111", 0xF802, 1, 3, 2), "12341"},
      {"ADD, ROUNDED routine", table("11111", 0xFC05, 1, 3, 1), "23411"},
      {"SUBTRACT", table("55555", 0xF806, 1, 3, 3), "55432"},
      {"SUBTRACT, ROUNDED routine", table("55555", 0xF807, 2, 3, 1), "32555"},
      {"operation 0 skips the elements", table("11111", 0xF800, 1, 3, 1), "11111"},
      {"operation 8 skips the elements", table("11111", 0xF808, 1, 3, 1), "11111"},
      {"i above e: nothing", table("11111", 0xF801, 3, 2, 1), "11111"},
      // i from the descriptor D-I (the value 1, the first sending digit).
      {"i from a descriptor", table("11111", 0x7801, 0, 3, 1), "23411"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    Case c = r.c;
    // Flags 0x78 lack the top bit of 0xF8, and i is then read through a descriptor. The search
    // finds the zero pair written for i just before e, which is why this row passes i as 0 and e
    // as 3; other values would need another search text.
    if (std::string(r.what) == "i from a descriptor") {
      const size_t at = c.code.find("0, 0, 0, 3");
      c.code.replace(at, 4, "hi(D-I), lo(D-I)");
    }
    c.want = r.want;
    cobexec::testing::ObjectFiles files;
    EXPECT_NE(run_case(files, c), nullptr);
  }
}

TEST(Ext2Misc, FixedAddressesAndSettings) {
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program F\n        .data\nA: .space 3\nX: .value \"12\"\n        .desc\n        .word 0\n"
             "D-X:    .descriptor type=16, size=2, at=X, digits=2\n        .code\n"
             "        Ext2 0x80 | 57, hi(X), lo(X), 0\n        .byte 226, 0, 0\n        Ext2 80, D-X\n"
             "        Ext2 62, D-X\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  run_pgm(1);
  // X lies behind the three bytes of A, hence offset 3. This is compared at the pause, before the
  // two settings run.
  EXPECT_EQ(opB.value64, static_cast<int64_t>(reinterpret_cast<uintptr_t>(p->dseg[0] + 3)));
  // Resumes behind the first 226; both settings then read the display digits 12 of X.
  Aexec_pcode();
  EXPECT_EQ(Amemory_size, 12u);
  EXPECT_EQ(AVSC2dmax, 12);
}

TEST(Ext2Misc, GoToDependingOnA32BitValue) {
  struct Row {
    const char *k, *want;
  };
  // The table has two targets, so 1 and 2 jump and every other value falls through to the Fill1 of
  // 'n'. 0x00010001 is 65537: cut to 16 bits it would be 1 and wrongly reach ONE.
  const Row kRows[] = {{"x\"00000001\"", "a"}, {"x\"00000002\"", "b"}, {"x\"00000003\"", "n"},
                       {"x\"00000000\"", "n"}, {"x\"FFFFFFFF\"", "n"}, {"x\"00010001\"", "n"}};
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.k);
    Case c{"", std::string("FLAG:   .value \"-\"\nK:      .value ") + r.k + "\n",
           "TABLE:  .dword ONE\n        .dword TWO\n",
           "        Ext2 93, 1, 0, 2, hi(TABLE), lo(TABLE)\n        Fill1 FLAG, 'n'\n        .byte 226\n"
           "ONE:    Fill1 FLAG, 'a'\n        .byte 226\nTWO:    Fill1 FLAG, 'b'\n",
           "        .std 0, K, 4, 30, 9, 0\n", 0, r.want};
    cobexec::testing::ObjectFiles files;
    EXPECT_NE(run_case(files, c), nullptr);
  }
}

TEST(Ext2Misc, LocaleCopiesAreSharedByName) {
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program L\n        .data\nX: .space 1\n        .code\n        Ext2 96, 0\n"
             "        .byte 226, 0, 0\n        Ext2 96, 0\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  run_pgm(1);
  const int64_t first = opB.value64;
  ASSERT_NE(first, 0);
  // Compares the text, not the pointers; that the address itself is stable is checked after the
  // second run.
  EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(first)), AGetLocalePtr(0));
  Aexec_pcode();
  EXPECT_EQ(opB.value64, first);
}

// Both items are two packed bytes with sign C. B starts at offset 2, and 123 + 1 leaves 12 4C
// there.
TEST(Ext2Misc, PackedAdditionInPlace) {
  // 1 (std item 1, the main operand) added into 123 (std item 2, the word).
  const Case c{"AddNpsNpsI", "A:      .value x\"001C\"\nB:      .value x\"123C\"\n", "",
               "        Ext2 63, 1, 0, 2\n", "        .std 0, A, 2, 26, 3, 0\n        .std 0, B, 2, 26, 3, 0\n",
               2, "\x12\x4C"};
  cobexec::testing::ObjectFiles files;
  EXPECT_NE(run_case(files, c), nullptr);
}

// ParamB reads the three further words from the code only for object version 51 or later, so the
// expected 1, 2, 3 also depend on the version this program is loaded with.
TEST(Ext2Misc, ParamBAppendsOpBByValueWithItsWords) {
  // opB := X, then ParamB with the operand 7 and the words 1, 2, 3.
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program P\n        .usesets 4\n        .data\nX: .value \"ABC\"\n        .desc\n"
             "        .word 0\nD-X:    .descriptor type=10, size=3, at=X\n        .code\n        LdB D-X\n"
             "        Ext2 44, 7, 0, 1, 0, 2, 0, 3\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  run_pgm(1);
  ASSERT_NE(ApPTInfo, nullptr);
  ASSERT_NE(ApPTInfo->use_set, nullptr);
  uint16_t count;
  // The table starts with a 16-bit count. ParamB reads it before appending, so the old count 0
  // places the words at the start of use_ex_set, and the count is 1 afterwards.
  memcpy(&count, ApPTInfo->use_set, 2);
  ASSERT_EQ(count, 1);
  CallParameter e;
  memcpy(&e, ApPTInfo->use_set + 16, sizeof e);
  // Although the mode is BY VALUE, the entry holds the address of X itself, at offset 0 of the
  // data.
  EXPECT_EQ(e.address, p->dseg[0]);
  EXPECT_EQ(e.length, 3);
  EXPECT_EQ(e.mode, 2);
  uint16_t words[4];
  ASSERT_NE(ApPTInfo->use_ex_set, nullptr);
  memcpy(words, ApPTInfo->use_ex_set, sizeof words);
  EXPECT_EQ(words[0], 7);
  EXPECT_EQ(words[1], 1);
  EXPECT_EQ(words[2], 2);
  EXPECT_EQ(words[3], 3);
}

TEST(Ext2Misc, NewFrameShiftsTheOutgoingHeader) {
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program P\n        .usesets 4\n        .data\nX: .space 1\n        .code\n"
             "        .byte 226, 0, 0\n        Ext 118\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  run_pgm(1);
  ASSERT_NE(ApPTInfo, nullptr);
  ASSERT_NE(ApPTInfo->use_set, nullptr);
  // Eight different values show where each word of the 16-byte header ends up: words 0 to 6 move
  // up by one, word 0 still reads 1, and the old last word 8 is lost.
  const uint16_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  memcpy(ApPTInfo->use_set, before, sizeof before);
  Aexec_pcode();
  uint16_t after[8];
  memcpy(after, ApPTInfo->use_set, sizeof after);
  const uint16_t want[8] = {1, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(after[i], want[i]) << i;
}

TEST(CvtDecBin, DisplayNumbersIntoBinaries) {
  // The signed last digit is made by the runtime's own routine under the default conversion, so
  // the rows do not fix its character code.
  unsigned char minus3 = '3';
  put_NIS_sign(&minus3, SIGN_NEGATIVE, &Adefault_cvt);
  const std::string included = std::string("012") + static_cast<char>(minus3);
  unsigned char plus3 = '3';
  put_NIS_sign(&plus3, SIGN_POSITIVE, &Adefault_cvt);
  const std::string included_plus = std::string("012") + static_cast<char>(plus3);
  struct Case {
    const char *what;
    std::string source;
    int description, width;
    std::string want;
  };
  // In these rows the low bits of the description give the digit count, 0x80 a separate trailing
  // sign and 0x40 a sign included in the last digit. Results are big-endian: -123 in two bytes is
  // FF 85, and 65536 in four is 00 01 00 00.
  const Case kCases[] = {
      {"separate trailing sign, negative", "0123-", 0x84, 2, "\xFF\x85"},
      {"separate trailing sign, positive", "0123+", 0x84, 2, std::string("\x00\x7B", 2)},
      {"unsigned", "65535", 0x05, 2, "\xFF\xFF"},
      {"unsigned, wider item", "65536", 0x05, 4, std::string("\x00\x01\x00\x00", 4)},
      {"included sign, negative", included, 0x44, 2, "\xFF\x85"},
      {"included sign, positive", included_plus, 0x44, 2, std::string("\x00\x7B", 2)},
      {"one byte", "7", 0x01, 1, "\x07"},
      {"eight bytes, negative", "1-", 0x81, 8, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
      {"digit values instead of characters", std::string("\x01\x02", 2), 0x02, 2, std::string("\x00\x0C", 2)},
      {"no digits", "-", 0x80, 2, std::string("\x00\x00", 2)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    unsigned char out[8];
    // The fill pattern exposes a write past the item's width.
    memset(out, 0xAA, sizeof out);
    cobexec::interp::cvt_dec_bin(out, c.width, reinterpret_cast<const unsigned char *>(c.source.data()),
                                 static_cast<uint8_t>(c.description));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(c.width)), c.want);
    // A width of 8 fills the whole buffer, so there is no guard byte left to read.
    if (c.width < 8) {
      EXPECT_EQ(out[c.width], 0xAA) << "written beyond the item";
    }
  }
}

}  // namespace
