// State changes that show: a combo box's drop-down over the controls under
// it, a paged list box's search window, and the control that looks active
// following the focus.
#include <gtest/gtest.h>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctltest.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"

namespace {

class State : public ControlScreen {
 protected:
  // Gives a list or combo box its items (as the list operations would).
  static void items(AHandle h, const std::vector<std::string> &texts) {
    WCONTROL *c = Wcontrol_record(h);
    Wctl_allocate_value(c, -1, -1);
    WCtlCells &s = c->cells;
    ASSERT_GE(s.line_capacity, static_cast<int>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
      auto *line = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(texts[i].size() + 1) * 8u, __FILE__, __LINE__, "test item"));
      Wctl_to_cells(c, line, texts[i].c_str(), static_cast<int>(texts[i].size()));
      Afree_ui(s.lines[i]);
      s.lines[i] = line;
    }
    s.last_item = static_cast<int>(texts.size()) - 1;
  }
};

TEST_F(State, DropDownCoversAndGivesBackTheCellsUnderIt) {
  make(CTL_LABEL, 4, 4, 0, 0, "LABEL");
  const AHandle combo = make(CTL_COMBO_BOX, 2, 2, 5, 10, nullptr);
  ASSERT_NE(combo, 0u);
  items(combo, {"red", "green", "blue"});
  CONTROL_VALUE v{0, const_cast<char *>("green"), 5};
  w_control(CONTROL_SET_VALUE, combo, &v);
  WCONTROL *c = Wcontrol_record(combo);
  EXPECT_EQ(row(4, 4, 5), "LABEL");
  c->cells.shown = 1;
  Wctl_draw_new_state(c);
  EXPECT_TRUE(Wctl_dropdown_open(combo));
  EXPECT_EQ(c->cells.cur_item, 1);  // the value's item
  const int col = c->cells.text_col;
  EXPECT_EQ(row(3, col, 5), "red  ");
  EXPECT_EQ(row(4, col, 5), "green");
  EXPECT_EQ(row(5, col, 5), "blue ");
  c->cells.shown = 0;
  Wctl_draw_new_state(c);
  EXPECT_FALSE(Wctl_dropdown_open(combo));
  EXPECT_EQ(row(4, 4, 5), "LABEL");
  // Deactivation closes the drop-down of the control that looks active.
  c->cells.shown = 1;
  Wctl_draw_new_state(c);
  WlooksActiveControl = combo;
  EXPECT_EQ(w_control(CONTROL_DEACTIVATE, 0, nullptr), 1);
  EXPECT_FALSE(Wctl_dropdown_open(combo));
  EXPECT_EQ(c->cells.shown, 0);
  EXPECT_EQ(WlooksActiveControl, 0u);
  EXPECT_EQ(row(4, 4, 5), "LABEL");
  // Destroying a combo box with its drop-down open gives the cells back.
  c->cells.shown = 1;
  Wctl_draw_new_state(c);
  EXPECT_EQ(w_control(CONTROL_DESTROY, combo, nullptr), 1);
  EXPECT_FALSE(Wctl_dropdown_open(combo));
  EXPECT_EQ(row(4, 4, 5), "LABEL");
}

TEST_F(State, SearchWindowOfAPagedListKeepsItsPlace) {
  const AHandle list = make(CTL_LIST_BOX, 2, 40, 5, 20, nullptr, 0x400);
  ASSERT_NE(list, 0u);
  WCONTROL *c = Wcontrol_record(list);
  Wctl_allocate_value(c, -1, -1);
  WCtlCells &s = c->cells;
  ASSERT_NE(s.search_text, nullptr);
  s.search_text[0] = 'a';
  s.search_text[1] = 'b';
  s.search_text[2] = 0;
  s.cursor_col = s.text_col + 2;
  EXPECT_EQ(Wupdate_search_window(c), 0);  // none open yet
  s.search_open = 1;
  Wctl_draw_new_state(c);
  ASSERT_NE(s.search_window, 0u);
  const int r = s.text_row + 2, k = s.text_col + 3;
  EXPECT_EQ(row(r, k, 3), "ab_");
  // The list's canvas stays the current one.
  EXPECT_EQ(*Aui_w_canvas_id(), c->canvas);
  s.search_open = 0;
  Wctl_draw_new_state(c);
  EXPECT_EQ(s.search_window, 0u);
  EXPECT_EQ(s.search_row, r);
  EXPECT_EQ(s.search_col, k);
  EXPECT_NE(row(r, k, 2), "ab");
  s.search_open = 1;
  Wctl_draw_new_state(c);
  EXPECT_EQ(row(r, k, 2), "ab");
  s.search_open = 0;
  Wctl_draw_new_state(c);
}

TEST_F(State, TheFocusControlTakesTheActiveLook) {
  const AHandle a = make(CTL_ENTRY_FIELD, 2, 2, 0, 10, nullptr, 0, 0, "one");
  const AHandle b = make(CTL_ENTRY_FIELD, 3, 2, 0, 10, nullptr, 0, 0, "two");
  WCONTEXT *ctx = *Aui_WpContext();
  ASSERT_NE(ctx, nullptr);
  ctx->focus_control = a;
  Wcheck_active_appearance(ctx);
  EXPECT_EQ(WlooksActiveControl, a);
  // Prompting shows the rest of the focus field.
  EXPECT_EQ(row(2, 3, 10), "one_______");
  ctx->focus_control = b;
  Wcheck_active_appearance(ctx);
  EXPECT_EQ(WlooksActiveControl, b);
  ctx->focus_control = 0;
}

}  // namespace
