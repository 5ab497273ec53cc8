// The start of a field ACCEPT: the field is measured, shown with its
// prompt or initial text and its state stored in the current context; and
// the calls that run a whole ACCEPT.
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/internal/accept.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/selection.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/events.h"
#include "zakterm/keyboard.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/standin.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

void *canvas_arg(uint32_t canvas) { return reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)); }

// Passes the start to the host's own routine unchanged; its result is returned as it is.
int forward(char *data, int row, int column, int size, int flags, int video, int exit_attribute,
            int exit_video) {
  using F = int (*)(char *, int, int, int, int, int, int, int);
  return Whost().hook<F>(Athinapp_w_begin_acceptFunc)(data, row, column, size, flags, video,
                                                    exit_attribute, exit_video);
}

// The initial text of an update: the data area up to its NUL, at most one
// field's room.
void initial_text(const char *data, char *text) {
  // The caller's buffer needs kFieldRoom + 1 bytes. Null data gives an empty text.
  size_t n = 0;
  if (data)
    while (n < static_cast<size_t>(kFieldRoom) && data[n]) ++n;
  memcpy(text, data ? data : "", n);
  text[n] = 0;
}

// Brings the text of a numeric-edited field into its edited form: sign,
// decimal point as the internal mark, then the edit-image routine.
void edit_initial(WACCEPT_FIELD &f, char *text, int prompt) {
  char work[kFieldRoom + 1];
  const char *p = text;
  while (*p == ' ') ++p;
  // " -12" and "12-" both give the sign '-' and the work text "12". A trailing sign is looked for
  // only when there is no leading one; without either, f.sign keeps the '+' set by w_begin_accept.
  if (*p == '+' || *p == '-') {
    f.sign = *p++;
    strcpy(work, p);
  } else {
    strcpy(work, p);
    const size_t n = strlen(work);
    if (n && (work[n - 1] == '+' || work[n - 1] == '-')) {
      f.sign = work[n - 1];
      work[n - 1] = 0;
    }
  }
  const char *num = *Aui_w_num_chars();
  if (num && *num)
    if (char *point = strchr(work, *num)) *point = *Aui_w_intdec();
  char out[kFieldRoom + 1];
  memset(out, 0, sizeof out);
  f.edit_image(work, f.sign, out, 0, prompt);
  out[kFieldRoom] = 0;
  strcpy(text, out);
}

}  // namespace

// Needs row, column, width, length and cells of the field to be set. It may move the cursor and
// start a selection when the left button is down on the field.
void Wfield_mouse_shape(const WACCEPT_FIELD &f) {
  const int flags = static_cast<unsigned short>(ACGetValueShort("MOUSE_FLAGS", 0));
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(7, &m);
  // The present shape is kept before operation 5 replaces it; Wrestore_config_state gives it back.
  Wno_field_shape = m.line;
  memset(&m, 0, sizeof m);
  w_mouse(1, &m);
  const bool over = m.line == f.row && m.column >= f.column && m.column < f.column + f.width;
  int shape = 0;
  if (over) {
    shape = ACGetValueTinyint("MOUSE_CURRENT_SHAPE", 0);
  } else if (const UI_TESTMOUSE_FUNC test = *Aui_w_testmouse()) {
    shape = test(m.line, m.column);
  }
  if (shape && (flags & 0x800)) shape = 1;
  W_MOUSE set;
  memset(&set, 0, sizeof set);
  set.line = static_cast<int16_t>(shape);
  w_mouse(5, &set);
  if (!m.left || m.line != f.row) return;
  int line = 0, column = 0;
  w_here(&line, &column);
  const int end = f.column + f.length;
  // A selection starts at the cursor's column or in the empty part behind the data; a press
  // elsewhere in the field is left alone here.
  if (m.column != column && !(m.column >= end && m.column < f.column + f.width)) return;
  int last = f.length;
  while (last > 0 && f.cells[last - 1] == ' ') --last;
  // With "AB" in a field of 6 at column 10, a press at column 14 gives 4, which is cut to 2, so
  // the cursor goes to column 12.
  int at = m.column - f.column;
  if (at > last) at = last;
  w_goto(f.row, f.column + at);
  Wcheck_cursor(0);
  // The column is read back because Wcheck_cursor may have moved the cursor from the place just
  // set.
  w_here(&line, &column);
  Wstart_selection(f.row, column);
}

// Returns 1 when the entry is open and 0 when it was refused or has already ended. Each return of
// 0 gives back the level taken by Wenter; after a 1 that level stays until the entry ends.
int w_begin_accept(char *data, int row, int column, int size, int flags, int video,
                   int exit_attribute, int exit_video) {
  if (Winterrupt) Wdo_interrupt(1, 1);
  Wenter(1);
  *Aui_w_data_entered() = 0;
  *Aui_w_travel_key() = 0;
  WautoTerminated = 0;
  WCONTEXT *c = *Aui_WpContext();
  if (Whalted || !c) {
    Wleave();
    *Aui_w_exception() = 1;
    return 0;
  }
  WACCEPT_FIELD &f = c->field;
  // The edit routine is taken over and the global pointer cleared, so it serves one ACCEPT and has
  // to be set again for the next.
  f.edit_image = reinterpret_cast<W_EDIT_IMAGE>(*Aui_w_format());
  *Aui_w_format() = nullptr;
  f.sign = '+';
  c->flags3 &= static_cast<unsigned char>(~(kContextEventsEnd | kContextTextMode | kContextFullError));
  c->flags2 &= static_cast<unsigned char>(~kContextResume);
  // The bits were cleared above because the context outlives an ACCEPT. Video 4 sets the events,
  // resume and full-error bits, video 8 the text-mode and full-error bits.
  if (video & 4) {
    c->flags3 |= kContextEventsEnd;
    c->flags2 |= kContextResume;
  }
  if (video & 8) c->flags3 |= kContextTextMode;
  if (video & 12) c->flags3 |= kContextFullError;
  if (Whost().thin) {
    const int r = forward(data, row, column, size, flags, video, exit_attribute, exit_video);
    if (!r) Wleave();
    return r;
  }
  // This return comes before the field is measured or drawn, so the field's geometry and cells are
  // not set for this ACCEPT.
  if (ACGetValueBool("ECN_1722", 0) && Wpending_event()) {
    ++WacceptCount;
    c->accept_state = 1;
    return 1;
  }

  // Step 5: the window, the time-out that keys renew.
  const uint32_t active = *Aui_Wactive_canvas();
  if (active && active != *Aui_w_canvas_id()) w_canvas(102, canvas_arg(active), nullptr);
  c->flags2 |= kContextAcceptActive;
  if (ACGetValueBool("RENEW_TIMEOUT", 0)) Wrenewed_timeout = *Aui_w_timeout();
  const uint32_t window = *Aui_w_canvas_id();
  if (window) {
    w_canvas(129, canvas_arg(window), nullptr);
    WclearActivateEvent(window);
  }

  // Step 6: the kind of field.
  f.numeric_edited = (flags & W_ACCEPT_NUMERIC) && f.edit_image;
  f.integer_entry = f.numeric_edited && !*Aui_w_dec_digits();
  // Both bits of 0x60 are compared: 0x20 alone counts as left-justified, 0x60 does not.
  f.left_justified = (flags & 0x60) == 0x20;
  if (ACGetValueTinyint("INSERT_MODE", 0) != 1) ACSetValueTinyint("INSERT_MODE", 0, 0);
  *Aui_w_exception() = 0;
  *Aui_w_input_error() = 0;
  f.size = size;

  // Step 7: the width.
  int line = 0, here = 0;
  w_here(&line, &here);
  if (row < 0) row = line;
  if (column < 0) column = here;
  const WIND &w = *Aui_w_wind();
  int max = w.columns - column;
  // Writing the last cell of the screen can scroll some terminals, so a field on the bottom line
  // gives up one column unless the corner is known to be usable.
  if (row + w.top + 1 >= Wscreen_height && !*Aui_wb_safe_corner()) --max;
  if (*Aui_wb_has_cookies() && size != 0) {
    const int restricted = ACGetValueTinyint("RESTRICTED_VIDEO_MODE", 0);
    const int need = 1 + ((restricted & 4) ? 1 : 0) + ((restricted & 8) ? 1 : 0);
    // With one column left and three needed, the field starts two columns further left and max
    // becomes 3.
    if (max < need) {
      column -= need - max;
      max = need;
    }
  }
  if (max < 0) max = 0;
  // The cells hold one screen line: a wider field is cut to that room.
  if (max > kFieldRoom) max = kFieldRoom;
  Wmax_acpt_size = static_cast<int16_t>(max);
  // A negative size takes all the room and is replaced in f.size. A size that is too large keeps
  // its value there and only the width is cut.
  int width = size;
  if (size < 0) {
    width = max;
    f.size = max;
  } else if (size > max) {
    width = max;
  }

  // Step 8: prompt and attribute.
  const bool show = (flags & 0x880) ? true : ACGetValueBool("AUTO_PROMPT", 0) != 0;
  f.field_flags = 0;
  if (flags & W_ACCEPT_AUTO) f.field_flags |= kFieldAutoTerminate;
  int display_attribute = flags & 0x1F;
  if (flags & W_ACCEPT_PROMPT) {
    const int p = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT", 0));
    Wprmpt_ch = p ? p : '_';
    const int pa = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT_ATTR", 0));
    if (pa) display_attribute = pa;
  } else {
    Wprmpt_ch = ' ';
  }
  f.attribute_flags = flags & 0x81F;

  // Step 9: no wrapping while the field is edited.
  f.saved_wrap = static_cast<int16_t>(ACGetValueBool("WRAP", 0));
  // Every way out has to turn WRAP on again if it was on: Wrestore_config_state does so, and so
  // does the zero-width return below.
  if (f.saved_wrap) ACSetValueBool("WRAP", 0, 0);

  // Step 10: the first display.
  char text[kFieldRoom + 1];
  text[0] = 0;
  if (width >= 1 && show) {
    if (flags & W_ACCEPT_UPDATE) initial_text(data, text);
    char shown[kFieldRoom + 1];
    if (f.edit_image) {
      edit_initial(f, text, static_cast<int>(Wprmpt_ch & 0xFF));
    }
    // A secure field is drawn empty, while text keeps the real characters for the cells.
    strcpy(shown, (flags & W_ACCEPT_SECURE) ? "" : text);
    const char saved_prompt = ACGetValueByte("SCRN_PROMPT", 0);
    // The edit image has already put in its own fill characters, so the prompt is blank for this
    // one display and then restored.
    if (f.edit_image) ACSetValueByte("SCRN_PROMPT", 0, ' ');
    Wstrip_trailing = 1;
    Wdisplay_rdp(shown, row, column, width, f.attribute_flags, video);
    Wstrip_trailing = 0;
    if (f.edit_image) ACSetValueByte("SCRN_PROMPT", 0, saved_prompt);
    // The width was already within this limit, so this takes effect only if the display lowered
    // it.
    if (width > Wmax_acpt_size) width = Wmax_acpt_size;
    column += *Aui_wb_lead_cookies();
  } else if (*Aui_wb_has_cookies() && ACGetValueTinyint("RESTRICTED_VIDEO_MODE", 0)) {
    Wdisplay_rdp("", row, column, width, f.attribute_flags, video);
  }

  // Step 11: echo off, the cursor on the field, the field's attribute.
  f.saved_echo = *Aui_w_echo();
  *Aui_w_echo() = 0;
  w_goto(row, column);
  if (display_attribute) {
    f.field_attribute = wb_encode_attr(Wassign_attr(display_attribute, video & 3, 0, window));
  } else {
    // Without an attribute of its own the field takes the one found under its first cell.
    int64_t cell = 0;
    unsigned char under = 0;
    wb_get_map(&cell, &under, row, column, 1, 1);
    f.field_attribute = under;
  }

  // Steps 12 and 13: the cells.
  f.length = 0;
  for (int i = 0; i < kFieldRoom; ++i) f.cells[i] = ' ';
  f.cells[kFieldRoom] = 0;
  // A width of 5 leaves blanks in cells 0 to 4 and the closing 0 in cell 5.
  if (width >= 0) f.cells[width] = 0;
  if ((flags & W_ACCEPT_UPDATE) && width >= 1) {
    // When the field was shown, step 10 has already prepared the text; editing it again would run
    // the routine on its own output.
    if (!show) {
      initial_text(data, text);
      if (f.edit_image) edit_initial(f, text, static_cast<int>(Wprmpt_ch & 0xFF));
    }
    int64_t copied[kFieldRoom + 1];
    const int n = Wcopy_byte_to_wdata(copied, text, 0);
    int length = n < width ? n : width;
    for (int i = 0; i < length; ++i) f.cells[i] = copied[i];
    while (length > 0 && (f.cells[length - 1] == ' ' || f.cells[length - 1] == Wprmpt_ch)) --length;
    // If the trimming stops on a lead byte, the byte after it was its trail byte and not a prompt,
    // so one cell is given back.
    if (Aget_dbc_set() && length > 0 && length < width &&
        dbc_high(static_cast<int>(f.cells[length - 1] & 0xFF)))
      ++length;
    f.length = length;
  }
  // With a blank prompt, "ABC" in a field of 6 has length 6: trailing blanks count as data.
  if (Wprmpt_ch == ' ' && (flags & W_ACCEPT_UPDATE)) {
    f.field_flags |= kFieldFixedLength;
    f.length = width > 0 ? width : 0;
  }

  // Step 14: the first cursor place.
  int offset = *Aui_w_in_cursor();
  // The order of the limits matters. In a full field of 3 a wanted offset of 5 becomes 3, then 2;
  // with width 0 the second limit gives -1 and the last one makes it 0.
  if (offset > f.length) offset = f.length;
  if (offset > width - 1) offset = width - 1;
  if (offset < 0) offset = 0;
  f.row = row;
  f.column = column;
  f.width = width;
  w_goto(row, column + offset);
  Wcheck_cursor(1);
  *Aui_w_in_cursor() = 0;
  Wsel_state = 0;

  // Step 15: the mouse shape over the field.
  if ((ACGetValueShort("MOUSE_FLAGS", 0) & 1) && width >= 1) Wfield_mouse_shape(f);

  // Steps 16 and 17: a field without room.
  if (width <= 0) f.field_flags |= kFieldFull | kFieldZeroWidth;
  W_size = width;
  W_flags = ((flags & W_ACCEPT_SECURE) ? 2 : 0) | ((flags & W_ACCEPT_AUTO) ? 4 : 0) |
            ((flags & W_ACCEPT_NUMERIC) ? 8 : 0);
  // No input step will follow, so the level, WRAP, the accept flag and the echo are undone here.
  if (width <= 0 && (flags & W_ACCEPT_AUTO)) {
    Wleave();
    int l = 0, at = 0;
    w_here(&l, &at);
    *Aui_w_out_cursor() = static_cast<int16_t>(at - column);
    WautoTerminated = 1;
    if (f.saved_wrap) ACSetValueBool("WRAP", 0, 1);
    c->flags2 &= static_cast<unsigned char>(~kContextAcceptActive);
    *Aui_w_echo() = f.saved_echo;
    return 0;
  }

  // Step 18: ready for the editing steps.
  if (!(c->flags3 & kContextEventsEnd)) {
    int64_t cell = ' ';
    unsigned char attribute = 0;
    // Keeps the cell right behind the field, column 15 for a width of 5 at column 10. Past the
    // window's edge a blank with attribute 0 stands in for it.
    if (width >= 0 && column + width < w.columns) wb_get_map(&cell, &attribute, row, column + width, 1, 1);
    f.after_cell = cell;
    f.after_attribute = attribute;
    w_show_cursor(1);
    int l = 0, at = 0;
    w_here(&l, &at);
    WacceptRow = static_cast<int16_t>(l);
    WacceptCol = static_cast<int16_t>(at);
    w_flush(1);
  } else {
    WacceptRow = static_cast<int16_t>(row);
    WacceptCol = static_cast<int16_t>(column + offset);
  }
  const int64_t timeout = *Aui_w_timeout();
  // A negative time-out is stored as deadline 0.
  c->deadline = timeout < 0 ? 0 : Wtimer() + timeout;
  // A screen that keeps fields records the width of what is accepted at
  // the position, as a DISPLAY records its size.
  if (Wfield_class && width > 0) {
    const AHandle h = WgetScreenField(row, column);
    if (auto *sf = h ? static_cast<WField *>(H_get(h, Wfield_class)) : nullptr) sf->size = width;
  }
  if (window) w_canvas(124, canvas_arg(window), nullptr);
  f.data = data;
  f.flags = flags;
  f.video = video;
  f.exit_attribute = exit_attribute;
  f.exit_video = exit_video;
  f.saved_offset = 0;
  f.field_flags &= static_cast<unsigned char>(~(kFieldDbcFirst | kFieldOverflow | kFieldFullNext));
  f.edit_state = 0;
  f.pending_byte = 0;
  f.insert_override = -1;
  f.first_step = 1;
  f.compressed = 0;
  f.decimal_side = 0;
  // In a field of width 1 the cursor is at the start and at the end at once.
  f.at_start = offset == 0;
  f.at_end = offset >= width - 1;
  c->accept_state = 1;
  ++WacceptCount;
  return 1;
}

// Clearing saved_wrap keeps a second call from turning WRAP on again after a program has turned it
// off.
void Wrestore_config_state(void) {
  WCONTEXT *c = *Aui_WpContext();
  if (!c) return;
  if (c->field.saved_wrap) {
    ACSetValueBool("WRAP", 0, 1);
    c->field.saved_wrap = 0;
  }
  *Aui_w_echo() = c->field.saved_echo;
  if (ACGetValueShort("MOUSE_FLAGS", 0) & 1) {
    W_MOUSE shape;
    memset(&shape, 0, sizeof shape);
    shape.line = static_cast<int16_t>(Wno_field_shape);
    w_mouse(6, &shape);
  }
}

// Blocks until the entry ends. A 0 can mean a start that was refused, a field without room or an
// entry that ended with code 0; w_exception and WautoTerminated help to tell them apart.
int w_xaccept(char *data, int row, int column, int size, int flags, int video, int exit_attribute,
              int exit_video) {
  if (!w_begin_accept(data, row, column, size, flags, video, exit_attribute, exit_video)) return 0;
  WINPUT_RESULT result = {0, 0};
  while (w_process_input(1, &result, &WlastEvent, -1)) {
  }
  return result.code;
}

int w_accept(char *data, int row, int column, int size, int flags, int exit_attribute) {
  return w_xaccept(data, row, column, size, flags, 0, exit_attribute, 0);
}

// The negative row, column and size mean the cursor's place and the room up to the window's edge,
// so data must hold that many characters and a NUL. Code -1 gives null.
char *w_gets(char *data) {
  return w_accept(data, -1, -1, -1, 0, 0) == -1 ? nullptr : data;
}
