// The control records: statement uuid, transaction handle, attach
// identifier, SQL text, cost values, SQLCA and administration buffer.
// Readers decode into a copy and store it only when the whole record fit.
#include <stdio.h>
#include <string.h>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net_handle.h"
#include "vxsql/sqlrecords.h"

using vxsql::WireIn;
using vxsql::wire_fail;

namespace {

constexpr int kPacketSize = DSN_ERR_PACKET_SIZE;
constexpr int kNoMemory = -30011;
constexpr int kNetManager = 22;
constexpr size_t kTextMax = 127;  // the 128-byte diagnostic texts

// A null pointer counts as an empty text, and the scan stops at cap, so an array filled to its
// last byte without a terminator is not overrun.
size_t bounded_len(const char *s, size_t cap) { return s ? strnlen(s, cap) : 0; }

// Returns the bytes written, which the callers add up to find where the next field goes.
int put_text(char *out, const char *s, size_t cap, char flag) {
  return dsn_msh_charptr_with_len(nullptr, out, s, flag, static_cast<int>(bounded_len(s, cap)));
}

// Must be given the same cap as the matching put_text, or the announced size and the bytes written
// disagree.
int text_size(const char *s, size_t cap) { return dsn_get_size_LVB(static_cast<uint32_t>(bounded_len(s, cap))); }

int put_u32(char *out, uint32_t v, char flag) { return dsn_msh_ulong(nullptr, out, &v, flag); }
int put_i32(char *out, int32_t v, char flag) { return dsn_msh_long(nullptr, out, &v, flag); }

// The two 16-bit parts each take a full 32-bit word on the wire, so the record is 4 + 4 + 4 + 4 =
// 16 bytes.
bool get_uuid(WireIn &in, tpe_uuid__t &u) {
  u.time_low = in.u32();
  u.time_mid = static_cast<uint16_t>(in.u32());
  u.time_hi = static_cast<uint16_t>(in.u32());
  // Only four node bytes travel; clearing first keeps the others from being indeterminate.
  memset(u.node, 0, sizeof u.node);
  in.raw(u.node, 4);
  return in.ok();
}

int put_uuid(char *out, const tpe_uuid__t &u, char flag) {
  int n = put_u32(out, u.time_low, flag);
  n += put_u32(out + n, u.time_mid, flag);
  n += put_u32(out + n, u.time_hi, flag);
  memcpy(out + n, u.node, 4);  // raw: never byte-order converted
  return n + 4;
}

// Writes 8 + 8 + 4 = 20 bytes, the constant that the size function and the reader return.
int put_cost(char *out, const cost_val_t &c, char flag) {
  int n = dsn_msh_double(nullptr, out, &c.cost1, flag);
  n += dsn_msh_double(nullptr, out + n, &c.cost2, flag);
  return n + put_i32(out + n, c.cost3, flag);
}

bool get_cost(WireIn &in, cost_val_t &c) {
  c.cost1 = in.f64();
  c.cost2 = in.f64();
  c.cost3 = in.i32();
  c.cost4 = -1;  // does not travel
  return in.ok();
}


}  // namespace

extern "C" {

int dsn_msh_tpe_uuid__t(dnw_hdl_t *, char *out, const tpe_uuid__t *u, char flag) { return put_uuid(out, *u, flag); }
int dsn_umsh_tpe_uuid__t(dnw_hdl_t *h, const char *in, tpe_uuid__t *u, char flag) {
  WireIn w(h, in, flag);
  tpe_uuid__t t;
  if (!get_uuid(w, t)) return wire_fail(h, kPacketSize);
  *u = t;
  return 16;
}
int get_size_tpe_uuid__t(const tpe_uuid__t *) { return 16; }

// The field order here has to match dsn_umsh_tm_hdl_t, which reads by position alone.
int dsn_msh_tm_hdl_t(dnw_hdl_t *, char *out, const tm_hdl_t *t, char flag) {
  int n = put_text(out, t->name, 65, flag);
  n += put_u32(out + n, t->isolation, flag);
  n += dsn_msh_short(nullptr, out + n, &t->flags, flag);
  n += dsn_msh_short(nullptr, out + n, &t->word2, flag);
  return n + put_uuid(out + n, t->uuid, flag);
}
int dsn_umsh_tm_hdl_t(dnw_hdl_t *h, const char *in, tm_hdl_t *t, char flag) {
  WireIn w(h, in, flag);
  tm_hdl_t r;
  memset(&r, 0, sizeof r);
  w.str(r.name, 65);
  r.isolation = w.u32();
  r.flags = w.i16();
  r.word2 = w.i16();
  // The result can be ignored: it is the reader's own ok state, which the next line tests for all
  // fields together.
  get_uuid(w, r.uuid);
  if (!w.ok()) return wire_fail(h, kPacketSize);
  *t = r;  // participant information, word and area stay cleared
  return w.consumed();
}
// Both shorts are widened to 4 bytes. A name of 3 characters takes 4 + 4 bytes, so the whole
// record is 8 + 28 = 36.
int get_size_tm_hdl_t(const tm_hdl_t *t) { return text_size(t->name, 65) + 4 + 4 + 4 + 16; }
int dsn_msh_tm_part_info_t(dnw_hdl_t *, char *, const tm_part_info_t *, char) { return 0; }
int get_size_tm_part_info_t(const tm_part_info_t *) { return 0; }
int get_size_tm_userinfo_t(const void *) { return 65 * 4; }

int dsn_msh_sql_attachid_t(dnw_hdl_t *, char *out, const sql_attachid_t *a, char flag) { return put_i32(out, *a, flag); }
int dsn_umsh_sql_attachid_t(dnw_hdl_t *h, const char *in, sql_attachid_t *a, char flag) {
  WireIn w(h, in, flag);
  const int32_t v = w.i32();
  if (!w.ok()) return wire_fail(h, kPacketSize);
  *a = v;
  return 4;
}
int get_size_sql_attachid_t(const sql_attachid_t *) { return 4; }

int dsn_msh_stmt_t(dnw_hdl_t *, char *out, const stmt_t *s, char flag) { return dsn_msh_charptr(nullptr, out, *s, flag); }
int dsn_umsh_stmt_t(dnw_hdl_t *h, const char *in, stmt_t *s, char flag) {
  // The text is allocated from the handle, so a null handle is refused here, as is one that
  // already holds an error.
  if (!h || h->error() != 0) return -1;
  WireIn w(h, in, flag);
  if (!w.need(4)) return wire_fail(h, kPacketSize);
  uint32_t n;
  dsn_umsh_ulong(h, in, &n, flag);
  // The length was read directly from in, so w has not moved and left() still includes the length
  // word. For n = 5 the test needs 4 + 8 = 12 bytes. It runs before the allocation, so a false
  // length reserves no memory.
  if (w.left() < 4 + ((static_cast<size_t>(n) + 3) & ~size_t{3})) return wire_fail(h, kPacketSize);
  char *text = static_cast<char *>(h->dsn_alloc(static_cast<size_t>(n) + 1));
  if (!text) {
    vxsql::log_panic_err(kNetManager, "insqlda", "no mem", kNoMemory);
    return wire_fail(h, kNoMemory);
  }
  memcpy(text, in + 4, n);
  // The terminator is not taken from the wire; the extra byte allocated above holds it.
  text[n] = '\0';
  *s = text;
  return dsn_get_size_LVB(n);
}
int get_size_stmt_t(const stmt_t *s) { return dsn_get_size_charptr(*s); }

int dsn_msh_cost_val_t(dnw_hdl_t *, char *out, const cost_val_t *c, char flag) { return put_cost(out, *c, flag); }
int dsn_umsh_cost_val_t(dnw_hdl_t *h, const char *in, cost_val_t *c, char flag) {
  WireIn w(h, in, flag);
  cost_val_t t;
  if (!get_cost(w, t)) return wire_fail(h, kPacketSize);
  *c = t;
  return 20;
}
int get_size_cost_val_t(const cost_val_t *) { return 20; }

// The diagnostic texts are written only for a negative sqlcode. The reader and get_size_sqlca_t
// branch on the same test, so all three must change together.
int dsn_msh_sqlca_t(dnw_hdl_t *, char *out, const sqlca_t *ca, char flag) {
  int n = put_i32(out, ca->sqlcode, flag);
  if (ca->sqlcode < 0) {
    // Goes out as an unsigned 16-bit value; the reader masks with 0xFFFF and casts back, which
    // restores the sign.
    const uint16_t ml = static_cast<uint16_t>(ca->sqlerrml);
    n += dsn_msh_ushort(nullptr, out + n, &ml, flag);
    n += put_text(out + n, ca->sqlerrmc, sizeof ca->sqlerrmc, flag);
    n += put_text(out + n, ca->sqlstate, 5, flag);
    n += put_text(out + n, ca->class_origin, kTextMax, flag);
    n += put_text(out + n, ca->subclass_origin, kTextMax, flag);
    n += put_text(out + n, ca->server_name, kTextMax, flag);
    n += put_text(out + n, ca->connection_name, kTextMax, flag);
  }
  for (int i = 0; i < 8; ++i) n += put_i32(out + n, ca->sqlerrd[i], flag);
  // Only 'W' in the first position makes the other seven flags worth sending. The text then takes
  // 12 bytes on the wire instead of 8.
  n += dsn_msh_charptr_with_len(nullptr, out + n, ca->sqlwarn, flag, ca->sqlwarn[0] == 'W' ? 8 : 1);
  n += put_cost(out + n, ca->cost, flag);
  n += put_text(out + n, ca->command_function, kTextMax, flag);
  return n + put_text(out + n, ca->dynamic_function, kTextMax, flag);
}

int dsn_umsh_sqlca_t(dnw_hdl_t *h, const char *in, sqlca_t *ca, char flag) {
  WireIn w(h, in, flag);
  // Starts from the caller's record, so a field that is not set below keeps its old value.
  sqlca_t t = *ca;
  t.sqlcode = w.i32();
  if (t.sqlcode < 0) {
    t.sqlerrml = static_cast<int16_t>(w.u32() & 0xFFFF);
    // One byte longer than sqlerrmc, leaving room to terminate a message of the full 512 bytes.
    char message[513];
    if (w.str(message, 512)) memcpy(t.sqlerrmc, message, 512);
    w.str(t.sqlstate, 5);
    w.str(t.class_origin, kTextMax);
    w.str(t.subclass_origin, kTextMax);
    w.str(t.server_name, kTextMax);
    w.str(t.connection_name, kTextMax);
  } else {
    // A success carries no diagnostics, so they are filled in locally and no text of an earlier
    // error survives.
    t.sqlerrml = 0;
    t.sqlerrmc[0] = '\0';
    memcpy(t.sqlstate, "00000", 6);
    snprintf(t.class_origin, sizeof t.class_origin, "ISO 9075");
    snprintf(t.subclass_origin, sizeof t.subclass_origin, "ISO 9075");
    t.server_name[0] = '\0';
    t.connection_name[0] = '\0';
  }
  t.sqlerrp[0] = '\0';  // ends a message of the full 512 bytes
  for (int i = 0; i < 8; ++i) t.sqlerrd[i] = w.i32();
  // Up to 10 characters are accepted but at most 8 are used. Without a leading 'W' the other seven
  // flags become blanks.
  char warn[11] = {0};
  w.str(warn, 10);
  t.sqlwarn[0] = warn[0];
  if (warn[0] == 'W')
    memcpy(t.sqlwarn + 1, warn + 1, 7);
  else
    memset(t.sqlwarn + 1, ' ', 7);
  t.sqlext[0] = '\0';
  get_cost(w, t.cost);
  w.str(t.command_function, kTextMax);
  w.str(t.dynamic_function, kTextMax);
  // The one check for all reads above; on failure the caller's record is still untouched.
  if (!w.ok()) return wire_fail(h, kPacketSize);
  // These fields are not on the wire; the receiving side sets them to fixed values.
  t.reserved_l[0] = t.reserved_l[1] = 0;
  t.reserved_i[0] = t.reserved_i[1] = -1;
  t.diag_number = 1;
  t.condition_number = 1;
  t.diag_more = 'Y';
  *ca = t;
  return w.consumed();
}

// Follows the writer branch by branch. A success without warnings has 4 + 32 + 8 + 20 = 64 fixed
// bytes, plus the two function texts.
int get_size_sqlca_t(const sqlca_t *ca) {
  int n = 4;
  if (ca->sqlcode < 0) {
    n += 4 + text_size(ca->sqlerrmc, sizeof ca->sqlerrmc) + text_size(ca->sqlstate, 5);
    n += text_size(ca->class_origin, kTextMax) + text_size(ca->subclass_origin, kTextMax);
    n += text_size(ca->server_name, kTextMax) + text_size(ca->connection_name, kTextMax);
  }
  n += 32 + (ca->sqlwarn[0] == 'W' ? 12 : 8) + 20;
  return n + text_size(ca->command_function, kTextMax) + text_size(ca->dynamic_function, kTextMax);
}

// Direction 0 means a request when writing and is sent as marker 1. The reader turns marker 1 into
// direction 1, so a received request can be written back as a reply without touching the field.
int dsn_msh_adm_info_t(dnw_hdl_t *, char *out, const adm_info_t *a, char flag) {
  const bool request = a->direction == 0;
  int n = put_i32(out, a->status, flag);
  const uint16_t marker = request ? 1 : 0;
  n += dsn_msh_ushort(nullptr, out + n, &marker, flag);
  // A failed reply ends after status and marker, 8 bytes in all; the reader likewise looks for a
  // length only when the status is 0.
  if (!request && a->status != 0) return n;
  // Null data or a length that is not positive is sent as length 0.
  const int32_t len = a->data && a->length > 0 ? a->length : 0;
  n += put_i32(out + n, len, flag);
  if (len) memcpy(out + n, a->data, static_cast<size_t>(len));  // raw, unpadded: always the last field
  return n + len;
}

// Marker 0 is a reply, copied into the buffer the caller supplied; any other marker is a request,
// whose data is allocated from the handle. Only the second case needs a non-null handle.
int dsn_umsh_adm_info_t(dnw_hdl_t *h, const char *in, adm_info_t *a, char flag) {
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int32_t status = w.i32();
  const uint32_t marker = w.u32() & 0xFFFF;
  if (!w.ok()) return wire_fail(h, kPacketSize);
  if (marker == 0) {
    int32_t len = 0;
    if (status == 0) {
      len = w.i32();
      // The caller's buffer takes `length` bytes: a longer reply is refused
      // before a byte is copied.
      if (!w.ok() || len < 0 || len > a->length || (len && !a->data) || !w.need(static_cast<size_t>(len)))
        return wire_fail(h, kPacketSize);
      w.raw(a->data, static_cast<size_t>(len));
    }
    a->status = status;
    a->direction = 0;
    // On entry length is the buffer's capacity, on return the bytes received. After a 100-byte
    // reply into 380 bytes it is 100, so set it again before reusing the buffer. A failed status
    // leaves 0.
    a->length = len;
    return w.consumed();
  }
  const int32_t len = w.i32();
  if (!w.ok() || len < 0 || !w.need(static_cast<size_t>(len)) || !h) return wire_fail(h, kPacketSize);
  void *data = nullptr;
  // The length has already been checked against the bytes present, so the allocation cannot exceed
  // the packet's contents. Length 0 leaves data null.
  if (len) {
    data = h->dsn_alloc(static_cast<size_t>(len));
    if (!data) {
      vxsql::log_panic_err(kNetManager, "adm_info", "no mem", kNoMemory);
      return wire_fail(h, kNoMemory);
    }
    w.raw(data, static_cast<size_t>(len));
  }
  a->status = status;
  a->direction = 1;
  a->length = len;
  // Replaces the old pointer without freeing it. The new block belongs to the handle and goes back
  // through dsn_free_adm_info_t.
  a->data = data;
  return w.consumed();
}

// Counts status, marker and length at 4 bytes each. For a failed reply this is an upper bound, as
// only 8 bytes are written.
int get_size_adm_info_t(const adm_info_t *a) { return 12 + (a->data && a->length > 0 ? a->length : 0); }

int dsn_alloc_tpe_uuid__t(dnw_hdl_t *, tpe_uuid__t *) { return 0; }
int dsn_free_tpe_uuid__t(dnw_hdl_t *, tpe_uuid__t *) { return 0; }
int dsn_alloc_tm_hdl_t(dnw_hdl_t *, tm_hdl_t *) { return 0; }
int dsn_free_tm_hdl_t(dnw_hdl_t *, tm_hdl_t *) { return 0; }
int dsn_alloc_sql_attachid_t(dnw_hdl_t *, sql_attachid_t *) { return 0; }
int dsn_free_sql_attachid_t(dnw_hdl_t *, sql_attachid_t *) { return 0; }
// Starting from null lets dsn_free_stmt_t run even if no text was ever decoded.
int dsn_alloc_stmt_t(dnw_hdl_t *, stmt_t *s) {
  *s = nullptr;
  return 0;
}
// The handle must be the one that decoded the text. Clearing the pointer makes a second call do
// nothing.
int dsn_free_stmt_t(dnw_hdl_t *h, stmt_t *s) {
  if (h && *s) h->dsn_free(*s);
  *s = nullptr;
  return 0;
}
int dsn_alloc_adm_info_t(dnw_hdl_t *, adm_info_t *a) {
  a->data = nullptr;
  return 0;
}
// Meant for data that came from the handle. After a decoded reply, data still points to the
// caller's own buffer, which must not be passed to dsn_free.
int dsn_free_adm_info_t(dnw_hdl_t *h, adm_info_t *a) {
  if (h && a->data) h->dsn_free(a->data);
  a->data = nullptr;
  return 0;
}

}  // extern "C"
