// The scalar writers, readers and size functions of the wire records.
// Numbers are moved with one 4- or 8-byte copy; flag 1 reverses them.
#include <string.h>

#include "vxsql/sqlwire.h"

namespace {

// Turns single C values into wire items and back. Integers and floats of up to four bytes go
// through store32 and load32 as one 4-byte word, while strings, binaries and LVB values go through
// put_item as a length word, the bytes and a pad. Writers and plain readers return the size of the
// item, so a caller can add the result to its position. The cursor readers built on read_string
// instead move the position themselves and return 0. Writers do not check the room in the output
// buffer, so the caller must size it first, for which the dsn_get_size functions serve.
uint32_t load32(const char *in, char flag) {
  uint32_t v;
  memcpy(&v, in, 4);
  return flag == 1 ? __builtin_bswap32(v) : v;
}

int store32(char *out, uint32_t v, char flag) {
  if (flag == 1) v = __builtin_bswap32(v);
  memcpy(out, &v, 4);
  return 4;
}

// A length whose item size an int cannot hold (4 + n rounded up would wrap
// to a small or negative count) is a malformed item.
bool too_long(uint32_t n) { return n > static_cast<uint32_t>(INT32_MAX) - 8; }

// 4 + n rounded up to a multiple of 4.
int item_size(uint32_t n) { return static_cast<int>(4 + ((static_cast<uint64_t>(n) + 3) & ~uint64_t{3})); }

// Null data becomes an empty item whatever n says. For n = 5 the bytes go to offsets 4 to 8 and
// the result is 12, with offsets 9 to 11 left as they were.
int put_item(char *out, const void *data, uint32_t n, char flag) {
  if (!data) n = 0;
  store32(out, n, flag);
  if (n) memcpy(out + 4, data, n);  // the padding stays unwritten
  return item_size(n);
}

// The cursor, the remaining count and dest change only on success, so a refused item can be
// reported or read again from the same place. A null remaining drops the body check, and a maxlen
// of 0 or less drops the maximum.
int read_string(const char **cursor, char *dest, int *remaining, int maxlen, char flag) {
  if (!cursor || !*cursor) return DSN_ERR_PACKET_SIZE;
  // Every bound is checked before a byte is stored.
  if (remaining && *remaining < 4) return DSN_ERR_PACKET_SIZE;
  const uint32_t n = load32(*cursor, flag);
  const int size = item_size(n);
  // The cast in item_size may have wrapped for a length this large, so this test has to come
  // before size is compared or added to the cursor.
  if (n > INT32_MAX - 8) return DSN_ERR_PACKET_SIZE;
  if (remaining && *remaining < size) return DSN_ERR_PACKET_SIZE;
  if (maxlen > 0 && n > static_cast<uint32_t>(maxlen)) return DSN_ERR_PACKET_SIZE;
  if (!dest) return DSN_ERR_PACKET_SIZE;
  memcpy(dest, *cursor + 4, n);
  // The wire carries no terminator, so dest needs one byte more than the text: a maxlen of 65
  // calls for 66 bytes.
  dest[n] = '\0';
  *cursor += size;
  if (remaining) *remaining -= size;
  return 0;
}

}  // namespace

extern "C" {

int dsn_msh_long(dnw_hdl_t *, char *out, const int32_t *v, char flag) { return store32(out, static_cast<uint32_t>(*v), flag); }
int dsn_umsh_long(dnw_hdl_t *, const char *in, int32_t *v, char flag) {
  *v = static_cast<int32_t>(load32(in, flag));
  return 4;
}
int dsn_get_size_long(void) { return 4; }

int dsn_msh_ulong(dnw_hdl_t *, char *out, const uint32_t *v, char flag) { return store32(out, *v, flag); }
int dsn_umsh_ulong(dnw_hdl_t *, const char *in, uint32_t *v, char flag) {
  *v = load32(in, flag);
  return 4;
}
int dsn_get_size_ulong(void) { return 4; }

// The value is sign-extended to 32 bits first, so -2 travels as FFFFFFFE and not as 000000FE.
int dsn_msh_char(dnw_hdl_t *, char *out, const signed char *v, char flag) {
  return store32(out, static_cast<uint32_t>(static_cast<int32_t>(*v)), flag);
}
// Only the low byte of the word counts; the upper three are ignored, so a word of 0x101 reads as 1
// and is not refused.
int dsn_umsh_char(dnw_hdl_t *, const char *in, signed char *v, char flag) {
  *v = static_cast<signed char>(load32(in, flag) & 0xFF);
  return 4;
}
int dsn_get_size_char(void) { return 4; }

int dsn_msh_uchar(dnw_hdl_t *, char *out, const unsigned char *v, char flag) { return store32(out, *v, flag); }
int dsn_umsh_uchar(dnw_hdl_t *, const char *in, unsigned char *v, char flag) {
  *v = static_cast<unsigned char>(load32(in, flag) & 0xFF);
  return 4;
}

int dsn_msh_short(dnw_hdl_t *, char *out, const int16_t *v, char flag) {
  return store32(out, static_cast<uint32_t>(static_cast<int32_t>(*v)), flag);
}
int dsn_umsh_short(dnw_hdl_t *, const char *in, int16_t *v, char flag) {
  *v = static_cast<int16_t>(load32(in, flag) & 0xFFFF);
  return 4;
}
int dsn_get_size_short(void) { return 4; }

int dsn_msh_ushort(dnw_hdl_t *, char *out, const uint16_t *v, char flag) { return store32(out, *v, flag); }
int dsn_umsh_ushort(dnw_hdl_t *, const char *in, uint16_t *v, char flag) {
  *v = static_cast<uint16_t>(load32(in, flag) & 0xFFFF);
  return 4;
}
int dsn_get_size_ushort(void) { return 4; }

int dsn_msh_float(dnw_hdl_t *, char *out, const float *v, char flag) {
  uint32_t bits;
  // The bit pattern is copied, not converted, so the swap works on the raw bytes and the value
  // survives exactly.
  memcpy(&bits, v, 4);
  return store32(out, bits, flag);
}
int dsn_umsh_float(dnw_hdl_t *, const char *in, float *v, char flag) {
  const uint32_t bits = load32(in, flag);
  memcpy(v, &bits, 4);
  return 4;
}
int dsn_get_size_float(void) { return 4; }

int dsn_msh_double(dnw_hdl_t *, char *out, const double *v, char flag) {
  uint64_t bits;
  memcpy(&bits, v, 8);
  // The eight bytes are reversed as one unit, not as two 4-byte words.
  if (flag == 1) bits = __builtin_bswap64(bits);
  memcpy(out, &bits, 8);
  return 8;
}
int dsn_umsh_double(dnw_hdl_t *, const char *in, double *v, char flag) {
  uint64_t bits;
  memcpy(&bits, in, 8);
  if (flag == 1) bits = __builtin_bswap64(bits);
  memcpy(v, &bits, 8);
  return 8;
}
int dsn_get_size_double(void) { return 8; }
int dsn_get_size_short2(void) { return 2; }

int dsn_msh_binary(dnw_hdl_t *, char *out, const void *data, const uint32_t *length, char flag) {
  return put_item(out, data, length ? *length : 0, flag);
}

// A long value is cut to DSN_MAX_BINARY bytes, but the result still covers the whole item, so the
// caller lands on the next one. A null dest skips the copy and a null length skips the count.
int dsn_umsh_binary(dnw_hdl_t *, const char *in, void *dest, uint32_t *length, char flag) {
  const uint32_t n = load32(in, flag);
  if (too_long(n)) return DSN_ERR_PACKET_SIZE;
  const uint32_t copy = n > DSN_MAX_BINARY ? DSN_MAX_BINARY : n;
  if (dest && copy) memcpy(dest, in + 4, copy);
  if (length) *length = copy;
  return item_size(n);
}

int dsn_msh_charptr(dnw_hdl_t *, char *out, const char *text, char flag) {
  return put_item(out, text, text ? static_cast<uint32_t>(strlen(text)) : 0, flag);
}
int dsn_msh_csmchar(dnw_hdl_t *h, char *out, const char *text, char flag) { return dsn_msh_charptr(h, out, text, flag); }
// The bytes are taken by count without looking for a terminator; a negative length counts as 0.
int dsn_msh_charptr_with_len(dnw_hdl_t *, char *out, const char *text, char flag, int length) {
  return put_item(out, text, length > 0 ? static_cast<uint32_t>(length) : 0, flag);
}
int dsn_get_size_charptr(const char *text) { return text ? item_size(static_cast<uint32_t>(strlen(text))) : 4; }
int dsn_get_size_csmcharptr(const char *text) { return dsn_get_size_charptr(text); }
// Gives the same size as dsn_msh_charptr_with_len writes, including 4 for null text or a length
// that is not positive.
int dsn_get_size_charptr_with_len(const char *text, int length) {
  return text && length > 0 ? item_size(static_cast<uint32_t>(length)) : 4;
}

int dsn_umsh_charptr(dnw_hdl_t *, const char **cursor, char *dest, int *remaining, int maxlen, char flag) {
  return read_string(cursor, dest, remaining, maxlen, flag);
}
int dsn_umsh_csmchar(dnw_hdl_t *, const char **cursor, char *dest, int *remaining, int maxlen, char flag) {
  return read_string(cursor, dest, remaining, maxlen, flag);
}

int dsn_msh_LVB(dnw_hdl_t *, char *out, const void *data, uint32_t length, char flag) {
  return put_item(out, data, data ? length : 0, flag);
}

// With a null in nothing is read, and the result is the size an item of the given length would
// have.
int dsn_umsh_LVB(dnw_hdl_t *, const char *in, void *dest, uint32_t length, char flag) {
  if (!in) return too_long(length) ? DSN_ERR_PACKET_SIZE : item_size(length);
  const uint32_t n = load32(in, flag);
  if (too_long(n)) return DSN_ERR_PACKET_SIZE;
  // `length` is what the destination takes: a longer value is refused
  // before a byte is copied.
  if (n > length) return DSN_ERR_PACKET_SIZE;
  if (dest && n) memcpy(dest, in + 4, n);
  return item_size(n);
}
int dsn_get_size_LVB(uint32_t length) { return item_size(length); }

}  // extern "C"
