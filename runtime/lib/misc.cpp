// The routines that stand alone: regular expressions (C$REGEXP), the text
// scrambler (C$SGD-CRYPT), the error-log command to the local service
// (C$SCD-DBLOG, scd_dblog_sendcmd) and the message-queue and
// transaction-monitor entries that CALL tries for "MQ" and "CICS" names.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "cobexec/libcall.h"
#include "cobexec/mqcics.h"
#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/move.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/cblpython/scdclient.h"
#include "runtime/lib/routines.h"
#include "zregex/aregexp.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kSource = "runtime/stdlib.c";

int64_t &rc() { return *Astdlib_return_code(); }

// A position into a receiver through an 8-byte unsigned binary of 20 digits.
void set_position(Arg *receiver, uint64_t value) {
  Arg from = {};
  from.a_address = reinterpret_cast<unsigned char *>(&value);
  from.a_size = 8;
  from.a_type = NativeUnsigned;
  from.a_digits = 20;
  Aconvert(receiver, &from, 0);
}

// A library position (from 0, -1 none) counted from 1 (0 none).
uint64_t from_one(int32_t position) { return position < 0 ? 0 : static_cast<uint64_t>(position) + 1; }

int32_t handle_arg(const char *name, Arg *a) {
  const long v = Ac_int_param(name, a);
  return v > 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

// ---- C$SGD-CRYPT ----
// A scrambler that hides text from a casual look, not encryption: the
// same fixed key stream serves every call, so anybody with the routine can
// undo it. The constants are ours; the transformation is its own inverse.
constexpr uint64_t kCryptSeed = 0x5A17C3E9u;
constexpr uint64_t kCryptWidthMask = 0xFFFF;  // m: the low 16 bits of S
constexpr uint64_t kCryptHighBit = 0x8000;
constexpr uint64_t kCryptMask = 0x9D2B;
constexpr uint64_t kCryptMultiple = 31;
constexpr int kCryptLimit = 97;

void scramble(unsigned char *text, size_t n) {
  uint64_t s = kCryptSeed;
  int counter = 0;
  for (size_t i = 0; i < n; ++i) {
    const int c = text[i];
    if (c < 32 || c > 126) continue;
    uint64_t m = s & kCryptWidthMask;
    if (m & kCryptHighBit) m ^= kCryptMask;
    const int k = static_cast<int>(m % 95);
    const int changed = 32 + (((k - (c - 32)) % 95) + 95) % 95;
    text[i] = static_cast<unsigned char>(changed);
    if (++counter > kCryptLimit) counter = 0;
    // Symmetric in c and the new character, so a second pass meets the
    // same states.
    s = static_cast<uint64_t>(changed) + kCryptMultiple * m + static_cast<uint64_t>(static_cast<signed char>(c)) +
        static_cast<uint64_t>(counter);
  }
}

// ---- C$SCD-DBLOG ----
constexpr int kCommandSize = 32768;
constexpr int kMessageMax = 255;
const char kCut[] = " (...)";

// The JSON string form of one byte: the short escapes, \u00XX for the
// other control bytes, the byte itself otherwise.
int escape_byte(unsigned char c, char out[7]) {
  const char *pair = nullptr;
  switch (c) {
    case '\b': pair = "\\b"; break;
    case '\t': pair = "\\t"; break;
    case '\n': pair = "\\n"; break;
    case '\f': pair = "\\f"; break;
    case '\r': pair = "\\r"; break;
    case '"': pair = "\\\""; break;
    case '/': pair = "\\/"; break;
    case '\\': pair = "\\\\"; break;
  }
  if (pair) {
    memcpy(out, pair, 3);
    return 2;
  }
  if (c < 0x20 || c == 0x7F) return snprintf(out, 7, "\\u%04x", c);
  out[0] = static_cast<char>(c);
  out[1] = '\0';
  return 1;
}

// The escaped text in a new buffer (six bytes a byte at most, and the
// terminator); with limit, cut at an escape boundary so that the result
// and " (...)" take at most limit characters when it would be longer.
char *escaped(const char *text, const char *description, int limit) {
  const size_t n = text ? strlen(text) : 0;
  if (n > (INT32_MAX - 1) / 6) return nullptr;
  char *out = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n * 6 + 1), A_MEM_CLASS_OTHER, kSource, __LINE__, description, nullptr));
  if (!out) return nullptr;
  size_t at = 0;
  size_t last_fit = 0;  // where the cut text ends
  const size_t keep = limit > 0 ? static_cast<size_t>(limit) - (sizeof kCut - 1) : 0;
  for (size_t i = 0; i < n; ++i) {
    char piece[7];
    const int len = escape_byte(static_cast<unsigned char>(text[i]), piece);
    memcpy(out + at, piece, static_cast<size_t>(len));
    at += static_cast<size_t>(len);
    if (at <= keep) last_fit = at;
  }
  out[at] = '\0';
  if (limit > 0 && at > static_cast<size_t>(limit)) {
    memcpy(out + last_fit, kCut, sizeof kCut);
  }
  return out;
}

void trace10(const char *format, const char *a, const char *b) {
  if (f_trace >= 10) ATrace(0, 10, format, a, b);
}

// ---- MQ and CICS ----
struct MqName {
  const char *name;
  int count;
  void **slot;
};

}  // namespace

extern "C" {

#define A_MQ_DEFINE(name) COBEXEC_API void *name##Func = nullptr;
A_MQ_DEFINE(MQBACK)
A_MQ_DEFINE(MQBEGIN)
A_MQ_DEFINE(MQCLOSE)
A_MQ_DEFINE(MQCMIT)
A_MQ_DEFINE(MQCONN)
A_MQ_DEFINE(MQDISC)
A_MQ_DEFINE(MQGET)
A_MQ_DEFINE(MQINQ)
A_MQ_DEFINE(MQOPEN)
A_MQ_DEFINE(MQPUT1)
A_MQ_DEFINE(MQPUT)
A_MQ_DEFINE(MQSET)
#undef A_MQ_DEFINE
COBEXEC_API int (*CICS_DispatchFunc)(void *first) = nullptr;
COBEXEC_API int (*CICS_ListDispatchFunc)(int zero, void *second, void *third) = nullptr;

COBEXEC_API int scd_dblog_sendcmd(const char *function, const char *message, const char *note, int level) {
  static const char kName[] = "scd_dblog_sendcmd";
  char *msg = escaped(message, "SCD msg_escaped buffer", kMessageMax);
  char *notes = msg ? escaped(note, "SCD note_escaped buffer", 0) : nullptr;
  // The function name is program data too: it is escaped like the others.
  char *fun = notes ? escaped(function, "SCD fun_escaped buffer", 0) : nullptr;
  int result = 0;
  char *command = nullptr;
  if (!fun) {
    result = -1;
  } else if (!(command = static_cast<char *>(Amalloc(kCommandSize, A_MEM_CLASS_OTHER, kSource, __LINE__,
                                                       "SCD command buffer", nullptr)))) {
    result = -1;
  } else {
    const int n = snprintf(command, kCommandSize,
                           "{\"cmd\":\"exec\",\"app\":\"admin\",\"fun\":\"do_log_save_error_to_db\",\"param\":{"
                           "\"fun_name\":\"%s\",\"msg\":\"%s\",\"note\":\"%s\",\"level\":%u}}",
                           fun, msg, notes, static_cast<unsigned>(level));
    if (n < 0 || n >= kCommandSize) {
      result = -2;
    } else {
      trace10("[%s] scd_payload = %s", kName, command);
      char conf[1024];
      if (_c2p_get_velnoria_path_conf(conf, sizeof conf) <= 0) {
        result = -3;
      } else {
        ScdReply reply = {0, nullptr};
        ScdConnection client;
        scdclient__init(&reply, &client, 10, 1);
        scdclient__send_cmd(command, n, &client, &reply, conf);
        if (f_trace >= 10) ATrace(0, 10, "[%s] scd code = %d, msg = %s", kName, reply.code, reply.msg ? reply.msg : "");
        scdclient__finalize(&reply);
      }
    }
  }
  Afree(command, kSource, __LINE__, nullptr);
  Afree(fun, kSource, __LINE__, nullptr);
  Afree(notes, kSource, __LINE__, nullptr);
  Afree(msg, kSource, __LINE__, nullptr);
  return result;
}

}  // extern "C"

LIB_ROUTINE(c_regexp) {
  (void)cancel_state;
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  static const int kMinimum[] = {0, 1, 2, 6, 2, 2, 2, 5};
  if (op >= 1 && op <= 7 && argc < kMinimum[op]) Abad_param(name);
  switch (op) {
    case 1:
      rc() = ARegExp_RegExpLevel();
      break;
    case 2: {
      // The pattern is the item's storage as it stands, copied with a zero
      // byte after it: the library never reads past the item.
      const int64_t n = args[1].a_address && args[1].a_size > 0 ? args[1].a_size : 0;
      const long flags = argc > 2 ? Ac_int_param(name, &args[2]) : 0;
      char *pattern = n < INT32_MAX ? static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), A_MEM_CLASS_OTHER,
                                                                  kSource, __LINE__, "C$REGEXP pattern", nullptr))
                                    : nullptr;
      if (!pattern) {
        rc() = 0;
        break;
      }
      if (n) memcpy(pattern, args[1].a_address, static_cast<size_t>(n));
      pattern[n] = '\0';
      rc() = ARegExp_Compile(pattern, static_cast<int32_t>(flags));
      Afree(pattern, kSource, __LINE__, nullptr);
      break;
    }
    case 3: {
      const int32_t regex = handle_arg(name, &args[1]);
      long length = Ac_int_param(name, &args[3]);
      set_position(&args[4], 0);
      set_position(&args[5], 0);
      const int64_t size = args[2].a_address && args[2].a_size > 0 ? args[2].a_size : 0;
      if (length <= 0 || length > size) length = static_cast<long>(size < INT32_MAX ? size : INT32_MAX);
      int32_t start = -1, end = -1;
      const ARegExpHandle m = ARegExp_Match(regex, reinterpret_cast<const char *>(args[2].a_address),
                                            static_cast<int32_t>(length), &start, &end);
      if (m) {
        set_position(&args[4], from_one(start));
        set_position(&args[5], from_one(end));
      }
      rc() = m;
      break;
    }
    case 4:
      ARegExp_ReleaseMatch(handle_arg(name, &args[1]));
      break;
    case 5:
      ARegExp_Release(handle_arg(name, &args[1]));
      break;
    case 6:
      rc() = ARegExp_NumGroups(handle_arg(name, &args[1]));
      break;
    case 7: {
      const int32_t match = handle_arg(name, &args[1]);
      const long group = Ac_int_param(name, &args[2]);
      set_position(&args[3], 0);
      set_position(&args[4], 0);
      int32_t start = -1, end = -1;
      rc() = ARegExp_GetMatch(match, group >= 0 && group <= INT32_MAX ? static_cast<int32_t>(group) : -1, &start, &end);
      set_position(&args[3], from_one(start));
      set_position(&args[4], from_one(end));
      break;
    }
    case 20:
      rc() = ARegExp_LastError();
      break;
    default:
      break;
  }
  return 0;
}

LIB_ROUTINE(c_sgd_crypt) {
  (void)cancel_state;
  if (argc < 2) Abad_param(name);
  char text[256];
  Ac_full_str_param(name, &args[0], text, sizeof text);
  const size_t n = strlen(text);
  rc() = 0;
  if (n < 3) return 0;
  unsigned char *inner = reinterpret_cast<unsigned char *>(text) + 1;
  const size_t inner_length = n - 2;
  scramble(inner, inner_length);
  Arg &to = args[1];
  if (to.a_address && to.a_size > 0)
    memcpy(to.a_address, inner, inner_length < static_cast<size_t>(to.a_size) ? inner_length : static_cast<size_t>(to.a_size));
  return 0;
}

// A copy of the argument less trailing white space in a buffer of its size
// plus one; null when there is no memory.
char *whole_text(const char *name, Arg *a, const char *description) {
  const int64_t size = a->a_size > 0 ? a->a_size : 0;
  char *text = size < INT32_MAX ? static_cast<char *>(Amalloc(static_cast<unsigned>(size + 1), A_MEM_CLASS_OTHER,
                                                              kSource, __LINE__, description, nullptr))
                                : nullptr;
  if (text) Ac_full_str_param(name, a, text, static_cast<int>(size + 1));
  return text;
}

LIB_ROUTINE(c_scd_dblog) {
  (void)cancel_state;
  if (argc != 4) Abad_param(name);
  const long level = Ac_int_param(name, &args[0]);
  char function[64];
  Ac_full_str_param(name, &args[1], function, sizeof function);
  // The message is read whole: the command cuts it to 255 characters with
  // a mark that it was cut.
  char *message = whole_text(name, &args[2], "SCD msg buffer");
  char *note = message ? whole_text(name, &args[3], "SCD note buffer") : nullptr;
  rc() = note ? scd_dblog_sendcmd(function, message, note, static_cast<int>(level)) : -1;
  Afree(note, kSource, __LINE__, nullptr);
  Afree(message, kSource, __LINE__, nullptr);
  return 0;
}

int CallMQSeries(const char *name, int count, CallParameter *arguments, int) {
  static const MqName kNames[] = {
      {"MQBACK", 3, &MQBACKFunc}, {"MQBEGIN", 4, &MQBEGINFunc}, {"MQCLOSE", 5, &MQCLOSEFunc},
      {"MQCMIT", 3, &MQCMITFunc}, {"MQCONN", 4, &MQCONNFunc},   {"MQDISC", 3, &MQDISCFunc},
      {"MQGET", 9, &MQGETFunc},   {"MQINQ", 10, &MQINQFunc},    {"MQOPEN", 6, &MQOPENFunc},
      {"MQPUT1", 8, &MQPUT1Func}, {"MQPUT", 8, &MQPUTFunc},     {"MQSET", 10, &MQSETFunc},
  };
  if (!name) return -1;
  for (const MqName &m : kNames) {
    if (strncasecmp(name, m.name, strlen(m.name)) != 0) continue;
    if (count != m.count || !arguments) Abad_param(name);
    if (!*m.slot) {
      stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1784, 0, "MQ SERIES module removed!\n"));
      return 0;
    }
    int64_t first = 0;
    if (arguments[0].address && arguments[0].length >= 8) memcpy(&first, arguments[0].address, 8);
    void *a[9] = {};
    for (int i = 1; i < count; ++i) a[i - 1] = arguments[i].address;
    void *f = *m.slot;
    using V = void *;
    switch (count) {
      case 3: reinterpret_cast<int (*)(int64_t, V, V)>(f)(first, a[0], a[1]); break;
      case 4: reinterpret_cast<int (*)(int64_t, V, V, V)>(f)(first, a[0], a[1], a[2]); break;
      case 5: reinterpret_cast<int (*)(int64_t, V, V, V, V)>(f)(first, a[0], a[1], a[2], a[3]); break;
      case 6: reinterpret_cast<int (*)(int64_t, V, V, V, V, V)>(f)(first, a[0], a[1], a[2], a[3], a[4]); break;
      case 8:
        reinterpret_cast<int (*)(int64_t, V, V, V, V, V, V, V)>(f)(first, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        break;
      case 9:
        reinterpret_cast<int (*)(int64_t, V, V, V, V, V, V, V, V)>(f)(first, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                                                      a[7]);
        break;
      default:
        reinterpret_cast<int (*)(int64_t, V, V, V, V, V, V, V, V, V)>(f)(first, a[0], a[1], a[2], a[3], a[4], a[5],
                                                                         a[6], a[7], a[8]);
        break;
    }
    return 0;
  }
  return -1;
}

int CallCICS(const char *name, int count, CallParameter *arguments, int) {
  if (!name) return -1;
  auto address = [&](int i) -> void * { return arguments && i < count ? arguments[i].address : nullptr; };
  const bool dispatch = strncmp(name, "CICS_Ex", 7) == 0 || strncmp(name, "CICS_EX", 7) == 0 || strncmp(name, "CICSEX", 6) == 0;
  const bool list = strncmp(name, "CICS_Ec", 7) == 0 || strncmp(name, "CICS_EC", 7) == 0 || strncmp(name, "CICSEC", 6) == 0;
  if (dispatch && CICS_DispatchFunc) {
    rc() = CICS_DispatchFunc(address(0));
    return 0;
  }
  if (list && CICS_ListDispatchFunc) {
    rc() = CICS_ListDispatchFunc(0, address(1), address(2));
    return 0;
  }
  return -1;
}

// Nothing is loaded for either bridge, so there is nothing to release.
void FreeCICSFPtrs(void) {}
void FreeMQSeriesFPtrs(void) {}
