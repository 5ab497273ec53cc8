// What the display host sends on its own: the dispatcher of its requests.
// Fonts, files, signals, objects and the automatic update are not built
// yet: their requests are named in the trace and otherwise ignored.
#include <stdio.h>
#include <string.h>

#include "ui/thin/internal/form.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

namespace {

void trace_level(int level) {
  char line[40];
  snprintf(line, sizeof line, ">> Trace level: (%0X)", static_cast<unsigned>(level));
  Athin_write_log(TC_TRACE_LEVEL, 0, "receiving", 1);
  Athin_trace(line, 1);
}

void win_version(const unsigned char *payload, int32_t length) {
  Athin_write_log(TC_WIN_VERSION, 0, "receiving", 1);
  const unsigned char *p = payload;
  const unsigned char *end = payload ? payload + length : nullptr;
  int8_t v[4];
  for (int8_t &b : v)
    if (!Athin_unpack_int8_t(&p, end, &b)) return;
  memcpy(g_winVers, v, 4);
  const char *user = nullptr;
  if (Athin_unpack_sz(&p, end, &user) && user && *user) {
    char *id = Aui_w_client_user_id();
    snprintf(id, 21, "%s", user);
  }
}

}  // namespace

extern "C" int Athinapp_dispatch_request(int code, int method, int, int id, unsigned char *payload, int32_t length) {
  Athin_note_activity();
  switch (code) {
    case TC_QUIT:
      Athinapp_quit();
      break;
    case TC_TRACE_LEVEL: {
      uint8_t level = 0;
      const unsigned char *p = payload;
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
    case TC_W_CONTROL: {
      // A confirmation frees only a handle this side filed as pending:
      // the display host's word never frees another object.
      thin::Unpack u(payload, length);
      uint32_t handle = 0;
      if (u.u32(&handle)) Athin_confirm_destroy(handle);
      break;
    }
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
    case TC_INIT_FONT: case TC_CACHE_FILE:
    case TC_FIRE_SIGNAL: case TC_SET_OBJ_EXCEPTION: case TC_C_COPY:
    case TC_ECHO_PROP: case TC_AUTO_UPDATE: case TC_PROGRESS_DIALOG_CANCELLED: case TC_AUTO_UPDATE_LOG:
    case TC_LM_CTL_UPDATE:
      Athin_write_log(code, method, "not handled yet", 1);
      break;
    default:
      break;  // unknown requests are ignored
  }
  return 1;
}
