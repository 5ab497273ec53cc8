// Tests of the assembler: header fields, sections and tables where the
// object format puts them, value records, libraries and refused sources.
#include <gtest/gtest.h>

#include <string>

#include "runtime/internal/objfile.h"
#include "runtime/internal/opcodes.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;
using kelmo::load_be16;
using kelmo::load_be32;

std::vector<std::uint8_t> build(const std::string &src) {
  objasm::Result r = objasm::assemble(src, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

const char kSmall[] = R"(
        .program DEMO-PGM
        .version 73
        .maxdigits 31
        .convflags 0x0002
        .fill 'x'
        .compiled 1700000000
        .data
A:      .value "HELLO"
B:      .space 10
        .desc
DA:     .descriptor type=10, size=5, at=A
DB:     .descriptor type=16, size=10, at=B, digits=10
PARA1:  .para START, 1
        .code
START:  LdBNum DA
        StNumBA 1
        Jmp START
        .end
)";

TEST(Assemble, HeaderOfACurrentProgram) {
  std::vector<std::uint8_t> f = build(kSmall);
  ASSERT_GE(f.size(), 256u);
  ASSERT_EQ(f.size() % 256, 0u);
  o::Header h{f.data()};
  EXPECT_EQ(h.magic(), o::kProgramMagic);
  EXPECT_EQ(h.version(), 73);
  EXPECT_EQ(h.code_size(), 9u);
  EXPECT_EQ(h.u16(o::kHdrCodeSegCount), 1u);
  EXPECT_EQ(h.work_length(), 68);
  EXPECT_EQ(h.values_size(), 5u);
  EXPECT_EQ(h.data_size32(), 15u);
  EXPECT_EQ(h.fill_char(), 'x');
  EXPECT_EQ(h.u32(o::kHdrCompileTime), 1700000000u);
  EXPECT_EQ(h.program_bytes(), f.size());
  EXPECT_EQ(h.u16(o::kHdrProgramCount), 1u);
  char id[31];
  EXPECT_EQ(h.program_id(id, sizeof id), 8u);
  EXPECT_STREQ(id, "DEMO-PGM");
  // Value records start at block 2; code follows them.
  EXPECT_EQ(h.u16(o::kHdrCodeBlock), 3u);
  const std::uint8_t *v = f.data() + 256;
  EXPECT_EQ(load_be16(v), 5u);
  EXPECT_EQ(load_be16(v + 2), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(v + 4), 5), "HELLO");
  // The code, with the backward jump resolved from the instruction's end.
  const std::uint8_t *c = f.data() + o::block_offset(h.u16(o::kHdrCodeBlock));
  const std::uint8_t want[] = {kelmo::op::LdBNum, 0, 0, kelmo::op::StNumBA, 0, 1, kelmo::op::Jmp, 0xFF, 0xF7};
  for (std::size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(c[i], want[i]) << i;
  // Descriptor area in the extra segment: two descriptors and a paragraph entry.
  EXPECT_EQ(h.u16(o::kHdrExtraSize), 4u + 6u + 6u);
  const std::uint8_t *d = f.data() + o::block_offset(h.u16(o::kHdrExtraBlock));
  const std::uint8_t wantd[] = {10, 5, 0, 0, 16, 10, 0, 5, 10, 0, 0, 0, 0, 0, 0, 1};
  for (std::size_t i = 0; i < sizeof wantd; ++i) EXPECT_EQ(d[i], wantd[i]) << i;
  // Information block with the conversion flags.
  const std::uint8_t *info = f.data() + o::block_offset(h.u16(o::kHdrInfoBlock));
  EXPECT_EQ(load_be16(info + o::kInfoCvtFlags), 2u);
  // ENTRY table: empty main USING list, one (unnamed) entry point.
  const std::uint8_t *e = f.data() + o::block_offset(h.u16(o::kHdrEntryBlock));
  EXPECT_EQ(h.u16(o::kHdrEntryLength), 0u);
  EXPECT_EQ(load_be16(e), 0u);
  EXPECT_EQ(load_be16(e + 2), 0u);
}

}  // namespace
