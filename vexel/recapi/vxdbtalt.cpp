// Rebuilding a table's files: the public rebuild and compaction, the
// rebuild progress callback, and the services a record copy leans on
// (temporary names, the serial segment, the engine file mode of a create
// mode, the default index file name); the files closed and reopened
// under the same handle.
#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"

namespace {

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET fail(VXHANDLE h, VXDBRET r) {
  if (r) (void)vxdbSetError(h, r);
  return r;
}

// The temporary-file member of a rebuild request: how the engine rebuilds.
int32_t rebuild_kind(int32_t mode) {
  bool purge = (mode & VXREBUILD_PURGEDUP) != 0, keep = (mode & VXREBUILD_UPDATEIFIL) != 0;
  if (purge) return keep ? -200 : -101;
  return keep ? -99 : 0;
}

}  // namespace

extern "C" {

// The table's engine files closed, its definitions kept; records reopen
// their contexts when next used.
VXDBRET _vxdbAltCloseFiles(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  (void)_vxdbIconReset(t);
  if (t->pSession && t->pSession->is_active) (void)vxdbResetAll(t);
  if (t->datno < 0) return VXDBRET_OK;
  VXDBRET r;
  if ((t->open_mode & VXOPEN_DATAONLY) && t->ifilptr) {
    // The indexes were never opened: the data file alone.
    IFIL *f = t->ifilptr;
    COUNT n = f->dnumidx;
    FILNO at = f->tfilno;
    f->dnumidx = 0;
    f->tfilno = static_cast<FILNO>(t->datno);
    r = CLIFIL(f);
    f->dnumidx = n;
    f->tfilno = at;
  } else {
    r = _vxdbCLRFIL(t->datno);
  }
  if (r == VXDBRET_OK) t->datno = -1;
  return r;
}

// The files opened again in mode and every definition read back from
// them; a failure leaves the handle inactive with its names.
VXDBRET _vxdbAltReopen(pVXDBTABLE t, int32_t mode) {
  if (!t) return VXDBRET_NOTTABLE;
  if (t->datno >= 0) (void)_vxdbAltCloseFiles(t);
  t->is_active = 0;
  t->datno = -1;
  VXSTATE state = t->state;
  VXDBRET r = _vxdbOpenInternal(t, mode);
  t->state = state;
  if (r != VXDBRET_OK && t->is_active) {
    if (t->datno >= 0) (void)_vxdbCLRFIL(t->datno);
    t->datno = -1;
    t->is_active = 0;
  }
  return r;
}

int32_t _vxdbRebuildMode(pVXDBTABLE t) {
  if (!t) return 0;
  int32_t m = 0;
  if (t->create_mode & VXCREATE_TRNLOG)
    m = 0x30;
  else if (t->create_mode & VXCREATE_PREIMG)
    m = 0x10;
  if (t->create_mode & VXCREATE_WRITETHRU) m |= 0x40;
  if (t->create_mode & VXCREATE_CHECKLOCK) m |= 0x80;
  if (t->create_mode & VXCREATE_CHECKREAD) m |= 0x400;
  if (t->isvarlen) m |= 4;
  return m;
}

VXDBRET _vxdbDefaultIndexName(const char *ext, char *name, int32_t size) {
  if (!name || size <= 0) return VXDBRET_ARGSMALL;
  const char *e = ext && *ext ? ext : ".idx";
  int n = std::snprintf(name, static_cast<size_t>(size), "?%s", e);
  if (n < 0 || n >= size) {
    name[0] = 0;
    return VXDBRET_ARGSMALL;
  }
  return VXDBRET_OK;
}

char *_vxdbTemporaryName(pVXDBTABLE t) {
  char buf[256] = {0};
  VXDBRET r = TMPNAME(buf, static_cast<int32_t>(sizeof buf - 1));
  if (r != VXDBRET_OK) {
    if (t) (void)vxdbSetError(t, r);
    return nullptr;
  }
  buf[sizeof buf - 1] = 0;
  char sep = t ? _vxdbGetPathSeparator(t->pSession) : '/';
  char *start = std::strrchr(buf, sep);
  if (!start && sep != '/') start = std::strrchr(buf, '/');
  if (start)
    *start = 'c';
  else
    start = buf;
  for (char *p = start; *p; p++)
    if (*p == '.') *p = 'd';
  char *c = _vxdb_strdup(start);
  if (!c && t) (void)vxdbSetError(t, VXDBRET_NOMEMORY);
  return c;
}

pVXDBISEG _vxdbLocateSRLSEG(pVXDBTABLE t) {
  if (!t) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *x = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (!x || (x->flags & 0x0F)) continue;
    for (int32_t k = 0; k < _vxdbListCount(x->segments); k++) {
      auto *s = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k));
      if (!s || (s->flags & 0x0F)) continue;
      int32_t m = s->mode & 0x10F;
      if (m == VXSEG_SRLSEG || m == VXSEG_SCHSRL) return s;
    }
  }
  return nullptr;
}

VX_API int16_t vxdbSetCallbackOnRebuild(pRBLCBFNC funcptr, uint16_t step) {
  return static_cast<int16_t>(_vxdbSETCBRBL(reinterpret_cast<void *>(funcptr), step));
}

VX_API VXDBRET vxdbRebuildTable(VXHANDLE Handle, int32_t mode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  pVXDBSESSION s = t->pSession;
  // The engine rebuilds outside a transaction: the caller's is committed
  // and a new one begun afterwards.
  bool tran = s && s->tran_pending;
  if (tran) {
    VXDBRET c = vxdbCommit(s);
    if (c) return fail(t, c);
  }
  IFIL *f = nullptr;
  int32_t fsize = 0;
  VXDBRET r = _vxdbGETIFIL(t->datno, &f, &fsize);
  if (r != VXDBRET_OK || !f) {
    if (tran) (void)vxdbBegin(s);
    return fail(t, r ? r : VXDBRET_NOMEMORY);
  }
  char *name = _vxdb_MakeFilePath(t->path, t->physical_name, _vxdbGetPathSeparator(s));
  if (!name) {
    _vxdb_free(f);
    if (tran) (void)vxdbBegin(s);
    return fail(t, VXDBRET_TOOBIG);
  }
  const int32_t former = t->open_mode;
  r = _vxdbAltCloseFiles(t);
  if (r == VXDBRET_OK) {
    f->pfilnam = name;
    f->dfilno = -1;
    f->tfilno = rebuild_kind(mode);
    r = (mode & VXREBUILD_COMPACT)
            ? _vxdbCMPIFILX8(t, f, t->fext, t->iext, t->permmask, t->groupid, t->password, nullptr)
            : _vxdbRBLIFILX8(t, f, t->fext, t->iext, t->permmask, t->groupid, t->password, nullptr);
    if (r == VXDBRET_OK || r == 650) {
      VXDBRET o = _vxdbAltReopen(t, former & ~(VXOPEN_CORRUPT | VXOPEN_DATAONLY));
      if (o != VXDBRET_OK) r = o;
    } else {
      // The handle must not go on naming files that are closed: the files
      // are opened again as they were, or the handle leaves service.
      if (_vxdbAltReopen(t, former) != VXDBRET_OK) (void)_vxdbCleanupTableHandle(t);
    }
  }
  _vxdb_free(name);
  _vxdb_free(f);
  if (tran) {
    VXDBRET b = vxdbBegin(s);
    if (r == VXDBRET_OK) r = b;
  }
  return fail(t, r);
}

}  // extern "C"
