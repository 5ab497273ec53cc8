// Tests of the object-file layout definitions: header accessors by version,
// table entries, and value records written by the assembler and decoded
// back the way the loaders read them.
#include "support/library/internal/objfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;

// The digit count takes effect from version 50: 31 digits give 2 x 31 + 4 + 2 = 68 at version 73,
// but the default 40 at version 49. The cases 18 and 19 sit on either side of the step, 40 against
// 44.
TEST(ObjFile, WorkLengthFromMaximumDigits) {
  struct Case {
    int version;
    int digits;
    int want;
  };
  // 2 x digits + 4, plus 2 above 18 digits; 40 without a count.
  const Case kCases[] = {{50, 18, 40}, {50, 19, 44}, {50, 0, 40}, {73, 31, 68}, {49, 31, 40}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.digits);
    unsigned char h[256] = {};
    kelmo::store_be16(h + o::kHdrVersion, static_cast<std::uint16_t>(c.version));
    kelmo::store_be16(h + o::kHdrMaxDigits, static_cast<std::uint16_t>(c.digits));
    EXPECT_EQ(o::Header{h}.work_length(), c.want);
  }
}

// The id field is 30 bytes wide at version 43 and 10 at version 42. program_id returns the width
// of the field even when the buffer is smaller: with 4 bytes it stores "ABC" and a terminator and
// still returns 10.
TEST(ObjFile, ProgramIdWidthByVersion) {
  unsigned char h[256] = {};
  std::memcpy(h + o::kHdrProgramId, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 30);
  char id[40];
  // The version is a big-endian word, so its low byte sits at kHdrVersion + 1; the high byte is
  // still 0 from the initialiser.
  h[o::kHdrVersion + 1] = 43;
  EXPECT_EQ(o::Header{h}.program_id(id, sizeof id), 30u);
  EXPECT_STREQ(id, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  h[o::kHdrVersion + 1] = 42;
  EXPECT_EQ(o::Header{h}.program_id(id, sizeof id), 10u);
  EXPECT_STREQ(id, "ABCDEFGHIJ");
  EXPECT_EQ(o::Header{h}.program_id(id, 4), 10u);  // cut to the buffer
  EXPECT_STREQ(id, "ABC");
}

// At version 61 kHdrWord38 supplies the high half of the block count, 1 x 65536 + 3 = 65539, and
// the extra size stands as stored. At version 51 the high word is ignored and the adjustment is
// subtracted: 100 - 30 = 70.
TEST(ObjFile, SizesThatDependOnTheVersion) {
  unsigned char h[256] = {};
  kelmo::store_be16(h + o::kHdrProgramBlocks, 3);
  kelmo::store_be16(h + o::kHdrWord38, 1);
  kelmo::store_be16(h + o::kHdrExtraSize, 100);
  kelmo::store_be16(h + o::kHdrExtraAdjust, 30);
  h[o::kHdrVersion + 1] = 61;
  EXPECT_EQ(o::Header{h}.program_blocks(), 65539u);
  EXPECT_EQ(o::Header{h}.extra_size(), 100);
  h[o::kHdrVersion + 1] = 51;
  EXPECT_EQ(o::Header{h}.program_blocks(), 3u);
  EXPECT_EQ(o::Header{h}.extra_size(), 70);
  kelmo::store_be16(h + o::kHdrExtraAdjust, 130);
  // An adjustment above the size gives a negative result, 100 - 130, so the accessor has to return
  // a signed type.
  EXPECT_EQ(o::Header{h}.extra_size(), -30);
  EXPECT_EQ(o::Header{h}.fill_char(), ' ');
  h[o::kHdrFillFlag] = 1;
  h[o::kHdrFillChar] = '*';
  EXPECT_EQ(o::Header{h}.fill_char(), '*');
}

TEST(ObjFile, EntriesRoundTrip) {
  unsigned char b[16];
  o::StdEntry s{7, 0x0C, 0xDEADBEEF, 0x00010002, 15, 9, -3};
  o::encode_std(b, s);
  o::StdEntry t = o::decode_std(b);
  EXPECT_EQ(t.index, 7);
  EXPECT_EQ(t.kind, 0x0C);
  EXPECT_EQ(t.value, 0xDEADBEEFu);
  EXPECT_EQ(t.size, 0x00010002u);
  EXPECT_EQ(t.type, 15);
  EXPECT_EQ(t.digits, 9);
  EXPECT_EQ(t.scale, -3);
  // The buffer starts uninitialised, so this shows that encode_std itself writes the last of the
  // 16 bytes.
  EXPECT_EQ(b[15], 0);
  o::IndirectEntry i{3, 1, 0x01020304};
  o::encode_indirect(b, i);
  const unsigned char want[8] = {0, 3, 0, 1, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(b, want, 8), 0);
  // Indirect entries take 8 bytes and occupy whole blocks in front of the std entries: 20 take 160
  // bytes and 32 exactly 256, both one block; the 33rd needs a second. Embedded entries follow the
  // std entries directly, three of 16 bytes here, so they start at byte 48.
  EXPECT_EQ(o::std_first_block(10, 20), 11u);
  EXPECT_EQ(o::std_first_block(10, 32), 11u);
  EXPECT_EQ(o::std_first_block(10, 33), 12u);
  EXPECT_EQ(o::embedded_start_offset(10, 20, 3), o::block_offset(11) + 48);
}

// decode_value_record returns the bytes consumed, 0 when the rest of the block is padding and -1
// for a record it cannot take. The plain record at 250 needs 4 + 9 bytes and would end at 263,
// past the 256-byte block; the two-byte reverse record still fits at 254.
TEST(ObjFile, ValueRecordsDecode) {
  struct Case {
    const char *name;
    std::vector<std::uint8_t> bytes;
    std::size_t pos;
    int length;
    o::ValueRecord::Kind kind;
  };
  const Case kCases[] = {
      {"nop", {0, 0, 0, 0}, 0, 4, o::ValueRecord::kNop},
      {"plain", {0, 2, 0, 9, 'a', 'b'}, 0, 6, o::ValueRecord::kPlain},
      {"segment", {1, 1, 0, 3}, 0, 4, o::ValueRecord::kSegment},
      {"reverse", {1, 2}, 0, 2, o::ValueRecord::kReverse},
      {"national space", {1, 5, 0, 8, 0, 16}, 0, 6, o::ValueRecord::kNatSpace},
      {"national space with segment", {0x41, 5, 0, 8, 0, 16, 0, 2}, 0, 8, o::ValueRecord::kNatSpace},
      {"occurs 32", {1, 6, 0, 0, 1, 0, 0, 0, 0, 4}, 0, 10, o::ValueRecord::kOccurs},
      {"occurs 16", {1, 0, 0, 4, 0, 2}, 0, 6, o::ValueRecord::kOccurs},
      {"padding at the block's end", {}, 253, 0, o::ValueRecord::kNop},
      {"nothing at byte 255", {}, 255, 0, o::ValueRecord::kNop},
      {"reverse fits at 254", {1, 2}, 254, 2, o::ValueRecord::kReverse},
      {"plain crossing the end", {0, 9, 0, 0}, 250, -1, o::ValueRecord::kNop},
      {"float without a converter", {1, 3, 0, 0}, 0, -1, o::ValueRecord::kNop},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::uint8_t block[256] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), block + c.pos);
    o::ValueRecord r{o::ValueRecord::kNop};
    int n = o::decode_value_record(block, c.pos, &r);
    EXPECT_EQ(n, c.length);
    // The kind means something for a positive length; the kNop beside 0 and -1 in the table is a
    // filler.
    if (n > 0) {
      EXPECT_EQ(r.kind, c.kind);
    }
  }
  // A 16-bit OCCURS record keeps its count in the offset word.
  std::uint8_t occurs[256] = {0x01, 0x00, 0x01, 0x2C, 0x00, 0x03};
  o::ValueRecord d{o::ValueRecord::kNop};
  ASSERT_EQ(o::decode_value_record(occurs, 0, &d), 6);
  EXPECT_EQ(d.count, 300u);
  EXPECT_EQ(d.stride, 3u);
  std::uint8_t block[256] = {0x01, 0x05, 0x00, 0x20, 0x00, 0x10, 0x00, 0x03};
  o::ValueRecord r{o::ValueRecord::kNop};
  // The first byte 0x01 lacks the 0x40 bit that announces a segment word, so the record ends after
  // 6 bytes and the 0x0003 behind it is not part of it. With 0x41 the same record in the table
  // above is 8 bytes long.
  ASSERT_EQ(o::decode_value_record(block, 0, &r), 6);
  EXPECT_EQ(r.length, 32u);
  EXPECT_EQ(r.offset, 16u);
  EXPECT_FALSE(r.has_segment);
}

// Applies a program's value records to a data segment the way the loader
// does: block by block from block 2, until the values size is used up.
std::vector<std::uint8_t> apply_values(const std::vector<std::uint8_t> &file, std::uint8_t fill) {
  // State carries over between records: a segment record holds until the next one, while reverse
  // and OCCURS records wait for the next plain record, which uses them up. Bytes that no record
  // covers keep the fill value.
  o::Header h{file.data()};
  std::vector<std::uint8_t> data(h.data_size32(), fill);
  std::uint32_t remaining = h.values_size();
  std::size_t block = 2, pos = 0;
  std::uint32_t segment = 0;
  bool reverse = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dims;
  while (remaining > 0) {
    const std::uint8_t *b = file.data() + o::block_offset(static_cast<std::uint32_t>(block));
    o::ValueRecord r{o::ValueRecord::kNop};
    // A record takes at least two bytes, so nothing can start at 255 and the walk moves on to the
    // next block.
    int n = pos >= 255 ? 0 : o::decode_value_record(b, pos, &r);
    if (n < 0) ADD_FAILURE() << "bad record at block " << block << " byte " << pos;
    if (n <= 0) {
      ++block;
      pos = 0;
      // ADD_FAILURE marks the test as failed but does not leave the function, so the loop has to
      // be ended here.
      if (n < 0) break;
      continue;
    }
    pos += static_cast<std::size_t>(n);
    switch (r.kind) {
      case o::ValueRecord::kSegment: segment = r.segment; break;
      case o::ValueRecord::kReverse: reverse = true; break;
      case o::ValueRecord::kOccurs: dims.emplace_back(r.count, r.stride); break;
      case o::ValueRecord::kPlain: {
        // Offsets are 16 bits wide and the segment adds multiples of 65536: segment 3 with offset
        // 14902 reaches byte 211510, where F lies in the test below.
        std::uint32_t at = segment * 65536 + r.offset;
        // One OCCURS level is applied; without one there is a single copy with stride 0. data.at
        // throws on an index outside the data, so a misplaced record fails the test.
        std::uint32_t copies = dims.empty() ? 1 : dims[0].first, stride = dims.empty() ? 0 : dims[0].second;
        for (std::uint32_t k = 0; k < copies; ++k)
          for (std::uint32_t i = 0; i < r.length; ++i)
            data.at(at + k * stride + i) = reverse ? r.bytes[r.length - 1 - i] : r.bytes[i];
        reverse = false;
        dims.clear();
        // The values size counts a literal once, however many copies it makes: .table 300, 3, "xy"
        // takes off 2 bytes, not 600.
        remaining -= r.length;
        break;
      }
      case o::ValueRecord::kNatSpace:
        for (std::uint32_t i = 0; i + 1 < r.length; i += 2) {
          data.at(r.offset + i) = 0x00;
          data.at(r.offset + i + 1) = 0x20;
        }
        remaining -= r.length;
        break;
      default: break;
    }
  }
  return data;
}

TEST(ObjFile, AssembledValuesApplyBack) {
  // 600 bytes do not fit in a 256-byte block, so the literal has to be split over several records;
  // the running alphabet makes a lost or shifted piece show up.
  std::string big(600, 'q');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  std::string src = "        .program V\n        .data\nA:      .value \"" + big +
                    "\"\nB:      .value.rev x\"01020304\"\nC:      .natspace 6\nD:      .table 300, 3, \"xy\"\nG:      .table 2, 70000, \"z\"\n"
                    "E:      .space 70000\nF:      .value \"far\"\n        .code\n        NOP\n";
  objasm::Result r = objasm::assemble(src);
  ASSERT_TRUE(r.ok) << r.error;
  o::Header h{r.bytes.data()};
  EXPECT_EQ(h.values_size(), 600u + 4 + 6 + 2 + 1 + 3);
  std::vector<std::uint8_t> data = apply_values(r.bytes, ' ');
  EXPECT_EQ(std::string(data.begin(), data.begin() + 600), big);
  EXPECT_EQ(data[600], 4);
  EXPECT_EQ(data[603], 1);
  EXPECT_EQ(std::string(data.begin() + 604, data.begin() + 610), std::string("\0 \0 \0 ", 6));
  // Stride 3 leaves a gap after each "xy": copy k covers 610 + 3k and 611 + 3k, and 612 + 3k keeps
  // the fill byte.
  for (int k = 0; k < 300; ++k) {
    EXPECT_EQ(data[610 + 3 * k], 'x');
    EXPECT_EQ(data[611 + 3 * k], 'y');
    EXPECT_EQ(data[612 + 3 * k], ' ');
  }
  // The table before it ends at 610 + 300 x 3 = 1510. A stride of 70000 is too large for the
  // 16-bit OCCURS record, so this goes through the 32-bit form.
  EXPECT_EQ(data[1510], 'z');
  EXPECT_EQ(data[1510 + 70000], 'z');
  std::size_t f = 610 + 900 + 140000 + 70000;
  EXPECT_GT(f, 65535u);  // reached through a segment record
  EXPECT_EQ(std::string(data.begin() + static_cast<long>(f), data.end()), "far");
}

// Floating-point literals: a value record of code 259 (with a segment word
// beyond 64K), and a record in the floating-point values block.
TEST(ObjFile, FloatLiteralRecords) {
  const std::string src =
      "        .program V\n        .version 73\n        .data\nA:      .space 70000\n"
      "F:      .float 8, \"2.5\"\nG:      .float.block 4, \"1,5\"\nH:      .float 4, \"-1\"\n"
      "        .code\n        NOP\n";
  objasm::Result r = objasm::assemble(src);
  ASSERT_TRUE(r.ok) << r.error;
  o::Header h{r.bytes.data()};
  // Each record counts with 8 header bytes plus its text, "2.5" and "-1". G is not in the sum,
  // because .float.block puts it in a block of its own.
  EXPECT_EQ(h.values_size(), (8u + 3) + (8u + 2));
  const std::uint8_t *values = r.bytes.data() + o::block_offset(2);
  // Segment 1 and offset 0x1170 = 4464 give 65536 + 4464 = 70000, directly behind A. Byte 2 is the
  // length of the text and byte 3 the size of the field.
  const std::uint8_t kF[] = {0x41, 0x03, 3, 8, 0x11, 0x70, 0x00, 0x01, '2', '.', '5'};
  EXPECT_EQ(std::memcmp(values, kF, sizeof kF), 0);
  // 0x117C lies 12 above the offset of F: 8 bytes for F and 4 for G, which takes its place in the
  // data although its record is elsewhere.
  const std::uint8_t kH[] = {0x41, 0x03, 2, 4, 0x11, 0x7C, 0x00, 0x01, '-', '1'};
  EXPECT_EQ(std::memcmp(values + sizeof kF, kH, sizeof kH), 0);
  const unsigned block = kelmo::load_be16(r.bytes.data() + o::kHdrFloatBlock);
  ASSERT_NE(block, 0u);
  const std::uint8_t *floats = r.bytes.data() + o::block_offset(block);
  const std::uint8_t kG[] = {0x41, 0x03, 3, 4, 0x11, 0x78, 0x00, 0x01, '1', ',', '5', 0, 0};
  EXPECT_EQ(std::memcmp(floats, kG, sizeof kG), 0);
  for (const char *bad : {"F: .float 2, \"1\"\n", "F: .float 8, \"\"\n", "F: .float 8\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(objasm::assemble(std::string("        .program V\n        .data\n") + bad).ok);
  }
  // Without float literals the block word stays 0.
  objasm::Result none = objasm::assemble("        .program V\n        .data\nA:      .space 4\n");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(kelmo::load_be16(none.bytes.data() + o::kHdrFloatBlock), 0u);
}

TEST(ObjFile, EditPictures) {
  struct Case {
    const char *picture;
    char float_symbol;
    std::vector<std::uint8_t> want;
  };
  const Case kCases[] = {
      {"ZZ9.99", 0, {'Z', 0, 'Z', 2, '9', 1, '.', 1, '9', 2, 'S', 1}},
      {"$$$$9.99-", 0, {'$', 0, '$', 4, '9', 1, '.', 1, '9', 2, '-', 1, 'S', 1}},
      {"***.**", 0, {'*', 0, '*', 3, '.', 1, '*', 2, 'S', 1}},
      {"9(4).99", 0, {0, 0, '9', 4, '.', 1, '9', 2, 'S', 1}},
      {"99B99", 0, {0, 0, '9', 2, ' ', 1, '9', 2, 'S', 1}},
      {"9(3)DB", 0, {0, 0, '9', 3, 'D', 1, 'B', 1, 'S', 1}},
      {"XX/XX/XX", 0, {0, 0, 'X', 2, '/', 1, 'X', 2, '/', 1, 'X', 2, 'S', 1}},
      {"+9(3)", '+', {'+', 0, '+', 1, '9', 3, 'S', 1}},
      {"9V99", 0, {0, 0, '9', 3, 'S', 1}},
  };
  // Each pair holds a symbol and the length of its run. V adds no pair and does not break a run,
  // so "9V99" becomes '9', 3. A B alone turns into a space, but in DB it stays a letter.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(objasm::edit_picture(c.picture, c.float_symbol), c.want);
  }
  EXPECT_TRUE(objasm::edit_picture("9(0)").empty());
  EXPECT_TRUE(objasm::edit_picture("9(3").empty());
  EXPECT_TRUE(objasm::edit_picture("Q").empty());
  EXPECT_TRUE(objasm::edit_picture("").empty());
  // A count is one byte, so a run of 300 is split into 255 and 45.
  std::vector<std::uint8_t> long_run = objasm::edit_picture("X(300)");
  EXPECT_EQ(long_run, (std::vector<std::uint8_t>{0, 0, 'X', 255, 'X', 45, 'S', 1}));
}

// An operand stream of a translation ended by its return points: operand
// bytes, then the entries (native offset, reported offset) and the trailer.
std::vector<std::uint8_t> return_point_stream(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &points,
                                              std::uint32_t count, const char *tag) {
  // count and tag are parameters of their own, so that a test can write a trailer that disagrees
  // with the entries in front of it.
  std::vector<std::uint8_t> s = {0xAA, 0xBB, 0xCC};  // operand bytes in front
  for (const auto &[native, pcode] : points) {
    std::uint8_t e[8];
    kelmo::store_be32(e, native);
    kelmo::store_be32(e + 4, pcode);
    s.insert(s.end(), e, e + 8);
  }
  std::uint8_t t[8];
  kelmo::store_be32(t, count);
  std::memcpy(t + 4, tag, 4);
  s.insert(s.end(), t, t + 8);
  return s;
}

TEST(ObjFile, ReturnPointsNameTheInstructionOfTheCallAtOrBelow) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> points = {
      {0x10, 0x03}, {0x20, 0x09}, {0x30, o::kReturnPointNoInstruction}, {0x38, 0x41}};
  const std::vector<std::uint8_t> s = return_point_stream(points, 4, "RPT1");
  struct Case {
    std::uint32_t at;
    bool found;
    std::uint32_t pcode;
  };
  // A return point itself, a place behind it up to the next (a resumption
  // point behind the call's stack cleanup), code below the first call, code
  // that is no instruction's, the last entry and past it.
  const Case kCases[] = {{0x10, true, 0x03}, {0x1F, true, 0x03}, {0x20, true, 0x09}, {0x2F, true, 0x09},
                         {0x0F, false, 0},   {0x00, false, 0},   {0x30, false, 0},   {0x37, false, 0},
                         {0x38, true, 0x41}, {0x9000, true, 0x41}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.at);
    // A value that no entry holds: it has to survive a failed lookup, which shows that
    // find_return_point leaves *pcode alone when it returns false.
    std::uint32_t pcode = 0xDEAD;
    EXPECT_EQ(o::find_return_point(s.data(), s.size(), c.at, &pcode), c.found);
    EXPECT_EQ(pcode, c.found ? c.pcode : 0xDEADu);
  }
}

// find_entry_point answers 1 for a listed offset, 0 for one not listed and -1 when there is no
// usable list. Unlike the lookup of return points the match is exact, so 0x41 gives 0 although
// 0x40 is listed.
TEST(ObjFile, EntryPointsListedInFrontOfTheReturnPoints) {
  // Entries 0x40 and 0x80, then the return points as the translator
  // writes them.
  std::vector<std::uint8_t> s = {0xAA, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0, 0, 2, 'E', 'P', 'T', '1'};
  const std::vector<std::uint8_t> points = return_point_stream({{0x10, 0x03}}, 1, "RPT1");
  // Skips the three operand bytes, so that the list's count and tag stand directly in front of the
  // first return point.
  s.insert(s.end(), points.begin() + 3, points.end());
  struct Case {
    std::uint32_t at;
    int want;
  };
  const Case kCases[] = {{0x40, 1}, {0x80, 1}, {0x41, 0}, {0x10, 0}, {0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(o::find_entry_point(s.data(), s.size(), c.at), c.want);
  }
  // The return points still read through the list in front of them.
  std::uint32_t pcode = 0;
  EXPECT_TRUE(o::find_return_point(s.data(), s.size(), 0x10, &pcode));
  EXPECT_EQ(pcode, 0x03u);
  // No list (return points alone), a list of none, a count beyond the
  // stream: the first and the last say "no list", the second refuses all.
  EXPECT_EQ(o::find_entry_point(points.data(), points.size(), 0x40), -1);
  std::vector<std::uint8_t> none = {0, 0, 0, 0, 'E', 'P', 'T', '1'};
  none.insert(none.end(), points.begin() + 3, points.end());
  EXPECT_EQ(o::find_entry_point(none.data(), none.size(), 0x40), 0);
  // The count reads as 0x1000: 4096 offsets of 4 bytes would need 16384 bytes in front of it.
  std::vector<std::uint8_t> wild = {0, 0, 0x10, 0, 'E', 'P', 'T', '1'};
  wild.insert(wild.end(), points.begin() + 3, points.end());
  EXPECT_EQ(o::find_entry_point(wild.data(), wild.size(), 0x40), -1);
}

// The count that wraps is 0x20000001: times 8 it is 0x100000008, which in 32 bits is 8 and would
// match the one entry present. A size check in 32-bit arithmetic would let it pass.
TEST(ObjFile, ReturnPointsOfADamagedOrOlderStreamAreNone) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> one = {{0x10, 0x03}};
  struct Case {
    const char *what;
    std::vector<std::uint8_t> stream;
  };
  const Case kCases[] = {
      {"no table (an older translation)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"shorter than the trailer", {'R', 'P', 'T', '1'}},
      {"another tag", return_point_stream(one, 1, "RPT2")},
      {"no entries", return_point_stream({}, 0, "RPT1")},
      {"more entries than the stream holds", return_point_stream(one, 2, "RPT1")},
      {"a count that wraps", return_point_stream(one, 0x20000001u, "RPT1")},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::uint32_t pcode = 0;
    // 0x10 is the native offset of the entry in one, so a reader that skipped a check would find
    // it and return true.
    EXPECT_FALSE(o::find_return_point(c.stream.data(), c.stream.size(), 0x10, &pcode));
  }
  std::uint32_t pcode = 0;
  EXPECT_FALSE(o::find_return_point(nullptr, 0, 0x10, &pcode));
}

}  // namespace
