// The SQL link of a table: the rows of the SQL catalog that make a table
// of a database visible to the SQL engine are written (link) and deleted
// again (unlink), in the caller's transaction.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxadm.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxsqlimp.h"

namespace vxsql {

// The owner may be a table or a database handle; a table stands for its database. Whatever this
// object held is closed first, so one object can open several tables in turn. On failure nothing
// stays allocated, and the result is never VXDBRET_OK: a handle that shows no error gives
// VXDBRET_NOMEMORY.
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
  // Set before the record is allocated, so that close() on the failure path below closes the table
  // as well as freeing its handle.
  open_ = true;
  r_ = vxdbAllocRecord(t_);
  if (!r_) {
    // The error has to be read before close(), which frees the handle that carries it.
    VXDBRET e = vxdbGetError(t_);
    _vxdbSQLError(owner, "ERROR [%d] in vxdbAlloc()", e);
    close();
    return e ? e : VXDBRET_NOMEMORY;
  }
  return VXDBRET_OK;
}

// The record goes before the table it was allocated from. Calling this on an object that is not
// open does nothing and returns VXDBRET_OK. If closing the table fails, the handle is still freed
// and the error is returned.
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

// Field numbers start at 0, so only a negative one means that the column is missing. With no table
// open the answer is false.
bool SysTable::has(const char *column) const { return t_ && vxdbGetFieldNumber(t_, column) >= 0; }

VXDBRET SysTable::clear() {
  VXDBRET r = vxdbClearRecord(r_);
  if (r) _vxdbSQLError(t_, "ERROR [%d] in vxdbClearRecord()\n", r);
  return r;
}

// A column that the system table lacks is skipped without an error, so callers can name columns
// that only some catalogs have. A null value is stored as an empty string.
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

// A missing column and a failed read both give an empty string, so the caller cannot tell them
// from an empty value. The unlink can live with that: it compares with an owner that it has
// already checked is not empty.
std::string SysTable::get(const char *column) const {
  const int32_t n = vxdbGetFieldNumber(t_, column);
  char buf[512] = {0};
  if (n < 0 || vxdbGetFieldAsString(r_, n, buf, sizeof buf) != VXDBRET_OK) return "";
  return buf;
}

}  // namespace vxsql

namespace {

using namespace vxsql;

// Returned when the owner or the table name is longer than GetMaxIdentifierLen() allows.
constexpr int32_t kTooLong = -20248;

// The system tables an unlink goes through: table, owner column, table
// column and flags (1 table column, 2 owner column, 4 kept by a relink).
struct SysName {
  const char *table, *owner, *tbl;
  // The values add up: 7 is 1 + 2 + 4. The unlink loop below tests only the 4.
  int32_t flags;
};
// The unlink goes through these from first to last and stops at the first table that fails. A
// relink leaves five of them alone: systabauth, syscolauth, syscolgroupauth, sysgroupauth and
// syssynonyms.
const SysName kSysNames[13] = {
    {"sysindexes", "tblowner", "tbl", 1},         {"syscolumns", "owner", "tbl", 1},
    {"systables", "owner", "tbl", 1},             {"systabauth", "tblowner", "tbl", 7},
    {"sysidentity", "owner", "tbl", 0},           {"sys_tbl_constrs", "owner", "tblname", 3},
    {"sys_keycol_usage", "owner", "tblname", 3},  {"sys_chk_constrs", "owner", "tblname", 3},
    {"sys_chkcol_usage", "owner", "tblname", 3},  {"syscolauth", "tblowner", "tbl", 7},
    {"syscolgroupauth", "tblowner", "tbl", 7},    {"sysgroupauth", "tblowner", "tbl", 7},
    {"syssynonyms", "stblowner", "stbl", 4},
};

// A null pointer gives an empty string. The cast to unsigned char is needed because tolower() is
// undefined for negative values, which bytes above 127 can be as plain char.
std::string lower(const char *s) {
  std::string r = s ? s : "";
  for (char &c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Tables and records lead to the database they belong to. Any other kind of handle gives null,
// which link and unlink turn into VXDBRET_NOTDATABASE.
pVXDBDATABASE database_of_handle(VXHANDLE h) {
  switch (kind_of(h)) {
    case VXDB_DATABASE_HANDLE: return static_cast<pVXDBDATABASE>(h);
    case VXDB_TABLE_HANDLE: return static_cast<pVXDBDATABASE>(static_cast<pVXDBTABLE>(h)->pDatabase);
    case VXDB_RECORD_HANDLE: return static_cast<pVXDBDATABASE>(static_cast<pVXDBRECORD>(h)->pDatabase);
    default: return nullptr;
  }
}

// A callback that the application has set is kept. This has to run before the first
// _vxdbSQLConfirm() of a link or unlink, since the answers come through the channel.
void install_default_callback(pVXDBSESSION s) {
  if (s && !s->SQLcallbackXtd) {
    s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
    s->SQLcallbackCtx = s;
  }
}

// The owner of the database's SQL tables: its default SQL owner, else the
// session's logon name, lower-cased; empty when there is neither.
std::string owner_of(pVXDBDATABASE db) {
  // An empty default owner counts as none, and the logon name is then tried. Callers must refuse
  // an empty result, as it would otherwise go into the catalog as an owner.
  const char *o = db && db->sqlowner && *db->sqlowner ? db->sqlowner : nullptr;
  if (!o && db && db->pSession && db->pSession->user_name && *db->pSession->user_name) o = db->pSession->user_name;
  return lower(o);
}

// The length passed counts the closing zero byte: for a database "sales" the request is
// "clear_cache:sales", 17 characters, sent as 18 bytes. A failure only warns, because the catalog
// rows are already changed by then.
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
  // The mode before take(), read before the new lock is set, since afterwards it could not be
  // found out.
  VXLOCK_MODE was;
  // True only while there is a lock to undo, so a take() that failed is not followed by a change
  // of mode.
  bool set = false;
  VXDBRET take() {
    was = vxdbGetLockMode(s);
    VXDBRET r = vxdbLock(s, VXLOCK_WRITE_BLOCK);
    if (r) _vxdbSQLError(s, "ERROR [%d] in vxdbLock()\n", r);
    set = r == VXDBRET_OK;
    return r;
  }
  // The flag is cleared before the lock call, so an explicit call followed by the destructor
  // changes the mode once, even when the call fails.
  VXDBRET give_back() {
    if (!set) return VXDBRET_OK;
    set = false;
    // A saved mode of -1 is not a mode that can be set again, so the lock is freed instead.
    VXDBRET r = vxdbLock(s, was == static_cast<VXLOCK_MODE>(-1) ? VXLOCK_FREE : was);
    if (r) _vxdbSQLError(s, "ERROR [%d] in vxdbLock()\n", r);
    return r;
  }
  ~LockGuard() { (void)give_back(); }
};

// Writes the owner's row in systabauth and at most one more for "public". An existing entry found
// by _vxdbSQLCheckSysTable() stops it before anything is written.
VXDBRET write_rights(VXHANDLE t, const std::string &owner, const std::string &name) {
  SysTable a;
  if (VXDBRET r = a.open(t, "systabauth")) return r;
  if (VXDBRET r = _vxdbSQLCheckSysTable(a.record(), name.c_str(), owner.c_str())) return r;
  // All rows go through the one record buffer, hence the clear() first. The letter w fills the
  // five columns ins, del, upd, ndx and alt; r fills sel and ref.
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
  // The read-only question comes first, and an answer of 1 means that the wider one is not asked.
  // With neither, "public" gets no row.
  if (_vxdbSQLConfirm(t, VXSQLCB_GRANT_PUBLIC_RO, "", 0) == 1) {
    if (VXDBRET e = row("public", " ", "y")) return e;
  } else if (_vxdbSQLConfirm(t, VXSQLCB_GRANT_PUBLIC, "", 0) == 1) {
    if (VXDBRET e = row("public", "y", "y")) return e;
  }
  return a.close();
}


// Index entries given a name for the link, with their old names.
using Renamed = std::vector<std::pair<IIDX *, char *>>;

// The names in use are the strdup() copies, which are freed here; the old pointers, null ones
// included, go back unchanged. Clearing the list makes a second call do nothing.
void restore_index_names(Renamed &changed) {
  for (auto &[e, old] : changed) {
    std::free(e->ridxnam);
    e->ridxnam = old;
  }
  changed.clear();
}

// Index entries of the file without a name take the record API's names
// for the link; they go into the file only when the caller says so, and
// the in-memory entries get their old names back when the link ends.
VXDBRET repair_index_names(VXHANDLE own, Renamed &changed) {
  if (_vxdbSQLConfirm(own, VXSQLCB_ELAB_IDX, "", 1) != 1) return VXDBRET_OK;
  auto *t = static_cast<pVXDBTABLE>(own);
  VXDBRET result = VXDBRET_OK;
  const int32_t count = vxdbGetTableIndexCount(own);
  for (int32_t i = 0; i < count; i++) {
    VXHANDLE ix = vxdbGetIndex(own, i);
    if (!ix) {
      // The fallback code keeps the result from being VXDBRET_OK when the handle itself shows no
      // error.
      result = vxdbGetError(own) ? vxdbGetError(own) : VXDBRET_NOSUCHINDEX;
      _vxdbSQLError(own, "ERROR [%d] in vxdbGetIndex(%d)", result, i);
      break;
    }
    const char *name = vxdbGetIndexName(ix);
    if (!name) {
      result = vxdbGetError(ix) ? vxdbGetError(ix) : VXDBRET_NOSUCHINDEX;
      _vxdbSQLError(own, "ERROR [%d] in vxdbGetIndexName()", result);
      break;
    }
    IIDX *e = static_cast<pVXDBINDEX>(ix)->idxptr;
    if (!e) continue;
    if (!e->ridxnam || !*e->ridxnam) {
      _vxdbSQLWarning(own, "Cannot find name for index #%d. Setting IFIL->ridxnam to '%s'.", i + 1, name);
      char *copy = strdup(name);
      if (!copy) {
        _vxdbSQLError(own, "Not enough memory.");
        result = VXDBRET_NOMEMORY;
        break;
      }
      // The old pointer is recorded before it is replaced. The caller must run
      // restore_index_names() on every way out, whether this function succeeds or not.
      changed.emplace_back(e, e->ridxnam);
      e->ridxnam = copy;
    } else if (std::strcmp(e->ridxnam, name) != 0 && t->VTableType == VTABLE_UNDEFINED && t->logical_name &&
               t->physical_name && !std::strcmp(t->logical_name, t->physical_name)) {
      // A stored name that differs from the API's stops the link only for a plain table, one with
      // no virtual type whose logical and physical names are equal. The loop goes on, but nothing
      // in it sets the result back to VXDBRET_OK.
      result = VXDBRET_INTERNAL;
    }
  }
  // Asked only when a name was filled in and no index failed. If the file is not updated, by
  // choice or by error, the link goes on only after a second question is answered with 1.
  if (!result && !changed.empty()) {
    if (_vxdbSQLConfirm(own, VXSQLCB_CONFIRM_PUTIFIL, " Do you want to update the IFIL resource in file?", 0) != 1) {
      result = _vxdbSQLConfirm(own, VXSQLCB_CONFIRM_NOPUTIFIL, " Do you want to continue linking table?", 0) == 1
                   ? VXDBRET_OK
                   : VXDBRET_NOTSUPPORTED;
    } else if (const int32_t e = store_ifil(t->datno, t->ifilptr)) {
      _vxdbSQLError(own, "IFIL resource updating failed with error [%d].", e);
      result = _vxdbSQLConfirm(own, VXSQLCB_CONFIRM_NOPUTIFIL, " Do you want to continue linking table?", 0) == 1
                   ? VXDBRET_OK
                   : e;
    }
  }
  return result;
}

bool is_string_type(VXDBTYPE type) {
  switch (type) {
    case VX_FSTRING:
    case VX_FPSTRING:
    case VX_F2STRING:
    case VX_F4STRING:
    case VX_STRING:
    case VX_PSTRING:
    case VX_2STRING:
    case VX_4STRING: return true;
    default: return false;
  }
}
// These fill their whole length in the record, so their last bytes show the padding wherever the
// field lies.
bool is_fixed_string_type(VXDBTYPE type) {
  return type == VX_FSTRING || type == VX_FPSTRING || type == VX_F2STRING || type == VX_F4STRING;
}

// How strings of the table are padded, as the first records show it.
struct Padding {
  bool decided = false;
  char pad = 0;       // ' ' or 0
  bool zterm = true;  // strings end with a zero byte
};

// Looks at the string fields of more than 10 bytes of one record.
VXDBRET padding_of_record(VXHANDLE own, VXHANDLE rec, Padding *p) {
  const auto *buf = static_cast<const unsigned char *>(vxdbGetRecordBuffer(rec));
  if (!buf) {
    VXDBRET e = vxdbGetError(rec) ? vxdbGetError(rec) : VXDBRET_INTERNAL;
    _vxdbSQLError(own, "ERROR [%d] in vxdbGetRecordBuffer()", e);
    return e;
  }
  const int32_t have = vxdbGetRecordLength(rec);
  const auto *t = static_cast<const VXDBTABLE *>(own);
  const int32_t fields = vxdbGetTableFieldCount(own);
  for (int32_t i = 0; i < fields && !p->decided; i++) {
    VXHANDLE f = vxdbGetField(own, i);
    if (!f) {
      VXDBRET e = vxdbGetError(own) ? vxdbGetError(own) : VXDBRET_NOSUCHFIELD;
      _vxdbSQLError(own, "ERROR [%d] in vxdbGetField(%d)", e, i);
      return e;
    }
    const char *name = nullptr;
    VXDBTYPE type = VX_ARRAY;
    int32_t len = 0;
    if (VXDBRET e = vxdbGetFieldProperties(f, &name, &type, &len)) {
      _vxdbSQLError(own, "ERROR [%d] in vxdbGetFieldProperties(%d)", e, i);
      return e;
    }
    if (len <= 10 || !is_string_type(type)) continue;
    const int32_t off = vxdbGetFieldOffset(rec, i);
    // A field in the variable part of the record has no padding to see.
    if (!is_fixed_string_type(type) && (t->isvarlen && off >= t->fixreclen)) continue;
    // A record can be shorter than the full layout; a field that does not lie wholly inside it is
    // skipped, which keeps the two reads below within the buffer.
    if (off < 0 || off + len > have) continue;
    // The last two bytes decide. "Smith" in 12 bytes may end in seven spaces (spaces, no
    // terminator), in seven zeros (zeroes, terminator), or in six spaces and a zero (spaces,
    // terminator). A field filled to its end matches none of these, and the next field is tried.
    const unsigned char last = buf[off + len - 1], prev = buf[off + len - 2];
    if (last == ' ') {
      *p = Padding{true, ' ', false};
    } else if (last == 0 && prev == 0) {
      *p = Padding{true, 0, true};
    } else if (last == 0 && prev == ' ') {
      *p = Padding{true, ' ', true};
    }
  }
  return VXDBRET_OK;
}

// The string padding of the table: detected from its first records,
// chosen through the channel where it cannot be, and stored in the file
// when the caller agrees.
VXDBRET string_padding(VXHANDLE own) {
  Padding p;
  bool choose = false;
  if (_vxdbSQLConfirm(own, VXSQLCB_FORCE_PADDING, "", 0) == 1) {
    _vxdbSQLWarning(own, "Forcing update of string padding strategy.");
    choose = true;
  } else {
    unsigned char res[VXDB_PADRES_SIZE];
    // A table that already has a pad resource needs no detection and no questions.
    if (_vxdbGetPadResource(own, res, 0) == VXDBRET_OK) return VXDBRET_OK;
    VXHANDLE rec = vxdbAllocRecord(own);
    if (!rec) {
      VXDBRET e = vxdbGetError(own) ? vxdbGetError(own) : VXDBRET_NOMEMORY;
      _vxdbSQLError(own, "ERROR [%d] in vxdbAllocRecord()", e);
      return e;
    }
    int32_t read = 0;
    VXDBRET e = vxdbFirstRecord(rec);
    for (;;) {
      // 101 is the end of the records, not a failure. An empty table gives it at once, with read
      // still 0.
      if (e == 101) break;
      if (e) {
        _vxdbSQLError(own, read ? "ERROR [%d] in vxdbNextRecord()" : "ERROR [%d] in vxdbFirstRecord()", e);
        vxdbFreeRecord(rec);
        return e;
      }
      read++;
      if ((e = padding_of_record(own, rec, &p)) != VXDBRET_OK) {
        vxdbFreeRecord(rec);
        return e;
      }
      // The first field that shows a padding settles it; otherwise at most three records are
      // looked at.
      if (p.decided || read == 3) break;
      e = vxdbNextRecord(rec);
    }
    vxdbFreeRecord(rec);
    if (p.decided) {
      _vxdbSQLWarning(own, "String padding strategy detected: '%s%s'.", p.pad == ' ' ? "spaces" : "zeroes",
                      p.zterm ? " with NULL terminator" : "");
      if (_vxdbSQLConfirm(own, VXSQLCB_CONFIRM_CHANGEPAD, " Do you want to change string padding strategy?", 0) ==
          1)
        choose = true;
    } else if (read == 0 || read == 3) {
      _vxdbSQLWarning(own, "Unable to detect string padding strategy. Default to 'zeroes' padding.");
      choose = true;
    } else {
      return VXDBRET_OK;  // one or two records that tell nothing
    }
  }
  // A detected padding that is to be kept skips this block and goes on to the question of storing
  // it.
  if (choose) {
    // The forced path asks whether to choose at all; a detected padding
    // that is to be changed goes straight to the two questions.
    if (!p.decided &&
        _vxdbSQLConfirm(own, VXSQLCB_CONFIRM_CHANGEPAD, " Do you want to change string padding strategy?", 0) != 1)
      return VXDBRET_OK;
    p.decided = true;
    p.pad = _vxdbSQLConfirm(own, VXSQLCB_CONFIRM_SPACEPAD, "  Do you pad strings with spaces? (use zeroes otherwise)",
                            0) == 1
                ? ' '
                : 0;
    p.zterm = _vxdbSQLConfirm(own, VXSQLCB_CONFIRM_NULLTERM, "  Do you terminate strings with NULL?", 0) == 1;
  }
  if (_vxdbSQLConfirm(own, VXSQLCB_CONFIRM_PUTPAD, " Do you want to add/update the pad resource in file?", 0) == 1) {
    // The delimiter is zero for terminated strings, else the pad character itself. Spaces with a
    // terminator give 32 and 0; spaces without one give 32 and 32.
    const char delim = p.zterm ? 0 : p.pad;
    if (VXDBRET e = vxdbUpdatePadChar(own, p.pad, delim, 0)) {
      _vxdbSQLError(own, "ERROR [%d] in vxdbUpdatePadChar(%d,%d)", e, p.pad, delim);
      return e;
    }
  } else if (_vxdbSQLConfirm(own, VXSQLCB_CONFIRM_NOPUTPAD, " Do you want to continue linking table?", 0) != 1) {
    return VXDBRET_NOTSUPPORTED;
  }
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

// The plain name is tried first. Only VXDBRET_NOSUCHTABLE leads to a second try, under a name
// derived with the administrator's id as owner; if that name cannot be derived, the first error is
// returned.
VX_API VXDBRET _vxdbSQLOpenSysTable(VXHANDLE table, const char *name) {
  VXDBRET r = vxdbOpenTable(table, name, VXOPEN_NORMAL);
  if (r != VXDBRET_NOSUCHTABLE) return r;
  char dba[128], alt[512];
  GetAdminId(dba);
  if (_vxdbSQLDeriveTableName(table, alt, name, APPEND_OWNER, dba, 0) != VXDBRET_OK) return r;
  return vxdbOpenTable(table, alt, VXOPEN_NORMAL);
}

// Looks through the rows for the same table and owner without regard to case. A system table that
// lacks a "tbl" or an "owner" column is passed without a scan.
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

// Checks the owner, takes the lock and opens the table, settles index names and padding, then
// writes the columns, indexes, table, rights and identity rows in that order. Rows written before
// a failure are not removed here; that is left to the caller's transaction.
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
  // From here on relink also covers a caller who passed 0 but whose channel asked to keep the
  // extras.
  if (!relink) relink = _vxdbSQLConfirm(db, VXSQLCB_CONFIRM_KEEPEXTRAS, "", 0);
  VXHANDLE t = vxdbAllocTable(db);
  if (!t) {
    _vxdbSQLError(db, "ERROR [%d] in vxdbAlloc()", vxdbGetError(db));
    return vxdbGetError(db) ? vxdbGetError(db) : VXDBRET_NOMEMORY;
  }
  // The handle that the work is done on: either t or a table that was already open. Only t is ever
  // freed here.
  VXHANDLE own = t;
  bool opened = false;
  Renamed renamed;
  // Every return after the allocation goes through this. Index names are put back while the table
  // is still open, since the entries belong to it. The first error wins over later ones from the
  // close or the lock. The cache is refreshed last, and only on success.
  auto done = [&](VXDBRET r) {
    restore_index_names(renamed);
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
  // Only this result has another way: a table already active is used as it is, with opened left
  // false so that done() does not close it. Otherwise shared_dict_add allows a shared open. With
  // neither, the error stands and is reported below.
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
  if ((r = repair_index_names(own, renamed)) != VXDBRET_OK) return done(r);
  if ((r = string_padding(own)) != VXDBRET_OK) return done(r);
  // The case rule of the database.
  int32_t casesensitive = 1;
  {
    // The first row holds the setting. A missing column or an unreadable value leaves the names
    // case-sensitive, but a table without any row ends the link with an error.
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
  // Owner and table name are measured separately, in bytes; a name of exactly this length still
  // passes.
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
  // The index step starts from the value that the column step left, so the two can be told apart
  // later. If checks comes back as 3 and prikey stays 3, only the first flag passed to
  // _vxdbSQLUpdateTablesDict() is set; if prikey becomes 4, both are.
  int32_t prikey = checks;
  if ((r = _vxdbSQLUpdateIndexesDict(own, owner.c_str(), sqlname, nullptr, &prikey, rssid, casesensitive)) !=
      VXDBRET_OK)
    return done(r);
  // Room for 11 characters and a zero byte. The callback's text is used only if it returns 1 and
  // the text is not empty.
  char origin[12] = {0};
  if (!s->SQLcallbackXtd || s->SQLcallbackXtd(s->SQLcallbackCtx, VXSQLCB_RETURN_TBLORIGIN, "", 0, origin) != 1 ||
      !origin[0])
    std::snprintf(origin, sizeof origin, "LINKED");
  origin[sizeof origin - 1] = 0;
  auto *ot = static_cast<pVXDBTABLE>(own);
  if (ot->VTableType == VTABLE_MRT) {
    // A record-type table: five letters, "_" and its parent's id.
    const uint32_t parent = ot->pVTable ? static_cast<pVXDBMRTTABLE>(ot->pVTable)->parentID : 0;
    // The start is copied out first because snprintf() must not read from the buffer it writes to.
    // With "LINKED" and a parent id of 300 the result is "LINKE_012c": at most 5 + 1 + 4
    // characters, which fits.
    char cut[6];
    std::snprintf(cut, sizeof cut, "%.5s", origin);
    std::snprintf(origin, sizeof origin, "%s_%04x", cut, parent & 0xFFFFu);
  }
  if ((r = _vxdbSQLUpdateTablesDict(own, owner.c_str(), sqlname, nullptr, checks != 1, prikey != checks, origin,
                                    rssid)) != VXDBRET_OK)
    return done(r);
  // A relink finds the rights kept by the unlink, which skips systabauth in that case, so no new
  // rows are written.
  if (!relink && (r = write_rights(own, owner, sqlname)) != VXDBRET_OK) return done(r);
  // Only a table with an identity field gets a sysidentity row; its colid is the API's field
  // number, for which 0 is valid.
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

// Works from the names alone and does not open the table itself. The name is derived and
// lower-cased in the same way as in the link, so that both arrive at the same catalog name.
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
    // Only sysidentity may be absent. The result is reset because it would otherwise be returned
    // as the outcome of the whole unlink.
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
      // Three matching rows in a table take four scans: one for each deletion and a last one that
      // finds nothing.
      for (e = vxdbFirstRecord(st.record()); e == VXDBRET_OK; e = vxdbNextRecord(st.record())) {
        if (!strcasecmp(st.get(n.owner).c_str(), owner.c_str()) && !strcasecmp(st.get(n.tbl).c_str(), sqlname)) {
          found = true;
          break;
        }
      }
      if (!found) {
        // Reaching the end (101) is the normal way out; any other code is a failed read and ends
        // the unlink.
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
    // An error from the scan or the deletion is kept over one from the close, and either stops the
    // loop over the tables.
    VXDBRET c = st.close();
    if (!r) r = c;
    if (r) break;
  }
  // The count covers all tables together, so one row found anywhere is enough. Finding none is
  // reported through the channel but leaves the result at VXDBRET_OK.
  if (!r && !deleted)
    _vxdbSQLError(db, "Could not find table '%s' owned by '%s' in SQL dictionary.", tbname, owner.c_str());
  (void)lock.give_back();
  // The refresh comes after the lock has been given back, as in the link, and is left out when a
  // deletion failed.
  if (!r) refresh_cache(db);
  return r;
}

}  // extern "C"
