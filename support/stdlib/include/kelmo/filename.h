/* File names: joining a directory and a name, the file-name part of a path,
 * extensions, name templates, unique temporary files, and MPE-style names.
 * All names are zero-terminated byte strings in the caller's buffers; every
 * routine that makes a name longer takes the size of its buffer and never
 * writes past it. */
#ifndef KELMO_FILENAME_H
#define KELMO_FILENAME_H

#include <stddef.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Appends name to path in place and returns where the name was copied: an
 * empty path gets the name alone; a path ending in "/" followed by a name
 * starting with "/" loses its own "/"; a path ending in ":" or a name
 * starting with "/" gets no separator; otherwise one "/" is inserted.
 * Takes no size: the caller guarantees strlen(path) + strlen(name) + 2
 * bytes; where that is not known use AconcatPath. */
KELMO_API char *concat_path(char *path, const char *name);
/* concat_path when strlen(path) + strlen(name) + 3 <= size and returns 1;
 * otherwise makes path empty and returns 0. */
KELMO_API int AconcatPath(char *path, const char *name, size_t size);

/* The file-name part: the byte after the last "/" (a lead and trail byte of
 * the current double-byte set count as one character), or path; null for
 * null. ADOSbasename also takes "\\" and ":" as separators. */
KELMO_API char *Abasename(const char *path);
KELMO_API char *ADOSbasename(const char *path);

/* Appends "." and suffix (one dot even when suffix starts with ".") unless
 * the suffix is empty or the base name already has a "."; returns 1 when it
 * appended. A result that would not fit in size bytes is not appended (0). */
KELMO_API int apply_suffix(char *name, const char *suffix, size_t size);

/* Writes into output (size bytes) the name with its extension replaced by
 * extension, or "name.extension" when it has none; when the old extension
 * equals the new one without regard to case the last character is dropped,
 * so the output never names the input. Cut to size - 1 bytes when longer.
 * Output may be name itself. Returns output. */
KELMO_API char *Areplace_filename_extension(char *output, const char *name,
                                            const char *extension, size_t size);

/* Expands the template into output (size bytes, cut to size - 1): %d date,
 * %t time, %p process id, %h host name, %u user name; a leading "+" is
 * dropped. Without %p or "+", make_unique numbers the name (LOG.TXT gives
 * LOG.1.TXT, LOG.2.TXT ...: the first that does not exist). Returns 1 when
 * the template began with "+", else 0. */
KELMO_API int AformatFileName(char *output, const char *template_text, int make_unique,
                              size_t size);

/* Creates a new empty file named directory/prefixXXXXXXsuffix (directory
 * null: A_TMPDIR, TMPDIR or "."; suffix null: none) and leaves its name in
 * output; 1 on success, 0 with an empty output otherwise (also when the
 * name would not fit in output_size bytes). directory may be output. */
KELMO_API int Atemp_filename(const char *directory, const char *prefix, const char *suffix,
                             char *output, size_t output_size);

/* 1 when path can be examined and is a regular file (sockets pass too). */
KELMO_API int file_exists(const char *path);

/* Size of the buffer that find_executable writes into. */
#define A_FIND_EXECUTABLE_SIZE 1025

/* Finds a program: a name beginning with "." or "/" or containing "/" is
 * tested as it is; otherwise along PATH (else HPPATH), elements separated by
 * ";", "," or ":", an empty element meaning the current directory. Returns 1
 * with the path found in the buffer, else 0 (the buffer then holds the last
 * candidate). The buffer holds A_FIND_EXECUTABLE_SIZE bytes; candidates
 * longer than that are skipped. */
KELMO_API int find_executable(char *name);

/* Cuts the name at its first ",", then rewrites FILE.GROUP.ACCOUNT (no "/",
 * at least two dots) as /ACCOUNT/GROUP/FILE in place. A result that would
 * not fit in size bytes leaves the (cut) name as it is. */
KELMO_API void Ampe_path(char *name, size_t size);

KELMO_END_DECLS

#endif
