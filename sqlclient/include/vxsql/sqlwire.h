/* Scalar encoding of the SQL client protocol's wire records. Valid C.
 *
 * Every number takes at least four bytes; a variable item is a 32-bit
 * length, its bytes, and padding to a multiple of four that is never
 * written (readers skip it). The last argument of every routine is the
 * conversion flag: 1 reverses the bytes of each number (big-endian on the
 * wire from our little-endian hosts), anything else copies them in host
 * order. The network handle is unused by the scalar routines and may be
 * null. Writers return the bytes written, fixed-size readers the bytes
 * consumed; the caller gives room for the size function's result. */
#ifndef VXSQL_SQLWIRE_H
#define VXSQL_SQLWIRE_H

#include <stdint.h>

#include "vxsql/sqlbase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The network handle of a connection; opaque here. */
typedef struct dnw_hdl_t dnw_hdl_t;

/* Largest binary item dsn_umsh_binary copies. */
#define DSN_MAX_BINARY 65500
/* "Packet Size Mismatch": a record that does not fit its body or its
 * destination. */
#define DSN_ERR_PACKET_SIZE (-30008)

VXSQL_API int dsn_msh_long(dnw_hdl_t *h, char *out, const int32_t *value, char flag);
VXSQL_API int dsn_umsh_long(dnw_hdl_t *h, const char *in, int32_t *value, char flag);
VXSQL_API int dsn_get_size_long(void);
VXSQL_API int dsn_msh_ulong(dnw_hdl_t *h, char *out, const uint32_t *value, char flag);
VXSQL_API int dsn_umsh_ulong(dnw_hdl_t *h, const char *in, uint32_t *value, char flag);
VXSQL_API int dsn_get_size_ulong(void);
VXSQL_API int dsn_msh_char(dnw_hdl_t *h, char *out, const signed char *value, char flag);
VXSQL_API int dsn_umsh_char(dnw_hdl_t *h, const char *in, signed char *value, char flag);
VXSQL_API int dsn_get_size_char(void);
VXSQL_API int dsn_msh_uchar(dnw_hdl_t *h, char *out, const unsigned char *value, char flag);
VXSQL_API int dsn_umsh_uchar(dnw_hdl_t *h, const char *in, unsigned char *value, char flag);
VXSQL_API int dsn_msh_short(dnw_hdl_t *h, char *out, const int16_t *value, char flag);
VXSQL_API int dsn_umsh_short(dnw_hdl_t *h, const char *in, int16_t *value, char flag);
VXSQL_API int dsn_get_size_short(void);
VXSQL_API int dsn_msh_ushort(dnw_hdl_t *h, char *out, const uint16_t *value, char flag);
VXSQL_API int dsn_umsh_ushort(dnw_hdl_t *h, const char *in, uint16_t *value, char flag);
VXSQL_API int dsn_get_size_ushort(void);
VXSQL_API int dsn_msh_float(dnw_hdl_t *h, char *out, const float *value, char flag);
VXSQL_API int dsn_umsh_float(dnw_hdl_t *h, const char *in, float *value, char flag);
VXSQL_API int dsn_get_size_float(void);
VXSQL_API int dsn_msh_double(dnw_hdl_t *h, char *out, const double *value, char flag);
VXSQL_API int dsn_umsh_double(dnw_hdl_t *h, const char *in, double *value, char flag);
VXSQL_API int dsn_get_size_double(void);
/* Raw 16-bit element of the describe and fetch arrays: 2. */
VXSQL_API int dsn_get_size_short2(void);

/* Variable items. A null text or data is written as length 0. */
VXSQL_API int dsn_msh_binary(dnw_hdl_t *h, char *out, const void *data, const uint32_t *length, char flag);
/* Copies at most DSN_MAX_BINARY bytes into `dest` (which holds that many),
 * stores the count copied and returns the item's whole size, so that a
 * longer item is cut and skipped whole. */
VXSQL_API int dsn_umsh_binary(dnw_hdl_t *h, const char *in, void *dest, uint32_t *length, char flag);
VXSQL_API int dsn_msh_charptr(dnw_hdl_t *h, char *out, const char *text, char flag);
VXSQL_API int dsn_msh_csmchar(dnw_hdl_t *h, char *out, const char *text, char flag);
VXSQL_API int dsn_msh_charptr_with_len(dnw_hdl_t *h, char *out, const char *text, char flag, int length);
VXSQL_API int dsn_get_size_charptr(const char *text);
VXSQL_API int dsn_get_size_csmcharptr(const char *text);
VXSQL_API int dsn_get_size_charptr_with_len(const char *text, int length);
/* String readers: copy the n bytes at *cursor and a terminating NUL into
 * `dest` (n + 1 bytes), advance *cursor and decrease *remaining by the
 * item's size; 0, or -30008 with cursor, remaining and destination left
 * as they were when the cursor is null, the item is longer than
 * *remaining, or n exceeds `maxlen` (0: no limit). */
VXSQL_API int dsn_umsh_charptr(dnw_hdl_t *h, const char **cursor, char *dest, int *remaining, int maxlen,
                               char flag);
VXSQL_API int dsn_umsh_csmchar(dnw_hdl_t *h, const char **cursor, char *dest, int *remaining, int maxlen,
                               char flag);
VXSQL_API int dsn_msh_LVB(dnw_hdl_t *h, char *out, const void *data, uint32_t length, char flag);
/* Reads a long value of the announced length into `dest`; with a null
 * input nothing is copied and the size follows from `length`. */
VXSQL_API int dsn_umsh_LVB(dnw_hdl_t *h, const char *in, void *dest, uint32_t length, char flag);
VXSQL_API int dsn_get_size_LVB(uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
