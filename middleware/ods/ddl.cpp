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
    WDS149(w, "KELDRA", "Cannot open '%s' for update", c->catpath[CAT_TABLES]);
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

}  // namespace

void do_cretab(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  const int ncols = w->NCO;
  if (ncols <= 0 || ncols > c->maxcols || w->CDP == nullptr) {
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
  const long area = static_cast<long>(c->maxcols) * 102;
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
    OSTCATPUTI(row, OSTCAT_COLUMNS_ATTRIBUTES, 2, 0, 0);
    OSTCATPUTI(row, OSTCAT_COLUMNS_CONDITION, 2, 0, 0);
    OSTCATSETSUM(row, OSTCAT_COLUMNS_ROW);
    roffset += d.len;
  }
  {
    CatHandle ch(c, CAT_COLUMNS);
    if (ch.get() == nullptr) {
      WDS149(w, "KELDRA", "Cannot open '%s' for update", c->catpath[CAT_COLUMNS]);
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
  }
}

void do_droptab(WDS *w, Conn *c) {
  unsigned char key[90];
  std::string owner, name;
  if (!table_key(w, c, key, &owner, &name)) return;
  drop_table(w, c, key, name, true);
}

}  // namespace ods
