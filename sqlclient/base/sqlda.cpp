// The SQL descriptor area: its one-block layout, checks, host-variable and
// fetch-array buffer layouts, the direct API's row buffers and its owners.
#include "vxsql/sqlda.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/sqlda_owner.h"

static_assert(offsetof(sqlda, sqldata) == 8 && offsetof(sqlda, sqlind) == 56 && offsetof(sqlda, sqlarrsz) == 88,
              "sqlda: natural layout");
static_assert(sizeof(sqlda) == 216, "sqlda: natural layout");

namespace {

constexpr int kInvalid = -20066;
constexpr int kBufTooHigh = -20070;
constexpr int kNoMemory = -20001;
constexpr int kManager = 20;  // the SQL client's reports
constexpr int kTextBlock = 5 * SQLDA_TEXTLEN;  // xname1, xname2, basecol, basetab, table
constexpr int kMaxRows = 10;

size_t align8(size_t v) { return (v + 7) & ~size_t{7}; }

// Per-item bytes of the arrays after sqltype: seven pointer arrays (eight
// with names), four 32-bit and nine 16-bit arrays.
int array_bytes(int16_t namelen) { return namelen > 0 ? 98 : 90; }

bool used_ok(const sqlda *a) { return a && a->sqld > 0 && a->sqld <= a->sqln; }

}  // namespace

extern "C" int sqld_getnbytes(int n_in, int namelen_in) {
  const int16_t n = static_cast<int16_t>(n_in), namelen = static_cast<int16_t>(namelen_in);
  size_t s = align8(sizeof(sqlda) + 2 * static_cast<size_t>(n));
  s = align8(s + static_cast<size_t>(n) * array_bytes(namelen));
  s += static_cast<size_t>(n) * (namelen > 0 ? namelen + kTextBlock : kTextBlock);
  return static_cast<int>(s);
}

extern "C" void sqld_setup(sqlda *a, int n_in, int namelen_in) {
  if (!a) return;
  const int16_t n = static_cast<int16_t>(n_in), namelen = static_cast<int16_t>(namelen_in);
  char *base = reinterpret_cast<char *>(a);
  size_t off = sizeof(sqlda);
  a->sqln = n;
  a->sqlnalloc = n;
  a->sqltype = reinterpret_cast<int16_t *>(base + off);
  off = align8(off + 2 * static_cast<size_t>(n));
  auto ptrs = [&]() { char **p = reinterpret_cast<char **>(base + off); off += sizeof(char *) * n; return p; };
  auto i32 = [&]() { int32_t *p = reinterpret_cast<int32_t *>(base + off); off += 4 * static_cast<size_t>(n); return p; };
  auto i16 = [&]() { int16_t *p = reinterpret_cast<int16_t *>(base + off); off += 2 * static_cast<size_t>(n); return p; };
  a->sqldata = ptrs();
  a->sqlind = reinterpret_cast<int16_t **>(ptrs());
  if (namelen > 0) {
    a->sqlname = ptrs();
    a->sqlnamelen = namelen;
  } else {
    a->sqlname = nullptr;
    a->sqlnamelen = 0;
  }
  a->sqlxname1 = ptrs();
  a->sqlxname2 = ptrs();
  a->sqlbasecol = ptrs();
  a->sqlbasetab = ptrs();
  a->sqltable = ptrs();
  a->sqllen = i32();
  a->sqlbuflen = i32();
  a->sqlxlen = i32();
  a->sqlprecision = i32();
  a->sqlscale = i16();
  a->sqlnullable = i16();
  a->sqlxattr1 = i16();
  a->sqlxattr2 = i16();
  a->sqlxattr3 = i16();
  a->sqlsearchable = i16();
  a->sqlupdatable = i16();
  a->sqlparammode = i16();
  a->sqlxattr4 = i16();
  off = align8(off);
  a->sqlarrsz = 1;
  if (namelen > 0) {
    for (int i = 0; i < n; ++i, off += namelen) {
      a->sqlname[i] = base + off;
      a->sqlname[i][0] = '\0';
    }
  }
  for (int i = 0; i < n; ++i, off += kTextBlock) {
    char *t = base + off;
    a->sqlxname1[i] = t;
    a->sqlxname2[i] = t + SQLDA_TEXTLEN;
    a->sqlbasecol[i] = t + 2 * SQLDA_TEXTLEN;
    a->sqlbasetab[i] = t + 3 * SQLDA_TEXTLEN;
    a->sqltable[i] = t + 4 * SQLDA_TEXTLEN;
    for (int k = 0; k < 5; ++k) t[k * SQLDA_TEXTLEN] = '\0';
  }
}

extern "C" sqlda *sqld_alloc(int n, int namelen) {
  if (n <= 0 || namelen < 0 || n > INT16_MAX || namelen > INT16_MAX) return nullptr;
  void *p = calloc(1, static_cast<size_t>(sqld_getnbytes(n, namelen)));
  if (!p) return nullptr;
  sqlda *a = static_cast<sqlda *>(p);
  sqld_setup(a, n, namelen);
  return a;
}

extern "C" sqlda *sqld_alloc_hm(int n, int namelen, vxsql_heap_t *heap) {
  if (!heap) return sqld_alloc(n, namelen);
  if (n <= 0 || namelen < 0 || n > INT16_MAX || namelen > INT16_MAX) return nullptr;
  const size_t bytes = static_cast<size_t>(sqld_getnbytes(n, namelen));
  void *p = heap->hmh_alloc(bytes, 0);
  if (!p) return nullptr;
  memset(p, 0, bytes);
  sqlda *a = static_cast<sqlda *>(p);
  sqld_setup(a, n, namelen);
  return a;
}

extern "C" void sqld_free(sqlda *a) { free(a); }

extern "C" void sqld_dealloc_buffers(sqlda *a) {
  if (!a || !a->sqllen || !a->sqldata) return;
  for (int i = 0; i < a->sqlnalloc && i < a->sqln; ++i) {
    if (a->sqllen[i] == 0) continue;
    free(a->sqldata[i]);
    a->sqldata[i] = nullptr;
    if (a->sqlind && a->sqlind[i]) {
      free(a->sqlind[i]);
      a->sqlind[i] = nullptr;
    }
  }
}

extern "C" int sqld_validate(const sqlda *a) {
  if (!a) return 0;
  if (a->sqln <= 0 || a->sqlarrsz <= 0 || !a->sqldata || !a->sqllen || !a->sqlbuflen || !a->sqltype ||
      (a->sqlnamelen > 1 && !a->sqlname))
    return kInvalid;
  for (int i = 0; i < a->sqln; ++i) {
    if (a->sqlbuflen[i] > SQLDA_MAX_BUFLEN) return kBufTooHigh;
    if (a->sqllen[i] < 0 || a->sqlbuflen[i] < 0 || a->sqltype[i] < 1 || a->sqltype[i] > 26 || !a->sqldata[i])
      return kInvalid;
  }
  return 0;
}

extern "C" int tpe_data_gethostlen(int type, int length, int /*scale*/, int *hostlen) {
  int h;
  switch (type) {
    case 1: case 17: case 18: case 19: case 20: case 21: h = length + 1; break;
    case 2: case 8: h = 20; break;
    case 3: h = 2; break;
    case 4: case 5: case 7: h = 4; break;
    case 6: case 16: h = 8; break;
    case 9: h = 6; break;
    case 10: h = 10; break;
    case 11: case 13: h = 1; break;
    case 12: case 26: h = static_cast<int>(align8(static_cast<size_t>(length) + 4)); break;
    case 14: case 15: case 22: case 23: case 24: case 25: h = 65500; break;
    default: return kInvalid;
  }
  if (hostlen) *hostlen = h;
  return 0;
}

extern "C" int tpe_setup_sqlda(sqlda *a, void *buffer, int size) {
  if (!used_ok(a) || !a->sqllen || !a->sqldata || !a->sqlind || !buffer || size < 0) return kInvalid;
  // Everything is computed before a pointer is set: an area whose buffers
  // do not fit keeps what it held.
  size_t stride_sum = 0;
  for (int i = 0; i < a->sqld; ++i) {
    if (a->sqllen[i] < 0) return kInvalid;
    stride_sum += a->sqllen[i] >= 65502 ? 65504 : align8(static_cast<size_t>(a->sqllen[i]));
  }
  const uintptr_t start = align8(reinterpret_cast<uintptr_t>(buffer));
  const size_t skip = start - reinterpret_cast<uintptr_t>(buffer);
  const size_t usable = static_cast<size_t>(size) > skip ? static_cast<size_t>(size) - skip : 0;
  size_t rows = stride_sum ? usable / stride_sum : kMaxRows;
  size_t ind;
  if (rows == 0) {
    rows = 1;
    ind = 8;
  } else if (rows <= kMaxRows) {
    ind = align8(2 * rows);
  } else {
    rows = kMaxRows;
    ind = 24;
  }
  size_t used = skip;
  for (int i = 0; i < a->sqld; ++i) {
    const size_t stride = a->sqllen[i] >= 65502 ? 65504 : align8(static_cast<size_t>(a->sqllen[i]));
    used += ind + rows * stride;
  }
  if (used > static_cast<size_t>(size)) return used > INT32_MAX ? INT32_MAX : static_cast<int>(used);
  char *p = reinterpret_cast<char *>(start);
  for (int i = 0; i < a->sqld; ++i) {
    const size_t stride = a->sqllen[i] >= 65502 ? 65504 : align8(static_cast<size_t>(a->sqllen[i]));
    a->sqlind[i] = reinterpret_cast<int16_t *>(p);
    p += ind;
    a->sqldata[i] = p;
    p += rows * stride;
  }
  a->sqlarrsz = static_cast<int16_t>(rows);
  return 0;
}

extern "C" int tpe_host_sqlda(sqlda *a, void *buffer, int size) {
  if (!used_ok(a) || !a->sqltype || !a->sqllen) return kInvalid;
  for (int i = 0; i < a->sqld; ++i) {
    int h = 0;
    const int rc = tpe_data_gethostlen(a->sqltype[i], a->sqlprecision ? a->sqlprecision[i] : 0,
                                       a->sqlscale ? a->sqlscale[i] : 0, &h);
    if (rc) return rc;
    a->sqllen[i] = h;
    if (a->sqltype[i] == 8) a->sqltype[i] = 2;  // MONEY is held as NUMERIC in host variables
  }
  return tpe_setup_sqlda(a, buffer, size);
}

extern "C" int tpe_char_sqlda(sqlda *a, void *buffer, int size) {
  if (!used_ok(a) || !a->sqltype || !a->sqllen) return kInvalid;
  for (int i = 0; i < a->sqld; ++i) {
    const int t = a->sqltype[i];
    if (t >= 0 && t <= 16) {
      switch (t) {
        case 0: case 1: case 12: case 14: case 15: break;
        case 3: a->sqllen[i] = 8; break;
        case 4: a->sqllen[i] = 16; break;
        case 11: a->sqllen[i] = 5; break;
        case 13: a->sqllen[i] = 2; break;
        case 16: a->sqllen[i] = 32; break;
        default: a->sqllen[i] = 24; break;
      }
    }
    a->sqltype[i] = 1;
  }
  return tpe_setup_sqlda(a, buffer, size);
}

// A fetch-array allocation remembers itself in front of the block, so that
// fada_dealloc_buffers frees only what fada_alloc_buffers allocated.
extern "C" int fada_alloc_buffers(sqlda *a, int size, int rows, void *buffer) {
  if (!a || a->sqld < 0 || a->sqld > a->sqln || rows <= 0 || rows > INT16_MAX) return kInvalid;
  const size_t n = static_cast<size_t>(a->sqld);
  size_t total_len = 0;
  for (size_t i = 0; i < n; ++i) {
    if (a->sqllen[i] < 0) return kInvalid;
    if (a->sqllen[i] > 65501) a->sqllen[i] = 65501;
    total_len += static_cast<size_t>(a->sqllen[i]);
  }
  const size_t r = static_cast<size_t>(rows);
  char *start;
  if (!buffer) {
    start = static_cast<char *>(calloc(1, 8 * n + total_len * r + 2 * n * r + 8));
    if (!start) return kNoMemory;
  } else {
    const long long room = static_cast<long long>(size) - 8 * static_cast<long long>(n) - 8;
    const long long per_row = static_cast<long long>(total_len + 2 * n);
    if (room < 0 || (per_row > 0 && room / per_row < rows)) return 1;
    start = static_cast<char *>(buffer);
  }
  a->sqlarrsz = static_cast<int16_t>(rows);
  size_t off = 0;
  for (size_t i = 0; i < n; ++i) {
    off = align8(off);
    a->sqldata[i] = start + off;
    off += r * static_cast<size_t>(a->sqllen[i]);
  }
  off = align8(8 * n + total_len * r);
  for (size_t i = 0; i < n; ++i, off += 2 * r) a->sqlind[i] = reinterpret_cast<int16_t *>(start + off);
  if (!buffer) a->sqlnalloc = -1;  // the block belongs to the area: see fada_dealloc_buffers
  return 0;
}

extern "C" void fada_dealloc_buffers(sqlda *a) {
  if (!a || a->sqlnalloc != -1 || a->sqln <= 0) return;
  free(a->sqldata[0]);
  for (int i = 0; i < a->sqln; ++i) {
    a->sqldata[i] = nullptr;
    a->sqlind[i] = nullptr;
  }
  a->sqlnalloc = 0;
}

extern "C" int setup_fa_da(void *buffer, int size, int n, int namelen, int rows, const sqlda *src, sqlda **out) {
  if (!src || !out || n <= 0 || n > src->sqln) return kInvalid;
  sqlda *a;
  if (buffer) {
    const int head = sqld_getnbytes(n, namelen);
    if (size < head) return 1;
    memset(buffer, 0, static_cast<size_t>(head));
    a = static_cast<sqlda *>(buffer);
    sqld_setup(a, n, namelen);
  } else {
    a = sqld_alloc(n, 0);
    if (!a) return kNoMemory;
  }
  for (int i = 0; i < n; ++i) {
    a->sqllen[i] = src->sqllen[i];
    a->sqltype[i] = src->sqltype[i];
    a->sqlprecision[i] = src->sqlprecision[i];
    a->sqlscale[i] = src->sqlscale[i];
    a->sqlnullable[i] = src->sqlnullable[i];
  }
  a->sqld = static_cast<int16_t>(src->sqln < n ? src->sqln : n);
  int rc;
  if (buffer) {
    const int head = sqld_getnbytes(n, namelen);
    rc = fada_alloc_buffers(a, size - head, rows, static_cast<char *>(buffer) + head);
  } else {
    rc = fada_alloc_buffers(a, 0, rows, nullptr);
    if (rc) sqld_free(a);
  }
  if (rc == 0) *out = a;
  return rc;
}

extern "C" int vxsqlAllocSqldaData(sqlda *a) {
  if (!a || a->sqln <= 0 || a->sqlarrsz <= 0) return kInvalid;
  const size_t rows = static_cast<size_t>(a->sqlarrsz);
  for (int i = 0; i < a->sqln; ++i) {
    a->sqldata[i] = static_cast<char *>(calloc(1, rows * static_cast<size_t>(a->sqllen[i] > 0 ? a->sqllen[i] : 0) + 1));
    a->sqlind[i] = static_cast<int16_t *>(calloc(rows, sizeof(int16_t)));
    if (!a->sqldata[i] || !a->sqlind[i]) return kNoMemory;
    const int t = a->sqltype[i];
    if (t == 14 || t == 15 || t == 22 || t == 23)
      for (size_t r = 0; r < rows; ++r) a->sqlind[i][r] = -1;
  }
  return 0;
}

extern "C" void vxsqlFreeSqldaData(sqlda *a) {
  if (!a) return;
  for (int i = 0; i < a->sqln; ++i) {
    free(a->sqldata[i]);
    free(a->sqlind[i]);
    a->sqldata[i] = nullptr;
    a->sqlind[i] = nullptr;
  }
}

extern "C" int vxsqlExpandSqldaDataFieldSize(sqlda *a, int item, int size) {
  if (!a || item < 0 || item >= a->sqln || size < 0 || a->sqlarrsz <= 0) return kInvalid;
  const size_t rows = static_cast<size_t>(a->sqlarrsz);
  char *fresh = static_cast<char *>(calloc(1, rows * static_cast<size_t>(size) + 1));
  if (!fresh) return kNoMemory;
  const size_t old = static_cast<size_t>(a->sqllen[item] > 0 ? a->sqllen[item] : 0);
  const size_t keep = old < static_cast<size_t>(size) ? old : static_cast<size_t>(size);
  if (a->sqldata[item])
    for (size_t r = 0; r < rows; ++r) memcpy(fresh + r * size, a->sqldata[item] + r * old, keep);
  free(a->sqldata[item]);
  a->sqldata[item] = fresh;
  a->sqllen[item] = size;
  return 0;
}

namespace vxsql {

sql_da_t::sql_da_t(int n, bool owns_buffers, hm_hdl_t *heap) : heap_(heap), owns_buffers_(owns_buffers ? 1 : 0) {
  da_ = heap ? sqld_alloc_hm(n, 65, heap) : sqld_alloc(n, 65);
  if (n != 0 && !da_) {
    tpe_errlog_mesg(0, "No memory for allocating SQLDA\n");
    log_panic_err(kManager, "sql_da_t", "1", kNoMemory);
  }
}

sqlda *sql_da_t::get_sqlda() {
  if (!one_shot_) {
    tpe_errlog_mesg(0, "Already used\n");
    log_panic_err(kManager, "sql_da_t", "1", kInvalid);
    return nullptr;
  }
  one_shot_ = 0;
  return da_;
}

sql_da_t::~sql_da_t() {
  if (!da_) return;
  if (owns_buffers_ == 1) sqld_dealloc_buffers(da_);
  if (heap_)
    heap_->hmh_itm_free(da_);
  else
    sqld_free(da_);
}

heap_stmt_t::heap_stmt_t(size_t size) {
  if (size == 0) return;
  stmt_ = static_cast<char *>(calloc(1, size));
  if (!stmt_) {
    tpe_errlog_mesg(0, "No memory for allocating stmt\n");
    log_panic_err(kManager, "heap_stmt_t", "1", kNoMemory);
  }
}

heap_stmt_t::~heap_stmt_t() { free(stmt_); }

}  // namespace vxsql
