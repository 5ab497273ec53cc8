// List-box and combo-box items: adding in sorted or given order, deleting,
// emptying, paged list boxes, the search for a matching item, the list
// inquiries, and the properties of frames and scroll bars.
#include <string.h>

#include <algorithm>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kSlotGrowth = 20;
// These two values in the pending movement are not distances but requests to jump to the first or
// last item, so they must be tested before the movement is added to anything.
constexpr int kFirstItem = 32753, kLastItem = 32754;
// Cells at the start of a tree line that come before its text; searching skips them.
constexpr int kTreePrefix = 4;

bool paged(const WCONTROL *c) { return c->kind == CTL_LIST_BOX && (c->style & 0x400); }
int length_of(const int64_t *cells) { return Wctl_data_length(cells, 1 << 20); }

// The pending movement lives in the context, not in the control, so paged list boxes share one.
// Null when there is no context.
int32_t *pending_move() {
  WCONTEXT *ctx = *Aui_WpContext();
  return ctx ? &ctx->paged_list_move : nullptr;
}

// The slot array holds at least count slots (grown by 20 at a time).
bool ensure_slots(WCtlCells &s, int count) {
  if (s.lines && s.line_capacity >= count) return true;
  int capacity = s.lines ? s.line_capacity : 0;
  while (capacity < count) capacity += kSlotGrowth;
  auto **n = static_cast<int64_t **>(
      Aui_allocate(static_cast<unsigned>(capacity) * sizeof(int64_t *), __FILE__, __LINE__, "combo/list-box array of lines"));
  if (!n) return false;
  memset(n, 0, static_cast<size_t>(capacity) * sizeof(int64_t *));
  // Only the pointers move; the item buffers stay where they are.
  for (int i = 0; s.lines && i < s.line_capacity; ++i) n[i] = s.lines[i];
  Afree_ui(s.lines);
  s.lines = n;
  s.line_capacity = s.line_count = capacity;
  return true;
}

// A new item buffer: bytes one per cell, at least width cells, 0-ended.
int64_t *make_item(const char *bytes, int length, int width) {
  // Short items are padded with 0 cells up to the width, and one more cell holds the ending 0.
  const int cells = std::max(width, length) + 1;
  auto *p = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(cells) * 8u, __FILE__, __LINE__, "combo/list-box array line"));
  if (!p) return nullptr;
  memset(p, 0, static_cast<size_t>(cells) * 8u);
  for (int i = 0; i < length; ++i) p[i] = static_cast<unsigned char>(bytes[i]);
  return p;
}

// The most cells of the value that take part in finding the current item: for a combo box the
// length in property 4 if positive, else its value size, and for other lists the text width.
int value_limit(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  if (c->kind == CTL_COMBO_BOX) {
    const int64_t declared = *Wctl_prop_word(c, 4);
    return declared > 0 ? static_cast<int>(declared) : s.value_size;
  }
  return s.text_width;
}

// cur_item from value, then the pending paged movement applied.
void current_from_value(WCONTROL *c) {
  WCtlCells &s = c->cells;
  int32_t *move = pending_move();
  if (paged(c) && move && *move == kFirstItem) {
    s.cur_item = s.last_item >= 0 ? 0 : -1;
    *move = 0;
  } else if (paged(c) && move && *move == kLastItem) {
    s.cur_item = s.last_item;
    *move = 0;
  } else {
    // The current item is found again from the value's text, first with exact case and then
    // without. An empty value means there is no current item.
    s.cur_item = s.value && s.value[0] ? Wctl_search_list(c, s.value, value_limit(c), 1, 1, true) : -1;
  }
  // A movement past either end stops there and leaves the rest pending. From item 7 of 0 to 9, a
  // move of 5 selects item 9 and keeps 3; from item 2, a move of -5 selects item 0 and keeps -3.
  if (paged(c) && move && *move && s.last_item >= 0) {
    const int from = std::max(0, s.cur_item);
    const int to = from + *move;
    if (to > s.last_item) {
      *move = to - s.last_item;
      s.cur_item = s.last_item;
    } else if (to < 0) {
      *move = to;
      s.cur_item = 0;
    } else {
      *move = 0;
      s.cur_item = to;
    }
  }
  if (s.cur_item > s.last_item) s.cur_item = -1;
}

// Adding an item can shift the current one to another slot, so its index is derived again before
// drawing.
void redraw_list(AHandle h, WCONTROL *c) {
  current_from_value(c);
  Wctl_draw(h, c);
}

// Where a new item goes: before the first item that compares greater over
// the new item's length (case-sensitive), or the end.
int sorted_place(const WCtlCells &s, const int64_t *item, int count) {
  // Comparing only the new item's length puts it behind items that begin with it: "app" added to
  // "apple", "banana" gets place 1. An empty item never finds a greater one and goes to the end.
  const int length = length_of(item);
  for (int i = 0; i < count; ++i)
    if (s.lines[i] && Wdata_compare(s.lines[i], item, length, 0) > 0) return i;
  return count;
}

// Frees one item and closes the gap. The index must lie between 0 and last_item. The current and
// top items are not adjusted; that is left to the callers.
void remove_slot(WCtlCells &s, int index) {
  Afree_ui(s.lines[index]);
  for (int i = index; i < s.last_item; ++i) s.lines[i] = s.lines[i + 1];
  s.lines[s.last_item] = nullptr;
  --s.last_item;
}

// Adds one item and returns 0 only when memory for it runs out. The slot and the item are obtained
// before anything moves, so the items already there stay as they were on such a failure.
int add_item(AHandle h, WCONTROL *c, const CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  const char *text = p->text ? p->text : "";
  int length = p->text ? (p->text_length < 0 ? static_cast<int>(strlen(p->text)) : p->text_length) : 0;
  const bool combo = c->kind == CTL_COMBO_BOX;
  if (combo) {
    const int64_t declared = *Wctl_prop_word(c, 4);
    // Combo-box items are cut at the greater of the control's width and its declared length.
    length = std::min<int>(length, std::max<int>(s.width, declared > 0 ? static_cast<int>(declared) : 0));
  }
  if (!ensure_slots(s, s.last_item + 2)) return 0;
  int64_t *item = make_item(text, length, s.width);
  if (!item) return 0;
  // The value must be able to hold this item's text once it becomes current.
  if (length > s.value_size) Wctl_allocate_value(c, length, -1);
  const int count = s.last_item + 1;
  // A position counted from 1. In a list of 5 items, 3 gives place 2, and 9 is clipped to 5, the
  // end. It is cleared after use, so the next item is placed by the list's own order again.
  const int64_t given = *Wctl_prop_word(c, combo ? 5 : 4);
  int place;
  if (given > 0) {
    // The index places one item.
    place = static_cast<int>(std::min<int64_t>(given - 1, count));
    *Wctl_prop_word(c, combo ? 5 : 4) = 0;
  } else if (paged(c) || (c->style & 1)) {
    place = count;
  } else {
    place = sorted_place(s, item, count);
  }
  const bool at_end = place == count;
  if (paged(c) && count >= s.text_height && count > 0) {
    // A page holds text_height items: one goes to make room.
    if (at_end) {
      // Appending to a full page drops the first item, which lowers last_item, so the place has to
      // be taken anew. An item placed further up pushes out the last one.
      remove_slot(s, 0);
      place = s.last_item + 1;
    } else {
      Afree_ui(s.lines[count - 1]);
      s.lines[count - 1] = nullptr;
      --s.last_item;
    }
  }
  // Runs from the top down, so no pointer is overwritten before it has been moved.
  for (int i = s.last_item + 1; i > place; --i) s.lines[i] = s.lines[i - 1];
  s.lines[place] = item;
  ++s.last_item;
  // While updates are held nothing is drawn; clearing property 3 does that once for all the added
  // items.
  if (s.updates_held) return 1;
  const int rows = combo ? s.text_height - 1 : s.text_height;
  // An item appended outside the visible rows changes no visible text, so at most the scroll bar
  // is painted again.
  if (at_end && !paged(c) && (place < s.top_item || place >= s.top_item + rows)) {
    if (!combo || (c->style & 2)) {
      if (s.scroll_painter) s.scroll_painter(c);
    }
    return 1;
  }
  if (combo && !(c->style & 2)) return 1;
  redraw_list(h, c);
  return 1;
}

void empty_list(AHandle h, WCONTROL *c) {
  WCtlCells &s = c->cells;
  s.cur_selected = 0;
  s.top_item = 0;
  s.cur_item = -1;
  if (s.value) s.value[0] = 0;
  if (c->kind == CTL_COMBO_BOX) {
    s.cursor_offset = s.h_scroll = 0;
    s.cursor_col = s.text_col;
    // The field's text is gone, so a selection in it would point at nothing.
    Wcancel_text_selection(c, 0);
    if (!(c->style & 2) && s.shown) {
      s.shown = 0;
      Wctl_draw_new_state(c);
    }
  } else if (!paged(c)) {
    // A paged list box skips this and keeps its search text and cursor when it is emptied, for
    // instance to load another page.
    s.cursor_offset = 0;
    s.cursor_col = s.text_col;
    if (s.search_text) s.search_text[0] = 0;
  }
  // The slots are kept for reuse; their items go.
  for (int i = 0; s.lines && i <= s.last_item && i < s.line_capacity; ++i) {
    Afree_ui(s.lines[i]);
    s.lines[i] = nullptr;
  }
  // Set only after the loop, which uses last_item as its bound.
  s.last_item = -1;
  Wctl_draw(h, c);
}

int delete_item(AHandle h, WCONTROL *c, int64_t index) {
  WCtlCells &s = c->cells;
  // An index outside the list is ignored and still reported as success.
  if (index < 1 || index > s.last_item + 1 || !s.lines) return 1;
  const int at = static_cast<int>(index - 1);
  if (c->kind == CTL_COMBO_BOX && s.value) {
    // The combo box's field is cleared if it shows exactly the deleted item. This has to happen
    // before remove_slot frees the item's cells.
    const int n = length_of(s.lines[at]);
    if (length_of(s.value) == n && !Wdata_compare(s.lines[at], s.value, n, 0)) {
      s.value[0] = 0;
      s.h_scroll = s.cursor_offset = 0;
      s.cursor_col = s.text_col;
    }
  }
  remove_slot(s, at);
  // Keeps the current index on the same item: with slot 4 current, deleting index 3 (slot 2) makes
  // it slot 3.
  if (s.cur_item == at) s.cur_item = -1;
  else if (s.cur_item > at) --s.cur_item;
  if (s.top_item > 0 && s.top_item > s.last_item) s.top_item = std::max(0, s.last_item);
  if (!s.updates_held) Wctl_draw(h, c);
  return 1;
}

void select_index(AHandle h, WCONTROL *c, int64_t index) {
  WCtlCells &s = c->cells;
  const int item = index <= 0 || index > s.last_item + 1 ? -1 : static_cast<int>(index - 1);
  // Choosing the item that is already current and selected changes nothing, so the redraw is
  // spared.
  if (item == s.cur_item && (item < 0 || s.cur_selected)) return;
  Wlist_make_current(c, item);
  if (item >= 0) {
    s.cur_selected = 1;
    s.top_item = Wline_view_top(s.top_item, item, c->kind == CTL_COMBO_BOX ? s.text_height - 1 : s.text_height,
                                s.last_item);
  }
  Wctl_draw(h, c);
}

// The bytes of an item into the request's text (one byte per cell).
int copy_out(const int64_t *cells, int count, CONTROL_PROP *p) {
  // text_length is the room on the way in and the number of bytes on the way out. No ending 0 is
  // written, so the caller must go by that number.
  const int n = std::min(count, std::max(0, p->text_length));
  for (int i = 0; i < n && p->text; ++i) p->text[i] = static_cast<char>(cells[i] & 0xFF);
  p->text_length = n;
  return 1;
}

int frame_colour(int number) {
  if (!number) return 0;
  return Wset_ctl_color(CONTROL_COLOR{4, 0, static_cast<unsigned char>(number == 1 ? 14 : 1),
                                      static_cast<unsigned char>(number)});
}

}  // namespace

// Finds text among the items and returns the index or -1. Unless from_start is set, it begins
// behind the current item and wraps round, so repeated searches step through the matches. A paged
// list box is searched from its first item in either case.
int Wctl_search_list(const WCONTROL *c, const int64_t *text, int limit, int exact, int fold, bool from_start) {
  const WCtlCells &s = c->cells;
  if (!text || !text[0] || limit <= 0 || !s.lines || s.last_item < 0) return -1;
  const int tlen = Wctl_data_length(text, limit);
  const int skip = c->kind == CTL_TREE_VIEW ? kTreePrefix : 0;
  int start = from_start || paged(c) ? 0 : std::max(0, s.cur_item + 1);
  if (start > s.last_item) start = 0;
  // The pass number doubles as the fold argument: the whole list is tried with exact case before
  // any folded match counts. Searching "Go" in "GO", "Go" gives 1, not 0.
  for (int pass = 0; pass < (fold ? 2 : 1); ++pass) {
    for (int k = 0; k <= s.last_item; ++k) {
      // With 5 items and a start of 3 the order is 3, 4, 0, 1, 2.
      const int i = (start + k) % (s.last_item + 1);
      const int64_t *line = s.lines[i];
      if (!line) continue;
      if (skip && Wctl_data_length(line, skip) < skip) continue;
      const int64_t *t = line + skip;
      const int ilen = Wctl_data_length(t, limit);
      // An exact search needs equal lengths, both cut at limit; otherwise an item that begins with
      // the text is enough.
      if (exact ? ilen != tlen : ilen < tlen) continue;
      if (!Wdata_compare(t, text, tlen, pass)) return i;
    }
  }
  return -1;
}

void Wlist_make_current(WCONTROL *c, int item) {
  WCtlCells &s = c->cells;
  s.cur_item = item < 0 || item > s.last_item ? -1 : item;
  if (c->kind == CTL_TREE_VIEW) return;  // a tree's value is its item handle
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  if (!s.value) return;
  if (s.cur_item < 0) {
    s.value[0] = 0;
    return;
  }
  const int64_t *line = s.lines[s.cur_item] + (c->kind == CTL_TREE_VIEW ? kTreePrefix : 0);
  const int n = length_of(line);
  if (n > s.value_size) Wctl_allocate_value(c, n, -1);
  // Cuts the text if the buffer could not be enlarged, so the copy and its ending 0 stay inside
  // it.
  const int m = std::min(n, s.value_size);
  for (int i = 0; i < m; ++i) s.value[i] = line[i];
  s.value[m] = 0;
}

int Wlist_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  switch (p->code) {
    case 3:
      // Nonzero holds back drawing while many items are added; zero ends that and brings the
      // display up to date.
      if (p->number) {
        s.updates_held = 1;
        return 1;
      }
      s.updates_held = 0;
      if (c->kind == CTL_COMBO_BOX) {
        current_from_value(c);
        if (s.shown) Wctl_draw(h, c);
        return 1;
      }
      redraw_list(h, c);
      return 1;
    case kSpecialBase + 1: return add_item(h, c, p);
    case kSpecialBase + 2: empty_list(h, c); return 1;
    case kSpecialBase + 3: return delete_item(h, c, p->number);
    case kSpecialBase + 7:
      if (c->kind == CTL_LIST_BOX) select_index(h, c, p->number);
      return 1;
    case kSpecialBase + 9:
      // The position counts from 1, and one outside the list is ignored.
      if (c->kind == CTL_LIST_BOX && p->number >= 1 && p->number <= s.last_item + 1) {
        s.top_item = static_cast<int>(p->number - 1);
        Wctl_draw(h, c);
      }
      return 1;
    default: return 1;
  }
}

int Wlist_get_prop(WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  if (c->kind == CTL_COMBO_BOX) {
    if (p->code == kSpecialBase + 4) {
      p->number = 1;
      return 1;
    }
    return 0;
  }
  switch (p->code) {
    case kSpecialBase + 8: {
      // The item to read is chosen by property 7, counted from 1, which must be set beforehand; an
      // index outside the list makes the inquiry fail.
      const int64_t index = *Wctl_prop_word(c, 7);
      if (index < 1 || index > s.last_item + 1 || !s.lines) return 0;
      const int64_t *line = s.lines[index - 1];
      return copy_out(line, length_of(line), p);
    }
    case kSpecialBase + 9: p->number = s.top_item + 1; return 1;
    // No current item is reported as -1, not 0.
    case kSpecialBase + 7: p->number = s.cur_item >= 0 ? s.cur_item + 1 : -1; return 1;
    default: break;
  }
  if (!paged(c)) return 1;
  if (p->code == kSpecialBase + 4) {
    // The typed length is taken from how far the cursor stands from the text's start, and is then
    // held to what the search text really contains.
    const int typed = std::max(0, s.cursor_col - s.text_col);
    return copy_out(s.search_text ? s.search_text : nullptr, s.search_text ? std::min(typed, length_of(s.search_text)) : 0, p);
  }
  if (p->code == kSpecialBase + 5) {
    p->number = 1;
    return 1;
  }
  return 0;
}

int Wframe_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  // Shared by both fill colours, each with its own mark bit: 1 for the first, 2 for the second. A
  // fill_percent of -1 means the frame is not filled.
  auto set_colour = [&](int *slot, unsigned char mark) {
    const int attr = frame_colour(static_cast<int>(p->number));
    // Number 0 removes this colour and ends the fill altogether, even if the other colour is still
    // set. A redraw is needed only if there was a fill.
    if (!p->number) {
      const bool was = s.fill_percent != -1;
      s.fill_percent = -1;
      *slot = 0;
      s.fill_colors_set = static_cast<unsigned char>(s.fill_colors_set & ~mark);
      if (was) Wctl_draw(h, c);
      return;
    }
    if (attr == *slot && (s.fill_colors_set & mark)) return;
    *slot = attr;
    s.fill_colors_set |= mark;
    // The first colour given to an unfilled frame starts a full fill.
    if (s.fill_percent == -1) s.fill_percent = 100;
    // A partial fill needs both colours. At 40 percent with only the first one set, the colour is
    // stored but nothing is drawn until the second arrives.
    if ((s.fill_colors_set & 1) && (s.fill_percent > 99 || (s.fill_colors_set & 2))) Wctl_draw(h, c);
  };
  switch (p->code) {
    case 3: set_colour(&s.fill_color, 1); return 1;
    case 5: set_colour(&s.fill_color2, 2); return 1;
    case 4:
      if (s.fill_percent != p->number) {
        s.fill_percent = static_cast<int32_t>(p->number);
        Wctl_draw(h, c);
      }
      return 1;
    case 6:
      if (s.title_position != p->number) {
        s.title_position = static_cast<int32_t>(p->number);
        Wctl_draw(h, c);
      }
      return 1;
    default: return 1;
  }
}
