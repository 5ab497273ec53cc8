// Input into controls on a terminal: a control takes the focus
// (activation), the input runs step by step in text or button mode, and
// the entry ends with the focus given back; default and cancel buttons,
// button presses and radio groups.
#include "ui/controls/internal/ctlinput.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

// Runs one control's entry from activation to finish. Wctl_activate makes the control the focus
// control, and Wctl_backend_activate picks text or button mode. wb_process_input then runs one
// step per call in that mode and returns 1 while the entry goes on. A finished step goes through
// end_input, which stores the code and returns 0, and WFinishControlEntry undoes what activation
// set up. All of them share the WCONTEXT record, whose focus_control, accept_state and saved
// values must be set and cleared in that order.
constexpr int kTextMode = 1, kButtonMode = 2;
constexpr int kCmdClicked = 4;
constexpr uint64_t kStyleDefault = 0x1, kStyleNoDefault = 0x10;
// Set by Wctl_backend_activate and cleared by the first button step, or in text mode by the first
// key read. Only button_step acts on it.
constexpr unsigned char kJustActivated = 0x01;

void *canvas_arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

// Packs a two-character key name into one number, first character high: 'k','u' gives 107 * 256 +
// 117 = 27509.
int key2(char a, char b) { return a * 256 + b; }

bool button_kind(int kind) {
  return kind == CTL_PUSH_BUTTON || kind == CTL_CHECK_BOX || kind == CTL_RADIO_BUTTON;
}

// The mouse shape saved at activation (MOUSE_FLAGS bit 0).
int16_t g_saved_shape = 0;

// Pops the map pushed by Wpush_control_keymap. The flag makes the pop happen once, though both
// end_input and WFinishControlEntry call this.
void restore_keymap(WCONTEXT *ctx) {
  if (!ctx->keymap_saved) return;
  w_map_stack(0);
  ctx->keymap_saved = 0;
}

void set_style(WCONTROL *c, uint64_t style) {
  c->style = style;
  Wctl_draw(c->self, c);
}

// The focus going to a push button makes it the canvas's default button.
void take_default(WCONTEXT *ctx, AHandle h, WCONTROL *c) {
  // Cleared before the early return, so a control that takes no default leaves nothing from an
  // earlier entry for give_default_back to act on.
  ctx->default_moved = 0;
  ctx->former_default = 0;
  if (c->kind != CTL_PUSH_BUTTON || (c->style & kStyleNoDefault)) return;
  ctx->default_moved = 1;
  const AHandle former = Wctl_role_button(kStyleDefault);
  if (former == h) return;
  // The former default loses its bit before the new one gets it. Wctl_role_button returns the
  // first button with the bit, so with two holders the answer would depend on their order.
  if (WCONTROL *f = Wcontrol_record(former)) set_style(f, f->style & ~kStyleDefault);
  ctx->former_default = former;
  set_style(c, c->style | kStyleDefault);
}

// Reads focus_control, so it must run before WFinishControlEntry clears that field. Resetting
// default_moved makes a second call do nothing.
void give_default_back(WCONTEXT *ctx) {
  if (!ctx->default_moved) return;
  ctx->default_moved = 0;
  if (ctx->former_default == ctx->focus_control) return;
  if (WCONTROL *c = Wcontrol_record(ctx->focus_control)) set_style(c, c->style & ~kStyleDefault);
  if (WCONTROL *f = Wcontrol_record(ctx->former_default)) set_style(f, f->style | kStyleDefault);
  ctx->former_default = 0;
}

// A nonzero exception adds W_ACTION_EXCEPTION to the action: map(key, 40, 67) maps both, while
// map(key, 5, 0) maps the plain action 5.
void map(int key, int action, int exception) {
  w_map_key(key, exception ? (W_ACTION_EXCEPTION | action) : action, exception);
}

void place_entry_cursor(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (c->style & 0x20) {
    // A multi-line field: the cursor on its current line, in the view.
    if (s.cur_item < 0 || s.cur_item > s.last_item) s.cur_item = 0;
    const int length = s.lines && s.lines[s.cur_item] ? Wctl_data_length(s.lines[s.cur_item], std::max(1, s.text_width)) : 0;
    s.h_scroll = 0;
    // The cursor stays within the line's data and the row's last cell. With width 8, offset 6 on a
    // line of length 4 gives column text_col + 4, and offset 8 on a full line gives text_col + 7.
    s.cursor_col = s.text_col + std::min(s.cursor_offset, std::min(length, std::max(0, s.text_width - 1)));
    Wget_line_in_view(c, -1);
    Wctl_place_cursor(c);
    return;
  }
  // A positive property 3 limits the offset; otherwise the limit is value_limit less one, but at
  // least 1. With limit 10, offset 10 becomes 9, and with h_scroll 4 the cursor lands on text_col
  // + 5.
  const int64_t declared = *Wctl_prop_word(c, 3);
  const int limit = declared > 0 ? static_cast<int>(declared) : std::max(1, s.value_limit - 1);
  int o = s.cursor_offset;
  if (o >= limit) o = std::max(0, limit - 1);
  s.cursor_col = s.text_col + o - s.h_scroll;
  Wdo_cursor_moved(c);
  Wctl_place_cursor(c);
}

int accept_entry_field(AHandle h, WCONTROL *c, WCONTEXT *ctx) {
  WCtlCells &s = c->cells;
  const bool text = c->kind == CTL_ENTRY_FIELD || (c->kind == CTL_COMBO_BOX && !(c->style & 0x2));
  const bool multi = c->kind == CTL_ENTRY_FIELD && (c->style & 0x20);
  // Entering the same field again keeps its selection and cursor. last_control is the one
  // WFinishControlEntry noted at the previous finish.
  if (text && h != ctx->last_control) {
    // Style 0x1000 suppresses the automatic selection unless cursor_at_end is set, and that flag
    // counts for one entry only.
    if (!multi && (!(c->style & 0x1000) || s.cursor_at_end)) Wctl_autosel(c);
    s.cursor_at_end = 0;
    // An offset outside the visible part moves to its first cell: with h_scroll 5 and text_width
    // 10, offset 14 stays and 15 becomes 5.
    if (s.cursor_offset < s.h_scroll || s.cursor_offset >= s.h_scroll + s.text_width) s.cursor_offset = s.h_scroll;
  }
  *Aui_w_data_entered() = 0;
  *Aui_w_travel_key() = 0;
  if (Winterrupt) Wdo_interrupt(1, 1);
  if (Whalted) {
    *Aui_w_exception() = 1;
    return 1;
  }
  ctx->input_flags |= kCtlInputRunning;
  if (ACGetValueTinyint("INSERT_MODE", 0) != 1) ACSetValueTinyint("INSERT_MODE", 0, 0);
  *Aui_w_exception() = 0;
  Wdisplay_prompt(c);
  place_entry_cursor(c);
  Wpush_control_keymap(c);
  w_show_cursor(1);
  w_flush(1);
  ctx->control_input_mode = kTextMode;
  return 1;
}

// Check boxes and radio buttons with style 0x2 have the cursor on the second cell from the right:
// col 10 and width 12 give 20. Otherwise it is the second cell from the left, 11.
int button_column(const WCONTROL *c) {
  const WCtlCells &s = c->cells;
  if ((c->kind == CTL_CHECK_BOX || c->kind == CTL_RADIO_BUTTON) && (c->style & 0x2)) return s.col + s.width - 2;
  return s.col + 1;
}

// The result is always 0, so a step can return this call directly as its own "finished". The
// travel key is kept because button_step of the next radio button asks how it was reached.
int end_input(WCONTEXT *ctx, WCONTROL *c, WINPUT_RESULT *result, int code) {
  result->code = code;
  if (c->kind == CTL_ENTRY_FIELD) Wcalc_cursor_offset(c);
  restore_keymap(ctx);
  Wctl_cursor_visibility(nullptr);
  ctx->last_travel_key = *Aui_w_travel_key();
  ctx->input_flags &= static_cast<unsigned char>(~kCtlInputRunning);
  w_show_cursor(1);
  w_flush(1);
  return 0;
}

// Handles at most one key and returns 1 to go on or 0 when the entry is over. The cursor is placed
// and flushed first, so the screen is current while the key is awaited.
int text_step(WCONTEXT *ctx, AHandle h, WCONTROL *c, WINPUT_RESULT *result) {
  WCtlCells &s = c->cells;
  w_show_cursor(1);
  Wctl_place_cursor(c);
  w_flush(1);
  int k = 0, v = 0, a = 0;
  const bool multi = c->kind == CTL_ENTRY_FIELD && (c->style & 0x20) != 0;
  // A multi-line field measures only its current line. A missing line or value counts as length 0.
  const int length = multi ? (s.lines && s.cur_item >= 0 && s.cur_item < s.line_capacity ? Wctl_data_length(s.lines[s.cur_item], s.text_width) : 0)
                           : s.value ? Wctl_data_length(s.value, s.value_size) : 0;
  const int row = multi ? s.text_row + s.cur_item - s.top_item : s.text_row;
  // A list takes presses on all its rows.
  const bool rows = c->kind == CTL_LIST_BOX || c->kind == CTL_TREE_VIEW;
  // A pending paged search gets its turn before a new key is read; a nonzero result uses up this
  // step.
  if (s.search_pending && Wfinish_paged_search(c)) return 1;
  if (!Wget_key(&k, &v, &a, row, s.text_col, rows ? s.text_height : 1, s.text_width, length)) return 1;
  ctx->activation_flags &= static_cast<unsigned char>(~kJustActivated);
  // Only the low byte is compared, so flag bits above it do not hide action 29.
  if (c->kind == CTL_ENTRY_FIELD && (a & 0xFF) == 29) {
    // A press in the text places the cursor and follows a drag.
    Wctl_mouse_press(c);
    return 1;
  }
  if (c->kind == CTL_SCROLL_BAR && (a & 0xFF) == 29) {
    // A press on the bar being entered; an event it queued ends the input
    // at the next step.
    Wscroll_bar_press(c, k);
    return 1;
  }
  const bool list = c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX || c->kind == CTL_TREE_VIEW ||
                    c->kind == CTL_SCROLL_BAR;
  // The edit functions get v by address and may change it. Zero means the key was used up here;
  // nonzero ends the entry with v as the code.
  if (!(list ? Wlist_edit_key(h, c, &v, a) : Wctl_edit_key(h, c, &v, a))) {
    w_flush(1);
    return 1;
  }
  return end_input(ctx, c, result, v);
}

int button_step(WCONTEXT *ctx, AHandle h, WCONTROL *c, WINPUT_RESULT *result) {
  if (ctx->activation_flags & kJustActivated) {
    ctx->activation_flags &= static_cast<unsigned char>(~kJustActivated);
    if (c->kind == CTL_RADIO_BUTTON) {
      // A radio button reached by one of these four travel codes, or after an automatic
      // termination, is only entered. Reached in another way it is pressed at once, and a click
      // event accepted by Wevent ends the entry with -102.
      const int t = ctx->last_travel_key;
      const bool tabbed = t == 17 || t == 18 || t == 24 || t == 25 || (ctx->input_flags & kCtlInputAutoTerminated);
      if (!tabbed && Wsimulate_button_press(h)) return end_input(ctx, c, result, -102);
      return 1;
    }
  }
  wb_goto(c->cells.row, button_column(c));
  w_show_cursor(1);
  w_flush(1);
  int k = 0, v = 0, a = 0;
  if (!Wget_key(&k, &v, &a, c->cells.row, c->cells.col, 1, c->cells.width, 0)) return 1;
  // A bare letter may be another control's key letter.
  if (a == 0 && v > 0 && !ACGetValueBool("NO_BARE_KEY_LETTERS", 0) && Wctl_key_event(v) == -4)
    return end_input(ctx, c, result, -102);
  if (v == -102) return end_input(ctx, c, result, -102);
  // Three outcomes: negative ends with -102, positive ends with the key itself, zero leaves the
  // key to the tests below. The negative case must come first, as the later tests take any nonzero
  // t as termination.
  const int t = Wtermination_key(v, a);
  if (t < 0) return end_input(ctx, c, result, -102);
  // A key with an action never reaches the press test below: it travels, terminates or is ignored.
  if (a != 0) {
    if (Wtravel_key(a, 1)) return end_input(ctx, c, result, v);
    return t ? end_input(ctx, c, result, v) : 1;
  }
  if (t) return end_input(ctx, c, result, v);
  // A key letter outside 1 to 255 becomes -1, which matches no character. Both sides are compared
  // in lower case: 'O' is 79 - 65 + 97 = 111, the same as 'o'.
  const int letter = c->key_letter > 0 && c->key_letter < 256 ? tolower(static_cast<int>(c->key_letter)) : -1;
  const int typed = v >= 'A' && v <= 'Z' ? v - 'A' + 'a' : v;
  if ((v == ' ' || typed == letter) && Wsimulate_button_press(h)) return end_input(ctx, c, result, -102);
  wb_goto(c->cells.row, button_column(c));
  return 1;
}

WEVENT clicked(AHandle h, const WCONTROL *c, unsigned char simulated) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = kCmdClicked;
  e.window = c->canvas;
  e.control = h;
  e.id = c->id;
  e.simulated = simulated;
  return e;
}

}  // namespace

void Wctl_place_cursor(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  if (c->kind == CTL_LIST_BOX || c->kind == CTL_TREE_VIEW) Wlist_place_cursor(c);
  else if (c->kind == CTL_ENTRY_FIELD && (c->style & 0x20)) wb_goto(s.text_row + s.cur_item - s.top_item, s.cursor_col);
  else if (c->kind == CTL_ENTRY_FIELD || c->kind == CTL_COMBO_BOX) wb_goto(s.text_row, s.cursor_col);
  else if (button_kind(c->kind)) wb_goto(s.row, button_column(c));
  else wb_goto(s.row, s.col);
}

// keymap_saved is set only after w_map_stack(1) succeeds, so restore_keymap never pops a map that
// was not pushed. A second call during the same entry changes nothing.
void Wpush_control_keymap(WCONTROL *c) {
  WCONTEXT *ctx = *Aui_WpContext();
  if (!ctx || ctx->keymap_saved) return;
  if (!w_map_stack(1)) return;
  ctx->keymap_saved = 1;
  const bool multi = c->kind == CTL_ENTRY_FIELD && (c->style & 0x20);
  const bool lists = c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX || c->kind == CTL_TREE_VIEW;
  // A single-line entry field gets no mapping for the up and down keys here; every other kind gets
  // them as exceptions 52 and 53.
  if (c->kind != CTL_ENTRY_FIELD || multi) {
    map(key2('k', 'u'), 15, 52);
    map(key2('k', 'd'), 16, 53);
  }
  if (multi || lists || c->kind == CTL_SCROLL_BAR) {
    map(key2('k', 'P'), 40, 67);
    map(key2('k', 'N'), 41, 68);
  }
  if (c->kind == CTL_ENTRY_FIELD || lists) {
    map(key2('K', 'E'), 5, 0);
    map(key2('k', 'h'), 4, 0);
  }
  map(key2('K', 'I'), 14, 0);
}

// Searches the current canvas's chain and returns the first push button with any bit of role, or 0
// without a canvas or a match.
AHandle Wctl_role_button(uint64_t role) {
  CANVAS *canvas = Wcurrent_canvas();
  if (!canvas) return 0;
  for (AHandle h = canvas->first_control; h;) {
    WCONTROL *c = Wcontrol_record(h);
    if (!c) break;
    if (c->kind == CTL_PUSH_BUTTON && (c->style & role)) return h;
    h = c->next;
  }
  return 0;
}

void Wclear_radio_button_group(AHandle h) {
  WCONTROL *c = Wcontrol_record(h);
  if (!c || c->kind != CTL_RADIO_BUTTON) return;
  const int64_t *group = Wctl_prop_word(c, 5);
  // Group 0 means no group, so such radio buttons do not clear each other.
  if (!group || !*group) return;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  for (AHandle o = canvas ? canvas->first_control : 0; o;) {
    WCONTROL *r = Wcontrol_record(o);
    if (!r) break;
    const int64_t *g = Wctl_prop_word(r, 5);
    if (o != h && r->kind == CTL_RADIO_BUTTON && g && *g == *group) {
      CONTROL_VALUE zero;
      memset(&zero, 0, sizeof zero);
      w_control(CONTROL_SET_VALUE, o, &zero);
    }
    o = r->next;
  }
}

// The new value is stored before the event is sent, so whoever handles the click finds the changed
// state. A check box toggles, a radio button always becomes 1 after its group is cleared, and a
// push button keeps its value untouched.
int Wsimulate_button_press(AHandle h) {
  WCONTROL *c = Wcontrol_record(h);
  if (!c || !button_kind(c->kind)) return 0;
  if (c->kind != CTL_PUSH_BUTTON) {
    CONTROL_VALUE v;
    memset(&v, 0, sizeof v);
    if (c->kind == CTL_CHECK_BOX) {
      v.number = c->cells.number ? 0 : 1;
    } else {
      v.number = 1;
      Wclear_radio_button_group(h);
    }
    w_control(CONTROL_SET_VALUE, h, &v);
  }
  const WEVENT e = clicked(h, c, 0);
  return Wevent(&e);
}

// Sends the click marked as simulated and, unlike Wsimulate_button_press, leaves the control's
// value alone.
int Wctl_simulate_click(AHandle h) {
  WCONTROL *c = Wcontrol_record(h);
  if (!c || !button_kind(c->kind)) return 0;
  const WEVENT e = clicked(h, c, 1);
  return Wevent(&e);
}

int Wctl_click_ends(AHandle h) {
  const WCONTROL *c = Wcontrol_record(h);
  return c && c->kind == CTL_PUSH_BUTTON ? 1 : 0;
}

// The exception value, property 2, wins over the termination value, property 1: with 27 and 13
// set, the result is 27 and the exception flag stays 1. Only a termination value clears the flag;
// -102 means the event itself is the answer.
int Wctl_clicked_termcode(WEVENT *event) {
  WCONTROL *c = Wcontrol_record(event->control);
  *Aui_w_exception() = 1;
  if (!c) {
    // The control is gone, so its handle is removed from the event too.
    event->control = 0;
    return -102;
  }
  if (c->kind == CTL_PUSH_BUTTON) {
    const int64_t *term = Wctl_prop_word(c, 1), *exc = Wctl_prop_word(c, 2);
    if (exc && *exc) return static_cast<int>(*exc);
    if (term && *term) {
      *Aui_w_exception() = 0;
      return static_cast<int>(*term);
    }
  }
  return -102;
}

int Wctl_backend_activate(AHandle h, WCONTROL *c) {
  WCONTEXT *ctx = *Aui_WpContext();
  if (!ctx) return 0;
  ctx->activation_flags |= kJustActivated;
  switch (c->kind) {
    case CTL_ENTRY_FIELD:
      return accept_entry_field(h, c, ctx);
    case CTL_COMBO_BOX:
      if (!(c->style & 0x2)) {
        // A combo box with an editable text starts at its first cell at each activation, while an
        // entry field keeps its offset.
        c->cells.cursor_offset = 0;
        c->cells.cursor_col = c->cells.text_col;
      }
      return accept_entry_field(h, c, ctx);
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW:
    case CTL_SCROLL_BAR:
      return accept_entry_field(h, c, ctx);
    case CTL_PUSH_BUTTON:
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON:
      *Aui_w_travel_key() = 0;
      ctx->control_input_mode = kButtonMode;
      Wpush_control_keymap(c);
      wb_goto(c->cells.row, button_column(c));
      w_show_cursor(1);
      w_flush(1);
      return 1;
    default: return 0;
  }
}

int Wctl_activate(AHandle h, WCONTROL *c, void *record) {
  *Aui_w_travel_key() = 0;
  WautoTerminated = 0;
  WCONTEXT *ctx = *Aui_WpContext();
  if (!ctx || !(Wctl_class(c->kind)->flags & kClassActivatable) || (c->state & (kCtlDisabled | kCtlHidden))) return 0;
  // Each later failure calls Wleave to balance this; after success WFinishControlEntry does.
  if (!Wenter(2)) return 0;
  w_flush(1);
  const AHandle active = *Aui_Wactive_canvas();
  if (active && c->canvas != active && !w_canvas(CANVAS_ACTIVATE, canvas_arg(c->canvas), nullptr)) {
    Wleave();
    return 0;
  }
  // The focus is set before CONTROL_ACTIVATE runs and is taken back if that fails.
  ctx->focus_control = h;
  ctx->accept_state = 2;
  WcheckAutoPush(1);
  ctx->activation = record ? *static_cast<int32_t *>(record) : 0;
  // Worked out anew from this activation, so a numeric entry does not carry over to the next
  // control.
  ctx->input_flags = static_cast<unsigned char>((ctx->input_flags & ~kCtlInputNumeric) |
                                                ((ctx->activation & kActivateNumeric) ? kCtlInputNumeric : 0));
  if (!wb_control(CONTROL_ACTIVATE, h, record)) {
    restore_keymap(ctx);
    ctx->focus_control = 0;
    ctx->accept_state = 0;
    Wleave();
    return 0;
  }
  // Runs only after activation succeeded, so a refused control leaves the default buttons as they
  // were.
  take_default(ctx, h, c);
  if (ACGetValueShort("MOUSE_FLAGS", 0) & 1) {
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    w_mouse(7, &m);
    g_saved_shape = m.line;
  }
  const int64_t timeout = *Aui_w_timeout();
  // A negative timeout gives deadline 0. Otherwise it is an absolute time: timer 5000 and timeout
  // 300 give 5300.
  ctx->deadline = timeout < 0 ? 0 : Wtimer() + timeout;
  ++WacceptCount;
  return 1;
}

// The accept_state test lets this run once per successful activation; further calls return at
// once.
void WFinishControlEntry(void) {
  WCONTEXT *ctx = *Aui_WpContext();
  if (!ctx || ctx->accept_state != 2) return;
  ctx->last_control = ctx->focus_control;
  if (ACGetValueShort("MOUSE_FLAGS", 0) & 1) {
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    m.line = g_saved_shape;
    w_mouse(6, &m);
  }
  give_default_back(ctx);
  restore_keymap(ctx);
  *Aui_w_timeout() = -1;
  ctx->last_travel_key = *Aui_w_travel_key();
  // Carries an automatic termination over to the next entry, where button_step treats it like a
  // travel key.
  ctx->input_flags = static_cast<unsigned char>((ctx->input_flags & ~kCtlInputAutoTerminated) |
                                                (WautoTerminated ? kCtlInputAutoTerminated : 0));
  ctx->focus_control = 0;
  ctx->accept_state = 0;
  ctx->control_input_mode = 0;
  Wleave();
  if (WacceptCount > 0) --WacceptCount;
}

// record receives the result and is not handed to Wctl_activate. It stays untouched when
// activation fails, and its event is filled only for code -102.
int Wctl_accept(AHandle h, WCONTROL *c, void *record) {
  if (!Wctl_activate(h, c, nullptr)) return 0;
  WINPUT_RESULT result = {0, 0};
  while (w_process_input(1, &result, &WlastEvent, -1)) {
  }
  if (auto *r = static_cast<WCTL_ACCEPT_RESULT *>(record)) {
    r->code = result.code;
    if (result.code == -102) r->event = WlastEvent;
  }
  return 1;
}

int wb_process_input(WINPUT_RESULT *result, int, int) {
  WINPUT_RESULT local = {0, 0};
  if (!result) result = &local;
  result->mouse = 0;
  WCONTEXT *ctx = *Aui_WpContext();
  WCONTROL *c = ctx ? Wcontrol_record(ctx->focus_control) : nullptr;
  // Without a focused control the code is -1 and the return 0, so a calling loop ends.
  if (!c) {
    result->code = -1;
    return 0;
  }
  const AHandle h = ctx->focus_control;
  int r = 1;
  switch (ctx->control_input_mode) {
    case kTextMode: r = text_step(ctx, h, c, result); break;
    case kButtonMode: r = button_step(ctx, h, c, result); break;
    default: return 1;
  }
  if (r) return 1;
  // An exception that Wprocess_std_actions takes care of does not end the entry.
  if (*Aui_w_exception() && Wprocess_std_actions(result->code)) return 1;
  return 0;
}
