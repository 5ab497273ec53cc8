// What the display host sends on its own: the dispatcher of its requests.
#include <stdio.h>
#include <string.h>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/standin.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinconn.h"
#include "zakterm/thindebug.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

namespace {

// Called after the new level has been set, so both log calls run under that level. The level is
// printed in hexadecimal: 26 appears as (1A).
void trace_level(int level) {
  char line[40];
  snprintf(line, sizeof line, ">> Trace level: (%0X)", static_cast<unsigned>(level));
  Athin_write_log(TC_TRACE_LEVEL, 0, "receiving", 1);
  Athin_trace(line, 1);
}

// The payload is four version bytes, optionally followed by a user name.
void win_version(const unsigned char *payload, int32_t length) {
  Athin_write_log(TC_WIN_VERSION, 0, "receiving", 1);
  const unsigned char *p = payload;
  const unsigned char *end = payload ? payload + length : nullptr;
  int8_t v[4];
  // Unpacked into a local array first, so a payload shorter than four bytes leaves the stored
  // version unchanged.
  for (int8_t &b : v)
    if (!Athin_unpack_int8_t(&p, end, &b)) return;
  memcpy(g_winVers, v, 4);
  const char *user = nullptr;
  // A missing or empty name keeps the current client user id.
  if (Athin_unpack_sz(&p, end, &user) && user && *user) {
    char *id = Aui_w_client_user_id();
    // At most 20 characters and the terminator are stored.
    snprintf(id, 21, "%s", user);
  }
}

// A control still linked into its canvas's chain (a control the display
// host destroyed on its own).
bool in_canvas_chain(AHandle h) {
  // Starts from the control's own canvas and looks for the handle among the linked controls. A
  // handle that is no control, such as a canvas, gives false here.
  WCONTROL *c = Wcontrol_record(h);
  CANVAS *canvas = c ? Wcanvas_record(c->canvas) : nullptr;
  if (!canvas) return false;
  // Bounds the walk, so a chain that loops back on itself ends with false instead of hanging.
  int guard = 0;
  for (AHandle o = canvas->first_control; o && guard < 1000000; ++guard) {
    if (o == h) return true;
    WCONTROL *r = Wcontrol_record(o);
    if (!r) break;
    o = r->next;
  }
  return false;
}

// A confirmation frees only a handle this side filed as pending; a live
// control is destroyed here as the display host did; the display host's
// word never frees another object.
void confirm(const unsigned char *payload, int32_t length) {
  thin::Unpack u(payload, length);
  uint32_t handle = 0;
  if (!u.u32(&handle)) return;
  // Pending handles are settled first. This is the usual case, where this side asked for the
  // destruction and the display host now confirms it.
  if (Athin_confirm_destroy(handle)) return;
  // The local form of the destruction is used because the display host has already removed the
  // control, so no destroy request goes back to it.
  if (!H_is_hidden(handle) && in_canvas_chain(handle)) w_control(CONTROL_DESTROY_LOCAL, handle, nullptr);
}

}  // namespace

extern "C" void Athinapp_win_version(unsigned char version[4]) {
  if (version) memcpy(version, g_winVers, 4);
}

// Takes a handle, then property type and number in the compact form, then a text. The bytes 40 01
// give type 16385 and 00 4D give the number 77. A payload cut short in any of these changes
// nothing.
extern "C" void Athinapp_echo_prop(const unsigned char *payload, int32_t length) {
  thin::Unpack u(payload, length);
  uint32_t handle = 0;
  int32_t type = 0, number = 0;
  THIN_TEXT text{nullptr, 0};
  if (!u.u32(&handle) || !u.c32(&type) || !u.c32(&number) ||
      !Athin_unpack_text_value(&u.position(), u.end(), &text))
    return;
  // Only a live control of this side takes it.
  if (!Wcontrol_record(handle) || H_is_hidden(handle)) return;
  // The remaining members stay zero. The property is set with the local operation, since the
  // display host already has the value and sending it back would be pointless traffic.
  CONTROL_PROP p{};
  p.index = 1;
  p.code = type;
  p.number = number;
  p.text = const_cast<char *>(text.data);
  p.text_length = text.data ? text.length : 0;
  w_control(CONTROL_SET_PROP_LOCAL, handle, &p);
}

// Takes over the position and size that the display host settled on. All six values must unpack
// before the control is touched.
extern "C" void Athinapp_lm_ctl_update(const unsigned char *payload, int32_t length) {
  thin::Unpack u(payload, length);
  uint32_t handle = 0;
  int16_t line = 0, column = 0;
  int32_t flags = 0, height = 0, width = 0;
  if (!u.u32(&handle) || !u.i16(&line) || !u.i16(&column) || !u.i32(&flags) || !u.i32(&height) ||
      !u.i32(&width))
    return;
  // Only through the control class: a handle of any other class is ignored.
  WCONTROL *c = Wcontrol_record(handle);
  if (!c || H_is_hidden(handle)) return;
  // Only a control still waiting for its position gets the adjustment below. Otherwise the line
  // and column are stored exactly as received.
  if ((c->state & kCtlPositionPending) && ACGetValueBool("ECN_2445", 0)) {
    if (flags & 1) {
      c->style2 |= 1;
      --line;
    }
    if (flags & 2) {
      c->style2 |= 2;
      --column;
    }
    const WIND *w = Aui_w_wind();
    // The window's origin counts whole cells and the control's position hundredths, hence the
    // factor 100: a top of 2 and a line of 499 give 699. A label also adds its first property
    // word.
    line = static_cast<int16_t>(w->top * 100 + line + (c->kind == CTL_LABEL ? *Wctl_prop_word(c, 1) : 0));
    column = static_cast<int16_t>(w->left * 100 + column);
    // Cleared so that the next update isn't shifted by the window's origin a second time.
    c->state = static_cast<unsigned char>(c->state & ~kCtlPositionPending);
  }
  c->line = line;
  c->column = column;
  c->height = height;
  c->width = width;
}

// Routes one request by its code. Only handlers that are passed the id can refer to it, and the
// result is 1 even for an unknown code or a payload that failed to unpack.
extern "C" int Athinapp_dispatch_request(int code, int, int, int id, unsigned char *payload, int32_t length) {
  Athin_note_activity();
  switch (code) {
    case TC_QUIT:
      Athinapp_quit();
      break;
    case TC_TRACE_LEVEL: {
      uint8_t level = 0;
      const unsigned char *p = payload;
      // An empty payload leaves the trace level as it was.
      if (Athin_unpack_uint8_t(&p, payload ? payload + length : nullptr, &level)) {
        Athin_set_trace_level(level);
        trace_level(level);
      }
      break;
    }
    case TC_WIN_VERSION:
      win_version(payload, length);
      break;
    case TC_W_CANVAS:
    case TC_W_CONTROL:
      // Canvas and control confirmations share one path, because the handle itself decides what
      // may be freed.
      confirm(payload, length);
      break;
    case TC_TERMINATION_STATUS:
      Athinapp_termination_status(payload, length);
      break;
    case TC_KEY_AVAIL:
      Athinapp_key_avail();
      break;
    case TC_QUEUE_EVENT:
      Athinapp_queue_event(id, payload, length);
      break;
    case TC_W_WIND:
      Athinapp_w_wind(payload, length);
      break;
    case TC_ENTRY_ERR:
      Athinapp_entry_err(id, payload, length);
      break;
    case TC_PREFETCHED_VALUE:
      thin::file_prefetched(payload, length);
      break;
    case TC_ECHO_PROP:
      Athinapp_echo_prop(payload, length);
      break;
    case TC_LM_CTL_UPDATE:
      Athinapp_lm_ctl_update(payload, length);
      break;
    case TC_PROGRESS_DIALOG_CANCELLED:
      // Only noted here. The program learns of it at its next PROGRESS_DIALOG_QUERY_CANCEL, and
      // creating a dialog resets it.
      thin::progress_cancelled = true;
      break;
    case TC_INIT_FONT:
      Athinapp_init_font(payload, length);
      break;
    case TC_FIRE_SIGNAL:
      Athinapp_fire_signal(payload, length);
      break;
    case TC_SET_OBJ_EXCEPTION:
      Athinapp_set_obj_exception(payload, length);
      break;
    case TC_CACHE_FILE:
      Athinapp_cache_file(id, payload, length);
      break;
    case TC_C_COPY:
      Athinapp_c_copy_answer(id, payload, length);
      break;
    case TC_AUTO_UPDATE:
      athinapp_auto_update(id, payload, length);
      break;
    case TC_AUTO_UPDATE_LOG:
      Athinapp_receive_update_log(payload, length);
      break;
    default:
      break;  // unknown requests are ignored
  }
  return 1;
}
