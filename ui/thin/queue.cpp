// The thin client's request queue and its waits. While a wait runs, the
// display host may send requests of its own and answers to other requests:
// requests are dispatched (and may queue and wait again), answers out of
// turn are pooled, and messages that arrive while one particular answer is
// awaited are deferred until it has come.
#include "zakterm/thinqueue.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "zakterm/standin.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thintrace.h"

AHandle g_hThinSocket = 0;
AHandle hAppSocket = 0;
int32_t g_nCurrentThinClientProtocol = 26;
int32_t g_nThinMaxMessageSize = 14464;
int32_t g_nThinHeaderSize = 11;
int32_t g_nThinCompactHeaderSize = 5;
int32_t g_nFileCacheBlockSize = 14336;
time_t g_lastSendTime = 0;
unsigned char g_freezeUI = 0;
unsigned char ArespId_wait = 0;

namespace {

using Bytes = std::vector<unsigned char>;

struct Held {
  int code = 0;  // 0: nothing held
  int method = 0;
  int32_t length = 0;
  unsigned char data[12] = {};
};

struct Message {
  THIN_REQUEST header{};
  Bytes payload;
};

struct Pooled {
  int id, code, method;
  Bytes payload;
};

Held s_held;
int16_t s_nRespIdCounter = 0;
// The payload length of the answer a wait delivered last.
int32_t s_lastLength = 0;
int16_t respIdWaiting = 0;
// Newest first.
std::vector<Pooled> s_pool;
// Arrival order; grows as needed, so a burst never loses a message.
std::vector<Message> s_deferred;
// Response data filed for the handler of an answer, by response id.
std::map<int, Bytes> s_responseData;
int s_checkAlive = 300;
void (*s_lost)(void) = nullptr;

const char *req_name(int code) { return Athin_name(code, Athin_requests, Athin_requests_count); }

void log_line(int code, int method, const char *fmt, int value) {
  if (!(g_nTraceLevel & 1)) return;
  char text[160];
  snprintf(text, sizeof text, fmt, value);
  Athin_write_log(code, method, text, 1);
}

bool held_kind(int code, int method) {
  return code == TC_W_SET_SEMANTICS || code == TC_W_SET_FGBG ||
         (code == TC_W_CONTEXT && (method == 102 || method == 105));
}

int send_message(int code, int method, int id, int flag, const void *payload, int32_t length) {
  if (!g_hThinSocket) return 0;
  if (length < 0 || (length > 0 && !payload)) return 0;
  THIN_REQUEST req{static_cast<uint16_t>(code), static_cast<uint8_t>(method), static_cast<int16_t>(id),
                   static_cast<uint8_t>(flag), length};
  if (code < 0 || code > 0xFFFF) return 0;
  unsigned char header[THIN_MAX_HEADER];
  int n = Athin_frame_header(header, g_nCurrentThinClientProtocol, &req);
  if (!n) return 0;  // never frame what the peer would read out of step
  if (flag)
    log_line(code, method, "sending response ------------ (%d)", id);
  else if (id > 0)
    log_line(code, method, "sending, requesting response ----- (%d)", id);
  else
    log_line(code, method, "sending%.0d", 0);
  if (Atc_trace >= 1) {
    char when[32];
    Athin_tc_time(when, sizeof when);
    const char *mt = Athin_get_method_name(code, method);
    if (flag)
      ATrace(0, 0, "INFO %s tc_send_request(): sending response (%d) request=%s method=%s[%d]", when, id,
             req_name(code), mt, method);
    if (id < 1)
      ATrace(0, 0, "INFO %s tc_send_request(): sending request=%s method=%s[%d]", when, req_name(code), mt,
             method);
    else
      ATrace(0, 0, "INFO %s tc_send_request(): sending requesting response (%d) request=%s method=%s[%d]",
             when, id, req_name(code), mt, method);
  }
  g_lastSendTime = time(nullptr);
  if (AGS_write(g_hThinSocket, header, n) != n) return 0;
  if (length && AGS_write(g_hThinSocket, payload, length) != length) return 0;
  return 1;
}

// Ids of requests whose answers nobody awaits: such an answer is dropped
// when it arrives instead of staying pooled.
std::vector<int> s_unawaited;

bool take_unawaited(int id) {
  for (size_t i = 0; i < s_unawaited.size(); ++i)
    if (s_unawaited[i] == id) {
      s_unawaited.erase(s_unawaited.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

void drop_pooled(int id) {
  for (size_t i = 0; i < s_pool.size();)
    if (s_pool[i].id == id)
      s_pool.erase(s_pool.begin() + static_cast<long>(i));
    else
      ++i;
}

void flush_and_collect() {
  AGS_write_flush(g_hThinSocket, nullptr);
  AGS_input(-1, 0);
}

// Reads one message, waiting. 1 read; 0 nothing arrived (a wait's time
// limit passed); 9 the connection is closed or broken; -1 a short read.
int read_message(Message *m) {
  unsigned char header[THIN_MAX_HEADER];
  int compact = Athin_compact_header_size(g_nCurrentThinClientProtocol);
  int r = AGS_read(g_hThinSocket, header, compact, 0);
  if (r == 0) return 0;
  if (r < 0) return 9;
  if (r < compact) return -1;
  int rest = Athin_header_rest(g_nCurrentThinClientProtocol, header);
  if (rest) {
    r = AGS_read(g_hThinSocket, header + compact, rest, 0);
    if (r < 0) return 9;
    if (r < rest) return -1;
  }
  // A length no message may have: the stream is not ours any more.
  if (!Athin_parse_header(g_nCurrentThinClientProtocol, header, &m->header)) return 9;
  m->payload.assign(static_cast<size_t>(m->header.length), 0);
  if (m->header.length) {
    r = AGS_read(g_hThinSocket, m->payload.data(), m->header.length, 0);
    if (r < 0) return 9;
    if (r < m->header.length) return -1;
  }
  return 1;
}

int dispatch(Message &m) {
  const THIN_REQUEST &h = m.header;
  if (g_nTraceLevel & 1) {
    if (h.flag)
      log_line(h.code, h.method, "receiving response (%d)", h.id);
    else if (h.id)
      log_line(h.code, h.method, "receiving, response requested (%d)", h.id);
    else
      log_line(h.code, h.method, "receiving%.0d", 0);
  }
  return tc_dispatch_request(h.code, h.method, h.flag, h.id, m.payload.empty() ? nullptr : m.payload.data(),
                             h.length);
}

void run_deferred() {
  // Handlers may wait and defer again: take the list first.
  std::vector<Message> run;
  run.swap(s_deferred);
  for (Message &d : run) {
    if (Atc_trace >= 1) {
      char when[32];
      Athin_tc_time(when, sizeof when);
      ATrace(0, 0, "INFO %s Athin_check_one_socket_request(): Running request from cache: %s, %s[%d], %d, %d, %p, %d",
             when, req_name(d.header.code), Athin_get_method_name(d.header.code, d.header.method), d.header.method,
             d.header.flag, d.header.id, static_cast<void *>(d.payload.data()), d.header.length);
    }
    dispatch(d);
  }
}

int deliver(const Bytes &payload, void *buffer, int32_t expected, int32_t bufferLength, void **largeOut,
            int32_t *largeLengthOut, int code, int method) {
  int32_t length = static_cast<int32_t>(payload.size());
  s_lastLength = length;
  if (expected && expected != length) return 0;
  if (bufferLength > 0 && length > bufferLength) {
    if (!largeOut) {
      if (g_nTraceLevel & 1) {
        char text[160];
        snprintf(text, sizeof text, "unexpectedly large response for request %d, method %d, response size %d", code,
                 method, length);
        Athin_write_log(code, method, text, 1);
      }
      return 0;
    }
    void *mem = Amalloc(static_cast<unsigned>(length), A_MEM_NOCLEAR, __FILE__, __LINE__, "response buffer", nullptr);
    if (!mem) return 0;
    memcpy(mem, payload.data(), payload.size());
    *largeOut = mem;
    if (largeLengthOut) *largeLengthOut = length;
    return 1;
  }
  if (largeOut) *largeOut = nullptr;
  if (largeLengthOut) *largeLengthOut = 0;
  if (buffer && length) memcpy(buffer, payload.data(), payload.size());
  return 1;
}

// The pooled answer with the id, delivered; -1 when none is pooled.
int take_pooled(int awaited, int code, int method, void *buffer, int32_t expected, int32_t bufferLength,
                void **largeOut, int32_t *largeLengthOut) {
  for (size_t i = 0; i < s_pool.size(); ++i) {
    if (s_pool[i].id != awaited) continue;
    Pooled p = std::move(s_pool[i]);
    s_pool.erase(s_pool.begin() + static_cast<long>(i));
    log_line(code, method, "retrieved pooled response (%d)", awaited);
    if (Atc_trace >= 1) {
      char when[32];
      Athin_tc_time(when, sizeof when);
      ATrace(0, 0, "INFO %s tc_read_socket(): request=%s method=%s[%d] retrieved pooled response (%d) read DONE",
             when, req_name(code), Athin_get_method_name(code, method), method, awaited);
    }
    if (respIdWaiting == awaited) respIdWaiting = 0;
    if (p.payload.empty()) s_lastLength = 0;
    return p.payload.empty() ? 1
                             : deliver(p.payload, buffer, expected, bufferLength, largeOut, largeLengthOut, code,
                                       method);
  }
  return -1;
}

int tc_read_socket(int code, int method, void *buffer, int32_t expected, int32_t bufferLength, void **largeOut,
                   int32_t *largeLengthOut, bool waitingForResponse) {
  if (!g_hThinSocket) return -1;
  int awaited = s_nRespIdCounter;
  if (ArespId_wait) respIdWaiting = static_cast<int16_t>(awaited);
  if (waitingForResponse)
    log_line(code, method, "waiting for response (%d)", awaited);
  else
    log_line(code, method, "reading socket%.0d", 0);
  char when[32];
  if (Atc_trace >= 1) {
    Athin_tc_time(when, sizeof when);
    ATrace(0, 0, "INFO %s tc_read_socket(): request=%s method=%s[%d] waitingForResponse=%s respIdWaiting=%d", when,
           req_name(code), Athin_get_method_name(code, method), method, waitingForResponse ? "TRUE" : "FALSE",
           awaited);
  }
  int result = -1;
  // An answer pooled by an earlier wait is taken without reading again.
  if (waitingForResponse) {
    int r = take_pooled(awaited, code, method, buffer, expected, bufferLength, largeOut, largeLengthOut);
    if (r >= 0) return r;
  }
  for (;;) {
    flush_and_collect();
    Message m;
    int r = read_message(&m);
    if (r != 1) break;  // closed, broken, cut short or silent past the limit
    const THIN_REQUEST &h = m.header;
    bool match = h.code == code && h.method == method;
    if (!waitingForResponse) {
      if (!match) {
        dispatch(m);
        continue;
      }
    } else if (!(match && h.flag && h.id == awaited)) {
      if (h.id == 0 || !h.flag) {
        dispatch(m);
        // The handler may itself have waited and pooled our answer.
        int t = take_pooled(awaited, code, method, buffer, expected, bufferLength, largeOut, largeLengthOut);
        if (t >= 0) return t;
      } else if (take_unawaited(h.id)) {
        log_line(h.code, h.method, "received response (%d), not awaited: dropped", h.id);
      } else {
        log_line(h.code, h.method, "received response (%d), pooling", h.id);
        s_pool.insert(s_pool.begin(), Pooled{h.id, h.code, h.method, std::move(m.payload)});
      }
      continue;
    }
    result = deliver(m.payload, buffer, expected, bufferLength, largeOut, largeLengthOut, code, method);
    if (waitingForResponse)
      log_line(code, method, "received response (%d)", awaited);
    else
      log_line(code, method, "finished reading socket%.0d", 0);
    if (Atc_trace >= 1) {
      Athin_tc_time(when, sizeof when);
      ATrace(0, 0, "INFO %s tc_read_socket(): request=%s method=%s[%d] (respId=%d) read DONE", when, req_name(code),
             Athin_get_method_name(code, method), method, h.id);
    }
    break;
  }
  if (respIdWaiting == awaited) respIdWaiting = 0;
  if (result < 0) {
    // An answer that comes after its wait gave up must not reach a later
    // wait that reuses the id.
    if (waitingForResponse) drop_pooled(awaited);
    if (s_lost) s_lost();
  }
  return result;
}

}  // namespace

extern "C" {

void Athin_set_connection(AHandle connection, int protocol) {
  g_hThinSocket = hAppSocket = connection;
  g_nCurrentThinClientProtocol = protocol == 25 ? 25 : 26;
  bool p25 = g_nCurrentThinClientProtocol == 25;
  g_nFileCacheBlockSize = p25 ? 512 : 14336;
  g_nThinMaxMessageSize = p25 ? 1000 : 14464;
  g_nThinHeaderSize = p25 ? 9 : 11;
  g_nThinCompactHeaderSize = p25 ? 3 : 5;
  Athin_set_check_alive_interval(s_checkAlive);
}

void Athin_set_check_alive_interval(int seconds) {
  s_checkAlive = seconds;
  // The connection's own time limit makes every waiting read give up.
  if (g_hThinSocket) {
    int limit = seconds > 0 ? seconds : 0;
    AGS_control(g_hThinSocket, AGS_CTL_SET_TIMEOUT, &limit);
  }
}

int Athin_get_check_alive_interval(void) { return s_checkAlive; }

void Athin_set_lost_handler(void (*handler)(void)) { s_lost = handler; }

int Athin_queue_request(int code, int method, const void *payload, int32_t length, int wantResponse) {
  if (s_held.code) {
    bool same = s_held.code == code && s_held.method == method;
    if (same && method == 105)
      same = length >= 4 && s_held.length >= 4 && payload && memcmp(s_held.data, payload, 4) == 0;
    if (!same) {
      Held h = s_held;
      s_held = Held{};
      if (!send_message(h.code, h.method, 0, 0, h.data, h.length)) return 0;
    } else {
      s_held = Held{};
    }
  }
  if (held_kind(code, method) && length >= 0 && length <= 12 && (length == 0 || payload)) {
    if (!g_hThinSocket) return 0;
    s_held.code = code;
    s_held.method = method;
    s_held.length = length;
    if (length) memcpy(s_held.data, payload, static_cast<size_t>(length));
    return 1;
  }
  int id = 0;
  if (wantResponse) {
    s_nRespIdCounter = static_cast<int16_t>(s_nRespIdCounter >= 32767 ? 1 : s_nRespIdCounter + 1);
    id = s_nRespIdCounter;
    drop_pooled(id);  // whatever still carries this id answered an older request
    take_unawaited(id);
  }
  return send_message(code, method, id, 0, payload, length);
}

int Athin_queue_response(int code, int method, int responseId, const void *payload, int32_t length) {
  return send_message(code, method, responseId, 1, payload, length);
}

int Athin_queue_response_request(int code, int method, const void *payload, int32_t length, const void *responseData,
                                 int32_t responseLength) {
  if (responseLength < 0) return 0;
  if (!Athin_queue_request(code, method, payload, length, 1)) return 0;
  int id = s_nRespIdCounter;
  Bytes data;
  if (responseData && responseLength > 0)
    data.assign(static_cast<const unsigned char *>(responseData),
                static_cast<const unsigned char *>(responseData) + responseLength);
  else
    data.assign(1, 0);
  s_responseData[id] = std::move(data);
  return id;
}

int Athin_get_response_data(int responseId, void *destination, int32_t length) {
  auto it = s_responseData.find(responseId);
  if (it == s_responseData.end()) return 0;
  if (destination && length > 0) {
    size_t n = static_cast<size_t>(length) < it->second.size() ? static_cast<size_t>(length) : it->second.size();
    memcpy(destination, it->second.data(), n);
  }
  s_responseData.erase(it);
  return 1;
}

int Athin_wait_for_response(int responseId, int freeze) {
  if (freeze) g_freezeUI = 1;
  int result = 0;
  while (s_responseData.count(responseId)) {
    int r = Athin_check_one_socket_request(1, 0, responseId);
    if (r == 9 || r == -1 || r == 0) {  // 0 while waiting: the time limit passed
      result = -1;
      break;
    }
  }
  s_responseData.erase(responseId);
  g_freezeUI = 0;
  if (result < 0 && s_lost) s_lost();
  return result;
}

int Athin_check_one_socket_request(int wait, int quitOnly, int responseIdWanted) {
  if (!g_hThinSocket) return 9;
  flush_and_collect();
  if (!wait) {
    int n = AGS_read(g_hThinSocket, nullptr, 0, 0);
    if (n < 0) return 9;
    if (n == 0) return 0;
  }
  Message m;
  int r = read_message(&m);
  if (r != 1) return r;
  const THIN_REQUEST &h = m.header;
  if (quitOnly) return h.code;  // read and dropped unless it is the quit
  if (h.flag && h.id && take_unawaited(h.id)) {
    log_line(h.code, h.method, "received response (%d), not awaited: dropped", h.id);
    return h.code;
  }
  if (ArespId_wait && h.flag && h.id && h.id == respIdWaiting) {
    log_line(h.code, h.method, "received response (%d), pooling", h.id);
    s_pool.insert(s_pool.begin(), Pooled{h.id, h.code, h.method, std::move(m.payload)});
    respIdWaiting = 0;
  } else if (responseIdWanted == 0 || h.id == responseIdWanted) {
    if (Atc_trace >= 1) {
      char when[32];
      Athin_tc_time(when, sizeof when);
      ATrace(0, 0, "INFO %s Athin_check_one_socket_request(): dispatching %s method=%s[%d], respId=%d", when,
             req_name(h.code), Athin_get_method_name(h.code, h.method), h.method, h.id);
    }
    dispatch(m);
    run_deferred();
  } else {
    if (Atc_trace >= 1) {
      char when[32];
      Athin_tc_time(when, sizeof when);
      ATrace(0, 0, "INFO %s Athin_check_one_socket_request(): Adding request to cache: %s, %s[%d], %d, %d, %p, %d",
             when, req_name(h.code), Athin_get_method_name(h.code, h.method), h.method, h.flag, h.id,
             static_cast<void *>(m.payload.data()), h.length);
    }
    s_deferred.push_back(std::move(m));
  }
  return h.code;
}

int Athin_process_all_socket_requests(void) {
  for (;;) {
    int r = Athin_check_one_socket_request(0, 0, 0);
    if (r == 9) return -1;
    if (r == 0 || r == -1) return 0;
  }
}

int Athin_wait_response(int code, int method, void *buffer, int32_t expectedLength) {
  // The caller's buffer holds the expected length, or a whole fixed message.
  int32_t cap = expectedLength > 0 ? expectedLength : g_nThinMaxMessageSize;
  return tc_read_socket(code, method, buffer, expectedLength, buffer ? cap : 0, nullptr, nullptr, true);
}

int Athin_wait_large_response(int code, int method, void *buffer, int32_t expectedLength, int32_t bufferLength,
                              void **largeOut, int32_t *largeLengthOut) {
  return tc_read_socket(code, method, buffer, expectedLength, bufferLength, largeOut, largeLengthOut, true);
}

int Athin_read(int code, int method, void *buffer, int32_t expectedLength) {
  int32_t cap = expectedLength > 0 ? expectedLength : g_nThinMaxMessageSize;
  return tc_read_socket(code, method, buffer, expectedLength, buffer ? cap : 0, nullptr, nullptr, false);
}

int Athin_last_response_id(void) { return s_nRespIdCounter; }

int32_t Athin_last_response_length(void) { return s_lastLength; }

void Athin_set_response_id(int value) { s_nRespIdCounter = static_cast<int16_t>(value); }

void Athin_forget_response(int responseId) {
  if (responseId <= 0) return;
  drop_pooled(responseId);
  take_unawaited(responseId);
  s_unawaited.push_back(responseId);
}

void Athin_queue_reset(void) {
  s_held = Held{};
  s_pool.clear();
  s_unawaited.clear();
  s_deferred.clear();
  s_responseData.clear();
  respIdWaiting = 0;
}

}  // extern "C"
