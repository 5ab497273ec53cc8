/* Directory listing with wildcard patterns and entry details, making and
 * removing directories, and the current directory. */
#ifndef KELMO_DIRLIST_H
#define KELMO_DIRLIST_H

#include <stddef.h>

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* A local date and time of a directory entry; numbers in host byte order. */
typedef struct ADirEntryTime {
  unsigned short year;
  unsigned char month; /* 1..12 */
  unsigned char day;
  unsigned char hour;
  unsigned char minute;
  unsigned char second;
  unsigned char zero;
} ADirEntryTime;

/* The 36-byte entry record of Areaddir. */
typedef struct DirEntryInfo {
  char type;                /* F file, B block, C character, D directory, P FIFO, S socket, U other */
  char zero1;
  ADirEntryTime changed;    /* last status change */
  ADirEntryTime accessed;   /* last access */
  ADirEntryTime modified;   /* last modification */
  unsigned char zero2[2];
  unsigned int size_high;   /* size, high 32 bits */
  unsigned int size_low;    /* size, low 32 bits */
} DirEntryInfo;

/* Opens directory for listing the names that match pattern ("*" any run,
 * "?" any one character, case counting; null means "*"; names beginning
 * with "." are left out when the pattern begins with "*"). Returns a handle
 * (close it with Aclosedir), or 0 with errno set. */
KELMO_API AHandle Aopendir(const char *pattern, const char *directory);
/* The next matching name in name_buffer (cut to buffer_size - 1); an empty
 * name at the end. info (may be null) is filled for the entry, or left zero
 * when the entry cannot be examined. */
KELMO_API void Areaddir(AHandle handle, char *name_buffer, int buffer_size, DirEntryInfo *info);
/* Frees a directory handle; handles of other types are ignored. */
KELMO_API void Aclosedir(AHandle handle);
/* Removes the directory (remove non-zero) or makes it with 0777 less the
 * process mask; 0 or -1 with errno. */
KELMO_API int Aremove_or_makedir(int remove, const char *directory);
/* As getcwd. */
KELMO_API char *AgetCurrentDirectory(char *buffer, size_t size);
/* Removes the directory handle type and any handles still open under it. */
KELMO_API void Aopendir_shutdown(void);

KELMO_END_DECLS

#endif
