// Shared-code messages: the wire form of the master record and of the ten
// message types, sending and receiving them on a socket-layer connection,
// the counters per type and the field trace.
//
// Wire form (big-endian): header = magic (4), version (2), type (2),
// pid (4), supplemental id (4); then DATA: size (4); LOAD, ATTACH_FAILED,
// LOADED, UNLOAD: code size (4), compile date (4), PROGRAM-ID (64, NUL-
// padded); STATUS_PROGRAM: status (4), shared-memory id (4), error (4).
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/errout.h"
#include "runtime/share/internal.h"

using namespace cobexec::share;

namespace {

constexpr int kHeaderBytes = 16;
constexpr int kMasterBytes = 20;
constexpr int kNameBytes = 64;
constexpr int kMaxType = 13;  // the highest type a receive takes
constexpr int kCounted = 256;

long g_sent[kCounted];
long g_received[kCounted];

const char *const kTypeNames[] = {nullptr, "HANDSHAKE", "ACK", "INFO", "KILL", "DATA", "LOAD",
                                  "ATTACH_FAILED", "LOADED", "UNLOAD", "STATUS_PROGRAM"};

bool is_program_type(int type) {
  return type == ASHARE_LOAD || type == ASHARE_ATTACH_FAILED || type == ASHARE_LOADED ||
         type == ASHARE_UNLOAD;
}

// Wire bytes of a message type: the header and the type's body.
int wire_size(int type) {
  if (is_program_type(type)) return kHeaderBytes + 8 + kNameBytes;
  if (type == ASHARE_DATA) return kHeaderBytes + 4;
  if (type == ASHARE_STATUS_PROGRAM) return kHeaderBytes + 12;
  if (type >= 1 && type <= kMaxType) return kHeaderBytes;
  return 0;
}

void encode_header(unsigned char *w, const AshareMessage &m) {
  put32(w, m.magic);
  put16(w + 4, m.version);
  put16(w + 6, m.type);
  put32(w + 8, static_cast<uint32_t>(m.pid));
  put32(w + 12, m.supplemental_id);
}

void decode_header(AshareMessage &m, const unsigned char *w) {
  m.magic = get32(w);
  m.version = get16(w + 4);
  m.type = get16(w + 6);
  m.pid = static_cast<int32_t>(get32(w + 8));
  m.supplemental_id = get32(w + 12);
}

// Writes all bytes; false when the link failed.
bool write_all(AHandle h, const void *data, int size) {
  if (size > 0 && AGS_write(h, data, size) != size) return false;
  return AGS_write_flush(h, nullptr) == 0;
}

bool read_all(AHandle h, void *buffer, int size) {
  int done = 0;
  while (done < size) {
    const int got = AGS_read(h, static_cast<unsigned char *>(buffer) + done, size - done, 0);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

extern "C" {

COBEXEC_API const char *Ashare_message_type_string(int type) {
  if (type >= 1 && type <= ASHARE_STATUS_PROGRAM) return kTypeNames[type];
  if (type == ASHARE_ANY) return "ANY";
  static char other[32];
  snprintf(other, sizeof other, "unknown (%d)", type);
  return other;
}

COBEXEC_API int Ashare_message_to_struct(int type) { return type + 2; }

COBEXEC_API int Ashare_code_sizeof_struct(int kind) {
  if (kind == ASHARE_KIND_MASTER) return kMasterBytes;
  if (kind == ASHARE_KIND_HEADER) return kHeaderBytes;
  return wire_size(kind - 2);
}

COBEXEC_API int Ashare_code_encode_struct(int kind, unsigned char *w, int size, const void *record) {
  const int n = Ashare_code_sizeof_struct(kind);
  if (!n || !w || !record || size < n) return 0;
  if (kind == ASHARE_KIND_MASTER) {
    const auto &r = *static_cast<const AshareMasterRecord *>(record);
    put32(w, r.magic);
    put16(w + 4, r.version);
    put16(w + 6, r.status);
    put32(w + 8, static_cast<uint32_t>(r.pid));
    put32(w + 12, static_cast<uint32_t>(r.port));
    put32(w + 16, static_cast<uint32_t>(r.init_time));
    return n;
  }
  const auto &m = *static_cast<const AshareMessage *>(record);
  encode_header(w, m);
  const int type = kind - 2;
  unsigned char *b = w + kHeaderBytes;
  if (type == ASHARE_DATA) {
    put32(b, m.size);
  } else if (is_program_type(type)) {
    put32(b, m.program_code_size);
    put32(b + 4, static_cast<uint32_t>(m.program_compile_date));
    memset(b + 8, 0, kNameBytes);
    memcpy(b + 8, m.program_name, strnlen(m.program_name, kNameBytes - 1));
  } else if (type == ASHARE_STATUS_PROGRAM) {
    put32(b, m.status);
    put32(b + 4, static_cast<uint32_t>(m.shmid));
    put32(b + 8, static_cast<uint32_t>(m.error));
  }
  return n;
}

COBEXEC_API int Ashare_code_decode_struct(int kind, void *record, const unsigned char *w, int size) {
  const int n = Ashare_code_sizeof_struct(kind);
  if (!n || !w || !record || size < n) return 0;
  if (kind == ASHARE_KIND_MASTER) {
    auto &r = *static_cast<AshareMasterRecord *>(record);
    r.magic = get32(w);
    r.version = get16(w + 4);
    r.status = get16(w + 6);
    r.pid = static_cast<int32_t>(get32(w + 8));
    r.port = static_cast<int32_t>(get32(w + 12));
    r.init_time = static_cast<int32_t>(get32(w + 16));
    return n;
  }
  auto &m = *static_cast<AshareMessage *>(record);
  decode_header(m, w);
  const int type = kind - 2;
  const unsigned char *b = w + kHeaderBytes;
  if (type == ASHARE_DATA) {
    m.size = get32(b);
  } else if (is_program_type(type)) {
    m.program_code_size = get32(b);
    m.program_compile_date = static_cast<int32_t>(get32(b + 4));
    memcpy(m.program_name, b + 8, kNameBytes);
    m.program_name[kNameBytes - 1] = '\0';  // a peer's name is always ended
  } else if (type == ASHARE_STATUS_PROGRAM) {
    m.status = get32(b);
    m.shmid = static_cast<int32_t>(get32(b + 4));
    m.error = static_cast<int32_t>(get32(b + 8));
  }
  return n;
}

COBEXEC_API void Ashare_message_set_header(AshareMessage *m, int type) {
  if (!m) return;
  memset(m, 0, sizeof *m);
  m->magic = ASHARE_MAGIC;
  m->version = ASHARE_VERSION;
  m->type = static_cast<uint16_t>(type);
  m->pid = static_cast<int32_t>(getpid());
  m->supplemental_id = Ashare_supplemental_id();
}

COBEXEC_API void Ashare_message_count_sent(int type) {
  if (type >= 0 && type < kCounted) ++g_sent[type];
}
COBEXEC_API void Ashare_message_count_received(int type) {
  if (type >= 0 && type < kCounted) ++g_received[type];
}
COBEXEC_API long Ashare_message_get_count_sent(int type) {
  return type >= 0 && type < kCounted ? g_sent[type] : 0;
}
COBEXEC_API long Ashare_message_get_count_received(int type) {
  return type >= 0 && type < kCounted ? g_received[type] : 0;
}

COBEXEC_API void Ashare_message_trace_fields(const AshareMessage *m) {
  if (!m || !tracing(ASHARE_TRACE_FIELDS)) return;
  char line[512];
  int n = snprintf(line, sizeof line, "magic=0x%08x, version=%u, type=%u, pid=%d, supplemental_id=0x%08x",
                   m->magic, m->version, m->type, m->pid, m->supplemental_id);
  if (n < 0 || n >= static_cast<int>(sizeof line)) n = static_cast<int>(sizeof line) - 1;
  const size_t room = sizeof line - static_cast<size_t>(n);
  if (m->type == ASHARE_DATA) {
    snprintf(line + n, room, ", size=%u", m->size);
  } else if (m->type == ASHARE_STATUS_PROGRAM) {
    snprintf(line + n, room, ", status=%u, shmid=%d, error=%d", m->status, m->shmid, m->error);
  } else if (is_program_type(m->type)) {
    snprintf(line + n, room, ", program_code_size=%u, program_compile_date=%d, program_name='%.63s'",
             m->program_code_size, m->program_compile_date, m->program_name);
  }
  Ashare_trace(ASHARE_TRACE_FIELDS, "%s\n", line);
}

COBEXEC_API int Ashare_message_send(AHandle h, const AshareMessage *m) {
  if (!h || !m) return 0;
  const int kind = Ashare_message_to_struct(m->type);
  unsigned char wire[kHeaderBytes + 8 + kNameBytes];
  const int n = Ashare_code_encode_struct(kind, wire, sizeof wire, m);
  if (!n) return 0;
  Ashare_trace(ASHARE_TRACE_MESSAGE, "sending %s message\n", Ashare_message_type_string(m->type));
  Ashare_message_trace_fields(m);
  if (!write_all(h, wire, n)) {
    Ashare_trace(ASHARE_TRACE_NETWORK, "only wrote %d bytes!\n", 0);
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_NETWORK, "wrote %d bytes\n", n);
  Ashare_message_count_sent(m->type);
  return 1;
}

COBEXEC_API int Ashare_message_receive(AHandle h, AshareMessage *m, int expected) {
  if (!h || !m) return 0;
  unsigned char wire[kHeaderBytes + 8 + kNameBytes];
  if (!read_all(h, wire, kHeaderBytes)) {
    Ashare_trace(ASHARE_TRACE_NETWORK, "receive failed\n");
    return 0;
  }
  memset(m, 0, sizeof *m);
  decode_header(*m, wire);
  if (m->magic != ASHARE_MAGIC || m->version != ASHARE_VERSION || m->type < 1 || m->type > kMaxType) {
    Ashare_trace(ASHARE_TRACE_MESSAGE, "invalid message received!\n");
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_MESSAGE, "receiving %s message\n", Ashare_message_type_string(m->type));
  const int n = wire_size(m->type);
  if (n > kHeaderBytes) {
    if (!read_all(h, wire + kHeaderBytes, n - kHeaderBytes)) return 0;
    Ashare_code_decode_struct(Ashare_message_to_struct(m->type), m, wire, n);
  }
  Ashare_trace(ASHARE_TRACE_NETWORK, "read %d bytes\n", n);
  Ashare_message_trace_fields(m);
  Ashare_message_count_received(m->type);
  if (expected != ASHARE_ANY && m->type != expected) return 0;
  return 1;
}

COBEXEC_API int Ashare_message_send_raw(AHandle h, const void *data, int size) {
  if (!h || size < 0 || (size && !data)) return 0;
  return write_all(h, data, size) ? 1 : 0;
}

COBEXEC_API int Ashare_message_receive_raw(AHandle h, void *buffer, int size) {
  if (!h || size < 0 || (size && !buffer)) return 0;
  return read_all(h, buffer, size) ? 1 : 0;
}

}  // extern "C"
