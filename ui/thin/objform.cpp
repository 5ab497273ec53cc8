// The display host's objects: property and method calls with their
// parameter lists, references and releases, posted messages, the signal
// table's remote form, and what the display host sends about them (a fired
// signal, an object exception).
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "cobexec/libcall.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/internal/form.h"
#include "zakterm/operand.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinctl.h"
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

// Library-call arguments as the parameter records the display host reads:
// address, size, type, the digits and scale bytes, the passing mode.
std::vector<PARAM_INFO> as_params(const ArgumentDescriptor *a, int n) {
  std::vector<PARAM_INFO> out(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    PARAM_INFO &p = out[static_cast<size_t>(i)];
    p.addr = a[i].a_address;
    p.size = a[i].a_address && a[i].a_size > 0 ? a[i].a_size : 0;
    p.type = static_cast<int16_t>(a[i].a_type);
    p.flags1 = a[i].a_digits;
    p.flags2 = static_cast<unsigned char>(a[i].a_scale);
    p.extra = static_cast<int16_t>(a[i].a_passing & 0xFFFF);
  }
  return out;
}

// What n records take on the wire, in 64 bits.
int64_t params_size(const PARAM_INFO *p, int n) {
  int64_t size = 0;
  for (int i = 0; i < n; ++i) size += 14 + (p[i].size > 0 ? p[i].size : 0);
  return size;
}

// One request with a reply of any length up to limit bytes: 1 with the
// reply in *reply, 0 when none came (or nothing could be sent), -1 when
// the connection was lost (the run has been told to quit).
int exchange(int code, int method, Athinbuf *b, int64_t limit, std::vector<unsigned char> *reply) {
  if (!Athin_set_busy(code, method)) return 0;
  int result = 0;
  if (Athin_queue_request(code, method, b->pStart, static_cast<int32_t>(b->pCur - b->pStart), 1)) {
    std::vector<unsigned char> buffer(static_cast<size_t>(limit));
    const int r = Athin_wait_large_response(code, method, buffer.data(), 0, static_cast<int32_t>(limit), nullptr, nullptr);
    if (r < 0) {
      Athin_clear_busy(code, method);
      Athinapp_quit();
      return -1;
    }
    if (r > 0) {
      Athin_note_activity();
      const int32_t n = Athin_last_response_length();
      reply->assign(buffer.begin(), buffer.begin() + (n > 0 && n <= limit ? n : 0));
      result = 1;
    }
  }
  Athin_clear_busy(code, method);
  return result;
}

// Values coming back into the caller's records, each bounded by its own
// record; a record without an address gets nothing (no memory is made
// that nobody owns). False at the first that does not fit.
bool params_back(Unpack &u, PARAM_INFO *p, int n) {
  for (int i = 0; i < n; ++i) {
    PARAM_INFO into = p[i];
    if (!into.addr) {
      // Read past it: a scratch record of the payload's own size.
      into.size = 0;
      if (!Athin_unpack_PARAM_INFO(&u.position(), u.end(), &into, nullptr)) return false;
      if (into.addr) Afree(into.addr, __FILE__, __LINE__, nullptr);
      continue;
    }
    if (!Athin_unpack_PARAM_INFO(&u.position(), u.end(), &into, nullptr)) return false;
  }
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

int Athinapp_SetOrGetEventData(int argc, void *args, int get) {
  if (argc < 0 || (argc > 0 && !args)) return 0;
  std::vector<PARAM_INFO> p = as_params(static_cast<const ArgumentDescriptor *>(args), argc);
  const int64_t size = 5 + params_size(p.data(), argc);
  if (size > kLargestMessage) return 0;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return -1;
  bool ok = Athinbuf_pack_int32_t(&b, argc);
  for (int i = 0; i < argc && ok; ++i) ok = Athinbuf_pack_PARAM_INFO(&b, &p[static_cast<size_t>(i)], 0);
  ok = ok && Athinbuf_pack_int8_t(&b, get ? 1 : 0);
  std::vector<unsigned char> reply;
  const int r = ok ? exchange(TC_SETORGETEVENTDATA, 0, &b, 4 + size, &reply) : 0;
  Athinbuf_destroy(&b);
  if (r <= 0) return ok ? 0 : -1;
  Unpack u(reply.data(), static_cast<int32_t>(reply.size()));
  int32_t result = 0;
  if (!u.i32(&result)) return 0;
  if (result == 0 && get) params_back(u, p.data(), argc);
  return result;
}

int Athinapp_SetOrGetEventParam(void *args, int get) {
  if (!args) return 0;
  std::vector<PARAM_INFO> p = as_params(static_cast<const ArgumentDescriptor *>(args), 3);
  const int64_t size = 1 + params_size(p.data(), 3);
  if (size > kLargestMessage) return 0;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) ok = Athinbuf_pack_PARAM_INFO(&b, &p[static_cast<size_t>(i)], 0);
  ok = ok && Athinbuf_pack_int8_t(&b, get ? 1 : 0);
  std::vector<unsigned char> reply;
  const int r = ok ? exchange(TC_SETORGETEVENTPARAM, 0, &b, 4 + size, &reply) : 0;
  Athinbuf_destroy(&b);
  if (r <= 0) return 0;
  Unpack u(reply.data(), static_cast<int32_t>(reply.size()));
  int32_t result = 0;
  if (!u.i32(&result)) return 0;
  if (result == 0 && get) params_back(u, &p[2], 1);
  return result;
}

int Athinapp_variant(int operation, void *args) {
  // The Java client has no variants.
  if (g_JavaClient) return 0;
  const bool with_values = operation >= 1 && operation <= 3;
  if (with_values && !args) return 0;
  std::vector<PARAM_INFO> p =
      with_values ? as_params(static_cast<const ArgumentDescriptor *>(args), 2) : std::vector<PARAM_INFO>();
  const int64_t size = with_values ? 2 + params_size(p.data(), 2) : 0;
  if (size > kLargestMessage) return 0;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  bool ok = true;
  if (with_values) {
    ok = Athinbuf_pack_int16_t(&b, 0);
    for (int i = 0; i < 2 && ok; ++i) ok = Athinbuf_pack_PARAM_INFO(&b, &p[static_cast<size_t>(i)], 0);
  }
  std::vector<unsigned char> reply;
  const int r = ok ? exchange(TC_VARIANT, operation & 0xFF, &b, 4 + size, &reply) : 0;
  Athinbuf_destroy(&b);
  if (r <= 0) return 0;
  Unpack u(reply.data(), static_cast<int32_t>(reply.size()));
  int32_t result = 0;
  if (!u.i32(&result)) return 0;
  if (operation == 3) params_back(u, p.data(), 2);
  return result;
}

int Athinapp_winhelp(const char *file, int64_t command, int kind, int64_t value, const void *data) {
  Pack p;
  p.sz(file).i32(command).i32(kind);
  if (kind == 0) p.i32(value);
  else if (kind == 1 || kind == 2) p.sz(static_cast<const char *>(data));
  if (!p.ok() || !Athin_set_busy(TC_WINHELP, 0)) return 0;
  // An answer is asked for, but nothing waits for it: the queue drops it
  // when it comes.
  const int r = Athin_queue_request(TC_WINHELP, 0, p.data(), p.length(), 1);
  if (r) Athin_forget_response(Athin_last_response_id());
  Athin_clear_busy(TC_WINHELP, 0);
  return r;
}

int Athinapp_c_resource_load(const char *name, int32_t *handle) {
  if (handle) *handle = 0;
  if (!name) return 0;
  char library[PATH_MAX] = "";
  int32_t time = 0, size = 0;
  const bool member =
      Athin_find_pgm_link_entry && Athin_find_pgm_link_entry(name, library, sizeof library, &time, &size);
  if (!member) thin::offer_file(name);  // the display host may fetch it
  Pack p;
  p.sz(member ? library : nullptr).sz(name);
  unsigned char r[4];
  if (!thin::request(TC_C_RESOURCE_LOAD, 0, p, true, r, 4, 4)) return 0;
  Unpack u(r, 4);
  int32_t got = 0;
  if (!u.i32(&got)) return 0;
  if (handle) *handle = got;
  return 1;
}

int Athinapp_c_resource_destroy(int32_t handle) {
  Pack p;
  p.i32(handle);
  return thin::request(TC_C_RESOURCE_DESTROY, 0, p, false);
}

int Athinapp_save_restore_w_wind(int save) {
  Pack p;
  p.i8(save ? 1 : 0);
  return thin::request(TC_SAVE_RESTORE_W_WIND, 0, p, false);
}

int Athin_pack_creation_block(Athinbuf *b, THIN_CREATE_PARAMS *c) {
  if (!c) return 0;
  if (c->param_count > 0 && c->params) {
    // The constructor's parameters go first, on their own, and are answered
    // before the creation itself is queued.
    std::vector<PARAM_INFO_EX> ex(static_cast<size_t>(c->param_count));
    for (int i = 0; i < c->param_count; ++i)
      ex[static_cast<size_t>(i)].v[0] = static_cast<int16_t>(c->params[i].type == 16 ? 17 : c->params[i].type);
    Athinapp_SetOrGetProp(0, 129, 0, c->param_count, c->params, ex.data(), 0, 0, nullptr, "CTOR", 4);
  }
  free(c->params);
  c->params = nullptr;
  c->param_count = 0;
  bool ok = true;
  for (int i = 0; i < 9 && ok; ++i) {
    THIN_TEXT t{reinterpret_cast<const char *>(c->item[i].text), c->item[i].text ? c->item[i].length : -1};
    ok = Athinbuf_pack_text_value(b, &t);
  }
  return ok && Athinbuf_pack_uint32_t(b, c->event_handle) && Athinbuf_pack_uint32_t(b, c->event_value);
}

int Athinapp_ObjectCreate(const char *clsid, int clsid_length, const char *server, int server_length,
                          const char *license, int license_length, uint32_t *handle, int paragraph,
                          uint32_t event_chain, const void *create_params, const char *event_id,
                          int event_id_length) {
  THIN_CREATE_PARAMS *c = static_cast<THIN_CREATE_PARAMS *>(const_cast<void *>(create_params));
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  THIN_TEXT texts[4] = {{clsid, clsid ? clsid_length : -1},
                        {server, server ? server_length : -1},
                        {license, license ? license_length : -1},
                        {event_id, event_id ? event_id_length : -1}};
  bool ok = true;
  for (THIN_TEXT &t : texts) ok = ok && Athinbuf_pack_text_value(&b, &t);
  ok = ok && Athinbuf_pack_uint32_t(&b, static_cast<uint32_t>(paragraph)) && Athinbuf_pack_uint32_t(&b, event_chain) &&
       Athinbuf_pack_uint8_t(&b, static_cast<uint8_t>(w_decimal_point(0)));
  if (ok && c) {
    ok = Athin_pack_creation_block(&b, c);
  } else if (ok) {
    THIN_TEXT none{"", 0};
    ok = Athinbuf_pack_text_value(&b, &none);
  }
  std::vector<unsigned char> reply;
  const int r = ok ? exchange(TC_OBJECT_CREATE, 0, &b, 4, &reply) : 0;
  Athinbuf_destroy(&b);
  uint32_t made = 0;
  if (r > 0) {
    Unpack u(reply.data(), static_cast<int32_t>(reply.size()));
    if (!u.u32(&made)) made = 0;
  }
  if (handle) *handle = made;
  return made != 0;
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
