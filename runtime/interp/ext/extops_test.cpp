// The Ext and Ext2 sub-operations of MOVE, the compares, the class tests and
// STRING, UNSTRING and INSPECT, run by the loop on loaded programs: operand
// widths, the data and the condition they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "kelmo/dbcs.h"
#include "kelmo/icuwrap.h"
#include "runtime/convert/testutil.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stoptesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::TempDir;

// The loop stops at the byte 226 (before start-up the report returns); the
// two bytes behind it complete the three-byte fetch, so that the next run
// starts at the following instruction. Between the runs the test sets opB,
// as the LdB instruction the compiler writes there would.
const std::string kPause = "        .byte 226, 0, 0\n";

// ASCII text as the hex string of its UTF-16LE form, the encoding of the
// programs' encoded items.
std::string u16_hex(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "x\"";
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
    out += "00";
  }
  return out + "\"";
}
std::string u16(const std::string &text) { return cobexec::testing::utf16le(text); }

// A data item of the program: opB before a run (size -1: opB is left).
struct Item {
  int at = 0, size = -1, type = OP_ALPHANUM, digits = 0;
};

constexpr int kUnchecked = -100;
// What Arca's condition holds before a run, so that every test of it shows.
constexpr int kBefore = 7;

struct Case {
  const char *what;
  std::string data, desc, code, tables;
  std::vector<Item> b;  // opB for each run (the code's pauses split it)
  int at;               // the data bytes compared afterwards
  std::string want;
  int condition = kUnchecked;
};

// The program of a case: UTF-16LE encoded items, descriptor word 0 unused.
std::string source(const Case &c) {
  return "        .program EXTOPS\n        .version 73\n        .info 69, 1, 3\n        .data\n" +
         c.data + "        .desc\n        .word 0\n" + c.desc + "        .code\n" + c.code +
         "        .byte 226\n" + c.tables + "        .end\n";
}

void run_case(const Case &c) {
  SCOPED_TRACE(c.what);
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(files, source(c));
  ASSERT_NE(p, nullptr);
  AicuInit(0);
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  Arca.condition = kBefore;
  const size_t runs = c.b.empty() ? 1 : c.b.size();
  for (size_t i = 0; i < runs; ++i) {
    if (i < c.b.size() && c.b[i].size >= 0) {
      std::memset(&opB, 0, sizeof opB);
      opB.address = p->dseg[0] + c.b[i].at;
      opB.size = c.b[i].size;
      opB.type = static_cast<uint8_t>(c.b[i].type);
      opB.digits = static_cast<int16_t>(c.b[i].digits);
    }
    if (i == 0) run_pgm(1);
    else Aexec_pcode();
  }
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0] + c.at), c.want.size()), c.want);
  if (c.condition != kUnchecked) {
    EXPECT_EQ(Arca.condition, c.condition);
  }
}

// ---- Ext: operand widths ----

TEST(ExtOps, OneAndTwoByteOperandsOfExt) {
  // INSPECT X CONVERTING "abc" TO "xyz" (FROM in opB, TO the operand);
  // GO TO DEPENDING ON and ExpAB with one-byte descriptor indexes.
  const std::string convert_data = "X:      .value \"aabbcc\"\nFROM:   .value \"abc\"\nTO:     .value \"xyz\"\n";
  const std::string convert_desc = "DTO:    .descriptor type=10, size=3, at=TO\n";
  const std::string goto_desc =
      "TABLE:  .dword ONE\n        .dword TWO\nDK:     .descriptor type=16, size=1, at=K, digits=1\n";
  const std::string goto_code = "        Fill1 FLAG, 'n'\n        .byte 226\nONE:    Fill1 FLAG, 'a'\n"
                                "        .byte 226\nTWO:    Fill1 FLAG, 'b'\n";
  const Case kCases[] = {
      {"InspCnvrt, one-byte d", convert_data, convert_desc,
       "        PrepString 0\n" + kPause + "        Ext 23, DTO\n", "", {{0, 6}, {6, 3}}, 0, "xxyyzz"},
      {"InspCnvrt, two-byte d", convert_data, convert_desc,
       "        PrepString 0\n" + kPause + "        Ext 0x80 | 23, hi(DTO), lo(DTO)\n", "",
       {{0, 6}, {6, 3}}, 0, "xxyyzz"},
      {"JmpDepending, one-byte d", "FLAG:   .value \"-\"\nK:      .value \"2\"\n", goto_desc,
       "        Ext 29, DK, 0, 2, hi(TABLE), lo(TABLE)\n" + goto_code, "", {}, 0, "b"},
      {"JmpDepending, two-byte d", "FLAG:   .value \"-\"\nK:      .value \"1\"\n", goto_desc,
       "        Ext 0x80 | 29, hi(DK), lo(DK), 0, 2, hi(TABLE), lo(TABLE)\n" + goto_code, "", {}, 0,
       "a"},
      // 12 ** 2 into OUT.
      {"ExpAB, one-byte d", "OUT:    .value \"00000\"\nNUM:    .value \"12\"\nTWO:    .value \"2\"\n",
       "D-TWO:  .descriptor type=16, size=1, at=TWO, digits=1\n",
       "        LdBNumI 2\n        Ext 62, D-TWO\n        StNumBA 1\n",
       "        .std 0, OUT, 5, 16, 5, 0\n        .std 0, NUM, 2, 16, 2, 0\n", {}, 0, "00144"},
  };
  for (const Case &c : kCases) run_case(c);
}

// ---- Ext: UNSTRING results ----

TEST(ExtOps, UnstringDelimiterCountTallyAndOverflow) {
  // UNSTRING SRC DELIMITED BY "," INTO R1 DELIMITER IN DIN COUNT IN CNT, R2
  // TALLYING IN TAL ON OVERFLOW: the results fetched by LdBDelim, LdBCount,
  // LdBTally and stored, then TstOverflow. Data: R1 R2 DIN CNT TAL SRC.
  const std::string desc =
      "DCOMMA: .literal ','\nDR1:    .descriptor type=10, size=3, at=R1\n"
      "DR2:    .descriptor type=10, size=3, at=R2\nDDIN:   .descriptor type=10, size=1, at=DIN\n";
  const std::string code =
      "        PrepString 0\n        UnstringDelim DCOMMA, 0\n        Unstring DR1\n"
      "        Ext 35\n        StBA DDIN\n        Ext 36\n        StNumBA 1\n"
      "        Unstring DR2\n        Ext 37\n        StNumBA 2\n        Ext 38\n";
  const std::string tables = "        .std 0, CNT, 2, 16, 2, 0\n        .std 0, TAL, 2, 16, 2, 0\n";
  auto data = [](const std::string &src) {
    return "R1:     .value \"...\"\nR2:     .value \"...\"\nDIN:    .value \"?\"\n"
           "CNT:    .value \"99\"\nTAL:    .value \"99\"\nSRC:    .value \"" + src + "\"\n";
  };
  const Case kCases[] = {
      {"the source used up", data("AB,CDE"), desc, code, tables, {{11, 6}}, 0, "AB CDE,0202", 0},
      {"characters left: overflow", data("AB,CD,EF"), desc, code, tables, {{11, 8}}, 0, "AB CD ,0202",
       1},
      {"no delimiter found: DELIMITER IN gets spaces", data("ABCDEF"), desc, code, tables, {{11, 6}},
       0, "ABC... 0601", 0},
  };
  for (const Case &c : kCases) run_case(c);
}

// ---- Class tests ----

TEST(ExtOps, ClassTests) {
  // User class bitmap: "A", "B", "C" and the space (bit c & 7 of byte c / 8).
  const std::string cls =
      "CLS:    .byte 0, 0, 0, 0, 1, 0, 0, 0, 0x0E, 0, 0, 0, 0, 0, 0, 0\n"
      "        .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n";
  const std::string x = "X:      .value \"ABCA B\"\nY:      .value \"AB1\"\n";
  // NUMERIC of unsigned display items through their std entries, whole or
  // reference-modified (RefMod: start 3, length 2; then start 1, length 0).
  const std::string digits = "D1:     .value \"0123\"\nD2:     .value \"AB12\"\n";
  const std::string digit_tables = "        .std 0, D1, 4, 16, 4, 0\n        .std 0, D2, 4, 16, 4, 0\n";
  const Case kCases[] = {
      {"TstClass: every byte a member", x, cls, "        Ext 60, CLS\n", "", {{0, 6}}, 0, "A", 1},
      {"TstClass: a byte outside", x, cls, "        Ext 60, CLS\n", "", {{6, 3}}, 0, "A", 0},
      {"TstClass: an empty operand", x, cls, "        Ext 60, CLS\n", "", {{6, 0}}, 0, "A", 1},
      {"TstClass, two-byte v", x, cls, "        Ext 0x80 | 60, hi(CLS), lo(CLS)\n", "", {{6, 3}}, 0,
       "A", 0},
      {"TstNumNSUI: digits", digits, "", "        Ext2 88, 1, 0\n", digit_tables, {}, 0, "0", 1},
      {"TstNumNSUI: a letter", digits, "", "        Ext2 88, 2, 0\n", digit_tables, {}, 0, "0", 0},
      {"TstNumNSUI: the reference-modified digits", digits, "",
       "        RefMod 0x8003, 0x8002\n        Ext2 88, 2, 1\n", digit_tables, {}, 0, "0", 1},
      {"TstNumNSUI: an empty part", digits, "",
       "        RefMod 0x8001, 0x8000\n        Ext2 0x80 | 88, 0, 2, 1\n", digit_tables, {}, 0, "0", 1},
  };
  for (const Case &c : kCases) run_case(c);
}

TEST(ExtOps, NationalCharacterTest) {
  Aset_dbc_set(1);
  const std::string data = "N1:     .value x\"A3C1A3C2\"\nN2:     .value x\"A3C14142\"\n";
  const std::string desc = "DN1:    .descriptor type=32, size=4, at=N1\nDN2:    .descriptor type=32, size=4, at=N2\n";
  const Case kCases[] = {
      {"double-byte characters", data, desc, "        Ext 124, DN1\n", "", {}, 0, "\xA3", 1},
      {"a single-byte pair", data, desc, "        Ext 0x80 | 124, hi(DN2), lo(DN2)\n", "", {}, 0, "\xA3", 0},
  };
  for (const Case &c : kCases) run_case(c);
}

// ---- MOVE ----

TEST(ExtOps, MoveSubOperations) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  // OUT (12 bytes, "?" before) receives; the senders follow it at 12.
  const std::string out = "OUT:    .value \"????????????\"\n";
  const std::string u_desc = "DU:     .descriptor type=46, size=12, at=OUT\n";
  const Case kCases[] = {
      {"MoveWide: each byte expanded, wide spaces after", out + "S:      .value \"AB\"\n",
       "DW:     .descriptor type=36, size=6, at=OUT\n", "        Ext2 1, DW\n", "", {{12, 2}}, 0,
       std::string("\0A\0B\0 ??????", 12)},
      {"CvtBA: display digits into a binary item", out + "S:      .value \"0123\"\n",
       "DB:     .descriptor type=30, size=2, at=OUT, digits=4\n", "        Ext2 56, DB\n", "",
       {{12, 4, OP_NSU, 4}}, 0, std::string("\x00\x7B??", 4)},
      {"OpMoveUnicode: re-encoded, padded with spaces", out + "S:      .value \"AB\"\n", u_desc,
       "        Ext2 94, DU\n", "", {{12, 2}}, 0, u16("AB    ")},
      {"OpMoveUnicode, two-byte x: an encoded sender", out + "S:      .value " + u16_hex("XYZW") + "\n",
       u_desc, "        Ext2 0x80 | 94, hi(DU), lo(DU)\n", "", {{12, 4, OP_UALPHANUM}}, 0,
       u16("X     ")},
      {"OpMoveUniEd: character and insertion positions", out + "S:      .value \"1234\"\n",
       "DE:     .descriptor type=49, size=12, at=OUT, picture=PE\nPE:     .picture \"NN/NN\"\n",
       "        Ext2 97, DE\n", "", {{12, 4}}, 0, u16("12/34") + "??"},
      {"OpFillUnicode: the first 8 bytes", out, u_desc, "        Ext2 100, DU, '0', 0, 8\n", "", {}, 0,
       u16("0000") + "????"},
  };
  for (const Case &c : kCases) run_case(c);
}

TEST(ExtOps, EncodedNumericEditedMove) {
  // N (the sender, loaded by LdBNum) into E, picture ZZ9; the size-checked
  // form leaves E unchanged on a size error and sets the condition.
  const std::string desc =
      "DN:     .descriptor type=16, size=4, at=N, digits=4\n"
      "DE:     .descriptor type=48, size=12, at=E, digits=3, picture=PE\nPE:     .picture \"ZZ9\"\n";
  auto data = [](const char *n) {
    return std::string("E:      .value \"????????????\"\nN:      .value \"") + n + "\"\n";
  };
  const Case kCases[] = {
      {"OpMoveUniNumEd", data("0012"), desc, "        LdBNum DN\n        Ext2 98, DE\n", "", {}, 0,
       u16(" 12") + "??????", kBefore},
      {"OpMoveUniNumEdBA", data("0005"), desc, "        LdBNum DN\n        Ext2 101, DE\n", "", {}, 0,
       u16("  5") + "??????", kBefore},
      {"OpMoveUniNumEdSzBA, no size error", data("0123"), desc, "        LdBNum DN\n        Ext2 102, DE\n",
       "", {}, 0, u16("123") + "??????", 0},
      {"OpMoveUniNumEdSzBA, size error", data("1234"), desc, "        LdBNum DN\n        Ext2 102, DE\n",
       "", {}, 0, "????????????", 1},
  };
  for (const Case &c : kCases) run_case(c);
}

TEST(ExtOps, LeadingFillThenCopyThroughTheAddressTable) {
  // OpMovLeadIU: 4 bytes of "0" in the encoding at T, then 4 bytes of S.
  const Case c{"OpMovLeadIU", "T:      .value \"??????????\"\nS:      .value " + u16_hex("12") + "\n", "",
               "        Ext2 99, 1, 0, 2, 4, 4, '0'\n",
               "        .indirect 0, S\n        .indirect 0, T\n", {}, 0, u16("0012") + "??"};
  run_case(c);
}

TEST(ExtOps, MoveToAndFromTheCommandLine) {
  // MovSpecial d, kind, direction: 0 takes the command line into the item,
  // any other direction puts the item there.
  const std::string data = "X:      .value \"..........\"\n";
  const std::string desc = "DX:     .descriptor type=10, size=10, at=X\n";
  std::memset(Acmd_line, ' ', 1024);
  std::memcpy(Acmd_line, "RUN ARGS", 8);
  run_case({"from the command line", data, desc, "        Ext 96, DX, 0, 0\n", "", {}, 0, "RUN ARGS  "});
  run_case({"to the command line, two-byte d", "X:      .value \"HELLO\"\n",
            "DX:     .descriptor type=10, size=5, at=X\n", "        Ext 0x80 | 96, hi(DX), lo(DX), 0, 1\n",
            "", {}, 0, "HELLO"});
  EXPECT_EQ(std::string(Acmd_line, 7), "HELLO  ");
  EXPECT_EQ(Acmd_line[1023], ' ');
}

// ---- Compares ----

TEST(ExtOps, CompareSubOperations) {
  // CmpCnstRM #x, flags, character and CmpRM #x, d, flags on std items:
  // 1 " X", 2 "   ", 3 "AB", 4 "AB  ", 5 "ABC", 6 "xABx", 7 "yAB", 8 "AB" and
  // a byte below the space.
  const std::string data =
      "I1:     .value \"  X\"\nI2:     .value \"   \"\nI3:     .value \"AB\"\nI4:     .value \"AB  \"\n"
      "I5:     .value \"ABC\"\nI6:     .value \"xABx\"\nI7:     .value \"yAB\"\nI8:     .value x\"414201\"\n";
  const std::string tables =
      "        .std 0, I1, 3, 10\n        .std 0, I2, 3, 10\n        .std 0, I3, 2, 10\n"
      "        .std 0, I4, 4, 10\n        .std 0, I5, 3, 10\n        .std 0, I6, 4, 10\n"
      "        .std 0, I7, 3, 10\n        .std 0, I8, 3, 10\n";
  struct Row {
    const char *what, *code;
    int condition;
  };
  const Row kRows[] = {
      {"CmpCnstRM equal: all spaces", "Ext2 91, 2, 0, ' '", 1},
      {"CmpCnstRM equal: a byte differs", "Ext2 91, 1, 0, ' '", 0},
      {"CmpCnstRM greater", "Ext2 91, 1, 0x40, ' '", 1},
      {"CmpCnstRM less", "Ext2 91, 1, 0x80, ' '", 0},
      {"CmpCnstRM on the reference-modified part", "RefMod 0x8001, 0x8002\n        Ext2 91, 1, 1, ' '", 1},
      {"CmpCnstRM on an empty part, equal", "RefMod 0x8001, 0x8000\n        Ext2 91, 1, 1, ' '", 1},
      {"CmpCnstRM on an empty part, greater", "RefMod 0x8001, 0x8000\n        Ext2 91, 1, 0x41, ' '", 0},
      {"CmpRM equal: the shorter padded with spaces", "Ext2 92, 3, 0, 4, 0", 1},
      {"CmpRM equal, the longer second", "Ext2 92, 4, 0, 3, 0", 1},
      {"CmpRM less: the second's rest above a space", "Ext2 92, 3, 0, 5, 0x80", 1},
      {"CmpRM greater: the first's rest above a space", "Ext2 92, 5, 0, 3, 0x40", 1},
      {"CmpRM less: the first's rest below a space", "Ext2 92, 8, 0, 3, 0x80", 1},
      {"CmpRM greater fails on equal items", "Ext2 92, 3, 0, 4, 0x40", 0},
      {"CmpRM on both reference-modified parts",
       "RefMod 0x8002, 0x8002\n        RefModI 2, 2, 0xE0\n        Ext2 92, 6, 0, 7, 3", 1},
      {"CmpRM, two-byte x", "Ext2 0x80 | 92, 0, 3, 0, 4, 0", 1},
  };
  for (const Row &r : kRows) {
    run_case({r.what, data, "", std::string("        ") + r.code + "\n", tables, {}, 0, " ", r.condition});
    EXPECT_EQ(Arca.refmod, 0);
  }
}

TEST(ExtOps, EncodedComparesPadWithSpaces) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  // opB against U (3 characters: "AB" and spaces in UTF-16LE); the plain
  // sender is re-encoded for the compare.
  const std::string data = "U:      .value " + u16_hex("AB    ") + "\nS:      .value \"AB AC\"\n"
                           "V:      .value " + u16_hex("ABC   ") + "\n";
  const std::string desc = "DU:     .descriptor type=46, size=12, at=U\nDV:     .descriptor type=46, size=12, at=V\n";
  struct Row {
    const char *what, *code;
    Item b;
    int condition;
  };
  const Row kRows[] = {
      {"equal: AB against AB and spaces", "Ext2 113, DU", {12, 2}, 1},
      {"equal: AB and a space", "Ext2 113, DU", {12, 3}, 1},
      {"not equal", "Ext2 113, DU", {15, 2}, 0},
      {"greater: AC", "Ext2 114, DU", {15, 2}, 1},
      {"less: AB against ABC", "Ext2 115, DV", {12, 2}, 1},
      {"less fails on equal texts", "Ext2 0x80 | 115, hi(DU), lo(DU)", {12, 2}, 0},
      {"both encoded: ABC against AB and spaces", "Ext2 114, DU", {17, 12, OP_UALPHANUM}, 1},
  };
  for (const Row &r : kRows)
    run_case({r.what, data, desc, std::string("        ") + r.code + "\n", "", {r.b}, 0, "A", r.condition});
}

TEST(ExtOps, EncodedCompareCountsTowardsTheTimeSlice) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  const std::string data = "U:      .value " + u16_hex("AB    ") + "\nS:      .value \"AB\"\n";
  const std::string desc = "DU:     .descriptor type=46, size=12, at=U\n";
  cobexec::testing::ObjectFiles started;  // the thread count of a started runtime
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    AThreadCount = threads;
    ASwitchCount = 0;
    Aswitch_period = 100;
    run_case({"compare", data, desc, "        Ext2 113, DU\n        Ext2 114, DU\n", "", {{12, 2}}, 0, "A", 0});
    EXPECT_EQ(ASwitchCount, threads == 1 ? 0 : 2);
  }
  AThreadCount = 1;
}

// ---- INSPECT REPLACING through the fast replace ----

TEST(ExtOps, FastReplaceAllAndLeading) {
  // The pairs follow the length byte; Fill1 after them shows that the code
  // goes on behind them. Data: OUT, X.
  const std::string tables = "        .std 0, X, 5, 10\n";
  const std::string after = "        Fill1 OUT, 'z'\n";
  auto data = [](const char *x) { return std::string("OUT:    .value \"-\"\nX:      .value \"") + x + "\"\n"; };
  const Case kCases[] = {
      {"ReplAllI: each byte by its pair", data("A-B-C"), "", "        Ext2 89, 1, 4, '-', '+', 'A', 'a'\n" + after,
       tables, {}, 0, "za+B+C"},
      {"ReplAllI: the first equal pair wins", data("AAB-C"), "", "        Ext2 89, 1, 4, 'A', '1', 'A', '2'\n" + after,
       tables, {}, 0, "z11B-C"},
      {"ReplAllI: the reference-modified part",
       data("A-B-C"), "", "        RefMod 0x8001, 0x8003\n        Ext2 89, 1, 5, '-', '+', 'A', 'a'\n" + after,
       tables, {}, 0, "za+B-C"},
      {"ReplLeadI: the leading run", data("00120"), "", "        Ext2 90, 1, 2, '0', ' '\n" + after, tables, {}, 0,
       "z  120"},
      {"ReplLeadI, two-byte x", data("**1*2"), "", "        Ext2 0x80 | 90, 0, 1, 2, '*', '0'\n" + after, tables,
       {}, 0, "z001*2"},
  };
  for (const Case &c : kCases) run_case(c);
}

// ---- The encoded STRING, UNSTRING and INSPECT ----

TEST(ExtOps, EncodedStringStatements) {
  // T: a 4-character encoded target ("?" bytes, read as 4 characters), then
  // a 2-digit pointer item P and the senders.
  const std::string string_data = "T:      .value \"????????????????\"\nP:      .value \"00\"\n"
                                  "S1:     .value " + u16_hex("AB") + "\nS2:     .value \"C\"\n"
                                  "S3:     .value \"ABC\"\n";
  const std::string string_desc =
      "DS1:    .descriptor type=46, size=8, at=S1\nDS2:    .descriptor type=10, size=1, at=S2\n"
      "DS3:    .descriptor type=10, size=3, at=S3\nDP:     .descriptor type=16, size=2, at=P, digits=2\n";
  // UNSTRING SRC ("AB,CD" in 5 characters) DELIMITED BY "," INTO R1 COUNT
  // IN CNT, R2; each R 3 characters.
  const std::string unstring_data = "R1:     .value \"????????????\"\nR2:     .value \"????????????\"\n"
                                    "CNT:    .value \"99\"\nSRC:    .value " + u16_hex("AB,CD") + "\n"
                                    "        .value \"..........\"\n";
  const std::string unstring_desc =
      "DCOMMA: .literal ','\nDR1:    .descriptor type=46, size=12, at=R1\n"
      "DR2:    .descriptor type=46, size=12, at=R2\n";
  // INSPECT ITEM ("ABACA" in 5 characters) TALLYING TAL FOR ALL "A" with
  // BEFORE or AFTER "C"; REPLACING and CONVERTING take their second item
  // from opB at a pause. Data: ITEM, TAL, REP ("x"), FROM ("AB"), TO ("xy").
  const std::string inspect_data = "ITEM:   .value " + u16_hex("ABACA") + "\n        .value \"..........\"\n"
                                   "TAL:    .value \"00\"\nREP:    .value " + u16_hex("x.") + "\n"
                                   "FROM:   .value " + u16_hex("AB") + "\nTO:     .value " + u16_hex("xy") + "\n";
  const std::string inspect_desc =
      "DA:     .literal 'A'\nDC:     .literal 'C'\nDT:     .descriptor type=16, size=2, at=TAL, digits=2\n"
      "DTO:    .descriptor type=10, size=4, at=TO\n";
  const std::string tally = "        .std 0, TAL, 2, 16, 2, 0\n";
  const Item item{0, 20, OP_UALPHANUM};
  const Case kCases[] = {
      {"STRING _u: an encoded sender and one plain character, then POINTER", string_data, string_desc,
       "        Ext2 103, 0\n        Ext2 105, DS1\n        Ext2 105, DS2\n        StPtrA DP\n", "",
       {{0, 16, OP_UALPHANUM}}, 0, u16("ABC") + "??????????" + "04", 0},
      {"STRING _u: overflow", string_data, string_desc,
       "        Ext2 103, 0\n        Ext2 105, DS1\n        Ext2 105, DS1\n        Ext2 105, DS1\n"
       "        StPtrA DP\n", "", {{0, 16, OP_UALPHANUM}}, 0, u16("ABAB") + "????????" + "05", 1},
      {"STRING _u DELIMITED BY a plain character", string_data, string_desc,
       "        Ext2 103, 0\n" + kPause + "        Ext2 104, DS1\n        StPtrA DP\n", "",
       {{0, 16, OP_UALPHANUM}, {24, 1}}, 0, u16("A") + "??????????????" + "02", 0},
      {"UNSTRING _u", unstring_data, unstring_desc,
       "        Ext2 103, 0\n        Ext2 106, DCOMMA, 0\n        Ext2 107, DR1\n        Ext 36\n"
       "        StNumBA 1\n        Ext2 107, DR2\n        Ext 38\n",
       "        .std 0, CNT, 2, 16, 2, 0\n", {{26, 20, OP_UALPHANUM}}, 0, u16("AB    CD    ") + "02", 0},
      {"INSPECT _u TALLYING ALL", inspect_data, inspect_desc,
       "        Ext2 103, 0\n        Ext2 108, DA, 0x84\n        Ext2 109, DT\n        StNumBA 1\n", tally,
       {item}, 20, "03"},
      {"INSPECT _u TALLYING ALL BEFORE", inspect_data, inspect_desc,
       "        Ext2 103, 0\n        Ext2 110, DC\n        Ext2 108, DA, 0x84\n        Ext2 109, DT\n"
       "        StNumBA 1\n", tally, {item}, 20, "02"},
      {"INSPECT _u TALLYING ALL AFTER", inspect_data, inspect_desc,
       "        Ext2 103, 0\n        Ext2 111, DC\n        Ext2 108, DA, 0x84\n        Ext2 109, DT\n"
       "        StNumBA 1\n", tally, {item}, 20, "01"},
      {"INSPECT _u REPLACING ALL", inspect_data, inspect_desc,
       "        Ext2 103, 0\n" + kPause + "        Ext2 108, DA, 0x44\n        Ext2 109, 0\n", tally,
       {item, {22, 4, OP_UALPHANUM}}, 0, u16("xBxCx")},
      {"INSPECT _u REPLACING ALL AFTER a plain character", inspect_data, inspect_desc,
       "        Ext2 103, 0\n        Ext2 111, DC\n" + kPause + "        Ext2 108, DA, 0x44\n        Ext2 109, 0\n",
       tally, {item, {22, 4, OP_UALPHANUM}}, 0, u16("ABACx")},
      {"INSPECT _u CONVERTING", inspect_data, inspect_desc,
       "        Ext2 103, 0\n" + kPause + "        Ext2 112, DTO\n", tally, {item, {26, 4}}, 0,
       u16("xyxCx")},
  };
  for (const Case &c : kCases) run_case(c);
}

// ---- The main operand of Ext2 and codes not built ----

TEST(ExtOps, Ext2ReadsItsMainOperandBeforeTheCode) {
  // NoSizeError takes no operand of its own, yet its main operand is there,
  // one byte or two.
  const std::string data = "OUT:    .value \"--\"\n";
  run_case({"one byte", data, "", "        Ext2 83, 0\n        Fill1 OUT, 'y'\n", "", {}, 0, "y-"});
  run_case({"two bytes", data, "", "        Ext2 0x80 | 83, 0, 0\n        Fill1 OUT + 1, 'y'\n", "", {}, 0, "-y"});
}

TEST(ExtOps, SetGrfHstCndClearsTheConditionWithoutADisplayHost) {
  // SetC first, so that only SetGrfHstCnd can clear the condition.
  const std::string data = "OUT:    .value \"-\"\n";
  run_case({"no graphical host", data, "",
            "        Ext 14\n        Ext 94\n        JmpC DONE\n        Fill1 OUT, 'y'\nDONE:   NOP\n", "", {}, 0,
            "y"});
}

TEST(ExtOps, InvalidSubOperationsEndTheRun) {
  struct Row {
    const char *code, *report;
  };
  const Row kRows[] = {
      // Code 0 and the codes above 115 name no operation.
      {"Ext2 0, 0", "*** Internal error #290 ***"},
      {"Ext2 116, 0", "*** Internal error #290 ***"},
      {"Ext2 0x80 | 127, 0, 0", "*** Internal error #290 ***"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.code);
    TempDir dir;
    const int status = in_child([&] {
      cobexec::testing::start_runtime_in(dir.path());
      cobexec::testing::ObjectFiles files;
      Case c{"", "OUT:    .value \"-\"\n", "", std::string("        ") + r.code + "\n        Fill1 OUT, 'y'\n",
             "", {}, 0, ""};
      if (!cobexec::testing::load_running(files, source(c))) return 90;
      run_pgm(1);
      return 91;
    });
    EXPECT_EQ(status, 255);
    EXPECT_NE(read_file(dir.path() + "/err.txt").find(r.report), std::string::npos);
  }
}

TEST(ExtOps, MessageBoxAndObjectCreationRunWithoutATerminal) {
  // Without a screen the box's text goes to the error output and it answers
  // 1, which is left in opB; the run goes on. CREATE without a display host
  // stores the handle 0.
  const std::string data = "OUT:    .value \"--\"\nH:      .value \"ABCD\"\n";
  const std::string desc =
      "DH:     .descriptor type=10, size=4, at=H\n"
      "DC:     .descriptor type=10, size=2, at=OUT\n";
  const std::string answer = "        .std 0, OUT, 1, 16, 1, 0\n";
  run_case({"a message box answers", data, desc, "        Ext2 38, 0\n        StNumBA 1\n", answer, {}, 0, "1-"});
  run_case({"two-byte main operand", data, desc, "        Ext2 0x80 | 38, 0, 0\n        StNumBA 1\n", answer, {}, 0,
            "1-"});
  Case create{"CREATE after a class id", data, desc, "        Ext2 45, DC\n        Ext2 53, DH, 0\n", "", {}, 2, ""};
  create.want = std::string(4, '\0');
  run_case(create);
  Case ctor{"CREATE with constructor properties", data, desc,
            "        Ext2 70, DC\n        Ext2 79, DH, 0\n        Fill1 OUT, 'y'\n", "", {}, 0, ""};
  ctor.want = "y-" + std::string(4, '\0');
  run_case(ctor);
}

}  // namespace
