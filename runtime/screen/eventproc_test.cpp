// Event procedures of windows on assembled programs: the answers without a
// program or a paragraph, the binding a window keeps, the run of its
// paragraph and the removal of a stale one, and which thread's window a
// mouse activation may reach. Cases that need the screen manager run in a
// process of their own on a pseudo-terminal.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "runtime/internal/eventproc.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "runtime/internal/thread.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/control.h"
#include "kelmo/config.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running_fresh;
using cobexec::testing::ObjectFiles;

const char kDescription[] = "t-evproc|event procedure test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

bool start_terminal() { return cobexec::testing::start_screen_terminal(kDescription, "t-evproc"); }

// OUT: a mark; EVT: a 25-byte event-status item. Paragraph EP (entry word
// 1) marks 'p' and puts ACT into EVT's last byte.
std::string program(int action) {
  return std::string("        .program EVP\n        .stackwords 8\n        .eventstatus DEVT\n        .data\n") +
         "OUT:    .value \"_\"\nEVT:    .space 25\n        .desc\n        .word 0\nPEP:    .para EP, 1\n"
         "DEVT:   .descriptor type=10, size=25, at=EVT\n        .code\n        .byte 226\n"
         "EP:     Fill1 OUT, 'p'\n        Fill1 EVT + 24, " +
         std::to_string(action) + "\n        ParaEndNR 1\n        .end\n";
}

uint32_t floating_window(uint64_t style) {
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 2;
  p.row = p.column = -9999;
  p.lines = 300;
  p.columns = 1000;
  p.style = style;
  p.extra_size = 24;
  return static_cast<uint32_t>(w_canvas(CANVAS_CREATE, nullptr, &p));
}

TEST(EventProcedures, WithoutAProgramOrAParagraphNothingRuns) {
  ObjectFiles files;
  ProgramRecord *p = load_running_fresh(files, program(3));
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  APgmPC = p->cseg[0];
  WEVENT e{};
  e.type = 6;
  EventBinding b{};
  b.paragraph = 1;
  // No program-thread record: 6, whatever the binding says.
  ProgramThreadInfo *const record = ApPTInfo;
  ApPTInfo = nullptr;
  EXPECT_EQ(run_event_procedure(0, &e, &b), 6);
  ApPTInfo = record;
  b.paragraph = 0;
  EXPECT_EQ(run_event_procedure(0, &e, &b), 0);
  // A control's request for its error text runs no paragraph.
  e.type = kMsgWantErrorText;
  EXPECT_EQ(Actl_event_proc(&e), 0);
  EXPECT_EQ(Actl_event_proc(nullptr), 0);
  EXPECT_EQ(p->dseg[0][0], '_');
}

TEST(EventProcedures, AWindowRunsItsProcedureUntilItsProgramIsGone) {
  const int status = in_child([&] {
    ObjectFiles files;
    if (!start_terminal()) return 90;
    ProgramRecord *p = load_running_fresh(files, program(3));
    if (!p) return 91;
    Ainterp_bind();
    APgmPC = p->cseg[0];
    const uint32_t w = floating_window(0xC);
    if (!w) return 92;
    attach_event_procedure(w, 1);
    EventBinding b;
    if (!Aread_event_binding(w, &b)) return 93;
    // The binding names the paragraph, the program's locator and identity
    // (its record's first word) and this thread.
    if (b.paragraph != 1 || b.locator != p->locator || b.thread != AhCurThread) return 94;
    int64_t proc = 0;
    w_canvas(CANVAS_GET_EVENT_PROC, arg(w), &proc);
    if (!proc) return 95;
    WEVENT e{};
    e.type = 6;
    e.window = w;
    if (Acanvas_event_proc(&e) != 3 || p->dseg[0][0] != 'p') return 96;
    // The program's locator now names another program (as after a cancel
    // and a new load): the procedure is removed and nothing runs.
    p->dseg[0][0] = '_';
    b.identity ^= 1;
    CANVAS_EXTRA x = {&b, 0, static_cast<int16_t>(sizeof b)};
    w_canvas(CANVAS_SET_EXTRA_DATA, arg(w), &x);
    if (Acanvas_event_proc(&e) != 0 || p->dseg[0][0] != '_') return 97;
    if (!Aread_event_binding(w, &b) || b.paragraph != 0) return 98;
    w_canvas(CANVAS_GET_EVENT_PROC, arg(w), &proc);
    if (proc) return 99;
    // Paragraph 0 removes a procedure; other handles are ignored.
    attach_event_procedure(w, 1);
    attach_event_procedure(w, 0);
    w_canvas(CANVAS_GET_EVENT_PROC, arg(w), &proc);
    if (proc) return 100;
    attach_event_procedure(12345, 1);
    w_exit(0);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(EventProcedures, AnotherThreadsWindowIsActivatedOnlyWhileItsThreadWaitsForIt) {
  const int status = in_child([&] {
    ObjectFiles files;
    if (!start_terminal()) return 90;
    ProgramRecord *p = load_running_fresh(files, program(0) + "");
    if (!p) return 91;
    Ainterp_bind();
    ThreadRecord *const me = ApCurThread;
    const AHandle mine = AhCurThread;
    const uint32_t plain = floating_window(0xC), own = floating_window(0xC | 0x10000);
    // One user thread: every window may be activated.
    if (AtestWindowActivation(static_cast<int>(own)) != 1) return 92;
    const AHandle other = Astart_thread(0);
    ThreadRecord *const t = Athread_of(other);
    if (!t) return 93;
    if (!me->window_context) me->window_context = w_context(100, 0, nullptr);
    if (!t->window_context) t->window_context = w_context(100, 0, nullptr);
    w_context(CONTEXT_USE, t->window_context, nullptr);
    const uint32_t theirs = floating_window(0xC | 0x10000);
    w_context(CONTEXT_USE, me->window_context, nullptr);
    w_canvas(CANVAS_SET_CONTROLLER, arg(own), nullptr);
    struct Case {
      uint32_t window;
      unsigned char wait_state;
      bool waits_for_it;
      int want;
    };
    const Case kCases[] = {
        {plain, kWaitNone, false, 1},          // not a window of one thread
        {own, kWaitNone, false, 1},            // this thread's own window
        {theirs, kWaitNone, false, 0},         // the other thread does not wait
        {theirs, kWaitSuspended, false, 0},    // it waits for another window
        {theirs, kWaitSuspended, true, 1},     // it waits for this one
        {theirs, kWaitAccept, true, 0},        // it waits for input, not its window
    };
    int n = 100;
    for (const Case &c : kCases) {
      ++n;
      // The other thread's accept state, as its ACCEPT left it.
      ApCurThread = t;
      AhCurThread = other;
      Acurrent_accept_state()->active_at_start = c.waits_for_it ? c.window : plain;
      ApCurThread = me;
      AhCurThread = mine;
      t->wait_state = c.wait_state;
      if (AtestWindowActivation(static_cast<int>(c.window)) != c.want) return n;
    }
    t->wait_state = kWaitNone;
    w_exit(0);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(EventProcedures, AnEntryFieldsErrorTextIsTheRuntimeRangeText) {
  const int status = in_child([&] {
    if (!start_terminal()) return 90;
    auto make = [](int kind) {
      CONTROL_INFO info;
      memset(&info, 0, sizeof info);
      info.version = 1;
      info.kind = static_cast<int16_t>(kind);
      info.line = 300;
      info.column = 500;
      info.height = 100;
      info.width = 1000;
      return static_cast<uint32_t>(w_control(CONTROL_CREATE, 0, &info));
    };
    const uint32_t entry = make(CTL_ENTRY_FIELD), button = make(CTL_PUSH_BUTTON);
    if (!entry || !button) return 91;
    // The range text is one of the runtime's own variables, which a test
    // run alone has not defined yet.
    Adefine_runtime_variables();
    const char *const text = ACGetValueRaw("TEXT_031", 0);
    if (!text || !*text) return 92;
    struct Case {
      uint32_t control;
      int16_t kind;
      bool answered;
    };
    const Case kCases[] = {
        {entry, 1, true},    // an entry field's range message
        {entry, 0, false},   // another kind of text
        {button, 1, false},  // not an entry field
        {0, 1, false},       // no control
    };
    int n = 100;
    for (const Case &c : kCases) {
      ++n;
      WEVENT e{};
      e.type = kMsgWantErrorText;
      e.control = c.control;
      e.data1 = c.kind;
      e.data2 = 77;
      if (Actl_event_proc(&e) != 0) return n;
      const char *got = reinterpret_cast<const char *>(static_cast<uintptr_t>(e.data2));
      if (c.answered ? got != text || e.data1 != static_cast<int16_t>(strlen(text))
                     : got != nullptr || e.data1 != 0)
        return n + 50;
    }
    w_exit(0);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
