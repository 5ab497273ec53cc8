// DESCRIBE: a table found in the catalog by owner, second name or PUBLIC,
// its rows checked (checksums, and fields, key columns and conditions
// inside the table and its record), and the column and key descriptions
// answered to the engine.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/statusw.h"
#include "middleware/ods/odsint.h"
#include "qm/ostcat.h"
#include "qm/qutil.h"
#include "qm/qval.h"

namespace ods {

namespace {

// The engine's key area holds 256 key descriptions: the indexes and the
// row identifier's key after them.
constexpr std::size_t kKeyArea = 256;
constexpr int kRowidType = 98;

struct Column {
  char name[31];
  int type, length, digits, scale, origtype, roffset, rlength, attributes, condition;
  bool nullable;
  char format[31];
};

struct CondRow {
  int type, cnum1, cnum2;
  char name[31];
  char value[52];
};

int geti16(const unsigned char *row, int off) {
  const long v = OSTCATGETI(row, off, 2, 0);
  return static_cast<int>(v >= 32768 ? v - 65536 : v);
}

constexpr int align4(int n) { return (n + 3) & ~3; }

// The conversion settings of CVTOPT; the built-in ones for catalog tables
// (zero bytes there).
CvtInfo cvt_of(const unsigned char *trow) {
  CvtInfo cvt;
  std::memset(&cvt, 0, sizeof cvt);
  cvt.workLength = 40;
  cvt.signOffset = 25;
  cvt.letterSign = 11;
  cvt.decimalPoint = '.';
  cvt.grouping = ',';
  char text[OSTCAT_TABLES_CVTOPT_LEN + 1];
  std::memcpy(text, trow + OSTCAT_TABLES_CVTOPT, OSTCAT_TABLES_CVTOPT_LEN);
  text[OSTCAT_TABLES_CVTOPT_LEN] = '\0';
  int v[7];
  if (std::sscanf(text, "%d/%d/%d/%d/%d/%d/%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
    cvt.flags = static_cast<uint16_t>(v[0]);
    cvt.workLength = static_cast<int16_t>(v[1] > 40 ? 68 : 40);
    cvt.signOffset = static_cast<uint8_t>(v[2]);
    cvt.letterSign = static_cast<uint8_t>(v[3]);
    cvt.decimalPoint = static_cast<uint8_t>(v[4]);
    cvt.grouping = static_cast<uint8_t>(v[5]);
    cvt.encoding = v[6];
  }
  return cvt;
}

std::string_view trimmed(const unsigned char *p, int len) {
  while (len > 0 && p[len - 1] == ' ') --len;
  return {reinterpret_cast<const char *>(p), static_cast<std::size_t>(len)};
}

int geti(const unsigned char *row, int off, int len) {
  return static_cast<int>(OSTCATGETI(row, off, len, 0));
}

bool corrupted(WDS *w, Conn *c, int file) {
  WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[file]);
  return false;
}

// Reads the table row by key 0 (database, owner, name), or by key 3 (the
// second name).
bool read_table(Conn *c, unsigned char *row, int key) {
  return k5_read(c->cat[CAT_TABLES], reinterpret_cast<char *>(row), key) != 0;
}

// Walks the rows of a catalog file whose first prefix bytes equal key:
// first with start, then the next rows.
bool next_row(Conn *c, int file, int keynum, const unsigned char *key, int prefix, bool first,
              unsigned char *row, int reclen) {
  void *h = c->cat[file];
  if (first) {
    std::memcpy(row, key, static_cast<std::size_t>(prefix));
    std::memset(row + prefix, 0, static_cast<std::size_t>(reclen - prefix));
    if (!k5_start(h, reinterpret_cast<char *>(row), keynum, prefix, 1)) return false;
  }
  if (k5_next(h, reinterpret_cast<char *>(row)) == 0) return false;
  return std::memcmp(row, key, static_cast<std::size_t>(prefix)) == 0;
}


// The record the conditions are tested with points into the description.
void bind_conditions(Table *t) {
  std::memset(&t->xfd, 0, sizeof t->xfd);
  t->xfd.x_n_fields = static_cast<int32_t>(t->xfields.size());
  t->xfd.x_fdesc = t->xfields.data();
  t->xfd.x_n_conditions = static_cast<int16_t>(t->xconds.size());
  t->xfd.x_condition = t->xconds.data();
  t->xfd.x_cvt_info = &t->cvt;
  t->xfd.x_max_rec_size = t->reclen;
}

// The catalog cache: descriptions by their 90-byte key, for the life of
// the connection.
Table *cache_lookup(Conn *c, const unsigned char *key) {
  if (c->cache == nullptr) return nullptr;
  for (Table *t : *c->cache)
    if (std::memcmp(t->key, key, 90) == 0) return t;
  return nullptr;
}

void cache_store(Conn *c, const Table &t) {
  if (c->cache == nullptr) c->cache = new std::vector<Table *>();
  if (cache_lookup(c, t.key) != nullptr) return;
  auto *copy = new Table(t);
  bind_conditions(copy);
  c->cache->push_back(copy);
}

// The answer from the description (column records with their names, then
// the keys), and with a cursor the description kept and the file opened
// (for input and output when the request is for update).
void finish(WDS *w, Conn *c, Cursor *cur, Table *t, bool for_update) {
  const int total = static_cast<int>(t->cols.size());
  if (w->CDP != nullptr) {
    unsigned char *names = w->CDP + static_cast<std::size_t>(total) * sizeof(QDBCOLD);
    for (int i = 0; i < total; ++i) {
      const ColDesc &col = t->cols[static_cast<std::size_t>(i)];
      QDBCOLD d;
      std::memset(&d, 0, sizeof d);
      if (i < total - 1) {
        const bool binary = col.type == 0;
        d.dty = static_cast<unsigned char>(binary ? 2 : col.type);
        d.len = static_cast<unsigned short>(binary ? 22 : col.length);
        d.prec = static_cast<unsigned char>(col.digits);
        d.scale = static_cast<unsigned char>(col.scale);
        if (col.type == 12) d.subtype = static_cast<short>(col.scale);
        d.flags = static_cast<unsigned char>((col.nullable ? 1 : 0) | ((col.attributes & 2) ? 2 : 0) |
                                             ((col.attributes & 1) ? 4 : 0));
      } else {
        d.dty = kRowidType;
        d.len = static_cast<unsigned short>(col.length);
      }
      d.namelen = static_cast<unsigned char>(std::strlen(col.name));
      std::memcpy(w->CDP + static_cast<std::size_t>(i) * sizeof(QDBCOLD), &d, sizeof d);
      std::memcpy(names, col.name, d.namelen);
      names += d.namelen;
    }
  }
  if (w->W2P != nullptr) {
    const std::int32_t n = static_cast<std::int32_t>(t->keys.size());
    std::memcpy(w->W2P, &n, sizeof n);
    std::memcpy(w->W2P + sizeof n, t->keys.data(), t->keys.size() * sizeof(WDS_KEY));
  }
  w->NCO = total;
  if (cur == nullptr) {
    delete t;
    return;
  }
  cur->table = t;
  cur->ncols = total;
  cur->organisation = t->org;
  if (!open_data_file(w, c, cur, for_update)) close_cursor(c, cur);
}

}  // namespace

void do_describe(WDS *w, Conn *c, Cursor *cur) {
  if (!c->connected) {
    WDS149(w, "KELDRA", "Not connected");
    return;
  }
  if (cur != nullptr) close_cursor(c, cur);
  // The request's for-update flag, taken before AX1 carries the answer.
  const bool for_update = w->AX1 != 0;
  const int nlen = w->WBP != nullptr && w->WBL > 0 ? (w->WBL < 30 ? w->WBL : 30) : 0;
  char name[31] = {};
  std::memcpy(name, w->WBP, static_cast<std::size_t>(nlen));
  const bool owner_given = w->OWP != nullptr && w->OWL > 0;
  unsigned char trow[OSTCAT_TABLES_ROW];
  std::memset(trow, ' ', sizeof trow);
  if (owner_given) {
    std::memcpy(trow + 30, w->OWP, static_cast<std::size_t>(w->OWL < 30 ? w->OWL : 30));
  } else {
    std::memcpy(trow + 30, c->owner, 30);
  }
  std::memcpy(trow + 60, name, static_cast<std::size_t>(nlen));
  bool found = read_table(c, trow, 0);
  if (!found && !owner_given) {
    std::memset(trow + OSTCAT_TABLES_SYNONYM_, ' ', 30);
    std::memcpy(trow + OSTCAT_TABLES_SYNONYM_, name, static_cast<std::size_t>(nlen));
    found = read_table(c, trow, 3);
    if (!found) {
      std::memset(trow, ' ', 90);
      std::memcpy(trow + 30, "PUBLIC", 6);
      std::memcpy(trow + 60, name, static_cast<std::size_t>(nlen));
      found = read_table(c, trow, 0);
    }
  }
  if (!found) {
    char owner[31] = {};
    if (owner_given) std::memcpy(owner, w->OWP, static_cast<std::size_t>(w->OWL < 30 ? w->OWL : 30));
    char qualified[128];
    QUTBFQN(nullptr, nullptr, owner_given ? owner : nullptr, name, qualified, sizeof qualified);
    WDS149(w, "KELDRA", "Table '%s' undefined", qualified);
    keldra_detail(w, c);
    k5_unlock(c->cat[CAT_TABLES]);
    return;
  }
  k5_unlock(c->cat[CAT_TABLES]);
  if (!OSTCATOKSUM(trow, OSTCAT_TABLES_ROW)) {
    corrupted(w, c, CAT_TABLES);
    return;
  }
  if (c->debug > 0 && c->log != nullptr) {
    std::fprintf(c->log, "OSTRIVA TABLE ENTRY:\nDBN: %.30s  OWN: %.30s\nNAM: %.30s  SYN: %.30s\nFNM: %.255s\n",
                 reinterpret_cast<const char *>(trow), reinterpret_cast<const char *>(trow + 30),
                 reinterpret_cast<const char *>(trow + 60),
                 reinterpret_cast<const char *>(trow + OSTCAT_TABLES_SYNONYM_),
                 reinterpret_cast<const char *>(trow + OSTCAT_TABLES_FILENAME));
    std::fprintf(c->log, "STY: %c COL: %3d RLN: %2d\n", trow[OSTCAT_TABLES_T_TYPE],
                 geti(trow, OSTCAT_TABLES_COLUMNS, 2), geti(trow, OSTCAT_TABLES_RLENGTH, 4));
  }
  const char ttype = static_cast<char>(trow[OSTCAT_TABLES_T_TYPE]);
  if (!owner_given || ttype == 'V') {
    // Answered under the row's own owner and name; the engine's areas hold
    // 30 characters.
    const auto own = trimmed(trow + 30, 30);
    const auto nam = trimmed(trow + 60, 30);
    if (w->OWP != nullptr) {
      std::memcpy(w->OWP, own.data(), own.size());
      w->OWL = static_cast<int>(own.size());
    }
    if (w->WBP != nullptr) {
      std::memcpy(w->WBP, nam.data(), nam.size());
      w->WBL = static_cast<int>(nam.size());
    }
  }
  w->AX1 = static_cast<unsigned char>(ttype);
  if (ttype == 'V') return;

  const int ncols = geti(trow, OSTCAT_TABLES_COLUMNS, 2);
  const int reclen = geti(trow, OSTCAT_TABLES_RLENGTH, 4);
  const int org = trow[OSTCAT_TABLES_VTYPE] == 'I' ? 0 : trow[OSTCAT_TABLES_VTYPE] == 'R' ? 1 : 2;
  const int limit = c->maxcols > 0 ? c->maxcols : 256;
  if (ncols + 1 > limit) {
    WDS149(w, "KELDRA", "Too many columns %d (max: %d)", ncols + 1, limit);
    return;
  }
  if (ncols <= 0 || reclen <= 0) {
    corrupted(w, c, CAT_TABLES);
    return;
  }
  if (c->catalog_cache) {
    if (const Table *hit = cache_lookup(c, trow)) {
      auto *t = new Table(*hit);
      bind_conditions(t);
      finish(w, c, cur, t, for_update);
      return;
    }
  }

  std::vector<Column> cols(static_cast<std::size_t>(ncols));
  unsigned char crow[OSTCAT_COLUMNS_ROW];
  for (int i = 0; i < ncols; ++i) {
    // Rows 0 to i-1 stood at positions 0 to i-1 (checked below), so row i
    // in key order is the one at position i when there is one: read by its
    // whole key, which costs the library less than a step that decodes the
    // leaf around it. Without it, the row that follows i-1.
    void *ch = c->cat[CAT_COLUMNS];
    std::memcpy(crow, trow, 90);
    OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, i, 1);
    bool ok = k5_read(ch, reinterpret_cast<char *>(crow), 0) != 0;
    if (!ok && i > 0) {
      std::memcpy(crow, trow, 90);
      OSTCATPUTI(crow, OSTCAT_COLUMNS_C_POSITION, 2, i - 1, 1);
      ok = k5_read(ch, reinterpret_cast<char *>(crow), 0) != 0 && k5_next(ch, reinterpret_cast<char *>(crow)) != 0 &&
           std::memcmp(crow, trow, 90) == 0;
    }
    if (!ok) {
      WDS149(w, "KELDRA", i == 0 ? "Columns not found" : "Column not found");
      keldra_detail(w, c);
      return;
    }
    if (!OSTCATOKSUM(crow, OSTCAT_COLUMNS_ROW) ||
        OSTCATGETI(crow, OSTCAT_COLUMNS_C_POSITION, 2, 1) != i) {
      corrupted(w, c, CAT_COLUMNS);
      return;
    }
    if (c->debug > 0 && c->log != nullptr) {
      std::fprintf(c->log, "OSTRIVA COLUMN ENTRY:\nDBN: %.30s  NAM: %.30s\n", reinterpret_cast<const char *>(crow),
                   reinterpret_cast<const char *>(crow + OSTCAT_COLUMNS_C_NAME));
      std::fprintf(c->log, "NUM: %2d DTY: %2d LEN: %2d PRE: %2d SCA: %2d ", i, geti(crow, OSTCAT_COLUMNS_C_TYPE, 2),
                   geti(crow, OSTCAT_COLUMNS_C_LENGTH, 2), geti(crow, OSTCAT_COLUMNS_C_PRECISION, 2),
                   geti(crow, OSTCAT_COLUMNS_C_SCALE, 2));
      std::fprintf(c->log, "NUL: %c  DTO: %2d OFF: %4d RLN: %4d\n", crow[OSTCAT_COLUMNS_C_NULLS],
                   geti(crow, OSTCAT_COLUMNS_ORIGTYPE, 2), geti(crow, OSTCAT_COLUMNS_ROFFSET, 2),
                   geti(crow, OSTCAT_COLUMNS_RLENGTH, 2));
    }
    Column &col = cols[static_cast<std::size_t>(i)];
    const auto nm = trimmed(crow + OSTCAT_COLUMNS_C_NAME, 30);
    std::memcpy(col.name, nm.data(), nm.size());
    col.name[nm.size()] = '\0';
    col.type = geti(crow, OSTCAT_COLUMNS_C_TYPE, 2);
    col.length = geti(crow, OSTCAT_COLUMNS_C_LENGTH, 2);
    col.digits = geti(crow, OSTCAT_COLUMNS_C_PRECISION, 2);
    col.scale = geti(crow, OSTCAT_COLUMNS_C_SCALE, 2);
    col.origtype = geti(crow, OSTCAT_COLUMNS_ORIGTYPE, 2);
    col.roffset = geti(crow, OSTCAT_COLUMNS_ROFFSET, 2);
    col.rlength = geti(crow, OSTCAT_COLUMNS_RLENGTH, 2);
    col.attributes = geti(crow, OSTCAT_COLUMNS_ATTRIBUTES, 2);
    col.condition = geti(crow, OSTCAT_COLUMNS_CONDITION, 2);
    col.nullable = crow[OSTCAT_COLUMNS_C_NULLS] == 'Y';
    const auto fm = trimmed(crow + OSTCAT_COLUMNS_FORMAT, 30);
    std::memcpy(col.format, fm.data(), fm.size());
    col.format[fm.size()] = '\0';
    // A field must lie inside the record (an occurrence number of a
    // subtable has no field); a condition must be one of the table's.
    const bool occurrence = (trow[OSTCAT_TABLES_ATTRIBUTES] & 4) && (col.attributes & 32);
    // A relative file's record number is no field of the record either.
    const bool recno = org == 1 && (col.attributes & 1) && col.origtype == 0 &&
                       std::strcmp(col.name, "RECORD_NUMBER") == 0;
    if ((!occurrence && !recno && (col.rlength <= 0 || col.roffset + col.rlength > reclen)) ||
        col.condition > trow[OSTCAT_TABLES_CONDCNT]) {
      corrupted(w, c, CAT_COLUMNS);
      return;
    }
  }
  k5_unlock(c->cat[CAT_COLUMNS]);

  // Indexes through key 3 (table key first), each with its columns.
  std::vector<WDS_KEY> keys;
  unsigned char irow[OSTCAT_INDEXES_ROW];
  for (bool first = true;; first = false) {
    if (!next_row(c, CAT_INDEXES, 3, trow, 90, first, irow, OSTCAT_INDEXES_ROW)) break;
    if (keys.size() + 1 >= kKeyArea) {
      // Refused whole rather than cut: a key left out would be lost to
      // every write of the table.
      k5_unlock(c->cat[CAT_INDEXES]);
      const auto nm = trimmed(trow + 60, 30);
      WDS149(w, "KELDRA", "Table '%.*s' has more keys than %d", static_cast<int>(nm.size()), nm.data(),
             static_cast<int>(kKeyArea) - 1);
      return;
    }
    if (!OSTCATOKSUM(irow, OSTCAT_INDEXES_ROW)) {
      corrupted(w, c, CAT_INDEXES);
      return;
    }
    if (c->debug > 0 && c->log != nullptr) {
      const int opt = geti(irow, OSTCAT_INDEXES_OPTIONS, 2);
      std::fprintf(c->log, "OSTRIVA INDEX ENTRY:\nDBN: %.30s  NAM: %.30s\n", reinterpret_cast<const char *>(irow),
                   reinterpret_cast<const char *>(irow + OSTCAT_INDEXES_I_NAME));
      std::fprintf(c->log, "TYP: %c COL: %2d KRF: %2d\n", irow[OSTCAT_INDEXES_I_TYPE], irow[OSTCAT_INDEXES_COLUMNS],
                   irow[OSTCAT_INDEXES_KEYNUM]);
      std::fprintf(c->log, "OPT: %s %s %s\n", (opt & 1) ? "NULLKEY" : "", (opt & 2) ? "VIRTKEY" : "",
                   (opt & 8) ? "GENXKEY" : "");
    }
    WDS_KEY k;
    std::memset(&k, 0, sizeof k);
    const int nkc = irow[OSTCAT_INDEXES_COLUMNS];
    k.NKC = nkc < 16 ? nkc : 16;
    k.UNQ = irow[OSTCAT_INDEXES_I_TYPE] == 'U' ? 1 : 0;
    k.OPT = static_cast<unsigned short>(geti(irow, OSTCAT_INDEXES_OPTIONS, 2));
    k.NUL = (k.OPT & 1) ? 1 : 0;
    k.KNU = irow[OSTCAT_INDEXES_KEYNUM];
    unsigned char xkey[120];
    std::memcpy(xkey, irow, 120);
    unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
    // While rows 0 to j-1 stood at positions 0 to j-1, row j in key order
    // is the one at position j when there is one (read by its whole key, as
    // for the columns); from the first gap on, the rows that follow.
    bool by_position = true;
    for (int j = 0; j < k.NKC; ++j) {
      bool ok = false;
      if (by_position) {
        std::memcpy(xrow, xkey, 120);
        std::memset(xrow + 120, ' ', OSTCAT_XCOLUMNS_ROW - 120);
        xrow[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(j);
        ok = k5_read(c->cat[CAT_XCOLUMNS], reinterpret_cast<char *>(xrow), 0) != 0;
        if (!ok) {
          by_position = false;
          if (j > 0) {
            xrow[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(j - 1);
            // The row after j-1: the step below starts from it.
            (void)k5_read(c->cat[CAT_XCOLUMNS], reinterpret_cast<char *>(xrow), 0);
          }
        }
      }
      if (!ok) ok = next_row(c, CAT_XCOLUMNS, 0, xkey, 120, j == 0, xrow, OSTCAT_XCOLUMNS_ROW);
      if (!ok || !OSTCATOKSUM(xrow, OSTCAT_XCOLUMNS_ROW)) {
        corrupted(w, c, CAT_XCOLUMNS);
        return;
      }
      const auto xn = trimmed(xrow + OSTCAT_XCOLUMNS_X_NAME, 30);
      int colno = -1;
      for (int i = 0; i < ncols && colno < 0; ++i)
        if (xn == cols[static_cast<std::size_t>(i)].name ||
            (xn == "SYNONYM" && std::strcmp(cols[static_cast<std::size_t>(i)].name, "SYNONYM_") == 0))
          colno = i;
      if (colno < 0) {
        corrupted(w, c, CAT_XCOLUMNS);
        return;
      }
      k.KCA[j] = static_cast<unsigned short>(colno);
      const int t = cols[static_cast<std::size_t>(colno)].type;
      k.DTY[j] = static_cast<unsigned char>(t == 0 ? 2 : t);
      k.ASC[j] = xrow[OSTCAT_XCOLUMNS_X_DIRECTION] == 'A' ? 1 : 0;
    }
    keys.push_back(k);
  }
  k5_unlock(c->cat[CAT_INDEXES]);
  k5_unlock(c->cat[CAT_XCOLUMNS]);
  // A unique index first when the first one is not.
  if (!keys.empty() && !keys[0].UNQ) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
      if (keys[i].UNQ) {
        WDS_KEY u = keys[i];
        keys.erase(keys.begin() + static_cast<long>(i));
        keys.insert(keys.begin(), u);
        break;
      }
    }
  }
  // Conditions: CONDCNT rows, each testing a field of the table.
  const int ncond = trow[OSTCAT_TABLES_CONDCNT];
  std::vector<CondRow> conds;
  unsigned char nrow[OSTCAT_CONDITIONS_ROW];
  for (int i = 0; i < ncond; ++i) {
    if (!next_row(c, CAT_CONDITIONS, 0, trow, 90, i == 0, nrow, OSTCAT_CONDITIONS_ROW)) {
      WDS149(w, "KELDRA", "Expected condition not found");
      keldra_detail(w, c);
      return;
    }
    const int n1 = geti(nrow, OSTCAT_CONDITIONS_N_CNUM1, 2), n2 = geti(nrow, OSTCAT_CONDITIONS_N_CNUM2, 2);
    const int kind = geti(nrow, OSTCAT_CONDITIONS_N_TYPE, 2);
    if (!OSTCATOKSUM(nrow, OSTCAT_CONDITIONS_ROW) || nrow[OSTCAT_CONDITIONS_N_SEQ] != i ||
        ((kind == 2 || kind == 9) && (n1 >= ncond || n2 >= ncond))) {
      corrupted(w, c, CAT_CONDITIONS);
      return;
    }
    CondRow r;
    r.type = kind;
    r.cnum1 = geti16(nrow, OSTCAT_CONDITIONS_N_CNUM1);
    r.cnum2 = geti16(nrow, OSTCAT_CONDITIONS_N_CNUM2);
    const auto nn = trimmed(nrow + OSTCAT_CONDITIONS_N_NAME, 30);
    std::memcpy(r.name, nn.data(), nn.size());
    r.name[nn.size()] = '\0';
    const auto nv = trimmed(nrow + OSTCAT_CONDITIONS_N_VALUE, 51);
    std::memcpy(r.value, nv.data(), nv.size());
    r.value[nv.size()] = '\0';
    conds.push_back(r);
  }
  k5_unlock(c->cat[CAT_CONDITIONS]);

  {
    WDS_KEY r;
    std::memset(&r, 0, sizeof r);
    r.NKC = 1;
    r.UNQ = 1;
    r.KNU = static_cast<unsigned short>(org == 0 ? 127 : 0xFFFF);
    r.KCA[0] = static_cast<unsigned short>(ncols);
    r.DTY[0] = kRowidType;
    r.ASC[0] = 1;
    keys.push_back(r);
  }

  // The cursor's description, and its data file opened.
  auto *t = new Table();
  std::memcpy(t->key, trow, 90);
  t->ttype = ttype;
  t->reclen = reclen;
  t->org = org;
  t->attributes = trow[OSTCAT_TABLES_ATTRIBUTES];
  t->occurs = geti(trow, OSTCAT_TABLES_OCCURENCES, 2);
  t->cvt = cvt_of(trow);
  t->owner = std::string(trimmed(trow + 30, 30));
  t->name = std::string(trimmed(trow + 60, 30));
  t->filename = std::string(trimmed(trow + OSTCAT_TABLES_FILENAME, OSTCAT_TABLES_FILENAME_LEN));
  if (t->filename.empty()) t->filename = t->owner + "%" + t->name;
  const bool subtable = (t->attributes & 4) != 0;
  int off = 0, lo = reclen, hi = 0;
  t->levels = 0;
  for (int i = 0; i < ncols; ++i) {
    const Column &col = cols[static_cast<std::size_t>(i)];
    ColDesc d;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.name, col.name, sizeof d.name);
    std::memcpy(d.format, col.format, sizeof d.format);
    d.type = col.type;
    d.length = col.length;
    d.digits = col.digits;
    d.scale = col.scale;
    d.origtype = col.origtype;
    d.roffset = col.roffset;
    d.rlength = col.rlength;
    d.attributes = col.attributes;
    d.condition = col.condition;
    d.nullable = col.nullable;
    d.vlen = col.type == 0 || col.type == 2 ? QNUM_BUFLEN : col.length;
    if (subtable && (col.attributes & 32)) d.roffset = t->levels++;
    if (subtable && (col.attributes & 64)) {
      lo = col.roffset < lo ? col.roffset : lo;
      hi = col.roffset + col.rlength > hi ? col.roffset + col.rlength : hi;
    }
    d.voff = off;
    off = align4(off + QVAL_HDR + d.vlen);
    if (c->debug > 0 && c->log != nullptr)
      std::fprintf(c->log, "%s: nam: %s\ndof: %4d fof: %4d dln: %4d fln: %4d dty: %2d dto: %2d pre: %2d sca: %2d\natr: %4X fmt: %s\n",
                   "DESCRIBE", d.name, d.voff, d.roffset, d.vlen, d.rlength, d.type, d.origtype, d.digits,
                   d.scale, static_cast<unsigned>(d.attributes), d.format);
    t->cols.push_back(d);
  }
  {
    ColDesc r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.name, "ROWID", 6);
    r.type = kRowidType;
    r.length = org == 0 ? 6 : 4;
    // The key bytes of the first index: their room, at least the length
    // described.
    int klen = 0;
    if (org == 0 && !keys.empty() && keys[0].KCA[0] != ncols)
      for (int j = 0; j < keys[0].NKC; ++j) klen += t->cols[keys[0].KCA[j]].rlength;
    r.vlen = klen > r.length ? klen : r.length;
    r.voff = off;
    off = align4(off + QVAL_HDR + r.vlen);
    t->cols.push_back(r);
  }
  t->rowlen = off;
  t->group_lo = hi > lo ? lo : 0;
  t->group_span = hi > lo ? hi - lo : 0;
  // Every occurrence of a group's field must lie inside the record.
  if (subtable) {
    const long reach = static_cast<long>(t->levels) * (t->occurs > 0 ? t->occurs - 1 : 0) * t->group_span;
    for (const ColDesc &d : t->cols) {
      if (!(d.attributes & 64)) continue;
      if (t->occurs < 0 || d.roffset + reach + d.rlength > reclen) {
        delete t;
        corrupted(w, c, CAT_TABLES);
        return;
      }
    }
  }
  t->keys = keys;
  // The record-type conditions over one field per column.
  for (const ColDesc &d : t->cols) {
    XfdField f;
    std::memset(&f, 0, sizeof f);
    f.f_offset = d.roffset;
    f.f_item.a_size = d.rlength;
    f.f_item.a_type = static_cast<uint16_t>(d.origtype >= 100 ? d.origtype - 100 : 16);
    f.f_item.a_digits = static_cast<uint8_t>(d.digits);
    f.f_item.a_scale = static_cast<int8_t>((d.attributes & 4) ? -d.scale : d.scale);
    f.f_column = -1;
    t->xfields.push_back(f);
  }
  for (const CondRow &r : conds) {
    XfdCondition x;
    std::memset(&x, 0, sizeof x);
    x.c_type = static_cast<int16_t>(r.type);
    std::snprintf(x.c_variable, sizeof x.c_variable, "%s", r.name);
    const std::size_t vlen = strnlen(r.value, sizeof x.c_value - 1);
    std::memcpy(x.c_value, r.value, vlen);
    x.c_operand1 = static_cast<int16_t>(r.cnum1);
    x.c_operand2 = static_cast<int16_t>(r.cnum2);
    x.c_field = -1;
    for (int i = 0; i < ncols; ++i)
      if (std::strcmp(t->cols[static_cast<std::size_t>(i)].name, r.name) == 0) x.c_field = static_cast<int16_t>(i);
    t->xconds.push_back(x);
  }
  bind_conditions(t);
  if (c->catalog_cache) cache_store(c, *t);
  finish(w, c, cur, t, for_update);
}

}  // namespace ods
