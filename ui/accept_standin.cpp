// Least form of the field ACCEPT's start and input step until the editing
// engine lands: typed characters are appended to the field and shown,
// Backspace takes the last one back, a terminating or accepted exception
// key ends the entry.
#include <string.h>

#include "ui/internal/context.h"
#include "zakterm/accept.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

// One entry is held at a time. The 200 bytes of text hold at most 199 characters and the NUL that
// finish adds.
struct Field {
  char *data;
  int row, column, width, flags;
  char text[200];
  int length;
};
Field g_field;

// Closes the entry and hands the text back without padding, so data needs length + 1 bytes. The
// time-out goes back to -1, so a caller sets it again before each timed entry.
void finish(WACCEPT_RESULT *result, int value) {
  WCONTEXT *c = *Aui_WpContext();
  if (c) {
    c->deadline = 0;
    c->accept_state = 0;
  }
  *Aui_w_timeout() = -1;
  *Aui_w_out_cursor() = static_cast<int16_t>(g_field.length);
  g_field.text[g_field.length] = '\0';
  if (g_field.data) {
    memcpy(g_field.data, g_field.text, static_cast<size_t>(g_field.length) + 1);
  }
  w_goto(g_field.row, g_field.column + g_field.length);
  if (result) result->value = value;
}

}  // namespace

// Returns 1 when the entry is open for w_process_input and 0 when it has already ended here.
int w_begin_accept(char *data, int row, int column, int size, int flags, int video, int, int) {
  (void)video;
  int r = row, c = column;
  if (r < 0 || c < 0) w_here(&r, &c);
  const WIND &w = *Aui_w_wind();
  int width = size;
  // At column 70 of an 80-column window the room is 10, so a size of -1 or 15 gives a width of 10.
  const int room = (w.columns > 0 ? w.columns : 80) - c;
  if (width < 0 || width > room) width = room < 0 ? 0 : room;
  if (width > 199) width = 199;
  g_field = Field{data, r, c, width, flags, {}, 0};
  *Aui_w_data_entered() = 0;
  *Aui_w_travel_key() = 0;
  *Aui_w_exception() = 0;
  *Aui_w_input_error() = 0;
  // strnlen stops at the width, so data without a NUL is read no further than the field. "OLD  "
  // gives length 3 and the cursor goes right after the D.
  if ((flags & 0x80) && data) {
    g_field.length = static_cast<int>(strnlen(data, static_cast<size_t>(width)));
    while (g_field.length > 0 && data[g_field.length - 1] == ' ') --g_field.length;
    memcpy(g_field.text, data, static_cast<size_t>(g_field.length));
    if (!(flags & 0x200)) w_xdisplay(g_field.text, r, c, g_field.length, flags & 0x1F, 0);
  }
  // Without a cell no typed character could complete the field, so it ends before it is marked as
  // open.
  if (width == 0 && (flags & 0x100)) {
    finish(nullptr, 0);
    return 0;
  }
  WCONTEXT *ctx = *Aui_WpContext();
  if (ctx) {
    ctx->accept_state = 1;
    ctx->deadline = *Aui_w_timeout() < 0 ? 0 : Wtimer() + *Aui_w_timeout();
    ctx->wait_time = -1;
  }
  w_goto(r, c + g_field.length);
  w_flush(1);
  return 1;
}

// Returns 1 while the entry is still open and 0 once finish has stored the text and the value.
int w_process_input(int wait, WACCEPT_RESULT *result, WEVENT *, long timeout) {
  if (result) result->mouse = 0;
  WCONTEXT *ctx = *Aui_WpContext();
  if (ctx && timeout >= 0) ctx->wait_time = timeout;
  for (;;) {
    int key = 0, value = 0, action = 0;
    if (!Wget_key(&key, &value, &action, g_field.row, g_field.column, 1, g_field.width, g_field.length)) {
      // With wait set and no wait time in the context, an empty read just tries again.
      if (!wait || (ctx && ctx->wait_time >= 0)) return 1;
      continue;
    }
    const int kind = action & 0x0E00;
    if (kind == W_ACTION_TERMINATE) {
      finish(result, value);
      return 0;
    }
    if (kind == W_ACTION_EXCEPTION || kind == W_ACTION_EXCEPTION_MINUS_ONE) {
      const UI_TERM_KEY_FUNC hook = *Aui_w_term_key();
      // A negative value ends the entry without asking. Others need w_exc_okay or a hook that
      // agrees, or the key is dropped.
      if (value < 0 || *Aui_w_exc_okay() || (hook && hook(value))) {
        *Aui_w_exception() = 1;
        finish(result, value);
        return 0;
      }
      continue;
    }
    if ((action & 0xFF) == 8 || (action & 0xFF) == 1) {
      if (g_field.length > 0) {
        --g_field.length;
        w_goto(g_field.row, g_field.column + g_field.length);
        w_putc(' ');
        w_goto(g_field.row, g_field.column + g_field.length);
        w_flush(1);
      }
      continue;
    }
    if (action != 0 || key < 32 || key > 255) continue;
    if (g_field.flags & 0x2000) {
      const char *set = *Aui_w_num_chars();
      if (!set || !strchr(set, key)) {
        const UI_ENTRY_ERR_FUNC err = *Aui_w_entry_err();
        const bool take = err && err(1);
        // The cursor is put back after the error routine whether or not the routine lets the
        // character in.
        w_goto(g_field.row, g_field.column + g_field.length);
        if (!take) continue;
      }
    }
    // This test keeps the append below inside text: a full field drops the character.
    if (g_field.length >= g_field.width) continue;
    *Aui_w_data_entered() = 1;
    g_field.text[g_field.length++] = static_cast<char>(key);
    w_goto(g_field.row, g_field.column + g_field.length - 1);
    // With 0x200 a blank is shown while the real character stays in text.
    w_putc((g_field.flags & 0x200) ? ' ' : key);
    w_flush(1);
    // With width 3 the third character ends the entry with value 0, without a terminating key.
    if (g_field.length == g_field.width && (g_field.flags & 0x100)) {
      finish(result, 0);
      return 0;
    }
  }
}
