/* The file-operations record: the slots through which the library's file
 * operations reach a remote-access client for remote names and objects.
 *
 * The record is process-wide and never copied; the client fills and empties
 * it in place (GetFileOpsPtr). Slot error policy: a slot's result, failure
 * included, is the local operation's result unchanged, with errno as the
 * client set it; the library adds nothing. An empty slot (null) means the
 * operation is local. */
#ifndef KELMO_FILEOPS_H
#define KELMO_FILEOPS_H

#include <stdarg.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

#define FILEOPS_REMOTE_INSTALLED 0x1 /* flags bit 0 */
#define FILEOPS_SLOT_COUNT 34
#define FILEOPS_RESERVED_SLOT 22

/* The display-host prefix of file names, compared without regard to case. */
#define DISPLAY_HOST_PREFIX "@[DISPLAY]:"
#define DISPLAY_HOST_PREFIX_LENGTH 11

typedef struct FileOps {
  int use_count;      /* registrations of the client still in force */
  unsigned int flags; /* FILEOPS_REMOTE_INSTALLED */
  /* 0 */ int (*is_remote)(const char *name); /* only the low byte counts */
  /* 1 */ int (*open)(const char *name, int flags); /* remote descriptor, <0 failure */
  /* 2 */ long (*read)(int rd, void *buffer, long length);
  /* 3 */ long (*write)(int rd, const void *buffer, long length);
  /* 4 */ long (*size)(int rd);
  /* 5 */ long (*seek)(int rd, long offset, int origin);
  /* 6 */ long long (*seek_large)(int rd, long long offset, int origin);
  /* 7 */ int (*lock)(int rd, long offset, long length, int mode); /* 0, -1 or 1234 */
  /* 8 */ int (*close)(int rd);
  /* 9 */ void *(*fopen)(const char *name, const char *mode, int remote_allowed);
  /* 10 */ int (*fclose)(void *rs);
  /* 11 */ long (*fwrite)(const void *buffer, long size, long count, void *rs); /* bytes */
  /* 12 */ long (*fread)(void *buffer, long size, long count, void *rs); /* items */
  /* 13 */ int (*fseek)(void *rs, long offset, int origin);
  /* 14 */ long (*ftell)(void *rs);
  /* 15 */ int (*fflush)(void *rs);
  /* 16 */ void *(*fdopen)(int rd, const char *mode);
  /* 17 */ char *(*fgets)(char *buffer, int size, void *rs);
  /* 18 */ int (*ftruncate)(void *rs, long length);
  /* 19 */ int (*fcontrol)(void *rs, int option, int *value);
  /* 20 */ int (*fprintf)(void *rs, const char *format, va_list args);
  /* 21 */ void *(*freopen)(const char *name, const char *mode, void *current);
  /* 22 */ void *reserved; /* never filled, never called, kept by the reset */
  /* 23 */ int (*isatty)(int descriptor);
  /* 24 */ int (*unlink)(const char *name);
  /* 25 */ int (*fileinfo)(const char *name, unsigned char *record16);
  /* 26 */ void *(*opendir)(const char *pattern, const char *directory);
  /* 27 */ void (*readdir)(void *dv, char *name, int size, unsigned char *info36);
  /* 28 */ void (*closedir)(void *dv);
  /* 29 */ void (*error_output_redirected)(void);
  /* 30 */ void (*configuration_loaded)(void);
  /* 31 */ int (*remove_or_makedir)(int remove, const char *directory);
  /* 32 */ int (*ping)(const char *host, int port, unsigned char *result8, void *a, void *b);
  /* 33 */ const char *(*localize)(const char *name);
} FileOps;

/* The address of the record (owned by the library). */
KELMO_API FileOps *GetFileOpsPtr(void);
/* Flags bit 0: 0 or 1. */
KELMO_API int IsZaknetEnabled(void);
/* 1 when remote operations are installed and slot 0 says the name is remote. */
KELMO_API int IsRemoteFilename(const char *name);
/* Slot 33's result when installed, else the name itself. */
KELMO_API const char *LocalizeFilename(const char *name);
/* 1 when a program path (a code-prefix element joined with the called name)
 * names a program that runs on another machine: while the remote functions
 * are installed, a "*host:path" name (host not empty) or a "zakrccp://"
 * name, as the remote-access client's program calls take them. A kind-1
 * name ("@host:path") is a remote file: its object is fetched and run
 * locally. */
KELMO_API int IsRemoteObjectCall(const char *path);
KELMO_API int IsDisplayHostFilename(const char *name);
/* The text behind the 11-character display-host prefix. */
KELMO_API const char *SkipDisplayHostPrefix(const char *name);
/* Closes every remote descriptor and stream, clears flags bit 0 and the use
 * count and empties every slot but the reserved one. */
KELMO_API void ResetRemoteFunctions(void);

KELMO_END_DECLS

#endif
