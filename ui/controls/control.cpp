// The control class: every operation on controls goes through w_control.
// The class keeps what does not depend on the display (kind, position,
// size, style, colours, font, title, property words, event procedure,
// extra data) and hands what shows to the character backend (wb_control)
// or, on an application host, to the display host.
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"

#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/message.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uivars.h"
#include "ui/internal/debugview.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/font.h"
#include "zakterm/output.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

// Requests arrive at w_control, which answers codes below 100 through class_op, sends creation to
// create and passes the rest to handle_op once the handle has been turned into a record. On an
// application host the work that shows goes out through the host hook, otherwise to wb_control or
// the kind's own routines from the class table. The record is changed after the other side accepts
// in the style, colour, font, enable and hide paths. Controls of a canvas form a doubly linked
// list that creation, destruction and the searches share. Winit_control must declare the handle
// classes before a control can be made.
int64_t w_disabled_control_color = 0;
AHandle WlooksActiveControl = 0;

namespace {

// Font used when neither the creation record nor the canvas names a valid one. It stays 0 until
// CONTROL_SET_DEFAULT_FONT stores a handle that passes is_font.
AHandle g_default_font = 0;
uint32_t g_tag = 0;
char *g_scratch = nullptr;
int g_scratch_size = 0;
// The value 99 marks a setting not read yet. The first create replaces it with 0 or 1, so a later
// change of GW_ECN_006 has no effect on this process.
int g_ecn006 = 99;

// The host hooks take a pointer where the handle goes, so the number is widened to pointer size
// first. debug_entry does the reverse conversion.
void *arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

using ControlHook = int (*)(int, void *, void *);
int host(int operation, AHandle h, void *record) {
  return Whost().hook<ControlHook>(Athinapp_w_controlFunc)(operation, arg(h), record);
}
bool app_host() { return Whost().thin; }

// A handle counts as a font only when the font class has been declared and H_get finds the handle
// under that class, so 0 and handles of other classes are refused.
bool is_font(AHandle f) { return f && *Aui_w_class_font() && H_get(f, *Aui_w_class_font()); }

uint32_t next_tag() {
  // Tag 0 is skipped when the counter wraps (4294967295 is followed by 1), because CONTROL_GET_TAG
  // answers 0 for a hidden handle on an application host.
  if (++g_tag == 0) g_tag = 1;
  return g_tag;
}

// Title stripped of blanks at both ends, except for kind 17 and labels
// without an alignment bit.
void strip_blanks(int kind, uint64_t style, const char **title, int *length) {
  if (!*title) {
    *length = 0;
    return;
  }
  // A negative length means the title ends at its zero byte. Otherwise the length rules and the
  // text need not be terminated.
  if (*length < 0) *length = static_cast<int>(strlen(*title));
  if (kind == 17 || (kind == CTL_LABEL && !(style & 0x7))) return;
  // Nothing is copied: the pointer moves forward and the length shrinks, so the result still
  // points into the caller's text. For " OK " with length 4 the first loop leaves "OK " with 3,
  // the second ends at 2. The length test stops both loops on a title made of blanks alone.
  while (*length > 0 && (*title)[0] == ' ') {
    ++*title;
    --*length;
  }
  while (*length > 0 && (*title)[*length - 1] == ' ') --*length;
}

// Leaves exactly one of the two lifetime bits set. If both are given, permanent wins; if neither
// is, TEMPORARY_CONTROLS decides, and permanent is the default.
uint64_t settle_lifetime(uint64_t style) {
  const uint64_t both = kStyleTemporary | kStylePermanent;
  if ((style & both) == both) return style & ~kStyleTemporary;
  if (style & both) return style;
  return style | (ACGetValueBool("TEMPORARY_CONTROLS", 0) ? kStyleTemporary : kStylePermanent);
}

void link_last(AHandle h, WCONTROL *c, CANVAS *canvas) {
  // The old tail must be read before last_control is overwritten below. On an empty canvas it is
  // 0, Wcontrol_record gives null, and the new control becomes the head as well.
  c->previous = canvas->last_control;
  c->next = 0;
  if (WCONTROL *last = Wcontrol_record(canvas->last_control)) last->next = h;
  else canvas->first_control = h;
  canvas->last_control = h;
}

// Takes the control out of its canvas list, moving the head or tail of the list when it was one of
// them. The neighbours are joined even if the canvas record can no longer be found.
void unlink(AHandle h, WCONTROL *c) {
  CANVAS *canvas = Wcanvas_record(c->canvas);
  WCONTROL *prev = Wcontrol_record(c->previous);
  WCONTROL *next = Wcontrol_record(c->next);
  if (prev) prev->next = c->next;
  if (next) next->previous = c->previous;
  if (canvas) {
    if (canvas->first_control == h) canvas->first_control = c->next;
    if (canvas->last_control == h) canvas->last_control = c->previous;
  }
  // The links are cleared because the record can outlive its place in the list: on an application
  // host destroy may leave the handle in being.
  c->next = c->previous = 0;
}

// The occupancy map cell of a temporary control (line and column in
// hundredths, absolute on the canvas).
unsigned char *map_cell(CANVAS *canvas, const WCONTROL *c) {
  if (!canvas || !canvas->occupancy) return nullptr;
  const int line = c->line / 100, col = c->column / 100;
  if (line < 0 || col < 0 || line >= canvas->lines || col >= canvas->columns) return nullptr;
  return canvas->occupancy + line * canvas->columns + col;
}

// The offset is 0 for a control created outside import mode, so callers must be ready for a null
// slot array.
char **comments(WCONTROL *c) {
  return c->comments_offset
             ? reinterpret_cast<char **>(reinterpret_cast<unsigned char *>(c) + c->comments_offset)
             : nullptr;
}
unsigned char *extra(WCONTROL *c) { return reinterpret_cast<unsigned char *>(c) + c->extra_offset; }

// Frees what the record owns (the handle stays).
void free_parts(AHandle h, WCONTROL *c) {
  // The kind's own cleanup runs first, while the event lists, comments and title are still in
  // place.
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  if (k && k->destroy) k->destroy(h, c);
  Afree_ui(c->events);
  Afree_ui(c->object_events);
  // Each freed pointer is cleared because this can run again on the same record: a destroy on an
  // application host keeps the handle, and CONTROL_DESTROY_LOCAL or Wexit_control may come to it
  // later.
  c->events = c->object_events = nullptr;
  if (char **slots = comments(c)) {
    for (int i = 0; i < kCtlComments; ++i) Afree_ui(slots[i]);
    memset(slots, 0, sizeof(char *) * kCtlComments);
  }
  Afree_ui(c->title_copy);
  c->title_copy = nullptr;
}

// With a wanted handle the control is built under that number, otherwise the handle system picks
// one. The result is 0 while the control class is undeclared.
AHandle make_handle(AHandle wanted, unsigned size) {
  const int cls = *Aui_w_class_control();
  if (!cls) return 0;
  return wanted ? HNEWALIASV(cls, size, wanted, __FILE__, __LINE__, "control", nullptr)
                : HBUILDV(cls, size, nullptr, __FILE__, __LINE__, "control", nullptr);
}

// Builds one zeroed block holding the WCONTROL, the property words, the comment slots (import mode
// only) and the extra data, in that order. The later parts are found by offset, so the sizes here
// and the offsets set below must be changed together.
WCONTROL *new_record(AHandle *h, AHandle wanted, int kind, unsigned extra_size, bool import) {
  const WCONTROL_CLASS *k = Wctl_class(kind);
  // Property codes start at 1 and index the words directly, so one more word than the property
  // count is needed. A kind with 3 properties gets 4 words, 32 bytes, and word 0 is not handed out
  // by Wctl_prop_word.
  const unsigned words = static_cast<unsigned>(k ? k->property_count : 0) + 1u;
  const unsigned base = static_cast<unsigned>(sizeof(WCONTROL));
  const unsigned comm = import ? static_cast<unsigned>(sizeof(char *) * kCtlComments) : 0u;
  const unsigned size = base + words * 8u + comm + extra_size;
  *h = make_handle(wanted, size);
  WCONTROL *c = Wcontrol_record(*h);
  if (!c) return nullptr;
  memset(c, 0, size);
  c->kind = static_cast<int16_t>(kind);
  c->self = *h;
  c->property_words = static_cast<uint16_t>(words);
  c->comments_offset = import ? static_cast<uint16_t>(base + words * 8u) : 0;
  c->extra_offset = static_cast<uint16_t>(base + words * 8u + comm);
  c->extra_size = static_cast<uint16_t>(extra_size);
  return c;
}

void free_handle(AHandle h) { H_FREE(h, __FILE__, __LINE__, nullptr); }

int set_prop_local(AHandle h, WCONTROL *c, int code, int64_t number);
int do_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p, bool local);

// The key letter taken from the title: the character after a single '&'.
int64_t key_from_title(const char *title, int length) {
  // The loop stops one short, so an '&' at the very end gives no key. In "A&&B&C" the doubled mark
  // is stepped over as a pair and the result is 'C'.
  for (int i = 0; i + 1 < length; ++i)
    if (title[i] == '&') {
      if (title[i + 1] != '&') return static_cast<unsigned char>(title[i + 1]);
      ++i;
    }
  return 0;
}

void cursor_after(AHandle h, WCONTROL *c) {
  CONTROL_COORDS at{};
  CONTROL_SIZE size{};
  if (!w_control(CONTROL_GET_COORDINATES, h, &at)) return;
  // On an application host the size is not asked for, so the width stays 0 and the cursor goes to
  // the control's own start column instead of behind it.
  if (!app_host()) wb_control(CONTROL_GET_SCREEN_SIZE, h, &size);
  (void)c;
  const int line = at.line / 100;
  const int col = static_cast<int>((at.column + size.width) / 100);
  w_goto(line, col);
}

// Makes a control on the current canvas and returns its handle, or 0. The order is: record,
// colours and font, title, kind rules, position, list, backend, properties, value, and last the
// host. Each failure after new_record has to give back what has been taken so far, at least the
// handle.
int create(AHandle wanted, CONTROL_INFO *info) {
  if (!info) return 0;
  // Copied before anything is changed, because the defaults for colour and colour flags below are
  // written into the caller's record. The display host is sent this untouched request at the end,
  // while the character backend gets the settled values.
  CONTROL_INFO original = *info;
  if (g_ecn006 == 99) g_ecn006 = ACGetValueBool("GW_ECN_006", 0) ? 1 : 0;
  const int kind = info->kind;
  if (kind < 1 || kind > 20) return 0;
  CANVAS *canvas = Wcurrent_canvas();
  const AHandle canvas_h = *Aui_w_canvas_id();
  if (!canvas) return 0;
  // Whether the control has comment slots is fixed here for its whole life. Switching import mode
  // on later does not add them.
  const bool import = *Aui_WimportMode() != 0;
  const unsigned extra_size = info->extra_size > 0 ? static_cast<unsigned>(info->extra_size) : 0u;
  AHandle h = 0;
  WCONTROL *c = new_record(&h, wanted, kind, extra_size, import);
  if (!c) return 0;
  // Colours and font.
  if (!info->color) info->color = 4;
  if (!(info->color_flags & 0x3)) info->color_flags |= 0x1;
  // A stale or foreign font handle is not an error: it is dropped and the canvas's control font,
  // then the default font, takes its place.
  AHandle font = is_font(info->font) ? info->font : 0;
  if (!font) font = canvas->control_font ? canvas->control_font : g_default_font;
  // Title.
  const char *title = info->title;
  int title_length = title ? info->title_length : 0;
  uint64_t style = info->style;
  strip_blanks(kind, style, &title, &title_length);
  // An explicit key letter wins over one marked in the title. This runs before the kind rules, so
  // the default "OK" and "Cancel" captions below do not add a key letter.
  int64_t key = info->key_letter;
  if (!key && kind != 17 && !(kind == CTL_LABEL && (style & 0x8)) && title)
    key = key_from_title(title, title_length);
  // Capitals are stored in lower case, so 'C' (67) becomes 'c' (99). Characters outside A to Z
  // stay as given.
  if (key > 0 && key <= 127 && key >= 'A' && key <= 'Z') key += 'a' - 'A';
  // Kind rules.
  bool ok_role = false, cancel_role = false;
  switch (kind) {
    case CTL_ENTRY_FIELD:
    case CTL_COMBO_BOX:
      // The configuration only fills in what the program left open: a style that already has bit
      // 0x8 keeps FIELDS_UNBOXED and LISTS_UNBOXED from adding 0x10. The list kinds below follow
      // the same pattern with their own bits.
      if (kind == CTL_ENTRY_FIELD && ACGetValueBool("FIELDS_UNBOXED", 0) && !(style & 0x8)) style |= 0x10;
      if (kind == CTL_COMBO_BOX && ACGetValueBool("LISTS_UNBOXED", 0) && !(style & 0x8)) style |= 0x10;
      break;
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW:
      if (ACGetValueBool("LISTS_UNBOXED", 0) && !(style & 0x5)) style |= 0x2;
      break;
    case CTL_GRID:
      if (ACGetValueBool("GRID_NO_CELL_DRAG", 0)) style |= 0x800;
      break;
    case CTL_SCROLL_BAR:
    case CTL_BAR: style |= kStyleFixedWidth | kStyleFixedHeight; break;
    case CTL_PUSH_BUTTON:
      // Either role bit also sets a second style bit and supplies a caption when the title is
      // empty after stripping. The matching property can't be set yet, as the record is not filled
      // in, so the role is only noted here.
      if (style & 0x4) {
        style |= 0x1;
        ok_role = true;
        if (title_length <= 0) {
          title = message_get(1464, 0, "OK");
          title_length = static_cast<int>(strlen(title));
        }
      }
      if (style & 0x8) {
        style |= 0x2;
        cancel_role = true;
        if (title_length <= 0) {
          title = message_get(1465, 0, "Cancel");
          title_length = static_cast<int>(strlen(title));
        }
      }
      if (g_ecn006 && (style & 0x200)) style |= 0x10000000 | 0x400000;
      break;
    default: break;
  }
  const WCONTROL_CLASS *k = Wctl_class(kind);
  // Kinds without a title lose the text here, but a key letter already taken from it stays in
  // force.
  if (!(k->flags & kClassTitled)) {
    title = nullptr;
    title_length = 0;
  }
  // Position.
  const WIND *w = Aui_w_wind();
  int line = info->line, column = info->column;
  if (line < -99) line = *Aui_wb_row() * 100;
  else if (line < 0) line = 0;
  if (column < -99) column = *Aui_wb_col() * 100;
  else if (column < 0) column = 0;
  line += w->top * 100;
  column += w->left * 100;
  if (kind == CTL_ENTRY_FIELD && info->height >= 200 &&
      !(*Aui_w_semantics() >= 43 && (style & 0x8000000)))
    style |= 0x20;
  int64_t label_offset = 0;
  if (kind == CTL_LABEL) {
    // The canvas can shift its labels vertically. The shift is put into the label's property 1
    // further down, where coordinates and find_by_position read it to take it off again.
    label_offset = canvas->properties[0];
    if (!(info->style2 & 1)) line += static_cast<int>(label_offset);
  }
  if (canvas->kind == kCanvasBar) line = 0;
  int max_line = 0, max_col = 0;
  if (kind != 17 && Wctl_bounds(canvas, w, &max_line, &max_col)) {
    if (line < 0 || line >= max_line || column < 0 || column >= max_col) {
      free_handle(h);
      return 0;
    }
  }
  // The record.
  c->canvas = canvas_h;
  c->tag = next_tag();
  c->line = c->base_line = static_cast<int16_t>(line);
  c->column = c->base_column = static_cast<int16_t>(column);
  // A size of zero or less is stored as 0, which CONTROL_GET_HEIGHT and CONTROL_GET_WIDTH take as
  // not given and so ask the backend or host.
  c->height = c->base_height = info->height > 0 ? info->height : 0;
  c->width = c->base_width = info->width > 0 ? info->width : 0;
  c->id = info->id;
  c->help_id = info->help_id;
  c->key_letter = key;
  c->layout_data = info->layout_data;
  c->style2 = info->style2;
  c->font = font;
  c->popup_menu = info->popup_menu;
  c->color = info->color;
  c->color_flags = info->color_flags;
  c->foreground = info->foreground;
  c->background = info->background;
  c->event_procedure = info->event_procedure;
  // Only the disabled and hidden bits are taken from the caller. The other state bits belong to
  // the class.
  c->state = info->state & (kCtlDisabled | kCtlHidden);
  // On a runtime-owned canvas, and for kind 17, the style is kept as given, so such a control can
  // have neither lifetime bit. set_style settles that when the style is next changed.
  c->style = (canvas->state & kCanvasRuntimeOwned) || kind == 17 ? style : settle_lifetime(style);
  // The copy exists only on an application host, where CONTROL_GET_TITLE answers from it without a
  // call. If the allocation fails the control is still made, with a null title.
  if (app_host() && title) {
    c->title_copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(title_length) + 1u,
                                                     __FILE__, __LINE__, "control title"));
    if (c->title_copy) {
      memcpy(c->title_copy, title, static_cast<size_t>(title_length));
      c->title_copy[title_length] = '\0';
      c->title_length = title_length;
    }
  }
  // The control is in the canvas list before the backend hears of it, so the failure branch below
  // has to unlink it as well as free it.
  link_last(h, c, canvas);
  // Noted before the new control is counted, so that the first temporary control on a canvas does
  // not start the replacement search further down.
  const bool had_temporary = canvas->temporary_controls > 0;
  if (!app_host()) {
    CONTROL_INFO b = *info;
    b.line = c->line;
    b.column = c->column;
    b.style = c->style;
    b.title = title;
    b.title_length = title_length;
    b.font = font;
    const int64_t r = wb_control(CONTROL_CREATE, h, &b);
    // The record is looked up again after the backend call, and the lines below allow for it being
    // gone. The temporary count has not been raised yet, so a failure need not lower it.
    c = Wcontrol_record(h);
    if (!r || !c) {
      if (c) unlink(h, c);
      if (c) free_parts(h, c);
      free_handle(h);
      return 0;
    }
  }
  if (c->style & kStyleTemporary) {
    if (unsigned char *cell = map_cell(canvas, c)) *cell = 1;
    ++canvas->temporary_controls;
  }
  // Initial properties.
  if (ok_role) set_prop_local(h, c, 1, 13);
  if (cancel_role) set_prop_local(h, c, 2, 27);
  switch (kind) {
    case CTL_LABEL: *Wctl_prop_word(c, 1) = label_offset; break;
    case CTL_ENTRY_FIELD: *Wctl_prop_word(c, 8) = 1; break;
    case CTL_PUSH_BUTTON: *Wctl_prop_word(c, 5) = -1; break;
    case CTL_CHECK_BOX: *Wctl_prop_word(c, 6) = -1; break;
    case CTL_RADIO_BUTTON:
      *Wctl_prop_word(c, 8) = -1;
      *Wctl_prop_word(c, 5) = 1;
      break;
    case CTL_SCROLL_BAR:
      set_prop_local(h, c, 3, 0);
      set_prop_local(h, c, 1, 0);
      set_prop_local(h, c, 2, 100);
      break;
    case CTL_FRAME:
      *Wctl_prop_word(c, 4) = 100;
      *Wctl_prop_word(c, 6) = 1;
      break;
    case CTL_BAR: *Wctl_prop_word(c, 1) = 1; break;
    case CTL_GRID:
      *Wctl_prop_word(c, 2) = 50;
      *Wctl_prop_word(c, 24) = (c->style & 0x10) ? 2 : 1;
      *Wctl_prop_word(c, 25) = (c->style & 0x20) ? 2 : 1;
      *Wctl_prop_word(c, 26) = 3;
      break;
    case 13:
      *Wctl_prop_word(c, 7) = 0;
      *Wctl_prop_word(c, 6) = -1;
      break;
    case 18: {
      // The low two style bits choose the start value of property 1: 0 gives 1, 3 gives 3, and 1
      // or 2 give 0.
      const uint64_t s = c->style & 0x3;
      *Wctl_prop_word(c, 1) = s == 0 ? 1 : s == 3 ? 3 : 0;
      break;
    }
    default: break;
  }
  if (!app_host()) {
    if (k->value_type != kValueNone) {
      CONTROL_VALUE v = info->value;
      // set_value refuses a null text, so a text control created without a value is given an empty
      // one and its set routine still runs.
      if (k->value_type == kValueText && !v.text) {
        v.text = const_cast<char *>("");
        v.length = 0;
      }
      w_control(CONTROL_SET_VALUE, h, &v);
    }
    wb_control(CONTROL_CREATE_FINISHED, h, nullptr);
    if (canvas->kind != kCanvasBar) cursor_after(h, c);
  } else if (!(c->state & kCtlPositionPending)) {
    cursor_after(h, c);
  }
  // A new temporary control replaces an old one in its place.
  if (had_temporary && !*Aui_w_display_host() && (c->style & kStyleTemporary)) {
    // Only a temporary control at exactly the same line and column, in hundredths, is removed: one
    // at column 1050 stays when the new one is at 1000. The new control is in this list too and
    // must be passed over, and the next handle is read before the destroy clears the links.
    for (AHandle o = canvas->first_control; o;) {
      WCONTROL *oc = Wcontrol_record(o);
      if (!oc) break;
      const AHandle next = oc->next;
      if (o != h && (oc->style & kStyleTemporary) && oc->line == c->line && oc->column == c->column)
        w_control(CONTROL_DESTROY, o, nullptr);
      o = next;
    }
  }
  // The host is told last, when the record is linked and has its starting properties.
  if (app_host()) {
    original.create_params = info->create_params;
    host(CONTROL_CREATE, h, &original);
  }
  return static_cast<int>(h);
}

// Removes the control from everything that refers to it, then frees its parts. With local set, or
// on the character backend, the handle is freed too. Otherwise the host is told and the handle
// stays allocated.
int destroy(AHandle h, WCONTROL *c, bool local) {
  WTERMINATE *t = Aui_Wterminate();
  // The kept value of a terminated accept belongs to a handle number. It is forgotten here so that
  // a later control under the same number is not given the old value.
  if (t->control == h) t->control = 0;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  if (!H_is_hidden(h)) {
    if ((c->style & kStyleTemporary) && canvas) {
      if (unsigned char *cell = map_cell(canvas, c)) *cell = 0;
      if (canvas->temporary_controls) --canvas->temporary_controls;
    }
    unlink(h, c);
  }
  // The backend is told while the record still owns its title and event lists, since free_parts
  // releases them next.
  if (!app_host()) wb_control(CONTROL_DESTROY, h, nullptr);
  free_parts(h, c);
  if (WCONTEXT *ctx = *Aui_WpContext()) {
    if (ctx->focus_control == h) ctx->focus_control = 0;
  }
  if (WlooksActiveControl == h) WlooksActiveControl = 0;
  if (app_host() && !local) {
    host(CONTROL_DESTROY, h, nullptr);
    return 1;
  }
  free_handle(h);
  return 1;
}

// Returns 0 for kinds without a value and for a null text in a text kind. On the character backend
// the kind's own routine does the work and its result is passed on.
int set_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  if (!v || k->value_type == kValueNone) return 0;
  if (k->value_type == kValueText && !v->text) return 0;
  if (app_host()) {
    WTERMINATE *t = Aui_Wterminate();
    // With ECN_2061 on, setting the value the host has just returned is answered with success and
    // no call, and the kept value remains usable. Any other value makes the kept one out of date,
    // so it is dropped before the call.
    if (t->control == h && t->kept && ACGetValueBool("ECN_2061", 0)) {
      const bool same = k->value_type == kValueText
                            ? t->text && t->length == v->length && !memcmp(t->text, v->text, static_cast<size_t>(v->length))
                            : t->value == v->number;
      if (same) return 1;
    }
    if (t->control == h) t->control = 0;
    CONTROL_VALUE copy = *v;
    // For kinds whose value is not text the pointer in the record has no meaning, so it is cleared
    // in a copy before it goes to the host.
    if (k->value_type != kValueText) copy.text = nullptr;
    return host(CONTROL_SET_VALUE, h, &copy);
  }
  return k->set_value ? k->set_value(h, c, v) : 0;
}

int get_value(AHandle h, WCONTROL *c, CONTROL_VALUE *v) {
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  if (!v || k->value_type == kValueNone) return 0;
  int r;
  if (app_host()) r = host(CONTROL_GET_VALUE, h, v);
  else r = k->get_value ? k->get_value(h, c, v) : 0;
  // Success is reported as the kind's value type, not as 1, so the caller learns which member of
  // the record was filled.
  return r ? k->value_type : 0;
}

int set_style(AHandle h, WCONTROL *c, int op, uint64_t given) {
  if (c->kind == 17 && op == CONTROL_SET_STYLE && given == kStyleTemporary) return 0;
  uint64_t s = op == CONTROL_SET_STYLE ? given : op == CONTROL_ADD_STYLE ? c->style | given : c->style & ~given;
  const uint64_t life = kStyleTemporary | kStylePermanent;
  // A lifetime, once settled, can't be changed here: the bits the control already has replace
  // those in the request. Asking a permanent control to become temporary leaves it permanent.
  if (c->style & life) s = (s & ~life) | (c->style & life);
  else s = settle_lifetime(s);
  // An unchanged style is a success without a call. Otherwise the record takes the new style only
  // when the backend or host accepts it, so the two do not drift apart.
  if (s == c->style) return 1;
  uint64_t word = s;
  const int r = app_host() ? host(CONTROL_SET_STYLE, h, &word)
                           : static_cast<int>(wb_control(CONTROL_SET_STYLE, h, &word));
  if (r) c->style = s;
  return r;
}

// Sends a new title unless it equals the present one. An equal title gives 0, the same answer as a
// refusal, so the result does not tell the caller whether the title is in place.
int set_title(AHandle h, WCONTROL *c, void *record) {
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  if (!(k->flags & kClassTitled) || !record) return 0;
  // The caller's untyped record is read with this layout, a pointer followed by a 32-bit length.
  // CONTROL_GET_TITLE and CONTROL_GET_CLSID declare the same layout, and they must stay alike.
  struct TitleRec {
    const char *text;
    int32_t length;
  };
  auto *r = static_cast<TitleRec *>(record);
  const char *text = r->text;
  int length = text ? r->length : 0;
  strip_blanks(c->kind, c->style, &text, &length);
  if (app_host()) {
    if (c->title_copy && c->title_length == length && !memcmp(c->title_copy, text, static_cast<size_t>(length)))
      return 0;
    Afree_ui(c->title_copy);
    c->title_copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(length) + 1u, __FILE__, __LINE__, "control title"));
    if (c->title_copy) {
      if (length) memcpy(c->title_copy, text, static_cast<size_t>(length));
      c->title_copy[length] = '\0';
      c->title_length = length;
    }
    TitleRec send{text, length};
    return host(CONTROL_SET_TITLE, h, &send);
  }
  // Compare with the backend's title (marks stripped on both sides).
  char stripped[512];
  int key = -1;
  const bool keep = c->kind == CTL_LABEL && (c->style & 0x8);
  // A title of 512 characters or more does not fit the buffer, so it is sent without being
  // compared.
  if (length < static_cast<int>(sizeof stripped)) {
    const int n = Wctl_strip_title(text, length, keep, stripped, &key);
    if (c->cells.title && n == c->cells.title_len && !memcmp(c->cells.title, stripped, static_cast<size_t>(n)))
      return 0;
  }
  TitleRec send{text, length};
  const int res = static_cast<int>(wb_control(CONTROL_SET_TITLE, h, &send));
  return res;
}

int set_prop_local(AHandle h, WCONTROL *c, int code, int64_t number) {
  CONTROL_PROP p{};
  p.index = 1;
  // The local flag keeps these starting values away from the display host; on the character
  // backend it makes no difference.
  p.code = code;
  p.number = number;
  return do_set_prop(h, c, &p, true);
}

// The type entry of a property code; null outside the kind's tables.
const unsigned char *type_entry(const WCONTROL *c, int code) {
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  // Each code has two bytes in the table: the value type and then flag bits. Code 3 is found at
  // offset 4. Special codes count from kSpecialBase in a table of their own.
  if (code >= 1 && code <= k->property_count) return k->types + 2 * (code - 1);
  if (code > kSpecialBase && code <= kSpecialBase + k->special_count)
    return k->special_types + 2 * (code - kSpecialBase - 1);
  return nullptr;
}

bool empty_value(const CONTROL_PROP *p, int type) {
  return type == kValueText ? (!p->text || p->text_length == 0) : p->number == 0;
}

// Handles three groups of codes: common ones kept in the record for each kind, the kind's own
// numbered properties, and special ones above kSpecialBase. On an application host a local request
// for the last two groups stores what is kept here and returns 0 without a call.
int do_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p, bool local) {
  const int code = p->code;
  if (code >= kCommonFirst && code <= kCommonLast) {
    if (code <= 16388) c->general[code - kCommonFirst] = static_cast<int32_t>(p->number);
    else if (code == 16389) {
      // Event numbers are collected in a list that the control owns, so setting this property
      // again adds to it. clear_prop with the same code empties it.
      if (!Wctl_event_list_insert(&c->events, &c->events_capacity, p->number)) return 0;
    } else if (code == 16390) c->events_mode = p->number ? 1 : 0;
    if (app_host() && !local) {
      CONTROL_PROP q = *p;
      q.text = nullptr;
      host(CONTROL_SET_PROP, h, &q);
    }
    return 1;
  }
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  const unsigned char *t = type_entry(c, code);
  if (!t) {
    if (c->kind == CTL_OBJECT && app_host() && !local) return host(CONTROL_SET_PROP, h, p);
    return 0;
  }
  // These two properties of kind 13 can be read through get_prop but are refused here.
  if (c->kind == 13 && (code == 8 || code == 9)) return 0;
  // Flag bit 2 marks special properties that ignore an empty setting: a missing or zero-length
  // text, or the number 0, depending on the type byte.
  if (code > kSpecialBase && (t[1] & 2) && empty_value(p, t[0])) return 0;
  if (!app_host()) {
    WCtlPropFn fn = code > kSpecialBase ? k->set_special : k->set_prop;
    return fn ? fn(h, c, p) : 0;
  }
  // Application host: keep what the display host's answers will not give.
  const bool keep = (code <= k->property_count && k->set_prop == Wctl_gset) ||
                    ((c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) && (code == 1 || code == 2)) ||
                    (c->kind == CTL_GRID && code == 42);
  // Special codes have no word in the record, so only numbered properties are stored.
  if (keep && code <= k->property_count) *Wctl_prop_word(c, code) = p->number;
  if (local) return 0;
  CONTROL_PROP q = *p;
  if (t[0] != kValueText) q.text = nullptr;
  return host(CONTROL_SET_PROP, h, &q);
}

int get_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int code = p->code;
  if (code >= kCommonFirst && code <= kCommonLast) {
    if (code <= 16388) p->number = c->general[code - kCommonFirst];
    return 1;
  }
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  const unsigned char *t = type_entry(c, code);
  if (!t) return c->kind == CTL_OBJECT && app_host() ? host(CONTROL_GET_PROP, h, p) : 0;
  if (!app_host()) {
    WCtlPropFn fn = code > kSpecialBase ? k->get_special : k->get_prop;
    return fn ? fn(h, c, p) : 0;
  }
  // These codes are answered from the record. The list must agree with the one in do_set_prop that
  // decides what is kept, or a read here would give a word that was not stored.
  if (((c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) && (code == 1 || code == 2)) ||
      (c->kind == CTL_GRID && code == 42)) {
    p->number = *Wctl_prop_word(c, code);
    return 1;
  }
  // The host works on a copy so that clearing the text pointer does not show in the caller's
  // record. The number and text length are then carried back.
  CONTROL_PROP q = *p;
  if (t[0] != kValueText) q.text = nullptr;
  const int r = host(CONTROL_GET_PROP, h, &q);
  p->number = q.number;
  p->text_length = q.text_length;
  return r;
}

// Requests by name on an object are settled first, without looking at the code. A code outside an
// object's tables still gets a type, while for other kinds it gives 0.
int prop_type(WCONTROL *c, const CONTROL_PROP *p) {
  if (c->kind == 19 || (c->kind == CTL_OBJECT && p->by_name)) return 4;
  if (p->code >= kCommonFirst && p->code <= kCommonLast)
    return p->code == 16389 || p->code == 16391 ? 2 : 5;
  const unsigned char *t = type_entry(c, p->code);
  if (!t) return c->kind == CTL_OBJECT ? 4 : 0;
  return t[0];
}

int clear_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int code = p->code;
  // Of the common properties only the event list, code 16389, can be cleared.
  if (code >= kCommonFirst && code <= kCommonLast && code != 16389) return 0;
  if (code == 16389) {
    Afree_ui(c->events);
    c->events = nullptr;
    c->events_capacity = 0;
    if (app_host()) host(CONTROL_CLEAR_PROP, h, p);
    return 1;
  }
  if (!type_entry(c, code)) return 0;
  if (app_host()) return host(CONTROL_CLEAR_PROP, h, p);
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  // A kind without a clear routine reports success and changes nothing.
  return k->clear_prop ? k->clear_prop(h, c, p) : 1;
}

int coordinates(AHandle h, WCONTROL *c, CONTROL_COORDS *r) {
  if (!r) return 0;
  // While the position is pending the record has no usable line and column, so the host is asked.
  // With ECN_2445 on, the answer is stored and the pending bit cleared, and later calls are
  // answered from the record.
  if (app_host() && (c->state & kCtlPositionPending)) {
    const int res = host(CONTROL_GET_COORDINATES, h, r);
    if (res && ACGetValueBool("ECN_2445", 0)) {
      const WIND *w = Aui_w_wind();
      c->style2 |= r->style2 & 3;
      c->line = static_cast<int16_t>(r->line - ((r->style2 & 1) ? 1 : 0) + w->top * 100);
      c->column = static_cast<int16_t>(r->column - ((r->style2 & 2) ? 1 : 0) + w->left * 100);
      if (c->kind == CTL_LABEL) c->line = static_cast<int16_t>(c->line + *Wctl_prop_word(c, 1));
      c->state &= static_cast<unsigned char>(~kCtlPositionPending);
    }
    return res;
  }
  const WIND *w = Aui_w_wind();
  int line = c->line - w->top * 100, col = c->column - w->left * 100;
  if (c->kind == CTL_LABEL) line -= static_cast<int>(*Wctl_prop_word(c, 1));
  r->style2 = static_cast<int64_t>(c->style2);
  // A line (column) the program gave in whole cells comes back in cells,
  // counted from 1.
  if (c->style2 & 1) line = line / 100 + 1;
  if (c->style2 & 2) col = col / 100 + 1;
  r->line = static_cast<int16_t>(line);
  r->column = static_cast<int16_t>(col);
  return 1;
}

int extra_data(WCONTROL *c, CONTROL_EXTRA *e, bool set) {
  // The request must lie inside the extra data: a wrong offset or length
  // from the program never reaches past the record.
  if (!e || !e->data || e->offset < 0 || e->length < 0 || e->offset + e->length > c->extra_size) return 0;
  if (set) memcpy(extra(c) + e->offset, e->data, static_cast<size_t>(e->length));
  else memcpy(e->data, extra(c) + e->offset, static_cast<size_t>(e->length));
  return 1;
}

// Comments are numbered from 1 and live in slots from 0. Outside import mode setting a valid
// number is accepted with 1 but nothing is stored, and reading gives a null text.
int comment(AHandle h, WCONTROL *c, CONTROL_COMMENT *r, bool set) {
  if (!r) return 0;
  char **slots = comments(c);
  const bool valid = r->number >= 1 && r->number <= kCtlComments;
  if (set) {
    if (!*Aui_WimportMode() || !valid) return valid ? 1 : 0;
    if (app_host()) return host(CONTROL_SET_COMMENT, h, r), 1;
    // The first comment for a number stays: a filled slot is not replaced. The copy belongs to the
    // control and free_parts releases it.
    if (slots && !slots[r->number - 1] && r->text) {
      const int n = r->length < 0 ? static_cast<int>(strlen(r->text)) : r->length;
      char *copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(n) + 1u, __FILE__, __LINE__, "control comment"));
      if (copy) {
        memcpy(copy, r->text, static_cast<size_t>(n));
        copy[n] = '\0';
        slots[r->number - 1] = copy;
      }
    }
    return 1;
  }
  if (*Aui_WimportMode() && valid && slots && slots[r->number - 1]) {
    // The caller gets the control's own copy, which it must not free and which lasts no longer
    // than the control.
    r->text = slots[r->number - 1];
    r->length = static_cast<int32_t>(strlen(slots[r->number - 1]));
    return 1;
  }
  r->text = nullptr;
  r->length = 0;
  return 0;
}

// Expects two words, line and column in hundredths relative to the window, and needs an exact
// match. Where several controls share a position, the one earliest in the canvas list is returned.
int find_by_position(const int16_t *words) {
  CANVAS *canvas = Wcurrent_canvas();
  if (!canvas || !words) return 0;
  const WIND *w = Aui_w_wind();
  const int line = words[0] + w->top * 100, col = words[1] + w->left * 100;
  for (AHandle o = canvas->first_control; o;) {
    WCONTROL *c = Wcontrol_record(o);
    if (!c) break;
    int l = c->line;
    // The stored line of a label includes the canvas's label shift, so it is taken off before
    // comparing with the position asked for.
    if (c->kind == CTL_LABEL) l -= static_cast<int>(*Wctl_prop_word(c, 1));
    if (l == line && c->column == col) return static_cast<int>(o);
    o = c->next;
  }
  return 0;
}

int find_by_id(int id) {
  CANVAS *canvas = Wcurrent_canvas();
  // An id of 0 is refused because it would match controls that were given no id.
  if (!canvas || !id) return 0;
  for (AHandle o = canvas->first_control; o;) {
    WCONTROL *c = Wcontrol_record(o);
    if (!c) break;
    if (c->id == id) return static_cast<int>(o);
    o = c->next;
  }
  return 0;
}

int size_query(int op, CONTROL_SIZE_QUERY *q) {
  if (!q) return 0;
  // The chosen default font is written into the caller's record, not just into the copy below. Of
  // the backend's results only height and width are carried back, so the caller's title pointer
  // stays as it was.
  if (!is_font(q->font)) q->font = g_default_font;
  if (app_host()) return host(op, 0, q);
  const char *title = q->title;
  int length = title ? q->title_length : 0;
  strip_blanks(q->kind, q->style, &title, &length);
  CONTROL_SIZE_QUERY b = *q;
  b.title = title;
  b.title_length = length;
  const int64_t r = wb_control(op, 0, &b);
  q->height = b.height;
  q->width = b.width;
  return static_cast<int>(r);
}

int class_op(int op, void *record) {
  switch (op) {
    case CONTROL_DEFAULT_HEIGHT:
    case CONTROL_DEFAULT_WIDTH:
    case CONTROL_OUTER_SIZE:
    case CONTROL_GET_BORDER_SIZE: return size_query(op, static_cast<CONTROL_SIZE_QUERY *>(record));
    case CONTROL_CLASS_VAL_TYPE: {
      const int kind = record ? *static_cast<int16_t *>(record) : 0;
      // The range test is needed here: Wctl_class answers an unknown kind with the first table
      // entry, which would give that kind's value type instead of 0.
      return kind >= 1 && kind <= 20 ? Wctl_class(kind)->value_type : 0;
    }
    case CONTROL_CLASS_ACTIVATABLE: {
      const int kind = record ? *static_cast<int16_t *>(record) : 0;
      return kind >= 1 && kind <= 20 && (Wctl_class(kind)->flags & kClassActivatable) ? 1 : 0;
    }
    case CONTROL_SET_DEFAULT_FONT: {
      const AHandle f = record ? *static_cast<uint32_t *>(record) : 0;
      if (!is_font(f)) return 0;
      g_default_font = f;
      return 1;
    }
    case CONTROL_GET_DEFAULT_FONT: return static_cast<int>(g_default_font);
    case CONTROL_FIND_BY_POSITION: return find_by_position(static_cast<int16_t *>(record));
    case CONTROL_GET_FOCUS:
      if (app_host()) return host(op, 0, record);
      if (WCONTEXT *ctx = *Aui_WpContext()) return static_cast<int>(ctx->focus_control);
      return 0;
    case CONTROL_DEACTIVATE: return app_host() ? 0 : static_cast<int>(wb_control(op, 0, record));
    case CONTROL_PREFETCH_VALUES:
      if (app_host()) host(op, 0, record);
      return 1;
    case CONTROL_FIND_BY_ID: return find_by_id(record ? *static_cast<int16_t *>(record) : 0);
    default: return 0;
  }
}

int64_t forward(int op, AHandle h, void *record) {
  return app_host() ? host(op, h, record) : wb_control(op, h, record);
}

// The caller has already found the record, so c is not null. What the untyped record points to
// depends on the operation, and each case casts it to the type it expects.
int handle_op(int op, AHandle h, WCONTROL *c, void *record) {
  const WCONTROL_CLASS *k = Wctl_class(c->kind);
  switch (op) {
    case CONTROL_DESTROY: return destroy(h, c, false);
    case CONTROL_DESTROY_LOCAL: return destroy(h, c, true);
    case CONTROL_ACTIVATABLE: return (k->flags & kClassActivatable) ? 1 : 0;
    case CONTROL_ACCEPT: return app_host() ? static_cast<int>(host(op, h, record)) : Wctl_accept(h, c, record);
    case CONTROL_GET_VALUE_TYPE: return k->value_type;
    case CONTROL_SET_VALUE: return set_value(h, c, static_cast<CONTROL_VALUE *>(record));
    case CONTROL_GET_VALUE:
    case CONTROL_GET_ASYNC_VALUE: return get_value(h, c, static_cast<CONTROL_VALUE *>(record));
    case CONTROL_GET_TERMINATE_VALUE: {
      WTERMINATE *t = Aui_Wterminate();
      auto *v = static_cast<CONTROL_VALUE *>(record);
      // The value kept when the control terminated is used without asking the host again. If
      // nothing was kept the answer is 0, not a fresh read.
      if (app_host() && t->control == h && v) {
        if (!t->kept) return 0;
        v->number = t->value;
        if (k->value_type == kValueText && v->text && t->text) {
          // The length goes in as the room in the buffer and comes out as the number of characters
          // copied. Room 10 and a kept text of 25 give 10. No zero byte is added.
          const int n = std::min(v->length, t->length);
          memcpy(v->text, t->text, static_cast<size_t>(n));
          v->length = n;
        }
        return k->value_type;
      }
      return get_value(h, c, v);
    }
    case CONTROL_GET_LINE_VALUE: {
      if (k->value_type == kValueNone || !record) return 0;
      if (k->flags & kClassLineValues) return static_cast<int>(forward(op, h, record));
      auto *lv = static_cast<CONTROL_LINE_VALUE *>(record);
      // A kind without line values has only its whole value, so it answers for a line below 1 and
      // refuses numbered lines.
      return lv->line < 1 ? get_value(h, c, &lv->value) : 0;
    }
    case CONTROL_SET_TITLE: return set_title(h, c, record);
    case CONTROL_GET_TITLE: {
      struct TitleRec {
        const char *text;
        int32_t length;
      };
      auto *r = static_cast<TitleRec *>(record);
      if (!r) return 0;
      if (!(k->flags & kClassTitled)) {
        r->text = nullptr;
        r->length = 0;
        return 0;
      }
      if (app_host()) {
        r->text = c->title_copy;
        r->length = c->title_copy ? c->title_length : 0;
        return 1;
      }
      return static_cast<int>(wb_control(op, h, record));
    }
    case CONTROL_SET_COLOR: {
      auto *r = static_cast<CONTROL_COLOR *>(record);
      if (!r) return 0;
      // A zero member means leave this one as it is. Colours therefore can't be reset to zero this
      // way, which is what CONTROL_CLEAR_COLORS is for.
      CONTROL_COLOR n{r->color ? r->color : c->color, r->color_flags ? r->color_flags : c->color_flags,
                      r->foreground ? r->foreground : c->foreground, r->background ? r->background : c->background};
      if (n.color == c->color && n.color_flags == c->color_flags && n.foreground == c->foreground &&
          n.background == c->background)
        return 1;
      if (!forward(op, h, &n)) return 0;
      c->color = n.color;
      c->color_flags = n.color_flags;
      c->foreground = n.foreground;
      c->background = n.background;
      return 1;
    }
    case CONTROL_GET_COLOR:
    case CONTROL_GET_FONT: return 0;
    case CONTROL_SET_FONT: {
      const AHandle f = record ? *static_cast<uint32_t *>(record) : 0;
      if (!is_font(f) || f == c->font) return 0;
      if (!forward(op, h, record)) return 0;
      c->font = f;
      // The layout is run again after the new font is stored in the record, so it works with the
      // new font and not the old one.
      if (!app_host()) Wctl_layout(h, c, -1, -1, -1, -1, false, true);
      return 1;
    }
    case CONTROL_GET_PROP_TYPE: return record ? prop_type(c, static_cast<CONTROL_PROP *>(record)) : 0;
    case CONTROL_SET_PROP: return record ? do_set_prop(h, c, static_cast<CONTROL_PROP *>(record), false) : 0;
    case CONTROL_SET_PROP_LOCAL: return record ? do_set_prop(h, c, static_cast<CONTROL_PROP *>(record), true) : 0;
    case CONTROL_GET_PROP: return record ? get_prop(h, c, static_cast<CONTROL_PROP *>(record)) : 0;
    case CONTROL_CLEAR_PROP: return record ? clear_prop(h, c, static_cast<CONTROL_PROP *>(record)) : 0;
    case CONTROL_PROP_AFTER_VAL: {
      if (!record) return 0;
      const unsigned char *t = type_entry(c, static_cast<CONTROL_PROP *>(record)->code);
      return t ? (t[1] & 1) : 0;
    }
    case CONTROL_SET_STYLE:
    case CONTROL_ADD_STYLE:
    case CONTROL_SUBTRACT_STYLE:
      return record ? set_style(h, c, op, *static_cast<uint64_t *>(record)) : 0;
    case CONTROL_GET_STYLE:
      if (record) *static_cast<uint64_t *>(record) = c->style;
      return 1;
    case CONTROL_GET_TAG: return app_host() && H_is_hidden(h) ? 0 : static_cast<int>(c->tag);
    case CONTROL_MOVE:
    case CONTROL_LAYOUT_MOVE: {
      auto *m = static_cast<CONTROL_MOVE_REC *>(record);
      if (!m) return 0;
      return Wctl_layout(h, c, m->line, m->column, m->height, m->width, true, op == CONTROL_MOVE);
    }
    case CONTROL_GET_COORDINATES: return coordinates(h, c, static_cast<CONTROL_COORDS *>(record));
    case CONTROL_GET_SCREEN_SIZE: return static_cast<int>(forward(op, h, record));
    case CONTROL_ENABLE:
    case CONTROL_HIDE: {
      if (!record) return 0;
      const bool on = *static_cast<unsigned char *>(record) != 0;
      const unsigned char bit = op == CONTROL_ENABLE ? kCtlDisabled : kCtlHidden;
      const bool now = (c->state & bit) != 0;
      // The two operations have opposite senses: a nonzero byte clears the disabled bit for enable
      // but sets the hidden bit for hide. If the bit is already right, nothing is sent and the
      // answer is 1.
      const bool want = op == CONTROL_ENABLE ? !on : on;
      if (now == want) return 1;
      if (!forward(op, h, record)) return 0;
      if (want) c->state |= bit;
      else c->state &= static_cast<unsigned char>(~bit);
      return 1;
    }
    case CONTROL_READY:
      if (!app_host()) {
        // The backend's answer is stored as the disabled bit each time, so asking whether a
        // control is ready can change its state. Ready then means an activatable kind that is
        // neither disabled nor hidden.
        if (wb_control(op, h, record)) c->state &= static_cast<unsigned char>(~kCtlDisabled);
        else c->state |= kCtlDisabled;
      }
      return (k->flags & kClassActivatable) && !(c->state & (kCtlDisabled | kCtlHidden)) ? 1 : 0;
    case CONTROL_GET_TYPE: return c->kind;
    case CONTROL_GET_ID: return c->id;
    case CONTROL_GET_ENABLED:
      if (record) *static_cast<unsigned char *>(record) = (c->state & kCtlDisabled) ? 0 : 1;
      return 1;
    case CONTROL_GET_HIDDEN:
      if (record) *static_cast<unsigned char *>(record) = (c->state & kCtlHidden) ? 1 : 0;
      return 1;
    case CONTROL_GET_EVENT_PROC:
      if (record) *static_cast<int64_t *>(record) = c->event_procedure;
      return 1;
    case CONTROL_SET_EVENT_PROC:
      if (record) c->event_procedure = *static_cast<int64_t *>(record);
      if (app_host()) host(op, h, record);
      return 1;
    case CONTROL_GET_EXTRA_DATA: return extra_data(c, static_cast<CONTROL_EXTRA *>(record), false);
    case CONTROL_SET_EXTRA_DATA: return extra_data(c, static_cast<CONTROL_EXTRA *>(record), true);
    case CONTROL_SET_FOCUS: return static_cast<int>(forward(op, h, record));
    case CONTROL_ACTIVATE: return app_host() ? static_cast<int>(host(op, h, record)) : Wctl_activate(h, c, record);
    case CONTROL_CANCEL: {
      if (app_host()) host(op, h, record);
      WCONTEXT *ctx = *Aui_WpContext();
      // The answer is 1 only when this control has the focus and an accept in state 2 was pending.
      // That state is reset, so a second cancel gives 0.
      if (ctx && ctx->focus_control == h && ctx->accept_state == 2) {
        ctx->accept_state = 0;
        return 1;
      }
      return 0;
    }
    case CONTROL_GET_CANVAS: return static_cast<int>(c->canvas);
    case CONTROL_GET_HELP_ID:
      if (record) *static_cast<int64_t *>(record) = c->help_id;
      return 1;
    case CONTROL_SET_HELP_ID:
      if (record) c->help_id = *static_cast<int64_t *>(record);
      if (app_host()) host(op, h, record);
      return 1;
    case CONTROL_GET_ACTIVE_CANVAS:
      if (app_host()) return 0;
      return static_cast<int>(wb_control(op, h, record));
    case CONTROL_GET_MENU:
      if (record) *static_cast<uint32_t *>(record) = c->popup_menu;
      return 1;
    case CONTROL_SET_MENU:
      if (record) c->popup_menu = *static_cast<uint32_t *>(record);
      forward(op, h, record);
      return 1;
    case CONTROL_GET_SYSTEM_HANDLE:
      if (app_host()) host(op, h, record);
      else if (!wb_control(op, h, record) && record) *static_cast<void **>(record) = nullptr;
      return 1;
    case CONTROL_SET_COMMENT: return comment(h, c, static_cast<CONTROL_COMMENT *>(record), true);
    case CONTROL_GET_COMMENT: return comment(h, c, static_cast<CONTROL_COMMENT *>(record), false);
    case CONTROL_IS_A_CONTROL: return 1;
    case CONTROL_SET_INDEX: {
      auto *r = static_cast<CONTROL_INDEX *>(record);
      // The first entry of index_properties is the number of codes that follow. With {2, 7, 9},
      // index 1 sets property 9 and index 2 is refused.
      if (!r || !k->index_properties || r->index < 0 || r->index >= k->index_properties[0]) return 0;
      CONTROL_PROP p{};
      p.index = 1;
      p.code = k->index_properties[1 + r->index];
      p.number = r->value;
      return do_set_prop(h, c, &p, false);
    }
    case CONTROL_VALIDATE: {
      auto *v = static_cast<CONTROL_VALIDATION *>(record);
      if (!v) return 0;
      if (k->validate && !app_host()) k->validate(h, c, v);
      else v->result = 0;
      return 1;
    }
    case CONTROL_CREATE_FINISHED:
      if (app_host()) {
        if (c->kind == CTL_GRID) host(op, h, record);
      } else {
        wb_control(op, h, record);
      }
      return 1;
    case CONTROL_TERMINATING: return app_host() ? 0 : static_cast<int>(wb_control(op, h, record));
    case CONTROL_GET_CLSID:
    case CONTROL_GET_LICENSE: {
      if (c->kind == CTL_OBJECT && app_host()) return host(op, h, record);
      struct TitleRec {
        const char *text;
        int32_t length;
      };
      if (auto *r = static_cast<TitleRec *>(record)) {
        r->text = nullptr;
        r->length = 0;
      }
      return 0;
    }
    case CONTROL_CLEAR_COLORS: {
      if (app_host()) return host(op, h, record);
      CONTROL_COLOR zero{};
      // The backend is called directly, because going through CONTROL_SET_COLOR above would read
      // the zeros as unchanged and do nothing.
      if (!wb_control(CONTROL_SET_COLOR, h, &zero)) return 0;
      c->color = zero.color;
      c->color_flags = zero.color_flags;
      c->foreground = zero.foreground;
      c->background = zero.background;
      return 1;
    }
    case CONTROL_GET_HEIGHT:
    case CONTROL_GET_WIDTH: {
      auto *r = static_cast<CONTROL_SIZE *>(record);
      if (!r) return 0;
      const int64_t stored = op == CONTROL_GET_HEIGHT ? c->height : c->width;
      r->style2 = static_cast<int64_t>(c->style2);
      // A stored size is answered from the record. Zero means that none was given, so the backend
      // or host has to work it out.
      if (stored) {
        if (op == CONTROL_GET_HEIGHT) r->height = stored;
        else r->width = stored;
        return 1;
      }
      return static_cast<int>(forward(op, h, record));
    }
    case CONTROL_GET_ACTIVATABLE_CANVAS: {
      CANVAS *canvas = Wcanvas_record(c->canvas);
      return canvas ? w_canvas(CANVAS_GET_ACTIVATABLE, arg(c->canvas), record) : 0;
    }
    case CONTROL_GET_LAYOUT_DATA:
      if (record) *static_cast<int64_t *>(record) = c->layout_data;
      return 1;
    case CONTROL_SET_LAYOUT_DATA:
      if (record) c->layout_data = *static_cast<int64_t *>(record);
      if (app_host()) host(op, h, record);
      return 1;
    default: return 0;
  }
}

// SCREEN_MANAGER_MODE is 0 for the length of every call.
struct ModeGuard {
  int saved;
  ModeGuard() : saved(WscreenMgrMode) {
    if (saved) ACSetValueByte("SCREEN_MANAGER_MODE", 0, 0);
  }
  // The destructor puts the mode back on every return path of w_control. A call that found the
  // mode already 0 changes nothing at either end.
  ~ModeGuard() {
    if (saved) ACSetValueByte("SCREEN_MANAGER_MODE", 0, static_cast<char>(saved));
  }
};

// The debugger's view goes through the class once it exists.
int debug_entry(int op, void *h, void *record) {
  return w_control(op, static_cast<AHandle>(reinterpret_cast<uintptr_t>(h)), record);
}

}  // namespace

// Gives null for handle 0, for a handle H_get does not find under the control class, and while
// that class is undeclared. The list code relies on this to treat the ends of a list without
// special tests.
WCONTROL *Wcontrol_record(AHandle control) {
  const int cls = *Aui_w_class_control();
  return cls && control ? static_cast<WCONTROL *>(H_get(control, cls)) : nullptr;
}

// Gives a pointer to a property word that may be written through. A record with 4 property words
// accepts numbers 1 to 3.
int64_t *Wctl_prop_word(WCONTROL *c, int n) {
  static int64_t sink;
  if (!c || n < 1 || n >= c->property_words) {
    // Anything out of range gets one shared word, reset to 0 on each such call. Reads then give 0
    // and writes are lost without touching the record, so callers need no null test but must not
    // keep the pointer.
    sink = 0;
    return &sink;
  }
  return reinterpret_cast<int64_t *>(reinterpret_cast<unsigned char *>(c) + sizeof(WCONTROL)) + n;
}

const WCONTROL_CLASS *Wctl_class(int kind) {
  return kind >= 1 && kind <= 20 ? &WCONTROL_CLASS_TABLE[kind - 1] : &WCONTROL_CLASS_TABLE[0];
}

// Returns one shared buffer that is reused by each caller and grows when needed. A larger request
// frees the old block without copying it, so earlier pointers and contents are lost. If the
// allocation fails the old buffer remains.
char *Wctl_scratch(int size) {
  if (size <= g_scratch_size && g_scratch) return g_scratch;
  char *p = static_cast<char *>(Aui_allocate(static_cast<unsigned>(size), __FILE__, __LINE__, "control.c scratch buffer"));
  if (!p) return nullptr;
  Afree_ui(g_scratch);
  g_scratch = p;
  g_scratch_size = size;
  return p;
}

void Wdestroy_canvas_controls(AHandle canvas) {
  CANVAS *c = Wcanvas_record(canvas);
  if (!c) return;
  // The loop ends because destroy takes the head out of the list each time. The local flag keeps
  // the host from being called for each control and frees the handles as well.
  while (c->first_control) {
    const AHandle h = c->first_control;
    WCONTROL *r = Wcontrol_record(h);
    if (!r) {
      c->first_control = 0;
      break;
    }
    destroy(h, r, true);
  }
  c->last_control = 0;
  c->temporary_controls = 0;
}

int w_control(int operation, AHandle control, void *record) {
  *Aui_w_last_error() = 0;
  if (Winterrupt) Wdo_interrupt(operation == CONTROL_ACTIVATE || operation == CONTROL_ACCEPT, operation >= 100);
  ModeGuard mode;
  if (operation < 100) return class_op(operation, record);
  // Creation comes before the record lookup because its handle is the number wanted for the new
  // control, often 0, and has no record yet.
  if (operation == CONTROL_CREATE) return create(control, static_cast<CONTROL_INFO *>(record));
  WCONTROL *c = Wcontrol_record(control);
  // A control that no longer exists has nothing against terminating, so that one operation answers
  // 1. For the others 0 means failure.
  if (!c) return operation == CONTROL_TERMINATING ? 1 : 0;
  return handle_op(operation, control, c, record);
}

int w_progress_dialog(int operation, AHandle dialog, void *record) {
  if (Whost().thin) {
    using Hook = int (*)(int, void *, void *);
    return Whost().hook<Hook>(Athinapp_w_progress_dialogFunc)(operation, arg(dialog), record);
  }
  return wb_progress_dialog(operation, dialog, record);
}

// Makes a control record that is hidden and belongs to no canvas, list or backend. It has room for
// one property, since the 16 bytes hold word 0 and word 1; higher numbers end in the shared word
// of Wctl_prop_word. A nonzero number in handle is used as the wanted handle, and the result is
// written back.
AHandle w_NoWindowControlChain(int kind, const CONTROL_INFO *info, int extra_size, int, int, int,
                               AHandle *handle) {
  const int cls = *Aui_w_class_control();
  if (!cls || kind < 1 || kind > 20) return 0;
  const unsigned size = static_cast<unsigned>(sizeof(WCONTROL)) + 16u +
                        static_cast<unsigned>(extra_size > 0 ? extra_size : 0);
  const AHandle wanted = handle ? *handle : 0;
  const AHandle h = make_handle(wanted, size);
  WCONTROL *c = Wcontrol_record(h);
  if (!c) return 0;
  memset(c, 0, size);
  c->self = h;
  c->kind = static_cast<int16_t>(kind);
  c->property_words = 2;
  c->extra_offset = static_cast<uint16_t>(sizeof(WCONTROL) + 16u);
  c->extra_size = static_cast<uint16_t>(extra_size > 0 ? extra_size : 0);
  c->state = kCtlHidden;
  if (info) c->event_procedure = info->event_procedure;
  if (handle) *handle = h;
  return h;
}

int Winit_control(void) {
  static const AHandleType kControlType = {0, {0, 0}, 3, nullptr, nullptr};
  static const AHandleType kTreeItemType = {0, {0, 0}, 3, nullptr, nullptr};
  // Each class is declared only if its number is still 0, so a repeated call does not declare it
  // twice. Wexit_control sets both numbers back to 0.
  if (!*Aui_w_class_control()) *Aui_w_class_control() = H_declare(&kControlType);
  if (!*Aui_w_class_tv_item()) *Aui_w_class_tv_item() = H_declare(&kTreeItemType);
  Wctl_layout_init();
  Wdebug_control = debug_entry;
  return 0;
}

void Wexit_control(void) {
  Wctl_forget_dropdown(0);
  const int cls = *Aui_w_class_control();
  if (cls) {
    // The search starts from the beginning each time, because the handle just found has been freed
    // and can't serve as the starting point for the next.
    for (AHandle h = H_next(0, cls); h; h = H_next(0, cls)) {
      WCONTROL *c = Wcontrol_record(h);
      if (c && !app_host()) wb_control(CONTROL_DESTROY, h, nullptr);
      if (c) free_parts(h, c);
      free_handle(h);
    }
    // The class is withdrawn only after its last handle is gone, since the lookups in the loop
    // need it.
    H_undeclare(cls);
  }
  if (*Aui_w_class_tv_item()) H_undeclare(*Aui_w_class_tv_item());
  *Aui_w_class_control() = 0;
  *Aui_w_class_tv_item() = 0;
  Afree_ui(g_scratch);
  g_scratch = nullptr;
  g_scratch_size = 0;
  WTERMINATE *t = Aui_Wterminate();
  Afree_ui(t->text);
  t->text = nullptr;
  t->length = 0;
  WlooksActiveControl = 0;
  g_default_font = 0;
  Wctl_layout_exit();
  // The debugger is pointed back to the stand-by routine, so its calls no longer reach a class
  // that has been taken down.
  Wdebug_control = Wno_control;
}
