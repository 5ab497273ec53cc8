// The older instruction format in the assembler and the disassembler: the
// 8- or 16-bit operand form chosen by the operand's size, the fields that
// depend on the object version, and listings that assemble back to the
// same code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library/internal/objfile.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;

std::string program(int version, const std::string &code) {
  return "        .program OLD\n        .version " + std::to_string(version) +
         "\n        .data\nRC:     .value x\"0000\"\n        .code\n" + code;
}

std::vector<std::uint8_t> code_of(const std::string &src) {
  const objasm::Result r = objasm::assemble(src, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  if (!r.ok) return {};
  const o::Header h{r.bytes.data()};
  const std::uint8_t *c = r.bytes.data() + o::block_offset(h.u16(o::kHdrCodeBlock));
  return std::vector<std::uint8_t>(c, c + h.code_size());
}

TEST(OldFormat, OperandSizeChoosesTheForm) {
  struct Case {
    int version;
    const char *line;
    std::vector<std::uint8_t> bytes;
  };
  const Case kCases[] = {
      {49, "Fill 1, 1, 7", {0x4F, 0x01, 0x01, 0x07}},
      {49, "Mov 16, 1, 1", {0x05, 0x10, 0x00, 0x01, 0x01}},
      {49, "Mov 272, 1, 1", {0x85, 0x01, 0x10, 0x00, 0x01, 0x01}},
      {49, "Stop 0", {0x58, 0x00}},
      {49, "Ext 300", {0xDE, 0x01, 0x2C}},
      {49, "NOP", {0x00}},
      {49, "SetIdx2_43", {0x43}},
      {49, "JmpNC 5", {0x9C, 0x00, 0x05}},  // jumps: always the 16-bit form
      // Version-dependent fields: Param's mode byte (not for operand 0),
      // the I/O parameter word from 32 on, the mode byte of
      // DivideAB from 20 on.
      {20, "Param 3, 1", {0x21, 0x03, 0x01}},
      {49, "Param 0", {0x21, 0x00}},
      {32, "FileOpen 2, 0x1234", {0x34, 0x02, 0x12, 0x34}},
      {24, "FileOpen 2", {0x34, 0x02}},
      {20, "DivideAB 4, 2", {0x14, 0x04, 0x02}},
      {24, "Window 2, 0, 5", {0x0F, 0x02, 0x00, 0x00, 0x05}},
      {20, "Window 2, 5", {0x0F, 0x02, 0x00, 0x05}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(code_of(program(c.version, std::string("        ") + c.line + "\n")), c.bytes);
  }
}

TEST(OldFormat, WrongOperandsAndUnknownNamesAreRefused) {
  const char *const kBad[] = {"Fill 1, 1", "NOP 1", "LdBNumFast", "MultiIdx 1", "Ldb 1", "Param 3"};
  for (const char *line : kBad) {
    SCOPED_TRACE(line);
    const objasm::Result r = objasm::assemble(program(20, std::string("        ") + line + "\n"), "t.cas");
    EXPECT_FALSE(r.ok);
  }
}

TEST(OldFormat, TheListingAssemblesBackToTheSameCode) {
  const std::string src = program(49,
                                  "        Fill 1, 1, 7\n        Mov 272, 1, 1\n        ParaEnd 0\n"
                                  "        JmpC 4\n        Fill 1, 1, 1\n        NOP\n        Cmp 3, 0, 0\n"
                                  "        IncTstBin 0, 4\n        Call 1\n        Stop 0\n"
                                  "        .byte 0x80, 0, 0, 0x76, 3, 0x7F, 0\n");
  const objasm::Result r = objasm::assemble(src, "t.cas");
  ASSERT_TRUE(r.ok) << r.error;
  const objasm::Result listed = objasm::disassemble_file(r.bytes);
  ASSERT_TRUE(listed.ok) << listed.error;
  const std::string text(listed.bytes.begin(), listed.bytes.end());
  EXPECT_NE(text.find("        Mov 272, 1, 1\n        ParaEnd 0\n        JmpC 4\n"), std::string::npos) << text;
  // A 16-bit NOP, an 8-bit jump and the unnamed code 127 stay bytes.
  EXPECT_NE(text.find(".byte 128, 0\n        NOP\n"), std::string::npos) << text;
  EXPECT_NE(text.find(".byte 118, 3\n"), std::string::npos) << text;
  const std::size_t code = text.find("        .code\n");
  ASSERT_NE(code, std::string::npos);
  const std::string again = program(49, text.substr(code + 14, text.find("        .end") - code - 14));
  EXPECT_EQ(code_of(again), code_of(src));
}

}  // namespace
