// The character backend of controls: each control's cell state (rectangle,
// text area, attributes, title with its key letter, value and lines),
// default and outer sizes, and the operations that change what a control
// shows. Drawing is in ctldraw.cpp, lines and line displays in ctllines.cpp.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Wctl_outer_size and Wctl_set_rect both ask for this setting. They must get the same answer, or
// the rows added for a border would not match the rows taken off for the text area.
bool full_boxes() { return ACGetValueBool("FULL_BOXES", 0) != 0; }
// The style bits mean "no box" and match the tests in Wctl_outer_size: 0x10 for entry fields and
// combo boxes, 0x2 for list boxes and tree views. Change both places together.
bool boxed(const WCONTROL *c) {
  switch (c->kind) {
    case CTL_ENTRY_FIELD:
    case CTL_COMBO_BOX: return !(c->style & 0x10);
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW: return !(c->style & 0x2);
    default: return false;
  }
}
// All three bits must be set: 0x60 gives false, 0xE0 gives true.
bool three_bits(uint64_t s) { return (s & 0xE0) == 0xE0; }
// Sizes round up to whole cells, so 100 gives 1 and 101 gives 2. Positions are divided by 100 and
// truncated instead.
int cells_of(int64_t hundredths) { return static_cast<int>((hundredths + 99) / 100); }

// The caller's window while a backend call runs (cropping respects it).
WIND g_caller_window;

// Cropping looks at the caller's window, not the widened one.
void crop(int line, int column, int64_t *height, int64_t *width) {
  // The widened window is put back after the cropping, because the rest of the backend call still
  // works in it.
  const WIND widened = *Aui_w_wind();
  *Aui_w_wind() = g_caller_window;
  WcropControl(line, column, height, width);
  *Aui_w_wind() = widened;
}

struct TitleRec {
  const char *text;
  int32_t length;
};

// The window widened to the whole screen, and the control's canvas made
// current, for the length of one backend call.
struct Widen {
  WIND saved;
  AHandle canvas_h;
  void *canvas;
  explicit Widen(AHandle control_canvas) : saved(*Aui_w_wind()), canvas_h(*Aui_w_canvas_id()), canvas(*Aui_WpCanvas()) {
    // Must be taken before the window is widened below, since crop swaps this copy in.
    g_caller_window = saved;
    // A control canvas without a record leaves the current canvas unchanged, so the id and the
    // pointer never disagree because of this step.
    if (control_canvas && control_canvas != canvas_h) {
      if (CANVAS *c = Wcanvas_record(control_canvas)) {
        *Aui_w_canvas_id() = control_canvas;
        *Aui_WpCanvas() = c;
      }
    }
    WIND *w = Aui_w_wind();
    w->top = 0;
    w->left = 0;
    w->lines = static_cast<int16_t>(Wscreen_height);
    w->columns = static_cast<int16_t>(Wscreen_width);
  }
  // Being a destructor, this puts the window and canvas back on every return path of the operation
  // that ran inside the scope.
  ~Widen() {
    *Aui_w_wind() = saved;
    *Aui_w_canvas_id() = canvas_h;
    *Aui_WpCanvas() = canvas;
  }
};

// Works on the two lowest bits: both set becomes 2, anything else becomes both set. So 4 gives 7,
// 6 gives 7, and 7 gives 6.
int toggle(int colour) { return (colour & 0x3) == 3 ? (colour & ~0x3) | 2 : colour | 0x3; }

// The four attributes from a colour word after the terminal's abilities:
// low intensity (LO and HI), blink, and high intensity with underline. The
// first ability that applies decides; with none the word stays as given.
void set_attributes(WCONTROL *c, const CONTROL_COLOR &colour) {
  WTERMINAL t;
  // Zeroed first, so an ability that w_terminal does not fill in counts as absent.
  memset(&t, 0, sizeof t);
  w_terminal(&t);
  const bool low = t.intensities, blink = t.blink, hiul = t.intensities && t.underline;
  WCtlCells &s = c->cells;
  const int base = colour.color;
  auto encode = [&](int word) {
    return Wset_ctl_color(CONTROL_COLOR{static_cast<int16_t>(word), colour.color_flags, colour.foreground, colour.background});
  };
  // The key letter tries blink first, then underline with intensity, then intensity alone. For
  // base 4, blink gives 8, underline with intensity gives 7, and intensity alone gives the fixed
  // word 20.
  const int key = blink ? ((base & ~0xC) | 8) : hiul ? toggle(base) : low ? 20 : base;
  // The active look of a colour word: low intensity first, then blink,
  // then high intensity with underline.
  auto active_of = [&](int word) { return low ? 20 : blink ? ((word & ~0xC) | 8) : hiul ? toggle(word) : word; };
  // The saved copies let CONTROL_ENABLE bring back these attributes after the disabled colour has
  // replaced them.
  s.attr = s.attr_saved = encode(base);
  s.attr_key = s.attr_key_saved = encode(key);
  const int pa = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT_ATTR", 0));
  if (c->kind == CTL_ENTRY_FIELD && ACGetValueBool("PROMPTING", 0) && pa) {
    // The prompt attribute stands in for the colour word; it is taken on
    // the canvas without the control's colours.
    s.attr_active = wb_encode_attr(Wassign_attr(active_of(pa), 0, 0, *Aui_w_canvas_id()));
  } else {
    s.attr_active = encode(active_of(base));
  }
  int active_key = base;
  // With intensities the active key letter ignores the base colour and takes a fixed word: 23 with
  // underline, else 28 with blink, else 20.
  if (low) active_key = hiul ? 23 : blink ? 28 : 20;
  else if (blink) active_key = hiul ? ((base & ~0xF) | ((base & 3) == 3 ? 0xA : 0xB)) : ((base & ~0xC) | 8);
  else if (hiul) active_key = toggle(base);
  s.attr_active_key = encode(active_key);
}

// The old title is freed before the new text is read, so text must not point into s.title. Empty
// input and a failed allocation both leave a null title, length 0 and key_index -1; create tells
// the two apart by the length it passed.
void store_title(WCONTROL *c, const char *text, int length) {
  WCtlCells &s = c->cells;
  Afree_ui(s.title);
  s.title = nullptr;
  s.title_len = 0;
  s.key_index = -1;
  if (!text || length <= 0) return;
  // One byte beyond length is enough, because stripping never writes more characters than it
  // reads.
  s.title = static_cast<char *>(Aui_allocate(static_cast<unsigned>(length) + 1u, __FILE__, __LINE__, "control title"));
  if (!s.title) return;
  // A label with style 0x8 shows its ampersands as plain text and so has no key letter.
  const bool keep = c->kind == CTL_LABEL && (c->style & 0x8);
  s.title_len = Wctl_strip_title(text, length, keep, s.title, &s.key_index);
  s.title[s.title_len] = '\0';
}

void free_lines(WCtlCells &s) {
  if (s.lines) {
    // Runs over the capacity, not line_count, because slots past the lines in use can hold
    // allocated memory too.
    for (int i = 0; i < s.line_capacity; ++i) Afree_ui(s.lines[i]);
    Afree_ui(s.lines);
  }
  s.lines = nullptr;
  s.line_capacity = s.line_count = 0;
}

// Erases the rectangle the control has at this moment, so it must run before a rectangle changes
// to clear the old place. The control h is left out of the redraw while its hidden flag is set;
// passing 0 for h leaves none out.
void redraw_canvas_over(AHandle h, WCONTROL *c) {
  WCtlCells &s = c->cells;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  if (!canvas) return;
  // Erase the old area, then draw every control of the canvas again.
  for (int r = 0; r < s.height; ++r)
    for (int k = 0; k < s.width; ++k) {
      // Control rows and columns count from the canvas's content area, so the content offsets are
      // added to get canvas positions.
      const int line = canvas->content_top + s.row + r, col = canvas->content_left + s.col + k;
      Wcommon_putchar(' ', s.attr_erase, line, col, Wcanvas_index(canvas, line, col), canvas);
    }
  for (AHandle o = canvas->first_control; o;) {
    WCONTROL *oc = Wcontrol_record(o);
    // The link to the next control lives in the record, so the walk cannot go past a handle
    // without one.
    if (!oc) break;
    if (o != h || !s.hidden) Wctl_draw(o, oc);
    o = oc->next;
  }
}

// Frames take in the controls whose top-left cell lies inside them.
void refit_frames(WCONTROL *c) {
  if (!ACGetValueBool("RESIZE_FRAMES", 0)) return;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  if (!canvas) return;
  for (AHandle f = canvas->first_control; f;) {
    WCONTROL *fc = Wcontrol_record(f);
    if (!fc) break;
    if (fc->kind == CTL_FRAME) {
      WCtlCells &fs = fc->cells;
      // Growth is gathered in local values while the containment test keeps using the frame's old
      // text area; a frame growing over one control therefore does not start to take in others in
      // the same pass.
      int height = fs.height, width = fs.width;
      for (AHandle o = canvas->first_control; o;) {
        WCONTROL *oc = Wcontrol_record(o);
        if (!oc) break;
        const WCtlCells &os = oc->cells;
        if (oc->kind != CTL_FRAME && os.row >= fs.text_row && os.row < fs.text_row + fs.text_height &&
            os.col >= fs.text_col && os.col < fs.text_col + fs.text_width) {
          // The extra column leaves room for the border. A frame at column 2 with width 10 ends at
          // 11; a control at column 8 with width 6 ends at 13, so the width becomes 14 - 2 + 1 =
          // 13 and the frame ends at 14. Rows follow the same sum, and the frame never shrinks
          // here.
          if (os.col + os.width >= fs.col + width) width = os.col + os.width - fs.col + 1;
          if (os.row + os.height >= fs.row + height) height = os.row + os.height - fs.row + 1;
        }
        o = oc->next;
      }
      if (height != fs.height || width != fs.width) {
        // Drawn once with the old rectangle and once with the new, because each call erases only
        // the area the frame has at that time.
        redraw_canvas_over(0, fc);
        Wctl_set_rect(fc, fs.row, fs.col, height, width);
        redraw_canvas_over(0, fc);
      }
    }
    f = fc->next;
  }
}


// ---- Values ----
int set_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  WCtlCells &s = c->cells;
  switch (c->kind) {
    case CTL_ENTRY_FIELD: {
      // A negative length means the text is NUL-terminated; null text counts as empty whatever the
      // length says.
      const int length = v->text ? (v->length < 0 ? static_cast<int>(strlen(v->text)) : v->length) : 0;
      const int64_t declared = *Wctl_prop_word(c, 3);
      // The declared size wins over the present buffer size, but the text always fits: length 12
      // with 10 declared gives 12, and length 3 with 10 declared gives 10.
      const int capacity = std::max<int>(length, declared > 0 ? static_cast<int>(declared) : s.value_size);
      Wctl_allocate_value(c, capacity, -1);
      if (c->style & 0x20) {
        std::vector<char> bytes(static_cast<size_t>(length) + 1, 0);
        if (length > 0) memcpy(bytes.data(), v->text, static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(Wctl_convert_ch(c, static_cast<unsigned char>(bytes[static_cast<size_t>(i)])));
        int cl = 0, cc = 0, last = 0;
        // The lines are cleared and laid out again until Wmake_line_array succeeds. When it fails
        // and property 4 fixes no number of lines, the line array is doubled for another try; a
        // refused allocation ends the attempts with what was laid out.
        while (s.lines) {
          for (int i = 0; i < s.line_capacity; ++i) memset(s.lines[i], 0, static_cast<size_t>(s.width + 2) * 8u);
          if (Wmake_line_array(bytes.data(), s.cursor_offset, s.line_capacity, std::max(1, s.text_width), s.lines, &cl, &cc, &last) ||
              *Wctl_prop_word(c, 4) > 0)
            break;
          if (!Wctl_allocate_value(c, -1, s.line_capacity * 2)) break;
        }
        s.last_item = last;
        s.top_item = 0;
        s.cursor_offset = std::min(s.cursor_offset, length);
      } else if (s.value) {
        int n = 0;
        for (int i = 0; i < length && n < s.value_size; ++i) s.value[n++] = Wctl_convert_ch(c, static_cast<unsigned char>(v->text[i]));
        // Clears the tail up to and including index value_size, so the buffer holds one cell more
        // than value_size and always ends in a zero cell.
        for (int i = n; i <= s.value_size; ++i) s.value[i] = 0;
        if (!length) {
          s.cursor_offset = 0;
          s.cursor_col = s.text_col;
        }
        // Pulls the scroll back when the new text is shorter, leaving one cell free after its end:
        // 20 characters in a width of 10 allow a scroll of at most 11, and 5 characters allow
        // none.
        if (s.h_scroll > std::max(0, n - s.text_width + 1)) s.h_scroll = std::max(0, n - s.text_width + 1);
        s.cursor_offset = std::min(s.cursor_offset, n);
        s.top_item = 0;
      }
      WCONTEXT *ctx = *Aui_WpContext();
      // A field without the focus shows its text from the beginning, whatever cursor and scroll
      // were worked out above.
      if (!ctx || ctx->focus_control != h) {
        s.top_item = s.h_scroll = s.cursor_offset = 0;
      }
      Wctl_draw(h, c);
      return 1;
    }
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON:
    case CTL_SCROLL_BAR: {
      int64_t n = v->number;
      // The ends are sorted because a program may set them in reverse, and std::clamp needs the
      // lower one first. With 100 and 0, a value of 130 becomes 100.
      if (c->kind == CTL_SCROLL_BAR) n = std::clamp(n, std::min(s.sb_min, s.sb_max), std::max(s.sb_min, s.sb_max));
      if (n != s.number) {
        s.number = n;
        s.h_scroll = s.cursor_offset = 0;
        Wctl_draw(h, c);
      }
      return 1;
    }
    case CTL_LIST_BOX: {
      const int length = v->text ? (v->length < 0 ? static_cast<int>(strlen(v->text)) : v->length) : 0;
      Wctl_allocate_value(c, std::max(length, s.value_size), -1);
      std::vector<int64_t> cells(static_cast<size_t>(length) + 1, 0);
      // The text is converted to cells first because list lines are stored as cells and are
      // compared in that form.
      Wctl_to_cells(c, cells.data(), v->text ? v->text : "", length);
      int found = -1;
      // Length and contents must both match, and the first such line wins, so a later duplicate is
      // not chosen by value.
      for (int i = 0; s.lines && i <= s.last_item; ++i)
        if (s.lines[i] && Wctl_data_length(s.lines[i], 1 << 20) == length &&
            !Wdata_compare(s.lines[i], cells.data(), length, 1)) {
          found = i;
          break;
        }
      const int old = s.cur_item;
      // No match drops the selection and empties the value; a redraw is needed only if an item was
      // current before.
      if (found < 0) {
        if (s.value) s.value[0] = 0;
        s.cur_selected = 0;
        s.cur_item = -1;
        if (old != -1) Wctl_draw(h, c);
        return 1;
      }
      if (s.value) {
        for (int i = 0; i <= length && i <= s.value_size; ++i) s.value[i] = cells[static_cast<size_t>(i)];
      }
      s.cur_item = found;
      s.cur_selected = 1;
      // An item out of view goes to the top, or the last page is shown when it lies near the end.
      // With last_item 19 and a height of 5, item 10 makes the top 10, while item 17 makes it 15.
      if (found < s.top_item || found >= s.top_item + s.text_height)
        s.top_item = s.last_item - found < s.text_height - 1 ? std::max(0, s.last_item - s.text_height + 1) : found;
      if (old != found) {
        s.h_scroll = s.cursor_offset = 0;
      }
      Wctl_draw(h, c);
      return 1;
    }
    case CTL_COMBO_BOX: {
      const int length = v->text ? (v->length < 0 ? static_cast<int>(strlen(v->text)) : v->length) : 0;
      Wctl_allocate_value(c, std::max(length, s.value_size), -1);
      if (s.value) {
        const int n = std::min(length, s.value_size);
        Wctl_to_cells(c, s.value, v->text ? v->text : "", n);
        if (n) {
          // Marks the whole new text as selected; the end column is inclusive, hence n - 1.
          s.sel_start_row = s.sel_end_row = 0;
          s.sel_start_col = 0;
          s.sel_end_col = n - 1;
        }
      }
      s.cursor_offset = s.h_scroll = 0;
      s.cursor_col = s.text_col;
      Wctl_draw(h, c);
      return 1;
    }
    default: return 1;
  }
}

int get_value(WCONTROL *c, CONTROL_VALUE *v) {
  WCtlCells &s = c->cells;
  switch (c->kind) {
    case CTL_ENTRY_FIELD:
      if (c->style & 0x20) {
        // On entry v->length is the room in the caller's buffer; on return it is the length
        // delivered.
        const int cap = v->length == 0xFFFF ? 0xFFFE : v->length;
        if (!s.lines || !v->text) {
          v->length = 0;
          return 1;
        }
        Wconcat_line_array(v->text, s.lines, -1, s.last_item, nullptr, 0, 0, cap, 1);
        v->length = cap;
        return 1;
      }
      [[fallthrough]];
    case CTL_LIST_BOX:
    case CTL_COMBO_BOX: {
      const int cap = v->length == 0xFFFF ? 0xFFFE : v->length;
      if (!s.value || !v->text || cap <= 0) {
        v->length = 0;
        return 1;
      }
      // There is room for two bytes per cell, so the whole value can be converted before it is cut
      // to the caller's room. The copy to the caller adds no terminator.
      std::vector<char> bytes(static_cast<size_t>(s.value_size) * 2 + 2, 0);
      const int n = Wcopy_wdata_to_byte(bytes.data(), s.value, s.value_size);
      v->length = std::min(n, cap);
      memcpy(v->text, bytes.data(), static_cast<size_t>(v->length));
      return 1;
    }
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON:
    case CTL_SCROLL_BAR: v->number = s.number; return 1;
    default: return 0;
  }
}

int get_line_value(WCONTROL *c, CONTROL_LINE_VALUE *r) {
  WCtlCells &s = c->cells;
  if (c->kind != CTL_ENTRY_FIELD) return 0;
  if (!(c->style & 0x20)) return r->line == 0 ? get_value(c, &r->value) : 0;
  const int count = *Wctl_prop_word(c, 4) > 0 ? static_cast<int>(*Wctl_prop_word(c, 4)) : s.line_count;
  if (r->line < 0 || r->line >= count || !s.lines || !r->value.text) {
    r->value.length = 0;
    return 1;
  }
  std::vector<char> bytes(static_cast<size_t>(s.width + 2) * 2 + 2, 0);
  int n = Wcopy_wdata_to_byte(bytes.data(), s.lines[r->line], s.width + 1);
  // The line's closing newline is dropped before the cut to the caller's room, so it neither
  // reaches the caller nor uses up space.
  if (n > 0 && bytes[static_cast<size_t>(n - 1)] == '\n') --n;
  n = std::min(n, r->value.length);
  memcpy(r->value.text, bytes.data(), static_cast<size_t>(n));
  r->value.length = n;
  return 1;
}

// Entry-field properties.
int text_length(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (c->style & 0x20) return s.lines ? Wtotal_length(s.lines, s.width + 1, s.last_item + 1) : 0;
  // The zero check for an empty single-line value is raised to 1, so callers never see a length
  // below 1 here.
  return std::max(1, Wctl_data_length(s.value, s.value_size));
}
int entry_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  switch (p->code) {
    case 3: return Wctl_allocate_value(c, static_cast<int>(p->number), -1) ? 1 : 1;
    case 4: return Wctl_allocate_value(c, -1, static_cast<int>(p->number)) ? 1 : 1;
    case kSpecialBase + 1: {
      // Positions from the program count from 1 and are stored from 0: 1 becomes 0, and 0 is
      // clamped to 0 as well. The value -1 asks for the end of the text and is remembered in
      // cursor_at_end.
      if (p->number == -1) {
        s.cursor_offset = text_length(c);
        s.cursor_at_end = 1;
      } else {
        s.cursor_at_end = 0;
        s.cursor_offset = static_cast<int>(std::clamp<int64_t>(p->number - 1, 0, text_length(c)));
      }
      // The text length may equal the buffer size, which would put the cursor past the last usable
      // cell: offset 10 with value_size 10 becomes 9.
      if (s.cursor_offset >= s.value_size && s.value_size > 0) s.cursor_offset = s.value_size - 1;
      return 1;
    }
    case kSpecialBase + 3: {
      // Insert text at the cursor.
      const int add = p->text ? (p->text_length < 0 ? static_cast<int>(strlen(p->text)) : p->text_length) : 0;
      const int cap = s.value_size + add;
      char *buffer = static_cast<char *>(Aui_allocate(static_cast<unsigned>(cap) + 1u, __FILE__, __LINE__, "temp value"));
      if (!buffer) return 0;
      CONTROL_VALUE cur{0, buffer, cap};
      get_value(c, &cur);
      int n = cur.length;
      if (!(c->style & 0x20))
        while (n > 0 && buffer[n - 1] == ' ') --n;
      const int at = std::min(s.cursor_offset, n);
      memmove(buffer + at + add, buffer + at, static_cast<size_t>(n - at));
      if (add) memcpy(buffer + at, p->text, static_cast<size_t>(add));
      s.cursor_offset = at + add;
      CONTROL_VALUE nv{0, buffer, n + add};
      set_value(h, c, &nv);
      Afree_ui(buffer);
      return 1;
    }
    default: return 1;
  }
}
int entry_get_prop(WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  switch (p->code) {
    case 8: p->number = s.cur_item + 1; return 1;
    case kSpecialBase + 1: p->number = s.cursor_offset + 1; return 1;
    // Turns the screen column into an offset in the text: cursor column 7, text starting at column
    // 3 and a scroll of 2 give 6. Unlike the position above, this counts from 0.
    case kSpecialBase + 4: p->number = s.cursor_col + s.h_scroll - s.text_col; return 1;
    case kSpecialBase + 3: {
      const int cap = p->text_length == 0xFFFF ? 0xFFFE : p->text_length;
      int n = 0;
      // A start row of -1 means nothing is selected. The end column belongs to the selection, and
      // a zero cell ends the text early.
      if (p->text && s.sel_start_row >= 0 && !(c->style & 0x20) && s.value) {
        for (int i = s.sel_start_col; i <= s.sel_end_col && n < cap && i < s.value_size && s.value[i]; ++i)
          p->text[n++] = static_cast<char>(s.value[i]);
      }
      p->text_length = n;
      return 1;
    }
    default: return 0;
  }
}

int create(AHandle h, WCONTROL *c, CONTROL_INFO *info) {
  const int kind = info->kind;
  // These refusals come before anything is allocated, so returning 0 leaves nothing to undo.
  if (kind < 1 || kind > 14 || kind == 10 || kind == 12 || kind == 13) return 0;
  if (kind == CTL_PUSH_BUTTON && (info->style & 0x8000)) return 0;
  if (kind == CTL_BAR && *Aui_w_semantics() <= 40) return 0;
  const char *title = info->title;
  const int tl = title ? info->title_length : 0;
  // Missing sizes and borders are worked out before cropping, so that crop limits the size the
  // control will really occupy. Both steps write their result back into info.
  Wctl_sizes(kind, info->style, title, tl, &info->height, &info->width);
  crop(info->line, info->column, &info->height, &info->width);
  store_title(c, title, tl);
  // A title was given but none was stored, which means its allocation failed.
  if (title && tl > 0 && !c->cells.title) return 0;
  WCtlCells &s = c->cells;
  set_attributes(c, CONTROL_COLOR{static_cast<int16_t>(info->color ? info->color : 4), info->color_flags,
                                  info->foreground, info->background});
  s.top_item = s.h_scroll = 0;
  // With -1 as the last item, loops that run up to last_item do nothing until lines exist.
  s.last_item = -1;
  s.cur_item = -1;
  Wctl_set_rect(c, info->line / 100, info->column / 100, cells_of(info->height), cells_of(info->width));
  if ((kind == CTL_LIST_BOX && !(c->style & 0x400)) || kind == CTL_COMBO_BOX || kind == CTL_TREE_VIEW ||
      (kind == CTL_ENTRY_FIELD && three_bits(c->style)))
    s.scroll_painter = Wctl_list_painter;
  if (kind == CTL_LIST_BOX || kind == CTL_TREE_VIEW || (kind == CTL_COMBO_BOX && (c->style & 2))) s.shown = 1;
  if (kind == CTL_TREE_VIEW && !Wtree_create(c)) {
    // The title stored above is released here, because the caller only learns that creation
    // failed.
    Afree_ui(s.title);
    s.title = nullptr;
    return 0;
  }
  s.search_row = -1;
  s.fill_percent = -1;
  s.title_position = 1;
  s.color = info->color;
  if (kind == CTL_ENTRY_FIELD && (c->style & 0x10000)) s.color |= 0x200;
  // All four at -1 mean no selection; entry_get_prop tests the start row for this.
  s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
  s.attr_erase = wb_encode_attr(Wassign_attr(4, 0, 1, *Aui_w_canvas_id()));
  s.hidden = (info->state & 2) ? 1 : 0;
  // Gives set_value a usable range before the program sets its own ends; until then values are
  // clamped to 0 through 100.
  if (kind == CTL_SCROLL_BAR) {
    s.sb_min = 0;
    s.sb_max = 100;
  }
  Wctl_draw(h, c);
  // Frames are refitted last, since the test for lying inside a frame reads the rectangle set
  // above.
  refit_frames(c);
  return 1;
}

int move(AHandle h, WCONTROL *c, CONTROL_MOVE_REC *m) {
  WCtlCells &s = c->cells;
  Wctl_sizes(c->kind, c->style, s.title, s.title_len, &m->height, &m->width);
  crop(m->line, m->column, &m->height, &m->width);
  const unsigned char hidden = s.hidden;
  // Hidden for a moment, so that the redraw clears the old place without drawing the control there
  // again. This has to come before Wctl_set_rect, and the program's own hidden state is put back
  // right after.
  s.hidden = 1;
  redraw_canvas_over(h, c);
  s.hidden = hidden;
  const int old_width = s.width;
  Wctl_set_rect(c, m->line / 100, m->column / 100, cells_of(m->height), cells_of(m->width));
  // Each line holds width + 2 cells, a count that set_value and get_line_value work out again from
  // the current width, so a new width needs new lines.
  if (c->kind == CTL_ENTRY_FIELD && (c->style & 0x20) && s.width != old_width && s.lines) {
    for (int i = 0; i < s.line_capacity; ++i) {
      auto *n = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(s.width + 2) * 8u, __FILE__, __LINE__, "entry-field array line"));
      if (!n) continue;
      memset(n, 0, static_cast<size_t>(s.width + 2) * 8u);
      // Copies what fits in both widths. Going from width 10 to 6, the new line has 8 cells, 7 are
      // copied, and cell 7 stays zero to close the line.
      const int keep = std::min(old_width + 1, s.width + 1);
      if (s.lines[i]) memcpy(n, s.lines[i], static_cast<size_t>(keep) * 8u);
      n[s.width + 1] = 0;
      Afree_ui(s.lines[i]);
      s.lines[i] = n;
    }
  }
  redraw_canvas_over(h, c);
  refit_frames(c);
  return 1;
}

int handle_op(int op, AHandle h, WCONTROL *c, void *record) {
  WCtlCells &s = c->cells;
  switch (op) {
    case CONTROL_CREATE: return create(h, c, static_cast<CONTROL_INFO *>(record));
    case CONTROL_DESTROY: {
      Wctl_forget_dropdown(h);
      // The flag stays set here, so the redraw erases the control and no later one with this
      // handle draws it.
      s.hidden = 1;
      redraw_canvas_over(h, c);
      Wtree_destroy(c);
      free_lines(s);
      Afree_ui(s.value);
      Afree_ui(s.search_text);
      Afree_ui(s.title);
      // The record itself is not freed here, and refit_frames below may redraw the canvas's
      // controls, so the freed pointers must not stay in it.
      s.value = nullptr;
      s.search_text = nullptr;
      s.title = nullptr;
      refit_frames(c);
      if (WlooksActiveControl == h) WlooksActiveControl = 0;
      return 1;
    }
    case CONTROL_SET_VALUE:
      if (c->kind == CTL_TREE_VIEW) return record ? Wtree_set_value(c, static_cast<CONTROL_VALUE *>(record)->number) : 0;
      return set_value(h, c, static_cast<CONTROL_VALUE *>(record));
    case CONTROL_GET_VALUE:
      if (c->kind == CTL_TREE_VIEW && record) {
        static_cast<CONTROL_VALUE *>(record)->number = Wctl_line_to_id(c, -1);
        return 1;
      }
      return get_value(c, static_cast<CONTROL_VALUE *>(record));
    case CONTROL_GET_LINE_VALUE: return get_line_value(c, static_cast<CONTROL_LINE_VALUE *>(record));
    case CONTROL_SET_TITLE: {
      auto *r = static_cast<TitleRec *>(record);
      // The old title is erased while it is still stored, using the same brief hiding as move.
      if (s.title) {
        const unsigned char hidden = s.hidden;
        s.hidden = 1;
        redraw_canvas_over(h, c);
        s.hidden = hidden;
      }
      store_title(c, r ? r->text : nullptr, r && r->text ? r->length : 0);
      Wctl_draw(h, c);
      return 1;
    }
    case CONTROL_GET_TITLE: {
      auto *r = static_cast<TitleRec *>(record);
      // Hands out the control's own string, not a copy; the pointer goes stale as soon as the
      // title is next replaced or freed.
      r->text = s.title;
      r->length = s.title ? s.title_len : 0;
      return 1;
    }
    case CONTROL_SET_COLOR: {
      auto *r = static_cast<CONTROL_COLOR *>(record);
      CONTROL_COLOR colour{4, 0, 0, 0};
      if (r) colour = *r;
      // Colour 0 and a null record both fall back to 4, and the value used is written back to the
      // caller's record in place of 0.
      if (!colour.color) colour.color = 4;
      set_attributes(c, colour);
      if (r && !r->color) r->color = 4;
      Wctl_draw(h, c);
      return 1;
    }
    case CONTROL_SET_PROP: {
      auto *p = static_cast<CONTROL_PROP *>(record);
      if (c->kind == CTL_ENTRY_FIELD) return entry_set_prop(h, c, p);
      if (c->kind == CTL_TREE_VIEW) return Wtree_set_prop(c, p);
      if (c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) return Wlist_set_prop(h, c, p);
      if (c->kind == CTL_FRAME) return Wframe_set_prop(h, c, p);
      if (c->kind == CTL_SCROLL_BAR) {
        // The ends are stored as given, in either order, since set_value sorts them before
        // clamping.
        if (p->code == 1) s.sb_min = p->number;
        else if (p->code == 2) s.sb_max = p->number;
        else if (p->code == 3) s.sb_page = p->number;
        Wctl_draw(h, c);
      }
      return 1;
    }
    case CONTROL_GET_PROP: {
      auto *p = static_cast<CONTROL_PROP *>(record);
      if (c->kind == CTL_ENTRY_FIELD) return entry_get_prop(c, p);
      if (c->kind == CTL_TREE_VIEW) return Wtree_get_prop(c, p);
      if (c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) return Wlist_get_prop(c, p);
      return 0;
    }
    case CONTROL_SET_STYLE: {
      const uint64_t style = *static_cast<uint64_t *>(record);
      if (style == c->style) return 1;
      const uint64_t old = c->style;
      // Set before the title is handled, because store_title reads the new style to decide whether
      // ampersands stay.
      c->style = style;
      if (c->kind == CTL_LABEL && s.title) {
        // The label now shows ampersands as text, so the mark stripped earlier is put back before
        // its letter: "Save" with key_index 2 becomes "Sa&ve" and its length goes from 4 to 5. The
        // allocation has two extra bytes, for the mark and the terminator.
        if ((style & 0x8) && !(old & 0x8) && s.key_index >= 0) {
          auto *t = static_cast<char *>(Aui_allocate(static_cast<unsigned>(s.title_len) + 2u, __FILE__, __LINE__, "control title"));
          if (t) {
            memcpy(t, s.title, static_cast<size_t>(s.key_index));
            t[s.key_index] = '&';
            memcpy(t + s.key_index + 1, s.title + s.key_index, static_cast<size_t>(s.title_len - s.key_index));
            t[s.title_len + 1] = '\0';
            Afree_ui(s.title);
            s.title = t;
            ++s.title_len;
            s.key_index = -1;
          }
        } else if (!(style & 0x8) && (old & 0x8)) {
          // Copied first, because store_title frees s.title before it reads its input.
          std::vector<char> copy(s.title, s.title + s.title_len);
          store_title(c, copy.data(), static_cast<int>(copy.size()));
        }
      }
      if (c->kind == CTL_ENTRY_FIELD) {
        // Keeps the colour word in line with the style, by the same rule create applies.
        if (style & 0x10000) s.color |= 0x200;
        else s.color &= ~0x200;
      }
      Wctl_draw(h, c);
      return 1;
    }
    case CONTROL_MOVE: return move(h, c, static_cast<CONTROL_MOVE_REC *>(record));
    case CONTROL_GET_SCREEN_SIZE: {
      auto *r = static_cast<CONTROL_SIZE *>(record);
      if (r) {
        r->height = s.height * 100;
        r->width = s.width * 100;
      }
      return 1;
    }
    case CONTROL_ENABLE: {
      const bool enable = *static_cast<unsigned char *>(record) != 0;
      const bool disabled = (c->state & kCtlDisabled) != 0;
      // c->state must still hold the old state here, since the change is recognised by comparing
      // the two. Restoring is skipped when the attributes never changed, which is the case when no
      // disabled colour was configured.
      if (enable && disabled && s.attr != s.attr_saved) {
        s.attr = s.attr_saved;
        s.attr_key = s.attr_key_saved;
        Wctl_draw(h, c);
      } else if (!enable && !disabled && w_disabled_control_color) {
        int a = 0, bg = 0;
        w_make_color(w_disabled_control_color, &a, &bg, 0);
        // Normal and key attributes become the same, so the key letter no longer stands out; the
        // saved copies stay untouched for enabling.
        s.attr = s.attr_key = wb_encode_attr(Wassign_attr(a, bg, 0, *Aui_w_canvas_id()));
        Wctl_draw(h, c);
      }
      return 1;
    }
    case CONTROL_HIDE: {
      s.hidden = *static_cast<unsigned char *>(record) ? 1 : 0;
      redraw_canvas_over(h, c);
      refit_frames(c);
      return 1;
    }
    case CONTROL_READY: return (c->state & kCtlDisabled) ? 0 : 1;
    case CONTROL_GET_ACTIVE_CANVAS:
      // While the search window is open it is reported in place of the canvas the control belongs
      // to.
      if (record) *static_cast<uint32_t *>(record) = s.search_open && s.search_window ? s.search_window : c->canvas;
      return 1;
    case CONTROL_GET_SYSTEM_HANDLE:
      if (record) *static_cast<void **>(record) = nullptr;
      return 1;
    case CONTROL_GET_HEIGHT:
    case CONTROL_GET_WIDTH: {
      auto *r = static_cast<CONTROL_SIZE *>(record);
      if (!r) return 1;
      if (op == CONTROL_GET_HEIGHT) r->height = Wctl_default_height(c->kind, c->style, s.title, s.title_len);
      else r->width = Wctl_default_width(c->kind, c->style, s.title, s.title_len);
      return 1;
    }
    case CONTROL_ACTIVATE: return Wctl_backend_activate(h, c);
    case CONTROL_SET_FOCUS: return Wctl_set_focus(h, c);
    case CONTROL_ACCEPT:
    default: return 1;
  }
}

}  // namespace

// Drops single ampersands and notes the letter after them: "&File" gives "File" with index 0. The
// last mark wins, so "&a&b" gives 1. A doubled mark yields one ampersand and cancels an earlier
// key, so "&A&&B" gives "A&B" with -1. A mark at the very end is dropped without a key. No
// terminator is written; store_title adds it.
int Wctl_strip_title(const char *title, int length, bool keep_marks, char *out, int *key_index) {
  int n = 0;
  *key_index = -1;
  for (int i = 0; i < length; ++i) {
    if (!keep_marks && title[i] == '&') {
      if (i + 1 < length && title[i + 1] == '&') {
        out[n++] = '&';
        ++i;
        *key_index = -1;
        continue;
      }
      if (i + 1 < length) *key_index = n;
      continue;
    }
    out[n++] = title[i];
  }
  return n;
}

// Sizes are in hundredths of a cell, so 100 is one row. Style bit 1 makes a scroll bar lie flat,
// one row high instead of ten; Wctl_default_width turns the same bit the other way.
int64_t Wctl_default_height(int kind, uint64_t style, const char *, int) {
  switch (kind) {
    case CTL_SCROLL_BAR: return (style & 1) ? 100 : 1000;
    case CTL_LIST_BOX:
    case CTL_COMBO_BOX:
    case CTL_FRAME:
    case CTL_TREE_VIEW: return 500;
    default: return 100;
  }
}

int64_t Wctl_default_width(int kind, uint64_t style, const char *title, int length) {
  switch (kind) {
    case CTL_LABEL:
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON: {
      if (!title || length < 0) length = title ? static_cast<int>(strlen(title)) : 0;
      const bool marks = !(kind == CTL_LABEL && (style & 0x8));
      // One cell is taken off for a mark, however many there are: "&Yes" has 4 characters and
      // gives 300. Labels that keep their marks lose nothing.
      const bool amp = marks && title && memchr(title, '&', static_cast<size_t>(length));
      return static_cast<int64_t>(length - (amp ? 1 : 0)) * 100;
    }
    case CTL_ENTRY_FIELD:
    case CTL_PUSH_BUTTON: return 800;
    case CTL_SCROLL_BAR: return (style & 1) ? 3000 : 100;
    case CTL_LIST_BOX:
    case CTL_COMBO_BOX:
    case CTL_FRAME:
    case CTL_TREE_VIEW: return 1200;
    default: return 100;
  }
}

// Adds the cells a border or brackets need, and Wctl_set_rect takes them off again for the text
// area, so the two must change together. A boxed entry field 800 wide becomes 1000. With full
// boxes a combo box gains one row, while lists and multi-line fields gain two.
void Wctl_outer_size(int kind, uint64_t style, int64_t *height, int64_t *width) {
  const int64_t h0 = *height, w0 = *width;
  const bool fb = full_boxes();
  switch (kind) {
    case CTL_ENTRY_FIELD:
      if (style & 0x10) {
        if (three_bits(style)) *width += 100;
      } else {
        *width += 200;
        if ((style & 0x20) && fb) *height += 200;
      }
      break;
    case CTL_PUSH_BUTTON:
      if (!(style & 0x8000)) *width += 200;
      break;
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON:
      if (!(style & 0x8000)) *width += 400;
      break;
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW:
      if (!(style & 0x2)) {
        *width += 200;
        if (fb) *height += 200;
      }
      break;
    case CTL_COMBO_BOX:
      if (!(style & 0x10)) {
        *width += 200;
        if (fb) *height += 100;
      }
      break;
    default: break;
  }
  // The fixed-size flags override everything above by putting the incoming values back.
  if (style & kStyleFixedHeight) *height = h0;
  if (style & kStyleFixedWidth) *width = w0;
}

void Wctl_sizes(int kind, uint64_t style, const char *title, int length, int64_t *height, int64_t *width) {
  // The boxes of entry fields and lists lie outside the size the program
  // gives (its size counts characters); the brackets and marks of buttons,
  // check boxes and radio buttons lie inside it, and are added only to a
  // default size.
  const bool boxes_outside = kind == CTL_ENTRY_FIELD || kind == CTL_LIST_BOX || kind == CTL_COMBO_BOX ||
                             kind == CTL_TREE_VIEW;
  int64_t h = *height < 1 ? Wctl_default_height(kind, style, title, length) : *height;
  // A width of 800 given for a push button stays 800, while a missing one takes the default 800
  // and becomes 1000 with its brackets. An entry field becomes 1000 in both cases, if it has a
  // box.
  int64_t w = *width < 1 ? Wctl_default_width(kind, style, title, length) : *width;
  int64_t oh = h, ow = w;
  Wctl_outer_size(kind, style, &oh, &ow);
  *height = *height < 1 || boxes_outside ? oh : h;
  *width = *width < 1 || boxes_outside ? ow : w;
}

// Takes the outer rectangle in cells and derives the text area from it. Kind and style must
// already be set, and a style change that affects the box needs another call to take effect here.
void Wctl_set_rect(WCONTROL *c, int row, int col, int height, int width) {
  WCtlCells &s = c->cells;
  const bool fb = full_boxes();
  if (c->kind == CTL_PUSH_BUTTON || c->kind == CTL_CHECK_BOX || c->kind == CTL_RADIO_BUTTON) height = 1;
  if (c->kind == CTL_SCROLL_BAR) {
    if (c->style & 1) height = 1;
    else width = 1;
  }
  // A bar is a line, so its shorter side becomes 1: 3 high and 20 wide gives a height of 1. When
  // both sides are equal the width is kept.
  if (c->kind == CTL_BAR && height != 1 && width != 1) {
    if (width < height) width = 1;
    else height = 1;
  }
  s.row = row;
  s.col = col;
  s.height = height;
  s.width = width;
  s.text_row = row;
  s.text_col = col;
  s.text_height = height;
  s.text_width = width;
  switch (c->kind) {
    case CTL_ENTRY_FIELD:
      if (boxed(c)) {
        // A boxed field at column 5 with width 12 has its text at column 6 with 10 cells, one
        // border cell on each side.
        s.text_col = col + 1;
        s.text_width = width - 2;
        if ((c->style & 0x20) && fb) {
          s.text_row = row + 1;
          s.text_height = height - 2;
        }
      } else if (three_bits(c->style)) {
        // The last column is kept out of the text; Wctl_outer_size adds it for the same style
        // bits.
        s.text_width = width - 1;
      }
      break;
    case CTL_PUSH_BUTTON: s.text_width = width - 2; break;
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW:
      if (boxed(c)) {
        s.text_col = col + 1;
        s.text_width = width - 2;
        if (fb) {
          s.text_row = row + 1;
          s.text_height = height - 2;
        }
      } else {
        s.text_width = width - 1;
      }
      break;
    case CTL_COMBO_BOX:
      if (boxed(c)) {
        s.text_col = col + 1;
        s.text_width = width - 2;
        if (fb) s.text_height = height - 1;
      } else {
        s.text_width = width - 1;
      }
      break;
    default: break;
  }
  // A rectangle narrower or lower than its border would give a negative text area; a boxed field
  // of width 1 ends up with 0 instead.
  if (s.text_width < 0) s.text_width = 0;
  if (s.text_height < 0) s.text_height = 0;
}

// Lets a step run with the same widened window and canvas that operations get through wb_control;
// both are put back when it returns.
void Wctl_in_scope(WCONTROL *c, void (*step)(WCONTROL *c)) {
  Widen widen(c->canvas);
  step(c);
}

int64_t wb_control(int operation, AHandle control, void *record) {
  // Operations below 100 work without a control: the size queries read everything from the record,
  // and the handle is ignored.
  if (operation < 100) {
    auto *q = static_cast<CONTROL_SIZE_QUERY *>(record);
    switch (operation) {
      case CONTROL_DEFAULT_HEIGHT: return q ? Wctl_default_height(q->kind, q->style, q->title, q->title_length) : 0;
      case CONTROL_DEFAULT_WIDTH: return q ? Wctl_default_width(q->kind, q->style, q->title, q->title_length) : 0;
      case CONTROL_OUTER_SIZE:
        if (q) Wctl_outer_size(q->kind, q->style, &q->height, &q->width);
        return 1;
      case CONTROL_GET_BORDER_SIZE:
        if (q) q->height = q->width = 0;
        return 1;
      case CONTROL_DEACTIVATE: Wctl_stop_active_look(); return 1;
      default: return 1;
    }
  }
  WCONTROL *c = Wcontrol_record(control);
  if (!c) return 0;
  // Lives until handle_op has returned, so drawing in the operation sees the whole screen and the
  // control's canvas.
  Widen widen(c->canvas);
  return handle_op(operation, control, c, record);
}
