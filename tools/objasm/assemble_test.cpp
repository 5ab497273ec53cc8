// Tests of the assembler: header fields, sections and tables where the
// object format puts them, value records, libraries and refused sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/library/internal/objfile.h"
#include "support/library/internal/opcodes.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;
using kelmo::load_be16;
using kelmo::load_be32;

// Assembles a source that is expected to be accepted and returns its object file. EXPECT_TRUE
// records a refusal together with the assembler's message but does not end the test, so several
// callers put an ASSERT on the size before they read header fields. The name t.cas is what error
// messages would carry.
std::vector<std::uint8_t> build(const std::string &src) {
  objasm::Result r = objasm::assemble(src, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

// Small enough to lay out by hand. In the data, A takes bytes 0-4 and B bytes 5-14. Descriptors
// are addressed in 2-byte words: DA is word 0 and, being 4 bytes long, puts DB at word 2. START is
// code address 0, so both the jump and the paragraph entry encode a zero target.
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
  // These two stop the test before any header field is read: the file must hold at least the
  // header block, and it must be made of whole 256-byte blocks.
  ASSERT_GE(f.size(), 256u);
  ASSERT_EQ(f.size() % 256, 0u);
  o::Header h{f.data()};
  EXPECT_EQ(h.magic(), o::kProgramMagic);
  EXPECT_EQ(h.version(), 73);
  EXPECT_EQ(h.code_size(), 9u);
  EXPECT_EQ(h.u16(o::kHdrCodeSegCount), 1u);
  EXPECT_EQ(h.work_length(), 68);
  // B has no value, so it adds to the data size but not to the values: 5 bytes of HELLO here, 5 +
  // 10 = 15 bytes of data below.
  EXPECT_EQ(h.values_size(), 5u);
  EXPECT_EQ(h.data_size32(), 15u);
  EXPECT_EQ(h.fill_char(), 'x');
  EXPECT_EQ(h.u32(o::kHdrCompileTime), 1700000000u);
  EXPECT_EQ(h.program_bytes(), f.size());
  EXPECT_EQ(h.u16(o::kHdrProgramCount), 1u);
  // Room for the longest PROGRAM-ID of 30 characters and its terminating NUL.
  char id[31];
  EXPECT_EQ(h.program_id(id, sizeof id), 8u);
  EXPECT_STREQ(id, "DEMO-PGM");
  // Value records start at block 2; code follows them.
  EXPECT_EQ(h.u16(o::kHdrCodeBlock), 3u);
  // Blocks are numbered from 1, so block 2 begins at byte 256. A plain record is a 2-byte length,
  // a 2-byte data offset and then the bytes.
  const std::uint8_t *v = f.data() + 256;
  EXPECT_EQ(load_be16(v), 5u);
  EXPECT_EQ(load_be16(v + 2), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(v + 4), 5), "HELLO");
  // The code, with the backward jump resolved from the instruction's end.
  const std::uint8_t *c = f.data() + o::block_offset(h.u16(o::kHdrCodeBlock));
  // The jump ends at byte 9 and START is at 0, so the distance is 0 - 9 = -9, stored as 0xFFF7.
  // The other operands are descriptor words: DA is 0, and the literal 1 is written as given.
  const std::uint8_t want[] = {kelmo::op::LdBNum, 0, 0, kelmo::op::StNumBA, 0, 1, kelmo::op::Jmp, 0xFF, 0xF7};
  for (std::size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(c[i], want[i]) << i;
  // Descriptor area in the extra segment: two descriptors and a paragraph entry.
  EXPECT_EQ(h.u16(o::kHdrExtraSize), 4u + 6u + 6u);
  const std::uint8_t *d = f.data() + o::block_offset(h.u16(o::kHdrExtraBlock));
  // DA is type 10, size 5, offset 0. DB, with digits, is two bytes longer: type 16, size 10,
  // offset 5 (behind HELLO), 10 digits, scale 0. The last six bytes are PARA1, with START's
  // address 0 in front and the number 1 at the end.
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

namespace {

// Counterpart of build for sources that must be refused. Besides the failure itself it checks that
// no partial object file is handed out, then returns the message, which begins with the file name
// bad.cas and the line number.
std::string err_of(const std::string &src) {
  objasm::Result r = objasm::assemble(src, "bad.cas");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.bytes.empty());
  return r.error;
}

// A label on a table entry inside the code names the entry's number; it takes
// no code address and is no second definition.
TEST(Assemble, LabelsOnTableEntriesInTheCode) {
  std::vector<std::uint8_t> f = build(R"(
        .program P
        .version 73
        .code
START:  NOP
I1:     .indirect 0, 16
I2:     .indirect 0, 32
        .byte I2
        Jmp START
        .end
)");
  ASSERT_GE(f.size(), 256u);
  o::Header h{f.data()};
  // Entries are numbered from 1 in source order, so I1 stands for 1 and I2 for 2. If a label on
  // such an entry were given a code address, the byte checked below would differ.
  EXPECT_EQ(h.u16(o::kHdrIndirectCount), 2u);
  const std::uint8_t *code = f.data() + (h.u16(o::kHdrCodeBlock) - 1u) * o::kBlockSize;
  EXPECT_EQ(code[1], 2);  // the .byte after the one-byte NOP holds I2's number
}

// Each source is compared with the complete message, so the cases fix the reported line number and
// the echoed value as well as the wording. Changing a message in the assembler means changing it
// here too.
TEST(Assemble, RefusedSources) {
  struct Case {
    const char *name;
    std::string src;
    std::string error;
  };
  const std::string p = "        .program P\n";
  const Case kCases[] = {
      {"no member", "; nothing\n", "bad.cas:1: no .program or .resource"},
      {"outside a member", "        NOP\n", "bad.cas:1: statement outside .program or .resource"},
      {"unknown instruction", p + "        .code\n        Frob 1\n", "bad.cas:3: unknown instruction Frob"},
      {"undefined symbol", p + "        .code\n        LdB NOWHERE\n", "bad.cas:3: undefined symbol NOWHERE"},
      {"defined twice", p + "        .code\nX:      NOP\nX:      NOP\n", "bad.cas:4: symbol X defined twice"},
      {"operand out of range", p + "        .code\n        Mov 1, 2, 256\n", "bad.cas:3: operand 3 out of range: 256"},
      {"wrong operand count", p + "        .code\n        Mov 1, 2\n", "bad.cas:3: Mov takes 3 operands here"},
      {"flags disagree", p + "        .code\n        CheckParam 1, 2, 3, 0x80\n",
       "bad.cas:3: CheckParam: the operands given do not match its flags (9 bytes expected)"},
      {"jump too far", p + "        .code\nA:      NOP\n        .nops 40000\n        Jmp A\n",
       "bad.cas:5: jump distance out of range: -40004"},
      {"current mnemonics below version 50", p + "        .version 49\n        .code\n        LdBNumI 1\n",
       "bad.cas:4: unknown instruction LdBNumI of the older format"},
      {"version range", p + "        .version 82\n", "bad.cas:2: .version out of range: 82"},
      {"segments in flat code", p + "        .code\n        .segment\n", "bad.cas:3: .segment needs a version below 73"},
      {"resource name of 255", "        .resource \"" + std::string(255, 'r') + "\"\n",
       "bad.cas:1: a resource name has 1 to 254 characters"},
      {"long PROGRAM-ID", "        .program ABCDEFGHIJABCDEFGHIJABCDEFGHIJK\n",
       "bad.cas:1: a PROGRAM-ID has at most 30 characters"},
      {"edited without picture", p + "        .desc\n        .descriptor type=0, size=6, at=0\n",
       "bad.cas:3: an edited descriptor needs picture="},
      {"bad picture", p + "        .desc\n        .picture \"9(\"\n", "bad.cas:3: bad picture \"9(\""},
      {"unterminated string", p + "        .data\n        .value \"abc\n", "bad.cas:3: unterminated quote"},
      {"big data before 73", p + "        .version 72\n        .data\n        .space 70000\n",
       "bad.cas:4: data segment too large"},
      {"table too large", p + "        .data\n        .table 0xFFFFFFFF, 0xFFFFFFFF, \"a\"\n", "bad.cas:3: table too large"},
      {"shift too far", p + "        .equ X, 1 << 70\n", "bad.cas:2: value out of range in expression"},
      {"product too large", p + "        .equ X, 0x7FFFFFFF * 0x7FFFFFFF * 4\n", "bad.cas:2: value out of range in expression"},
      {"number too large", p + "        .equ X, 0x1FFFFFFFFFFFFFFFF\n", "bad.cas:2: number too large"},
      {"tables before 50", p + "        .version 49\n        .indirect 0, 0\n",
       "bad.cas:0: address tables need object version 50 or later"},
      {"record size above 16 bits before 60", p + "        .version 59\n        .file org=1, max=65536\n",
       "bad.cas:3: record size above 65535 needs object version 60 or later"},
      {"minimum above 16 bits before 60", p + "        .version 24\n        .file org=2, max=10, min=70000\n",
       "bad.cas:3: record size above 65535 needs object version 60 or later"},
      {"record segment beyond a byte before 60", p + "        .version 50\n        .file org=1, record=0x1000000\n",
       "bad.cas:3: record area beyond data segment 255 before version 60"},
      {"indexed file without keys", p + "        .file org=3\n", "bad.cas:2: an indexed .file needs keys="},
      {"key segment without size", p + "        .file keys=\"0:4;8\"\n", "bad.cas:2: bad key segment \"8\" (offset:size)"},
      {"key segment of size 0", p + "        .file keys=\"0:0\"\n", "bad.cas:2: bad key segment \"0:0\" (offset:size)"},
      {"positional file operand", p + "        .file 3\n", "bad.cas:2: .file takes key=value operands"},
  };
  for (const Case &c : kCases) {
    // Adds the case name to a failure message; without it a mismatch inside the loop would not
    // tell which source caused it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err_of(c.src), c.error);
  }
}

// Places each descriptor form at a known byte of the extra segment. FAR points well beyond the 10
// bytes of data and must still assemble.
TEST(Assemble, DescriptorForms) {
  std::vector<std::uint8_t> f = build(R"(
        .program D
        .data
        .space 10
        .desc
BIG:    .descriptor type=7, size=70000, at=2
NUM:    .descriptor type=24, size=300, at=4, digits=18, scale=-2
LIT:    .literal 'A'
LNK:    .linkage 3
        .descriptor type=10, size=20, at=0
ED:     .descriptor type=0, size=8, at=6, digits=5, scale=-2, picture=PIC
PIC:    .picture "ZZ9.99"
FAR:    .descriptor type=10, size=1, at=0x12345
TAB:    .descriptor type=13, size=4, at=0, occurs=6
)");
  o::Header h{f.data()};
  const std::uint8_t *d = f.data() + o::block_offset(h.u16(o::kHdrExtraBlock));
  struct Case {
    const char *name;
    // Byte offset in the descriptor area. The cases lie end to end (0 + 8 = 8, 8 + 8 = 16, 16 + 2
    // = 18 and so on), so a form that changes its length shifts all that follow it.
    std::size_t at;
    std::vector<std::uint8_t> want;
  };
  // Worked values: size 300 does not fit the size byte, which becomes 0, and is stored as 0x012C;
  // scale -2 is the signed byte 0xFE. PIC starts at byte 32, so ED refers to it as word 16. FAR's
  // offset 0x12345 sets 0x80 on type 10, giving 0x8A, and is stored as low word 0x2345, then high
  // word 1.
  const Case kCases[] = {
      // 70000 bytes: size byte 0, 4464 in the extended size, 1 in the high word.
      {"group of 70000", 0, {7, 0, 0x11, 0x70, 0, 2, 0, 1}},
      {"extended size", 8, {24, 0, 0x01, 0x2C, 0, 4, 18, 0xFE}},
      {"literal", 16, {2, 'A'}},
      {"linkage prefix then its item", 18, {6, 3, 10, 20, 0, 0}},
      {"edited with its picture word", 24, {0, 8, 0, 6, 5, 0xFE, 0, 16}},
      {"picture", 32, {'Z', 0, 'Z', 2, '9', 1, '.', 1, '9', 2, 'S', 1}},
      {"long address", 44, {0x8A, 1, 0x23, 0x45, 0x00, 0x01}},
      {"variable group", 50, {13, 4, 0, 0, 0, 6}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::vector<std::uint8_t>(d + c.at, d + c.at + c.want.size()), c.want);
  }
}

// The file table: one descriptor per .file behind the data at a 4-byte
// boundary, its block, size and offset in the header, the file count in the
// information block; the key layout text of an indexed file at byte 52.
TEST(Assemble, FileTable) {
  // The source has no .version, so the descriptors take the current layout, with the organisation
  // part from byte 30.
  const std::vector<std::uint8_t> f = build(R"(
        .program F
        .file org=3, access=3, assign=1, record=0x12345, status=2, max=100, keys="0:8;10:4+20:6*"
        .file org=2, access=1, relkey=3, max=10, optional=1
        .data
A:      .space 5
)");
  ASSERT_GE(f.size(), o::kHeaderSize);
  const std::uint32_t block = load_be16(f.data() + o::kHdrFileTableBlock);
  const std::uint32_t size = load_be16(f.data() + o::kHdrFileTableSize);
  // The offset is 32 bits wide but kept as two separate 16-bit header words, which have to be
  // joined before it is compared.
  const std::uint32_t at = load_be16(f.data() + o::kHdrFileTableOffset) |
                           (std::uint32_t{load_be16(f.data() + o::kHdrFileTableOffHigh)} << 16);
  // Item A ends at byte 5, and rounding up to a multiple of 4 gives 8. The total data size checked
  // next therefore includes both the padding and the table.
  EXPECT_EQ(at, 8u);
  EXPECT_EQ(load_be32(f.data() + o::kHdrTotalData), at + size);
  // Both checks must hold before d is formed: a block number of 0 means there is no table, and the
  // whole table has to lie inside the file for the reads below.
  ASSERT_NE(block, 0u);
  ASSERT_LE(o::block_offset(block) + size, f.size());
  const std::uint8_t *d = f.data() + o::block_offset(block);
  // Per key: segment count, duplicates flag, then size and offset of each segment, which is the
  // reverse of the offset:size order in the source. So 0:8 becomes 01,0,008,0000000000, and the
  // key 10:4+20:6* has two segments with the * as the flag 1.
  const std::string keys = "01,0,008,0000000000,02,1,004,0000000010,006,0000000020";
  // Bytes 26-27 hold the descriptor's own length, which is also the distance to the next
  // descriptor.
  const std::uint16_t first = load_be16(d + 26);
  // The text is 54 characters: 52 + 54 + 1 for the NUL is 107, rounded up to the even length 108.
  EXPECT_EQ(first, (52u + keys.size() + 1u + 1u) & ~1u);
  EXPECT_EQ(load_be16(d + 0), 1);
  // The record offset 0x12345 is split: the low half 0x2345 is here and the high half 1 at byte
  // 40.
  EXPECT_EQ(load_be16(d + 2), 0x2345);
  EXPECT_EQ(load_be16(d + 40), 0x1);
  EXPECT_EQ(load_be16(d + 4), 2);
  EXPECT_EQ(load_be16(d + 6), 100);
  EXPECT_EQ(load_be16(d + 20), 100);  // the minimum defaults to the maximum
  // Organisation is shifted by 2 and access by 4. Both are 3 in this file, so a swap of the two
  // would go unnoticed here; the second file, with 2 and 1, tells them apart.
  EXPECT_EQ(d[13], 3 << 2 | 3 << 4);
  EXPECT_EQ(load_be16(d + 50), 2);    // keys
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(d + 52)), keys);
  const std::uint8_t *r = d + first;
  // No gap and no trailer: the table size is exactly the two descriptor lengths.
  EXPECT_EQ(size, first + load_be16(r + 26));
  EXPECT_EQ(r[12], 1);                // OPTIONAL
  EXPECT_EQ(r[13], 2 << 2 | 1 << 4);
  EXPECT_EQ(load_be16(r + 54), 3);    // RELATIVE KEY at +24
}

// Older descriptors: the organisation part from byte 26 (versions 60 and
// 61) or 20 (before 60), and before 60 16-bit sizes with the record's data
// segment in byte 22 instead of the high halves at 40-45.
TEST(Assemble, FileTableOlderVersions) {
  struct Case {
    int version;
    // Where the organisation part begins. The key count, the key text and the relative key sit at
    // fixed distances from it (+20, +22 and +24), so this one number carries the layout difference
    // between versions.
    std::size_t extra;
  };
  // 61 and 60 are the two ends of the middle layout and 59 is the first version below it, so a
  // boundary moved by one in the assembler fails here.
  const Case kCases[] = {{61, 26}, {60, 26}, {59, 20}, {24, 20}, {20, 20}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    // The record offset 0x20010 has a nonzero upper half, 2, which lets the checks below see where
    // each version stores it. The minimum is given explicitly as 200 so that it differs from the
    // maximum it would otherwise default to.
    const std::vector<std::uint8_t> f = build("        .program F\n        .version " + std::to_string(c.version) +
                                              "\n        .file org=3, record=0x20010, max=300, min=200, "
                                              "keys=\"0:8\"\n        .file org=2, relkey=7, max=10\n"
                                              "        .data\nA:      .space 5\n");
    ASSERT_GE(f.size(), o::kHeaderSize);
    const std::uint32_t block = load_be16(f.data() + o::kHdrFileTableBlock);
    const std::uint32_t size = load_be16(f.data() + o::kHdrFileTableSize);
    ASSERT_NE(block, 0u);
    ASSERT_LE(o::block_offset(block) + size, f.size());
    const std::uint8_t *d = f.data() + o::block_offset(block);
    const std::string keys = "01,0,008,0000000000";
    const std::uint16_t first = load_be16(d + 26);
    // With the 19-character key text: 26 + 22 + 19 + 1 = 68 is already even, while 20 + 22 + 19 +
    // 1 = 62 applies before version 60.
    EXPECT_EQ(first, (c.extra + 22 + keys.size() + 1 + 1) & ~std::size_t{1});
    EXPECT_EQ(load_be16(d + 2), 0x0010);
    EXPECT_EQ(load_be16(d + 6), 300);
    EXPECT_EQ(load_be16(d + 20), 200);
    EXPECT_EQ(load_be16(d + c.extra + 20), 1);  // keys
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d + c.extra + 22)), keys);
    // Byte 40 cannot be tested for the older versions: their organisation part starts at 20, so 20
    // + 20 = 40 is the key count there.
    if (c.version >= 60) {
      EXPECT_EQ(load_be16(d + 40), 2);  // the record offset's high half
      EXPECT_EQ(d[22], 0);
    } else {
      EXPECT_EQ(d[22], 2);              // the record's data segment
    }
    const std::uint8_t *r = d + first;
    EXPECT_EQ(size, first + load_be16(r + 26));
    // A file without key text ends 28 bytes into its organisation part, with the relative key
    // inside it at +24.
    EXPECT_EQ(load_be16(r + 26), c.extra + 28);
    EXPECT_EQ(load_be16(r + c.extra + 24), 7);  // RELATIVE KEY at +24
  }
}

// Version 42 lies below several format changes at once, so one source shows a shortened name, a
// 16-bit segment size, a missing ENTRY table and an information block that is still written.
TEST(Assemble, OlderHeaderFields) {
  std::vector<std::uint8_t> f = build(R"(
        .program OLDPROGRAMNAME
        .version 42
        .data
A:      .value "xy"
        .init "ab"
        .code
        .byte 1, 2, 3
)");
  o::Header h{f.data()};
  char id[31];
  h.program_id(id, sizeof id);
  EXPECT_STREQ(id, "OLDPROGRAM");  // 10 characters before version 43
  // Two bytes from the value of A and two from .init. The initialised part starts behind A, hence
  // the offset 2 and the length 2 below.
  EXPECT_EQ(h.u16(o::kHdrDataSegSizes), 4u);
  EXPECT_EQ(h.u16(o::kHdrInitOffset), 2u);
  EXPECT_EQ(h.init_length(), 2u);
  EXPECT_EQ(h.u16(o::kHdrEntryBlock), 0u);  // no ENTRY table before 52
  EXPECT_EQ(h.u16(o::kHdrMaxDigits), 0u);
  EXPECT_NE(h.u16(o::kHdrInfoBlock), 0u);
}

// Members carry no directory: each one's start is found by adding the byte size of the member
// before it, so a wrong size in one header makes the next member unreadable. The last sum must
// land exactly on the end of the file.
TEST(Assemble, LibraryMembersBackToBack) {
  std::vector<std::uint8_t> f = build(R"(
        .program ONE
        .code
        NOP
        .end
        .program TWO
        .code
        NOP
        .end
        .resource "zak_lib.cmnt"
        .ascii "a comment"
)");
  o::Header first{f.data()};
  // The resource counts as a member as well as the two programs.
  EXPECT_EQ(first.u16(o::kHdrProgramCount), 3u);
  std::uint64_t second = first.program_bytes();
  o::Header two{f.data() + second};
  EXPECT_EQ(two.magic(), o::kProgramMagic);
  EXPECT_EQ(two.u16(o::kHdrProgramCount), 0u);  // the count is in the first member only
  std::uint64_t third = second + two.program_bytes();
  o::ResourceHeader r = o::decode_resource(f.data() + third);
  EXPECT_EQ(r.member_count, 0u);
  // The name has 12 characters; the stored length of 13 takes in one byte more.
  EXPECT_EQ(r.name_length, 13u);
  EXPECT_EQ(r.data_size, 9u);
  EXPECT_EQ(third + o::resource_member_bytes(r), f.size());
  // An explicit count is written as given.
  std::vector<std::uint8_t> g = build("        .count 7\n        .resource \"r\"\n        .byte 1\n");
  // The source holds a single resource, yet the count stays 7: the directive overrides the number
  // of members found.
  EXPECT_EQ(kelmo::load_be16(g.data() + 16), 7u);
}

}  // namespace

namespace {

TEST(Assemble, ExternalsExceptionsParametersAndCommandLine) {
  std::string src = "        .program EXT\n        .version 80\n";
  // 70 conditions are enough to spill into a second block. The first holds the 2-byte count and 63
  // entries of 4 bytes, 254 bytes in all, and leaves its last 2 bytes for the continuation word.
  for (int i = 0; i < 70; ++i) src += "        .except " + std::to_string(i + 1) + ", " + std::to_string(1000 + i) + "\n";
  src += R"(
        .mainparam 0, 16, 4
        .mainparam 0, 20, 8
        .external "SHARED-AREA", 100, 1
        .extptr 4, 6
        .extstd 2
        .external "OTHER", 5
        .cmdline "cblcomp -x prog.cbl"
        .code
        NOP
)";
  std::vector<std::uint8_t> f = build(src);
  o::Header h{f.data()};
  const std::uint8_t *info = f.data() + o::block_offset(h.u16(o::kHdrInfoBlock));
  EXPECT_EQ(load_be16(info + o::kInfoMainParams), 2u);
  std::uint32_t eb = load_be16(info + o::kInfoExceptBlock);
  ASSERT_NE(eb, 0u);
  const std::uint8_t *e = f.data() + o::block_offset(eb);
  EXPECT_EQ(load_be16(e), 70u);
  EXPECT_EQ(load_be16(e + 2), 1u);
  EXPECT_EQ(load_be16(e + 4), 1000u);
  EXPECT_EQ(load_be16(e + 250), 63u);  // the last entry of the first block
  EXPECT_EQ(load_be16(e + 254), 0u);   // continue at the next block
  // The second block has no count of its own and starts directly with entry 64, so entry 70 is six
  // entries of 4 bytes further on.
  EXPECT_EQ(load_be16(e + 256), 64u);
  EXPECT_EQ(load_be16(e + 256 + 6 * 4), 70u);
  // The parameter descriptors follow the last exception-condition block.
  const std::uint8_t *p = e + 512;
  const std::uint8_t wantp[] = {0, 0, 0, 16, 0, 4, 0, 0, 0, 20, 0, 8};
  for (std::size_t i = 0; i < sizeof wantp; ++i) EXPECT_EQ(p[i], wantp[i]) << i;
  // EXTERNAL records, version 70 and later with their flag bytes.
  const std::uint8_t *x = f.data() + o::block_offset(h.u16(o::kHdrExternalBlock));
  // Name length 11, then two flag bytes, the first holding the 1 given as the third operand, then
  // the name.
  std::vector<std::uint8_t> want = {11, 1, 0};
  for (char c : std::string("SHARED-AREA")) want.push_back(static_cast<std::uint8_t>(c));
  // After the name: the size 100 in four bytes, three counts (2 pointer indexes, 0 indirect, 1
  // descriptor), then the indexes 4, 6 and 2 in that order. The .extptr and .extstd lines thus
  // belong to the .external before them.
  for (std::uint8_t b : {0, 0, 0, 100, 0, 2, 0, 0, 0, 1, 0, 4, 0, 6, 0, 2}) want.push_back(b);
  // OTHER has no lists, so its three counts are 0 and nothing follows them but the byte that ends
  // the table.
  want.insert(want.end(), {5, 0, 0, 'O', 'T', 'H', 'E', 'R', 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, o::kExternalEnd});
  EXPECT_EQ(std::vector<std::uint8_t>(x, x + want.size()), want);
  const char *cmd = reinterpret_cast<const char *>(f.data() + o::block_offset(h.u16(o::kHdrWord16)));
  EXPECT_STREQ(cmd, "cblcomp -x prog.cbl");
  EXPECT_EQ(h.program_bytes(), f.size());

  // Without exception conditions the parameters follow the information block.
  std::vector<std::uint8_t> g = build("        .program M\n        .mainparam 1, 2, 3\n        .code\n        NOP\n");
  o::Header hg{g.data()};
  const std::uint8_t *gi = g.data() + o::block_offset(hg.u16(o::kHdrInfoBlock));
  EXPECT_EQ(load_be16(gi + o::kInfoExceptBlock), 0u);
  // The operands 1, 2 and 3 are consecutive 16-bit words from byte 150, so the third is at 154.
  EXPECT_EQ(load_be16(gi + 150), 1u);
  EXPECT_EQ(load_be16(gi + 154), 3u);
}

}  // namespace

namespace {

// A program whose data is one screen item, and the information block.
std::string screen_source(const std::string &item, int convflags = 0) {
  // The .word 0 takes descriptor word 0, so DN is word 1, distinct from the 0 written for an
  // operand that names no item. DN with its digits is 6 bytes, three words, which puts DT at word
  // 4. Both describe N, which directly follows the screen item in the data.
  return "        .program SCR\n        .version 73\n        .convflags " + std::to_string(convflags) +
         "\n        .cursoritem DN\n        .screenstate DT\n        .eventstatus DN\n        .crtstatus DT\n"
         "        .data\nS:      " + item + "\nN:      .value \"12\"\n        .desc\n        .word 0\n"
         "DN:     .descriptor type=16, size=2, at=N, digits=2\nDT:     .descriptor type=10, size=2, at=N\n"
         "        .code\n        .byte 226\n        .end\n";
}
// Finds the bytes at any position in the file, which spares the caller from working out
// value-record offsets; the data size check in the test covers the item's length.
bool contains(const std::vector<std::uint8_t> &f, const std::vector<std::uint8_t> &bytes) {
  return std::search(f.begin(), f.end(), bytes.begin(), bytes.end()) != f.end();
}

TEST(Assemble, ScreenItemsInEveryOptionForm) {
  // Bytes from the description layout: length, flags, operand, attributes,
  // then each option byte (code, 0x80 2-byte, 0x40 data item, 0x80 and 0xFF
  // prefixes, 63 the escape) and its operand, big-endian.
  struct Case {
    const char *what;
    const char *item;
    // Conversion flags of the program; 0x8000 switches the item's length from one byte to two.
    int convflags;
    std::vector<std::uint8_t> bytes;
  };
  // The leading length counts itself, so a bare header is 6. The form bits are added to the code:
  // w3 gives 0x80 + 3 = 0x83, d2 gives 0x40 + 2 = 0x42 and D3 gives 0xC0 + 3 = 0xC3. Code 72 is
  // above 62, so it is written as 63, 72. In the extra of option 41, 0x00030010 is count 3 and
  // step 16.
  const Case kCases[] = {
      {"header only", ".sitem 0x15, DN, 0x1234", 0, {6, 0x15, 0, 1, 0x12, 0x34}},
      {"1- and 2-byte literals", ".sitem 0, 0, 0, l2=100, w3=300", 0, {11, 0, 0, 0, 0, 0, 2, 100, 0x83, 1, 0x2C}},
      {"data items, compact and wide", ".sitem 0, 0, 0, d2=DN, D3=DN", 0, {11, 0, 0, 0, 0, 0, 0x42, 1, 0xC3, 0, 1}},
      {"the 0x80 and 0xFF forms", ".sitem 0, 0, 0, x2=DN, L3=500", 0,
       {16, 0, 0, 0, 0, 0, 0x80, 2, 0, 1, 0xFF, 3, 0, 0, 1, 0xF4}},
      {"escaped codes", ".sitem 0, 0, 0, l72=7, x64=DN", 0, {14, 0, 0, 0, 0, 0, 63, 72, 7, 0x80, 63, 64, 0, 1}},
      {"the extra bytes of 40 and 41", ".sitem 0, 0, 0, l40=2, extra=8, l41=1, extra=0x00030010", 0,
       {15, 0, 0, 0, 0, 0, 40, 2, 8, 41, 1, 0, 3, 0, 0x10}},
      {"raw bytes", ".sitem 0, 0, 0, raw=x\"AABB\"", 0, {8, 0, 0, 0, 0, 0, 0xAA, 0xBB}},
      {"long items: two length bytes", ".sitem 0x15, 0, 0, l2=1", 0x8000, {0, 9, 0x15, 0, 0, 0, 0, 2, 1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> f = build(screen_source(c.item, c.convflags));
    EXPECT_TRUE(contains(f, c.bytes));
    o::Header h{f.data()};
    // The 2 is the length of N, so the item is neither padded nor longer than the bytes listed.
    EXPECT_EQ(h.data_size32(), c.bytes.size() + 2);
  }
}

TEST(Assemble, SpecialItemsGoIntoTheInformationBlock) {
  // The item itself is the shortest one allowed, because the directives that matter here come from
  // the common source around it.
  const std::vector<std::uint8_t> f = build(screen_source(".sitem 0, 0, 0"));
  o::Header h{f.data()};
  const std::uint8_t *info = f.data() + (h.u16(o::kHdrInfoBlock) - 1) * 256;
  EXPECT_EQ(load_be16(info + o::kInfoCursor), 1u);
  EXPECT_EQ(load_be16(info + o::kInfoEventStatus), 1u);
  EXPECT_EQ(load_be16(info + o::kInfoScreenState), 4u);  // behind DN's three words
  EXPECT_EQ(load_be16(info + o::kInfoCrtStatus), 4u);
}

TEST(Assemble, BadScreenItemsAreRefused) {
  struct Case {
    const char *item, *error;
  };
  // The limits come from the encoding: 63 is the escape and so not a code of its own, 256 does not
  // fit the one byte of an l literal or of the flags, and option 40 needs the slot byte that
  // extra= supplies.
  const Case kCases[] = {
      {".sitem 0, 0", "needs flags, data operand and attributes"},
      {".sitem 0, 0, 0, q2=1", "unknown option q2"},
      {".sitem 0, 0, 0, l63=1", "unknown option l63"},
      {".sitem 0, 0, 0, l2=256", "out of range"},
      {".sitem 0, 0, 0, l40=1", "option 40 needs extra="},
      {".sitem 256, 0, 0", "out of range"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.item);
    objasm::Result r = objasm::assemble(screen_source(c.item), "t.cas");
    EXPECT_FALSE(r.ok);
    // A search for part of the text, not a full comparison, so the file name and line number in
    // front of it do not matter.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

}  // namespace

namespace {

// The order of directives in this source matters: .oopstd adds its index to the linkage or locals
// item before it, and .mparam adds a pair to the .method before it.
TEST(Assemble, ClassHeaderBlockAndTablesAndTheInvokeOperandBlock) {
  std::vector<std::uint8_t> f = build(R"(
        .program ACCOUNT
        .version 80
        .code
START:  Invoke 1, 2, 0x13, 1, 0x12345678, 3
M1:     NOP
        .std 3, 0, 4, 16, 4
        .std 3, 4, 2, 16, 2
        .linkdata "AMT", 4
        .oopstd 1
        .localdata "L", 2
        .oopstd 2
        .method "DEPOSIT", "ACCOUNT", M1, 0, 0, 4
        .mparam 0, 1
        .localentry 0, 0, 0, 2
        .end
)");
  o::Header h{f.data()};
  const std::uint8_t *code = f.data() + o::block_offset(h.u16(o::kHdrCodeBlock));
  // The opcode, four 16-bit operands, one of 32 bits and one more of 16 make 1 + 8 + 4 + 2 = 15
  // bytes. The sixteenth is the NOP at M1.
  const std::uint8_t want_invoke[] = {214, 0, 1, 0, 2, 0, 0x13, 0, 1, 0x12, 0x34, 0x56, 0x78, 0, 3, 0};
  for (std::size_t i = 0; i < sizeof want_invoke; ++i) EXPECT_EQ(code[i], want_invoke[i]) << i;
  ASSERT_NE(h.u16(o::kHdrClassBlock), 0u);
  const std::uint8_t *c = f.data() + o::block_offset(h.u16(o::kHdrClassBlock));
  // Counts and blocks: locals data, locals entries, linkage data, methods.
  EXPECT_EQ(load_be16(c + 0), 1u);
  EXPECT_EQ(load_be16(c + 4), 1u);
  EXPECT_EQ(load_be16(c + 8), 1u);
  EXPECT_EQ(load_be16(c + 12), 1u);
  const std::uint8_t *link = f.data() + o::block_offset(load_be16(c + 10));
  // Name length 3, a zero byte, the name, the size 4 in four bytes, then three list counts 0, 0, 1
  // and the single descriptor index 1 from .oopstd. 255 ends the table.
  const std::uint8_t want_link[] = {3, 0, 'A', 'M', 'T', 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0, 1, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(link, link + sizeof want_link),
            std::vector<std::uint8_t>(want_link, want_link + sizeof want_link));
  const std::uint8_t *m = f.data() + o::block_offset(load_be16(c + 14));
  EXPECT_STREQ(reinterpret_cast<const char *>(m), "DEPOSIT");
  // Both names have 7 characters and a NUL, so the second starts at byte 8 and the fixed part at
  // 16. Names of another length would move everything after them.
  EXPECT_STREQ(reinterpret_cast<const char *>(m + 8), "ACCOUNT");
  const std::uint8_t *fixed = m + 16;
  EXPECT_EQ(load_be16(fixed + 0), 0u);
  EXPECT_EQ(load_be16(fixed + 2), 0u);
  EXPECT_EQ(load_be32(fixed + 4), 4u);
  EXPECT_EQ(load_be32(fixed + 12), 15u);  // M1 follows the 15-byte INVOKE
  // The key: 68 + 2*69 + 3*80 + 4*79 + 5*83 + 6*73 + 7*84.
  EXPECT_EQ(load_be32(fixed + 20), 68u + 2 * 69 + 3 * 80 + 4 * 79 + 5 * 83 + 6 * 73 + 7 * 84);
  EXPECT_EQ(load_be16(fixed + 28), 1u);
  EXPECT_EQ(load_be16(fixed + 30), 0u);
  EXPECT_EQ(load_be16(fixed + 32), 0u);  // the pair: linkage item 0, USING 1
  EXPECT_EQ(load_be16(fixed + 34), 1u);
  // Each pair in the class header is a count followed by a block number, so the locals entries
  // counted at byte 4 have their block at byte 6.
  const std::uint8_t *e = f.data() + o::block_offset(load_be16(c + 6));
  const std::uint8_t want_entry[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(e, e + 14), std::vector<std::uint8_t>(want_entry, want_entry + 14));

  // Class tables need version 80.
  objasm::Result r = objasm::assemble("        .program C\n        .version 79\n        .code\n        NOP\n        .class\n        .end\n", "t.cas");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(".class needs object version 80 or later"), std::string::npos) << r.error;
  // Here the version is high enough, so the refusal comes from .mparam having no method to attach
  // its pair to.
  r = objasm::assemble("        .program C\n        .version 80\n        .code\n        NOP\n        .mparam 0, 1\n        .end\n", "t.cas");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(".mparam follows a .method"), std::string::npos) << r.error;
}

}  // namespace
