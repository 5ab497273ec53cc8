// The shared-library list, the call-stack reports and the link-entry finder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmo/ldesc.h"
#include "runtime/internal/call.h"
#include "runtime/internal/loadtesting.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::ObjectFiles;

std::string fixture(const char *name) { return std::string(REMCLNT_FIXTURE_DIR) + "/" + name; }

// Both fixture libraries are looked up under the same function name, so the value returned tells
// which one answered: 2 means the library added second won.
TEST(SharedLibraries, TheLibraryListedLastIsSearchedFirst) {
  ObjectFiles files;
  EXPECT_EQ(AtestShared(nullptr, 0, 0, 0), 1);
  ASSERT_EQ(AtestShared(fixture("libcallfix1.so").c_str(), 0, 0, 0), 1);
  ASSERT_EQ(AtestShared(fixture("libcallfix2.so").c_str(), 0, 0, 0), 1);
  // Starts at -1 so that the 0 expected below proves the lookup wrote it.
  int cancelable = -1;
  auto which = reinterpret_cast<int (*)()>(Ashared_function("callfix_which", &cancelable));
  ASSERT_NE(which, nullptr);
  EXPECT_EQ(which(), 2);
  EXPECT_EQ(cancelable, 0);
  // Libraries CANCEL may release go to the end, and go with a cancel.
  Ashared_release(nullptr);
  // Both libraries were added with zeros as the last two arguments, so a release with a null name
  // leaves them on the list.
  EXPECT_NE(Ashared_function("callfix_which", nullptr), nullptr);
  // The list outlives a test: a library left here would still answer callfix_which in the next
  // one, which expects null after its release.
  Afree_shared_list();
}

TEST(SharedLibraries, CancelReleasesTheLibrariesACallLoaded) {
  ObjectFiles files;
  const std::string path = fixture("libcallfix1.so");
  ASSERT_EQ(AtestShared(path.c_str(), 0, 1, 1), 1);
  int cancelable = 0;
  EXPECT_NE(Ashared_function("callfix_which", &cancelable), nullptr);
  EXPECT_EQ(cancelable, 1);
  // A name that matches no listed library must release nothing; the same path as was loaded does.
  Ashared_release("other.so");
  EXPECT_NE(Ashared_function("callfix_which", nullptr), nullptr);
  Ashared_release(path.c_str());
  EXPECT_EQ(Ashared_function("callfix_which", nullptr), nullptr);
  Afree_shared_list();
}

TEST(SharedLibraries, NamesWithoutTheExtensionAreNotTriedWhenItIsNeeded) {
  ObjectFiles files;
  EXPECT_EQ(AtestShared("callfix1", 1, 0, 0), 0);
  // This name has the extension, so here the 0 comes from the missing file.
  EXPECT_EQ(AtestShared("/nonexistent/libnone.so", 1, 0, 0), 0);
  Afree_shared_list();
}

// The report callback takes only the line, so the lines gather in a global that must be cleared
// before each report.
std::vector<std::string> g_lines;
void collect(const char *line) { g_lines.emplace_back(line); }

TEST(Reports, CallStackAndInactivePrograms) {
  RUN_ALONE();
  ObjectFiles files;
  const std::string main_path = files.write("m.zak", assemble("        .program M\n        .code\n        Stop 0\n"));
  ASSERT_EQ(load_main(main_path.c_str(), 0, nullptr, nullptr, 0, 0), 1);
  g_lines.clear();
  ReportThread(collect, nullptr);
  const std::vector<std::string> only_main = {"Call stack:", "000000 " + main_path.substr(0, 0) + Apgm->callname, "",
                                              "Inactive programs:", "(none)"};
  EXPECT_EQ(g_lines, only_main);
  ProgramRecord *other = AllocPgm();
  ASSERT_NE(other, nullptr);
  other->callname = ASTRDUP("OTHER", __FILE__, __LINE__);
  // The depth is what the report prints in parentheses, hence OTHER(2) below. The main program is
  // on the call stack and so stays out of this list.
  other->rdepth = 2;
  g_lines.clear();
  ReportInactive(collect, nullptr);
  EXPECT_EQ(g_lines, std::vector<std::string>{"OTHER(2)"});
}

TEST(LinkEntries, FoundByBaseNameWithoutCaseAndWithHyphens) {
  ObjectFiles files;
  const std::string lib = files.write("l.lib", assemble(R"(
        .program MY-PROG
        .code
        Ext 4
        .resource "notes"
        .ascii "x"
)"));
  ASSERT_EQ(Aadd_library(lib.c_str()), 1);
  ProgramRecord *h = Alibrary_list;
  const int fd = os_open(lib.c_str(), OS_OPEN_READ);
  ProgramLinkEntry *table = nullptr;
  int count = 0;
  // The test reads the link table itself and hangs it on the library's record, where the finder
  // looks: MY-PROG is entry 0 and notes entry 1.
  ASSERT_EQ(read_library(fd, &table, &count, 2), 1);
  os_close(fd);
  h->link_table = table;
  h->link_count = static_cast<uint16_t>(count);
  struct Case {
    const char *name;
    int kind;
    int index;  // -1: not found
  };
  // Kind 1 finds the program but not the resource, which needs kind 0. "/some/dir/My-Prog" loses
  // its directory, then matches without case; "MY-PRO" shows that a prefix is not enough.
  const Case kCases[] = {{"MY-PROG", 1, 0}, {"my_prog", 1, 0}, {"/some/dir/My-Prog", 1, 0},
                         {"notes", 1, -1},  {"notes", 0, 1},   {"@MY-PROG", 0, -1},
                         {"*MY-PROG", 0, -1}, {"MY-PRO", 0, -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so an index left from the case before cannot pass.
    int index = -1;
    ProgramRecord *found = Afind_link_entry(c.name, &index, nullptr, c.kind);
    if (c.index < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, h);
      EXPECT_EQ(index, c.index);
    }
  }
  Afree_libraries();
}

}  // namespace
