// Exception information and exception conditions: the empty stack, the
// stop of an exception without a declarative, and the declarative that an
// enabled exception condition performs in a loaded program.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/interp.h"
#include "cobexec/libcall.h"
#include "kelmo/icuwrap.h"
#include "kelmo/message.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/services.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/lib/routines.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::in_child;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;
using cobexec::testing::quiet_environment;
using cobexec::testing::read_file;
using cobexec::testing::RuntimeArgs;
using cobexec::testing::start_fresh;
using cobexec::testing::TempDir;

TEST(ExceptionInfo, EmptyStackAnswersNoInformation) {
  AExceptionExit();
  uint32_t code = 0;
  char *source = reinterpret_cast<char *>(1), *description = nullptr, *help = reinterpret_cast<char *>(1);
  void *data = reinterpret_cast<void *>(1);
  int64_t value = 5;
  int16_t short_value = 5;
  AGetExcepInfo(&code, &source, &description, &help, &data, &value, &short_value);
  EXPECT_EQ(code, 0x80042004u);
  EXPECT_STREQ(description, "No exception information available");
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(help, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(short_value, 0);
}

// Without an exception declarative the exception stops the run (exit 255)
// with its description, completed from the code where none was given.
TEST(ExceptionInfo, AnExceptionWithoutDeclarativeStopsWithItsDescription) {
  struct Case {
    const char *what;
    uint32_t code;
    const char *description;  // given, or null
    const char *message;      // the start of the error output
  };
  // The texts of 0x8004200C and of a system exception come from the
  // message library's exception table.
  char *runtime_text = nullptr;
  AformatError(static_cast<int>(0x8004200Cu), "ZAKCOBOL-NX Exception", &runtime_text);
  ASSERT_NE(runtime_text, nullptr);
  const std::string runtime_message = std::string(runtime_text) + "\n";
  const Case kCases[] = {
      {"the last runtime exception", 0x8004200Cu, nullptr, runtime_message.c_str()},
      {"the first code beyond them is a system exception", 0x8004200Du, nullptr, "System Exception\n"},
      {"a description given", 0x80042001u, "the widget broke", "the widget broke\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int status = in_child([&] {
      quiet_environment();
      RuntimeArgs args{"prog", "-e", dir.path() + "/err.txt"};
      start_fresh(args.argc(), args.argv());
      if (c.description) ASetObjException(c.code, "WIDGET", c.description, nullptr, nullptr, 0, 0);
      else ARaiseException(c.code);
      return 99;
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(read_file(dir.path() + "/err.txt").rfind(c.message, 0), 0u) << read_file(dir.path() + "/err.txt");
  }
}

// A program with exception condition `key` (109 unless given) enabled
// (value 8: the declarative entry at word 8 of the descriptor area) and 110
// not listed.
std::string condition_program(bool perform_stack, int key = 109) {
  return std::string("        .program CONDS\n        .version 80\n        .stackwords 4\n") +
         (perform_stack ? "        .convflags 0x0002\n" : "") +
         "        .except " + std::to_string(key) + ", 8\n"
         "        .data\nFLAG:   .space 1\n"
         "        .desc\n        .word 0\n        .word 0, 0, 0, 0, 0, 0, 0\n"
         "DECL:   .word 0\n        .word HANDLER\n        .word 2\n"
         "        .code\n        NOP\n        NOP\n        Fill1 FLAG, 'n'\n        .byte 226\n"
         "HANDLER: Fill1 FLAG, 'y'\n        .byte 226\n        .end\n";
}

TEST(ExceptionConditions, AnEnabledConditionPerformsItsDeclarative) {
  ObjectFiles files;
  Loaded l = load_path(files.write("conds.obj", assemble(condition_program(false))));
  ASSERT_EQ(l.result, 1) << l.error;
  Aset_pgm(l.rec);
  Ainterp_bind();
  EXPECT_EQ(AGetExceptionCondition(110), 0);
  EXPECT_EQ(AGetExceptionCondition(109), 8);

  APgmPC = Acseg_base + 2;
  unsigned char *const before = APgmPC;
  EXPECT_EQ(Araise_exception_condition(110), 0);
  EXPECT_EQ(APgmPC, before);

  ASSERT_EQ(Araise_exception_condition(109), 1);
  // The return address (segment 0, offset 2) is in return slot 2.
  ASSERT_NE(ApPTInfo->stack, nullptr);
  EXPECT_EQ(ApPTInfo->stack[2], 2u);
  Aexec_pcode();
  EXPECT_EQ(l.rec->dseg[0][0], 'y');
}

TEST(ExceptionConditions, WithThePerformStackTheReturnIsPushed) {
  ObjectFiles files;
  Loaded l = load_path(files.write("conds.obj", assemble(condition_program(true))));
  ASSERT_EQ(l.result, 1) << l.error;
  Aset_pgm(l.rec);
  Ainterp_bind();
  ASSERT_NE(ApCurThread, nullptr);
  ASSERT_NE(ApCurThread->perform_stack, nullptr);
  cobexec::testing::empty_perform_stack();
  unsigned char *const top = Arca.perfTop;
  APgmPC = Acseg_base + 2;
  ASSERT_EQ(Araise_exception_condition(109), 1);
  ASSERT_EQ(Arca.perfTop, top + kPerformEntrySize);
  EXPECT_EQ(Aperform_entry_return(top), 2u);
  EXPECT_EQ(Aperform_entry_end(top), 2);
  EXPECT_EQ(top[kPerformMarkAt], 3);
  Aexec_pcode();
  EXPECT_EQ(l.rec->dseg[0][0], 'y');
  Arca.perfTop = top;
}

// A DISPLAY-OF whose conversion fails (no converter for a wide result)
// raises condition 108: the declarative its table value names is performed,
// not word 108 of the descriptor area.
TEST(ExceptionConditions, AFailedDisplayOfPerformsTheDeclarativeOfItsCondition) {
  ObjectFiles files;
  const std::string object = files.write("conds.obj", assemble(condition_program(false, 108)));
  const int code = in_child([&] {
    Loaded l = load_path(object);
    if (l.result != 1) return 90;
    Aset_pgm(l.rec);
    Ainterp_bind();
    if (!AicuInit(0)) return 93;
    APgmPC = Acseg_base + 2;
    unsigned char wide[8] = {};
    unsigned char national[4] = {'A', 0, 'B', 0};
    ArgumentDescriptor a[2] = {};
    a[0].a_address = wide;
    a[0].a_size = sizeof wide;
    a[0].a_type = 27;  // a wide item: the conversion has no converter for it
    a[1].a_address = national;
    a[1].a_size = sizeof national;
    a[1].a_type = National;
    if (Ai_display_of("$DISPLAY-OF", 2, a, 1) != 0) return 94;
    // The return address (segment 0, offset 2) is in return slot 2.
    if (!ApPTInfo->stack || ApPTInfo->stack[2] != 2u) return 95;
    Aexec_pcode();
    return l.rec->dseg[0][0] == 'y' ? 0 : 96;
  });
  if (code == 93) GTEST_SKIP() << "ICU is not available";
  EXPECT_EQ(code, 0);
}

// An entry beyond the descriptor area is reported (run_abort; before
// start-up it returns at once) and neither jumps nor writes a slot.
TEST(ExceptionConditions, AnEntryBeyondTheDescriptorAreaIsNotPerformed) {
  ObjectFiles files;
  Loaded l = load_path(files.write("conds.obj", assemble(condition_program(false))));
  ASSERT_EQ(l.result, 1) << l.error;
  Aset_pgm(l.rec);
  Ainterp_bind();
  APgmPC = Acseg_base + 2;
  unsigned char *const before = APgmPC;
  ASetExceptionCondition(4000);
  EXPECT_EQ(APgmPC, before);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ApPTInfo->stack[k], 0u);
}

}  // namespace
