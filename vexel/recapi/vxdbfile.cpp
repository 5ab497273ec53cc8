// Engine file names as the record API builds and splits them: a directory
// part, a superfile member after the last "!", a mirror after the last
// "|", an extension from the last "." after the last separator; the
// session's path separator (asked of the server once) and path prefix.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"
#include "vexel/vxtran.h"
#include "vexel/vxschema.h"

namespace {

// Index of the last c in s[0, n), -1 when none.
long last_of(const char *s, long n, char c) {
  for (long i = n - 1; i >= 0; i--)
    if (s[i] == c) return i;
  return -1;
}

// Copies s[from, to) into out of size bytes; VXDBRET_ARGSMALL when a
// non-empty text does not fit with its terminator.
VXDBRET put_part(const char *s, long from, long to, char *out, int32_t size) {
  long len = to > from ? to - from : 0;
  if (len >= size) return VXDBRET_ARGSMALL;
  std::memcpy(out, s + from, static_cast<size_t>(len));
  out[len] = '\0';
  return VXDBRET_OK;
}

// Sets the mirror part aside for the duration of a call: the text is cut
// at the last "|" and the "|" is put back when the guard goes.
class MirrorCut {
 public:
  explicit MirrorCut(char *s) : bar_(std::strrchr(s, '|')) {
    if (bar_) *bar_ = '\0';
  }
  ~MirrorCut() {
    if (bar_) *bar_ = '|';
  }
  MirrorCut(const MirrorCut &) = delete;
  MirrorCut &operator=(const MirrorCut &) = delete;

 private:
  char *bar_;
};

bool ends_with_nocase(const char *s, long n, const char *ext, long e) {
  if (e > n) return false;
  for (long i = 0; i < e; i++)
    if (std::tolower(static_cast<unsigned char>(s[n - e + i])) !=
        std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

}  // namespace

extern "C" {

char *_vxdb_MakeFilePath(const char *Path, const char *Name, char path_sep) {
  size_t plen = Path ? std::strlen(Path) : 0, nlen = Name ? std::strlen(Name) : 0;
  bool sep = false;
  if (Path && Name && plen > 0) {
    const char *last = _vxdb_strlastchar(const_cast<char *>(Path));
    sep = !last || (*last != path_sep && *last != '!');
  }
  if (plen + (sep ? 1 : 0) + nlen > VXDB_MAXPATH) return nullptr;
  char *out = _vxdb_stralloc(VXDB_MAXPATH);
  if (!out) return nullptr;
  if (Path) std::memcpy(out, Path, plen);
  if (sep) out[plen++] = path_sep;
  if (Name) std::memcpy(out + plen, Name, nlen);
  return out;
}

void _vxdbFileNameOnly(char *Name) {
  if (!Name) return;
  if (char *dot = std::strchr(Name, '.')) *dot = '\0';
}

VXDBRET _vxdb_GetFilePath(char *FileName, char *pPath, int32_t PathSize, char path_sep) {
  if (!FileName || !pPath) return VXDBRET_NULARG;
  if (PathSize <= 0) return VXDBRET_ARGSMALL;
  pPath[0] = '\0';
  long n = static_cast<long>(std::strlen(FileName));
  long s = last_of(FileName, n, path_sep), bang = last_of(FileName, n, '!');
  long end = bang > s ? bang + 1 : s >= 0 ? s : 0;
  return put_part(FileName, 0, end, pPath, PathSize);
}

VXDBRET _vxdb_GetFileNameXtd(char *FileName, char *pName, int32_t NameSize, char path_sep,
                                    const char *ext) {
  if (!FileName || !pName) return VXDBRET_NULARG;
  if (NameSize <= 0) return VXDBRET_ARGSMALL;
  pName[0] = '\0';
  MirrorCut cut(FileName);
  long n = static_cast<long>(std::strlen(FileName));
  long s = last_of(FileName, n, path_sep), bang = last_of(FileName, n, '!');
  long start = (bang > s ? bang : s) + 1;
  long end = n;
  if (!ext) {
    long dot = last_of(FileName, n, '.');
    // A "." of the superfile's name (before the "!") is no extension of
    // the member.
    if (dot > s && dot >= start) end = dot;
  } else if (*ext) {
    long e = static_cast<long>(std::strlen(ext));
    long at = n - e;
    if (at > 0 && at > s && at >= start && ends_with_nocase(FileName, n, ext, e)) end = at;
  }
  return put_part(FileName, start, end, pName, NameSize);
}

VXDBRET _vxdb_GetFileName(char *FileName, char *pName, int32_t NameSize, char path_sep) {
  return _vxdb_GetFileNameXtd(FileName, pName, NameSize, path_sep, nullptr);
}

VX_API VXDBRET _vxdb_GetFileExt(char *FileName, char *pExt, int32_t ExtSize, char path_sep) {
  if (!FileName || !pExt) return VXDBRET_ARGNUL;
  if (ExtSize <= 0) return VXDBRET_ARGSMALL;
  pExt[0] = '\0';
  MirrorCut cut(FileName);
  long n = static_cast<long>(std::strlen(FileName));
  long s = last_of(FileName, n, path_sep), dot = last_of(FileName, n, '.');
  if (dot < 0 || dot < s) return VXDBRET_OK;
  return put_part(FileName, dot, n, pExt, ExtSize);
}

VXDBRET _vxdb_GetMirrorFileName(char *FileName, char *pName, int32_t NameSize,
                                       char path_sep) {
  if (!FileName || !pName) return VXDBRET_NULARG;
  if (NameSize <= 0) return VXDBRET_ARGSMALL;
  pName[0] = '\0';
  const char *bar = std::strrchr(FileName, '|');
  if (!bar) return VXDBRET_OK;
  const char *m = bar + 1;
  long n = static_cast<long>(std::strlen(m));
  long start = last_of(m, n, path_sep) + 1;
  long dot = last_of(m, n, '.');
  long end = dot >= start ? dot : n;
  return put_part(m, start, end, pName, NameSize);
}

VXDBRET _vxdb_FullPath(char *Path, int32_t PathSize) {
  (void)Path, (void)PathSize;
  return VXDBRET_OK;
}

VXDBRET _vxdbFileExist(const char *Path, const char *Name, const char *Ext, char path_sep) {
  size_t p = Path ? std::strlen(Path) : 0, n = Name ? std::strlen(Name) : 0,
         e = Ext ? std::strlen(Ext) : 0;
  if (p + n + e + 2 > 0x7fffffff) return VXDBRET_NOMEMORY;
  char *buf = _vxdb_stralloc(static_cast<int32_t>(p + n + e + 1));
  if (!buf) return VXDBRET_NOMEMORY;
  size_t at = 0;
  if (p) std::memcpy(buf, Path, p), at = p;
  if (p && Path[p - 1] != path_sep) buf[at++] = path_sep;
  if (n) std::memcpy(buf + at, Name, n), at += n;
  if (e) std::memcpy(buf + at, Ext, e);
  // The name is composed and nothing more: the engine decides, when the
  // file is opened, whether it exists.
  _vxdb_free(buf);
  return VXDBRET_OK;
}

VX_API char _vxdbGetPathSeparator(VXHANDLE hSession) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(hSession, VXDB_SESSION_HANDLE));
  if (s && s->path_sep) return s->path_sep;
  int32_t cfg[256];
  if (_vxdbSYSCFG(cfg) != 0) return '/';  // no answer: this client's own separator, not kept
  char sep = static_cast<char>(cfg[150] & 0xFF);
  if (!sep) sep = '/';
  if (s) s->path_sep = sep;
  return sep;
}

VXDBRET _vxdbFixPathPrefix(VXHANDLE Handle, const char *inpath, char *outpath) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE));
  if (!s) return VXDBRET_NOTSESSION;
  if (!inpath || !outpath) return VXDBRET_NULARG;
  size_t in = std::strlen(inpath);
  const char *prefix = s->path_prefix;
  size_t p = prefix ? std::strlen(prefix) : 0;
  bool apply = false;
  char sep = 0;
  if (p > 0 && std::strncmp(inpath, prefix, p) != 0) {
    sep = _vxdbGetPathSeparator(s);
    bool rooted = inpath[0] == sep;
    bool drive = std::isalpha(static_cast<unsigned char>(inpath[0])) && inpath[1] == ':' &&
                 inpath[2] == sep;
    apply = !rooted && !drive;
  }
  if (!apply) {
    if (in > VXDB_MAXPATH) return VXDBRET_TOOBIG;
    std::memcpy(outpath, inpath, in + 1);
    return VXDBRET_OK;
  }
  bool add_sep = prefix[p - 1] != sep;
  if (p + (add_sep ? 1 : 0) + in > VXDB_MAXPATH) return VXDBRET_TOOBIG;
  std::memcpy(outpath, prefix, p);
  if (add_sep) outpath[p++] = sep;
  std::memcpy(outpath + p, inpath, in + 1);
  return VXDBRET_OK;
}

}  // extern "C"

VXDBRET _vxdbOPNFIL(VXHANDLE Handle, int32_t datno, const char *filnam, int32_t filmod) {
  if (!filnam) return 139;
  char prefixed[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(Handle, filnam, prefixed);
  if (r != VXDBRET_OK) return r;
  return OPNFIL(static_cast<FILNO>(datno), prefixed, static_cast<COUNT>(filmod));
}

constexpr size_t kOwnerRoom = 32;

// The index handle an index of the definition stands for: the one of the
// same name, or the first when either has no name; null for none.
static pVXDBINDEX handle_for(pVXDBTABLE t, const IIDX &x) {
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (!ix) continue;
    if (!x.ridxnam || !ix->ridxnam) return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, 0));
    if (strcasecmp(x.ridxnam, ix->ridxnam) == 0) return ix;
  }
  return nullptr;
}

// One entry per segment of the definition, in order through the indexes:
// the segment's extended definition, or none.
static VXDBRET put_segment_definitions(pVXDBTABLE t, const IFIL *f) {
  int32_t total = 0;
  for (int32_t i = 0; i < f->dnumidx; i++) total += f->ix[i].inumseg > 0 ? f->ix[i].inumseg : 0;
  if (total <= 0) return VXDBRET_OK;
  auto **list = static_cast<void **>(_vxdb_alloc(static_cast<int32_t>(sizeof(void *)), total));
  if (!list) return 83;
  bool any = false;
  VXDBRET r = VXDBRET_OK;
  for (int32_t i = 0, at = 0; i < f->dnumidx; i++) {
    const IIDX &x = f->ix[i];
    bool hidden = x.ridxnam && (std::strcmp(x.ridxnam, "$RECBYT$") == 0 || std::strcmp(x.ridxnam, "$ROWID$") == 0);
    pVXDBINDEX ix = hidden ? nullptr : handle_for(t, x);
    for (int32_t k = 0; k < x.inumseg; k++, at++) {
      auto *seg = ix ? static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, k)) : nullptr;
      if (!seg || !_vxdbIsSegKsegUsed(seg)) continue;
      if (!(list[at] = _vxdbBuildKSEG(seg))) r = 83;
      any = true;
    }
  }
  if (r == VXDBRET_OK && any) {
    keysegdef sep{};
    void *ref = list;
    std::memcpy(&sep.kseg_rsv1, &ref, sizeof ref);
    r = _vxdbPUTKSEGDEF(-9, total, &sep);
  }
  for (int32_t i = 0; i < total; i++) _vxdb_free(list[i]);
  _vxdb_free(list);
  return r;
}

// Creating a table's files: one extended creation block per physical
// file, the set created under the prefixed name, then the schema and the
// data file's header; on a failure after the create the set is deleted
// again, so that no half-made table is left behind.
VXDBRET _vxdbCREIFILX(pVXDBTABLE t) {
  if (!t || !t->ifilptr) return VXDBRET_NOTTABLE;
  IFIL *f = t->ifilptr;
  int32_t nfiles = 1 + (f->dnumidx > 0 ? f->dnumidx : 0);
  // The owner goes to the engine upper-cased, after a zero byte, in an
  // area of a user id's size; a longer one is refused before any file.
  unsigned char owner[2 + kOwnerRoom] = {0};
  size_t olen = t->owner ? std::strlen(t->owner) : 0;
  if (olen > kOwnerRoom) return VXDBRET_TOOBIG;
  for (size_t i = 0; i < olen; i++) owner[1 + i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(t->owner[i])));
  // A partitioned table names its partition index by its number in the
  // set, the hidden indexes before it counted.
  int32_t prtkey = -1;
  if (t->create_mode & VXCREATE_PARTAUTO) {
    for (int32_t i = 0; t->prtidx && i < _vxdbListCount(t->indices); i++)
      if (_vxdbListItem(t->indices, i) == t->prtidx) prtkey = i + (t->has_recbyt ? 1 : 0) + (t->has_rowid ? 1 : 0);
    if (prtkey < 0 || t->callparm < 0) return VXDBRET_INVARG;
  }
  auto *blocks = static_cast<XCREblk *>(_vxdb_alloc(static_cast<int32_t>(sizeof(XCREblk)), nfiles));
  if (!blocks) return 83;
  pVXDBSESSION s = t->pSession;
  for (int32_t i = 0; i < nfiles; i++) {
    XCREblk &b = blocks[i];
    if (t->temp_flag == 1) {
      b.x8mode = (t->temp_mode == 512 || t->temp_mode == 1024) ? static_cast<ULONG>(t->temp_mode) : 0;
    } else {
      b.x8mode = (s && (s->tranmode & 3) == 3 && (t->create_mode & VXCREATE_TRNLOG)) ? 16 : 0;
    }
    if (t->create_mode & VXCREATE_HUGEFILE) b.x8mode |= 64;
    if (t->create_mode & VXCREATE_PARTAUTO) {
      b.x8mode |= 8388608;
      b.callparm = t->callparm;
      b.prtkey = prtkey;
    }
    if (i == 0) {
      if (t->create_mode & VXCREATE_DYNPARTHOST) b.x8mode |= 8388608, b.prtkey = -1, b.splval |= 16384;
      if (t->create_mode & VXCREATE_FLEXREC) b.splval |= 32768;
      if (t->create_mode & VXCREATE_COMPRESS) b.splval |= t->isvarlen == 4 ? 1536 : 512;
    }
    if ((t->create_mode & VXCREATE_NOFLUSH) && !(t->create_mode & VXCREATE_TRNLOG)) b.splval |= 8192;
    if (t->create_mode & VXCREATE_AUTOMKDIR) b.splval |= 4096;
    int32_t ext = i == 0 ? t->dxtdsiz : t->ixtdsiz;
    b.lxtsiz = _vxdbXCRExtdsiz(ext);
    b.fxtsiz = i == 0 ? t->fdxtdsiz : t->fixtdsiz;
  }
  // The set is created under the prefixed name; the caller's definition
  // keeps its own name.
  char prefixed[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(t, f->pfilnam, prefixed);
  if (r != VXDBRET_OK) {
    _vxdb_free(blocks);
    return r;
  }
  IFIL copy = *f;
  copy.pfilnam = prefixed;
  // The segments' extended definitions go ahead of the create, for the
  // engine to keep with the new set; only when there is one at all.
  r = put_segment_definitions(t, f);
  if (r != VXDBRET_OK) {
    _vxdb_free(blocks);
    return r;
  }
  const char *dext = t->fext && std::strspn(t->fext, " ") != std::strlen(t->fext) ? t->fext : "";
  const char *iext = t->iext ? t->iext : ".idx";
  r = CREIFILX8(&copy, dext, iext, t->permmask, t->groupid, t->password, blocks);
  _vxdb_free(blocks);
  if (r != VXDBRET_OK) return r;
  int32_t datno = copy.tfilno;
  r = PUTDODA(datno, t->dodaptr, t->dodacount);
  if (r == VXDBRET_OK && t->field_alignment != 8)
    r = PUTHDR(datno, static_cast<LONG>(t->field_alignment), 17);
  // The resources beside the schema: field extras with the default
  // values, and the pad characters.
  if (r == VXDBRET_OK) {
    t->datno = datno;
    r = _vxdbPutFldx(t);
  }
  if (r == VXDBRET_OK) r = vxdbUpdatePadChar(t, t->padchar, t->dlmchar, 0);
  if (r == VXDBRET_OK) r = _vxdbPutTblXtdInfo(t, 0);
  if (r == VXDBRET_OK) r = _vxdbPutIndexConditions(t, &copy, datno);
  // The owner on the data file and on every index file of the set: the
  // first index's and each later one that names a file of its own.
  if (r == VXDBRET_OK && olen) {
    VRLEN len = static_cast<VRLEN>(olen + 2);
    r = SECURITY(datno, owner, len, 4);
    for (int32_t i = 0; r == VXDBRET_OK && i < copy.dnumidx; i++)
      if (i == 0 || (copy.ix[i].aidxnam && *copy.ix[i].aidxnam)) r = SECURITY(datno + 1 + i, owner, len, 4);
  }
  if (r == VXDBRET_OK && t->identity_fld && *t->identity_fld) r = _vxdb_AddIDField(t);
  if (r == VXDBRET_OK) r = _vxdb_saveAutoSysTimeFields(t, nullptr, 0);
  if (r == VXDBRET_OK && (t->create_mode & VXCREATE_PARTAUTO)) r = _vxdbPutPartitionSettings(t, datno);
  if (r == VXDBRET_OK && _vxdbListCount(t->FTIs) > 0) r = _vxdbCreateFTI(t, -1, 0);
  if (r != VXDBRET_OK) {
    (void)DELIFIL(&copy);
    t->datno = -1;
    return r;
  }
  t->datno = datno;
  if (t->temp_flag != 1 && !(t->create_mode & VXCREATE_NOCLSADD)) {
    (void)CLIFIL(&copy);
    t->datno = -1;
  } else if (t->create_mode & VXCREATE_NOCLSADD) {
    t->is_active = 1;
  }
  return VXDBRET_OK;
}

// Opening a table's file set by its data file's name: the extension added
// to the name and its mirror, the path prefix applied, the engine's
// "cannot open" told apart by the system code it left.
VXDBRET _vxdbOPNRFILX(VXHANDLE hTable, const char *filnam, int32_t filmod, const char *fileword,
                      const char *dext, int32_t *pdatno, int32_t datcount) {
  if (!filnam || !dext) return 139;
  if (!pdatno) return 33;
  bool none = std::strspn(dext, " ") == std::strlen(dext);
  const char *ext = none ? "" : dext;
  char name[VXDB_MAXPATH + 1];
  const char *bar = std::strchr(filnam, '|');
  int n = bar ? std::snprintf(name, sizeof name, "%.*s%s|%s%s", static_cast<int>(bar - filnam), filnam, ext,
                              bar + 1, ext)
              : std::snprintf(name, sizeof name, "%s%s", filnam, ext);
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return VXDBRET_TOOBIG;
  char prefixed[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(hTable, name, prefixed);
  if (r != VXDBRET_OK) return r;
  FILNO start = -1;
  if (datcount > 0) {
    start = AVLFILNUM(static_cast<COUNT>(datcount));
    if (start < 0) start = -1;
  }
  FILNO got = OPNRFILX(start, prefixed, static_cast<COUNT>(filmod & ~4), fileword ? fileword : "");
  vxgvars *g = GETVEXEL(WCHVEXEL());
  bool repeated = false;
  if (got < 0 && g && g->sisam_err == 46 && datcount >= 1 && datcount <= 127) {
    start = AVLFILNUM(static_cast<COUNT>(datcount));
    got = OPNRFILX(start, prefixed, static_cast<COUNT>(filmod & ~4), fileword ? fileword : "");
    repeated = true;
  }
  if (got < 0) {
    if (!g) return -1;
    int32_t err = g->sisam_err ? g->sisam_err : g->suerr_cod;
    // A set that cannot be opened, or a repeat that failed too: the
    // system code tells a file locked by another user apart.
    if (err == 12 || repeated) {
      int32_t sys = g->ssysiocod;
      return sys == -8 || sys == -9 || sys == -1112 ? sys : 12;
    }
    return err ? err : -1;
  }
  *pdatno = got;
  return _vxdbApplyPartitionDescriptor(hTable, got);
}
