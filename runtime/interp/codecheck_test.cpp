// Tests of the load-time code check: damaged code of every kind fails the
// load with "Corrupted program" (3), sound code loads, and the sub-operation
// table agrees with what the dispatchers read.
#include <gtest/gtest.h>

#include <string>

#include "cobexec/xconfig.h"
#include "cobexec/xconfig.h"
#include "kelmo/config.h"
#include "runtime/internal/codecheck.h"
#include "runtime/internal/loadtesting.h"
#include "support/library/internal/opcodes.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// A program with one data item, two address-table entries, two std
// descriptors, a descriptor operand, a paragraph entry and a jump table;
// `code` is its whole code.
std::string source(int version, const std::string &code) {
  return "        .program CHK\n        .version " + std::to_string(version) +
         "\n        .data\nA:      .value \"abcd\"\nB:      .space 4\nC:      .space 400\n"
         "        .desc\n        .word 0\nDA:     .descriptor type=10, size=4, at=A\n"
         "PA:     .para P1, 1\nTAB:    .dword P1\n        .dword 0\n"
         "DX:     .descriptor type=10, size=4, at=4000\nTBAD:   .dword P1+2\n"
         "DL:     .descriptor type=10, size=300, at=C\nDLX:    .descriptor type=10, size=300, at=C+200\n"
         // A sized native binary item's size field is its class: 4 is 8 bytes.
         "DN:     .descriptor type=23, size=4, at=C\nDNX:    .descriptor type=23, size=4, at=C+396\n"
         // A per-thread item (prefix word 35) in a program without per-thread
         // data; a big float near the end whose descriptor says 2 bytes.
         "DT:     .word 0x2300\n        .descriptor type=10, size=4, at=0\n"
         "DF:     .descriptor type=40, size=2, at=C+398\n"
         // A decimal intermediate, always read from the per-thread data.
         "DDF:    .descriptor type=28, size=8, at=0\n"
         // A variable group whose fixed part already leaves the data.
         "DGV:    .descriptor type=13, size=300, at=C+200\n"
         "        .code\n" + code +
         "P1:     NOP\n        .byte 226\n"
         "        .indirect 0, A\n        .indirect 0, B\n"
         "        .std 0, A, 4, 10\n        .std 0, B, 4, 10\n        .end\n";
}

// The load error (0: loaded) and the loader trace's reason for it.
struct Result {
  int error;
  std::string trace;
};
Result load_code(int version, const std::string &code) {
  ObjectFiles files;
  const std::vector<std::uint8_t> object = assemble(source(version, code));
  cobexec::testing::CapturedErrors errors;
  Xconfig.listing = 1;
  Loaded l = load_path(files.write("chk.obj", object));
  Xconfig.listing = 0;
  return {l.result == 1 ? 0 : l.error, errors.str()};
}

TEST(CodeCheck, SoundCodeLoads) {
  // Every kind of field the check reads, each naming something that is there.
  const std::string code =
      "        Mov A, B, 4\n        Mov1I 1, 2\n        MovD 1, 2\n        LdB DA\n        LdB DL\n        LdB DN\n"
      "        JmpNC P1\n        PerformR PA\n        Ext 29, DA, 0, 2, 0, TAB\n"
      "        Ext2 0x80 | 1, 0, DA\n        Ext2 89, 1, 4, 'a', 'b', 'c', 'd'\n"
      "        Ext2 87, 2, 0, 0, 0, 1, 0, 1, 0, 2\n        Ext2 87, 0\n"
      "        NumTermAttr DA, 1\n        SetCol DL\n        AlphaTermAttr DA, 1\n";
  for (int version : {60, 73}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(load_code(version, code).error, 0);
  }
}

TEST(CodeCheck, DamagedCodeIsACorruptedProgram) {
  struct Case {
    const char *what;
    std::string code;
    const char *reason;  // in the loader trace
  };
  const Case kCases[] = {
      {"jump into an instruction", "        Jmp X+1\nX:      Mov A, B, 4\n", "jump or PERFORM target inside an instruction"},
      {"jump before the code", "        Jmp -100\n", "jump outside the code"},
      {"jump behind the code", "        Jmp 2000\n", "jump outside the code"},
      {"address table entry above the count", "        Mov1I 3, 1\n", "address table entry outside the table"},
      {"address table entry 0", "        Mov1I 1, 0\n", "address table entry outside the table"},
      {"std descriptor 0", "        AddAB 0\n", "std descriptor index outside the table"},
      {"std descriptor above the count", "        MovD 1, 3\n", "std descriptor index outside the table"},
      {"descriptor operand outside the area", "        LdB 30000\n", "descriptor outside the descriptor area"},
      {"descriptor operand whose item lies outside the data", "        LdB DX\n", "item outside its data"},
      {"descriptor operand of a long size whose item lies outside the data", "        LdB DLX\n", "item outside its data"},
      {"sized native item whose class width leaves the data", "        LdB DNX\n", "item outside its data"},
      {"per-thread item of a program without per-thread data", "        LdB DT\n", "item outside its data"},
      {"big float read whole past the data", "        LdB DF\n", "item outside its data"},
      {"decimal intermediate of a program without per-thread data", "        LdB DDF\n", "item outside its data"},
      {"variable group whose fixed part leaves the data", "        LdB DGV\n", "item outside its data"},
      // The screen options decode their number as a descriptor operand.
      {"screen option of an item outside the data", "        NumTermAttr DX, 1\n", "item outside its data"},
      {"screen option descriptor outside the area", "        SetRow 30000\n", "descriptor outside the descriptor area"},
      {"control text of an item outside the data", "        AlphaTermAttr DLX, 1\n", "item outside its data"},
      {"data offset outside the data", "        Fill1 4000, 'y'\n", "data offset outside the data"},
      {"paragraph entry outside the area", "        PerformR 30000\n", "descriptor-area word outside the area"},
      {"paragraph entry naming no instruction", "        PerformR DA\n", "code address outside the code"},
      {"instruction cut by the end of the code", "        .byte 18\n", "instruction runs past the end of its segment"},  // 9 bytes, 4 left
      {"Ext operand cut by the end of the code", "        .byte 94, 21, 1\n", "instruction runs past the end of its segment"},
      {"Ext jump table outside the area", "        Ext 29, DA, 0x03, 0xE8, 0, TAB\n", "jump table outside the descriptor area"},
      {"Ext jump table entry behind the code", "        Ext 29, DA, 0, 1, 0, TBAD\n", "code address outside the code"},
      {"Ext descriptor operand outside the area", "        Ext 0x80 | 62, 0x75, 0x30\n", "descriptor outside the descriptor area"},
      {"Ext2 std index above the count", "        Ext2 88, 9, 0\n", "std descriptor index outside the table"},
      {"Ext2 replacement pairs behind the code", "        .byte 126, 89, 1, 200\n", "instruction runs past the end of its segment"},
      {"INHERITS class name above the std count", "        Ext2 87, 2, 0, 0, 0, 1, 0, 1, 0, 9\n", "std descriptor index outside the table"},
      {"INHERITS entries behind the code", "        .byte 126, 87, 3, 0, 0, 0, 1\n", "instruction runs past the end of its segment"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Result r = load_code(73, c.code + "        .byte 226\n");
    EXPECT_EQ(r.error, 3);
    EXPECT_NE(r.trace.find(c.reason), std::string::npos) << r.trace;
  }
}

// The older format (versions 49 and below): instructions whole, jumps and
// PERFORMs on instruction starts, descriptor words inside the area.
TEST(CodeCheck, OlderFormatCode) {
  const auto load_old = [](const std::string &code, const std::string &tail = "") {
    ObjectFiles files;
    const std::string src =
        "        .program OLD\n        .version 49\n        .stackwords 4\n        .data\n"
        "A:      .value \"abcd\"\n        .desc\n        .word 0\n"
        "DA:     .descriptor type=10, size=4, at=A\nPA:     .para P1, 1\nPBAD:   .para P1+1, 1\n"
        "DX:     .descriptor type=10, size=4, at=4000\n"
        "        .code\n" + code + "P1:     .byte 0x58, 0x00\n        .byte 0x18, 0x01\n" + tail;
    cobexec::testing::CapturedErrors errors;
    Xconfig.listing = 1;
    Loaded l = load_path(files.write("old.obj", assemble(src)));
    Xconfig.listing = 0;
    return Result{l.result == 1 ? 0 : l.error, errors.str()};
  };
  EXPECT_EQ(load_old("        LdB DA\n        Jmp P1\n        Perform PA\n").error, 0);
  struct Case {
    const char *what;
    const char *code;
    const char *reason;
  };
  const Case kCases[] = {
      {"jump into an instruction", "        Jmp X+1\nX:      .byte 0x05, 0x10, 0x00, 0x01, 0x01\n",
       "jump or PERFORM target inside an instruction"},
      {"jump behind the code", "        Jmp 2000\n", "jump outside the code"},
      {"PERFORM of an entry inside an instruction", "        Perform PBAD\n",
       "jump or PERFORM target inside an instruction"},
      {"PERFORM of an entry outside the area", "        .byte 0x89, 0x75, 0x30\n", "descriptor-area word outside the area"},
      {"descriptor outside the area", "        .byte 0xD2, 0x75, 0x30\n", "descriptor outside the descriptor area"},
      {"item outside the data", "        LdB DX\n", "item outside its data"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Result r = load_old(c.code);
    EXPECT_EQ(r.error, 3);
    EXPECT_NE(r.trace.find(c.reason), std::string::npos) << r.trace;
  }
  // A Mov with a 16-bit operand (six bytes) cut by the end of the code.
  const Result cut = load_old("", "        .byte 0x85, 0x01\n");
  EXPECT_EQ(cut.error, 3);
  EXPECT_NE(cut.trace.find("instruction runs past the end of its segment"), std::string::npos) << cut.trace;
}

// The lengths the table gives (the dispatchers' own reads are held to the
// same table by every loop test: their programs pass the check at load).
TEST(CodeCheck, SubOperationLengthsFollowTheTable) {
  struct Case {
    std::uint8_t opcode;
    std::vector<std::uint8_t> sub;  // from the sub-operation byte on
    long length;
  };
  const Case kCases[] = {
      {kelmo::op::Ext, {14}, 1},
      {kelmo::op::Ext, {29, 1, 0, 2, 0, 3}, 6},
      {kelmo::op::Ext, {0x80 | 29, 0, 1, 0, 2, 0, 3}, 7},
      {kelmo::op::Ext, {96, 1, 2, 3}, 4},
      {kelmo::op::Ext, {21, 1, 0x80, 0, 0, 1, 0, 2}, 8},  // w3 follows bit 15 of w1
      {kelmo::op::Ext, {21, 1, 0x00, 0, 0, 1}, 6},
      {kelmo::op::Ext2, {89, 7, 5, 1, 2, 3, 4}, 7},  // 5 & ~1: four bytes of pairs
      {kelmo::op::Ext2, {0x80 | 92, 0, 7, 0, 2, 1}, 6},
      {kelmo::op::Ext2, {83, 0}, 2},
      {kelmo::op::Ext2, {0x80 | 83, 0, 0}, 3},
      {kelmo::op::Ext2, {87, 2, 0, 0, 0, 1, 0, 1, 0, 2}, 10},  // two INHERITS entries
      {kelmo::op::Ext2, {0x80 | 87, 0, 1, 0, 0, 0, 1}, 7},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.sub[0]));
    EXPECT_EQ(cobexec::codecheck::sub_operation_length(c.opcode, c.sub.data(), c.sub.size(), 73), c.length);
    // One byte short is never whole.
    EXPECT_EQ(cobexec::codecheck::sub_operation_length(c.opcode, c.sub.data(), c.sub.size() - 1, 73), -1);
  }
  // Not sub-operations, and lengths that the table cannot tell.
  const std::uint8_t create[] = {53, 1, 0, 0, 0};
  EXPECT_EQ(cobexec::codecheck::sub_operation_length(kelmo::op::Ext2, create, sizeof create, 73), -1);
  EXPECT_EQ(cobexec::codecheck::sub_operation_length(kelmo::op::Mov, create, sizeof create, 73), -1);
}

}  // namespace
