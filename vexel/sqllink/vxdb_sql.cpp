// The SQL link of a table: the rows of the SQL catalog that make a table
// of a database visible to the SQL engine are written (link) and deleted
// again (unlink), in the caller's transaction.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxadm.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxsqlimp.h"

namespace vxsql {

VXDBRET SysTable::open(VXHANDLE owner, const char *name, const char *shown) {
  close();
  pVXDBTABLE ot = table_of(owner);
  VXHANDLE db = ot ? ot->pDatabase : owner;
  t_ = db ? vxdbAllocTable(db) : nullptr;
  if (!t_) {
    VXDBRET e = vxdbGetError(owner);
    _vxdbSQLError(owner, "ERROR [%d] in vxdbAlloc()", e);
    return e ? e : VXDBRET_NOMEMORY;
  }
  VXDBRET r = _vxdbSQLOpenSysTable(t_, name);
  if (r) {
    _vxdbSQLError(owner, "ERROR [%d] in vxdbOpenTable(%s)", r, shown ? shown : name);
    (void)vxdbFreeTable(t_);
    t_ = nullptr;
    return r;
  }
  open_ = true;
  r_ = vxdbAllocRecord(t_);
  if (!r_) {
    VXDBRET e = vxdbGetError(t_);
    _vxdbSQLError(owner, "ERROR [%d] in vxdbAlloc()", e);
    close();
    return e ? e : VXDBRET_NOMEMORY;
  }
  return VXDBRET_OK;
}

VXDBRET SysTable::close() {
  VXDBRET r = VXDBRET_OK;
  if (r_) vxdbFreeRecord(r_);
  r_ = nullptr;
  if (t_) {
    if (open_ && (r = vxdbCloseTable(t_)) != VXDBRET_OK) _vxdbSQLError(t_, "ERROR [%d] in vxdbCloseTable()", r);
    (void)vxdbFreeTable(t_);
  }
  t_ = nullptr;
  open_ = false;
  return r;
}

bool SysTable::has(const char *column) const { return t_ && vxdbGetFieldNumber(t_, column) >= 0; }

VXDBRET SysTable::clear() {
  VXDBRET r = vxdbClearRecord(r_);
  if (r) _vxdbSQLError(t_, "ERROR [%d] in vxdbClearRecord()\n", r);
  return r;
}

void SysTable::set(const char *column, const char *value) {
  const int32_t n = vxdbGetFieldNumber(t_, column);
  if (n >= 0) (void)vxdbSetFieldAsString(r_, n, value ? value : "");
}

void SysTable::set(const char *column, int64_t value) {
  const int32_t n = vxdbGetFieldNumber(t_, column);
  if (n >= 0) (void)vxdbSetFieldAsBigint(r_, n, value);
}

VXDBRET SysTable::write() {
  VXDBRET r = vxdbWriteRecord(r_);
  if (r) _vxdbSQLError(t_, "ERROR [%d] in vxdbWriteRecord()", r);
  return r;
}

std::string SysTable::get(const char *column) const {
  const int32_t n = vxdbGetFieldNumber(t_, column);
  char buf[512] = {0};
  if (n < 0 || vxdbGetFieldAsString(r_, n, buf, sizeof buf) != VXDBRET_OK) return "";
  return buf;
}

}  // namespace vxsql

namespace {

using namespace vxsql;

constexpr int32_t kTooLong = -20248;

// The system tables an unlink goes through: table, owner column, table
// column and flags (1 table column, 2 owner column, 4 kept by a relink).
struct SysName {
  const char *table, *owner, *tbl;
  int32_t flags;
};
const SysName kSysNames[13] = {
    {"sysindexes", "tblowner", "tbl", 1},         {"syscolumns", "owner", "tbl", 1},
    {"systables", "owner", "tbl", 1},             {"systabauth", "tblowner", "tbl", 7},
    {"sysidentity", "owner", "tbl", 0},           {"sys_tbl_constrs", "owner", "tblname", 3},
    {"sys_keycol_usage", "owner", "tblname", 3},  {"sys_chk_constrs", "owner", "tblname", 3},
    {"sys_chkcol_usage", "owner", "tblname", 3},  {"syscolauth", "tblowner", "tbl", 7},
    {"syscolgroupauth", "tblowner", "tbl", 7},    {"sysgroupauth", "tblowner", "tbl", 7},
    {"syssynonyms", "stblowner", "stbl", 4},
};

std::string lower(const char *s) {
  std::string r = s ? s : "";
  for (char &c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

pVXDBDATABASE database_of_handle(VXHANDLE h) {
  switch (kind_of(h)) {
    case VXDB_DATABASE_HANDLE: return static_cast<pVXDBDATABASE>(h);
    case VXDB_TABLE_HANDLE: return static_cast<pVXDBDATABASE>(static_cast<pVXDBTABLE>(h)->pDatabase);
    case VXDB_RECORD_HANDLE: return static_cast<pVXDBDATABASE>(static_cast<pVXDBRECORD>(h)->pDatabase);
    default: return nullptr;
  }
}

void install_default_callback(pVXDBSESSION s) {
  if (s && !s->SQLcallbackXtd) {
    s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
    s->SQLcallbackCtx = s;
  }
}

// The owner of the database's SQL tables: its default SQL owner, else the
// session's logon name, lower-cased; empty when there is neither.
std::string owner_of(pVXDBDATABASE db) {
  const char *o = db && db->sqlowner && *db->sqlowner ? db->sqlowner : nullptr;
  if (!o && db && db->pSession && db->pSession->user_name && *db->pSession->user_name) o = db->pSession->user_name;
  return lower(o);
}

void refresh_cache(pVXDBDATABASE db) {
  char request[300], answer[64];
  std::snprintf(request, sizeof request, "clear_cache:%s", db && db->name ? db->name : "");
  int32_t r = VXSQLCTL(nullptr, 0, request, static_cast<int32_t>(std::strlen(request) + 1), answer, sizeof answer);
  if (r != 0)
    _vxdbSQLWarning(db,
                    "The Vexelon SQL system table cache could not be refreshed.\n You may need to restart Vexelon SQL "
                    "for your changes to become available.");
}

// Restores the session's lock mode on every way out.
struct LockGuard {
  VXHANDLE s;
  VXLOCK_MODE was;
  bool set = false;
  VXDBRET take() {
    was = vxdbGetLockMode(s);
    VXDBRET r = vxdbLock(s, VXLOCK_WRITE_BLOCK);
    if (r) _vxdbSQLError(s, "ERROR [%d] in vxdbLock()\n", r);
    set = r == VXDBRET_OK;
    return r;
  }
  VXDBRET give_back() {
    if (!set) return VXDBRET_OK;
    set = false;
    VXDBRET r = vxdbLock(s, was == static_cast<VXLOCK_MODE>(-1) ? VXLOCK_FREE : was);
    if (r) _vxdbSQLError(s, "ERROR [%d] in vxdbLock()\n", r);
    return r;
  }
  ~LockGuard() { (void)give_back(); }
};

VXDBRET write_rights(VXHANDLE t, const std::string &owner, const std::string &name) {
  SysTable a;
  if (VXDBRET r = a.open(t, "systabauth")) return r;
  if (VXDBRET r = _vxdbSQLCheckSysTable(a.record(), name.c_str(), owner.c_str())) return r;
  auto row = [&](const char *grantee, const char *w, const char *r) -> VXDBRET {
    if (VXDBRET e = a.clear()) return e;
    a.set("grantor", owner.c_str());
    a.set("grantee", grantee);
    a.set("tblowner", owner.c_str());
    a.set("tbl", name.c_str());
    for (const char *c : {"ins", "del", "upd", "ndx", "alt"}) a.set(c, w);
    a.set("sel", r);
    a.set("ref", r);
    a.set("exe", " ");
    return a.write();
  };
  if (VXDBRET e = row(owner.c_str(), "g", "g")) return e;
  if (_vxdbSQLConfirm(t, VXSQLCB_GRANT_PUBLIC_RO, "", 0) == 1) {
    if (VXDBRET e = row("public", " ", "y")) return e;
  } else if (_vxdbSQLConfirm(t, VXSQLCB_GRANT_PUBLIC, "", 0) == 1) {
    if (VXDBRET e = row("public", "y", "y")) return e;
  }
  return a.close();
}

}  // namespace

extern "C" {

VX_API VXDBRET _vxdbSQLOpenSysTable(VXHANDLE table, const char *name) {
  VXDBRET r = vxdbOpenTable(table, name, VXOPEN_NORMAL);
  if (r != VXDBRET_NOSUCHTABLE) return r;
  char dba[128], alt[512];
  GetAdminId(dba);
  if (_vxdbSQLDeriveTableName(table, alt, name, APPEND_OWNER, dba, 0) != VXDBRET_OK) return r;
  return vxdbOpenTable(table, alt, VXOPEN_NORMAL);
}

VX_API VXDBRET _vxdbSQLCheckSysTable(VXHANDLE record, const char *sqlTableName, const char *owner) {
  pVXDBRECORD rec = record_of(record);
  if (!rec) return VXDBRET_NOTRECORD;
  const int32_t ct = vxdbGetFieldNumber(rec->pTable, "tbl"), co = vxdbGetFieldNumber(rec->pTable, "owner");
  if (ct < 0 || co < 0) return VXDBRET_OK;
  // Each row's columns are compared: no name goes into an expression.
  for (VXDBRET r = vxdbFirstRecord(record); r == VXDBRET_OK; r = vxdbNextRecord(record)) {
    char tbl[512] = {0}, own[512] = {0};
    if (vxdbGetFieldAsString(record, ct, tbl, sizeof tbl) != VXDBRET_OK) continue;
    if (vxdbGetFieldAsString(record, co, own, sizeof own) != VXDBRET_OK) continue;
    if (!strcasecmp(tbl, sqlTableName) && !strcasecmp(own, owner)) {
      _vxdbSQLError(record, "Table '%s' already exists.", sqlTableName);
      return VXDBRET_TABLEEXIST;
    }
  }
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbSQLLinkTable(VXHANDLE handle, const char *tbname, int32_t relink) {
  pVXDBDATABASE db = database_of_handle(handle);
  if (!db || !tbname) return VXDBRET_NOTDATABASE;
  pVXDBSESSION s = db->pSession;
  install_default_callback(s);
  const std::string owner = owner_of(db);
  if (owner.empty()) {
    _vxdbSQLError(db, "Invalid owner name.");
    return VXDBRET_NOTSUPPORTED;
  }
  LockGuard lock{s, VXLOCK_FREE};
  if (VXDBRET r = lock.take()) return r;
  if (!relink) relink = _vxdbSQLConfirm(db, VXSQLCB_CONFIRM_KEEPEXTRAS, "", 0);
  VXHANDLE t = vxdbAllocTable(db);
  if (!t) {
    _vxdbSQLError(db, "ERROR [%d] in vxdbAlloc()", vxdbGetError(db));
    return vxdbGetError(db) ? vxdbGetError(db) : VXDBRET_NOMEMORY;
  }
  VXHANDLE own = t;
  bool opened = false;
  auto done = [&](VXDBRET r) {
    if (opened) {
      if (VXDBRET c = vxdbCloseTable(own)) {
        _vxdbSQLError(db, "ERROR [%d] in vxdbCloseTable()", c);
        if (!r) r = c;
      }
    }
    (void)vxdbFreeTable(t);
    VXDBRET l = lock.give_back();
    if (!r) r = l;
    if (!r) refresh_cache(db);
    return r;
  };
  VXDBRET r = vxdbOpenTable(t, tbname, VXOPEN_EXCLUSIVE);
  if (r == -8) {
    if (VXHANDLE active = vxdbFindActiveTable(db, tbname)) {
      own = active;
      r = VXDBRET_OK;
    } else if (db->shared_dict_add) {
      r = vxdbOpenTable(t, tbname, VXOPEN_NORMAL);
      opened = r == VXDBRET_OK;
    }
  } else {
    opened = r == VXDBRET_OK;
  }
  if (r) {
    _vxdbSQLError(db, "ERROR [%d] in vxdbOpenTable(%s)", r, tbname);
    return done(r);
  }
  // The case rule of the database.
  int32_t casesensitive = 1;
  {
    SysTable c;
    if ((r = c.open(own, "sysidcase")) == VXDBRET_OK && (r = vxdbFirstRecord(c.record())) == VXDBRET_OK) {
      const int32_t n = vxdbGetFieldNumber(c.table(), "db_case_insensitive");
      int32_t v = 0;
      if (n >= 0 && vxdbGetFieldAsBool(c.record(), n, &v) == VXDBRET_OK) casesensitive = v ? 0 : 1;
    }
    if (r) {
      _vxdbSQLError(db, "Cannot determine database settings with error %d.\n", r);
      return done(r);
    }
  }
  const int32_t maxid = GetMaxIdentifierLen();
  if (static_cast<int32_t>(owner.size()) > maxid) {
    _vxdbSQLError(db, "Owner name too long . Maximum number of chars is %d", maxid);
    return done(kTooLong);
  }
  char sqlname[512] = {0};
  if ((r = _vxdbSQLDeriveTableName(own, sqlname, tbname, REMOVE_OWNER, owner.c_str(), 1)) != VXDBRET_OK)
    return done(r);
  if (static_cast<int32_t>(std::strlen(sqlname)) > maxid) {
    _vxdbSQLError(db, "Table name too long . Maximum number of chars is %d", maxid);
    return done(kTooLong);
  }
  strtolower(sqlname);
  const int32_t rssid = db->isSQL == 2 ? 9 : 5;
  int32_t checks = 1;
  if ((r = _vxdbSQLUpdateColumnsDict(own, owner.c_str(), sqlname, nullptr, &checks)) != VXDBRET_OK) return done(r);
  int32_t prikey = checks;
  if ((r = _vxdbSQLUpdateIndexesDict(own, owner.c_str(), sqlname, nullptr, &prikey, rssid, casesensitive)) !=
      VXDBRET_OK)
    return done(r);
  char origin[12] = {0};
  if (!s->SQLcallbackXtd || s->SQLcallbackXtd(s->SQLcallbackCtx, VXSQLCB_RETURN_TBLORIGIN, "", 0, origin) != 1 ||
      !origin[0])
    std::snprintf(origin, sizeof origin, "LINKED");
  origin[sizeof origin - 1] = 0;
  auto *ot = static_cast<pVXDBTABLE>(own);
  if (ot->VTableType == VTABLE_MRT) {
    // A record-type table: five letters, "_" and its parent's id.
    const uint32_t parent = ot->pVTable ? static_cast<pVXDBMRTTABLE>(ot->pVTable)->parentID : 0;
    char cut[6];
    std::snprintf(cut, sizeof cut, "%.5s", origin);
    std::snprintf(origin, sizeof origin, "%s_%04x", cut, parent & 0xFFFFu);
  }
  if ((r = _vxdbSQLUpdateTablesDict(own, owner.c_str(), sqlname, nullptr, checks != 1, prikey != checks, origin,
                                    rssid)) != VXDBRET_OK)
    return done(r);
  if (!relink && (r = write_rights(own, owner, sqlname)) != VXDBRET_OK) return done(r);
  if (const char *idf = vxdbGetIdentityField(own)) {
    const int32_t n = vxdbGetFieldNumber(own, idf);
    if (n < 0) {
      _vxdbSQLError(db, "ERROR [%d] in vxdbGetFieldNumber(%s)", vxdbGetError(own), idf);
      return done(vxdbGetError(own) ? vxdbGetError(own) : VXDBRET_NOSUCHFIELD);
    }
    int64_t seed = 0, incr = 0;
    (void)vxdbGetIdentityFieldDetails(own, &seed, &incr);
    SysTable id;
    if ((r = id.open(own, "sysidentity")) != VXDBRET_OK) return done(r);
    if ((r = _vxdbSQLCheckSysTable(id.record(), sqlname, owner.c_str())) != VXDBRET_OK) return done(r);
    if ((r = id.clear()) != VXDBRET_OK) return done(r);
    id.set("owner", owner.c_str());
    id.set("tbl", sqlname);
    id.set("colid", static_cast<int64_t>(n));
    id.set("seed", seed);
    id.set("incr", incr);
    if ((r = id.write()) != VXDBRET_OK) return done(r);
  }
  return done(VXDBRET_OK);
}

VX_API VXDBRET _vxdbSQLUnlinkTable(VXHANDLE handle, const char *tbname, int32_t relink) {
  pVXDBDATABASE db = database_of_handle(handle);
  if (!db || !tbname) return VXDBRET_NOTDATABASE;
  pVXDBSESSION s = db->pSession;
  install_default_callback(s);
  const std::string owner = owner_of(db);
  if (owner.empty()) {
    _vxdbSQLError(db, "Invalid owner name.");
    return VXDBRET_NOTSUPPORTED;
  }
  char sqlname[512] = {0};
  VXDBRET r = _vxdbSQLDeriveTableName(db, sqlname, tbname, REMOVE_OWNER, owner.c_str(), 1);
  if (r) {
    _vxdbSQLError(db, "ERROR [%d] in _vxdbSQLDeriveTableName()\n", r);
    return r;
  }
  strtolower(sqlname);
  if (!relink) relink = _vxdbSQLConfirm(db, VXSQLCB_CONFIRM_KEEPEXTRAS, "", 0);
  LockGuard lock{s, VXLOCK_FREE};
  if ((r = lock.take()) != VXDBRET_OK) return r;
  int32_t deleted = 0;
  for (const SysName &n : kSysNames) {
    if (relink && (n.flags & 4)) continue;
    SysTable st;
    r = st.open(db, n.table, tbname);
    if (r == VXDBRET_NOSUCHTABLE && !std::strcmp(n.table, "sysidentity")) {
      r = VXDBRET_OK;
      continue;
    }
    if (r) break;
    // Rows are compared column by column, so that no name goes into an
    // expression; each deletion starts the scan again.
    for (;;) {
      bool found = false;
      VXDBRET e;
      for (e = vxdbFirstRecord(st.record()); e == VXDBRET_OK; e = vxdbNextRecord(st.record())) {
        if (!strcasecmp(st.get(n.owner).c_str(), owner.c_str()) && !strcasecmp(st.get(n.tbl).c_str(), sqlname)) {
          found = true;
          break;
        }
      }
      if (!found) {
        if (e != 101 && e != VXDBRET_OK) r = e;
        break;
      }
      if ((e = vxdbDeleteRecord(st.record())) != VXDBRET_OK) {
        _vxdbSQLError(db, "ERROR [%d] in vxdbDeleteRecord()\n", e);
        r = e;
        break;
      }
      deleted++;
    }
    VXDBRET c = st.close();
    if (!r) r = c;
    if (r) break;
  }
  if (!r && !deleted)
    _vxdbSQLError(db, "Could not find table '%s' owned by '%s' in SQL dictionary.", tbname, owner.c_str());
  (void)lock.give_back();
  if (!r) refresh_cache(db);
  return r;
}

}  // extern "C"
