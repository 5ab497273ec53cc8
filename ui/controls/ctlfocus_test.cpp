// The focus around a control entry: SET_FOCUS during and outside the
// entry, the press of a button chosen by its key letter once it has the
// focus, and the standard actions that act on the focus control.
#include <string.h>

#include "ui/controls/internal/ctlinput.h"
#include "ui/controls/internal/ctltest.h"
#include "ui/internal/context.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"

namespace {

class Focus : public ControlScreen {
 protected:
  void TearDown() override {
    WFinishControlEntry();
    WremoveEvents(W_EVENT_STACK_SIZE);
    w_map_exc(0, 0);
    wb_hAutoPush = 0;
    ControlScreen::TearDown();
  }
  static int activate(AHandle h) { return w_control(CONTROL_ACTIVATE, h, nullptr); }
};

TEST_F(Focus, SetFocusAnswersForTheControlBeingAccepted) {
  const AHandle field = make(CTL_ENTRY_FIELD, 3, 10, 1, 8, nullptr, 0, 0, "abc");
  const AHandle other = make(CTL_ENTRY_FIELD, 5, 10, 1, 8, nullptr);
  EXPECT_EQ(w_control(CONTROL_SET_FOCUS, field, nullptr), 0) << "no control entry";
  ASSERT_EQ(activate(field), 1);
  WCONTROL *c = Wcontrol_record(field);
  c->cells.cursor_col = c->cells.text_col + 2;
  Wctl_place_cursor(c);
  int line = 0, column = 0, want_line = 0, want_column = 0;
  w_here(&want_line, &want_column);
  w_goto(20, 0);
  w_here(&line, &column);
  ASSERT_NE(line, want_line);
  EXPECT_EQ(w_control(CONTROL_SET_FOCUS, field, nullptr), 1);
  w_here(&line, &column);
  EXPECT_EQ(line, want_line) << "the cursor is back on the field";
  EXPECT_EQ(column, want_column);
  EXPECT_EQ(w_control(CONTROL_SET_FOCUS, other, nullptr), 0);
}

TEST_F(Focus, AButtonChosenByItsLetterIsPressedWhenItHasTheFocus) {
  const AHandle ok = make(CTL_PUSH_BUTTON, 3, 10, 1, 8, "OK");
  const AHandle box = make(CTL_CHECK_BOX, 5, 10, 1, 8, "Box");
  // The mark names the button: its activation makes the press pending and
  // the first input step presses it (a Cmd-Clicked ends the ACCEPT).
  wb_hAutoPush = ok;
  ASSERT_EQ(activate(ok), 1);
  EXPECT_EQ(wb_hAutoPush, 0u);
  WINPUT_RESULT r = {0, 0};
  WEVENT e;
  memset(&e, 0, sizeof e);
  EXPECT_EQ(w_process_input(1, &r, &e, -1), 0);
  EXPECT_EQ(r.code, -102);
  EXPECT_EQ(e.type, 4);
  EXPECT_EQ(e.control, ok);
  WFinishControlEntry();
  // A check box is pressed the same way: its value changes.
  wb_hAutoPush = box;
  ASSERT_EQ(activate(box), 1);
  w_process_input(0, &r, &e, 0);
  EXPECT_EQ(Wcontrol_record(box)->cells.number, 1);
  WFinishControlEntry();
  WremoveEvents(W_EVENT_STACK_SIZE);
  // A mark for another control is dropped by the activation.
  wb_hAutoPush = box;
  ASSERT_EQ(activate(ok), 1);
  EXPECT_EQ(wb_hAutoPush, 0u);
  EXPECT_EQ(w_process_input(0, &r, &e, 0), 1) << "nothing pressed, no input waiting";
  EXPECT_EQ(WcountPendingEvents(), 0);
}

TEST_F(Focus, StandardActionsActOnTheFocusControl) {
  const AHandle field = make(CTL_ENTRY_FIELD, 3, 10, 1, 8, nullptr);
  const AHandle ok = make(CTL_PUSH_BUTTON, 5, 10, 1, 8, "OK");
  set_prop(ok, 2, 7);  // the button's exception value
  Wcontrol_record(field)->help_id = 42;
  ASSERT_EQ(w_map_exc(7, '%'), 1);
  ASSERT_EQ(w_map_exc(8, '*'), 1);
  ASSERT_EQ(w_map_exc(9, '3'), 1);
  EXPECT_EQ(Wprocess_std_actions(7), 0) << "no control entry";
  ASSERT_EQ(activate(field), 1);
  // Help: a Cmd-Help for the focus control with its help id.
  EXPECT_EQ(Wprocess_std_actions(7), 1);
  ASSERT_EQ(WcountPendingEvents(), 1);
  const WEVENT *e = Aui_Wevent_stack();
  EXPECT_EQ(e->type, 8);
  EXPECT_EQ(e->control, field);
  EXPECT_EQ(e->data2, 42);
  WremoveEvents(W_EVENT_STACK_SIZE);
  // The edit requests of an entry field are taken; a waiting Cmd-Clicked of
  // the button whose exception value is the key is dropped with them.
  Wsimulate_click(ok);
  ASSERT_EQ(WcountPendingEvents(), 1);
  EXPECT_EQ(Wprocess_std_actions(9), 1);
  EXPECT_EQ(WcountPendingEvents(), 1) << "key 9 is not the button's exception value";
  EXPECT_EQ(Wprocess_std_actions(8), 1);
  EXPECT_EQ(WcountPendingEvents(), 1);
  w_map_exc(7, '*');
  EXPECT_EQ(Wprocess_std_actions(7), 1);
  EXPECT_EQ(WcountPendingEvents(), 0);
  WFinishControlEntry();
  // On a button the edit requests are no standard action.
  ASSERT_EQ(activate(ok), 1);
  EXPECT_EQ(Wprocess_std_actions(8), 0);
}

}  // namespace
