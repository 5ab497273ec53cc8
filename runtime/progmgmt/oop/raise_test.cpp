// Tests of the RAISE statement's exception-condition form: the declarative
// runs and the program goes on behind the RAISE.
#include <gtest/gtest.h>

#include <string>

#include "cobexec/interp.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

// Condition 109's declarative is the entry at word 8 of the descriptor
// area; it marks FLAG and returns through slot 2 to behind the RAISE, where
// AFTER is marked. raise_line is the RAISE under test.
std::string raise_program(const std::string &raise_line) {
  return "        .program RAISER\n        .version 80\n        .stackwords 4\n"
         "        .except 109, 8\n"
         "        .data\nFLAG:   .value \"n\"\nAFTER:  .value \"n\"\n"
         "        .desc\n        .word 0\n        .word 0, 0, 0, 0, 0, 0, 0\n"
         "DECL:   .word 0\n        .word HANDLER\n        .word 2\n"
         "        .code\n" + raise_line + "\n        Fill1 AFTER, 'a'\n        .byte 226\n"
         "HANDLER: Fill1 FLAG, 'y'\n        JmpAlter 2\n        .end\n";
}

TEST(Raise, ExceptionConditionFormPerformsTheDeclarativeAndReturnsBehindIt) {
  struct Case {
    const char *what;
    const char *raise;
    char flag;  // the declarative ran: 'y'
  };
  const Case kCases[] = {
      {"RAISE of the declarative's condition", "        Raise 1, 8", 'y'},
      {"an object word 0 is the same form", "        Raise 3, 8, 0", 'y'},
      {"no code word: nothing", "        Raise 0", 'n'},
      {"an object without a code: nothing", "        Raise 2, 5", 'n'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    Loaded l = load_path(files.write("raise.obj", assemble(raise_program(c.raise))));
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    Ainterp_bind();
    APgmPC = Acseg_base;
    Aexec_pcode();
    EXPECT_EQ(l.rec->dseg[0][0], c.flag);
    EXPECT_EQ(l.rec->dseg[0][1], 'a');  // went on behind the RAISE
  }
}

}  // namespace
