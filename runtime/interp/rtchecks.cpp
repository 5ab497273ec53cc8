// Run-time checks and thread yields: where the interpreter's reports go (the
// error output and the error procedures, or the debugger), the yield into
// the thread dispatcher, the three switch periods and their counting.
#include "runtime/internal/rtchecks.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "runtime/convert/numerr.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

uint16_t Adisplay_switch_period = 10;
uint16_t Aio_switch_period = 10;
// The thread whose blocking wait keeps the others from running (0 none).
AHandle AblockingThread = 0;

namespace {


const char *program_position() { return ApPTInfo && Apgm ? format_pc(ApPTInfo, Apgm) : "000000"; }
const char *program_name() {
  if (!Apgm) return "";
  return Apgm->filename ? Apgm->filename : Apgm->name;
}
bool takes_messages() { return Adebugger_takes_messages(); }
void num_err_to_debugger(int number, const char *text) {
  Adebugger_report(number, text, 2, 'w', 1);
}

// The non-numeric data report reaches the running program and the debugger
// through these from the start.
struct InstallNumErrHooks {
  InstallNumErrHooks() {
    const cobexec::NumErrHooks hooks = {program_position, program_name, takes_messages,
                                        num_err_to_debugger, nullptr};
    cobexec::set_num_err_hooks(&hooks);
  }
} g_install_num_err_hooks;

}  // namespace

bool Adebugger_takes_messages(void) { return A_debug && !(Apgm && Apgm->no_debug_stop); }

void Adebugger_report(int number, const char *default_text, int kind, char, int value) {
  AdbgSetStopMessage(kind, value, number, default_text, nullptr);
}

void AYield(int kind, void (*resume)(void *), void *argument) {
  A_may_interrupt = 0;
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  if (kind == 1) AblockingThread = AhCurThread;
  t->wait_state = static_cast<unsigned char>(kind);
  t->resume = resume;
  t->resume_argument = argument;
  // Without the dispatcher's frame (no run in progress) there is nothing to
  // switch to: the caller goes on.
  if (!Asetjmp_find(kThreadSwitchFrame)) return;
  Alongjmp(kThreadSwitchFrame, 1);
}

void *ASetSwitchPeriods(const char *name, AHandle value, long number, int) {
  if (!name) return nullptr;
  const bool set = value != 0;
  const auto period = [&](uint16_t fallback) {
    return set ? static_cast<uint16_t>(number) : fallback;
  };
  if (strcmp(name, "SWITCH_PERIOD") == 0) Aswitch_period = period(100);
  else if (strcmp(name, "DISPLAY_SWITCH_PERIOD") == 0) Adisplay_switch_period = period(10);
  else if (strcmp(name, "IO_SWITCH_PERIOD") == 0) Aio_switch_period = period(10);
  return nullptr;
}

void Acount_display_switch(void) {
  if (AThreadCount > 1 && ++ADispSwitchCount >= Adisplay_switch_period) AYield(0, nullptr, nullptr);
}

void Acount_io_switch(void) {
  if (AThreadCount > 1 && ++AIOSwitchCount >= Aio_switch_period) AYield(0, nullptr, nullptr);
}

extern "C" void AillegalDeclStatement(void) {
  static const char *const kText = "Illegal statement in current declarative";
  if (Adebugger_takes_messages()) {
    Adebugger_report(1436, kText, 1, 'e', 3);
    return;
  }
  eputs(message_get(1436, 0, kText));
  eputs("\n");
}

// STOP literal: the debugger takes over with the literal.
extern "C" int debugger(OperandRecord *literal);
extern "C" int stop_literal(int operand) {
  A_load_op(static_cast<uint32_t>(operand));
  A_debug = debugger(&opA);
  return A_debug;
}
