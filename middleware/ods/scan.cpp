// The data files of the cursors and the scans over them: the places a file
// is looked for, the shared open-file records, OPEN's positioning by key
// ranges and FETCH's rows with the range checks, the record types, the
// occurrences of a subtable and the conversion of every column.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "kelmo/statusw.h"
#include "middleware/ods/keyrange.h"
#include "middleware/ods/odsint.h"
#include "qm/ostcat.h"
#include "qm/qnum.h"
#include "qm/qutil.h"
#include "qm/qval.h"

namespace ods {

// The scan state of a cursor.
struct Scan {
  std::vector<unsigned char> rec, saved;
  std::vector<KeyCheck> checks;  // combined, one or two a segment
  int knu = 0;          // Keldra key number
  bool backward = false;
  bool positioned = false;
  bool done = false;
  bool single = false;  // a unique key given whole: one row
  bool rows = false;    // a row has been answered
  bool counting = false;
  bool reads = false;   // the scan has read a record through the handle
  bool empty = false;   // the key conditions exclude every record
  long count_left = 0;
  bool have_record = false;  // subtables: the record in saved gives rows
  int occ[16] = {};
  long recno = 0;
  // Where OPEN put the handle: the key in start_rec (or the record number)
  // with its length and mode, so that a scan whose handle another cursor
  // moved before its first read starts there again.
  std::vector<unsigned char> start_rec;
  int start_len = 0;
  int start_mode = F_NOT_LESS;
  long start_recno = 1;
  // A relative file's scan bounded by RECORD_NUMBER: the checks compare
  // the record number (8 bytes, big-endian) instead of record bytes.
  bool by_recno = false;
  // An index with duplicates: its fields in the record, and how many
  // records of the last key value the handle has passed (the run), by
  // which another cursor's moves are undone exactly.
  std::vector<std::pair<int, int>> keyparts;  // offset, length
  bool dups = false;
  long run = 0;
  std::vector<unsigned char> runkey;
  long seq_reads = 0;  // a sequential file: the records the scan has read
};

namespace {

constexpr int kModeInput = 0;
constexpr int kModeIO = 16386;

void *open_one(const char *path, int org, int mode, int reclen, int nkeys) {
  char params[64];
  std::snprintf(params, sizeof params, "%d,%d,%d", reclen, reclen, nkeys > 0 ? nkeys : 1);
  switch (org) {
    case 0: return k5_open(path, mode, params);
    case 1: return Ar_open(path, mode, reclen, reclen, nullptr);
    default: return As_open(path, mode, reclen, -1, 0, 32, 0, 0);
  }
}

void close_handle(int org, void *h) {
  if (h == nullptr) return;
  if (org == 0) k5_close(h);
  else if (org == 1) Ar_close(h);
  else As_close(h, 0);
}

void unlink_and_close(Conn *c, OpenFile *f) {
  for (OpenFile **p = &c->files; *p != nullptr; p = &(*p)->next) {
    if (*p == f) {
      *p = f->next;
      break;
    }
  }
  close_handle(f->org, f->handle);
  delete f;
}

// Reads the next record in the scan's direction; the record length or 0.
int read_next(Cursor *cur, Scan *s) {
  void *h = cur->of->handle;
  char *rec = reinterpret_cast<char *>(s->rec.data());
  switch (cur->organisation) {
    case 0: return s->backward ? k5_previous(h, rec) : k5_next(h, rec);
    case 1: return s->backward ? Ar_previous(h, rec) : Ar_next(h, rec);
    default: return As_read(h, rec);
  }
}

// The record number as a RECORD_NUMBER check compares it: 8 bytes,
// big-endian, so that the bytes' order is the numbers'.
void put_recno(unsigned char *p, long long n) {
  for (int i = 7; i >= 0; --i, n >>= 8) p[i] = static_cast<unsigned char>(n & 0xFF);
}

long long get_recno(const unsigned char *p) {
  long long n = 0;
  for (int i = 0; i < 8; ++i) n = n << 8 | p[i];
  return n;
}

// The highest record number the library takes (a long): no relative file
// holds a record beyond it.
constexpr long long kRecnoCeiling = std::numeric_limits<long>::max();

// The read settings of a FETCH: no record locks unless the file is open
// for update, and the connection's read time-out as the library's wait for
// a locked record; put back when the fetch ends.
class ReadSettings {
 public:
  ReadSettings(const Conn *c, bool update) : no_lock_(Astdlib_f_no_lock()), wait_(Akeldra_s_timeout()) {
    kept_lock_ = *no_lock_;
    kept_wait_ = *wait_;
    if (!update) *no_lock_ = 1;
    if (c->timeout > 0) *wait_ = c->timeout * 100;
  }
  ~ReadSettings() {
    *wait_ = kept_wait_;
    *no_lock_ = kept_lock_;
  }
  ReadSettings(const ReadSettings &) = delete;
  ReadSettings &operator=(const ReadSettings &) = delete;

 private:
  short *no_lock_;
  int32_t *wait_;
  short kept_lock_;
  int32_t kept_wait_;
};

// Whether the record's key of the scan's index equals key.
bool same_key(const Scan *s, const unsigned char *rec, const std::vector<unsigned char> &key) {
  std::size_t at = 0;
  for (const auto &[off, len] : s->keyparts) {
    if (at + static_cast<std::size_t>(len) > key.size() ||
        std::memcmp(rec + off, key.data() + at, static_cast<std::size_t>(len)) != 0)
      return false;
    at += static_cast<std::size_t>(len);
  }
  return true;
}

// Counts the record just read into the run of its key value.
void count_run(Scan *s) {
  if (!s->dups) return;
  if (s->run > 0 && same_key(s, s->rec.data(), s->runkey)) {
    ++s->run;
    return;
  }
  s->runkey.clear();
  for (const auto &[off, len] : s->keyparts)
    s->runkey.insert(s->runkey.end(), s->rec.begin() + off, s->rec.begin() + off + len);
  s->run = 1;
}

// Puts the handle where OPEN found the scan's start; false when nothing is
// there (the library's error number says why).
bool start_scan(Cursor *cur, Scan *s) {
  void *h = cur->of->handle;
  cur->of->user = cur;
  s->run = 0;
  s->seq_reads = 0;
  if (cur->organisation == 0) {
    std::copy(s->start_rec.begin(), s->start_rec.end(), s->rec.begin());
    return k5_start(h, reinterpret_cast<char *>(s->rec.data()), s->knu, s->start_len, s->start_mode) != 0;
  }
  if (cur->organisation == 1) return Ar_start(h, s->start_recno, s->start_mode) != 0;
  // A sequential file from its first record, also when an earlier scan read
  // it to its end (the remote layer cannot seek: its handle reads on).
  As_seek(h, 0, 0);
  return true;
}

enum class Placed { kNone, kBehind, kPending };

// Another cursor of the same file moved the shared handle since this scan
// last read: the handle is put back so that the next read goes on where
// the scan stopped. Before its first read the scan starts again. After it,
// the handle goes past the last record read: in a sequential file by
// reading again as many records from the first; by the relative record
// number; by the key of a unique index; on an index with duplicates to the
// first record of the last key value, and the run of that value read
// again. A record of another value met in the run (one of the run was
// deleted meanwhile) is the scan's next record: left in rec, kPending.
// kNone: nothing follows, or a read failed (the library's error number).
Placed reposition(Cursor *cur, Scan *s) {
  void *h = cur->of->handle;
  if (!s->reads) return start_scan(cur, s) ? Placed::kBehind : Placed::kNone;
  cur->of->user = cur;
  if (cur->organisation == 1)
    return Ar_start(h, s->recno, s->backward ? F_LESS : F_GREATER) != 0 ? Placed::kBehind : Placed::kNone;
  if (cur->organisation == 2) {
    // From the first record past as many as the scan has read (the remote
    // layer cannot seek: its handle reads on).
    if (As_seek(h, 0, 0) == 0) return Placed::kBehind;
    for (long i = 0; i < s->seq_reads; ++i)
      if (read_next(cur, s) <= 0) return Placed::kNone;
    return Placed::kBehind;
  }
  std::vector<unsigned char> key = s->rec;
  if (!s->dups)
    return k5_start(h, reinterpret_cast<char *>(key.data()), s->knu, 0, s->backward ? F_LESS : F_GREATER) != 0
               ? Placed::kBehind
               : Placed::kNone;
  if (k5_start(h, reinterpret_cast<char *>(key.data()), s->knu, 0, s->backward ? F_NOT_GREATER : F_NOT_LESS) == 0)
    return Placed::kNone;
  const long run = s->run;
  for (long i = 0; i < run; ++i) {
    if (read_next(cur, s) <= 0) return Placed::kNone;
    if (!same_key(s, s->rec.data(), s->runkey)) {
      s->run = 0;
      count_run(s);
      return Placed::kPending;
    }
  }
  return Placed::kBehind;
}

int compare_bytes(const unsigned char *a, const unsigned char *b, int n) {
  const int r = std::memcmp(a, b, static_cast<std::size_t>(n));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool holds(int cmp, int r) {
  switch (cmp) {
    case 0: return r < 0;
    case 1: return r <= 0;
    case 2:
    case 3: return r == 0;
    case 4: return r > 0;
    default: return r >= 0;
  }
}

// The overflow mode of a key value by its comparison: a value beyond the
// field clamps where the clamped start still finds every record.
int overflow_mode(int cmp) {
  switch (cmp) {
    case 4:
    case 5: return 0;  // too high: start at the largest value; too low: cannot place
    case 0:
    case 1: return 4;
    default: return 2;
  }
}

const QVAL *value_at(const void *p) { return static_cast<const QVAL *>(p); }

// The pseudo-column of a relative file that holds the record number.
bool record_number_column(const Cursor *cur, const ColDesc &d) {
  return cur->organisation == 1 && (d.attributes & 1) && d.origtype == 0 && std::strcmp(d.name, "RECORD_NUMBER") == 0;
}

// The fields of the scan's index in the record and whether it admits
// duplicates; an index whose fields lie outside the record is taken as
// unique (its run cannot be told).
void take_key_fields(const Table *t, const WDS_KEY &k, Scan *s) {
  s->keyparts.clear();
  s->dups = !k.UNQ;
  for (int j = 0; j < k.NKC && j < 16; ++j) {
    const int col = k.KCA[j];
    if (col < 0 || col >= static_cast<int>(t->cols.size())) {
      s->dups = false;
      return;
    }
    const ColDesc &d = t->cols[static_cast<std::size_t>(col)];
    if (d.roffset < 0 || d.rlength <= 0 || d.roffset + d.rlength > t->reclen) {
      s->dups = false;
      return;
    }
    s->keyparts.emplace_back(d.roffset, d.rlength);
  }
  if (s->keyparts.empty()) s->dups = false;
}

// A RECORD_NUMBER bound as a whole record number: a fractional value
// rounds towards the records it admits, an equality with one admits none
// (*none), and the number is kept between 0 and the ceiling, where every
// comparison still admits the same records. False when the value is not a
// number.
bool recno_bound(const QVAL *v, int cmp, long long *n, bool *none) {
  char text[80];
  int len = 0;
  if (v->dty == QDT_NUM) {
    len = QCVN2S(v->data, v->len, text, 60, 0);
  } else if (v->dty == QDT_INT && v->len == 4) {
    int32_t i;
    std::memcpy(&i, v->data, 4);
    len = std::snprintf(text, sizeof text, "%d", i);
  } else if (v->dty == QDT_CHAR && v->len < static_cast<int>(sizeof text)) {
    std::memcpy(text, v->data, v->len);
    len = v->len;
  }
  if (len <= 0 || len >= static_cast<int>(sizeof text)) return false;
  text[len] = '\0';
  char *end = nullptr;
  const long double x = std::strtold(text, &end);
  while (end != nullptr && *end == ' ') ++end;
  if (end == text || end == nullptr || *end != '\0' || x != x) return false;
  const long double fl = std::floor(x), ce = std::ceil(x);
  long double b = x;
  *none = false;
  switch (cmp) {
    case KC_GT:
    case KC_LE: b = fl; break;
    case KC_GE:
    case KC_LT: b = ce; break;
    default:
      if (fl != x) *none = true;
      break;
  }
  if (b < 0) b = 0;
  if (b > static_cast<long double>(kRecnoCeiling)) b = static_cast<long double>(kRecnoCeiling);
  *n = static_cast<long long>(b);
  return true;
}

// The value slot of column i in the row buffer.
QVAL *slot(WDS *w, const Table *t, int i) {
  return reinterpret_cast<QVAL *>(w->WBP + t->cols[static_cast<std::size_t>(i)].voff);
}

void put_null(QVAL *v, int dty) {
  v->dty = static_cast<unsigned char>(dty);
  v->flg = 0;
  v->len = 0;
}

// Converts the record into the row buffer; false after the error answer.
bool answer_row(WDS *w, Conn *c, Cursor *cur, Scan *s, const unsigned char *rec) {
  const Table *t = cur->table;
  const int ncols = static_cast<int>(t->cols.size()) - 1;
  const bool subtable = (t->attributes & 4) != 0;
  // Record types: the outcome of every condition for this record.
  std::vector<int> types(t->xconds.size() + 1, 1);
  for (std::size_t k = 0; k < t->xconds.size(); ++k)
    types[k + 1] = A4TestCOBOLCond(const_cast<XfdRecord *>(&t->xfd), static_cast<int>(k + 1),
                                   reinterpret_cast<const char *>(rec));
  long shift = 0;
  if (subtable)
    for (int l = 0; l < t->levels && l < 16; ++l) shift += static_cast<long>(s->occ[l]) * t->group_span;
  for (int i = 0; i < ncols; ++i) {
    const ColDesc &d = t->cols[static_cast<std::size_t>(i)];
    QVAL *v = slot(w, t, i);
    if (v->dty == 96) continue;  // a column the engine does not use
    const int dty = d.type == 0 ? QDT_NUM : d.type;
    if (d.condition > 0 && (d.condition >= static_cast<int>(types.size()) || !types[static_cast<std::size_t>(d.condition)])) {
      put_null(v, dty);
      continue;
    }
    if (subtable && (d.attributes & 32)) {
      unsigned char num[QNUM_BUFLEN];
      const int n = QCVI42N(s->occ[d.roffset] + 1, num);
      v->dty = QDT_NUM;
      v->flg = 0;
      v->len = static_cast<unsigned short>(n);
      std::memcpy(v->data, num, static_cast<std::size_t>(n));
      continue;
    }
    if (record_number_column(cur, d)) {
      unsigned char num[QNUM_BUFLEN];
      const int n = QCVI42N(static_cast<int>(s->recno), num);
      v->dty = QDT_NUM;
      v->flg = 0;
      v->len = static_cast<unsigned short>(n);
      std::memcpy(v->data, num, static_cast<std::size_t>(n));
      continue;
    }
    const long at = d.roffset + ((subtable && (d.attributes & 64)) ? shift : 0);
    if (at < 0 || at + d.rlength > t->reclen) {
      WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_COLUMNS]);
      return false;
    }
    int empty = 0;
    if (c->debug > 1) log_conversion(c, "FETCH PRECNVT", nullptr, d, rec + at);
    if (cnvt_output(c, v, &t->cvt, d, rec + at, &empty) != 0) return false;
    if (c->debug > 1) log_conversion(c, "FETCH POSTCNVT", v, d, nullptr);
  }
  // ROWID: the first index's key fields, or the record number.
  QVAL *r = slot(w, t, ncols);
  if (r->dty != 96) {
    const ColDesc &d = t->cols[static_cast<std::size_t>(ncols)];
    r->dty = 98;
    r->flg = 0;
    if (cur->organisation == 0 && !t->keys.empty() && t->keys[0].KCA[0] != ncols) {
      int n = 0;
      for (int j = 0; j < t->keys[0].NKC; ++j) {
        const ColDesc &k = t->cols[t->keys[0].KCA[j]];
        if (n + k.rlength > d.vlen) break;
        std::memcpy(r->data + n, rec + k.roffset, static_cast<std::size_t>(k.rlength));
        n += k.rlength;
      }
      r->len = static_cast<unsigned short>(n);
    } else {
      const int32_t recno = static_cast<int32_t>(s->recno);
      std::memcpy(r->data, &recno, 4);
      r->len = 4;
    }
  }
  w->NRA = 1;
  w->ARS = 0;
  return true;
}

void end_of_data(WDS *w, Scan *s) {
  s->done = true;
  w->NRA = 0;
  w->ARS = 1;
}

// 1 when the number is above what the field's digits hold, -1 when below,
// else 0.
int beyond_field(const QVAL *v, const ColDesc &d) {
  if (v->len <= 1) return 0;
  char text[64];
  const int n = QCVN2S(v->data, v->len, text, 40, 0);
  if (n <= 0) return 0;
  int whole = 0;
  bool lead = true;
  for (int i = 0; i < n && text[i] != '.'; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    if (lead && text[i] == '0') continue;
    lead = false;
    ++whole;
  }
  const int room = d.digits - ((d.attributes & 4) ? d.scale : -d.scale);
  if (whole <= (room > 0 ? room : 0)) return 0;
  return v->data[0] < QNUM_ZERO ? -1 : 1;
}

// Whether a text field reads as NULL: blank, or starting with a zero byte,
// under the default null_alpha_read.
bool text_reads_null(const Conn *c, const ColDesc &d, const unsigned char *f) {
  if (d.type != QDT_CHAR || c->null_alpha_read != 0) return false;
  if (d.rlength > 0 && f[0] == 0) return true;
  for (int i = 0; i < d.rlength; ++i)
    if (f[i] != ' ') return false;
  return true;
}

// The comparisons of one range in the field's form, added to the scan's
// checks; false after the error answer.
bool place_key(WDS *w, Conn *c, Cursor *cur, Scan *s, const WDS_KRANGE &r, const WDS_KEY &k, int range) {
  const Table *t = cur->table;
  const int nseg = r.nseg < 0 ? 0 : (r.nseg > k.NKC ? k.NKC : r.nseg);
  for (int j = 0; j < nseg; ++j) {
    const QVAL *v = value_at(r.val[j]);
    if (v == nullptr) break;
    if (v->dty == QDT_RAW && v->len == 1) break;  // the order marker
    const ColDesc &d = t->cols[k.KCA[j]];
    KeyCheck chk;
    chk.col = k.KCA[j];
    chk.cmp = r.cmp[j];
    chk.seg = j;
    chk.range = range;
    // A NULL value: only "=" holds, on the fields that read as NULL, which
    // a key finds only as the blank text field and as the zero bytes of an
    // ordered binary field.
    std::vector<unsigned char> zeros(static_cast<std::size_t>(d.rlength), 0);
    const bool null_binary = binary_reads_null(d, zeros.data());
    if (v->len == 0 && (chk.cmp != KC_EQ || ((d.type != QDT_CHAR || c->null_alpha_read != 0) && !null_binary))) {
      s->empty = true;
      return true;
    }
    if (v->len == 0 && null_binary) {
      chk.bytes = zeros;
      chk.len = d.rlength;
      s->checks.push_back(chk);
      continue;
    }
    if (s->by_recno && j == 0) {
      long long n = 0;
      bool none = false;
      if (!recno_bound(v, chk.cmp, &n, &none)) {
        WDS149(w, "KELDRA", "Operand overflow");
        return false;
      }
      if (none) {
        s->empty = true;
        return true;
      }
      if (chk.cmp == KC_PREFIX) chk.cmp = KC_EQ;
      chk.bytes.assign(8, 0);
      put_recno(chk.bytes.data(), n);
      chk.len = 8;
      s->checks.push_back(chk);
      break;
    }
    // A number with more integer digits than a COBOL field holds would
    // lose its high digits: a bound it makes true for every record is
    // dropped, one it makes false for all empties the scan.
    if (v->dty == QDT_NUM && d.origtype >= 100) {
      const int over = beyond_field(v, d);
      if (over != 0) {
        const bool lower = chk.cmp == KC_GT || chk.cmp == KC_GE;
        const bool upper = chk.cmp == KC_LT || chk.cmp == KC_LE;
        if ((lower && over < 0) || (upper && over > 0)) break;
        s->empty = true;
        return true;
      }
    }
    std::vector<unsigned char> field(static_cast<std::size_t>(d.rlength), ' ');
    log_conversion(c, "OPEN PRECNVT", v, d, nullptr);
    const int rc = cnvt_input(c, v, &t->cvt, d, field.data(), chk.cmp == KC_PREFIX ? 2 : overflow_mode(chk.cmp));
    log_conversion(c, "OPEN POSTCNVT", nullptr, d, field.data());
    if (rc == -1 || rc == 1) return false;
    if (rc == -2 && chk.cmp != KC_PREFIX) {
      WDS149(w, "KELDRA", "Operand overflow");
      return false;
    }
    chk.len = d.rlength;
    if (chk.cmp == KC_PREFIX) {
      chk.len = v->len < d.rlength ? v->len : d.rlength;
      if (rc == -2) chk.len = d.rlength;
    }
    chk.bytes = field;
    s->checks.push_back(chk);
    if (chk.cmp != KC_EQ) break;  // later segments only after equalities
  }
  return true;
}

// Whether the table's row (read again) has a blank FILENAME: a table made
// by CRETAB whose file does not exist yet.
bool blank_file_name(Conn *c, const Table *t) {
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, t->key, 90);
  const bool found = k5_read(c->cat[CAT_TABLES], reinterpret_cast<char *>(row), 0) != 0;
  k5_unlock(c->cat[CAT_TABLES]);
  if (!found) return false;
  for (int i = 0; i < OSTCAT_TABLES_FILENAME_LEN; ++i)
    if (row[OSTCAT_TABLES_FILENAME + i] != ' ') return false;
  return true;
}

// Makes the data file of a CRETAB table in the first data directory: a
// default index on the first column when the table has none, the key
// description from its indexes, the file, and FILENAME in its row.
bool create_file(WDS *w, Conn *c, Table *t, const std::string &name, std::string *path_out) {
  const int ncols = static_cast<int>(t->cols.size()) - 1;
  std::vector<WDS_KEY> keys;
  for (const WDS_KEY &k : t->keys)
    if (k.KCA[0] != ncols) keys.push_back(k);
  std::sort(keys.begin(), keys.end(), [](const WDS_KEY &a, const WDS_KEY &b) { return a.KNU < b.KNU; });
  std::string keytext;
  char part[64];
  if (keys.empty()) {
    if (ncols < 1) return false;
    // The default index, and its column, written to the catalog.
    void *ih = k5_open(c->catpath[CAT_INDEXES], 2, "128,128,4");
    void *xh = k5_open(c->catpath[CAT_XCOLUMNS], 2, "154,154,2");
    bool ok = ih != nullptr && xh != nullptr;
    if (ok) {
      unsigned char irow[OSTCAT_INDEXES_ROW], xrow[OSTCAT_XCOLUMNS_ROW];
      std::memset(irow, ' ', sizeof irow);
      std::memcpy(irow, t->key, 90);
      std::string iname = t->name + "_DFT";
      if (iname.size() > 30) iname.resize(30);
      OSTCATPUTC(irow, OSTCAT_INDEXES_I_NAME, 30, iname.c_str());
      irow[OSTCAT_INDEXES_I_TYPE] = 'D';
      irow[OSTCAT_INDEXES_COLUMNS] = 1;
      irow[OSTCAT_INDEXES_KEYNUM] = 0;
      OSTCATPUTI(irow, OSTCAT_INDEXES_OPTIONS, 2, 0, 0);
      OSTCATSETSUM(irow, OSTCAT_INDEXES_ROW);
      std::memset(xrow, ' ', sizeof xrow);
      std::memcpy(xrow, irow, 120);
      OSTCATPUTC(xrow, OSTCAT_XCOLUMNS_X_NAME, 30, t->cols[0].name);
      xrow[OSTCAT_XCOLUMNS_X_POSITION] = 0;
      xrow[OSTCAT_XCOLUMNS_X_DIRECTION] = 'A';
      OSTCATSETSUM(xrow, OSTCAT_XCOLUMNS_ROW);
      ok = k5_write(ih, reinterpret_cast<char *>(irow), OSTCAT_INDEXES_ROW) != 0 &&
           k5_write(xh, reinterpret_cast<char *>(xrow), OSTCAT_XCOLUMNS_ROW) != 0;
    }
    const int err = *Astdlib_f_errno();
    if (ih != nullptr) k5_close(ih);
    if (xh != nullptr) k5_close(xh);
    if (!ok) {
      WDS149(w, "KELDRA", "Cannot create file '%s'", name.c_str());
      *Astdlib_f_errno() = err;
      keldra_detail(w, c);
      return false;
    }
    std::snprintf(part, sizeof part, "1,1,%d,%d", t->cols[0].rlength, t->cols[0].roffset);
    keytext = part;
  } else {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const WDS_KEY &k = keys[i];
      std::snprintf(part, sizeof part, "%s%d,%d", i ? "," : "", k.NKC, k.UNQ ? 0 : 1);
      keytext += part;
      for (int j = 0; j < k.NKC; ++j) {
        const ColDesc &d = t->cols[k.KCA[j]];
        std::snprintf(part, sizeof part, ",%d,%d", d.rlength, d.roffset);
        keytext += part;
      }
    }
  }
  const int nkeys = keys.empty() ? 1 : static_cast<int>(keys.size());
  char params[64], path[4096];
  std::snprintf(params, sizeof params, "%d,%d,%d", t->reclen, t->reclen, nkeys);
  if (QUTPATH(c->dirs[0], nullptr, name.c_str(), c->suffix, path, sizeof path) < 0) return false;
  debug_line(c, "k5_make: l_params: %s, keys: %s", params, keytext.c_str());
  if (!k5_make(path, nullptr, nullptr, params, keytext.c_str(), nullptr)) {
    WDS149(w, "KELDRA", "Cannot create file '%s'", path);
    keldra_detail(w, c);
    return false;
  }
  // The table row again, for update, with the file's name.
  void *th = k5_open(c->catpath[CAT_TABLES], 2, "420,420,4");
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, t->key, 90);
  bool ok = th != nullptr && k5_read(th, reinterpret_cast<char *>(row), 0) != 0;
  if (ok) {
    OSTCATPUTC(row, OSTCAT_TABLES_FILENAME, OSTCAT_TABLES_FILENAME_LEN, name.c_str());
    OSTCATSETSUM(row, OSTCAT_TABLES_ROW);
    ok = k5_rewrite(th, reinterpret_cast<char *>(row), OSTCAT_TABLES_ROW) != 0;
  }
  if (th != nullptr) k5_close(th);
  if (!ok) {
    WDS149(w, "KELDRA", "Table '%s' does not exist", t->name.c_str());
    return false;
  }
  t->filename = name;
  *path_out = path;
  return true;
}

}  // namespace

bool last_record(Cursor *cur, unsigned char **rec, long *recno, const int **occ) {
  Scan *s = cur->scan;
  if (s == nullptr || !s->rows || s->counting || cur->table == nullptr) return false;
  const bool subtable = (cur->table->attributes & 4) != 0;
  std::vector<unsigned char> &r = subtable ? s->saved : s->rec;
  if (static_cast<int>(r.size()) < cur->table->reclen) return false;
  *rec = r.data();
  *recno = s->recno;
  *occ = s->occ;
  return true;
}

bool open_data_file(WDS *w, Conn *c, Cursor *cur, bool for_update) {
  Table *t = cur->table;
  // Input and output for a statement that writes, and for every statement
  // while a transaction is open, so that the library locks what it writes.
  const int mode = c->readonly || !(for_update || c->txopen) ? kModeInput : kModeIO;
  cur->for_update = for_update && mode == kModeIO;
  for (OpenFile *f = c->files; f != nullptr; f = f->next) {
    // A sequential file read for input that another cursor is reading
    // gets a handle of its own: its place cannot be put back.
    if (f->org == 2 && f->uses > 0 && mode == kModeInput) continue;
    if (f->owner == t->owner && f->table == t->name && f->mode == mode && f->handle != nullptr && !f->gone) {
      ++f->uses;
      f->for_update = f->for_update || cur->for_update;
      cur->of = f;
      cur->file = f->handle;
      return true;
    }
  }
  std::string name = t->filename;
  // A file name with other characters than letters and digits: the
  // filename_wildcard pairs replace their search texts in it, in order.
  if (t->attributes & 1) {
    for (int i = 0; i < c->nwild; ++i) {
      const std::string search = c->wild_search[i], replace = c->wild_replace[i];
      for (std::size_t at = name.find(search); at != std::string::npos; at = name.find(search, at + replace.size()))
        name.replace(at, search.size(), replace);
    }
  }
  const bool as_is = name.find('@') != std::string::npos || name.find('/') != std::string::npos;
  const bool catalog = t->ttype == 'S';
  // A table made by CRETAB whose owner or name holds "/" or "@" would have
  // its file made at that path or host: it is not made at all.
  if (as_is && !catalog && t->org == 0 && blank_file_name(c, t)) {
    WDS149(w, "KELDRA", "Cannot create file '%s'", name.c_str());
    return false;
  }
  if (!as_is && !catalog && c->file_case != 0)
    for (char &ch : name)
      ch = static_cast<char>(c->file_case == 1 ? std::toupper(static_cast<unsigned char>(ch))
                                               : std::tolower(static_cast<unsigned char>(ch)));
  const int nkeys = static_cast<int>(t->keys.size()) - (t->keys.empty() ? 0 : 1);
  void *h = nullptr;
  std::string found;
  int err = 0;
  if (as_is) {
    h = open_one(name.c_str(), t->org, mode, t->reclen, nkeys);
    err = *Astdlib_f_errno();
    found = name;
  } else {
    std::vector<const char *> dirs;
    if (catalog && c->dictdir != nullptr) dirs.push_back(c->dictdir);
    for (int i = 0; i < c->ndirs; ++i) dirs.push_back(c->dirs[i]);
    for (const char *dir : dirs) {
      char path[4096];
      if (QUTPATH(dir, nullptr, name.c_str(), catalog ? nullptr : c->suffix, path, sizeof path) < 0) continue;
      debug_line(c, "Looking for file '%s'", path);
      h = open_one(path, t->org, mode, t->reclen, nkeys);
      if (h != nullptr) {
        found = path;
        break;
      }
      if (err == 0 || *Astdlib_f_errno() != 15) err = *Astdlib_f_errno();
    }
  }
  if (h == nullptr && (err == 15 || err == 0) && !catalog && !as_is && t->org == 0 && c->ndirs > 0 &&
      blank_file_name(c, t)) {
    // A table made by CRETAB: its file is made now.
    if (!create_file(w, c, t, name, &found)) return false;
    h = open_one(found.c_str(), t->org, mode, t->reclen, nkeys);
    err = *Astdlib_f_errno();
  }
  if (h == nullptr) {
    if (err == 15 || err == 0) {
      WDS149(w, "KELDRA", "File '%s' does not exist", name.c_str());
    } else {
      WDS149(w, "KELDRA", "Cannot open '%s'", t->name.c_str());
      *Astdlib_f_errno() = err;
      keldra_detail(w, c);
    }
    return false;
  }
  auto *f = new OpenFile();
  f->path = found;
  f->owner = t->owner;
  f->table = t->name;
  f->mode = mode;
  f->org = t->org;
  f->uses = 1;
  f->handle = h;
  f->for_update = cur->for_update;
  f->next = c->files;
  c->files = f;
  cur->of = f;
  cur->file = h;
  return true;
}

void close_cursor(Conn *c, Cursor *cur) {
  delete cur->scan;
  cur->scan = nullptr;
  if (OpenFile *f = cur->of) {
    if (--f->uses <= 0) {
      // The file goes with its last cursor: an open file would keep other
      // processes from removing, renaming or making it. (A query the ODBC
      // driver keeps prepared keeps its cursor, and with it the file, which
      // is parked between requests.) One
      // written or read for update stays inside a transaction, whose later
      // statements read what it wrote through it and whose locks it holds
      // (the transaction's end closes it).
      f->uses = 0;
      if (f->user == cur) f->user = nullptr;
      if (!(c->txopen && f->for_update)) unlink_and_close(c, f);
    }
  }
  delete cur->table;
  cur->table = nullptr;
  cur->of = nullptr;
  cur->file = nullptr;
  cur->ncols = 0;
  cur->for_update = false;
}

void close_idle_files(Conn *c, const std::string *owner, const std::string *table, bool io_only) {
  for (OpenFile *f = c->files, *next; f != nullptr; f = next) {
    next = f->next;
    if (f->uses == 0 && (owner == nullptr || (f->owner == *owner && f->table == *table)) &&
        (!io_only || f->mode != kModeInput))
      unlink_and_close(c, f);
  }
}

namespace {
std::vector<Conn *> g_conns;  // single-threaded, as the engine calls the driver
}  // namespace

void track_connection(Conn *c, bool live) {
  if (live) g_conns.push_back(c);
  else g_conns.erase(std::remove(g_conns.begin(), g_conns.end(), c), g_conns.end());
}

void close_idle_files_everywhere(const std::string &owner, const std::string &table) {
  for (Conn *c : g_conns) close_idle_files(c, &owner, &table);
}

void park_idle_files(Conn *c) {
  for (OpenFile *f = c->files; f != nullptr; f = f->next)
    if (f->org == 0 && f->handle != nullptr && !f->parked && !f->for_update && k5_park(f->handle)) f->parked = true;
}

bool unpark_file(WDS *w, Conn *c, Cursor *cur, bool reopen) {
  OpenFile *f = cur->of;
  if (f != nullptr && !f->parked) return true;
  if (f != nullptr && k5_unpark(f->handle)) {
    f->parked = false;
    return true;
  }
  if (f != nullptr) {
    // Removed, renamed or made again while parked: the handle reads
    // nothing more, and the cursor leaves it.
    f->gone = true;
    if (--f->uses <= 0) unlink_and_close(c, f);
    cur->of = nullptr;
    cur->file = nullptr;
  }
  if (cur->table == nullptr) return true;  // the request says it is not described
  if (!reopen) {
    WDS149(w, "KELDRA", "File '%s' does not exist", cur->table->filename.c_str());
    return false;
  }
  return open_data_file(w, c, cur, cur->for_update);
}

void do_open(WDS *w, Conn *c, Cursor *cur, bool fetch) {
  Table *t = cur->table;
  if (t == nullptr || cur->of == nullptr) {
    WDS149(w, "KELDRA", "Cursor %d not described", w->CUR);
    return;
  }
  if (w->WBP == nullptr || (w->WBL > 0 && w->WBL < t->rowlen)) {
    WDS149(w, "KELDRA", "Row buffer too small (%d, need %d)", w->WBL, t->rowlen);
    return;
  }
  delete cur->scan;
  auto *s = new Scan();
  cur->scan = s;
  s->rec.assign(static_cast<std::size_t>(t->reclen), 0);
  const int nranges = w->W2L < 0 ? 0 : (w->W2L > 2 ? 2 : w->W2L);
  const auto *ranges = reinterpret_cast<const WDS_KRANGE *>(w->W2P);
  if (nranges == 0 || ranges == nullptr) {
    debug_line(c, "NO INDEX CHOSEN");
    s->knu = 0;
    log_find_fnc(c, "READ1", nullptr, 0, 0, F_NOT_LESS, true);
    // Key 0's duplicates, for a scan another cursor may interrupt.
    for (const WDS_KEY &k : t->keys)
      if (!(k.OPT & 2) && k.KNU == 0 && k.KCA[0] != static_cast<int>(t->cols.size()) - 1) {
        take_key_fields(t, k, s);
        break;
      }
  } else {
    const WDS_KRANGE &r0 = ranges[0];
    if (r0.key < 0 || r0.key >= static_cast<int>(t->keys.size())) {
      WDS149(w, "KELDRA", "Invalid key %d", r0.key);
      return;
    }
    int ki = r0.key;
    WDS_KEY k = t->keys[static_cast<std::size_t>(ki)];
    if (k.OPT & 2) {
      // A virtual key: the first real one of the same number and kind.
      debug_line(c, "VIRTUAL INDEX CHOSEN");
      for (std::size_t i = 0; i < t->keys.size(); ++i) {
        const WDS_KEY &o = t->keys[i];
        if (!(o.OPT & 2) && o.KNU == k.KNU && (o.OPT & 8) == (k.OPT & 8)) {
          k = o;
          break;
        }
      }
    }
    const int ncols = static_cast<int>(t->cols.size()) - 1;
    // The order marker: a last value of type 99 and length 1.
    for (int j = 0; j < r0.nseg && j < 16; ++j) {
      const QVAL *v = value_at(r0.val[j]);
      if (v != nullptr && v->dty == QDT_RAW && v->len == 1) {
        s->backward = true;
        debug_line(c, "ORDER BY CHOSEN");
      }
    }
    if (k.KCA[0] == ncols) {
      // ROWID: only equality, and the record it names.
      if (r0.nseg < 1 || r0.cmp[0] != 2) {
        WDS149(w, "KELDRA", "Only '=' is allowed with ROWID");
        return;
      }
      const QVAL *v = value_at(r0.val[0]);
      if (v == nullptr) {
        end_of_data(w, s);
        return;
      }
      s->single = true;
      s->start_mode = F_EQUALS;
      debug_line(c, "LOCATE_RECORD");
      if (cur->organisation == 0) {
        int n = 0;
        const WDS_KEY &first = t->keys[0];
        for (int j = 0; j < first.NKC && first.KCA[0] != ncols; ++j) {
          const ColDesc &d = t->cols[first.KCA[j]];
          if (n + d.rlength > v->len) break;
          std::memcpy(s->rec.data() + d.roffset, v->data + n, static_cast<std::size_t>(d.rlength));
          n += d.rlength;
        }
        s->knu = first.KNU;
      } else {
        int32_t recno = 0;
        std::memcpy(&recno, v->data, v->len < 4 ? v->len : 4);
        s->start_recno = recno;
        // A sequential file has no record to locate.
        if (cur->organisation != 1) {
          end_of_data(w, s);
          return;
        }
      }
    } else {
      s->knu = k.KNU;
      s->by_recno = cur->organisation == 1 && record_number_column(cur, t->cols[k.KCA[0]]);
      if (cur->organisation == 0) take_key_fields(t, k, s);
      // Both halves bound the scan on the start range's index (the
      // engine's key access has one key).
      if (!place_key(w, c, cur, s, r0, k, 0)) return;
      if (!s->empty && nranges > 1 && !place_key(w, c, cur, s, ranges[1], k, 1)) return;
      bool swapped = false;
      if (!s->empty && !combine_checks(s->checks, s->backward, &swapped)) s->empty = true;
      if (s->empty) {
        debug_line(c, "NOTHING FOUND");
        end_of_data(w, s);
        return;
      }
      if (swapped) debug_line(c, "Operator/operand swap");
      // The start key: the equalities of the leading segments and the
      // bound (or prefix) of the next one that starts the scan.
      const StartPlan plan = plan_start(s->checks, s->backward);
      const int mode = plan.mode;
      // A unique key given whole by equalities is one record at most;
      // never in a subtable, whose rows share their parent's key.
      int eq = 0;
      for (const auto &chk : s->checks) eq += chk.cmp == KC_EQ;
      s->single = k.UNQ && eq == k.NKC && !(t->attributes & 4);
      s->start_mode = mode;
      if (cur->organisation == 0) {
        int keylen = 0;
        std::fill(s->rec.begin(), s->rec.end(), plan.parts.empty() && s->backward ? 0xFF : 0);
        for (int part : plan.parts) {
          const KeyCheck &chk = s->checks[static_cast<std::size_t>(part)];
          const ColDesc &d = t->cols[static_cast<std::size_t>(chk.col)];
          std::memcpy(s->rec.data() + d.roffset, chk.bytes.data(), chk.bytes.size());
          keylen += chk.cmp == KC_PREFIX ? chk.len : d.rlength;
        }
        std::vector<unsigned char> key;
        const WDS_KEY &kd = k;
        for (int j = 0; j < kd.NKC && static_cast<int>(key.size()) < keylen; ++j) {
          const ColDesc &d = t->cols[kd.KCA[j]];
          key.insert(key.end(), s->rec.begin() + d.roffset, s->rec.begin() + d.roffset + d.rlength);
        }
        if (static_cast<int>(key.size()) > keylen) key.resize(static_cast<std::size_t>(keylen));
        log_find_fnc(c, "READ1", key.data(), keylen, s->knu, mode, !s->backward);
        s->start_len = keylen;
      } else if (s->by_recno && !plan.parts.empty()) {
        s->start_recno = get_recno(s->checks[static_cast<std::size_t>(plan.parts[0])].bytes.data());
      } else if (s->by_recno && s->backward) {
        s->start_recno = kRecnoCeiling;
        s->start_mode = F_NOT_GREATER;
      } else {
        s->start_mode = F_NOT_LESS;
      }
    }
  }
  s->start_rec = s->rec;
  if (!start_scan(cur, s)) {
    if (*Astdlib_f_errno() == 8 || *Astdlib_f_errno() == 0) {
      debug_line(c, "NOTHING FOUND");
      end_of_data(w, s);
      return;
    }
    WDS149(w, "KELDRA", "Read error");
    keldra_detail(w, c);
    return;
  }
  s->positioned = true;
  w->NRA = 0;
  w->ARS = 0;
  if (fetch) do_fetch(w, c, cur);
}

void do_fetch(WDS *w, Conn *c, Cursor *cur) {
  Scan *s = cur->scan;
  Table *t = cur->table;
  if (s == nullptr || t == nullptr) {
    WDS149(w, "KELDRA", "Cursor %d not open", w->CUR);
    return;
  }
  if (s->done) {
    end_of_data(w, s);
    return;
  }
  if (w->WBP == nullptr || (w->WBL > 0 && w->WBL < t->rowlen)) {
    WDS149(w, "KELDRA", "Row buffer too small (%d, need %d)", w->WBL, t->rowlen);
    return;
  }
  const bool subtable = (t->attributes & 4) != 0;
  // A counting scan answers rows without reading them: only when no column
  // of the row is used and nothing bounds the scan.
  if (!s->counting && w->VFN == 8 && cur->organisation == 0 && !subtable && s->checks.empty() &&
      !s->rows) {
    bool used = false;
    for (std::size_t i = 0; i < t->cols.size(); ++i) used = used || slot(w, t, static_cast<int>(i))->dty != 96;
    if (!used) {
      char info[256] = {};
      if (!k5_info(cur->of->handle, -4, info)) {
        WDS149(w, "KELDRA", "K5_info error");
        keldra_detail(w, c);
        return;
      }
      debug_line(c, "FastCount optimisation");
      s->counting = true;
      s->count_left = std::strtol(info, nullptr, 10);
    }
  }
  if (s->counting) {
    if (s->count_left <= 0) {
      end_of_data(w, s);
      return;
    }
    --s->count_left;
    s->rows = true;
    w->NRA = 1;
    w->ARS = 0;
    return;
  }
  if (s->single && s->rows) {
    debug_line(c, "UNIQUE INDEX OPTIMIZATION");
    end_of_data(w, s);
    return;
  }
  if (subtable && s->have_record) {
    // The next occurrence: the last level fastest.
    int l = t->levels - 1;
    for (; l >= 0; --l) {
      if (++s->occ[l] < t->occurs) break;
      s->occ[l] = 0;
    }
    if (l >= 0) {
      s->rows = true;
      answer_row(w, c, cur, s, s->saved.data());
      return;
    }
    s->have_record = false;
  }
  // A failed read: end of data, or the error answer.
  auto failed = [&](int err) {
    if (err == 8 || err == 0) {
      debug_line(c, "NO RECORD RETURNED");
      end_of_data(w, s);
    } else if (err == 5 && c->timeout > 0) {
      WDS149(w, "KELDRA", "Read timeout");
    } else {
      WDS149(w, "KELDRA", "Fetch error");
      keldra_detail(w, c);
    }
  };
  const ReadSettings settings(c, cur->for_update);
  if (cur->for_update) cur->of->for_update = true;  // its reads lock
  Placed placed = Placed::kBehind;
  if (cur->of->user != cur) {
    placed = reposition(cur, s);
    if (placed == Placed::kNone) {
      failed(*Astdlib_f_errno());
      return;
    }
  }
  unsigned char recno_bytes[8];
  // FETCHNEXT1: the read of a FETCH; FETCHNEXT2: a read after a record
  // the key range skipped.
  for (bool again = false;; again = true) {
    debug_line(c, again ? "FETCHNEXT2" : "FETCHNEXT1");
    if (placed == Placed::kPending) {
      // The record reposition read is the next one.
      placed = Placed::kBehind;
    } else {
      if (read_next(cur, s) <= 0) {
        failed(*Astdlib_f_errno());
        return;
      }
      s->recno = *Astdlib_r_recno();
      count_run(s);
      ++s->seq_reads;
    }
    s->reads = true;
    if (s->by_recno) put_recno(recno_bytes, s->recno);
    if (!s->checks.empty()) debug_line(c, "INDEX CHECK");
    // The key range: a record outside the leading condition ends the scan,
    // one outside a later condition is skipped.
    bool skip = false;
    const KeyCheck *stop = nullptr;
    for (const auto &chk : s->checks) {
      const ColDesc &d = t->cols[static_cast<std::size_t>(chk.col)];
      // A field that reads as NULL meets no bound (only "=" with a NULL);
      // a record number is never NULL.
      const unsigned char *field = s->rec.data() + d.roffset;
      if (!s->by_recno && chk.cmp != KC_EQ && (text_reads_null(c, d, field) || binary_reads_null(d, field))) {
        skip = true;
        continue;
      }
      const int r = compare_bytes(s->by_recno ? recno_bytes : s->rec.data() + d.roffset, chk.bytes.data(), chk.len);
      if (holds(chk.cmp, r)) continue;
      if (chk.seg == 0) {
        // Past the range in the scan's direction ends it; before it (the
        // start of a bound that is not the leading one) skips.
        const bool past = s->backward ? r < 0 : r > 0;
        if (past || chk.cmp == KC_EQ || chk.cmp == KC_PREFIX) {
          if (stop == nullptr) stop = &chk;
        } else {
          skip = true;
        }
      } else {
        skip = true;
      }
    }
    if (stop != nullptr) {
      // 4: a condition of the start range ends the scan, 5: one of the end
      // range.
      debug_line(c, stop->range == 0 ? "INDEX COMP 4 FAILED" : "INDEX COMP 5 FAILED");
      end_of_data(w, s);
      return;
    }
    if (skip) continue;
    break;
  }
  s->rows = true;
  debug_line(c, "DATA1");
  if (subtable) {
    s->saved = s->rec;
    s->have_record = true;
    for (int &o : s->occ) o = 0;
    // A subtable without occurrences answers one row a record.
    if (t->occurs <= 0) s->have_record = false;
    answer_row(w, c, cur, s, s->saved.data());
    return;
  }
  answer_row(w, c, cur, s, s->rec.data());
}

}  // namespace ods
