// The SQL callback set's entries, its log, and the callbacks of the
// session, the table's life (open, schema, close, rebuild) and the record.
// A table proves to be a COBOL file at its schema step: it carries the
// file information; its XDD then describes the SQL view.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/cobfs/vxcbcore.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxgvars.h"
#include "vexel/vxres.h"

extern "C" {
VX_API int32_t debug_log_level = 1;
}

namespace {

using namespace vxsql;

// The texts of VXDBRET_CALLBACK_1 to VXDBRET_CALLBACK_19, in order.
const char *const kTexts[19] = {
    "Could not find schema in XDD",
    "Record length does not match XDD information",
    "Invalid or corrupted XDD resource",
    "Syntax error parsing XDD resource",
    "Internal error",
    "Could not find field in XDD",
    "Could not find filter in XDD",
    "Too many schemas in XDD",
    "Error setting filter condition on schema",
    "Field value conversion error on %s",
    "Unsupported CLOB/BLOB definition in XDD",
    "Index not supported on field type",
    "Missing or bad dbtype information in XDD",
    "Invalid filter key settings in XDD",
    "Invalid field after fields with condition in XDD",
    "Index creation requires rowid support (or fastdup turned on)",
    "Key definition does not match XDD information",
    "Missing or bad value in XDD",
    "Internal error (unexpected field type)",
};

constexpr int32_t kFirstSqlCode = -21109;  // the SQL engine's code of 4109
constexpr uint32_t kXddType = 10, kXddNumber = 1;
constexpr size_t kResHead = 16;  // type, number, length, name
constexpr int16_t kNoResource = 408;

int16_t engine_error() {
  vxgvars *gv = vxThrdHandle() >= 0 ? vxThrdGet() : nullptr;
  return gv ? gv->suerr_cod : 0;
}

uint32_t get32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put32(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

VXDBRET set_table_cb(VXHANDLE t, VXDB_CALLBACK_TYPE kind, VXDB_CALLBACK_FUNC f) { return vxdbSetCallback(t, kind, f); }

// The kinds ResetCallbacks clears, in its order.
const VXDB_CALLBACK_TYPE kTableKinds[] = {
    VXDB_ON_TABLE_GET_SCHEMA, VXDB_ON_TABLE_GET_SCHEMANAMES, VXDB_ON_TABLE_GET_DODA,
    VXDB_ON_TABLE_GET_IFIL,   VXDB_ON_TABLE_OPEN_ERROR,      VXDB_ON_TABLE_GET_EXT_INFO,
    VXDB_ON_TABLE_CLOSE,      VXDB_ON_TABLE_ALTER,           VXDB_ON_TABLE_REBUILD,
    VXDB_ON_TABLE_GET_VTABLE_INFO};

const VXDB_CALLBACK_TYPE kRecordKinds[] = {VXDB_ON_RECORD_INIT, VXDB_ON_RECORD_RESET, VXDB_ON_RECORD_AFTER_READ,
                                           VXDB_ON_RECORD_BEFORE_WRITE};

VXDBRET record_callbacks(VXHANDLE table, bool set) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  const VXDB_CALLBACK_FUNC f[] = {OnRecordInit, OnRecordReset, OnRecordAfterRead, OnRecordBeforeWrite};
  for (size_t k = 0; k < 4; k++)
    if (VXDBRET r = set_table_cb(t, kRecordKinds[k], set ? f[k] : nullptr)) return r;
  for (int32_t i = 0; i < _vxdbListCount(t->records); i++) {
    VXHANDLE rec = _vxdbListItem(t->records, i);
    for (size_t k = 0; k < 4; k++)
      if (VXDBRET r = vxdbSetCallback(rec, kRecordKinds[k], set ? f[k] : nullptr)) return r;
  }
  return VXDBRET_OK;
}

// How reading the XDD resource ended.
enum class Xdd { ok, missing, empty, nomem, bad };

// The XDD resource of the open data file, parsed into *doc (which may be
// set, for its message, also when the parse failed).
Xdd read_xdd(int32_t datno, VXXML **doc) {
  *doc = nullptr;
  unsigned char h[kResHead] = {};
  put32(h, kXddType);
  put32(h + 4, kXddNumber);
  if (!GETRES(datno, h, h, sizeof h, VX_RES_BYNUM | VX_RES_HEADER))
    return engine_error() == kNoResource ? Xdd::missing : Xdd::bad;
  const uint32_t len = get32(h + 8);
  if (len <= kResHead || len > 0x7FFFFFF0u) return Xdd::empty;
  auto *buf = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(len + 1), 1));
  if (!buf) return Xdd::nomem;
  put32(buf, kXddType);
  put32(buf + 4, kXddNumber);
  if (!GETRES(datno, buf, buf, static_cast<VRLEN>(len), VX_RES_BYNUM)) {
    _vxdb_free(buf);
    return Xdd::bad;
  }
  const char *text = reinterpret_cast<const char *>(buf + kResHead);
  const int32_t n = static_cast<int32_t>(strnlen(text, len - kResHead));
  int32_t rc = vxxmlParser(doc, text, n);
  _vxdb_free(buf);
  if (rc == -2) return Xdd::nomem;
  return rc ? Xdd::bad : Xdd::ok;
}

bool resinfo_empty(const RESINFO *i) {
  return i->__kobi == RESINFO_KOBI_NONE && !i->version && !i->__cobf && !i->__cobn;
}

}  // namespace

namespace vxsql {

pVXDBSESSION session_of(VXHANDLE h) {
  switch (kind_of(h)) {
    case VXDB_SESSION_HANDLE: return static_cast<pVXDBSESSION>(h);
    case VXDB_DATABASE_HANDLE: return static_cast<pVXDBDATABASE>(h)->pSession;
    case VXDB_TABLE_HANDLE: return static_cast<pVXDBTABLE>(h)->pSession;
    case VXDB_RECORD_HANDLE: return static_cast<pVXDBRECORD>(h)->pSession;
    case VXDB_FIELD_HANDLE: {
      auto *f = static_cast<pVXDBFIELD>(h);
      return f->pTable ? f->pTable->pSession : nullptr;
    }
    case VXDB_INDEX_HANDLE: {
      auto *i = static_cast<pVXDBINDEX>(h);
      return i->pTable ? i->pTable->pSession : nullptr;
    }
    default: return nullptr;
  }
}

}  // namespace vxsql

extern "C" {

VX_API const char *vxsqlCallbackText(VXDBRET code) {
  return code >= VXDBRET_CALLBACK_1 && code <= VXDBRET_CALLBACK_19 ? kTexts[code - VXDBRET_CALLBACK_1] : nullptr;
}

VX_API VXDBRET vxsqlCallbackLoaded(int32_t type, void *ptr) {
  if (type != 1 || !ptr) return VXDBRET_OK;
  auto *e = static_cast<VXSQLMSGENTRY *>(ptr);
  while (e->code != 0 && e->code != kFirstSqlCode) e++;
  // Never past the table's terminating entry.
  for (int32_t i = 0; i < 19 && e->code != 0; i++, e++) e->message = kTexts[i];
  return VXDBRET_OK;
}

VX_API VXDBRET vxsqlSetCallback(VXHANDLE handle, const char *cfgFileName) {
  (void)cfgFileName;
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (VXDBRET r = vxdbSetCallback(s, VXDB_ON_SESSION_LOGON, OnSessionLogon)) return r;
  if (VXDBRET r = vxdbSetCallback(s, VXDB_ON_TABLE_OPEN, OnTableOpen)) return r;
  // The database named by the handle, else every active one of the
  // session. Database blocks hold their slots themselves.
  pVXDBDATABASE named = nullptr;
  switch (kind_of(handle)) {
    case VXDB_DATABASE_HANDLE: named = static_cast<pVXDBDATABASE>(handle); break;
    case VXDB_TABLE_HANDLE: named = database_of(static_cast<pVXDBTABLE>(handle)); break;
    case VXDB_RECORD_HANDLE: named = static_cast<pVXDBDATABASE>(static_cast<pVXDBRECORD>(handle)->pDatabase); break;
    default: break;
  }
  auto reg = [](pVXDBDATABASE db) {
    db->callback[VXDB_ON_SESSION_LOGON] = OnSessionLogon;
    db->callback[VXDB_ON_TABLE_OPEN] = OnTableOpen;
  };
  if (named) {
    reg(named);
  } else {
    for (int32_t i = 0; i < _vxdbListCount(s->databases); i++) {
      auto *db = static_cast<pVXDBDATABASE>(_vxdbListItem(s->databases, i));
      if (db && db->is_active) reg(db);
    }
  }
  // A second registration must not lose the first one's record.
  if (s->localTag) MemFree(s, s->localTag);
  s->localTag = nullptr;
  if (debug_log_level > 0) {
    auto *info = static_cast<CBKINFO *>(MemAlloc(s, static_cast<int32_t>(sizeof(CBKINFO))));
    if (info) {
      std::memset(info, 0, sizeof *info);
      info->loglevel = debug_log_level;
      info->sqlimport = named && named->badrecords == 2 ? 1 : 0;
      s->localTag = info;
    }
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxsqlEndCallback(VXHANDLE handle, const char *cfgFileName) {
  (void)cfgFileName;
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_OK;
  if (s->localTag) MemFree(s, s->localTag);
  s->localTag = nullptr;
  return VXDBRET_OK;
}

VX_API void CallBackLOG(CBKINFO *info, const char *format, ...) {
  if (!info || info->loglevel <= 0 || !format) return;
  if (info->loglevel == 3) {
    // An import's session: the line goes to the import's print function.
    if (!info->print) return;
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    std::string text = std::string(line) + "\n";
    info->print(1, text.c_str(), info->print_tag);
    return;
  }
  FILE *out = info->loglevel == 2 ? stderr : std::fopen("vxsqlcbk.PXD", "a");
  if (!out) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(out, format, ap);
  va_end(ap);
  std::fputc('\n', out);
  if (out != stderr) std::fclose(out);
}

VX_API void HexDump(const void *src, int32_t size, char *dest, int32_t dsiz) {
  if (!dest || dsiz <= 0) return;
  dest[0] = 0;
  if (!src || size <= 0) return;
  const int32_t n = size < (dsiz - 1) / 2 ? size : (dsiz - 1) / 2;
  static const char kHex[] = "0123456789abcdef";
  const auto *p = static_cast<const unsigned char *>(src);
  for (int32_t i = 0; i < n; i++) {
    dest[2 * i] = kHex[p[i] >> 4];
    dest[2 * i + 1] = kHex[p[i] & 15];
  }
  dest[2 * n] = 0;
}

VX_API void *MemAlloc(VXHANDLE session, int32_t size) {
  pVXDBSESSION s = session_of(session);
  if (!s || !s->onAlloc || size <= 0) return nullptr;
  return s->onAlloc(size);
}

VX_API void MemFree(VXHANDLE session, void *ptr) {
  pVXDBSESSION s = session_of(session);
  if (!s || !s->onFree || !ptr) return;
  (void)s->onFree(ptr);
}

// ---- Session ----

VX_API VXDBRET OnSessionLogon(VXHANDLE session) {
  // An import's session: its extended callback's context is the import's
  // context, unless the import serves a plain callback through its
  // adaptor or the record API's own forwarder is in place.
  pVXDBSESSION s = session_of(session);
  CBKINFO *info = cbkinfo(s);
  if (!info || !info->sqlimport || !s->SQLcallbackCtx || s->SQLcallbackXtd == _vxdbSQLcallbackXtd ||
      s->SQLcallbackXtd == SQLLinkCallbackXtd_bac)
    return VXDBRET_OK;
  const auto *ctx = static_cast<const impctx *>(s->SQLcallbackCtx);
  if (ctx->print_message && ctx->usertag) {
    info->loglevel = 3;
    info->print = ctx->print_message;
    info->print_tag = ctx->usertag;
  }
  return VXDBRET_OK;
}

// ---- Table ----

VX_API VXDBRET OnForbidden(VXHANDLE handle) {
  (void)handle;
  return VXDBRET_NOTSUPPORTED;
}

VX_API VXDBRET SetRecordCallbacks(VXHANDLE table) { return record_callbacks(table, true); }
VX_API VXDBRET ResetRecordCallbacks(VXHANDLE table) { return record_callbacks(table, false); }

VX_API VXDBRET ResetCallbacks(VXHANDLE table) {
  for (VXDB_CALLBACK_TYPE k : kTableKinds)
    if (VXDBRET r = set_table_cb(table, k, nullptr)) return r;
  return ResetRecordCallbacks(table);
}

VX_API void FreeTableInfo(VXHANDLE session, TABLEINFO *ti) {
  if (!ti) return;
  MemFree(session, ti->fltrptr);
  MemFree(session, ti->dusrptr);
  MemFree(session, ti->dodaptr);
  MemFree(session, ti->vdusrptr);
  MemFree(session, ti->vdodaptr);
  MemFree(session, ti->isegbuf);
  if (ti->idxInfo) (void)vxxmlPutIDXLIST(ti->idxInfo);
  if (ti->KOBinfo) RESINFOfree(ti->KOBinfo);
  MemFree(session, ti);
}

VX_API VXDBRET OnTableOpen(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  t->localTag = nullptr;
  const struct {
    VXDB_CALLBACK_TYPE kind;
    VXDB_CALLBACK_FUNC f;
  } regs[] = {{VXDB_ON_TABLE_GET_SCHEMA, OnTableGetSchema}, {VXDB_ON_TABLE_GET_DODA, OnTableGetDoda},
              {VXDB_ON_TABLE_GET_IFIL, OnTableGetIFIL},     {VXDB_ON_TABLE_OPEN_ERROR, OnTableClose},
              {VXDB_ON_TABLE_GET_EXT_INFO, OnTableGetExtInfo}, {VXDB_ON_TABLE_CLOSE, OnTableClose},
              {VXDB_ON_TABLE_ALTER, OnAlterTable},          {VXDB_ON_TABLE_REBUILD, OnRebuildTable},
              {VXDB_ON_TABLE_GET_VTABLE_INFO, OnTableGetVTableInfo}};
  for (const auto &g : regs)
    if (VXDBRET r = set_table_cb(t, g.kind, g.f)) return r;
  return SetRecordCallbacks(t);
}

VX_API VXDBRET OnTableGetSchema(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBSESSION s = t->pSession;
  if (TABLEINFO *old = tableinfo(t)) {
    FreeTableInfo(s, old);
    t->localTag = nullptr;
  }
  // The file information, with byte swapping when the server's order
  // differs from ours.
  VX_INPUT input{};
  input.byteswap = vxdbGetSystemConfig(t, 144) != vxdbGetSystemConfig(t, 176) ? 1 : 0;
  RESINFO *info = RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS);
  if (!info) return VXDBRET_NOMEMORY;
  VX_ERROR err{};
  int32_t rc = vxcbGetInfo(t->datno, info, &input, &err, t->ifilptr);
  if (rc || resinfo_empty(info)) {
    RESINFOfree(info);
    if (VXDBRET r = ResetCallbacks(t)) return r;
    return t->doda_ret;
  }
  auto *ti = static_cast<TABLEINFO *>(MemAlloc(s, static_cast<int32_t>(sizeof(TABLEINFO))));
  if (!ti) {
    RESINFOfree(info);
    return VXDBRET_NOMEMORY;
  }
  std::memset(ti, 0, sizeof *ti);
  ti->KOBinfo = info;
  ti->primary = -1;
  ti->maxlen = -1;
  const int32_t brec = badrec(t);
  const char sign = info->_convention ? info->convention : 0;
  const int32_t rechdr = info->_rechdr ? info->rechdr : 0;
  CBKINFO *cbk = cbkinfo(s);
  const bool say = brec || (cbk && cbk->sqlimport);
  VXXML *x = nullptr;
  VXDBRET r = VXDBRET_OK;
  switch (read_xdd(t->datno, &x)) {
    case Xdd::missing:
      if (say) CallBackLOG(cbk, "[OnTableGetSchema] missing XDD in KOB table");
      r = VXDBRET_CALLBACK_4;
      break;
    case Xdd::empty: r = VXDBRET_CALLBACK_3; break;
    case Xdd::nomem: r = VXDBRET_NOMEMORY; break;
    case Xdd::bad:
      if (say) CallBackLOG(cbk, "[OnTableGetSchema] {vxxmlParser} %s", x ? x->errmsg : "");
      r = VXDBRET_CALLBACK_4;
      break;
    case Xdd::ok:
      ti->rechdr = rechdr;
      r = GetXDDinfo(x, ti, sign, static_cast<int32_t>(t->VTableNumber), s->onAlloc, brec ? cbk : nullptr);
      break;
  }
  if (!r && ti->fltrcount > 0) {
    if (is_mrt(t)) {
      if (!t->pVTable) {
        r = VXDBRET_CALLBACK_5;
      } else if (vxdbSetMRTTableFilter(t, ti->fltrptr[0].criteria ? ti->fltrptr[0].criteria : "") != VXDBRET_OK) {
        r = VXDBRET_CALLBACK_9;
      } else if (ti->fltrptr[0].keyvalmin &&
                 vxdbSetMRTTableDefaultIndex(t, ti->fltrptr[0].keyno, ti->fltrptr[0].keyvalmin,
                                             ti->fltrptr[0].keylenmin, ti->fltrptr[0].keyvalmax,
                                             ti->fltrptr[0].keylenmax,
                                             static_cast<MRT_IDX_METHOD>(ti->fltrptr[0].keysearch)) != VXDBRET_OK) {
        r = VXDBRET_CALLBACK_14;
      }
    } else {
      ti->isvtablehost = 1;
      if (t->schemaptr && t->schemaptr->nbrflds != 0) {
        vxxmlFree(x);
        if ((r = ResetCallbacks(t)) != VXDBRET_OK) {
          FreeTableInfo(s, ti);
          return r;
        }
        if ((r = set_table_cb(t, VXDB_ON_TABLE_GET_VTABLE_INFO, OnTableGetVTableInfo)) == VXDBRET_OK)
          r = set_table_cb(t, VXDB_ON_TABLE_CLOSE, OnTableClose);
        t->localTag = ti;
        return r;
      }
    }
  }
  if (!r) {
    auto *map = static_cast<ConvMap *>(MemAlloc(s, static_cast<int32_t>(sizeof(ConvMap))));
    if (!map) {
      r = VXDBRET_NOMEMORY;
    } else {
      if (t->schemaptr && s->onFree) (void)s->onFree(t->schemaptr);
      *map = ConvMap{0, 1, 0, 32, 16, ti->dodacount, ti->dodacount};
      t->schemaptr = map;
      t->schema_size = 16;
      t->localTag = ti;
      vxxmlFree(x);
      return VXDBRET_OK;
    }
  }
  vxxmlFree(x);
  if (is_mrt(t)) (void)vxdbSetMRTTableFilter(t, "");
  FreeTableInfo(s, ti);
  t->localTag = nullptr;
  (void)ResetCallbacks(t);
  return r;
}

VX_API VXDBRET OnTableClose(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  if (TABLEINFO *ti = tableinfo(t)) {
    if (t->schemaptr) MemFree(t->pSession, t->schemaptr);
    t->schemaptr = nullptr;
    t->schema_size = 0;
    if (is_mrt(t)) (void)vxdbSetMRTTableFilter(t, "");
    FreeTableInfo(t->pSession, ti);
    t->localTag = nullptr;
  }
  return ResetCallbacks(t);
}

VX_API VXDBRET OnRebuildTable(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  if (is_mrt(t) || _vxdbListCount(t->vfields) > 0) return VXDBRET_NOTSUPPORTED;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  if (t->rebuild_perc == 100) ti->state = 0;
  if (t->rebuild_perc == 0) ti->state = 1;
  return VXDBRET_OK;
}

// ---- Record ----

VX_API VXDBRET OnRecordInit(VXHANDLE record) {
  pVXDBRECORD rec = record_of(record);
  if (!rec) return VXDBRET_NOTRECORD;
  if (rec->localTag) return VXDBRET_OK;
  TABLEINFO *ti = tableinfo(rec->pTable);
  if (!ti || ti->maxlen <= 0) return VXDBRET_OK;
  pVXDBSESSION s = rec->pTable->pSession;
  auto *ri = static_cast<RECORD_INFO *>(MemAlloc(s, static_cast<int32_t>(sizeof(RECORD_INFO))));
  if (!ri) return VXDBRET_NOMEMORY;
  std::memset(ri, 0, sizeof *ri);
  ri->convoffset = -1;
  CBKINFO *log = badrec_log(rec->pTable);
  if (ti->maxlen <= 20) {
    ri->convfield = ri->fixbuffer;
    ri->convsize = static_cast<int32_t>(sizeof ri->fixbuffer);
  } else {
    ri->convfield = static_cast<unsigned char *>(MemAlloc(s, ti->maxlen + 4));
    if (!ri->convfield) {
      CallBackLOG(log, "[AllocRecInfo] unexpected maxlen > sizeof (VXNUMBER)... memory allocation failed");
      MemFree(s, ri);
      return VXDBRET_NOMEMORY;
    }
    CallBackLOG(log, "[AllocRecInfo] unexpected maxlen > sizeof (VXNUMBER).. handled properly");
    ri->convsize = ti->maxlen + 4;
    ri->allocated = 1;
  }
  rec->localTag = ri;
  return VXDBRET_OK;
}

VX_API VXDBRET OnRecordReset(VXHANDLE record) {
  pVXDBRECORD rec = record_of(record);
  if (!rec) return VXDBRET_OK;
  if (auto *ri = static_cast<RECORD_INFO *>(rec->localTag)) {
    if (ri->allocated) MemFree(rec->pSession ? static_cast<VXHANDLE>(rec->pSession) : rec->pTable, ri->convfield);
    MemFree(rec->pSession ? static_cast<VXHANDLE>(rec->pSession) : rec->pTable, ri);
  }
  rec->localTag = nullptr;
  return VXDBRET_OK;
}

VX_API VXDBRET OnRecordAfterRead(VXHANDLE record) {
  pVXDBRECORD rec = record_of(record);
  if (!rec) return VXDBRET_NOTRECORD;
  if (auto *ri = static_cast<RECORD_INFO *>(rec->localTag)) ri->convoffset = -1;
  auto *db = static_cast<pVXDBDATABASE>(rec->pDatabase);
  return db && db->badrecords ? VXDBRET_CALLBACK_10 : VXDBRET_OK;
}

VX_API VXDBRET OnRecordBeforeWrite(VXHANDLE record) {
  pVXDBRECORD rec = record_of(record);
  if (!rec) return VXDBRET_NOTRECORD;
  if (!rec->is_new) return VXDBRET_OK;
  pVXDBTABLE t = rec->pTable;
  if (_vxdbListCount(t->vfields) > 0) return VXDBRET_NOTYET;
  VXDBRET result = VXDBRET_OK;
  for (int32_t i = 0; i < rec->fields_count; i++) {
    pVXDBDATA d = &rec->fields[i];
    if (!d->field || d->changed) continue;
    FIELDINFO *fi = fieldinfo(d->field);
    if (!fi || !fi->defaul) {
      if (d->field->dodaptr && d->field->dodaptr->flen != 0) return VXDBRET_CALLBACK_18;
      return result;
    }
    if (!d->fdata) continue;
    const int32_t n = fi->deflen < fi->size ? fi->deflen : fi->size;
    if (n > 0 && n <= d->fsize) std::memcpy(d->fdata, fi->defaul, static_cast<size_t>(n));
    if (fi->null_indicator) result = SetNullIndicator(rec, 1, fi);
  }
  return result;
}

}  // extern "C"
