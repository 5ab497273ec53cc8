// The remote forms of windows, text, the cursor, colours, palettes, the
// mouse and the saved screen requests. The cursor row and column of the
// current window are tracked here, so that text output needs no round trip
// to learn where it ends.
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmgr.h"
#include "ui/thin/internal/form.h"
#include "zakterm/mouse.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinsettings.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

// Both accessors return references into the shared window variables, so assigning through them
// moves the cursor that the rest of the library sees. Positions count from 0.
int16_t &row() { return *Aui_wb_row(); }
int16_t &col() { return *Aui_wb_col(); }
const WIND &wind() { return *Aui_w_wind(); }

// The row stops at the window's last line while the column still returns to 0. In a 25 line window
// row 23 becomes 24, and row 24 stays 24.
void down_or_stay() {
  if (row() + 1 < wind().lines) ++row();
  col() = 0;
}

// The title and footing that every window request carries.
Pack &titles(Pack &p) {
  // The callers pack their own fields first and append these four last. The order is part of the
  // message, so it must stay the same for each of them.
  return p.sz(*Aui_w_title()).sz(*Aui_w_footing()).i16(*Aui_w_ttl_position()).i16(*Aui_w_foot_position());
}

int simple(int code, Pack &p) { return request(code, 0, p, false); }
int none(int code) {
  Pack p;
  return request(code, 0, p, false);
}
int one32(int code, int64_t v) {
  Pack p;
  p.i32(v);
  return request(code, 0, p, false);
}
// The field width is part of the message layout: moving a code between one8 and one32 changes the
// bytes sent, not just the range of the value.
int one8(int code, int v) {
  Pack p;
  p.i8(v);
  return request(code, 0, p, false);
}

}  // namespace

extern "C" {

int Athinapp_w_window_h(AHandle handle, int top, int left, int lines, int columns, int options,
                        int background_options) {
  Pack p;
  p.u32(handle).i32(top).i32(left).i32(lines).i32(columns).i32(options).i32(background_options);
  titles(p);
  const int r = request(TC_W_WINDOW_H, 0, p, false);
  // A new window starts with its cursor at the top left, so the position is known here without
  // asking the display host.
  row() = 0;
  col() = 0;
  thin::cursor_known = true;
  return r;
}

int Athinapp_w_close_h_ex(AHandle handle, int restore) {
  Pack p;
  p.u32(handle).i32(restore);
  return request(TC_W_CLOSE_H_EX, 0, p, true);
}

// A negative line or column keeps the tracked value, and a positive size replaces the text's
// length when the cursor is moved. Ten characters from column 70 of an 80 column window give
// column 80, which is past the edge, so the cursor goes to column 0 of the next row.
int Athinapp_w_xdisplay(const char *text, int line, int column, int size, int options, int background_flags) {
  if (!thin::cursor_known && (line < 0 || column < 0)) {
    int l = 0, c = 0;
    return Athinapp_w_here(&l, &c);
  }
  // The text has no bound of its own: a growing buffer.
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  // Packing stops at the first field that fails, and then nothing is sent and the result is 0. The
  // buffer is destroyed on either path, but only after request_bytes has read from it.
  const bool packed = Athinbuf_pack_sz(&b, text) && Athinbuf_compress_int32_t(&b, line) &&
                      Athinbuf_compress_int32_t(&b, column) && Athinbuf_compress_int32_t(&b, size) &&
                      Athinbuf_compress_int32_t(&b, options) && Athinbuf_compress_int32_t(&b, background_flags);
  const int r = packed ? thin::request_bytes(TC_W_XDISPLAY, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart),
                                             false)
                       : 0;
  Athinbuf_destroy(&b);
  if (line >= 0) row() = static_cast<int16_t>(line);
  if (column >= 0) col() = static_cast<int16_t>(column);
  const int length = size > 0 ? size : text ? static_cast<int>(strlen(text)) : 0;
  col() = static_cast<int16_t>(col() + length);
  if (col() >= wind().columns) down_or_stay();
  return r;
}

int Athinapp_w_putch(int code) {
  char in = static_cast<char>(code), out = in;
  Athin_translate(&out, &in, 1, 1);
  uint32_t sent = static_cast<uint32_t>(code);
  // Only single byte codes are sent translated; others go out as given. The cast through unsigned
  // char keeps a byte such as 0xE9 from being sign extended to 0xFFFFFFE9 where char is signed.
  if (code >= 0 && code < 256) sent = static_cast<unsigned char>(out);
  Pack p;
  p.u32(sent);
  const int r = request(TC_W_PUTCH, 0, p, false);
  // Stepping from an unknown position would only give another wrong one. The display host is asked
  // after the character has been sent, so its answer replaces the arithmetic below.
  if (!thin::cursor_known) {
    int l = 0, c = 0;
    Athinapp_w_here(&l, &c);
    return r;
  }
  // Wrapping needs both the WRAP setting and the window's own flag. Without them the tracked
  // column may run on past the window's width.
  const bool wraps = ACGetValueBool("WRAP", 0) && wind().wrap;
  switch (code) {
    case 8:
      // At column 0 a backspace goes back a row only when wrapping: in an 80 column window row 3,
      // column 0 becomes row 2, column 79. At row 0, column 0 it stays.
      if (col() > 0) --col();
      else if (wraps && row() > 0) {
        --row();
        col() = static_cast<int16_t>(wind().columns - 1);
      }
      break;
    case 9:
      break;
    case 13:
      col() = 0;
      break;
    // A line feed also returns the column to 0, because down_or_stay does both.
    case 10:
      down_or_stay();
      break;
    default:
      ++col();
      if (col() >= wind().columns && wraps) down_or_stay();
  }
  return r;
}

int Athinapp_w_puts(const char *text) {
  Pack p;
  p.sz(text);
  const int r = request(TC_W_PUTS, 0, p, false);
  col() = static_cast<int16_t>(col() + (text ? static_cast<int>(strlen(text)) : 0));
  // Unlike putch, this does not depend on WRAP or on the window's flag.
  if (col() >= wind().columns) down_or_stay();
  // If the position was unknown, the sum above began from a stale column; the answer overwrites it
  // and marks the cursor as known.
  if (!thin::cursor_known) {
    int l = 0, c = 0;
    Athinapp_w_here(&l, &c);
  }
  return r;
}

int Athinapp_w_getc(void) {
  const int echo = *Aui_w_echo();
  Pack p;
  p.i8(echo).i32(*Aui_w_timeout()).i8(*Aui_w_trans_in());
  // The pending process-input notice is spent once the request is queued.
  unsigned char reply[64];
  int32_t got = 0;
  thin::process_input_pending = false;
  const int ok = request(TC_W_GETC, 0, p, true, reply, 0, sizeof reply, &got);
  // Cleared even when the request fails, so no earlier report of a waiting key outlives this read.
  thin::key_avail = 0;
  thin::want_key_avail = false;
  if (!ok) return 0;
  Unpack u(reply, got);
  int32_t key = 0;
  if (!u.i32(&key)) return 0;
  // The reply is read in sequence: key, mouse data, then row and column when echo is on.
  // take_mouse must therefore run before the position is unpacked, even if the caller has no use
  // for the mouse.
  thin::take_mouse(u, -1, -1);
  if (echo) {
    int16_t r = 0, c = 0;
    if (u.i16(&r) && u.i16(&c)) {
      row() = r;
      col() = c;
    }
  }
  // A key with bits in the second byte is returned untouched, so 0x0141 stays as it is, while 0x41
  // is translated. The direction argument is 0 here and 1 in putch.
  if (key & 0xFF00) return key;
  char in = static_cast<char>(key & 0xFF), out = in;
  Athin_translate(&out, &in, 1, 0);
  return static_cast<unsigned char>(out);
}

int Athinapp_w_goto(int line, int column) {
  Pack p;
  p.i32(line).i32(column);
  const int r = request(TC_W_GOTO, 0, p, false);
  Athinapp_wb_goto(line, column);
  return r;
}

// Moves the tracked cursor only and sends nothing. A negative coordinate keeps its old value: from
// row 5, column 10, a call with -1 and 0 gives row 5, column 0.
void Athinapp_wb_goto(int line, int column) {
  if (line >= 0) row() = static_cast<int16_t>(line);
  if (column >= 0) col() = static_cast<int16_t>(column);
  thin::cursor_known = true;
}

int Athinapp_w_here(int *line, int *column) {
  Pack p;
  unsigned char reply[4];
  if (!request(TC_W_HERE, 0, p, true, reply, 4, 4)) return 0;
  Unpack u(reply, 4);
  int16_t r = 0, c = 0;
  // Both values are unpacked before either is stored, so a failed reply leaves the tracked cursor
  // as it was.
  if (!u.i16(&r) || !u.i16(&c)) return 0;
  row() = r;
  col() = c;
  thin::cursor_known = true;
  if (line) *line = r;
  if (column) *column = c;
  return 1;
}

int Athinapp_w_clear(int background) {
  const int r = one32(TC_W_CLEAR, background);
  row() = 0;
  col() = 0;
  thin::cursor_known = true;
  return r;
}
// Neither this call nor the next moves the tracked cursor, unlike Athinapp_w_clear, which sets it
// to the top left.
int Athinapp_w_clreol(int background) { return one32(TC_W_CLREOL, background); }
int Athinapp_w_clrend(int background) { return one32(TC_W_CLREND, background); }

int Athinapp_w_clear_keisen(int a, int b, int c, int d) {
  Pack p;
  p.i32(a).i32(b).i32(c).i32(d);
  return simple(TC_W_CLEAR_KEISEN, p);
}

int Athinapp_w_box(int top, int left, int lines, int columns, int style) {
  Pack p;
  p.i32(top).i32(left).i32(lines).i32(columns).i32(style);
  titles(p);
  return simple(TC_W_BOX, p);
}

int Athinapp_w_scl_up(void) { return none(TC_W_SCL_UP); }
int Athinapp_w_scl_down(void) { return none(TC_W_SCL_DOWN); }

int Athinapp_w_set_fgbg(int foreground, int background) {
  Pack p;
  p.i8(foreground).i8(background);
  return simple(TC_W_SET_FGBG, p);
}
int Athinapp_w_set_wind_fg(int colour) { return one8(TC_W_SET_WIND_FG, colour); }
int Athinapp_w_set_wind_bg(int colour) { return one8(TC_W_SET_WIND_BG, colour); }
int Athinapp_w_set_term(void) { return none(TC_W_SET_TERM); }
int Athinapp_w_reset_term(void) { return none(TC_W_RESET_TERM); }

int Athinapp_w_setcolor(int colour) {
  // A client of version 80 or lower is sent nothing and the caller gets 0; 81 is the first that
  // receives the colour.
  if (g_nClientVersion <= 80) return 0;
  return one32(TC_W_SETCOLOR, colour);
}

int Athinapp_w_comment(int line, int column, int number, const char *text, int length) {
  Pack p;
  // A null text or a negative length is packed as zero bytes, so the pointer is never read in
  // those cases.
  p.i32(line).i32(column).i32(number).bytes(text, text && length > 0 ? length : 0);
  return simple(TC_W_COMMENT, p);
}

int Athinapp_w_set_attr(int attribute) { return one8(TC_W_SET_ATTR, attribute); }
int Athinapp_w_set_semantics(int level) { return one8(TC_W_SET_SEMANTICS, level); }

int Athinapp_w_screen_size(int lines, int columns) {
  Pack p;
  p.i16(lines).i16(columns);
  unsigned char reply[4];
  if (!request(TC_W_SCREEN_SIZE, 0, p, true, reply, 4, 4)) return 0;
  Unpack u(reply, 4);
  int16_t h = 0, w = 0;
  if (!u.i16(&h) || !u.i16(&w)) return 0;
  *Aui_wb_height() = h;
  *Aui_wb_width() = w;
  return 1;
}

int Athinapp_w_systemsize(int code, int argument, int *result) {
  Pack p;
  p.i32(code).u32(static_cast<uint32_t>(argument));
  unsigned char reply[8];
  if (!request(TC_W_SYSTEMSIZE, 0, p, true, reply, 8, 8)) return 0;
  Unpack u(reply, 8);
  int32_t first = 0, second = 0;
  if (!u.i32(&first) || !u.i32(&second)) return 0;
  // The words arrive in the reverse of the caller's order: the first goes to result[1], the second
  // to result[0]. A non-null result must have room for two ints.
  if (result) {
    result[1] = first;
    result[0] = second;
  }
  return 1;
}

int Athinapp_w_mod_title(const char *text, int position) {
  Pack p;
  p.sz(text).i32(position);
  titles(p);
  return simple(TC_W_MOD_TITLE, p);
}

namespace {

// The text of a read reply into the caller's buffer of length bytes.
bool read_text(Unpack &u, char *buffer, int length) {
  const char *text = nullptr;
  if (!u.sz(&text)) return false;
  if (text && buffer && length > 0) {
    const size_t n = strnlen(text, static_cast<size_t>(length));
    memcpy(buffer, text, n);
    if (n < static_cast<size_t>(length)) buffer[n] = '\0';
  }
  return true;
}

}  // namespace

int Athinapp_w_read(int line, int column, int length, char *buffer) {
  Pack p;
  p.i32(line).i32(column).i32(length);
  // Static storage is shared by successive calls, so the text has to be copied out before the next
  // read overwrites it.
  static unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!request(TC_W_READ, 0, p, true, reply, 0, sizeof reply, &got)) return 0;
  Unpack u(reply, got);
  int32_t result = 0;
  if (!read_text(u, buffer, length) || !u.i32(&result)) return 0;
  return result;
}

int Athinapp_w_read_wide(int line, int column, int length, char *buffer, int *count) {
  Pack p;
  p.i32(line).i32(column).i32(length);
  static unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!request(TC_W_READ_WIDE, 0, p, true, reply, 0, sizeof reply, &got)) return 0;
  Unpack u(reply, got);
  int32_t width = 0, result = 0;
  // The order is text, width, result. If a number is missing the call returns 0, though the buffer
  // may already hold the text.
  if (!read_text(u, buffer, length) || !u.i32(&width) || !u.i32(&result)) return 0;
  if (count) *count = width;
  return result;
}

int Athinapp_w_palette(int operation, unsigned char *record) {
  if (operation == 1) return 2;  // WPALETTE_SUPPORTED
  if (operation < 2 || operation > 8) return 0;
  // Operations 2 and 5 use no record. The others return -1 without one, which lets the cases below
  // index it freely.
  const bool needs_record = operation != 2 && operation != 5;
  if (needs_record && !record) return -1;
  Pack p;
  // The first byte of each palette message tells whether the current canvas is the main one.
  p.u8(*Aui_w_canvas_id() == Wmain_canvas ? 1 : 0);
  unsigned char reply[8];
  int32_t got = 0;
  Unpack u(reply, 0);
  switch (operation) {
    case 2: {
      if (!request(TC_W_PALETTE, operation, p, true, reply, 4, 4)) return 0;
      Unpack r(reply, 4);
      int32_t n = 0;
      return r.i32(&n) ? n : 0;
    }
    case 3:
      p.u8(record[0]);
      break;
    case 4:
    case 6:
      p.u8(record[0]).u8(record[1]).u8(record[2]).u8(record[3]);
      // Operations 4 and 6 share a payload, but 4 ends here without a reply while 6 goes on to the
      // common reply code.
      if (operation == 4) return request(TC_W_PALETTE, operation, p, false);
      break;
    case 5:
      return request(TC_W_PALETTE, operation, p, false);
    case 7:
      p.u8(record[1]).u8(record[0]);
      return request(TC_W_PALETTE, operation, p, false);
    case 8:
      p.u8(record[1]).u8(record[2]).u8(record[3]);
      break;
  }
  // Operations 3, 6 and 8 arrive here. Their replies take 7, 7 and 5 bytes, so the 8 byte buffer
  // holds each of them.
  if (!request(TC_W_PALETTE, operation, p, true, reply, 0, sizeof reply, &got)) return 0;
  Unpack r(reply, got);
  uint8_t a = 0, b = 0, c = 0;
  int32_t result = 0;
  // Operation 8 sends bytes 1 to 3 and gets byte 0 back; 3 and 6 get bytes 1 to 3 back and leave
  // byte 0 unchanged.
  if (operation == 8) {
    if (!r.u8(&a) || !r.i32(&result)) return 0;
    record[0] = a;
    return result;
  }
  if (!r.u8(&a) || !r.u8(&b) || !r.u8(&c) || !r.i32(&result)) return 0;
  record[1] = a;
  record[2] = b;
  record[3] = c;
  (void)u;
  return result;
}

int Athinapp_w_palette2(int operation, AHandle palette, void *) {
  Pack p;
  p.u32(palette);
  return request(TC_W_PALETTE2, operation, p, false);
}

int Athinapp_w_icon(const char *text) {
  Pack p;
  p.sz(text);
  unsigned char reply[1];
  if (!request(TC_W_ICON, 0, p, true, reply, 1, 1)) return 0;
  // The byte is read as signed, so 0xFF comes back as -1 and stays distinct from the 0 of a failed
  // request.
  return static_cast<signed char>(reply[0]);
}

int Athinapp_w_mouse(int operation, void *record) {
  Pack p;
  // Operations 5 and 6 carry one 32-bit value, 0 for a null record. 26 carries the two units and
  // needs its record; the rest go out with an empty payload.
  if (operation == 5 || operation == 6) {
    p.i32(record ? *static_cast<const int32_t *>(record) : 0);
  } else if (operation == 26) {
    if (!record) return 0;
    const W_MOUSE *m = static_cast<const W_MOUSE *>(record);
    p.i32(m->line_units).i32(m->column_units);
  }
  // No busy bracket: the mouse may be set from inside another request.
  return p.ok() && Athin_queue_request(TC_W_MOUSE, operation, p.data(), p.length(), 0);
}

int Athinapp_w_input_mode(int mode) {
  Pack p;
  p.i32(mode);
  if (!Athin_queue_request(TC_W_INPUT_MODE, 0, p.data(), p.length(), 1)) return 0;
  unsigned char reply[4];
  const int r = Athin_wait_response(TC_W_INPUT_MODE, 0, reply, 4);
  // A negative wait result ends the session through Athinapp_quit, while 0 only makes this call
  // return 0.
  if (r < 0) {
    Athinapp_quit();
    return 0;
  }
  if (r == 0) return 0;
  Athin_note_activity();
  Unpack u(reply, 4);
  int32_t v = 0;
  return u.i32(&v) ? v : 0;
}

int Athinapp_w_clr_tbl(void) {
  // Without a socket only the code is saved, with no table bytes. The 256 bytes are read from the
  // current table only on the path that sends them.
  if (!Athin_is_socket_ready()) return Athin_save_screen_request(TC_W_CLR_TBL, nullptr, 0);
  const unsigned char *table = *Aui_w_clr_tbl();
  if (!table) return 0;
  Pack p;
  p.bytes(table, 256);
  return request(TC_W_CLR_TBL, 0, p, false);
}

int Athinapp_set_picn_font(const char *text) {
  if (!text) return 0;
  Pack p;
  p.sz(text);
  if (request(TC_SET_PICN_FONT, 0, p, false)) return 1;
  // Reached when the request could not be made. The saved length counts the terminator, so "ab" is
  // kept as 3 bytes.
  return Athin_save_screen_request(TC_SET_PICN_FONT, text, static_cast<int32_t>(strlen(text) + 1));
}

void Athinapp_w_wind(const unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  uint32_t canvas = 0;
  int16_t r = 0, c = 0;
  WIND w{};
  // The whole payload is unpacked before anything is stored, so a short message changes neither
  // the cursor nor a window.
  if (!u.u32(&canvas) || !u.i16(&r) || !u.i16(&c) || !u.wind(&w)) return;
  row() = r;
  col() = c;
  thin::cursor_known = true;
  // Only a live canvas takes the record: the handle is the display host's
  // word, and no other object may be written through it.
  CANVAS *record = Wcanvas_record(canvas);
  if (!record) return;
  record->window = w;
  // wind() reads this separate copy, so it must follow the record when the canvas is current;
  // otherwise wrapping would use the old width and line count.
  if (canvas == *Aui_w_canvas_id()) *Aui_w_wind() = w;
}

}  // extern "C"
