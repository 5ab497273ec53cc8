// The describe records: a request with the room of the client's SQLDA, a
// reply with the item descriptions. One routine writes (or, without an
// output, counts) each form, so the size functions follow the writers.
#include <string.h>

#include "sqlclient/internal/net_handle.h"
#include "sqlclient/internal/record_pass.h"
#include "vxsql/sqlrecords.h"

using vxsql::WireIn;
using vxsql::wire_fail;
using vxsql::WireOut;

namespace {

constexpr int kInvalidSqlda = -20066;
// Every text slot holds SQLDA_TEXTLEN bytes, so one is kept back for the terminator.
constexpr size_t kTextMax = SQLDA_TEXTLEN - 1;


// Fixes the order in which the five text arrays travel. Writer and reader both go through it, so a
// change here changes the wire layout at both ends. The result is null when the SQLDA has no such
// array.
char **text_array(const sqlda *a, int k) {
  switch (k) {
    case 0: return a->sqlxname1;
    case 1: return a->sqlxname2;
    case 2: return a->sqlbasetab;
    case 3: return a->sqlbasecol;
  }
  return a->sqltable;
}

// Gives the seven short arrays in wire order, with sqlxattr4 last, after sqlparammode. k is not
// checked and must be 0 to 6.
int16_t *short_array(const sqlda *a, int k) {
  int16_t *const arrays[7] = {a->sqlxattr1, a->sqlxattr2, a->sqlxattr3, a->sqlsearchable,
                              a->sqlupdatable, a->sqlparammode, a->sqlxattr4};
  return arrays[k];
}

// A negative sqld means that sqln gives the number of items: sqln 3 with sqld -1 describes 3.
int described(const sqlda *a) { return a->sqld < 0 ? a->sqln : a->sqld; }

void write_desc(dnw_hdl_t *h, WireOut &o, const sn_desc_t &r, bool second) {
  o.u32(static_cast<uint32_t>(r.status));
  const sqlda *a = r.da;
  // The marker is the reverse of direction. A client's request has direction 0 and goes out marked
  // 1, and the reader turns that mark into direction 1 on the server. Status and three widened
  // shorts make 16 bytes.
  if (r.direction == 0) {
    o.i16(1);
    o.i16(a ? a->sqln : 0);
    o.i16(a ? a->sqlnamelen : 0);
    return;
  }
  o.i16(0);
  // After a failure there is nothing to describe, so the record ends at 8 bytes. The reader stops
  // at the same point when it sees the status.
  if (r.status != 0 || !a) return;
  o.i16(a->sqln);
  o.i16(a->sqld);
  const int d = described(a);
  // Raw arrays go out as they lie in memory, without widening or padding: five types take 10
  // bytes, where the element form takes 20.
  const bool raw = second && o.flag != 1;
  const bool old_server = wire_protocol_level(h) < 1400;
  if (d > 0) {
    for (int i = 0; i < d; ++i) {
      // Servers below level 1400 are sent type 12 in place of 26. Both take the same room, so the
      // size functions agree with the writer although they pass no handle.
      const int16_t t = old_server && a->sqltype[i] == 26 ? 12 : a->sqltype[i];
      if (raw) o.raw(&t, 2); else o.i16(t);
    }
    if (raw) {
      o.raw(a->sqlprecision, 4 * static_cast<size_t>(d));
      o.raw(a->sqlscale, 2 * static_cast<size_t>(d));
      o.raw(a->sqlnullable, 2 * static_cast<size_t>(d));
      o.raw(a->sqllen, 4 * static_cast<size_t>(d));
    } else {
      for (int i = 0; i < d; ++i) o.u32(static_cast<uint32_t>(a->sqlprecision[i]));
      for (int i = 0; i < d; ++i) o.i16(a->sqlscale[i]);
      for (int i = 0; i < d; ++i) o.i16(a->sqlnullable[i]);
      for (int i = 0; i < d; ++i) o.u32(static_cast<uint32_t>(a->sqllen[i]));
    }
  }
  o.i16(a->sqlname ? 1 : 0);
  if (a->sqlname) {
    if (raw) {
      // The names go as one block from the first slot, which needs the slots to lie next to each
      // other. sqlnamelen does not travel in a reply; the reader measures the block by its own, so
      // both ends must use the same value.
      if (d > 0) o.raw(a->sqlname[0], static_cast<size_t>(d) * a->sqlnamelen);
    } else {
      for (int i = 0; i < d; ++i)
        if (a->sqlname[i]) o.str(a->sqlname[i], static_cast<size_t>(a->sqlnamelen > 0 ? a->sqlnamelen - 1 : 0));
    }
  }
  if (d > 0) {
    if (raw) {
      o.raw(a->sqlbuflen, 4 * static_cast<size_t>(d));
      o.raw(a->sqlxlen, 4 * static_cast<size_t>(d));
      for (int k = 0; k < 7; ++k) o.raw(short_array(a, k), 2 * static_cast<size_t>(d));
    } else {
      for (int i = 0; i < d; ++i) o.u32(static_cast<uint32_t>(a->sqlbuflen[i]));
      for (int i = 0; i < d; ++i) o.u32(static_cast<uint32_t>(a->sqlxlen[i]));
      for (int k = 0; k < 7; ++k)
        for (int i = 0; i < d; ++i) o.i16(short_array(a, k)[i]);
    }
  }
  for (int k = 0; k < 5; ++k) {
    char **texts = text_array(a, k);
    // Nothing on the wire tells of an absent array. The reader skips by its own SQLDA, so both
    // sides must have the same text arrays.
    if (!texts) continue;
    const char *prev = nullptr;
    for (int i = 0; i < d; ++i) {
      if (!texts[i]) continue;
      const char *t = texts[i];
      // The second form spares repeated texts. For five columns of the_table_name the first sends
      // marker 1 and the text, 4 + 20 bytes, and the others two markers of 1, 8 bytes each: 56 in
      // all, where the first form needs 5 times 20. An empty text is a single marker 0.
      if (!second) {
        o.str(t, kTextMax);
      } else if (!t[0]) {
        o.marker(0);
      } else if (i == 0 || !prev) {
        o.marker(1);
        o.str(t, kTextMax);
      } else if (strncmp(t, prev, kTextMax) == 0) {
        o.marker(1);
        o.marker(1);
      } else {
        o.marker(1);
        o.marker(0);
        o.str(t, kTextMax);
      }
      // Only the text directly before counts, and an empty one counts too: for a, empty, a the
      // last is sent in full again.
      prev = t;
    }
  }
}

// Reads a reply's body after the marker. With `store` false it only checks
// that the body and the SQLDA take it; the caller runs it again to store.
bool read_reply(WireIn &in, sqlda *a, bool second, bool store) {
  const int16_t sqln = in.i16(), sqld = in.i16();
  if (!in.ok()) return false;
  const int d = sqld < 0 ? sqln : sqld;
  // Checked before any array is indexed, since every loop below runs to d. A reply of five items
  // into an SQLDA with room for four fails here with -20066.
  if (sqln < 0 || sqln > a->sqlnalloc || d > a->sqlnalloc) {
    in.fail(kInvalidSqlda);
    return false;
  }
  // Storing starts here, long before the end of the body has been seen, so a storing run is in
  // order only after a checking run over the same bytes has succeeded.
  if (store) {
    a->sqln = sqln;
    a->sqld = sqld;
  }
  const size_t nd = d > 0 ? static_cast<size_t>(d) : 0;
  const bool raw = second && in.flag() != 1;
  // Both runs must move through the body by the same number of bytes; the checking run skips what
  // the storing run copies.
  auto raw_into = [&](void *dest, size_t bytes) {
    if (store) return in.raw(dest, bytes);
    in.skip(bytes);
    return in.ok();
  };
  if (nd) {
    if (raw) {
      raw_into(a->sqltype, 2 * nd);
      raw_into(a->sqlprecision, 4 * nd);
      raw_into(a->sqlscale, 2 * nd);
      raw_into(a->sqlnullable, 2 * nd);
      raw_into(a->sqllen, 4 * nd);
    } else {
      // The value is read in both runs and only the assignment depends on store, which keeps the
      // position in step.
      for (size_t i = 0; i < nd; ++i) { const int16_t v = in.i16(); if (store) a->sqltype[i] = v; }
      for (size_t i = 0; i < nd; ++i) { const int32_t v = in.i32(); if (store) a->sqlprecision[i] = v; }
      for (size_t i = 0; i < nd; ++i) { const int16_t v = in.i16(); if (store) a->sqlscale[i] = v; }
      for (size_t i = 0; i < nd; ++i) { const int16_t v = in.i16(); if (store) a->sqlnullable[i] = v; }
      for (size_t i = 0; i < nd; ++i) { const int32_t v = in.i32(); if (store) a->sqllen[i] = v; }
    }
  }
  const int16_t names = in.i16();
  if (!in.ok()) return false;
  if (names) {
    // A reply that carries names needs an SQLDA with name slots; otherwise it is refused, not read
    // without them.
    if (!a->sqlname || a->sqlnamelen <= 0) {
      in.fail(kInvalidSqlda);
      return false;
    }
    const size_t namelen = static_cast<size_t>(a->sqlnamelen);
    if (raw) {
      if (nd) raw_into(a->sqlname[0], nd * namelen);
    } else {
      // The checking run needs somewhere to put each name, as the SQLDA must not change yet. The
      // limit passed below keeps a name and its terminator within this buffer.
      char scratch[32768];
      for (size_t i = 0; i < nd && in.ok(); ++i)
        in.str(store ? a->sqlname[i] : scratch, namelen - 1 < sizeof scratch - 1 ? namelen - 1 : sizeof scratch - 1);
    }
  }
  if (nd) {
    if (raw) {
      raw_into(a->sqlbuflen, 4 * nd);
      raw_into(a->sqlxlen, 4 * nd);
      for (int k = 0; k < 7; ++k) raw_into(short_array(a, k), 2 * nd);
    } else {
      for (size_t i = 0; i < nd; ++i) { const int32_t v = in.i32(); if (store) a->sqlbuflen[i] = v; }
      for (size_t i = 0; i < nd; ++i) { const int32_t v = in.i32(); if (store) a->sqlxlen[i] = v; }
      for (int k = 0; k < 7; ++k)
        for (size_t i = 0; i < nd; ++i) { const int16_t v = in.i16(); if (store) short_array(a, k)[i] = v; }
    }
  }
  for (int k = 0; k < 5 && in.ok(); ++k) {
    char **texts = text_array(a, k);
    if (!texts) continue;
    const char *prev = nullptr;
    for (size_t i = 0; i < nd && in.ok(); ++i) {
      if (!texts[i]) continue;
      char scratch[SQLDA_TEXTLEN];
      char *dest = store ? texts[i] : scratch;
      if (!second) {
        in.str(dest, kTextMax);
      } else {
        if (!in.need(4)) break;
        // Only the first of the marker's four bytes is looked at.
        const unsigned char m1 = static_cast<unsigned char>(in.pos()[0]);
        in.skip(4);
        if (m1 == 0) {
          dest[0] = '\0';
        } else if (i == 0) {
          in.str(dest, kTextMax);
        } else {
          if (!in.need(4)) break;
          const unsigned char m2 = static_cast<unsigned char>(in.pos()[0]);
          in.skip(4);
          if (m2 == 1) {
            // The repeated text is copied from the slot before, which this same run has already
            // filled. In the checking run prev points at slots still holding old contents, so
            // nothing is copied from it.
            if (store && prev) memcpy(dest, prev, SQLDA_TEXTLEN);
          } else {
            in.str(dest, kTextMax);
          }
        }
      }
      prev = texts[i];
    }
  }
  return in.ok();
}

}  // namespace

namespace vxsql {

// Returns the bytes consumed, or -1 with the error in the handle. kWhole checks and then stores,
// kCheck leaves r and its SQLDA untouched, and kStore stores without checking, so it has to follow
// a kCheck that succeeded on the same bytes.
int read_desc_record(dnw_hdl_t *h, const char *in, sn_desc_t *r, char flag, bool second, RecordPass pass) {
  if (h && h->error() != 0) return -1;
  WireIn check(h, in, flag);
  const int32_t status = check.i32();
  const uint32_t marker = check.u32() & 0xFFFF;
  if (!check.ok()) return wire_fail(h, check.code());
  if (marker == 1) {
    // A request (the server's side): the room of the client's SQLDA. A
    // client's reply never brings it.
    if (pass != RecordPass::kWhole) return wire_fail(h, DSN_ERR_PACKET_SIZE);
    const int16_t n = check.i16(), namelen = check.i16();
    if (!check.ok()) return wire_fail(h, check.code());
    r->status = status;
    r->direction = 1;
    // The request's sqln is cut to the room of the SQLDA held here: 20 asked for with 10 allocated
    // gives 10. namelen is read only to move past it.
    if (r->da) {
      r->da->sqln = n < r->da->sqlnalloc ? n : r->da->sqlnalloc;
      (void)namelen;
    }
    return check.consumed();
  }
  const bool checks = pass != RecordPass::kStore, stores = pass != RecordPass::kCheck;
  if (status != 0 || !r->da) {
    if (stores) {
      r->status = status;
      r->direction = 0;
    }
    return check.consumed();
  }
  // A copy of the reader, taken right after the head, so that the storing run starts at the same
  // byte as the checking run.
  WireIn store = check;
  if (checks && !read_reply(check, r->da, second, false)) return wire_fail(h, check.code());
  if (!stores) return check.consumed();
  // The result is not looked at, because the checking run has already passed the same bytes
  // against the same SQLDA. Status and direction change only after the arrays are filled.
  read_reply(store, r->da, second, true);
  r->status = status;
  r->direction = 0;
  return store.consumed();
}

}  // namespace vxsql

namespace {

int read_desc(dnw_hdl_t *h, const char *in, sn_desc_t *r, char flag, bool second) {
  return vxsql::read_desc_record(h, in, r, flag, second, vxsql::RecordPass::kWhole);
}

}  // namespace

extern "C" {

int dsn_msh_sn_desc_t(dnw_hdl_t *h, char *out, const sn_desc_t *r, char flag) {
  WireOut o{out, 0, flag};
  write_desc(h, o, *r, false);
  return o.n;
}
int dsn_umsh_sn_desc_t(dnw_hdl_t *h, const char *in, sn_desc_t *r, char flag) { return read_desc(h, in, r, flag, false); }
int get_size_sn_desc_t(const sn_desc_t *r) {
  // The flag does not matter for this form: it never uses raw arrays, so its length is the same in
  // both byte orders and 1 serves for either.
  WireOut o{nullptr, 0, 1};
  write_desc(nullptr, o, *r, false);
  return o.n;
}
int dsn_msh_sn_desc2_t(dnw_hdl_t *h, char *out, const sn_desc2_t *r, char flag) {
  if (h && h->error() != 0) return -1;
  WireOut o{out, 0, flag};
  write_desc(h, o, *r, true);
  return o.n;
}
int dsn_umsh_sn_desc2_t(dnw_hdl_t *h, const char *in, sn_desc2_t *r, char flag) { return read_desc(h, in, r, flag, true); }
int get_size_sn_desc2_t(const sn_desc2_t *r, char flag) {
  // Here the flag does change the length, since raw arrays are used only when it is not 1, so the
  // caller must pass the one it will write with.
  WireOut o{nullptr, 0, flag};
  write_desc(nullptr, o, *r, true);
  return o.n;
}

int dsn_alloc_sn_desc_t(dnw_hdl_t *, sn_desc_t *r) {
  r->da = nullptr;
  return 0;
}
int dsn_free_sn_desc_t(dnw_hdl_t *h, sn_desc_t *r) {
  // Without a handle the block cannot be returned and only the pointer is cleared.
  if (h && r->da) h->dsn_free(r->da);
  r->da = nullptr;
  return 0;
}
int dsn_alloc_sn_desc2_t(dnw_hdl_t *h, sn_desc2_t *r) { return dsn_alloc_sn_desc_t(h, r); }
int dsn_free_sn_desc2_t(dnw_hdl_t *h, sn_desc2_t *r) { return dsn_free_sn_desc_t(h, r); }

}  // extern "C"
