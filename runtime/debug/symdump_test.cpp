// The symbol dump of a running program: headers, sections, REDEFINES,
// table occurrences and the two value forms.
#include "runtime/debug/symdump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kelmo/lstream.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/runtesting.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

// GRID is a 2 x 3 table of 2-byte items; TEXT 40 bytes; ALT redefines TEXT;
// the screen item never appears.
const char kProgram[] =
    "        .program DUMP\n"
    "        .version 73\n"
    "        .data\n"
    "GRID:   .value \"a1a2a3b1b2b3\"\n"
    "TEXT:   .value \"The quick brown fox jumps over the lazy\\x01\"\n"
    "NUM:    .value \"0042\"\n"
    "SCR:    .value \"SCREEN\"\n"
    "        .desc\n"
    "        .word 0\n"
    "        .word 0, 0, 0, 0, 0, 0, 0, 0\n"
    "D-GRID: .descriptor type=10, size=2, at=GRID\n"
    "D-TEXT: .descriptor type=10, size=40, at=TEXT\n"
    "D-NUM:  .descriptor type=16, size=4, at=NUM, digits=4\n"
    "D-SCR:  .descriptor type=10, size=6, at=SCR\n"
    "        .code\n"
    "        NOP\n"
    "        Stop 0\n"
    "        .dbgdata \"WORKING-STORAGE SECTION\", level=0\n"
    "        .dbgdata \"GRID\", D-GRID, level=1, quals=1, occurs=\"6:2,2:3\"\n"
    "        .dbgdata \"TEXT\", D-TEXT, level=1, quals=1\n"
    "        .dbgdata \"ALT\", D-TEXT, level=1, quals=1\n"
    "        .dbgdata \"NUM\", D-NUM, level=1, quals=1\n"
    "        .dbgdata \"SCREEN SECTION\", level=0\n"
    "        .dbgdata \"SCR-ITEM\", D-SCR, level=1, quals=1\n"
    "        .dbgfile \"dump.cbl\"\n"
    "        .end\n";

// Returns the dump as one string. The check on out is EXPECT because gtest's ASSERT macros need a
// function returning void; the early return then keeps a null stream from being used.
std::string dump(ProgramRecord *p, const std::string &path) {
  void *out = os_fopen(path.c_str(), "w", 0);
  EXPECT_NE(out, nullptr);
  if (!out) return {};
  Adump_sym_table(out, p);
  // Closed before the file is read back, so that buffered output has reached it.
  os_fclose(out);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SymbolDump, ItemsTablesAndValues) {
  cobexec::testing::ObjectFiles files;
  kelmo::testing::TempDir dir;
  // kProgram is loaded as the running program, so its items are written without the storage check
  // made for other programs.
  ProgramRecord *p = cobexec::testing::load_running(files, kProgram);
  ASSERT_NE(p, nullptr);
  const std::string text = dump(p, dir.path() + "/dump.txt");
  const std::string rules(80, '=');
  // rfind with position 0 is a prefix test. It stops at the bracket because the file name after it
  // depends on where the object was written.
  EXPECT_EQ(text.rfind(rules + "\nData Division of Program DUMP (", 0), 0u) << text;
  EXPECT_NE(text.find(")\nCompiled on "), std::string::npos);
  // The path and the compile time vary, so the exact comparison starts at the first dashed rule,
  // which opens the first section.
  const std::string items = text.substr(text.find(std::string(80, '-')));
  // The hex is the ASCII bytes: "a1" is 61 31. GRID has strides 6 and 2 and runs through 2 x 3
  // subscripts, the last one fastest. TEXT's 40 bytes split into 16, 16 and 8; the last quoted
  // piece is 10 characters wide and gets 9 blanks to reach column 19. NUM is numeric, so "0042"
  // appears as 42 on its own line.
  const std::string want =
      std::string(80, '-') + "\nWorking-Storage Section :\n"
      "GRID(1,1)= \n \"a1\"               h6131\n"
      "GRID(1,2)= \n \"a2\"               h6132\n"
      "GRID(1,3)= \n \"a3\"               h6133\n"
      "GRID(2,1)= \n \"b1\"               h6231\n"
      "GRID(2,2)= \n \"b2\"               h6232\n"
      "GRID(2,3)= \n \"b3\"               h6233\n"
      "TEXT= \n \"The quick brown \" h5468 6520 7175 6963 6b20 6272 6f77 6e20\n"
      " \"fox jumps over t\" h666f 7820 6a75 6d70 7320 6f76 6572 2074\n"
      " \"he lazy\x01\"         h6865 206c 617a 7901\n"
      "ALT REDEFINES TEXT= \n \"The quick brown \" h5468 6520 7175 6963 6b20 6272 6f77 6e20\n"
      " \"fox jumps over t\" h666f 7820 6a75 6d70 7320 6f76 6572 2074\n"
      " \"he lazy\x01\"         h6865 206c 617a 7901\n"
      "NUM= 42\n";
  // Equality up to the end of the text also proves that the screen section leaves neither a title
  // nor a rule behind NUM.
  EXPECT_EQ(items, want);
  EXPECT_EQ(text.find("SCR-ITEM"), std::string::npos);
}

// BARE has no debug records, so loading symbols on demand finds none and the dump stops after its
// header.
TEST(SymbolDump, ProgramWithoutSymbolsHasOnlyItsHeader) {
  cobexec::testing::ObjectFiles files;
  kelmo::testing::TempDir dir;
  ProgramRecord *p =
      cobexec::testing::load_running(files, "        .program BARE\n        .version 73\n        .code\n        Stop 0\n");
  ASSERT_NE(p, nullptr);
  const std::string text = dump(p, dir.path() + "/dump.txt");
  // The rule, the program line and the compile time (asctime's own line
  // feed, then the blank line).
  int lines = 0;
  // The comparison adds 1 for each line feed and 0 for other characters.
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 4) << text;
  // The text must end with the header's blank line, so no section rule or item follows it.
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  EXPECT_NE(text.find("Data Division of Program BARE"), std::string::npos);
}

// Results are judged by the file, not by the return value. The dump walks the whole program list,
// so the test searches for DUMP's header instead of comparing the full text.
TEST(SymbolDump, AllProgramsIntoAFile) {
  cobexec::testing::ObjectFiles files;
  kelmo::testing::TempDir dir;
  ProgramRecord *p = cobexec::testing::load_running(files, kProgram);
  ASSERT_NE(p, nullptr);
  const std::string path = dir.path() + "/all.txt";
  Adump_all_symbols(path.c_str());
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("Data Division of Program DUMP"), std::string::npos);
  // A file that cannot be made: nothing happens.
  Adump_all_symbols((dir.path() + "/no/such/dir/x.txt").c_str());
}

}  // namespace
