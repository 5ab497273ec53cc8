/* The runtime's file table as the file utilities use it: a small table of
 * plain files opened by name, each entry holding the operating-system
 * descriptor that the local_os_* calls take. One table per process; the
 * calls are not thread-safe (the utilities are single-threaded). */
#ifndef KELMO_FTABLE_H
#define KELMO_FTABLE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

#define A_FILE_TABLE_SIZE 256
/* f_open modes (C library open flags): read, and write a new file. */
#define A_FOPEN_READ 0
#define A_FOPEN_WRITE_NEW 513

/* One entry of the table; fd is -1 while the entry is free. */
typedef struct AFileEntry {
  int fd;
  int mode;   /* the mode given to f_open */
  int in_use; /* 1 between f_okay and f_release */
} AFileEntry;

KELMO_API extern AFileEntry Afiles[A_FILE_TABLE_SIZE];

/* Opens name with mode 0 (read) or 513 (write: created when missing, else
 * emptied; other modes with the write bit set likewise). Returns the entry's
 * index, or -1 with errno set (-2 when the table is full, errno EMFILE).
 * The entry is freed by f_close. */
KELMO_API int f_open(const char *name, int mode);
/* The entry's descriptor, ready for writing; -1 for a free or bad index.
 * The second argument is reserved (0). */
KELMO_API int f_okay(int index, int reserved);
/* Ends the use that f_okay began. 0, or -1 for a bad index. */
KELMO_API int f_release(int index);
/* Closes the entry's descriptor and frees the entry: 0, or -1. */
KELMO_API int f_close(int index);

/* On operating-system descriptors: reads up to size bytes (retrying short
 * reads until the end of the file), returning the bytes read or -1; the
 * file's size in bytes or -1; writes all bytes, returning size or -1. */
KELMO_API long local_os_read(int fd, void *buffer, long size);
KELMO_API long long local_os_size(int fd);
KELMO_API long local_os_write(int fd, const void *buffer, long size);

KELMO_END_DECLS

#endif
