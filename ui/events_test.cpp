// The event stack: admission, the ending of an ACCEPT, order and removal,
// names and termination codes.
#include <gtest/gtest.h>

#include <string.h>

#include "ui/internal/context.h"
#include "ui/internal/debugview.h"
#include "ui/internal/events.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *Aui_WpContext();
    memset(&context_, 0, sizeof context_);
    *Aui_WpContext() = &context_;
    WremoveEvents(W_EVENT_STACK_SIZE);
    Wreset_event_lists();
  }
  void TearDown() override {
    WdebugActive = 0;
    *Aui_w_activate_ok() = nullptr;
    Wreset_event_lists();
    WremoveEvents(W_EVENT_STACK_SIZE);
    *Aui_WpContext() = saved_;
  }
  static WEVENT event(int type, unsigned control = 0, int data = 0, unsigned window = 7) {
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = static_cast<int16_t>(type);
    e.window = window;
    e.control = control;
    e.data1 = static_cast<int16_t>(data);
    return e;
  }
  WCONTEXT context_;
  WCONTEXT *saved_ = nullptr;
};

TEST_F(Events, AFifthEventIsRefused) {
  for (int i = 0; i < 4; ++i) {
    const WEVENT e = event(1, 0, i);
    EXPECT_EQ(Wevent(&e), 1);
  }
  const WEVENT e = event(1, 0, 4);
  int action = 0;
  EXPECT_EQ(Wevent_with_action(&e, &action), 0);
  EXPECT_EQ(action, 3);
  EXPECT_EQ(WcountPendingEvents(), 4);
}

TEST_F(Events, AdmissionRefusals) {
  const WEVENT no_window = event(1, 0, 0, 0);
  int action = 0;
  EXPECT_EQ(Wevent_with_action(&no_window, &action), 0);
  EXPECT_EQ(action, 3);
  w_ignore_events(1);
  const WEVENT e = event(1);
  action = 0;
  EXPECT_EQ(Wevent_with_action(&e, &action), 0);
  EXPECT_EQ(action, 3);
  w_ignore_events(0);
  w_ignore_events(0);  // never below 0
  action = 0;
  EXPECT_EQ(Wevent_with_action(&e, &action), 1);
  EXPECT_EQ(action, 0);
  EXPECT_EQ(WcountPendingEvents(), 1);
}

TEST_F(Events, OnlyTheNewestGotoOrChangeOfAControlStays) {
  for (int type : {3, 4100}) {
    SCOPED_TRACE(type);
    WremoveEvents(4);
    const WEVENT old_one = event(type, 5, 1), other = event(type, 6, 2), new_one = event(type, 5, 3);
    Wevent(&old_one);
    Wevent(&other);
    Wevent(&new_one);
    ASSERT_EQ(WcountPendingEvents(), 2);
    WEVENT got;
    ASSERT_EQ(Weventinfo(&got), 1);
    EXPECT_EQ(got.data1, 2);
    ASSERT_EQ(Weventinfo(&got), 1);
    EXPECT_EQ(got.data1, 3);
    EXPECT_EQ(Weventinfo(&got), 0);
  }
}

TEST_F(Events, WhichEventsEndTheAccept) {
  struct Case {
    int type;
    bool events_end;
    int result;
    int queued;
  };
  const Case kCases[] = {
      {1, false, 1, 1},     {8, false, 1, 1},     {4099, false, 1, 1}, {4114, false, 1, 1},
      {4, false, 0, 0},     {16385, false, 0, 0}, {16385, true, 1, 1}, {4110, false, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    WremoveEvents(4);
    context_.flags3 = c.events_end ? kContextEventsEnd : 0;
    const WEVENT e = event(c.type);
    EXPECT_EQ(Wevent(&e), c.result);
    EXPECT_EQ(WcountPendingEvents(), c.queued);
  }
}

TEST_F(Events, OrderRemovalAndTheBypass) {
  const WEVENT a = event(1, 0, 1), b = event(2, 0, 2), c = event(5, 0, 3);
  Wevent(&a);
  Wevent(&b);
  Winsert_event(&c);
  WEVENT got;
  Weventinfo(&got);
  EXPECT_EQ(got.data1, 3);
  WtrashEvent();
  EXPECT_EQ(WcountPendingEvents(), 1);
  Wevent(&a);
  WremoveEvents(10);
  EXPECT_EQ(WcountPendingEvents(), 0);
  EXPECT_EQ(Wpending_event(), 0);
  WremoveEvents(-1);
  const WEVENT act = event(6, 0, 0, 9);
  Wevent(&a);
  int forced = 8;  // window 9 is no canvas: only a forced activation is queued
  Wevent_with_action(&act, &forced);
  Wevent(&b);
  WclearActivateEvent(9);
  EXPECT_EQ(WcountPendingEvents(), 2);
  WremoveEvents(1);
  EXPECT_EQ(WcountPendingEvents(), 1);
  // With the bypass flag the event ends the ACCEPT but is not stored.
  WremoveEvents(4);
  context_.flags3 = kContextBypass;
  EXPECT_EQ(Wevent(&a), 1);
  EXPECT_EQ(WcountPendingEvents(), 0);
}

TEST_F(Events, NamesAndTerminationCodes) {
  EXPECT_STREQ(w_event_name(1), "Cmd-Close");
  EXPECT_STREQ(w_event_name(4109), "Ntf-Pl-Next-Wheel");
  EXPECT_STREQ(w_event_name(16441), "Msg-Tv-EndEditLabel");
  EXPECT_EQ(w_event_name(0), nullptr);
  EXPECT_EQ(w_event_name(9), nullptr);
  WEVENT e = event(3, 5);
  *Aui_w_exception() = 0;
  *Aui_w_travel_key() = 0;
  EXPECT_EQ(Wevent_termcode(&e), -102);
  EXPECT_EQ(*Aui_w_exception(), 1);
  EXPECT_EQ(*Aui_w_travel_key(), 34);
}

TEST_F(Events, WhileTheDebuggerRunsEventsArePutOff) {
  WdebugActive = 1;
  const WEVENT a = event(1, 0, 1), b = event(2, 0, 2), c = event(5, 0, 3);
  EXPECT_EQ(Wevent(&a), 0);
  EXPECT_EQ(Wevent(&b), 0);
  EXPECT_EQ(Winsert_event(&c), 0);  // at the front of the put-off events
  EXPECT_EQ(WcountPendingEvents(), 0);
  EXPECT_EQ(WcountDeferredEvents(), 3);
  EXPECT_EQ(Wpending_event(), 0);  // not while the debugger runs
  WdebugActive = 0;
  WEVENT got;
  for (int want : {3, 1, 2}) {
    SCOPED_TRACE(want);
    ASSERT_EQ(Wpending_event(), 1);
    ASSERT_EQ(Weventinfo(&got), 1);
    EXPECT_EQ(got.data1, want);
  }
  EXPECT_EQ(Wpending_event(), 0);
  // Four are kept; a fifth is dropped. Clearing a window drops its own.
  WdebugActive = 1;
  for (int i = 0; i < 5; ++i) {
    const WEVENT e = event(1, 0, i, i % 2 ? 8 : 7);
    Wevent(&e);
  }
  EXPECT_EQ(WcountDeferredEvents(), 4);
  Wclear_pending_event(7);
  EXPECT_EQ(WcountDeferredEvents(), 4);  // not while the debugger runs
  WdebugActive = 0;
  Wclear_pending_event(7);
  EXPECT_EQ(WcountDeferredEvents(), 2);
}

TEST_F(Events, AWaitingActivationPutsOffAllButMessages) {
  const WEVENT act = event(6, 0, 0, 9);
  int forced = 8;
  Wevent_with_action(&act, &forced);
  const WEVENT close = event(1), scroll = event(16385);
  int action = 0;
  EXPECT_EQ(Wevent_with_action(&close, &action), 0);
  EXPECT_EQ(action, 0);
  EXPECT_EQ(WcountDeferredEvents(), 1);
  context_.flags3 = kContextEventsEnd;
  EXPECT_EQ(Wevent(&scroll), 1);  // messages are not put off
  EXPECT_EQ(WcountPendingEvents(), 2);
  // With the bypass flag nothing is put off.
  WremoveEvents(1);
  context_.flags3 = kContextBypass;
  EXPECT_EQ(Wevent(&close), 1);
  EXPECT_EQ(WcountDeferredEvents(), 1);
}

TEST_F(Events, AnActivationNeedsAWindow) {
  // Window 7 is no canvas.
  const WEVENT act = event(6);
  int action = 0;
  EXPECT_EQ(Wevent_with_action(&act, &action), 0);
  EXPECT_EQ(action, 3);
  EXPECT_EQ(WcountPendingEvents(), 0);
}

TEST_F(Events, NetworkEventsAreKeptSixteenAtATime) {
  // Forced, so that the full stack does not refuse them.
  for (int i = 0; i < 17; ++i) {
    WEVENT e = event(4113);
    e.net_data = 1;
    e.data2 = 100 + i;
    int forced = 8;
    Wevent_with_action(&e, &forced);
  }
  int records = 0;
  struct Record {
    WEVENT event;
    Record *next;
  };
  for (const Record *r = static_cast<const Record *>(w_GetNoWindowEvents()); r; r = r->next) ++records;
  EXPECT_EQ(records, 16);
  // The seventeenth took the place of the first.
  EXPECT_EQ(w_GetEventData(100), nullptr);
  const WEVENT *got = w_GetEventData(116);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->data2, 116);
  EXPECT_EQ(w_GetEventData(116), nullptr);  // marked unused
  ASSERT_NE(w_GetEventData(105), nullptr);
  // A record not in use takes the next event.
  WEVENT e = event(4113);
  e.net_data = 1;
  e.data2 = 200;
  int forced = 8;
  Wevent_with_action(&e, &forced);
  ASSERT_NE(w_GetEventData(200), nullptr);
  EXPECT_NE(w_GetEventData(101), nullptr);  // not overwritten
  const WEVENT plain = event(4113);
  int action = 8;
  Wevent_with_action(&plain, &action);
  EXPECT_EQ(w_GetEventData(0), nullptr);  // no network data, not kept
}

// The runtime's answer to a request for an error text, as the screen
// manager's hook: it notes the control in progress and leaves a text.
AHandle g_seen_in_progress = 0;
const char kRangeText[] = "between %ld and %ld";
int answer_error_text(WEVENT *e) {
  g_seen_in_progress = Wcontrol_in_progress;
  e->data2 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(kRangeText));
  e->data1 = static_cast<int16_t>(sizeof kRangeText - 1);
  return 0;
}

TEST_F(Events, AnErrorTextRequestWithoutAProcedureGoesToTheRuntimesHook) {
  UI_PROC *const hook = Aui_w_error_text();
  const UI_PROC kept = *hook;
  *hook = reinterpret_cast<UI_PROC>(answer_error_text);
  // Control 55 is no control: it has no procedure of its own.
  WEVENT e = event(16418, 55, 1);
  g_seen_in_progress = 0;
  EXPECT_EQ(Wevent_answered(&e), 0);
  // The control is the one in progress while the answer runs, and only then.
  EXPECT_EQ(g_seen_in_progress, 55u);
  EXPECT_EQ(Wcontrol_in_progress, 0u);
  EXPECT_EQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(e.data2)), kRangeText);
  EXPECT_EQ(e.data1, static_cast<int16_t>(sizeof kRangeText - 1));
  EXPECT_EQ(WcountPendingEvents(), 0);  // a message that does not end the ACCEPT
  // Other events do not reach the hook.
  g_seen_in_progress = 0;
  const WEVENT other = event(16391, 55);
  Wevent(&other);
  EXPECT_EQ(g_seen_in_progress, 0u);
  *hook = kept;
}

}  // namespace
