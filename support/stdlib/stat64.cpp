// File status and record locks through 64-bit records. With the large-file
// switch off the values pass through the 32-bit forms (sizes and offsets of
// 32 bits, sign-extended back), as the 32-bit system calls would give them.
#include "kelmo/stat64.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>


namespace {

int fill(const struct stat &st, AStat64 *r) {
  bool large = Astdlib_use_large_file_api != 0;
  if (!large && (st.st_size > INT32_MAX || st.st_ino > UINT32_MAX)) {
    errno = EOVERFLOW;
    return -1;
  }
  r->st_dev = st.st_dev;
  r->st_ino = st.st_ino;
  r->st_mode = st.st_mode;
  r->st_nlink = static_cast<unsigned int>(st.st_nlink);
  r->st_uid = st.st_uid;
  r->st_gid = st.st_gid;
  r->st_rdev = st.st_rdev;
  r->st_size = large ? static_cast<long long>(st.st_size)
                     : static_cast<long long>(static_cast<int32_t>(st.st_size));
  r->st_atime_sec = st.st_atime;
  r->st_mtime_sec = st.st_mtime;
  r->st_ctime_sec = st.st_ctime;
  r->st_spare = 0;
  return 0;
}

}  // namespace

extern "C" {

KELMO_API int Afcntl64(int fd, int command, AFlock64 *lock) {
  int cmd;
  switch (command) {
    case A_F_GETLK64: cmd = F_GETLK; break;
    case A_F_SETLK64: cmd = F_SETLK; break;
    case A_F_SETLKW64: cmd = F_SETLKW; break;
    default: return fcntl(fd, command, lock);
  }
  if (!lock) {
    errno = EFAULT;
    return -1;
  }
  bool large = Astdlib_use_large_file_api != 0;
  struct flock fl{};
  fl.l_type = lock->l_type;
  fl.l_whence = lock->l_whence;
  fl.l_start = large ? lock->l_start : static_cast<int32_t>(lock->l_start);
  fl.l_len = large ? lock->l_len : static_cast<int32_t>(lock->l_len);
  fl.l_pid = lock->l_pid;
  int rc = fcntl(fd, cmd, &fl);
  lock->l_type = fl.l_type;
  lock->l_whence = fl.l_whence;
  lock->l_start = large ? fl.l_start : static_cast<int32_t>(fl.l_start);
  lock->l_len = large ? fl.l_len : static_cast<int32_t>(fl.l_len);
  lock->l_pid = fl.l_pid;
  return rc;
}

KELMO_API int Afstat64(int fd, AStat64 *record) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return fill(st, record);
}

KELMO_API int Astat64(const char *path, AStat64 *record) {
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  return fill(st, record);
}

}  // extern "C"
