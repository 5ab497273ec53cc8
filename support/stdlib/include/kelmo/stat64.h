/* File status and record locks with 64-bit records, for callers that work
 * whether or not the large-file interface is switched on. */
#ifndef KELMO_STAT64_H
#define KELMO_STAT64_H

#include "kelmo/export.h"
#include "kelmo/statusw.h"

KELMO_BEGIN_DECLS

/* The large-file switch Astdlib_use_large_file_api (kelmo/statusw.h):
 * non-zero makes the 64-bit calls directly; 0 (at load) makes the 32-bit
 * calls and converts their records, so sizes and offsets beyond 32 bits fail
 * as they would there. */

typedef struct AStat64 {
  unsigned long long st_dev;
  unsigned long long st_ino;
  unsigned int st_mode;
  unsigned int st_nlink;
  unsigned int st_uid;
  unsigned int st_gid;
  unsigned long long st_rdev;
  long long st_size;
  long long st_atime_sec;
  long long st_mtime_sec;
  long long st_ctime_sec;
  long long st_spare; /* always 0 */
} AStat64;

typedef struct AFlock64 {
  short l_type;
  short l_whence;
  long long l_start;
  long long l_len;
  int l_pid;
} AFlock64;

/* The 64-bit lock commands. */
#define A_F_GETLK64  12
#define A_F_SETLK64  13
#define A_F_SETLKW64 14

/* As fcntl with a 64-bit lock record for commands 12, 13 and 14 (other
 * commands pass lock unchanged as the argument). */
KELMO_API int Afcntl64(int fd, int command, AFlock64 *lock);
/* As fstat and stat, filling the 64-bit record. */
KELMO_API int Afstat64(int fd, AStat64 *record);
KELMO_API int Astat64(const char *path, AStat64 *record);

KELMO_END_DECLS

#endif
