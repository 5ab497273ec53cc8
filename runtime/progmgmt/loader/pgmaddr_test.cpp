// Tests of program addresses, overlays, binary constants and the name hash.
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/stdlib/internal/endian.h"

#include "runtime/internal/loadtesting.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

TEST(ProgramAddress, NotStartedIsSixZeros) {
  ProgramRecord p = {};
  ProgramThreadInfo r = {};
  r.program = &p;
  EXPECT_STREQ(format_pc(&r, &p), "000000");
  EXPECT_EQ(ulformat_pc(nullptr, &p), 0u);
}

TEST(ProgramAddress, SegmentAndOffsetOfASavedAddress) {
  unsigned char seg2[0x400];
  ProgramRecord p = {};
  p.cseg[2] = seg2;
  p.cur_cseg = 2;
  ProgramThreadInfo r = {};
  r.program = &p;
  r.state = 1;
  r.cur_seg = 2;
  r.saved_pc = seg2 + 0x1A4;
  EXPECT_EQ(ulformat_pc(&r, &p), 0x000201A4u);
  EXPECT_STREQ(format_pc(&r, &p), "0201A4");
}

TEST(ProgramAddress, RunningProgramUsesTheRunningAddress) {
  unsigned char seg0[0x100];
  ProgramRecord p = {};
  p.cseg[0] = seg0;
  ProgramThreadInfo r = {};
  r.program = &p;
  r.state = 1;
  r.saved_pc = seg0 + 1;
  // The records live on this test's stack: the running ones go back after.
  ProgramRecord *const saved_pgm = Apgm;
  ProgramThreadInfo *const saved_pt = ApPTInfo;
  unsigned char *const saved_pc = APgmPC, *const saved_base = Acseg_base;
  Apgm = &p;
  ApPTInfo = &r;
  APgmPC = seg0 + 0x2B;
  EXPECT_STREQ(format_pc(&r, &p), "00002B");
  EXPECT_EQ(Acseg_base, seg0);
  EXPECT_EQ(AgetCurrentAddr(), 0x2Bu);
  EXPECT_EQ(AdbgStatementAddr(), 1u);
  Apgm = saved_pgm;
  ApPTInfo = saved_pt;
  APgmPC = saved_pc;
  Acseg_base = saved_base;
}

TEST(ProgramAddress, NativeAddressIsTheOffsetFromTheCode) {
  unsigned char code[64];
  ProgramRecord p = {};
  p.kind = 255;
  p.cseg[0] = code;
  ProgramThreadInfo r = {};
  r.state = 1;
  r.nativePc = code + 40;
  EXPECT_STREQ(format_pc(&r, &p), "000028");
  r.nativePc = nullptr;
  EXPECT_EQ(ulformat_pc(&r, &p), 0u);
}

#if defined(__i386__)
// A translated program's code of 0x40 bytes, its operand stream ending in
// the table of return points when `table`, and the stream's length.
std::vector<unsigned char> translated_code(bool table) {
  std::vector<unsigned char> code(0x40, 0x90);
  const uint32_t points[][2] = {{0x10, 0x03}, {0x20, 0x09}};
  if (table) {
    for (const auto &e : points) {
      unsigned char b[8];
      kelmo::store_be32(b, e[0]);
      kelmo::store_be32(b + 4, e[1]);
      code.insert(code.end(), b, b + 8);
    }
    const unsigned char trailer[8] = {0, 0, 0, 2, 'R', 'P', 'T', '1'};
    code.insert(code.end(), trailer, trailer + 8);
  }
  unsigned char length[4];
  kelmo::store_be32(length, static_cast<uint32_t>(code.size() - 0x40));
  code.insert(code.end(), length, length + 4);
  return code;
}

TEST(ProgramAddress, TranslatedCodeNamesTheInstructionOfItsRuntimeCall) {
  std::vector<unsigned char> code = translated_code(true);
  std::vector<unsigned char> other = translated_code(true);
  ProgramRecord p = {};
  p.kind = kKindTranslatedIA32;
  p.cseg[0] = code.data();
  p.native_operands = code.data() + 0x40;
  p.code_size = code.size();
  ProgramThreadInfo r = {};
  r.state = 1;
  r.program = &p;
  ProgramRecord *const saved_pgm = Apgm;
  ProgramThreadInfo *const saved_pt = ApPTInfo;
  const unsigned char *const saved_point = Anative_return_point;
  // Not running: where it resumes, behind the call's stack cleanup.
  r.nativePc = code.data() + 0x16;
  EXPECT_STREQ(format_pc(&r, &p), "000003");
  // Running: the call it is in, and the instruction a service doing
  // several is at.
  Apgm = &p;
  ApPTInfo = &r;
  Anative_return_point = code.data() + 0x20;
  EXPECT_STREQ(format_pc(&r, &p), "000009");
  Anative_statement_step = 3;
  EXPECT_STREQ(format_pc(&r, &p), "00000C");
  Anative_statement_step = 0;
  // A return point in another program's code: where this one resumes.
  Anative_return_point = other.data() + 0x20;
  EXPECT_STREQ(format_pc(&r, &p), "000003");
  // A translation without the table names its native offset, as before.
  std::vector<unsigned char> old = translated_code(false);
  p.cseg[0] = old.data();
  p.native_operands = old.data() + 0x40;
  p.code_size = old.size();
  r.nativePc = old.data() + 0x16;
  EXPECT_STREQ(format_pc(&r, &p), "000016");
  Apgm = saved_pgm;
  ApPTInfo = saved_pt;
  Anative_return_point = saved_point;
}
#endif

TEST(ProgramAddress, HashId) {
  struct Case {
    const char *name;
    int want;
  };
  // (length + last byte + first byte) mod 101.
  const Case kCases[] = {{"A", (1 + 65 + 65) % 101}, {"AB", (2 + 66 + 65) % 101},
                         {"\xFF\xFF", (2 + 255 + 255) % 101}, {"", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hash_id(c.name, static_cast<int>(strlen(c.name))), c.want);
  }
}

TEST(ProgramAddress, BinaryConstants) {
  OperandRecord op = {};
  EXPECT_EQ(mk_binary(&op, 1234), 5);
  EXPECT_EQ(op.type, 30);
  EXPECT_EQ(op.size, 2);
  EXPECT_EQ(op.digits, 5);
  EXPECT_EQ(op.scale, 0);
  EXPECT_EQ(op.value64, 1234);
  EXPECT_EQ(op.valueInside, 1);
  EXPECT_EQ(mk_long(&op, -5), 20);
  EXPECT_EQ(op.size, 8);
  EXPECT_EQ(op.digits, 20);
  EXPECT_EQ(op.value64, -5);
}

// A program of version 60 with a 32-byte overlay buffer whose overlay
// table (the extra segment's first words) names, as overlay 0, the file's
// own code block read as an overlay; overlay 1 claims more than the buffer
// holds.
std::vector<std::uint8_t> overlay_program(const std::string &code) {
  std::vector<std::uint8_t> f = assemble(R"(
        .program OVL
        .version 60
        .overlay 32
        .code
)" + code + R"(
        .desc
        .word 0, 0
        .word 1, 64
)");
  const std::size_t desc = 256u * (kelmo::load_be16(f.data() + 24) - 1u);
  memcpy(f.data() + desc, f.data() + 12, 2);     // the code block
  memcpy(f.data() + desc + 2, f.data() + 6, 2);  // its size
  return f;
}

TEST(ProgramAddress, OverlayIsReadOnceIntoTheOverlayBuffer) {
  ObjectFiles files;
  std::string path = files.write("p", overlay_program("        NOP\n        .byte 226\n"));
  Loaded l = load_path(path);
  ASSERT_EQ(l.result, 1) << l.error;
  Apgm = l.rec;
  load_ovly(0);
  EXPECT_EQ(l.rec->ovly_in_use, 0);
  EXPECT_EQ(memcmp(l.rec->ovly_buf, l.rec->cseg[0], 2), 0);
  EXPECT_EQ(l.rec->cseg_size[16], 2u);
  EXPECT_EQ(Acseg_base, l.rec->ovly_buf);
  // Already resident: nothing is read, not even the missing file.
  memset(l.rec->ovly_buf, 0, 2);
  Aclose_obj_file();
  unlink(path.c_str());
  load_ovly(0);
  EXPECT_EQ(l.rec->ovly_buf[0], 0);
}

// Overlay code is checked as the loader checks the rest: code that fails
// the check never becomes the resident overlay.
TEST(ProgramAddress, DamagedOverlayCodeIsNotMadeResident) {
  struct Case {
    const char *what;
    const char *code;
  };
  const Case kCases[] = {
      {"instruction cut by the end of the overlay", "        NOP\n        .byte 18\n"},
      {"jump into an instruction", "        Jmp X+1\nX:      Mov 0, 4, 4\n        .byte 226\n"},
      {"descriptor outside the area", "        LdB 30000\n        .byte 226\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    // The program's own code is sound (the load would refuse the damaged
    // bytes there): they go behind the file as the overlay's block.
    std::vector<std::uint8_t> f = overlay_program("        NOP\n        .byte 226\n");
    const std::vector<std::uint8_t> bad = overlay_program(c.code);
    const std::size_t block = f.size() / 256 + 1;
    f.resize(256 * block, 0);
    const std::size_t code_at = 256u * (kelmo::load_be16(bad.data() + 12) - 1u);
    const std::uint16_t size = kelmo::load_be16(bad.data() + 6);
    f.insert(f.end(), bad.begin() + static_cast<long>(code_at), bad.begin() + static_cast<long>(code_at + size));
    const std::size_t desc = 256u * (kelmo::load_be16(f.data() + 24) - 1u);
    f[desc] = static_cast<std::uint8_t>((block + 1) >> 8);
    f[desc + 1] = static_cast<std::uint8_t>(block + 1);
    f[desc + 2] = static_cast<std::uint8_t>(size >> 8);
    f[desc + 3] = static_cast<std::uint8_t>(size);
    Loaded l = load_path(files.write("p", f));
    ASSERT_EQ(l.result, 1) << l.error;
    Apgm = l.rec;
    load_ovly(0);
    EXPECT_EQ(l.rec->ovly_in_use, -1);
  }
}

TEST(ProgramAddress, DamagedOverlayEntryNeverOverrunsTheBuffer) {
  ObjectFiles files;
  Loaded l = load_path(files.write("p", overlay_program("        NOP\n")));
  ASSERT_EQ(l.result, 1) << l.error;
  Apgm = l.rec;
  load_ovly(1);
  EXPECT_EQ(l.rec->ovly_in_use, -1);
}

}  // namespace
