// The remote canvas form: TC_W_CANVAS with the operation as method. The
// screen manager keeps the canvas records; this carries each operation to
// the display host, which owns the real windows.
#include <string.h>

#include "ui/internal/canvas.h"
#include "ui/thin/internal/form.h"
#include "zakterm/canvas.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

// A reply of two int32 into the record's first two 32-bit members.
int two_words(int operation, Pack &p, int32_t *words) {
  unsigned char reply[8];
  if (!request(TC_W_CANVAS, operation, p, true, reply, 8, 8)) return 0;
  Unpack u(reply, 8);
  int32_t a = 0, b = 0;
  if (!u.i32(&a) || !u.i32(&b)) return 0;
  if (words) {
    words[0] = a;
    words[1] = b;
  }
  return 1;
}

void pack_create(Pack &p, const CANVAS_PARAMS *r) {
  p.i16(r->version).i16(r->kind).i16(r->row).i16(r->column).i16(r->lines).i16(r->columns);
  p.i16(r->limit_lines).i16(r->limit_columns).i16(r->cell_height).i16(r->cell_width);
  p.i16(r->window_flags).i16(r->window_colour);
  // The style, the two fonts, the pop-up menu, the event procedure: the
  // first font travels last of them, as its own handle word.
  p.i32(static_cast<int64_t>(r->style & 0xFFFFFFFFu)).i32(r->control_font).i32(r->popup_menu);
  p.i32(r->event_procedure).u32(r->font);
  p.sz(r->title).sz(r->footing).i32(r->menu_bar).i16(r->extra_size);
  p.i8(r->title_position).i8(r->footing_position).i8(r->foreground).i8(r->background);
  p.u8(r->visibility & 1).u8((r->visibility >> 1) & 1).i32(static_cast<int64_t>(r->units));
  if (r->initial_block) p.bytes(r->initial_block, 256);
  else p.bytes(nullptr, 0);
}

}  // namespace

extern "C" int Athinapp_w_canvas(int operation, void *handle, void *record) {
  const AHandle h = static_cast<AHandle>(reinterpret_cast<uintptr_t>(handle));
  int32_t *words = static_cast<int32_t *>(record);
  Pack p;
  if (operation == CANVAS_VALIDATE_IO || operation == CANVAS_RELEASE_MAIN)
    return request(TC_W_CANVAS, operation, p, false);
  p.u32(h);
  switch (operation) {
    case CANVAS_CREATE:
      if (!record) return 0;
      pack_create(p, static_cast<const CANVAS_PARAMS *>(record));
      break;
    case CANVAS_DESTROY:
      // Gone for every search at once; the display host's confirmation
      // frees it.
      Athin_add_pending_destroy(h);
      break;
    case CANVAS_USE: case CANVAS_ENABLE: case CANVAS_DISABLE: case CANVAS_MAXIMIZE: case CANVAS_HIDE:
    case CANVAS_SHOW: case CANVAS_MINIMIZE: case CANVAS_SET_FOCUS: case CANVAS_SET_FOREGROUND:
    case CANVAS_RESTORE:
      break;
    case CANVAS_ACTIVATE:
      if (words) p.i32(words[0]).i32(words[1]).i32(words[2]);
      break;
    case CANVAS_SET_PROP: {
      if (!record) return 0;
      const CANVAS_PROP *prop = static_cast<const CANVAS_PROP *>(record);
      p.i16(prop->property).i32(prop->value);
      break;
    }
    case CANVAS_DISPLAY: {
      if (!record) return 0;
      const CANVAS_PARAMS *r = static_cast<const CANVAS_PARAMS *>(record);
      p.i16(r->kind).i16(r->row).i16(r->column).i16(r->lines).i16(r->columns).i16(r->limit_lines);
      p.i16(r->limit_columns).i8(r->foreground).i8(r->background).u32(r->visibility);
      break;
    }
    case CANVAS_SET_TITLE:
      p.sz(record ? *static_cast<const char *const *>(record) : nullptr);
      break;
    case CANVAS_GET_SCREEN_POS: case CANVAS_GET_SIZE: case CANVAS_GET_POSITION:
      return two_words(operation, p, words);
    case CANVAS_SET_SCREEN_POS: case CANVAS_SET_POSITION:
      if (!words) return 0;
      p.i32(words[0]).i32(words[1]);
      break;
    case CANVAS_SET_PALETTE: case CANVAS_SET_POPUP_MENU: case CANVAS_SET_CTL_FONT: case CANVAS_SET_LAYOUT:
      p.u32(words ? static_cast<uint32_t>(words[0]) : 0);
      break;
    case CANVAS_SET_EVENT_PROC:
      // The procedure itself is the parameter word.
      p.u32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)));
      break;
    case CANVAS_SET_SIZE:
      if (!words) return 0;
      p.i32(words[0]).i32(words[1]).i32(words[2]).i32(words[3]);
      break;
    case CANVAS_GET_SYSTEM_HANDLE:
      return request_system_handle(TC_W_CANVAS, operation, p, record);
    case CANVAS_SET_COMMENT: {
      if (!record) return 0;
      const CANVAS_COMMENT *c = static_cast<const CANVAS_COMMENT *>(record);
      p.u16(c->slot).text(c->text, c->text ? c->length : -1);
      break;
    }
    default:
      return 0;
  }
  return request(TC_W_CANVAS, operation, p, false);
}
