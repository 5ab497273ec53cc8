// run_pgm on programs loaded by the object loader: the code selector binds
// the running program and the loop runs it to the end of the run.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

TEST(RunProgram, RunsALoadedProgramToItsEnd) {
  struct Case {
    const char *what;
    int version;
    std::string code;
  };
  const Case kCases[] = {
      {"flat code, version 73", 73,
       "        Mov SRC, DST, 3\n        Cmp1EqNX SRC, DST\n        JmpNC BAD\n        Fill1 FLAG, 'y'\n"
       "        .byte 226\nBAD:    Fill1 FLAG, 'n'\n        .byte 226\n",
       },
      {"segmented code, version 60", 60,
       "        Mov SRC, DST, 3\n        .nops 65290\n        Jmp NEXT\n        .byte 226\n        .segment\n"
       "NEXT:   Fill1 FLAG, 'y'\n        .byte 226\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    const std::string source = "        .program RUNME\n        .version " + std::to_string(c.version) +
                               "\n        .data\nSRC:    .value \"abc\"\nDST:    .space 3\nFLAG:   .space 1\n"
                               "        .code\n" + c.code + "        .end\n";
    Loaded l = load_path(files.write("runme.obj", assemble(source)));
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    run_pgm(1);
    ASSERT_NE(Ainterp, nullptr);
    EXPECT_EQ(memcmp(l.rec->dseg[0] + 3, "abc", 3), 0);
    EXPECT_EQ(l.rec->dseg[0][6], 'y');
  }
}

}  // namespace
