// SQL values on the wire, one form per type code, and the input SQLDA
// that carries the parameters of one row.
#include <stddef.h>
#include <string.h>

#include <vector>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

// Converts SQL values between their memory layout and a wire form built from 4-byte units, chosen
// by type code, and packs or unpacks an input SQLDA around those values. value_size, put_value,
// get_value and check_value describe the same forms from four sides, so a change to one form has
// to be made in all of them. Writers take a byte-order flag and return the bytes written. Readers
// go through a WireIn, whose failure is tested after a group of reads and then handed to the
// handle by wire_fail. The SQLDA functions send counts, types, lengths and indicators first, then
// the values that are not null.
constexpr int kNetManager = 22;
constexpr uint32_t kMaxBinary = DSN_MAX_BINARY;
constexpr int kMaxRows = 10;

// Type 16 is left out of the middle range because it is an 8-byte integer with its own form, not a
// string.
bool is_text(int t) { return t == 1 || (t >= 14 && t <= 15) || (t >= 17 && t <= 25); }

// The year fills the high 16 bits, then month, then day: 2024-02-29 becomes 0x07E8021D. A negative
// year keeps its 16-bit pattern, and get_value restores it by casting back to short.
uint32_t date_word(const tpe_date_t &d) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(d.year)) << 16) | (static_cast<uint32_t>(d.month) << 8) | d.day;
}
// Packed the other way round from a date, with the hour in the lowest byte: 13:45:07 becomes
// 0x00072D0D.
uint32_t time_word(unsigned char h, unsigned char m, unsigned char s) {
  return h | (static_cast<uint32_t>(m) << 8) | (static_cast<uint32_t>(s) << 16);
}
int put32(char *out, uint32_t v, char flag) { return dsn_msh_ulong(nullptr, out, &v, flag); }

}  // namespace

namespace vxsql {

// Gives the bytes a value needs in memory, not on the wire: type 3 takes 2 here but 4 in a
// message. For 12 and 26 it is just the length word in front of the data. Texts and unknown codes
// give 0, which the readers take as "no fixed form".
size_t value_fixed_size(int type) {
  switch (type) {
    case 2: case 8: return sizeof(tpe_num_t);
    case 3: return 2;
    case 4: case 5: return 4;
    case 6: case 16: return 8;
    case 7: return sizeof(tpe_date_t);
    case 9: return sizeof(tpe_time_t);
    case 10: return sizeof(tpe_timestamp_t);
    case 11: case 13: return 1;
    case 12: case 26: return 4;
  }
  return 0;
}

// Must return what put_value will write for the same arguments, since message sizes are worked out
// before the body is written. A text costs a length word plus its characters rounded up to 4, so
// "xy" takes 8 bytes. A null pointer is accepted for texts only and costs the length word alone.
int value_size(const void *v, int type, size_t cap) {
  if (is_text(type)) return v ? dsn_get_size_LVB(static_cast<uint32_t>(strnlen(static_cast<const char *>(v), cap))) : 4;
  switch (type) {
    case 2: case 8: {
      short len;
      memcpy(&len, v, sizeof len);
      // The same clamp to 0..18 as in put_value; if the two differed, the announced size would not
      // match the bytes sent.
      return dsn_get_size_LVB(len < 0 ? 0 : len > 18 ? 18 : static_cast<uint32_t>(len));
    }
    case 3: case 4: case 5: case 7: case 11: return 4;
    case 6: case 9: case 13: case 16: return 8;
    case 10: return 12;
    case 12: case 26: {
      uint32_t len;
      memcpy(&len, v, sizeof len);
      return dsn_get_size_LVB(len);
    }
  }
  return 0;
}

// Values sit in row buffers at multiples of an item's length, which need
// not keep their type's alignment: each is copied through a local first.
template <typename T>
T load(const void *v) {
  T t;
  memcpy(&t, v, sizeof t);
  return t;
}

// Writes one value and returns its wire length, or 0 for a type without a form. It does not check
// the room at out, so the caller sizes the buffer with value_size. Padding after odd-length data
// is counted but not written.
int put_value(char *out, const void *v, char flag, int type, size_t cap) {
  if (is_text(type)) {
    const char *t = static_cast<const char *>(v);
    return dsn_msh_charptr_with_len(nullptr, out, t, flag, t ? static_cast<int>(strnlen(t, cap)) : 0);
  }
  switch (type) {
    case 2: case 8: {
      const tpe_num_t n = load<tpe_num_t>(v);
      const uint32_t len = n.length < 0 ? 0 : n.length > 18 ? 18 : static_cast<uint32_t>(n.length);
      return dsn_msh_binary(nullptr, out, n.data, &len, flag);
    }
    // A 2-byte integer is widened with its sign to a full word, so -1 goes out as FF FF FF FF.
    case 3: { const int16_t x = load<int16_t>(v); return dsn_msh_short(nullptr, out, &x, flag); }
    case 4: { const int32_t x = load<int32_t>(v); return dsn_msh_long(nullptr, out, &x, flag); }
    case 5: { const float x = load<float>(v); return dsn_msh_float(nullptr, out, &x, flag); }
    case 6: { const double x = load<double>(v); return dsn_msh_double(nullptr, out, &x, flag); }
    case 7: { const tpe_date_t d = load<tpe_date_t>(v); return dsn_msh_sqldate(nullptr, out, &d, flag); }
    case 9: { const tpe_time_t t = load<tpe_time_t>(v); return dsn_msh_sqltime(nullptr, out, &t, flag); }
    case 10: {
      const tpe_timestamp_t t = load<tpe_timestamp_t>(v);
      // A timestamp is sent as a date followed by a time, 4 + 8 = 12 bytes, so it is split into
      // those two structs first.
      const tpe_date_t d = {t.year, t.month, t.day};
      const tpe_time_t tm = {t.hour, t.minute, t.second, 0, t.millisecond};
      const int n = dsn_msh_sqldate(nullptr, out, &d, flag);
      return n + dsn_msh_sqltime(nullptr, out + n, &tm, flag);
    }
    case 11: return put32(out, *static_cast<const unsigned char *>(v), flag);
    case 12: case 26: {
      const uint32_t len = load<uint32_t>(v);
      return dsn_msh_binary(nullptr, out, static_cast<const char *>(v) + offsetof(tpe_binary_t, data), &len, flag);
    }
    // A bit travels as a binary of length 1: length word, the byte, and three bytes of padding, 8
    // in all.
    case 13: {
      const uint32_t one = 1;
      return dsn_msh_binary(nullptr, out, v, &one, flag);
    }
    case 16: {
      const tpe_bigint_t b = load<tpe_bigint_t>(v);
      const int n = put32(out, b.low, flag);  // low word first, each in the message's order
      return n + dsn_msh_long(nullptr, out + n, &b.high, flag);
    }
  }
  return 0;
}

// The checking pass of a record reader: accepts exactly what get_value
// stores, without storing. Texts, exact numerics and the 4- and 8-byte
// numbers are checked in place; the other forms go through get_value
// into a scratch value.
bool check_value(WireIn &in, size_t cap, int type) {
  if (!in.ok()) return false;
  auto item = [&](size_t max) {
    if (!in.need(4)) return false;
    uint32_t n;
    dsn_umsh_ulong(nullptr, in.pos(), &n, in.flag());
    // Data is padded to a multiple of 4, so n = 5 occupies 4 + 8 = 12 bytes. Widening n to size_t
    // before adding keeps a huge announced length from wrapping where size_t is 64 bits.
    const size_t whole = 4 + ((static_cast<size_t>(n) + 3) & ~size_t{3});
    if (n > max || in.left() < whole) {
      in.fail();
      return false;
    }
    in.skip(whole);
    return true;
  };
  if (is_text(type)) {
    // Without this test cap - 1 below would wrap to the largest size_t and let a text of any
    // length through.
    if (cap == 0) {
      in.fail();
      return false;
    }
    return item(cap - 1);
  }
  const size_t fixed = value_fixed_size(type);
  // An unknown type succeeds and consumes nothing, just as in get_value.
  if (fixed == 0) return true;
  if (cap < fixed) {
    in.fail();
    return false;
  }
  switch (type) {
    case 2: case 8: return item(18);
    case 3: case 4: case 5: case 7: case 11: in.skip(4); return in.ok();
    case 6: in.skip(8); return in.ok();
  }
  // Types 9, 10, 12, 13, 16 and 26 end here. The real cap is passed on, not the scratch size, so a
  // binary is refused at the same length as in the storing pass; a cap beyond the scratch array
  // gets a heap buffer instead.
  unsigned char scratch[sizeof(tpe_timestamp_t) + sizeof(tpe_num_t) + 16] = {};
  if (cap <= sizeof scratch) return get_value(in, scratch, cap, type);
  std::vector<unsigned char> big(cap);
  return get_value(in, big.data(), cap, type);
}

// Reads one value into dest, which holds cap bytes, and moves the reader past it. The non-text
// forms are decoded and checked before dest is written, so a failed read leaves the old value
// there. dest needs no alignment, because multi-byte values are stored with memcpy.
bool get_value(WireIn &in, void *dest, size_t cap, int type) {
  if (!in.ok()) return false;
  if (is_text(type)) {
    if (cap == 0) {
      in.fail();
      return false;
    }
    return in.str(static_cast<char *>(dest), cap - 1);
  }
  const size_t fixed = value_fixed_size(type);
  if (fixed == 0) return true;  // no form
  if (cap < fixed) {
    in.fail();
    return false;
  }
  switch (type) {
    case 2: case 8: {
      // Starting from the old contents keeps the bytes this form does not set: with len = 2,
      // data[2] to data[16] are zeroed, while data[17] stays as it was.
      tpe_num_t n = load<tpe_num_t>(dest);
      unsigned char data[18];
      uint32_t len = 0;
      if (!in.item(data, sizeof data, &len)) return false;
      memcpy(n.data, data, len);
      n.length = static_cast<short>(len);
      if (len < 17) memset(n.data + len, 0, 17 - len);
      memcpy(dest, &n, sizeof n);
      return true;
    }
    case 3: { const int16_t v = in.i16(); if (in.ok()) memcpy(dest, &v, 2); return in.ok(); }
    case 4: { const int32_t v = in.i32(); if (in.ok()) memcpy(dest, &v, 4); return in.ok(); }
    case 5: { const float v = in.f32(); if (in.ok()) memcpy(dest, &v, 4); return in.ok(); }
    case 6: { const double v = in.f64(); if (in.ok()) memcpy(dest, &v, 8); return in.ok(); }
    case 11: { const uint32_t v = in.u32(); if (in.ok()) *static_cast<unsigned char *>(dest) = v & 0xFF; return in.ok(); }
    case 7: {
      const uint32_t w = in.u32();
      if (!in.ok()) return false;
      tpe_date_t d;
      d.year = static_cast<short>(w >> 16);
      d.month = (w >> 8) & 0xFF;
      d.day = w & 0xFF;
      memcpy(dest, &d, sizeof d);
      return true;
    }
    case 9: case 10: {
      // Only a timestamp has a leading date word. After it both types carry the milliseconds first
      // and the packed time second, the order dsn_msh_sqltime writes.
      uint32_t dw = 0;
      if (type == 10) dw = in.u32();
      const uint32_t ms = in.u32(), tw = in.u32();
      if (!in.ok()) return false;
      if (type == 9) {
        // Loaded first so that the struct's remaining field, which is not on the wire, keeps its
        // value.
        tpe_time_t t = load<tpe_time_t>(dest);
        t.hour = tw & 0xFF;
        t.minute = (tw >> 8) & 0xFF;
        t.second = (tw >> 16) & 0xFF;
        t.millisecond = static_cast<unsigned short>(ms);
        memcpy(dest, &t, sizeof t);
      } else {
        tpe_timestamp_t t = load<tpe_timestamp_t>(dest);
        t.year = static_cast<short>(dw >> 16);
        t.month = (dw >> 8) & 0xFF;
        t.day = dw & 0xFF;
        t.hour = tw & 0xFF;
        t.minute = (tw >> 8) & 0xFF;
        t.second = (tw >> 16) & 0xFF;
        t.millisecond = static_cast<unsigned short>(ms);
        memcpy(dest, &t, sizeof t);
      }
      return true;
    }
    case 12: case 26: {
      if (!in.need(4)) return false;
      uint32_t n;
      dsn_umsh_ulong(nullptr, in.pos(), &n, in.flag());
      const size_t whole = 4 + ((static_cast<size_t>(n) + 3) & ~size_t{3});
      // Data beyond kMaxBinary is dropped and the stored length is the shortened one, but the
      // reader still skips the whole item so that the next value starts in the right place. The
      // length word counts against cap: with cap 12, 8 data bytes fit and 9 fail.
      const uint32_t copy = n > kMaxBinary ? kMaxBinary : n;
      if (in.left() < whole || 4 + static_cast<size_t>(copy) > cap) {
        in.fail();
        return false;
      }
      memcpy(static_cast<char *>(dest) + offsetof(tpe_binary_t, data), in.pos() + 4, copy);
      memcpy(dest, &copy, sizeof copy);
      in.skip(whole);
      return true;
    }
    case 13: {
      if (!in.need(4)) return false;
      uint32_t n;
      // Only a look at the length: the position does not move, so in.item below reads the same
      // word again. Checking it here gives a wrong length its own code instead of the packet size
      // error.
      dsn_umsh_ulong(nullptr, in.pos(), &n, in.flag());
      if (n != 1) {
        log_panic_err(kNetManager, "umsh bit", "len !=1", -20000);
        in.fail(-20000);
        return false;
      }
      unsigned char byte[1];
      return in.item(byte, 1, &n) && (*static_cast<unsigned char *>(dest) = byte[0], true);
    }
    case 16: {
      const uint32_t low = in.u32();
      const int32_t high = in.i32();
      if (!in.ok()) return false;
      const tpe_bigint_t b = {low, high};
      memcpy(dest, &b, sizeof b);
      return true;
    }
  }
  return true;
}

}  // namespace vxsql

using vxsql::WireIn;
using vxsql::wire_fail;

namespace {

// Used for both sizing and writing, so the two agree on which items carry bytes. Only an indicator
// of exactly -1 suppresses the value; other negative indicators still send it.
bool sends_value(const sqlda *a, int i) {
  return a->sqldata[i] && !(a->sqlind && a->sqlind[i] && a->sqlind[i][0] == -1);
}

}  // namespace

extern "C" {

int dsn_msh_sqldate(dnw_hdl_t *, char *out, const tpe_date_t *d, char flag) {
  return put32(out, date_word(*d), flag);
}
int dsn_umsh_sqldate(dnw_hdl_t *h, const char *in, tpe_date_t *d, char flag) {
  WireIn w(h, in, flag);
  return vxsql::get_value(w, d, sizeof *d, 7) ? 4 : wire_fail(h, w.code());
}
// Milliseconds go in a word of their own ahead of the packed time, 8 bytes together.
int dsn_msh_sqltime(dnw_hdl_t *, char *out, const tpe_time_t *t, char flag) {
  const int n = put32(out, t->millisecond, flag);
  return n + put32(out + n, time_word(t->hour, t->minute, t->second), flag);
}
int dsn_umsh_sqltime(dnw_hdl_t *h, const char *in, tpe_time_t *t, char flag) {
  WireIn w(h, in, flag);
  return vxsql::get_value(w, t, sizeof *t, 9) ? 8 : wire_fail(h, w.code());
}

int dsn_msh_sqltypes(dnw_hdl_t *, char *out, const void *v, char flag, int type, int) {
  return vxsql::put_value(out, v, flag, type);
}
int get_size_sqltypes(const void *v, int type) { return vxsql::value_size(v, type); }

int dsn_umsh_sqltypes(dnw_hdl_t *h, const char *in, void *v, char flag, int type, int) {
  // Once a handle holds an error, further reads stop here, so the first error code is kept. A null
  // handle is allowed and goes on to read.
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  // Without a capacity from the caller, a value takes what its type holds.
  const size_t fixed = vxsql::value_fixed_size(type);
  // Texts get room for a terminator and binaries for their length word on top of the data limit.
  // The buffer at v has to be large enough for what the body carries.
  const size_t cap = is_text(type) ? DSN_MAX_BINARY + 1 : (type == 12 || type == 26) ? 4 + DSN_MAX_BINARY : fixed;
  if (!vxsql::get_value(w, v, cap, type)) return wire_fail(h, w.code());
  return w.consumed();
}

int get_size_insqlda_t(const insqlda_t *rec) {
  const sqlda *a = *rec;
  if (!a) return 4;
  // The item count and row count take 4 bytes each, and every item adds 12 for its type, length
  // and indicator. Four items with values of 4, 12 and 8 bytes and one null give 8 + 48 + 24 = 80.
  int n = 8 + 12 * a->sqln;
  for (int i = 0; i < a->sqln; ++i)
    if (sends_value(a, i)) n += vxsql::value_size(a->sqldata[i], a->sqltype[i], static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0));
  return n;
}

// Writes the area column by column: item count, all types, row count, all lengths, all indicators,
// then the values. dsn_umsh_insqlda_t reads in this order, and get_size_insqlda_t has to match the
// total. A null area is sent as a count of 0 and nothing else.
int dsn_msh_insqlda_t(dnw_hdl_t *h, char *out, const insqlda_t *rec, char flag) {
  const sqlda *a = *rec;
  int16_t n16 = a ? a->sqln : 0;
  int n = dsn_msh_short(nullptr, out, &n16, flag);
  if (!a) return n;
  const bool old_server = wire_protocol_level(h) < 1400;
  for (int i = 0; i < a->sqln; ++i) {
    const int16_t t = old_server && a->sqltype[i] == 26 ? 12 : a->sqltype[i];  // the same bytes either way
    n += dsn_msh_short(nullptr, out + n, &t, flag);
  }
  const int16_t rows = 1;
  n += dsn_msh_short(nullptr, out + n, &rows, flag);
  for (int i = 0; i < a->sqln; ++i) n += dsn_msh_long(nullptr, out + n, &a->sqllen[i], flag);
  for (int i = 0; i < a->sqln; ++i) {
    // An item without a value buffer travels as a null.
    const int16_t ind = !a->sqldata[i] ? -1 : (a->sqlind && a->sqlind[i]) ? a->sqlind[i][0] : 0;
    n += dsn_msh_short(nullptr, out + n, &ind, flag);
  }
  for (int i = 0; i < a->sqln; ++i)
    if (sends_value(a, i))
      n += vxsql::put_value(out + n, a->sqldata[i], flag, a->sqltype[i], static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0));
  return n;
}

// Rebuilds the area in memory from the handle's allocator: one block for the SQLDA, one for all
// data, one for all indicators. *rec is set only after everything was read; on a failure the
// blocks are released here and *rec stays as it was. A count of 0 also leaves *rec alone and
// consumes 4 bytes.
int dsn_umsh_insqlda_t(dnw_hdl_t *h, const char *in, insqlda_t *rec, char flag) {
  if (!h || h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int n = w.i16();
  if (!w.ok() || n < 0) return wire_fail(h, DSN_ERR_PACKET_SIZE);
  if (n == 0) return w.consumed();
  // Each item announces 12 bytes before its value: a count the body cannot
  // hold is refused before it sizes an allocation.
  if (w.left() < 4 + 12 * static_cast<size_t>(n)) return wire_fail(h, DSN_ERR_PACKET_SIZE);
  const int bytes = sqld_getnbytes(n, 0);
  sqlda *a = static_cast<sqlda *>(h->dsn_alloc(static_cast<size_t>(bytes)));
  if (!a) {
    vxsql::log_panic_err(22, "insqlda", "no mem - 1", -30011);
    return wire_fail(h, -30011);
  }
  // Clearing has to come before sqld_setup, or it would wipe what that call puts in place.
  memset(a, 0, static_cast<size_t>(bytes));
  sqld_setup(a, n, 0);
  for (int i = 0; i < n; ++i) a->sqltype[i] = w.i16();
  const int rows = w.i16();
  size_t block = 0;
  for (int i = 0; i < n; ++i) {
    a->sqllen[i] = w.i32();
    // Limits each length before it is multiplied by the row count below. The loop runs on after a
    // failure, and the test after it catches it before the data and indicator blocks are
    // allocated.
    if (a->sqllen[i] < 0 || a->sqllen[i] > SQLDA_MAX_BUFLEN) w.fail();
  }
  if (!w.ok() || rows < 1 || rows > kMaxRows) {
    h->dsn_free(a);
    return wire_fail(h, DSN_ERR_PACKET_SIZE);
  }
  a->sqlarrsz = static_cast<int16_t>(rows);
  // Each item's share is rounded up to 8 so that the next one starts on a multiple of 8: lengths
  // 4, 11, 12 and 8 with one row take 8 + 16 + 16 + 8 = 48. The offsets below repeat this rounding
  // and must stay the same.
  for (int i = 0; i < n; ++i) block += (static_cast<size_t>(a->sqllen[i]) * rows + 7) & ~size_t{7};
  char *data = block ? static_cast<char *>(h->dsn_alloc(block)) : nullptr;
  int16_t *inds = static_cast<int16_t *>(h->dsn_alloc(sizeof(int16_t) * n * rows));
  // A block size of 0 is valid when all items have length 0, so a null data pointer counts as a
  // failure only if bytes were asked for.
  if ((block && !data) || !inds) {
    vxsql::log_panic_err(22, "insqlda", data || !block ? "no mem -3" : "no mem", -30011);
    if (data) h->dsn_free(data);
    if (inds) h->dsn_free(inds);
    h->dsn_free(a);
    return wire_fail(h, -30011);
  }
  size_t off = 0;
  for (int i = 0; i < n; ++i) {
    a->sqlind[i] = inds + static_cast<size_t>(i) * rows;
    // A zero-length item gets no data pointer. If it still carries a value, get_value fails on a
    // cap of 0 for texts and fixed forms before it touches the destination.
    if (a->sqllen[i] == 0) continue;
    a->sqldata[i] = data + off;
    off += (static_cast<size_t>(a->sqllen[i]) * rows + 7) & ~size_t{7};
  }
  // Only the first row's indicators and values come from the wire; further rows just have their
  // space reserved.
  for (int i = 0; i < n; ++i) a->sqlind[i][0] = w.i16();
  for (int i = 0; i < n && w.ok(); ++i) {
    // A null item sent no bytes, so reading one here would take the next item's value instead.
    if (a->sqlind[i][0] == -1) continue;
    // The announced length is the capacity and includes a text's terminator, so length 3 accepts
    // at most 2 characters.
    if (!vxsql::get_value(w, a->sqldata[i], static_cast<size_t>(a->sqllen[i]), a->sqltype[i])) break;
  }
  if (!w.ok()) {
    const int code = w.code();
    if (data) h->dsn_free(data);
    h->dsn_free(inds);
    h->dsn_free(a);
    return wire_fail(h, code);
  }
  *rec = a;
  return w.consumed();
}

int dsn_alloc_insqlda_t(dnw_hdl_t *, insqlda_t *rec) {
  *rec = nullptr;
  return 0;
}

// Releases an area built by dsn_umsh_insqlda_t and relies on its layout. All indicators are one
// block starting at sqlind[0], and all data is one block starting at the first item that has a
// pointer, hence the break after a single free. Without a handle nothing is released and *rec is
// kept.
int dsn_free_insqlda_t(dnw_hdl_t *h, insqlda_t *rec) {
  sqlda *a = *rec;
  if (!a || !h) return 0;
  if (a->sqln > 0 && a->sqlind && a->sqlind[0]) h->dsn_free(a->sqlind[0]);
  for (int i = 0; i < a->sqln; ++i)
    if (a->sqldata[i]) {
      h->dsn_free(a->sqldata[i]);
      break;
    }
  h->dsn_free(a);
  *rec = nullptr;
  return 0;
}

}  // extern "C"
