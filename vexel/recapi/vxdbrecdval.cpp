// Field value readers and writers: one field descriptor's value in its
// own storage type, with the field's callbacks asked first so that
// virtual and computed fields are served by the same calls. Values are
// kept in machine byte order in the record buffer.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

// Gives null when the descriptor has no field behind it, so callers test one pointer for both "no
// field" and "no callback of this kind".
vxdbFldCallbackFunc cb(pVXDBDATA d, int kind) { return d->field ? d->field->callback[kind] : nullptr; }
bool is_virtual(pVXDBDATA d) { return d->field && d->field->virt_info; }

// Goes through memcpy because a value may start at any byte offset of the record buffer; a direct
// cast would demand alignment.
template <typename T>
T load(const unsigned char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void store(unsigned char *p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The common head of the typed readers: an absent value is zero, a get
// callback reads it, a virtual field without one has no value. Returns
// true when the call is answered (with *r).
template <typename T>
bool read_head(pVXDBDATA d, T *out, VXDB_FIELD_METATYPE mt, VXDBRET *r) {
  // This test stands before the callback on purpose: a stored field whose fdata is null reads as
  // zero and its get callback is not asked. A virtual field has no storage of its own, so it goes
  // on to the callback.
  if (!d->fdata && !is_virtual(d)) {
    *out = T{};
    *r = VXDBRET_OK;
    return true;
  }
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_GET)) {
    // The callback gets the room at out in size. Its result code is the answer of the whole call,
    // and the size it may write back is dropped.
    int32_t size = static_cast<int32_t>(sizeof(T));
    *r = f(d, out, &size, mt);
    return true;
  }
  if (is_virtual(d)) {
    *r = VXDBRET_MISSINGVGET;
    return true;
  }
  // Reaching this point means fdata is not null and the field is not virtual, so the typed readers
  // use d->fdata without a test of their own. Only the storage type is left for them to check.
  return false;
}

// The writers' counterpart of read_head, but the callback comes first, even when fdata is null.
// The value is taken by copy, so a callback that alters it does not touch the caller's variable. A
// false result again guarantees a non-null fdata.
template <typename T>
bool write_head(pVXDBDATA d, T value, VXDB_FIELD_METATYPE mt, VXDBRET *r) {
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_SET)) {
    int32_t size = static_cast<int32_t>(sizeof(T));
    *r = f(d, &value, &size, mt);
    return true;
  }
  if (is_virtual(d)) {
    *r = VXDBRET_MISSINGVSET;
    return true;
  }
  if (!d->fdata) {
    *r = VXDBRET_INVTYPE;
    return true;
  }
  return false;
}

// Digit limits of currency fields: entries 0 to 3 are 0, 4 to 18 are 10
// to that power.
const int64_t max_prec[19] = {0,
                              0,
                              0,
                              0,
                              10000LL,
                              100000LL,
                              1000000LL,
                              10000000LL,
                              100000000LL,
                              1000000000LL,
                              10000000000LL,
                              100000000000LL,
                              1000000000000LL,
                              10000000000000LL,
                              100000000000000LL,
                              1000000000000000LL,
                              10000000000000000LL,
                              100000000000000000LL,
                              1000000000000000000LL};

// Stores a variable value of n bytes (the value bytes given in parts: a
// head of hn bytes, then the body) by the in-place, shrink and grow rules.
VXDBRET put_var(pVXDBRECORD rec, pVXDBDATA d, const unsigned char *head, int32_t hn,
                const void *body, int32_t bn, int32_t tail, unsigned char tail_byte) {
  // All three parts count towards the stored size: 5 text bytes and a delimiter make 6, and a
  // 4-byte head with 5 bytes makes 9.
  int32_t n = hn + bn + tail;
  // The measure is the present value's size, not any spare room behind it. With fsize 10, a value
  // of 6 is written in place and leaves need_resize set; a value of 10 leaves the flag alone; a
  // value of 11 goes to a new block.
  if (n <= d->fsize && d->fdata) {
    if (hn) std::memcpy(d->fdata, head, static_cast<size_t>(hn));
    // The body may overlap the bytes it is written over, which memmove allows and memcpy does not.
    if (bn) std::memmove(d->fdata + hn, body, static_cast<size_t>(bn));
    if (tail) d->fdata[hn + bn] = tail_byte;
    if (n < d->fsize) rec->need_resize = 1;
    d->fsize = n;
    return VXDBRET_OK;
  }
  // An empty value for a field with null fdata also comes here. One byte is then allocated, so
  // that fdata becomes non-null and the value is empty rather than absent.
  auto *block = static_cast<unsigned char *>(_vxdb_alloc(n > 0 ? n : 1, 1));
  if (!block) {
    // When memory runs out, a block owned by the field is given up, and fdata and isalloc are
    // cleared together so that nothing points to freed memory. Storage the field does not own is
    // left alone.
    if (d->isalloc) {
      _vxdb_free(d->fdata);
      d->fdata = nullptr;
      d->isalloc = 0;
    }
    return VXDBRET_NOMEMORY;
  }
  if (hn) std::memcpy(block, head, static_cast<size_t>(hn));
  if (bn) std::memcpy(block + hn, body, static_cast<size_t>(bn));
  if (tail) block[hn + bn] = tail_byte;
  // The old block is freed only after the copy, since the body may point into it. A value with
  // isalloc 0 is not the field's to free.
  if (d->isalloc) _vxdb_free(d->fdata);
  d->fdata = block;
  // From here the field owns the block, and the next replacement frees it.
  d->isalloc = 1;
  d->fsize = n;
  rec->need_resize = 1;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VXDBRET _vxdbGetBoolField(pVXDBDATA d, int32_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_bool, &r)) return r;
  *value = d->fdata[0] != 0;
  return VXDBRET_OK;
}

// Storage codes choose the width: 16 is one byte, 33 two, 51 and 67 four. Another code answers
// VXDBRET_INVTYPE and leaves *value as it was.
VXDBRET _vxdbGetSignedField(pVXDBDATA d, int32_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_signed, &r)) return r;
  switch (d->ftype) {
    // The cast to int8_t keeps the sign: the byte 0xFE reads as -2, where the bare unsigned char
    // would give 254.
    case 16: *value = static_cast<int8_t>(d->fdata[0]); break;
    case 33: *value = load<int16_t>(d->fdata); break;
    case 51: case 67: *value = load<int32_t>(d->fdata); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbGetUnsignedField(pVXDBDATA d, uint32_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_unsigned, &r)) return r;
  switch (d->ftype) {
    // No cast is wanted here, as the byte is unsigned already: 0xFE reads as 254.
    case 24: *value = d->fdata[0]; break;
    case 41: *value = load<uint16_t>(d->fdata); break;
    case 59: case 75: case 83: case 258: *value = load<uint32_t>(d->fdata); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbGetFloatField(pVXDBDATA d, double *value) {
  VXDBRET r;
  if (read_head(d, value, t_float, &r)) return r;
  switch (d->ftype) {
    // Widening a float to double is exact, so nothing is lost on reading.
    case 91: *value = load<float>(d->fdata); break;
    case 103: case 124: case 257: *value = load<double>(d->fdata); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbGetBigIntField(pVXDBDATA d, int64_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_bigint, &r)) return r;
  if (d->ftype != 231) return VXDBRET_INVTYPE;
  *value = load<int64_t>(d->fdata);
  return VXDBRET_OK;
}

VXDBRET _vxdbGetUnsignedBigIntField(pVXDBDATA d, uint64_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_ubigint, &r)) return r;
  if (d->ftype != 239) return VXDBRET_INVTYPE;
  *value = load<uint64_t>(d->fdata);
  return VXDBRET_OK;
}

// The integer counts ten-thousandths: an amount of 1.25 is held as 12500.
VXDBRET _vxdbGetCurrencyField(pVXDBDATA d, int64_t *value) {
  VXDBRET r;
  if (read_head(d, value, t_currency, &r)) return r;
  if (d->ftype != 143) return VXDBRET_INVTYPE;
  *value = load<int64_t>(d->fdata);
  return VXDBRET_OK;
}

VXDBRET _vxdbGetNumberField(pVXDBDATA d, pVXNUMBER value) {
  // The steps of read_head are repeated here because the zero of a VXNUMBER is made by
  // vxdbNumberZero, whose result code is passed on.
  if (!d->fdata && !is_virtual(d)) return vxdbNumberZero(value);
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_GET)) {
    int32_t size = static_cast<int32_t>(sizeof(VXNUMBER));
    return f(d, value, &size, t_number);
  }
  if (is_virtual(d)) return VXDBRET_MISSINGVGET;
  if (d->ftype != 105) return VXDBRET_INVTYPE;
  std::memcpy(value, d->fdata, sizeof(VXNUMBER));
  return VXDBRET_OK;
}

VXDBRET _vxdbGetStringField(pVXDBDATA d, char *buffer, int32_t *length) {
  // On entry *length is the buffer's capacity, terminator included. Without a length pointer the
  // capacity is taken to be fsize + 1, so such a caller must supply at least that much.
  int32_t cap = length ? *length : d->fsize + 1;
  if (!d->fdata && !is_virtual(d)) {
    if (buffer && cap > 0) buffer[0] = 0;
    if (length) *length = d->fsize;
    return VXDBRET_OK;
  }
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_GET)) {
    // n goes in as the capacity and comes back as the length the callback reports. The zero is
    // added only when that length leaves room for it.
    int32_t n = cap;
    VXDBRET r = f(d, buffer, &n, t_string);
    if (buffer && n >= 0 && n < cap) buffer[n] = 0;
    if (length) *length = n;
    return r;
  }
  if (is_virtual(d)) return VXDBRET_MISSINGVGET;
  auto copy = [&](const unsigned char *src, int32_t n) {
    // The comparison is strict to keep a byte for the zero. With a capacity of 5, a value of 4
    // bytes fits whole; a value of 5 gives its first 4 bytes, the zero, a length of 4 and
    // VXDBRET_MOREDATA.
    if (n < cap) {
      std::memcpy(buffer, src, static_cast<size_t>(n));
      buffer[n] = 0;
      if (length) *length = n;
      return VXDBRET_OK;
    }
    // With no room even for the terminator nothing is written, and cap - 1 below cannot become
    // negative.
    if (cap < 1) return VXDBRET_MOREDATA;
    std::memcpy(buffer, src, static_cast<size_t>(cap - 1));
    buffer[cap - 1] = 0;
    if (length) *length = cap - 1;
    return VXDBRET_MOREDATA;
  };
  bool withlen = d->field && d->field->binflag == VXDB_BINARY_WITH_LENGTH;
  switch (d->ftype) {
    case 128: case 162:
      if (withlen && d->fsize >= 4) {
        // The 4-byte count in front of the data is believed only when it fits the value. With
        // fsize 20, counts from 0 to 16 are used; a count of 17 or a negative one makes the whole
        // 20 bytes the answer.
        int32_t n = load<int32_t>(d->fdata);
        if (n >= 0 && n <= d->fsize - 4) return copy(d->fdata + 4, n);
      }
      return copy(d->fdata, d->fsize);
    case 146:
      // The last stored byte of this type is the delimiter that _vxdbSetVarStringField appends,
      // and the zero takes its place. A value of 5 characters has fsize 6, needs a capacity of 6
      // and reports a length of 6, so here the length counts the terminator.
      if (cap >= d->fsize) {
        if (d->fsize > 0) std::memcpy(buffer, d->fdata, static_cast<size_t>(d->fsize - 1));
        buffer[d->fsize > 0 ? d->fsize - 1 : 0] = 0;
        if (length) *length = d->fsize;
        return VXDBRET_OK;
      }
      if (cap < 1) return VXDBRET_MOREDATA;
      std::memcpy(buffer, d->fdata, static_cast<size_t>(cap - 1));
      buffer[cap - 1] = 0;
      if (length) *length = cap - 1;
      return VXDBRET_MOREDATA;
    case 144: case 152: case 154: case 160: case 168: case 170: case 259:
      return copy(d->fdata, d->fsize);
    default: return VXDBRET_INVTYPE;
  }
}

VXDBRET _vxdbSetBoolField(pVXDBDATA d, int32_t value) {
  VXDBRET r;
  if (write_head(d, value, t_bool, &r)) return r;
  if (d->ftype != 8) return VXDBRET_INVTYPE;
  // Any non-zero value is stored as 1. A set callback, asked earlier in write_head, sees the
  // caller's value unchanged.
  d->fdata[0] = value ? 1 : 0;
  return VXDBRET_OK;
}

// A value wider than the field keeps its low bytes only: 300 written to the one-byte type 16 is
// stored as 44.
VXDBRET _vxdbSetSignedField(pVXDBDATA d, int32_t value) {
  VXDBRET r;
  if (write_head(d, value, t_signed, &r)) return r;
  switch (d->ftype) {
    case 16: d->fdata[0] = static_cast<unsigned char>(value); break;
    case 33: store<int16_t>(d->fdata, static_cast<int16_t>(value)); break;
    case 51: case 67: store<int32_t>(d->fdata, value); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

// As with the signed writer there is no range check: 70000 written to the two-byte type 41 is
// stored as 4464.
VXDBRET _vxdbSetUnsignedField(pVXDBDATA d, uint32_t value) {
  VXDBRET r;
  if (write_head(d, value, t_unsigned, &r)) return r;
  switch (d->ftype) {
    case 24: d->fdata[0] = static_cast<unsigned char>(value); break;
    case 41: store<uint16_t>(d->fdata, static_cast<uint16_t>(value)); break;
    case 59: case 75: case 83: case 258: store<uint32_t>(d->fdata, value); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbSetFloatField(pVXDBDATA d, double value) {
  VXDBRET r;
  if (write_head(d, value, t_float, &r)) return r;
  switch (d->ftype) {
    // The double is rounded to single precision, so a later read may give a slightly different
    // number.
    case 91: store<float>(d->fdata, static_cast<float>(value)); break;
    case 103: case 124: case 257: store<double>(d->fdata, value); break;
    default: return VXDBRET_INVTYPE;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbSetBigIntField(pVXDBDATA d, int64_t value) {
  VXDBRET r;
  if (write_head(d, value, t_bigint, &r)) return r;
  if (d->ftype != 231) return VXDBRET_INVTYPE;
  store<int64_t>(d->fdata, value);
  return VXDBRET_OK;
}

VXDBRET _vxdbSetUnsignedBigIntField(pVXDBDATA d, uint64_t value) {
  VXDBRET r;
  if (write_head(d, value, t_ubigint, &r)) return r;
  if (d->ftype != 239) return VXDBRET_INVTYPE;
  store<uint64_t>(d->fdata, value);
  return VXDBRET_OK;
}

VXDBRET _vxdbSetCurrencyField(pVXDBDATA d, int64_t value) {
  VXDBRET r;
  if (write_head(d, value, t_currency, &r)) return r;
  if (d->ftype != 143) return VXDBRET_INVTYPE;
  // A field without a declared precision takes any 64-bit amount.
  if (d->field && d->field->fprec) {
    // Turns the declared digits into digits of the stored ten-thousandths. With fprec 6 and fscale
    // 2 the limit is 8, so the magnitude must stay below 100000000: 9999.99 is 99999900 and
    // passes, 10000.00 is refused.
    int32_t limit = d->field->fscale <= 3 ? d->field->fprec + 4 - d->field->fscale : d->field->fprec;
    if (limit < 0) limit = 0;
    if (limit > 19) limit = 19;
    // At 19 digits no check is needed, since 10 to the 19th is beyond what int64_t can hold; the
    // table therefore ends at 18.
    if (limit < 19) {
      // the magnitude in ten-thousandths, without overflowing at the minimum
      uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      if (mag >= static_cast<uint64_t>(max_prec[limit])) return VXDBRET_PREC_OVERFLOW;
    }
  }
  store<int64_t>(d->fdata, value);
  return VXDBRET_OK;
}

VXDBRET _vxdbSetNumberField(pVXDBDATA d, const VXNUMBER *value) {
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_SET)) {
    // The callback gets a local copy, so the caller's const number cannot be changed through it.
    VXNUMBER copy = *value;
    int32_t size = static_cast<int32_t>(sizeof(VXNUMBER));
    return f(d, &copy, &size, t_number);
  }
  if (is_virtual(d)) return VXDBRET_MISSINGVSET;
  // write_head is not used here, so the test for missing storage has to be made on the spot before
  // the copy.
  if (d->ftype != 105 || !d->fdata) return VXDBRET_INVTYPE;
  std::memcpy(d->fdata, value, sizeof(VXNUMBER));
  return VXDBRET_OK;
}

VXDBRET _vxdbSetFixStringField(pVXDBDATA d, const char *text, int32_t length, char pad,
                               char delimiter, int32_t truncate) {
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_SET)) {
    // A callback takes a single value pointer, so the arguments travel in one struct. A t_fstring
    // callback must read this member order, and may use the struct only during the call because it
    // lives on the stack.
    struct {
      const char *text;
      int32_t length;
      char pad, delimiter;
      int32_t truncate;
    } v = {text, length, pad, delimiter, truncate};
    int32_t size = static_cast<int32_t>(sizeof v);
    return f(d, &v, &size, t_fstring);
  }
  if (is_virtual(d)) return VXDBRET_MISSINGVSET;
  if (!d->faddr || length < 0) return length < 0 ? VXDBRET_TOOBIG : VXDBRET_INVTYPE;
  // Fixed types are written at faddr and measured by flen, not by fdata and the size of the
  // present value.
  unsigned char *at = d->faddr;
  int32_t flen = d->flen;
  bool withlen = d->field && d->field->binflag == VXDB_BINARY_WITH_LENGTH;
  switch (d->ftype) {
    case 128:
      if (withlen) {
        // The sum is made in 64 bits so that a length near INT32_MAX cannot wrap. With flen 20 up
        // to 16 bytes fit behind the count; 30 bytes are refused, or cut to 16 when truncate is
        // set.
        if (4 + static_cast<int64_t>(length) > flen) {
          if (!truncate || flen < 4) return VXDBRET_TOOBIG;
          length = flen - 4;
        }
        store<int32_t>(at, length);
        if (length) std::memmove(at + 4, text, static_cast<size_t>(length));
        // The rest of the field is cleared so that no bytes of an earlier, longer value stay
        // behind.
        std::memset(at + 4 + length, 0, static_cast<size_t>(flen - 4 - length));
        return VXDBRET_OK;
      }
      // Binary data without a count ignores the caller's pad and delimiter and is filled up with
      // zeros by the shared code below.
      pad = 0, delimiter = 0;
      [[fallthrough]];
    case 144:
      if (length > flen) {
        if (!truncate) return VXDBRET_TOOBIG;
        length = flen;
      }
      if (length) std::memmove(at, text, static_cast<size_t>(length));
      // With flen 8 and the text "abc", bytes 3 to 7 get the pad and byte 7 is then overwritten by
      // the delimiter. A text that fills the field has neither.
      if (length < flen) {
        std::memset(at + length, static_cast<unsigned char>(pad), static_cast<size_t>(flen - length));
        at[flen - 1] = static_cast<unsigned char>(delimiter);
      }
      return VXDBRET_OK;
    case 152: case 160: case 168: {
      // The count in front of the text takes 1, 2 or 4 bytes by type, and the room for text
      // shrinks by as much: type 152 with flen 11 holds 10 characters. A field smaller than its
      // own count is refused even with truncate.
      int32_t p = d->ftype == 152 ? 1 : d->ftype == 160 ? 2 : 4;
      int32_t room = flen - p;
      if (length > room) {
        if (!truncate || room < 0) return VXDBRET_TOOBIG;
        length = room;
      }
      if (p == 1) at[0] = static_cast<unsigned char>(length);
      else if (p == 2) store<uint16_t>(at, static_cast<uint16_t>(length));
      else store<uint32_t>(at, static_cast<uint32_t>(length));
      if (length) std::memmove(at + p, text, static_cast<size_t>(length));
      // fsize counts the text without its prefix, and the string reader copies by it. The bytes
      // after the text are left as they were.
      d->fsize = length;
      return VXDBRET_OK;
    }
    default: return VXDBRET_INVTYPE;
  }
}

VXDBRET _vxdbSetVarStringField(pVXDBRECORD rec, pVXDBDATA d, const void *bytes, int32_t length) {
  // Unlike the other writers this one has the record at hand, so a failure is also noted there
  // before the code is returned.
  auto done = [&](VXDBRET r) {
    if (r) (void)vxdbSetError(rec, r);
    return r;
  };
  if (vxdbFldCallbackFunc f = cb(d, VXDB_FIELD_SET)) {
    struct {
      const void *bytes;
      int32_t length;
      VXHANDLE record;
    } v = {bytes, length, rec};
    int32_t size = static_cast<int32_t>(sizeof v);
    VXDBRET r = f(d, &v, &size, t_vstring);
    if (r == VXDBRET_OK) return r;
    return done(r);
  }
  if (is_virtual(d)) return done(VXDBRET_MISSINGVSET);
  if (length < 0) return done(VXDBRET_TOOBIG);
  switch (d->ftype) {
    case 146:
      // One byte is kept free for the delimiter, otherwise the sum in put_var would overflow.
      if (length > INT32_MAX - 1) return done(VXDBRET_TOOBIG);
      return done(put_var(rec, d, nullptr, 0, bytes, length, 1,
                          static_cast<unsigned char>(_vxdbFieldDelimiter(rec->pTable))));
    case 154:
      if (length > 255) return done(VXDBRET_TOOBIG);
      return done(put_var(rec, d, nullptr, 0, bytes, length, 0, 0));
    case 162:
      if (length > 65535) return done(VXDBRET_TOOBIG);
      if (d->field && d->field->binflag == VXDB_BINARY_WITH_LENGTH) {
        // The 4-byte count is part of the value, so 65531 data bytes are the most that keep the
        // total within 65535.
        if (length > 65531) return done(VXDBRET_TOOBIG);
        unsigned char head[4];
        std::memcpy(head, &length, 4);
        return done(put_var(rec, d, head, 4, bytes, length, 0, 0));
      }
      return done(put_var(rec, d, nullptr, 0, bytes, length, 0, 0));
    case 170: case 259: return done(put_var(rec, d, nullptr, 0, bytes, length, 0, 0));
    default: return done(VXDBRET_INVTYPE);
  }
}

VXDBRET _vxdbBlobCopy(pVXBLOB blob, void *buffer, int32_t size) {
  if (!buffer || size <= 0) return VXDBRET_OK;
  // Clearing the buffer first settles the short and empty cases: a blob of 3 bytes in a buffer of
  // 8 leaves 5 zeros after it, and a null blob leaves all zeros. A longer blob is cut to size,
  // still with VXDBRET_OK.
  std::memset(buffer, 0, static_cast<size_t>(size));
  int32_t n = blob ? vxdbBlobGetSize(blob) : 0;
  void *data = blob ? vxdbBlobGetData(blob) : nullptr;
  if (n > 0 && data) std::memcpy(buffer, data, static_cast<size_t>(n < size ? n : size));
  return VXDBRET_OK;
}

}  // extern "C"
