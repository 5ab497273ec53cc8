// The remote ACCEPT: the display host runs the field entry; this side
// describes the field, waits for the display host's termination report and
// keeps the termination, key and keyboard-buffer state between the calls.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "ui/internal/context.h"
#include "ui/thin/internal/form.h"
#include "zakterm/accept.h"
#include "zakterm/mouse.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thinsettings.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

constexpr int kTerminationEvent = -102;

// The destination of the ACCEPT in progress and its room (text and zero).
char *s_destination = nullptr;
int32_t s_destinationRoom = 0;
unsigned char s_terminateMethod = 0;
bool s_savedFlag = false;
int32_t s_savedCode = 0;
unsigned char s_savedTerminationFlag = 0;
// The control's last value of a kind-2 termination, when the record has
// no buffer of its own.
char s_lastValue[256];

// Keyboard-buffer recording.
char *s_keybufOutput = nullptr;
int32_t s_keybufOutputSize = 0;
std::string s_keybufFile;
bool s_keybufAppend = false;
int32_t s_keybufFileOffset = 0;

bool ecn2302() { return ACGetValueBool("ECN_2302", 0) != 0; }

// The room of a field ACCEPT's data area: its width, at most the longest
// text an ACCEPT hands back, and the zero.
int32_t room_for(int size) {
  const int n = size > 0 && size < W_ACCEPT_TEXT_MAX ? size : W_ACCEPT_TEXT_MAX;
  return n + 1;
}

void copy_bounded(char *to, int32_t room, const char *text) {
  if (!to || room < 1) return;
  const size_t n = text ? strnlen(text, static_cast<size_t>(room - 1)) : 0;
  if (n) memcpy(to, text, n);
  to[n] = '\0';
}

void store_result(WINPUT_RESULT *result) {
  if (result) result->code = thin::termination_code;
}

// Opens the server-side keystroke file, never through a symbolic link.
int open_keyfile(const char *name, bool truncate) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  return open(name, flags, 0644);
}

}  // namespace

namespace thin {

bool take_mouse(Unpack &u, int, int) {
  uint8_t b[3] = {};
  int32_t v[4] = {};
  for (uint8_t &x : b)
    if (!u.u8(&x)) return false;
  for (int32_t &x : v)
    if (!u.c32(&x)) return false;
  W_MOUSE m{};
  m.line = static_cast<int16_t>(v[0] / 100);
  m.column = static_cast<int16_t>(v[1] / 100);
  m.left = b[0];
  m.middle = b[1];
  m.right = b[2];
  m.line_hundredths = v[0];
  m.column_hundredths = v[1];
  m.line_units = v[2];
  m.column_units = v[3];
  w_mouse(21, &m);
  if (g_nTraceLevel & 2) {
    char line[96];
    snprintf(line, sizeof line, ">>mouse y = %d, x = %d. buttons = (%d, %d)", m.line, m.column, b[0], b[2]);
    Athin_trace(line, 2);
  }
  return true;
}

bool unpack_termination(Unpack &u) {
  WTERMINATE *t = Aui_Wterminate();
  t->control = 0;
  int8_t kind = 0;
  if (!u.i8(&kind)) return false;
  if (kind == 1) {
    const char *text = nullptr;
    if (!u.sz(&text)) return false;
    // The entry buffer is the ACCEPT's data area: the text is cut to it.
    WCONTEXT *c = *Aui_WpContext();
    if (text && c && c->field.data) {
      const int32_t room = c->field.data == s_destination ? s_destinationRoom : W_ACCEPT_TEXT_MAX + 1;
      copy_bounded(c->field.data, room, text);
    }
  } else if (kind == 2) {
    if (!t->text) {
      t->text = s_lastValue;
      t->length = sizeof s_lastValue;
    }
    uint32_t control = 0;
    int8_t flag = 0;
    int32_t value = 0;
    if (!u.u32(&control) || !u.i8(&flag) || !u.i32(&value)) return false;
    t->control = control;
    t->kept = static_cast<unsigned char>(flag);
    t->value = value;
    int32_t got = 0;
    const int32_t room = t->length > 0 && t->length <= 256 ? t->length : 256;
    if (!u.text_into(t->text, room - 1, &got)) return false;
    t->text[got >= 0 && got < room ? got : room - 1] = '\0';
  }
  return true;
}

}  // namespace thin

extern "C" {

int Athinapp_w_begin_accept(char *data, int row, int column, int size, int flags, int video,
                            int exit_attribute, int exit_video) {
  thin::send_num_chars();
  if (data && !(flags & 0x80) && !(flags & 0x800) && !ACGetValueBool("AUTO_PROMPT", 0)) data[0] = '\0';
  WCONTEXT *c = *Aui_WpContext();
  s_destination = data;
  s_destinationRoom = room_for(size);
  if (c) c->field.data = data;
  if (size == 0 && (flags & 0x100)) {
    *Aui_w_out_cursor() = 0;
    return 0;
  }
  Pack p;
  p.sz(data).i32(row).i32(column).i32(size).i32(flags).i32(video).i32(exit_attribute).i32(exit_video);
  p.i8(*Aui_w_entry_err() ? 1 : 0).i8(*Aui_w_exc_okay()).i8(*Aui_w_dec_digits()).i16(*Aui_w_in_cursor());
  p.i32(*Aui_w_timeout());
  if (c) c->accept_state = 1;
  static unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!request(TC_W_BEGIN_ACCEPT, 0, p, true, reply, 0, sizeof reply, &got)) return 0;
  Unpack u(reply, got);
  int32_t result = 0;
  const char *text = nullptr;
  int16_t cursor = 0;
  if (!u.i32(&result)) return 0;
  if (result) thin::process_input_pending = false;
  if (u.sz(&text) && text && data) copy_bounded(data, s_destinationRoom, text);
  if (u.i16(&cursor)) *Aui_w_out_cursor() = cursor;
  return result;
}

void Athinapp_termination_status(const unsigned char *payload, int32_t length) {
  thin::process_input_pending = true;
  thin::termination_saved = false;
  thin::key_avail = 0;
  thin::want_key_avail = false;
  Unpack u(payload, length);
  int32_t code = 0;
  int8_t flag = 0, exception = 0, termination = 0, input_error = 0, entered = 0, method = 0;
  int16_t travel = 0, out_cursor = 0, r = 0, c = 0;
  if (!u.i32(&code) || !u.i8(&flag) || !u.i16(&travel) || !u.i8(&exception) || !u.i8(&termination) ||
      !u.i8(&input_error) || !u.i8(&entered) || !u.i16(&out_cursor) || !u.i16(&r) || !u.i16(&c) ||
      !u.i8(&method))
    return;
  thin::termination_code = code;
  thin::termination_flag = flag ? 1 : 0;
  *Aui_w_travel_key() = travel;
  *Aui_w_exception() = static_cast<unsigned char>(exception);
  *Aui_w_termination() = static_cast<unsigned char>(termination);
  *Aui_w_input_error() = static_cast<unsigned char>(input_error);
  *Aui_w_data_entered() = static_cast<unsigned char>(entered);
  *Aui_w_out_cursor() = out_cursor;
  Athinapp_wb_goto(r, c);
  s_terminateMethod = method ? 1 : 0;
  if (g_nTraceLevel > 0 && (g_nTraceLevel & 2)) {
    char line[48];
    snprintf(line, sizeof line, ">>Code = %d", code);
    Athin_trace(line, 2);
  }
  thin::take_mouse(u, r, c);
  thin::unpack_termination(u);
  thin::termination_saved = true;
}

int Athinapp_w_process_input(int wait, WINPUT_RESULT *result, int timeout) {
  if (thin::termination_saved && ecn2302()) {
    store_result(result);
    thin::termination_saved = false;
    return 0;
  }
  if (thin::process_input_pending) {
    Athin_queue_request(TC_W_PROCESS_INPUT, 0, nullptr, 0, 0);
    Athin_flush();
    thin::process_input_pending = false;
  }
  int handled = Athin_check_one_socket_request(0, 0, 0);
  if (handled == 9 || handled < 0) {
    Athinapp_quit();
    return 0;
  }
  if (!athinapp_check_idle()) {
    int32_t t = 0;
    if (Athin_take_saved_termination(&t)) thin::termination_code = t;
    store_result(result);
    return 0;
  }
  if (handled == 0) {
    int r = 0;
    const int interval = Athin_get_check_alive_interval();
    if (wait && timeout > 0) {
      if (Athin_timeout(timeout)) return 1;
      r = Athin_check_one_socket_request(1, 0, 0);
    } else if (wait && timeout < 0 && interval > 0) {
      for (;;) {
        if (Athin_timeout(interval * 50)) {
          if (!athinapp_check_idle()) {
            int32_t t = 0;
            if (Athin_take_saved_termination(&t)) thin::termination_code = t;
            store_result(result);
            return 0;
          }
          r = 1;  // nothing arrived: go on
          break;
        }
        r = Athin_check_one_socket_request(1, 0, 0);
        if (r != TC_PING) break;
      }
    } else {
      r = Athin_check_one_socket_request(wait && timeout < 0, 0, 0);
    }
    if (r == 9 || r < 0) {
      Athinapp_quit();
      return 0;
    }
  }
  if (!thin::termination_saved) return 1;
  store_result(result);
  thin::termination_saved = false;
  return 0;
}

int Athinapp_w_key_avail(void) {
  if (!thin::want_key_avail) {
    Athin_queue_request(TC_WANT_KEY_AVAIL, 0, nullptr, 0, 0);
    thin::want_key_avail = true;
  }
  if (Athin_process_all_socket_requests() < 0) {
    Athinapp_quit();
    return 0;
  }
  return thin::key_avail;
}

void Athinapp_key_avail(void) { thin::key_avail = 1; }

int Athinapp_w_input_avail(int) {
  if (thin::termination_saved && ecn2302()) return 1;
  const int pending = Athin_input_pending();
  if (pending < 0) {
    Athinapp_quit();
    return 0;
  }
  if (pending > 0) return 1;
  if (Athin_idle_fired()) return 1;
  if (athinapp_check_idle()) return 0;
  int32_t t = 0;
  if (Athin_take_saved_termination(&t)) {
    thin::termination_code = t;
    thin::termination_saved = true;
  }
  return 1;
}

int Athinapp_w_keybuf(int operation, const char *text, int length) {
  Pack p;
  switch (operation) {
    case 1: case 2: case 15:
      p.bytes(text, text && length > 0 ? length : 0);
      if (!request(TC_W_KEYBUF, operation, p, false)) return 0;
      thin::process_input_pending = true;
      return 1;
    case 3:
      return request(TC_W_KEYBUF, operation, p, false) ? 1 : 0;
    case 4:
      s_keybufOutput = const_cast<char *>(text);
      s_keybufOutputSize = text && length > 0 ? length : 0;
      p.i32(length);
      return request(TC_W_KEYBUF, operation, p, false) ? 1 : 0;
    case 5: {
      static unsigned char reply[thin::kFixed];
      int32_t got = 0;
      const bool ok = request(TC_W_KEYBUF, operation, p, true, reply, 0, sizeof reply, &got) != 0;
      std::string file;
      file.swap(s_keybufFile);
      const bool append = s_keybufAppend;
      char *output = s_keybufOutput;
      const int32_t room = s_keybufOutputSize;
      s_keybufOutput = nullptr;
      s_keybufOutputSize = 0;
      if (!ok) return 0;
      Unpack u(reply, got);
      int32_t n = 0;
      if (!u.i32(&n)) return 0;
      // The count is the display host's word: never more than it sent.
      const int32_t sent = got - 4;
      if (n < 0) n = 0;
      if (n > sent) n = sent;
      const unsigned char *keys = reply + 4;
      if (output && room > 0) memcpy(output, keys, static_cast<size_t>(n < room ? n : room));
      if (!file.empty() && n > 0) {
        const int fd = open_keyfile(file.c_str(), !append);
        if (fd >= 0) {
          const ssize_t w = write(fd, keys, static_cast<size_t>(n));
          (void)w;
          close(fd);
        }
      }
      return n;
    }
    case 6: case 9: {
      if (operation == 9) {
        p.sz(text);
        thin::process_input_pending = true;
      }
      unsigned char reply[4];
      if (!request(TC_W_KEYBUF, operation, p, true, reply, 4, 4)) return 0;
      Unpack u(reply, 4);
      int32_t v = 0;
      return u.i32(&v) ? v : 0;
    }
    case 7: case 8: {
      s_keybufFile.clear();
      s_keybufFileOffset = 0;
      if (!text) return 0;
      const int fd = open_keyfile(text, false);
      if (fd < 0) return 0;
      struct stat st{};
      if (operation == 8 && fstat(fd, &st) == 0) s_keybufFileOffset = static_cast<int32_t>(st.st_size);
      close(fd);
      s_keybufFile = text;
      s_keybufAppend = operation == 8;
      p.sz(text);
      return request(TC_W_KEYBUF, operation, p, false) ? 1 : 0;
    }
    case 10: case 11: case 12: case 13:
      p.i32(length);
      return request(TC_W_KEYBUF, operation, p, false) ? 1 : 0;
    case 14: {
      p.i32(length);
      static unsigned char reply[thin::kFixed];
      int32_t got = 0;
      if (!request(TC_W_KEYBUF, operation, p, true, reply, 0, sizeof reply, &got)) return 0;
      char *out = const_cast<char *>(text);
      if (!out || length < 1) return 0;
      // The text always ends inside the caller's size.
      int32_t at = 0;
      for (int32_t i = 0; i < got; ++i) {
        const unsigned char k = reply[i];
        if (k == 255) break;
        if (k == 13) {
          out[at] = '\0';
          return 1;
        }
        if (at + 1 >= length) break;
        out[at++] = static_cast<char>(k);
      }
      out[at] = '\0';
      return 0;
    }
    default:
      return 1;
  }
}

int Athinapp_w_travel_ok(int setting) {
  Pack p;
  p.i32(setting);
  return request(TC_W_TRAVEL_OK, 0, p, false);
}

int Athinapp_terminate(void) {
  const int r = Athin_queue_request(TC_TERMINATE, s_terminateMethod, nullptr, 0, 0);
  s_terminateMethod = 0;
  return r;
}

int Athinapp_w_map_key(int key, int action, int exception) {
  Pack p;
  p.i16(key).i16(action).i16(exception);
  if (!Athin_is_socket_ready()) return Athin_save_screen_request(TC_W_MAP_KEY, p.data(), p.length());
  return request(TC_W_MAP_KEY, 0, p, false);
}

int Athinapp_w_map_exc(int exception, int action) {
  Pack p;
  p.i32(exception).i32(action);
  return request(TC_W_MAP_EXC, 0, p, false);
}

int Athinapp_w_map_stack(int push) {
  Pack p;
  p.i8(push);
  return request(TC_W_MAP_STACK, 0, p, false);
}

int Athinapp_w_context(int operation, int handle, void *parameter) {
  const int32_t argument = parameter ? *static_cast<const int32_t *>(parameter) : 0;
  Pack p;
  p.u32(static_cast<uint32_t>(handle));
  switch (operation) {
    case 100: case 105: case 107:
      p.i32(argument);
      break;
    case 101: case 102:
      break;
    case 109:
      p.i8(parameter ? *static_cast<const char *>(parameter) : 0);
      break;
    default:
      return 0;
  }
  return request(TC_W_CONTEXT, operation, p, false);
}

int Athinapp_clear_termination(void) {
  if (thin::termination_saved && ecn2302()) thin::termination_saved = false;
  return 1;
}

int Athinapp_save_termination(int flag) {
  if (flag) {
    s_savedFlag = thin::termination_saved;
    s_savedCode = thin::termination_code;
    s_savedTerminationFlag = thin::termination_flag;
    thin::termination_saved = false;
    return 0;
  }
  thin::termination_saved = s_savedFlag;
  thin::termination_code = s_savedCode;
  thin::termination_flag = s_savedTerminationFlag;
  return s_savedFlag ? 1 : 0;
}

void Athinapp_entry_err(int responseId, const unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  int32_t code = 0;
  u.i32(&code);
  int32_t answer = 0;
  if (const UI_ENTRY_ERR_FUNC f = *Aui_w_entry_err()) {
    answer = f(code);
  } else {
    fputs("!!! Athinapp_entry_err() - w_entry_err is NULL - entry error processing is aborted!\n", stderr);
  }
  Pack p;
  p.i32(answer);
  Athin_queue_response(TC_ENTRY_ERR, 0, responseId, p.data(), p.length());
}

}  // extern "C"

namespace thin {

void forget_accept() {
  s_destination = nullptr;
  s_destinationRoom = 0;
  s_terminateMethod = 0;
  s_keybufOutput = nullptr;
  s_keybufOutputSize = 0;
  s_keybufFile.clear();
  s_keybufFileOffset = 0;
}

}  // namespace thin
