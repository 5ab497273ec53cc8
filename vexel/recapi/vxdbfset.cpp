// The file-set calls beside create and open: a definition copied with the
// session's path prefix on every file name, and the engine's rebuild,
// compaction, rename and index additions handed that copy; single data
// files made and opened under the prefixed name.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxfile.h"
#include "vexel/vxidxset.h"
#include "vexel/vxschema.h"
#include "vexel/vxsec.h"
#include "vexel/vxtran.h"

namespace {

// A null result means the handle does not lead to a table; the callers turn that into
// VXDBRET_NOTTABLE.
pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

// A prefixed copy of name (a new text), or null.
char *prefixed(VXHANDLE h, const char *name, VXDBRET *err) {
  char out[VXDB_MAXPATH + 1];
  *err = _vxdbFixPathPrefix(h, name, out);
  if (*err != VXDBRET_OK) return nullptr;
  // The buffer lives on the stack, so the name is copied to the heap. The copy belongs to the
  // caller, and _vxdbFixIfilFree releases it along with the definition it was put in.
  char *c = _vxdb_strdup(out);
  if (!c) *err = VXDBRET_NOMEMORY;
  return c;
}

const char *text(const char *s) { return s ? s : ""; }

// One creation block per file of the set, for index additions: 16 (80 for
// a huge-file table), the no-flush bit where nothing is logged, and the
// index files' extension sizes.
XCREblk *index_blocks(pVXDBTABLE t, const IFIL *f) {
  // The first block is for the data file and the rest for the indexes: dnumidx 2 gives 3 blocks,
  // and a zero or negative count gives 1.
  int32_t n = 1 + (f->dnumidx > 0 ? f->dnumidx : 0);
  auto *b = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), n));
  if (!b) return nullptr;
  for (int32_t i = 0; i < n; i++) {
    b[i].x8mode = (t->create_mode & VXCREATE_HUGEFILE) ? 80 : 16;
    // Both flags matter here: a table with no-flush and transaction logging together keeps splval
    // as allocated. The |= counts on _vxdb_alloc handing out cleared memory.
    if ((t->create_mode & VXCREATE_NOFLUSH) && !(t->create_mode & VXCREATE_TRNLOG)) b[i].splval |= 8192;
    b[i].lxtsiz = _vxdbXCRExtdsiz(t->ixtdsiz);
    b[i].fxtsiz = t->fixtdsiz;
  }
  return b;
}

}  // namespace

extern "C" {

// Makes a deep copy of the names, index array and segments; whatever else the structures hold is
// copied as plain values. On success the caller owns *out and releases it with _vxdbFixIfilFree;
// once the arguments have passed, a failure leaves *out null.
VXDBRET _vxdbFixIfilPath(VXHANDLE Handle, const IFIL *in, IFIL **out) {
  if (!_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE)) return VXDBRET_NOTSESSION;
  if (!in || !out) return VXDBRET_NULARG;
  *out = nullptr;
  auto *f = static_cast<IFIL *>(_vxdb_alloc(static_cast<int32_t>(sizeof(IFIL)), 1));
  if (!f) return VXDBRET_NOMEMORY;
  *f = *in;
  // After the structure copy these two pointers still refer to the caller's memory. They are
  // cleared before the first failure exit, because _vxdbFixIfilFree would otherwise release memory
  // that belongs to the caller.
  f->pfilnam = nullptr;
  f->ix = nullptr;
  VXDBRET r = VXDBRET_OK;
  if (in->pfilnam && !(f->pfilnam = prefixed(Handle, in->pfilnam, &r))) {
    _vxdbFixIfilFree(f);
    return r;
  }
  // With a count but no index array nothing is copied and ix stays null, although dnumidx keeps
  // its value; _vxdbFixIfilFree therefore tests ix before it looks at the count.
  int32_t n = in->dnumidx > 0 && in->ix ? in->dnumidx : 0;
  if (n > 0) {
    f->ix = static_cast<IIDX *>(_vxdb_alloc(static_cast<int32_t>(sizeof(IIDX)), n));
    if (!f->ix) {
      _vxdbFixIfilFree(f);
      return VXDBRET_NOMEMORY;
    }
  }
  for (int32_t i = 0; i < n; i++) {
    const IIDX &s = in->ix[i];
    IIDX &d = f->ix[i];
    d = s;
    // Same step as for the definition itself: the caller's pointers are dropped from the entry
    // before anything can fail.
    d.seg = nullptr;
    d.aidxnam = nullptr;
    if (s.inumseg > 0 && s.seg) {
      d.seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), s.inumseg));
      if (!d.seg) r = VXDBRET_NOMEMORY;
      else std::memcpy(d.seg, s.seg, sizeof(ISEG) * static_cast<size_t>(s.inumseg));
    }
    // Names of the engine's own kinds ("?", "+") are taken as they are.
    if (r == VXDBRET_OK && s.aidxnam) {
      d.aidxnam = (s.aidxnam[0] == '?' || s.aidxnam[0] == '+') ? _vxdb_strdup(s.aidxnam)
                                                                : prefixed(Handle, s.aidxnam, &r);
      // prefixed reports its own error through r, but _vxdb_strdup just returns null, so that case
      // gets its code here.
      if (!d.aidxnam && r == VXDBRET_OK) r = VXDBRET_NOMEMORY;
    }
    if (r != VXDBRET_OK) {
      // The count is cut to the entries reached so far, since later ones hold no copied values
      // yet. A failure at i = 1 of 3 sets dnumidx to 2, and entries 0 and 1 are released.
      f->dnumidx = static_cast<COUNT>(i + 1);
      _vxdbFixIfilFree(f);
      return r;
    }
  }
  *out = f;
  return VXDBRET_OK;
}

// Also takes half-built definitions: a null definition, a null index array and null texts inside
// the entries are accepted, which the failure exits of _vxdbFixIfilPath depend on.
void _vxdbFixIfilFree(IFIL *f) {
  if (!f) return;
  for (int32_t i = 0; f->ix && i < f->dnumidx; i++) {
    _vxdb_free(f->ix[i].seg);
    _vxdb_free(f->ix[i].aidxnam);
  }
  _vxdb_free(f->ix);
  _vxdb_free(f->pfilnam);
  _vxdb_free(f);
}

VXDBRET _vxdbCREIFILXX(IFIL *ifilptr, DATOBJ *dodaptr, int32_t nfields, const char *fileword, int32_t permmask,
                       const char *groupid, const char *dext, const char *iext) {
  if (!ifilptr) return 139;
  VXDBRET r = CREIFILX(ifilptr, dext, iext, permmask, groupid, fileword);
  if (r != VXDBRET_OK) return r;
  // The definition's tfilno, set when the files are created, names the data file that receives the
  // field descriptions. The files are closed even if this step fails, and its error takes
  // precedence over one from the close.
  r = PUTDODA(ifilptr->tfilno, dodaptr, nfields);
  VXDBRET c = CLIFIL(ifilptr);
  return r != VXDBRET_OK ? r : c;
}

VXDBRET _vxdbCREDAT(VXHANDLE Handle, int32_t datno, const char *filnam, int32_t datlen, int32_t xtdsiz,
                    int32_t filmod, int32_t permmask, const char *groupid, const char *fileword) {
  if (!filnam) return 139;
  char name[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(Handle, filnam, name);
  if (r != VXDBRET_OK) return r;
  auto *x = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), 1));
  if (!x) return 83;
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE));
  // Both low bits of the session's tranmode and both bits of 48 in filmod must be set to get 16. A
  // filmod of 16 alone gives 16 & 48 = 16, not 48, so the mode stays 0.
  x->x8mode = s && (s->tranmode & 3) == 3 && (filmod & 48) == 48 ? 16 : 0;
  r = CREDATX8(static_cast<FILNO>(datno), name, static_cast<UCOUNT>(datlen), static_cast<UCOUNT>(xtdsiz),
               static_cast<COUNT>(filmod), permmask, text(groupid), text(fileword), x);
  _vxdb_free(x);
  return r;
}

VXDBRET _vxdbOPNFILX(VXHANDLE hTable, const char *filnam, int32_t filmod, int32_t *filno, int32_t datcount) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  if (!filnam || !filno) return VXDBRET_NULARG;
  char name[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(t, filnam, name);
  if (r != VXDBRET_OK) return r;
  int32_t first = -1;
  // Asks for a run of datcount free file numbers, at least one, and opens the file under the
  // first. The caller's *filno is written after a successful open and left alone otherwise.
  if ((r = _vxdbAVLFILNBR(datcount > 0 ? datcount : 1, &first)) != VXDBRET_OK) return r;
  r = OPNFILX(static_cast<FILNO>(first), name, static_cast<COUNT>(filmod), text(t->password));
  if (r == VXDBRET_OK) *filno = first;
  return r;
}

VXDBRET _vxdbOPNIFILX(IFIL *ifil, const char *fileword, const char *dext, const char *iext, int32_t *pdatno) {
  if (!pdatno) return 33;
  *pdatno = 0;
  if (!ifil) return 139;
  VXDBRET r = OPNIFILX(ifil, text(dext), text(iext), text(fileword));
  // Error 12 is general, so three particular system codes replace it: with ssysiocod -8 the caller
  // gets -8 instead of 12. Other system codes, or no engine state, leave the 12 in place.
  if (r == 12) {
    vxgvars *g = GETVEXEL(WCHVEXEL());
    int32_t sys = g ? g->ssysiocod : 0;
    if (sys == -8 || sys == -9 || sys == -1112) r = sys;
  }
  if (r == VXDBRET_OK) *pdatno = ifil->tfilno;
  return r;
}

}  // extern "C"

// The engine call on the prefixed copy; the copy goes in every case.
template <typename Call>
static VXDBRET on_prefixed_copy(VXHANDLE Handle, IFIL *ifilptr, Call call) {
  // The template sits between the two extern "C" blocks because a template cannot have C linkage.
  // Whatever the engine writes into the copy is lost when it is released, unless the callback
  // saves it first.
  IFIL *copy = nullptr;
  VXDBRET r = _vxdbFixIfilPath(Handle, ifilptr, &copy);
  if (r != VXDBRET_OK) return r;
  r = call(copy);
  _vxdbFixIfilFree(copy);
  return r;
}

extern "C" {

VXDBRET _vxdbRENIFILX(pVXDBTABLE t, IFIL *ifilptr) {
  if (!t) return VXDBRET_NOTTABLE;
  return on_prefixed_copy(t, ifilptr, [&](IFIL *c) -> VXDBRET { return RENIFILX(c, text(t->fext), text(t->iext)); });
}

VXDBRET _vxdbRBLIFILX(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                      const char *groupid, const char *fileword) {
  return on_prefixed_copy(Handle, ifilptr, [&](IFIL *c) -> VXDBRET {
    return RBLIFILX(c, text(datext), text(idxext), permmask, text(groupid), text(fileword));
  });
}

// The creation blocks are handed to the engine as they come; they are neither copied nor released
// here, so they remain the caller's.
VXDBRET _vxdbRBLIFILX8(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                       const char *groupid, const char *fileword, XCREblk *xcreblk) {
  return on_prefixed_copy(Handle, ifilptr, [&](IFIL *c) -> VXDBRET {
    return RBLIFILX8(c, text(datext), text(idxext), permmask, text(groupid), text(fileword), xcreblk);
  });
}

VXDBRET _vxdbCMPIFILX(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                      const char *groupid, const char *fileword) {
  return on_prefixed_copy(Handle, ifilptr, [&](IFIL *c) -> VXDBRET {
    return CMPIFILX(c, text(datext), text(idxext), permmask, text(groupid), text(fileword));
  });
}

VXDBRET _vxdbCMPIFILX8(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                       const char *groupid, const char *fileword, XCREblk *xcreblk) {
  return on_prefixed_copy(Handle, ifilptr, [&](IFIL *c) -> VXDBRET {
    return CMPIFILX8(c, text(datext), text(idxext), permmask, text(groupid), text(fileword), xcreblk);
  });
}

// Indexes added to the open data file, for good or for the session; the
// file number the engine gave the first of them goes back to the caller.
static VXDBRET add_indexes(pVXDBTABLE t, IFIL *ifilptr, bool temporary) {
  if (!t) return VXDBRET_NOTTABLE;
  // Tested before index_blocks, which reads the definition's index count without a check of its
  // own.
  if (!ifilptr) return VXDBRET_NULARG;
  XCREblk *b = index_blocks(t, ifilptr);
  if (!b) return 83;
  VXDBRET r = on_prefixed_copy(t, ifilptr, [&](IFIL *c) -> VXDBRET {
    // The copy is tied to the table's open data file, whatever dfilno the caller had put in the
    // definition.
    c->dfilno = static_cast<FILNO>(t->datno);
    VXDBRET e = temporary ? TMPIIDXX8(c, t->permmask, text(t->groupid), text(t->password), b) : PRMIIDX8(c, b);
    // The number has to be taken out inside the callback, since the copy is gone by the time
    // on_prefixed_copy returns. On an error the caller's tfilno is unchanged.
    if (e == VXDBRET_OK) ifilptr->tfilno = c->tfilno;
    return e;
  });
  _vxdb_free(b);
  return r;
}

VXDBRET _vxdbPRMIIDX(pVXDBTABLE t, IFIL *ifilptr) { return add_indexes(t, ifilptr, false); }
VXDBRET _vxdbTMPIIDX(pVXDBTABLE t, IFIL *ifilptr) { return add_indexes(t, ifilptr, true); }

}  // extern "C"
