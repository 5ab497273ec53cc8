// Remote descriptors: the table whose index the support library receives
// as the descriptor, requests 101 to 106, 108 and 113, and the hand-over
// of a read-only open to the local cache.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/internal/remfile.h"
#include "client/internal/wire.h"
#include "kelmo/config.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {
namespace {

constexpr int kCacheBit = 0x20;
constexpr long kPieceMax = 65535;  // the 2-byte count of 102 and 104

struct Entry {
  unsigned char handle[8];
  int local;                 // the cached copy's descriptor; -1 while the file is remote
  ServerConnection *conn;    // null when free
};

// Starts with 10 entries at the first open and grows by 10.
std::vector<Entry> g_table;

Entry *entry(int rd) {
  if (rd < 0 || static_cast<size_t>(rd) >= g_table.size() || !g_table[rd].conn) {
    errno = EBADF;
    return nullptr;
  }
  return &g_table[static_cast<size_t>(rd)];
}

int take_entry() {
  for (size_t i = 0; i < g_table.size(); ++i)
    if (!g_table[i].conn) return static_cast<int>(i);
  try {
    const size_t at = g_table.size();
    g_table.resize(at + 10, Entry{{0}, 0, nullptr});
    return static_cast<int>(at);
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

void free_entry(Entry *e) { *e = Entry{{0}, 0, nullptr}; }

// One request on an entry's connection: the reply's data count, or -1.
int request(Entry *e, int code, const SrvCommandPiece *pieces, int count) {
  return send_command(e->conn->socket, code, pieces, count);
}

void rewind_remote(int rd) { rf_seek(rd, 0, 0); }

// Request 106 for an entry's server handle: the result, -1 on failure.
int close_remote(Entry *e) {
  Busy busy(106);
  if (!busy.held()) return -1;
  SrvCommandPiece piece{e->handle, 8};
  int n = request(e, 106, &piece, 1);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint16_t rc;
  if (!reply.u16(&rc)) {
    short_reply();
    return -1;
  }
  return static_cast<std::int16_t>(rc);
}

}  // namespace

void short_reply() { errno = kShortReply; }

bool tracing() { return ACGetValueShort("A_TRACE", 0) != 0; }

ServerConnection *connection_for(const char *name, ServerSpec **spec) {
  *spec = name ? parse_protocol(name) : nullptr;
  if (!*spec) return nullptr;
  if ((*spec)->kind != SERVER_KIND_IDX) {
    free_protocol(*spec);
    *spec = nullptr;
    errno = EINVAL;
    return nullptr;
  }
  ServerConnection *conn = connect_host(*spec);
  if (!conn) {
    free_protocol(*spec);
    *spec = nullptr;
  }
  return conn;
}

int rf_local_descriptor(int rd) {
  Entry *e = entry(rd);
  return e ? e->local : -1;
}

int rf_open(const char *name, int flags) {
  if (!name) return -1;
  Busy busy(101);
  if (!busy.held()) return -1;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(name, &spec);
  if (!conn) return -1;
  // Only a read-only open may be served from a cached copy.
  if (flags & 3) flags &= ~kCacheBit;
  unsigned char bits[2];
  kelmo::store_be16(bits, static_cast<std::uint16_t>(flags));
  SrvCommandPiece pieces[] = {{spec->path, static_cast<std::int64_t>(std::strlen(spec->path)) + 1}, {bits, 2}};
  int n = send_command(conn->socket, 101, pieces, 2);
  free_protocol(spec);
  if (n < 0) return -1;
  unsigned char handle[8];
  char cache_name[256] = "";
  {
    Reply reply(conn->socket, n);
    if (!reply.bytes(handle, sizeof handle, 8)) {
      short_reply();
      return -1;
    }
    if ((flags & kCacheBit) && reply.left() > 0) {
      // A name longer than the buffer is no name we would use.
      std::int32_t got = reply.some(cache_name, sizeof cache_name - 1);
      cache_name[got] = '\0';
      if (reply.left() > 0) cache_name[0] = '\0';
    }
  }
  int rd = take_entry();
  if (rd < 0) return -1;
  Entry &e = g_table[static_cast<size_t>(rd)];
  std::memcpy(e.handle, handle, 8);
  e.local = -1;
  e.conn = conn;
  busy.release();
  if (cache_name[0]) {
    CacheSource source{conn->host, conn->port, cache_name, rf_read, rewind_remote, rd};
    int local = cache_open(source);
    if (local >= 0) {
      Entry &again = g_table[static_cast<size_t>(rd)];
      close_remote(&again);
      std::memset(again.handle, 0, 8);
      again.local = local;
    }
  }
  return rd;
}

long rf_read(int rd, void *buffer, long length) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) return os_raw_read(e->local, buffer, length);
  if (length <= 0) return 0;
  if (length > kPieceMax) length = kPieceMax;
  Busy busy(102);
  if (!busy.held()) return -1;
  unsigned char count[2];
  kelmo::store_be16(count, static_cast<std::uint16_t>(length));
  SrvCommandPiece pieces[] = {{e->handle, 8}, {count, 2}};
  int n = request(e, 102, pieces, 2);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint16_t got;
  // The reply may announce more than was asked or carry less than it
  // announces: store only what was asked and is there.
  if (!reply.u16(&got) || got > length || !reply.bytes(buffer, static_cast<size_t>(length), got)) {
    short_reply();
    return 0;
  }
  return got;
}

long rf_write(int rd, const void *buffer, long length) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) return os_raw_write(e->local, buffer, length);
  long total = 0;
  const auto *p = static_cast<const unsigned char *>(buffer);
  while (total < length) {
    const long part = length - total > kPieceMax ? kPieceMax : length - total;
    Busy busy(104);
    if (!busy.held()) return -1;
    unsigned char count[2];
    kelmo::store_be16(count, static_cast<std::uint16_t>(part));
    SrvCommandPiece pieces[] = {{e->handle, 8}, {count, 2}, {p + total, part}};
    int n = request(e, 104, pieces, 3);
    if (n < 0) return total ? total : -1;
    Reply reply(e->conn->socket, n);
    std::uint16_t wrote;
    if (!reply.u16(&wrote)) {
      short_reply();
      return -1;
    }
    const long w = static_cast<std::int16_t>(wrote) < 0 ? -1 : wrote;
    if (w < 0) return -1;
    total += w;
    if (w < part) break;
  }
  return total;
}

long rf_size(int rd) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) return static_cast<long>(os_raw_size(e->local));
  Busy busy(108);
  if (!busy.held()) return -1;
  SrvCommandPiece piece{e->handle, 8};
  int n = request(e, 108, &piece, 1);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint32_t size;
  if (!reply.u32(&size)) {
    short_reply();
    return -1;
  }
  return static_cast<long>(size);
}

long rf_seek(int rd, long offset, int origin) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) return os_raw_seek(e->local, offset, origin);
  Busy busy(105);
  if (!busy.held()) return -1;
  unsigned char args[6];
  kelmo::store_be32(args, static_cast<std::uint32_t>(offset));
  kelmo::store_be16(args + 4, static_cast<std::uint16_t>(origin));
  SrvCommandPiece pieces[] = {{e->handle, 8}, {args, 4}, {args + 4, 2}};
  int n = request(e, 105, pieces, 3);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint32_t at;
  if (!reply.u32(&at)) {
    short_reply();
    return -1;
  }
  return static_cast<long>(static_cast<std::int32_t>(at));
}

long long rf_seek_large(int rd, long long offset, int origin) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) return os_raw_seek_large(e->local, offset, origin);
  Busy busy(113);
  if (!busy.held()) return -1;
  unsigned char args[10];
  kelmo::store_be32(args, static_cast<std::uint32_t>(static_cast<unsigned long long>(offset) >> 32));
  kelmo::store_be32(args + 4, static_cast<std::uint32_t>(offset));
  kelmo::store_be16(args + 8, static_cast<std::uint16_t>(origin));
  SrvCommandPiece pieces[] = {{e->handle, 8}, {args, 10}};
  int n = request(e, 113, pieces, 2);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint32_t hi, lo;
  if (!reply.u32(&hi) || !reply.u32(&lo)) {
    short_reply();
    return -1;
  }
  return static_cast<long long>((static_cast<unsigned long long>(hi) << 32) | lo);
}

int rf_lock(int rd, long offset, long length, int mode) {
  Entry *e = entry(rd);
  if (!e) return -1;
  if (e->local >= 0) {
    // A cached copy is this process's own: "unless held" is a plain lock.
    return os_raw_lock(e->local, offset, length, mode == OS_LOCK_UNLESS_HELD ? OS_LOCK_WAIT : mode);
  }
  Busy busy(103);
  if (!busy.held()) return -1;
  unsigned char args[8];
  kelmo::store_be32(args, static_cast<std::uint32_t>(offset));
  kelmo::store_be16(args + 4, static_cast<std::uint16_t>(length));
  kelmo::store_be16(args + 6, static_cast<std::uint16_t>(mode));
  SrvCommandPiece pieces[] = {{e->handle, 8}, {args, 8}};
  int n = request(e, 103, pieces, 2);
  if (n < 0) return -1;
  Reply reply(e->conn->socket, n);
  std::uint16_t rc;
  if (!reply.u16(&rc)) {
    short_reply();
    return -1;
  }
  return static_cast<std::int16_t>(rc);
}

int rf_close(int rd) {
  Entry *e = entry(rd);
  if (!e) return -1;
  int rc = e->local >= 0 ? os_raw_close(e->local) : close_remote(e);
  free_entry(e);
  return rc;
}

// The server handle of an entry for request 128 (false while local).
bool rf_remote_handle(int rd, unsigned char *handle, ServerConnection **conn) {
  Entry *e = entry(rd);
  if (!e || e->local >= 0) return false;
  std::memcpy(handle, e->handle, 8);
  *conn = e->conn;
  return true;
}

}  // namespace remclnt
