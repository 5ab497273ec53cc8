// The instruction loop on assembled programs: internal error 288, opcodes
// not built yet, the fused conditional jump, relative jumps across code
// segments, the index, move, compare and counter instructions, and the
// forced-trace trigger file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/startup.h"
#include "runtime/interp/interptesting.h"
#include "cobexec/runtime.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/internal/thread.h"

namespace {

using cobexec::testing::AsmProgram;
using cobexec::testing::in_child;
using cobexec::testing::quiet_environment;
using cobexec::testing::read_file;
using cobexec::testing::start_fresh;
using cobexec::testing::TempDir;

// A program's source: the data lines, then the code lines. Every program
// ends with the byte 226, which ends the loop (internal error 288; before
// start-up the report returns and the loop gives 1).
std::string program(const std::string &data, const std::string &code, int version = 73) {
  return "        .program T\n        .version " + std::to_string(version) +
         "\n        .data\n" + data + "        .code\n" + code + "        .byte 226\n";
}

// Starts the runtime with its error output in dir/err.txt.
void start_runtime(const TempDir &dir) {
  quiet_environment();
  static std::vector<std::string> keep;
  static std::vector<char *> argv;
  keep = {"prog", "-e", dir.path() + "/err.txt"};
  argv.clear();
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  start_fresh(static_cast<int>(keep.size()), argv.data());
}

// A test's program leaves no register of the interpreter on itself: a later
// routine that loads an item of the running program would read its freed
// view and code.
TEST(InstructionLoop, ATestsProgramGivesTheRegistersBackWhenItEnds) {
  unsigned char *const pc = APgmPC;
  const void *view = nullptr, *code = nullptr, *data = nullptr;
  {
    AsmProgram p(program("X: .space 4\n", "        NOP\n"));
    ASSERT_TRUE(p.ok) << p.error;
    p.make_current();
    p.make_current();  // twice: the registers of the first call are kept
    view = &p.pg;
    code = p.code();
    data = p.data();
    ASSERT_EQ(Ainterp, view);
    ASSERT_EQ(Adseg0, data);
  }
  EXPECT_NE(Ainterp, view);
  EXPECT_NE(Acseg_base, code);
  EXPECT_NE(Adseg0, data);
  EXPECT_EQ(APgmPC, pc);
}

TEST(InstructionLoop, OpcodeAbove225IsInternalError288) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime(dir);
    AsmProgram p(program("X: .space 4\n", "        NOP\n        DbgStatement\n"));
    if (!p.ok) return 90;
    p.run();
    return 91;  // never reached: the report ends the run
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("*** Internal error #288 ***"), std::string::npos);
}

TEST(InstructionLoop, ComparisonAndConditionalJumpRunInOneCycle) {
  // A: 'a'; B: 'a' or 'b'; OUT gets "1" when the jump was not taken and "2"
  // at the jump's target in both outcomes.
  struct Case {
    const char *what;
    const char *jump;
    unsigned char b;
    const char *out;
  };
  const Case kCases[] = {
      {"JmpNC, condition true: skipped", "JmpNC", 'a', "12"},
      {"JmpNC, condition false: taken", "JmpNC", 'b', " 2"},
      {"JmpC, condition true: taken", "JmpC", 'a', " 2"},
      {"JmpC, condition false: skipped", "JmpC", 'b', "12"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program("A: .space 1\nB: .space 1\nOUT: .space 2\n",
                         std::string("        Cmp1EqNX A, B\n        ") + c.jump +
                             " THERE\n        Fill1 OUT, '1'\nTHERE:  Fill1 OUT + 1, '2'\n"));
    ASSERT_TRUE(p.ok) << p.error;
    p.data(0)[0] = 'a';
    p.data(1)[0] = c.b;
    p.data(2)[0] = p.data(3)[0] = ' ';
    cobexec::interp::reset_loop_state();
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.data(2)), 2), c.out);
    // The jump never counts as an instruction of its own: compare, the
    // fills that ran, the end byte.
    const uint32_t fills = c.out[0] == '1' ? 2 : 1;
    EXPECT_EQ(cobexec::interp::instruction_count(), 1 + fills + 1);
  }
}

TEST(InstructionLoop, ComparisonFollowedByAnotherInstructionRunsIt) {
  AsmProgram p(program("A: .space 1\nB: .space 1\nOUT: .space 1\n",
                       "        Cmp1EqNX A, B\n        Fill1 OUT, 'x'\n        Jmp THERE\n"
                       "        Fill1 OUT, 'y'\nTHERE:  NOP\n"));
  ASSERT_TRUE(p.ok) << p.error;
  cobexec::interp::reset_loop_state();
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.data(2)[0], 'x');
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(cobexec::interp::instruction_count(), 4u);  // compare, fill, jump, end (NOP not counted)
}

TEST(InstructionLoop, TimeSliceEndsAtAComparisonOnlyWithSeveralThreads) {
  const std::string code =
      "        Cmp1EqNX A, B\n        Cmp1EqNX A, B\n        JmpNC THERE\n        Fill1 OUT, 'n'\n"
      "THERE:  Fill1 OUT + 1, 'y'\n";
  const int threads = AThreadCount;
  {
    SCOPED_TRACE("one thread: never counted");
    AsmProgram p(program("A: .space 1\nB: .space 1\nOUT: .space 2\n", code));
    ASSERT_TRUE(p.ok) << p.error;
    p.data(1)[0] = 1;
    AThreadCount = 1;
    ASwitchCount = 0;
    Aswitch_period = 2;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(ASwitchCount, 0);
    EXPECT_EQ(p.data(3)[0], 'y');
  }
  {
    SCOPED_TRACE("two threads: the second comparison ends the slice before its jump");
    AsmProgram p(program("A: .space 1\nB: .space 1\nOUT: .space 2\n", code));
    ASSERT_TRUE(p.ok) << p.error;
    p.data(1)[0] = 1;
    AThreadCount = 2;
    ASwitchCount = 0;
    Aswitch_period = 2;
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(APgmPC, p.code() + 10);  // on the JmpNC
    EXPECT_EQ(ASwitchCount, 2);
    // Resumed (the scheduler resets the counter), the jump runs first.
    ASwitchCount = 0;
    EXPECT_EQ(Aexec_pcode(), 1);
    EXPECT_EQ(p.data(2)[0], 0);
    EXPECT_EQ(p.data(3)[0], 'y');
  }
  AThreadCount = threads;
}

TEST(InstructionLoop, RelativeJumpCarriesIntoTheNeighbouringSegment) {
  struct Case {
    const char *what;
    std::string code;
  };
  const Case kCases[] = {
      {"forward from the end of segment 0",
       "        .nops 65000\n        Jmp FAR\n        Fill1 OUT, 'n'\n        .byte 226\n"
       "        .segment\nFAR:    Fill1 OUT, 'y'\n"},
      {"forward into segment 1 and back",
       "        .nops 65300\n        Jmp ONE\nBACK:   Fill1 OUT, 'y'\n        .byte 226\n"
       "        .segment\nONE:    Jmp BACK\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program("OUT: .space 1\n", c.code, 60));
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.pg.cseg_count, 2);
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(p.data(0)[0], 'y');
  }
}

TEST(InstructionLoop, FlatRelativeJumpAndParagraphTransfer) {
  AsmProgram p(
      "        .program T\n        .version 73\n        .data\nOUT: .space 2\n"
      "        .desc\nP:      .para PARA, 1\n        .code\n"
      "        JmpLong P\n        Fill1 OUT, 'n'\n        .byte 226\n"
      "PARA:   Fill1 OUT, 'p'\n        Jmp AFTER\n        Fill1 OUT + 1, 'n'\nAFTER:  .byte 226\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.data(0)[0], 'p');
  EXPECT_EQ(p.data(1)[0], 0);
}

TEST(InstructionLoop, OverlayTransferLoadsTheOverlaySegment) {
  // Paragraph address segment 17 offset 2: overlay 1, run as segment 16.
  static unsigned char overlay_code[16];
  static int loaded = -1;
  AsmProgram p(
      "        .program T\n        .version 60\n        .data\nOUT: .space 1\n"
      "        .desc\nP:      .word 17, 2\n        .code\n"
      "        JmpLongOV P\n        .byte 226\n");
  ASSERT_TRUE(p.ok) << p.error;
  // The overlay's code at offset 2: Fill1 OUT, 'o'; then the end byte.
  const unsigned char code[] = {0, 0, 121, 0, 0, 'o', 226, 0, 0};
  memcpy(overlay_code, code, sizeof code);
  p.pg.cseg[16] = overlay_code;
  p.pg.load_overlay = [](int number) {
    loaded = number;
    return static_cast<uint32_t>(sizeof code);
  };
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(p.pg.cur_seg, 16);
  EXPECT_EQ(Acseg_base, overlay_code);
  EXPECT_EQ(p.data(0)[0], 'o');
}

// ---- Index instructions ----

// The prefixes under test end their programs with the offsets still pending
// in the register area, where the next program would add them to its first
// operand: each test puts the area back as it found it.
class IndexInstructions : public ::testing::Test {
 protected:
  void TearDown() override { Arca = saved_; }
  const RegisterArea saved_ = Arca;
};

TEST_F(IndexInstructions, SubscriptForms) {
  // Each case runs its code with SUB holding the given bytes and checks
  // index (or index2) and the matching saved slot.
  struct Case {
    const char *what;
    const char *code;
    std::string sub;  // bytes at SUB (data offset 0)
    uint16_t regA;
    int second;       // the result goes to index2
    int64_t expected;
  };
  const Case kCases[] = {
      {"SetIdx1: (regA - 1 + s) * w1", "SetIdx1 2, 10", "", 3, 0, 40},
      {"SetIdx2 with a negative adjustment", "SetIdx2 -5, 10", "", 3, 1, -30},
      {"SetIdx1Uns: display digits + adjustment", "SetIdx1Uns SUB, 4, -1, 3", "012", 0, 0, 44},
      {"SetIdx2UnsI at an address table entry", "SetIdx2UnsI 1, 4, 0, 2", "07", 0, 1, 28},
      {"SetIdx1Bin2I", "SetIdx1Bin2I 1, 6, -1", std::string("\x00\x05", 2), 0, 0, 24},
      {"SetIdx1Bin2LargeI", "SetIdx1Bin2LargeI 1, 1000, -1", std::string("\x00\x03", 2), 0, 0,
       2000},
      {"SetIdx2Bin2Off0I", "SetIdx2Bin2Off0I 1, 8", std::string("\x00\x01", 2), 0, 1, 0},
      {"SetIdx1BinLargeI of 3 bytes", "SetIdx1BinLargeI 1, 2, -1, 3",
       std::string("\x01\x00\x01", 3), 0, 0, 2 * 65536},
      {"SetIdx1Nat4Off0I of a subscript 0 is negative", "SetIdx1Nat4Off0I 1, 10",
       std::string("\x00\x00\x00\x00", 4), 0, 0, -10},
      {"SetIdx1DecLargeI packed, negative", "SetIdx1DecLargeI 1, 10, 0, 0x83",
       std::string("\x12\x3D", 2), 0, 0, -1230},
      {"SetIdx1DecLargeI display with an included negative sign", "SetIdx1DecLargeI 1, 10, 0, 0x22",
       "1J", 0, 0, -110},
      {"SetIdx2DecLargeI display with a separate sign", "SetIdx2DecLargeI 1, 5, 1, 0x42",
       "42-", 0, 1, 5 * (-42 + 1)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program("SUB: .space 8\n", std::string("        ") + c.code +
                                                "\n        .indirect 0, SUB\n"));
    ASSERT_TRUE(p.ok) << p.error;
    memcpy(p.data(0), c.sub.data(), c.sub.size());
    Arca = RegisterArea{};
    Arca.regA = c.regA;
    EXPECT_EQ(p.run(), 1);
    if (c.second) {
      EXPECT_EQ(Arca.index2, c.expected);
      EXPECT_EQ(Arca.savedIndex1, c.expected);
    } else {
      EXPECT_EQ(Arca.index, c.expected);
      EXPECT_EQ(Arca.savedIndex0, c.expected);
    }
  }
}

TEST_F(IndexInstructions, MultiIndexSumsTheDimensions) {
  // Two dimensions: a 16-bit binary subscript at SUB (value 0: one element
  // size less) and a constant 3; then a final constant 7.
  AsmProgram p(program("SUB: .space 2\n",
                       "        MultiIdx 0x22\n        .idx 0x01, 20, SUB\n        .idx 0x40, 4, 3\n"
                       "        .idxconst 7\n        MultiIdx2 0x01\n        .idx 0x40, 100, 2\n"));
  ASSERT_TRUE(p.ok) << p.error;
  Arca = RegisterArea{};
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(Arca.index, -20 + 2 * 4 + 7);
  EXPECT_EQ(Arca.savedIndex0, -20 + 2 * 4 + 7);
  EXPECT_EQ(Arca.index2, 100);
}

TEST_F(IndexInstructions, MultiIndexDisplaySubscripts) {
  // Display subscripts by their format byte: "07" unsigned, "1J" (-11) with
  // an included sign, "05-" with a separate sign.
  AsmProgram p(program("S1: .space 2\nS2: .space 2\nS3: .space 3\n",
                       "        MultiIdx 0x03\n        .idx 0x00, 10, S1, 2\n        .idx 0x00, 100, S2, 0x22\n"
                       "        .idx 0x00, 1000, S3, 0x43\n"));
  ASSERT_TRUE(p.ok) << p.error;
  memcpy(p.data(0), "071J05-", 7);
  Arca = RegisterArea{};
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(Arca.index, 10 * 6 + 100 * -12 + 1000 * -6);
}

TEST_F(IndexInstructions, RegisterAndRestoreForms) {
  AsmProgram p(program("X: .space 2\n",
                       "        LdRegADirect 7\n        AddRegA 3\n        MultRegA 2\n"
                       "        ConstIdx 5\n        ConstIdx2 9\n        RestoreIdx1 -4, 1\n"
                       "        ReuseIdx2\n"));
  ASSERT_TRUE(p.ok) << p.error;
  Arca = RegisterArea{};
  Arca.savedIndex0 = 11;
  Arca.savedIndex1 = 30;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(Arca.regA, 20);
  EXPECT_EQ(Arca.index, 26);   // savedIndex1 - 4
  EXPECT_EQ(Arca.index2, 30);  // ReuseIdx2
}

TEST_F(IndexInstructions, RegisterArithmeticWraps) {
  struct Case {
    const char *what;
    const char *code;
    uint16_t regA;
    int32_t regL;
    int64_t tmp;
    uint16_t regA_after;
    int64_t index, index2, tmp_after;
  };
  const Case kCases[] = {
      {"MultRegA keeps 16 bits", "MultRegA 300", 300, 0, 0, 24464, 0, 0, 0},
      {"AddRegA keeps 16 bits", "AddRegA 2", 65535, 0, 0, 1, 0, 0, 0},
      {"SetIdxL of a subscript 0 is negative", "SetIdxL 0, 10", 0, 0, 5, 0, -5, 0, 0},
      {"SetIdxL into index2", "SetIdxL 1, 10", 0, 3, 1, 0, 0, 21, 0},
      {"SetIdxL into the partial sum", "SetIdxL 2, 10", 0, 3, 1, 0, 0, 0, 21},
      {"SetTmpIdx adds to the partial sum", "SetTmpIdx 0, 8", 4, 0, 2, 4, 0, 0, 26},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program("X: .space 2\n", std::string("        ") + c.code + "\n"));
    ASSERT_TRUE(p.ok) << p.error;
    Arca = RegisterArea{};
    Arca.regA = c.regA;
    Arca.regL = c.regL;
    Arca.tmpIndex = c.tmp;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(Arca.regA, c.regA_after);
    EXPECT_EQ(Arca.index, c.index);
    EXPECT_EQ(Arca.index2, c.index2);
    EXPECT_EQ(Arca.tmpIndex, c.tmp_after);
  }
}

TEST_F(IndexInstructions, ReferenceModificationRegisters) {
  struct Case {
    const char *what;
    const char *code;
    int32_t start, size, start2, size2;
  };
  const Case kCases[] = {
      {"RefMod constants", "RefMod 0x8003, 0x8004", 2, 4, 0, 0},
      {"RefMod start 0 gives 0", "RefMod 0x8000, 0x8004", 0, 4, 0, 0},
      {"RefMod length 0 gives 0", "RefMod 0x8002, 0x8000", 1, 0, 0, 0},
      {"RefModI constants into the second pair", "RefModI 3, 5, 0xE0", 0, 0, 2, 5},
      {"RefModI end position, width 2", "RefModI 3, 6, 0x72", 4, 8, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program("X: .space 2\n", std::string("        ") + c.code + "\n"));
    ASSERT_TRUE(p.ok) << p.error;
    Arca = RegisterArea{};
    Arca.elemsize = 1;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(Arca.refstart, c.start);
    EXPECT_EQ(Arca.refsize, c.size);
    EXPECT_EQ(Arca.refstart2, c.start2);
    EXPECT_EQ(Arca.refsize2, c.size2);
    EXPECT_EQ(Arca.refmod, 1);
  }
}

// RefMod with items for its start and length: the display integers the
// interpreter reads straight from their bytes give what the conversion
// gives, and those it leaves to the conversion (bytes that are no digits,
// other kinds, a scale, more than 16 digits) are read as before; a
// pending subscript is the start item's and is used up by it.
TEST_F(IndexInstructions, ReferenceModificationOfItemsAsTheConversionReadsThem) {
  struct Case {
    const char *what;
    const char *start_desc;  // the start item's descriptor (at S)
    const char *bytes;       // S's bytes
    int64_t index;           // pending in front of the RefMod
    int32_t start;           // the offset it gives (-1: as the conversion reads the bytes)
  };
  const Case kCases[] = {
      {"two digits", "type=16, size=2, at=S, digits=2", "07", 0, 6},
      {"zero", "type=16, size=2, at=S, digits=2", "00", 0, 0},
      {"the largest", "type=16, size=2, at=S, digits=2", "99", 0, 98},
      {"one digit of two bytes", "type=16, size=2, at=S, digits=1", "42", 0, 3},
      {"a space behind a digit", "type=16, size=2, at=S, digits=2", "7 ", 0, -1},
      {"a letter behind a digit", "type=16, size=2, at=S, digits=2", "0A", 0, -1},
      {"a colon behind a digit", "type=16, size=2, at=S, digits=2", "1:", 0, -1},
      {"sixteen digits", "type=16, size=16, at=S, digits=16", "0000000000000012", 0, 11},
      {"seventeen digits", "type=16, size=17, at=S, digits=17", "00000000000000012", 0, 11},
      {"a scale", "type=16, size=3, at=S, digits=3, scale=-1", "123", 0, 11},
      {"trailing separate sign", "type=18, size=3, at=S, digits=2", "05-", 0, 0},
      {"packed", "type=29, size=2, at=S, digits=3", "\x01\x2F", 0, 11},
      {"a subscript pending", "type=16, size=2, at=S, digits=2", "0312", 2, 11},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string data = "RC: .space 2\nL: .space 2\nS: .space 20\n";
    const std::string code = "        RefMod DSTA, DLEN\n";
    std::string src = "        .program T\n        .version 73\n        .data\n" + data + "        .desc\n" +
                      "        .word 0\nDSTA: .descriptor " + c.start_desc +
                      "\nDLEN: .descriptor type=16, size=2, at=L, digits=2\n        .code\n" + code +
                      "        .byte 226\n";
    AsmProgram p(src);
    ASSERT_TRUE(p.ok) << p.error;
    int32_t start[2], size[2];
    int64_t index[2];
    for (int way = 0; way < 2; ++way) {
      const bool saved = cobexec::fast::g_enabled;
      cobexec::fast::g_enabled = way == 1;
      memcpy(p.data(2), "05", 2);
      memcpy(p.data(4), c.bytes, strlen(c.bytes));
      Arca = RegisterArea{};
      Arca.elemsize = 1;
      Arca.index = c.index;
      EXPECT_EQ(p.run(), 1);
      cobexec::fast::g_enabled = saved;
      start[way] = Arca.refstart;
      size[way] = Arca.refsize;
      index[way] = Arca.index;
      EXPECT_EQ(Arca.refmod, 1);
    }
    EXPECT_EQ(start[1], start[0]);
    EXPECT_EQ(size[1], size[0]);
    EXPECT_EQ(index[1], index[0]);
    EXPECT_EQ(size[0], 5);
    if (c.start >= 0) { EXPECT_EQ(start[0], c.start); }
  }
}

TEST_F(IndexInstructions, TestIdxReportsASubscriptOutOfBounds) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime(dir);
    AsmProgram p(program("X: .space 2\n", "        TestIdx 10\n"));
    if (!p.ok) return 90;
    Arca.regA = 0;
    p.run();
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Index out of bounds, upper bound = 10, index = 0"),
            std::string::npos);
}

TEST_F(IndexInstructions, TestIdxWithinBoundsGoesOn) {
  AsmProgram p(program("X: .space 2\n", "        TestIdx 10\n        Fill1 X, 'k'\n"));
  ASSERT_TRUE(p.ok) << p.error;
  Arca.regA = 10;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.data(0)[0], 'k');
}

// ---- Moves, fills, compares and counters ----

// The first bytes of the data areas A and B.
struct Bytes {
  std::string a, b;
};

// A program that runs code over a data area of 16 bytes at A and 16 at B
// (address table entries 1 and 2).
std::string over_a_and_b(const char *code) {
  return program("A: .space 16\nB: .space 16\n",
                 std::string("        ") + code + "\n        .indirect 0, A\n        .indirect 0, B\n");
}

void put(AsmProgram &p, const Bytes &in) {
  memcpy(p.data(0), in.a.data(), in.a.size());
  memcpy(p.data(16), in.b.data(), in.b.size());
}

TEST(MoveInstructions, CopiesAndFills) {
  struct Case {
    const char *what;
    const char *code;
    Bytes in;
    std::string b_after;  // the first bytes of B after the run
    int64_t index, index2;
  };
  const Case kCases[] = {
      {"MovI with both index registers", "MovI 1, 2, 3", {"abcdef", "......"}, ".bcd..", 1, 1},
      {"Mov2NXI ignores the index registers", "Mov2NXI 1, 2", {"xy", "...."}, "xy..", 3, 3},
      {"MovFillI pads with spaces", "MovFillI 1, 2, 2, 3", {"ab", "......"}, "ab   .", 0, 0},
      {"MovLeadI writes the leading characters first", "MovLeadI 1, 2, 2, 3, '0'", {"12", "......"},
       "00012.", 0, 0},
      {"FillI", "FillI 2, '*', 3", {"", "......"}, "..***.", 0, 2},
      {"MovImm2Nat4I widens with the sign", "MovImm2Nat4I 2, 0xFFFF", {"", "......"},
       std::string("\xFF\xFF\xFF\xFF..", 6), 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(over_a_and_b(c.code));
    ASSERT_TRUE(p.ok) << p.error;
    put(p, c.in);
    Arca = RegisterArea{};
    // FillI takes index for its one operand; the others use both.
    Arca.index = c.what[0] == 'F' ? c.index2 : c.index;
    Arca.index2 = c.index2;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.data(16)), c.b_after.size()), c.b_after);
  }
}

TEST(MoveInstructions, NegativeIndexStaysBelowTheItem) {
  // An index of -2 addresses two bytes before the item, never 4 GB above.
  AsmProgram p(program("A: .space 4\nB: .space 4\n", "        Fill B, 'z', 1\n"));
  ASSERT_TRUE(p.ok) << p.error;
  Arca = RegisterArea{};
  Arca.index = -2;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.data(2)[0], 'z');
  EXPECT_EQ(p.data(4)[0], 0);
}

TEST(CompareInstructions, Relations) {
  struct Case {
    const char *what;
    const char *code;
    Bytes in;
    int16_t condition;
  };
  const Case kCases[] = {
      {"CmpEqPadI: a tail of spaces is equal", "CmpEqPadI 1, 2, 2, 3", {"ab   ", "ab"}, 1},
      {"CmpLtPadI: a tail byte below the space is less", "CmpLtPadI 1, 2, 2, 2",
       {std::string("ab \x01", 4), "ab"}, 1},
      {"CmpGtPadI: the same tail is not greater", "CmpGtPadI 1, 2, 2, 2",
       {std::string("ab \x01", 4), "ab"}, 0},
      {"CmpGtPadI: a letter in the tail is greater", "CmpGtPadI 1, 2, 2, 2", {"ab x", "ab"}, 1},
      {"CmpBinGtI: -1 is not greater than 1", "CmpBinGtI 1, 2, 2",
       {std::string("\xFF\xFF", 2), std::string("\x00\x01", 2)}, 0},
      {"CmpBinLtI: -1 is less than 1", "CmpBinLtI 1, 2, 2",
       {std::string("\xFF\xFF", 2), std::string("\x00\x01", 2)}, 1},
      {"CmpNat2Imm2GtI compares signed", "CmpNat2Imm2GtI 1, 1", {std::string("\xFF\xFF", 2), ""}, 0},
      {"CmpNat4Imm2EqI widens the word with its sign", "CmpNat4Imm2EqI 1, 0xFFFF",
       {std::string("\xFF\xFF\xFF\xFF", 4), ""}, 1},
      {"CmpNat4Imm4LtI", "CmpNat4Imm4LtI 1, 0x100", {std::string("\xFF\x00\x00\x00", 4), ""}, 1},
      {"CmpCnstGtI: the first differing byte decides", "CmpCnstGtI 1, '0', 3", {"001", ""}, 1},
      {"CmpCnstLtI: all equal is 0", "CmpCnstLtI 1, '0', 3", {"000", ""}, 0},
      {"CmpGtI: unsigned bytes", "CmpGtI 1, 2, 2", {"\x90", "\x10"}, 1},
      {"Cmp2LtI: big-endian 16-bit", "Cmp2LtI 1, 2", {std::string("\x00\xFF", 2), std::string("\x01\x00", 2)}, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(over_a_and_b(c.code));
    ASSERT_TRUE(p.ok) << p.error;
    put(p, c.in);
    Arca = RegisterArea{};
    Arca.condition = -1;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(Arca.condition, c.condition);
  }
}

TEST(CounterInstructions, StepsInPlace) {
  struct Case {
    const char *what;
    const char *code;
    std::string before, after;
  };
  const Case kCases[] = {
      {"IncUnsDecI 999 wraps to 000", "IncUnsDecI 1, 3", "999", "000"},
      {"IncUnsDecI keeps the zone", "IncUnsDecI 1, 3", "129", "130"},
      {"DecUnsDecI 000 leaves 001", "DecUnsDecI 1, 3", "000", "001"},
      {"DecUnsDecI borrows", "DecUnsDecI 1, 3", "100", "099"},
      {"IncBinI carries", "IncBinI 1, 3", std::string("\x00\xFF\xFF", 3), std::string("\x01\x00\x00", 3)},
      {"DecBinI borrows", "DecBinI 1, 2", std::string("\x01\x00", 2), std::string("\x00\xFF", 2)},
      {"IncBin2NXI wraps", "IncBin2NXI 1", std::string("\xFF\xFF", 2), std::string("\x00\x00", 2)},
      {"AddBinI sign-extends a negative source", "AddBinI 2, 1, 1, 1",
       std::string("\x00\x05", 2), std::string("\x00\x04", 2)},
      {"AddUnsBinI does not", "AddUnsBinI 2, 1, 1, 1", std::string("\x00\x05", 2),
       std::string("\x01\x04", 2)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(over_a_and_b(c.code));
    ASSERT_TRUE(p.ok) << p.error;
    memcpy(p.data(0), c.before.data(), c.before.size());
    p.data(16)[0] = static_cast<unsigned char>(0xFF);  // the source of the AddBinI cases: -1
    Arca = RegisterArea{};
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.data(0)), c.after.size()), c.after);
  }
}

TEST(CounterInstructions, IncTstBinIComparesWithTheOldRegister) {
  AsmProgram p(program("A: .space 2\n", "        IncTstBinI 1, 0\n        .indirect 0, A\n"));
  ASSERT_TRUE(p.ok) << p.error;
  p.data(0)[1] = 4;
  Arca = RegisterArea{};
  Arca.regA = 4;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(p.data(0)[1], 5);
  EXPECT_EQ(Arca.regA, 5);
  EXPECT_EQ(Arca.condition, 1);
}

// ---- Forced opcode trace ----

// Forcing the trace changes process-wide settings (the trace levels, the
// error output's line prefix, an environment variable): each test puts
// them back, so that later tests in the same process see no trace.
class ForcedTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_level_ = Atrace_level;
    file_trace_ = f_trace;
    style_ = ACGetValueShort("TRACE_STYLE", 0);
    flush_ = ACGetValueBool("FILE_TRACE_FLUSH", 0);
    const char *log = getenv("EVTP_THREAD_LOG");
    had_log_ = log != nullptr;
    if (log) log_ = log;
  }
  void TearDown() override {
    cobexec::interp::reset_loop_state();
    Atrace_level = trace_level_;
    f_trace = file_trace_;
    ACSetValueShort("TRACE_STYLE", 0, style_);
    ACSetValueBool("FILE_TRACE_FLUSH", 0, flush_);
    if (had_log_) setenv("EVTP_THREAD_LOG", log_.c_str(), 1);
    else unsetenv("EVTP_THREAD_LOG");
  }

 private:
  int trace_level_ = 0;
  short file_trace_ = 0;
  short style_ = 0;
  int flush_ = 0;
  bool had_log_ = false;
  std::string log_;
};

TEST_F(ForcedTrace, OnlyTheRunningUsersTriggerFileSwitchesItOn) {
  char name[64];
  cobexec::interp::trigger_file_name(name, sizeof name);
  struct Case {
    const char *what;
    uid_t owner;  // (uid_t)-1: a symbolic link
    bool switches_on;
  };
  const Case kCases[] = {
      {"a file of the running user", geteuid(), true},
      {"a file of another user", 65534, false},
      {"a symbolic link", static_cast<uid_t>(-1), false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    cobexec::interp::reset_loop_state();
    unlink(name);
    if (c.owner == static_cast<uid_t>(-1)) {
      ASSERT_EQ(symlink("/etc/passwd", name), 0);
    } else {
      FILE *f = fopen(name, "w");
      ASSERT_NE(f, nullptr);
      fclose(f);
      if (c.owner != geteuid() && chown(name, c.owner, c.owner) != 0) {
        unlink(name);
        GTEST_SKIP() << "cannot give the file to another user";
      }
    }
    cobexec::interp::check_trace_trigger(100);
    EXPECT_EQ(cobexec::interp::forced_trace_on(), c.switches_on);
    struct stat st;
    EXPECT_EQ(lstat(name, &st) == 0, !c.switches_on);  // only a trigger that counts is deleted
    EXPECT_EQ(g_opcodeTraceTriggerTimer, 100);
    unlink(name);
  }
}

TEST_F(ForcedTrace, TracedInstructionsFoldRepetitions) {
  char name[64];
  cobexec::interp::trigger_file_name(name, sizeof name);
  FILE *f = fopen(name, "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  cobexec::interp::reset_loop_state();
  cobexec::testing::CapturedErrors errors;
  cobexec::interp::check_trace_trigger(100);
  ASSERT_TRUE(cobexec::interp::forced_trace_on());
  AsmProgram p(program("X: .space 2\n", "        Fill1 X, 'a'\n        Fill1 X, 'b'\n        Fill1 X, 'c'\n"));
  ASSERT_TRUE(p.ok) << p.error;
  p.run();
  const std::string &t = errors.str();
  EXPECT_NE(t.find("force enable A_trace=31/f_trace=31/EVTP_THREAD_LOG=S because '" + std::string(name) +
                   "' found"),
            std::string::npos);
  EXPECT_NE(t.find("code 79, op 0000 @ 000000"), std::string::npos);
  EXPECT_NE(t.find("repeat 2 times"), std::string::npos);
  EXPECT_NE(t.find("code E2, op "), std::string::npos);
  EXPECT_NE(t.find(" @ 00000C"), std::string::npos);
  EXPECT_NE(t.find("filename='test.obj', callname='TEST'"), std::string::npos);
  EXPECT_STREQ(getenv("EVTP_THREAD_LOG"), "S");
}

TEST_F(ForcedTrace, TheFileIsLookedForAtTheThousandthInstruction) {
  char name[64];
  cobexec::interp::trigger_file_name(name, sizeof name);
  struct Case {
    const char *what;
    int fills;  // counted instructions before the end byte
    bool on;
  };
  const Case kCases[] = {
      {"999 instructions: not yet", 998, false},
      {"the 1000th instruction looks", 999, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    FILE *f = fopen(name, "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    std::string code;
    for (int i = 0; i < c.fills; ++i) code += "        Fill1 X, 'a'\n";
    AsmProgram p(program("X: .space 2\n", code));
    ASSERT_TRUE(p.ok) << p.error;
    cobexec::interp::reset_loop_state();
    p.run();
    EXPECT_EQ(cobexec::interp::forced_trace_on(), c.on);
    struct stat st;
    EXPECT_EQ(lstat(name, &st) == 0, !c.on);
    unlink(name);
  }
}

}  // namespace
