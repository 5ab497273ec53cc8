// The window statements: pop-up windows that give back what they covered,
// floating windows (canvases of the screen manager) with their own
// contents, CLOSE WINDOW, and the statements that name the window they
// write to (a stack of the windows they replaced).
#include <stdint.h>
#include <string.h>

#include <vector>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/hostmode.h"
#include "kelmo/message.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/canvas.h"
#include "zakterm/font.h"
#include "zakterm/output.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// The windows that window-naming statements replaced, innermost last. It
// grows past any depth, so every pop gives back the window of its own push.
std::vector<uint32_t> g_context_stack;

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

bool is_canvas(uint32_t h) { return h && w_canvas(CANVAS_IS_A_CANVAS, arg(h), nullptr) == 1; }
// The handle must resolve in the subwindow class, and a class of 0 matches nothing. clse_window
// relies on this to tell pop-ups from floating windows.
bool is_subwin(uint32_t h) {
  const int cls = *Aui_w_class_subwin();
  return h && cls && H_get(h, cls) != nullptr;
}

// The handle the item holds (its first four bytes), 0 for none.
uint32_t item_handle(uint32_t item) {
  // Loading the item overwrites the global opA, so a caller that still needs it must save it
  // first, as do_window does.
  if (!item) return 0;
  A_load_op(item);
  uint32_t h = 0;
  if (opA.address && opA.size >= 4) memcpy(&h, opA.address, 4);
  return h;
}

// Loads the item afresh, since opA may have changed since the statement began. No item, or one
// shorter than four bytes, means the handle is not stored.
void store_handle(uint32_t item, uint32_t h) {
  if (!item) return;
  A_load_op(item);
  if (opA.address && opA.size >= 4) memcpy(opA.address, &h, 4);
}

void set_activated(uint32_t h) { AcanvasActivated = reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

void cgi_refused() {
  ACSetValueBool("CGI", 0, 0);
  stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1644, 0, "Method not supported in CGI mode\n"));
}

// The window-option bits: for a pop-up into the window flags, for a
// floating window partly into the style.
void apply_window_options(int kind, uint32_t *flags, uint64_t *style) {
  // Bits are only added, never removed. Options 0x5 give a pop-up the flags 0xC and 0x2000,
  // together 0x200C; a floating window gets 0xC in its style and 0x2000 in its flags. Options 0x20
  // to 0x100 have no effect on a pop-up.
  const uint32_t o = static_cast<uint32_t>(conio.window_options);
  if (kind == 0) {
    if (o & 0x1) *flags |= 0xC;
    if (o & 0x2) *flags |= 0x800;
  } else {
    if (o & 0x1) *style |= 0xC;
    if (o & 0x2) *style |= 0x800;
    if (o & 0x20) *style |= 0x1;
    if (o & 0x40) *style |= 0x11;
    if (o & 0x80) *style |= 0x4000;
    if (o & 0x100) *style |= 0x8000;
  }
  if (o & 0x4) *flags |= 0x2000;
  if (o & 0x8) *flags |= 0x4000;
  if (o & 0x10) *flags |= 0x10;
}

// Builds the creation parameters from the conio data that the statement's options filled in,
// creates the window and returns its handle, or 0. Only a window that was really created becomes
// current, empties the context stack and gets its event procedure and layout.
uint32_t floating_window(int kind, uint32_t flags, uint64_t style) {
  // Taken before the screen manager runs: its hooks may start other
  // statements' options.
  const uint16_t paragraph = static_cast<uint16_t>(conio.event_paragraph);
  // Kinds 2 and 3 can be created without a window already there; the others need one first.
  if (kind != 2 && kind != 3) w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  const bool cells = (style & 0x40000) != 0;
  int64_t line = conio.line, column = conio.column;
  line -= cells ? 1 : 100;
  column -= cells ? 1 : 100;
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = static_cast<int16_t>(kind);
  // -9999 stands for a position that was not given. The given bit decides, not the value, because
  // an unset line would otherwise pass as a real position.
  p.row = (conio.given & kGivenLine) ? static_cast<int16_t>(line) : -9999;
  p.column = (conio.given & kGivenColumn) ? static_cast<int16_t>(column) : -9999;
  p.lines = static_cast<int16_t>(conio.lines);
  p.columns = static_cast<int16_t>(conio.size);
  if (kind == 2) {
    // For kind 2 the starting size is also the limit size.
    p.limit_lines = p.lines;
    p.limit_columns = p.columns;
  }
  p.cell_height = conio.cell_height;
  p.cell_width = conio.cell_width;
  p.window_flags = static_cast<int16_t>(flags);
  p.window_colour = static_cast<int16_t>(conio.extra_attributes);
  p.style = style;
  p.units = conio.units;
  p.font = static_cast<uint32_t>(conio.font);
  p.control_font = static_cast<uint32_t>(conio.control_font);
  p.popup_menu = static_cast<uint32_t>(conio.menu);
  p.title = *Aui_w_title();
  // Only kind 3 falls back on the configured title, and an empty setting leaves it without one.
  if (kind == 3 && !p.title) {
    const char *configured = ACGetValueString("WINDOW_TITLE", 0);
    if (configured && *configured) p.title = configured;
  }
  p.footing = *Aui_w_footing();
  p.title_position = static_cast<unsigned char>(*Aui_w_ttl_position());
  p.footing_position = static_cast<unsigned char>(*Aui_w_foot_position());
  // Needs both the style bit and the marker bit in the colour word. The low byte is the foreground
  // and bits 16 to 23 the background: 0x40070001 gives 1 on 7. Without either bit the colours now
  // in use are taken.
  if ((style & 0x800000) && (conio.color & 0x40000000)) {
    p.foreground = static_cast<unsigned char>(conio.color & 0xFF);
    p.background = static_cast<unsigned char>((conio.color >> 16) & 0xFF);
  } else {
    int fg = 0, bg = 0;
    w_get_fgbg(&fg, &bg);
    p.foreground = static_cast<unsigned char>(fg);
    p.background = static_cast<unsigned char>(bg);
  }
  p.extra_size = 24;
  p.visibility = (conio.given & kGivenHidden) ? 1 : 0;
  const uint32_t h = static_cast<uint32_t>(w_canvas(CANVAS_CREATE, nullptr, &p));
  // The new window becomes the current object, so property statements that follow reach it through
  // the window branch of Aset_property.
  if (h && ApCurThread) ApCurThread->screen_thread.current_control = h;
  if (ACGetValueBool("ECN_1895", 0)) set_activated(h);
  if (h) {
    // Creating a window drops the recorded ones: a later Aset_window_context(0) finds the stack
    // empty and leaves the new window in use.
    g_context_stack.clear();
    if (ACGetValueBool("FIELDS_UNBOXED", 0)) {
      CANVAS_PROP prop;
      memset(&prop, 0, sizeof prop);
      prop.one = 1;
      prop.property = 1;
      prop.value = 1;
      w_canvas(CANVAS_SET_PROP, arg(h), &prop);
    }
    // The window's event procedure (option 95/2), on this thread.
    attach_event_procedure(h, paragraph);
    if (conio.layout_manager) {
      int32_t layout = conio.layout_manager;
      w_canvas(CANVAS_SET_LAYOUT, arg(h), &layout);
    }
  }
  return h;
}

}  // namespace

// Kind 0 makes a pop-up and kinds 1 to 4 a floating window; any other kind creates nothing and
// stores 0 in the item. The return value is 0 in every case, so the item is the only place the
// program learns the handle from.
int do_window(int handle_item, int kind, int attribute_word, long style_word) {
  if (HostModeIs(8)) {
    cgi_refused();
    return 0;
  }
  const OperandRecord saved = opA;
  set_runtime_var(1, &conio);
  uint32_t flags = static_cast<uint32_t>(attribute_word) & 0xFFFF;
  conio.attributes = flags;
  uint64_t style = static_cast<uint64_t>(style_word);
  conio.style = style;
  // Both buffers live in this frame and are handed over for the window's titles, so the window has
  // to be created before the function returns.
  char title[300], footing[300];
  apply_statement_titles(kind == 0, title, footing);
  apply_window_options(kind, &flags, &style);
  uint32_t h = 0;
  if (kind == 0) {
    w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
    int line = conio.line - 1, column = static_cast<int>(conio.column) - 1;
    if (line < 0) line = 0;
    if (column < 0) column = 0;
    if (handle_item) flags |= 0x1000;
    h = w_window_h(0, line, column, static_cast<int>(conio.lines), static_cast<int>(conio.size),
                   static_cast<int>(flags), conio.extra_attributes);
  } else if (kind >= 1 && kind <= 4) {
    h = floating_window(kind, flags, style);
  }
  store_handle(static_cast<uint32_t>(handle_item), h);
  // Restored only after store_handle, which itself loads the item into opA.
  opA = saved;
  Aclear_conio_data();
  return 0;
}

// Closes a pop-up or a floating window, whichever the item's handle proves to be; a handle that is
// neither is ignored.
void clse_window(int handle_item, int free_only) {
  const uint32_t h = item_handle(static_cast<uint32_t>(handle_item));
  if (is_subwin(h)) {
    if (free_only) w_free_h(h);
    else w_close_h(h);
    if (*Aui_w_semantics() <= 4) w_goto(0, 0);
    // With the handle set to 0, a second CLOSE of the same item does nothing.
    store_handle(static_cast<uint32_t>(handle_item), 0);
    return;
  }
  if (!is_canvas(h)) return;
  // Destroying a window may make another one active. Comparing the answers from before and after
  // shows this, and only then is the activated window updated.
  const int before = w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr);
  const int done = w_canvas(CANVAS_DESTROY, arg(h), nullptr);
  const int after = w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr);
  if (after != before) set_activated(static_cast<uint32_t>(after));
  // If the window was not destroyed, the item keeps its handle and the program can still use it.
  if (done) store_handle(static_cast<uint32_t>(handle_item), 0);
}

// An item starts a window-naming statement and 0 ends it. With W in use, naming A and then B
// pushes W and A; the two ends go back to A and then to W.
void Aset_window_context(int handle_item) {
  if (handle_item) {
    // Pushed before the handle is checked, so the ending call has an entry to pop even when the
    // item names no window.
    g_context_stack.push_back(static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr)));
    const uint32_t h = item_handle(static_cast<uint32_t>(handle_item));
    if (is_canvas(h)) w_canvas(CANVAS_USE, arg(h), nullptr);
    return;
  }
  // The stack may have been emptied by a floating window created in between.
  if (g_context_stack.empty()) return;
  const uint32_t h = g_context_stack.back();
  g_context_stack.pop_back();
  // A recorded window that has since been destroyed is popped but not used; the present one stays
  // in use.
  if (is_canvas(h)) w_canvas(CANVAS_USE, arg(h), nullptr);
}

int Awindow_context_depth(void) { return static_cast<int>(g_context_stack.size()); }

// Mode 1 only makes the window the one in use. Other modes activate it, and the thread yields only
// if the active window really changed: an already active window or a refused activation returns at
// once.
void Aset_win_context(uint32_t handle_item, int mode) {
  const uint32_t h = item_handle(handle_item);
  if (mode == 1) {
    w_canvas(CANVAS_USE, arg(h), nullptr);
    return;
  }
  if (h == static_cast<uint32_t>(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr))) return;
  if (!w_canvas(CANVAS_ACTIVATE, arg(h), nullptr)) return;
  set_activated(h);
  // Runnable again at once (no input pending for it); the thread whose
  // ACCEPT waits for this window runs first when there is one.
  AYield(kWaitNone, nullptr, nullptr);
}

// Creates a window of kind 2 from its arguments alone, leaving conio, the context stack and the
// current control as they were. Flag 2 skips the need for an existing window, and flag 4 leaves
// the cell size at 0.
int AcreateCanvas(int lines, int columns, int font, const char *title, int flags) {
  if (!(flags & 2)) w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 2;
  p.row = -9999;
  p.column = -9999;
  p.lines = static_cast<int16_t>(lines);
  p.columns = static_cast<int16_t>(columns);
  if (flags & 2) p.window_flags = 4;
  // Border styles of a character terminal: box and title line (13), or
  // with the system menu as well (29).
  p.style = (flags & 8) ? 13 : 29;
  AHandle f = static_cast<AHandle>(font);
  // A font of 0 is replaced by a standard one before the sizes are asked for, because the cell
  // size is measured from the font.
  if (!f) {
    WFONT_INDEX i = {4};
    f = static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &i));
  }
  p.font = f;
  if (!(flags & 4)) {
    WFONT_SIZES s = {0, 0, 0, 0};
    w_font(FONT_GET_SIZES, f, &s);
    p.cell_height = s.height;
    p.cell_width = (flags & 1) ? s.line_height : s.width;
  }
  p.title = title;
  p.title_position = 2;
  p.visibility = 2;
  p.extra_size = 24;
  return w_canvas(CANVAS_CREATE, nullptr, &p);
}
