// The display host's objects: property and method calls with their
// parameter lists, references and releases, posted messages, the signal
// table's remote form, and what the display host sends about them (a fired
// signal, an object exception).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "ui/thin/internal/form.h"
#include "zakterm/operand.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thinscreen.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;

namespace {

// The largest message the display host accepts: a call that needs more
// is refused before anything goes out.
constexpr int64_t kLargestMessage = 262144;
constexpr int kSignalQuery = 4, kSignalRemote = 5;

// POSTMSG_LOG_MAXSIZE: the longest text the post-message trace shows.
int post_log_max() {
  const int32_t n = ACGetValueLong("POSTMSG_LOG_MAXSIZE", 0);
  return n > 0 ? n : 1024;
}

void post_trace(int line, const char *what, const char *text, int32_t length) {
  const int max = post_log_max();
  const bool cut = length > max;
  ATrace(0, 10, "[%-16.16s:%3d] %s = %.*s%s", "Athinapp_post_message", line, what, cut ? max : static_cast<int>(length),
         text, cut ? "...truncated log" : "");
}

// A request without the busy bracket (the signal table's form runs inside
// other forms' waits).
int queue_only(int code, const Pack &p) {
  return p.ok() && Athin_queue_request(code, 0, p.data(), p.length(), 0) ? 1 : 0;
}

bool pack_bytes(Athinbuf *b, const void *data, int64_t n) {
  if (n < 0 || !Athinbuf_size_check(b, n)) return false;
  if (n) memcpy(b->pCur, data, static_cast<size_t>(n));
  b->pCur += n;
  return true;
}

const char *signal_name(int s) { return Athin_name(s, Athin_signal_names, Athin_signal_names_count); }
const char *action_name(int a) { return Athin_name(a, Athin_signal_action_names, Athin_signal_action_names_count); }

}  // namespace

extern "C" {

int Athinapp_SetOrGetProp(int object, int flags, int member, int count, const void *params, const void *extended,
                          uint32_t value1, uint32_t value2, void *answer, const char *name, int name_length) {
  if (count < 0 || (count > 0 && !params)) return 0;
  PARAM_INFO *param = static_cast<PARAM_INFO *>(const_cast<void *>(params));
  PARAM_INFO_EX *ex = static_cast<PARAM_INFO_EX *>(const_cast<void *>(extended));
  // The sizes in 64 bits: a list whose data passes the largest message is
  // refused whole.
  int64_t size = 24 + 40 * static_cast<int64_t>(count);
  for (int i = 0; i < count; ++i) size += param[i].size > 0 ? param[i].size : 0;
  if (size > kLargestMessage) return 0;
  const int64_t reply_limit = size + 65679;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  bool ok = Athinbuf_pack_int32_t(&b, object) && Athinbuf_pack_int32_t(&b, flags);
  unsigned char cnv[24];
  if (ok && flags != 0 && Athin_take_cnvinfo(cnv)) {
    int16_t first = 0;
    memcpy(&first, cnv, sizeof first);
    ok = Athinbuf_pack_int8_t(&b, 1) && Athinbuf_pack_int16_t(&b, first);
  } else if (ok) {
    ok = Athinbuf_pack_int8_t(&b, 0);
  }
  ok = ok && Athinbuf_pack_int32_t(&b, member) && Athinbuf_pack_int32_t(&b, count);
  const PARAM_INFO_EX none{};
  for (int i = 0; i < count && ok; ++i)
    ok = Athinbuf_pack_PARAM_INFO(&b, &param[i], 0) && Athinbuf_pack_PARAM_INFO_EX(&b, ex ? &ex[i] : &none);
  ok = ok && Athinbuf_pack_uint32_t(&b, value1) && Athinbuf_pack_uint32_t(&b, value2) && Athinbuf_pack_int8_t(&b, 0);
  if (ok && (flags & 0x80) && name && name_length > 0) ok = pack_bytes(&b, name, name_length);
  if (!ok || !Athin_set_busy(TC_SETORGETPROP, 0)) {
    Athinbuf_destroy(&b);
    return 0;
  }
  int32_t result = 0;
  if (Athin_queue_request(TC_SETORGETPROP, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), 1)) {
    Athinbuf_destroy(&b);
    unsigned char *reply = static_cast<unsigned char *>(malloc(static_cast<size_t>(reply_limit)));
    const int r = reply ? Athin_wait_large_response(TC_SETORGETPROP, 0, reply, 0, static_cast<int32_t>(reply_limit), nullptr, nullptr) : 0;
    if (r < 0) {
      free(reply);
      Athin_clear_busy(TC_SETORGETPROP, 0);
      Athinapp_quit();
      return 0;
    }
    if (r > 0) {
      Athin_note_activity();
      Unpack u(reply, Athin_last_response_length());
      if (u.i32(&result) && result != 0) {
        // Parameters back into the caller's records, each bounded by its own.
        bool back = true;
        for (int i = 0; i < count && back; ++i) {
          back = Athin_unpack_PARAM_INFO(&u.position(), u.end(), &param[i], nullptr) &&
                 (ex ? Athin_unpack_PARAM_INFO_EX(&u.position(), u.end(), &ex[i]) != 0 : true);
          if (!ex && back) {
            PARAM_INFO_EX skip;
            back = Athin_unpack_PARAM_INFO_EX(&u.position(), u.end(), &skip) != 0;
          }
        }
        OperandRecord scratch;
        if (back && u.position() < u.end())
          Athin_unpack_OPTR(&u.position(), u.end(), answer ? static_cast<OperandRecord *>(answer) : &scratch);
        uint8_t output = 0;
        u.u8(&output);  // the output byte: this form of the call has no place for it
      }
    }
    free(reply);
  } else {
    Athinbuf_destroy(&b);
  }
  Athin_clear_busy(TC_SETORGETPROP, 0);
  return result;
}

static int object_request(int code, uint32_t object) {
  Pack p;
  p.u32(object);
  return thin::request(code, 0, p, false);
}

int Athinapp_ObjectAddRef(uint32_t object) { return object_request(TC_OBJECT_ADDREF, object); }
int Athinapp_ObjectRelease(uint32_t object) { return object_request(TC_OBJECT_RELEASE, object); }
int Athinapp_FinalObjectRelease(uint32_t object) { return object_request(TC_FINAL_OBJECT_RELEASE, object); }

int Athinapp_post_message(const char *text, int length, char *response, int size) {
  if (!text || length < 0 || length > kLargestMessage) return -1;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return -1;
  if (!pack_bytes(&b, text, length) || !Athin_set_busy(TC_POST_MSG, 0)) {
    Athinbuf_destroy(&b);
    return -1;
  }
  ATrace(0, 10, "[%-16.16s:%3d] request_size = %d", "Athinapp_post_message", __LINE__, length);
  post_trace(__LINE__, "request", text, length);
  int rval = 0;
  if (Athin_queue_request(TC_POST_MSG, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), 1)) {
    Athinbuf_destroy(&b);
    const int32_t limit = static_cast<int32_t>(kLargestMessage) + 4;
    unsigned char *reply = static_cast<unsigned char *>(malloc(static_cast<size_t>(limit)));
    const int r = reply ? Athin_wait_large_response(TC_POST_MSG, 0, reply, 0, limit, nullptr, nullptr) : 0;
    if (r < 0) {
      free(reply);
      Athin_clear_busy(TC_POST_MSG, 0);
      Athinapp_quit();
      return 0;
    }
    if (r > 0) {
      Athin_note_activity();
      Unpack u(reply, Athin_last_response_length());
      int32_t n = 0;
      if (!u.i32(&n) || n == -1 || n < 0 || n > size || u.end() - u.position() < n || (n > 0 && !response)) {
        rval = -1;
      } else {
        memcpy(response, u.position(), static_cast<size_t>(n));
        if (n < size) response[n] = '\0';
        ATrace(0, 10, "[%-16.16s:%3d] response_size = %d", "Athinapp_post_message", __LINE__, n);
        post_trace(__LINE__, "response", response, n);
      }
    }
    free(reply);
  } else {
    // Not sent (no display host): a failure, not an empty answer.
    Athinbuf_destroy(&b);
    rval = -1;
  }
  Athin_clear_busy(TC_POST_MSG, 0);
  ATrace(0, 10, "[%-16.16s:%3d] rval = %d", "Athinapp_post_message", __LINE__, rval);
  return rval;
}

// The signal table's remote form: an action that is a procedure, or the
// query, goes as WSIG_REMOTEFUNC (the display host reports the signal and
// this side calls the procedure).
void *Athinapp_w_signal(int index, void *handler) {
  const uintptr_t word = reinterpret_cast<uintptr_t>(handler);
  const int action = word > 3 ? kSignalRemote : static_cast<int>(word);
  if (g_nTraceLevel & 32) {
    char line[128];
    snprintf(line, sizeof line, ">>signal = %s, action = %s", signal_name(index), action_name(action));
    Athin_trace(line, 32);
  }
  Pack p;
  p.i8(index).i8(action);
  queue_only(TC_W_SIGNAL, p);
  return nullptr;
}

void Athinapp_fire_signal(const unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  int8_t signal = 0;
  if (!u.i8(&signal)) return;
  if (g_nTraceLevel & 32) {
    char line[64];
    snprintf(line, sizeof line, ">>signal = %s", signal_name(signal));
    Athin_trace(line, 32);
  }
  const uintptr_t action = reinterpret_cast<uintptr_t>(w_signal(signal, W_SIGNAL_PEEK));
  // 0 the default, 1 ignored, 2 and 3 acknowledgements, 4 and 5 the table's
  // own words: none of them is a procedure.
  if (action <= static_cast<uintptr_t>(kSignalRemote)) return;
  reinterpret_cast<void (*)(int)>(action)(signal);
}

void Athinapp_set_obj_exception(const unsigned char *payload, int32_t length) {
  // The texts are translated in place: a copy of the message is read.
  unsigned char *copy = static_cast<unsigned char *>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!copy) return;
  if (length > 0) memcpy(copy, payload, static_cast<size_t>(length));
  Unpack u(copy, length);
  int32_t code = 0;
  const char *source = nullptr, *description = nullptr, *help = nullptr;
  uint32_t a = 0, b = 0;
  int16_t s = 0;
  UI_PROC proc = *Aui_w_set_obj_exception();
  if (u.i32(&code) && u.sz(&source) && u.sz(&description) && u.sz(&help) && u.u32(&a) && u.u32(&b) && u.i16(&s) &&
      proc) {
    using F = void (*)(uint32_t, const char *, const char *, const char *, void *, int64_t, int16_t);
    reinterpret_cast<F>(proc)(static_cast<uint32_t>(code), source, description, help,
                              reinterpret_cast<void *>(static_cast<uintptr_t>(a)), static_cast<int64_t>(b), s);
  }
  free(copy);
}

}  // extern "C"
