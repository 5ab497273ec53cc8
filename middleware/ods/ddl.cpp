// CRETAB and DROPTAB: a table's rows added to and removed from the five
// catalog files, and a dropped table's data file removed.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "kelmo/statusw.h"
#include "middleware/ods/odsint.h"
#include "qm/ostcat.h"
#include "qm/qutil.h"

namespace ods {

namespace {

constexpr int kName = 30;

struct CatFile {
  int reclen, nkeys;
};
const CatFile kCatFiles[CAT_COUNT] = {{OSTCAT_TABLES_ROW, 4},
                                      {OSTCAT_COLUMNS_ROW, 3},
                                      {OSTCAT_INDEXES_ROW, 4},
                                      {OSTCAT_XCOLUMNS_ROW, 2},
                                      {182, 1}};

// A catalog file's path for a message: empty where the connection has none.
const char *cat_text(const Conn *c, int file) { return c->catpath[file] != nullptr ? c->catpath[file] : ""; }

// A catalog file opened for input and output, closed with the object.
class CatHandle {
 public:
  CatHandle(Conn *c, int file) {
    char params[48];
    std::snprintf(params, sizeof params, "%d,%d,%d", kCatFiles[file].reclen, kCatFiles[file].reclen,
                  kCatFiles[file].nkeys);
    h_ = c->catpath[file] != nullptr ? k5_open(c->catpath[file], 2, params) : nullptr;
  }
  ~CatHandle() {
    if (h_ != nullptr) k5_close(h_);
  }
  CatHandle(const CatHandle &) = delete;
  CatHandle &operator=(const CatHandle &) = delete;
  void *get() const { return h_; }
  char *row(unsigned char *r) const { return reinterpret_cast<char *>(r); }

 private:
  void *h_;
};

int trimmed_len(const char *p, int len) {
  while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0')) --len;
  return len;
}

// The 90-byte key of database (blank), owner and name, and the names as
// texts; false after the error answer.
bool table_key(WDS *w, Conn *c, unsigned char key[90], std::string *owner, std::string *name) {
  if (c->cat[CAT_TABLES] == nullptr) {
    WDS149(w, "KELDRA", "Not connected");
    return false;
  }
  const char *nm = reinterpret_cast<const char *>(w->WBP);
  const int nl = nm != nullptr ? trimmed_len(nm, w->WBL) : 0;
  if (nl <= 0 || nl > kName) {
    WDS149(w, "KELDRA", "Invalid table name");
    return false;
  }
  const char *ow = w->OWP != nullptr && w->OWL > 0 ? w->OWP : c->owner;
  int ol = w->OWP != nullptr && w->OWL > 0 ? trimmed_len(w->OWP, w->OWL) : c->ownerlen;
  if (ol > kName) ol = kName;
  std::memset(key, ' ', 90);
  std::memcpy(key + 30, ow, static_cast<std::size_t>(ol));
  std::memcpy(key + 60, nm, static_cast<std::size_t>(nl));
  owner->assign(ow, static_cast<std::size_t>(ol));
  name->assign(nm, static_cast<std::size_t>(nl));
  return true;
}

std::string qualified(const std::string &owner, const std::string &name) {
  return owner.empty() ? name : owner + "." + name;
}

// The rows of one catalog file (not TABLES) under the table's key.
bool delete_rows(Conn *c, int file, const unsigned char key[90], bool *failed) {
  CatHandle h(c, file);
  if (h.get() == nullptr) return *Astdlib_f_errno() == 15;  // no such catalog file: nothing to delete
  unsigned char row[512];
  const int reclen = kCatFiles[file].reclen;
  std::memcpy(row, key, 90);
  std::memset(row + 90, 0, static_cast<std::size_t>(reclen - 90));
  if (!k5_start(h.get(), h.row(row), 0, 90, 1)) return true;
  while (k5_next(h.get(), h.row(row)) != 0 && std::memcmp(row, key, 90) == 0) {
    if (!k5_delete(h.get(), h.row(row))) {
      *failed = true;
      return false;
    }
  }
  return true;
}

const char *kRowNotDeleted[CAT_COUNT] = {"Table '%s' not deleted from catalog", "Column '%s' not deleted from catalog",
                                         "Index '%s' not deleted from catalog",
                                         "Index column '%s' not deleted from catalog", "Condition not deleted from catalog"};

// drop_table: the table's rows from the catalog, its description from the
// cache, and when asked its data file; false after the error answer.
bool drop_table(WDS *w, Conn *c, const unsigned char key[90], const std::string &name, bool remove_file) {
  CatHandle th(c, CAT_TABLES);
  if (th.get() == nullptr) {
    WDS149(w, "KELDRA", "Cannot open \'%s\' for update", cat_text(c, CAT_TABLES));
    keldra_detail(w, c);
    return false;
  }
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, key, 90);
  if (k5_read(th.get(), th.row(row), 0) == 0) {
    WDS149(w, "KELDRA", "Table/View '%s' undefined", name.c_str());
    return false;
  }
  if (!OSTCATOKSUM(row, OSTCAT_TABLES_ROW)) {
    WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_TABLES]);
    return false;
  }
  if (row[OSTCAT_TABLES_T_TYPE] == 'S') {
    WDS149(w, "KELDRA", "Cannot drop system tables");
    return false;
  }
  const std::string owner(reinterpret_cast<const char *>(key + 30),
                          static_cast<std::size_t>(trimmed_len(reinterpret_cast<const char *>(key + 30), 30)));
  // A file another cursor reads is not taken from under it.
  for (OpenFile *f = c->files; f != nullptr; f = f->next) {
    if (f->uses > 0 && f->owner == owner && f->table == name) {
      WDS149(w, "KELDRA", "Table '%s' still open by other cursors", name.c_str());
      return false;
    }
  }
  // The handles the process's connections keep on the table go before its
  // file does.
  close_idle_files_everywhere(owner, name);
  if (!k5_delete(th.get(), th.row(row))) {
    WDS149(w, "KELDRA", "Table '%s' not deleted from catalog", name.c_str());
    keldra_detail(w, c);
    return false;
  }
  if (c->cache != nullptr) {
    for (auto it = c->cache->begin(); it != c->cache->end(); ++it) {
      if (std::memcmp((*it)->key, key, 90) == 0) {
        delete *it;
        c->cache->erase(it);
        break;
      }
    }
  }
  const int fl = trimmed_len(reinterpret_cast<const char *>(row + OSTCAT_TABLES_FILENAME), OSTCAT_TABLES_FILENAME_LEN);
  if (remove_file && fl > 0 && row[OSTCAT_TABLES_T_TYPE] != 'V') {
    const std::string file(reinterpret_cast<const char *>(row + OSTCAT_TABLES_FILENAME), static_cast<std::size_t>(fl));
    const char vtype = static_cast<char>(row[OSTCAT_TABLES_VTYPE]);
    const int reclen = static_cast<int>(OSTCATGETI(row, OSTCAT_TABLES_RLENGTH, 4, 0));
    // The file is looked for in the data directories; a name holding a
    // path or a host is never made here, so it is not removed either.
    const bool as_is = file.find('/') != std::string::npos || file.find('@') != std::string::npos;
    for (int i = 0; !as_is && i < c->ndirs; ++i) {
      char path[4096];
      if (QUTPATH(c->dirs[i], nullptr, file.c_str(), c->suffix, path, sizeof path) < 0) continue;
      struct stat st;
      if (::stat(path, &st) != 0) continue;
      int ok;
      if (vtype == 'R') ok = Ar_remove(path);
      else if (vtype == 'S') ok = As_remove(path);
      else ok = k5_remove(path);
      if (!ok && *Astdlib_f_errno() != 15) {
        WDS149(w, "KELDRA", "File '%s' cannot be removed", path);
        keldra_detail(w, c);
        return false;
      }
      (void)reclen;
      break;
    }
  }
  for (int file = CAT_COLUMNS; file < CAT_COUNT; ++file) {
    bool failed = false;
    if (!delete_rows(c, file, key, &failed) || failed) {
      if (file == CAT_CONDITIONS) WDS149(w, "KELDRA", "%s", kRowNotDeleted[file]);
      else WDS149(w, "KELDRA", kRowNotDeleted[file], name.c_str());
      keldra_detail(w, c);
      return false;
    }
  }
  return true;
}

// ORIGTYPE of a CRETAB column: the middleware form itself.
int storage_of(int dty) { return dty == 9 ? 1 : dty; }

// A key column of an index: its name (30 bytes, blank-padded) and whether
// it ascends.
struct IndexColumn {
  const char *name;
  bool ascending;
};

// Writes the index row irow (complete, its checksum set) through ih and a
// column row for each of cols; false after the error answer, with what was
// written removed again.
bool write_index(WDS *w, Conn *c, void *ih, unsigned char *irow, const std::vector<IndexColumn> &cols) {
  if (!k5_write(ih, reinterpret_cast<char *>(irow), OSTCAT_INDEXES_ROW)) {
    WDS149(w, "KELDRA", "Cannot insert into '%s'", c->catpath[CAT_INDEXES]);
    keldra_detail(w, c);
    return false;
  }
  CatHandle xh(c, CAT_XCOLUMNS);
  bool ok = xh.get() != nullptr;
  for (std::size_t i = 0; ok && i < cols.size(); ++i) {
    unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
    std::memset(xrow, ' ', sizeof xrow);
    std::memcpy(xrow, irow, 120);
    std::memcpy(xrow + OSTCAT_XCOLUMNS_X_NAME, cols[i].name, kName);
    xrow[OSTCAT_XCOLUMNS_X_POSITION] = static_cast<unsigned char>(i);
    xrow[OSTCAT_XCOLUMNS_X_DIRECTION] = cols[i].ascending ? 'A' : 'D';
    OSTCATSETSUM(xrow, OSTCAT_XCOLUMNS_ROW);
    ok = k5_write(xh.get(), xh.row(xrow), OSTCAT_XCOLUMNS_ROW) != 0;
  }
  if (ok) return true;
  WDS149(w, "KELDRA", xh.get() == nullptr ? "Cannot open '%s' for update" : "Cannot insert into '%s'",
         c->catpath[CAT_XCOLUMNS]);
  keldra_detail(w, c);
  // The index goes again with the columns written so far.
  k5_delete(ih, reinterpret_cast<char *>(irow));
  if (xh.get() != nullptr) {
    unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
    std::memcpy(xrow, irow, 120);
    std::memset(xrow + 120, 0, sizeof xrow - 120);
    if (k5_start(xh.get(), xh.row(xrow), 0, 120, 1))
      while (k5_next(xh.get(), xh.row(xrow)) != 0 && std::memcmp(xrow, irow, 120) == 0) k5_delete(xh.get(), xh.row(xrow));
  }
  return false;
}

// An index row of the table of key: name (30 bytes), unique or not, its
// key number and column count, with its checksum.
void index_row(unsigned char *irow, const unsigned char key[90], const char *iname, bool unique, int keynum,
               int ncols) {
  std::memset(irow, ' ', OSTCAT_INDEXES_ROW);
  std::memcpy(irow, key, 90);
  std::memcpy(irow + OSTCAT_INDEXES_I_NAME, iname, kName);
  irow[OSTCAT_INDEXES_I_TYPE] = unique ? 'U' : 'D';
  irow[OSTCAT_INDEXES_COLUMNS] = static_cast<unsigned char>(ncols);
  irow[OSTCAT_INDEXES_KEYNUM] = static_cast<unsigned char>(keynum);
  OSTCATPUTI(irow, OSTCAT_INDEXES_OPTIONS, 2, 0, 0);
  OSTCATSETSUM(irow, OSTCAT_INDEXES_ROW);
}

}  // namespace

void do_cretab(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  const int ncols = w->NCO;
  // Without a limit from CONFIG the area is taken to be as large as the
  // request's columns need at most.
  const int maxcols = c->maxcols > 0 ? c->maxcols : 1000;
  if (ncols <= 0 || ncols > maxcols || w->CDP == nullptr) {
    WDS149(w, "KELDRA", "Invalid column count %d", ncols);
    return;
  }
  {
    unsigned char row[OSTCAT_TABLES_ROW];
    std::memset(row, ' ', sizeof row);
    std::memcpy(row, key, 90);
    const bool found = k5_read(c->cat[CAT_TABLES], reinterpret_cast<char *>(row), 0) != 0;
    k5_unlock(c->cat[CAT_TABLES]);
    if (found) {
      WDS149(w, "KELDRA", "Table/View '%s' already in catalog", qualified(owner, name).c_str());
      return;
    }
  }
  const std::string file = owner + "%" + name;
  if (c->ndirs > 0 && w->AX1 != 'V') {
    char path[4096];
    struct stat st;
    if (QUTPATH(c->dirs[0], nullptr, file.c_str(), c->suffix, path, sizeof path) >= 0 && ::stat(path, &st) == 0) {
      WDS149(w, "KELDRA", "File '%s' already exists", path);
      return;
    }
  }
  // The engine's descriptions, then their names one after the other; the
  // area holds at most 102 bytes a column.
  const auto *descs = static_cast<const unsigned char *>(static_cast<const void *>(w->CDP));
  const long area = static_cast<long>(c->maxcols > 0 ? c->maxcols : ncols) * 102;
  long names = static_cast<long>(ncols) * static_cast<long>(sizeof(QDBCOLD));
  // Every row is made (and the descriptions checked) before any is written.
  std::vector<std::array<unsigned char, OSTCAT_COLUMNS_ROW>> rows(static_cast<std::size_t>(ncols));
  std::vector<std::string> cnames(static_cast<std::size_t>(ncols));
  int roffset = 0;
  for (int i = 0; i < ncols; ++i) {
    QDBCOLD d;
    std::memcpy(&d, descs + sizeof(QDBCOLD) * static_cast<std::size_t>(i), sizeof d);
    if (d.namelen == 0 || d.namelen > kName || names + d.namelen > area || d.len == 0) {
      WDS149(w, "KELDRA", "Invalid column description %d", i);
      return;
    }
    char cname[kName + 1] = {};
    std::memcpy(cname, descs + names, d.namelen);
    names += d.namelen;
    cnames[static_cast<std::size_t>(i)] = cname;
    unsigned char *row = rows[static_cast<std::size_t>(i)].data();
    std::memset(row, ' ', OSTCAT_COLUMNS_ROW);
    std::memcpy(row, key, 90);
    OSTCATPUTC(row, OSTCAT_COLUMNS_C_NAME, kName, cname);
    OSTCATPUTI(row, OSTCAT_COLUMNS_C_POSITION, 2, i, 1);
    OSTCATPUTI(row, OSTCAT_COLUMNS_C_TYPE, 2, d.dty, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_C_LENGTH, 2, d.len, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_C_PRECISION, 2, d.prec, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_C_SCALE, 2, d.dty == QDT_DATE ? d.subtype : d.scale, 0);
    row[OSTCAT_COLUMNS_C_NULLS] = (d.flags & 1) ? 'Y' : 'N';
    OSTCATPUTI(row, OSTCAT_COLUMNS_ORIGTYPE, 2, storage_of(d.dty), 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_ROFFSET, 2, roffset, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_RLENGTH, 2, d.len, 0);
    // Integers big-endian with the sign bit inverted: an index on one
    // orders its records by value.
    OSTCATPUTI(row, OSTCAT_COLUMNS_ATTRIBUTES, 2, d.dty == QDT_INT ? 8 | kAttrOrdered : 0, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_CONDITION, 2, 0, 0);
    OSTCATSETSUM(row, OSTCAT_COLUMNS_ROW);
    roffset += d.len;
  }
  {
    CatHandle ch(c, CAT_COLUMNS);
    if (ch.get() == nullptr) {
      WDS149(w, "KELDRA", "Cannot open \'%s\' for update", cat_text(c, CAT_COLUMNS));
      keldra_detail(w, c);
      return;
    }
    int failed_at = -1;
    for (int i = 0; i < ncols && failed_at < 0; ++i)
      if (!k5_write(ch.get(), ch.row(rows[static_cast<std::size_t>(i)].data()), OSTCAT_COLUMNS_ROW)) failed_at = i;
    if (failed_at >= 0) {
      WDS149(w, "KELDRA", "Cannot insert '%s' into '%s'", cnames[static_cast<std::size_t>(failed_at)].c_str(),
             c->catpath[CAT_COLUMNS]);
      keldra_detail(w, c);
      for (int i = 0; i < failed_at; ++i) k5_delete(ch.get(), ch.row(rows[static_cast<std::size_t>(i)].data()));
      return;
    }
  }
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, key, 90);
  row[OSTCAT_TABLES_T_TYPE] = w->AX1 == 'V' ? 'V' : 'T';
  OSTCATPUTI(row, OSTCAT_TABLES_COLUMNS, 2, ncols, 0);
  OSTCATPUTI(row, OSTCAT_TABLES_RLENGTH, 4, roffset, 0);
  row[OSTCAT_TABLES_VTYPE] = 'I';
  row[OSTCAT_TABLES_CONDCNT] = 0;
  row[OSTCAT_TABLES_ATTRIBUTES] = 0;
  OSTCATPUTI(row, OSTCAT_TABLES_OCCURENCES, 2, 0, 0);
  OSTCATPUTI(row, OSTCAT_TABLES_SPARE, 2, 0, 0);
  OSTCATSETSUM(row, OSTCAT_TABLES_ROW);
  CatHandle th(c, CAT_TABLES);
  if (th.get() == nullptr || !k5_write(th.get(), th.row(row), OSTCAT_TABLES_ROW)) {
    WDS149(w, "KELDRA", "Cannot insert '%s' into '%s'", name.c_str(), c->catpath[CAT_TABLES]);
    keldra_detail(w, c);
    bool failed = false;
    delete_rows(c, CAT_COLUMNS, key, &failed);
    return;
  }
  // A column declared UNIQUE or PRIMARY KEY gets a unique index of its own,
  // in the order of the columns (the first is the file's primary key), as
  // CREATE UNIQUE INDEX would make it; the file made at the first open then
  // refuses a second record with the same value.
  int keynum = 0;
  for (int i = 0; i < ncols && w->AX1 != 'V'; ++i) {
    QDBCOLD d;
    std::memcpy(&d, descs + sizeof(QDBCOLD) * static_cast<std::size_t>(i), sizeof d);
    if (d.sdty != 1) continue;
    CatHandle ih(c, CAT_INDEXES);
    const std::string suffix = "_U" + std::to_string(keynum + 1);
    char iname[kName];
    std::memset(iname, ' ', kName);
    const std::string text = name.substr(0, kName - suffix.size()) + suffix;
    std::memcpy(iname, text.data(), text.size());
    char cname[kName];
    std::memset(cname, ' ', kName);
    std::memcpy(cname, cnames[static_cast<std::size_t>(i)].data(), cnames[static_cast<std::size_t>(i)].size());
    unsigned char irow[OSTCAT_INDEXES_ROW];
    index_row(irow, key, iname, true, keynum, 1);
    if (ih.get() == nullptr || !write_index(w, c, ih.get(), irow, {{cname, true}})) {
      if (ih.get() == nullptr) {
        WDS149(w, "KELDRA", "Cannot open \'%s\' for update", cat_text(c, CAT_INDEXES));
        keldra_detail(w, c);
      }
      // A failed CRETAB leaves no rows behind.
      bool failed = false;
      delete_rows(c, CAT_XCOLUMNS, key, &failed);
      delete_rows(c, CAT_INDEXES, key, &failed);
      delete_rows(c, CAT_COLUMNS, key, &failed);
      k5_delete(th.get(), th.row(row));
      return;
    }
    ++keynum;
  }
}

namespace {

// The table row of key into row, read through the connection's catalog
// handle; false after the error answer (text for a missing row).
bool read_table_row(WDS *w, Conn *c, const unsigned char key[90], unsigned char *row, const char *missing,
                    const std::string &name) {
  std::memset(row, ' ', OSTCAT_TABLES_ROW);
  std::memcpy(row, key, 90);
  const bool found = k5_read(c->cat[CAT_TABLES], reinterpret_cast<char *>(row), 0) != 0;
  k5_unlock(c->cat[CAT_TABLES]);
  if (!found) {
    WDS149(w, "KELDRA", missing, name.c_str());
    return false;
  }
  if (!OSTCATOKSUM(row, OSTCAT_TABLES_ROW)) {
    WDS149(w, "KELDRA", "Catalog table '%s' corrupted or out of date", c->catpath[CAT_TABLES]);
    return false;
  }
  return true;
}

bool has_file(const unsigned char *trow) {
  return trimmed_len(reinterpret_cast<const char *>(trow + OSTCAT_TABLES_FILENAME), OSTCAT_TABLES_FILENAME_LEN) > 0;
}

// A name of W2P/W2L (1 to 30 bytes) blank-padded into out; false after the
// error answer.
bool second_name(WDS *w, char out[kName], std::string *text) {
  const char *p = reinterpret_cast<const char *>(w->W2P);
  const int n = p != nullptr ? trimmed_len(p, w->W2L) : 0;
  if (n <= 0 || n > kName) {
    WDS149(w, "KELDRA", "Invalid name");
    return false;
  }
  std::memset(out, ' ', kName);
  std::memcpy(out, p, static_cast<std::size_t>(n));
  text->assign(p, static_cast<std::size_t>(n));
  return true;
}

// Rewrites the table row of key with SYNONYM_ set to syn (30 bytes).
bool set_synonym(WDS *w, Conn *c, const unsigned char key[90], const char *syn, const std::string &name) {
  CatHandle th(c, CAT_TABLES);
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, key, 90);
  bool ok = th.get() != nullptr && k5_read(th.get(), th.row(row), 0) != 0;
  if (ok) {
    std::memcpy(row + OSTCAT_TABLES_SYNONYM_, syn, kName);
    OSTCATSETSUM(row, OSTCAT_TABLES_ROW);
    ok = k5_rewrite(th.get(), th.row(row), OSTCAT_TABLES_ROW) != 0;
  }
  if (!ok) {
    WDS149(w, "KELDRA", "Cannot update '%s'", name.c_str());
    keldra_detail(w, c);
  }
  return ok;
}

}  // namespace

void do_creidx(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  char iname[kName];
  std::string itext;
  if (!second_name(w, iname, &itext)) return;
  unsigned char trow[OSTCAT_TABLES_ROW];
  if (!read_table_row(w, c, key, trow, "Table '%s' undefined", name)) return;
  // Tables the catalog builder made from dictionaries carry attribute 2.
  if (trow[OSTCAT_TABLES_T_TYPE] != 'T' || (trow[OSTCAT_TABLES_ATTRIBUTES] & 2) != 0) {
    WDS149(w, "KELDRA", "'CREATE INDEX' not valid for this table type");
    return;
  }
  if (has_file(trow)) {
    WDS149(w, "KELDRA", "Cannot create index on an existing file");
    return;
  }
  const int nkeys = w->NCO;
  constexpr int kPair = kName + 1;  // the column name, then the direction byte
  if (nkeys <= 0 || nkeys > 16 || w->CDP == nullptr) {
    WDS149(w, "KELDRA", "Invalid key column count %d", nkeys);
    return;
  }
  CatHandle ih(c, CAT_INDEXES);
  if (ih.get() == nullptr) {
    WDS149(w, "KELDRA", "Cannot open \'%s\' for update", cat_text(c, CAT_INDEXES));
    keldra_detail(w, c);
    return;
  }
  // The next key number of the table: one above the highest in use.
  unsigned char irow[OSTCAT_INDEXES_ROW];
  int keynum = 0;
  std::memcpy(irow, key, 90);
  std::memset(irow + 90, 0, sizeof irow - 90);
  int nindexes = 0;
  if (k5_start(ih.get(), ih.row(irow), 1, 90, 1)) {
    while (k5_next(ih.get(), ih.row(irow)) != 0 && std::memcmp(irow, key, 90) == 0) {
      ++nindexes;
      if (irow[OSTCAT_INDEXES_KEYNUM] + 1 > keynum) keynum = irow[OSTCAT_INDEXES_KEYNUM] + 1;
    }
  }
  // The engine's key area holds 255 indexes and the row identifier's key;
  // the key number is one byte.
  if (nindexes >= 255 || keynum > 255) {
    WDS149(w, "KELDRA", "Cannot create index: the table has %d keys, at most %d", nindexes, 255);
    return;
  }
  index_row(irow, key, iname, w->AX1 == 1, keynum, nkeys);
  const auto *pairs = static_cast<const unsigned char *>(static_cast<const void *>(w->CDP));
  std::vector<IndexColumn> cols;
  for (int i = 0; i < nkeys; ++i)
    cols.push_back({reinterpret_cast<const char *>(pairs + kPair * i), pairs[kPair * i + kName] != 0});
  write_index(w, c, ih.get(), irow, cols);
}

void do_dropidx(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, iname;
  // WBP names the index: its owner's rows are searched for it.
  if (!table_key(w, c, key, &owner, &iname)) return;
  CatHandle ih(c, CAT_INDEXES);
  if (ih.get() == nullptr) {
    WDS149(w, "KELDRA", "Cannot open \'%s\' for update", cat_text(c, CAT_INDEXES));
    keldra_detail(w, c);
    return;
  }
  unsigned char irow[OSTCAT_INDEXES_ROW];
  std::memcpy(irow, key, 60);
  std::memset(irow + 60, 0, sizeof irow - 60);
  bool found = false;
  if (k5_start(ih.get(), ih.row(irow), 0, 60, 1)) {
    while (k5_next(ih.get(), ih.row(irow)) != 0 && std::memcmp(irow, key, 60) == 0) {
      if (std::memcmp(irow + OSTCAT_INDEXES_I_NAME, key + 60, kName) == 0) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    WDS149(w, "KELDRA", "Index not defined");
    return;
  }
  unsigned char tkey[90];
  std::memcpy(tkey, irow, 90);
  const std::string table(reinterpret_cast<const char *>(irow + 60),
                          static_cast<std::size_t>(trimmed_len(reinterpret_cast<const char *>(irow + 60), 30)));
  unsigned char trow[OSTCAT_TABLES_ROW];
  if (!read_table_row(w, c, tkey, trow, "Table '%s' not found", table)) return;
  if (has_file(trow)) {
    WDS149(w, "KELDRA", "Cannot drop index from an existing file");
    return;
  }
  if (!k5_delete(ih.get(), ih.row(irow))) {
    WDS149(w, "KELDRA", "Index '%s' not deleted from catalog", iname.c_str());
    keldra_detail(w, c);
    return;
  }
  CatHandle xh(c, CAT_XCOLUMNS);
  if (xh.get() == nullptr) return;
  unsigned char xrow[OSTCAT_XCOLUMNS_ROW];
  std::memcpy(xrow, irow, 120);
  std::memset(xrow + 120, 0, sizeof xrow - 120);
  if (!k5_start(xh.get(), xh.row(xrow), 0, 120, 1)) return;
  while (k5_next(xh.get(), xh.row(xrow)) != 0 && std::memcmp(xrow, irow, 120) == 0) {
    if (!k5_delete(xh.get(), xh.row(xrow))) {
      WDS149(w, "KELDRA", "Index column '%.30s' not deleted from catalog",
             reinterpret_cast<const char *>(xrow + OSTCAT_XCOLUMNS_X_NAME));
      keldra_detail(w, c);
      return;
    }
  }
}

void do_cresyn(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  char syn[kName];
  std::string stext;
  if (!second_name(w, syn, &stext)) return;
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row + OSTCAT_TABLES_SYNONYM_, syn, kName);
  const bool taken = k5_read(c->cat[CAT_TABLES], reinterpret_cast<char *>(row), 3) != 0;
  k5_unlock(c->cat[CAT_TABLES]);
  if (taken) {
    WDS149(w, "KELDRA", "Synonym '%s' already in catalog", stext.c_str());
    return;
  }
  if (!read_table_row(w, c, key, row, "Table '%s' undefined", name)) return;
  set_synonym(w, c, key, syn, name);
}

void do_dropsyn(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, syntext;
  if (!table_key(w, c, key, &owner, &syntext)) return;
  // The rows of that second name: the first owned by PUBLIC or the owner.
  unsigned char row[OSTCAT_TABLES_ROW];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row + OSTCAT_TABLES_SYNONYM_, key + 60, kName);
  bool found = false;
  void *h = c->cat[CAT_TABLES];
  if (k5_start(h, reinterpret_cast<char *>(row), 3, kName, 0)) {
    while (k5_next(h, reinterpret_cast<char *>(row)) != 0 &&
           std::memcmp(row + OSTCAT_TABLES_SYNONYM_, key + 60, kName) == 0) {
      if (std::memcmp(row + 30, key + 30, 30) == 0 || std::memcmp(row + 30, "PUBLIC                        ", 30) == 0) {
        found = true;
        break;
      }
    }
  }
  k5_unlock(h);
  if (!found) {
    WDS149(w, "KELDRA", "Synonym '%s' not found", syntext.c_str());
    return;
  }
  unsigned char tkey[90];
  std::memcpy(tkey, row, 90);
  char blank[kName];
  std::memset(blank, ' ', sizeof blank);
  const std::string table(reinterpret_cast<const char *>(row + 60),
                          static_cast<std::size_t>(trimmed_len(reinterpret_cast<const char *>(row + 60), 30)));
  set_synonym(w, c, tkey, blank, table);
}

void do_droptab(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  drop_table(w, c, key, name, true);
}

}  // namespace ods
