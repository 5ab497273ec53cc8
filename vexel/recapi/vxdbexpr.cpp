// Record filters and conditional expressions: a filter is a condition
// text the server applies to the record's data file in the record's own
// engine context (so two records on one table filter apart); a
// conditional expression is compiled here and evaluated on the buffer.
#include "vexel/vxdbexpr.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrun.h"
#include "vexel/vxcrunx.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbrset.h"
#include "vexel/vxgvars.h"
#include "vexel/vxschema.h"

namespace {

VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

char *copy_text(const char *s) {
  size_t n = std::strlen(s) + 1;
  if (n > 0x7FFFFFFF) return nullptr;
  auto *c = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (c) std::memcpy(c, s, n);
  return c;
}

// The record-API code of an expression error e the evaluator or parser
// left for the thread. Only 1 to 12 have codes of their own (4072–4083);
// a code that already is a record-API one passes as it is, and anything
// else (function errors, NULL, the engine's own numbers) is an execution
// error rather than some unrelated code that happens to lie at 4071 + e.
VXDBRET expression_error(int32_t e) {
  if (e >= 1 && e <= 12) return VXDBRET_CNDXFALSE + e;
  if (e >= 4001 && e <= 4172) return e;
  return VXDBRET_CNDXEXEC;
}

// Drops the record's current filter: the server's is set to the empty
// text in the record's context; a tree is the caller's and only forgotten.
VXDBRET remove_filter(pVXDBRECORD r) {
  VXDBRET e = VXDBRET_OK;
  if (r->filtertype == VXFILTER_TEXT || r->filterexpr) {
    e = _vxdbRecordContext(r);
    if (!e) e = _vxdbSETFLTR(r->pTable->datno, "");
    r->filterexpr = static_cast<char *>(_vxdb_free(r->filterexpr));
  } else if (r->filtertype == VXFILTER_TREE) {
    e = _vxdbSETFLTRX(r->pTable->datno, nullptr);
  }
  r->filtertype = VXFILTER_NONE;
  return e;
}

VXDBRET set_filter(pVXDBRECORD r, void *expression, int32_t type) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (r->is_rset_active) return VXDBRET_NOTYET;
  if (t->VTableType != VTABLE_UNDEFINED) return VXDBRET_NOTSUPPORTED;
  // A filter of the caller's replaces what locate criteria saved of the
  // one before (the locate filter takes the saved text out while it sets).
  r->orifilterexpr = static_cast<char *>(_vxdb_free(r->orifilterexpr));
  // Removing a tree filter asks the server's extended call, which this
  // client does not have (454): the record is unfiltered all the same.
  VXDBRET e = remove_filter(r);
  if (e && e != 454) return e;
  if (type == VXFILTER_NONE || !expression) return VXDBRET_OK;
  if (type == VXFILTER_TEXT) {
    const char *text = static_cast<const char *>(expression);
    if (!*text) return VXDBRET_OK;
    char *copy = copy_text(text);
    if (!copy) return VXDBRET_NOMEMORY;
    if ((e = _vxdbRecordContext(r)) || (e = _vxdbSETFLTR(t->datno, copy))) {
      _vxdb_free(copy);
      return e;
    }
    r->filterexpr = copy;
    r->filtertype = VXFILTER_TEXT;
    return VXDBRET_OK;
  }
  if (type == VXFILTER_TREE) {
    if ((e = _vxdbSETFLTRX(t->datno, expression))) return e;
    r->filterexpr = nullptr;
    r->filtertype = VXFILTER_TREE;
    return VXDBRET_OK;
  }
  return VXDBRET_INTERNAL;
}

void free_cndx(pVXDBRECORD r) {
  if (r->cndx_tree) vxfreecidx(r->cndx_tree, r->cndx_tfilter);
  r->cndx_tree = nullptr;
  r->cndx_tfilter = 0;
  std::free(r->cndx_names);  // the engine's list (malloc)
  r->cndx_names = nullptr;
  r->cndx_expr = static_cast<char *>(_vxdb_free(r->cndx_expr));
  r->cndx_schema = nullptr;
}

pVXDBMRTTABLE mrt_of(pVXDBTABLE t) {
  return t && t->VTableType == VTABLE_MRT ? static_cast<pVXDBMRTTABLE>(t->pVTable) : nullptr;
}

// The table's record-type filter on one record: the table passes as a
// plain one for the call, so that vxdbSetFilter takes it.
VXDBRET mtr_filter(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  pVXDBMRTTABLE m = mrt_of(t);
  if (!m) return VXDBRET_INVARG;
  t->VTableType = VTABLE_UNDEFINED;
  VXDBRET e = set_filter(r, m->MRTfltr, VXFILTER_TEXT);
  t->VTableType = VTABLE_MRT;
  return e;
}

}  // namespace

void _vxdbCleanLocCriList(pVXDBRECORD r);

int32_t _vxdbIsFilterStringType(int32_t type);
int32_t _vxdbIsSafeFilterValue(const char *value, int32_t is_string);

void _vxdbFreeRecordExpr(pVXDBRECORD r) {
  if (!r) return;
  free_cndx(r);
  _vxdbCleanLocCriList(r);
  r->locate_cri = _vxdbListFree(r->locate_cri);
}

VX_API VXDBRET vxdbSetFilter(VXHANDLE Handle, void *expression, int32_t type) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_filter(r, expression, type));
}

VX_API VXDBRET vxdbFilterRecord(VXHANDLE Handle, const char *expression) {
  return vxdbSetFilter(Handle, const_cast<char *>(expression), VXFILTER_TEXT);
}

VX_API const char *vxdbGetFilter(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return nullptr;
  return r->orifilterexpr ? r->orifilterexpr : r->filterexpr;
}

VX_API int32_t vxdbGetFilterType(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->filtertype : VXFILTER_NONE;
}

VX_API int32_t vxdbIsFilteredRecord(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r && r->filtertype != VXFILTER_NONE ? 1 : 0;
}

VX_API VXDBRET vxdbMTRFilter(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, mtr_filter(r));
}

VX_API VXDBRET vxdbFilterAll(VXHANDLE Handle) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  pVXDBMRTTABLE m = mrt_of(t);
  if (!m || !m->MRTfltr || !*m->MRTfltr || !t->records) return VXDBRET_OK;
  VXDBRET e = VXDBRET_OK;
  for (int32_t i = 0; i < _vxdbListCount(t->records); i++)
    e = mtr_filter(static_cast<pVXDBRECORD>(_vxdbListItem(t->records, i)));
  return fail(t, e);
}

VX_API VXDBRET vxdbCndxCompile(VXHANDLE Handle, const char *expression) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!expression) return fail(r, VXDBRET_NULARG);
  if (!*expression) return fail(r, VXDBRET_INVARG);
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return fail(r, VXDBRET_NOTACTIVE);
  size_t len = std::strlen(expression);
  if (len >= 0x7FFFFFFF) return fail(r, VXDBRET_TOOBIG);
  char *copy = copy_text(expression);
  if (!copy) return fail(r, VXDBRET_NOMEMORY);
  _vxdb_free(r->cndx_expr);
  r->cndx_expr = copy;
  r->cndx_schema = t->schemaptr;
  if (!r->cndx_names) {
    r->cndx_names = vxgetnames(static_cast<FILNO>(t->datno));
    if (!r->cndx_names) {
      vxgvars *g = vxThrdGet();
      VXDBRET e = g ? g->suerr_cod : 0;
      return fail(r, e ? e : VXDBRET_CNDXNOSCHEMA);
    }
  }
  if (r->cndx_tree) vxfreecidx(r->cndx_tree, r->cndx_tfilter);
  r->cndx_tree = nullptr;
  vxgvars *g = vxThrdGet();
  if (g) g->scndxerr = 0;
  int32_t kind = 0;
  pTREE tree = cndxparse(static_cast<const ConvMap *>(r->cndx_schema),
                         static_cast<const unsigned char *>(r->cndx_names), copy,
                         static_cast<int32_t>(len) + 1, &kind);
  if (!tree) {
    // A failed parse is never success, whatever the thread's error holds.
    int32_t err = g ? g->scndxerr : 0;
    return fail(r, err ? expression_error(err) : VXDBRET_CNDXSYNTAX);
  }
  r->cndx_tree = tree;
  r->cndx_tfilter = kind;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCndxEval(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->cndx_tree) return fail(r, VXDBRET_CNDXFALSE);
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return fail(r, VXDBRET_NOTACTIVE);
  const auto *buf = static_cast<const unsigned char *>(vxdbGetRecordBuffer(r));
  int32_t len = r->recbuf_len;
  vxgvars *g = vxThrdGet();
  if (g) g->scndxerr = 0;
  const auto *schema = static_cast<const ConvMap *>(r->cndx_schema);
  int32_t v;
  if (r->cndx_tfilter == 1)
    v = clbkeval(static_cast<const char *>(r->cndx_tree), 1, static_cast<FILNO>(t->datno), buf, schema,
                 t->fixreclen, len);
  else
    v = cndxeval(static_cast<pTREE>(r->cndx_tree), buf, schema, t->fixreclen, len);
  int32_t err = g ? g->scndxerr : 0;
  if (err == -VXDBRET_CNDXFALSE) return VXDBRET_OK;
  if (err) return fail(r, expression_error(err));
  return v ? VXDBRET_OK : VXDBRET_CNDXFALSE;
}

VX_API VXDBRET vxdbCndxFree(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  free_cndx(r);
  return VXDBRET_OK;
}

VX_API const char *vxdbCndxGetExpression(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->cndx_expr : nullptr;
}

// ---- locate criteria ----

namespace {

struct LocCri {
  char *fieldName;
  char *fieldValue;
};

// The locate filter is written in an area of this size (the terminator
// included); a longer one is refused rather than cut.
constexpr size_t kLocFilterRoom = 1024;

bool string_type(int32_t type) {
  int32_t t = type & ~0xA;
  return t == 144 || t == 160;
}

// A value goes into the filter text as it is: a string between double
// quotes, anything else bare. So that a value cannot rewrite the
// expression, a string may hold neither a double quote nor a backslash,
// and another value must be one literal token.
bool safe_value(const char *v, bool is_string) {
  if (is_string) return !std::strpbrk(v, "\"\\");
  if (!*v) return false;
  for (const char *p = v; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
              c == '+' || c == '-' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

bool case_insensitive_segment(int32_t mode) { return mode == 2 || mode == 5 || mode == 13 || mode == 15; }

int32_t criteria_count(pVXDBRECORD r) { return r->locate_cri ? _vxdbListCount(r->locate_cri) : 0; }

LocCri *criterion(pVXDBRECORD r, int32_t i) { return static_cast<LocCri *>(_vxdbListItem(r->locate_cri, i)); }

const LocCri *criterion_for(pVXDBRECORD r, const char *field) {
  for (int32_t i = 0; i < criteria_count(r); i++)
    if (strcasecmp(criterion(r, i)->fieldName, field) == 0) return criterion(r, i);
  return nullptr;
}

int32_t index_number(pVXDBTABLE t, pVXDBINDEX ix) {
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++)
    if (_vxdbListItem(t->indices, i) == ix) return i;
  return -1;
}

bool name_listed(pVXDBLIST names, const char *name) {
  for (int32_t i = 0; names && i < _vxdbListCount(names); i++) {
    const char *n = static_cast<const char *>(_vxdbListItem(names, i));
    if (n && strcasecmp(n, name) == 0) return true;
  }
  return false;
}

pVXDBINDEX best_index(pVXDBTABLE t, pVXDBLIST names, int32_t mode) {
  std::vector<pVXDBINDEX> cand;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (!ix) continue;
    size_t at = 0;
    while (at < cand.size() && strcasecmp(cand[at]->ridxnam ? cand[at]->ridxnam : "", ix->ridxnam ? ix->ridxnam : "") <= 0) at++;
    cand.insert(cand.begin() + static_cast<std::ptrdiff_t>(at), ix);
  }
  for (int32_t level = 0; !cand.empty(); level++) {
    for (size_t k = cand.size(); k-- > 0;) {
      pVXDBINDEX ix = cand[k];
      auto *seg = level < _vxdbListCount(ix->segments) ? static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, level))
                                                        : nullptr;
      bool real_field = seg && seg->field && seg->field != VXDB_ROWID_SEGFIELD && seg->field->name;
      bool pass = real_field && name_listed(names, seg->field->name) &&
                  (mode == VXLOC_NONE || mode == VXLOC_PARTIAL || case_insensitive_segment(seg->mode));
      if (pass) continue;
      if (k == 0 && level > 0) return ix;
      cand.erase(cand.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return nullptr;
}

VXDBRET set_loc_filter(pVXDBRECORD r, int32_t mode) {
  if (mode < VXLOC_NONE || mode > VXLOC_CASEIN_PARTIAL) return VXDBRET_INVARG;
  if (criteria_count(r) == 0) return VXDBRET_NODATA;
  if (!r->orifilterexpr) {
    r->orifilterexpr = copy_text(r->filterexpr ? r->filterexpr : "");
    if (!r->orifilterexpr) return VXDBRET_NOMEMORY;
  }
  static const char *const kCompare[] = {"strcmp", "stricmp", "strncmp", "strnicmp"};
  std::string text;
  if (*r->orifilterexpr) text = std::string("( ") + r->orifilterexpr + " ) ";
  for (int32_t i = 0; i < criteria_count(r); i++) {
    const LocCri *c = criterion(r, i);
    auto *f = static_cast<pVXDBFIELD>(vxdbGetFieldByName(r->pTable, c->fieldName));
    if (!f) return VXDBRET_NOTFIELD;
    bool is_string = string_type(f->ftype);
    if (!safe_value(c->fieldValue, is_string)) return VXDBRET_INVARG;
    if (!text.empty()) text += "&& ";
    if (!is_string) {
      text += std::string(c->fieldName) + " == " + c->fieldValue + " ";
      continue;
    }
    text += std::string(kCompare[mode]) + "( " + c->fieldName + ", \"" + c->fieldValue + "\"";
    if (mode == VXLOC_PARTIAL || mode == VXLOC_CASEIN_PARTIAL) text += ", " + std::to_string(std::strlen(c->fieldValue));
    text += " ) == 0 ";
    if (text.size() >= kLocFilterRoom) return VXDBRET_TOOBIG;
  }
  if (text.size() >= kLocFilterRoom) return VXDBRET_TOOBIG;
  // The caller's filter stays saved; the built text replaces the filter.
  char *saved = r->orifilterexpr;
  r->orifilterexpr = nullptr;
  VXDBRET e = set_filter(r, const_cast<char *>(text.c_str()), VXFILTER_TEXT);
  r->orifilterexpr = saved;
  return e;
}

VXDBRET update_criteria(pVXDBRECORD r, int32_t mode) {
  if (criteria_count(r) == 0) return VXDBRET_INVARG;
  VXDBRET e;
  if ((!r->is_new || r->has_changed) && (e = vxdbClearRecord(r))) return e;
  if ((e = set_loc_filter(r, mode))) return e;
  if (r->locate_idx == VXDB_PHYSICAL_INDEX) return VXDBRET_OK;
  pVXDBTABLE t = r->pTable;
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, r->locate_idx));
  if (!ix) return VXDBRET_OK;
  if ((e = vxdbSetDefaultIndex(r, r->locate_idx))) return e;
  int32_t siglen = 0;
  for (int32_t i = 0; i < _vxdbListCount(ix->segments); i++) {
    auto *seg = static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, i));
    if (!seg || !seg->field || seg->field == VXDB_ROWID_SEGFIELD || !seg->field->name) break;
    const LocCri *c = criterion_for(r, seg->field->name);
    if (!c) break;
    int32_t fno = vxdbGetFieldNumberByName(r, seg->field->name);
    if ((e = vxdbSetFieldAsString(r, fno, c->fieldValue))) return e;
    if ((mode == VXLOC_PARTIAL || mode == VXLOC_CASEIN_PARTIAL) && string_type(seg->field->ftype)) {
      siglen += static_cast<int32_t>(std::strlen(c->fieldValue));
      break;
    }
    siglen += seg->length;
  }
  if (siglen > 0) return vxdbRecordSetOn(r, siglen);
  return VXDBRET_OK;
}

VXDBRET set_criteria(pVXDBRECORD r, int32_t mode) {
  if (criteria_count(r) == 0) return VXDBRET_INVARG;
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET e = vxdbSetDefaultIndex(r, VXDB_PHYSICAL_INDEX);
  if (e) return e;
  r->locate_idx = VXDB_PHYSICAL_INDEX;
  pVXDBLIST names = _vxdbListAlloc();
  if (!names) return VXDBRET_NOMEMORY;
  for (int32_t i = 0; i < criteria_count(r); i++) (void)_vxdbListAdd(names, criterion(r, i)->fieldName);
  pVXDBINDEX ix = best_index(t, names, mode);
  (void)_vxdbListFree(names);
  if (ix) {
    int32_t n = index_number(t, ix);
    if (n >= 0) {
      if ((e = vxdbSetDefaultIndex(r, n))) return e;
      r->locate_idx = n;
    }
  }
  return update_criteria(r, mode);
}

}  // namespace

void _vxdbCleanLocCriList(pVXDBRECORD r) {
  if (!r || !r->locate_cri) return;
  for (int32_t i = 0; i < _vxdbListCount(r->locate_cri); i++) {
    LocCri *c = criterion(r, i);
    if (!c) continue;
    _vxdb_free(c->fieldName);
    _vxdb_free(c->fieldValue);
    _vxdb_free(c);
  }
  (void)_vxdbListClear(r->locate_cri);
}

VXDBRET _vxdbSetLocFilter(pVXDBRECORD r, int32_t mode) { return set_loc_filter(r, mode); }

VX_API VXDBRET vxdbAddLocateCriteria(VXHANDLE Handle, const char *name, const char *value) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!name || !value) return fail(r, VXDBRET_NULARG);
  if (!r->locate_cri) {
    if (!(r->locate_cri = _vxdbListAlloc())) return fail(r, VXDBRET_NOMEMORY);
    r->locate_idx = VXDB_PHYSICAL_INDEX;
  }
  auto *c = static_cast<LocCri *>(_vxdb_alloc(static_cast<int32_t>(sizeof(LocCri)), 1));
  if (c) c->fieldName = copy_text(name), c->fieldValue = copy_text(value);
  if (!c || !c->fieldName || !c->fieldValue || _vxdbListAdd(r->locate_cri, c)) {
    if (c) _vxdb_free(c->fieldName), _vxdb_free(c->fieldValue), _vxdb_free(c);
    return fail(r, VXDBRET_NOMEMORY);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetRecordCriteria(VXHANDLE Handle, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_criteria(r, mode));
}

VX_API VXDBRET vxdbUpdateRecordCriteria(VXHANDLE Handle, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, update_criteria(r, mode));
}

VX_API VXHANDLE vxdbGetBestIndex(VXHANDLE Handle, pVXDBLIST names, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) {
    (void)vxdbSetError(Handle, VXDBRET_NOTRECORD);
    return nullptr;
  }
  if (!r->pTable) return nullptr;
  return best_index(r->pTable, names, mode);
}

VX_API int32_t vxdbLocateRecord(VXHANDLE Handle, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) {
    (void)vxdbSetError(Handle, VXDBRET_NOTRECORD);
    return 0;
  }
  VXHANDLE second = r->pTable ? vxdbAllocRecord(r->pTable) : nullptr;
  if (!second) {
    _vxdbCleanLocCriList(r);
    (void)vxdbSetError(r, r->pTable ? VXDBRET_NOMEMORY : VXDBRET_NOTACTIVE);
    return 0;
  }
  auto *s = static_cast<pVXDBRECORD>(second);
  s->locate_cri = r->locate_cri;  // borrowed for the search
  r->locate_cri = nullptr;
  int32_t found = 0;
  VXDBRET e = set_criteria(s, mode);
  if (!e) {
    for (e = vxdbFirstRecord(s); !e; e = vxdbNextRecord(s)) {
      int64_t pos = 0;
      if ((e = vxdbGetRecordPos(s, &pos))) break;
      VXDBRET got = vxdbSeekRecord(r, pos);
      if (got == 739) continue;  // not readable through the caller's record: go on
      found = 1;
      e = got;
      break;
    }
  }
  r->locate_cri = s->locate_cri;
  s->locate_cri = nullptr;
  vxdbFreeRecord(second);
  _vxdbCleanLocCriList(r);
  if (e) (void)vxdbSetError(r, e);
  return found;
}

int32_t _vxdbIsFilterStringType(int32_t type) { return string_type(type) ? 1 : 0; }
int32_t _vxdbIsSafeFilterValue(const char *value, int32_t is_string) {
  return value && safe_value(value, is_string != 0) ? 1 : 0;
}
