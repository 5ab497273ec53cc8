// The fetch records: the layout of the client's output SQLDA (request)
// and a block of rows into its buffers (reply). A reply is checked whole
// against the body and the SQLDA before a byte of it is stored.
#include <string.h>

#include <vector>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net_handle.h"
#include "sqlclient/internal/record_pass.h"
#include "vxsql/sqlrecords.h"

using vxsql::WireIn;
using vxsql::wire_fail;
using vxsql::WireOut;

namespace {

constexpr int kInvalidSqlda = -20066;
constexpr int kNoMemory = -30011;
constexpr int kNetManager = 22;
constexpr int kRawItems = 25;  // the first form's raw shortcut covers these items
// The limit is per item, for all its rows together: 1024 rows of 16384 bytes reach it exactly and
// pass, and one row more is refused.
constexpr size_t kMaxItemBlock = size_t{16} << 20;


// Without an indicator array every value counts as present, as -1 is the mark of a null.
int16_t ind_of(const sqlda *a, int i, int row) { return a->sqlind && a->sqlind[i] ? a->sqlind[i][row] : 0; }

// The first form sends such an item as one block when no row is null. Nothing on the wire says so:
// read_block comes to the same decision from its own sqltype and the indicators received, so the
// two tests must stay alike.
bool raw_shortcut(const sqlda *a, int i, int rows, char flag) {
  if (flag == 1 || i >= kRawItems) return false;
  const int t = a->sqltype[i];
  if (t != 4 && t != 5 && t != 6) return false;
  for (int r = 0; r < rows; ++r)
    if (ind_of(a, i, r) == -1) return false;
  return true;
}

// Writes (or counts) a fetch record; -1 after logging a missing buffer.
int write_fst(dnw_hdl_t *h, WireOut &o, const sn_fst_t &f, bool second) {
  const sqlda *a = f.da;
  const bool raw = second && o.flag != 1;
  o.u32(static_cast<uint32_t>(f.status));
  if (f.direction == 0) {
    o.i16(1);
    const int n = a ? a->sqln : 0;
    o.i16(static_cast<int16_t>(n));
    if (n > 0) {
      if (raw) o.raw(a->sqltype, 2 * static_cast<size_t>(n));
      else for (int i = 0; i < n; ++i) o.i16(a->sqltype[i]);
    }
    // The row count stands between types and lengths, and read_request relies on that order.
    o.i16(a ? a->sqlarrsz : 0);
    if (n > 0) {
      if (raw) o.raw(a->sqllen, 4 * static_cast<size_t>(n));
      else for (int i = 0; i < n; ++i) o.u32(static_cast<uint32_t>(a->sqllen[i]));
    }
    return o.n;
  }
  o.i16(0);
  if (f.status != 0 || !a) return o.n;
  const int rows = f.rows, n = a->sqln;
  o.i16(f.rows);
  o.i16(a->sqln);
  // All indicators go before the first value, because the reader needs them to tell which values
  // follow.
  for (int i = 0; i < n; ++i) {
    if (raw) {
      for (int r = 0; r < rows; ++r) {
        const int16_t v = ind_of(a, i, r);
        o.raw(&v, 2);
      }
    } else {
      for (int r = 0; r < rows; ++r) o.i16(ind_of(a, i, r));
    }
  }
  for (int i = 0; i < n; ++i) {
    const size_t len = static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0);
    // A raw block covers every row, in the second form even the null ones: three rows of length 4
    // take 12 bytes whatever the indicators say.
    if (raw || (!second && raw_shortcut(a, i, rows, o.flag))) {
      // A missing buffer is an error only if bytes are needed from it; a zero length or no rows
      // needs none.
      if (!a->sqldata[i] && len && rows) goto no_buffer;
      if (rows) o.raw(a->sqldata[i], len * rows);
      continue;
    }
    for (int r = 0; r < rows; ++r) {
      // A null sends no value here, so indicators 0, -1, 0 are followed by two values.
      if (ind_of(a, i, r) == -1) continue;
      if (!a->sqldata[i]) goto no_buffer;
      o.value(a->sqldata[i] + len * r, a->sqltype[i], len);
    }
  }
  return o.n;
no_buffer:
  vxsql::log_panic_err(kNetManager, second ? "dsn_msh_sn_fst2_t" : "dsn_msh_sn_fst", "invalid buf", kInvalidSqlda);
  return wire_fail(h, kInvalidSqlda);
}

// Reads a reply's block after status and marker, into `a` when `store`.
bool read_block(WireIn &in, sqlda *a, int16_t *rows_out, bool second, bool store) {
  const int rows = in.i16(), n = in.i16();
  if (!in.ok()) return false;
  // Both counts are held against the client's own SQLDA before they size the vector or index an
  // array. More rows than sqlarrsz would run past the item buffers.
  if (n < 0 || n > a->sqlnalloc || rows < 0 || rows > a->sqlarrsz) {
    in.fail();
    return false;
  }
  const bool raw = second && in.flag() != 1;
  // Indicators are gathered here item by item, row r of item i at i * rows + r. The SQLDA's own
  // arrays are written only at the very end of a storing run.
  std::vector<int16_t> inds(static_cast<size_t>(n) * rows);
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < rows; ++r) {
      int16_t v = 0;
      if (raw) in.raw(&v, 2);
      else v = in.i16();
      inds[static_cast<size_t>(i) * rows + r] = v;
    }
  if (!in.ok()) return false;
  for (int i = 0; i < n && in.ok(); ++i) {
    const size_t len = static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0);
    const int16_t *ind = inds.data() + static_cast<size_t>(i) * rows;
    bool shortcut = raw;
    if (!second && in.flag() != 1 && i < kRawItems && (a->sqltype[i] == 4 || a->sqltype[i] == 5 || a->sqltype[i] == 6)) {
      shortcut = true;
      for (int r = 0; r < rows; ++r)
        if (ind[r] == -1) shortcut = false;
    }
    if (shortcut) {
      // For a block, an item without a buffer is skipped and not refused; its bytes are still
      // passed over so that the next item starts in the right place.
      if (store && a->sqldata[i]) in.raw(a->sqldata[i], len * rows);
      else in.skip(len * rows);
      continue;
    }
    for (int r = 0; r < rows && in.ok(); ++r) {
      char *slot = a->sqldata[i] ? a->sqldata[i] + len * r : nullptr;
      if (ind[r] == -1) {
        if (store && second && slot) memset(slot, 0, len);  // the second form clears a null slot
        continue;
      }
      if (!slot) {
        // Only the checking run logs, so one bad buffer does not give two messages.
        if (!store)
          vxsql::log_panic_err(kNetManager, second ? "dsn_umsh_sn_fst2_t" : "fst_umsh", "invalid null buffer",
                               kInvalidSqlda);
        in.fail(kInvalidSqlda);
        return false;
      }
      // check_value has to pass over the same bytes as get_value, or the two runs would part at
      // the first value.
      if (store) vxsql::get_value(in, slot, len, a->sqltype[i]);
      else vxsql::check_value(in, len, a->sqltype[i]);
    }
  }
  if (!in.ok()) return false;
  if (store) {
    a->sqln = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i)
      if (rows && a->sqlind && a->sqlind[i]) memcpy(a->sqlind[i], inds.data() + static_cast<size_t>(i) * rows, 2 * static_cast<size_t>(rows));
    *rows_out = static_cast<int16_t>(rows);
  }
  return true;
}

bool read_request(WireIn &in, dnw_hdl_t *h, sn_fst_t *f, bool second) {
  const int n = in.i16();
  // Six bytes per item, two for the type and four for the length, and four for the row count are
  // the least a request can take: 34 for five items. Testing this first keeps a large count in a
  // short body from causing an allocation.
  if (!in.ok() || n < 0 || in.left() < (static_cast<size_t>(n) * 6 + 4)) {
    in.fail();
    return false;
  }
  const bool raw = second && in.flag() != 1;
  sqlda *a = nullptr;
  if (n > 0) {
    const int bytes = sqld_getnbytes(n, 0);
    a = static_cast<sqlda *>(h->dsn_alloc(static_cast<size_t>(bytes)));
    if (!a) {
      vxsql::log_panic_err(kNetManager, "sn_fst_t", "no mem", kNoMemory);
      in.fail(kNoMemory);
      return false;
    }
    // The block is zeroed before sqld_setup, which lays out the arrays inside it; the other way
    // round the pointers would be lost.
    memset(a, 0, static_cast<size_t>(bytes));
    sqld_setup(a, n, 0);
    for (int i = 0; i < n; ++i) {
      int16_t t = 0;
      if (raw) in.raw(&t, 2); else t = in.i16();
      a->sqltype[i] = t;
    }
  }
  const int rows = in.i16();
  if (a) {
    for (int i = 0; i < n; ++i) {
      int32_t len = 0;
      if (raw) in.raw(&len, 4); else len = in.i32();
      a->sqllen[i] = len;
      if (len < 0 || len > SQLDA_MAX_BUFLEN) {
        // A refused length is set to 0 so that the product with rows further down stays meaningful
        // while the loop runs on.
        a->sqllen[i] = 0;
        in.fail();
      }
    }
    if (rows < 1) in.fail();
    for (int i = 0; i < n; ++i)
      if (static_cast<size_t>(a->sqllen[i]) * rows > kMaxItemBlock) in.fail();
    // Buffers are allocated only once all lengths and the row count have passed, so a bad last
    // item costs no memory for those before it.
    if (in.ok()) {
      a->sqlarrsz = static_cast<int16_t>(rows);
      for (int i = 0; i < n && in.ok(); ++i) {
        a->sqlind[i] = static_cast<int16_t *>(h->dsn_alloc(2 * static_cast<size_t>(rows)));
        if (a->sqllen[i]) a->sqldata[i] = static_cast<char *>(h->dsn_alloc(static_cast<size_t>(a->sqllen[i]) * rows));
        // An item of length 0 gets no data buffer, and that is not a failure; its indicators are
        // needed all the same.
        if (!a->sqlind[i] || (a->sqllen[i] && !a->sqldata[i])) {
          vxsql::log_panic_err(kNetManager, "sn_fst", "no mem -3", kNoMemory);
          in.fail(kNoMemory);
        }
      }
    }
  }
  if (!in.ok()) return false;
  // f changes only when the whole request has been read and all buffers exist.
  f->da = a;
  f->rows = static_cast<int16_t>(rows);
  f->direction = 1;
  return true;
}

}  // namespace

namespace vxsql {

int read_fst_record(dnw_hdl_t *h, const char *in, sn_fst_t *f, char flag, bool second, RecordPass pass) {
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int32_t status = w.i32();
  const uint32_t marker = w.u32() & 0xFFFF;
  if (!w.ok()) return wire_fail(h, w.code());
  if (marker == 1) {
    // The request form reaches only the server's side, which reads it
    // whole; a client's reply never brings it.
    if (!h || pass != RecordPass::kWhole) return wire_fail(h, DSN_ERR_PACKET_SIZE);
    if (!read_request(w, h, f, second)) return wire_fail(h, w.code());
    f->status = status;
    return w.consumed();
  }
  const bool check = pass != RecordPass::kStore, store = pass != RecordPass::kCheck;
  // Without an SQLDA, or after a failure, the record ends at its head and f->rows keeps its value.
  if (status != 0 || !f->da) {
    if (store) {
      f->status = status;
      f->direction = 0;
    }
    return w.consumed();
  }
  // The copy holds the position of the block's start, and the storing run begins again from there
  // once the check has passed.
  WireIn stored = w;
  int16_t rows = 0;
  if (check && !read_block(w, f->da, &rows, second, false)) return wire_fail(h, w.code());
  if (!store) return w.consumed();
  read_block(stored, f->da, &rows, second, true);
  f->status = status;
  f->direction = 0;
  f->rows = rows;
  return stored.consumed();
}

}  // namespace vxsql

namespace {

int read_fst(dnw_hdl_t *h, const char *in, sn_fst_t *f, char flag, bool second) {
  return vxsql::read_fst_record(h, in, f, flag, second, vxsql::RecordPass::kWhole);
}

}  // namespace

extern "C" {

int dsn_msh_sn_fst_t(dnw_hdl_t *h, char *out, const sn_fst_t *f, char flag) {
  WireOut o{out, 0, flag};
  return write_fst(h, o, *f, false);
}
int dsn_umsh_sn_fst_t(dnw_hdl_t *h, const char *in, sn_fst_t *f, char flag) { return read_fst(h, in, f, flag, false); }
int get_size_sn_fst_t(const sn_fst_t *f, char flag) {
  // Unlike the describe records, even the first form depends on the flag here, because
  // raw_shortcut applies only when it is not 1.
  WireOut o{nullptr, 0, flag};
  return write_fst(nullptr, o, *f, false);
}
int dsn_msh_sn_fst2_t(dnw_hdl_t *h, char *out, const sn_fst2_t *f, char flag) {
  WireOut o{out, 0, flag};
  return write_fst(h, o, *f, true);
}
int dsn_umsh_sn_fst2_t(dnw_hdl_t *h, const char *in, sn_fst2_t *f, char flag) { return read_fst(h, in, f, flag, true); }
int get_size_sn_fst2_t(const sn_fst2_t *f, char flag) {
  WireOut o{nullptr, 0, flag};
  return write_fst(nullptr, o, *f, true);
}

int dsn_alloc_sn_fst_t(dnw_hdl_t *, sn_fst_t *f) {
  f->da = nullptr;
  return 0;
}
int dsn_free_sn_fst_t(dnw_hdl_t *h, sn_fst_t *f) {
  // Only a record read as a request holds buffers from the handle. Otherwise the SQLDA belongs to
  // the caller, so 1 is returned and nothing is released.
  if (f->direction != 1) return 1;
  if (h) h->reset_da_ptrs();
  return 0;
}
int dsn_alloc_sn_fst2_t(dnw_hdl_t *h, sn_fst2_t *f) { return dsn_alloc_sn_fst_t(h, f); }
int dsn_free_sn_fst2_t(dnw_hdl_t *h, sn_fst2_t *f) { return dsn_free_sn_fst_t(h, f); }

}  // extern "C"
