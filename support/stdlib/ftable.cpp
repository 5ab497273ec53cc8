// The runtime's file table (see kelmo/ftable.h).
#include "kelmo/ftable.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps small table indexes to POSIX descriptors: f_open claims a free Afiles entry and returns its
// index, f_okay turns that index into the descriptor for the local_os_ calls, and f_close frees
// the entry. An fd of -1 marks an entry free, so the constructor here must stamp the table before
// the first open.
struct TableInit {
  TableInit() {
    for (AFileEntry &e : Afiles) e = AFileEntry{-1, 0, 0};
  }
};

bool valid(int index) { return index >= 0 && index < A_FILE_TABLE_SIZE && Afiles[index].fd >= 0; }

}  // namespace

KELMO_API AFileEntry Afiles[A_FILE_TABLE_SIZE];
// Zero-filled entries would hold fd 0, which valid() counts as open, so without this object f_open
// would find no free slot.
static TableInit g_table_init;

KELMO_API int f_open(const char *name, int mode) {
  if (!name || !*name) {
    errno = ENOENT;
    return -1;
  }
  // Picking the slot before opening means a full table returns -2 without creating or emptying the
  // named file.
  int slot = -1;
  for (int i = 0; i < A_FILE_TABLE_SIZE; ++i)
    if (Afiles[i].fd < 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    errno = EMFILE;
    return -2;
  }
  int flags = (mode & 3) ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  Afiles[slot] = AFileEntry{fd, mode, 0};
  return slot;
}

KELMO_API int f_okay(int index, int) {
  if (!valid(index)) return -1;
  Afiles[index].in_use = 1;
  return Afiles[index].fd;
}

KELMO_API int f_release(int index) {
  if (!valid(index)) return -1;
  Afiles[index].in_use = 0;
  return 0;
}

KELMO_API int f_close(int index) {
  if (!valid(index)) return -1;
  int rc = ::close(Afiles[index].fd);
  Afiles[index] = AFileEntry{-1, 0, 0};
  return rc == 0 ? 0 : -1;
}

KELMO_API long local_os_read(int fd, void *buffer, long size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  long got = 0;
  char *p = static_cast<char *>(buffer);
  while (got < size) {
    ssize_t n = ::read(fd, p + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

KELMO_API long long local_os_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

KELMO_API long local_os_write(int fd, const void *buffer, long size) {
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  long done = 0;
  const char *p = static_cast<const char *>(buffer);
  while (done < size) {
    ssize_t n = ::write(fd, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    // A zero count is treated as failure too, since retrying it could loop forever.
    if (n <= 0) return -1;
    done += n;
  }
  return done;
}
