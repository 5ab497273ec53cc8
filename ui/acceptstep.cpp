// One editing step of the field ACCEPT: a key from the keyboard reader is
// applied to the field's cells by its editing action, the changed cells are
// redrawn, and a terminating key, a travel key or a full field finishes the
// ACCEPT and hands back the text.
#include <string.h>

#include "kelmo/config.h"
#include "ui/internal/accept.h"
#include "ui/internal/context.h"
#include "ui/internal/selection.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/keybuf.h"
#include "zakterm/standin.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/termkeys.h"
#include "kelmo/dbcs.h"
#include "kelmo/thai.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Key values from here to kMouseLast, both included, make finish() report the end of the ACCEPT as
// a mouse event in result_->mouse.
constexpr int kMouseFirst = 19744;
constexpr int kMouseLast = 19834;

// Only the low byte counts, so a cell with higher bits set is still a digit when its low byte is
// one.
bool digit(int64_t cell) { return (cell & 0xFF) >= '0' && (cell & 0xFF) <= '9'; }

// The display column of cell offset o under THAI: each cell counts the
// bytes it packs.
int thai_column(const int64_t *cells, int o) {
  unsigned int packed[kFieldRoom + 1];
  // The clamp keeps the copy inside packed, whatever offset the cursor yields.
  if (o > kFieldRoom) o = kFieldRoom;
  for (int i = 0; i < o; ++i) packed[i] = static_cast<unsigned int>(cells[i]);
  return thai_adjust_x(packed, o);
}

// The packed cell before offset o (0 at the start), as the Thai rules take it.
unsigned int thai_previous(const int64_t *cells, int o) {
  return o > 0 ? static_cast<unsigned int>(cells[o - 1]) : 0;
}

// The state of one step over the context's field.
class Step {
 public:
  // f_ refers to the context's own field, so changes to it last from one step to the next, while
  // the members of Step are gone when run() returns.
  Step(WCONTEXT *c, WINPUT_RESULT *result) : c_(c), f_(c->field), result_(result) {}
  int run();

 private:
  // The cursor itself holds the current offset. After a place() this returns the new one, so
  // methods that need the old place read it first.
  int offset() const {
    int line = 0, column = 0;
    w_here(&line, &column);
    return column - f_.column;
  }
  void place(int o) { w_goto(f_.row, f_.column + o); }
  bool full() const { return (f_.field_flags & kFieldFull) != 0; }
  void set_full(bool on) {
    if (on) f_.field_flags |= kFieldFull;
    else f_.field_flags &= static_cast<unsigned char>(~kFieldFull);
  }
  bool fixed() const { return (f_.field_flags & kFieldFixedLength) != 0; }
  // The cell starts a double-byte character of two cells.
  bool double_byte_at(int o) const {
    // The second cell must lie inside the field and hold something; a lone first byte counts as
    // one cell.
    return Aget_dbc_set() > 0 && o + 1 < f_.width && f_.cells[o] <= 0xFF &&
           dbc_high(static_cast<int>(f_.cells[o])) && f_.cells[o + 1] != 0;
  }
  bool secure() const { return (f_.flags & W_ACCEPT_SECURE) != 0; }
  bool travel_ok() const { return w_travel_ok(-1) != 0; }
  // Number of cells up to the last one that is neither blank nor prompt, looking no further than
  // the length: "AB  " with length 4 gives 2.
  int trimmed() const {
    int n = f_.length;
    while (n > 0 && (f_.cells[n - 1] == ' ' || f_.cells[n - 1] == Wprmpt_ch)) --n;
    return n;
  }

  void show(int from, int to);
  void text_of(char *text, int count) const;
  int text_out(char *text, int cells) const;
  void edited_form();
  void reformat(int cursor, int fill);
  bool delete_at();
  void delete_selection();
  void erase_to_end(int n);
  void go_end();
  bool next(int n, bool from_right);
  bool previous(int n);
  bool action(int n);
  bool data_character(int ch, bool space_key);
  int finish(int value);

  WCONTEXT *c_;
  WACCEPT_FIELD &f_;
  WINPUT_RESULT *result_;
  // Filled by Wget_key(). An action_ of 0 means that value_ is a data character; otherwise the low
  // byte of action_ is the editing action number.
  int key_ = 0, value_ = 0, action_ = 0;
  bool insert_ = false;
  bool first_ = false;
  bool ending_ = false;  // a terminating key ends the ACCEPT after this step
  bool done_ = false;    // the ACCEPT ends now
  bool again_ = false;   // handle the same key once more
  // The code finish() hands to the caller. action() and data_character() set it before they return
  // true where it must differ from the key's own value.
  int end_value_ = 0;
};

// Draws cells [from, to) of the field: blanks past the data as the prompt,
// typed characters of a secure field as blanks.
void Step::show(int from, int to) {
  if (to > f_.width) to = f_.width;
  if (from < 0) from = 0;
  // While Wlocked is set the cells still change, but nothing is drawn.
  if (from >= to || Wlocked) return;
  int64_t shown[kFieldRoom];
  for (int i = from; i < to; ++i) {
    int64_t cell = f_.cells[i] ? f_.cells[i] : ' ';
    // With '_' as the prompt, "AB" of length 2 in a field of 4 is drawn as "AB__". A secure field
    // shows two blanks and then "__", so the number of typed characters can still be seen.
    if (i >= f_.length && cell == ' ') cell = Wprmpt_ch ? Wprmpt_ch : ' ';
    else if (secure()) cell = ' ';
    shown[i - from] = cell;
  }
  const int at = offset();
  wb_goto(f_.row, f_.column + from);
  wb_draw(shown, f_.field_attribute, to - from, 0);
  wb_goto(f_.row, f_.column + at);
}

void Step::text_of(char *text, int count) const {
  char bytes[3 * kFieldRoom + 1];  // a Thai cell packs up to 3 bytes
  int n = Wcopy_wdata_to_byte(bytes, f_.cells, count);
  // The packed bytes can outnumber the field's cells, so they are cut at kFieldRoom; text needs
  // room for one byte more.
  if (n > kFieldRoom) n = kFieldRoom;
  memcpy(text, bytes, static_cast<size_t>(n));
  text[n] = 0;
}

// The text the caller gets from the first cells: at most 199 bytes, never
// half of a single-shift pair or of a Thai cell; text has room for 200.
int Step::text_out(char *text, int cells) const {
  char bytes[3 * kFieldRoom + 1];
  int n = 0, i = 0;
  for (; i < cells && f_.cells[i] != 0; ++i) {
    const int need = Wcell_bytes(f_.cells[i]);
    // The size is tested before the copy, so a cell goes in whole or not at all: with 198 bytes
    // taken, a cell of 3 would make 201, and the text ends at 198.
    if (n + need > W_ACCEPT_TEXT_MAX) break;
    n += Wcopy_wdata_to_byte(bytes + n, f_.cells + i, 1);
  }
  memcpy(text, bytes, static_cast<size_t>(n));
  text[n] = 0;
  return n;
}

// The edit-image routine formats the field's text again; the cells and the
// length take its output.
void Step::reformat(int cursor, int fill) {
  char text[kFieldRoom + 1], out[kFieldRoom + 1];
  text_of(text, f_.width);
  // The zero fill, with the last byte set to zero again after the call, guarantees an end for the
  // conversion below, which gets no count.
  memset(out, 0, sizeof out);
  const int r = f_.edit_image(text, f_.sign, out, cursor, fill);
  out[kFieldRoom] = 0;
  int o = r;
  // The routine returns the new cursor offset, with 1000 added on overflow: 1004 means offset 4
  // and sets kFieldOverflow, while a plain 4 clears the flag.
  if (r >= 1000) {
    f_.field_flags |= kFieldOverflow;
    o = r - 1000;
  } else {
    f_.field_flags &= static_cast<unsigned char>(~kFieldOverflow);
  }
  int64_t cells[kFieldRoom + 1];
  int n = Wcopy_byte_to_wdata(cells, out, 0);
  if (n > f_.width) n = f_.width;
  for (int i = 0; i < f_.width; ++i) f_.cells[i] = i < n ? cells[i] : ' ';
  f_.length = n;
  if (o < 0) o = 0;
  if (o > f_.width) o = f_.width;
  // The cursor is not moved here. The new offset is only left in saved_offset, where edited_form()
  // picks it up.
  f_.saved_offset = o;
}

// The field in its edited form, and the cursor on an editable place.
void Step::edited_form() {
  f_.compressed = 0;
  const bool overflow = (f_.field_flags & kFieldOverflow) != 0;
  int o = offset();
  // An integer entry that stands on a non-digit, with no editable place further right, is treated
  // as full from here on.
  if (f_.edit_state && f_.integer_entry && !overflow && !digit(f_.cells[o])) {
    const int next = Wadjust_loc(f_.cells, o, 0);
    if (o >= next && (next > 0 || digit(f_.cells[next]))) f_.field_flags |= kFieldFullNext;
  }
  // The request comes from the test above or from a step before, where go_end() or the RIGHT
  // action left it. It is used up here, and edit_state 0 forces the text to be formatted again.
  if (f_.field_flags & kFieldFullNext) {
    f_.edit_state = 0;
    set_full(true);
    f_.field_flags &= static_cast<unsigned char>(~kFieldFullNext);
  }
  // An edit_state of 0 asks for new formatting. Any other value leaves the cells as they are,
  // because the last action only moved the cursor or found nothing to change.
  if (f_.edit_state == 0) {
    reformat(o, static_cast<int>(Wprmpt_ch & 0xFF));
    o = f_.saved_offset;
  }
  // A full integer entry that overflows ends the ACCEPT with code 0 before another key is read:
  // run() tests done_ right after this call.
  if ((f_.field_flags & kFieldAutoTerminate) && f_.integer_entry && full() &&
      (f_.field_flags & kFieldOverflow)) {
    WautoTerminated = 1;
    done_ = true;
    end_value_ = 0;
    return;
  }
  // The second pass serves one case only, an overflowing field whose cursor landed on the decimal
  // mark. edit_state is 1 by then, so that pass neither redraws nor asks for a third.
  for (int pass = 0; pass < 2; ++pass) {
    // A negative edit_state makes the search for an editable place go backwards, as after LEFT or
    // END.
    int at = Wadjust_loc(f_.cells, o, f_.edit_state < 0);
    if (at < 0) at = 0;
    if (at >= f_.width) at = f_.width - 1;
    if (f_.edit_state == 0) {
      // A full right-justified integer may still have a prompt cell on its left. The digits move
      // one place left to open a gap under the cursor: "_123" with the cursor at 3 becomes "123_",
      // and the next digit goes into the last cell.
      if (f_.integer_entry && full() && !(f_.field_flags & kFieldOverflow) && !f_.left_justified) {
        int p = at + 1 < f_.width ? at + 1 : at;
        while (p >= 0 && f_.cells[p] != Wprmpt_ch) --p;
        if (p >= 0 && p <= at + 1 && p != at) {
          for (int i = p; i < at; ++i) f_.cells[i] = f_.cells[i + 1];
          f_.cells[at] = Wprmpt_ch;
          set_full(false);
          f_.at_end = 1;
          // Remembers that the gap was opened for a full field, so that a sign key can set the
          // field full again before the next formatting.
          f_.compressed = 1;
        } else if (p < 0 && (f_.field_flags & kFieldAutoTerminate)) {
          WautoTerminated = 1;
          done_ = true;
          end_value_ = 0;
          return;
        }
      }
      if (!secure()) {
        char text[kFieldRoom + 1];
        text_of(text, f_.width);
        Wdisplay_rdp(text, f_.row, f_.column, f_.width, f_.attribute_flags, f_.video);
        Wshow_selection_again();
      }
      // A left-justified integer needs no gap; the cursor steps past the last digit instead, if
      // there is a cell for it.
      if (f_.integer_entry && full() && !(f_.field_flags & kFieldOverflow) && f_.left_justified) {
        f_.at_end = 1;
        set_full(false);
        if (at + 1 < f_.width) ++at;
      }
    }
    place(at);
    // True when no editable place lies left of the cursor.
    f_.at_start = Wadjust_loc(f_.cells, 0, 0) >= at;
    const int after = Wadjust_loc(f_.cells, at + 1, 0);
    f_.at_end = after <= at || f_.cells[at + 1] == 0;
    if (!f_.numeric_edited) break;
    const int64_t mark = static_cast<unsigned char>(*Aui_w_intdec());
    int m = 0;
    while (f_.cells[m] != 0 && f_.cells[m] != mark) ++m;
    if (f_.cells[m] == 0 || m != at) {
      // 1 means the cursor is right of the decimal mark, -1 left of it, and 0 that there is no
      // mark. In "12.50" the mark is at 2, so offset 4 gives 1 and offset 1 gives -1.
      f_.decimal_side = f_.cells[m] == 0 ? 0 : (m < at ? 1 : -1);
      break;
    }
    // The integer part has overflowed and there are decimal digits, so entry goes on just after
    // the mark.
    if ((f_.field_flags & kFieldOverflow) && f_.edit_state == 0 && *Aui_w_dec_digits()) {
      f_.edit_state = 1;
      o = at + 1;
      continue;
    }
    f_.decimal_side = 0;
    // The override holds for one key: run() takes it into insert_ and sets it back to -1 once a
    // key has been read.
    f_.insert_override = 1;
    break;
  }
  // Back to the default, so the next step formats the text again unless its action sets another
  // value.
  f_.edit_state = 0;
}

// Removes the character at the cursor and closes the gap from the right. It returns false when
// nothing was removed, past the data or on the decimal mark; delete_selection() relies on that to
// step over such cells.
bool Step::delete_at() {
  const int o = offset();
  const int64_t mark = static_cast<unsigned char>(*Aui_w_intdec());
  if (o >= f_.length || o >= f_.width || (f_.numeric_edited && f_.cells[o] == mark)) {
    // The cursor can stand past the last cell only with this setting. The field becomes full
    // again, so the next character is refused and not stored beyond the width.
    if (ACGetValueBool("KBD_CURSOR_PAST_END", 0) && o == f_.width) set_full(true);
    f_.edit_state = 1;
    return false;
  }
  // The sign is handed to the edit-image routine apart from the text, so deleting the minus must
  // reset it here as well.
  if ((f_.cells[o] & 0xFF) == '-') f_.sign = '+';
  // A double-byte character goes whole.
  const int count = double_byte_at(o) ? 2 : 1;
  // Deleting at offset 1 of "ABCD" gives "ACD" and a blank; the length drops from 4 to 3 unless
  // the field has a fixed length.
  for (int i = o; i < f_.width - count; ++i) f_.cells[i] = f_.cells[i + count];
  for (int i = f_.width - count; i < f_.width; ++i) f_.cells[i] = ' ';
  if (Wthai && f_.cells[o] == 211) f_.cells[o] = 210;
  if (!fixed()) f_.length -= count;
  if (f_.length < 0) f_.length = 0;
  // A field with an edit image is drawn by edited_form() in the next step instead.
  if (!f_.edit_image) show(o, f_.width);
  if (f_.numeric_edited && !f_.left_justified && f_.decimal_side < 1 && o > 0) place(o - count);
  return true;
}

// Deletes the selected text: the cursor goes to its first column and each
// selected column is deleted as DELETE does, stepping over protected ones.
void Step::delete_selection() {
  Wunshow_selection();
  w_mouse(13, nullptr);
  Wsel_state = 0;
  // The selection is kept in screen columns and its higher end is not included: anchor 12 and end
  // 8 in a field at column 5 give first 3 and count 4.
  const int a = Wselection_anchor(), e = Wselection_end();
  const int first = (a < e ? a : e) - f_.column, count = a < e ? e - a : a - e;
  place(first < 0 ? 0 : first);
  // A deletion brings the next cell under the cursor, so the loop itself moves on only where
  // delete_at() refuses.
  for (int i = 0; i < count; ++i)
    if (!delete_at()) place(offset() + 1);
  place(first < 0 ? 0 : first);
}

void Step::erase_to_end(int n) {
  const int o = offset();
  // The cursor of a full field stands on or past its last character, so there is nothing after it
  // to erase.
  if (full()) return;
  // Action 9 differs from action 3 only here: at the start of the field it leaves the text alone.
  if (n == 9 && o == 0) return;
  for (int i = o; i < f_.width; ++i) f_.cells[i] = ' ';
  if (!fixed()) f_.length = o;
  if (!Wlocked) {
    // A fixed-length field must keep its length, so the shorter one holds only while show() draws.
    const int keep = f_.length;
    f_.length = o;  // shown as prompt from the cursor on
    show(o, f_.width);
    f_.length = keep;
  }
  place(o);
}

void Step::go_end() {
  set_full(false);
  if (f_.field_flags & kFieldZeroWidth) return;
  const int o = offset();
  int last = f_.width;
  while (last > 0 && (f_.cells[last - 1] == ' ' || f_.cells[last - 1] == Wprmpt_ch)) --last;
  // The target is the cell after the data, or the last cell when the data fills the field: 2 for
  // "AB" in a width of 5, 4 for "ABCDE".
  int target = last >= f_.width ? f_.width - 1 : last;
  // The cursor only moves right; one already past the data stays there.
  if (target > o) {
    place(target);
    *Aui_w_exception() = 0;
  }
  // The next edited_form() turns this into a full field.
  if (f_.integer_entry && !(f_.field_flags & kFieldOverflow)) f_.field_flags |= kFieldFullNext;
  f_.edit_state = -1;
}

// Field travel, or the cursor after the data (RIGHT: it stays). True when
// the ACCEPT ends.
bool Step::next(int n, bool from_right) {
  if (travel_ok()) {
    *Aui_w_travel_key() = static_cast<int16_t>(n);
    return true;
  }
  if (!from_right) go_end();
  // On the last place an integer entry takes no more digits, so moving on marks it full.
  if (offset() >= f_.width - 1 && f_.integer_entry && !(f_.field_flags & kFieldOverflow))
    set_full(true);
  return false;
}

bool Step::previous(int n) {
  // Cleared even when the travel is allowed, since the cursor leaves the last character either
  // way.
  set_full(false);
  if (travel_ok()) {
    *Aui_w_travel_key() = static_cast<int16_t>(n);
    return true;
  }
  place(0);
  return false;
}

// The effect of editing action n; true when the ACCEPT ends now.
bool Step::action(int n) {
  // Taken before any case moves the cursor. Cases that return true end with the key's value that
  // run() put in end_value_, unless they set their own.
  const int o = offset();
  switch (n) {
    case 1:
      delete_at();
      return false;
    case 2:
      place(0);
      f_.sign = '+';
      erase_to_end(3);
      return false;
    case 3:
      erase_to_end(3);
      return false;
    case 9:
      erase_to_end(9);
      return false;
    case 4:
      if (o != 0) {
        place(0);
        *Aui_w_exception() = 0;
      }
      // Keeps the cells as they are and lets edited_form() look forward for the first editable
      // place.
      f_.edit_state = 1;
      set_full(false);
      return false;
    case 5:
      go_end();
      return false;
    case 6:
      set_full(false);
      // At the first cell LEFT has nowhere to go and becomes field travel.
      if (o <= 0) return previous(6);
      place(o - 1);
      Wcheck_cursor(0);
      *Aui_w_exception() = 0;
      // The search must go on to the left; a forward one could bring the cursor back to the place
      // it came from.
      f_.edit_state = -1;
      return false;
    case 7:
      if (o >= f_.width - 1 || o >= f_.length) {
        // On the last digit of an integer entry RIGHT does not leave the field; it has the next
        // step treat the entry as full.
        if (o >= f_.width - 1 && f_.integer_entry && !(f_.field_flags & kFieldOverflow) &&
            digit(f_.cells[o])) {
          f_.field_flags |= kFieldFullNext;
          return false;
        }
        return next(7, true);
      }
      // No editable place lies further right, so the key travels or does nothing.
      if (f_.edit_image && Wadjust_loc(f_.cells, o + 1, 0) <= o) {
        if (travel_ok()) {
          *Aui_w_travel_key() = 7;
          return true;
        }
        return false;
      }
      place(o + 1);
      Wcheck_cursor(1);
      *Aui_w_exception() = 0;
      f_.edit_state = 1;
      return false;
    case 8: {
      if (o == 0 || o >= f_.width - 1) f_.edit_state = 1;
      // Read before set_full() clears it, because both cases below depend on it.
      const bool was_full = full();
      set_full(false);
      if (o == 0) {
        // In a field of one cell a full field has its cursor at offset 0, and the character under
        // it is the one to go.
        if (was_full) delete_at();
        return false;
      }
      // A full field keeps its cursor on the last character, which goes.
      if (was_full && !(ACGetValueBool("KBD_CURSOR_PAST_END", 0) && !f_.edit_image)) {
        delete_at();
        return false;
      }
      *Aui_w_exception() = 0;
      if (f_.edit_image) {
        // Steps left over cells that are not editable, so that the image's fixed characters stay.
        int p = o - 1;
        while (p > 0 && Wadjust_loc(f_.cells, p, 1) != p) --p;
        place(p);
        // In overwrite mode a digit becomes '0' and is not removed, so the others keep their
        // places: at offset 4 of "12.34" the result is "12.04".
        if ((f_.flags & W_ACCEPT_NUMERIC) && !insert_ && digit(f_.cells[p])) {
          f_.cells[p] = '0';
          f_.edit_state = 0;
          return false;
        }
      } else {
        place(o - 1);
        Wcheck_cursor(0);
      }
      // The cursor has already moved back, so this removes the character that was before it.
      delete_at();
      return false;
    }
    case 10:
      ACSetValueTinyint("INSERT_MODE", 0, 0);
      return false;
    case 12:
      // Mode 2 inserts like mode 1, but lasts only until the next valid key with an action, when
      // run() sets it to 0. That happens before the action, so action 14 pressed in mode 2 gives
      // 1.
      ACSetValueTinyint("INSERT_MODE", 0, 2);
      return false;
    case 13:
      ACSetValueTinyint("INSERT_MODE", 0, 1);
      return false;
    case 14:
      ACSetValueTinyint("INSERT_MODE", 0, ACGetValueTinyint("INSERT_MODE", 0) == 0 ? 1 : 0);
      return false;
    case 11:
      // Within the data this pushes the rest to the right and leaves the cursor on the new blank.
      return data_character(' ', true);
    case 17: case 20: case 32:
      return next(n, false);
    case 18: case 19: case 33:
      return previous(n);
    case 21:
      *Aui_w_exception() = 0;
      place(0);
      f_.sign = '+';
      for (int i = 0; i < f_.width; ++i) f_.cells[i] = ' ';
      if (!fixed()) f_.length = 0;
      show(0, f_.width);
      end_value_ = -21;
      return true;
    case 24:
      // The erasing comes before the travel, because next() may end the ACCEPT and the text is
      // taken then.
      erase_to_end(3);
      return next(24, false);
    case 25:
      if (o != 0) erase_to_end(9);
      return next(25, false);
    case 26:
      *Aui_w_exception() = 0;
      erase_to_end(3);
      end_value_ = -26;
      return true;
    case 27:
      if (f_.flags & W_ACCEPT_NUMERIC) erase_to_end(9);
      return false;
    case 28:
      if (f_.flags & W_ACCEPT_NUMERIC) {
        if (o != 0) erase_to_end(9);
      }
      return next(28, false);
    case 29: {
      set_full(false);
      W_MOUSE m;
      memset(&m, 0, sizeof m);
      w_mouse(1, &m);
      // A press inside the field moves the cursor and starts a selection; one outside ends the
      // ACCEPT with travel key 29.
      if (m.line == f_.row && m.column >= f_.column && m.column < f_.column + f_.width) {
        int at = m.column - f_.column;
        // The cursor goes no further than the cell after the data: with length 3, a press at
        // offset 7 lands on 3.
        if (at > f_.length) at = f_.length;
        if (at > f_.width - 1) at = f_.width - 1;
        place(at);
        Wcheck_cursor(0);
        f_.edit_state = 1;
        Wstart_selection(f_.row, f_.column + offset());
        return false;
      }
      *Aui_w_travel_key() = 29;
      return true;
    }
    case 30: {
      f_.edit_state = 1;
      // Wsel_state 1 is a selection still being made and 2 a finished one. Releasing at the column
      // of the anchor leaves no selection.
      if (Wsel_state == 1) {
        int a = Wselection_anchor(), e = Wselection_end();
        if (a == e) {
          Wsel_state = 0;
        } else {
          Wsel_state = 2;
          // Neither end on the second half of a double-byte character.
          if (Aget_dbc_set() > 0) {
            const int first = (a < e ? a : e) - f_.column;
            // A first byte just before the lower end means that end is on a second half. It moves
            // one left: for a character in cells 3 and 4, a start at 4 becomes 3.
            if (first > 0 && first <= f_.width && dbc_high(static_cast<int>(f_.cells[first - 1] & 0xFF))) {
              if (a < e) --a;
              else --e;
            }
          }
          Wselection_set(a, e);
        }
      }
      W_MOUSE m;
      memset(&m, 0, sizeof m);
      w_mouse(1, &m);
      w_mouse(9, nullptr);
      w_mouse(12, nullptr);
      int at = m.column - f_.column;
      if (at > f_.length) at = f_.length;
      if (at > f_.width - 1) at = f_.width - 1;
      // The release may be left of the field, as its place is not tested the way the press is.
      if (at < 0) at = 0;
      place(at);
      return false;
    }
    default:
      return false;
  }
}

// A data character; true when the ACCEPT ends now.
bool Step::data_character(int ch, bool space_key) {
  if (Wsel_state == 2) {
    // The typed character takes the selected text's place.
    delete_selection();
    insert_ = true;
  }
  *Aui_w_data_entered() = 1;
  int o = offset();
  if (first_ && (f_.flags & W_ACCEPT_ERASE_FIRST) && o == 0 && !space_key) {
    first_ = false;
    w_xdisplay("", f_.row, f_.column, f_.width, f_.attribute_flags, f_.video);
    for (int i = 0; i < f_.width; ++i) f_.cells[i] = ' ';
    if (!fixed()) f_.length = 0;
    // The emptied field must be formatted before it can take the key, so again_ has run() apply
    // the same key in a second round. first_ is false by then, which prevents another erase.
    if (f_.edit_image) {
      reformat(0, static_cast<int>(Wprmpt_ch & 0xFF));
      place(0);
      again_ = true;
      return false;
    }
    place(0);
    f_.sign = '+';
    insert_ = false;
    if (f_.width == 1) f_.at_end = 1;
  }
  bool mark_key = false;
  if (f_.flags & W_ACCEPT_NUMERIC) {
    if (ch > 0xFF || !Win_set(ch, *Aui_w_num_chars())) {
      // The entry-error routine is told; the key is refused all the same.
      if (const UI_ENTRY_ERR_FUNC err = *Aui_w_entry_err()) {
        err(1);
        place(o);
      }
      return false;
    }
    if (f_.edit_image) {
      // The sign is kept in f_.sign and never stored in a cell here; the next formatting puts it
      // in the text.
      if (ch == '+' || ch == '-') {
        f_.sign = ch;
        if (f_.compressed) set_full(true);
        f_.edit_state = 0;
        return false;
      }
      const char *num = *Aui_w_num_chars();
      // The first of the numeric characters is the decimal point key, which is stored as the mark
      // from Aui_w_intdec().
      if (num && ch == static_cast<unsigned char>(*num)) {
        if (!Whandle_point(f_.cells, o)) {
          f_.edit_state = 0;
          return false;
        }
        ch = static_cast<unsigned char>(*Aui_w_intdec());
        insert_ = false;
        mark_key = true;
        // With no decimal digits the point closes the entry: the field is full, and it ends at
        // once if it auto-terminates and is not an integer entry.
        if (!*Aui_w_dec_digits()) {
          set_full(true);
          if (!(f_.field_flags & kFieldAutoTerminate) || f_.integer_entry) return false;
          WautoTerminated = 1;
          end_value_ = 0;
          return true;
        }
      }
    }
  }
  // A Thai character that cannot follow the one before the cursor is
  // refused as a full field refuses.
  if (full() || (Wthai && ch <= 0xFF && thai_illegal(thai_previous(f_.cells, o), ch))) {
    // This flag turns a refused character into the end of the ACCEPT with the input error set;
    // without it the key is dropped, with a beep if SCRN_WARN is on.
    if (c_->flags3 & kContextFullError) {
      *Aui_w_input_error() = 1;
      end_value_ = 0;
      return true;
    }
    if (ACGetValueBool("SCRN_WARN", 0)) wb_beep();
    return false;
  }
  const bool text_mode = (c_->flags3 & kContextTextMode) != 0;
  const bool insert = space_key || insert_;
  bool shifted = false;
  if (text_mode) {
    // The character goes after the data, wherever the cursor is; "#" and
    // "&" are kept for their meanings.
    o = trimmed();
    // After "AB#" a 'C' ends the ACCEPT with "AB", and the 'C' is not stored. After "AB##" both
    // signs go and the text becomes "ABC".
    if (o > 0 && f_.cells[o - 1] == '#' && ch != '#' && ch != '&') {
      if (o < 2 || f_.cells[o - 2] != '#') {
        f_.cells[o - 1] = ' ';
        f_.length = o - 1;
        end_value_ = 0;
        return true;
      }
      f_.cells[o - 1] = ' ';
      o -= 2;
    }
    if (o >= f_.width) {
      set_full(true);
      return false;
    }
    f_.cells[o] = ch;
    f_.length = o + 1;
    int line = 0, column = 0;
    // The character is drawn where the cursor stands, which may not be cell o: an '&' can have
    // moved the cursor to the next row.
    w_here(&line, &column);
    const int64_t shown = secure() ? ' ' : ch;
    wb_goto(line, column);
    wb_draw(&shown, f_.field_attribute, 1, 0);
    w_goto(line, column + 1);
    if (f_.length < f_.width) return false;
    set_full(true);
    if (!(f_.field_flags & kFieldAutoTerminate)) return false;
    WautoTerminated = 1;
    end_value_ = 0;
    return true;
  } else if (o >= f_.length) {
    f_.length = o + 1;
  } else if (insert) {
    if (f_.numeric_edited && !f_.left_justified && f_.decimal_side < 1) {
      if (o == 0 && (f_.field_flags & kFieldOverflow)) return false;
      if (o > 0) {
        for (int i = 0; i < o - 1; ++i) f_.cells[i] = f_.cells[i + 1];
        --o;
        --f_.length;
        f_.at_end = 0;
      }
    }
    if (f_.length < f_.width) ++f_.length;
    // Copies from the right end so that no cell is overwritten before it has moved. A field
    // already at full width loses its last cell: X inserted at 1 in "ABCD" gives "AXBC".
    for (int i = f_.length - 1; i > o; --i) f_.cells[i] = f_.cells[i - 1];
    shifted = true;
  }
  const bool dbc = Aget_dbc_set() > 0 && ch <= 0xFF;
  // A character just inserted has a cell of its own, so it is not joined.
  if (Wthai && o > 0 && ch <= 0xFF && !thai_increment_cursor(thai_previous(f_.cells, o), ch) && !shifted) {
    // A mark the cursor does not advance over joins the character before it.
    f_.cells[o - 1] = (f_.cells[o - 1] << 8) | ch;
    if (o > f_.length - 1 && f_.length > 0) --f_.length;
    show(o - 1, o);
    place(o);
    return false;
  }
  if (dbc && !f_.pending_byte && dbc_high(ch)) {
    if (o >= f_.width - 1) {
      // A first byte on the last place does not fit: it goes back to the
      // keyboard buffer, a blank takes its place and the field is full.
      const char back = static_cast<char>(ch);
      w_keybuf(2, &back, 1);
      f_.cells[o] = ' ';
      show(o, o + 1);
      if (f_.column + f_.width < Aui_w_wind()->columns) {
        const int at = offset();
        wb_goto(f_.row, f_.column + f_.width);
        wb_draw(&f_.after_cell, f_.after_attribute, 1, 0);
        place(at);
      }
      set_full(true);
      return false;
    }
    f_.cells[o] = ch;
    // Kept in the field, not in the step, because the second byte arrives with a later key.
    f_.pending_byte = ch;
    f_.field_flags |= kFieldDbcFirst;
    // Half a character cannot be shown, so a blank stands there until the second byte comes.
    const int64_t blank = ' ';
    wb_goto(f_.row, f_.column + o);
    wb_draw(&blank, f_.field_attribute, 1, 0);
    place(o + 1);
    return false;
  }
  f_.cells[o] = ch;
  if (dbc && f_.pending_byte && o > 0) {
    // The second byte: both are shown together.
    f_.pending_byte = 0;
    f_.field_flags &= static_cast<unsigned char>(~kFieldDbcFirst);
    show(o - 1, shifted ? f_.length : o + 1);
  } else {
    show(o, shifted ? f_.length : o + 1);
  }
  int after = space_key ? o : o + 1;
  if (after < f_.width || Wlocked) {
    place(after);
    if (!Wlocked) return false;
    return false;
  }
  if (ACGetValueBool("KBD_CURSOR_PAST_END", 0)) place(f_.width);
  else place(f_.width - 1);
  // From now on data characters are refused until an action or the formatting clears the flag.
  set_full(true);
  if (!(f_.field_flags & kFieldAutoTerminate)) return false;
  // A full integer entry does not end here; edited_form() decides in the next step, once it knows
  // whether a gap can be opened.
  if (f_.integer_entry && !mark_key) return false;
  WautoTerminated = 1;
  end_value_ = 0;
  return true;
}

// Ends the ACCEPT and returns 0, which run() passes on; a step after which the ACCEPT goes on
// returns 1.
int Step::finish(int value) {
  WacceptRow = -1;
  WacceptCol = -1;
  if (Wsel_state) {
    Wunshow_selection();
    Wsel_state = 0;
    w_mouse(9, nullptr);
  }
  *Aui_w_out_cursor() = static_cast<int16_t>(offset());
  if (f_.edit_image) {
    // Fills with blanks and not the prompt, so that prompt characters do not get into the caller's
    // text and the trimming below finds the end.
    reformat(0, ' ');
    if (!secure()) {
      char text[kFieldRoom + 1];
      text_of(text, f_.width);
      Wdisplay_rdp(text, f_.row, f_.column, f_.width, f_.attribute_flags, f_.video);
    }
  }
  int n = f_.width;
  if (!(f_.flags & W_ACCEPT_KEEP_BLANKS)) {
    while (n > 0 && (f_.cells[n - 1] == ' ')) --n;
  }
  char text[W_ACCEPT_TEXT_MAX + 1];
  const int copied = text_out(text, n);
  int lines = ACGetValueShort("SCRN_REFRESH_LINES", 0);
  // A negative setting means not chosen yet: the default depends on the double-byte set and is
  // stored, so it is worked out once.
  if (lines < 0) {
    lines = Aget_dbc_set() > 0 ? 1 : 0;
    ACSetValueShort("SCRN_REFRESH_LINES", 0, static_cast<short>(lines));
  }
  if (lines >= 1) {
    const WIND &w = *Aui_w_wind();
    // The field's place is relative to the window, while w_refresh() gets screen coordinates.
    const int screen_row = f_.row + w.top, screen_column = f_.column + w.left;
    w_refresh(screen_row, screen_column, Wscreen_width - screen_column - 1, 1);
    if (lines >= 2) w_refresh(screen_row + 1, 0, Wscreen_width, lines - 1);
  }
  if (f_.exit_attribute && f_.width >= 1) {
    w_xdisplay(secure() ? "" : text, f_.row, f_.column, f_.width, f_.exit_attribute, f_.exit_video);
  } else {
    place(f_.width);
    Wcheck_cursor(1);
  }
  Wrestore_config_state();
  // The extra byte is the closing zero, so the caller's area needs room for up to 200 bytes.
  if (f_.data) memcpy(f_.data, text, static_cast<size_t>(copied) + 1);
  *Aui_w_timeout() = -1;
  f_.last_travel = *Aui_w_travel_key();
  Wrenewed_timeout = -1;
  // From here on Wprocess_accept() answers -1 until the flag is set again.
  c_->flags2 &= static_cast<unsigned char>(~kContextAcceptActive);
  if (result_) {
    result_->code = value;
    result_->mouse = key_ >= kMouseFirst && key_ <= kMouseLast;
  }
  return 0;
}

// The cursor starts where the step before left it. The order is to format the field, read one key,
// apply it, and then either finish or save the cursor for the next step.
int Step::run() {
  w_goto(WacceptRow, WacceptCol);
  insert_ = f_.insert_override >= 0 ? f_.insert_override != 0
                                    : ACGetValueTinyint("INSERT_MODE", 0) != 0;
  // The last step got no key after preparing the field, so that work is not done twice.
  const bool resuming = (c_->flags2 & kContextResume) != 0;
  if (!resuming) {
    const int o = offset();
    f_.at_start = o <= 0;
    // In a width of 10 the end is offset 9, or 8 when a double-byte character starts there.
    f_.at_end = Wthai ? thai_column(f_.cells, o) >= f_.width - 1
                      : o >= f_.width - 1 - (double_byte_at(o) ? 1 : 0);
  }
  if (f_.edit_image && !resuming) {
    edited_form();
    if (done_) return finish(end_value_);
  }
  c_->flags2 &= static_cast<unsigned char>(~kContextResume);
  first_ = f_.first_step != 0;
  f_.first_step = 0;
  w_show_cursor(1);
  int data_end = trimmed();
  if ((c_->flags3 & kContextTextMode) && f_.length == f_.width) set_full(true);
  if (!Wget_key(&key_, &value_, &action_, f_.row, f_.column, 1, f_.width, data_end)) {
    c_->flags2 |= kContextResume;
    int line = 0, column = 0;
    w_here(&line, &column);
    WacceptRow = static_cast<int16_t>(line);
    WacceptCol = static_cast<int16_t>(column);
    return 1;
  }
  // Cleared only after a key has come, so a step without one keeps the override for the next.
  f_.insert_override = -1;
  if (Aget_dbc_set() > 0 && f_.width == 1 && action_ == 0) {
    // A field of one cell takes no double-byte character.
    if (f_.pending_byte) {
      f_.pending_byte = 0;
      return 1;
    }
    if (value_ <= 0xFF && dbc_high(value_ & 0xFF)) {
      f_.pending_byte = value_ & 0xFF;
      return 1;
    }
  }
  for (int round = 0; round < 2; ++round) {
    again_ = false;
    if (action_ != 0) {
      if (action_ & W_ACTION_INVALID) break;
      if (ACGetValueTinyint("INSERT_MODE", 0) == 2) ACSetValueTinyint("INSERT_MODE", 0, 0);
      const bool minus_one = (action_ & W_ACTION_EXCEPTION_MINUS_ONE) == W_ACTION_EXCEPTION_MINUS_ONE;
      const int tested = minus_one ? -1 : value_;
      const int t = Wtermination_key(tested, action_);
      // A terminating key still has its editing action carried out first; ending_ then finishes
      // the ACCEPT below.
      if (t > 0) {
        ending_ = true;
        end_value_ = tested;
        const int n = trimmed();
        // A closing '&' is removed and cancels the ending.
        if ((c_->flags3 & kContextTextMode) && n > 0 && f_.cells[n - 1] == '&') {
          // The line goes on at the start of the next one.
          f_.cells[n - 1] = ' ';
          f_.length = n - 1;
          int line = 0, column = 0;
          w_here(&line, &column);
          w_goto(line + 1, 0);
          set_full(false);
          ending_ = false;
        }
      } else if (t < 0) {
        return finish(*Aui_w_display_host() ? 0 : -102);
      }
      const int n = action_ & 0xFF;
      // With a finished selection, DELETE removes just that and not the next character as well.
      if (Wsel_state == 2 && n == 1) {
        delete_selection();
        break;
      }
      // Changing the insert mode keeps the selection, so a character typed afterwards still
      // replaces it; other actions drop it.
      if (Wsel_state == 2 && n != 10 && n != 12 && n != 13 && n != 14) {
        Wunshow_selection();
        w_mouse(13, nullptr);
        Wsel_state = 0;
      }
      if (Wtravel_key(n, 0) == 1) return finish(tested);
      // These numbers have no effect of their own, but a terminating key among them still ends the
      // ACCEPT below.
      if (n > 33 || n == 15 || n == 16 || n == 22 || n == 23 || n == 31) break;
      const int keep = end_value_;
      // Gives action() the key's value as its default code; if the ACCEPT goes on, the old value
      // is put back.
      end_value_ = tested;
      if (action(n)) return finish(end_value_);
      end_value_ = keep;
    } else if (data_character((value_ & 0xFF00) == 0x8E00 ? value_ : (value_ & 0xFF), false)) {
      return finish(end_value_);
    }
    if (!again_) break;
  }
  if (ending_) return finish(end_value_);
  int line = 0, column = 0;
  w_here(&line, &column);
  f_.saved_offset = column - f_.column;
  WacceptRow = static_cast<int16_t>(line);
  WacceptCol = static_cast<int16_t>(column);
  w_show_cursor(1);
  w_flush(1);
  // With a display host the caller's area is brought up to date after each such step, not only at
  // the end.
  if (*Aui_w_display_host() && ACGetValueBool("ECN_2231", 0) && f_.data) {
    char text[W_ACCEPT_TEXT_MAX + 1];
    const int copied = text_out(text, (f_.flags & W_ACCEPT_KEEP_BLANKS) ? f_.width : trimmed());
    memcpy(f_.data, text, static_cast<size_t>(copied) + 1);
  }
  return 1;
}

}  // namespace

int Wprocess_accept(WINPUT_RESULT *result) {
  WCONTEXT *c = *Aui_WpContext();
  // Without an active ACCEPT no key is read: the result, if there is one, gets -1, and 0 is
  // returned as for a finished one.
  if (!c || c->accept_state != 1 || !(c->flags2 & kContextAcceptActive)) {
    if (result) {
      result->code = -1;
      result->mouse = 0;
    }
    return 0;
  }
  Step step(c, result);
  return step.run();
}
