// The remote-call service: a runtime started by the remote call server with
// a client's socket answers that client's CALL, CANCEL, ping and shutdown
// requests instead of running a main program.
//
// Every message, both ways: type (1 byte), payload length (4 bytes,
// big-endian, unsigned), payload. Payloads come from the peer: every count
// and length in them is checked against the bytes that arrived before it
// is used, and a request that does not parse is answered (call error 4)
// without ending the service.
#include <stdint.h>
#include <string.h>

#include "cobexec/libcall.h"
#include "cobexec/runtime.h"
#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/errout.h"
#include "runtime/internal/call.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/progmgmt/zakconnect.h"

AHandle hZakRExecServerSocket = 0;

namespace {

constexpr long kWaitMillis = 3000;
constexpr int kHeaderSize = 5;
constexpr int kDescriptorSize = 10;
// A payload is taken only up to this size; a larger one counts as one the
// receive buffer cannot grow to (it is read and dropped).
constexpr uint32_t kMaxPayload = 64u << 20;
constexpr int kErrNoMemory = 4;
// A_intrpt values that end the service at a quiet moment.
constexpr int kHangUp = 3;
constexpr int kQuit = 4;

unsigned char *g_buffer = nullptr;  // "ZakConnect Server buffer"
uint32_t g_capacity = 0;

uint32_t be32(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void free_buffer() {
  if (g_buffer) Afree(g_buffer, __FILE__, __LINE__, nullptr);
  g_buffer = nullptr;
  g_capacity = 0;
}

bool grow_buffer(uint32_t size) {
  if (size <= g_capacity) return true;
  if (size > kMaxPayload) return false;
  void *p = g_buffer ? Arealloc(g_buffer, size, __FILE__, __LINE__, "ZakConnect Server buffer", nullptr)
                     : Amalloc(size, 0, __FILE__, __LINE__, "ZakConnect Server buffer", nullptr);
  if (!p) return false;
  g_buffer = static_cast<unsigned char *>(p);
  g_capacity = size;
  return true;
}

void send_call_error(int code) {
  unsigned char word[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
  const ZakConnectPiece piece = {word, 2};
  ZakConnectSendResponse(ZAKCONNECT_CALL_ERROR, &piece, 1);
}

void send_empty(int type) { ZakConnectSendResponse(type, nullptr, 0); }

// Reads n payload bytes into the buffer; false when the link failed.
bool read_exact(AHandle h, unsigned char *to, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    const uint32_t left = n - done;
    const int want = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
    const int got = AGS_read(h, to + done, want, 0);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

// Drops n bytes of the stream; false when the link failed.
bool discard(AHandle h, uint32_t n) {
  unsigned char chunk[4096];
  while (n > 0) {
    const int want = n < sizeof chunk ? static_cast<int>(n) : static_cast<int>(sizeof chunk);
    const int got = AGS_read(h, chunk, want, 0);
    if (got <= 0) return false;
    n -= static_cast<uint32_t>(got);
  }
  return true;
}

void serve_ping(const unsigned char *payload, uint32_t length) {
  const long now = os_time();
  if (Atrace_level > 2) {
    const long client = length >= 4 ? static_cast<long>(be32(payload)) : 0;
    eprintf("%ld - PING request - client time: %ld\n client data: '", now, client);
    if (length > 4) eprintf("%.*s", static_cast<int>(length - 4), reinterpret_cast<const char *>(payload + 4));
    eputs("'\n");
  }
  unsigned char stamp[4];
  put_be32(stamp, static_cast<uint32_t>(static_cast<unsigned long>(now) & 0xFFFFFFFFu));
  // A ping shorter than the time it carries gets the time alone.
  const ZakConnectPiece pieces[2] = {{stamp, 4}, {payload + 4, length > 4 ? length - 4 : 0}};
  ZakConnectSendResponse(ZAKCONNECT_DONE, pieces, length > 4 ? 2 : 1);
}

// The name in a CANCEL payload, or null when it holds no NUL.
const char *payload_name(const unsigned char *payload, uint32_t length) {
  if (!length || !memchr(payload, '\0', length)) return nullptr;
  return reinterpret_cast<const char *>(payload);
}

// Runs one CALL. Everything here is plain C: a stop inside the call may
// leave the frame without unwinding it.
void serve_call(unsigned char *payload, uint32_t length) {
  const unsigned char *end = payload + length;
  const unsigned char *nul = length ? static_cast<const unsigned char *>(memchr(payload, '\0', length)) : nullptr;
  if (!nul || end - (nul + 1) < 2) {
    send_call_error(kErrNoMemory);
    return;
  }
  const char *name = reinterpret_cast<const char *>(payload);
  unsigned char *p = const_cast<unsigned char *>(nul + 1);
  const int count = be16(p);
  p += 2;
  ArgumentDescriptor *args = nullptr;
  ZakConnectPiece *out = nullptr;
  if (count > 0) {
    args = static_cast<ArgumentDescriptor *>(
        Amalloc(sizeof(ArgumentDescriptor) * static_cast<unsigned>(count), 1, __FILE__, __LINE__,
                "ZakConnect parameters", nullptr));
  }
  out = static_cast<ZakConnectPiece *>(Amalloc(sizeof(ZakConnectPiece) * static_cast<unsigned>(count + 3), 1,
                                                __FILE__, __LINE__, "ZakConnect network data", nullptr));
  bool ok = out && (count == 0 || args);
  for (int i = 0; ok && i < count; ++i) {
    if (end - p < kDescriptorSize) {
      ok = false;
      break;
    }
    const uint16_t type = be16(p);
    const uint32_t size = be32(p + 2);
    const uint8_t digits = p[6];
    const int8_t scale = static_cast<int8_t>(p[7]);
    const uint16_t mode = be16(p + 8);
    p += kDescriptorSize;
    if (static_cast<uint64_t>(end - p) < size) {
      ok = false;
      break;
    }
    ArgumentDescriptor &a = args[i];
    a.a_address = p;
    a.a_size = size;
    a.a_type = type;
    a.a_digits = digits;
    a.a_scale = scale;
    a.a_passing = mode;
    p += size;
  }
  if (!ok) {
    if (args) Afree(args, __FILE__, __LINE__, nullptr);
    if (out) Afree(out, __FILE__, __LINE__, nullptr);
    send_call_error(kErrNoMemory);
    return;
  }
  zak_cobol_info info;
  memset(&info, 0, sizeof info);
  info.a_cobol_info_size = sizeof info;
  info.pgm_name = name;
  info.num_params = count;
  info.params = args;
  // The debug method string is the rest of the payload up to its NUL; one
  // without a NUL is cut where the payload ends (the byte after it is ours).
  char *debug_string = nullptr;
  if (p < end) {
    info.debug_method = *p++;
    if (p < end) {
      const size_t n = static_cast<size_t>(end - p);
      debug_string = static_cast<char *>(Amalloc(n + 1, 1, __FILE__, __LINE__, "ZakConnect debug method", nullptr));
      if (debug_string) {
        memcpy(debug_string, p, n);
        info.debug_method_string = debug_string;
      }
    }
  }
  const int result = zak_cobol(&info);
  if (result < 0) {
    send_call_error(info.call_error);
  } else {
    int pieces = 0;
    for (int i = 0; i < count; ++i)
      if ((args[i].a_passing & 0xFFFF) == 0)
        out[pieces++] = {args[i].a_address, static_cast<uint32_t>(args[i].a_size)};
    unsigned char rc[4];
    put_be32(rc, static_cast<uint32_t>(info.return_code));
    out[pieces++] = {rc, 4};
    ZakConnectSendResponse(ZAKCONNECT_CALL_RESULT, out, pieces);
  }
  if (debug_string) Afree(debug_string, __FILE__, __LINE__, nullptr);
  if (args) Afree(args, __FILE__, __LINE__, nullptr);
  Afree(out, __FILE__, __LINE__, nullptr);
}

enum class Next { Serve, End };

// Waits until a request is there; End when the service is to stop.
Next wait_for_request(AHandle h) {
  for (;;) {
    const int waiting = AGS_read(h, nullptr, 0, 0);
    if (waiting < 0) return Next::End;  // released: the peer went away
    if (waiting > 0) return Next::Serve;
    const int r = AGS_input(-1, kWaitMillis);
    if (r < 0) return Next::End;
    if (r == 0 && (A_intrpt == kHangUp || A_intrpt == kQuit)) return Next::End;
  }
}

// Serves one request; End when the service is to stop.
Next serve_one(AHandle h) {
  unsigned char header[kHeaderSize];
  if (!read_exact(h, header, kHeaderSize)) return Next::End;
  const int type = header[0];
  const uint32_t length = be32(header + 1);
  if (!grow_buffer(length)) {
    // Keep the stream in step: the payload goes before the answer.
    if (!discard(h, length)) return Next::End;
    send_call_error(kErrNoMemory);
    return Next::Serve;
  }
  if (length && !read_exact(h, g_buffer, length)) return Next::End;
  switch (type) {
    case ZAKCONNECT_CANCEL: {
      if (const char *name = payload_name(g_buffer, length)) zak_cancel(name);
      send_empty(ZAKCONNECT_DONE);
      break;
    }
    case ZAKCONNECT_CANCEL_ALL:
      zak_cancel_all();
      send_empty(ZAKCONNECT_DONE);
      break;
    case ZAKCONNECT_CALL_ACK:
      send_empty(ZAKCONNECT_DONE);
      serve_call(g_buffer, length);
      break;
    case ZAKCONNECT_CALL:
      serve_call(g_buffer, length);
      break;
    case ZAKCONNECT_PING:
      serve_ping(g_buffer, length);
      break;
    case ZAKCONNECT_SHUTDOWN:
      send_empty(ZAKCONNECT_DONE);
      return Next::End;
    default:
      send_empty(ZAKCONNECT_UNKNOWN);
      break;
  }
  return Next::Serve;
}

}  // namespace

void ZakConnectSendResponse(int type, const ZakConnectPiece *pieces, int count) {
  const AHandle h = hZakRExecServerSocket;
  if (!h) return;
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].length;
  unsigned char header[kHeaderSize];
  header[0] = static_cast<unsigned char>(type);
  put_be32(header + 1, total);
  AGS_write(h, header, kHeaderSize);
  for (int i = 0; i < count; ++i)
    if (pieces[i].length) AGS_write(h, pieces[i].address, static_cast<int>(pieces[i].length));
  AGS_write_flush(h, nullptr);
}

void ZakConnectServerShutdown(void) { send_empty(ZAKCONNECT_SHUTTING_DOWN); }

void ZakConnectSendClientShutdownMessage(const char *text) {
  if (!text) {
    send_empty(ZAKCONNECT_SHUTDOWN_MESSAGE);
    return;
  }
  const ZakConnectPiece piece = {text, static_cast<uint32_t>(strlen(text))};
  ZakConnectSendResponse(ZAKCONNECT_SHUTDOWN_MESSAGE, &piece, 1);
}

void AshutdownRemoteService(void) {
  if (!hZakRExecServerSocket) return;
  ZakConnectServerShutdown();
  hZakRExecServerSocket = 0;
}

int ZakConnectProcessClientRequests(void) {
  hZakRExecServerSocket = Asocket_connection(Aoptions.rcl_socket);
  const AHandle h = hZakRExecServerSocket;
  if (h) {
    const unsigned char ready = 0;
    AGS_write(h, &ready, 1);
    AGS_write_flush(h, nullptr);
    while (wait_for_request(h) == Next::Serve && serve_one(h) == Next::Serve) {
    }
  }
  free_buffer();
  zak_shutdown(0);
  return 0;
}
