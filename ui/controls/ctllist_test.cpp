// List and combo-box items and their keys: sorted and appended adding,
// deleting, emptying, paged list boxes, the item search, the inquiries,
// frame fills, and line moves, typed search and the drop-list's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/controls/internal/ctltest.h"
#include "ui/internal/context.h"
#include "kelmo/config.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

namespace {

// Edit-action codes with the same values as the enum in ctllistinput.cpp. Wlist_edit_key reads
// them from the low byte of its action argument, so the two lists must stay in step.
enum { kHome = 4, kEnd = 5, kLeft = 6, kUp = 15, kDown = 16, kPageUp = 40, kPageDown = 41, kToggleEditMode = 38 };

class Lists : public ControlScreen {
 protected:
  // Property kSpecialBase + 1 at index 0 adds one item per call, so the items pass through the
  // same sorting, appending or page-dropping rules as a program's own additions. With style 0 the
  // result may therefore be in another order than the argument.
  static AHandle list(std::initializer_list<const char *> items, uint64_t style = 0, int height = 5,
                      int kind = CTL_LIST_BOX) {
    const AHandle h = make(kind, 2, 2, height, 12, nullptr, style);
    for (const char *i : items) set_prop(h, kSpecialBase + 1, 0, i);
    return h;
  }
  static std::string items(AHandle h) {
    const WCtlCells &s = Wcontrol_record(h)->cells;
    std::string r;
    for (int i = 0; i <= s.last_item; ++i) {
      if (i) r += ',';
      for (const int64_t *t = s.lines[i]; t && *t; ++t) r += static_cast<char>(*t);
    }
    return r;
  }
  static std::string value(AHandle h) {
    const WCtlCells &s = Wcontrol_record(h)->cells;
    std::string r;
    for (int i = 0; s.value && s.value[i]; ++i) r += static_cast<char>(s.value[i]);
    return r;
  }
  // Reads a numeric property. A refused inquiry gives -999, because -1 is a real answer: it means
  // no current item for kSpecialBase + 7.
  static int64_t get(AHandle h, int code) {
    CONTROL_PROP p{};
    p.index = 1;
    p.code = code;
    return w_control(CONTROL_GET_PROP, h, &p) ? p.number : -999;
  }
  // A key into the list: a typed character (action 0) or an edit action.
  static int key(AHandle h, int value, int action = 0) {
    // Wlist_edit_key may write through the pointer, for example -102 when an event ends the input.
    // The copy absorbs that, so a test that checks the key afterwards has to call Wlist_edit_key
    // itself.
    int k = value;
    return Wlist_edit_key(h, Wcontrol_record(h), &k, action);
  }
};

TEST_F(Lists, AddingKeepsSortedOrderUnlessAppendStyleOrAnIndex) {
  const AHandle sorted = list({"b", "a", "c"});
  EXPECT_EQ(items(sorted), "a,b,c");
  const WCtlCells &s = Wcontrol_record(sorted)->cells;
  EXPECT_EQ(row(s.text_row, s.text_col, 1) + row(s.text_row + 1, s.text_col, 1) + row(s.text_row + 2, s.text_col, 1), "abc")
      << "the rows show the sorted items";
  EXPECT_EQ(items(list({"b", "a", "c"}, 1)), "b,a,c") << "style 1 appends";
  // A 1-based insertion index (property 4) places the item, then resets.
  const AHandle given = list({"a", "c"}, 1);
  set_prop(given, 4, 2);
  set_prop(given, kSpecialBase + 1, 0, "b");
  EXPECT_EQ(items(given), "a,b,c");
  set_prop(given, kSpecialBase + 1, 0, "d");
  EXPECT_EQ(items(given), "a,b,c,d") << "the index counts once";
  // The slot array grows by 20: 45 items all kept.
  const AHandle many = list({}, 1);
  // The additions at 0, 20 and 40 items each need new room, so 45 items end with 3 * 20 = 60 slots
  // and the last index 44.
  for (int i = 0; i < 45; ++i) set_prop(many, kSpecialBase + 1, 0, std::to_string(100 + i).c_str());
  EXPECT_EQ(Wcontrol_record(many)->cells.last_item, 44);
  EXPECT_EQ(Wcontrol_record(many)->cells.line_capacity, 60);
}

TEST_F(Lists, DeletingSelectingEmptyingAndInquiries) {
  const AHandle h = list({"apple", "banana", "berry", "cherry"});
  // The property counts from 1 and cur_item from 0, so 2 selects item 1, banana.
  set_prop(h, kSpecialBase + 7, 2);
  const WCtlCells &s = Wcontrol_record(h)->cells;
  EXPECT_EQ(s.cur_item, 1);
  EXPECT_EQ(s.cur_selected, 1) << "4103 highlights the item";
  EXPECT_EQ(get(h, kSpecialBase + 7), 2);
  EXPECT_EQ(value(h), "banana");
  // Banana stays the current item. Its index drops from 1 to 0 because the line before it went
  // away.
  set_prop(h, kSpecialBase + 3, 1);  // delete apple: the current moves up
  EXPECT_EQ(items(h), "banana,berry,cherry");
  EXPECT_EQ(s.cur_item, 0);
  set_prop(h, kSpecialBase + 3, 9);  // outside: nothing
  EXPECT_EQ(items(h), "banana,berry,cherry");
  // Banana is now item 1 and also current, so the deletion leaves no current item. Berry and
  // cherry remain, which makes query index 2 cherry and 5 out of range below.
  set_prop(h, kSpecialBase + 3, 1);  // the current item itself
  EXPECT_EQ(s.cur_item, -1);
  // 4104 reads the item at the query index (property 7).
  set_prop(h, 7, 2);
  char buf[20] = {};
  CONTROL_PROP p{};
  p.index = 1;
  p.code = kSpecialBase + 8;
  p.text = buf;
  p.text_length = sizeof buf;
  ASSERT_EQ(w_control(CONTROL_GET_PROP, h, &p), 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(p.text_length)), "cherry");
  set_prop(h, 7, 5);
  EXPECT_EQ(w_control(CONTROL_GET_PROP, h, &p), 0) << "an index outside the list";
  EXPECT_EQ(get(h, kSpecialBase + 9), 1) << "the first visible item";
  EXPECT_EQ(get(h, kSpecialBase + 7), -1) << "no current item";
  set_prop(h, kSpecialBase + 2, 1);
  EXPECT_EQ(s.last_item, -1);
  EXPECT_EQ(value(h), "");
  EXPECT_EQ(row(s.text_row, s.text_col, 6), "      ") << "the emptied list shows nothing";
}

TEST_F(Lists, ComboBoxDeletingItsValueEmptiesIt) {
  // For a combo box style 0x2 means there is no drop-down to open, while the list boxes below use
  // the same bit for no box.
  const AHandle h = list({"one", "two"}, 0x2, 5, CTL_COMBO_BOX);
  CONTROL_VALUE v{0, const_cast<char *>("two"), 3};
  w_control(CONTROL_SET_VALUE, h, &v);
  EXPECT_EQ(value(h), "two");
  set_prop(h, kSpecialBase + 3, 1);
  EXPECT_EQ(value(h), "two") << "another item leaves the value";
  // The same index now names another item: deleting "one" moved "two" to the first place, so this
  // call removes the item that matches the value.
  set_prop(h, kSpecialBase + 3, 1);
  EXPECT_EQ(value(h), "");
  EXPECT_EQ(get(h, kSpecialBase + 4), 1);
}

TEST_F(Lists, PagedListHoldsOnePageAndTakesThePendingMove) {
  // Height 3 without a box (style 2): three items fill the page.
  const AHandle h = list({"a", "b", "c"}, 0x400 | 0x2, 3);
  EXPECT_EQ(items(h), "a,b,c");
  set_prop(h, kSpecialBase + 1, 0, "d");
  EXPECT_EQ(items(h), "b,c,d") << "a new last item drops the first";
  (*Aui_WpContext())->paged_list_move = 32754;
  set_prop(h, 3, 1);
  set_prop(h, kSpecialBase + 1, 0, "e");
  set_prop(h, 3, 0);
  EXPECT_EQ(items(h), "c,d,e");
  EXPECT_EQ(Wcontrol_record(h)->cells.cur_item, 2) << "32754 makes the last item current";
  EXPECT_EQ((*Aui_WpContext())->paged_list_move, 0);
  EXPECT_EQ(get(h, kSpecialBase + 5), 1);
}

TEST_F(Lists, SearchExactPrefixAndFold) {
  const AHandle h = list({"Apple", "apricot"}, 1);
  const WCONTROL *c = Wcontrol_record(h);
  // want is a 0-based line, with -1 for no match. Style 1 above keeps Apple at 0 and apricot at 1.
  struct Case {
    std::vector<int64_t> text;
    int exact, fold, want;
  };
  const Case kCases[] = {
      {{'a', 'p', 0}, 0, 0, 1},             // case-sensitive pass finds apricot
      {{'A', 'P', 'R', 0}, 0, 1, 1},        // only the folding pass
      {{'A', 'P', 'R', 0}, 0, 0, -1},       // not at all without fold
      {{'a', 'p', 'p', 'l', 'e', 0}, 1, 1, 0},
      {{'a', 'p', 0}, 1, 1, -1},            // exact wants the whole length
      {{0}, 0, 1, -1},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.want);
    EXPECT_EQ(Wctl_search_list(c, k.text.data(), 20, k.exact, k.fold), k.want);
  }
}

TEST_F(Lists, FrameFillColourOneTakesForeground14) {
  const AHandle h = make(CTL_FRAME, 2, 2, 5, 20, nullptr);
  set_prop(h, 3, 1);
  const WCtlCells &s = Wcontrol_record(h)->cells;
  EXPECT_EQ(s.fill_color, Wset_ctl_color(CONTROL_COLOR{4, 0, 14, 1}));
  EXPECT_EQ(s.fill_percent, 100);
  // Switching the fill off has to undo both marks: the percentage returns to -1 and bit 0 of
  // fill_colors_set is cleared.
  set_prop(h, 3, 0);
  EXPECT_EQ(s.fill_percent, -1);
  EXPECT_EQ(s.fill_colors_set & 1, 0);
}

TEST_F(Lists, DownHighlightsFirstThenMoves) {
  const AHandle h = list({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 1);
  WCtlCells &s = Wcontrol_record(h)->cells;
  s.cur_item = 0;
  s.cur_selected = 0;
  EXPECT_EQ(key(h, 53, kDown), 0);
  EXPECT_EQ(s.cur_item, 0);
  EXPECT_EQ(s.cur_selected, 1) << "the first Down only highlights";
  key(h, 53, kDown);
  EXPECT_EQ(s.cur_item, 1);
  EXPECT_EQ(value(h), "1");
  // Five rows are visible, so the last page starts at 9 - 5 + 1 = 5. Page Up then goes from 9 to 9
  // - 5 = 4 and the top line from 5 to 0.
  key(h, 0, kEnd);
  EXPECT_EQ(s.cur_item, 9);
  EXPECT_EQ(s.top_item, 5) << "the last page shows";
  key(h, 53, kDown);
  EXPECT_EQ(s.cur_item, 9) << "nothing past the last line";
  key(h, 0, kPageUp);
  EXPECT_EQ(s.cur_item, 4);
  key(h, 0, kHome);
  EXPECT_EQ(s.cur_item, 0);
  EXPECT_EQ(s.top_item, 0);
}

TEST_F(Lists, TypedSearchStartsAfterTheCurrentItem) {
  const AHandle h = list({"apple", "banana", "berry", "cherry"});
  WCtlCells &s = Wcontrol_record(h)->cells;
  key(h, 'b');
  EXPECT_EQ(value(h), "banana");
  key(h, 'b');
  EXPECT_EQ(value(h), "berry");
  key(h, 'b');
  EXPECT_EQ(value(h), "banana") << "the search wraps round";
  // A failed search returns before the line is moved, so banana stays current at index 1.
  key(h, 'z');
  EXPECT_EQ(s.cur_item, 1) << "no match keeps the current line";
}

TEST_F(Lists, DropListTypingTakesTheItemAsItsText) {
  const AHandle h = list({"apple", "banana", "cherry"}, 0x4, 5, CTL_COMBO_BOX);
  WCtlCells &s = Wcontrol_record(h)->cells;
  // typed_search makes cherry current and take_item_text then selects all of it. The selection end
  // is inclusive, so six characters end at column 5.
  key(h, 'c');
  EXPECT_EQ(value(h), "cherry");
  EXPECT_EQ(s.sel_start_col, 0);
  EXPECT_EQ(s.sel_end_col, 5) << "the whole text selected";
  // With the drop-down closed, Up moves the text through the list.
  key(h, 52, kUp);
  EXPECT_EQ(value(h), "banana");
  key(h, 0, kToggleEditMode);
  EXPECT_EQ(s.shown, 1) << "the drop-down opens";
  key(h, 0, kToggleEditMode);
  EXPECT_EQ(s.shown, 0);
}

}  // namespace

namespace {

class PagedLists : public Lists {};

TEST_F(PagedLists, EventsAskTheProgramForLines) {
  WremoveEvents(4);
  // Loaded lines B to M, search mode 0, a page of 3 without a box.
  const AHandle h = list({"B", "G", "M"}, 0x400 | 0x2, 3);
  WCtlCells &s = Wcontrol_record(h)->cells;
  s.cur_item = 0;
  s.cur_selected = 1;
  key(h, 52, kUp);
  WEVENT e;
  ASSERT_EQ(Weventinfo(&e), 1);
  EXPECT_EQ(e.type, 4102) << "Ntf-Pl-Prev at the first loaded line";
  EXPECT_EQ((*Aui_WpContext())->paged_list_data, 32753);
  // No loaded line begins with D, so nothing stays current, but D compares above B and below M.
  // The loaded page already covers that place, and the program is not asked.
  key(h, 'D');
  EXPECT_EQ(Weventinfo(&e), 0) << "D sorts between B and M: no event";
  EXPECT_EQ(s.cur_item, -1);
  EXPECT_EQ(s.search_open, 1);
  // typed_search takes the write position from cursor_col - text_col. Putting the cursor back
  // makes X replace D. Otherwise the text would be DX, which still sorts between B and M and would
  // queue no event.
  s.cursor_col = s.text_col;
  key(h, 'X');
  ASSERT_EQ(Weventinfo(&e), 1);
  EXPECT_EQ(e.type, 4107) << "X lies past the page: Ntf-Pl-Search";
  EXPECT_EQ(s.search_pending, 1);
}

// The pending search is finished at the next input step in the lines the
// program loaded meanwhile; the search window closes on
// every key but the editing ones, and Enter closes it and ends with 13.
TEST_F(PagedLists, PendingSearchAndTheSearchWindow) {
  struct Case {
    const char *what;
    std::initializer_list<const char *> loaded;
    int current;
    bool notice;
  };
  const Case kCases[] = {
      {"the loaded line X becomes current, with Ntf-Selchange", {"B", "X", "Y"}, 1, true},
      {"the typed text begins a loaded line", {"B", "XA"}, 1, true},
      {"no loaded line begins with X: nothing current", {"B", "Y"}, -1, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    WremoveEvents(4);
    // Search mode 1: the program is always asked; style 0x200 notifies.
    const AHandle h = list(c.loaded, 0x400 | 0x200 | 0x2, 3);
    // In mode 1 typed_search skips the loaded page, so even the rows that contain X queue the
    // search event and leave no current line. That is why a later match counts as a change and
    // gives the notice.
    set_prop(h, 11, 1);
    WCONTROL *w = Wcontrol_record(h);
    WCtlCells &s = w->cells;
    key(h, 'X');
    WEVENT e;
    ASSERT_EQ(Weventinfo(&e), 1);
    EXPECT_EQ(e.type, 4107);
    ASSERT_EQ(s.search_pending, 1);
    // One typed character is compared, so X also finds XA. The return value tells whether a notice
    // was due, not merely whether a line was found.
    EXPECT_EQ(Wfinish_paged_search(w), c.notice);
    EXPECT_EQ(s.search_pending, 0);
    EXPECT_EQ(s.cur_item, c.current);
    EXPECT_EQ(Weventinfo(&e), c.notice ? 1 : 0);
    if (c.notice) {
      EXPECT_EQ(e.type, 4099);
    }
    EXPECT_EQ(s.search_text[0], 'X') << "the typed text stays";
    w_control(CONTROL_DESTROY, h, nullptr);
  }

  WremoveEvents(4);
  const AHandle h = list({"B", "G", "M"}, 0x400 | 0x2, 3);
  WCtlCells &s = Wcontrol_record(h)->cells;
  key(h, 'D');
  ASSERT_EQ(s.search_open, 1);
  // Left is among the keys search_editing accepts. Down is not, so Wlist_edit_key closes the
  // window before it moves the line.
  key(h, 0, kLeft);
  EXPECT_EQ(s.search_open, 1) << "an editing key leaves it open";
  key(h, 0, kDown);
  EXPECT_EQ(s.search_open, 0) << "Down closes it";
  EXPECT_EQ(s.search_text[0], 0) << "closing empties the typed text";
  // Closing also put the cursor back at the start of the text, so this D is again the first typed
  // character.
  key(h, 'D');
  ASSERT_EQ(s.search_open, 1);
  // The low byte of action 0x800 is 0, which is no edit action, so the answer of Wtermination_key
  // decides the end. The call is made directly because key() would lose the value left in k.
  int k = 13;
  EXPECT_EQ(Wlist_edit_key(h, Wcontrol_record(h), &k, 0x800), 1);
  EXPECT_EQ(k, 13);
  EXPECT_EQ(s.search_open, 0) << "Enter closes it and ends the input";
}

// The event procedure has no other way to hand its result to the test. The type is set to 0 before
// the loop's keys, so 0 afterwards means that no event arrived.
int g_sb_type = 0;
int seen(WEVENT *e) {
  g_sb_type = e->type;
  return 0;
}

TEST_F(Lists, ScrollBarKeysStopAtTheBounds) {
  const AHandle h = make(CTL_SCROLL_BAR, 2, 2, 10, 1, nullptr);
  WCONTROL *c = Wcontrol_record(h);
  c->event_procedure = static_cast<int64_t>(reinterpret_cast<intptr_t>(&seen));
  // At the upper bound number < sb_max fails, so the keys towards the end send nothing.
  // scroll_bar_key leaves number unchanged, so both Up and Page Up below still find it above the
  // lower bound.
  c->cells.number = c->cells.sb_max;
  // 7 is the Right action, which this file's enum does not name. The casts give the braced list a
  // single element type, which the loop needs.
  for (int action : {static_cast<int>(kDown), 7, static_cast<int>(kPageDown)}) {
    g_sb_type = 0;
    key(h, 0, action);
    EXPECT_EQ(g_sb_type, 0) << action;
  }
  key(h, 0, kUp);
  EXPECT_EQ(g_sb_type, kMsgSbPrev);
  key(h, 0, kPageUp);
  EXPECT_EQ(g_sb_type, kMsgSbPrevpage);
}

TEST_F(Lists, TreeCursorHiddenWhileItsLineIsOutOfView) {
  const AHandle t = make(CTL_TREE_VIEW, 2, 2, 3, 10, nullptr, 0x2);
  for (const char *i : {"a", "b", "c", "d", "e"}) set_prop(t, kSpecialBase + 1, 0, i);
  WCONTROL *c = Wcontrol_record(t);
  c->cells.cur_item = 4;
  c->cells.top_item = 0;
  Wlist_place_cursor(c);
  EXPECT_TRUE(Wctl_cursor_hidden());
  EXPECT_EQ(ACGetValueTinyint("CURSOR_MODE", 0), 2);
  c->cells.top_item = 2;
  // The hidden state and the saved cursor mode are kept outside the control. This second call
  // gives the mode back and also leaves the cursor shown for whatever runs next.
  Wlist_place_cursor(c);
  EXPECT_FALSE(Wctl_cursor_hidden());
  EXPECT_NE(ACGetValueTinyint("CURSOR_MODE", 0), 2) << "the saved mode is back";
}

}  // namespace
