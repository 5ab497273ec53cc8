// The server extension: a CGI run started by the remote call server talks
// to its web client over the remote-access client's pass-through
// connection. Output collects in a buffer and goes out as messages; input
// comes as messages of a 4-byte big-endian length and that many bytes
// (length -4: a 4-byte status message, code 116 when the peer closed the
// session). Also the library routine "C$SERVER-EXTENSION".
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "cobexec/runtime.h"
#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/screen/cgi/cgi.h"

namespace {

using ConnectFn = int (*)(int);
using SendFn = int (*)(const void *, int);
using RecvFn = int (*)(void *, int);
using StatusFn = int (*)(const void *, int, int);

constexpr int kSessionClosed = 116;

bool g_connected = false;
bool g_first_send = false;
AHandle g_buffer = 0;
int32_t g_waiting = 0;  // input bytes known to be in the stream

ConnectFn connect_fn() { return AClPTRTConnectFunc; }
SendFn send_fn() { return AClPTRTSendFunc; }
RecvFn recv_fn() { return AClPTRTRecvFunc; }
StatusFn status_fn() { return AClPTRTStatusFunc; }

bool all_functions() {
  return AClPTRTConnectFunc && AClPTRTSendFunc && AClPTRTRecvFunc && AClPTRTStatusFunc && AClPTRTStopFunc &&
         AClPTRTCloseFunc;
}

int send_failure() {
  return *Astdlib_f_errno() == 19 && *Astdlib_f_int_errno() == kSessionClosed ? -7 : -4;
}

// Reads exactly length bytes (fewer only when the connection ends);
// the count read.
int read_full(void *target, int length) {
  if (!g_connected || !AClPTRTRecvFunc) return 0;
  int got = 0;
  while (got < length) {
    const int r = recv_fn()(static_cast<char *>(target) + got, length - got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

int32_t be32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

int64_t hundredths_now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_nsec / 10000000;
}

bool tracing() { return f_trace > 2 || ACGetValueBool("SCREEN_TRACE", 0); }

bool grow_input(int length) {
  if (ACGIInputBuffer && ACGIInputBufferSize >= length) return true;
  char *fresh = static_cast<char *>(
      Amalloc(static_cast<unsigned>(length) + 1, 0, __FILE__, __LINE__, "CGI input buffer", nullptr));
  if (!fresh) return false;
  if (ACGIInputBuffer) Afree(ACGIInputBuffer, __FILE__, __LINE__, nullptr);
  ACGIInputBuffer = fresh;
  ACGIInputBufferSize = length;
  return true;
}

// Reads and drops count bytes of the current message.
void skip(int count) {
  char scratch[512];
  while (count > 0) {
    const int take = count < static_cast<int>(sizeof scratch) ? count : static_cast<int>(sizeof scratch);
    const int got = read_full(scratch, take);
    g_waiting = g_waiting >= got ? g_waiting - got : 0;
    if (got < take) return;
    count -= got;
  }
}

bool has_buffered_output() { return g_buffer && AStringGetLength(g_buffer) > 0; }

}  // namespace

int ACSEConnect(void) {
  if (g_connected) return 1;
  if (!Aoptions.cgi_server_port || !all_functions()) return 0;
  if (connect_fn()(Aoptions.cgi_server_port & 0xffff) == 0) return 0;
  g_connected = true;
  g_first_send = true;
  g_waiting = 0;
  return 1;
}

int ACSEBufferAppend(const void *data, int length) {
  if (!g_buffer) {
    g_buffer = ASTRINGNew("C$SERVER-EXTENSION buffer", 1024, __FILE__, __LINE__, nullptr);
    if (!g_buffer) return 0;
  }
  if (length <= 0) return 1;
  return ASTRINGAppendN(g_buffer, data, static_cast<unsigned>(length), __FILE__, __LINE__, nullptr) ? 1 : 0;
}

int ACSESend(const void *data, int length) {
  const bool from_buffer = data == nullptr;
  if (from_buffer) {
    if (!has_buffered_output()) return 0;
    data = AStringGet(g_buffer);
    length = static_cast<int>(AStringGetLength(g_buffer));
  }
  int sent = 0;
  if (g_connected) {
    sent = g_first_send ? send_fn()(data, length) : status_fn()(data, length, 1);
    g_first_send = false;
  }
  if (from_buffer) AStringClear(g_buffer);
  return sent ? 0 : send_failure();
}

int ACSEWaitForInput(int seconds) {
  if (!g_connected) return -5;
  if (g_waiting < 4) {
    if (seconds <= 0) {
      const int r = recv_fn()(nullptr, 0);
      if (r < 0) {
        g_waiting = 0;
        return -5;
      }
      g_waiting = r;
    } else {
      const int64_t start = hundredths_now();
      const int r = AGS_input(-1, static_cast<long>(seconds) * 1000);
      int result;
      if (r == 0) {
        result = -1;
      } else if (r < 0) {
        result = -5;
      } else {
        const int n = recv_fn()(nullptr, 0);
        if (n > 0) {
          result = n;
        } else {
          int64_t elapsed = hundredths_now() - start;
          if (elapsed < 1) elapsed = 1;
          result = elapsed >= static_cast<int64_t>(seconds) * 100 ? -1 : 1;
        }
      }
      if (result < 0) {
        g_waiting = 0;
        return result;
      }
      g_waiting = result;
    }
  }
  unsigned char header[4];
  if (read_full(header, 4) < 4) {
    g_waiting = 0;
    return -5;
  }
  g_waiting -= 4;
  const int32_t length = be32(header);
  if (length >= 0) return length;
  if (length != -4) return -5;
  unsigned char status[4];
  if (read_full(status, 4) < 4) {
    g_waiting = 0;
    return -5;
  }
  g_waiting = g_waiting >= 4 ? g_waiting - 4 : 0;
  return (status[2] << 8 | status[3]) == kSessionClosed ? -7 : -5;
}

int ACSEReceive(void *target, int length) {
  if (length < 0) length = 0;
  const bool into_input = target == nullptr;
  if (into_input) {
    if (!grow_input(length)) {
      ACGIInputBufferSize = ACGIInputLength = 0;
      g_waiting = 0;
      return -2;
    }
    target = ACGIInputBuffer;
  }
  const int got = read_full(target, length);
  if (length > 0 && got < 1) {
    g_waiting = 0;
    if (into_input) {
      ACGIInputLength = 0;
      ACGIInputBuffer[0] = '\0';
    }
    return -5;
  }
  if (into_input) {
    ACGIInputLength = got;
    ACGIInputBuffer[got] = '\0';
    if (tracing()) eprintf("CGI INPUT = %s\n", ACGIInputBuffer);
  }
  g_first_send = true;
  g_waiting = g_waiting >= got ? g_waiting - got : -got;
  return 0;
}

void ACSEExit(void) {
  if (!Aoptions.cgi_server_port) return;
  ACSESend(nullptr, 0);
  if (ACGIInputBuffer) Afree(ACGIInputBuffer, __FILE__, __LINE__, nullptr);
  ACGIInputBuffer = nullptr;
  ACGIInputLength = ACGIInputBufferSize = 0;
}

void Acse_reset_for_tests(void) {
  g_connected = g_first_send = false;
  g_waiting = 0;
  if (g_buffer) ASTRINGDelete(g_buffer, __FILE__, __LINE__);
  g_buffer = 0;
}

namespace {

// The data argument's address and the length to use: its size, or the
// length argument; false (RETURN-CODE -3) when that passes the size.
bool data_and_length(const char *name, int argc, ArgumentDescriptor *args, const void **data, int *length) {
  *data = args[1].a_address;
  *length = static_cast<int>(args[1].a_size);
  if (argc < 3) return true;
  const long wanted = Ac_int_param(name, &args[2]);
  if (wanted > args[1].a_size || wanted < 0) return false;
  *length = static_cast<int>(wanted);
  return true;
}

int send_in_mode_1(const void *data, int length) {
  int sent;
  if (has_buffered_output()) {
    if (data && length > 0 && !ACSEBufferAppend(data, length)) return -2;
    sent = g_connected ? status_fn()(AStringGet(g_buffer), static_cast<int>(AStringGetLength(g_buffer)), 1) : 0;
    AStringClear(g_buffer);
  } else {
    if (!data) return 0;
    sent = g_connected ? status_fn()(data, length, 1) : 0;
  }
  return sent ? 0 : send_failure();
}

// Operation 6: the next message into the target (at most its size, the
// rest of the message skipped so that the next header is found), or into
// the CGI input buffer.
long receive_message(const char *name, int argc, ArgumentDescriptor *args) {
  if (argc == 3) {
    const long wanted = Ac_int_param(name, &args[2]);
    if (wanted > args[1].a_size || wanted < 0) return -3;
    return ACSEReceive(args[1].a_address, static_cast<int>(wanted));
  }
  const int length = ACSEWaitForInput(ACGetValueLong("SE_INACTIVITY_TIMEOUT", 0));
  if (length < 1) return length;
  if (argc < 2) return ACSEReceive(nullptr, length);
  const int room = static_cast<int>(args[1].a_size);
  const int take = length < room ? length : room;
  const int result = ACSEReceive(args[1].a_address, take);
  if (result == 0 && take < length) skip(length - take);
  return result;
}

}  // namespace

int Ac_server_extension(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  const long operation = Ac_int_param(name, &args[0]);
  const void *data = nullptr;
  int length = 0;
  switch (operation) {
    case 1:
      if (argc != 1) Abad_param(name);
      if (g_buffer) AStringClear(g_buffer);
      return 0;
    case 2:
      if (argc < 2 || argc > 3) Abad_param(name);
      if (!data_and_length(name, argc, args, &data, &length)) *rc = -3;
      else if (!ACSEBufferAppend(data, length)) *rc = -2;
      return 0;
    case 3:
    case 4:
      if (argc > 3) Abad_param(name);
      if (argc >= 2 && !data_and_length(name, argc, args, &data, &length)) {
        *rc = -3;
        return 0;
      }
      if (operation == 3) *rc = data ? ACSESend(data, length) : ACSESend(nullptr, 0);
      else *rc = send_in_mode_1(data, length);
      return 0;
    case 5: {
      if (argc > 2) Abad_param(name);
      long seconds = argc == 2 ? Ac_int_param(name, &args[1]) : 0;
      if (seconds < 0) seconds = 0;
      *rc = ACSEWaitForInput(static_cast<int>(seconds));
      return 0;
    }
    case 6:
      if (argc > 3) Abad_param(name);
      if (ACGetValueBool("CGI_SERVER_EXTENSION", 0))
        run_abort("%s", message_get(1934, 0,
                                    "Invalid call to C$SERVER-EXTENSION CSE-RECEIVE, CGI_SERVER_EXTENSION is TRUE\n"));
      *rc = receive_message(name, argc, args);
      return 0;
    case 7:
      if (argc != 1) Abad_param(name);
      if (g_buffer) ASTRINGDelete(g_buffer, __FILE__, __LINE__);
      g_buffer = 0;
      return 0;
    default:
      Abad_param(name);
  }
}
