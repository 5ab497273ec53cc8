// Tree views: adding items in each placement, the visible lines and their
// header cells, expanding and collapsing, navigation, the connector
// prefix, and what a tree shows on the test terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctltest.h"
#include "zakterm/uivars.h"

namespace {

class Tree : public ControlScreen {
 protected:
  // Adds an item under the parent and placement given; its handle.
  static int64_t add(AHandle tree, const char *text, int64_t parent = 0, int64_t placement = 0) {
    set_prop(tree, 1, parent);
    set_prop(tree, 2, placement);
    CONTROL_PROP p{};
    p.index = 1;
    p.code = kSpecialBase + 1;
    p.text = const_cast<char *>(text);
    p.text_length = static_cast<int32_t>(strlen(text));
    return w_control(CONTROL_SET_PROP, tree, &p) ? p.number : 0;
  }
  // An item operation on the current property item (property 3).
  static int64_t on(AHandle tree, int64_t item, int op, int64_t number, const char *text = nullptr,
                    int length = -1) {
    set_prop(tree, 3, item);
    CONTROL_PROP p{};
    p.index = 1;
    p.code = kSpecialBase + op;
    p.number = number;
    p.text = const_cast<char *>(text);
    p.text_length = text ? (length >= 0 ? length : static_cast<int32_t>(strlen(text))) : 0;
    return w_control(CONTROL_SET_PROP, tree, &p) ? p.number : -1;
  }
  // Visible line i as its header (level, mark, code) and its text.
  static std::string line(AHandle tree, int i) {
    const WCtlCells &s = Wcontrol_record(tree)->cells;
    if (i > s.last_item || !s.lines[i]) return "-";
    std::string r;
    for (int k = 0; k < 3; ++k) r += static_cast<char>(s.lines[i][k]);
    r += ' ';
    for (const int64_t *t = s.lines[i] + 4; *t; ++t) r += static_cast<char>(*t);
    return r;
  }
};

TEST_F(Tree, RootsChildrenAndTheirMarks) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 6, 20, nullptr);
  ASSERT_NE(t, 0u);
  const int64_t a = add(t, "A");
  add(t, "B");
  add(t, "C");
  EXPECT_EQ(line(t, 0), "0 0 A");
  EXPECT_EQ(line(t, 1), "0 1 B");
  EXPECT_EQ(line(t, 2), "0 2 C");
  // A child added last starts hidden; its parent shows "+".
  const int64_t a1 = add(t, "a1", a);
  ASSERT_NE(a1, 0);
  EXPECT_EQ(line(t, 0), "0+0 A");
  EXPECT_EQ(line(t, 1), "0 1 B");
  // Expanding A shows the child under it and A with "-".
  EXPECT_EQ(on(t, a, 7, 2), 2);
  EXPECT_EQ(line(t, 0), "0-0 A");
  EXPECT_EQ(line(t, 1), "1 2 a1");
  EXPECT_EQ(line(t, 2), "0 1 B");
  // Sorted placement goes between the children it sorts between.
  add(t, "c3", a, -65533);
  add(t, "b2", a, -65533);
  add(t, "a0", a, -65535);
  on(t, a, 7, 1);
  on(t, a, 7, 2);
  EXPECT_EQ(line(t, 1), "1 1 a0");
  EXPECT_EQ(line(t, 2), "1 1 a1");
  EXPECT_EQ(line(t, 3), "1 1 b2");
  EXPECT_EQ(line(t, 4), "1 2 c3");
  // Navigation: the parent of a root is none; a child's parent is A.
  EXPECT_EQ(on(t, a, 3, 5), 0);
  EXPECT_EQ(on(t, a1, 3, 5), a);
  EXPECT_EQ(on(t, a, 3, 8), a);  // the first item of the list
  const int64_t a0 = on(t, a, 3, 1);  // A's first child
  EXPECT_EQ(on(t, a1, 3, 6), a0);     // a1's previous sibling
  EXPECT_EQ(on(t, a1, 3, 7), a0);     // and the previous visible item
  EXPECT_EQ(on(t, a1, 3, 3), on(t, a1, 3, 4));  // next sibling b2, also next visible
  // An unknown relation clears the current property item.
  EXPECT_EQ(on(t, a, 3, 9), -1);
  // A parent handle that names no item adds nothing.
  EXPECT_EQ(add(t, "x", 123456), 0);
  // Hidden data: 255 bytes kept, 256 refused.
  const std::string data(256, 'h');
  EXPECT_EQ(on(t, a1, 10, 0, data.c_str(), 255), 0);
  EXPECT_EQ(on(t, a1, 10, 0, data.c_str(), 256), -1);
  EXPECT_EQ(w_control(CONTROL_DESTROY, t, nullptr), 1);
}

TEST_F(Tree, CollapsingHidesTheWholeBranchAndExpandingRestoresItsOpenParts) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 8, 20, nullptr);
  const int64_t a = add(t, "A");
  const int64_t b = add(t, "B", a);
  add(t, "C", b);
  add(t, "D");
  on(t, a, 7, 2);
  on(t, b, 7, 2);
  EXPECT_EQ(Wcontrol_record(t)->cells.last_item, 3);
  EXPECT_EQ(line(t, 2), "2 2 C");
  on(t, a, 7, 1);
  EXPECT_EQ(Wcontrol_record(t)->cells.last_item, 1);
  EXPECT_EQ(line(t, 1), "0 2 D");
  on(t, a, 7, 2);
  EXPECT_EQ(line(t, 2), "2 2 C");
  // Selecting a hidden item by value opens its branch.
  on(t, a, 7, 1);
  CONTROL_VALUE v{Wctl_line_to_id(Wcontrol_record(t), -1), nullptr, 0};
  v.number = on(t, b, 3, 1);  // C
  EXPECT_EQ(w_control(CONTROL_SET_VALUE, t, &v), 1);
  CONTROL_VALUE got{0, nullptr, 0};
  w_control(CONTROL_GET_VALUE, t, &got);
  EXPECT_EQ(got.number, v.number);
  EXPECT_EQ(Wcontrol_record(t)->cells.cur_item, 2);
  // Deleting a branch takes its lines away.
  EXPECT_NE(on(t, 0, 4, a), -1);
  EXPECT_EQ(Wcontrol_record(t)->cells.last_item, 0);
  EXPECT_EQ(line(t, 0), "0 3 D");
  on(t, 0, 5, 1);
  EXPECT_EQ(Wcontrol_record(t)->cells.last_item, -1);
  w_control(CONTROL_DESTROY, t, nullptr);
}

TEST_F(Tree, ItemHandlesOfAnotherTreeOrFreedChangeNothing) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 6, 20, nullptr);
  const AHandle u = make(CTL_TREE_VIEW, 2, 30, 6, 20, nullptr);
  const int64_t a = add(t, "A");
  add(u, "X");
  // The other tree's item: no delete, no text, no parent for a new item.
  EXPECT_EQ(on(u, 0, 4, a), -1);
  EXPECT_EQ(on(u, a, 2, 0, "Z"), -1);
  EXPECT_EQ(add(u, "Y", a), 0);
  EXPECT_EQ(line(t, 0), "0 3 A") << "the item stays in its own tree";
  EXPECT_EQ(line(u, 0), "0 3 X");
  EXPECT_EQ(Wcontrol_record(u)->cells.last_item, 0);
  // A freed item's handle is refused too.
  EXPECT_NE(on(t, 0, 4, a), -1);
  EXPECT_EQ(on(t, 0, 4, a), -1);
  EXPECT_EQ(on(t, a, 7, 2), -1);
  EXPECT_EQ(Wcontrol_record(t)->cells.last_item, -1);
}

TEST_F(Tree, RightExpandsThenEntersAndLeftGoesBackThenCollapses) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 8, 20, nullptr);
  const int64_t a = add(t, "A");
  add(t, "B");
  add(t, "C");
  add(t, "A1", a);
  WCONTROL *c = Wcontrol_record(t);
  c->cells.cur_item = 0;
  c->cells.cur_selected = 1;
  auto press = [&](int action) {
    int k = 0;
    return Wlist_edit_key(t, c, &k, action);
  };
  enum { kLeft = 6, kRight = 7 };
  EXPECT_EQ(line(t, 0), "0+0 A");
  press(kRight);
  EXPECT_EQ(line(t, 0), "0-0 A") << "Right expands the closed item";
  EXPECT_EQ(line(t, 1), "1 2 A1");
  EXPECT_EQ(c->cells.cur_item, 0);
  press(kRight);
  EXPECT_EQ(c->cells.cur_item, 1) << "Right again enters the first child";
  press(kLeft);
  EXPECT_EQ(c->cells.cur_item, 0) << "Left goes back to the open parent";
  press(kLeft);
  EXPECT_EQ(line(t, 0), "0+0 A") << "Left on the open item collapses it";
  EXPECT_EQ(line(t, 1), "0 1 B");
}

std::vector<int> g_tree_events;
int veto_expanding(WEVENT *e) {
  g_tree_events.push_back(e->type);
  return e->type == 16413 ? 4 : 0;
}

TEST_F(Tree, AnEventProcedureCanKeepABranchClosed) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 8, 20, nullptr);
  const int64_t a = add(t, "A");
  add(t, "A1", a);
  WCONTROL *c = Wcontrol_record(t);
  c->event_procedure = static_cast<int64_t>(reinterpret_cast<intptr_t>(&veto_expanding));
  c->cells.cur_item = 0;
  c->cells.cur_selected = 1;
  g_tree_events.clear();
  int k = 0;
  Wlist_edit_key(t, c, &k, 7);
  EXPECT_EQ(line(t, 0), "0+3 A") << "Msg-Tv-Expanding answered 4 keeps it closed";
  EXPECT_EQ(std::count(g_tree_events.begin(), g_tree_events.end(), 16413), 1);
  EXPECT_EQ(std::count(g_tree_events.begin(), g_tree_events.end(), 16414), 0) << "no Msg-Tv-Expanded";
}

TEST_F(Tree, ConnectorPrefixOfALevelTwoLine) {
  // Root space 2, tab 3, lines at the root and connector lines, marks.
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 8, 20, nullptr, 0x1C);
  const int64_t a = add(t, "A");
  const int64_t b = add(t, "B", a);
  add(t, "C", b);
  add(t, "B2", a);
  add(t, "D");
  on(t, a, 7, 2);
  on(t, b, 7, 2);
  const WCONTROL *c = Wcontrol_record(t);
  std::vector<int64_t> prefix;
  std::vector<unsigned char> map;
  for (int i = 0; i < 2; ++i) {
    const int64_t *l = c->cells.lines[i];
    Wtree_prefix(c, &l, prefix, map, true);
  }
  const int64_t *l = c->cells.lines[2];
  ASSERT_EQ(line(t, 2), "2 2 C");
  EXPECT_EQ(Wtree_prefix(c, &l, prefix, map, false), 8);
  EXPECT_EQ(l, c->cells.lines[2] + 4);
  const int64_t *sp = Aui_wb_special();
  const std::vector<int64_t> want = {sp[1], ' ', sp[1], ' ', ' ', sp[4], sp[0], sp[0]};
  EXPECT_EQ(prefix, want);
  // The root line with a later root: the connector and horizontals, its
  // mark after the connector.
  l = c->cells.lines[0];
  EXPECT_EQ(Wtree_prefix(c, &l, prefix, map, false), 2);
  EXPECT_EQ(prefix, (std::vector<int64_t>{sp[2], '-'}));
  w_control(CONTROL_DESTROY, t, nullptr);
}

TEST_F(Tree, WhatATreeShows) {
  // Unboxed, no connectors: the texts; a text wider than the view adds
  // the horizontal bar on the last row.
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 4, 10, nullptr, 0x2);
  add(t, "one");
  EXPECT_EQ(row(2, 2, 3), "one");
  add(t, "a rather long item");
  const WCtlCells &s = Wcontrol_record(t)->cells;
  EXPECT_GT(s.max_width, s.text_width);
  EXPECT_EQ(s.text_height, 3);
  std::vector<int64_t> cells(static_cast<size_t>(s.text_width));
  std::vector<unsigned char> attrs(cells.size());
  Wabs_get_map(cells.data(), attrs.data(), 5, 2, s.text_width, 1);
  EXPECT_EQ(cells.front(), wb_gui_special[24 - 16]);
  EXPECT_EQ(cells.back(), wb_gui_special[25 - 16]);
  // A tree whose lines all fit has no bars.
  const AHandle u = make(CTL_TREE_VIEW, 10, 2, 4, 30, nullptr, 0x2);
  add(u, "short");
  EXPECT_EQ(row(13, 2, 5), "     ");
  w_control(CONTROL_DESTROY, t, nullptr);
  w_control(CONTROL_DESTROY, u, nullptr);
}

}  // namespace
