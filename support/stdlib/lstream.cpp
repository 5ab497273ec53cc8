// Layer streams: a 4096-byte output buffer over a C stream, a gzip stream or
// a remote stream, with line prefixes, line limits and flushing policies.
#include "kelmo/lstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "kelmo/libthread.h"
#include "kelmo/mpe.h"
#include "support/stdlib/internal/fileops.h"
#include "support/stdlib/internal/ldesc.h"
#include "support/stdlib/internal/lstream.h"
#include "support/stdlib/internal/mpe.h"

namespace kelmo {
namespace {

// Local output passes through a LayerStream record: os_fwrite, os_fputc, os_fputs and os_fprintf
// end in put(), which adds prefixes, fills the buffer and hands it to write_out(). Local reads,
// seeks, tells and size queries call write_out() first, so the carrier's position counts the
// pending bytes. Streams opened here are handles passed around as pointer values, while the three
// standard streams are static records that are not freed. get() turns either kind into its record
// and starts the layer when needed. A remote record bypasses the buffer: its calls go through
// g_file_ops with the carrier as argument.
int g_type = 0;
// Kept apart from g_type because streams_shutdown() resets the type but leaves the standard
// records alone; a later layer_start() declares the type anew without clearing them.
bool g_std_ready = false;
LayerStream g_std[3];

FILE *c_std(int which) { return which == 0 ? stdin : which == 1 ? stdout : stderr; }

// The pointer's numeric value is the handle itself, so it must not be dereferenced; as_handle()
// reverses this.
void *as_value(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

AHandle as_handle(void *value) {
  auto u = reinterpret_cast<uintptr_t>(value);
  // The cast could cut a larger value down to its low bits and hit a live handle, so it becomes 0,
  // meaning no handle. 12345678901 is such a value.
  return u <= UINT_MAX ? static_cast<AHandle>(u) : 0;
}

bool is_std(const LayerStream *s) { return s >= &g_std[0] && s <= &g_std[2]; }
bool remote(const LayerStream *s) { return s->marks & LS_MARK_REMOTE; }
bool compressed(const LayerStream *s) { return s->marks & LS_MARK_COMPRESSED; }
FILE *cfile(const LayerStream *s) { return static_cast<FILE *>(s->carrier); }
gzFile gz(const LayerStream *s) { return static_cast<gzFile>(s->compressed); }

// The local mode text: without b and t, with b in place of z.
void local_mode(const char *mode, char *out, size_t size, bool *zip) {
  size_t n = 0;
  *zip = false;
  // The n + 1 < size test keeps a byte for the terminator. "wz" becomes "wb" with *zip set, and
  // "rt" becomes "r".
  for (const char *p = mode; *p && n + 1 < size; ++p) {
    if (*p == 'b' || *p == 't') continue;
    if (*p == 'z') {
      *zip = true;
      out[n++] = 'b';
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}

// Opens a gzip stream on a duplicate of the C stream's descriptor and closes
// the C stream, so that the gzip stream alone owns the file.
gzFile gzip_over(FILE *f, const char *mode) {
  // The duplicate must exist before fclose() closes the original descriptor. It also needs its own
  // close-on-exec flag, which a plain duplicate would not inherit.
  int fd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
  std::fclose(f);
  if (fd < 0) return nullptr;
  gzFile z = gzdopen(fd, mode);
  // gzdopen() leaves the descriptor open when it fails, so it is closed here, with errno saved
  // around the close.
  if (!z) {
    int e = errno;
    ::close(fd);
    errno = e ? e : ENOMEM;
  }
  return z;
}

// Writes out the pending bytes. Bytes the carrier took leave the buffer;
// false when not all were taken or the C stream could not be flushed.
bool write_out(LayerStream *s) {
  // An empty buffer reports success even after an earlier write failed, which is why os_fclose()
  // also looks at LS_MARK_WRITE_FAILED.
  if (s->count == 0) return true;
  size_t taken = 0;
  bool ok;
  if (compressed(s)) {
    int n = gzwrite(gz(s), s->buffer, static_cast<unsigned>(s->count));
    taken = n > 0 ? static_cast<size_t>(n) : 0;
    ok = taken == static_cast<size_t>(s->count);
    if (!ok && errno == 0) errno = EIO;
  } else {
    FILE *f = cfile(s);
    if (!f) {
      errno = EBADF;
      return false;
    }
    taken = std::fwrite(s->buffer, 1, static_cast<size_t>(s->count), f);
    ok = taken == static_cast<size_t>(s->count);
    // fwrite() may only have copied into the C stream's own buffer, so a full disk can first show
    // here. Then taken equals count and the buffer is emptied although the result is false.
    if (std::fflush(f) != 0) ok = false;
  }
  if (taken > 0) {
    // If 1000 of 4096 bytes were taken, the other 3096 move to the front, so a later call goes on
    // from there and sends nothing twice.
    std::memmove(s->buffer, s->buffer + taken, static_cast<size_t>(s->count) - taken);
    s->count -= static_cast<int>(taken);
  }
  // Bytes the carrier took but could not write are gone: remember it so the
  // close cannot report success.
  if (!ok) s->marks |= LS_MARK_WRITE_FAILED;
  return ok;
}

// Parts come in a fixed order: line number, marker, process id, date, time. The result is the
// length without the terminator, 0 when no part is switched on.
int prefix_text(const LayerStream *s, char *out, size_t size) {
  size_t n = 0;
  auto add = [&](int written) {
    if (written > 0) n += static_cast<size_t>(written);
    // snprintf() returns the length it wanted, not what fitted. The clamp keeps size - n at least
    // 1 and the final terminator inside the buffer.
    if (n >= size) n = size - 1;
  };
  if (s->marks & LS_MARK_LINE_NUMBERS) add(std::snprintf(out + n, size - n, "%06d ", s->line_counter));
  if (s->prefix_styles & LS_STYLE_MARKER) add(std::snprintf(out + n, size - n, "ZAK "));
  if (s->prefix_styles & LS_STYLE_PID) add(std::snprintf(out + n, size - n, "%05d ", static_cast<int>(getpid())));
  // The micro stamp mark is enough by itself, while the style bits need both time and
  // microseconds; LS_STYLE_MICROSECONDS alone prints nothing.
  bool micro = (s->marks & LS_MARK_MICRO_STAMP) ||
               ((s->prefix_styles & LS_STYLE_TIME) && (s->prefix_styles & LS_STYLE_MICROSECONDS));
  bool time_of_day = (s->marks & LS_MARK_MICRO_STAMP) || (s->prefix_styles & LS_STYLE_TIME);
  if ((s->prefix_styles & LS_STYLE_DATE) || time_of_day) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    localtime_r(&tv.tv_sec, &tm);
    if (s->prefix_styles & LS_STYLE_DATE)
      add(std::snprintf(out + n, size - n, "%02d/%02d/%02d ", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100));
    if (micro)
      add(std::snprintf(out + n, size - n, "%02d:%02d:%02d.%06ld ", tm.tm_hour, tm.tm_min, tm.tm_sec,
                        static_cast<long>(tv.tv_usec)));
    else if (time_of_day)
      add(std::snprintf(out + n, size - n, "%02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec));
  }
  out[n] = '\0';
  return static_cast<int>(n);
}

int local_truncate(LayerStream *s, long length);
int local_seek(LayerStream *s, long offset, int origin);

// The one writing routine of every local output call. `taken` (may be null)
// receives the count of the caller's bytes placed in the buffer.
bool put(LayerStream *s, const char *data, size_t length, size_t *taken) {
  size_t pos = 0;
  size_t counted = 0;
  bool ok = true;
  while (pos < length) {
    size_t want = length - pos;
    // In line mode a piece stops before the newline, which is stored and counted separately below.
    // "a\nb" takes two passes: "a" with its newline, then "b".
    if (s->line_mode == LS_LINE_BY_LINE) {
      const char *p = data + pos;
      if (const void *nl = std::memchr(p, '\n', want)) {
        // A blank line gives want == 0, yet the prefix step below still runs, so blank lines are
        // prefixed and numbered too.
        want = static_cast<size_t>(static_cast<const char *>(nl) - p);
      } else if (const void *zero = std::memchr(p, '\0', want)) {
        size_t before = static_cast<size_t>(static_cast<const char *>(zero) - p);
        // Text before a zero byte goes first; a zero byte at the front goes alone as one byte, so
        // the loop still moves forward.
        want = before ? before : 1;
      }
      if (s->marks & LS_MARK_LINE_START) {
        char prefix[128];
        int n = prefix_text(s, prefix, sizeof prefix);
        // The mark must be cleared before the nested put(), or that call would prefix the prefix
        // without end. Its null argument keeps prefix bytes out of the caller's count.
        s->marks &= static_cast<unsigned char>(~LS_MARK_LINE_START);
        if (n > 0 && !put(s, prefix, static_cast<size_t>(n), nullptr)) {
          ok = false;
          break;
        }
      }
    }
    // Room is 0 when an earlier write_out() failed on a full buffer. Nothing is copied then, and a
    // check below retries the write or ends the loop.
    size_t room = static_cast<size_t>(LAYER_STREAM_BUFFER - s->count);
    size_t take = want < room ? want : room;
    std::memcpy(s->buffer + s->count, data + pos, take);
    s->count += static_cast<int>(take);
    pos += take;
    counted += take;
    if (s->line_mode == LS_LINE_BY_LINE && pos < length && data[pos] == '\n') {
      // The text may just have filled the buffer, and the newline needs one more byte.
      if (s->count == LAYER_STREAM_BUFFER && !write_out(s)) {
        ok = false;
        break;
      }
      s->buffer[s->count++] = '\n';
      ++pos;
      ++counted;
      ++s->line_counter;
      s->marks |= LS_MARK_LINE_START;
      // At every line_limit-th line the file is cut at the current position and writing returns to
      // wrap_position. Later lines overwrite the oldest ones, and what they have not reached yet
      // stays in the file.
      if (!compressed(s) && s->line_limit > 0 && s->line_counter % s->line_limit == 0) {
        local_truncate(s, -1);
        local_seek(s, s->wrap_position, SEEK_SET);
      }
      if ((s->marks & LS_MARK_FLUSH_LINE) && !write_out(s)) {
        ok = false;
        break;
      }
    }
    if (s->count == LAYER_STREAM_BUFFER && !write_out(s)) {
      ok = false;
      break;
    }
  }
  if (taken) *taken = counted;
  // Standard output, standard error and streams marked by os_setbuf() do not keep bytes between
  // calls. This also runs for an empty text and after a nested prefix.
  if (ok && (s == &g_std[1] || s == &g_std[2] || (s->marks & LS_MARK_FLUSH_WRITE))) ok = write_out(s);
  return ok;
}

// A length of -1 means the current position, which is read after the pending bytes are out so that
// they count. A compressed stream is left unchanged and reports success.
int local_truncate(LayerStream *s, long length) {
  if (compressed(s)) return 0;
  write_out(s);
  FILE *f = cfile(s);
  if (!f) {
    errno = EBADF;
    return -1;
  }
  if (length == -1) length = std::ftell(f);
  if (length < 0) return -1;
  return ::ftruncate(fileno(f), length);
}

int local_seek(LayerStream *s, long offset, int origin) {
  // The pending bytes belong at the old position, so the stream does not move if they cannot be
  // written.
  if (!write_out(s)) return -1;
  if (compressed(s)) return gzseek(gz(s), offset, origin) < 0 ? -1 : 0;
  return std::fseek(cfile(s), offset, origin);
}

long local_tell(LayerStream *s) {
  write_out(s);
  if (compressed(s)) return gztell(gz(s));
  return std::ftell(cfile(s));
}

// The record for a value, starting the layer; null with errno set.
LayerStream *get(void *value) {
  if (!layer_start()) return nullptr;
  LayerStream *s = resolve_stream(value);
  if (!s) errno = EBADF;
  return s;
}

// The caller installs the carrier and must call free_stream() if opening it fails.
LayerStream *new_stream(AHandle *handle, const char *description) {
  *handle = HBUILDV(g_type, sizeof(LayerStream), nullptr, __FILE__, __LINE__, description, nullptr);
  if (!*handle) {
    errno = ENOMEM;
    return nullptr;
  }
  return static_cast<LayerStream *>(H_get(*handle, g_type));
}

void free_stream(AHandle handle) {
  if (handle) H_FREE(handle, __FILE__, __LINE__, nullptr);
}

// Closes the carrier of a local stream; the stream record stays.
int close_carrier(LayerStream *s) {
  int rc;
  if (compressed(s)) {
    // gzclose() writes what zlib still holds and closes the descriptor, so a write error may first
    // appear in its result.
    rc = gzclose(gz(s)) == Z_OK ? 0 : -1;
    s->compressed = nullptr;
  } else {
    rc = s->carrier ? std::fclose(cfile(s)) : 0;
  }
  s->carrier = nullptr;
  return rc;
}

}  // namespace

// May be called repeatedly: once the type is declared and the standard records are filled, both
// blocks are skipped.
bool layer_start() {
  if (!Astdlib_start()) {
    errno = 0;
    return false;
  }
  if (!g_type) {
    AHandleType type = {};
    type.size = sizeof(LayerStream);
    type.mem_class = A_MEM_CLASS_FILES;
    g_type = H_declare(&type);
    if (!g_type) {
      errno = ENOMEM;
      return false;
    }
  }
  if (!g_std_ready) {
    for (int i = 0; i < 3; ++i) {
      g_std[i] = LayerStream{};
      g_std[i].carrier = c_std(i);
      // The standard records start in line mode, so prefix styles work on them without another
      // option being set first.
      g_std[i].line_mode = LS_LINE_BY_LINE;
    }
    g_std_ready = true;
  }
  return true;
}

// Accepts a handle value, a C standard stream, the carrier installed in a standard record, or that
// record's address. Unlike get(), it neither starts the layer nor sets errno itself.
LayerStream *resolve_stream(void *value) {
  // A standard record's carrier can itself be null, for instance through os_set_std_streams(), and
  // a null value would then match it.
  if (!value) return nullptr;
  if (AHandle h = as_handle(value); h && g_type)
    if (auto *s = static_cast<LayerStream *>(H_get(h, g_type))) return s;
  for (int i = 0; i < 3; ++i)
    if (value == c_std(i) || value == g_std[i].carrier || value == &g_std[i]) return &g_std[i];
  return nullptr;
}

LayerStream *std_record(int which) {
  if (!layer_start()) return nullptr;
  return &g_std[which];
}

bool stream_read_error(void *value) {
  LayerStream *s = resolve_stream(value);
  if (!s || remote(s)) return false;
  if (compressed(s)) {
    int code = Z_OK;
    gzerror(gz(s), &code);
    // Z_STREAM_END is the normal end of compressed data, not an error.
    return code != Z_OK && code != Z_STREAM_END;
  }
  return cfile(s) && std::ferror(cfile(s));
}

void close_remote_streams() {
  if (!g_type) return;
  for (AHandle h = H_next(0, g_type); h;) {
    // The next handle is fetched first because os_fclose() frees h, and the walk could not go on
    // from a freed handle.
    AHandle next = H_next(h, g_type);
    auto *s = static_cast<LayerStream *>(H_get(h, g_type));
    if (s && remote(s)) os_fclose(as_value(h));
    h = next;
  }
  // A standard record reopened remotely goes back to its C stream.
  for (int i = 0; i < 3; ++i) {
    LayerStream &s = g_std[i];
    if (!remote(&s)) continue;
    if (g_file_ops.fclose) g_file_ops.fclose(s.carrier);
    s.carrier = c_std(i);
    s.marks &= static_cast<unsigned char>(~LS_MARK_REMOTE);
  }
}

void streams_shutdown() {
  if (!g_type) return;
  // Closing removes the handle, so each round starts again from the first one. Comparing with last
  // ends the loop if a close left its handle in place.
  for (AHandle h = H_next(0, g_type), last = 0; h && h != last; h = H_next(0, g_type)) {
    last = h;
    os_fclose(as_value(h));
  }
  H_undeclare(g_type);
  g_type = 0;
}

}  // namespace kelmo

using kelmo::g_file_ops;


extern "C" {

KELMO_API void *os_fopen(const char *name, const char *mode, int remote_allowed) {
  if (!kelmo::layer_start()) return nullptr;
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  char lmode[16];
  bool zip = false;
  kelmo::local_mode(mode, lmode, sizeof lmode, &zip);
  AHandle h = 0;
  // The record is made before the file is opened, so running out of memory neither creates nor
  // truncates a file.
  LayerStream *s = kelmo::new_stream(&h, "Layer stream");
  if (!s) return nullptr;
  if (remote_allowed) {
    if (auto open = kelmo::remote_for_name(name, &FileOps::fopen)) {
      // The remote function gets the caller's mode unchanged, z and t included; lmode serves the
      // local streams.
      s->carrier = open(name, mode, remote_allowed);
      if (!s->carrier) {
        int e = errno;
        kelmo::free_stream(h);
        errno = e;
        return nullptr;
      }
      s->marks |= LS_MARK_REMOTE;
      return kelmo::as_value(h);
    }
  }
  s->marks |= LS_MARK_LINE_START;
  FILE *f = std::fopen(LocalizeFilename(name), lmode);
  if (!f) {
    int e = errno;
    kelmo::free_stream(h);
    errno = e;
    return nullptr;
  }
  fcntl(fileno(f), F_SETFD, FD_CLOEXEC);
  if (zip) {
    // gzip_over() closes f whether or not it succeeds, so the failure path has just the record to
    // free.
    gzFile z = kelmo::gzip_over(f, lmode);
    if (!z) {
      int e = errno;
      kelmo::free_stream(h);
      errno = e;
      return nullptr;
    }
    s->compressed = z;
    s->marks |= LS_MARK_COMPRESSED;
  } else {
    s->carrier = f;
  }
  return kelmo::as_value(h);
}

KELMO_API void *os_fdopen(int descriptor, const char *mode) {
  if (!kelmo::layer_start()) return nullptr;
  kelmo::LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e || !mode) {
    errno = EBADF;
    return nullptr;
  }
  AHandle h = 0;
  LayerStream *s = kelmo::new_stream(&h, "Layer stream, fdopen");
  if (!s) return nullptr;
  if (auto remote_open = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::fdopen)) {
    s->carrier = remote_open(e->descriptor, mode);
    s->marks |= LS_MARK_REMOTE;
  } else {
    s->carrier = fdopen(e->descriptor, mode);
    s->marks |= LS_MARK_LINE_START;
  }
  if (!s->carrier) {
    int err = errno;
    kelmo::free_stream(h);
    errno = err;
    return nullptr;
  }
  // Comes last, so the descriptor's entry learns of the stream only once it is open. os_fclose()
  // makes the matching call, descriptor_stream_closing().
  kelmo::descriptor_stream_made(descriptor, kelmo::as_value(h));
  return kelmo::as_value(h);
}

// Callers must go on with the returned value. A standard stream yields its new carrier, or its
// record when gzipped; another stream keeps its handle, except that gzip gives it a new one.
KELMO_API void *os_freopen(const char *name, const char *mode, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return nullptr;
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (auto reopen = kelmo::remote_for_name(name, &FileOps::freopen)) {
    kelmo::write_out(s);
    void *r = reopen(name, mode, s->carrier);
    if (!r) return nullptr;
    s->carrier = r;
    s->marks |= LS_MARK_REMOTE;
    return kelmo::is_std(s) ? r : stream;
  }
  const char *local = LocalizeFilename(name);
  char lmode[16];
  bool zip = false;
  kelmo::local_mode(mode, lmode, sizeof lmode, &zip);
  if (zip) {
    if (!kelmo::is_std(s)) {
      // The old stream is closed first, so its handle is gone even if the new open fails.
      os_fclose(stream);
      return os_fopen(name, mode, 1);
    }
    kelmo::write_out(s);
    FILE *f = std::fopen(local, lmode);
    if (!f) return nullptr;
    fcntl(fileno(f), F_SETFD, FD_CLOEXEC);
    gzFile z = kelmo::gzip_over(f, lmode);
    if (!z) return nullptr;
    // The carrier stays in place beside the gzip stream; os_fcontrol() still uses it to print a
    // message.
    s->compressed = z;
    s->marks |= LS_MARK_COMPRESSED;
    return s;
  }
  char plain[16];
  size_t n = 0;
  for (const char *p = lmode; *p && n + 1 < sizeof plain; ++p)
    if (*p != 'b') plain[n++] = *p;
  plain[n] = '\0';
  // Pending bytes belong to the old file and must leave before freopen() switches the carrier.
  kelmo::write_out(s);
  s->marks &= static_cast<unsigned char>(~LS_MARK_REMOTE);
  FILE *f = std::freopen(local, plain, kelmo::cfile(s));
  if (!f) return nullptr;
  s->carrier = f;
  return kelmo::is_std(s) ? static_cast<void *>(f) : stream;
}

KELMO_API int os_fclose(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  kelmo::descriptor_stream_closing(stream);
  // A standard record is static, so h is 0 and free_stream() does nothing with it.
  AHandle h = kelmo::is_std(s) ? 0 : kelmo::as_handle(stream);
  if (kelmo::remote(s)) {
    int rc = g_file_ops.fclose ? g_file_ops.fclose(s->carrier) : -1;
    kelmo::free_stream(h);
    return rc;
  }
  bool wrote = kelmo::write_out(s);
  // errno is picked up here because close_carrier() may change it.
  int err = wrote ? EIO : errno;  // EIO: bytes lost by an earlier write
  bool flushed = wrote && !(s->marks & LS_MARK_WRITE_FAILED);
  // Pending bytes have been written, but the standard C stream stays open and the caller gets -1
  // either way.
  if (kelmo::is_std(s)) return -1;
  int rc = kelmo::close_carrier(s);
  kelmo::free_stream(h);
  if (!flushed) {
    errno = err;
    return -1;
  }
  return rc;
}

KELMO_API int os_fflush(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) return g_file_ops.fflush ? g_file_ops.fflush(s->carrier) : -1;
  return kelmo::write_out(s) ? 0 : -1;
}

// The local result counts the caller's bytes, not items: size 4 and count 10 give 40. It is lower
// when the carrier fails on the way.
KELMO_API long os_fwrite(const void *buffer, long size, long count, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return 0;
  if (kelmo::remote(s)) return g_file_ops.fwrite ? g_file_ops.fwrite(buffer, size, count, s->carrier) : 0;
  if (size <= 0 || count <= 0 || !buffer) return 0;
  size_t taken = 0;
  kelmo::put(s, static_cast<const char *>(buffer), static_cast<size_t>(size) * static_cast<size_t>(count), &taken);
  return static_cast<long>(taken);
}

KELMO_API int os_fputc(int character, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  char c = static_cast<char>(character);
  if (kelmo::remote(s))
    return g_file_ops.fwrite && g_file_ops.fwrite(&c, 1, 1, s->carrier) == 1 ? character & 0xFF : -1;
  return kelmo::put(s, &c, 1, nullptr) ? character & 0xFF : -1;
}

// Success returns the byte count for a local stream, 0 for an empty text, but 1 for a remote one.
KELMO_API int os_fputs(const char *text, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s || !text) return -1;
  long length = static_cast<long>(std::strlen(text));
  if (kelmo::remote(s))
    return g_file_ops.fwrite && g_file_ops.fwrite(text, length, 1, s->carrier) == length ? 1 : -1;
  size_t taken = 0;
  return kelmo::put(s, text, static_cast<size_t>(length), &taken) ? static_cast<int>(taken) : -1;
}

KELMO_API int os_fprintf(void *stream, const char *format, ...) {
  LayerStream *s = kelmo::get(stream);
  if (!s || !format) return -1;
  va_list ap;
  va_start(ap, format);
  if (kelmo::remote(s)) {
    int rc = g_file_ops.fprintf ? g_file_ops.fprintf(s->carrier, format, ap) : -1;
    va_end(ap);
    return rc;
  }
  char small[1024];
  va_list again;
  // The first vsnprintf() uses up ap, so the second pass into a larger buffer needs its own copy.
  va_copy(again, ap);
  int needed = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  char *text = small;
  if (needed >= static_cast<int>(sizeof small)) {
    // Doubles until the text and its terminator fit: 5002 characters go through 2048 and 4096 to
    // 8192. A text of exactly 1024 already needs this, one of 1023 does not.
    unsigned int size = sizeof small;
    while (size <= static_cast<unsigned int>(needed)) size *= 2;
    text = static_cast<char *>(Amalloc(size + 1, A_MEM_CLASS_OVERHEAD | A_MEM_NOCLEAR, __FILE__, __LINE__,
                                       "printf string", nullptr));
    if (!text) {
      va_end(again);
      errno = ENOMEM;
      return -1;
    }
    std::vsnprintf(text, size + 1, format, again);
  }
  va_end(again);
  if (needed < 0) return -1;
  size_t taken = 0;
  bool ok = kelmo::put(s, text, static_cast<size_t>(needed), &taken);
  if (text != small) Afree(text, __FILE__, __LINE__, nullptr);
  return ok ? static_cast<int>(taken) : -1;
}

KELMO_API long os_fread(void *buffer, long size, long count, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return 0;
  if (kelmo::remote(s)) return g_file_ops.fread ? g_file_ops.fread(buffer, size, count, s->carrier) : 0;
  if (size <= 0 || count <= 0 || !buffer) return 0;
  // Pending output goes first so that reading continues after it; a C stream also needs a flush
  // between writing and reading.
  kelmo::write_out(s);
  if (kelmo::compressed(s)) {
    int n = gzread(kelmo::gz(s), buffer, static_cast<unsigned>(size * count));
    return n < 0 ? -1 : n;
  }
  return static_cast<long>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), kelmo::cfile(s)));
}

KELMO_API int os_fgetc(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) {
    unsigned char c = 0;
    return g_file_ops.fread && g_file_ops.fread(&c, 1, 1, s->carrier) == 1 ? c : -1;
  }
  kelmo::write_out(s);
  int c = kelmo::compressed(s) ? gzgetc(kelmo::gz(s)) : std::fgetc(kelmo::cfile(s));
  return c < 0 ? -1 : c & 0xFF;
}

KELMO_API char *os_fgets(char *buffer, int size, void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s || !buffer || size <= 0) return nullptr;
  if (kelmo::remote(s)) return g_file_ops.fgets ? g_file_ops.fgets(buffer, size, s->carrier) : nullptr;
  kelmo::write_out(s);
  if (kelmo::compressed(s)) return gzgets(kelmo::gz(s), buffer, size);
  FILE *f = kelmo::cfile(s);
  // Only a stream on descriptor 0 takes this path. It returns the buffer even when the input ends,
  // where fgets() could return null.
  if (fileno(f) == STDIN_FILENO && kelmo::mpe_input_active()) {
    bool ended = false;
    long n = kelmo::mpe_read_line(buffer, size - 1, &ended);
    // The newline is added if it fits. With size 4, "abcdef" is cut to "abc", ended stays false,
    // and a newline goes to the output hook instead.
    if (ended && n < size - 1) buffer[n++] = '\n';
    buffer[n] = '\0';
    if (!ended && os_mpe_output_hook) os_mpe_output_hook("\n", 1);
    return buffer;
  }
  return std::fgets(buffer, size, f);
}

KELMO_API int os_fseek(void *stream, long offset, int origin) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) return g_file_ops.fseek ? g_file_ops.fseek(s->carrier, offset, origin) : -1;
  return kelmo::local_seek(s, offset, origin);
}

KELMO_API long os_ftell(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) return g_file_ops.ftell ? g_file_ops.ftell(s->carrier) : -1;
  return kelmo::local_tell(s);
}

KELMO_API long os_fsize(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s || kelmo::remote(s) || kelmo::compressed(s)) return -1;
  kelmo::write_out(s);
  struct stat st;
  if (fstat(fileno(kelmo::cfile(s)), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

KELMO_API int os_ftruncate(void *stream, long length) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) return g_file_ops.ftruncate ? g_file_ops.ftruncate(s->carrier, length) : -1;
  return kelmo::local_truncate(s, length);
}

KELMO_API int os_fcontrol(void *stream, int option, int *value) {
  LayerStream *s = kelmo::get(stream);
  if (!s) return -1;
  if (kelmo::remote(s)) return g_file_ops.fcontrol ? g_file_ops.fcontrol(s->carrier, option, value) : -1;
  if (!value) {
    errno = EINVAL;
    return -1;
  }
  // Saved first because *value is overwritten with the old setting. Passing the same variable
  // again later restores that setting.
  int wanted = *value;
  auto swap_mark = [&](unsigned char mark) {
    *value = (s->marks & mark) ? 1 : 0;
    if (wanted)
      s->marks |= mark;
    else
      s->marks &= static_cast<unsigned char>(~mark);
  };
  switch (option) {
    case LS_OPT_LINE_LIMIT:
      if (kelmo::compressed(s)) {
        if (s == &kelmo::g_std[2] && kelmo::cfile(s))
          std::fputs("Unable to limit line count of compressed file\n", kelmo::cfile(s));
        errno = EIO;
        return -1;
      }
      *value = s->line_limit;
      s->line_limit = wanted;
      // Wrapping returns to the position at this call, so text written before it, such as a
      // heading, is kept.
      s->wrap_position = kelmo::local_tell(s);
      break;
    case LS_OPT_TIME_STAMPS:
      swap_mark(LS_MARK_MICRO_STAMP);
      break;
    case LS_OPT_LINE_NUMBERS:
      swap_mark(LS_MARK_LINE_NUMBERS);
      break;
    case LS_OPT_FLUSH_LINE:
      swap_mark(LS_MARK_FLUSH_LINE);
      break;
    case LS_OPT_PREFIX_STYLE:
      *value = static_cast<int>(s->prefix_styles);
      s->prefix_styles = static_cast<unsigned int>(wanted);
      // Returns before the line mode switch below, so styles set on a raw stream stay invisible
      // until another option turns line mode on.
      return 0;
    default:
      errno = EBADF;
      return -1;
  }
  // A nonzero value turns a raw stream into a line stream; setting the option back to 0 does not
  // undo that.
  if (wanted && s->line_mode == LS_LINE_RAW) s->line_mode = LS_LINE_BY_LINE;
  if (s->count == 0) s->marks |= LS_MARK_LINE_START;
  return 0;
}

KELMO_API int os_set_line_mode(void *stream, int mode) {
  LayerStream *s = kelmo::get(stream);
  if (!s || !kelmo::is_std(s) || (mode != 1 && mode != 2)) return -1;
  int old = s->line_mode;
  s->line_mode = mode;
  return old;
}

KELMO_API void os_setbuf(void *stream, char *buffer) {
  LayerStream *s = kelmo::get(stream);
  if (!s || kelmo::remote(s) || kelmo::compressed(s) || !s->carrier) return;
  std::setbuf(kelmo::cfile(s), buffer);
  // setbuf() affects the C stream alone. Without this mark the layer's own buffer would still hold
  // the bytes back.
  s->marks |= LS_MARK_FLUSH_WRITE;
}

KELMO_API int os_fileno(void *stream) {
  LayerStream *s = kelmo::get(stream);
  if (!s || kelmo::remote(s) || kelmo::compressed(s) || !s->carrier) return -1;
  return fileno(kelmo::cfile(s));
}

// Compares pointers without starting the layer or touching errno, so it can be asked about any
// value.
static int is_std_kind(void *stream, int which) {
  if (!stream) return 0;
  const LayerStream &r = kelmo::g_std[which];
  return stream == kelmo::c_std(which) || (kelmo::g_std_ready && stream == r.carrier) || stream == &r;
}

KELMO_API int os_is_stdin(void *stream) { return is_std_kind(stream, 0); }
KELMO_API int os_is_stdout(void *stream) { return is_std_kind(stream, 1); }
KELMO_API int os_is_stderr(void *stream) { return is_std_kind(stream, 2); }

KELMO_API int os_set_std_streams(FILE *in, FILE *out, FILE *err) {
  if (kelmo::layer_start()) {
    // Bytes already pending go to the old carriers before these are replaced.
    kelmo::write_out(&kelmo::g_std[1]);
    kelmo::write_out(&kelmo::g_std[2]);
    kelmo::g_std[0].carrier = in;
    kelmo::g_std[1].carrier = out;
    kelmo::g_std[2].carrier = err;
  }
  return -1;
}

KELMO_API void os_clear_std_streams(void) {}

}  // extern "C"
