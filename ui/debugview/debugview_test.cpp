// The debugger's view bracket: the program's first queued event put aside
// and queued again, the flags, and the focus and selection of the program's
// control given back, against a small control layer that records the calls.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "ui/internal/context.h"
#include "ui/internal/debugview.h"
#include "ui/internal/events.h"
#include "zakterm/debugview.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

namespace {

// One call into the control layer: operation, handle, and for the property
// and enable operations the code and number of the record.
struct Call {
  int operation;
  AHandle control;
  int32_t code;
  int64_t number;
  bool operator==(const Call &o) const {
    return operation == o.operation && control == o.control && code == o.code && number == o.number;
  }
};

void PrintTo(const Call &c, std::ostream *os) {
  *os << "{" << c.operation << ", " << c.control << ", " << c.code << ", " << c.number << "}";
}

// The controls of the program: one with the focus, maybe one whose event
// procedure runs.
struct Controls {
  AHandle focused = 0;
  int focused_kind = 0;
  AHandle running = 0;
  int running_kind = 0;
  int64_t property = 0;   // what CONTROL_GET_PROP answers
  bool property_ok = true;
  int set_focus_result = 1;
  std::vector<Call> calls;
};
Controls *g_controls = nullptr;

int fake_control(int operation, void *handle, void *record) {
  Controls &c = *g_controls;
  const AHandle h = static_cast<AHandle>(reinterpret_cast<uintptr_t>(handle));
  Call call{operation, h, 0, 0};
  int r = 0;
  switch (operation) {
    case kControlGetType:
      r = h == c.focused ? c.focused_kind : h == c.running ? c.running_kind : 0;
      break;
    case kControlGetFocus:
      r = static_cast<int>(c.focused);
      break;
    case kControlGetProp: {
      auto *p = static_cast<WDebugProp *>(record);
      call.code = p->code;
      if (c.property_ok) p->number = c.property;
      r = c.property_ok ? 1 : 0;
      break;
    }
    case kControlSetProp: {
      auto *p = static_cast<WDebugProp *>(record);
      call.code = p->code;
      call.number = p->number;
      r = 1;
      break;
    }
    case kControlEnable:
      call.number = *static_cast<int32_t *>(record);
      r = 1;
      break;
    case kControlSetFocus:
      r = c.set_focus_result;
      break;
  }
  c.calls.push_back(call);
  return r;
}

class DebugView : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *Aui_WpContext();
    memset(&context_, 0, sizeof context_);
    *Aui_WpContext() = &context_;
    WremoveEvents(W_EVENT_STACK_SIZE);
    Wreset_event_lists();
    Wreset_debug_view();
    g_controls = &controls_;
    Wdebug_control = fake_control;
  }
  void TearDown() override {
    Wdebug_control = Wno_control;
    g_controls = nullptr;
    Wreset_debug_view();
    *Aui_w_display_host() = 0;
    Wreset_event_lists();
    WremoveEvents(W_EVENT_STACK_SIZE);
    *Aui_WpContext() = saved_;
  }
  static WEVENT event(int type, int data, unsigned window = 7) {
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = static_cast<int16_t>(type);
    e.window = window;
    e.data1 = static_cast<int16_t>(data);
    return e;
  }
  // Queues without the admission (the debugger's own events come so).
  static void force(const WEVENT &e) {
    int action = 8;
    Wevent_with_action(&e, &action);
  }
  static std::vector<int> queued_data() {
    std::vector<int> d;
    for (int i = 0; i < WcountPendingEvents(); ++i) d.push_back(Aui_Wevent_stack()[i].data1);
    return d;
  }
  WCONTEXT context_;
  WCONTEXT *saved_ = nullptr;
  Controls controls_;
};

TEST_F(DebugView, TheFirstQueuedEventWaitsForTheDebuggerAndComesBackLast) {
  force(event(1, 10));
  force(event(1, 11));
  Wenter_debug();
  EXPECT_EQ(WcountPendingEvents(), 0);
  EXPECT_EQ(WdebugActive, 1);
  // An event of the program's window meanwhile is put off; one of the
  // debugger's own is queued.
  const WEVENT program = event(1, 12);
  EXPECT_EQ(Wevent(&program), 0);
  EXPECT_EQ(WcountDeferredEvents(), 1);
  force(event(1, 13));
  Weventinfo(nullptr);  // the debugger takes its own event
  Wexit_debug();
  EXPECT_EQ(WdebugActive, 0);
  EXPECT_EQ(queued_data(), std::vector<int>({10}));
  // The put-off event follows once the debugger is gone.
  EXPECT_EQ(Wpending_event(), 1);
  EXPECT_EQ(queued_data(), std::vector<int>({10, 12}));
}

TEST_F(DebugView, TheSavedEventGoesAfterThoseQueuedMeanwhile) {
  force(event(1, 10));
  Wenter_debug();
  force(event(1, 20));
  Wexit_debug();
  EXPECT_EQ(queued_data(), std::vector<int>({20, 10}));
  // Saved once: a second bracket without a queued event queues nothing.
  WremoveEvents(W_EVENT_STACK_SIZE);
  Wenter_debug();
  Wexit_debug();
  EXPECT_EQ(WcountPendingEvents(), 0);
}

TEST_F(DebugView, WdebuggingStaysSetAfterTheFirstBracket) {
  EXPECT_EQ(Wdebugging, 0);
  Wenter_debug();
  EXPECT_EQ(Wdebugging, 1);
  EXPECT_EQ(WdebugActive, 1);
  Wexit_debug();
  EXPECT_EQ(Wdebugging, 1);
  EXPECT_EQ(WdebugActive, 0);
  Wenter_debug();
  Wexit_debug();
  EXPECT_EQ(Wdebugging, 1);
  EXPECT_EQ(WdebugActive, 0);
}

TEST_F(DebugView, ADisplayHostKeepsItsQueue) {
  *Aui_w_display_host() = 1;
  force(event(1, 10));
  Wenter_debug();
  EXPECT_EQ(queued_data(), std::vector<int>({10}));
  Wexit_debug();
  EXPECT_EQ(queued_data(), std::vector<int>({10}));
}

TEST_F(DebugView, TheFocusedControlGetsItsSelectionAndFocusBack) {
  // Selections are remembered less one: 1 (the first item) is nothing to
  // put back. The property codes are the list's and the combo box's
  // selection properties.
  struct Case {
    const char *what;
    int kind;
    int64_t property;
    bool property_ok;
    std::vector<Call> popup, close;
  };
  const AHandle box = 41;
  const Case kCases[] = {
      {"list box, third item", 7, 3, true,
       {{kControlGetType, box, 0, 0}, {kControlGetFocus, 0, 0, 0}, {kControlGetProp, box, 4101, 0}},
       {{kControlSetProp, box, 4102, 2}, {kControlSetFocus, box, 0, 0}}},
      {"list box, first item", 7, 1, true,
       {{kControlGetType, box, 0, 0}, {kControlGetFocus, 0, 0, 0}, {kControlGetProp, box, 4101, 0}},
       {{kControlSetFocus, box, 0, 0}}},
      {"list box that does not answer", 7, 5, false,
       {{kControlGetType, box, 0, 0}, {kControlGetFocus, 0, 0, 0}, {kControlGetProp, box, 4101, 0}},
       {{kControlSetFocus, box, 0, 0}}},
      {"combo box", 8, 2, true,
       {{kControlGetType, box, 0, 0},
        {kControlGetFocus, 0, 0, 0},
        {kControlGetProp, box, 4100, 0},
        {kControlSetProp, box, 4101, 1}},
       {{kControlSetProp, box, 4101, 2}, {kControlSetFocus, box, 0, 0}}},
      {"entry field", 2, 3, true,
       {{kControlGetType, box, 0, 0}, {kControlGetFocus, 0, 0, 0}},
       {{kControlSetFocus, box, 0, 0}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Wreset_debug_view();
    controls_ = Controls();
    controls_.focused = box;
    controls_.focused_kind = c.kind;
    controls_.property = c.property;
    controls_.property_ok = c.property_ok;
    controls_.set_focus_result = 77;
    context_.focus_control = box;
    Wenter_debug();
    Wpopup_debug();
    EXPECT_EQ(controls_.calls, c.popup);
    controls_.calls.clear();
    EXPECT_EQ(Wclose_debug(), 77);  // the focus operation's result
    EXPECT_EQ(controls_.calls, c.close);
    Wexit_debug();
    EXPECT_EQ(wb_hNoAutoSel, box);
  }
}

TEST_F(DebugView, AScrollBarWhoseProcedureRunsIsDisabledMeanwhile) {
  controls_.running = 52;
  controls_.running_kind = 6;  // scroll bar
  Wcontrol_in_progress = 52;
  Wenter_debug();
  Wpopup_debug();
  const std::vector<Call> popup = {{kControlGetFocus, 0, 0, 0}, {kControlGetType, 52, 0, 0}, {kControlEnable, 52, 0, 0}};
  EXPECT_EQ(controls_.calls, popup);
  controls_.calls.clear();
  EXPECT_EQ(Wclose_debug(), 1);  // nothing had the focus: the enable's result
  EXPECT_EQ(controls_.calls, std::vector<Call>({{kControlEnable, 52, 0, 1}}));
  Wexit_debug();
  EXPECT_EQ(wb_hNoAutoSel, 0u);
}

TEST_F(DebugView, OtherControlsWhoseProcedureRunsKeepTheirState) {
  // Only the scroll bar (kind 6) is disabled: a push button (3), an entry
  // field (2) and a list box (7) in progress are asked their kind and
  // nothing else.
  for (const int kind : {3, 2, 7}) {
    SCOPED_TRACE(kind);
    controls_.calls.clear();
    controls_.running = 53;
    controls_.running_kind = kind;
    Wcontrol_in_progress = 53;
    Wenter_debug();
    Wpopup_debug();
    const std::vector<Call> popup = {{kControlGetFocus, 0, 0, 0}, {kControlGetType, 53, 0, 0}};
    EXPECT_EQ(controls_.calls, popup);
    controls_.calls.clear();
    EXPECT_EQ(Wclose_debug(), 0);
    EXPECT_EQ(controls_.calls, std::vector<Call>());
    Wexit_debug();
  }
  Wcontrol_in_progress = 0;
}

// The event dispatch marks the event's control while its procedure runs:
// the debugger stopping inside the procedure of a scroll bar finds it and
// disables it, and the mark is gone once the procedure returns.
std::vector<Call> g_inside;
int stop_in_debugger(WEVENT *) {
  Wenter_debug();
  Wpopup_debug();
  Wclose_debug();
  Wexit_debug();
  g_inside = g_controls->calls;
  return 0;
}

TEST_F(DebugView, TheDebuggerStoppingInAScrollBarsProcedureDisablesItMeanwhile) {
  UI_PROC *const hook = Aui_w_error_text();
  const UI_PROC kept = *hook;
  *hook = reinterpret_cast<UI_PROC>(stop_in_debugger);
  controls_.running = 55;
  controls_.running_kind = 6;
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = 16418;  // Msg-Want-Error-Text: control 55 has no procedure, the hook answers
  e.window = 7;
  e.control = 55;
  g_inside.clear();
  Wevent_answered(&e);
  *hook = kept;
  const std::vector<Call> inside = {{kControlGetFocus, 0, 0, 0},
                                    {kControlGetType, 55, 0, 0},
                                    {kControlEnable, 55, 0, 0},
                                    {kControlEnable, 55, 0, 1}};
  EXPECT_EQ(g_inside, inside);
  EXPECT_EQ(Wcontrol_in_progress, 0u);
}

TEST_F(DebugView, WithoutControlsTheBracketOnlyKeepsTheEvents) {
  Wdebug_control = Wno_control;
  context_.focus_control = 41;
  force(event(1, 10));
  Wenter_debug();
  Wpopup_debug();
  EXPECT_EQ(Wclose_debug(), 0);
  Wexit_debug();
  EXPECT_EQ(queued_data(), std::vector<int>({10}));
}

}  // namespace
