// The routines through which a program drives the screen manager itself:
// flushing, single keys, the keyboard buffer and key maps, the input mode,
// the mouse, bitmaps, palettes, fonts and text sizes, and the open/save
// dialog. Big-endian numbers in the program's records unless noted.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/services.h"
#include "runtime/lib/routines.h"
#include "zakterm/canvas.h"
#include "zakterm/font.h"
#include "zakterm/inputmode.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

constexpr char kTag[] = "runtime/stdlib.c";
constexpr int kKeymapDepth = 10;
constexpr int kKeybufPiece = 256;

void put16(unsigned char *p, long v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char *p, long v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
int16_t get16(const unsigned char *p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }
int32_t get32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// A text of the program as a C string: trailing spaces dropped; all spaces
// is no text.
const char *c_text(const unsigned char *p, int size, char *out) {
  int n = size;
  while (n > 0 && p[n - 1] == ' ') --n;
  memcpy(out, p, static_cast<size_t>(n));
  out[n] = '\0';
  return n ? out : nullptr;
}
// Back into the program's field, space-filled and cut to it.
void space_fill(unsigned char *p, int size, const char *text) {
  memset(p, ' ', static_cast<size_t>(size));
  if (!text) return;
  const size_t n = strnlen(text, static_cast<size_t>(size));
  memcpy(p, text, n);
}

bool display_host() { return *Aui_w_display_host() != 0; }

}  // namespace

int w_flush_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  long flags = argc >= 1 ? Ac_int_param(name, &args[0]) : 0;
  if (display_host()) flags |= 1L << 31;
  w_flush(static_cast<int>(flags));
  return 0;
}

int w_getc_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1 || !args[0].a_address || args[0].a_size < 2) Abad_param(name);
  const int saved_interrupt = A_may_interrupt;
  A_may_interrupt = 1;
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  // Keys come as typed: no echo, no translation.
  const int echo = *Aui_w_echo(), translate = *Aui_w_trans_in();
  *Aui_w_echo() = 0;
  *Aui_w_trans_in() = 0;
  int key;
  while ((key = w_getc()) == -101) Wdo_interrupt(0, 1);
  *Aui_w_echo() = static_cast<unsigned char>(echo);
  *Aui_w_trans_in() = static_cast<unsigned char>(translate);
  A_may_interrupt = saved_interrupt;
  unsigned char *p = args[0].a_address;
  if (key < 0) {
    p[0] = '-';
    p[1] = '1';
  } else if (key < 256) {
    p[0] = ' ';
    p[1] = static_cast<unsigned char>(key);
  } else {
    put16(p, key);
  }
  return 0;
}

int w_keybuf_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 3) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    case 1:
    case 2: {
      if (argc < 2) Abad_param(name);
      const char *data = reinterpret_cast<const char *>(args[1].a_address);
      long length = argc >= 3 ? Ac_int_param(name, &args[2]) : static_cast<long>(args[1].a_size);
      if (length > args[1].a_size) length = static_cast<long>(args[1].a_size);
      *rc = 0;
      for (long at = 0; at < length; at += kKeybufPiece) {
        const long n = length - at < kKeybufPiece ? length - at : kKeybufPiece;
        if (!w_keybuf(static_cast<int>(op), data + at, static_cast<int>(n))) {
          *rc = 1;
          break;
        }
      }
      return 0;
    }
    case 4:
      if (argc < 2) Abad_param(name);
      w_keybuf(4, reinterpret_cast<const char *>(args[1].a_address),
               static_cast<int>(argc >= 3 ? Ac_int_param(name, &args[2]) : args[1].a_size));
      return 0;
    case 3: w_keybuf(3, nullptr, 0); return 0;
    case 5:
    case 6:
      *rc = w_keybuf(static_cast<int>(op), argc >= 2 ? reinterpret_cast<const char *>(args[1].a_address) : nullptr,
                     argc >= 2 ? static_cast<int>(args[1].a_size) : 0);
      return 0;
    case 7:
    case 8:
    case 9: {
      if (argc != 2) Abad_param(name);
      char file[256];
      c_filename_param(name, &args[1], file, sizeof file);
      *rc = w_keybuf(static_cast<int>(op), file, 0) == 0 ? 1 : 0;
      return 0;
    }
    case 10:
    case 11:
    case 12:
    case 13:
      if (argc != 2) Abad_param(name);
      w_keybuf(static_cast<int>(op), nullptr, static_cast<int>(Ac_int_param(name, &args[1])));
      return 0;
    default: return 0;
  }
}

namespace {

int g_keymap_depth = 0;
// The hot-key tables saved by key-map pushes, the newest last.
HotKeyEntry *g_hotkey_stack[kKeymapDepth];
int g_hotkey_depth = 0;

char *copy_name(const char *text) {
  if (!text) return nullptr;
  const size_t n = strlen(text) + 1;
  char *c = static_cast<char *>(Amalloc(static_cast<unsigned>(n), 0, kTag, __LINE__, "hotkey program name", nullptr));
  if (c) memcpy(c, text, n);
  return c;
}

bool push_hotkeys() {
  if (g_hotkey_depth >= kKeymapDepth) return false;
  HotKeyEntry *node = static_cast<HotKeyEntry *>(
      Amalloc(sizeof(HotKeyEntry) * kHotKeys, 0, kTag, __LINE__, "hotkey stack node", nullptr));
  if (!node) return false;
  for (int i = 0; i < kHotKeys; ++i) {
    node[i] = Ahotkey[i];
    node[i].program = copy_name(Ahotkey[i].program);
  }
  g_hotkey_stack[g_hotkey_depth++] = node;
  return true;
}

bool pop_hotkeys() {
  if (g_hotkey_depth <= 0) return false;
  HotKeyEntry *node = g_hotkey_stack[--g_hotkey_depth];
  for (int i = 0; i < kHotKeys; ++i) {
    if (Ahotkey[i].program) Afree(Ahotkey[i].program, kTag, __LINE__, nullptr);
    Ahotkey[i] = node[i];
  }
  Afree(node, kTag, __LINE__, nullptr);
  return true;
}

}  // namespace

int c_keymap(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  const long number = Ac_int_param(name, &args[0]);
  long result = 0;
  if (number != 0) {
    if (g_keymap_depth < kKeymapDepth) {
      result = w_map_stack(static_cast<int>(number));
      if (result && Ahotkey_flag && !push_hotkeys()) {
        w_map_stack(0);
        result = 0;
      }
      if (result) ++g_keymap_depth;
    }
  } else if (g_keymap_depth > 0) {
    result = w_map_stack(0);
    if (result && Ahotkey_flag && !pop_hotkeys()) result = 0;
    if (result) --g_keymap_depth;
  }
  if (argc == 2 && args[1].a_address && args[1].a_size >= 2) put16(args[1].a_address, result);
  return 0;
}

int w_inputmode_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  *Astdlib_return_code() = w_input_mode(static_cast<int>(Ac_int_param(name, &args[0])));
  return 0;
}

int w_mouse_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  W_MOUSE m = {};
  unsigned char *p = argc == 2 ? args[1].a_address : nullptr;
  const int64_t size = argc == 2 ? args[1].a_size : 0;
  auto need = [&](int64_t longer_than) {
    if (!p || size <= longer_than) Abad_param(name);
  };
  switch (op) {
    case 3:
    case 4:
      need(3);
      m.line = static_cast<int16_t>(get16(p) - 1);
      m.column = static_cast<int16_t>(get16(p + 2) - 1);
      break;
    case 23:
    case 24:
      need(15);
      m.line_hundredths = get32(p + 8) - 100;
      m.column_hundredths = get32(p + 12) - 100;
      break;
    case 25:
    case 26:
      need(23);
      m.line_units = get32(p + 16);
      m.column_units = get32(p + 20);
      break;
    case 1:
    case 2: need(0); break;
    default: break;
  }
  // The screen manager reads a record for every operation: the number of
  // operations 5, 6 and 19 travels in its first field.
  if (op == 5 || op == 6 || op == 19) m.line = static_cast<int16_t>(argc == 2 ? Ac_int_param(name, &args[1]) : 0);
  const int result = w_mouse(static_cast<int>(op), &m);
  if (op == 1 || op == 2) {
    put16(p, m.line + 1);
    put16(p + 2, m.column + 1);
    p[4] = m.left ? '1' : '0';
    p[5] = m.middle ? '1' : '0';
    p[6] = m.right ? '1' : '0';
    if (size > 8) {
      unsigned char full[24] = {};
      put32(full + 8, m.line_hundredths + 100);
      put32(full + 12, m.column_hundredths + 100);
      put32(full + 16, m.line_units);
      put32(full + 20, m.column_units);
      memcpy(p + 8, full + 8, static_cast<size_t>(size < 24 ? size - 8 : 16));
    }
  }
  if (op == 0 || op == 7 || op == 10) *Astdlib_return_code() = result;
  return 0;
}

namespace {

// A line or column counted from 1, maybe with decimals, in tenths less 10.
int16_t tenths(const char *name, ArgumentDescriptor *arg) {
  const double v = floor(Ac_double_param(arg) * 10 + 0.5) - 10;
  if (v < 0 || v > 32767) Abad_param(name);
  return static_cast<int16_t>(v);
}

}  // namespace

int w_bitmap_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  THIN_BITMAP_REC r = {};
  char file[257] = "";
  auto number = [&](int i, long fallback) { return argc > i ? Ac_int_param(name, &args[i]) : fallback; };
  auto file_arg = [&]() {
    c_filename_param(name, &args[1], file, sizeof file);
    r.file = file[0] ? file : nullptr;
  };
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    case WBITMAP_DISPLAY:
      w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
      if (argc < 4) Abad_param(name);
      file_arg();
      r.line = tenths(name, &args[2]);
      r.column = tenths(name, &args[3]);
      r.flags = static_cast<int16_t>(number(4, 0));
      break;
    case WBITMAP_LOAD:
    case WBITMAP_LOAD_PICTURE:
      file_arg();
      r.flags = static_cast<int16_t>(number(2, 0));
      r.value1 = 0;
      r.value2 = -1;
      break;
    case WBITMAP_LOAD_IMAGELIST:
      file_arg();
      r.value1 = static_cast<int32_t>(number(2, 0));
      r.value2 = static_cast<int32_t>(number(3, -1));
      r.flags = static_cast<int16_t>(number(2, 0));
      break;
    case WBITMAP_DESTROY:
    case WBITMAP_DESTROY_IMAGELIST:
      r.bitmap = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      if (op == WBITMAP_DESTROY && !r.bitmap) return 0;
      w_bitmap(static_cast<int>(op), r.bitmap, &r);
      return 0;
    case WBITMAP_CAPTURE_IMAGE:
      file_arg();
      r.bitmap = static_cast<AHandle>(number(2, 0));
      r.flags = static_cast<int16_t>(number(3, 0));
      r.value1 = static_cast<int32_t>(number(4, 0));
      *rc = w_bitmap(static_cast<int>(op), r.bitmap, &r);
      return 0;
    case WBITMAP_CAPTURE_DESKTOP:
      file_arg();
      r.value1 = static_cast<int32_t>(number(2, 0));
      *rc = w_bitmap(static_cast<int>(op), 0, &r);
      return 0;
    case WBITMAP_CAPTURE_CLIPBOARD:
      file_arg();
      *rc = w_bitmap(static_cast<int>(op), 0, &r);
      return 0;
    default: return 0;
  }
  const int result = w_bitmap(static_cast<int>(op), 0, &r);
  *rc = result > 0 ? static_cast<long>(r.bitmap) : result;
  return 0;
}

int w_palette_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  void *previous = reinterpret_cast<void *>(static_cast<uintptr_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr)));
  void *main = reinterpret_cast<void *>(static_cast<uintptr_t>(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr)));
  if (main && main != previous) w_canvas(CANVAS_USE, main, nullptr);
  *Astdlib_return_code() = w_palette(static_cast<int>(op), argc >= 2 ? args[1].a_address : nullptr);
  if (main && main != previous && previous) w_canvas(CANVAS_USE, previous, nullptr);
  return 0;
}

namespace {

constexpr int kDescSize = 54, kDescMin = 52;

void read_desc(const unsigned char *p, THIN_FONT_DESC *d) {
  memcpy(&d->id, p, 4);
  char name[42];
  const char *n = c_text(p + 4, 41, name);
  // At most 33 characters of the record's 41 are significant.
  const size_t length = n ? strnlen(n, 33) : 0;
  if (length) memcpy(d->face, n, length);
  d->face[length] = '\0';
  memcpy(d->attributes, p + 45, 3);
}

void write_desc(unsigned char *p, const THIN_FONT_DESC *d, bool chosen) {
  memcpy(p, &d->id, 4);
  space_fill(p + 4, 41, d->face);
  if (chosen) memcpy(p + 48, d->choose_bytes, 4);
}

// The warning for an angled screen font, as WARNINGS asks.
void angled_warning() {
  const char *text = message_get(1802, 0, "Angled fonts should only be used with printers.\n");
  switch (ACGetValueTinyint("WARNINGS", 0)) {
    case 3: call_error_procedures_2551("%s", text); break;
    case 1:
    case 2: {
      char title[64];
      snprintf(title, sizeof title, "%s", message_get(262, 0, "Warning: "));
      if (!w_message_box(text, 0, title)) eputs(text);
      break;
    }
    default: break;
  }
}

}  // namespace

int w_font_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  THIN_FONT_DESC d = {};
  switch (op) {
    case FONT_CHOOSE_FONT: {
      if (argc != 3 || args[2].a_size < kDescMin) Abad_param(name);
      read_desc(args[2].a_address, &d);
      if (w_font(FONT_CHOOSE_FONT, 0, &d)) write_desc(args[2].a_address, &d, true);
      else *rc = -1;
      return 0;
    }
    case FONT_CREATE:
    case FONT_CREATE_CLOSEST: {
      if (argc != 3 || args[1].a_size < 4 || args[2].a_size < kDescMin) Abad_param(name);
      read_desc(args[2].a_address, &d);
      if (args[2].a_size == kDescSize) {
        const int angle = get16(args[2].a_address + 52);
        if (angle) {
          d.extra = static_cast<int16_t>(angle * 10);
          if (angle % 32768 != 0 && d.id != 1) angled_warning();
        }
      }
      const AHandle f = static_cast<AHandle>(w_font(static_cast<int>(op), 0, &d));
      memcpy(args[1].a_address, &f, 4);
      *rc = f ? 1 : -2;
      return 0;
    }
    case FONT_DESCRIBE: {
      if (argc != 3 || args[1].a_size < 4 || args[2].a_size < kDescMin) Abad_param(name);
      AHandle f;
      memcpy(&f, args[1].a_address, 4);
      if (w_font(FONT_DESCRIBE, f, &d)) write_desc(args[2].a_address, &d, false);
      else *rc = -3;
      return 0;
    }
    default: *rc = w_font(static_cast<int>(op), 0, &d); return 0;
  }
}

int w_textsize(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || args[1].a_size != 27 || !args[1].a_address) Abad_param(name);
  unsigned char *r = args[1].a_address;
  AHandle font;
  int32_t value;
  memcpy(&font, r, 4);
  memcpy(&value, r + 4, 4);
  if (!font) {
    WFONT_INDEX i = {5};
    font = static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &i));
  }
  int length = static_cast<int>(args[0].a_size);
  if (r[26] & 1)
    while (length > 0 && args[0].a_address[length - 1] == ' ') --length;
  THIN_FONT_DESC d = {};
  d.text = reinterpret_cast<const char *>(args[0].a_address);
  d.text_length = length;
  d.measure_member = static_cast<uint32_t>(value);
  if (!w_font(FONT_GET_TEXTSIZE, font, &d)) {
    memset(d.sizes, 0, sizeof d.sizes);
    memset(d.small_sizes, 0, sizeof d.small_sizes);
  }
  // The handle and the value are in machine order, the results big-endian.
  const int64_t width = d.sizes[0];
  put32(r + 8, static_cast<long>(width >> 32));
  put32(r + 12, static_cast<long>(width & 0xFFFFFFFF));
  put32(r + 16, d.sizes[2]);
  for (int i = 0; i < 3; ++i) put16(r + 20 + 2 * i, d.small_sizes[i]);
  return 0;
}

namespace {

// The open/save record's fields: offset and size.
constexpr int kFile = 0, kFileSize = 256, kFlags = 256, kExt = 258, kExtSize = 12, kTitle = 270, kTitleSize = 80,
              kFilters = 350, kFiltersSize = 512, kIndex = 862, kDir = 864, kDirSize = 128, kBase = 992,
              kBaseSize = 128, kRecordSize = 1120;

}  // namespace

int c_opensavebox(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  THIN_OPENSAVE o = {};
  if (argc < 2) {
    *rc = w_opensave(static_cast<int>(op), &o);
    return 0;
  }
  if (args[1].a_size != kRecordSize || !args[1].a_address) Abad_param(name);
  unsigned char *r = args[1].a_address;
  char file[kFileSize + 1], ext[kExtSize + 1], title[kTitleSize + 1], filters[kFiltersSize + 2], dir[kDirSize + 1];
  const char *f = c_text(r + kFile, kFileSize, file);
  if (!f) file[0] = '\0';
  o.text1 = c_text(r + kExt, kExtSize, ext);
  o.text2 = c_text(r + kTitle, kTitleSize, title);
  if (const char *list = c_text(r + kFilters, kFiltersSize, filters)) {
    const size_t n = strlen(list);
    if (filters[n - 1] != '|') {
      filters[n] = '|';
      filters[n + 1] = '\0';
    }
    o.text3 = filters;
  }
  o.number1 = get16(r + kFlags);
  o.number2 = get16(r + kIndex) ? get16(r + kIndex) : 1;
  o.text4 = c_text(r + kDir, kDirSize, dir);
  o.file = file;
  o.file_capacity = sizeof file;
  o.number3 = o.file_capacity;
  const int result = w_opensave(static_cast<int>(op), &o);
  if (result > 0) {
    // The chosen name and its base name, each cut to its field.
    const char *base = file;
    for (const char *c = file; *c; ++c)
      if (*c == '/' || *c == '\\') base = c + 1;
    space_fill(r + kBase, kBaseSize, base);
  }
  space_fill(r + kFile, kFileSize, file);
  space_fill(r + kExt, kExtSize, o.text1);
  space_fill(r + kTitle, kTitleSize, o.text2);
  space_fill(r + kFilters, kFiltersSize, o.text3);
  space_fill(r + kDir, kDirSize, o.text4);
  *rc = result;
  return 0;
}
