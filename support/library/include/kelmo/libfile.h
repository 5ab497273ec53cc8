/* Object-library files: the library file handle with its plain and buffered
 * reading, replaceable open/read/seek/close operations, and the member count
 * of a library. */
#ifndef KELMO_LIBFILE_H
#define KELMO_LIBFILE_H

#include <stddef.h>

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* A handle of the library-file type; 0 is none. */
typedef AHandle H_LIBFILE;

/* Replacement operations (installed once for the whole process): open gives
 * a descriptor or -1; read the bytes read or -1; seek the new position or -1. */
typedef int (*ALibOpenFunc)(const char *name, int flags, int mode);
typedef int (*ALibCloseFunc)(int descriptor);
typedef int (*ALibReadFunc)(int descriptor, void *buffer, unsigned int count);
typedef long (*ALibSeekFunc)(int descriptor, long offset, int whence);

/* Text mode of Alib_fopen: carriage returns are dropped, byte 26 ends the file. */
#define ALIB_TEXT_MODE 3

/* 0 when installed; 1 when a set is already installed (the first one stays). */
KELMO_API int Alib_register(ALibOpenFunc open, ALibCloseFunc close, ALibReadFunc read,
                            ALibSeekFunc seek);

/* Opens name; 0 with errno on failure (ENOMEM when the handle cannot be made,
 * the descriptor then being closed again). The caller closes the handle with
 * Alib_close (or Alib_fclose for Alib_fopen handles). */
KELMO_API H_LIBFILE Alib_open(const char *name, int flags, int mode);
/* The operation's result; -1 with errno EBADF for a handle of another kind. */
KELMO_API int Alib_read(H_LIBFILE handle, void *buffer, unsigned int count);
KELMO_API long Alib_lseek(H_LIBFILE handle, long offset, int whence);
/* Closes the descriptor and releases the handle. */
KELMO_API int Alib_close(H_LIBFILE handle);

/* A buffered handle opened read-only at position 0; mode ALIB_TEXT_MODE reads
 * text. ignored is not used. 0 with errno on failure. Close with Alib_fclose. */
KELMO_API H_LIBFILE Alib_fopen(const char *name, const char *ignored, int mode);
KELMO_API int Alib_fclose(H_LIBFILE handle);
/* The next byte (0-255), or -1: errno 0 at the end of the file. */
KELMO_API int Alib_fgetc(H_LIBFILE handle);
/* Whole items read (item by item; stops at the first end or error). */
KELMO_API size_t Alib_fread(void *buffer, size_t size, size_t count, H_LIBFILE handle);
/* As fgets: buffer, or null at the end before any byte or on an error. */
KELMO_API char *Alib_fgets(char *buffer, int size, H_LIBFILE handle);
/* 0, or -1 with the position unchanged. */
KELMO_API int Alib_fseek(H_LIBFILE handle, long offset, int whence);
/* The logical position, or -1 with errno EBADF. */
KELMO_API long Alib_ftell(H_LIBFILE handle);

/* Member count of the library whose first 256 bytes are header (at least 20
 * bytes readable; 256 for a program member): 1 for a count of 0 and for a
 * file that is neither a program nor a resource. */
KELMO_API int GetLibraryModuleCount(const unsigned char *header);

KELMO_END_DECLS

#endif
