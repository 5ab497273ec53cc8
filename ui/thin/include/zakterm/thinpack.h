/* Thin-client messages: the two header forms of protocols 25 and 26 and the
 * packed value forms of their payloads. Every integer on the wire is
 * big-endian; nothing is padded. */
#ifndef ZAKTERM_THINPACK_H
#define ZAKTERM_THINPACK_H

#include <stddef.h>
#include <stdint.h>

#include "zakterm/export.h"
#include "zakterm/uivars.h"

ZAKTERM_BEGIN_DECLS

/* Largest payload a header may declare; a larger (or negative) length means
 * the connection carries something else and is treated as broken. */
#define THIN_MAX_PAYLOAD (16 * 1024 * 1024)
/* Longest sz value: its 16-bit length counts the terminating zero. */
#define THIN_MAX_SZ 65534
/* Longest header of either protocol. */
#define THIN_MAX_HEADER 11

/* One message header. id 0: no response asked; flag 1: this message answers
 * the request with that id. */
typedef struct THIN_REQUEST {
  uint16_t code;
  uint8_t method;
  int16_t id;
  uint8_t flag;
  int32_t length; /* payload bytes that follow the header */
} THIN_REQUEST;

/* Sizes of the compact and the long header of a protocol (26 or 25). */
ZAKTERM_API int Athin_compact_header_size(int protocol);
ZAKTERM_API int Athin_long_header_size(int protocol);

/* Writes the header of req into out (THIN_MAX_HEADER bytes): the compact form
 * when it carries no id, no response flag and fewer than 256 payload bytes,
 * else the long form. Returns the bytes written, or 0 when the header cannot
 * be framed (a code above 127 on protocol 25, a length out of range). */
ZAKTERM_API int Athin_frame_header(unsigned char *out, int protocol, const THIN_REQUEST *req);
/* After the compact header has been read: the further bytes of a long header
 * (6) or 0. */
ZAKTERM_API int Athin_header_rest(int protocol, const unsigned char *compact);
/* Decodes a whole header (compact, plus the rest when long). 1 on success; 0
 * when the declared payload length is negative or above THIN_MAX_PAYLOAD. */
ZAKTERM_API int Athin_parse_header(int protocol, const unsigned char *bytes, THIN_REQUEST *req);

/* The growable packing buffer. pStart up to pCur is the payload so far. */
typedef struct Athinbuf {
  int32_t nSize;
  unsigned char *pStart;
  unsigned char *pCur;
} Athinbuf;

/* 256 bytes; 1, or 0 when memory ran out. Free with Athinbuf_destroy. */
ZAKTERM_API int Athinbuf_create(Athinbuf *buffer);
/* Makes room for n more bytes (growing in 256-byte steps); 1 or 0. */
ZAKTERM_API int Athinbuf_size_check(Athinbuf *buffer, int64_t n);
ZAKTERM_API void Athinbuf_destroy(Athinbuf *buffer);

/* A text value in memory. */
typedef struct THIN_TEXT {
  const char *data;
  int32_t length;
} THIN_TEXT;

/* A parameter of an object call with its optional pointed-to block. */
typedef struct PARAM_INFO {
  void *addr;
  int64_t size;
  int16_t type;
  unsigned char flags1;
  unsigned char flags2;
  int16_t extra;
} PARAM_INFO;

typedef struct PARAM_INFO_EX {
  int16_t v[4];
} PARAM_INFO_EX;

/* The creation parameters of an object the display host makes (an object
 * CREATE, a control of kind 19): the nine creation texts of the option
 * codes 70 to 78, the constructor's parameters, the handle that receives
 * the object's events and the statement's event value. The runtime's
 * record begins with this one and fills it; the object-creation block
 * frees `params` (malloc'd) once it has sent them and clears the two
 * members. */
typedef struct THIN_CREATE_TEXT {
  const unsigned char *text;
  int16_t length;
} THIN_CREATE_TEXT;
typedef struct THIN_CREATE_PARAMS {
  THIN_CREATE_TEXT item[9];
  int32_t made;
  int32_t param_count;
  PARAM_INFO *params;
  uint32_t event_handle;
  uint32_t event_value;
} THIN_CREATE_PARAMS;

/* An object-reference value: the leading members of the runtime's operand
 * record that travel. The layout matches the runtime's OperandRecord. */
struct OperandRecord;

/* Packers on a bare write position: each writes at *pos, which must stay
 * within end, advances *pos and returns 1; 0 when the value does not fit (the
 * position is unchanged). Text is translated outbound on an application
 * host. */
ZAKTERM_API int Athin_pack_int8_t(unsigned char **pos, const unsigned char *end, int8_t v);
ZAKTERM_API int Athin_pack_uint8_t(unsigned char **pos, const unsigned char *end, uint8_t v);
ZAKTERM_API int Athin_pack_int16_t(unsigned char **pos, const unsigned char *end, int16_t v);
ZAKTERM_API int Athin_pack_uint16_t(unsigned char **pos, const unsigned char *end, uint16_t v);
ZAKTERM_API int Athin_pack_int32_t(unsigned char **pos, const unsigned char *end, int32_t v);
ZAKTERM_API int Athin_pack_uint32_t(unsigned char **pos, const unsigned char *end, uint32_t v);
ZAKTERM_API int Athin_compress_int32_t(unsigned char **pos, const unsigned char *end, int32_t v);
ZAKTERM_API int Athin_pack_handle(unsigned char **pos, const unsigned char *end, uint32_t v);
/* data null: length 0 and nothing else. */
ZAKTERM_API int Athin_pack_bytes(unsigned char **pos, const unsigned char *end, const void *data,
                                 int32_t length);
/* s null: length 0. A string longer than THIN_MAX_SZ is refused (0). */
ZAKTERM_API int Athin_pack_sz(unsigned char **pos, const unsigned char *end, const char *s);
/* A missing text or a length outside 0..2147483646 packs the byte 0 and
 * sets text->length to 0. */
ZAKTERM_API int Athin_pack_text_value(unsigned char **pos, const unsigned char *end, THIN_TEXT *text);
ZAKTERM_API int Athin_pack_wind(unsigned char **pos, const unsigned char *end, const WIND *w);
/* p: the length of the block at the address the value holds (0: none). */
ZAKTERM_API int Athin_pack_PARAM_INFO(unsigned char **pos, const unsigned char *end,
                                      const PARAM_INFO *param, int32_t p);
ZAKTERM_API int Athin_pack_PARAM_INFO_EX(unsigned char **pos, const unsigned char *end,
                                         const PARAM_INFO_EX *param);
ZAKTERM_API int Athin_pack_OPTR(unsigned char **pos, const unsigned char *end,
                                const struct OperandRecord *op);

/* The same into a growable buffer: 1, or 0 when memory ran out or the value
 * cannot be packed. */
ZAKTERM_API int Athinbuf_pack_int8_t(Athinbuf *b, int8_t v);
ZAKTERM_API int Athinbuf_pack_uint8_t(Athinbuf *b, uint8_t v);
ZAKTERM_API int Athinbuf_pack_int16_t(Athinbuf *b, int16_t v);
ZAKTERM_API int Athinbuf_pack_uint16_t(Athinbuf *b, uint16_t v);
ZAKTERM_API int Athinbuf_pack_int32_t(Athinbuf *b, int32_t v);
ZAKTERM_API int Athinbuf_pack_uint32_t(Athinbuf *b, uint32_t v);
ZAKTERM_API int Athinbuf_compress_int32_t(Athinbuf *b, int32_t v);
ZAKTERM_API int Athinbuf_pack_handle(Athinbuf *b, uint32_t v);
ZAKTERM_API int Athinbuf_pack_sz(Athinbuf *b, const char *s);
ZAKTERM_API int Athinbuf_pack_text_value(Athinbuf *b, THIN_TEXT *text);
ZAKTERM_API int Athinbuf_pack_PARAM_INFO(Athinbuf *b, const PARAM_INFO *param, int32_t p);
ZAKTERM_API int Athinbuf_pack_PARAM_INFO_EX(Athinbuf *b, const PARAM_INFO_EX *param);
ZAKTERM_API int Athinbuf_pack_OPTR(Athinbuf *b, const struct OperandRecord *op);

/* Readers: each reads at *pos, never past end (the payload's end), advances
 * *pos and returns 1; 0 when the value would pass end or is malformed (the
 * position is unchanged). Pointers returned point into the message. */
ZAKTERM_API int Athin_unpack_int8_t(const unsigned char **pos, const unsigned char *end, int8_t *v);
ZAKTERM_API int Athin_unpack_uint8_t(const unsigned char **pos, const unsigned char *end, uint8_t *v);
ZAKTERM_API int Athin_unpack_int16_t(const unsigned char **pos, const unsigned char *end, int16_t *v);
ZAKTERM_API int Athin_unpack_uint16_t(const unsigned char **pos, const unsigned char *end, uint16_t *v);
ZAKTERM_API int Athin_unpack_int32_t(const unsigned char **pos, const unsigned char *end, int32_t *v);
ZAKTERM_API int Athin_unpack_uint32_t(const unsigned char **pos, const unsigned char *end, uint32_t *v);
ZAKTERM_API int Athin_uncompress_int32_t(const unsigned char **pos, const unsigned char *end, int32_t *v);
ZAKTERM_API int Athin_unpack_handle(const unsigned char **pos, const unsigned char *end, uint32_t *v);
ZAKTERM_API int Athin_unpack_num_bytes(const unsigned char **pos, const unsigned char *end, int32_t *n);
/* n bytes inside the message. */
ZAKTERM_API int Athin_unpack_bytes(const unsigned char **pos, const unsigned char *end, int32_t n,
                                   const unsigned char **data);
/* Length then data; *data is null when the length is 0 or less. */
ZAKTERM_API int Athin_unpack_n_bytes(const unsigned char **pos, const unsigned char *end, int32_t *n,
                                     const unsigned char **data);
/* *s is null for length 0; a string whose last byte is not 0 is refused. The
 * string is translated inbound in place on an application host, so the
 * message must be writable. */
ZAKTERM_API int Athin_unpack_sz(const unsigned char **pos, const unsigned char *end, const char **s);
ZAKTERM_API int Athin_unpack_text_value(const unsigned char **pos, const unsigned char *end,
                                        THIN_TEXT *text);
/* text->data names the caller's buffer and text->length its capacity; it gets
 * min(capacity, length) bytes and that count as its length; the position moves
 * past the whole text. */
ZAKTERM_API int Athin_unpack_text_value_user_buf(const unsigned char **pos, const unsigned char *end,
                                                 THIN_TEXT *text);
ZAKTERM_API int Athin_unpack_wind(const unsigned char **pos, const unsigned char *end, WIND *w);
/* param->addr with param->size bytes is the caller's record: a larger value
 * or pointed-to block fails. Without an address, size bytes are allocated
 * (Afree) as the payload holds them. *p (when p is given) gets the block's
 * length. */
ZAKTERM_API int Athin_unpack_PARAM_INFO(const unsigned char **pos, const unsigned char *end,
                                        PARAM_INFO *param, int32_t *p);
ZAKTERM_API int Athin_unpack_PARAM_INFO_EX(const unsigned char **pos, const unsigned char *end,
                                           PARAM_INFO_EX *param);
/* Clears the operand, reads it and gives it value memory of its own, which
 * stays valid until the next request starts (Athin_set_busy frees it). */
ZAKTERM_API int Athin_unpack_OPTR(const unsigned char **pos, const unsigned char *end,
                                  struct OperandRecord *op);
/* Frees the value memory of the last unpacked object reference. */
ZAKTERM_API void Athin_free_busy_value(void);

/* Copies length bytes through the character map: outbound (to the display
 * host) through its second half, inbound through its first; a plain copy
 * without a map. dst may equal src. */
ZAKTERM_API void Athin_translate(char *dst, const char *src, int64_t length, int outbound);
/* Installs a 512-byte character map (the library keeps the pointer, null
 * removes it) and whether this process translates at all. */
ZAKTERM_API void Athin_set_character_map(const unsigned char *map, int translating);

ZAKTERM_END_DECLS

#endif
