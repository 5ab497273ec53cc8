// Tests of the non-numeric data report.
#include "runtime/convert/numerr.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <string>

#include "kelmo/config.h"
#include "runtime/convert/testutil.h"
#include "runtime/internal/neighbours.h"

namespace {

using namespace cobexec::testing;

// The hooks below record their text here; both strings are cleared before each case, so an empty
// one afterwards means that its hook was not called or passed no text.
std::string g_fatal, g_debugger;
bool g_debugging = false;
const char *position() { return "00012A"; }
const char *name() { return "PAYROLL"; }
bool debugging() { return g_debugging; }
void debugger_message(int number, const char *text) {
  g_debugger = std::to_string(number) + " " + text;
}
// Returns instead of ending the run, so Anum_err goes on to its MAKE_ZERO step and the operand can
// be checked after a fatal report too.
void fatal(const char *text) { g_fatal = text; }

const cobexec::NumErrHooks kHooks = {position, name, debugging, debugger_message, fatal};

// The operand points into bytes, so the string must outlive it and keep its buffer.
OperandRecord bad_operand(std::string &bytes) { return item(bytes, OP_NSU, 2); }

TEST(NonNumericData, ReportFollowsWarnings) {
  start_convert();
  // The runtime's own hooks are put back at the end.
  const cobexec::NumErrHooks found = cobexec::set_num_err_hooks(&kHooks);
  struct Case {
    int warnings;
    bool debugging;
    const char *printed, *debugger, *fatal;
  };
  // The debugger is asked only at WARNINGS 2: {1, true} still prints message 830, and {2, false}
  // falls through to the same message.
  const Case kCases[] = {
      {1, false, "Non-numeric data in numeric field at 00012A in PAYROLL\n", "", ""},
      {1, true, "Non-numeric data in numeric field at 00012A in PAYROLL\n", "", ""},
      {2, false, "Non-numeric data in numeric field at 00012A in PAYROLL\n", "", ""},
      {2, true, "", "829 Non-numeric data in numeric field", ""},
      {0, true, "", "", ""},
      {3, false, "", "", "Non-numeric data in numeric field"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.warnings);
    ACSetValueTinyint("WARNINGS", 0, static_cast<short>(k.warnings));
    g_debugging = k.debugging;
    g_fatal.clear();
    g_debugger.clear();
    CapturedErrors errors;
    std::string b = "1x";
    OperandRecord op = bad_operand(b);
    Anum_err(&op);
    EXPECT_EQ(errors.str(), k.printed);
    EXPECT_EQ(g_debugger, k.debugger);
    EXPECT_EQ(g_fatal, k.fatal);
    // Holds in every row, even with WARNINGS 0, because the replacement comes after the report and
    // does not depend on it.
    EXPECT_EQ(op.type, OP_NCS);  // MAKE_ZERO: the zero constant
    EXPECT_EQ(op.address, nullptr);
  }
  cobexec::set_num_err_hooks(&found);
}

TEST(NonNumericData, WithoutMakeZeroTheOperandStays) {
  start_convert();
  ACSetValueTinyint("WARNINGS", 0, 0);
  ACSetValueBool("MAKE_ZERO", 0, 0);
  std::string b = "1x";
  OperandRecord op = bad_operand(b);
  Anum_err(&op);
  EXPECT_EQ(op.type, OP_NSU);
  EXPECT_EQ(op.address, reinterpret_cast<unsigned char *>(b.data()));
}

TEST(NonNumericData, FatalWithoutHooksEndsTheRun) {
  // The statement runs in a child process, so neither the exit nor the changed
  // Aruntime_initialized reaches the other tests; the text is matched against its error output.
  EXPECT_EXIT(
      {
        start_convert();
        Aruntime_initialized = 1;
        ACSetValueTinyint("WARNINGS", 0, 3);
        std::string b = "1x";
        OperandRecord op = bad_operand(b);
        Anum_err(&op);
      },
      testing::ExitedWithCode(255), "Non-numeric data in numeric field");
}

TEST(NonNumericData, FatalBeforeTheRuntimeIsUpGoesOnWithZero) {
  RUN_ALONE();
  start_convert();
  ACSetValueTinyint("WARNINGS", 0, 3);
  std::string b = "1x";
  OperandRecord op = bad_operand(b);
  Anum_err(&op);
  // With the runtime not up, call_error_procedures_2551 returns, and the operand is then replaced
  // by Azero, whose address is null.
  EXPECT_EQ(op.address, nullptr);
}

}  // namespace
