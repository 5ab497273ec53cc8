// The parameter record of an execute: the client's SQLDA with its values
// to the server (request), the values of the output parameters back into
// it (reply). A reply is checked whole against the body, the record's 100
// flags and the SQLDA before a byte of it is stored.
#include <string.h>

#include <algorithm>
#include <vector>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net_handle.h"
#include "sqlclient/internal/record_pass.h"
#include "vxsql/sqlrecords.h"

using vxsql::WireIn;
using vxsql::WireOut;
using vxsql::wire_fail;

namespace {

constexpr int kInvalidSqlda = -20066;
constexpr int kNoMemory = -30011;
constexpr int kNetManager = 22;
constexpr size_t kMaxItemBlock = size_t{16} << 20;

size_t item_len(const sqlda *a, int i) { return static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0); }
int16_t ind_of(const sqlda *a, int i, int row) { return a->sqlind && a->sqlind[i] ? a->sqlind[i][row] : 0; }
int rows_of(const sqlda *a) { return a->sqlarrsz > 0 ? a->sqlarrsz : 0; }
// Items the reply carries: those among the first k whose flag is 1.
bool flagged(const sn_iosqlda_t &r, int i) { return i < r.noutflags && i < SN_IOSQLDA_MAX_FLAGS && r.outflags[i] == 1; }

int invalid_buf(dnw_hdl_t *h) {
  vxsql::log_panic_err(kNetManager, "dsn_msh_sn_iosqlda_t", "Invalid buf", kInvalidSqlda);
  return wire_fail(h, kInvalidSqlda);
}

// Writes (or counts, with a null buffer) either form.
int write_io(dnw_hdl_t *h, WireOut &o, const sn_iosqlda_t &r) {
  const sqlda *a = r.da;
  o.u32(static_cast<uint32_t>(r.status));
  if (r.direction == 0) {
    o.i16(1);
    if (!a) {
      o.i16(0);
      return o.n;
    }
    const int n = a->sqln > 0 ? a->sqln : 0, rows = rows_of(a);
    const bool old_server = wire_protocol_level(h) < 1400;
    o.i16(a->sqln);
    o.i16(a->sqld);
    for (int i = 0; i < n; ++i) o.i16(old_server && a->sqltype[i] == 26 ? 12 : a->sqltype[i]);
    o.i16(a->sqlprecision ? 1 : 0);
    if (a->sqlprecision)
      for (int i = 0; i < n; ++i) o.u32(static_cast<uint32_t>(a->sqlprecision[i]));
    o.i16(a->sqlscale ? 1 : 0);
    if (a->sqlscale)
      for (int i = 0; i < n; ++i) o.i16(a->sqlscale[i]);
    o.i16(a->sqlarrsz);
    for (int i = 0; i < n; ++i) o.u32(static_cast<uint32_t>(a->sqllen[i]));
    for (int i = 0; i < n; ++i)
      for (int row = 0; row < rows; ++row) o.i16(ind_of(a, i, row));
    for (int i = 0; i < n; ++i)
      for (int row = 0; row < rows; ++row) {
        if (ind_of(a, i, row) == -1) continue;
        if (!a->sqldata[i]) return invalid_buf(h);
        o.value(a->sqldata[i] + item_len(a, i) * row, a->sqltype[i], item_len(a, i));
      }
    return o.n;
  }
  o.i16(0);
  if (r.status != 0 && r.status != 100) return o.n;
  if (!a) {
    o.i16(0);
    o.i16(0);
    return o.n;
  }
  const int k = std::clamp<int>(r.noutflags, 0, SN_IOSQLDA_MAX_FLAGS);
  const int n = a->sqln > 0 ? a->sqln : 0, rows = rows_of(a);
  o.i16(static_cast<int16_t>(k));
  o.i16(a->sqln);
  for (int i = 0; i < k; ++i) o.u32(static_cast<uint16_t>(r.outflags[i]));
  if (k == 0) return o.n;
  for (int i = 0; i < n; ++i)
    if (flagged(r, i))
      for (int row = 0; row < rows; ++row) o.i16(ind_of(a, i, row));
  for (int i = 0; i < n; ++i) {
    if (!flagged(r, i)) continue;
    for (int row = 0; row < rows; ++row) {
      if (ind_of(a, i, row) == -1) continue;
      if (!a->sqldata[i]) return invalid_buf(h);
      o.value(a->sqldata[i] + item_len(a, i) * row, a->sqltype[i], item_len(a, i));
    }
  }
  return o.n;
}

// Reads a reply's items after the flag count, into the record and `a`
// when `store`; the first pass only checks.
bool read_reply(WireIn &in, sn_iosqlda_t *r, int k, bool store) {
  sqlda *a = r->da;
  const int n = in.i16();
  if (!in.ok()) return false;
  if (n < 0 || n > a->sqlnalloc) {
    in.fail();
    return false;
  }
  int32_t flags[SN_IOSQLDA_MAX_FLAGS] = {};
  for (int i = 0; i < k; ++i) flags[i] = static_cast<uint16_t>(in.u32() & 0xFFFF);
  if (!in.ok()) return false;
  const int rows = rows_of(a);
  auto is_out = [&](int i) { return i < k && flags[i] == 1; };
  std::vector<int16_t> inds;
  if (k != 0) {
    inds.assign(static_cast<size_t>(n) * rows, 0);
    for (int i = 0; i < n; ++i)
      if (is_out(i))
        for (int row = 0; row < rows; ++row) inds[static_cast<size_t>(i) * rows + row] = in.i16();
    if (!in.ok()) return false;
    size_t widest = 0;
    for (int i = 0; i < n; ++i) widest = std::max(widest, item_len(a, i));
    std::vector<char> scratch(widest + 8);
    for (int i = 0; i < n && in.ok(); ++i) {
      if (!is_out(i)) continue;
      if (!a->sqldata[i]) {
        if (!store)
          vxsql::log_panic_err(kNetManager, "dsn_umsh_sn_iosqlda_t", "Invalid null buffer", kInvalidSqlda);
        in.fail(kInvalidSqlda);
        return false;
      }
      const size_t len = item_len(a, i);
      for (int row = 0; row < rows && in.ok(); ++row) {
        if (inds[static_cast<size_t>(i) * rows + row] == -1) continue;
        vxsql::get_value(in, store ? a->sqldata[i] + len * row : scratch.data(), len, a->sqltype[i]);
      }
    }
    if (!in.ok()) return false;
  }
  if (store) {
    a->sqln = static_cast<int16_t>(n);
    memcpy(r->outflags, flags, sizeof flags);
    r->noutflags = static_cast<int16_t>(k);
    for (int i = 0; i < n && k != 0; ++i)
      if (is_out(i) && rows && a->sqlind && a->sqlind[i])
        memcpy(a->sqlind[i], inds.data() + static_cast<size_t>(i) * rows, 2 * static_cast<size_t>(rows));
  }
  return true;
}

void free_area(dnw_hdl_t *h, sqlda *a) {
  if (!a) return;
  if (a->sqln > 0 && a->sqlind && a->sqlind[0]) h->dsn_free(a->sqlind[0]);
  for (int i = 0; i < a->sqln; ++i)
    if (a->sqldata[i]) {
      h->dsn_free(a->sqldata[i]);
      break;
    }
  h->dsn_free(a);
}

// The server's side: a new SQLDA from the handle's heap with one data
// block and one indicator block, laid out as the request describes.
bool read_request(WireIn &in, dnw_hdl_t *h, sn_iosqlda_t *r) {
  const int n = in.i16();
  if (!in.ok() || n < 0) {
    in.fail();
    return false;
  }
  if (n == 0) {
    r->da = nullptr;
    return true;
  }
  // Each item announces at least its type and its length (8 bytes): a
  // count the body cannot hold is refused before it sizes an allocation.
  if (in.left() < 8 * static_cast<size_t>(n) + 12) {
    in.fail();
    return false;
  }
  const int bytes = sqld_getnbytes(n, 0);
  sqlda *a = static_cast<sqlda *>(h->dsn_alloc(static_cast<size_t>(bytes)));
  if (!a) {
    vxsql::log_panic_err(kNetManager, "insqlda", "no mem - 1", kNoMemory);
    in.fail(kNoMemory);
    return false;
  }
  memset(a, 0, static_cast<size_t>(bytes));
  sqld_setup(a, n, 0);
  a->sqld = in.i16();
  for (int i = 0; i < n; ++i) a->sqltype[i] = in.i16();
  if (in.i16())
    for (int i = 0; i < n; ++i) a->sqlprecision[i] = in.i32();
  if (in.i16())
    for (int i = 0; i < n; ++i) a->sqlscale[i] = in.i16();
  const int rows = in.i16();
  for (int i = 0; i < n; ++i) {
    a->sqllen[i] = in.i32();
    if (a->sqllen[i] < 0 || a->sqllen[i] > SQLDA_MAX_BUFLEN) {
      a->sqllen[i] = 0;
      in.fail();
    }
  }
  // Every row of every item has its indicator in the body.
  if (in.ok() && (rows < 1 || in.left() < 4 * static_cast<size_t>(n) * static_cast<size_t>(rows))) in.fail();
  size_t block = 0;
  for (int i = 0; i < n && in.ok(); ++i) {
    const size_t share = item_len(a, i) * static_cast<size_t>(rows);
    if (share > kMaxItemBlock) in.fail();
    block += (share + 7) & ~size_t{7};
  }
  if (!in.ok()) {
    h->dsn_free(a);
    return false;
  }
  a->sqlarrsz = static_cast<int16_t>(rows);
  char *data = block ? static_cast<char *>(h->dsn_alloc(block)) : nullptr;
  int16_t *inds = static_cast<int16_t *>(h->dsn_alloc(sizeof(int16_t) * static_cast<size_t>(n) * rows));
  if ((block && !data) || !inds) {
    vxsql::log_panic_err(kNetManager, "insqlda", data || !block ? "no mem -3" : "no mem", kNoMemory);
    if (data) h->dsn_free(data);
    if (inds) h->dsn_free(inds);
    h->dsn_free(a);
    in.fail(kNoMemory);
    return false;
  }
  size_t off = 0;
  for (int i = 0; i < n; ++i) {
    a->sqlind[i] = inds + static_cast<size_t>(i) * rows;
    if (a->sqllen[i] == 0) continue;
    a->sqldata[i] = data + off;
    off += (item_len(a, i) * rows + 7) & ~size_t{7};
  }
  for (int i = 0; i < n; ++i)
    for (int row = 0; row < rows; ++row) a->sqlind[i][row] = in.i16();
  for (int i = 0; i < n && in.ok(); ++i)
    for (int row = 0; row < rows && in.ok(); ++row) {
      if (a->sqlind[i][row] == -1) continue;
      if (!a->sqldata[i]) {
        in.fail();  // a value announced for an item of length 0
        break;
      }
      vxsql::get_value(in, a->sqldata[i] + item_len(a, i) * row, item_len(a, i), a->sqltype[i]);
    }
  if (!in.ok()) {
    free_area(h, a);
    return false;
  }
  r->da = a;
  return true;
}

}  // namespace

namespace vxsql {

int read_iosqlda_record(dnw_hdl_t *h, const char *in, sn_iosqlda_t *r, char flag, RecordPass pass) {
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int32_t status = w.i32();
  const uint32_t marker = w.u32() & 0xFFFF;
  if (!w.ok()) return wire_fail(h, w.code());
  if (marker == 1) {
    // The request form reaches only the server's side, which reads it whole.
    if (!h || pass != RecordPass::kWhole || !read_request(w, h, r)) return wire_fail(h, w.code());
    r->status = status;
    r->direction = 1;
    return w.consumed();
  }
  const bool checks = pass != RecordPass::kStore, stores = pass != RecordPass::kCheck;
  if (status != 0 && status != 100) {
    if (stores) {
      r->status = status;
      r->direction = 0;
    }
    return w.consumed();
  }
  const int k = w.i16();
  if (!w.ok() || k < 0 || k > SN_IOSQLDA_MAX_FLAGS) return wire_fail(h, DSN_ERR_PACKET_SIZE);
  if (!r->da) {
    // Output values for a request that sent no SQLDA: malformed when the
    // record is read for a request (the readers in two passes).
    if (pass != RecordPass::kWhole && k != 0) return wire_fail(h, DSN_ERR_PACKET_SIZE);
    w.skip(4);
    if (!w.ok()) return wire_fail(h, w.code());
    if (stores) r->noutflags = static_cast<int16_t>(k);
  } else {
    WireIn store = w;
    if (checks && !read_reply(w, r, k, false)) return wire_fail(h, w.code());
    if (!stores) return w.consumed();
    read_reply(store, r, k, true);
    w = store;
  }
  if (stores) {
    r->status = status;
    r->direction = 0;
  }
  return w.consumed();
}

}  // namespace vxsql

extern "C" {

int dsn_msh_sn_iosqlda_t(dnw_hdl_t *h, char *out, const sn_iosqlda_t *r, char flag) {
  WireOut o{out, 0, flag};
  return write_io(h, o, *r);
}

int get_size_sn_iosqlda_t(const sn_iosqlda_t *r) {
  const sqlda *a = r->da;
  WireOut o{nullptr, 0, 0};
  const int n = write_io(nullptr, o, *r);
  if (n < 0 || r->direction != 0 || !a) return n;
  // The size counts the precision and scale arrays together, on the
  // precision array's word: the writer sends each array that exists.
  const int items = a->sqln > 0 ? a->sqln : 0;
  const int sent = (a->sqlprecision ? 4 * items : 0) + (a->sqlscale ? 4 * items : 0);
  return n - sent + (a->sqlprecision ? 8 * items : 0);
}

int dsn_umsh_sn_iosqlda_t(dnw_hdl_t *h, const char *in, sn_iosqlda_t *r, char flag) {
  return vxsql::read_iosqlda_record(h, in, r, flag, vxsql::RecordPass::kWhole);
}

int dsn_alloc_sn_iosqlda_t(dnw_hdl_t *, sn_iosqlda_t *r) {
  r->status = 0;
  r->direction = 1;
  memset(r->outflags, 0, sizeof r->outflags);
  r->noutflags = 0;
  r->da = nullptr;
  return 0;
}

int dsn_free_sn_iosqlda_t(dnw_hdl_t *h, sn_iosqlda_t *r) {
  if (!h || !r->da) return 0;
  free_area(h, r->da);
  r->da = nullptr;
  return 0;
}

}  // extern "C"
