// Layer descriptors: the table of layer entries over OS or remote
// descriptors, the unique-file table, and reads, writes and seeks.
#include "kelmo/ldesc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/libthread.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/fileops.h"
#include "support/stdlib/internal/ldesc.h"
#include "support/stdlib/internal/mpe.h"

extern "C" {
KELMO_API int os_next_open_pending = 0;
KELMO_API char os_next_open_name[257] = {};
}

namespace kelmo {
namespace {

struct UniqueFileEntry {
  unsigned int device;
  unsigned int inode;
  int openers;
};

constexpr int kGrowth = 10;

LayerFileEntry *g_files = nullptr;
int g_file_count = 0;
UniqueFileEntry *g_unique = nullptr;
int g_unique_count = 0;

// Grows a table of `count` elements by kGrowth; the new elements are zero.
template <typename T>
bool grow(T **table, int *count, const char *description) {
  auto bytes = static_cast<unsigned int>(sizeof(T) * static_cast<unsigned>(*count + kGrowth));
  void *grown = *table ? Arealloc(*table, bytes, __FILE__, __LINE__, nullptr)
                       : Amalloc(bytes, A_MEM_CLASS_FILES, __FILE__, __LINE__, description, nullptr);
  if (!grown) {
    errno = ENOMEM;
    return false;
  }
  *table = static_cast<T *>(grown);
  std::memset(*table + *count, 0, sizeof(T) * kGrowth);
  *count += kGrowth;
  return true;
}

int take_entry() {
  for (int i = 0; i < g_file_count; ++i)
    if (g_files[i].descriptor == -1) return i;
  int first = g_file_count;
  if (!grow(&g_files, &g_file_count, "Layer file array")) return -1;
  for (int i = first; i < g_file_count; ++i) g_files[i] = {-1, -1, nullptr, 0};
  return first;
}

void free_entry(LayerFileEntry *e) { *e = {-1, -1, nullptr, 0}; }

void free_unique_table_when_unused() {
  for (int i = 0; i < g_unique_count; ++i)
    if (g_unique[i].openers > 0) return;
  Afree(g_unique, __FILE__, __LINE__, nullptr);
  g_unique = nullptr;
  g_unique_count = 0;
}

// The file's unique entry, one opener added; -1 when the table cannot grow.
// The key comes from the open descriptor, so it names the file really opened.
int register_file(int fd) {
  struct stat st;
  unsigned int device = 0xFFFFFFFFu, inode = 0xFFFFFFFFu;
  if (fstat(fd, &st) == 0) {
    device = static_cast<unsigned int>(st.st_dev);
    inode = static_cast<unsigned int>(st.st_ino);
  }
  int spare = -1;
  for (int i = 0; i < g_unique_count; ++i) {
    UniqueFileEntry &u = g_unique[i];
    if (u.openers > 0 && u.device == device && u.inode == inode) {
      ++u.openers;
      return i;
    }
    if (u.openers <= 0 && spare < 0) spare = i;
  }
  if (spare < 0) {
    spare = g_unique_count;
    if (!grow(&g_unique, &g_unique_count, "unique file table")) return -1;
  }
  g_unique[spare] = {device, inode, 1};
  return spare;
}

void drop_opener(int unique) {
  if (unique < 0 || unique >= g_unique_count) return;
  if (g_unique[unique].openers > 0) --g_unique[unique].openers;
  free_unique_table_when_unused();
}

long map_write(long written, long length) {
  if (written < 0) return errno == ENOSPC ? 0 : -1;
  return written < length ? 0 : length;
}

}  // namespace

LayerFileEntry *descriptor_entry(int descriptor) {
  if (descriptor < 0 || descriptor >= g_file_count || g_files[descriptor].descriptor == -1) return nullptr;
  return &g_files[descriptor];
}

void descriptor_stream_made(int descriptor, void *stream) {
  LayerFileEntry *e = descriptor_entry(descriptor);
  if (!e) return;
  if (!(e->marks & kEntryRemote)) drop_opener(e->unique);
  e->stream = stream;
}

void descriptor_stream_closing(void *stream) {
  for (int i = 0; i < g_file_count; ++i) {
    LayerFileEntry &e = g_files[i];
    if (e.descriptor != -1 && e.stream == stream) {
      if (!(e.marks & kEntryRemote)) forget_file_locks(e.unique);
      free_entry(&e);
    }
  }
}

void close_remote_descriptors() {
  for (int i = 0; i < g_file_count; ++i)
    if (g_files[i].descriptor != -1 && (g_files[i].marks & kEntryRemote)) os_close(i);
}

int unique_openers(int unique) {
  return unique >= 0 && unique < g_unique_count ? g_unique[unique].openers : -1;
}

bool unique_table_present() { return g_unique != nullptr; }

void descriptors_shutdown() {
  for (int i = 0; i < g_file_count; ++i)
    if (g_files[i].descriptor != -1) os_close(i);
  Afree(g_files, __FILE__, __LINE__, nullptr);
  g_files = nullptr;
  g_file_count = 0;
  free_unique_table_when_unused();
}

}  // namespace kelmo

using kelmo::g_file_ops;
using kelmo::LayerFileEntry;

extern "C" {

KELMO_API int os_open(const char *name, int flags) {
  if (!Astdlib_start()) {
    errno = 0;
    return -1;
  }
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  int index = kelmo::take_entry();
  if (index < 0) return -1;
  LayerFileEntry *e = &kelmo::g_files[index];
  auto remote_open = kelmo::remote_for_name(name, &FileOps::open);
  if (remote_open && !(flags & OS_OPEN_LOCAL_ONLY)) {
    int rd = remote_open(name, flags);
    if (rd < 0) {
      kelmo::free_entry(e);
      return -1;
    }
    *e = {rd, -1, nullptr, kelmo::kEntryRemote};
    return index;
  }
  static const int kAccess[4] = {O_RDONLY, O_RDWR | O_CREAT, O_RDWR, O_RDWR | O_CREAT};
  int oflags = kAccess[flags & 3] | O_CLOEXEC;
  if (flags & OS_OPEN_APPEND) oflags |= O_APPEND;
  if (flags & OS_OPEN_TRUNCATE) oflags |= O_TRUNC;
#ifdef O_LARGEFILE
  if ((flags & OS_OPEN_LARGE) && Astdlib_use_large_file_api) oflags |= O_LARGEFILE;
#endif
  const char *path = LocalizeFilename(name);
  if (os_next_open_pending) {
    os_next_open_pending = 0;
    path = os_next_open_name;
  }
  int fd = ::open(path, oflags, 0666);
  if (fd < 0) {
    int err = errno;
    kelmo::free_entry(e);
    errno = err;
    return -1;
  }
  if ((flags & 3) == OS_OPEN_RDWR_CREATE_END) lseek(fd, 0, SEEK_END);
  int unique = kelmo::register_file(fd);
  if (unique < 0) {
    ::close(fd);
    kelmo::free_entry(e);
    errno = ENOMEM;
    return -1;
  }
  *e = {fd, unique, nullptr, 0};
  return index;
}

KELMO_API int os_close(int descriptor) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (e->marks & kelmo::kEntryRemote) {
    int rd = e->descriptor;
    kelmo::free_entry(e);
    return g_file_ops.close ? g_file_ops.close(rd) : -1;
  }
  int rc = ::close(e->descriptor);
  int err = errno;
  // The operating system has dropped every lock of the process on the file.
  kelmo::forget_file_locks(e->unique);
  kelmo::drop_opener(e->unique);
  kelmo::free_entry(e);
  errno = err;
  return rc;
}

KELMO_API long os_read(int descriptor, void *buffer, long length) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (auto read = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::read))
    return read(e->descriptor, buffer, length);
  if (e->descriptor == STDIN_FILENO && kelmo::mpe_input_active()) {
    bool ended = false;
    auto *text = static_cast<char *>(buffer);
    long n = kelmo::mpe_read_line(text, length, &ended);
    if (ended && n < length) text[n] = '\n';
    return n;
  }
  return os_raw_read(e->descriptor, buffer, length);
}

KELMO_API long os_write(int descriptor, const void *buffer, long length) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (auto write = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::write))
    return write(e->descriptor, buffer, length);
  const auto *text = static_cast<const char *>(buffer);
  if (kelmo::mpe_print_once(text, length)) return length;
  if (e->descriptor == STDOUT_FILENO && kelmo::mpe_output_redirected()) return kelmo::mpe_output(text, length);
  return os_raw_write(e->descriptor, buffer, length);
}

KELMO_API long os_seek(int descriptor, long offset, int origin) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (auto seek = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::seek))
    return seek(e->descriptor, offset, origin);
  return os_raw_seek(e->descriptor, offset, origin);
}

KELMO_API long long os_seek_large(int descriptor, long long offset, int origin) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (auto seek = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::seek_large))
    return seek(e->descriptor, offset, origin);
  return os_raw_seek_large(e->descriptor, offset, origin);
}

KELMO_API long os_size(int descriptor) {
  LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (auto size = kelmo::remote_for_object(e->marks & kelmo::kEntryRemote, &FileOps::size))
    return size(e->descriptor);
  return static_cast<long>(os_raw_size(e->descriptor));
}

KELMO_API int os_dup(int os_descriptor) {
  if (!Astdlib_start()) {
    errno = 0;
    return -1;
  }
  int index = kelmo::take_entry();
  if (index < 0) return -1;
  int fd = fcntl(os_descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  kelmo::g_files[index] = {fd, -1, nullptr, 0};
  return index;
}

KELMO_API int os_isatty(int os_descriptor) { return os_descriptor < 0 ? 0 : isatty(os_descriptor); }

KELMO_API int os_raw_close(int fd) { return ::close(fd); }

KELMO_API long os_raw_write(int fd, const void *buffer, long length) {
  if (length <= 0) return 0;
  return kelmo::map_write(static_cast<long>(::write(fd, buffer, static_cast<size_t>(length))), length);
}

KELMO_API long os_raw_read(int fd, void *buffer, long length) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<long>(::read(fd, buffer, static_cast<size_t>(length)));
}

KELMO_API long os_raw_seek(int fd, long offset, int origin) { return static_cast<long>(lseek(fd, offset, origin)); }

KELMO_API long long os_raw_seek_large(int fd, long long offset, int origin) {
  return static_cast<long long>(lseek(fd, static_cast<off_t>(offset), origin));
}

KELMO_API long long os_raw_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

}  // extern "C"
