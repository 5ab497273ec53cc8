// The configuration values the display host mirrors. Changes before the
// connection are kept in arrival order and replayed oldest first, so that a
// variable set twice ends with its newer value on the display host.
#include "zakterm/thinsettings.h"

#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "kelmo/astring.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"

namespace {

struct Saved {
  int code;
  const char *name;  // the variable table's own text
  long value;
  bool has_text;     // raw values: the text (a cleared value has none)
  std::string text;  // raw values, or a screen request's data
};

std::vector<Saved> *s_saved = nullptr;

void save(int code, const char *name, long value, const char *text, size_t length) {
  if (!s_saved) s_saved = new (std::nothrow) std::vector<Saved>;
  if (!s_saved) return;
  Saved e{code, name, value, text != nullptr, text ? std::string(text, length) : std::string()};
  s_saved->push_back(std::move(e));
}

int send_setting(int code, const char *name, int kind, long number, const char *text) {
  Athin_set_busy(code, 0);
  Athinbuf b;
  bool ok = Athinbuf_create(&b) && Athinbuf_pack_sz(&b, name ? name : "");
  if (ok) {
    switch (kind) {
      case 0: ok = Athinbuf_pack_int16_t(&b, static_cast<int16_t>(number)); break;
      case 1: ok = Athinbuf_pack_int8_t(&b, static_cast<int8_t>(number)); break;
      case 2: ok = Athinbuf_pack_uint8_t(&b, static_cast<uint8_t>(number)); break;
      default: ok = Athinbuf_pack_sz(&b, text ? text : ""); break;
    }
  }
  ok = ok && Athin_queue_request(code, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), 0);
  Athinbuf_destroy(&b);
  Athin_clear_busy(code, 0);
  return ok;
}

void *change(int code, int kind, const char *name, AHandle value, long number) {
  const char *text = nullptr;
  size_t length = 0;
  if (kind == 3 && value) {
    text = AStringGet(value);
    length = text ? strlen(text) : 0;
  }
  if (!Athin_is_socket_ready()) {
    save(code, name, number, text, length);
    return nullptr;
  }
  send_setting(code, name, kind, number, text);
  if (code == TC_CFG_SHORT && name && strcmp(name, "TC_CHECK_ALIVE_INTERVAL") == 0)
    Athin_set_check_alive_interval(static_cast<int16_t>(number));
  return nullptr;
}

int16_t get16(const char *p) {
  return static_cast<int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

void replay(const Saved &e) {
  switch (e.code) {
    case TC_CFG_SHORT:
    case TC_CFG_BOOL:
    case TC_CFG_TINYINT:
    case TC_CFG_BYTE: {
      const int kind = e.code == TC_CFG_SHORT ? 0 : e.code == TC_CFG_BYTE ? 2 : 1;
      if (!send_setting(e.code, e.name, kind, e.value, nullptr)) break;
      if (e.code == TC_CFG_SHORT && e.name && strcmp(e.name, "TC_CHECK_ALIVE_INTERVAL") == 0)
        Athin_set_check_alive_interval(static_cast<int16_t>(e.value));
      break;
    }
    case TC_CFG_RAW:
      send_setting(e.code, e.name, 3, 0, e.has_text ? e.text.c_str() : nullptr);
      break;
    case TC_W_MAP_KEY:
      if (e.text.size() == 6 && Athinapp_w_map_keyFunc)
        reinterpret_cast<int (*)(int, int, int)>(Athinapp_w_map_keyFunc)(get16(e.text.data()), get16(e.text.data() + 2),
                                                                         get16(e.text.data() + 4));
      break;
    case TC_SET_PICN_FONT:
      if (Athinapp_set_picn_fontFunc)
        reinterpret_cast<void (*)(const char *)>(Athinapp_set_picn_fontFunc)(e.text.c_str());
      break;
    case TC_W_CLR_TBL:
      if (Athinapp_w_clr_tblFunc) reinterpret_cast<void (*)(void)>(Athinapp_w_clr_tblFunc)();
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" {

void *Athinapp_cfg_short(const char *name, AHandle value, long number, int) {
  return change(TC_CFG_SHORT, 0, name, value, number);
}
void *Athinapp_cfg_bool(const char *name, AHandle value, long number, int) {
  return change(TC_CFG_BOOL, 1, name, value, number);
}
void *Athinapp_cfg_tinyint(const char *name, AHandle value, long number, int) {
  return change(TC_CFG_TINYINT, 1, name, value, number);
}
void *Athinapp_cfg_byte(const char *name, AHandle value, long number, int) {
  return change(TC_CFG_BYTE, 2, name, value, number);
}
void *Athinapp_cfg_raw(const char *name, AHandle value, long number, int) {
  return change(TC_CFG_RAW, 3, name, value, number);
}

int Athin_save_screen_request(int code, const void *data, int32_t length) {
  if (code != TC_W_MAP_KEY && code != TC_SET_PICN_FONT && code != TC_W_CLR_TBL) return 0;
  if (length < 0 || (length > 0 && !data)) return 0;
  const size_t before = s_saved ? s_saved->size() : 0;
  save(code, nullptr, 0, data ? static_cast<const char *>(data) : "", static_cast<size_t>(length));
  return s_saved && s_saved->size() > before;
}

void Athin_send_saved_config_settings(void) {
  if (!s_saved) return;
  // Replaying may save again (no connection after all): take the list first.
  std::vector<Saved> *list = s_saved;
  s_saved = nullptr;
  for (const Saved &e : *list) replay(e);
  delete list;
}

int Athin_saved_settings_count(void) { return s_saved ? static_cast<int>(s_saved->size()) : 0; }

}  // extern "C"
