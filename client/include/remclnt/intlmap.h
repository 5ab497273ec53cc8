/* libremclnt: the international character map. A map is one 512-byte
 * block (malloc): bytes 0 to 255 translate client codes to server codes,
 * 256 to 511 server codes back to client codes. Its owner frees it. */
#ifndef REMCLNT_INTLMAP_H
#define REMCLNT_INTLMAP_H

#include "remclnt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INTL_MAP_SIZE 512
#define INTL_MAP_TO_SERVER 0
#define INTL_MAP_TO_CLIENT 256

/* The map of host (the <HOST>_MAP_FILE setting, else DEFAULT_MAP_FILE),
 * or null when there is none, when its name equals skip_name, or when it
 * cannot be read (f_errno 19 with int errno 109 "Can not open character
 * map file" or 108 "Corrupt character map file"; 14 without memory). */
REMCLNT_API unsigned char *ParseIntlCharFile(const char *host, const char *skip_name);
/* destination[i] = table[source[i]] for length bytes (the buffers may be
 * the same); returns length. */
REMCLNT_API int map_intl_char(unsigned char *destination, const unsigned char *source, int length,
                              const unsigned char *table);
/* Translates a record through table, leaving the bytes of the dictionary's
 * numeric and binary fields as they are (dictionary: the runtime's parsed
 * XFD record). */
REMCLNT_API int map_intl_rec(unsigned char *destination, const unsigned char *source, int length,
                             void *dictionary, const unsigned char *table);

#ifdef __cplusplus
}
#endif
#endif
