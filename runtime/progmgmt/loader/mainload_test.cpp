// Main-program loading, the code path search and library link tables.
#include <gtest/gtest.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/ldesc.h"
#include "kelmo/libfile.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/options.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::CapturedErrors;
using cobexec::testing::ObjectFiles;

// Drives the loader through assembled object text: most tests write a small file, load or read it,
// then check the returned value, the error cell and the global program state. Those globals
// (head_pgm, Apgm, ApPTInfo, Xconfig and the configuration values) outlive a test, so some
// expectations allow for what earlier tests left behind. The link table tests go through
// read_table, which collects the result, the error and the table in one value.
struct Table {
  ProgramLinkEntry *entries = nullptr;
  int count = 0;
  int result = 0;
  short error = 0;
};

Table read_table(const std::string &path, int expected) {
  Table t;
  const int fd = os_open(path.c_str(), OS_OPEN_READ);
  EXPECT_GE(fd, 0);
  *Astdlib_A_call_err() = 0;
  // The error cell is zeroed before the read and copied before os_close, so t.error can only tell
  // of this read. A table that comes back belongs to the caller, who frees it with
  // Afree_link_table.
  t.result = read_library(fd, &t.entries, &t.count, expected);
  t.error = *Astdlib_A_call_err();
  os_close(fd);
  return t;
}

TEST(MainLoad, LibraryLinkTableListsProgramsAndMembers) {
  ObjectFiles files;
  const std::string lib = files.write("l.lib", assemble(R"(
        .program FIRST
        .code
        Ext 4
        .resource "my_help_text"
        .ascii "hello"
        .program SECOND
        .code
        Ext 4
)"));
  Table t = read_table(lib, 3);
  ASSERT_EQ(t.result, 1);
  ASSERT_EQ(t.count, 3);
  EXPECT_STREQ(t.entries[0].name, "FIRST");
  EXPECT_EQ(t.entries[0].kind, kLinkProgram);
  EXPECT_EQ(t.entries[0].offset, 0);
  // Underscores of member names read as hyphens.
  EXPECT_STREQ(t.entries[1].name, "my-help-text");
  EXPECT_EQ(t.entries[1].size, 5);
  // A member's offset leads to its data, not to its header: the text starts 32 bytes behind the
  // end of FIRST, and SECOND follows directly after the five bytes of "hello".
  EXPECT_EQ(t.entries[1].offset, t.entries[0].size + 19 + 13);
  EXPECT_STREQ(t.entries[2].name, "SECOND");
  EXPECT_EQ(t.entries[2].offset, t.entries[1].offset + 5);
  Afree_link_table(t.entries, t.count);
}

// A member of size zero, and one that says it is longer than what is left
// of the file (it was cut), make the library corrupt.
TEST(MainLoad, DamagedMemberSizesMakeACorruptLibrary) {
  struct Case {
    const char *what;
    const char *header;
  };
  const Case kCases[] = {
      {"a program of size zero", ".header 42, 2, 0"},
      {"a member ending behind the file", ".header 42, 2, 200"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    // The damaged header goes into FIRST while SECOND stays intact, so one bad member has to fail
    // the whole library.
    const std::string lib = files.write("d.lib", assemble(std::string(R"(
        .program FIRST
        )") + c.header + R"(
        .code
        Ext 4
        .program SECOND
        .code
        Ext 4
)"));
    Table t = read_table(lib, 2);
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.error, 3);
    // A failed read hands back no partial table, so there is nothing to free here.
    EXPECT_EQ(t.entries, nullptr);
  }
}

TEST(MainLoad, CommandLineValuesArePaddedOrCutToTheirItems) {
  ObjectFiles files;
  const std::string path = files.write("m.zak", assemble(R"(
        .program M
        .mainparam 0, 4, 5
        .mainparam 0, 12, 5
        .mainparams 2
        .data
A:      .space 24
        .code
        Stop 0
)"));
  // Both items are five bytes long: "abc" gets two blanks behind it, and "abcdefg" loses its last
  // two letters.
  char first[] = "abc", second[] = "abcdefg";
  char *values[] = {first, second};
  const int lengths[] = {3, 7};
  ASSERT_EQ(load_main(path.c_str(), 2, values, lengths, 0, 0), 1);
  ASSERT_NE(head_pgm, nullptr);
  // AllocPgm files a new record behind an existing head, so this equality also shows that no older
  // program is left in front.
  EXPECT_EQ(Apgm, head_pgm);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Apgm->dseg[0]) + 4, 5), "abc  ");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Apgm->dseg[0]) + 12, 5), "abcde");
  // The first item starts at byte 4, so byte 0 must still be zero: a value may not spill outside
  // its item.
  EXPECT_EQ(Apgm->dseg[0][0], 0);
  EXPECT_EQ(ApPTInfo->caller_kind, kCallerRunUnit);
  EXPECT_EQ(*Astdlib_return_code(), 0);
}

TEST(MainLoad, ModeOneKeepsEachValueInItsOwnBlock) {
  ObjectFiles files;
  const std::string path = files.write("m.zak", assemble(R"(
        .program M
        .code
        Stop 0
)"));
  char first[] = "xyz";
  char *values[] = {first};
  const int lengths[] = {3};
  ASSERT_EQ(load_main(path.c_str(), 1, values, lengths, 1, 0), 1);
  ASSERT_NE(ApPTInfo->params, nullptr);
  EXPECT_EQ(ApPTInfo->param_owner, 2);
  EXPECT_EQ(ApPTInfo->params[0].length, 3);
  // With owner 2 free_ptinfo frees each argument's address, so the value must be a copy; the
  // caller's array here lives on the stack.
  EXPECT_NE(ApPTInfo->params[0].address, reinterpret_cast<unsigned char *>(first));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(ApPTInfo->params[0].address), 3), "xyz");
}

TEST(MainLoad, CheckOnlyModeLoadsNothing) {
  ObjectFiles files;
  const std::string path = files.write("c.zak", assemble(R"(
        .program C
        .code
        Stop 0
)"));
  // Programs loaded by earlier tests stay on the list: the check adds none.
  const ProgramRecord *const before = head_pgm;
  EXPECT_EQ(load_main(path.c_str(), 0, nullptr, nullptr, 0, 1), 1);
  EXPECT_EQ(head_pgm, before);
  EXPECT_EQ(load_main((path + "x").c_str(), 0, nullptr, nullptr, 0, 1), 0);
  EXPECT_EQ(*Astdlib_A_call_err(), 1);
  // The same missing file without the check-only flag: a real load that fails leaves neither a
  // program list nor a current program, whereas the check left the list as it was.
  EXPECT_EQ(load_main((path + "x").c_str(), 0, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(head_pgm, nullptr);
  EXPECT_EQ(Apgm, nullptr);
}

TEST(MainLoad, CodePathSearchTriesTheSuffixThenTheBareName) {
  struct Case {
    const char *suffix;  // null: the default
    const char *tried;   // the trace lines, in order
  };
  // From the code path rule: the default suffix is retried without it,
  // any other suffix is not.
  const Case kCases[] = {
      {nullptr, "Try loading '/x/a/prog.zak'...\nTry loading '/x/a/prog'...\n"
                "Try loading '/x/b/prog.zak'...\nTry loading '/x/b/prog'...\n"},
      {".obj", "Try loading '/x/a/prog.obj'...\nTry loading '/x/b/prog.obj'...\n"},
  };
  ObjectFiles files;
  ACSetValueRaw("CODE_PREFIX", 0, "/x/a /x/b");
  Xconfig.listing = 1;
  // The default case has to run first, because the suffix set for the second case stays in the
  // configuration.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.suffix ? c.suffix : "default");
    if (c.suffix) ACSetValueString("CODE_SUFFIX", 0, c.suffix);
    CapturedErrors errors;
    char path[256];
    EXPECT_LT(Acode_path_search("prog", path, sizeof path), 0);
    EXPECT_EQ(*Astdlib_A_call_err(), 1);
    std::string tried;
    size_t at = 0;
    const std::string &all = errors.str();
    // Only the "Try loading" lines are gathered, each with its newline, so other captured output
    // cannot disturb the comparison. Going on from the newline finds the next line.
    while ((at = all.find("Try loading", at)) != std::string::npos) {
      const size_t end = all.find('\n', at);
      tried += all.substr(at, end - at + 1);
      at = end;
    }
    EXPECT_EQ(tried, c.tried);
  }
  // Xconfig is shared by the whole process, so the listing switch goes back to 0 for later tests.
  Xconfig.listing = 0;
}

TEST(MainLoad, ArchiveReadsAMemberOfALoadedLibrary) {
  ObjectFiles files;
  const std::string lib = files.write("r.lib", assemble(R"(
        .resource "notes"
        .ascii "0123456789"
        .program P
        .code
        Ext 4
)"));
  ASSERT_EQ(Aadd_library(lib.c_str()), 1);
  ProgramRecord *h = Alibrary_list;
  // The record is completed by hand: it gets an allocated copy of the path and takes over the link
  // table, which is why the table is not freed separately.
  h->filename = ASTRDUP(lib.c_str(), __FILE__, __LINE__);
  ProgramLinkEntry *table = nullptr;
  int count = 0;
  const int fd = os_open(lib.c_str(), OS_OPEN_READ);
  ASSERT_EQ(read_library(fd, &table, &count, 2), 1);
  os_close(fd);
  h->link_table = table;
  h->link_count = static_cast<uint16_t>(count);
  AinitArchive();
  H_LIBFILE f = Alib_open("notes", 0, 0);
  ASSERT_NE(f, 0u);
  char buffer[32] = {};
  EXPECT_EQ(Alib_read(f, buffer, 4), 4);
  EXPECT_STREQ(buffer, "0123");
  // Two back from the end of ten bytes is position 8, so the next read asks for 32 bytes and gets
  // 2, and the one after it gets 0.
  EXPECT_EQ(Alib_lseek(f, -2, 2), 8);
  EXPECT_EQ(Alib_read(f, buffer, sizeof buffer), 2);
  // The length is given because the buffer still holds "23" from the first read behind the new
  // "89".
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(Alib_read(f, buffer, sizeof buffer), 0);
  EXPECT_EQ(Alib_lseek(f, -1, 0), -1);
  Alib_close(f);
  // Members cannot be written.
  EXPECT_EQ(Alib_open("notes", 2, 0), 0u);
  Afree_libraries();
}

TEST(MainLoad, DynamicFunctionPatterns) {
  struct Case {
    const char *name;
    int match;
  };
  // Blanks and empty entries between commas are skipped and case is ignored. A trailing star
  // stands for zero or more characters, so "sql*" takes SQL and SQLEXEC, but neither SQ nor XSQL.
  Aset_dynamic_functions(", sql* , ,cicsapi*");
  const Case kCases[] = {{"SQL", 1}, {"SQLEXEC", 1}, {"CICSAPI", 1}, {"CICSAPIX", 1},
                         {"SQ", 0},  {"XSQL", 0},    {"CICS", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Adynamic_function_match(c.name), c.match);
  }
  EXPECT_TRUE(Adynamic_functions_set());
  // Setting a list replaces the former one; this one holds no pattern, so SQL stops matching.
  Aset_dynamic_functions(" , ");
  EXPECT_EQ(Adynamic_function_match("SQL"), 0);
  Aset_dynamic_functions("exact");
  EXPECT_EQ(Adynamic_function_match("EXACT"), 1);
  EXPECT_EQ(Adynamic_function_match("EXACTLY"), 0);
  Afree_dynamic_functions();
}

}  // namespace
