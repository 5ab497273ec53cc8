// The remote forms of the screen manager's start: TC_W_INIT with the
// standard fonts, the terminal description (asked once) and the flush.
#include <string.h>

#include "zakterm/font.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"
#include "zakterm/uivars.h"

namespace {

WTERMINAL s_terminalInfo{};

int16_t get16(const unsigned char *p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

}  // namespace

extern "C" {

int Athinapp_w_init(const char *) {
  *Aui_wb_height() = 25;
  *Aui_wb_width() = 80;
  *Aui_wb_dflt_low() = 1;
  *Aui_wb_back_inten() = 1;
  *Aui_wb_mono_inten() = 0;
  *Aui_wb_eof_ch() = 26;
  *Aui_wb_lead_cookies() = 0;
  *Aui_wb_safe_corner() = 1;
  *Aui_wb_has_cookies() = 0;
  *Aui_wb_host_menus() = 1;
  *Aui_wb_default_label_offset() = 20;
  int64_t *special = Aui_wb_special();
  for (int i = 0; i < 13; ++i) special[i] = i + 1;
  if (!Athin_set_busy(TC_W_INIT, 0)) return 0;
  unsigned char data[24];
  unsigned char *p = data;
  for (int i = 0; i < 6; ++i) {
    WFONT_INDEX index = {i};
    Athin_pack_uint32_t(&p, data + sizeof data, static_cast<uint32_t>(w_font(FONT_GET_STANDARD, 0, &index)));
  }
  int result = 0;
  if (Athin_queue_request(TC_W_INIT, 0, data, static_cast<int32_t>(p - data), 1)) {
    const int r = Athin_wait_response(TC_W_INIT, 0, nullptr, 0);
    if (r < 0) {
      Athin_clear_busy(TC_W_INIT, 0);
      Athinapp_quit();
      return 0;
    }
    if (r > 0) Athin_note_activity();
    result = r > 0;
  }
  Athin_clear_busy(TC_W_INIT, 0);
  return result;
}

int Athinapp_w_terminal(WTERMINAL *info) {
  if (!info) return 0;
  if (s_terminalInfo.name) {
    s_terminalInfo.rows = *Aui_wb_height();
    s_terminalInfo.columns = *Aui_wb_width();
    *info = s_terminalInfo;
    return 1;
  }
  if (!Athin_set_busy(TC_W_TERMINAL, 0)) return 0;
  // int8 colour, int16 rows and columns, four int16 sizes.
  unsigned char reply[13];
  int r = 0;
  if (Athin_queue_request(TC_W_TERMINAL, 0, nullptr, 0, 1)) {
    r = Athin_wait_response(TC_W_TERMINAL, 0, reply, sizeof reply);
    if (r < 0) {
      Athin_clear_busy(TC_W_TERMINAL, 0);
      Athinapp_quit();
      return 0;
    }
  }
  if (r > 0) {
    Athin_note_activity();
    WTERMINAL t{};
    t.name = g_JavaClient ? "ZakXUI" : "Windows";
    t.reverse = 1;
    t.blink = 0;
    t.reserved1 = 0;
    t.underline = 1;
    t.intensities = 1;
    t.graphics = 1;
    t.wide = 1;
    t.printer = 0;
    t.reserved2 = 0;
    t.colour = reply[0];
    t.rows = get16(reply + 1);
    t.columns = get16(reply + 3);
    t.cookies = 0;
    t.graphical = 1;
    t.physical_rows = get16(reply + 5);
    t.physical_columns = get16(reply + 7);
    t.physical_rows2 = get16(reply + 9);
    t.physical_columns2 = get16(reply + 11);
    t.thin_client = 1;
    *info = t;
    s_terminalInfo = t;
  }
  Athin_clear_busy(TC_W_TERMINAL, 0);
  return r > 0;
}

void Athin_forget_terminal(void) { s_terminalInfo = WTERMINAL{}; }

void Athinapp_w_flush(int mode) {
  if (Athin_idle_fired()) return;
  if (mode < 0) {
    unsigned char data[4];
    unsigned char *p = data;
    Athin_pack_int32_t(&p, data + sizeof data, mode & 0x7FFFFFFF);
    Athin_queue_request(TC_W_FLUSH, 0, data, 4, 0);
  }
  Athin_flush();
}

}  // extern "C"
