// Superfiles: one engine file holding several members, reached as
// "host!member". The block names the host and remembers whether and how
// it is open; the dictionaries and tables that own one decide when.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxfile.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxsec.h"

namespace {

// Engine file modes of a superfile host: the plain host, and the bits
// that add pre-images (16) and full transaction logging (48).
constexpr int32_t kHostMode = 514;
constexpr int32_t kPreimgBits = 16;
constexpr int32_t kTrnlogBits = 48;
constexpr int32_t kOpenExclusive = 512;
constexpr int32_t kOpenShared = 513;
constexpr LONG kHostPermmask = 6366;

pVXDBSESSION session_of(pVXDBSUPER s) {
  return s && s->Handle ? static_cast<pVXDBSESSION>(_vxdbSelectHandle(s->Handle, VXDB_SESSION_HANDLE))
                        : nullptr;
}

// The engine mode a new host is made in; -1 for a dictionary transaction
// kind a host cannot be made with.
int32_t host_mode(const VXDBSUPER &s) {
  if (s.mode == VXDB_TABLE_SESSION_DICT || s.mode == VXDB_TABLE_DATABASE_DICT) {
    switch (s.dict_tranmode) {
      case VXBEGIN_NONE: return kHostMode;
      case VXBEGIN_PREIMG: return kHostMode | kPreimgBits;
      case VXBEGIN_TRNLOG: return kHostMode | kTrnlogBits;
      default: return -1;
    }
  }
  int32_t m = (s.filmod & VXCREATE_TRNLOG) ? kHostMode | kTrnlogBits : kHostMode;
  if (s.filmod & VXCREATE_PREIMG) m |= kPreimgBits;
  return m;
}

}  // namespace

extern "C" {

pVXDBSUPER _vxdbSuperAlloc(VXHANDLE Handle) {
  auto *s = static_cast<pVXDBSUPER>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBSUPER)), 1));
  if (!s) return nullptr;
  s->datno = -1;
  s->Handle = Handle;
  s->mode = VXDB_TABLE_NONE;
  s->dict_tranmode = VXBEGIN_TRNLOG;
  s->filmod = VXCREATE_TRNLOG;
  return s;
}

pVXDBSUPER _vxdbSuperFree(pVXDBSUPER s) {
  if (!s) return nullptr;
  if (s->datno >= 0) (void)_vxdbSuperClose(s);
  _vxdb_free(s->name);
  _vxdb_free(s);
  return nullptr;
}

VXDBRET _vxdbSuperSetPath(pVXDBSUPER s, const char *path) {
  if (!s || !path) return VXDBRET_ARGNUL;
  char *copy = _vxdb_strdup(path);
  if (!copy) return VXDBRET_NOMEMORY;
  _vxdb_free(s->name);
  s->name = copy;
  return VXDBRET_OK;
}

VXDBRET _vxdbSuperSetName(pVXDBSUPER s, const char *path, const char *name, const char *ext) {
  if (!s || !path || !name || !ext) return VXDBRET_NULARG;
  // Name and extension are formed in an area of 143 characters; a longer
  // pair is refused rather than cut.
  size_t n = std::strlen(name), e = std::strlen(ext);
  if (n + e > VXDB_SUPER_NAMEROOM) return VXDBRET_TOOBIG;
  char both[VXDB_SUPER_NAMEROOM + 1];
  std::memcpy(both, name, n);
  std::memcpy(both + n, ext, e);
  both[n + e] = '\0';
  char sep = _vxdbGetPathSeparator(session_of(s));
  char *full = _vxdb_MakeFilePath(path, both, sep);
  if (!full) return VXDBRET_NOMEMORY;
  _vxdb_free(s->name);
  s->name = full;
  return VXDBRET_OK;
}

char *_vxdbSuperMemberName(pVXDBSUPER s, const char *member) {
  if (!s || !s->name || !member) return nullptr;
  size_t h = std::strlen(s->name), m = std::strlen(member);
  if (h + 1 + m > VXDB_MAXPATH) return nullptr;
  char *out = _vxdb_stralloc(VXDB_MAXPATH);
  if (!out) return nullptr;
  std::memcpy(out, s->name, h);
  out[h] = '!';
  std::memcpy(out + h + 1, member, m);
  return out;
}

const char *_vxdbSuperGetName(pVXDBSUPER s) { return s ? s->name : nullptr; }
int32_t _vxdbSuperIsOpen(pVXDBSUPER s) { return s && s->datno >= 0; }
int32_t _vxdbSuperIsExclusive(pVXDBSUPER s) { return s && s->isexcl; }

VXDBRET _vxdbSuperCreate(pVXDBSUPER s) {
  if (!s) return VXDBRET_NULARG;
  if (!s->name) return VXDBRET_ARGNUL;
  int32_t mode = host_mode(*s);
  if (mode < 0) return VXDBRET_INTERNAL;
  int32_t datno = -1;
  VXDBRET r = _vxdbAVLFILNBR(2, &datno);
  if (r != VXDBRET_OK) return r;
  auto *x = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), 1));
  if (!x) return 83;
  x->x8mode = (s->filmod & VXCREATE_HUGEFILE) ? 80 : 16;
  // Transaction logging inside the host only when both the session and
  // the host's mode ask for it in full.
  pVXDBSESSION ss = session_of(s);
  bool logged = ss && (ss->tranmode & 3) == 3 && (mode & kTrnlogBits) == kTrnlogBits;
  if (!logged) x->x8mode &= ~(16 | 2048);
  char prefixed[VXDB_MAXPATH + 1];
  r = _vxdbFixPathPrefix(s->Handle, s->name, prefixed);
  if (r == VXDBRET_OK)
    r = CREDATX8(static_cast<FILNO>(datno), prefixed, 0, 0, static_cast<COUNT>(mode), kHostPermmask, "", "", x);
  _vxdb_free(x);
  if (r != VXDBRET_OK) return r;
  s->datno = datno;
  s->isexcl = 0;
  return VXDBRET_OK;
}

VXDBRET _vxdbSuperOpen(pVXDBSUPER s, int32_t exclusive) {
  if (!s) return VXDBRET_NULARG;
  if (!s->name) return VXDBRET_ARGNUL;
  int32_t datno = -1;
  VXDBRET r = _vxdbAVLFILNBR(2, &datno);
  if (r != VXDBRET_OK) return r;
  r = _vxdbOPNFIL(s->Handle, datno, s->name, exclusive ? kOpenExclusive : kOpenShared);
  if (r != VXDBRET_OK) return r;
  s->datno = datno;
  s->isexcl = exclusive ? 1 : 0;
  return VXDBRET_OK;
}

VXDBRET _vxdbSuperReopen(pVXDBSUPER s, int32_t exclusive) {
  if (!s) return VXDBRET_NULARG;
  if ((exclusive ? 1 : 0) == s->isexcl) return VXDBRET_OK;
  VXDBRET r = _vxdbSuperClose(s);
  if (r != VXDBRET_OK) return r;
  return _vxdbSuperOpen(s, exclusive);
}

VXDBRET _vxdbSuperClose(pVXDBSUPER s) {
  if (!s) return VXDBRET_NULARG;
  if (s->datno < 0) return VXDBRET_OK;
  VXDBRET r = _vxdbCLSFIL(s->datno);
  // Not open, or not open on this connection any more: closed all the same.
  if (r != VXDBRET_OK && r != 127 && r != 128) return r;
  s->datno = -1;
  return VXDBRET_OK;
}

VXDBRET _vxdbSuperDrop(pVXDBSUPER s) {
  if (!s) return VXDBRET_NULARG;
  VXDBRET r = s->datno >= 0 ? _vxdbSuperReopen(s, 1) : _vxdbSuperOpen(s, 1);
  if (r != VXDBRET_OK) return r;
  r = _vxdbDELFIL(s->datno);
  if (r != VXDBRET_OK) return r;
  s->datno = -1;
  s->isexcl = 0;
  return VXDBRET_OK;
}

}  // extern "C"
