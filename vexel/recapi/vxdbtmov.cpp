// Operations on a table's files as a whole: moving and renaming a closed
// table (its index files and full-text indexes whose names follow the
// table's), removing and truncating an open one; and the small table
// services around them (header and lock time-out settings, callback and
// lock tests, the dictionary mark, the schema's field-name list).
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbval.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxfile.h"
#include "vexel/vxsqlimp.h"

namespace {

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET fail(VXHANDLE h, VXDBRET r) {
  if (r) (void)vxdbSetError(h, r);
  return r;
}

bool logged_tables(const pVXDBTABLE t) { return (t->create_mode & (VXCREATE_PREIMG | VXCREATE_TRNLOG)) != 0; }

// The engine's "cannot open" told apart by its system code.
VXDBRET system_code(VXDBRET r) {
  if (r != 12) return r;
  vxgvars *g = GETVEXEL(WCHVEXEL());
  int32_t sys = g ? g->ssysiocod : 0;
  return sys == -8 || sys == -9 || sys == -1112 ? sys : r;
}

// The data extension of a file name: from its last "." after the last
// separator, or none.
std::string extension_of(const char *name, char sep) {
  const char *start = name;
  for (const char *p = name; *p; p++)
    if (*p == sep || *p == '/') start = p + 1;
  const char *dot = std::strrchr(start, '.');
  return dot ? std::string(dot) : std::string();
}

std::string joined(const char *path, const std::string &name, char sep) {
  char *j = _vxdb_MakeFilePath(path ? path : "", name.c_str(), sep);
  std::string s = j ? j : "";
  _vxdb_free(j);
  return s;
}

// The files of the table name in path deleted: the set opened alone by its
// data file's name, then deleted.
VXDBRET unlink_table(pVXDBTABLE t, const char *name, const char *path, const char *ext, const char *password) {
  if (!ext) return VXDBRET_INVARG;
  char *file = _vxdb_MakeFilePath(path ? path : "", name, _vxdbGetPathSeparator(t->pSession));
  if (!file) return VXDBRET_NOMEMORY;
  int32_t datno = -1;
  int32_t mode = (t->open_mode & VXOPEN_CORRUPT) ? 16384 : 0;
  VXDBRET r = _vxdbOPNRFILX(t, file, mode, password, ext, &datno, -1);
  _vxdb_free(file);
  if (r != VXDBRET_OK) return r;
  r = _vxdbDELRFIL(datno);
  if (r != VXDBRET_OK) (void)_vxdbCLRFIL(datno);
  return r;
}

// A transaction of the call's own, unless the caller has one open.
struct OwnTran {
  pVXDBSESSION s = nullptr;
  bool own = false;
  VXDBRET begin(pVXDBSESSION session, bool wanted) {
    s = session;
    if (!wanted || !s || s->tran_pending) return VXDBRET_OK;
    VXDBRET r = vxdbBegin(s);
    own = r == VXDBRET_OK;
    return r;
  }
  VXDBRET end(VXDBRET r) {
    if (!own) return r;
    own = false;
    if (r != VXDBRET_OK) {
      (void)vxdbAbort(s);
      return r;
    }
    return vxdbCommit(s);
  }
};

// A database's table leaves through its database (dictionary entries and
// files together); the database refuses a table it lists as open, so the
// handle leaves the list for the delete and comes back on a failure.
VXDBRET remove_database_table(pVXDBTABLE t, int32_t former) {
  VXDBRET r = _vxdbAltCloseFiles(t);
  if (r) return fail(t, r);
  const std::string logical = t->logical_name ? t->logical_name : "";
  (void)_vxdbDatabaseListTable(t, 0);
  r = vxdbDeleteTable(t->pDatabase, logical.c_str(), t->password);
  if (r != VXDBRET_OK) {
    (void)_vxdbDatabaseListTable(t, 1);
    (void)_vxdbAltReopen(t, former);
    return fail(t, r);
  }
  for (int32_t i = 0; t->vclear && i < _vxdbListCount(t->vfields); i++) t->vclear(_vxdbListItem(t->vfields, i));
  t->is_active = 0;
  (void)_vxdbCleanupTableHandle(t);
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

int32_t _vxdbIsNameTableDep(const char *tablename, const char *name, char pathsep, int32_t *from, int32_t *to) {
  if (from) *from = -1;
  if (to) *to = -1;
  if (!tablename || !name || !*tablename) return 0;
  // The file-name part: the table name at its start.
  const char *start = name;
  for (const char *p = name; *p; p++)
    if (*p == pathsep || *p == '/') start = p + 1;
  size_t n = std::strlen(tablename);
  if (std::strncmp(start, tablename, n) != 0) return 0;
  char next = start[n];
  int32_t kind = next == '_' ? 1 : (next == 0 || next == '.') ? 2 : 0;
  if (kind) {
    if (from) *from = static_cast<int32_t>(start - name);
    if (to) *to = static_cast<int32_t>(start - name + static_cast<ptrdiff_t>(n));
  }
  return kind;
}

VX_API VXDBRET vxdbPUTHDR(VXHANDLE Handle, int32_t hdrval, int32_t mode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  return fail(t, PUTHDR(static_cast<FILNO>(t->datno), hdrval, static_cast<COUNT>(mode)));
}

VX_API VXDBRET vxdbLOKTIMOUT(VXHANDLE Handle, int32_t mode, int32_t timeoutSEC) {
  if (!Handle) return vxLOKTIMOUT(-1, mode, timeoutSEC);
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  return fail(t, vxLOKTIMOUT(t->datno, mode, timeoutSEC));
}

VX_API int32_t vxdbTableHasCallback(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t || t->table_type != VXDB_TABLE_USER) return 0;
  for (auto cb : t->callback)
    if (cb) return 1;
  return 0;
}

VX_API int32_t vxdbTableHasLocks(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t || t->datno < 0) {
    (void)fail(t ? t : Handle, VXDBRET_NOTTABLE);
    return 0;
  }
  VXDBRET r = _vxdbLOKREC(t->datno, 26, 0);
  if (r != VXDBRET_OK) {
    (void)fail(t, r);
    return 0;
  }
  vxgvars *g = GETVEXEL(WCHVEXEL());
  return g && g->ssysiocod == 1 ? 1 : 0;
}

VX_API VXDBRET vxdbSetTableDictionaryMark(VXHANDLE Handle, uint16_t mark) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  t->dict_mark = mark;
  return VXDBRET_OK;
}

unsigned char *_vxdbGenerateFilterNames(VXHANDLE record) {
  pVXDBTABLE t = table_of(record);
  if (!t) return nullptr;
  if (!t->dodaptr || t->dodacount <= 0) {
    (void)fail(t, 438);
    return nullptr;
  }
  size_t total = 1;
  for (int32_t i = 0; i < t->dodacount; i++) {
    size_t n = t->dodaptr[i].fsymb ? std::strlen(t->dodaptr[i].fsymb) : 0;
    if (n > 253) n = 253;  // the length byte counts the name and two more
    total += n + 2;
  }
  auto *out = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total), 1));
  if (!out) {
    (void)fail(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  unsigned char *p = out;
  for (int32_t i = 0; i < t->dodacount; i++) {
    const char *nm = t->dodaptr[i].fsymb ? t->dodaptr[i].fsymb : "";
    size_t n = std::strlen(nm);
    if (n > 253) n = 253;
    *p++ = static_cast<unsigned char>(n + 2);
    std::memcpy(p, nm, n);
    p += n;
    *p++ = 0;
  }
  *p = 0;
  return out;
}

VX_API VXDBRET vxdbRemoveTable(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  const int32_t former = t->open_mode;
  if (t->pDatabase) return remove_database_table(t, former);
  OwnTran tran;
  VXDBRET r = tran.begin(t->pSession, logged_tables(t));
  if (r) return fail(t, r);
  // The full-text indexes first: their removal needs the table open.
  if (_vxdbListCount(t->FTIs) > 0 && (r = _vxdbRemoveFTI(t, -1)) != VXDBRET_OK) return fail(t, tran.end(r));
  if ((r = _vxdbAltCloseFiles(t)) != VXDBRET_OK) return fail(t, tran.end(r));
  std::string name = t->physical_name ? t->physical_name : "", path = t->path ? t->path : "";
  r = unlink_table(t, name.c_str(), path.c_str(), t->fext, t->password);
  r = tran.end(r);
  if (r != VXDBRET_OK) {
    (void)_vxdbAltReopen(t, former);
    return fail(t, r);
  }
  for (int32_t i = 0; t->vclear && i < _vxdbListCount(t->vfields); i++) t->vclear(_vxdbListItem(t->vfields, i));
  t->is_active = 0;
  (void)_vxdbCleanupTableHandle(t);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTruncateTable(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  char sep = _vxdbGetPathSeparator(t->pSession);
  std::string file = t->physical_name ? t->physical_name : "";
  if (t->fext && std::strcmp(t->fext, " ") != 0) file += t->fext;
  if (file.size() > 511) return fail(t, VXDBRET_INTERNAL);
  char *full = _vxdb_MakeFilePath(t->path ? t->path : "", file.c_str(), sep);
  if (!full) return fail(t, VXDBRET_INTERNAL);
  char fixed[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(t, full, fixed);
  _vxdb_free(full);
  if (r) return fail(t, r);
  int32_t mode = t->open_mode;
  if ((r = _vxdbAltCloseFiles(t)) != VXDBRET_OK) return fail(t, r);
  r = system_code(vxTruncateFile(fixed, t->password ? t->password : ""));
  // Inside a transaction a logged table stays exclusive.
  if (t->pSession && t->pSession->tran_pending && logged_tables(t)) mode |= VXOPEN_EXCLUSIVE;
  VXDBRET o = _vxdbAltReopen(t, mode);
  if (r == 1140 && o == VXDBRET_OK) return vxdbAlterTable(t, VXDB_ALTER_TRUNCATE);
  if (r == VXDBRET_OK) r = o;
  return fail(t, r);
}

VX_API VXDBRET vxdbMoveTable(VXHANDLE Handle, const char *oldname, const char *newpath, const char *newname) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE));
  if (!s) return VXDBRET_NOTSESSION;
  pVXDBTABLE ht = table_of(Handle);
  // A table of a database (the database's handle or one of its tables)
  // moves with its dictionary entries.
  auto *db = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE));
  if (!oldname || !*oldname) return fail(s, VXDBRET_NULARG);
  bool has_path = newpath && *newpath;
  if (!has_path && !newname) return fail(s, VXDBRET_ARGNUL);
  if (db && !db->is_active) return fail(s, VXDBRET_NOTACTIVE);
  if (ht && ht->is_active) return fail(s, VXDBRET_ISACTIVE);
  if (db && vxdbFindActiveTable(db, oldname)) return fail(s, VXDBRET_ISACTIVE);
  char sep = _vxdbGetPathSeparator(s);
  std::string path = ht && ht->path ? ht->path : "";
  std::string ext = ht ? (ht->fext ? ht->fext : "") : extension_of(oldname, sep);
  OwnTran tran;
  VXDBRET r = tran.begin(s, true);
  if (r) return fail(s, r);
  auto *w = static_cast<pVXDBTABLE>(vxdbAllocTable(db ? static_cast<VXHANDLE>(db) : static_cast<VXHANDLE>(s)));
  if (!w) return fail(s, tran.end(VXDBRET_NOMEMORY));
  auto done = [&](VXDBRET code) {
    if (w->is_active) (void)vxdbCloseTable(w);
    (void)vxdbFreeTable(w);
    code = tran.end(code);
    return fail(s, code);
  };
  if (!db && (ht || !ext.empty())) {
    if (!ht) (void)vxdbSetExtensionHint(w, EXT_PRESENT);
    if ((r = vxdbSetTablePath(w, path.c_str())) != VXDBRET_OK) return done(r);
    if (ht && (r = vxdbSetTableExtension(w, ext.c_str())) != VXDBRET_OK) return done(r);
  }
  if ((r = vxdbOpenTable(w, oldname, VXOPEN_EXCLUSIVE)) != VXDBRET_OK) return done(r);
  const std::string oldphys = w->physical_name ? w->physical_name : "";
  const std::string oldlogical = w->logical_name ? w->logical_name : oldphys;
  const std::string base = newname ? newname : oldphys;
  DICTDATA held;
  if (db && newname && _vxdbDictFindTable(db, newname, &held) == VXDBRET_OK) return done(VXDBRET_TABLEEXIST);
  // The dictionary's index entries renamed with their indexes: old, new.
  std::vector<std::pair<std::string, std::string>> dict_names;
  const std::string dir = has_path ? newpath : (w->path ? w->path : "");
  const std::string newfull = joined(dir.c_str(), base, sep);
  if (newfull.empty()) return done(VXDBRET_TOOBIG);
  if (!w->ifilptr) return done(VXDBRET_NOMEMORY);
  // A copy of the definition whose names are replaced: its entries are
  // ours, the texts it keeps are the table's.
  IFIL head = *w->ifilptr;
  std::vector<IIDX> entries(head.ix ? head.ix : nullptr, head.ix ? head.ix + (head.dnumidx > 0 ? head.dnumidx : 0) : nullptr);
  head.ix = entries.empty() ? nullptr : entries.data();
  IFIL *copy = &head;
  std::deque<std::string> texts;  // the new names the copy points at
  const std::string iext = w->iext && *w->iext ? w->iext : ".idx";
  const std::string ownidx = joined(w->path, oldphys, sep);
  char defname[32];
  (void)_vxdbDefaultIndexName(w->iext, defname, static_cast<int32_t>(sizeof defname));
  for (int32_t i = copy->dnumidx - 1; i >= 0 && copy->ix; i--) {
    IIDX &x = copy->ix[i];
    const char *a = x.aidxnam;
    if (!a || !*a || a[0] == '?' || a[0] == '+') continue;
    // The hidden indexes in the table's own index file follow the data file.
    if ((x.ridxnam && (std::strcmp(x.ridxnam, "$ROWID$") == 0 || std::strcmp(x.ridxnam, "$RECBYT$") == 0)) &&
        (ownidx == a || ownidx + iext == a)) {
      texts.emplace_back(defname);
      x.aidxnam = &texts.back()[0];
      continue;
    }
    int32_t from = 0, to = 0;
    if (!_vxdbIsNameTableDep(oldphys.c_str(), a, sep, &from, &to)) continue;
    std::string rest = a + to;
    if (rest.size() >= iext.size() && rest.compare(rest.size() - iext.size(), iext.size(), iext) == 0)
      rest.resize(rest.size() - iext.size());
    texts.push_back(joined(dir.c_str(), base + rest, sep));
    x.aidxnam = &texts.back()[0];
    if (newname && x.ridxnam && _vxdbIsNameTableDep(oldphys.c_str(), x.ridxnam, sep, &from, &to)) {
      texts.push_back(base + (x.ridxnam + to));
      dict_names.emplace_back(x.ridxnam, texts.back());
      x.ridxnam = &texts.back()[0];
    }
  }
  // Full-text indexes named after the table ("?" and the rest).
  std::vector<std::string> ftold, ftnew;
  for (int32_t i = _vxdbListCount(w->FTIs) - 1; newname && i >= 0; i--) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(w->FTIs, i));
    if (!f || !f->resname || f->resname[0] != '?' || !f->name) continue;
    ftold.emplace_back(f->name);
    ftnew.push_back(base + (f->resname + 1));
    dict_names.emplace_back(ftold.back(), ftnew.back());
  }
  texts.push_back(newfull);
  copy->pfilnam = &texts.back()[0];
  copy->tfilno = w->datno;
  r = _vxdbRENIFILX(w, copy);
  if (r != VXDBRET_OK) return done(r);
  if (db) {
    for (const auto &n : dict_names)
      if ((r = _vxdbDictUpdateIndexName(db, n.second.c_str(), n.first.c_str())) != VXDBRET_OK && r != 101)
        return done(r);
    const std::string logical = newname ? std::string(newname) : oldlogical;
    r = _vxdbDictMoveTable(db, oldlogical.c_str(), has_path ? newpath : nullptr, logical.c_str(), base.c_str());
    if (r != VXDBRET_OK) return done(r);
  }
  const std::string oldpath = w->path ? w->path : "";
  (void)vxdbCloseTable(w);
  if (!ftold.empty()) {
    char op[VXDB_MAXPATH + 1], np[VXDB_MAXPATH + 1];
    if ((r = _vxdbFixPathPrefix(s, oldpath.c_str(), op)) != VXDBRET_OK ||
        (r = _vxdbFixPathPrefix(s, newfull.c_str(), np)) != VXDBRET_OK)
      return done(r);
    std::vector<const char *> o, n;
    for (size_t i = 0; i < ftold.size(); i++) o.push_back(ftold[i].c_str()), n.push_back(ftnew[i].c_str());
    FTSREN ren{};
    ren.verson = 3;
    ren.count = static_cast<int16_t>(o.size());
    ren.oldpath = op;
    ren.oldnam = oldphys.c_str();
    ren.newdatnam = np;
    ren.oldnames = o.data();
    ren.newnames = n.data();
    ftsprm p{1, 7, static_cast<int32_t>(sizeof ren), &ren};
    if ((r = vxFullText(&p)) != VXDBRET_OK) return done(r);
  }
  // An SQL database's catalog follows a new name: the old name's link goes
  // (a missing one is no fault) and the new name's is made.
  if (db && newname && s->sess_type == VXSESSION_SQL && db->isSQL) {
    r = _vxdbSQLUnlinkTable(db, oldlogical.c_str(), 0);
    if (r == 101) r = VXDBRET_OK;
    if (r || (r = _vxdbSQLLinkTable(db, newname, 0)) != VXDBRET_OK) return done(r);
  }
  return done(VXDBRET_OK);
}

VX_API VXDBRET vxdbRenameTable(VXHANDLE Handle, const char *oldname, const char *newname) {
  return vxdbMoveTable(Handle, oldname, nullptr, newname);
}

}  // extern "C"
