// The other indexed-file calls: file information, names (rename, copy),
// version and abilities, start and end, the error words, and the calls of
// the file utilities.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/errout.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/k5ops.h"
#include "platform/linked/keldra/internal/keytext.h"
#include "support/stdlib/internal/endian.h"
#include "platform/linked/keldra/internal/remote.h"

namespace keldra {
namespace {

// The data and index segment counts of a file on disk, read from its header.
// A file this process has open is read through its own descriptor: closing
// another one would drop the process's locks on it, its gate among them.
int segment_counts(const char *name, int &data, int &index) {
  SharedFile *open_here = open_file_named(name);
  const bool own = open_here && !open_here->data_fds.empty() && open_here->data_fds[0] >= 0;
  int fd = own ? open_here->data_fds[0] : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_to_err(errno);
  unsigned char h[K_HEADER_SIZE];
  ssize_t r = pread(fd, h, sizeof h, 0);
  if (!own) close(fd);
  FileMeta m;
  if (r != static_cast<ssize_t>(sizeof h) || decode_header(h, m) != kOk) return kMismatch;
  data = m.data_segments;
  index = m.index_segments;
  return kOk;
}

// Copies the whole file open as fd to a new file at target (its mode that of
// the source).
int copy_from_fd(int fd, const char *target) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno_to_err(errno);
  int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return errno_to_err(errno);
  kvec<char> buf(1 << 16);
  int err = kOk;
  for (off_t at = 0; err == kOk;) {
    ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno_to_err(errno);
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && err == kOk;) {
      ssize_t w = pwrite(out, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) err = w == 0 ? kDiskFull : errno_to_err(errno);
      else done += w;
    }
    at += n;
  }
  if (close(out) != 0 && err == kOk) err = errno_to_err(errno);
  return err;
}

const char *error_text(int e) {
  switch (e) {
    case kOk: return "no error";
    case kSysError: return "system error";
    case kParamErr: return "bad parameter";
    case kTooManyFiles: return "too many files open";
    case kModeClash: return "wrong open mode";
    case kRecLocked: return "record locked";
    case kBroken: return "file broken";
    case kDuplicate: return "duplicate key";
    case kNotFound: return "record not found";
    case kUndefRecord: return "no current record";
    case kDiskFull: return "disk full";
    case kFileLocked: return "file locked";
    case kMismatch: return "not an indexed file or layout mismatch";
    case kNoMemory: return "out of memory";
    case kMissingFile: return "file not found";
    case kPermission: return "permission denied";
    case kNoSupport: return "not supported";
    case kNoLocks: return "too many locks";
    default: return "error";
  }
}

}  // namespace

void set_error(int number, int internal) {
  if (number == kNewerLayout) {
    number = kMismatch;
    internal = kNewerFormat;
  } else if (number >= kBadRecord && number <= kBadRecord + 5) {
    internal = number - kBadRecord + 80;
    number = kBroken;
  }
  *Astdlib_f_errno() = static_cast<short>(number);
  *Astdlib_f_int_errno() = internal;
}

void clear_error() { Astdlib_f_clear_errors(); }

int file_kind(const char *name) {
  int d = 0, i = 0;
  return segment_counts(name, d, i);
}

}  // namespace keldra

using namespace keldra;

extern "C" {

KELDRA_API int k5_init_vers(int outer_vers, int *inner_vers) {
  (void)outer_vers;
  if (inner_vers) *inner_vers = 3;
  clear_error();
  return 1;
}

KELDRA_API int k5_init(void) {
  clear_error();
  return 1;
}

static int info_impl(void *handle, int selector, char *buffer) {
  Handle *h = as_handle(handle);
  if (!h || !buffer) return fail(kParamErr);
  SharedFile &f = *h->file;
  if (begin_op(f, false) != kOk) return fail(kBroken);
  (void)end_op(f, false, kOk);
  refresh_public(*h);
  const FileMeta &m = f.meta;
  clear_error();
  switch (selector) {
    case -1:
      // The fixed-width forms, which the runtime compares as text.
      std::snprintf(buffer, 64, "%010u,%010u,%03u", m.max_rec, m.min_rec, static_cast<unsigned>(m.keys.size()));
      return 1;
    case -2:
      std::snprintf(buffer, 64, "%02u,%07u,%07u,%03u,%1u", unsigned{m.block_factor}, m.prealloc, m.extension,
                    unsigned{m.compress}, unsigned{m.encrypt});
      return 1;
    case -3:
      std::snprintf(buffer, 31, "%s", m.comment);
      return 1;
    case -4:
      std::snprintf(buffer, 32, "%u", m.records);
      return 1;
    case -5:
      if (!(m.flags & kFlagCollate)) return fail(kNotFound);
      std::memcpy(buffer, m.collate, 256);
      return 1;
    case -7:
      // Segment counts: data segments (the file itself is the first), then
      // index segments.
      std::snprintf(buffer, 64, "%u,%u", unsigned{m.data_segments} + 1u, static_cast<unsigned>(f.index_fds.size()));
      return 1;
    case -8: {
      // In: the segment kind byte (255 data, 254 index) and the segment's
      // number from 1 in decimal. Out: that segment's file name.
      unsigned char kind = static_cast<unsigned char>(buffer[0]);
      char *end = nullptr;
      long n = std::strtol(buffer + 1, &end, 10);
      long count = kind == K_SEGMENT_DATA ? long{m.data_segments} + 1 : static_cast<long>(f.index_fds.size());
      if ((kind != K_SEGMENT_DATA && kind != K_SEGMENT_INDEX) || end == buffer + 1 || n < 1 || n > count)
        return fail(kParamErr);
      const char *name = ki_segment_name(f.path.c_str(), kind, static_cast<int>(n - 1));
      if (!name || std::strlen(name) > 255) return fail(kParamErr);
      std::strcpy(buffer, name);
      return 1;
    }
    case -10:
      std::snprintf(buffer, 32, "%u", unsigned{m.version});
      return 1;
    case -12:
      std::snprintf(buffer, 32, "%lu", static_cast<unsigned long>(f.ino));
      return 1;
    default:
      if (selector >= 0 && selector < static_cast<int>(m.keys.size())) {
        kstring t = format_key(m.keys[static_cast<size_t>(selector)]);
        std::memcpy(buffer, t.c_str(), t.size() + 1);
        return 1;
      }
      return fail(selector >= 0 ? kNotFound : kParamErr);
  }
}

KELDRA_API int k5_info(void *handle, int selector, char *buffer) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_info(handle, selector, buffer);
  return guard([&] { return info_impl(handle, selector, buffer); }, 0);
}

static int rename_impl(const char *old_name, const char *new_name) {
  clear_error();
  if (!old_name || !new_name) return fail(kParamErr);
  int data = 0, index = 0;
  int err = segment_counts(old_name, data, index);
  if (err != kOk) return fail(err);
  if (in_use(old_name)) return fail(kFileLocked);
  for (int kind : {K_SEGMENT_INDEX, K_SEGMENT_DATA})
    for (int n = kind == K_SEGMENT_DATA ? data : index; n >= 0; --n) {
      kstring from = ki_segment_name(old_name, kind, n);
      kstring to = ki_segment_name(new_name, kind, n);
      if (rename(from.c_str(), to.c_str()) != 0) return fail(errno_to_err(errno), errno);
    }
  // The journal and the synced state's images go with the file: a killed
  // update is still undone under the new name, a lost machine's epoch too.
  // A name without one leaves none of the old name's behind.
  for (kstring (*side)(const char *) : {journal_name, synced_name}) {
    const kstring jfrom = side(old_name), jto = side(new_name);
    if (rename(jfrom.c_str(), jto.c_str()) != 0 && errno == ENOENT) (void)unlink(jto.c_str());
  }
  return 1;
}

KELDRA_API int k5_rename(const char *old_name, const char *new_name) {
  if (keldra::remote::name(old_name)) return keldra::remote::k5_rename(old_name, new_name);
  return guard([&] { return rename_impl(old_name, new_name); }, 0);
}

static int copy_impl(const char *source, const char *target) {
  clear_error();
  if (!source || !target) return fail(kParamErr);
  int data = 0, index = 0;
  int err = segment_counts(source, data, index);
  if (err != kOk) return fail(err);
  // A source open here has its first segment (the file that carries the
  // process's locks: its slot, the gate it may keep) copied through its own
  // descriptor: closing another one would drop them.
  SharedFile *open_here = open_file_named(source);
  const int own = open_here && !open_here->data_fds.empty() ? open_here->data_fds[0] : -1;
  for (int kind : {K_SEGMENT_DATA, K_SEGMENT_INDEX})
    for (int n = 0; n <= (kind == K_SEGMENT_DATA ? data : index); ++n) {
      kstring from = ki_segment_name(source, kind, n);
      kstring to = ki_segment_name(target, kind, n);
      if (kind == K_SEGMENT_DATA && n == 0 && own >= 0) {
        err = copy_from_fd(own, to.c_str());
        if (err != kOk) return fail(err, errno);
      } else if (!os_copy(from.c_str(), to.c_str(), 0)) {
        return fail(kSysError, errno);
      }
    }
  // A journal that holds an update goes with the copy, which then undoes
  // it at its first open as the source would; so do the images.
  for (kstring (*side)(const char *) : {journal_name, synced_name}) {
    const kstring jfrom = side(source), jto = side(target);
    struct stat st;
    if (stat(jfrom.c_str(), &st) == 0 && st.st_size > 0) {
      if (!os_copy(jfrom.c_str(), jto.c_str(), 0)) return fail(kSysError, errno);
    } else {
      (void)unlink(jto.c_str());
    }
  }
  return 1;
}

KELDRA_API int k5_copy(const char *source, const char *target) {
  if (keldra::remote::name(source)) return keldra::remote::k5_copy(source, target);
  return guard([&] { return copy_impl(source, target); }, 0);
}

KELDRA_API void k5_version(char *product, char *file_version, char *interface_version, int zero,
                           int64_t *word) {
  (void)zero;
  (void)word;
  if (product) std::strcpy(product, "Keldra");
  if (file_version) std::strcpy(file_version, "5");
  if (interface_version) std::strcpy(interface_version, "3");
}

// Bit 0: record locks between processes; bit 1: the files survive the
// process (both shared by every file system of the runtime).
KELDRA_API void k5_abilities(unsigned char *abilities) {
  if (abilities) *abilities = static_cast<unsigned char>(*abilities | 0x3);
}

KELDRA_API int k5_execute(const char *file_system, const char *command) {
  (void)file_system;
  (void)command;
  set_error(kNoSupport);
  return -1;
}

KELDRA_API int k2_make(const char *name, const char *storage, const char *record) {
  (void)name;
  (void)storage;
  (void)record;
  return fail(kNoSupport);
}

KELDRA_API int k_make(const char *name, const char *params, const char *type) {
  (void)name;
  (void)params;
  (void)type;
  return fail(kNoSupport);
}

KELDRA_API void ki_error(const char *name) {
  int e = *Astdlib_f_errno();
  long internal = *Astdlib_f_int_errno();
  if (e == kMismatch && internal == kNewerFormat)
    eprintf("%s: %s (%d,%ld)\n", name ? name : "", "file of a newer format than this library reads", e, internal);
  else if (internal)
    eprintf("%s: %s (%d,%ld)\n", name ? name : "", error_text(e), e, internal);
  else
    eprintf("%s: %s (%d)\n", name ? name : "", error_text(e), e);
}

static int dump_impl(void *handle) {
  Handle *h = as_handle(handle);
  if (!h || h->file->no_index) return fail(kParamErr);
  // Made without following a link: a link named k_tree in the working
  // directory must not send the dump over another file.
  int fd = open("k_tree", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_to_err(errno), errno);
  FILE *out = fdopen(fd, "w");
  if (!out) {
    const int e = errno;
    close(fd);
    return fail(errno_to_err(e), e);
  }
  SharedFile &f = *h->file;
  int err = begin_op(f, false);
  for (size_t k = 0; err == kOk && k < f.meta.keys.size(); ++k) err = tree_dump(f, static_cast<int>(k), out);
  if (f.op_depth > 0) err = end_op(f, false, err);
  std::fclose(out);
  if (err != kOk) return fail(err);
  return 1;
}

KELDRA_API int ki_dump(void *handle) {
  if (keldra::remote::handle(handle)) return keldra::remote::unsupported();
  return guard([&] { return dump_impl(handle); }, 0);
}

namespace {

// Sets the stamp in the header of segment n: read whole, checked, changed
// and written back whole; a header that is not that segment's is damage.
int set_segment_stamp(SharedFile &f, int kind, int n, uint32_t stamp) {
  const char *name = ki_segment_name(f.path.c_str(), kind, n);
  if (!name) return kParamErr;
  // Not data segment 0: closing this descriptor drops no lock of ours.
  int fd = open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno_to_err(errno);
  unsigned char h[K_HEADER_SIZE];
  int err = kOk;
  if (pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || kelmo::load_be32(h) != K_SEGMENT_MAGIC ||
      h[5] != kind || kelmo::load_be16(h + 6) != n) {
    err = kBroken;
  } else {
    kelmo::store_be32(h + K_offsets[2][kind == K_SEGMENT_INDEX ? KO_INDEX_STAMP : KO_DATA_STAMP], stamp);
    const int16_t length = K_lengths[2][kind == K_SEGMENT_INDEX ? KO_INDEX_STAMP : KO_DATA_STAMP];
    if (pwrite(fd, h, static_cast<size_t>(length), 0) != length) err = errno ? errno_to_err(errno) : kDiskFull;
  }
  close(fd);
  return err;
}

int set_header_impl(void *handle, int field, int segment, uint32_t value, const char *text) {
  clear_error();
  Handle *h = as_handle(handle);
  if (!h) return fail(kParamErr);
  SharedFile &f = *h->file;
  // Only a reading exclusive holder: nobody else has the file, and nothing
  // of this process is held back that would write an older header.
  if (!h->exclusive || !f.exclusive_held || h->access != 0 || f.write_back) return fail(kParamErr);
  if (field == KO_DATA_STAMP || field == KO_INDEX_STAMP) {
    const bool index = field == KO_INDEX_STAMP;
    const int highest = index ? f.meta.index_segments : f.meta.data_segments;
    if (segment < (index ? 0 : 1) || segment > highest) return fail(kParamErr);
    const int err = set_segment_stamp(f, index ? K_SEGMENT_INDEX : K_SEGMENT_DATA, segment, value);
    return err == kOk ? 1 : fail(err, errno);
  }
  // The header on the disk, changed in the field alone and written back
  // from its start over the field's end; the header in memory takes the
  // same value, so that no later write of this process puts the old one
  // back.
  unsigned char hd[K_HEADER_SIZE];
  // The layer descriptor the locks live on is read-write even for a reading
  // open (any other descriptor of the file closed would drop the locks).
  const int d = f.lock_desc;
  if (d < 0) return fail(kPermission);
  if (os_seek(d, 0, SEEK_SET) != 0 || os_read(d, hd, sizeof hd) != static_cast<long>(sizeof hd))
    return fail(kBroken, errno);
  FileMeta check;
  if (decode_header(hd, check) != kOk) return fail(kBroken);
  const int16_t at = K_offsets[2][field < KO_FIELD_COUNT && field >= 0 ? field : 0];
  FileMeta next = f.meta;
  switch (field) {
    case KO_MAX_RECORD: {
      // A maximum the library cannot hold, below the minimum or cutting a
      // key would leave a file that no longer opens.
      if (value < 1 || value > K_MAX_RECORD || value < f.meta.min_rec) return fail(kParamErr);
      for (const KeyDef &k : f.meta.keys)
        for (int s = 0; s < k.segments; ++s)
          if (segment_end(k, s) > value) return fail(kParamErr);
      kelmo::store_be32(hd + at, value);
      next.max_rec = value;
      break;
    }
    case KO_COMMENT: {
      if (!text) return fail(kParamErr);
      std::memset(hd + at, 0, 31);
      std::memset(next.comment, 0, sizeof next.comment);
      const size_t n = strnlen(text, 30);
      std::memcpy(hd + at, text, n);
      std::memcpy(next.comment, text, n);
      break;
    }
    case KO_USERS:
      if (value > 0xFFFF) return fail(kParamErr);
      kelmo::store_be16(hd + at, static_cast<uint16_t>(value));
      next.users = static_cast<uint16_t>(value);
      break;
    default:
      return fail(kParamErr);
  }
  const int16_t length = K_lengths[2][field];
  errno = 0;
  if (os_seek(d, 0, SEEK_SET) != 0 || os_write(d, hd, length) != length)
    return fail(errno ? errno_to_err(errno) : kDiskFull, errno);
  f.meta.max_rec = next.max_rec;
  std::memcpy(f.meta.comment, next.comment, sizeof next.comment);
  f.meta.users = next.users;
  refresh_public(*h);
  return 1;
}

}  // namespace

KELDRA_API int ki_set_header(void *handle, int field, int segment, uint32_t value, const char *text) {
  if (keldra::remote::handle(handle)) return keldra::remote::unsupported();
  return guard([&] { return set_header_impl(handle, field, segment, value, text); }, 0);
}

}  // extern "C"
