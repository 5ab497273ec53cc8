// Assembled objects and libraries read back through the support library:
// header queries, image loading, the library walk and damaged files.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelmo/alloc.h"
#include "kelmo/cobload.h"
#include "kelmo/libfile.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libwalk.h"
#include "support/memory/internal/alloc.h"
#include "tools/objasm/objasm.h"

namespace {

namespace o = kelmo::obj;

// Uses EXPECT because a failing ASSERT returns without a value and cannot stand in a function that
// returns one. A failed assembly is reported with its message, and the bytes go back regardless.
std::vector<std::uint8_t> build(const std::string &src) {
  objasm::Result r = objasm::assemble(src, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

// An object file on disk, open as a library handle.
struct ObjectFile {
  std::string name;
  H_LIBFILE h = 0;
  // mkstemp replaces the X's in tmpl, so the name is taken after it. The bytes are written and the
  // descriptor is closed before Alib_open opens the file by name. EXPECT is used since ASSERT
  // cannot stand in a constructor.
  explicit ObjectFile(const std::vector<std::uint8_t> &bytes) {
    char tmpl[] = "/tmp/objload_testXXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    name = tmpl;
    h = Alib_open(name.c_str(), O_RDONLY, 0);
    EXPECT_NE(h, 0u);
  }
  // The handle lives as long as the object, so loads through h have to happen while it is in
  // scope.
  ~ObjectFile() {
    Alib_close(h);
    unlink(name.c_str());
  }
};

// Value initialisation clears the fields not set here, among them offset and native_sizes. A limit
// of 0 does not restrict: version 82 passes with max 0 and version 30 with min 0.
CobolLoadRequest request(int flags = 0, int min = 0, int max = 0) {
  CobolLoadRequest r{};
  r.flags = flags;
  r.min_version = min;
  r.max_version = max;
  return r;
}

// extra goes in front of .code, so it can hold header directives or a .data section. The closing
// .end lets two results be joined into the text of a library.
std::string program(int version, const std::string &extra = "", const std::string &name = "P") {
  return "        .program " + name + "\n        .version " + std::to_string(version) + "\n" + extra +
         "        .code\n        NOP\n        .end\n";
}

TEST(ObjLoad, LibraryStartingWithAResourceHasThreeMembers) {
  std::vector<std::uint8_t> lib = build(R"(
        .resource "first.txt"
        .type 3
        .ascii "hello\n"
        .program MEMBER-TWO
        .code
        NOP
        .end
        .resource "third.bin"
        .type 4
        .space 1000
)");
  EXPECT_EQ(kelmo::load_be32(lib.data()), o::kResourceMagic);
  // A library that starts with a resource keeps its member count in that resource's header, as a
  // big-endian word at byte 16.
  EXPECT_EQ(kelmo::load_be16(lib.data() + 16), 3u);
  EXPECT_EQ(GetLibraryModuleCount(lib.data()), 3);
  ObjectFile f(lib);
  std::vector<kelmo::lib::Member> seen;
  unsigned n = 0;
  EXPECT_EQ(kelmo::lib::walk_library(f.h, [&](const kelmo::lib::Member &m) { seen.push_back(m); return true; }, &n),
            kelmo::lib::WalkStatus::kOk);
  ASSERT_EQ(n, 3u);
  EXPECT_FALSE(seen[0].program);
  // 19 header bytes, "first.txt" with its terminator and the 6 bytes of text make 35. The next
  // member starts right there, without padding.
  EXPECT_EQ(seen[0].length, 19u + 10u + 6u);
  EXPECT_TRUE(seen[1].program);
  EXPECT_EQ(seen[1].offset, 35u);
  EXPECT_FALSE(seen[2].program);
  EXPECT_EQ(seen[2].length, 19u + 10u + 1000u);  // "third.bin" and its terminator
  EXPECT_EQ(seen[2].offset + seen[2].length, lib.size());
  // The program member loads from its offset inside the library.
  CobolLoadRequest r = request(0, 50, 81);
  // The offset selects the member; at 0 the load would meet the resource instead of a program.
  r.offset = static_cast<long>(seen[1].offset);
  // The arguments are plain longs, hence the casts: operation 100 takes the library handle and the
  // address of the request and gives a header handle, which operation 101 releases.
  long hdr = AcobolHeader(100, static_cast<long>(f.h), reinterpret_cast<long>(&r));
  ASSERT_NE(hdr, 0);
  EXPECT_EQ(AcobolHeader(104, hdr, 0), 1);  // not the library's first header
  EXPECT_EQ(AcobolHeader(101, hdr, 0), 1);
}

TEST(ObjLoad, AZeroSizedMemberEndsTheWalk) {
  std::vector<std::uint8_t> lib = build(program(73, "", "A") + program(73, "", "B"));
  // The two programs differ in a one-letter name alone, so they are equally long and the second
  // begins at the half.
  std::size_t second = lib.size() / 2;
  kelmo::store_be16(lib.data() + second + o::kHdrProgramBlocks, 0);  // a member of size 0
  ObjectFile f(lib);
  unsigned n = 0;
  EXPECT_EQ(kelmo::lib::walk_library(f.h, [](const kelmo::lib::Member &) { return true; }, &n),
            kelmo::lib::WalkStatus::kDamaged);
  // A was counted before the walk met B, so n tells how many members were reached in good order,
  // not how many the header claims.
  EXPECT_EQ(n, 1u);
  // A count larger than the file holds is damage, not a read past the end.
  std::vector<std::uint8_t> one = build(program(73));
  kelmo::store_be16(one.data() + o::kHdrProgramCount, 5);
  ObjectFile g(one);
  EXPECT_EQ(kelmo::lib::walk_library(g.h, [](const kelmo::lib::Member &) { return true; }, &n),
            kelmo::lib::WalkStatus::kDamaged);
  EXPECT_EQ(n, 1u);
}

TEST(ObjLoad, HeaderVersionLimits) {
  struct Case {
    int version;
    int min, max;
    bool accepted;
  };
  const Case kCases[] = {
      {49, 50, 81, false}, {50, 50, 81, true}, {81, 50, 81, true}, {82, 50, 81, false},
      {82, 50, 0, true},   {49, 50, 0, false}, {30, 0, 0, true},   {3, 4, 81, false},
      {4, 4, 81, true},    {0x0151, 0, 81, false},  // the whole 16-bit version is compared
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    // The source is assembled at a version kept within 50 to 81 and the wanted one is patched in
    // afterwards, so the rest of the file stays well formed. 0x0151 has the low byte 81, which
    // would pass the limit if the high byte were dropped.
    std::vector<std::uint8_t> bytes = build(program(c.version > 81 ? 81 : c.version < 50 ? 50 : c.version));
    kelmo::store_be16(bytes.data() + o::kHdrVersion, static_cast<std::uint16_t>(c.version));
    ObjectFile f(bytes);
    CobolLoadRequest r = request(0, c.min, c.max);
    long hdr = AcobolHeader(100, static_cast<long>(f.h), reinterpret_cast<long>(&r));
    EXPECT_EQ(hdr != 0, c.accepted);
    EXPECT_EQ(r.result, c.accepted ? 0 : COBLOAD_BAD_VERSION);
    if (hdr) {
      EXPECT_EQ(AcobolHeader(102, hdr, o::kHdrVersion), c.version);
      EXPECT_EQ(AcobolHeader(101, hdr, 0), 1);
    }
    // The result is written into the request, so the second load gets a fresh one.
    CobolLoadRequest r2 = request(0, c.min, c.max);
    AHandle img = AloadCobolObject(f.h, &r2);
    EXPECT_EQ(img != 0, c.accepted);
    EXPECT_EQ(r2.result, c.accepted ? 0 : COBLOAD_BAD_VERSION);
    if (img) H_FREE(img, __FILE__, __LINE__, nullptr);
  }
}

TEST(ObjLoad, HeaderQueriesStayInsideTheHeader) {
  // Operation 102 reads a 16-bit word, 103 a 32-bit word and 105 a signed byte, which turns the
  // 0xF0 planted at byte 32 into -16. The whole read has to lie in the 256 bytes: a word at 254
  // does, one at 255 gives 0, as do negative positions and unknown operations.
  std::vector<std::uint8_t> bytes = build(program(73, "        .compiled 0x11223344\n        .header 32, 1, 0xF0\n"));
  ObjectFile f(bytes);
  CobolLoadRequest r = request();
  long hdr = AcobolHeader(100, static_cast<long>(f.h), reinterpret_cast<long>(&r));
  ASSERT_NE(hdr, 0);
  struct Case {
    int op;
    long at;
    long want;
  };
  const Case kCases[] = {
      {102, 0, 0x1012}, {103, 0, 0x10121420}, {103, 238, 0x11223344}, {105, 32, -16}, {105, 5, 73},
      {102, 254, static_cast<long>(kelmo::load_be16(bytes.data() + 254))}, {102, 255, 0}, {103, 253, 0},
      {105, 256, 0}, {102, -1, 0}, {105, -1, 0}, {104, 0, 1}, {106, 0, 0}, {99, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.op) + " at " + std::to_string(c.at));
    EXPECT_EQ(AcobolHeader(c.op, hdr, c.at), c.want);
  }
  EXPECT_EQ(AcobolHeader(101, hdr, 0), 1);
  EXPECT_EQ(AcobolHeader(102, hdr, 0), 0);  // released
  EXPECT_EQ(AcobolHeader(102, static_cast<long>(f.h), 0), 0);  // not a header handle
}

TEST(ObjLoad, NotAProgramAndVersionZero) {
  std::vector<std::uint8_t> bytes = build(program(73));
  std::vector<std::uint8_t> bad = bytes;
  // Changes the last byte of the magic number 0x10121420, which alone makes the file no COBOL
  // program.
  bad[3] = 0x21;
  ObjectFile f(bad);
  CobolLoadRequest r = request();
  EXPECT_EQ(AcobolHeader(100, static_cast<long>(f.h), reinterpret_cast<long>(&r)), 0);
  EXPECT_EQ(r.result, COBLOAD_NOT_COBOL);
  r = request();
  EXPECT_EQ(AloadCobolObject(f.h, &r), 0u);
  EXPECT_EQ(r.result, COBLOAD_NOT_COBOL);

  kelmo::store_be16(bytes.data() + o::kHdrVersion, 0x0100);  // low byte 0
  ObjectFile g(bytes);
  // Clears the COBLOAD_NOT_COBOL left in the request. The load below gives no image and yet
  // reports result 0, so a caller has to test the handle and not just the result.
  r = request();
  EXPECT_EQ(AloadCobolObject(g.h, &r), 0u);
  EXPECT_EQ(r.result, 0);
}

// There is no .end here, because with_tables adds its tables and then closes the program. W takes
// bytes 0 to 7, so the .init data starts at offset 8.
const char kTables[] = R"(
        .program TABLES
        .version 73
        .convflags 0x4002
        .data
W:      .value "ABCDEFGH"
        .init "initial!"
        .desc
D1:     .descriptor type=10, size=8, at=W
        .code
START:  NOP
        Jmp START
        .using 1, 2
        .entry "SECOND", START, 2
)";

// Indirect entry i holds i * 16 and embedded entry i holds i * 3, so a misplaced entry shows in
// its value. stds counts up to 3, and each adds a different case: type 8 with a large size, type
// 15 with a size code, and a linkage address.
std::string with_tables(int indirects, int stds, int embedded) {
  std::string s = kTables;
  for (int i = 1; i <= indirects; ++i) s += "        .indirect 0, " + std::to_string(i * 16) + "\n";
  if (stds >= 1) s += "        .std 4, 100, 0x123456, 8, 9, -2\n";
  if (stds >= 2) s += "        .std 0, 200, 4, 15, 0, 0\n";
  if (stds >= 3) s += "        .std linkage(2), 0, 3, 16, 3, 0\n";
  for (int i = 1; i <= embedded; ++i) s += "        .embedded " + std::to_string(i * 3) + "\n";
  return s + "        .end\n";
}

TEST(ObjLoad, TablesLoadWhereTheFormatPutsThem) {
  std::vector<std::uint8_t> bytes = build(with_tables(20, 3, 2));
  o::Header h{bytes.data()};
  std::uint32_t ab = h.u16(o::kHdrAddressBlock);
  // 20 indirect entries take 160 bytes: the std entries start one block later
  // and the embedded ones 48 bytes into that block.
  const std::uint8_t *stdb = bytes.data() + o::block_offset(ab + 1);
  EXPECT_EQ(kelmo::load_be16(stdb), 1u);
  EXPECT_EQ(kelmo::load_be16(stdb + 48), 3u);
  EXPECT_EQ(kelmo::load_be16(stdb + 50), 6u);

  ObjectFile f(bytes);
  CobolLoadRequest r = request(COBLOAD_INDIRECTS | COBLOAD_STDS | COBLOAD_EMBEDDED | COBLOAD_ENTRIES | COBLOAD_INIT_DATA |
                               COBLOAD_NATIVE_SIZES, 50, 81);
  // With COBLOAD_NATIVE_SIZES these sizes replace the loader's built-in ones: size code 4 gives 8
  // bytes here, but 4 bytes in OnlyTheTablesAskedFor, which leaves the flag out.
  r.native_sizes[0] = 2;
  r.native_sizes[1] = 4;
  r.native_sizes[2] = 8;
  r.native_sizes[3] = 8;
  AHandle img = AloadCobolObject(f.h, &r);
  ASSERT_NE(img, 0u) << r.result;
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->version, 73);
  EXPECT_EQ(im->code_size, 4u);
  ASSERT_NE(im->code, nullptr);
  // NOP is the single byte 0; the Jmp, opcode 118, takes the other three bytes of the code.
  EXPECT_EQ(im->code[0], 0);
  EXPECT_EQ(im->code[1], 118);
  EXPECT_EQ(im->extra_data, im->extra_segment);
  // The explicit length 4 is needed because the zero bytes would end a C string. These bytes open
  // the descriptor D1: type 10, size 8.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(im->extra_segment), 4), std::string("\x0a\x08\x00\x00", 4));
  ASSERT_NE(im->init_data, nullptr);
  EXPECT_EQ(im->init_offset, 8u);
  EXPECT_EQ(im->init_length, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(im->init_data), 8), "initial!");
  ASSERT_NE(im->indirects, nullptr);
  // indirects and stds are addressed by the 1-based index of the entry, so slot 0 belongs to none;
  // embedded, further down, starts at 0.
  EXPECT_EQ(im->indirects[0].value, 0u);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(im->indirects[i].value, static_cast<unsigned>(i * 16)) << i;
  ASSERT_NE(im->stds, nullptr);
  const CobolStdDescriptor &s1 = im->stds[1];
  EXPECT_EQ(s1.kind, 4u);
  EXPECT_EQ(s1.value, 100u);
  EXPECT_EQ(s1.size, 0x3456u);  // type 8: the high half moves to the auxiliary word
  EXPECT_EQ(s1.aux, 0x12u);
  EXPECT_EQ(s1.scale, -2);
  EXPECT_EQ(s1.thread_data, 1);
  const CobolStdDescriptor &s2 = im->stds[2];  // type 15, size code 4, request sizes
  EXPECT_EQ(s2.type, 17);
  EXPECT_EQ(s2.size, 8u);
  // 20 is the digit count of the largest unsigned 8-byte value; when the same entry loads with 4
  // bytes it is 10.
  EXPECT_EQ(s2.digits, 20);
  EXPECT_EQ(s2.thread_data, 0);
  const CobolStdDescriptor &s3 = im->stds[3];
  // linkage(2) carries its 2 above three low bits that hold 1: 2 x 8 + 1 = 17.
  EXPECT_EQ(s3.kind, (2u << 3) | 1u);
  EXPECT_EQ(s3.aux, 0x30u);
  EXPECT_EQ(im->embedded_count, 2);
  ASSERT_NE(im->embedded, nullptr);
  EXPECT_EQ(im->embedded[0], 3u);
  EXPECT_EQ(im->embedded[1], 6u);
  EXPECT_EQ(im->entry_blocks, 1u);
  ASSERT_NE(im->entry_table, nullptr);
  EXPECT_EQ(kelmo::load_be16(im->entry_table), 2u);      // main USING list of 2
  EXPECT_EQ(kelmo::load_be16(im->entry_table + 6), 1u);  // two entry points
  EXPECT_EQ(im->cvt_flags, 0x4002u);
  EXPECT_EQ(im->cvt_flag_bit, 1u);
  // The initialised data, the std entries and the entry table are released one by one and before
  // the image, since im must not be read once its handle is freed.
  Afree(im->init_data, __FILE__, __LINE__, nullptr);
  Afree(im->stds, __FILE__, __LINE__, nullptr);
  Afree(im->entry_table, __FILE__, __LINE__, nullptr);
  H_FREE(img, __FILE__, __LINE__, nullptr);
}

// A program with a file table and no initialised data: its header's
// initialised-data offset and length are 0, the file table lies in the
// data; the image has no initialised data, as the runtime loads it.
TEST(ObjLoad, AFileTableWithoutInitialisedDataLoads) {
  const std::string source = program(73,
                                     "        .file org=1, access=1, kind=0, record=REC, max=1\n"
                                     "        .data\nREC:    .space 8\nW:      .value \"ABCD\"\n");
  std::vector<std::uint8_t> bytes = build(source);
  o::Header h{bytes.data()};
  // Checks the setup first: without a file table, or with initialised data, the expectations on
  // the image would not test this case.
  ASSERT_NE(h.file_table_offset32(), 0u);
  ASSERT_EQ(h.init_length(), 0u);
  ObjectFile f(bytes);
  CobolLoadRequest r = request(COBLOAD_INDIRECTS | COBLOAD_STDS | COBLOAD_EMBEDDED | COBLOAD_ENTRIES | COBLOAD_INIT_DATA, 50, 81);
  AHandle img = AloadCobolObject(f.h, &r);
  ASSERT_NE(img, 0u) << r.result;
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  EXPECT_EQ(im->init_data, nullptr);
  EXPECT_EQ(im->init_offset, 0u);
  EXPECT_EQ(im->init_length, 0u);
  Afree(im->stds, __FILE__, __LINE__, nullptr);
  Afree(im->entry_table, __FILE__, __LINE__, nullptr);
  H_FREE(img, __FILE__, __LINE__, nullptr);
}

TEST(ObjLoad, OnlyTheTablesAskedFor) {
  std::vector<std::uint8_t> bytes = build(with_tables(3, 2, 0));
  ObjectFile f(bytes);
  // The program does contain indirect entries, initialised data and an entry point, so the null
  // pointers below come from the flags and not from empty tables.
  CobolLoadRequest r = request(COBLOAD_NO_CODE | COBLOAD_ONLY_ASKED | COBLOAD_STDS);
  AHandle img = AloadCobolObject(f.h, &r);
  ASSERT_NE(img, 0u);
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  EXPECT_EQ(im->code, nullptr);
  EXPECT_EQ(im->indirects, nullptr);
  EXPECT_EQ(im->init_data, nullptr);
  EXPECT_EQ(im->entry_table, nullptr);
  ASSERT_NE(im->stds, nullptr);
  EXPECT_EQ(im->stds[2].type, 17);  // built-in size of code 4 is 4 bytes
  EXPECT_EQ(im->stds[2].size, 4u);
  EXPECT_EQ(im->stds[2].digits, 10);
  Afree(im->stds, __FILE__, __LINE__, nullptr);
  H_FREE(img, __FILE__, __LINE__, nullptr);
}

TEST(ObjLoad, OldVersionHasNoConversionFlags) {
  std::string src = "        .program OLD\n        .version 23\n        .code\n        .byte 1, 2, 3\n        .end\n";
  std::vector<std::uint8_t> bytes = build(src);
  // At version 23 the assembler writes no information block, shown by block number 0, and the
  // image's flags come out as 0.
  EXPECT_EQ(kelmo::load_be16(bytes.data() + o::kHdrInfoBlock), 0u);
  ObjectFile f(bytes);
  CobolLoadRequest r = request();
  AHandle img = AloadCobolObject(f.h, &r);
  ASSERT_NE(img, 0u);
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  EXPECT_EQ(im->version, 23);
  EXPECT_EQ(im->cvt_flags, 0u);
  EXPECT_EQ(im->code_size, 3u);
  H_FREE(img, __FILE__, __LINE__, nullptr);
}

// Returns 0 when an image was loaded and the request's result otherwise. A load refused with
// result 0, as for a version whose low byte is 0, gives 0 as well. The image and its separate
// areas are freed here, so callers have nothing to release.
int load_result(const std::vector<std::uint8_t> &bytes, int flags) {
  ObjectFile f(bytes);
  CobolLoadRequest r = request(flags);
  AHandle img = AloadCobolObject(f.h, &r);
  if (img) {
    auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
    Afree(im->init_data, __FILE__, __LINE__, nullptr);
    Afree(im->stds, __FILE__, __LINE__, nullptr);
    Afree(im->entry_table, __FILE__, __LINE__, nullptr);
    H_FREE(img, __FILE__, __LINE__, nullptr);
    return 0;
  }
  return r.result;
}

// The flags of the five optional tables. COBLOAD_NATIVE_SIZES is left out, so size codes take the
// built-in sizes unless a caller adds it.
const int kAll = COBLOAD_INDIRECTS | COBLOAD_STDS | COBLOAD_EMBEDDED | COBLOAD_ENTRIES | COBLOAD_INIT_DATA;

TEST(ObjLoad, TruncatedObjectsFailCleanly) {
  std::vector<std::uint8_t> bytes = build(with_tables(20, 3, 2));
  ASSERT_EQ(load_result(bytes, kAll), 0);
  // The information block is the last section; what follows its 150 bytes is padding.
  std::size_t used = bytes.size() - o::kBlockSize + o::kInfoBlockSize;
  // The file cut at used must still load, so the failures below come from cuts into the needed
  // part and not from the dropped padding.
  ASSERT_EQ(load_result(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(used)), kAll), 0);
  // 37 does not divide the block size of 256, so the cuts fall at changing places within the
  // blocks. The first, at 0, gives an empty file, and that too counts as COBLOAD_CORRUPTED, not
  // COBLOAD_NOT_COBOL.
  for (std::size_t cut = 0; cut < used; cut += 37) {
    SCOPED_TRACE(cut);
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    int rc = load_result(part, kAll);
    EXPECT_EQ(rc, COBLOAD_CORRUPTED);
  }
}

TEST(ObjLoad, DamagedFieldsFailBeforeAnyUse) {
  std::vector<std::uint8_t> good = build(with_tables(20, 3, 2));
  o::Header h{good.data()};
  std::uint32_t ab = h.u16(o::kHdrAddressBlock);
  struct Case {
    const char *name;
    // A byte position in the file, either a header field or part of a table entry.
    // block_offset(ab) + 8 * 4 is the index of the fifth indirect entry; block_offset(ab + 1) + 16
    // + 8 is the size field of the second std entry, the one of type 15 whose size is a code.
    std::size_t at;
    int width;
    std::uint32_t value;
  };
  const Case kCases[] = {
      {"huge code segment count", o::kHdrCodeSegCount, 2, 0xFFFF},
      {"code segment count 0", o::kHdrCodeSegCount, 2, 0},
      {"code block past the end", o::kHdrCodeBlock, 2, 0x7000},
      {"extra load larger than the extra segment", o::kHdrExtraLoadSize, 2, 0xFFFF},
      {"huge indirect count", o::kHdrIndirectCount, 2, 0xFFFF},
      {"huge descriptor count", o::kHdrDescriptorCount, 2, 0xFFFF},
      {"huge embedded count", o::kHdrEmbeddedCount, 2, 0x7FFF},
      {"no address block", o::kHdrAddressBlock, 2, 0},
      {"huge ENTRY table", o::kHdrEntryLength, 2, 0xFFFF},
      {"initialised data past the end", o::kHdrInitLenHigh, 2, 0x100},
      // 4 GB asked for by the header alone: refused as damaged, not tried
      // (an attempt would end in result 4).
      {"initialised data of 4 GB", o::kHdrInitLenHigh, 2, 0xFFFF},
      {"extra segment block past the end", o::kHdrExtraBlock, 2, 0x7000},
      {"file table before the initialised data", o::kHdrFileTableOffset, 2, 1},
      {"information block past the end", o::kHdrInfoBlock, 2, 0xFFFF},
      {"indirect index 0", o::block_offset(ab) + 8 * 4, 2, 0},
      {"indirect index above the count", o::block_offset(ab) + 8 * 4, 2, 21},
      {"std index 0", o::block_offset(ab + 1) + 16, 2, 0},
      {"std index above the count", o::block_offset(ab + 1) + 16, 2, 4},
      {"std size code 5", o::block_offset(ab + 1) + 16 + 8, 4, 5},
      {"embedded entry 0", o::block_offset(ab + 1) + 50, 2, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bad = good;
    if (c.width == 2) kelmo::store_be16(bad.data() + c.at, static_cast<std::uint16_t>(c.value));
    else kelmo::store_be32(bad.data() + c.at, c.value);
    EXPECT_EQ(load_result(bad, kAll), COBLOAD_CORRUPTED);
  }
}

// Records the largest request that reaches the system allocator.
class LargestRequest {
 public:
  // The counter is cleared before the recording functions go in, so each recorder starts from 0.
  // saved_ keeps the former functions for the destructor, and kRecording is static so that it
  // outlives the constructor.
  LargestRequest() {
    static const kelmo::SystemAllocator kRecording = {allocate, allocate_zeroed, reallocate, release};
    largest() = 0;
    saved_ = kelmo::set_system_allocator(&kRecording);
  }
  ~LargestRequest() { kelmo::set_system_allocator(&saved_); }
  // A copy would carry saved_ as well, and its destructor would put the former allocator back a
  // second time.
  LargestRequest(const LargestRequest &) = delete;
  LargestRequest &operator=(const LargestRequest &) = delete;
  // Static because the allocator's callbacks are plain functions without an object. It also lets a
  // test read the value after the recorder is gone.
  static std::size_t &largest() {
    static std::size_t n = 0;
    return n;
  }

 private:
  static void note(std::size_t n) { if (n > largest()) largest() = n; }
  static void *allocate(std::size_t n) { note(n); return std::malloc(n); }
  // calloc takes a count and a size, and their product is the request to record.
  static void *allocate_zeroed(std::size_t c, std::size_t n) { note(c * n); return std::calloc(c, n); }
  static void *reallocate(void *b, std::size_t n) { note(n); return std::realloc(b, n); }
  static void release(void *b) { std::free(b); }
  kelmo::SystemAllocator saved_;
};

// Sizes come from the header; what they ask for must lie in the file before
// any memory is asked for it.
TEST(ObjLoad, HugeSectionsAreRefusedBeforeTheyAreAllocated) {
  std::vector<std::uint8_t> good = build(with_tables(20, 3, 2));
  struct Case {
    const char *name;
    std::size_t at;
  };
  const Case kCases[] = {
      {"initialised data", o::kHdrInitLenHigh},
      {"ENTRY table", o::kHdrEntryLength},
      {"code", o::kHdrCodeSegCount},
      {"indirect entries", o::kHdrIndirectCount},
      {"descriptors", o::kHdrDescriptorCount},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bad = good;
    // In the high word of the initialised-data length 0xFFFF asks for nearly 4 GB: with the 8
    // bytes of "initial!" in the low word the length becomes 0xFFFF0008.
    kelmo::store_be16(bad.data() + c.at, 0xFFFF);
    int rc;
    {
      // The scope ends the recording before the checks run, so their own allocations are not
      // counted.
      LargestRequest record;
      rc = load_result(bad, kAll);
    }
    EXPECT_EQ(rc, COBLOAD_CORRUPTED);
    EXPECT_LT(LargestRequest::largest(), std::size_t{1} << 20);
  }
}

TEST(ObjLoad, ErrorTexts) {
  struct Case {
    int result;
    int size;
    const char *want;
  };
  const Case kCases[] = {
      {2, 64, "Not a COBOL program"}, {3, 64, "Corrupted program"}, {4, 64, "Not enough memory"},
      {5, 64, "Unsupported version of object code"}, {9, 8, "Unknown"}, {0, 64, "Unknown error"},
      {3, 1, ""}, {2, 4, "Not"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.result);
    char buf[64];
    // Filled with 'x' so that a text without its terminator would not compare equal. The size
    // includes the terminator: 8 leaves "Unknown" of "Unknown error", 4 leaves "Not", and 1 just
    // the empty string.
    std::memset(buf, 'x', sizeof buf);
    AloadCobolObjectErrorText(c.result, buf, c.size);
    EXPECT_STREQ(buf, c.want);
  }
}

}  // namespace

#include <dirent.h>

#include "support/memory/internal/test_heap.h"

namespace {

// Counts the directory entries, which include ".", ".." and the descriptor that opendir itself
// uses. The number is therefore too high by a constant and serves for comparing two calls; -1
// means the directory could not be opened.
int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

TEST(ObjLoad, EveryFailedAllocationGivesResult4AndLeavesNothing) {
  std::vector<std::uint8_t> bytes = build(with_tables(20, 3, 2));
  ObjectFile f(bytes);
  int failures = 0;
  // Each round moves the failure one allocation further into the load, until the load succeeds and
  // the loop ends. The limit of 200 stops it should that not happen.
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE(step);
    CobolLoadRequest r = request(kAll);
    AHandle img;
    {
      // The failing heap lasts for the load alone; the checks and the release of the image run
      // after it is gone.
      kelmo::testing::FailingHeap heap;
      heap.fail_after(step);
      img = AloadCobolObject(f.h, &r);
    }
    if (img) {
      auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
      Afree(im->init_data, __FILE__, __LINE__, nullptr);
      Afree(im->stds, __FILE__, __LINE__, nullptr);
      Afree(im->entry_table, __FILE__, __LINE__, nullptr);
      H_FREE(img, __FILE__, __LINE__, nullptr);
      break;
    }
    EXPECT_EQ(r.result, COBLOAD_NO_MEMORY);
    ++failures;
  }
  EXPECT_GE(failures, 8);  // the handle and each of the seven areas
}

TEST(ObjLoad, OpenWithoutMemoryClosesItsDescriptor) {
  std::vector<std::uint8_t> bytes = build(program(73));
  ObjectFile f(bytes);  // keeps one library handle open
  // Taken after f has opened its handle, so that descriptor is part of the base.
  int before = open_descriptors();
  for (int step = 0; step < 20; ++step) {
    SCOPED_TRACE(step);
    H_LIBFILE h;
    {
      kelmo::testing::FailingHeap heap;
      heap.fail_after(step);
      // Cleared so that an ENOMEM left from the round before cannot satisfy the check.
      errno = 0;
      h = Alib_fopen(f.name.c_str(), "r", 0);
      if (!h) {
        EXPECT_EQ(errno, ENOMEM);
      }
    }
    // An open that failed halfway must have closed its descriptor: the count is one above the base
    // exactly when a handle came back.
    EXPECT_EQ(open_descriptors(), before + (h ? 1 : 0));
    if (h) {
      EXPECT_EQ(Alib_fclose(h), 0);
      break;
    }
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace

namespace {

// Every header byte set to 0x00 or 0xFF: the load either succeeds or fails
// with a result of the format's own, and nothing reads outside the file
// (the sanitizers watch the reads). The listing copes the same way.
TEST(ObjLoad, EveryDamagedHeaderByteIsHandled) {
  std::vector<std::uint8_t> good = build(with_tables(20, 3, 2));
  for (std::size_t at = 0; at < o::kHeaderSize; ++at) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      SCOPED_TRACE(std::to_string(at) + "=" + std::to_string(value));
      std::vector<std::uint8_t> bad = good;
      bad[at] = value;
      // load_result leaves native_sizes at 0, so with COBLOAD_NATIVE_SIZES the loader also has to
      // cope with sizes of 0. COBLOAD_NO_MEMORY is not among the accepted results: a size taken
      // from a damaged header has to be refused before memory is asked for it.
      int rc = load_result(bad, kAll | COBLOAD_NATIVE_SIZES);
      EXPECT_TRUE(rc == 0 || rc == COBLOAD_NOT_COBOL || rc == COBLOAD_CORRUPTED || rc == COBLOAD_BAD_VERSION) << rc;
      // Success and failure are both acceptable for the listing; what counts is that it returns
      // and stays inside the bytes of bad.
      objasm::Result listing = objasm::disassemble_file(bad);
      (void)listing;
      ObjectFile f(bad);
      unsigned n = 0;
      kelmo::lib::WalkStatus walked = kelmo::lib::walk_library(f.h, [](const kelmo::lib::Member &) { return true; }, &n);
      EXPECT_TRUE(walked == kelmo::lib::WalkStatus::kOk || walked == kelmo::lib::WalkStatus::kDamaged);
    }
  }
}

}  // namespace

#include <sstream>

#include "kelmo/message.h"
#include "kelmo/resource.h"
#include "support/library/internal/libio.h"
#include "tools/msgfile/writer.h"

namespace {

TEST(ObjLoad, TextsComeFromTheMessageCatalog) {
  std::istringstream list("1387 Damaged program\n344 Name too long: %s\\n\n");  // the catalog resolves the escape
  std::ostringstream file;
  std::string why;
  ASSERT_TRUE(msgfile::build(list, file, &why)) << why;
  char path[] = "/tmp/objload_msgXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string bytes = file.str();
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  // message_init finds the catalog through this variable, so it has to be set first.
  setenv("A_MESSAGE", path, 1);
  char err[A_MESSAGE_BUFFER];
  ASSERT_EQ(message_init(err), 1) << err;
  char text[64];
  AloadCobolObjectErrorText(COBLOAD_CORRUPTED, text, sizeof text);
  EXPECT_STREQ(text, "Damaged program");
  AloadCobolObjectErrorText(COBLOAD_NOT_COBOL, text, sizeof text);  // not in this catalog
  // The catalog has no entry for this result, so the built-in text is used; a partial catalog does
  // not blank out the other messages.
  EXPECT_STREQ(text, "Not a COBOL program");

  std::string name(255, 'n');
  std::string long_path = std::string("/tmp/") + name;
  ResourceInfo info{};
  // The stream serves merely as a valid argument, and the catalog file is at hand for it; the call
  // is refused over the length of the name.
  void *stream = kelmo::libio::stream_open(path, "rb");
  ASSERT_NE(stream, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AGetResourceInfo(&info, stream, long_path.c_str(), 3), 0);
  // The message quotes the last component of the path, 255 characters long, without the "/tmp/" in
  // front.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Name too long: " + name + "\n");
  kelmo::libio::stream_close(stream);
  message_exit();
  unlink(path);
}

}  // namespace
