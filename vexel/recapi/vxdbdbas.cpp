// Databases: the database block, connecting it to a database of the
// session dictionary, the databases of that dictionary (create, add,
// drop, delete, listings), and the tables of a database dictionary as the
// caller sees them (entered from files, dropped, deleted, listed, found,
// the mark filter, the open tables of a database).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxfile.h"
#include "vexel/vxsqlimp.h"

static_assert(offsetof(VXDBDATABASE, handle_id) == 0, "the kind comes first");
// Just the relative order of these fields is checked, not their exact offsets, so a new field
// between them would pass unnoticed.
static_assert(offsetof(VXDBDATABASE, pDict) < offsetof(VXDBDATABASE, tables) &&
                  offsetof(VXDBDATABASE, uid) < offsetof(VXDBDATABASE, indices) &&
                  offsetof(VXDBDATABASE, callback) < offsetof(VXDBDATABASE, localTag) &&
                  offsetof(VXDBDATABASE, dropdelopt) < offsetof(VXDBDATABASE, shared_dict_add),
              "the database block's fields keep their order");

namespace {

// These limits count characters without the terminating zero: a name of 127 passes and one of 128
// is refused. The extension's length includes its dot.
constexpr size_t kMaxName = 127;
constexpr size_t kMaxPath = 254;
constexpr size_t kMaxExt = 15;
// The key of a dictionary record that vxdbConnect looks up to decide whether the database is an
// SQL one.
constexpr const char kSqlFlag[] = "$VXDB_SQL_FLAG$";

// Gives null when no session can be reached from the handle. The callers test for that before they
// use the result.
pVXDBSESSION session_of(VXHANDLE h) {
  return static_cast<pVXDBSESSION>(_vxdbSelectHandle(h, VXDB_SESSION_HANDLE));
}
pVXDBDATABASE db_of(VXHANDLE h) { return static_cast<pVXDBDATABASE>(_vxdbSelectHandle(h, VXDB_DATABASE_HANDLE)); }

// Stores the code on the handle and hands it back, so an error exit is one statement. The result
// of storing is dropped so that it cannot replace the code the caller needs. Without a handle the
// code is simply returned.
VXDBRET fail(VXHANDLE h, VXDBRET r) {
  if (h) (void)vxdbSetError(h, r);
  return r;
}

// Returning null lets a caller write x = release(x), which frees the text and clears the field in
// one step, so no later cleanup frees it twice.
char *release(char *p) {
  _vxdb_free(p);
  return nullptr;
}

// Runs work in the session's transaction if one is active, and otherwise in one begun here. This
// makes nesting possible: vxdbDeleteTable calls vxdbDropTable inside its own work, and the inner
// call neither commits nor aborts. When a transaction was joined, an error is just returned and
// whoever began it must decide.
template <typename Work>
VXDBRET in_transaction(pVXDBSESSION s, Work work) {
  bool own = !vxdbIsTransActive(s);
  if (own) {
    if (VXDBRET r = vxdbBegin(s)) return r;
  }
  VXDBRET r = work();
  if (own) {
    // The result of the abort is dropped so that the error that caused it is reported. A failed
    // commit, on the other hand, becomes the result.
    if (r) (void)vxdbAbort(s);
    else r = vxdbCommit(s);
  }
  return r;
}

// A name cut at its first "." in the caller's text.
void cut_at_dot(char *name) {
  // The caller's own buffer is changed: "a.b.c" becomes "a". split_name differs, as it cuts at the
  // last dot.
  if (char *dot = std::strchr(name, '.')) *dot = 0;
}

// Copies text into a caller's buffer; ARGSMALL when it does not fit.
VXDBRET to_buffer(const std::string &text, char *buf, int32_t size) {
  // A null buffer means the caller does not want this text, which is no error.
  if (!buf) return VXDBRET_OK;
  // The size counts the terminating zero, so "abc" needs 4. A size of zero or less is tested
  // first, because a negative one would turn into a huge number in the cast. Nothing is written
  // when the text does not fit.
  if (size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return VXDBRET_ARGSMALL;
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return VXDBRET_OK;
}

// Null, empty and all-space texts count alike, because _vxdbDictAddTable stores a single space for
// a table without an extension.
bool blank(const char *s) { return !s || std::strspn(s, " ") == std::strlen(s); }

// The file-name part of a name (no directory, "!"-prefix, extension or
// mirror part), and its extension.
void split_name(const char *in, char sep, std::string *base, std::string *ext) {
  // With "!d/sales.dat|m.dat" the part from the bar on goes first, then everything through the
  // last "/", "!" or separator, which leaves "sales.dat". The result is base "sales" and extension
  // ".dat".
  std::string s(in);
  size_t bar = s.find('|');
  if (bar != std::string::npos) s.resize(bar);
  size_t cut = s.find_last_of(std::string("/!") + sep);
  if (cut != std::string::npos) s = s.substr(cut + 1);
  // The dot is searched after the directory is gone, so a dot in a directory name is not taken for
  // an extension. The last dot counts: "a.b.dat" gives "a.b" and ".dat".
  size_t dot = s.rfind('.');
  if (ext) *ext = dot == std::string::npos ? std::string() : s.substr(dot);
  if (dot != std::string::npos) s.resize(dot);
  *base = s;
}

// "d/e/sales.dat|m" gives "d/e", without the final separator. Unlike split_name, a "!" does not
// end a directory here.
std::string dir_part(const char *in, char sep) {
  std::string s(in);
  size_t bar = s.find('|');
  if (bar != std::string::npos) s.resize(bar);
  size_t cut = s.find_last_of(std::string("/") + sep);
  return cut == std::string::npos ? std::string() : s.substr(0, cut);
}

// Closes every table of the database that is linked to it (open or not).
void close_children(pVXDBDATABASE db) {
  for (int32_t i = 0; i < _vxdbListCount(db->children); i++) {
    VXHANDLE c = _vxdbListItem(db->children, i);
    // The list can hold handles of other kinds, so the kind is checked before the cast. Close
    // errors are dropped, because vxdbFreeDatabase goes on regardless.
    if (_vxdbGetHandleId(c) == VXDB_TABLE_HANDLE && static_cast<pVXDBTABLE>(c)->is_active) (void)vxdbCloseTable(c);
  }
}

// The step fetches one entry of the session dictionary, and the shared tail turns it into name and
// path. Either buffer may be null, but not both. The entry is already fetched when a buffer proves
// too small, so ARGSMALL does not mean that the entry was missing.
template <typename Step>
VXDBRET list_database(VXHANDLE h, Step step, char *name, int32_t namesize, char *path, int32_t pathsize) {
  pVXDBSESSION s = session_of(h);
  if (!s) return VXDBRET_NOTSESSION;
  if (!name && !path) return fail(h, VXDBRET_NULARG);
  DICTDATA e;
  VXDBRET r = step(s, &e);
  if (!r) r = _vxdbDatabaseMakePath(s, &e, name, namesize, path, pathsize);
  return r ? fail(h, r) : VXDBRET_OK;
}

// Works like list_database, but on the database's dictionary, and both buffers may be null. The
// call then just tells whether the entry exists. The name is copied before the path is built, so
// it can be filled although the path gives ARGSMALL.
template <typename Step>
VXDBRET list_table(VXHANDLE h, Step step, char *name, int32_t namesize, char *path, int32_t pathsize) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  DICTDATA e;
  VXDBRET r = step(db, &e);
  if (!r) r = to_buffer(e.name, name, namesize);
  if (!r && path) r = _vxdbTableMakePath(db->pSession, &e, path, pathsize);
  return r ? fail(h, r) : VXDBRET_OK;
}

}  // namespace

// Paths from entries.
VXDBRET _vxdbDatabaseMakePath(pVXDBSESSION s, const DICTDATA *e, char *name, int32_t namesize, char *path,
                              int32_t pathsize) {
  if (!e) return VXDBRET_NULARG;
  if (VXDBRET r = to_buffer(e->name, name, namesize)) return r;
  std::string p;
  // The separator is added just for a nonempty directory; otherwise a plain file name would turn
  // into a path from the root.
  if (*e->path) p = std::string(e->path) + _vxdbGetPathSeparator(s);
  p += std::string(e->phyname) + e->superext;
  return to_buffer(p, path, pathsize);
}

VXDBRET _vxdbTableMakePath(pVXDBSESSION s, const DICTDATA *e, char *path, int32_t pathsize) {
  if (!e) return VXDBRET_NULARG;
  char sep = _vxdbGetPathSeparator(s);
  // A stored extension of spaces stands for none and must not end up in the file name.
  std::string ext = blank(e->dataext) ? std::string() : std::string(e->dataext);
  std::string dir(e->path), p;
  // A directory that already ends in the separator or in "!" gets no second one. With "/" as
  // separator, both "d" and "d/" with file "t" and ".dat" give "d/t.dat".
  if (dir.empty()) p = e->phyname + ext;
  else if (dir.back() == sep || dir.back() == '!') p = dir + e->phyname + ext;
  else p = dir + sep + e->phyname + ext;
  return to_buffer(p, path, pathsize);
}

// The handle.
VX_API VXHANDLE vxdbAllocDatabase(VXHANDLE handle) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return nullptr;
  // The single test of pDict further down covers a failure of the lists as well as of the
  // dictionary. It relies on the block starting out zeroed, since a missing list skips the
  // assignment.
  auto *db = static_cast<pVXDBDATABASE>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBDATABASE)), 1));
  if (!db) {
    (void)fail(s, VXDBRET_NOMEMORY);
    return nullptr;
  }
  db->handle_id = VXDB_DATABASE_HANDLE;
  db->pSession = s;
  db->counter = 1000;
  // The setting before any connection. vxdbConnect replaces it from the dictionary entry,
  // vxdbDisconnect puts it back, and vxdbCreateDatabase reads it when called with a database
  // handle.
  db->dbdict_super = 1;
  db->dict_tranmode = VXBEGIN_TRNLOG;
  db->tables = _vxdbListAlloc();
  db->children = _vxdbListAlloc();
  db->indices = _vxdbListAlloc();
  if (db->tables && db->children && db->indices) db->pDict = _vxdbAllocDict(db, 0);
  if (!db->pDict) {
    _vxdbListFree(db->tables);
    _vxdbListFree(db->children);
    _vxdbListFree(db->indices);
    _vxdb_free(db);
    (void)fail(s, VXDBRET_NOMEMORY);
    return nullptr;
  }
  // The session's callbacks are copied, so the database has its own set from here on; assigning an
  // entry in one array does not change the other.
  std::memcpy(db->callback, s->callback, sizeof db->callback);
  // By now the block is complete, so vxdbFreeDatabase can undo everything if the linking fails.
  if (VXDBRET r = _vxdbLinkChild(db)) {
    (void)vxdbFreeDatabase(db);
    (void)fail(s, r);
    return nullptr;
  }
  return db;
}

VX_API VXDBRET vxdbFreeDatabase(VXHANDLE handle) {
  // Null and handles of another kind are accepted and ignored, and the call reports success.
  if (!handle || _vxdbGetHandleId(handle) != VXDB_DATABASE_HANDLE) return VXDBRET_OK;
  auto *db = static_cast<pVXDBDATABASE>(handle);
  // Tables are closed and the database disconnected while the lists and the dictionary still
  // exist, since both steps use them. Errors do not stop the release.
  if (db->is_active) {
    close_children(db);
    (void)vxdbDisconnect(db);
  }
  (void)_vxdbUnlinkChildren(db, VXDB_DATABASE_HANDLE);
  (void)_vxdbUnlinkChild(db);
  db->name = release(db->name);
  db->path = release(db->path);
  db->sqlowner = release(db->sqlowner);
  // The list owns the entries of indices, so each is freed. The other two lists hold handles, and
  // just the lists themselves are freed. After a successful disconnect this list is already empty.
  for (int32_t i = 0; i < _vxdbListCount(db->indices); i++) _vxdb_free(_vxdbListItem(db->indices, i));
  _vxdbListFree(db->tables);
  _vxdbListFree(db->children);
  _vxdbListFree(db->indices);
  if (db->pDict && !db->pSession) {
    // The session is gone: the dictionary's handles must not reach it.
    db->pDict->hSession = nullptr;
    if (db->pDict->hTable) db->pDict->hTable->pSession = nullptr;
  }
  _vxdbFreeDict(db->pDict);
  _vxdb_free(db);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbConnect(VXHANDLE handle, const char *name) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  pVXDBDATABASE db = db_of(handle);
  if (!db) return fail(handle, VXDBRET_NOTDATABASE);
  if (db->is_active) return fail(handle, VXDBRET_ISACTIVE);
  if (!name) return fail(handle, VXDBRET_NULARG);
  DICTDATA e;
  // The session dictionary supplies the path, file name and number of the database; the name alone
  // does not locate the file.
  VXDBRET r = _vxdbDictFindDatabase(s, name, &e);
  if (r) return fail(handle, r);
  // An entry with a super-file extension means the dictionary is opened inside such a file.
  db->dbdict_super = e.superext[0] ? 1 : 0;
  db->uid = e.uid;
  release(db->name);
  release(db->path);
  db->name = _vxdb_strdup(e.name);
  db->path = _vxdb_strdup(e.path);
  // The file path is built only if both copies succeeded. A null file therefore also covers failed
  // copies, and all of these cases end as NOMEMORY.
  char *file = db->name && db->path ? _vxdb_MakeFilePath(e.path, e.phyname, _vxdbGetPathSeparator(s)) : nullptr;
  r = file ? _vxdbOpenDict(db->pDict, file, db->exclusive, db->dbdict_super) : VXDBRET_NOMEMORY;
  // If the shared open fails, an exclusive one is tried. When that works the flag is set on the
  // block, so vxdbIsDatabaseExclusive reports how the dictionary is really open.
  if (r && file && !db->exclusive) {
    r = _vxdbOpenDict(db->pDict, file, 1, db->dbdict_super);
    if (!r) db->exclusive = 1;
  }
  _vxdb_free(file);
  // A database that did not connect must not show a name or a path, so both are cleared again.
  if (r) {
    db->name = release(db->name);
    db->path = release(db->path);
    return fail(handle, r);
  }
  int32_t fm = 0;
  // The mode follows the dictionary file itself. The bits under 0x30 decide: 0x10 alone is the
  // preimage mode, both bits are the log mode, and anything else stays at none. For example, a
  // file mode of 0x31 leaves 0x30 and selects VXBEGIN_TRNLOG. If the mode cannot be read, none
  // remains.
  db->dict_tranmode = VXBEGIN_NONE;
  if (_vxdbGETFIL(db->pDict->hTable->datno, 3, &fm) == VXDBRET_OK) {
    if ((fm & 0x30) == 0x10) db->dict_tranmode = VXBEGIN_PREIMG;
    else if ((fm & 0x30) == 0x30) db->dict_tranmode = VXBEGIN_TRNLOG;
  }
  // The list is joined before is_active is set, so on failure it is enough to close the dictionary
  // and clear the names.
  if ((r = _vxdbListAdd(s->databases, db)) != VXDBRET_OK) {
    (void)_vxdbCloseDict(db->pDict);
    db->name = release(db->name);
    db->path = release(db->path);
    return fail(handle, r);
  }
  // From here on the database counts as connected. An error from the flag lookup or from the
  // callback is returned with is_active still set, and a caller that gives up has to disconnect or
  // free the handle.
  db->is_active = 1;
  r = _vxdbFindDict(db->pDict, VXDB_DICT_SQLFLAG, VXDB_DICT_INUSE, kSqlFlag);
  db->isSQL = 0;
  if (r == VXDBRET_OK) {
    DICTDATA f;
    if ((r = _vxdbGetDict(db->pDict, &f)) != VXDBRET_OK) return fail(handle, r);
    // The record's link number is the value of isSQL; a record with number 0 still marks an SQL
    // database, as 1.
    db->isSQL = f.linknbr ? static_cast<int32_t>(f.linknbr) : 1;
  } else if (r != 101) {
    // Code 101 means that there is no such record, which is normal for a database that is not SQL.
    // Other codes are real errors.
    return fail(handle, r);
  }
  // The callback runs last, when name, path, mode and SQL flag are all set. What it returns
  // becomes the result of the connect.
  if (VXDB_CALLBACK_FUNC cb = db->callback[VXDB_ON_DATABASE_CONNECT]) {
    if ((r = cb(db)) != VXDBRET_OK) return fail(handle, r);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDisconnect(VXHANDLE handle) {
  pVXDBSESSION s = session_of(handle);
  pVXDBDATABASE db = db_of(handle);
  // Without a database the error is recorded if there is at least a session; otherwise it is just
  // returned.
  if (!db) return s ? fail(handle, VXDBRET_NOTDATABASE) : VXDBRET_NOTSESSION;
  if (!db->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  // Called while the database is still fully connected, so the callback can use it. Its result
  // cannot prevent the disconnect.
  if (VXDB_CALLBACK_FUNC cb = db->callback[VXDB_ON_DATABASE_DISCONNECT]) (void)cb(db);
  // If a table cannot be closed, the database stays connected with its dictionary open.
  // vxdbCloseAll has already recorded the error, so it is returned as it is.
  VXDBRET r = vxdbCloseAll(db);
  if (r) return r;
  for (int32_t i = 0; i < _vxdbListCount(db->indices); i++) _vxdb_free(_vxdbListItem(db->indices, i));
  _vxdbListClear(db->indices);
  // A database missing from the session's list is noted but not reported yet, so that the cleanup
  // below still runs to its end.
  VXDBRET found = s && _vxdbListIndexOf(s->databases, db) >= 0 ? _vxdbListDeleteEx(s->databases, db) : VXDBRET_NOTFOUND;
  db->is_active = 0;
  db->dbdict_super = 1;
  db->name = release(db->name);
  db->path = release(db->path);
  _vxdbListClear(db->tables);
  // The close result is kept while the dictionary handle is replaced by a fresh one, which lets
  // the same database handle connect again. Errors are reported after that, the one from closing
  // first.
  r = _vxdbCloseDict(db->pDict);
  _vxdbFreeDict(db->pDict);
  db->pDict = _vxdbAllocDict(db, 0);
  if (r) return fail(handle, r);
  if (!db->pDict) return fail(handle, VXDBRET_NOMEMORY);
  if (found) return fail(handle, found);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDisconnectAll(VXHANDLE handle) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  // A successful disconnect takes the database off the list, so the next one moves to position 0.
  // Stopping at the first error keeps the loop from trying the same database for ever.
  while (_vxdbListCount(s->databases) > 0) {
    VXDBRET r = vxdbDisconnect(_vxdbListItem(s->databases, 0));
    if (r) return r;
  }
  return VXDBRET_OK;
}

// Properties.
VX_API int32_t vxdbIsActiveDatabase(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->is_active : 0;
}
// The pointer is the block's own text, not a copy. vxdbDisconnect and vxdbFreeDatabase free it, so
// a caller that needs the name longer must copy it.
VX_API const char *vxdbGetDatabaseName(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->name : nullptr;
}
VX_API const char *vxdbGetDatabasePath(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->path : nullptr;
}
VX_API VXDBRET vxdbGetActiveDatabaseUID(VXHANDLE h, uint32_t *out) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  if (!out) return fail(h, VXDBRET_NULARG);
  *out = db->uid;
  return VXDBRET_OK;
}
VX_API VXDBRET vxdbSetDatabaseObjptr(VXHANDLE h, void *ptr) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  // The pointer is just kept for the caller; freeing the database does not free what it points to.
  db->objptr = ptr;
  return VXDBRET_OK;
}
VX_API void *vxdbGetDatabaseObjptr(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->objptr : nullptr;
}
VX_API VXDBRET vxdbSetDatabaseExclusive(VXHANDLE h, int32_t flag) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  // vxdbConnect reads this flag when it opens the dictionary. Changing it on a connected database
  // does not reopen anything.
  db->exclusive = flag ? 1 : 0;
  return VXDBRET_OK;
}
VX_API int32_t vxdbIsDatabaseExclusive(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->exclusive : 0;
}
VX_API VXDBRET vxdbSetDefaultSqlTableOwner(VXHANDLE h, const char *owner) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  // The copy is made before the old text is freed. The old owner thus survives a lack of memory,
  // and a caller may pass the very pointer it got from vxdbGetDefaultSqlTableOwner. A null owner
  // removes the setting.
  char *copy = owner ? _vxdb_strdup(owner) : nullptr;
  if (owner && !copy) return fail(h, VXDBRET_NOMEMORY);
  release(db->sqlowner);
  db->sqlowner = copy;
  return VXDBRET_OK;
}
VX_API const char *vxdbGetDefaultSqlTableOwner(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  return db ? db->sqlowner : nullptr;
}
VX_API int32_t vxdbIsSQLDatabase(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  // The active flag is part of the test because vxdbDisconnect leaves isSQL at its last value.
  return db && db->is_active && db->isSQL ? 1 : 0;
}
VX_API VXDBRET vxdbGetDatabaseTransactionMode(VXHANDLE h, int32_t *out) {
  pVXDBDATABASE db = db_of(h);
  if (!db || !out) return fail(h, VXDBRET_NULARG);
  *out = db->dict_tranmode;
  return VXDBRET_OK;
}
// With this flag set, vxdbDropTable and vxdbDeleteTable treat a missing dictionary entry as
// success, and vxdbDeleteTable does the same for a missing data file or a missing parent of a
// virtual table.
VX_API VXDBRET _vxdbSetDatabaseDropDelOpt(VXHANDLE h, int32_t flag) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  db->dropdelopt = flag ? 1 : 0;
  return VXDBRET_OK;
}
// With this flag set, delete_virtual also tries to delete the parent table once the virtual table
// is gone.
VX_API VXDBRET _vxdbSetDatabaseDropLastMRT(VXHANDLE h, int32_t flag) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  db->droplastMRT = flag ? 1 : 0;
  return VXDBRET_OK;
}

// The scan value is a position in the list, not a handle. If the database at position 0 is
// disconnected during a scan, the one after it moves to 0 and the next step, which goes to 1,
// passes it over.
VX_API VXHANDLE vxdbGetFirstActiveDatabase(VXHANDLE h, int32_t *scan) {
  pVXDBSESSION s = session_of(h);
  if (!s) return nullptr;
  if (!scan) {
    (void)fail(h, VXDBRET_NULARG);
    return nullptr;
  }
  *scan = 0;
  return _vxdbListCount(s->databases) > 0 ? _vxdbListItem(s->databases, 0) : nullptr;
}
VX_API VXHANDLE vxdbGetNextActiveDatabase(VXHANDLE h, int32_t *scan) {
  pVXDBSESSION s = session_of(h);
  if (!s) return nullptr;
  if (!scan) {
    (void)fail(h, VXDBRET_NULARG);
    return nullptr;
  }
  // The position moves on even past the end, where null is returned. A negative start is caught by
  // the range test.
  ++*scan;
  return *scan >= 0 && *scan < _vxdbListCount(s->databases) ? _vxdbListItem(s->databases, *scan) : nullptr;
}
VX_API VXHANDLE vxdbFindActiveDatabase(VXHANDLE h, const char *name) {
  pVXDBSESSION s = session_of(h);
  if (!s || !name) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(s->databases); i++) {
    auto *db = static_cast<pVXDBDATABASE>(_vxdbListItem(s->databases, i));
    // Names match without regard to case, and the search text is compared whole, with no cut at a
    // dot. Just the connected databases of this session are searched, not its dictionary.
    if (db->name && strcasecmp(db->name, name) == 0) return db;
  }
  return nullptr;
}
VX_API VXHANDLE vxdbFindActiveDatabaseByUID(VXHANDLE h, uint32_t uid) {
  pVXDBSESSION s = session_of(h);
  if (!s) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(s->databases); i++) {
    auto *db = static_cast<pVXDBDATABASE>(_vxdbListItem(s->databases, i));
    if (db->uid == uid) return db;
  }
  return nullptr;
}

// Databases in the session dictionary.
VX_API VXDBRET vxdbCreateDatabase(VXHANDLE handle, char *name, const char *path) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!name) return fail(handle, VXDBRET_NULARG);
  // The caller's buffer is shortened in place, so it must be writable, and it holds the cut name
  // afterwards.
  cut_at_dot(name);
  if (std::strlen(name) > kMaxName) return fail(handle, VXDBRET_TOOBIG);
  if (s->sess_type == VXSESSION_SQL && s->isSQL) {
    // The SQL server makes the database; this library makes no dictionary.
    char request[160], answer[256];
    // "create:" has 7 characters and the name at most 127, so the request fits its 160 bytes with
    // the terminating zero.
    std::snprintf(request, sizeof request, "create:%s", name);
    VXDBRET r = in_transaction(s, [&]() -> VXDBRET {
      return VXSQLCTL(nullptr, 0, request, static_cast<int32_t>(std::strlen(request) + 1), answer,
                      static_cast<int32_t>(sizeof answer));
    });
    return r ? fail(handle, r) : VXDBRET_OK;
  }
  if (path && std::strlen(path) > kMaxPath) return fail(handle, VXDBRET_TOOBIG);
  char sep = _vxdbGetPathSeparator(s);
  std::string dir(path ? path : "");
  // One trailing separator is removed, so that the file path and the dictionary entry both use the
  // same form of the directory: "d/" is stored as "d".
  if (!dir.empty() && (dir.back() == sep || dir.back() == '/')) dir.pop_back();
  char *file = _vxdb_MakeFilePath(dir.c_str(), name, sep);
  if (!file) return fail(handle, VXDBRET_TOOBIG);
  pVXDBDATABASE db = db_of(handle);
  // A database handle decides with its own setting whether a super file is used; a session handle
  // decides with the session's.
  int32_t super = db ? db->dbdict_super : s->dbdict_super;
  // The dictionary file is made first and entered in the session dictionary second, so no entry is
  // made for a file that could not be created. Both steps share one transaction.
  VXDBRET r = in_transaction(s, [&]() -> VXDBRET {
    pVXDBDICT d = _vxdbAllocDict(s, 0);
    if (!d) return VXDBRET_NOMEMORY;
    VXDBRET r = _vxdbCreateDict(d, file, super);
    _vxdbFreeDict(d);
    return r ? r : _vxdbDictAddDatabase(s, name, dir.c_str(), super);
  });
  _vxdb_free(file);
  return r ? fail(handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbAddDatabase(VXHANDLE handle, char *name, char *path) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  if (!name) return fail(handle, VXDBRET_NULARG);
  cut_at_dot(name);
  if (std::strlen(name) > kMaxName) return fail(handle, VXDBRET_TOOBIG);
  char sep = _vxdbGetPathSeparator(s);
  if (path) {
    size_t n = std::strlen(path);
    // A trailing separator is cut off in the caller's path itself, so path, like name, must point
    // to writable text.
    if (n && (path[n - 1] == sep || path[n - 1] == '/')) path[n - 1] = 0;
    if (std::strlen(path) > kMaxPath) return fail(handle, VXDBRET_TOOBIG);
  }
  char *file = _vxdb_MakeFilePath(path ? path : "", name, sep);
  if (!file) return fail(handle, VXDBRET_TOOBIG);
  pVXDBDICT d = _vxdbAllocDict(s, 0);
  if (!d) {
    _vxdb_free(file);
    return fail(handle, VXDBRET_NOMEMORY);
  }
  // The dictionary is opened just to prove that it exists and can be used. Shared access is tried
  // first, then exclusive.
  VXDBRET r = _vxdbOpenDict(d, file, 0, 1);
  if (r) r = _vxdbOpenDict(d, file, 1, 1);
  // This has to be asked while the dictionary is open, since the handle is closed and freed right
  // after. The answer is stored with the new entry.
  int32_t super = _vxdbSuperIsOpen(d->hSuper) ? 1 : 0;
  (void)_vxdbCloseDict(d);
  _vxdbFreeDict(d);
  _vxdb_free(file);
  // Whatever made both opens fail is reported as a missing database. The check waits until the
  // handle and the path have been freed.
  if (r) return fail(handle, VXDBRET_NOSUCHDATABASE);
  r = in_transaction(s, [&] { return _vxdbDictAddDatabase(s, name, path ? path : "", super); });
  return r ? fail(handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbDropDatabase(VXHANDLE handle, char *name) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  if (!name) return fail(handle, VXDBRET_NULARG);
  cut_at_dot(name);
  // Just the entry goes; nothing here deletes the files. vxdbDeleteDatabase is the call that
  // removes both.
  VXDBRET r = in_transaction(s, [&] { return _vxdbDictDropDatabase(s, name); });
  return r ? fail(handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbDeleteDatabase(VXHANDLE handle, const char *name) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  if (!name) return fail(handle, VXDBRET_NULARG);
  DICTDATA e;
  // The entry is read before it is dropped, because its path is needed afterwards to find the
  // file.
  VXDBRET r = _vxdbDictFindDatabase(s, name, &e);
  if (r) return fail(handle, r);
  // The name is const here, so the cut at the dot is made on a copy, unlike in vxdbDropDatabase.
  std::string base(name);
  size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  r = in_transaction(s, [&]() -> VXDBRET {
    VXDBRET r = _vxdbDictDropDatabase(s, name);
    if (r) return r;
    char *file = _vxdb_MakeFilePath(e.path, base.c_str(), _vxdbGetPathSeparator(s));
    if (!file) return VXDBRET_TOOBIG;
    pVXDBDICT d = _vxdbAllocDict(s, 0);
    // The deletion needs the dictionary opened exclusively. If the open or the deletion fails, the
    // error leaves the work, and a transaction begun for this call is aborted together with the
    // drop.
    r = d ? _vxdbOpenDict(d, file, 1, 1) : VXDBRET_NOMEMORY;
    if (!r) r = _vxdbDeleteDict(d);
    _vxdbFreeDict(d);
    _vxdb_free(file);
    return r;
  });
  return r ? fail(handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbFirstDatabase(VXHANDLE h, char *name, int32_t namesize, char *path, int32_t pathsize) {
  return list_database(h, [](pVXDBSESSION s, pDICTDATA e) { return _vxdbDictFirstDatabase(s, e); }, name, namesize,
                       path, pathsize);
}

VX_API VXDBRET vxdbNextDatabase(VXHANDLE h, char *name, int32_t namesize, char *path, int32_t pathsize) {
  return list_database(h, [](pVXDBSESSION s, pDICTDATA e) { return _vxdbDictNextDatabase(s, e); }, name, namesize,
                       path, pathsize);
}

VX_API VXDBRET vxdbFindDatabase(VXHANDLE h, const char *name, char *path, int32_t pathsize) {
  // The path is the point of this call, so it is required; the name is passed on as null because
  // the caller already has it.
  if (!name || !path) return fail(h, VXDBRET_NULARG);
  return list_database(h, [&](pVXDBSESSION s, pDICTDATA e) { return _vxdbDictFindDatabase(s, name, e); }, nullptr,
                       0, path, pathsize);
}

VX_API VXDBRET vxdbFindDatabaseByUID(VXHANDLE h, uint32_t uid, char *name, int32_t namesize, char *path,
                                     int32_t pathsize) {
  if (!name || !path) return fail(h, VXDBRET_NULARG);
  return list_database(h, [&](pVXDBSESSION s, pDICTDATA e) { return _vxdbDictFindDatabaseByUID(s, uid, e); },
                       name, namesize, path, pathsize);
}

VX_API VXDBRET vxdbGetDatabaseUID(VXHANDLE h, const char *name, uint32_t *out) {
  if (!name) return fail(h, VXDBRET_NULARG);
  uint32_t uid = 0;
  VXDBRET r = _vxdbDictGetDatabaseUID(h, name, &uid);
  if (r) return fail(h, r);
  // With a null out the call just tells whether the database is known.
  if (out) *out = uid;
  return VXDBRET_OK;
}

// Tables in the database dictionary.
VXDBRET _vxdbDictAddTable(VXHANDLE handle, const char *logical, const char *physical, const char *path,
                          const char *ext, const char *mirror_name, const char *mirror_path, int32_t mark) {
  // A temporary table handle is filled with the names, opened on the file and entered in the
  // dictionary from its open state, then closed and freed. A file that cannot be opened therefore
  // gets no entry. Errors are returned without being recorded; vxdbAddTableXtd does that.
  pVXDBDATABASE db = db_of(handle);
  if (!db) return VXDBRET_NOTDATABASE;
  if (!logical || !physical) return VXDBRET_NULARG;
  auto *t = static_cast<pVXDBTABLE>(vxdbAllocTable(db->pSession));
  if (!t) return VXDBRET_NOMEMORY;
  // The copy is made first, so a slot keeps its old text when memory runs out. The false result
  // then stops the chain of calls below.
  auto set = [](char **slot, const char *text) {
    char *copy = _vxdb_strdup(text);
    if (!copy) return false;
    _vxdb_free(*slot);
    *slot = copy;
    return true;
  };
  // The table is opened under its physical name; the logical name replaces it after the open. A
  // single space stands for no extension.
  bool ok = set(&t->fext, ext && *ext ? ext : " ") && set(&t->path, path ? path : "") &&
            set(&t->physical_name, physical) && set(&t->logical_name, physical);
  if (ok && mirror_name && *mirror_name) ok = set(&t->mirror_name, mirror_name);
  if (ok && mirror_path && *mirror_path) ok = set(&t->mirror_path, mirror_path);
  // When the two names differ, the logical one also serves as the base name for the indexes.
  if (ok && std::strcmp(logical, physical) != 0) ok = set(&t->index_basename, logical);
  VXDBRET r = ok ? VXDBRET_OK : VXDBRET_NOMEMORY;
  // With shared_dict_add the file is opened in normal mode first, and exclusive mode is tried just
  // for code -8 inside an active transaction. Without it the open is exclusive from the start.
  if (!r && db->shared_dict_add) {
    r = _vxdbOpenInternal(t, VXOPEN_NORMAL);
    if (r == -8 && vxdbIsTransActive(db->pSession)) r = _vxdbOpenInternal(t, VXOPEN_EXCLUSIVE);
  } else if (!r) {
    r = _vxdbOpenInternal(t, VXOPEN_EXCLUSIVE);
  }
  if (!r) {
    ok = set(&t->logical_name, logical);
    // The mark is kept in 16 bits, so 65537 would be stored as 1.
    t->dict_mark = static_cast<uint16_t>(mark);
    r = ok ? _vxdbDictAddActiveTable(db, t) : VXDBRET_NOMEMORY;
  }
  // Reached on success and on every failure after the allocation, so the temporary handle is not
  // left behind. It is closed first if the open succeeded.
  if (t->is_active) (void)vxdbCloseTable(t);
  (void)vxdbFreeTable(t);
  return r;
}

VX_API VXDBRET vxdbAddTable(VXHANDLE handle, const char *name, const char *path) {
  return vxdbAddTableXtd(handle, name, name, path);
}

VX_API VXDBRET vxdbAddTableXtd(VXHANDLE handle, const char *name, const char *phyname, const char *path) {
  pVXDBDATABASE db = db_of(handle);
  if (!db) return fail(handle, VXDBRET_NOTDATABASE);
  if (!name || !phyname) return fail(handle, VXDBRET_NULARG);
  if (!db->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  char sep = _vxdbGetPathSeparator(db->pSession);
  std::string tpath, mpath, logical, physical, ext, mirror;
  if (path) {
    // A path can name two directories: "d|m" puts the table in "d" and its mirror in "m". Without
    // a bar the whole text is the table's directory.
    std::string p(path);
    size_t bar = p.find('|');
    tpath = p.substr(0, bar);
    if (bar != std::string::npos) mpath = p.substr(bar + 1);
  } else {
    // With no path given, the directory comes from the physical name, which loses it in split_name
    // later.
    tpath = dir_part(phyname, sep);
  }
  // The hint tells which of the names may carry an extension to be cut off. With EXT_DETECT, name
  // "sales" and file "d/s1" give logical "sales", physical "s1" and ".dat"; with EXT_PRESENT the
  // same input keeps an empty extension. EXT_MISSING takes both names whole, dots included.
  switch (db->ext_hint) {
    case EXT_MISSING:
      logical = name;
      physical = phyname;
      ext = ".dat";
      break;
    case EXT_PRESENT_L:
      physical = phyname;
      split_name(name, sep, &logical, nullptr);
      break;
    case EXT_PRESENT_P:
      logical = name;
      split_name(phyname, sep, &physical, &ext);
      break;
    case EXT_DETECT:
    case EXT_PRESENT:
      split_name(name, sep, &logical, nullptr);
      split_name(phyname, sep, &physical, &ext);
      if (db->ext_hint == EXT_DETECT && ext.empty()) ext = ".dat";
      break;
    default: return fail(handle, VXDBRET_INTERNAL);
  }
  // The mirror's name follows the bar in the physical name. It loses its own directory and
  // extension, since its directory is taken from the path argument.
  if (const char *bar = std::strchr(phyname, '|')) split_name(bar + 1, sep, &mirror, nullptr);
  // After the switch this still matters for EXT_PRESENT_L, which sets no extension. The two
  // excluded hints keep an empty one on purpose, as the sign of a file without an extension.
  if (ext.empty() && db->ext_hint != EXT_PRESENT && db->ext_hint != EXT_PRESENT_P) ext = ".dat";
  if (logical.size() > kMaxName || physical.size() > kMaxName || mirror.size() > kMaxName || ext.size() > kMaxExt)
    return fail(handle, VXDBRET_ARGSMALL);
  // When the caller passes a table handle, its dictionary mark goes into the new entry; with
  // another kind of handle the mark is 0.
  auto *t = _vxdbGetHandleId(handle) == VXDB_TABLE_HANDLE ? static_cast<pVXDBTABLE>(handle) : nullptr;
  int32_t mark = t ? t->dict_mark : 0;
  VXDBRET r = in_transaction(db->pSession, [&] {
    VXDBRET r = _vxdbDictAddTable(db, logical.c_str(), physical.c_str(), tpath.c_str(), ext.c_str(), mirror.c_str(),
                                  mpath.c_str(), mark);
    // An SQL session's table of an SQL database is linked with it.
    if (!r && db->pSession->sess_type == VXSESSION_SQL && db->isSQL) r = _vxdbSQLLinkTable(db, logical.c_str(), 0);
    return r;
  });
  return r ? fail(handle, r) : VXDBRET_OK;
}

VXDBRET _vxdbAddActiveTable(VXHANDLE database, pVXDBTABLE table) {
  pVXDBDATABASE db = db_of(database);
  if (!db) return VXDBRET_NOTDATABASE;
  // The table is already open and stays open; the caller keeps the handle.
  VXDBRET r = in_transaction(db->pSession, [&] { return _vxdbDictAddActiveTable(db, table); });
  return r ? fail(database, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbDropTable(VXHANDLE handle, const char *name) {
  if (!name) return fail(handle, VXDBRET_NULARG);
  pVXDBDATABASE db = db_of(handle);
  if (!db) return fail(handle, VXDBRET_NOTDATABASE);
  // An open table still depends on its entry, so it must be closed before it can be dropped. The
  // test covers this database handle's own open tables.
  if (vxdbFindActiveTable(db, name)) return fail(handle, VXDBRET_ISACTIVE);
  if (!db->is_active) return fail(handle, VXDBRET_NOTACTIVE);
  VXDBRET r = in_transaction(db->pSession, [&]() -> VXDBRET {
    // An SQL database's table leaves the SQL catalog first.
    VXDBRET r = VXDBRET_OK;
    if (db->pSession->sess_type == VXSESSION_SQL && db->isSQL) r = _vxdbSQLUnlinkTable(db, name, 0);
    if (!r) r = _vxdbDictDropTable(db, name);
    return r;
  });
  // A missing entry becomes success out here, after the transaction has been handled, so a
  // transaction begun for this call has already been aborted.
  if (r == 101 && db->dropdelopt) r = VXDBRET_OK;
  return r ? fail(handle, r) : VXDBRET_OK;
}

// The full-text indexes of a data file about to be deleted, through a
// table handle attached to it. The engine removes them only from a closed
// file: then the file is closed, they go (named by the attached table's
// path and name) and it is opened again as before, under a new number.
static VXDBRET remove_file_ftis(pVXDBTABLE t, int32_t *datno, const char *file, const char *password,
                                const char *ext) {
  VXDBRET r = vxdbAttachTable(t, *datno);
  if (!r) r = _vxdbGetFTIResources(t);
  // Without full-text indexes the file can stay open: the table is detached and the number in
  // datno remains valid for the deletion that follows.
  if (r || vxdbGetTableFTICount(t) == 0) {
    if (t->is_active) (void)vxdbDetachTable(t);
    return r;
  }
  // Taken off the file by hand: a detach would forget the names and the
  // list the removal needs, a close would not open the file again here.
  r = _vxdbCLRFIL(*datno);
  *datno = -1;
  // The handle must agree with the file, which has just been closed, or later calls would use a
  // file number that no longer belongs to it.
  t->is_active = 0;
  t->datno = -1;
  if (!r) r = _vxdbRemoveFTI(t, -1);
  // The new number goes back through datno. If closing or removing failed, it stays at -1, and
  // vxdbDeleteTable then knows that no file is open.
  if (!r) r = _vxdbOPNRFILX(t, file, 0x4002, password, ext, datno, -1);
  return r;
}

// A virtual table's description goes from its parent's resources; the
// last one can take the parent with it.
static VXDBRET delete_virtual(pVXDBDATABASE db, const DICTDATA &e, const char *password) {
  // The entry's link names the parent table, and its counter is the number of the virtual table in
  // the parent's resources.
  VXHANDLE p = vxdbAllocTable(db);
  if (!p) return VXDBRET_NOMEMORY;
  VXDBRET r = vxdbOpenTable(p, e.link, VXOPEN_NORMAL);
  if (r) r = vxdbOpenTable(p, e.link, VXOPEN_EXCLUSIVE);
  // If the parent itself is missing there is nothing to remove, which counts as done when
  // dropdelopt is set.
  if ((r == 12 || r == VXDBRET_NOSUCHTABLE) && db->dropdelopt) {
    r = VXDBRET_OK;
  } else if (!r) {
    r = vxdbRemoveVTableResource(p, static_cast<int32_t>(e.counter));
    if (r == 408) r = VXDBRET_OK;
  }
  // The parent has to be closed before the deletion below, because vxdbDeleteTable refuses a table
  // that is open in this database.
  if (vxdbIsActiveTable(p)) (void)vxdbCloseTable(p);
  (void)vxdbFreeTable(p);
  if (!r && db->droplastMRT) {
    r = vxdbDeleteTable(db, e.link, password);
    if (r == VXDBRET_VTABLEEXIST) r = VXDBRET_OK;  // other virtual tables remain
  }
  return r;
}

VX_API VXDBRET vxdbDeleteTable(VXHANDLE handle, const char *name, const char *password) {
  if (!name) return fail(handle, VXDBRET_NULARG);
  pVXDBDATABASE db = db_of(handle);
  if (!db) return fail(handle, VXDBRET_NOTDATABASE);
  if (vxdbFindActiveTable(db, name)) return fail(handle, VXDBRET_ISACTIVE);
  DICTDATA e;
  // The entry is read before the drop, since its type, path and extension decide what has to be
  // deleted afterwards.
  VXDBRET r = _vxdbDictFindTable(db, name, &e);
  if (r == 101) return db->dropdelopt ? VXDBRET_OK : fail(handle, VXDBRET_NOSUCHTABLE);
  if (r) return fail(handle, r);
  pVXDBSESSION s = db->pSession;
  // The file number and path live outside the work, so the cleanup after a failed transaction can
  // still use them.
  int32_t datno = -1;
  std::string file;
  // Entry and file go in one transaction. vxdbDropTable finds it active and joins it, so a later
  // failure with the file can still undo the drop.
  r = in_transaction(s, [&]() -> VXDBRET {
    VXDBRET r = vxdbDropTable(db, name);
    if (!r && e.type == VXDB_DICT_VTABLE) return delete_virtual(db, e, password);
    // Entries that are neither tables nor virtual tables have no file to delete here, so dropping
    // the entry is all.
    if (r || e.type != VXDB_DICT_TABLE) return r;
    auto *t = static_cast<pVXDBTABLE>(vxdbAllocTable(s));
    if (!t) return VXDBRET_NOMEMORY;
    // The path is built from a copy without the extension, because _vxdbOPNRFILX takes the
    // extension as an argument of its own.
    DICTDATA plain = e;
    plain.dataext[0] = 0;
    char joined[VXDB_MAXPATH + 1];
    r = _vxdbTableMakePath(s, &plain, joined, static_cast<int32_t>(sizeof joined));
    if (!r) {
      file = joined;
      r = _vxdbOPNRFILX(t, joined, 0x4002, password, blank(e.dataext) ? " " : e.dataext, &datno, -1);
    }
    // Code 12 is the missing file. The entry has already been dropped, so with dropdelopt the work
    // is complete.
    if (r == 12) {
      (void)vxdbFreeTable(t);
      datno = -1;
      return db->dropdelopt ? VXDBRET_OK : 12;
    }
    if (!r) r = remove_file_ftis(t, &datno, joined, password, blank(e.dataext) ? " " : e.dataext);
    int32_t fm = 0;
    // The 0x10 bit is set in both transaction modes that vxdbConnect recognizes. Such a file is
    // put on the session's drop list before it is deleted.
    if (!r && _vxdbGETFIL(datno, 3, &fm) == VXDBRET_OK && (fm & 0x10)) r = _vxdbAddDropList(s, datno, joined, 0);
    if (!r) r = _vxdbDELRFIL(datno);
    (void)vxdbFreeTable(t);
    return r;
  });
  // After a failure the file must not remain on the drop list. A datno of -1 means that none was
  // open, so there is no entry to take back.
  if (r && datno >= 0) (void)_vxdbDelDropList(s, datno, file.c_str());
  return r ? fail(handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbFirstTable(VXHANDLE h, char *name, int32_t namesize, char *path, int32_t pathsize) {
  return list_table(h, [](pVXDBDATABASE db, pDICTDATA e) { return _vxdbDictFirstTable(db, e); }, name, namesize,
                    path, pathsize);
}

VX_API VXDBRET vxdbNextTable(VXHANDLE h, char *name, int32_t namesize, char *path, int32_t pathsize) {
  return list_table(h, [](pVXDBDATABASE db, pDICTDATA e) { return _vxdbDictNextTable(db, e); }, name, namesize,
                    path, pathsize);
}

VX_API VXDBRET vxdbFindTable(VXHANDLE h, const char *name, char *path, int32_t pathsize) {
  // The path may be null here, unlike in vxdbFindDatabase; the call then just tests whether the
  // table exists.
  if (!name) return fail(h, VXDBRET_NULARG);
  return list_table(h, [&](pVXDBDATABASE db, pDICTDATA e) { return _vxdbDictFindTable(db, name, e); }, nullptr, 0,
                    path, pathsize);
}

VX_API VXDBRET vxdbFindTableByUID(VXHANDLE h, uint32_t uid, char *name, int32_t namesize, char *path,
                                  int32_t pathsize) {
  return list_table(h, [&](pVXDBDATABASE db, pDICTDATA e) { return _vxdbDictFindTableByUID(db, uid, e); }, name,
                    namesize, path, pathsize);
}

VX_API VXDBRET vxdbGetTableUID(VXHANDLE h, const char *name, uint32_t *out) {
  if (!name || !out) return fail(h, VXDBRET_NULARG);
  VXDBRET r = _vxdbDictGetTableUID(h, name, out);
  return r ? fail(h, r) : VXDBRET_OK;
}

// -1 separates a handle without a database from a database with no tables.
VX_API int32_t vxdbGetTableCount(VXHANDLE h) { return db_of(h) ? _vxdbDictGetTableCount(h) : -1; }

VX_API VXDBRET vxdbFindTableDictionaryMark(VXHANDLE h, const char *name, int32_t *out) {
  if (!name || !out) return fail(h, VXDBRET_NULARG);
  DICTDATA e;
  // The mark is the low 16 bits of the entry's version field, the same part that the mark filter
  // compares.
  VXDBRET r = _vxdbDictFindTable(h, name, &e);
  if (r) return fail(h, r);
  *out = static_cast<int32_t>(e.version & 0xFFFF);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetDatabaseTableMarkFilter(VXHANDLE h, uint32_t mark) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return fail(h, VXDBRET_NOTDATABASE);
  if (!db->is_active || !db->pDict || !db->pDict->is_active) return fail(h, VXDBRET_NOTACTIVE);
  char text[64] = "";
  // For mark 5 the filter reads "(version&65535) == 5". A mark above 65535 matches no entry, since
  // the left side cannot exceed that.
  if (mark) std::snprintf(text, sizeof text, "(version&%u) == %u", 65535u, mark);
  VXDBRET r = vxdbFilterRecord(db->pDict->hRecord, text);
  return r ? fail(h, r) : VXDBRET_OK;
}

// Open tables of the database.
VXDBRET _vxdbDatabaseListTable(pVXDBTABLE t, int32_t add) {
  if (!t || !t->pDatabase) return VXDBRET_OK;
  pVXDBLIST l = static_cast<pVXDBDATABASE>(t->pDatabase)->tables;
  // Adding a listed table or removing an unlisted one is no error, so callers need not know the
  // state, and a table is not listed twice through this call. A table without a database is
  // ignored.
  bool listed = _vxdbListIndexOf(l, t) >= 0;
  if (add) return listed ? VXDBRET_OK : _vxdbListAdd(l, t);
  return listed ? _vxdbListDeleteEx(l, t) : VXDBRET_OK;
}

VX_API VXHANDLE vxdbGetFirstActiveTable(VXHANDLE h, int32_t *scan) {
  pVXDBDATABASE db = db_of(h);
  if (!db || !scan) return nullptr;
  *scan = 0;
  return _vxdbListCount(db->tables) > 0 ? _vxdbListItem(db->tables, 0) : nullptr;
}

// As with databases, the position is an index: closing a table during the scan moves the later
// ones down by one. To close them all, use vxdbCloseAll.
VX_API VXHANDLE vxdbGetNextActiveTable(VXHANDLE h, int32_t *scan) {
  pVXDBDATABASE db = db_of(h);
  if (!db || !scan) return nullptr;
  ++*scan;
  return *scan >= 0 && *scan < _vxdbListCount(db->tables) ? _vxdbListItem(db->tables, *scan) : nullptr;
}

VX_API VXHANDLE vxdbFindActiveTable(VXHANDLE h, const char *name) {
  pVXDBDATABASE db = db_of(h);
  if (!db || !name) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(db->tables); i++) {
    auto *t = static_cast<pVXDBTABLE>(_vxdbListItem(db->tables, i));
    // Compares the logical name without regard to case and skips tables that have none yet. A miss
    // records no error, because drop and delete use this as a plain test.
    if (t->logical_name && strcasecmp(t->logical_name, name) == 0) return t;
  }
  return nullptr;
}

VX_API VXHANDLE vxdbFindActiveTableByUID(VXHANDLE h, uint32_t uid) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(db->tables); i++) {
    auto *t = static_cast<pVXDBTABLE>(_vxdbListItem(db->tables, i));
    // Unlike the search by name, a miss here is recorded on the handle as NOSUCHTABLE.
    if (t->uid == uid) return t;
  }
  (void)fail(h, VXDBRET_NOSUCHTABLE);
  return nullptr;
}

// A close callback that fails with an ordinary error leaves its table
// open and listed while the close reports 0: the loop would close that
// first table for ever, so a table still listed after its close ends it.
VX_API VXDBRET vxdbCloseAll(VXHANDLE h) {
  pVXDBDATABASE db = db_of(h);
  if (!db) return VXDBRET_OK;
  // Closing takes a table off the list, so the loop works on position 0 until the list is empty.
  // Tables closed before an error stay closed.
  while (_vxdbListCount(db->tables) > 0) {
    VXHANDLE t = _vxdbListItem(db->tables, 0);
    VXDBRET r = vxdbCloseTable(t);
    if (!r && _vxdbListIndexOf(db->tables, t) >= 0) r = VXDBRET_ISACTIVE;
    if (r) return fail(h, r);
  }
  return VXDBRET_OK;
}

// A table file entered into a database by a caller without a session of
// its own: the work runs on an instance of its own, and the instance
// current before the call is current again afterwards.
VX_API VXDBRET vxdbAddTableToDatabase(const char *database, const char *dbpath, const char *table,
                                      const char *tbpath, const char *symname, void *sqlcbk, int32_t create) {
  (void)symname;
  (void)sqlcbk;
  static const char kInstance[] = "vxdbAddTableToDatabase";
  const char *cur = WCHVEXEL();
  // The name is copied before the instance is switched, so it can still be given back at the end.
  std::string before = cur ? cur : "";
  // If the instance cannot be registered, nothing has been changed yet, and the call can leave
  // without cleanup.
  if (VXDBRET r = REGVEXEL(kInstance)) return r;
  (void)SWTVEXEL(kInstance);
  VXDBRET r = VXDBRET_OK;
  VXHANDLE s = vxdbAllocSession(VXSESSION_VXDB);
  VXHANDLE db = nullptr;
  if (!s) r = 82;
  if (!r) {
    r = vxdbCreateSession(s, nullptr, nullptr, nullptr);
    // Code 19 is accepted, and the call goes on to log on with what is there.
    if (r == 19) r = VXDBRET_OK;
  }
  if (!r) r = vxdbLogon(s, nullptr, nullptr, nullptr);
  if (!r && !(db = vxdbAllocDatabase(s))) r = VXDBRET_NOMEMORY;
  if (!r && create) {
    // vxdbCreateDatabase cuts the name in place, so it gets a writable copy. A database that
    // already exists is fine, as the goal is just to have one to connect to.
    std::string name = database ? database : "";
    r = database ? vxdbCreateDatabase(s, name.data(), dbpath) : VXDBRET_NULARG;
    if (r == 19 || r == VXDBRET_DATABASEEXIST) r = VXDBRET_OK;
  }
  if (!r) r = vxdbConnect(db, database);
  // An entry of the same name is dropped first, so the call can be repeated with a new path. That
  // there was none is ignored, and the dropped table's file is not deleted.
  if (!r) {
    (void)vxdbDropTable(db, table);
    r = vxdbAddTable(db, table, tbpath);
  }
  // Every step above may have failed, so each handle is tested before it is released. The database
  // goes before the session it belongs to, and both before the instance is unregistered.
  if (s && vxdbIsActiveSession(s)) (void)vxdbLogout(s);
  if (db) (void)vxdbFreeDatabase(db);
  if (s) (void)vxdbFreeSession(s);
  (void)SWTVEXEL(kInstance);
  (void)UNRVEXEL(kInstance);
  // An empty text means that no instance was current before, so there is none to return to.
  if (!before.empty()) (void)SWTVEXEL(before.c_str());
  return r;
}

// After an abort that met dropped indexes: every open table of every
// connected database marked dirty gets its file-set definition back from
// its files; the first reload that fails ends the walk.
VXDBRET _vxdbReloadDirtyTables(pVXDBSESSION s) {
  if (!s) return VXDBRET_NOTSESSION;
  for (int32_t i = 0; i < _vxdbListCount(s->databases); i++) {
    auto *db = static_cast<pVXDBDATABASE>(_vxdbListItem(s->databases, i));
    for (int32_t k = 0; k < _vxdbListCount(db->tables); k++) {
      auto *t = static_cast<pVXDBTABLE>(_vxdbListItem(db->tables, k));
      // Tables not marked are skipped, so calling this again after a failure starts with the table
      // that failed.
      if (!t->dirty) continue;
      VXDBRET r = _vxdbRELOADIFIL(t);
      if (r) return r;
      // The mark is cleared only after the reload succeeded; a table whose reload failed stays
      // dirty.
      t->dirty = 0;
    }
  }
  return VXDBRET_OK;
}
