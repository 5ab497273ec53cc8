// File utilities on names: delete, rename, file information, copy, the
// object-file open and the layer's shut-down.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "kelmo/alloc.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "kelmo/syserr.h"
#include "support/stdlib/internal/endian.h"
#include "support/stdlib/internal/fileops.h"
#include "support/stdlib/internal/ldesc.h"
#include "support/stdlib/internal/lstream.h"

namespace kelmo {
namespace {

constexpr short kCopyFailed = 21;

// Shows copy progress on standard error: a dot per two percent, the
// percentage at every ten.
void show_progress(int percent, int *mark) {
  if (percent <= *mark + 2) return;
  void *err = std_record(2);
  while (*mark < percent) {
    *mark += 2;
    if (*mark % 10 == 0)
      os_fprintf(err, "%d%%", *mark);
    else
      os_fputs(".", err);
  }
  os_fflush(err);
}

// Only a regular file is removed after a failed copy (never a device such
// as /dev/null); remote names are the client's to judge.
bool is_regular_file(const char *name) {
  if (IsRemoteFilename(name)) return true;
  struct stat st;
  return ::stat(LocalizeFilename(name), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace
}  // namespace kelmo

using kelmo::g_file_ops;

extern "C" {

KELMO_API int os_unlink(const char *name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  if (auto remove = kelmo::remote_for_name(name, &FileOps::unlink)) return remove(name);
  return ::unlink(LocalizeFilename(name));
}

KELMO_API int os_rename(const char *old_name, const char *new_name) {
  if (!old_name || !new_name) {
    errno = EINVAL;
    return -1;
  }
  if (::link(old_name, new_name) != 0) return -1;
  return os_unlink(old_name);
}

KELMO_API int os_fileinfo(const char *name, unsigned char *record) {
  if (!name || !record) return 0;
  if (auto info = kelmo::remote_for_name(name, &FileOps::fileinfo)) return info(name, record);
  struct stat st;
  if (::stat(LocalizeFilename(name), &st) != 0) return 0;
  if (!(st.st_mode & 0x8000)) return 0;  // regular files (and sockets) only
  struct tm tm;
  time_t mtime = st.st_mtime;
  localtime_r(&mtime, &tm);
  auto date = static_cast<std::uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
  auto time = static_cast<std::uint32_t>(tm.tm_hour * 1000000 + tm.tm_min * 10000 + tm.tm_sec * 100);
  kelmo::store_be64(record, static_cast<std::uint64_t>(st.st_size));
  kelmo::store_be32(record + 8, date);
  kelmo::store_be32(record + 12, time);
  return 1;
}

KELMO_API int os_copy(const char *source, const char *destination, int flags) {
  *Astdlib_f_errno() = 0;
  const bool progress = flags & OS_COPY_PROGRESS;
  const bool text = flags & OS_COPY_TEXT;
  unsigned long total = 0;
  if (progress) {
    unsigned char info[OS_FILEINFO_SIZE];
    if (os_fileinfo(source, info)) total = static_cast<std::uint32_t>(kelmo::load_be64(info));
  }
  const char *failed = source;
  void *in = os_fopen(source, text ? "rt" : "rb", 1);
  void *out = in ? os_fopen(destination, text ? "wt" : "wb", 1) : nullptr;
  long size = 8192;
  char *buffer = nullptr;
  bool ok = in && out;
  if (in && !out) failed = destination;
  if (ok) {
    buffer = static_cast<char *>(
        Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_FILES | A_MEM_NOCLEAR, __FILE__, __LINE__, "file copy buffer", nullptr));
    if (!buffer) {
      size = 512;
      buffer = static_cast<char *>(
          Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_FILES | A_MEM_NOCLEAR, __FILE__, __LINE__, "file copy buffer", nullptr));
    }
    ok = buffer != nullptr;
  }
  unsigned long sum = 0;
  int mark = 0;
  while (ok) {
    long n = os_fread(buffer, 1, size, in);
    if (n < 0 || (n == 0 && kelmo::stream_read_error(in))) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (os_fwrite(buffer, 1, n, out) < n) {
      failed = destination;
      ok = false;
      break;
    }
    if (progress && total) {
      sum += static_cast<unsigned long>(n);
      kelmo::show_progress(static_cast<int>(sum * 100 / total), &mark);
    }
  }
  int saved = errno;
  if (in) os_fclose(in);
  if (out && os_fclose(out) != 0 && ok) {
    saved = errno;
    failed = destination;
    ok = false;
  }
  Afree(buffer, __FILE__, __LINE__, nullptr);
  if (ok) return 1;
  // A partial copy is worse than none: it would pass for the whole file.
  if (out && kelmo::is_regular_file(destination)) os_unlink(destination);
  errno = saved;
  if (progress) os_perror(failed);
  *Astdlib_f_errno() = kelmo::kCopyFailed;
  return 0;
}

KELMO_API void os_shutdown(void) {
  kelmo::streams_shutdown();
  kelmo::descriptors_shutdown();
}

KELMO_API int os_prefetch_obj_open(const char *name, int flags) { return os_open(name, flags); }

KELMO_API int os_prefetch_obj_invalidate(const char *) { return 0; }

}  // extern "C"
