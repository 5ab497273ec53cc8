// The engine called directly: national line-sequential files (byte-order
// marks, newlines, the internal 4-byte form) with and without the Unicode
// support, and an indexed USE file whose collating table weighs some code
// below code 0.
#include "sort/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/icuwrap.h"
#include "kelmo/list.h"
#include "keldra/k5.h"
#include "sort/buffer.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

// Runs whole sort commands against real files in a directory made for the test. A test writes its
// input bytes with put, fills a SortCommand by hand with add_field and add_file, calls run_command
// and compares what get reads back byte for byte. The engine works with process-wide state such as
// the national alphabet, so a test sets national_alphabet where it matters and TearDown puts the
// state back before the next test. Offsets in the field and key specs count from 0.
class EngineTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/zaksort-engine-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    setenv("A_TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The engine's state is put back while the directory still exists; the directory goes
    // afterwards.
    pool_shutdown();
    reset_import_export();
    unsetenv("A_TMPDIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The tests set this global directly, and a value left behind would change how the next test
    // reads its files.
    national_alphabet = NATIONAL_ALPHABET_UTF_8;
    SortTest::TearDown();
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // The stream is a temporary, so it is flushed and closed before put returns and the command sees
  // the complete file.
  static void put(const std::string &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A file that cannot be opened also gives an empty string, so comparing with "" does not tell a
  // missing file from an empty one.
  static std::string get(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static FileSpec *add_file(AList *list, const std::string &name, FileOrg org, RecordFormat format, int64_t min,
                            int64_t max) {
    auto *f = static_cast<FileSpec *>(Amalloc(sizeof(FileSpec), 0, __FILE__, __LINE__, "test file spec", nullptr));
    f->name = ASTRDUP(name.c_str(), __FILE__, __LINE__);
    f->org = org;
    f->rec_spec = {format, min, max};
    L_LINK(f, list, L_AT_END, __FILE__, __LINE__, nullptr);
    return f;
  }
  // The insertion may move the array, so the returned pointer must replace the old one; -1
  // appends.
  static void add_field(SortCommand *c, FieldSpec field) {
    c->field_spec_array = static_cast<FieldSpec *>(ARRAY_insert(c->field_spec_array, &field, -1, __FILE__, __LINE__));
  }
  // No zaksort-*.tmp left in the directory.
  void expect_no_temporaries() const {
    // grep -q exits with 0 when a name matches, so a nonzero status means that no temporary was
    // found.
    std::string cmd = "ls '" + dir_ + "' | grep -q '^zaksort-.*\\.tmp$'";
    EXPECT_NE(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
};

// UTF-32 records need no conversion: the national numbers compare by their
// digit bytes, with or without the Unicode support.
TEST_F(EngineTest, Utf32LineSequentialFilesSortByNationalDigits) {
  auto u32le = [](const std::string &ascii) {
    std::string out;
    for (char ch : ascii) out += std::string(1, ch) + std::string(3, '\0');
    return out;
  };
  // The explicit length is needed because the constructor would otherwise stop at the first zero
  // byte.
  const std::string nl = std::string("\x0A\0\0\0", 4);
  put(path("in"), std::string("\xFF\xFE\0\0", 4) + u32le("31") + nl + u32le("12") + nl + u32le("20"));
  national_alphabet = NATIONAL_ALPHABET_UTF_32LE;
  SortCommand *c = sort_command_new(COMMAND_SORT);
  ASSERT_NE(c, nullptr);
  // Two digits of 4 bytes each make the 8-byte key, which is also the whole record.
  add_field(c, {0, 8, DATA_TYPE_NNU, DIRECTION_ASCENDING});
  c->has_national = 1;
  c->national_line_sequential = 1;
  add_file(c->use_files_list, path("in"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 8, 40);
  add_file(c->give_files_list, path("out"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 8, 40);
  // The second GIVE file checks that the merged records can be exported more than once with the
  // same result.
  add_file(c->give_files_list, path("out2"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 8, 40);
  EXPECT_TRUE(run_command(c));
  // The output starts with the mark and ends its last record with a newline, although the last
  // input line had none.
  const std::string want = std::string("\xFF\xFE\0\0", 4) + u32le("12") + nl + u32le("20") + nl + u32le("31") + nl;
  EXPECT_EQ(get(path("out")), want);
  EXPECT_EQ(get(path("out2")), want);
  expect_no_temporaries();
  sort_command_free(c);
}

// A mark of another alphabet ends the file at once: nothing is imported.
TEST_F(EngineTest, ByteOrderMarkOfAnotherAlphabetImportsNothing) {
  put(path("in"), std::string("\xFF\xFE", 2) + std::string("1\0\n\0", 4));
  national_alphabet = NATIONAL_ALPHABET_UTF_32BE;
  SortCommand *c = sort_command_new(COMMAND_SORT);
  ASSERT_NE(c, nullptr);
  add_field(c, {0, 4, DATA_TYPE_NNU, DIRECTION_ASCENDING});
  c->has_national = 1;
  c->national_line_sequential = 1;
  add_file(c->use_files_list, path("in"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 4, 40);
  add_file(c->give_files_list, path("out"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 4, 40);
  // A mark that does not match is no failure of the command: it still returns true, with no
  // records.
  EXPECT_TRUE(run_command(c));
  EXPECT_EQ(get(path("out")), "");
  sort_command_free(c);
}

// UTF-16LE lines become 4-byte characters inside and UTF-16LE again on the
// way out; the last line may lack its newline. Needs the Unicode support.
TEST_F(EngineTest, Utf16LineSequentialFilesThroughTheInternalForm) {
  if (!AicuInit(0)) GTEST_SKIP() << "no Unicode support";
  auto u16le = [](const std::string &ascii) {
    std::string out;
    for (char ch : ascii) out += std::string(1, ch) + std::string(1, '\0');
    return out;
  };
  const std::string nl("\x0A\0", 2);
  put(path("in"), std::string("\xFF\xFE", 2) + u16le("b2") + nl + u16le("a1") + nl + u16le("c3"));
  national_alphabet = NATIONAL_ALPHABET_UTF_16LE;
  SortCommand *c = sort_command_new(COMMAND_SORT);
  ASSERT_NE(c, nullptr);
  // The key is the digit, the second character. It stands at offset 4 in the 4-byte form, while in
  // the UTF-16 file it would be at offset 2.
  add_field(c, {4, 4, DATA_TYPE_NNU, DIRECTION_DESCENDING});
  c->has_national = 1;
  c->national_line_sequential = 1;
  add_file(c->use_files_list, path("in"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 8, 40);
  add_file(c->give_files_list, path("out"), FILE_ORG_LINE_SEQUENTIAL, RECORD_FORMAT_VARIABLE, 8, 40);
  EXPECT_TRUE(run_command(c));
  EXPECT_EQ(get(path("out")), std::string("\xFF\xFE", 2) + u16le("c3") + nl + u16le("b2") + nl + u16le("a1") + nl);
  sort_command_free(c);
}

// Records whose keys the collating table puts before a key of code 0 bytes
// are still read: the start is the lowest key there is.
TEST_F(EngineTest, IndexedUseFileWithACollatingTableGivesEveryRecord) {
  unsigned char table[256];
  // Code 0 weighs 1 and code 255 wraps to 0. A start key of zero bytes would thus sort after AAAA,
  // whose bytes weigh 0, and the read would miss that record.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i + 1);
  table['A'] = 0;  // weighs least
  const std::string ix = path("ix");
  ASSERT_EQ(k5_make(ix.c_str(), "test", "0,0,0,0,0", "10,10,1", "01,0,004,0000000000", table), 1);
  void *h = k5_open(ix.c_str(), 1, "10,10,1");
  ASSERT_NE(h, nullptr);
  for (const char *r : {"AAAA.....1", "BBBB.....2", "\x01\x01\x01\x01.....3"})
    ASSERT_EQ(k5_write(h, const_cast<char *>(r), 10), 1);
  ASSERT_EQ(k5_close(h), 1);
  SortCommand *c = sort_command_new(COMMAND_SORT);
  ASSERT_NE(c, nullptr);
  // The sort key is the last byte, not the index key, so the expected order 1, 2, 3 does not
  // depend on the order in which the index gives the records.
  add_field(c, {9, 1, DATA_TYPE_CH, DIRECTION_ASCENDING});
  FileSpec *in = add_file(c->use_files_list, ix, FILE_ORG_INDEXED, RECORD_FORMAT_FIXED, 10, 10);
  KeySpec key = {0, 4, KEY_TYPE_PRIMARY};
  const AArrayDesc keys = {sizeof(KeySpec), 4, 0, "test keys"};
  in->key_spec_array =
      static_cast<KeySpec *>(ARRAY_insert(ARRAY_new(&keys, __FILE__, __LINE__), &key, -1, __FILE__, __LINE__));
  add_file(c->give_files_list, path("out"), FILE_ORG_SEQUENTIAL, RECORD_FORMAT_FIXED, 10, 10);
  EXPECT_TRUE(run_command(c));
  // Fixed sequential records follow one another without separators, 30 bytes for the three.
  EXPECT_EQ(get(path("out")), std::string("AAAA.....1BBBB.....2\x01\x01\x01\x01.....3"));
  sort_command_free(c);
}

}  // namespace
}  // namespace zaksort
