// Dictionary merges: one session or database dictionary merged into
// another by a plan of actions on both sides' entries, then the SQL
// catalog tables of two SQL databases copied across.
#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxfile.h"

namespace {

constexpr int32_t kByUid = 1;
constexpr uint32_t kUidFix = 997;  // the counter is set so that the next uid passes the highest

const char *const kSqlCatalog[] = {
    "sysattachtbls",   "sysbigintstat",   "syscalctable",    "syscharstat",     "syscolauth",
    "syscolstat",      "syscolumns",      "sysdatatypes",    "sysdatestat",     "sysdbauth",
    "sysdblinks",      "sysfloatstat",    "sysidcase",       "sysidxstat",      "sysindexes",
    "sysintstat",      "sysmoneystat",    "sysnumstat",      "sysprocbin",      "sysproccolumns",
    "sysprocedures",   "sysproctext",     "sysrealstat",     "syssmintstat",    "syssynonyms",
    "systabauth",      "systables",       "systblspaces",    "systblstat",      "systimestat",
    "systinyintstat",  "systrigcols",     "systrigger",      "systsstat",       "sysvarcharstat",
    "sysviews",        "sys_chkcol_usage", "sys_chk_constrs", "sys_keycol_usage", "sys_ref_constrs",
    "sys_tbl_constrs",
};
static_assert(sizeof kSqlCatalog / sizeof kSqlCatalog[0] == 41, "41 SQL catalog tables");

void say(logFunPtr log, int32_t level, const char *message, int32_t code, const char *extra) {
  if (log) log(level, message, code, extra);
}

void free_entries(pVXDBLIST l) {
  for (int32_t i = 0; i < _vxdbListCount(l); i++) _vxdb_free(_vxdbListItem(l, i));
  _vxdbListFree(l);
}

// Every entry of the dictionary in uid order, each with action 0.
VXDBRET collect(pVXDBDICT d, pVXDBLIST list, logFunPtr log, const char *failed) {
  VXDBRET r = vxdbSetDefaultIndex(d->hRecord, kByUid);
  for (r = r ? r : vxdbFirstRecord(d->hRecord); r == VXDBRET_OK; r = vxdbNextRecord(d->hRecord)) {
    auto *m = static_cast<pMERGEINFO>(_vxdb_alloc(static_cast<int32_t>(sizeof(MERGEINFO)), 1));
    if (!m) {
      r = VXDBRET_NOMEMORY;
      say(log, 3, "Cannot Allocate item Dictionary information error:", r, nullptr);
      break;
    }
    if ((r = _vxdbGetDict(d, &m->data)) != VXDBRET_OK) {
      _vxdb_free(m);
      say(log, 3, "Cannot Get Dictionary information (src) error:", r, nullptr);
      break;
    }
    if ((r = _vxdbListAdd(list, m)) != VXDBRET_OK) {
      _vxdb_free(m);
      say(log, 3, "Cannot add info to the list of databases (src):", r, nullptr);
      break;
    }
  }
  if (r == 101) return VXDBRET_OK;
  say(log, 2, failed, r, nullptr);
  return r;
}

// The default plan: the destination's entries go, the source's come.
VXDBRET plan_replace(pVXDBLIST src, pVXDBLIST dst) {
  for (int32_t i = 0; i < _vxdbListCount(src); i++) {
    auto *m = static_cast<pMERGEINFO>(_vxdbListItem(src, i));
    if (!m) return VXDBRET_INTERNAL;
    m->todo = 5;
  }
  for (int32_t i = 0; i < _vxdbListCount(dst); i++) {
    auto *m = static_cast<pMERGEINFO>(_vxdbListItem(dst, i));
    if (!m || m->todo != 0) return VXDBRET_INTERNAL;
    m->todo = 2;
  }
  return VXDBRET_OK;
}

struct Stop {
  const char *message = nullptr;
  VXDBRET code = VXDBRET_OK;
  const char *name = nullptr;
};

Stop execute(pVXDBDICT d, pVXDBLIST src, pVXDBLIST dst, logFunPtr log) {
  if (VXDBRET r = vxdbSetDefaultIndex(d->hRecord, kByUid)) return {"Updating Dictionary information (dst) error:", r};
  for (int32_t i = 0; i < _vxdbListCount(dst); i++) {
    auto *m = static_cast<pMERGEINFO>(_vxdbListItem(dst, i));
    if (m->todo == 1) continue;
    if (m->todo != 2 && m->todo != 3) return {"Not action set (dst):", VXDBRET_INTERNAL, m->data.name};
    VXDBRET r = _vxdbFindDictByUID(d, m->data.uid);
    if (r == 101) {
      say(log, 3, "Cannot find entry on dictionary (dst):", VXDBRET_INTERNAL, m->data.name);
      return {"Updating Dictionary information (dst) error:", VXDBRET_INTERNAL, m->data.name};
    }
    if (!r) {
      if (m->todo == 2) {
        r = vxdbDeleteRecord(d->hRecord);
      } else {
        if ((r = _vxdbPutDict(d, &m->data)) != VXDBRET_OK) return {"_vxdbPutDict (dst) error:", r, m->data.name};
        r = _vxdbWriteDict(d);
      }
    }
    if (r) return {"Updating Dictionary information (dst) error:", r, m->data.name};
  }
  for (int32_t i = 0; i < _vxdbListCount(src); i++) {
    auto *m = static_cast<pMERGEINFO>(_vxdbListItem(src, i));
    if (m->todo == 4) continue;
    if (m->todo != 5) return {"Not action set (dst):", VXDBRET_INTERNAL, m->data.name};
    if (VXDBRET r = _vxdbClearDict(d))
      return {"vxdbClearRecord Dictionary information (dst) error:", r, m->data.name};
    if (VXDBRET r = _vxdbPutDict(d, &m->data)) return {"_vxdbPutDict (dst) error:", r, m->data.name};
    if (VXDBRET r = _vxdbWriteDict(d))
      return {"vxdbWriteRecord Dictionary information (dst) error:", r, m->data.name};
  }
  return {};
}

// The counter after the merge: new uids pass the highest one stored.
VXDBRET fix_counter(pVXDBDICT d, logFunPtr log) {
  VXDBRET r = vxdbSetDefaultIndex(d->hRecord, kByUid);
  if (r) {
    say(log, 2, "Cannot set index to UID index:", r, nullptr);
    return r;
  }
  DICTDATA e;
  r = vxdbLastRecord(d->hRecord);
  if (r == 101) return VXDBRET_OK;  // nothing stored
  if (!r) r = _vxdbGetDict(d, &e);
  if (r) {
    say(log, 2, "Cannot Get Dictionary information (src) error:", r, nullptr);
    return r;
  }
  r = PUTHDR(static_cast<FILNO>(d->hTable->datno), static_cast<LONG>(e.uid - kUidFix), 1);
  if (r) say(log, 2, "Cannot set UID:", r, nullptr);
  return r;
}

// One SQL catalog table copied from the source database into the
// destination's, which is emptied first.
VXDBRET merge_catalog_table(pVXDBDATABASE src, pVXDBDATABASE dst, const char *name, logFunPtr log) {
  VXHANDLE ts = vxdbAllocTable(src), td = vxdbAllocTable(dst);
  VXHANDLE rs = nullptr, rd = nullptr;
  VXDBRET r = ts && td ? VXDBRET_OK : VXDBRET_NOMEMORY;
  if (!r && (r = vxdbOpenTable(ts, name, VXOPEN_EXCLUSIVE)) != VXDBRET_OK)
    say(log, 2, "Cannot exclusively open source system table:", r, name);
  if (!r && (r = vxdbOpenTable(td, name, VXOPEN_EXCLUSIVE)) != VXDBRET_OK)
    say(log, 2, "Cannot exclusively open destination system table:", r, name);
  if (!r) {
    rs = vxdbAllocRecord(ts);
    rd = vxdbAllocRecord(td);
    if (!rs || !rd) r = VXDBRET_NOMEMORY;
  }
  if (!r) {
    // One batch deletes every record; the batch is ended again at once.
    unsigned char request[64] = {0};
    r = _vxdbBATSETX(static_cast<pVXDBTABLE>(td)->datno, request, nullptr, 0, 0x110004);
    (void)_vxdbBATSETX(static_cast<pVXDBTABLE>(td)->datno, nullptr, nullptr, 0, 1);
    if (r == 101) r = VXDBRET_OK;
    if (r) say(log, 2, "Cannot empty destination system table:", r, name);
  }
  if (!r) {
    for (r = vxdbFirstRecord(rs); r == VXDBRET_OK; r = vxdbNextRecord(rs)) {
      r = vxdbClearRecord(rd);
      if (!r) r = vxdbSetNewRecord(rs, 1);
      if (!r) r = vxdbSetEditedRecord(rs, 1);
      if (!r) r = vxdbCopyRecordBuffer(rs, rd);
      if (!r) r = vxdbWriteRecord(rd);
      if (r) break;
    }
    if (r == 101) r = VXDBRET_OK;
    if (r) say(log, 2, "Cannot copy record to destination table: %d\n", r, name);
  }
  if (rs) vxdbFreeRecord(rs);
  if (rd) vxdbFreeRecord(rd);
  if (ts) (void)vxdbFreeTable(ts);
  if (td) (void)vxdbFreeTable(td);
  return r;
}

}  // namespace

VXDBRET _vxdbMergeDictionary(pVXDBDICT src, pVXDBDICT dst, mergeFunPtr merge, logFunPtr log) {
  if (!src || !dst) return VXDBRET_NOTDICT;
  pVXDBLIST ls = _vxdbListAlloc();
  if (!ls) {
    say(log, 2, "Cannot Allocate List (src) error:", VXDBRET_NOMEMORY, nullptr);
    return VXDBRET_NOMEMORY;
  }
  pVXDBLIST ld = _vxdbListAlloc();
  if (!ld) {
    _vxdbListFree(ls);
    say(log, 2, "Cannot Allocate List (dst) error:", VXDBRET_NOMEMORY, nullptr);
    return VXDBRET_NOMEMORY;
  }
  VXDBRET r = collect(src, ls, log, "Cannot Collect Dictionary information (src) error:");
  if (!r) r = collect(dst, ld, log, "Cannot Collect Dictionary information (dst) error:");
  if (!r) {
    r = merge ? merge(ls, ld) : plan_replace(ls, ld);
    if (r) say(log, 2, "Merge planning error:", r, nullptr);
  }
  if (!r) {
    Stop stop = execute(dst, ls, ld, log);
    if (stop.message) {
      say(log, 3, stop.message, stop.code, stop.name);
      say(log, 2, "Merge execution error:", stop.code, nullptr);
      r = stop.code;
    }
  }
  if (!r) r = fix_counter(dst, log);
  free_entries(ls);
  free_entries(ld);
  (void)vxdbSetDefaultIndex(src->hRecord, 0);
  (void)vxdbSetDefaultIndex(dst->hRecord, 0);
  return r;
}

VX_API VXDBRET vxdbMergeSessionDictionary(VXHANDLE source, VXHANDLE destination, mergeFunPtr merge, logFunPtr log) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(source, VXDB_SESSION_HANDLE));
  auto *d = static_cast<pVXDBSESSION>(_vxdbSelectHandle(destination, VXDB_SESSION_HANDLE));
  if (!s || !d) return VXDBRET_NOTSESSION;
  if (!s->is_active || !d->is_active) return VXDBRET_NOTACTIVE;
  if (!s->pDict || !d->pDict || !s->pDict->is_exclusive || !d->pDict->is_exclusive) return VXDBRET_INVSESSIONTYPE;
  VXDBRET r = _vxdbMergeDictionary(s->pDict, d->pDict, merge, log);
  if (r) say(log, 1, "Error while merging DataBase Dictionary:", r, nullptr);
  return r;
}

VX_API VXDBRET vxdbMergeDatabaseDictionary(VXHANDLE source, VXHANDLE destination, mergeFunPtr merge, logFunPtr log) {
  auto *s = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(source, VXDB_DATABASE_HANDLE));
  auto *d = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(destination, VXDB_DATABASE_HANDLE));
  if (!s || !d) return VXDBRET_NOTDATABASE;
  if (!s->is_active || !d->is_active) return VXDBRET_NOTACTIVE;
  if (!s->pDict->is_exclusive || !d->pDict->is_exclusive) return VXDBRET_NOTDATABASE;
  if ((s->isSQL != 0) != (d->isSQL != 0)) {
    say(log, 1, "Cannot Mix SQL and not SQL databases", 0, nullptr);
    return VXDBRET_OK;
  }
  VXDBRET r = _vxdbMergeDictionary(s->pDict, d->pDict, merge, log);
  if (r) {
    say(log, 1, "Error while merging DataBase Dictionary:", r, nullptr);
    return r;
  }
  if (!s->isSQL) return VXDBRET_OK;
  for (const char *name : kSqlCatalog) {
    r = merge_catalog_table(s, d, name, log);
    if (r) {
      say(log, 1, "Error while merging SQL tables:", r, name);
      return r;
    }
  }
  return VXDBRET_OK;
}
