/* Resource members of object libraries and the recognition of a file's kind
 * from its first bytes. */
#ifndef KELMO_RESOURCE_H
#define KELMO_RESOURCE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* File kinds of GetStdFileType. */
#define A_FILETYPE_COBOL 1 /* COBOL object or library */
#define A_FILETYPE_BMP   2
#define A_FILETYPE_TEXT  3
#define A_FILETYPE_DATA  4
#define A_FILETYPE_JPEG  5
#define A_FILETYPE_WAVE  6
#define A_FILETYPE_XCD   7

typedef struct ResourceInfo {
  char *name;         /* base name, zero-terminated; the caller frees it with Afree */
  unsigned int size;  /* data bytes */
  unsigned int mtime; /* seconds since 1970-01-01 00:00 UTC; 0 when unknown */
  unsigned int type;  /* a file kind above, or the builder's own type */
} ResourceInfo;

/* stream is a layer stream (kelmo/lstream.h) open for reading.
 * Kind 1 to 7 of the file open for reading on stream (its position moves);
 * name is used for the file's status. */
KELMO_API int GetStdFileType(void *stream, const char *name);

/* Describes the file on stream as a resource member: 1, or 0 when the name
 * is refused (more than 254 characters, reported) or cannot be copied. A
 * type of 0 asks GetStdFileType. The stream is left at its end or wherever
 * the kind test left it. */
KELMO_API int AGetResourceInfo(ResourceInfo *info, void *stream, const char *name,
                               unsigned int type);

/* Writes the 19-byte member header and the name with its terminator in one
 * write: 1 when all of it was written, 0 otherwise or for a name of more
 * than 254 characters. */
KELMO_API int WriteResourceHeader(void *stream, const ResourceInfo *info);

KELMO_END_DECLS

#endif
