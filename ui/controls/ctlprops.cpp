// The per-kind rows of the control class table and their property and
// value handlers: column tables of list boxes, line tables of bars, the
// entry-field range check, radio groups, event lists and the tab
// conversions of list values.
#include <stdio.h>
#include <string.h>

#include <array>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/events.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"
#include "kelmo/errout.h"

namespace {

using Types = std::array<unsigned char, 98>;
// code is the property number counted from 1; type and flags become the two adjacent bytes that
// belong to it in a Types table.
struct Entry {
  int code;
  unsigned char type, flags;
};
// Every entry (2, 0) except the ones listed.
template <size_t N>
constexpr Types types(const Entry (&except)[N]) {
  // A Types table holds 49 byte pairs, so the highest code an entry may name is 49. Even positions
  // start as 2 and odd ones as 0.
  Types t{};
  for (size_t i = 0; i < t.size(); i += 2) t[i] = 2;
  for (const Entry &e : except) {
    // Codes count from 1 and pairs from 0: code 8 writes positions 14 and 15, and code 49 writes
    // 96 and 97, the last two.
    t[static_cast<size_t>(2 * (e.code - 1))] = e.type;
    t[static_cast<size_t>(2 * (e.code - 1) + 1)] = e.flags;
  }
  return t;
}
// C++ has no arrays of length zero, so the plain table is built from one entry that repeats the
// default pair.
constexpr Entry kNone[] = {{1, 2, 0}};
constexpr Types kPlain = types(kNone);
constexpr Entry kEntrySp[] = {{1, 2, 3}, {2, 2, 2}, {3, 1, 0}, {4, 2, 3}};
constexpr Types kEntrySpecial = types(kEntrySp);
constexpr Entry kRadioSp[] = {{1, 2, 2}};
constexpr Types kRadioSpecial = types(kRadioSp);
constexpr Entry kListRg[] = {{8, 1, 0}};
constexpr Types kListRegular = types(kListRg);
constexpr Entry kListSp[] = {{1, 1, 2}, {2, 2, 2}, {3, 2, 2}, {4, 1, 2}, {5, 2, 2},
                             {6, 2, 2}, {7, 2, 2}, {8, 1, 2}, {9, 2, 2}};
constexpr Types kListSpecial = types(kListSp);
constexpr Entry kComboRg[] = {{8, 5, 0}};
constexpr Types kComboRegular = types(kComboRg);
constexpr Entry kComboSp[] = {{1, 1, 2}, {2, 2, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 2}};
constexpr Types kComboSpecial = types(kComboSp);
constexpr Entry k10Sp[] = {{1, 1, 2}, {2, 2, 2}, {3, 2, 2}, {4, 2, 2}};
constexpr Types kTenSpecial = types(k10Sp);
constexpr Entry kGridRg[] = {{7, 1, 0}, {28, 1, 0}, {37, 1, 0}, {49, 1, 0}};
constexpr Types kGridRegular = types(kGridRg);
constexpr Entry kGridSp[] = {{1, 1, 2}, {2, 2, 2}, {3, 1, 0}, {4, 2, 2},  {5, 1, 2},  {6, 2, 2}, {7, 2, 2},
                             {8, 2, 2}, {9, 2, 2}, {10, 1, 2}, {11, 1, 2}, {12, 2, 2}, {13, 1, 0}};
constexpr Types kGridSpecial = types(kGridSp);
constexpr Entry kTreeSp[] = {{1, 1, 2}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 2},
                             {6, 2, 2}, {7, 2, 2}, {8, 2, 2}, {10, 1, 0}, {12, 2, 2}};
constexpr Types kTreeSpecial = types(kTreeSp);
constexpr Entry k15Rg[] = {{2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {7, 1, 0}, {8, 1, 0}};
constexpr Types kFifteenRegular = types(k15Rg);
constexpr Entry k17Rg[] = {{3, 1, 0}};
constexpr Types kSeventeenRegular = types(k17Rg);
constexpr Entry k18Sp[] = {{1, 1, 0}};
constexpr Types kEighteenSpecial = types(k18Sp);
constexpr Entry k20Rg[] = {{2, 1, 0}};
constexpr Types kTwentyRegular = types(k20Rg);

// In each of these four index arrays the first number equals the count of numbers behind it, as in
// {2, 11, 12}. Keep the two in step when adding one.
constexpr int16_t kListIndex[] = {1, 7};
constexpr int16_t kGridIndex[] = {2, 11, 12};
constexpr int16_t kTreeIndex[] = {1, 3};
constexpr int16_t kSeventeenIndex[] = {1, 2};

// The operation comes first here but second in wb_control. Whatever non-zero value comes back is
// reduced to 1, so handlers can return it directly.
int backend(int op, AHandle h, void *record) { return wb_control(op, h, record) ? 1 : 0; }

int bset(AHandle h, WCONTROL *, CONTROL_PROP *p) { return backend(CONTROL_SET_PROP, h, p); }
int bget(AHandle h, WCONTROL *, CONTROL_PROP *p) { return backend(CONTROL_GET_PROP, h, p); }
// Answers from the control record without asking the backend. For a property that keeps a table,
// such as 5 of a list box, the number is therefore the address of the table.
int stored(AHandle, WCONTROL *c, CONTROL_PROP *p) {
  p->number = *Wctl_prop_word(c, p->code);
  return 1;
}
int bget_value(AHandle h, WCONTROL *, CONTROL_VALUE *v) { return backend(CONTROL_GET_VALUE, h, v); }
int bset_value(AHandle h, WCONTROL *, CONTROL_VALUE *v) { return backend(CONTROL_SET_VALUE, h, v); }

// Sets a property through the class (the clear handlers use it).
int set_through(AHandle h, int code, int64_t number, const char *text) {
  // Going through w_control lets a clear handler reuse the freeing branch of its own set handler.
  // It only has to pass the value that branch tests for: 0 or -1 for list columns, an empty text
  // for alignment, 999 for bars.
  CONTROL_PROP p{};
  p.index = 1;
  p.code = code;
  p.number = number;
  p.text = const_cast<char *>(text);
  p.text_length = text ? static_cast<int32_t>(strlen(text)) : 0;
  return w_control(CONTROL_SET_PROP, h, &p);
}

// ---- Labels ----
int label_set(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  // The old offset must be read before Wctl_gset, which overwrites the same word with the new one.
  const int64_t old = *Wctl_prop_word(c, 1);
  if (!Wctl_gset(h, c, p)) return 0;
  if (p->code == 1 && p->number != old) {
    // Move the label by the change of its offset.
    const WIND *w = Aui_w_wind();
    CONTROL_MOVE_REC m{static_cast<int16_t>(c->line - old - w->top * 100), -1, -1, -1};
    w_control(CONTROL_MOVE, h, &m);
  }
  return 1;
}

// ---- Entry fields ----
int entry_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  CONTROL_PROP q = *p;
  // Without style 0x20, which the multi-line fields have, special property 4 is passed on as
  // special property 1. The change is made in a copy, so the caller's record keeps the code it
  // asked with.
  if (q.code == kSpecialBase + 4 && !(c->style & 0x20)) q.code = kSpecialBase + 1;
  const int r = backend(CONTROL_SET_PROP, h, &q);
  return r;
}
int entry_get_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  CONTROL_PROP q = *p;
  if (q.code == kSpecialBase + 4 && !(c->style & 0x20)) q.code = kSpecialBase + 1;
  const int r = backend(CONTROL_GET_PROP, h, &q);
  // Only the number and the text length need copying back. The copy holds the same text pointer as
  // the caller's record, so text written through it is already in the caller's buffer.
  p->number = q.number;
  p->text_length = q.text_length;
  return r;
}
int entry_get(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  // Property 8 is not read from the record: with style 0x20 the backend answers, and for other
  // fields the answer is fixed at 1.
  if (p->code == 8) {
    if (c->style & 0x20) return backend(CONTROL_GET_PROP, h, p);
    p->number = 1;
    return 1;
  }
  return stored(h, c, p);
}
// The outcome is in v->result, not in the return value, which is 1 on every path: 0 means in
// range, 2 out of range, and 1 out of range with the message already shown to the user.
int entry_validate(AHandle h, WCONTROL *c, CONTROL_VALIDATION *v) {
  const int64_t minimum = *Wctl_prop_word(c, 5), maximum = *Wctl_prop_word(c, 6);
  v->result = 0;
  // Two zero limits mean that no range is set, so a range of exactly 0 to 0 cannot be asked for.
  if (!minimum && !maximum) return 1;
  char text[257];
  CONTROL_VALUE value{0, text, 256};
  // A failed read counts as an empty text, and an empty text counts as the number 0. With limits 5
  // to 10 an empty field is therefore out of range, while with -5 to 5 it passes.
  if (!w_control(CONTROL_GET_VALUE, h, &value)) value.length = 0;
  WCONTEXT *ctx = *Aui_WpContext();
  const char point = ctx && ctx->decimal_point ? static_cast<char>(ctx->decimal_point) : '.';
  int64_t number = 0;
  if (!Wctl_range_check(text, value.length, point, minimum, maximum, &number)) return 1;
  v->result = 2;
  // When no report is wanted the result stays 2, and neither the event nor the message box is
  // raised.
  if (!v->report) return 1;
  WEVENT e;
  // The zeroed event also clears data2, the word the answer comes back in. If the event procedure
  // leaves it alone, no message is shown and the result stays 2.
  memset(&e, 0, sizeof e);
  e.window = c->canvas;
  e.control = h;
  e.id = c->id;
  e.type = 16418;  // Msg-Want-Error-Text
  e.data1 = 1;     // the text asked for: the range message
  Wevent_answered(&e);
  // The event procedure leaves the message format in the first wide data
  // word of the event.
  const char *format = reinterpret_cast<const char *>(static_cast<uintptr_t>(e.data2));
  if (format) {
    char message[256];
    // The text comes from the event procedure, so it is expanded by Wctl_format_range, which knows
    // only two number fields, instead of being used as a printf format.
    Wctl_format_range(message, sizeof message, format, minimum, maximum);
    w_message_box(message, 512, nullptr);
    v->result = 1;
  }
  return 1;
}

// ---- Radio buttons ----
void clear_group(WCONTROL *self, int64_t group) {
  // The chain of controls is followed by handle, from the canvas to each record's next. The walk
  // covers one canvas only, so radio buttons with the same group number on another canvas are not
  // touched.
  CANVAS *canvas = Wcanvas_record(self->canvas);
  if (!canvas) return;
  for (AHandle o = canvas->first_control; o;) {
    WCONTROL *c = Wcontrol_record(o);
    if (!c) break;
    // The group number is compared as it is, 0 included: selecting a button of group 0 clears the
    // other radio buttons of group 0 on this canvas.
    if (o != self->self && c->kind == CTL_RADIO_BUTTON && *Wctl_prop_word(c, 5) == group) {
      CONTROL_VALUE zero{0, nullptr, 0};
      // The zero goes straight to the backend, past radio_set_value, because it is a plain on/off
      // state and not a number to compare with a group value.
      wb_control(CONTROL_SET_VALUE, o, &zero);
    }
    o = c->next;
  }
}
int radio_set_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  const int64_t group = *Wctl_prop_word(c, 5), group_value = *Wctl_prop_word(c, 6);
  CONTROL_VALUE n = *v;
  // With a group value the program sets the whole group by number: a button whose group value is 3
  // turns on for 3 and off for anything else. Without one, any non-zero number turns it on.
  if (group_value) n.number = v->number == group_value ? 1 : 0;
  else n.number = v->number ? 1 : 0;
  // Only a button that turns on clears the others, and it does so before its own state is set.
  // Turning one off leaves the rest of the group as it was.
  if (n.number) clear_group(c, group);
  return backend(CONTROL_SET_VALUE, h, &n);
}
int radio_get_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  if (!backend(CONTROL_GET_VALUE, h, v)) return 0;
  const int64_t group_value = *Wctl_prop_word(c, 6);
  if (group_value) {
    // A button with a group value that is not selected reports failure instead of the value 0; a
    // selected one reports its group value in place of 1.
    if (!v->number) return 0;
    v->number = group_value;
  }
  return 1;
}
bool selected(AHandle h) {
  CONTROL_VALUE v{0, nullptr, 0};
  return wb_control(CONTROL_GET_VALUE, h, &v) && v.number;
}
// Special property 1 picks one button to stand for its group: the selected one, or the first in
// the chain when none is selected. In a group A, B, C with B selected the answers are 0, 1, 0;
// with none selected they are 1, 0, 0.
int radio_get_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  if (p->code != kSpecialBase + 1) return bget(h, c, p);
  const int64_t group = *Wctl_prop_word(c, 5);
  p->number = 1;
  if (!group || selected(h)) return 1;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  bool first = true, found = false;
  for (AHandle o = canvas ? canvas->first_control : 0; o;) {
    WCONTROL *m = Wcontrol_record(o);
    if (!m) break;
    if (m->kind == CTL_RADIO_BUTTON && *Wctl_prop_word(m, 5) == group) {
      // Members met before this button show that it is not the first. Members after it matter only
      // if one is selected, which settles the answer as 0 at once.
      if (o == h) found = true;
      else if (!found) first = false;
      else if (selected(o)) {
        p->number = 0;
        return 1;
      }
    }
    o = m->next;
  }
  p->number = found && first ? 1 : 0;
  return 1;
}

// ---- List boxes ----
int16_t *table16(WCONTROL *c, int code, int count, int16_t fill, const char *tag) {
  int64_t *word = Wctl_prop_word(c, code);
  if (*word) return reinterpret_cast<int16_t *>(static_cast<uintptr_t>(*word));
  auto *t = static_cast<int16_t *>(Aui_allocate(static_cast<unsigned>(count + 1) * 2u, __FILE__, __LINE__, tag));
  if (!t) return nullptr;
  // One entry more than count is filled. The setters write only below count, so the last entry
  // keeps the fill value and marks the end even of a full table.
  for (int i = 0; i <= count; ++i) t[i] = fill;
  *word = static_cast<int64_t>(reinterpret_cast<uintptr_t>(t));
  return t;
}
void free_table(WCONTROL *c, int code) {
  int64_t *word = Wctl_prop_word(c, code);
  Afree_ui(reinterpret_cast<void *>(static_cast<uintptr_t>(*word)));
  *word = 0;
}
// The caller's number is one column or line value, but the backend is given the address of the
// whole table. After free_table that address is 0, so the same call also announces that the table
// is gone.
int tell_backend(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  CONTROL_PROP q = *p;
  q.number = *Wctl_prop_word(c, p->code);
  return backend(CONTROL_SET_PROP, h, &q);
}
constexpr int kListColumns = 30;

int list_set(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int code = p->code;
  c->table_capacity = kListColumns;
  if (code == 5 || code == 6) {
    // Each call adds one column to the table, and a number below 1 drops the whole table. There is
    // no way here to remove a single column.
    if (p->number < 1) {
      free_table(c, code);
      return tell_backend(h, c, p);
    }
    // Column 1 is accepted but not stored: the first column starts there without an entry.
    if (p->number == 1) return 1;
    int16_t *t = table16(c, code, kListColumns, 0, "list box column data");
    if (!t) return 0;
    int n = 0;
    while (n < kListColumns && t[n]) {
      if (t[n] == p->number) return 1;
      ++n;
    }
    if (n >= kListColumns) return 0;
    int i = n;
    // Larger entries move up one place to keep the table ascending, because Wctl_compress and
    // Wctl_expand walk the stops from left to right. Setting 20, 10 and 20 again gives {10, 20}.
    while (i > 0 && t[i - 1] > p->number) {
      t[i] = t[i - 1];
      --i;
    }
    t[i] = static_cast<int16_t>(p->number);
    return tell_backend(h, c, p);
  }
  if (code == 8) {
    // An empty text or a leading blank drops the table; list_clear relies on this by passing an
    // empty string.
    if (!p->text || p->text_length <= 0 || p->text[0] == ' ') {
      free_table(c, code);
      return tell_backend(h, c, p);
    }
    int16_t *t = table16(c, code, kListColumns, 0, "list box alignment data");
    if (!t) return 0;
    int n = 0;
    while (n < kListColumns && t[n]) ++n;
    if (n >= kListColumns) return 0;
    const char l = p->text[0];
    // Only the first letter counts, in either case. All four codes are non-zero because 0 marks a
    // free entry. Unlike the column stops, alignments stay in the order of the calls.
    t[n] = l == 'L' || l == 'l' ? -1 : l == 'C' || l == 'c' ? -3 : l == 'R' || l == 'r' ? -2 : -4;
    return tell_backend(h, c, p);
  }
  if (code == 9 || code == 10) {
    if (p->number < 0) {
      free_table(c, code);
      return tell_backend(h, c, p);
    }
    // Here 0 is a value that can be stored, so free entries are marked with -1 and a negative
    // number drops the table.
    int16_t *t = table16(c, code, kListColumns, -1, "list box column data");
    if (!t) return 0;
    int n = 0;
    while (n < kListColumns && t[n] >= 0) ++n;
    if (n >= kListColumns) return 0;
    t[n] = static_cast<int16_t>(p->number);
    return tell_backend(h, c, p);
  }
  return Wctl_gset(h, c, p);
}
const int16_t *positions(WCONTROL *c) {
  return reinterpret_cast<const int16_t *>(static_cast<uintptr_t>(*Wctl_prop_word(c, 5)));
}
int list_set_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  // Without column stops or without a text there is nothing to convert, and the backend gets the
  // record unchanged.
  if (p->code != kSpecialBase + 1 || !positions(c) || !p->text) return bset(h, c, p);
  CONTROL_PROP q = *p;
  int n = 0;
  q.text = Wctl_compress(p->text, p->text_length, positions(c), kListColumns, &n);
  if (!q.text) return 0;
  q.text_length = n;
  const int r = backend(CONTROL_SET_PROP, h, &q);
  // Property 4 in the record is reset only after the backend has taken the new text; a refused one
  // leaves it as it was.
  if (r) *Wctl_prop_word(c, 4) = 0;
  return r;
}
int list_get_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  if (p->code != kSpecialBase + 8 || !positions(c) || !p->text) return bget(h, c, p);
  // The tabbed form can be longer than the text it stands for, by one tab for each stop. With a
  // stop at column 4, "abcdef" is held as "abc", a tab and "def", which is 7 characters for 6; 30
  // extra places cover all the stops.
  const int room = p->text_length + 30;
  char *scratch = Wctl_scratch(room + 1);
  if (!scratch) return 0;
  CONTROL_PROP q = *p;
  q.text = scratch;
  q.text_length = room;
  if (!backend(CONTROL_GET_PROP, h, &q)) return 0;
  // text_length goes in as the room in the caller's buffer and comes out as the number of
  // characters written there.
  p->text_length = Wctl_expand(scratch, q.text_length, positions(c), kListColumns, p->text, p->text_length);
  return 1;
}
int list_clear(AHandle h, WCONTROL *, CONTROL_PROP *p) {
  switch (p->code) {
    case 5: case 6: return set_through(h, p->code, 0, nullptr);
    case 8: return set_through(h, 8, 0, "");
    case 9: case 10: return set_through(h, p->code, -1, nullptr);
    default: return 1;
  }
}
void list_destroy(AHandle, WCONTROL *c) {
  // These are the codes for which list_set makes tables. A new table property must be added here
  // and in list_clear as well.
  for (int code : {5, 6, 8, 9, 10}) free_table(c, code);
}
int list_set_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  if (!positions(c) || !v->text) return backend(CONTROL_SET_VALUE, h, v);
  CONTROL_VALUE q = *v;
  int n = 0;
  q.text = Wctl_compress(v->text, v->length, positions(c), kListColumns, &n);
  if (!q.text) return 0;
  q.length = n;
  return backend(CONTROL_SET_VALUE, h, &q);
}
int list_get_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  if (!positions(c) || !v->text) return backend(CONTROL_GET_VALUE, h, v);
  // As with the special property, the backend's text goes to a scratch buffer with room for 30
  // tabs before it is expanded into the caller's buffer.
  const int room = v->length + 30;
  char *scratch = Wctl_scratch(room + 1);
  if (!scratch) return 0;
  CONTROL_VALUE q{v->number, scratch, room};
  if (!backend(CONTROL_GET_VALUE, h, &q)) return 0;
  v->length = Wctl_expand(scratch, q.length, positions(c), kListColumns, v->text, v->length);
  return 1;
}

// ---- Combo boxes, kind 10, object controls ----
int combo_set_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int r = bset(h, c, p);
  if (r && p->code == kSpecialBase + 1) *Wctl_prop_word(c, 5) = 0;
  return r;
}
int ten_clear(AHandle h, WCONTROL *, CONTROL_PROP *p) {
  return p->code == 3 ? set_through(h, 3, -1, nullptr) : 1;
}
int object_set(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  if (p->code != 1) return Wctl_gset(h, c, p);
  // Each call adds one event code to the list, and the number 0 frees the list, which is how
  // object_clear empties it.
  if (!Wctl_event_list_insert(&c->object_events, &c->object_events_capacity, p->number)) return 0;
  CONTROL_PROP q = *p;
  // The address is passed on after every change, since an insert may have moved the list to a
  // larger block and a clear makes it 0.
  q.number = static_cast<int64_t>(reinterpret_cast<uintptr_t>(c->object_events));
  backend(CONTROL_SET_PROP, h, &q);
  *Wctl_prop_word(c, 1) = q.number;
  return 1;
}
int object_clear(AHandle h, WCONTROL *, CONTROL_PROP *p) {
  return p->code == 1 ? set_through(h, 1, 0, nullptr) : 1;
}
void object_destroy(AHandle, WCONTROL *c) {
  Afree_ui(c->object_events);
  c->object_events = nullptr;
  c->object_events_capacity = 0;
}

// ---- Bars: per-line tables sharing one capacity ----
constexpr int kBarTables[] = {2, 3, 5, 6};
int bar_set(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int code = p->code;
  if (code != 2 && code != 3 && code != 5 && code != 6) {
    if (!backend(CONTROL_SET_PROP, h, p)) return 0;
    *Wctl_prop_word(c, code) = p->number;
    return 1;
  }
  // 999 marks a free entry, so 998 is the largest value that can be stored; anything above it,
  // such as the 999 sent by bar_clear, drops the table.
  if (p->number > 998) {
    free_table(c, code);
    return tell_backend(h, c, p);
  }
  int64_t *word = Wctl_prop_word(c, code);
  if (!*word) {
    bool any = false;
    for (int t : kBarTables) any = any || *Wctl_prop_word(c, t);
    // All four tables share table_capacity, so it may be chosen only while none of them exists. It
    // is the number of lines in property 1, but at least 6.
    if (!any) {
      const int64_t lines = *Wctl_prop_word(c, 1);
      c->table_capacity = static_cast<uint16_t>(lines > 6 ? lines : 6);
    }
    if (!table16(c, code, c->table_capacity, 999, "line property table")) return 0;
  }
  auto *t = reinterpret_cast<int16_t *>(static_cast<uintptr_t>(*word));
  int n = 0;
  while (n < c->table_capacity && t[n] != 999) ++n;
  if (n >= c->table_capacity) {
    const int grown = c->table_capacity + 5;
    // Every existing table must grow together with this one, because the shared capacity applies
    // to all. A seventh value with capacity 6 makes it 11: each table gets 12 entries, with
    // entries 6 to 11 set to 999.
    for (int code2 : kBarTables) {
      int64_t *w2 = Wctl_prop_word(c, code2);
      if (!*w2) continue;
      auto *old = reinterpret_cast<int16_t *>(static_cast<uintptr_t>(*w2));
      auto *nt = static_cast<int16_t *>(Aui_allocate(static_cast<unsigned>(grown + 1) * 2u, __FILE__, __LINE__, "line property table"));
      if (!nt) return 0;
      for (int i = 0; i <= grown; ++i) nt[i] = i < c->table_capacity ? old[i] : 999;
      Afree_ui(old);
      *w2 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(nt));
    }
    c->table_capacity = static_cast<uint16_t>(grown);
    // The old block has been freed, so the pointer is read again from the property word. The index
    // n is still right: it is the first entry past the old ones.
    t = reinterpret_cast<int16_t *>(static_cast<uintptr_t>(*word));
  }
  t[n] = static_cast<int16_t>(p->number);
  return tell_backend(h, c, p);
}
int bar_clear(AHandle h, WCONTROL *, CONTROL_PROP *p) {
  const int code = p->code;
  return code == 2 || code == 3 || code == 5 || code == 6 ? set_through(h, code, 999, nullptr) : 1;
}
void bar_destroy(AHandle, WCONTROL *c) {
  for (int code : kBarTables) free_table(c, code);
}

// ---- Kinds whose reads come from the backend ----
int get_13(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  return p->code == 8 || p->code == 9 ? bget(h, c, p) : stored(h, c, p);
}
int get_14(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  return p->code == 6 ? bget(h, c, p) : stored(h, c, p);
}
int get_15(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  // Here the properties up to 7 come from the backend and only the higher ones from the record;
  // the neighbouring readers ask the backend for just one or two codes.
  return p->code <= 7 ? bget(h, c, p) : stored(h, c, p);
}
int get_12(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  return p->code == 37 ? bget(h, c, p) : stored(h, c, p);
}

}  // namespace

int Wctl_gset(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  // The backend decides first. A value it refuses never reaches the record, so readers that use
  // stored keep seeing the last accepted one.
  if (!backend(CONTROL_SET_PROP, h, p)) return 0;
  *Wctl_prop_word(c, p->code) = p->number;
  return 1;
}

#define ROW(props, specials, regular, special, index, vtype, flags, sp, ss, cl, gp, gs, de, gv, sv, va) \
  {props, specials, (regular).data(), (special).data(), index, vtype, flags, sp, ss, cl, gp, gs, de, gv, sv, va}
constexpr uint16_t T = kClassTitled, A = kClassActivatable, L = kClassLineValues;

// The order of the rows carries meaning: the first is for kind 1, so get_12 to get_15 stand in the
// twelfth to fifteenth rows. A null entry means the kind has no handler of that sort; the four
// property set and get handlers are filled in every row.
const WCONTROL_CLASS WCONTROL_CLASS_TABLE[20] = {
    ROW(2, 0, kPlain, kPlain, nullptr, kValueNone, T, label_set, bset, nullptr, stored, bget, nullptr, nullptr, nullptr, nullptr),
    ROW(13, 4, kPlain, kEntrySpecial, nullptr, kValueText, L | T | A, Wctl_gset, entry_special, nullptr, entry_get, entry_get_special, nullptr, bget_value, bset_value, entry_validate),
    ROW(11, 0, kPlain, kPlain, nullptr, kValueNone, T | A, Wctl_gset, bset, nullptr, stored, bget, nullptr, nullptr, nullptr, nullptr),
    ROW(9, 0, kPlain, kPlain, nullptr, kValueNumber, T | A, Wctl_gset, bset, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(14, 1, kPlain, kRadioSpecial, nullptr, kValueNumber, T | A, Wctl_gset, bset, nullptr, stored, radio_get_special, nullptr, radio_get_value, radio_set_value, nullptr),
    ROW(3, 0, kPlain, kPlain, nullptr, kValueNumber, A, Wctl_gset, bset, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(11, 9, kListRegular, kListSpecial, kListIndex, kValueText, A, list_set, list_set_special, list_clear, stored, list_get_special, list_destroy, list_get_value, list_set_value, nullptr),
    ROW(11, 5, kComboRegular, kComboSpecial, nullptr, kValueText, A, Wctl_gset, combo_set_special, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(8, 0, kPlain, kPlain, nullptr, kValueNone, T, Wctl_gset, bset, nullptr, stored, bget, nullptr, nullptr, nullptr, nullptr),
    ROW(8, 4, kPlain, kTenSpecial, nullptr, kValueNumber, A, Wctl_gset, bset, ten_clear, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(6, 0, kPlain, kPlain, nullptr, kValueNone, T, bar_set, bset, bar_clear, stored, bget, bar_destroy, nullptr, nullptr, nullptr),
    ROW(49, 13, kGridRegular, kGridSpecial, kGridIndex, kValueText, A, Wgrid_set, Wgrid_set_special, Wgrid_clear, get_12, Wgrid_get_special, Wgrid_destroy, bget_value, bset_value, nullptr),
    ROW(9, 0, kPlain, kPlain, nullptr, kValueNone, T, Wctl_gset, bset, nullptr, get_13, bget, nullptr, nullptr, nullptr, nullptr),
    ROW(12, 15, kPlain, kTreeSpecial, kTreeIndex, kValueNumber, A, Wctl_gset, bset, nullptr, get_14, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(8, 16, kFifteenRegular, kPlain, nullptr, kValueText, T | A, Wctl_gset, bset, nullptr, get_15, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(1, 0, kPlain, kPlain, nullptr, kValueNone, T | A, object_set, bset, object_clear, stored, bget, object_destroy, bget_value, bset_value, nullptr),
    ROW(5, 0, kSeventeenRegular, kPlain, kSeventeenIndex, kValueNumber, T, Wctl_gset, bset, nullptr, bget, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(2, 1, kPlain, kEighteenSpecial, nullptr, kValueText, A, Wctl_gset, bset, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(0, 0, kPlain, kPlain, nullptr, kValueNone, T | A, Wctl_gset, bset, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
    ROW(2, 0, kTwentyRegular, kPlain, nullptr, kValueNumber, A, Wctl_gset, bset, nullptr, stored, bget, nullptr, bget_value, bset_value, nullptr),
};
#undef ROW

// Keeps the codes ascending and without duplicates, with unused places at 0; that is why 0 cannot
// be an event code and serves to free the list. A return of 0 means no memory, and the list is
// then unchanged.
int Wctl_event_list_insert(int64_t **list, uint16_t *capacity, int64_t code) {
  if (!code) {
    Afree_ui(*list);
    *list = nullptr;
    *capacity = 0;
    return 1;
  }
  if (!*list) {
    *list = static_cast<int64_t *>(Aui_allocate(16u * 8u, __FILE__, __LINE__, "event list"));
    if (!*list) return 0;
    memset(*list, 0, 16u * 8u);
    *capacity = 16;
  }
  int64_t *l = *list;
  int i = 0;
  while (i < *capacity && l[i] && l[i] < code) ++i;
  // A code already in the list is a success and changes nothing.
  if (i < *capacity && l[i] == code) return 1;
  // i is the place for the new code and used the number of codes present. The index is tested
  // against the capacity first because a completely full list has no 0 at its end.
  int used = i;
  while (used < *capacity && l[used]) ++used;
  if (used >= *capacity) {
    const int grown = *capacity + 16;
    auto *n = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(grown) * 8u, __FILE__, __LINE__, "event list"));
    if (!n) return 0;
    memset(n, 0, static_cast<size_t>(grown) * 8u);
    // The codes are copied before the old block is freed, and the places behind them stay 0 from
    // the memset.
    memcpy(n, l, static_cast<size_t>(*capacity) * 8u);
    Afree_ui(l);
    *list = l = n;
    *capacity = static_cast<uint16_t>(grown);
  }
  // The two ranges overlap, so this must be memmove. Inserting 5 into {3, 7, 9} has i = 1 and used
  // = 3: two codes move up and the list becomes {3, 5, 7, 9}.
  memmove(l + i + 1, l + i, static_cast<size_t>(used - i) * 8u);
  l[i] = code;
  return 1;
}

// Turns text laid out in fixed columns into pieces separated by tabs. Stops count from 1, so with
// stops 5 and 10 the text "ab  cd   ef" becomes "ab", tab, "cd", tab, "ef". The result is in a
// scratch buffer that the callers do not free.
char *Wctl_compress(const char *text, int length, const int16_t *pos, int max, int *out_length) {
  if (length < 0) length = static_cast<int>(strlen(text));
  // Room for the text, one tab for each possible stop and the closing zero. A negative length
  // means that the text ends at its zero byte.
  char *out = Wctl_scratch(length + max + 2);
  if (!out) return nullptr;
  int n = 0, start = 0, k = 0;
  // A stop at column 1 has nothing to its left; used as a separator it would put an empty column
  // in front.
  if (pos[0] == 1) k = 1;
  // Trailing blanks of a column are dropped because Wctl_expand pads up to the next stop again.
  // Those behind the last column are not restored.
  auto piece = [&](int from, int to) {
    if (to > length) to = length;
    while (to > from && text[to - 1] == ' ') --to;
    for (int i = from; i < to; ++i) out[n++] = text[i];
  };
  for (; k < max && pos[k] && start < length; ++k) {
    const int end = pos[k] - 1;
    if (end < start) continue;
    if (end >= length) break;  // the text ends inside this column
    piece(start, end);
    out[n++] = '\t';
    start = end;
  }
  if (start < length) piece(start, length);
  out[n] = '\0';
  *out_length = n;
  return out;
}

// The reverse of Wctl_compress: each tab becomes blanks up to the next stop. The output is cut at
// capacity and gets no closing zero, so callers must use the returned length.
int Wctl_expand(const char *text, int length, const int16_t *pos, int max, char *out, int capacity) {
  int n = 0, k = 0;
  if (pos[0] == 1) k = 1;
  for (int i = 0; i < length && n < capacity; ++i) {
    // Once the stops are used up, a further tab is copied as an ordinary character.
    if (text[i] == '\t' && k < max && pos[k]) {
      int to = pos[k] - 1;
      if (to > capacity) to = capacity;
      while (n < to) out[n++] = ' ';
      // The stop is used up even when the text already reaches past it and no blank was added, so
      // the next tab goes with the next stop.
      ++k;
      continue;
    }
    out[n++] = text[i];
  }
  return n;
}

// Returns 0 when the number lies within the limits and 2 when it does not or is too large to hold;
// in the latter case *value is not written. Characters other than digits, the minus sign and the
// decimal point are skipped.
int Wctl_range_check(const char *text, int length, char point, int64_t minimum, int64_t maximum,
                     int64_t *value) {
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  for (int i = 0; i < length && i < 256; ++i) {
    const char ch = text[i];
    if (ch == '-') negative = true;
    else if (ch == point) {
      // The limits are whole numbers, so any non-zero digit behind the point counts as one more
      // whole unit: 99.01 is taken as 100 and a maximum of 99 refuses it. Nothing after the point
      // is read further, not even a minus sign.
      for (int j = i + 1; j < length && j < 256; ++j)
        if (text[j] >= '1' && text[j] <= '9') {
          ++magnitude;
          break;
        }
      break;
    } else if (ch >= '0' && ch <= '9') {
      // The bound leaves room for ten times the magnitude plus a digit of 9 within INT64_MAX. The
      // result therefore fits a signed number with either sign.
      if (magnitude > (static_cast<uint64_t>(INT64_MAX) - 9) / 10) overflow = true;
      else magnitude = magnitude * 10 + static_cast<uint64_t>(ch - '0');
    }
  }
  if (overflow) return 2;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  *value = v;
  return v >= minimum && v <= maximum ? 0 : 2;
}

void Wctl_format_range(char *out, int size, const char *format, int64_t a, int64_t b) {
  int n = 0, used = 0;
  for (const char *p = format; *p && n < size - 1;) {
    // The first %d or %ld takes a and the second takes b; later ones and other percent signs are
    // copied as they stand. "%d to %ld" with 1 and 99 gives "1 to 99".
    if (used < 2 && p[0] == '%' && (p[1] == 'd' || (p[1] == 'l' && p[2] == 'd'))) {
      char number[24];
      snprintf(number, sizeof number, "%lld", static_cast<long long>(used == 0 ? a : b));
      // Both copying loops stop at size - 1, so a long message is cut, even within a number, and
      // the closing zero still fits.
      for (const char *q = number; *q && n < size - 1;) out[n++] = *q++;
      p += p[1] == 'd' ? 2 : 3;
      ++used;
      continue;
    }
    out[n++] = *p++;
  }
  out[n] = '\0';
}
