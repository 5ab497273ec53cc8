// Record sets and index ranges. A set is the key of the record's default
// index built from its buffer, kept with a significant length; the engine
// set itself is made by the first read (the reads select it with CHGSET).
// A range is the engine's, made on the default index's file at once; the
// reads prefer it to a set.
#include "vexel/vxdbrset.h"

#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxext.h"
#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"
#include "vexel/vxfile.h"

namespace {

// A zero code is returned without being recorded, so a call that succeeds leaves an earlier error
// of the handle as it was.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// Maps the record's index choice to an index of its table: the named constants pick the special
// indexes, any other number is a position in the table's index list. Null means there is no key to
// work with, and both set_on and range_on turn it into 80.
pVXDBINDEX default_index(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  switch (r->idxno) {
    case VXDB_RECBYT_INDEX: return t->recbytidx;
    case VXDB_ROWID_INDEX: return t->rowididx;
    case VXDB_PARTITION_INDEX: return t->prtidx;
    case VXDB_PHYSICAL_INDEX: return nullptr;
    default: return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, r->idxno));
  }
}

// The engine's set exists only once a read has made it, so it is released only when setused says
// so. The record's own state is cleared even if that release fails; the code is still returned,
// and set_on stops on it with the old set already gone.
VXDBRET set_off(pVXDBRECORD r) {
  VXDBRET e = VXDBRET_OK;
  if (r->setused) e = _vxdbFRESETN(r->setid);
  r->setused = 0;
  r->set_flag = 0;
  r->set_key = _vxdb_free(r->set_key);
  r->set_keylen = r->set_keysize = 0;
  return e;
}

// Turns the set on from what the buffer holds now. The key is a copy, so later changes to the
// buffer do not move the set. With "n1" in the name field and a length of 2, reads are limited to
// keys starting with those two bytes, such as n1 and n10.
VXDBRET set_on(pVXDBRECORD r, int32_t length) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (_vxdbListCount(t->indices) <= 0) return VXDBRET_NOINDEX;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  // The old set goes before the index and the length are checked, so a call refused from here on
  // leaves the record with no set at all.
  if (r->set_flag && (e = set_off(r))) return e;
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;  // physical order has no key
  // Lengths from 0 to the full key length are accepted; with a 20-byte key, 21 is too big and -1
  // is an invalid argument.
  if (length > ix->key_length) return VXDBRET_TOOBIG;
  if (length < 0) return VXDBRET_INVARG;
  auto *key = static_cast<unsigned char *>(_vxdb_alloc(ix->key_length > 0 ? ix->key_length : 1, 1));
  if (!key) return VXDBRET_NOMEMORY;
  // Goes in as the room in the key buffer and comes back as the length of the key built. That is
  // kept as set_keysize, apart from set_keylen, which is the part the caller wants compared.
  int32_t size = ix->key_length;
  if ((e = vxdbBuildTargetKey(r, VXFIND_EQ, key, &size))) {
    _vxdb_free(key);
    return e;
  }
  // From here the record owns the key, and set_off frees it. The flag goes up last, so a failure
  // above never leaves a set that is on without a key.
  r->set_key = key;
  r->set_keylen = static_cast<int16_t>(length);
  r->set_keysize = static_cast<int16_t>(size);
  r->set_flag = 1;
  return VXDBRET_OK;
}

VXDBRET range_on(pVXDBRECORD r, int32_t count, void *lower, void *upper, int32_t *operators, int32_t flags) {
  if (count <= 0) return VXDBRET_INVARG;
  if (!lower || !operators) return VXDBRET_ARGNUL;
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (_vxdbListCount(t->indices) <= 0) return VXDBRET_NOINDEX;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  (void)vxdbGetRecordBuffer(r);  // packed
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;  // physical order has no key
  // The engine gets the index's own number, not the record's idxno, which may be a list position
  // or one of the special constants.
  if ((e = static_cast<VXDBRET>(ALCRNG(ix->idxno, count, lower, upper, operators)))) return e;
  r->range_flag = 1;
  // Kept so that range_off frees the range on the file it was made on, even if the record's
  // default index has changed since.
  r->range_keyno = ix->idxno;
  // Only the lowest bit of the flags counts: 1 and 3 give 1, 2 gives 0. The plain
  // vxdbRecordRangeOn passes 0.
  r->range_indexonly = flags & 1;
  return VXDBRET_OK;
}

// Without a range this is a success that does nothing. If the engine refuses the release, the flag
// and the number stay, so the call can be repeated; set_off, by contrast, clears its state either
// way.
VXDBRET range_off(pVXDBRECORD r) {
  if (!r->range_flag) return VXDBRET_OK;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = FRERNG(static_cast<FILNO>(r->range_keyno)))) return e;
  r->range_flag = 0;
  r->range_keyno = 0;
  r->range_indexonly = 0;
  return VXDBRET_OK;
}

}  // namespace

VX_API VXDBRET vxdbRecordRangeOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_on(r, count, lower, upper, operators, 0));
}

VX_API VXDBRET vxdbRecordRangeXtdOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators,
                                    int32_t flags) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_on(r, count, lower, upper, operators, flags));
}

VX_API VXDBRET vxdbRecordRangeOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_off(r));
}

VX_API int32_t vxdbIsRecordRangeOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->range_flag : 0;
}

VX_API VXDBRET vxdbRecordSetOn(VXHANDLE Handle, int32_t length) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_on(r, length));
}

VX_API VXDBRET vxdbRecordSetOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_off(r));
}

VX_API int32_t vxdbIsRecordSetOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->set_flag : 0;
}

// ---- result sets ----

namespace {

// The size counts the ending zero and must fit the 16-bit buffer sizes, so 32766 characters is the
// longest text. A longer one gives null just as a failed allocation does, and the callers report
// both as VXDBRET_NOMEMORY.
char *dup_text(const char *s, int16_t *size) {
  size_t n = std::strlen(s) + 1;
  if (n > 0x7FFF) return nullptr;
  auto *c = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (c) std::memcpy(c, s, n);
  if (c && size) *size = static_cast<int16_t>(n);
  return c;
}

// The kind is read from the handle itself, so a non-null argument must point to a live handle of
// some kind; one of another kind gives null.
pVXDBRESULTSET set_of(VXHANDLE h) {
  auto *s = static_cast<pVXDBRESULTSET>(h);
  return s && s->handle_id == VXDB_RESULTSET_HANDLE ? s : nullptr;
}

pVXDBRESULTSETCRI cri_of(VXHANDLE h) {
  auto *c = static_cast<pVXDBRESULTSETCRI>(h);
  return c && c->handle_id == VXDB_RESULTSETCRI_HANDLE ? c : nullptr;
}

void free_cri(pVXDBRESULTSETCRI c) {
  _vxdb_free(c->lowValue);
  _vxdb_free(c->highValue);
  c->handle_id = 0;
  _vxdb_free(c);
}

// Takes the criteria down with the set, because the list releases its own storage but not its
// items. Taking the set off its table's list is the caller's part. vxdbAllocateResultSet also
// calls this for a set it could not finish.
void free_set(pVXDBRESULTSET s) {
  for (int32_t i = 0; i < _vxdbListCount(s->criList); i++)
    free_cri(static_cast<pVXDBRESULTSETCRI>(_vxdbListItem(s->criList, i)));
  _vxdbListFree(s->criList);
  _vxdb_free(s->name);
  s->handle_id = 0;
  _vxdb_free(s);
}

// Knows the single operators only. Null for anything else is how term refuses an operator outside
// the list; the pairs are split before they get here.
const char *op_text(int32_t op) {
  switch (op) {
    case VXCRI_NE: return "!= ";
    case VXCRI_LT: return "< ";
    case VXCRI_GT: return "> ";
    case VXCRI_EQ: return "== ";
    case VXCRI_GE: return ">= ";
    case VXCRI_LE: return "<= ";
    default: return nullptr;
  }
}

// One term. The value goes into the text as it is, so it must be safe
// there (a string without a double quote or backslash, anything else one
// literal token).
VXDBRET term(pVXDBFIELD f, const char *value, int32_t op, int32_t mode, std::string &text) {
  // Indexed by the locate mode, so the order must follow the VXLOC values, and the range check
  // below must come before any use of it.
  static const char *const kCompare[] = {"strcmp", "stricmp", "strncmp", "strnicmp"};
  if (mode < VXLOC_NONE || mode > VXLOC_CASEIN_PARTIAL) return VXDBRET_INVARG;
  const char *ot = op_text(op);
  if (!ot || !value || !f->name) return VXDBRET_INVARG;
  const bool is_string = _vxdbIsFilterStringType(f->ftype) != 0;
  if (!_vxdbIsSafeFilterValue(value, is_string)) return VXDBRET_INVARG;
  if (!is_string) {
    text += std::string(f->name) + ot + value;  // "ID>= 2": name, operator and value together
    return VXDBRET_OK;
  }
  // A string is compared by a function whose result is set against 0. Field NAME, value "n",
  // operator >= and mode VXLOC_PARTIAL give: strncmp( NAME, "n", 1 ) >= 0. The count is the
  // value's length, so only that many leading characters take part.
  text += std::string(kCompare[mode]) + "( " + f->name + ", \"" + value + "\"";
  if (mode == VXLOC_PARTIAL || mode == VXLOC_CASEIN_PARTIAL) text += ", " + std::to_string(std::strlen(value));
  text += std::string(" ) ") + ot + "0 ";
  return VXDBRET_OK;
}

// The filter text of the criteria, in list order joined by "&& ".
VXDBRET criteria_text(pVXDBRESULTSET s, int32_t mode, std::string &text) {
  struct Pair {
    int32_t op, low, high;
  };
  // A pair operator is written as two terms on the same field, the low value with the second
  // member and the high value with the third. VXCRI_GE_LE with 3 and 7 on AMOUNT gives: AMOUNT>=
  // 3&& AMOUNT<= 7.
  static const Pair kPairs[] = {{VXCRI_GT_LT, VXCRI_GT, VXCRI_LT}, {VXCRI_GE_LT, VXCRI_GE, VXCRI_LT},
                                {VXCRI_GT_LE, VXCRI_GT, VXCRI_LE}, {VXCRI_GE_LE, VXCRI_GE, VXCRI_LE},
                                {VXCRI_LT_GT, VXCRI_LT, VXCRI_GT}};
  for (int32_t i = 0; i < _vxdbListCount(s->criList); i++) {
    auto *c = static_cast<pVXDBRESULTSETCRI>(_vxdbListItem(s->criList, i));
    if (!text.empty()) text += "&& ";
    const Pair *pair = nullptr;
    for (const Pair &p : kPairs)
      if (p.op == c->op) pair = &p;
    VXDBRET e;
    // A single operator uses the low value alone; a high value given with it is ignored.
    if (!pair) {
      e = term(c->pField, c->lowValue, c->op, mode, text);
    } else if (!c->highValue) {
      e = VXDBRET_INVARG;
    } else if (!(e = term(c->pField, c->lowValue, pair->low, mode, text))) {
      text += "&& ";
      e = term(c->pField, c->highValue, pair->high, mode, text);
    }
    // The text may hold half a filter at this point, so the caller must drop it on an error.
    if (e) return e;
  }
  return VXDBRET_OK;
}

VXDBRET result_set_on_off(pVXDBRESULTSET s, pVXDBRECORD r, int32_t on, int32_t sort, int32_t mode) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  // The criteria name fields of the set's own table, so the text means nothing for a record of
  // another.
  if (t != s->pTable) return VXDBRET_INVARG;
  if (!on) {
    r->is_rset_active = 0;
    r->pActiveRSet = nullptr;
    return vxdbSetFilter(r, nullptr, VXFILTER_NONE);
  }
  // A filter the record got by itself is not overwritten. One made by a result set may be, which
  // lets a set be turned on again after its criteria change, or another set take its place.
  if (vxdbIsFilteredRecord(r) && !r->is_rset_active) return VXDBRET_NOTYET;
  // No criteria would give an empty text, and vxdbFilterRecord takes that as a request to remove
  // the filter.
  if (_vxdbListCount(s->criList) <= 0) return VXDBRET_INVARG;
  if (sort) {
    // The choice is kept in the set until a criterion is added or removed; -1 means it has not
    // been made. The list built here only borrows the field names, so freeing it leaves them
    // alone.
    if (s->bestIdxNbr == -1) {
      pVXDBLIST names = _vxdbListAlloc();
      if (!names) return VXDBRET_NOMEMORY;
      for (int32_t i = 0; i < _vxdbListCount(s->criList); i++) {
        auto *c = static_cast<pVXDBRESULTSETCRI>(_vxdbListItem(s->criList, i));
        (void)_vxdbListAdd(names, c->pField->name);
      }
      auto *ix = static_cast<pVXDBINDEX>(vxdbGetBestIndex(r, names, mode));
      (void)_vxdbListFree(names);
      // Kept as a position in the table's index list. No suitable index, or one that is not in
      // that list, falls back to physical order.
      s->bestIdxNbr = ix ? _vxdbListIndexOf(t->indices, ix) : VXDB_PHYSICAL_INDEX;
      if (s->bestIdxNbr < 0) s->bestIdxNbr = VXDB_PHYSICAL_INDEX;
    }
    VXDBRET e = vxdbSetDefaultIndex(r, s->bestIdxNbr);
    if (e) return e;
  }
  std::string text;
  VXDBRET e = criteria_text(s, mode, text);
  if (e) return e;
  // The result set's text replaces any filter of the record.
  r->orifilterexpr = static_cast<char *>(_vxdb_free(r->orifilterexpr));
  // vxdbFilterRecord answers VXDBRET_NOTYET while a result set is active, so the mark must be down
  // during the call. It goes up again only after the new filter is accepted.
  r->is_rset_active = 0;
  if ((e = vxdbFilterRecord(r, text.c_str()))) return e;
  r->is_rset_active = 1;
  r->pActiveRSet = s;
  return VXDBRET_OK;
}

}  // namespace

void _vxdbFreeTableResultSets(pVXDBTABLE t) {
  if (!t) return;
  for (int32_t i = 0; i < _vxdbListCount(t->resultSetList); i++)
    free_set(static_cast<pVXDBRESULTSET>(_vxdbListItem(t->resultSetList, i)));
  t->resultSetList = _vxdbListFree(t->resultSetList);
}

VX_API VXHANDLE vxdbAllocateResultSet(VXHANDLE table, const char *name) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(table, VXDB_TABLE_HANDLE));
  if (!t) return nullptr;
  if (!name) {
    (void)vxdbSetError(t, VXDBRET_ARGNUL);
    return nullptr;
  }
  // Names are unique within a table, compared with case: "mid" and "MID" can stand side by side.
  if (vxdbGetResultSetByName(t, name)) {
    (void)vxdbSetError(t, VXDBRET_INVARG);
    return nullptr;
  }
  auto *s = static_cast<pVXDBRESULTSET>(_vxdb_alloc(sizeof(VXDBRESULTSET), 1));
  if (s) {
    s->handle_id = VXDB_RESULTSET_HANDLE;
    s->pTable = t;
    s->bestIdxNbr = -1;
    s->name = dup_text(name, nullptr);
    s->criList = _vxdbListAlloc();
  }
  if (!t->resultSetList) t->resultSetList = _vxdbListAlloc();
  // All the parts are checked together, and joining the table's list comes last, so on a failure
  // the set is in no list and can simply be freed.
  if (!s || !s->name || !s->criList || !t->resultSetList || _vxdbListAdd(t->resultSetList, s)) {
    if (s) free_set(s);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  (void)vxdbSetError(t, VXDBRET_OK);
  return s;
}

VX_API VXDBRET vxdbFreeResultSet(VXHANDLE set) {
  pVXDBRESULTSET s = set_of(set);
  if (!s) return VXDBRET_INVHANDLE;
  pVXDBTABLE t = s->pTable;
  // Off the table's list first, so that _vxdbFreeTableResultSets does not meet the set again.
  VXDBRET e = t ? _vxdbListDeleteEx(t->resultSetList, s) : VXDBRET_OK;
  if (t) (void)vxdbSetError(t, e);
  // A record the set is on keeps the filter it made, as its own.
  for (int32_t i = 0; t && i < _vxdbListCount(t->records); i++) {
    auto *r = static_cast<pVXDBRECORD>(_vxdbListItem(t->records, i));
    if (r && r->pActiveRSet == s) r->pActiveRSet = nullptr, r->is_rset_active = 0;
  }
  free_set(s);
  return e;
}

// Finding nothing sets no error, so vxdbAllocateResultSet can use this to see whether a name is
// free.
VX_API VXHANDLE vxdbGetResultSetByName(VXHANDLE table, const char *name) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(table, VXDB_TABLE_HANDLE));
  if (!t || !name) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(t->resultSetList); i++) {
    auto *s = static_cast<pVXDBRESULTSET>(_vxdbListItem(t->resultSetList, i));
    if (s && s->name && std::strcmp(s->name, name) == 0) return s;
  }
  return nullptr;
}

// The operator and the values are not judged here but when the set is turned on, where term and
// criteria_text refuse them. A set that is already on keeps its filter until vxdbResultSetOnOff is
// called again.
VX_API VXHANDLE vxdbAddCriteria(VXHANDLE set, VXHANDLE field, const char *low, const char *high, int32_t op) {
  pVXDBRESULTSET s = set_of(set);
  if (!s) return nullptr;
  auto *f = static_cast<pVXDBFIELD>(field);
  if (!f || f->handle_id != VXDB_FIELD_HANDLE) {
    (void)vxdbSetError(s->pTable, VXDBRET_NOTFIELD);
    return nullptr;
  }
  if (f->pTable != s->pTable) {
    (void)vxdbSetError(s->pTable, VXDBRET_NOSUCHFIELD);
    return nullptr;
  }
  auto *c = static_cast<pVXDBRESULTSETCRI>(_vxdb_alloc(sizeof(VXDBRESULTSETCRI), 1));
  bool ok = c != nullptr;
  if (ok) {
    c->handle_id = VXDB_RESULTSETCRI_HANDLE;
    c->pResulSet = s;
    c->pField = f;
    c->op = op;
    c->lowValueBufSiz = 1;
    c->lowValue = dup_text(low ? low : "", &c->lowValueBufSiz);
    ok = c->lowValue != nullptr;
    // An empty high value is the same as none, and a pair operator without one is refused when the
    // set goes on.
    if (ok && high && *high) ok = (c->highValue = dup_text(high, &c->highValueBufSiz)) != nullptr;
    if (ok) ok = _vxdbListAdd(s->criList, c) == VXDBRET_OK;
  }
  if (!ok) {
    if (c) free_cri(c);
    (void)vxdbSetError(s->pTable, VXDBRET_NOMEMORY);
    return nullptr;
  }
  // Another field may make another index the best, so the next sorted use has to choose again.
  s->bestIdxNbr = -1;
  return c;
}

VX_API VXDBRET vxdbRemoveCriteria(VXHANDLE set, VXHANDLE criterion) {
  pVXDBRESULTSET s = set_of(set);
  if (!s) return VXDBRET_INVHANDLE;
  pVXDBRESULTSETCRI c = cri_of(criterion);
  // A criterion of another set, or a null one, is not found in this list; nothing is freed and the
  // call still succeeds.
  int32_t at = c ? _vxdbListIndexOf(s->criList, c) : -1;
  if (at >= 0) {
    _vxdbListDelete(s->criList, at);
    free_cri(c);
  }
  s->bestIdxNbr = -1;
  return VXDBRET_OK;
}

// A value replaced where it differs: in place when it fits the buffer as
// made, else in a new copy. A null value leaves the kept one (our choice).
static VXDBRET update_value(char **kept, int16_t *size, const char *value, bool high) {
  if (!value) return VXDBRET_OK;
  if (high && !*value) {  // an empty high value is none
    *kept = static_cast<char *>(_vxdb_free(*kept));
    *size = 0;
    return VXDBRET_OK;
  }
  if (*kept && std::strcmp(*kept, value) == 0) return VXDBRET_OK;
  size_t n = std::strlen(value);
  // The size includes the ending zero, so a buffer made for "n1" has size 3 and takes "n9" in
  // place, while "n10" needs a new copy. The recorded size is not raised for that copy, so it may
  // understate the room but does not overstate it.
  if (*kept && static_cast<int64_t>(n) < *size) {
    std::memcpy(*kept, value, n + 1);
    return VXDBRET_OK;
  }
  char *c = dup_text(value, nullptr);
  if (!c) return VXDBRET_NOMEMORY;
  _vxdb_free(*kept);
  *kept = c;
  return VXDBRET_OK;
}

// The low value is stored first and stays changed if the high one then fails. The chosen index is
// kept, since it depends on the fields and not on their values. The filter text is rebuilt only
// when the set is next turned on.
VX_API VXDBRET vxdbUpdateCriteria(VXHANDLE criterion, const char *low, const char *high) {
  pVXDBRESULTSETCRI c = cri_of(criterion);
  if (!c) return VXDBRET_INVHANDLE;
  VXDBRET e = update_value(&c->lowValue, &c->lowValueBufSiz, low, false);
  if (!e) e = update_value(&c->highValue, &c->highValueBufSiz, high, true);
  return e;
}

VX_API VXDBRET vxdbResultSetOnOff(VXHANDLE set, VXHANDLE record, int32_t on, int32_t sort, int32_t mode) {
  pVXDBRESULTSET s = set_of(set);
  if (!s) return VXDBRET_INVHANDLE;
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, result_set_on_off(s, r, on, sort, mode));
}

VX_API VXHANDLE vxdbGetActiveResultSet(VXHANDLE record) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  return r && r->is_rset_active ? r->pActiveRSet : nullptr;
}

// ---- full-text searches ----

static VXDBRET fts_off(pVXDBRECORD r) {
  // Ending a search that is not on succeeds, which lets fts_on call this without asking first.
  // Once past this check the flag is cleared whatever the engine answers, and its code is
  // returned.
  if (!r->FTSearch_flag) return VXDBRET_OK;
  VXDBRET e = _vxdbRecordContext(r);
  if (!e) e = static_cast<int16_t>(FreeFTSearch(r->pTable->datno));
  r->FTSearch_flag = 0;
  return e;
}

static VXDBRET fts_on(pVXDBRECORD r, const char *query, int32_t mode) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (_vxdbListCount(t->FTIs) <= 0) return VXDBRET_NOTFTI;
  if (!t->has_rowid) return VXDBRET_NOROWID;
  if (!query) return VXDBRET_ARGNUL;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  (void)vxdbGetRecordBuffer(r);  // packed
  // An earlier search ends only after the checks above, so a null query or a table without row ids
  // leaves it running, while a query the engine refuses leaves no search on.
  if ((e = fts_off(r))) return e;
  ftserrinf err{};
  e = static_cast<int16_t>(AllocFTSearch(t->datno, r->FTIno, query, mode, &err));
  // Copied before the result is looked at, because the details matter most on failure: "quick
  // +dog" gives type 1 and position 6, the plus sign counted from 0. A call refused earlier keeps
  // the details of the previous one.
  r->fts_error[0] = err.errtype;
  r->fts_error[1] = err.position;
  if (e == 12) {
    vxgvars *g = vxThrdGet();
    int32_t sys = g ? g->ssysiocod : 0;
    // For these system codes the caller gets the code itself in place of the general 12.
    if (sys == -8 || sys == -9 || sys == -1112) return sys;
  }
  if (e) return e;
  r->FTSearch_flag = 1;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFTSearchOn(VXHANDLE record, const char *query, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, fts_on(r, query, mode));
}

VX_API VXDBRET vxdbFTSearchOff(VXHANDLE record) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, fts_off(r));
}

VX_API int32_t vxdbIsFTSearchOn(VXHANDLE record) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  return r ? r->FTSearch_flag : 0;
}

VX_API VXDBRET vxdbSetDefaultFTI(VXHANDLE record, int32_t number) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->pTable || number < 0 || number > _vxdbListCount(r->pTable->FTIs)) return fail(r, VXDBRET_INDEXRANGE);
  // Only stored here; the next vxdbFTSearchOn uses it, and a search already on goes on with the
  // index it was started with.
  r->FTIno = number;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetFTSErrorDetails(VXHANDLE record, int32_t *errtype, int32_t *position) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  if (!errtype || !position) return fail(r, VXDBRET_ARGNUL);
  *errtype = r->fts_error[0];
  *position = r->fts_error[1];
  return VXDBRET_OK;
}

// ---- field masks: field numbers kept as 64-bit blocks in the order added ----

VX_API VXDBRET vxdbAddToFieldMask(VXHANDLE record, int32_t field) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  // The mask cannot change while a batch is active, neither here nor in vxdbRemoveFieldMask.
  if (r->batchnum) return fail(r, VXDBRET_BATCHISACTIVE);
  VXDBRET e = _vxdbInitRecord(r);
  if (e) return fail(r, e);
  if (field < 0 || field >= r->fields_count || !_vxdbGetData(r, field)) return fail(r, VXDBRET_NOTFIELD);
  for (int32_t i = 0; i < _vxdbListCount(r->fieldmask); i++) {
    auto *m = static_cast<const int64_t *>(_vxdbListItem(r->fieldmask, i));
    if (m && *m == field) return fail(r, VXDBRET_FIELDEXIST);
  }
  // The list is made with the first field. If the steps after it fail it may stay empty, which
  // vxdbIsFieldMaskOn reports as no mask.
  if (!r->fieldmask && !(r->fieldmask = _vxdbListAlloc())) return fail(r, VXDBRET_NOMEMORY);
  auto *m = static_cast<int64_t *>(_vxdb_alloc(8, 1));
  if (!m) return fail(r, VXDBRET_NOMEMORY);
  *m = field;
  if ((e = _vxdbListAdd(r->fieldmask, m))) {
    _vxdb_free(m);
    return fail(r, e);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbRemoveFieldMask(VXHANDLE record) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  if (!r) return VXDBRET_NOTRECORD;
  if (r->batchnum) return fail(r, VXDBRET_BATCHISACTIVE);
  // Each number is a block of its own that the list does not free, so the blocks go first and the
  // list after them.
  for (int32_t i = 0; i < _vxdbListCount(r->fieldmask); i++) _vxdb_free(_vxdbListItem(r->fieldmask, i));
  r->fieldmask = _vxdbListFree(r->fieldmask);
  return VXDBRET_OK;
}

VX_API int32_t vxdbIsFieldMaskOn(VXHANDLE record) {
  pVXDBRECORD r = _vxdbRecordOf(record);
  return r && r->fieldmask && _vxdbListCount(r->fieldmask) > 0 ? 1 : 0;
}
