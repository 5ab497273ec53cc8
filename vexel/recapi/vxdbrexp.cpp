// Record expressions: expressions over a table's record compiled in the
// engine's language and kept in the table's expression list, with the
// field type of their result.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"
#include "vexel/vxgvars.h"
#include "vexel/vxschema.h"

namespace {

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET fail(pVXDBTABLE t, VXDBRET r) {
  (void)vxdbSetError(t, r);
  return r;
}

// As for conditional expressions: the parser's codes 1 to 12 have codes
// of their own, a record-API code passes, anything else is an execution
// error; a failed parse is never success.
VXDBRET parse_error(int32_t e) {
  if (e >= 1 && e <= 12) return VXDBRET_CNDXFALSE + e;
  if (e >= 4001 && e <= 4172) return e;
  return e ? VXDBRET_CNDXEXEC : VXDBRET_CNDXSYNTAX;
}

// The schema map of a table without one, from its field entries: one
// 6-byte block per entry, the table's alignment.
ConvMap *map_from_doda(const pVXDBTABLE t) {
  int32_t n = t->dodacount;
  size_t size = sizeof(ConvMap) + sizeof(ConvBlk2) * static_cast<size_t>(n);
  auto *m = static_cast<ConvMap *>(_vxdb_alloc(static_cast<int32_t>(size), 1));
  if (!m) return nullptr;
  m->flavor = 0;
  m->align = static_cast<uint8_t>(t->field_alignment);
  m->flddelm = static_cast<uint8_t>(t->dlmchar);
  m->padding = static_cast<uint8_t>(t->padchar);
  m->maplen = static_cast<VRLEN>(size);
  m->nbrflds = n;
  m->nbrblks = n;
  auto *b = reinterpret_cast<ConvBlk2 *>(m + 1);
  for (int32_t i = 0; i < n; i++) b[i] = ConvBlk2{t->dodaptr[i].flen, t->dodaptr[i].ftype, 0, 0};
  return m;
}

// The names in the engine's form (a length byte of name length + 2, the
// name, a zero), from the field entries.
unsigned char *names_from_doda(const pVXDBTABLE t) {
  size_t size = 1;
  for (int32_t i = 0; i < t->dodacount; i++) {
    size_t len = t->dodaptr[i].fsymb ? std::strlen(t->dodaptr[i].fsymb) : 0;
    if (len > 253) return nullptr;
    size += len + 2;
  }
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(size), 1));
  if (!b) return nullptr;
  size_t at = 0;
  for (int32_t i = 0; i < t->dodacount; i++) {
    const char *name = t->dodaptr[i].fsymb ? t->dodaptr[i].fsymb : "";
    size_t len = std::strlen(name);
    b[at] = static_cast<unsigned char>(len + 2);
    std::memcpy(b + at + 1, name, len + 1);
    at += len + 2;
  }
  return b;
}

// The field names the parse resolves against: the table's, else the
// engine's for an open table (a user table's callback may supply its own),
// else made from the field entries.
VXDBRET names_of(pVXDBTABLE t) {
  if (t->cndx_names) return VXDBRET_OK;
  if (t->is_active && t->datno >= 0) {
    t->cndx_names = vxgetnames(static_cast<FILNO>(t->datno));
    vxgvars *g = vxThrdGet();
    VXDBRET e = t->cndx_names ? VXDBRET_OK : g && g->suerr_cod ? g->suerr_cod : VXDBRET_CNDXNOSCHEMA;
    if (t->table_type == VXDB_TABLE_USER && t->callback[VXDB_ON_TABLE_GET_SCHEMANAMES]) {
      t->doda_ret = e;
      bool raw = (t->open_mode & VXOPEN_RAW) == VXOPEN_RAW;
      if (!raw) e = t->callback[VXDB_ON_TABLE_GET_SCHEMANAMES](t);
    }
    return e;
  }
  t->cndx_names = names_from_doda(t);
  return t->cndx_names ? VXDBRET_OK : VXDBRET_NOMEMORY;
}

int32_t field_type_of(int32_t expr_type) {
  switch (expr_type) {
  case PT_INTEGER: return VX_INT4;
  case PT_DATE: return VX_DATE;
  case PT_TIME: return VX_TIME;
  case PT_TIMEMS: return VX_TIME_MS;
  case PT_STAMP: return VX_TIMES;
  case PT_NUMBER: return VX_NUMBER;
  case PT_TEXT: return VX_STRING;
  default: return -1;
  }
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbParseRecordExpr(VXHANDLE table, const char *expr, int32_t *exprType, int32_t *exprIdx) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  if (!expr) return fail(t, VXDBRET_NULARG);
  if (!*expr) return fail(t, VXDBRET_INVARG);
  size_t len = std::strlen(expr);
  if (len >= 0x7FFFFFFF) return fail(t, VXDBRET_TOOBIG);
  if (!t->dodaptr && !_vxdbAllocDoda(t, 0)) return fail(t, VXDBRET_NOMEMORY);
  if (!t->schemaptr) {
    if (!(t->schemaptr = map_from_doda(t))) return fail(t, VXDBRET_NOMEMORY);
    t->schema_size = t->schemaptr->maplen;
  }
  VXDBRET r = names_of(t);
  if (r != VXDBRET_OK) return fail(t, r);
  if (!t->expr_list && !(t->expr_list = _vxdbListAlloc())) return fail(t, VXDBRET_NOMEMORY);
  vxgvars *g = vxThrdGet();
  if (g) g->scndxerr = 0, g->sisexpreval = 1;
  int32_t kind = 0;
  pTREE tree = cndxparse(t->schemaptr, static_cast<const unsigned char *>(t->cndx_names), expr,
                         static_cast<int32_t>(len) + 1, &kind);
  int32_t err = g ? g->scndxerr : 0;
  if (g) g->sisexpreval = 0;
  if (!tree) return fail(t, parse_error(err));
  if (_vxdbListAdd(t->expr_list, tree) != VXDBRET_OK) {
    cndxfree(tree);
    return fail(t, VXDBRET_NOMEMORY);
  }
  if (exprIdx) *exprIdx = _vxdbListCount(t->expr_list) - 1;
  // The parse puts the record's description on top; the result is the
  // expression below it.
  pTREE top = ptGetNodeType(tree) == PT_RECINFO && ptGetRight(tree) ? ptGetRight(tree) : tree;
  int32_t type = field_type_of(ptGetExprType(top));
  if (type < 0) return fail(t, VXDBRET_INVTYPE);  // the tree keeps its place
  if (exprType) *exprType = type;
  return fail(t, VXDBRET_OK);
}

}  // extern "C"
