// The remote control form: TC_W_CONTROL with the operation as method. The
// control class keeps the control records; this carries each operation to
// the display host, serves multi-line values from one block, adds file
// information to the bitmap property of kind 15 and keeps tree-view items.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/internal/gridcache.h"
#include "zakterm/context.h"
#include "zakterm/control.h"
#include "zakterm/standin.h"
#include "zakterm/thinctl.h"
#include "zakterm/thingrid.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

constexpr int kLineBlock = 32000;
constexpr int kTreeInsert = 4097, kTreeDelete = 4100, kTreeClear = 4101;
constexpr int kPagedSet = 4105;

int32_t s_lastControlOp = 0;
uint32_t s_lastControlHandle = 0;
int16_t s_lastLineIndex = 0;
bool s_bLineCacheEnd = false;
unsigned char g_StaticLineCache[kLineBlock];
unsigned char *g_LineCache = nullptr;  // g_StaticLineCache or a block of its own
int32_t g_LineCacheLength = 0;
const unsigned char *g_pCacheNextLine = nullptr;

// ECN_2425, read once per connection.
int s_ecn2425 = -1;
bool ecn2425() {
  if (s_ecn2425 < 0) s_ecn2425 = ACGetValueBool("ECN_2425", 0) ? 1 : 0;
  return s_ecn2425 != 0;
}

// Tree-view items are handles of this side only: the display host knows
// them by number.
struct TreeItem {
  AHandle tree;
  AHandle parent;
  unsigned char has_children;
};
int s_treeItemClass = 0;
int tree_item_class() {
  if (!s_treeItemClass) {
    static const AHandleType kItem = {static_cast<int>(sizeof(TreeItem)), {0, 0}, 0, nullptr, nullptr};
    s_treeItemClass = H_declare(&kItem);
  }
  return s_treeItemClass;
}
TreeItem *tree_item(AHandle item, AHandle tree) {
  const int cls = tree_item_class();
  TreeItem *t = cls && item ? static_cast<TreeItem *>(H_get(item, cls)) : nullptr;
  return t && t->tree == tree ? t : nullptr;
}
// The item the program last named for each tree view: the parent of the
// next item inserted.
std::map<AHandle, AHandle> s_treeCurrent;

void free_line_block() {
  if (g_LineCache && g_LineCache != g_StaticLineCache) Afree(g_LineCache, __FILE__, __LINE__, nullptr);
  g_LineCache = nullptr;
  g_LineCacheLength = 0;
  g_pCacheNextLine = nullptr;
}

// The next line of the block: {int8 1, int32 value, text value}, the block
// ended by an int8 0. A line cut short by the block's end ends the cache.
int next_line(CONTROL_LINE_VALUE *lv) {
  if (!g_LineCache || !g_pCacheNextLine) {
    s_bLineCacheEnd = true;
    return 0;
  }
  Unpack u(g_pCacheNextLine, static_cast<int32_t>(g_LineCache + g_LineCacheLength - g_pCacheNextLine));
  int8_t more = 0;
  int32_t value = 0, got = 0;
  if (!u.i8(&more) || more != 1 || !u.i32(&value)) {
    s_bLineCacheEnd = true;
    return 0;
  }
  char *buffer = lv->value.text;
  const int32_t capacity = buffer && lv->value.length > 0 ? lv->value.length : 0;
  char none = 0;
  if (!u.text_into(capacity ? buffer : &none, capacity, &got)) {
    s_bLineCacheEnd = true;
    return 0;
  }
  g_pCacheNextLine = u.position();
  lv->value.number = value;
  lv->value.length = got;
  return 1;
}

int get_line_value(uint32_t h, CONTROL_LINE_VALUE *lv) {
  const bool follows = s_lastControlOp == CONTROL_GET_LINE_VALUE && s_lastControlHandle == h &&
                       lv->line == s_lastLineIndex + 1;
  s_lastLineIndex = lv->line;
  if (follows) return s_bLineCacheEnd ? 0 : next_line(lv);
  s_bLineCacheEnd = false;
  Pack p;
  p.u32(h).i32(lv->value.number).text(lv->value.text, lv->value.text ? lv->value.length : -1).i16(lv->line);
  if (!p.ok() || !Athin_set_busy(TC_W_CONTROL, CONTROL_GET_LINE_VALUE)) return 0;
  int result = 0;
  if (Athin_queue_request(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, p.data(), p.length(), 1)) {
    free_line_block();
    void *large = nullptr;
    int32_t large_length = 0;
    const int r = Athin_wait_large_response(TC_W_CONTROL, CONTROL_GET_LINE_VALUE, g_StaticLineCache, 0,
                                            kLineBlock, &large, &large_length);
    if (r < 0) {
      if (large) Afree(large, __FILE__, __LINE__, nullptr);
      Athin_clear_busy(TC_W_CONTROL, CONTROL_GET_LINE_VALUE);
      Athinapp_quit();
      return 0;
    }
    if (r > 0) {
      Athin_note_activity();
      if (large) {
        g_LineCache = static_cast<unsigned char *>(large);
        g_LineCacheLength = large_length;
      } else {
        g_LineCache = g_StaticLineCache;
        g_LineCacheLength = Athin_last_response_length();
      }
      g_pCacheNextLine = g_LineCache;
      result = next_line(lv);
    } else if (large) {
      Afree(large, __FILE__, __LINE__, nullptr);
    }
  }
  Athin_clear_busy(TC_W_CONTROL, CONTROL_GET_LINE_VALUE);
  return result;
}

// A 4-byte reply read as uint32 into *out; 0 when none came.
int reply_u32(int op, const Pack &p, uint32_t *out) {
  unsigned char r[4];
  if (!request(TC_W_CONTROL, op, p, true, r, 4, 4)) return 0;
  Unpack u(r, 4);
  uint32_t v = 0;
  if (!u.u32(&v)) return 0;
  if (out) *out = v;
  return 1;
}

// The file information of a kind-15 property 7: modification time and size
// of a regular file of this side, else 0 and 0.
void file_info(Pack &p, const char *name, int32_t length) {
  int64_t mtime = 0, size = 0;
  if (name && length > 0 && length < PATH_MAX) {
    char path[PATH_MAX];
    memcpy(path, name, static_cast<size_t>(length));
    path[length] = '\0';
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
      mtime = st.st_mtime;
      size = st.st_size;
    }
  }
  p.i32(mtime).i32(size);
}

void trace_prop(const char *what, uint32_t h, WCONTROL *c, const CONTROL_PROP *q, bool wait, uint32_t rval,
                bool set) {
  const bool grid = c && c->kind == CTL_GRID;
  const bool cell = grid && (q->code == 37 || q->code == 4099 || q->code == 4101);
  if (Agrid_cache_trace < 3 && !(cell && Agrid_cache_trace >= 2)) return;
  char line[512];
  const int x = grid ? thin::grid_x(c) : static_cast<int>(q->index), y = grid ? thin::grid_y(c) : 0;
  int n;
  if (q->text && q->text_length >= 0)
    n = snprintf(line, sizeof line, "> %s: H=%u, ptype=%d, X=%d, Y=%d, val=%.*s[TEXT] (g:%hhu,i:%hhu,v:%hd) ", what, h,
                 q->code, x, y, static_cast<int>(q->text_length > 200 ? 200 : q->text_length), q->text, q->mode,
                 q->by_name, q->index);
  else
    n = snprintf(line, sizeof line, "> %s: H=%u, ptype=%d, X=%d, Y=%d, val=%d[NUMBER] (g:%hhu,i:%hhu,v:%hd) ", what, h,
                 q->code, x, y, static_cast<int>(q->number), q->mode, q->by_name, q->index);
  if (set && n > 0 && n < static_cast<int>(sizeof line))
    snprintf(line + n, sizeof line - static_cast<size_t>(n), "waitForResponse? %s, rval = %u", wait ? "yes" : "no",
             rval);
  Athin_trace(line, 1);
}

int inquire(uint32_t h, WCONTROL *c, CONTROL_PROP *q);

int set_prop(uint32_t h, WCONTROL *c, CONTROL_PROP *q) {
  const bool ecn = ecn2425();
  const int kind = c ? c->kind : 0;
  // The grid's current cell and insertion row: the cache addresses cells
  // by them.
  if (kind == CTL_GRID && (q->code == 4 || q->code == 11 || q->code == 12)) *Wctl_prop_word(c, q->code) = q->number;
  const bool cached = thin::grid_cached(c);
  if (cached) {
    const int64_t start = thin::grid_clock();
    Athinapp_grid_cache_new_entry(h, c, GRID_CACHE_SET, q);
    thin::grid_time("SET_PROP (add to cache)", start);
  }
  const int64_t sent = thin::grid_clock();
  Pack p;
  p.handle(h).i32(q->code).i8(q->mode).i8(q->by_name).c32(q->number).text(q->text, q->text ? q->text_length : -1);
  bool wait = q->mode != 0 || (kind == CTL_TREE_VIEW && (q->code == 4103 || q->code == 4104)) ||
              (kind == 15 && q->code == 7) || (kind == CTL_GRID && q->code == kPagedSet);
  AHandle item = 0;
  if (kind == 15 && q->code == 7) {
    file_info(p, q->text, q->text ? q->text_length : 0);
    wait = true;
  } else if (kind == CTL_TREE_VIEW && q->code == kTreeInsert) {
    const int cls = tree_item_class();
    item = cls ? HBUILDV(cls, sizeof(TreeItem), nullptr, __FILE__, __LINE__, "tree view item", nullptr) : 0;
    TreeItem *t = item ? static_cast<TreeItem *>(H_get(item, cls)) : nullptr;
    if (!t) return 0;
    t->tree = h;
    t->parent = thin::tree_current(h);
    if (TreeItem *parent = tree_item(t->parent, h)) parent->has_children = 1;
    p.handle(item);
    wait = false;
  }
  int32_t expected = 4;
  if (ecn && kind == CTL_GRID) {
    if (q->code == kPagedSet) expected = 12;
    if (q->code == 4097 || q->code == 4100 || q->code == 4108) thin::set_paged_state(h, 1);
    else if (q->code == 4098) thin::set_paged_state(h, 0x7FFF0003);
  }
  uint32_t rval = 1;
  int result;
  if (!wait) {
    result = request(TC_W_CONTROL, CONTROL_SET_PROP, p, false);
    if (result && item) rval = item;
    result = result ? static_cast<int>(rval) : 0;
    if (!result && item) H_FREE(item, __FILE__, __LINE__, nullptr);
  } else {
    unsigned char r[12];
    int32_t got = 0;
    result = request(TC_W_CONTROL, CONTROL_SET_PROP, p, true, r, expected, expected, &got);
    if (result) {
      Unpack u(r, got);
      uint32_t a = 0, b = 0, d = 0;
      if (!u.u32(&a)) {
        result = 0;
      } else if (ecn && kind == CTL_GRID && q->code == kPagedSet && q->number <= 12 && u.u32(&b) && u.u32(&d)) {
        // 10 the first page, 11 the last, 12 the next page from the state
        // the display host gives.
        int index = 0;
        if (q->number == 11) index = 3;
        else if (q->number == 12) {
          thin::set_paged_state(h, b);
          index = 2;
        }
        int action = 0;
        Athinapp_paged_scroll_events(h, c, index, 0, a, b, d, &action);
        rval = 1;
      } else {
        rval = a;
      }
      result = static_cast<int>(rval);
    }
  }
  // The item leaves this side once the display host was told.
  if (kind == CTL_TREE_VIEW && q->code == kTreeDelete) {
    if (tree_item(static_cast<AHandle>(q->number), h)) H_FREE(static_cast<AHandle>(q->number), __FILE__, __LINE__, nullptr);
    q->number = 0;
  } else if (kind == CTL_TREE_VIEW && q->code == kTreeClear) {
    thin::free_tree_items(h);
  } else if (kind == CTL_TREE_VIEW && tree_item(static_cast<AHandle>(q->number), h)) {
    thin::set_tree_current(h, static_cast<AHandle>(q->number));
  }
  if (cached) thin::grid_time("SET_PROP (send request)", sent);
  trace_prop("SET_PROP", h, c, q, wait, rval, true);
  return result;
}

int get_prop(uint32_t h, WCONTROL *c, CONTROL_PROP *q) {
  const bool cached = thin::grid_cached(c);
  GRID_CACHE_PROP *record = nullptr;
  char *copy = nullptr;
  int32_t copy_length = 0;
  if (cached && thin::grid_lookup(h, c, q, &record, &copy, &copy_length)) return 1;
  const int64_t start = thin::grid_clock();
  const int result = inquire(h, c, q);
  if (cached) thin::grid_time("GET_PROP (inquire)", start);
  if (cached && Agrid_cache_check)
    Athinapp_grid_cache_check(h, record, result ? q : nullptr, copy, copy_length, q->code, thin::grid_x(c),
                              thin::grid_y(c));
  else
    free(copy);
  if (cached && result && q->text && (q->code == 37 || q->code == 4099)) {
    const int64_t added = thin::grid_clock();
    Athinapp_grid_cache_new_entry(h, c, GRID_CACHE_GOT, q);
    thin::grid_time("GET_PROP (add missing entry to cache)", added);
  }
  return result;
}

int inquire(uint32_t h, WCONTROL *c, CONTROL_PROP *q) {
  Pack p;
  p.u32(h).i16(q->index).i32(q->code).i8(q->by_name).i32(q->number).text(q->text, q->text ? q->text_length : -1);
  unsigned char r[thin::kFixed];
  int32_t got = 0;
  if (!request(TC_W_CONTROL, CONTROL_GET_PROP, p, true, r, 0, sizeof r, &got)) return 0;
  Unpack u(r, got);
  uint32_t result = 0;
  if (!u.u32(&result)) return 0;
  if (result) {
    int32_t number = 0, length = 0;
    char none = 0;
    const int32_t capacity = q->text && q->text_length > 0 ? q->text_length : 0;
    if (!u.i32(&number) || !u.text_into(capacity ? q->text : &none, capacity, &length)) return 0;
    q->number = number;
    q->text_length = q->text ? length : 0;
  }
  trace_prop("GET_PROP", h, c, q, true, result, false);
  return static_cast<int>(result);
}

// The presence word of a creation record: one bit per optional member.
uint16_t presence(const CONTROL_INFO *r, int32_t title_length) {
  uint16_t w = 0;
  if (r->state & 2) w |= 0x0001;
  if (r->state & 1) w |= 0x0002;
  if (r->help_id) w |= 0x0004;
  if (r->key_letter) w |= 0x0008;
  if (r->foreground || r->background) w |= 0x0010;
  if (r->color) w |= 0x0020;
  if (r->font || r->popup_menu) w |= 0x0040;
  if (r->layout_data) w |= 0x0080;
  if (r->id) w |= 0x0100;
  if (r->value.number || (r->value.text && r->value.length > 0)) w |= 0x0200;
  if (r->color_flags) w |= 0x0400;
  if (r->font) w |= 0x0800;
  if (r->title && title_length > 0) w |= 0x1000;
  if (r->extra_size) w |= 0x2000;
  if (r->style2 & 0xFF) w |= 0x4000;
  if (r->event_procedure) w |= 0x8000;
  return w;
}

int create(uint32_t h, const CONTROL_INFO *r) {
  // An object control (kind 19) carries the object-creation block; its
  // constructor's parameters go out first, on their own.
  Athinbuf block{};
  const bool with_block = r->kind == 19 && r->create_params;
  if (with_block) {
    if (!Athinbuf_create(&block)) return 0;
    if (!Athin_pack_creation_block(&block, static_cast<THIN_CREATE_PARAMS *>(r->create_params))) {
      Athinbuf_destroy(&block);
      return 0;
    }
  }
  WCONTROL *c = Wcontrol_record(h);
  const int32_t title_length = r->title ? (r->title_length < 0 ? static_cast<int32_t>(strlen(r->title)) : r->title_length) : 0;
  const uint16_t w = presence(r, title_length);
  Pack p;
  p.i16(static_cast<int16_t>(w)).handle(h).i8(r->kind).i32(static_cast<int64_t>(r->style & 0xFFFFFFFFu));
  p.i16(r->line).i16(r->column).c32(r->height).c32(r->width).u8(w_decimal_point(0));
  if (w & 0x0100) p.i16(r->id);
  if (w & 0x0004) p.c32(r->help_id);
  if (w & 0x0008) p.c32(r->key_letter);
  if (w & 0x0200) p.c32(r->value.number).text(r->value.text, r->value.text ? r->value.length : -1);
  if (w & 0x0020) p.i16(r->color);
  if (w & 0x0400) p.i16(r->color_flags);
  if (w & 0x0010) p.i8(r->foreground).i8(r->background);
  if (w & 0x0800) p.handle(static_cast<uint32_t>(r->font));
  if (w & 0x0040) p.handle(static_cast<uint32_t>(r->popup_menu));
  if (w & 0x1000) p.text(r->title, title_length);
  if (w & 0x2000) p.i16(r->extra_size);
  if (w & 0x4000) p.u8(static_cast<int>(r->style2 & 0xFF));
  if (r->kind == CTL_OBJECT) {
    p.text(r->clsid, r->clsid ? r->clsid_length : -1).text(r->license, r->license ? r->license_length : -1);
    p.text(r->event_id, r->event_id ? r->event_id_length : -1).i32(r->resource_handle);
    p.text(r->resource_name, r->resource_name ? r->resource_name_length : -1);
  }
  if (with_block) {
    p.raw(block.pStart, static_cast<int32_t>(block.pCur - block.pStart));
    Athinbuf_destroy(&block);
  }
  p.i32(r->value_extra).u32(c ? c->tag : 0);
  if (w & 0x8000) p.i32(r->event_procedure).text(nullptr, -1);
  const int ok = request(TC_W_CONTROL, CONTROL_CREATE, p, false);
  thin::cursor_known = false;
  if (ok && r->kind == CTL_GRID && thin::grid_cached(c)) Athinapp_grid_cache_hcreate(h);
  return ok;
}

int dispatch(int op, uint32_t h, void *record) {
  WCONTROL *c = Wcontrol_record(h);
  Pack p;
  switch (op) {
    case CONTROL_GET_FOCUS: {
      uint32_t focus = 0;
      return reply_u32(op, p, &focus) ? static_cast<int>(focus) : 0;
    }
    case CONTROL_PREFETCH_VALUES: {
      // The record: count, then the handles.
      const uint32_t *words = static_cast<const uint32_t *>(record);
      const int32_t count = words ? static_cast<int32_t>(words[0]) : 0;
      if (count < 1 || Athin_idle_fired()) return 1;
      Athinbuf b;
      if (!Athinbuf_create(&b)) return 0;
      bool ok = Athinbuf_pack_uint32_t(&b, static_cast<uint32_t>(count));
      // The handles in their handle form, as every control request sends them.
      for (int32_t i = 0; i < count && ok; ++i) ok = Athinbuf_pack_handle(&b, words[1 + i]);
      unsigned char reply[4];
      const int r = ok ? thin::request_bytes(TC_W_CONTROL, op, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), true,
                                             reply, 0, sizeof reply)
                       : 0;
      Athinbuf_destroy(&b);
      return r;
    }
    case CONTROL_CREATE:
      return record ? create(h, static_cast<const CONTROL_INFO *>(record)) : 0;
    case CONTROL_DESTROY:
      // Gone for every search at once; the display host's confirmation
      // frees it.
      Athin_add_pending_destroy(h);
      thin::free_tree_items(h);
      if (thin::grid_cached(c)) Athinapp_grid_cache_hremove(h);
      p.u32(h);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_SET_VALUE: {
      const CONTROL_VALUE *v = static_cast<const CONTROL_VALUE *>(record);
      if (!v) return 0;
      p.u32(h).i32(v->number).text(v->text, v->text ? v->length : -1);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_GET_VALUE:
    case CONTROL_GET_ASYNC_VALUE: {
      CONTROL_VALUE *v = static_cast<CONTROL_VALUE *>(record);
      if (!v || (c && c->kind == CTL_GRID)) return 0;
      p.u32(h).i32(v->number).u32(0);
      unsigned char r[thin::kFixed];
      int32_t got = 0;
      if (!request(TC_W_CONTROL, op, p, true, r, 0, sizeof r, &got)) return 0;
      Unpack u(r, got);
      int32_t number = 0, length = 0;
      uint32_t result = 0;
      char none = 0;
      const int32_t capacity = v->text && v->length > 0 ? v->length : 0;
      if (!u.i32(&number) || !u.text_into(capacity ? v->text : &none, capacity, &length) || !u.u32(&result)) return 0;
      v->number = number;
      v->length = v->text ? length : 0;
      return static_cast<int>(result);
    }
    case CONTROL_GET_LINE_VALUE:
      return record ? get_line_value(h, static_cast<CONTROL_LINE_VALUE *>(record)) : 0;
    case CONTROL_SET_TITLE: {
      struct TitleRec {
        const char *text;
        int32_t length;
      };
      const TitleRec *t = static_cast<const TitleRec *>(record);
      p.u32(h).text(t ? t->text : nullptr, t && t->text ? t->length : -1);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_SET_COLOR: {
      const CONTROL_COLOR *k = static_cast<const CONTROL_COLOR *>(record);
      if (!k) return 0;
      p.u32(h).i16(k->color).i16(k->color_flags).i8(k->foreground).i8(k->background);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_SET_FONT:
    case CONTROL_SET_MENU:
      p.u32(h).u32(record ? *static_cast<const uint32_t *>(record) : 0);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_SET_PROP:
      return record ? set_prop(h, c, static_cast<CONTROL_PROP *>(record)) : 0;
    case CONTROL_GET_PROP:
      return record ? get_prop(h, c, static_cast<CONTROL_PROP *>(record)) : 0;
    case CONTROL_SET_STYLE:
    case CONTROL_ADD_STYLE:
    case CONTROL_SUBTRACT_STYLE:
      p.u32(h).i32(record ? static_cast<int64_t>(*static_cast<const uint64_t *>(record) & 0xFFFFFFFFu) : 0);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_MOVE: {
      const CONTROL_MOVE_REC *m = static_cast<const CONTROL_MOVE_REC *>(record);
      if (!m) return 0;
      p.u32(h).i16(m->line).i16(m->column).i32(m->height).i32(m->width);
      if (ACGetValueBool("ECN_2032", 0)) return request(TC_W_CONTROL, op, p, false);
      unsigned char r[4];
      if (!request(TC_W_CONTROL, op, p, true, r, 4, 4)) return 0;
      Unpack u(r, 4);
      int16_t line = 0, column = 0;
      if (!u.i16(&line) || !u.i16(&column)) return 0;
      if ((c = Wcontrol_record(h)) != nullptr) {
        c->line = line;
        c->column = column;
      }
      return 1;
    }
    case CONTROL_GET_COORDINATES: {
      CONTROL_COORDS *k = static_cast<CONTROL_COORDS *>(record);
      p.u32(h);
      unsigned char r[8];
      if (!request(TC_W_CONTROL, op, p, true, r, 8, 8)) return 0;
      Unpack u(r, 8);
      int16_t line = 0, column = 0;
      int32_t flags = 0;
      if (!u.i16(&line) || !u.i16(&column) || !u.i32(&flags)) return 0;
      if (k) {
        k->line = line;
        k->column = column;
        k->style2 = flags;
      }
      return 1;
    }
    case CONTROL_GET_SCREEN_SIZE: {
      CONTROL_SIZE *s = static_cast<CONTROL_SIZE *>(record);
      p.u32(h).i32(s ? static_cast<int32_t>(s->style2) : 0);
      unsigned char r[8];
      if (!request(TC_W_CONTROL, op, p, true, r, 8, 8)) return 0;
      Unpack u(r, 8);
      int32_t a = 0, b = 0;
      if (!u.i32(&a) || !u.i32(&b)) return 0;
      if (s) {
        s->width = a;
        s->height = b;
      }
      return 1;
    }
    case CONTROL_ENABLE:
      p.u32(h).i8(record ? *static_cast<const unsigned char *>(record) : 0);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_HIDE:
      p.u32(h).u8(record ? *static_cast<const unsigned char *>(record) : 0);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_SET_EVENT_PROC:
    case CONTROL_SET_HELP_ID:
    case CONTROL_SET_LAYOUT_DATA: {
      const int64_t v = record ? *static_cast<const int64_t *>(record) : 0;
      p.u32(h);
      if (op == CONTROL_SET_EVENT_PROC) p.u32(static_cast<uint64_t>(v));
      else p.i32(v);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_SET_FOCUS: case CONTROL_CANCEL: case CONTROL_CREATE_FINISHED: case CONTROL_TERMINATING:
    case CONTROL_CLEAR_COLORS:
      p.u32(h);
      return request(TC_W_CONTROL, op, p, false);
    case CONTROL_ACTIVATE: {
      thin::send_num_chars();
      const int32_t property = record ? *static_cast<const int32_t *>(record) : 0;
      p.u32(h).i32(*Aui_w_timeout()).i32(property).i8(*Aui_w_entry_err() ? 1 : 0).i8(*Aui_w_exc_okay());
      if (!request(TC_W_CONTROL, op, p, false)) return 0;
      thin::process_input_pending = false;
      return 1;
    }
    case CONTROL_CLEAR_PROP: {
      CONTROL_PROP *q = static_cast<CONTROL_PROP *>(record);
      if (!q) return 0;
      if (c && c->kind == CTL_GRID && q->code == 5) {
        q->number = 0;
        if (thin::grid_cached(c)) Athinapp_grid_cache_setDataColumns(Athinapp_grid_cache_get_handle(h), q);
      }
      p.u32(h).i16(q->index).i16(q->code);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_GET_SYSTEM_HANDLE: {
      p.u32(h);
      return request_system_handle(TC_W_CONTROL, op, p, record);
    }
    case CONTROL_SET_COMMENT: {
      const CONTROL_COMMENT *k = static_cast<const CONTROL_COMMENT *>(record);
      if (!k) return 0;
      p.u32(h).u16(k->number & 0xFFFF).text(k->text, k->text ? k->length : -1);
      return request(TC_W_CONTROL, op, p, false);
    }
    case CONTROL_GET_CLSID:
    case CONTROL_GET_LICENSE: {
      // The record: the text and its length, which the reply replaces; the
      // text stays valid until the next request.
      struct TitleRec {
        const char *text;
        int32_t length;
      };
      TitleRec *t = static_cast<TitleRec *>(record);
      p.u32(h).u32(0);
      unsigned char r[thin::kFixed];
      int32_t got = 0;
      if (!request(TC_W_CONTROL, op, p, true, r, 0, sizeof r, &got)) return 0;
      Unpack u(r, got);
      THIN_TEXT text{nullptr, 0};
      if (!Athin_unpack_text_value(&u.position(), u.end(), &text)) return 0;
      if (t) {
        static std::string kept;
        kept.assign(text.data ? text.data : "", text.data ? static_cast<size_t>(text.length) : 0);
        t->text = kept.c_str();
        t->length = static_cast<int32_t>(kept.size());
      }
      return 1;
    }
    case CONTROL_GET_HEIGHT:
    case CONTROL_GET_WIDTH: {
      CONTROL_SIZE *s = static_cast<CONTROL_SIZE *>(record);
      p.u32(h);
      unsigned char r[4];
      if (!request(TC_W_CONTROL, op, p, true, r, 4, 4)) return 0;
      Unpack u(r, 4);
      int32_t v = 0;
      if (!u.i32(&v)) return 0;
      if (s) (op == CONTROL_GET_HEIGHT ? s->height : s->width) = v;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

namespace thin {

AHandle tree_current(AHandle tree) {
  auto it = s_treeCurrent.find(tree);
  return it == s_treeCurrent.end() || !tree_item(it->second, tree) ? 0 : it->second;
}

void set_tree_current(AHandle tree, AHandle item) { s_treeCurrent[tree] = item; }

void free_tree_items(AHandle tree) {
  s_treeCurrent.erase(tree);
  const int cls = s_treeItemClass;
  if (!cls) return;
  std::vector<AHandle> mine;
  for (AHandle i = H_next(0, cls); i; i = H_next(i, cls))
    if (tree_item(i, tree)) mine.push_back(i);
  for (AHandle i : mine) H_FREE(i, __FILE__, __LINE__, nullptr);
}

void forget_controls() {
  s_lastControlOp = 0;
  s_lastControlHandle = 0;
  s_lastLineIndex = 0;
  s_bLineCacheEnd = false;
  free_line_block();
  s_ecn2425 = -1;
  s_treeCurrent.clear();
}

}  // namespace thin

extern "C" int Athinapp_w_control(int operation, void *handle, void *record) {
  Athinapp_grid_cache_enable();
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  const int r = dispatch(operation, h, record);
  s_lastControlOp = operation;
  s_lastControlHandle = h;
  return r;
}
