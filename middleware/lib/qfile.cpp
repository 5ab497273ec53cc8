// File handles: buffered streams, plain descriptors and special files
// served by the context's callbacks; unique temporary files created
// exclusively. Failures raise errors through the context.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qm/qerr.h"
#include "qm/qfile.h"
#include "qm/qutil.h"

namespace {

// Opens, reads, writes, positions, closes and deletes files through a handle backed by a context
// callback, a stdio stream or a bare descriptor. QFIOPENP chooses the backing and fills the
// handle; later calls test for a special file first, then a stream, then the descriptor. QFIREAD,
// QFIWRT and QFISEEK count in records of recsize bytes, while QFIREA2 and QFIRDLN count bytes.
// Failures are raised through QFICHEK, which reports errno, or QERR1, and the handler may jump out
// of the call, so opening and closing reset the handle before they raise.
const char *const kPrefixes[QFI_NPREFIX] = {"GUI", "ZELTRA", "NET", "DIR", "CLIPBOARD"};

// How many further names a unique file tries after a collision.
constexpr int kUniqueTries = 1000;

// A record size of zero or less counts as 1, which also keeps the division in QFISEEK defined.
int unit(const QFIHANDLE *h) { return h->recsize > 0 ? h->recsize : 1; }

// close_handle clears both fd and special, so a closed handle no longer counts as special.
bool special(const QFIHANDLE *h) { return h->fd == QFI_SPECIAL_FD && (h->flags & QFI_SPECIALOK) && h->special; }

// The special-file prefix before the first single "!" of name: its index,
// with the text after the "!" in rest; -1 when the name has no single "!";
// QFI_NPREFIX when the prefix is none of ours.
int split_special(const char *name, int len, char *copy, const char **rest) {
  // rest points into copy, so it is valid only as long as the caller's array. Doubled "!" before
  // the separator are reduced in the copy: "gui!a!!b" splits into "gui" and "a!!b".
  const int pos = QUTFSEP(name, len, copy, '!', 1, 0);
  if (pos < 0) return -1;
  copy[pos] = '\0';
  *rest = copy + pos + 1;
  // The index found here also selects the callback in opencb, so the order of kPrefixes must agree
  // with the QFI_GUI group of constants. Case is ignored.
  for (int i = 0; i < QFI_NPREFIX; ++i)
    if (strcasecmp(copy, kPrefixes[i]) == 0) return i;
  return QFI_NPREFIX;
}

// TMPDIR counts only if it names a directory we can write to and search; otherwise the system
// default is used. The result may point into the environment, so it should not be kept across a
// setenv.
const char *temp_dir() {
  const char *t = std::getenv("TMPDIR");
  struct stat st;
  if (t && *t && stat(t, &st) == 0 && S_ISDIR(st.st_mode) && access(t, W_OK | X_OK) == 0) return t;
  return P_tmpdir;
}

int open_flags(int mode, bool update) {
  switch (mode) {
    case QFI_WRITE:
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case QFI_APPEND:
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    // Reading does not create: without O_CREAT a missing file makes the open fail.
    default:
      return update ? O_RDWR : O_RDONLY;
  }
}

// Only resets the fields; whatever they referred to must have been closed already. recsize and
// flags stay.
void close_handle(QFIHANDLE *h) {
  h->fd = -1;
  h->stream = nullptr;
  h->special = nullptr;
  h->user = nullptr;
}

}  // namespace

// Writes up to QFI_PATHMAX bytes to out and returns the length, or -1 with an empty string if the
// name does not fit. With unique, "swap" in process 1234 under /tmp becomes "/tmp/_QFI_swap.1234".
extern "C" int QFIMKFN(const char *name, int unique, char *out) {
  int n;
  if (unique) {
    n = std::snprintf(out, QFI_PATHMAX, "%s/_QFI_%s.%ld", temp_dir(), name, static_cast<long>(getpid()));
  } else {
    n = std::snprintf(out, QFI_PATHMAX, "%s", name);
  }
  if (n < 0 || n >= QFI_PATHMAX) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

extern "C" void QFICHEK(QMBCTX *ctx, const char *op, const char *path, QMBENV env) {
  char text[QFI_PATHMAX + 128];
  // Fetched first, before another library call can change errno. Callers must likewise come here
  // with errno still set by the failure.
  const char *err = std::strerror(errno);
  if (path) {
    std::snprintf(text, sizeof text, "%s \"%s\"", path, err);
  } else {
    std::snprintf(text, sizeof text, "\"%s\"", err);
  }
  QERR2(ctx, QER_FILE, op, text, env);
}

// Returns the descriptor, QFI_SPECIAL_FD for a callback file, or -1 if an error was raised and the
// handler returned. path_out, when given, needs QFI_PATHMAX bytes and is filled only when a file
// was opened by path, not for special files or standard streams.
extern "C" int QFIOPENP(QMBCTX *ctx, const char *name, int flags, int unique, int recsize, QFIHANDLE *h,
                        char *path_out, QMBENV env) {
  close_handle(h);
  h->recsize = recsize;
  h->flags = flags;
  const int len = name ? static_cast<int>(std::strlen(name)) : 0;
  // The bound matches the 2048-byte copy below, terminator included.
  if (len == 0 || len >= 2048) {
    QERR1(ctx, QER_OPEN, name ? name : "", env);
    return -1;
  }
  if (flags & QFI_SPECIALOK) {
    char copy[2048];
    const char *rest = nullptr;
    const int which = split_special(name, len, copy, &rest);
    if (which >= 0 && which < QFI_NPREFIX && ctx->opencb[which]) {
      h->fd = QFI_SPECIAL_FD;
      if (ctx->opencb[which](ctx, rest, h, env) < 0) {
        close_handle(h);
        QERR1(ctx, QER_OPEN, name, env);
        return -1;
      }
      // Set again because the callback was given the handle and may have changed these fields;
      // special() depends on both.
      h->fd = QFI_SPECIAL_FD;
      h->flags = flags;
      return h->fd;
    }
    // These three prefixes never name a disk file, so without a callback they fail. Other prefixes
    // go on, and the whole name including the "!" is opened as a path.
    if (which == QFI_GUI || which == QFI_ZELTRA || which == QFI_NET) {
      QERR1(ctx, QER_OPEN, name, env);
      return -1;
    }
    // Dropped so that special() stays false for what is now an ordinary file.
    h->flags = flags & ~QFI_SPECIALOK;
  }
  char path[QFI_PATHMAX];
  if (QFIMKFN(name, unique, path) < 0) {
    QERR1(ctx, QER_OPEN, name, env);
    return -1;
  }
  const int mode = flags & QFI_MODE;
  const bool update = (flags & QFI_UPDATE) != 0;
  // Builds the fopen mode: QFI_WRITE with QFI_UPDATE gives "w+", plain reading "r".
  char cmode[4] = {mode == QFI_WRITE ? 'w' : (mode == QFI_APPEND ? 'a' : 'r'), 0, 0, 0};
  if (update) cmode[1] = '+';
  if (strncasecmp(path, "_stdout", 7) == 0 || strncasecmp(path, "_stdin", 6) == 0) {
    const bool out = strncasecmp(path, "_stdout", 7) == 0;
    h->stream = out ? stdout : stdin;
    h->fd = out ? STDOUT_FILENO : STDIN_FILENO;
    // Without QFI_STREAM the transfers go to the descriptor and bypass stdio's buffer.
    if (!(flags & QFI_STREAM)) h->stream = nullptr;
    return h->fd;
  }
  int fd = -1;
  if (unique) {
    // A fresh file of our own: never an existing one, never through a
    // symbolic link planted under the name, readable by us only.
    const int oflags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd = open(path, oflags, 0600);
    const int base = static_cast<int>(std::strlen(path));
    // Only an existing name leads to another try; any other error ends the loop. Each suffix is
    // written at base, replacing the last one: name, name_1, name_2. A symbolic link under the
    // name also gives EEXIST and is passed over.
    for (int i = 1; fd < 0 && errno == EEXIST && i <= kUniqueTries; ++i) {
      if (std::snprintf(path + base, sizeof path - static_cast<size_t>(base), "_%d", i) >=
          static_cast<int>(sizeof path) - base)
        break;
      fd = open(path, oflags, 0600);
    }
    if (fd >= 0 && (flags & QFI_STREAM)) {
      // fdopen does not truncate, and the descriptor is open for both directions, so either mode
      // suits it.
      h->stream = fdopen(fd, update || mode != QFI_READ ? "w+" : "r+");
      if (!h->stream) {
        close(fd);
        // The file was created a moment ago by this call, so it is removed rather than left behind
        // empty.
        unlink(path);
        fd = -1;
      }
    }
  } else if (flags & QFI_STREAM) {
    h->stream = std::fopen(path, cmode);
    fd = h->stream ? fileno(h->stream) : -1;
  } else {
    fd = open(path, open_flags(mode, update) | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    close_handle(h);
    QERR1(ctx, QER_OPEN, name, env);
    return -1;
  }
  h->fd = fd;
  // The final path may carry a "_n" suffix that the caller cannot work out from the name.
  if (path_out) std::memcpy(path_out, path, std::strlen(path) + 1);
  return fd;
}

extern "C" int QFIOPEN(QMBCTX *ctx, const char *name, int flags, int unique, int recsize, QFIHANDLE *h,
                       QMBENV env) {
  return QFIOPENP(ctx, name, flags, unique, recsize, h, nullptr, env);
}

// Standard input and output are flushed but stay open, and bare descriptors 0 to 2 are left alone,
// because the process still needs them. The handle is reset before a failure is raised, so it ends
// up closed even if the handler jumps.
extern "C" int QFICLOS(QMBCTX *ctx, QFIHANDLE *h, QMBENV env) {
  int rc = 0;
  if (special(h)) {
    rc = h->special(ctx, h->user, 0, 0, nullptr, env) < 0 ? -1 : 0;
  } else if (h->stream) {
    if (h->stream == stdout || h->stream == stdin) {
      rc = std::fflush(h->stream);
    } else {
      rc = std::fclose(h->stream);
    }
  } else if (h->fd > STDERR_FILENO) {
    rc = close(h->fd);
  }
  close_handle(h);
  if (rc != 0) QFICHEK(ctx, "QFICLOS", nullptr, env);
  return 0;
}

namespace {

// Reads up to n bytes; the count read, -1 on an error.
long raw_read(QMBCTX *ctx, QFIHANDLE *h, void *buf, long n, QMBENV env) {
  // The number tells the callback what to do: 0 close, 1 position, 2 read, 3 write, 4 read a line.
  if (special(h)) return h->special(ctx, h->user, 2, static_cast<int>(n), buf, env);
  if (h->stream) {
    const size_t got = std::fread(buf, 1, static_cast<size_t>(n), h->stream);
    return std::ferror(h->stream) ? -1 : static_cast<long>(got);
  }
  long done = 0;
  // read may deliver less than asked for, so it is repeated until n bytes or end of file; an
  // interrupted call is simply tried again. At end of file the smaller count is returned.
  while (done < n) {
    const ssize_t r = read(h->fd, static_cast<char *>(buf) + done, static_cast<size_t>(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

long raw_write(QMBCTX *ctx, QFIHANDLE *h, const void *buf, long n, QMBENV env) {
  if (special(h)) return h->special(ctx, h->user, 3, static_cast<int>(n), const_cast<void *>(buf), env);
  // The bytes may still sit in stdio's buffer, so a full disk can show up as late as the close.
  if (h->stream) return static_cast<long>(std::fwrite(buf, 1, static_cast<size_t>(n), h->stream));
  long done = 0;
  while (done < n) {
    const ssize_t r = write(h->fd, static_cast<const char *>(buf) + done, static_cast<size_t>(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    done += r;
  }
  return done;
}

}  // namespace

extern "C" int QFIREAD(QMBCTX *ctx, QFIHANDLE *h, void *buf, int records, QMBENV env) {
  const long n = static_cast<long>(records) * unit(h);
  // End of file sets no errno, so it is cleared first and a plain short read is then reported as
  // EIO instead of some older error.
  errno = 0;
  if (raw_read(ctx, h, buf, n, env) != n) {
    if (errno == 0) errno = EIO;
    QFICHEK(ctx, "QFIREAD", nullptr, env);
  }
  return records;
}

extern "C" int QFIWRT(QMBCTX *ctx, QFIHANDLE *h, const void *data, int records, QMBENV env) {
  const long n = static_cast<long>(records) * unit(h);
  errno = 0;
  if (raw_write(ctx, h, data, n, env) != n) {
    if (errno == 0) errno = EIO;
    QFICHEK(ctx, "QFIWRT", nullptr, env);
  }
  return records;
}

// Unlike QFIREAD, accepts a short count: 0 means end of file and raises nothing.
extern "C" int QFIREA2(QMBCTX *ctx, QFIHANDLE *h, void *buf, int len, QMBENV env) {
  const long r = raw_read(ctx, h, buf, len, env);
  if (r < 0) {
    QFICHEK(ctx, "QFIREA2", nullptr, env);
    return 0;
  }
  return static_cast<int>(r);
}

// A positive fill pads the line to len and returns len without a terminator. With zero or a
// negative fill the line is terminated, so buf needs len + 1 bytes. A negative fill also keeps
// control characters, which otherwise become blanks.
extern "C" int QFIRDLN(QMBCTX *ctx, QFIHANDLE *h, char *buf, int len, int fill, QMBENV env) {
  if (special(h)) {
    const int r = h->special(ctx, h->user, 4, len, buf, env);
    return r < 0 ? -1 : r;
  }
  int n = 0;
  // Tells an empty line, which returns 0, from end of file, which returns -1.
  bool any = false;
  bool pending_cr = false;  // a carriage return held back until we see what follows
  for (;;) {
    char c;
    const long r = raw_read(ctx, h, &c, 1, env);
    if (r < 0) {
      QFICHEK(ctx, "QFIRDLN", nullptr, env);
      return -1;
    }
    if (r == 0) break;
    any = true;
    if (c == '\n') break;
    // The held carriage return was not followed by a newline, so it belongs to the text: with fill
    // 0, "c\rd" gives "c d". Before a newline or at end of file it is dropped.
    if (pending_cr) {
      if (n < len) buf[n++] = fill < 0 ? '\r' : ' ';
      pending_cr = false;
    }
    if (c == '\r') {
      pending_cr = true;
      continue;
    }
    if (static_cast<unsigned char>(c) < 32 && fill >= 0) c = ' ';
    // Characters beyond len are read and discarded, so the next call starts on a new line and not
    // on the rest of this one.
    if (n < len) buf[n++] = c;
  }
  if (pending_cr && !any) pending_cr = false;
  if (!any) return -1;
  if (fill > 0) {
    for (int i = n; i < len; ++i) buf[i] = static_cast<char>(fill);
    return len;
  }
  buf[n] = '\0';
  return n;
}

extern "C" long QFISEEK(QMBCTX *ctx, QFIHANDLE *h, long record, QMBENV env) {
  // The byte offset is a file offset (64 bits in both builds): in the i386
  // build a long record number times the unit passes 2 GiB.
  const off_t off = static_cast<off_t>(record) * unit(h);
  off_t pos;
  if (special(h)) {
    pos = h->special(ctx, h->user, 1, static_cast<int>(off), nullptr, env);
  } else if (h->stream) {
    pos = fseeko(h->stream, off, SEEK_SET) == 0 ? off : -1;
  } else {
    pos = lseek(h->fd, off, SEEK_SET);
  }
  if (pos < 0) {
    QFICHEK(ctx, "QFISEEK", nullptr, env);
    return -1;
  }
  // Turned back into a record number: with 4-byte records, record 1 is offset 4 and returns 1.
  return static_cast<long>(pos / unit(h));
}

// 64 bits in every build: an i386 long would wrap past 2 GiB.
extern "C" long long QFISIZE(int fd) {
  struct stat st;
  // A closed handle's fd of -1 is answered here with -1, without raising.
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

namespace {

// Callers set errno first, since QFICHEK puts its text into the message. With QFI_UPDATE the
// caller's env is not used and may be null.
int delete_failed(QMBCTX *ctx, const char *path, int flags, QMBENV env) {
  if (flags & QFI_UPDATE) {
    // A local trap: the error is composed and reported as -1 here.
    jmp_buf local;
    QMBHANDLER volatile saved = ctx->handler;  // read again after the jump
    // The context's own handler might return or jump elsewhere; QMBTRAP brings control back to the
    // setjmp below. The message stays in the context, and the old handler is restored on the way
    // out.
    ctx->handler = QMBTRAP;
    if (setjmp(local) == 0) QFICHEK(ctx, "DELETE", path, &local);
    ctx->handler = saved;
    return -1;
  }
  QFICHEK(ctx, "DELETE", path, env);
  return -1;
}

}  // namespace

extern "C" int QFIDEL(QMBCTX *ctx, const char *name, int flags, QMBENV env) {
  const int len = name ? static_cast<int>(std::strlen(name)) : 0;
  if (len == 0 || len >= 2048) {
    errno = EINVAL;
    return delete_failed(ctx, name ? name : "", flags, env);
  }
  char copy[2048];
  const char *rest = nullptr;
  const int which = split_special(name, len, copy, &rest);
  if (which >= 0) {
    // A null handle tells the callback that this is a delete, not an open. A name with a single
    // "!" does not reach unlink: unless the callback accepts it, it fails with ENOENT.
    if ((which == QFI_GUI || which == QFI_ZELTRA) && ctx->opencb[which] &&
        ctx->opencb[which](ctx, rest, nullptr, env) >= 0)
      return 0;
    errno = ENOENT;
    return delete_failed(ctx, name, flags, env);
  }
  char path[QFI_PATHMAX];
  // The low bit asks for the unique form of the name, built without the "_n" suffix an open may
  // have added.
  if (QFIMKFN(name, flags & 1, path) < 0) {
    errno = ENAMETOOLONG;
    return delete_failed(ctx, name, flags, env);
  }
  if (unlink(path) != 0) return delete_failed(ctx, path, flags, env);
  return 0;
}

extern "C" int Qfcheck(FILE *stream, int flags) {
  if (!(flags & QFI_UNICODE)) return 0;
  const int mode = flags & QFI_MODE;
  if (mode == QFI_READ) {
    unsigned char b[2];
    const size_t n = std::fread(b, 1, 2, stream);
    if (n == 2 && b[0] == 0xFE && b[1] == 0xFF) return 3;
    if (n == 2 && b[0] == 0xFF && b[1] == 0xFE) return 1;
    // No mark was found, so the bytes read are data and the caller must see them again. An empty
    // file gives 1, unmarked text 5.
    std::rewind(stream);
    return n == 0 ? 1 : 5;
  }
  if (mode == QFI_APPEND) {
    const long long size = QFISIZE(fileno(stream));
    // A file that already has content gets no second mark.
    if (size > 0) return 1;
  }
  // 65279 is 0xFEFF; a little-endian machine writes FF FE, which the reading branch above answers
  // with 1.
  const unsigned short mark = 65279;  // written in native order
  if (std::fwrite(&mark, sizeof mark, 1, stream) != 1) {
    // After -1 the stream is already closed, so the caller must not use or close it again.
    std::fclose(stream);
    return -1;
  }
  return 1;
}
