// The hook table, the signal-handler table, the deferred interrupt routines
// and the pass-through calls.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "support/stdlib/internal/run_alone.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"

namespace {

void *word(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// The names the runtime registers: every hook but the 13 display-side ones.
std::vector<std::string> runtime_names() {
  std::vector<std::string> names;
#define AUI_HOOK(name, kind) \
  if (strcmp(#kind, "DISP") != 0) names.push_back(#name);
#include "zakterm/hooks.def"
#undef AUI_HOOK
  return names;
}

TEST(HookTable, AfterTheRuntimesNamesTheFirstUnsetHookIsTheDisplaySide) {
  RUN_ALONE();
  EXPECT_STREQ(static_cast<const char *>(AUIRegisterProcedure(nullptr, nullptr)), "Athin_exit");
  const std::vector<std::string> names = runtime_names();
  ASSERT_EQ(names.size(), 78u);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(AUIRegisterProcedure(names[i].c_str(), word(100 + static_cast<int>(i))), nullptr);
  EXPECT_STREQ(static_cast<const char *>(AUIRegisterProcedure(nullptr, nullptr)),
               "Athindisp_cache_get_name");
  // Each hook variable holds what was registered under its name.
  EXPECT_EQ(Athin_exitFunc, word(100));
  EXPECT_EQ(IsHandleDestructionPendingFunc, word(176));
  EXPECT_EQ(call_error_proceduresFunc, word(177));
  EXPECT_EQ(Athindisp_cache_get_nameFunc, nullptr);
}

TEST(HookTable, NamesAreExactAndARegistrationReturnsThePreviousRoutine) {
  RUN_ALONE();
  EXPECT_EQ(AUIRegisterProcedure("Athin_Exit", word(1)), nullptr);
  EXPECT_EQ(AUIRegisterProcedure("Athin_exi", word(1)), nullptr);
  EXPECT_EQ(AUIRegisterProcedure("nothing", word(1)), nullptr);
  EXPECT_EQ(Athin_exitFunc, nullptr);
  EXPECT_EQ(AUIRegisterProcedure("Athindisp_leave", word(5)), nullptr);
  EXPECT_EQ(AUIRegisterProcedure("Athindisp_leave", word(6)), word(5));
  EXPECT_EQ(Athindisp_leaveFunc, word(6));
}

TEST(HookTable, AllHooksSetLeaveNoNameToReport) {
  RUN_ALONE();
  const char *name;
  int n = 0;
  while ((name = static_cast<const char *>(AUIRegisterProcedure(nullptr, nullptr))) != nullptr) {
    AUIRegisterProcedure(name, word(1));
    ASSERT_LE(++n, AUI_HOOK_COUNT);
  }
  EXPECT_EQ(n, AUI_HOOK_COUNT);
  EXPECT_EQ(call_error_proceduresFunc, word(1));
}

// ---- Signals ----

struct SignalCall {
  int index;
  void *handler;
};
std::vector<SignalCall> g_signal_calls;
void *thin_signal(int index, void *handler) {
  g_signal_calls.push_back({index, handler});
  return nullptr;
}

TEST(ScreenSignals, OperationWordsAndStoredHandlers) {
  RUN_ALONE();
  void *const quit = word(0x1000);
  EXPECT_EQ(w_signal(0, quit), nullptr);
  EXPECT_EQ(Wsignals[0], quit);
  Wsig_active[0] = 1;
  // 4 only answers: the active byte stays.
  EXPECT_EQ(w_signal(0, W_SIGNAL_PEEK), quit);
  EXPECT_EQ(Wsig_active[0], 1);
  // 2 clears the active byte and answers, keeping the handler.
  EXPECT_EQ(w_signal(0, W_SIGNAL_CLEAR), quit);
  EXPECT_EQ(Wsig_active[0], 0);
  EXPECT_EQ(Wsignals[0], quit);
  // 3 passes the stored one on again.
  EXPECT_EQ(w_signal(0, W_SIGNAL_RESEND), quit);
  EXPECT_EQ(Wsignals[0], quit);
  // A new handler replaces it; the result is the one before.
  EXPECT_EQ(w_signal(0, word(0x2000)), quit);
  EXPECT_EQ(w_signal(2, quit), nullptr);
  EXPECT_EQ(Wsignals[0], word(0x2000));
  EXPECT_EQ(Wsignals[2], quit);
  EXPECT_EQ(w_signal(3, quit), nullptr);
  EXPECT_EQ(w_signal(-1, quit), nullptr);
}

TEST(ScreenSignals, ApplicationHostPassesTheHandlerToTheThinClient) {
  RUN_ALONE();
  AUIRegisterProcedure("Athinapp_w_signal", reinterpret_cast<void *>(thin_signal));
  *Aui_w_application_host() = 1;
  void *const quit = word(0x1000);
  w_signal(1, quit);
  w_signal(1, W_SIGNAL_RESEND);
  EXPECT_EQ(w_signal(1, W_SIGNAL_PEEK), quit);
  w_signal(1, W_SIGNAL_CLEAR);
  ASSERT_EQ(g_signal_calls.size(), 2u);
  EXPECT_EQ(g_signal_calls[0].index, 1);
  EXPECT_EQ(g_signal_calls[0].handler, quit);
  EXPECT_EQ(g_signal_calls[1].handler, quit);
}

// ---- Deferred interrupt routines ----

std::vector<std::string> g_runs;
void first_routine(int level) { g_runs.push_back("first@" + std::to_string(level)); }
void second_routine(int level) { g_runs.push_back("second@" + std::to_string(level)); }
void third_routine(int level) { g_runs.push_back("third@" + std::to_string(level)); }
// Runs the queue again from inside a routine.
void nesting_routine(int level) {
  g_runs.push_back("nesting@" + std::to_string(level));
  Wdo_interrupt(5, 0);
}

TEST(Interrupts, TwoSlotsAndTheirRemoval) {
  EXPECT_EQ(Winterrupt, 0);
  EXPECT_EQ(w_set_interrupt(first_routine, 0, 1, 0), 1);
  EXPECT_EQ(Winterrupt, 1);
  EXPECT_EQ(w_set_interrupt(second_routine, 0, 2, 0), 1);
  EXPECT_EQ(w_set_interrupt(third_routine, 0, 0, 0), 0);  // no third slot
  EXPECT_EQ(w_set_interrupt(first_routine, 1, 0, 0), 1);
  EXPECT_EQ(Winterrupt, 1);  // the second is still there
  EXPECT_EQ(w_set_interrupt(first_routine, 1, 0, 0), 0);
  EXPECT_EQ(w_set_interrupt(second_routine, 1, 0, 0), 1);
  EXPECT_EQ(Winterrupt, 0);
}

TEST(Interrupts, DueRoutinesRunOnceAndTheOthersStay) {
  g_runs.clear();
  w_set_interrupt(first_routine, 0, 1, 0);
  w_set_interrupt(second_routine, 0, 3, 1);
  Wdo_interrupt(0, 0);
  EXPECT_TRUE(g_runs.empty());
  EXPECT_EQ(Winterrupt, 1);
  Wdo_interrupt(1, 0);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"first@1"}));
  EXPECT_EQ(Winterrupt, 1);
  // An urgent call reaches an urgent routine whatever its level.
  Wdo_interrupt(0, 1);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"first@1", "second@0"}));
  EXPECT_EQ(Winterrupt, 0);
  Wdo_interrupt(9, 1);
  EXPECT_EQ(g_runs.size(), 2u);
}

TEST(Interrupts, NestedCallWorksOnTheCopyAlreadyTaken) {
  RUN_ALONE();
  w_set_interrupt(nesting_routine, 0, 0, 0);
  w_set_interrupt(second_routine, 0, 4, 0);
  // The outer call is not deep enough for the second; the nested one runs
  // it from the copy, so it runs once and does not come back.
  Wdo_interrupt(0, 0);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"nesting@0", "second@5"}));
  EXPECT_EQ(Winterrupt, 0);
  Wdo_interrupt(9, 1);
  EXPECT_EQ(g_runs.size(), 2u);
}

void installing_routine(int) { w_set_interrupt(third_routine, 0, 0, 0); }

TEST(Interrupts, RoutineInstalledWhileRunningIsKept) {
  RUN_ALONE();
  w_set_interrupt(installing_routine, 0, 0, 0);
  w_set_interrupt(second_routine, 0, 4, 0);
  Wdo_interrupt(0, 0);
  EXPECT_EQ(Winterrupt, 1);
  Wdo_interrupt(9, 0);
  EXPECT_EQ(g_runs, (std::vector<std::string>{"third@9", "second@9"}));
}

void removing_routine(int) { w_set_interrupt(second_routine, 1, 0, 0); }

TEST(Interrupts, RoutineRemovedWhileTheOthersRunDoesNotComeBack) {
  RUN_ALONE();
  w_set_interrupt(removing_routine, 0, 0, 0);
  w_set_interrupt(second_routine, 0, 4, 0);
  Wdo_interrupt(0, 0);
  EXPECT_EQ(Winterrupt, 0);
  Wdo_interrupt(9, 1);
  EXPECT_TRUE(g_runs.empty());
}

// ---- Pass-through calls ----

TEST(PassThrough, AllowedCobolRoutineAndFieldClass) {
  EXPECT_EQ(w_is_allowed(), 1);
  void **slot = w_register_cobol_func(word(42));
  EXPECT_EQ(*slot, word(42));
  EXPECT_EQ(w_register_cobol_func(word(43)), slot);
  EXPECT_EQ(*slot, word(43));

  const int field_class = Wregister_Wfield_class();
  EXPECT_GT(field_class, 0);
  EXPECT_EQ(Wregister_Wfield_class(), field_class);
  // The class frees the buffers a field holds.
  AHandle h = HBUILDV(field_class, 0, nullptr, __FILE__, __LINE__, "field", nullptr);
  ASSERT_NE(h, 0u);
  WField *f = static_cast<WField *>(H_get(h, field_class));
  ASSERT_NE(f, nullptr);
  f->text = static_cast<char *>(Amalloc(10, 0, __FILE__, __LINE__, "text", nullptr));
  f->buffers[35] = Amalloc(10, 0, __FILE__, __LINE__, "buffer", nullptr);
  H_FREE(h, __FILE__, __LINE__, nullptr);  // the leak check sees what is left
}

TEST(PassThrough, CommandLineOnTheStandardStreamsBeforeTheTerminal) {
  RUN_ALONE();
  testing::internal::CaptureStdout();
  w_cmd_out("first", 0);
  w_cmd_out(" line", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first line\n");

  char path[] = "/tmp/cmdinXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "typed text\nmore\n", 16), 16);
  close(fd);
  ASSERT_NE(freopen(path, "r", stdin), nullptr);
  w_set_interrupt(first_routine, 0, 1, 1);
  char buffer[32];
  EXPECT_STREQ(w_cmd_in(buffer, sizeof buffer), "typed text");
  EXPECT_EQ(g_runs, (std::vector<std::string>{"first@1"}));  // due at the read
  EXPECT_STREQ(w_cmd_in(buffer, sizeof buffer), "more");
  EXPECT_EQ(w_cmd_in(buffer, sizeof buffer), nullptr);
  unlink(path);
}

}  // namespace

#ifndef NDEBUG
namespace {
TEST(ScreenSignalsDeathTest, MissingThinClientHookIsCaughtInCheckedBuilds) {
  // The hooks are called without a test on an application host; a missing
  // one is the runtime's registration fault, caught here before it jumps
  // through null.
  EXPECT_DEATH(
      {
        *Aui_w_application_host() = 1;
        w_signal(0, reinterpret_cast<void *>(1));
      },
      "Athinapp_ hook not registered");
}
}  // namespace
#endif
