// Tests of the disassembler: assembled code lists back the same
// instructions, and the listing assembles to the same bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/library/internal/objfile.h"
#include "support/library/internal/opcodes.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;
namespace op = kelmo::op;

// Checks the assembler and the disassembler against each other on small programs held in strings.
// The helpers wrap a body in the directives of a program, assemble it and take the code bytes back
// out of the object file by its header fields. The tests then compare mnemonics, listing text and
// bytes, often by assembling a listing a second time. The code version and the large-table setting
// given to the disassembler must match those the source was assembled with, because both affect
// how long instructions are.
std::vector<std::uint8_t> build(const std::string &src) {
  objasm::Result r = objasm::assemble(src, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

// The code of the program at the start of an object file, segment by segment.
std::vector<std::uint8_t> code_of(const std::vector<std::uint8_t> &f, std::vector<std::uint32_t> *sizes = nullptr) {
  // Without a full header there is nothing to read sizes from; the empty result then fails the
  // comparison in the test.
  if (f.size() < o::kHeaderSize) return {};
  o::Header h{f.data()};
  // From version 73 the code is one run of bytes; before that the header gives a segment count.
  std::uint32_t nseg = h.version() >= 73 ? 1 : h.u16(o::kHdrCodeSegCount);
  std::vector<std::uint8_t> code;
  for (std::uint32_t s = 0; s < nseg; ++s) {
    // Segments before the last have a fixed length, so the header stores a length just for the
    // last one. Segment s starts 256 * s blocks after the first, which leaves a gap in the file
    // that this copy drops.
    std::uint32_t n = h.version() >= 73 ? h.code_size() : (s + 1 < nseg ? o::kFullCodeSegment : h.u16(o::kHdrLastCodeSeg));
    const std::uint8_t *p = f.data() + o::block_offset(h.u16(o::kHdrCodeBlock) + 256 * s);
    code.insert(code.end(), p, p + n);
    if (sizes) sizes->push_back(n);
  }
  return code;
}

// The mnemonics of a listing, one per instruction line.
std::vector<std::string> mnemonics(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    words >> w;
    // A line whose first word is a label is skipped whole, so an instruction behind a label on the
    // same line would not be counted. This suits listings, which put labels on lines of their own.
    if (w.empty() || w.back() == ':' || w[0] == ';') continue;
    out.push_back(w);
  }
  return out;
}

// The code must end with a newline, or .end would join its last line. The extra directives land
// before .code.
std::string wrap(const std::string &code, int version = 73, const char *extra = "") {
  return "        .program RT\n        .version " + std::to_string(version) + "\n" + extra +
         "        .code\n" + code + "        .end\n";
}

// Mixes forward and backward jumps with instructions whose operand count depends on a flag:
// CheckParam takes a fifth operand when the fourth is 0x80, and File and Window appear in short
// and long forms.
const char kBody[] = R"(
TOP:    DbgStatement
        LdBNum 12
        CmpNumBEqA 14
        JmpNC ELSE
        Mov 2, 40, 8
        CheckParam 3, 1, 100, 0
        CheckParam 5, 2, 20, 0x80, 3
        File 7, 56, 1
        File 7, 52, 0x1234
        File 7, 3
        Raise 3, 100, 7
        Raise 1, 9
        Window 4, 0, 1
        Window 4, 2, 1, 0x12, 0x3456
        MultiIdx 0x22
        .idx 0x01, 12, 40
        .idx 0x04, 100000, 3, 5
        .idxconst 77
        RestoreIdx1 -4, 1
        SetIdx1Bin2I 9, 4, -1
        CmpNat4Imm4EqI 9, 0x7FFFFFFF
        Jmp TOP
ELSE:   NOP
        ReuseIdx2
        JmpC TOP
)";

// The names alone would not show a wrong operand, so the listing is also assembled again and
// compared byte for byte.
TEST(Disasm, RoundTripOfAProgram) {
  std::vector<std::uint8_t> f = build(wrap(kBody));
  std::vector<std::uint8_t> code = code_of(f);
  std::string listing = objasm::disassemble(code.data(), code.size(), {73, false});
  const std::vector<std::string> want = {
      "DbgStatement", "LdBNum",  "CmpNumBEqA", "JmpNC", "Mov",          "CheckParam", "CheckParam",
      "File",         "File",    "File",       "Raise", "Raise",        "Window",     "Window",
      "MultiIdx",     ".idx",    ".idx",       ".idxconst", "RestoreIdx1", "SetIdx1Bin2I",
      "CmpNat4Imm4EqI", "Jmp",   "NOP",        "ReuseIdx2", "JmpC"};
  EXPECT_EQ(mnemonics(listing), want) << listing;
  std::vector<std::uint8_t> again = code_of(build(wrap(listing)));
  EXPECT_EQ(again, code) << listing;
}

// All instructions go into one program. A wrong length for one of them would shift the decoding of
// those behind it, so the comparison of names also tests the lengths.
TEST(Disasm, EveryOpcodeListsBackByName) {
  std::string src;
  std::vector<std::string> want;
  for (const op::OpcodeInfo &info : op::kOpcodes) {
    if (info.rule == op::LengthRule::EXT) continue;  // listed as bytes: sub-operations are not in the table
    src += std::string("        ") + info.name;
    // Zero operands: no optional fields, no subscripts, jumps to the next instruction.
    for (std::size_t i = 0; info.operands[i]; ++i) src += i ? ", 0" : " 0";
    src += "\n";
    want.push_back(info.name);
  }
  std::vector<std::uint8_t> code = code_of(build(wrap(src)));
  std::string listing = objasm::disassemble(code.data(), code.size(), {73, false});
  EXPECT_EQ(mnemonics(listing), want);
  EXPECT_EQ(code_of(build(wrap(listing))), code);
}

// With conversion flag 0x4000 set, TestIdx takes an operand word that makes it five bytes long;
// with the one-byte NOP that gives six.
TEST(Disasm, LargeTablesChangeTestIdx) {
  std::string body = "        TestIdx 5, 6\n        NOP\n";
  std::vector<std::uint8_t> f = build(wrap(body, 73, "        .convflags 0x4000\n"));
  std::vector<std::uint8_t> code = code_of(f);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(objasm::disassemble(code.data(), code.size(), {73, true}), "        TestIdx 5, 6\n        NOP\n");
  // Without the flag the operand word is refused.
  EXPECT_FALSE(objasm::assemble(wrap(body), "t").ok);
}

TEST(Disasm, ExtAndTruncatedCodeListAsBytes) {
  const std::uint8_t code[] = {op::NOP, op::Ext, 14, op::NOP, op::Mov, 0, 1};
  // The length of Ext is not known here, so everything from it to the end is listed as bytes,
  // including the NOP (0) and the start of a Mov (5).
  std::string listing = objasm::disassemble(code, sizeof code, {73, false});
  EXPECT_EQ(listing, "        NOP\n        .byte 94, 14, 0, 5, 0, 1\n");
  // Two bytes are too few for the operands of Mov, so the opcode itself is listed as a byte too.
  const std::uint8_t cut[] = {op::Mov, 0, 1};
  EXPECT_EQ(objasm::disassemble(cut, sizeof cut, {73, false}), "        .byte 5, 0, 1\n");
}

TEST(Disasm, SegmentedCodeJumpsAcrossSegments) {
  // A displacement carries into the neighbouring segment: from the end of
  // segment 0 (0:0xFFC0) into segment 1 and back.
  std::string body = "        .nops 0xFFBD\nA:      Jmp B\n        .segment\nB:      Jmp A\n";
  // A sits at 0xFFBD and its three-byte jump ends at 0xFFC0, exactly the length of a full segment.
  std::vector<std::uint8_t> f = build(wrap(body, 72));
  o::Header h{f.data()};
  EXPECT_EQ(h.u16(o::kHdrCodeSegCount), 2u);
  EXPECT_EQ(h.u16(o::kHdrLastCodeSeg), 3u);
  // A full segment counts as 65536 bytes of address space here, although it holds 0xFFC0 bytes of
  // code.
  EXPECT_EQ(h.code_size(), 65536u + 3u);
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> code = code_of(f, &sizes);
  ASSERT_EQ(sizes, (std::vector<std::uint32_t>{0xFFC0, 3}));
  EXPECT_EQ(code[0xFFBE], 0x00);  // 0x10000 - 0xFFC0 = 64
  EXPECT_EQ(code[0xFFBF], 64);
  // In the joined code segment 1 begins at index 0xFFC0, so the operand of its jump is at 0xFFC1.
  // The jump ends at 0x10003 and its target is 0xFFBD, a distance of -70, stored as 0xFFBA.
  EXPECT_EQ(kelmo::load_be16(&code[0xFFC1]), static_cast<std::uint16_t>(0xFFBD - 0x10003));
  // The sizes tell the disassembler where segments begin, which the joined bytes no longer show.
  std::string listing = objasm::disassemble(code.data(), code.size(), {72, false}, sizes);
  EXPECT_NE(listing.find("L0_65469:\n        Jmp L1_0\n        .segment\nL1_0:\n        Jmp L0_65469\n"), std::string::npos);
  std::vector<std::uint32_t> sizes2;
  EXPECT_EQ(code_of(build(wrap(listing, 72)), &sizes2), code);
  // A jump that does not reach is refused.
  EXPECT_FALSE(objasm::assemble(wrap("A: Jmp B\n .segment\nB: NOP\n", 72), "t").ok);
}

}  // namespace

namespace {

TEST(Disasm, FileListingOfOldProgramsAndResources) {
  objasm::Result r = objasm::assemble(
      "        .program OLD\n        .version 40\n        .code\n        .byte 1, 2, 3, 0x7F, 4\n"
      "        .resource \"note\"\n        .type 3\n        .ascii \"hi\"\n");
  ASSERT_TRUE(r.ok) << r.error;
  objasm::Result d = objasm::disassemble_file(r.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  std::string text(d.bytes.begin(), d.bytes.end());
  EXPECT_NE(text.find("        .program OLD\n        .version 40\n"), std::string::npos) << text;
  // Older-format code: RestoreIdx1 with its slot byte, then the unnamed
  // code 127 and what follows as bytes.
  EXPECT_NE(text.find("        .code\n        RestoreIdx1 2, 3\n        .byte 127, 4\n        .end\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("; resource \"note\", type 3, 2 bytes\n"), std::string::npos) << text;
  std::vector<std::uint8_t> junk(300, 0x55);
  EXPECT_FALSE(objasm::disassemble_file(junk).ok);
  // This keeps the start of a good file but not all the blocks it refers to. The file must hold at
  // least 300 bytes for the iterators to be valid.
  std::vector<std::uint8_t> cut(r.bytes.begin(), r.bytes.begin() + 300);
  EXPECT_FALSE(objasm::disassemble_file(cut).ok);
}

}  // namespace
