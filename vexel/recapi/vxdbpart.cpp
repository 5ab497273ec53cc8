// Partitioned tables: the settings a create hands to the engine (index,
// number bits, maximum members, base, rule, dynamic members), what the
// open reads back (partition index, call parameter, maximum members, the
// rule resource), and the engine's partition administration.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxres.h"

namespace {

// The partition rule resource: type 0, number 10, its text 16 bytes in.
constexpr uint32_t kRuleType = 0, kRuleNumber = 10;
constexpr uint32_t kRuleText = 16;
constexpr int32_t kHeaderReply = 12;
// A rule is an expression: nothing near this size is believed.
constexpr uint32_t kMaxRuleResource = 1u << 20;
// The administration calls' address kinds.
constexpr int32_t kByName = 1, kByKey = 2, kByNumber = 4;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET engine_error() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  return g && g->suerr_cod ? g->suerr_cod : -1;
}

bool open_table(const pVXDBTABLE t) { return t->is_active && t->datno >= 0; }

void drop_rule(pVXDBTABLE t) {
  if (t->prtrule != VXDB_PRTRULE_NONE) _vxdb_free(t->prtrule);
  t->prtrule = nullptr;
}

int32_t position_of(const pVXDBTABLE t, const pVXDBINDEX ix) {
  for (int32_t i = 0; ix && i < _vxdbListCount(t->indices); i++)
    if (_vxdbListItem(t->indices, i) == ix) return i;
  return -1;
}

VXDBRET admin(VXHANDLE Handle, const char *desc, int32_t partno, int32_t partmode, int32_t how,
              int32_t *partstatus) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!open_table(t)) return vxdbSetError(t, VXDBRET_NOTACTIVE), VXDBRET_NOTACTIVE;
  VXDBRET r = PTADMIN(static_cast<FILNO>(t->datno), desc, partno, static_cast<COUNT>(partmode + how));
  if ((partmode & VXPART_STATUS) && partstatus) {
    vxgvars *g = GETVEXEL(WCHVEXEL());
    *partstatus = g ? g->ssysiocod : -1;
  }
  (void)vxdbSetError(t, r);
  return r;
}

int32_t partition_end(VXHANDLE Handle, int32_t mode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return -1;
  if (!open_table(t)) return vxdbSetError(t, VXDBRET_NOTACTIVE), -1;
  int32_t v = -1;
  VXDBRET r = _vxdbGETFIL(t->datno, mode, &v);
  (void)vxdbSetError(t, r);
  return r == VXDBRET_OK ? v : -1;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbSetTablePartitionIndexNbr(VXHANDLE Handle, int32_t idxno) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (idxno == -1) {
    t->prtidx = nullptr;
    t->create_mode = static_cast<VXCREATE_MODE>(t->create_mode & ~VXCREATE_PARTAUTO);
    return VXDBRET_OK;
  }
  pVXDBINDEX ix = _vxdbGetIndex(t, idxno, 0);
  if (!ix) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOSUCHINDEX;
  if (t->prtidx) t->prt_changed = 1;
  t->prtidx = ix;
  t->create_mode = static_cast<VXCREATE_MODE>(t->create_mode | VXCREATE_PARTAUTO);
  t->prtmaxmbr = 0;
  t->callparm = 0;
  t->prtbase = 0;
  if (!t->prtrule) t->prtrule = VXDB_PRTRULE_NONE;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetTablePartitionIndexNbr(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  return t ? position_of(t, t->prtidx) : -1;
}

VX_API VXDBRET vxdbSetTablePartitionNumberBits(VXHANDLE Handle, int32_t bitno) {
  pVXDBTABLE t = table_of(Handle);
  if (!t || t->callparm == -1) return VXDBRET_NOTTABLE;
  t->callparm = static_cast<uint16_t>(bitno);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTablePartitionMaximumActive(VXHANDLE Handle, int32_t max) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  t->prtmaxmbr = static_cast<uint16_t>(max);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTablePartitionBase(VXHANDLE Handle, int32_t base) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  t->prtbase = base;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTablePartitionRule(VXHANDLE Handle, const char *expr) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!expr) {
    drop_rule(t);
    t->prtrule = VXDB_PRTRULE_NONE;
    return VXDBRET_OK;
  }
  char *copy = _vxdb_strdup(expr);
  if (!copy) return VXDBRET_NOMEMORY;
  if (t->prtrule && t->prtrule != VXDB_PRTRULE_NONE) t->prt_changed = 1;
  drop_rule(t);
  t->prtrule = copy;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTablePartitionDynMbrs(VXHANDLE Handle, char *partdesc) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_INVHANDLE;
  t->partdesc = partdesc;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbPartAdminByName(VXHANDLE Handle, const char *partname, int32_t partmode, int32_t *partstatus) {
  return admin(Handle, partname, 0, partmode, kByName, partstatus);
}

VX_API VXDBRET vxdbPartAdminByKey(VXHANDLE Handle, void *keyval, int32_t partmode, int32_t *partstatus) {
  return admin(Handle, static_cast<const char *>(keyval), 0, partmode, kByKey, partstatus);
}

VX_API VXDBRET vxdbPartAdminByNumber(VXHANDLE Handle, int32_t partno, int32_t partmode, int32_t *partstatus) {
  return admin(Handle, nullptr, partno, partmode, kByNumber, partstatus);
}

VX_API int32_t vxdbGetFirstPartition(VXHANDLE Handle) { return partition_end(Handle, 38); }
VX_API int32_t vxdbGetLastPartition(VXHANDLE Handle) { return partition_end(Handle, 39); }

// The rule resource of the open table: header first, then exactly the
// length it announces; the text must end inside it.
VXDBRET _allocAndGetPARTRES(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  drop_rule(t);
  t->prtrule = VXDB_PRTRULE_NONE;
  t->prt_changed = 0;
  unsigned char key[16] = {0};
  std::memcpy(key, &kRuleType, 4);
  std::memcpy(key + 4, &kRuleNumber, 4);
  unsigned char head[kHeaderReply] = {0};
  if (GETRES(static_cast<FILNO>(t->datno), key, head, kHeaderReply,
             static_cast<COUNT>(VX_RES_BYNUM | VX_RES_HEADER)) == 0) {
    VXDBRET r = engine_error();
    return r == 408 || r == 401 || r == 438 ? VXDBRET_OK : r;
  }
  uint32_t total;
  std::memcpy(&total, head + 8, 4);
  if (total <= kRuleText || total > kMaxRuleResource) return VXDBRET_INTERNAL;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total), 1));
  if (!b) return VXDBRET_NOMEMORY;
  if (GETRES(static_cast<FILNO>(t->datno), key, b, static_cast<VRLEN>(total), VX_RES_BYNUM) == 0) {
    _vxdb_free(b);
    VXDBRET r = engine_error();
    return r == 408 || r == 401 || r == 438 ? VXDBRET_OK : r;
  }
  const char *text = reinterpret_cast<const char *>(b + kRuleText);
  size_t room = total - kRuleText;
  size_t len = strnlen(text, room);
  VXDBRET r = VXDBRET_OK;
  if (len == room) {
    r = VXDBRET_INTERNAL;
  } else if (std::strcmp(text, "none") != 0) {
    char *rule = _vxdb_strdup(text);
    if (!rule) r = VXDBRET_NOMEMORY;
    else t->prtrule = rule;
  }
  _vxdb_free(b);
  return r;
}

int32_t _vxdbPartMaxParts(int32_t datno) {
  int32_t v = 0;
  return _vxdbGETFIL(datno, 44, &v) == VXDBRET_OK ? v : 0;
}

int32_t _vxdbPartCallParm(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return -1;
  if (!t->datxcre) {
    t->datxcre = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), 1));
    if (!t->datxcre) return -1;
    if (_vxdbGETXCREBLK(t->datno, t->datxcre) != VXDBRET_OK) {
      t->datxcre = static_cast<XCREblk *>(_vxdb_free(t->datxcre));
      return -1;
    }
  }
  return static_cast<int32_t>(t->datxcre->callparm);
}

// The open table's partition index: the engine's key number, less one
// for each hidden index ahead of the table's own. The index's numbers
// only; the rule resource is left where it is.
int32_t _vxdbSetprtidxNumbers(pVXDBTABLE t) {
  t->prtidx = nullptr;
  int32_t key = _vxdbPartKeyNo(t->datno);
  if (key < 0) return 0;
  int32_t at = key - (t->has_recbyt ? 1 : 0) - (t->has_rowid ? 1 : 0);
  if (at < 0 || at >= _vxdbListCount(t->indices)) return 0;
  t->prtidx = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, at));
  t->create_mode = static_cast<VXCREATE_MODE>(t->create_mode | VXCREATE_PARTAUTO);
  t->callparm = _vxdbPartCallParm(t);
  t->prtmaxmbr = static_cast<uint16_t>(_vxdbPartMaxParts(t->datno));
  t->prtbase = 0;
  return 1;
}

VXDBRET _vxdbSetprtidxInfo(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!_vxdbSetprtidxNumbers(t)) return VXDBRET_OK;
  return _allocAndGetPARTRES(t);
}

// What a partitioned create hands the engine once the files are made:
// the maximum members, the base and the rule (an empty text for none: a
// rule call always carries a text).
VXDBRET _vxdbPutPartitionSettings(pVXDBTABLE t, int32_t datno) {
  VXDBRET r = VXDBRET_OK;
  if (t->prtmaxmbr) r = PUTHDR(static_cast<FILNO>(datno), static_cast<LONG>(t->prtmaxmbr), 25);
  if (r == VXDBRET_OK && t->prtbase) r = PTADMIN(static_cast<FILNO>(datno), nullptr, t->prtbase, VXPART_BASE_RAW);
  if (r == VXDBRET_OK) {
    const char *rule = t->prtrule && t->prtrule != VXDB_PRTRULE_NONE ? t->prtrule : "";
    r = PTADMIN(static_cast<FILNO>(datno), rule, 0, 8192);
  }
  return r;
}

// A partition descriptor the table carries is applied to the set just
// opened, once.
VXDBRET _vxdbApplyPartitionDescriptor(VXHANDLE Handle, int32_t datno) {
  uint16_t kind = 0;
  if (Handle) std::memcpy(&kind, Handle, sizeof kind);
  if (kind != VXDB_TABLE_HANDLE) return VXDBRET_OK;  // an open for another kind of handle
  auto *t = static_cast<pVXDBTABLE>(Handle);
  if (!t->partdesc) return VXDBRET_OK;
  const char *desc = t->partdesc;
  t->partdesc = nullptr;
  return PTADMIN(static_cast<FILNO>(datno), desc, 0, 33);
}

// A file-set definition stored in the table's open files, with a zeroed
// creation block per file (the first marked as an update).
VXDBRET _vxdbPUTIFILX(VXHANDLE Handle, void *ifilptr) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!ifilptr) return VXDBRET_NULARG;
  IFIL copy = *static_cast<IFIL *>(ifilptr);
  int32_t nfiles = 1 + (copy.dnumidx > 0 ? copy.dnumidx : 0);
  auto *blocks = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), nfiles));
  if (!blocks) return VXDBRET_NOMEMORY;
  blocks[0].splval = 1;
  copy.dfilno = -1;
  copy.tfilno = static_cast<FILNO>(t->datno);
  const char *dext = t->fext && std::strspn(t->fext, " ") != std::strlen(t->fext) ? t->fext : nullptr;
  VXDBRET r = PUTIFILX8(&copy, dext, t->iext, t->password, blocks);
  _vxdb_free(blocks);
  return r;
}

}  // extern "C"
