// kfsrv's indexed, relative and sequential file requests over libkeldra:
// one handle table whose entries belong to the connection that opened
// them, each library call run as the connection's mapped user, and the
// read-ahead batches of next requests.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "platform/peers/kfileserver/kfsrv.h"
#include "srvadmin/server.h"
#include "srvadmin/srvadmin.h"
#include "support/stdlib/internal/endian.h"

namespace kfsrv {
namespace {

enum class Kind { kIndexed, kRelative, kSequential };

struct Entry {
  AHandle owner = 0;  // 0: free
  Kind kind = Kind::kIndexed;
  void *handle = nullptr;
  int max_rec = 0;
  int granted = 0;  // records per next request (0: none)
};

std::vector<Entry> g_files;  // handle number = index + 1
std::vector<char> g_out;     // reply being built
std::vector<char> g_record;  // a record buffer of the largest size

constexpr int kMaxRecord = 65535;
constexpr int kBadArgument = 22;
constexpr int kBadHandle = 9;

// The payload, read front to back; any short read marks it bad.
class Payload {
 public:
  Payload(const char *data, long n) : p_(data), left_(n) {}
  bool ok() const { return ok_; }
  long left() const { return left_; }
  const char *rest() const { return p_; }
  const char *text() {
    const void *end = left_ > 0 ? std::memchr(p_, 0, static_cast<size_t>(left_)) : nullptr;
    if (!end) return fail();
    const char *t = p_;
    const long n = static_cast<const char *>(end) - p_ + 1;
    p_ += n;
    left_ -= n;
    return t;
  }
  std::uint32_t u32() { return take(4) ? kelmo::load_be32(reinterpret_cast<const unsigned char *>(p_ - 4)) : 0; }
  std::uint16_t u16() { return take(2) ? kelmo::load_be16(reinterpret_cast<const unsigned char *>(p_ - 2)) : 0; }
  std::uint8_t u8() { return take(1) ? static_cast<std::uint8_t>(p_[-1]) : 0; }
  const unsigned char *bytes(long n) {
    return take(n) ? reinterpret_cast<const unsigned char *>(p_ - n) : nullptr;
  }

 private:
  const char *fail() {
    ok_ = false;
    return nullptr;
  }
  bool take(long n) {
    if (!ok_ || left_ < n) {
      ok_ = false;
      return false;
    }
    p_ += n;
    left_ -= n;
    return true;
  }
  const char *p_;
  long left_;
  bool ok_ = true;
};

// The reply under construction.
void out_clear() { g_out.clear(); }
void out_bytes(const void *data, size_t n) {
  if (n == 0) return;
  const size_t at = g_out.size();
  g_out.resize(at + n);
  std::memcpy(g_out.data() + at, data, n);
}
void out32(std::uint32_t v) {
  unsigned char b[4];
  kelmo::store_be32(b, v);
  out_bytes(b, 4);
}
void out16(std::uint16_t v) {
  unsigned char b[2];
  kelmo::store_be16(b, v);
  out_bytes(b, 2);
}
int send_out(AHandle c) { return send_ok(c, g_out.data(), static_cast<long>(g_out.size())); }

// The mapped user's bracket around the library's calls. It is kept from one
// file request to the next of the same connection (switching costs the
// user's group list and several system calls each way) and left before any
// other request, another connection's file request, a connection's end and
// the server's stop.
AHandle g_user_of = 0;
bool g_as_user = false;
srv_identity g_saved{};

bool enter_user(AHandle c) {
  if (g_as_user && g_user_of == c) return true;
  server_identity();
  if (srv_run_as_user(c, &g_saved) != 0) return false;
  g_as_user = true;
  g_user_of = c;
  return true;
}

int max_read_ahead() {
  int n = ACGetValueShort("KFSRV_MAX_READ_AHEAD", 0);
  if (n < 0) n = 0;
  return n > kReadAheadLimit ? kReadAheadLimit : n;
}

// The entry a request's handle names, when this connection opened it.
Entry *entry_of(AHandle c, Payload &p, Kind kind) {
  const unsigned char *field = p.bytes(8);
  if (!field) return nullptr;
  const std::int32_t n = unpack_ptr(field);
  if (n < 1 || static_cast<size_t>(n) > g_files.size()) return nullptr;
  Entry &e = g_files[static_cast<size_t>(n - 1)];
  if (e.owner != c || e.kind != kind || !e.handle) return nullptr;
  return &e;
}

int new_entry(AHandle c, Kind kind, void *handle, int max_rec, int granted) {
  size_t i = 0;
  while (i < g_files.size() && g_files[i].owner) ++i;
  if (i == g_files.size()) g_files.emplace_back();
  g_files[i] = Entry{c, kind, handle, max_rec, granted};
  return static_cast<int>(i + 1);
}

void close_entry(Entry &e) {
  switch (e.kind) {
    case Kind::kIndexed: k5_close(e.handle); break;
    case Kind::kRelative: Ar_close(e.handle); break;
    case Kind::kSequential: As_close(e.handle, 0); break;
  }
  e = Entry{};
}

// Result of a library call: the reply already built (success) or the
// library's error words.
int answer(AHandle c, bool ok) { return ok ? send_out(c) : send_ferrno(c); }

// A cleared record buffer of at least size bytes.
char *record_buffer(long size) {
  const size_t need = static_cast<size_t>(size) + 1;
  if (g_record.size() < need) g_record.assign(need, 0);
  std::memset(g_record.data(), 0, need);
  return g_record.data();
}

// The record of a request: the rest of the payload, in a buffer of the
// largest record size (the library may read up to the file's maximum).
char *record_from(Payload &p, int max_rec) {
  const long n = p.left();
  char *r = record_buffer(max_rec > n ? max_rec : n);
  if (n > 0) std::memcpy(r, p.rest(), static_cast<size_t>(n));
  return r;
}

// A record read: its length (4) and bytes.
void out_record(const char *record, int length) {
  out32(static_cast<std::uint32_t>(length));
  out_bytes(record, static_cast<size_t>(length));
}

// The user's rights on an existing file, checked by the kernel with the
// bracket's identity: the library shares one open of a file among its
// handles, so a second open of a file already open for another user would
// not reach the system's check. A file that does not exist is left to the
// library (an output open makes it). False with 16 and errno set.
bool may_open(const char *path, std::uint32_t mode) {
  const int low = static_cast<int>(mode & 3);
  const int need = low == 0 ? R_OK : low == 2 ? (R_OK | W_OK) : W_OK;
  if (faccessat(AT_FDCWD, path, need, AT_EACCESS) == 0 || errno == ENOENT) return true;
  *Astdlib_f_errno() = 16;
  *Astdlib_f_int_errno() = errno;
  return false;
}

// Granted read-ahead of an open asking for count records (mode bit 0x20).
int grant(std::uint32_t mode, int count) {
  if (!(mode & 0x20) || count < 2) return 0;
  const int most = max_read_ahead();
  return count < most ? count : most;
}

// A batch of up to e.granted next records: R, the records, the trailer
// when fewer than granted came. sub_one: relative and sequential reads
// answer the length plus 1.
template <typename Next>
void batch(AHandle c, Entry &e, Next next, bool sub_one) {
  out_clear();
  out16(0);
  char *buffer = record_buffer(e.max_rec);
  int r = 0;
  short f = 0;
  long ie = 0, ie2 = 0;
  while (r < e.granted) {
    int rc = next(e.handle, buffer);
    if (rc <= 0) {
      f = *Astdlib_f_errno();
      ie = *Astdlib_f_int_errno();
      ie2 = *Astdlib_f_int2_errno();
      break;
    }
    out_record(buffer, sub_one ? rc - 1 : rc);
    ++r;
  }
  kelmo::store_be16(reinterpret_cast<unsigned char *>(g_out.data()), static_cast<std::uint16_t>(r));
  if (r < e.granted) {
    out16(static_cast<std::uint16_t>(f));
    out32(static_cast<std::uint32_t>(ie));
    out32(static_cast<std::uint32_t>(ie2));
  }
  // The batch's own error is in its trailer; the status words say success.
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  send_out(c);
}

// --- Requests ---------------------------------------------------------------

int indexed(AHandle c, int code, Payload &p) {
  out_clear();
  switch (code) {
    case 11: {
      const char *path = p.text(), *t1 = p.text(), *t2 = p.text(), *t3 = p.text(), *t4 = p.text();
      const std::uint8_t has_table = p.u8();
      const unsigned char *table = has_table == '1' ? p.bytes(256) : nullptr;
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, k5_make(path, *t1 ? t1 : nullptr, t2, t3, t4, table) != 0);
    }
    case 12: {
      const char *path = p.text();
      const std::uint32_t mode = p.u32();
      const char *text = p.text();
      const int count = p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (!may_open(path, mode)) return send_ferrno(c);
      void *h = k5_open(path, static_cast<int>(mode & ~0x20u), text);
      if (!h) return send_ferrno(c);
      const auto *kh = static_cast<const K5Handle *>(h);
      const int granted = grant(mode, count);
      const int n = new_entry(c, Kind::kIndexed, h, kh->max_rec, granted);
      unsigned char field[8];
      pack_ptr(field, n);
      out_bytes(field, 8);
      out32(static_cast<std::uint32_t>(kh->max_rec));
      out32(static_cast<std::uint32_t>(kh->min_rec));
      out16(static_cast<std::uint16_t>(granted));
      return send_out(c);
    }
    case 22: {
      const char *path = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, k5_remove(path) != 0);
    }
    case 23: {
      const std::uint16_t value = p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      k5_sync(static_cast<std::int16_t>(value));
      return send_out(c);
    }
    case 24:
    case 25: {
      const char *a = p.text(), *b = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, (code == 24 ? k5_rename(a, b) : k5_copy(a, b)) != 0);
    }
    default: break;
  }
  Entry *e = entry_of(c, p, Kind::kIndexed);
  if (!p.ok()) return send_errno(c, kBadArgument);
  if (!e) return send_errno(c, kBadHandle);
  void *h = e->handle;
  switch (code) {
    case 13: close_entry(*e); return send_out(c);
    case 14: {
      const int key = static_cast<std::int16_t>(p.u16());
      p.u8();
      p.u8();
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      const int n = k5_read(h, record, key);
      if (n > 0) out_record(record, n);
      return answer(c, n > 0);
    }
    case 15:
    case 16: {
      p.u8();
      p.u8();
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (code == 15 && e->granted >= 2) {
        batch(c, *e, k5_next, false);
        return 0;
      }
      char *record = record_from(p, e->max_rec);
      const int n = code == 15 ? k5_next(h, record) : k5_previous(h, record);
      if (n > 0) out_record(record, n);
      return answer(c, n > 0);
    }
    case 17:
    case 18: {
      const int length = static_cast<int>(p.u32());
      p.u16();
      p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      const int rc = code == 17 ? k5_write(h, record, length) : k5_rewrite(h, record, length);
      if (code == 18) out32(0);  // no block
      return answer(c, rc != 0);
    }
    case 19: {
      p.u16();
      p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      out32(0);  // no block
      out16(0);  // no text
      return answer(c, k5_delete(h, record) != 0);
    }
    case 20: {
      const int key = static_cast<std::int16_t>(p.u16());
      const int size = static_cast<std::int16_t>(p.u16());
      const int mode = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      return answer(c, k5_start(h, record, key, size, mode) != 0);
    }
    case 21: {
      const int query = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (query == -8) {
        // The segment-name query needs the segment the caller names, which
        // the request does not carry: the first data segment's name.
        char in[300] = {};
        in[0] = static_cast<char>(K_SEGMENT_DATA);
        std::strcpy(in + 1, "1");
        const int ok = k5_info(h, -8, in);
        const size_t n = ok ? strnlen(in, 128) : 0;
        out16(0);
        out16(static_cast<std::uint16_t>(n));
        out_bytes(in, n);
        out16(0);
        out16(0);
        out16(0);
        return answer(c, ok != 0);
      }
      char buffer[4096] = {};
      const int ok = k5_info(h, query, buffer);
      const size_t n = query == -5 ? 256 : strnlen(buffer, sizeof buffer);
      out16(static_cast<std::uint16_t>(n));
      out_bytes(buffer, n);
      return answer(c, ok != 0);
    }
    case 26: return answer(c, k5_unlock(h) != 0);
    case 27: {
      out16(static_cast<std::uint16_t>(static_cast<const K5Handle *>(h)->num_keys));
      return send_out(c);
    }
    default: return send_errno(c, 109);
  }
}

int relative(AHandle c, int code, Payload &p) {
  out_clear();
  switch (code) {
    case 41: {
      const char *path = p.text(), *text = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, Ar_make(path, text, nullptr) != 0);
    }
    case 42: {
      const char *path = p.text();
      const std::uint32_t mode = p.u32();
      const int max = static_cast<int>(p.u32()), min = static_cast<int>(p.u32());
      const int count = p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (!may_open(path, mode)) return send_ferrno(c);
      void *h = Ar_open(path, static_cast<int>(mode & ~0x20u), max, min, nullptr);
      if (!h) return send_ferrno(c);
      char sizes[64] = "";
      int file_max = max;
      if (Ar_info(h, -1, sizes, sizeof sizes)) file_max = std::atoi(sizes);
      if (file_max <= 0 || file_max > kMaxRecord) file_max = kMaxRecord;
      const int granted = grant(mode, count);
      unsigned char field[8];
      pack_ptr(field, new_entry(c, Kind::kRelative, h, file_max, granted));
      out_bytes(field, 8);
      out16(static_cast<std::uint16_t>(granted));
      return send_out(c);
    }
    case 52: {
      const char *path = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, Ar_remove(path) != 0);
    }
    case 53:
    case 54: {
      const char *a = p.text(), *b = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, (code == 53 ? Ar_rename(a, b) : Ar_copy(a, b)) != 0);
    }
    default: break;
  }
  Entry *e = entry_of(c, p, Kind::kRelative);
  if (!p.ok()) return send_errno(c, kBadArgument);
  if (!e) return send_errno(c, kBadHandle);
  void *h = e->handle;
  switch (code) {
    case 43: return answer(c, Ar_unlock(h) != 0);
    case 44: close_entry(*e); return send_out(c);
    case 45: {
      const long number = static_cast<std::int32_t>(p.u32());
      p.u8();
      p.u8();
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      const int n = Ar_read(h, record, number);
      if (n > 0) out_record(record, n - 1);
      return answer(c, n > 0);
    }
    case 46:
    case 47: {
      p.u8();
      p.u8();
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (code == 46 && e->granted >= 2) {
        batch(c, *e, Ar_next, true);
        return 0;
      }
      char *record = record_from(p, e->max_rec);
      const int n = code == 46 ? Ar_next(h, record) : Ar_previous(h, record);
      if (n > 0) {
        out32(static_cast<std::uint32_t>(*Astdlib_r_recno()));
        out_record(record, n - 1);
      }
      return answer(c, n > 0);
    }
    case 48: {
      const long number = static_cast<std::int32_t>(p.u32());
      const int mode = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, Ar_start(h, number, mode) != 0);
    }
    case 49:
    case 51: {
      const int length = static_cast<int>(p.u32());
      const long number = static_cast<std::int32_t>(p.u32());
      p.u16();
      p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      if (code == 49) {
        const int rc = Ar_write(h, record, length, number);
        out32(static_cast<std::uint32_t>(*Astdlib_r_recno()));
        return answer(c, rc != 0);
      }
      out32(0);  // no block
      return answer(c, Ar_rewrite(h, record, length, number) != 0);
    }
    case 50: {
      const long number = static_cast<std::int32_t>(p.u32());
      p.u16();
      p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      out32(0);  // no block
      return answer(c, Ar_delete(h, number) != 0);
    }
    case 55: {
      const int query = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      char buffer[4096] = {};
      const int ok = Ar_info(h, query, buffer, sizeof buffer - 1);
      const size_t n = strnlen(buffer, sizeof buffer);
      out16(static_cast<std::uint16_t>(n));
      out_bytes(buffer, n);
      return answer(c, ok != 0);
    }
    default: return send_errno(c, 109);
  }
}

int sequential(AHandle c, int code, Payload &p) {
  out_clear();
  switch (code) {
    case 72: {
      const char *path = p.text(), *text = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, As_make(path, text) != 0);
    }
    case 73: {
      const char *path = p.text();
      p.text();  // the open text: nothing of it is used
      const std::uint32_t mode = p.u32();
      const int max = static_cast<int>(p.u32());
      const int kind = static_cast<std::int16_t>(p.u16());
      const int block = static_cast<std::int16_t>(p.u16());
      const int padding = static_cast<std::int16_t>(p.u16());
      const int flags = static_cast<std::int16_t>(p.u16());
      const int count = p.u16();
      if (!p.ok()) return send_errno(c, kBadArgument);
      if (max <= 0 || max > kMaxRecord) return send_errno(c, kBadArgument);
      if (!may_open(path, mode)) return send_ferrno(c);
      // No command: a server never runs one for a file name.
      void *h = As_open(path, static_cast<int>(mode & ~0x20u), max, kind, block, padding, 0, flags);
      if (!h) return send_ferrno(c);
      const int granted = grant(mode, count);
      unsigned char field[8];
      pack_ptr(field, new_entry(c, Kind::kSequential, h, max, granted));
      out_bytes(field, 8);
      out16(static_cast<std::uint16_t>(granted));
      return send_out(c);
    }
    case 78: {
      const char *path = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, As_remove(path) != 0);
    }
    case 79:
    case 80: {
      const char *a = p.text(), *b = p.text();
      if (!p.ok()) return send_errno(c, kBadArgument);
      return answer(c, (code == 79 ? As_rename(a, b) : As_copy(a, b)) != 0);
    }
    default: break;
  }
  Entry *e = entry_of(c, p, Kind::kSequential);
  if (!p.ok()) return send_errno(c, kBadArgument);
  if (!e) return send_errno(c, kBadHandle);
  void *h = e->handle;
  switch (code) {
    case 74: {
      const int mode = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      const int rc = As_close(h, mode);
      *e = Entry{};
      return answer(c, rc != 0);
    }
    case 75: {
      if (e->granted >= 2) {
        batch(c, *e, As_read, true);
        return 0;
      }
      char *record = record_from(p, e->max_rec);
      const int n = As_read(h, record);
      if (n > 0) out_record(record, n - 1);
      return answer(c, n > 0);
    }
    case 76: {
      const int length = static_cast<int>(p.u32());
      const int advance = static_cast<std::int16_t>(p.u16());
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      return answer(c, As_write(h, record, length, advance) != 0);
    }
    case 77: {
      const int length = static_cast<int>(p.u32());
      if (!p.ok()) return send_errno(c, kBadArgument);
      char *record = record_from(p, e->max_rec);
      return answer(c, As_rewrite(h, record, length) != 0);
    }
    default: return send_errno(c, 109);
  }
}

}  // namespace

void server_identity() {
  if (!g_as_user) return;
  srv_run_as_server(&g_saved);
  g_as_user = false;
  g_user_of = 0;
}

bool file_request(AHandle c, int code, const char *payload, long length) {
  const bool ix = code >= 11 && code <= 27, rel = code >= 41 && code <= 55, sq = code >= 72 && code <= 80;
  if (!ix && !rel && !sq) return false;
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("request %d\n", code);
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  *Astdlib_f_int2_errno() = 0;
  Payload p(payload, length);
  if (!enter_user(c)) {
    send_errno(c, 13);
    return true;
  }
  try {
    if (ix) indexed(c, code, p);
    else if (rel) relative(c, code, p);
    else sequential(c, code, p);
  } catch (const std::bad_alloc &) {
    send_errno(c, 12);
  }
  return true;
}

void release_files(AHandle c) {
  if (!c) return;
  int closed = 0;
  for (Entry &e : g_files) {
    if (e.owner != c) continue;
    if (!enter_user(c)) server_identity();  // the record is gone: close as the server
    close_entry(e);
    ++closed;
  }
  server_identity();
  if (closed && (srv_debug & SRV_TRACE_MESSAGES)) eprintf("connection %ld gone: %d files closed\n", static_cast<long>(c), closed);
}

void release_all_files() {
  server_identity();
  for (Entry &e : g_files)
    if (e.owner) close_entry(e);
  g_files.clear();
}

void free_buffers() {
  std::vector<char>().swap(g_out);
  std::vector<char>().swap(g_record);
}

}  // namespace kfsrv
