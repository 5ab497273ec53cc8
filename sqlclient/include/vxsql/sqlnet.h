/* The SQL protocol's framing seen from outside the library: the message
 * header's layout and constants, the interface names and the logon tag
 * that client and server share. Valid C. */
#ifndef VXSQL_SQLNET_H
#define VXSQL_SQLNET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control block (4) + transport header (4) + message header (60). */
#define DSN_HDRSZ 68
/* Offsets of the message header's fields within a whole message. */
#define DSN_OFF_TOTLEN 8
#define DSN_OFF_NETVER 12
#define DSN_OFF_REQID 16
#define DSN_OFF_IFNAME 20 /* 4-byte length, then up to 32 bytes */
#define DSN_OFF_IFVER 56
#define DSN_OFF_FUNC 60
#define DSN_OFF_STATUS 64
#define DSN_IFNAME_MAX 32
/* The network version of this library; its low 24 bits are the protocol
 * level (1401). */
#define DSN_NETVER 134219129
#define DSN_PKT_BUFF_SIZE 50000
/* A reply longer than this is refused before anything is allocated. */
#define DSN_MAX_REPLY (64 * 1024 * 1024)
/* The default port of the SQL server ("sqlnw"). */
#define DSN_DEFAULT_PORT 6597

/* The logon tag: 8 bytes sent as stored after the SHA-512 proof and
 * inside the key-exchange logon block. The server checks it. */
#define VXSQL_LOGON_TAG "VXSQLLGN"
#define VXSQL_LOGON_TAG_LEN 8

/* Challenge flags (second byte of a 68-byte logon challenge). */
#define VXSQL_LOGON_SHA512 0x08
#define VXSQL_LOGON_MD5 0x10
#define VXSQL_LOGON_DH 0x20
#define VXSQL_LOGON_ATTACH_DATA 0x80

#ifdef __cplusplus
}
#endif
#endif
