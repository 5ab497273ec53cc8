// Remote streams (requests 121 to 129, 131 and 132) and the remote
// standard error. A stream made over a local descriptor is a local stream
// in a remote-stream record: its calls go to the support library.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "client/internal/remfile.h"
#include "client/internal/wire.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {
namespace {

constexpr long kFormatMax = 1024;
constexpr long kPieceMax = 65535;

struct RemoteStream {
  unsigned char handle[8];
  ServerConnection *conn;
  void *local;  // null for a remote stream
};

// Records this module made: a reopen tells its own records from C streams.
std::set<RemoteStream *> g_streams;
RemoteStream *g_stderr = nullptr;
bool g_reopen_flag = false;

RemoteStream *stream_of(void *rs) {
  if (!rs) {
    errno = EBADF;
    return nullptr;
  }
  // The standard-error stream stands for the remote one while it exists.
  if (rs == static_cast<void *>(stderr) && g_stderr) return g_stderr;
  auto *s = static_cast<RemoteStream *>(rs);
  if (!g_streams.count(s)) {
    errno = EBADF;
    return nullptr;
  }
  return s;
}

RemoteStream *new_record() {
  auto *s = new (std::nothrow) RemoteStream{{0}, nullptr, nullptr};
  if (!s) {
    errno = ENOMEM;
    return nullptr;
  }
  g_streams.insert(s);
  return s;
}

void free_record(RemoteStream *s) {
  if (s == g_stderr) g_stderr = nullptr;
  g_streams.erase(s);
  delete s;
}

RemoteStream *open_remote(const char *name, const char *mode) {
  if (!name || !mode) return nullptr;
  Busy busy(121);
  if (!busy.held()) return nullptr;
  ServerSpec *spec;
  ServerConnection *conn = connection_for(name, &spec);
  if (!conn) return nullptr;
  SrvCommandPiece pieces[] = {{spec->path, static_cast<std::int64_t>(std::strlen(spec->path)) + 1},
                              {mode, static_cast<std::int64_t>(std::strlen(mode)) + 1}};
  int n = send_command(conn->socket, 121, pieces, 2);
  free_protocol(spec);
  if (n < 0) return nullptr;
  Reply reply(conn->socket, n);
  unsigned char handle[8];
  if (!reply.bytes(handle, sizeof handle, 8)) {
    short_reply();
    return nullptr;
  }
  RemoteStream *s = new_record();
  if (!s) return nullptr;
  std::memcpy(s->handle, handle, 8);
  s->conn = conn;
  return s;
}

// A request on a stream whose reply carries nothing: 0, or -1.
int simple(RemoteStream *s, int code, const SrvCommandPiece *extra, int count) {
  Busy busy(code);
  if (!busy.held()) return -1;
  SrvCommandPiece pieces[3] = {{s->handle, 8}};
  for (int i = 0; i < count && i < 2; ++i) pieces[1 + i] = extra[i];
  int n = send_command(s->conn->socket, code, pieces, 1 + count);
  if (n < 0) return -1;
  Reply(s->conn->socket, n).finish();
  return 0;
}

// Writes bytes as items of size 1 (request 123); the count written.
long write_bytes(RemoteStream *s, const unsigned char *p, long length) {
  long total = 0;
  while (total < length) {
    const long part = length - total > kPieceMax ? kPieceMax : length - total;
    Busy busy(123);
    if (!busy.held()) break;
    unsigned char sizes[4];
    kelmo::store_be16(sizes, 1);
    kelmo::store_be16(sizes + 2, static_cast<std::uint16_t>(part));
    SrvCommandPiece pieces[] = {{s->handle, 8}, {sizes, 4}, {p + total, part}};
    int n = send_command(s->conn->socket, 123, pieces, 3);
    if (n < 0) break;
    Reply reply(s->conn->socket, n);
    std::uint16_t items;
    if (!reply.u16(&items)) {
      short_reply();
      break;
    }
    total += items > part ? part : items;
    if (items < part) break;
  }
  return total;
}

}  // namespace

void *rf_fopen(const char *name, const char *mode, int) { return open_remote(name, mode); }

int rf_fclose(void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s) return -1;
  int rc = s->local ? os_fclose(s->local) : simple(s, 125, nullptr, 0);
  free_record(s);
  return rc;
}

long rf_fwrite(const void *buffer, long size, long count, void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s) return 0;
  if (s->local) return os_fwrite(buffer, size, count, s->local);
  if (size <= 0 || count <= 0 || !buffer) return 0;
  if (size <= kPieceMax && count <= kPieceMax && size * count <= kPieceMax) {
    Busy busy(123);
    if (!busy.held()) return 0;
    unsigned char sizes[4];
    kelmo::store_be16(sizes, static_cast<std::uint16_t>(size));
    kelmo::store_be16(sizes + 2, static_cast<std::uint16_t>(count));
    SrvCommandPiece pieces[] = {{s->handle, 8}, {sizes, 4}, {buffer, size * count}};
    int n = send_command(s->conn->socket, 123, pieces, 3);
    if (n < 0) return 0;
    Reply reply(s->conn->socket, n);
    std::uint16_t items;
    if (!reply.u16(&items)) {
      short_reply();
      return 0;
    }
    return (items > count ? count : items) * size;
  }
  return write_bytes(s, static_cast<const unsigned char *>(buffer), size * count);
}

long rf_fread(void *buffer, long size, long count, void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s) return 0;
  if (s->local) return os_fread(buffer, size, count, s->local);
  if (size <= 0 || count <= 0 || !buffer || size > kPieceMax) return 0;
  if (count > kPieceMax) count = kPieceMax;
  Busy busy(122);
  if (!busy.held()) return 0;
  unsigned char args[4];
  kelmo::store_be16(args, static_cast<std::uint16_t>(size));
  kelmo::store_be16(args + 2, static_cast<std::uint16_t>(count));
  SrvCommandPiece pieces[] = {{s->handle, 8}, {args, 4}};
  int n = send_command(s->conn->socket, 122, pieces, 2);
  if (n < 0) return 0;
  Reply reply(s->conn->socket, n);
  std::uint16_t items, error;
  if (!reply.u16(&items) || !reply.u16(&error)) {
    short_reply();
    return 0;
  }
  errno = error;
  // Never more than the caller asked for, nor more than came.
  if (items > count || !reply.bytes(buffer, static_cast<size_t>(size * count), static_cast<std::int32_t>(items * size))) {
    short_reply();
    return 0;
  }
  return items;
}

int rf_fseek(void *rs, long offset, int origin) {
  RemoteStream *s = stream_of(rs);
  if (!s) return -1;
  if (s->local) return os_fseek(s->local, offset, origin);
  unsigned char args[6];
  kelmo::store_be32(args, static_cast<std::uint32_t>(offset));
  kelmo::store_be16(args + 4, static_cast<std::uint16_t>(origin));
  SrvCommandPiece extra[] = {{args, 6}};
  return simple(s, 124, extra, 1);
}

long rf_ftell(void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s) return -1;
  if (s->local) return os_ftell(s->local);
  Busy busy(126);
  if (!busy.held()) return -1;
  SrvCommandPiece piece{s->handle, 8};
  int n = send_command(s->conn->socket, 126, &piece, 1);
  if (n < 0) return -1;
  Reply reply(s->conn->socket, n);
  std::uint32_t at;
  if (!reply.u32(&at)) {
    short_reply();
    return -1;
  }
  return static_cast<std::int32_t>(at);
}

int rf_fflush(void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s) return -1;
  if (s->local) return os_fflush(s->local);
  return simple(s, 127, nullptr, 0);
}

void *rf_fdopen(int rd, const char *mode) {
  if (!mode) return nullptr;
  const int local = rf_local_descriptor(rd);
  if (local >= 0) {
    // A layer descriptor of its own over the cached copy carries the stream.
    const int layer = os_dup(local);
    void *made = layer >= 0 ? os_fdopen(layer, mode) : nullptr;
    if (!made) return nullptr;
    RemoteStream *s = new_record();
    if (!s) return nullptr;
    s->local = made;
    return s;
  }
  unsigned char handle[8];
  ServerConnection *conn;
  if (!rf_remote_handle(rd, handle, &conn)) return nullptr;
  Busy busy(128);
  if (!busy.held()) return nullptr;
  // The descriptor's handle and the mode go as one piece.
  std::string piece(reinterpret_cast<const char *>(handle), 8);
  piece.append(mode, std::strlen(mode) + 1);
  SrvCommandPiece p{piece.data(), static_cast<std::int64_t>(piece.size())};
  int n = send_command(conn->socket, 128, &p, 1);
  if (n < 0) return nullptr;
  Reply reply(conn->socket, n);
  unsigned char got[8];
  if (!reply.bytes(got, sizeof got, 8)) {
    short_reply();
    return nullptr;
  }
  RemoteStream *s = new_record();
  if (!s) return nullptr;
  std::memcpy(s->handle, got, 8);
  s->conn = conn;
  return s;
}

char *rf_fgets(char *buffer, int size, void *rs) {
  RemoteStream *s = stream_of(rs);
  if (!s || !buffer || size <= 0) return nullptr;
  if (s->local) return os_fgets(buffer, size, s->local);
  if (size > kPieceMax) size = kPieceMax;
  Busy busy(129);
  if (!busy.held()) return nullptr;
  unsigned char args[2];
  kelmo::store_be16(args, static_cast<std::uint16_t>(size));
  SrvCommandPiece pieces[] = {{s->handle, 8}, {args, 2}};
  int n = send_command(s->conn->socket, 129, pieces, 2);
  if (n < 0) return nullptr;
  Reply reply(s->conn->socket, n);
  std::uint16_t length;
  if (!reply.u16(&length) || length == 0 || length > size ||
      !reply.bytes(buffer, static_cast<size_t>(size), length)) {
    short_reply();
    return nullptr;
  }
  buffer[length - 1] = '\0';
  return buffer;
}

int rf_ftruncate(void *rs, long length) {
  RemoteStream *s = stream_of(rs);
  if (!s) return -1;
  if (s->local) return os_ftruncate(s->local, length);
  Busy busy(131);
  if (!busy.held()) return -1;
  unsigned char args[4];
  kelmo::store_be32(args, static_cast<std::uint32_t>(length));
  SrvCommandPiece pieces[] = {{s->handle, 8}, {args, 4}};
  int n = send_command(s->conn->socket, 131, pieces, 2);
  if (n < 0) return -1;
  Reply reply(s->conn->socket, n);
  std::uint16_t rc;
  if (!reply.u16(&rc)) {
    short_reply();
    return -1;
  }
  return static_cast<std::int16_t>(rc);
}

int rf_fcontrol(void *rs, int option, int *value) {
  RemoteStream *s = stream_of(rs);
  if (!s || !value) return -1;
  if (s->local) return os_fcontrol(s->local, option, value);
  if (option < 0 || option > 3) return -1;
  Busy busy(132);
  if (!busy.held()) return -1;
  unsigned char args[8];
  kelmo::store_be32(args, static_cast<std::uint32_t>(option));
  kelmo::store_be32(args + 4, static_cast<std::uint32_t>(*value));
  SrvCommandPiece pieces[] = {{s->handle, 8}, {args, 8}};
  int n = send_command(s->conn->socket, 132, pieces, 2);
  if (n < 0) return -1;
  Reply reply(s->conn->socket, n);
  std::uint32_t now, rc;
  if (!reply.u32(&now) || !reply.u32(&rc)) {
    short_reply();
    return -1;
  }
  *value = static_cast<std::int32_t>(now);
  return static_cast<std::int32_t>(rc);
}

int rf_fprintf(void *rs, const char *format, va_list args) {
  RemoteStream *s = stream_of(rs);
  if (!s || !format) return -1;
  char text[kFormatMax + 1];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return -1;
  if (n > kFormatMax) n = kFormatMax;
  if (s->local) return static_cast<int>(os_fwrite(text, 1, n, s->local));
  return static_cast<int>(write_bytes(s, reinterpret_cast<unsigned char *>(text), n));
}

void *rf_freopen(const char *name, const char *mode, void *current) {
  const bool is_stderr = current == static_cast<void *>(stderr) || (current && current == g_stderr);
  RemoteStream *s = open_remote(name, mode);
  if (!s) return nullptr;
  // A record of ours that is being replaced is closed first.
  if (current && current != static_cast<void *>(stderr) && g_streams.count(static_cast<RemoteStream *>(current))) {
    rf_fclose(current);
  } else if (is_stderr && g_stderr) {
    rf_fclose(g_stderr);
  }
  if (is_stderr) g_stderr = s;
  return s;
}

int rf_isatty(int descriptor) {
  if (descriptor == 2 && g_stderr) return 0;
  return isatty(descriptor);
}

void rf_error_output_redirected() { g_reopen_flag = true; }

void rf_configuration_loaded() {}

}  // namespace remclnt

extern "C" {

REMCLNT_API void Aremote_stderr_close(void) {
  if (remclnt::g_stderr) remclnt::rf_fclose(remclnt::g_stderr);
}

}  // extern "C"
