/* Layer descriptors: small integers standing for operating-system or remote
 * descriptors, with the table of distinct open files that byte-range locks
 * are tracked by; the file utilities that work on names.
 *
 * Results follow the C library (-1, 0 or null with errno); a descriptor
 * write returns the full length, 0 for a short write or a full disk, -1 for
 * other errors. */
#ifndef KELMO_LDESC_H
#define KELMO_LDESC_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* os_open flags: the low two bits choose the access. */
#define OS_OPEN_READ 0
#define OS_OPEN_RDWR_CREATE 1
#define OS_OPEN_RDWR 2
#define OS_OPEN_RDWR_CREATE_END 3
#define OS_OPEN_LOCAL_ONLY 8 /* never hand the name to the remote client */
#define OS_OPEN_TRUNCATE 64
#define OS_OPEN_APPEND 0x2000
#define OS_OPEN_LARGE 0x80000

/* os_lock modes. */
#define OS_LOCK_UNLOCK 0
#define OS_LOCK_WAIT 1
#define OS_LOCK_TEST 2
#define OS_LOCK_UNLESS_HELD 3
#define OS_LOCK_HELD 1234 /* mode 3: the process holds the range already */

/* Size of the os_fileinfo record. */
#define OS_FILEINFO_SIZE 16

/* os_copy flags. */
#define OS_COPY_PROGRESS 1
#define OS_COPY_TEXT 2

/* When set, the next os_open opens os_next_open_name instead (once). */
KELMO_API extern int os_next_open_pending;
KELMO_API extern char os_next_open_name[257];

/* A layer descriptor (close with os_close), or -1. */
KELMO_API int os_open(const char *name, int flags);
KELMO_API int os_close(int descriptor);
KELMO_API long os_read(int descriptor, void *buffer, long length);
KELMO_API long os_write(int descriptor, const void *buffer, long length);
KELMO_API long os_seek(int descriptor, long offset, int origin);
KELMO_API long long os_seek_large(int descriptor, long long offset, int origin);
KELMO_API long os_size(int descriptor);
/* Write lock on [offset, offset + length): 0, -1 with errno, or 1234. */
KELMO_API int os_lock(int descriptor, long offset, long length, int mode);
/* os_lock with 64-bit offsets where long is 32-bit (the indexed-file
 * library locks bytes past 4 GiB); a remote descriptor refuses a range past
 * a long with EOVERFLOW. */
KELMO_API int os_lock_large(int descriptor, long long offset, long long length, int mode);
/* Write lock on [offset, offset + length) of a local descriptor without
 * waiting, for servers that must never stop on one client's lock: 0 when
 * granted, OS_LOCK_HELD when another process holds a conflicting lock, -1
 * with errno otherwise (EBADF for a remote descriptor). The mode-3 table is
 * not involved. */
KELMO_API int os_try_lock(int descriptor, long offset, long length);
/* Locks that belong to the descriptor's open file rather than to the
 * process, for a server holding locks for several clients on one file: a
 * close of another descriptor of the file leaves them, and two descriptors
 * of one process conflict. Mode OS_LOCK_UNLESS_HELD takes [offset,
 * offset + length) without waiting (0, OS_LOCK_HELD when another open file
 * or process holds a conflicting lock, -1 with errno); OS_LOCK_UNLOCK
 * releases it; OS_LOCK_TEST answers 0, or -1 with EACCES when a lock of
 * anyone else covers a byte. Local descriptors only (EBADF otherwise). */
KELMO_API int os_owned_lock(int descriptor, long offset, long length, int mode);
/* A new layer descriptor on dup(os_descriptor), or -1. */
KELMO_API int os_dup(int os_descriptor);
KELMO_API int os_isatty(int os_descriptor);

KELMO_API int os_unlink(const char *name);
/* Links new to the file and removes old; -1 when the link failed. */
KELMO_API int os_rename(const char *old_name, const char *new_name);
/* 1 with the 16-byte big-endian record filled (size 8 bytes, date YYYYMMDD,
 * time HHMMSS00), 0 when the name is not a regular file. */
KELMO_API int os_fileinfo(const char *name, unsigned char *record);
/* 1 on success, 0 on failure (file error word 21, no partial copy left). */
KELMO_API int os_copy(const char *source, const char *destination, int flags);
/* Closes every layer stream and descriptor and frees the tables. */
KELMO_API void os_shutdown(void);
KELMO_API int os_prefetch_obj_open(const char *name, int flags);
KELMO_API int os_prefetch_obj_invalidate(const char *name);

/* Raw routines on operating-system descriptors. Writes and reads are at the
 * descriptor's position; the write result maps as for os_write. */
KELMO_API int os_raw_close(int fd);
KELMO_API long os_raw_write(int fd, const void *buffer, long length);
KELMO_API long os_raw_read(int fd, void *buffer, long length);
KELMO_API long os_raw_seek(int fd, long offset, int origin);
KELMO_API long long os_raw_seek_large(int fd, long long offset, int origin);
KELMO_API long long os_raw_size(int fd);
/* Modes 0 unlock, 1 lock (waiting), 2 test (-1 with EACCES when another
 * process holds a conflicting lock). */
KELMO_API int os_raw_lock(int fd, long offset, long length, int mode);
KELMO_API int os_raw_lock_large(int fd, long long offset, long length, int mode);

KELMO_END_DECLS

#endif
