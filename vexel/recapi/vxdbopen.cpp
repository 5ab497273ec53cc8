// Opening and closing session tables: the files opened by name, the
// field and index handles rebuilt from the schema and the file-set
// definition the files keep, and the handle returned to its initial
// values by the close.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"
#include "vexel/vxtran.h"

namespace {

// The name buffers a session table's names are formed in.
constexpr size_t kNameRoom = 128;
// The length counts the dot, so ".dat" uses 4 of the 15.
constexpr size_t kMaxExt = 15;
constexpr int32_t kIfilArea = 8192;
constexpr int32_t kIfilMax = 16 << 20;
// Twelve tries are just enough for the sizes from 2^13 to 2^24 bytes when each one doubles the
// last.
constexpr int kIfilTries = 12;  // 8 KiB doubled up to 16 MiB

// The results that leave a table open: vxdbCloseTable tests the close callback's answer and the
// engine's own with it.
bool close_refused(VXDBRET r) { return r == 817 || r == 820; }

// VXOPEN_RAW is compared as a whole mask, so a mode that shares only part of its bits does not
// count as raw.
bool user_table(const pVXDBTABLE t) {
  return t->table_type == VXDB_TABLE_USER && (t->open_mode & VXOPEN_RAW) != VXOPEN_RAW;
}

// A slot without a callback counts as success. Both table_type and open_mode must be set before
// the first call, since user_table reads them.
VXDBRET call_table(pVXDBTABLE t, int slot) {
  if (!user_table(t) || !t->callback[slot]) return VXDBRET_OK;
  return t->callback[slot](t);
}

// The source needs no terminator, so a piece from the middle of a name can be copied. The copy's
// terminator is the extra byte, which is not written here and has to come zeroed from _vxdb_alloc.
char *dup_text(const char *s, size_t n) {
  auto *c = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n + 1), 1));
  if (c) std::memcpy(c, s, n);
  return c;
}

// The slot takes ownership of text. A null text just clears the slot, which is how an earlier
// mirror name is dropped.
void replace(char **slot, char *text) {
  _vxdb_free(*slot);
  *slot = text;
}

// The file-name part of a name: no directory, no superfile host, no
// extension. Empty when the part does not fit the name room.
bool name_part(const char *in, size_t len, char sep, char *out) {
  // With '/' as separator, "/data/cust.v1.dat" moves start to the "c" and end to the last dot,
  // giving "cust.v1"; "host!cust" gives "cust".
  const char *end = in + len, *start = in;
  for (const char *p = in; p < end; p++)
    if (*p == sep || *p == '/' || *p == '!') start = p + 1;
  const char *dot = nullptr;
  // The dot is looked for only after the last separator, so the one in "a.b/cust" does not cut the
  // name.
  for (const char *p = start; p < end; p++)
    if (*p == '.') dot = p;
  if (dot) end = dot;
  size_t n = static_cast<size_t>(end - start);
  // One byte is kept for the terminator: 127 characters fit, 128 are refused.
  if (n >= kNameRoom) return false;
  std::memcpy(out, start, n);
  out[n] = 0;
  return true;
}

// Sharing is the one inverted flag: it is set when exclusive use is not asked. Mode 0 thus gives
// 1, and exclusive with read-only gives 8. Bits such as VXOPEN_DATAONLY are not passed on; the
// functions here act on them.
int32_t engine_open_mode(int32_t m) {
  int32_t f = 0;
  if (!(m & VXOPEN_EXCLUSIVE)) f |= 1;
  if (m & VXOPEN_PERMANENT) f |= 2;
  if (m & VXOPEN_READONLY) f |= 8;
  if (m & VXOPEN_CHECKLOCK) f |= 128;
  if (m & VXOPEN_CHECKREAD) f |= 1024;
  if (m & VXOPEN_CORRUPT) f |= 16384;
  return f;
}

// Case is ignored and a null name finds nothing. The open makes no handles for the hidden fields,
// so "$ROWID$" is not found here and its callers must test for it separately.
pVXDBFIELD field_named(pVXDBTABLE t, const char *name) {
  for (int32_t i = 0; name && i < _vxdbListCount(t->fields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i));
    if (f && f->name && strcasecmp(f->name, name) == 0) return f;
  }
  return nullptr;
}

}  // namespace

// On success the caller owns the block and frees it; on failure *ppIfil is null, so there is
// nothing to free.
VXDBRET _vxdbGETIFIL(int32_t datno, IFIL **ppIfil, int32_t *pSize) {
  if (!ppIfil) return 33;
  *ppIfil = nullptr;
  int32_t size = kIfilArea;
  // The server says how much a larger definition needs; a few tries
  // suffice, and a size beyond any sane definition is refused.
  for (int tries = 0; tries < kIfilTries; tries++) {
    void *block = _vxdb_alloc(size, 1);
    if (!block) return 83;
    VRLEN got = GETIFIL(datno, size, block);
    // The result has three readings: zero or less is an error, up to size means the block was
    // filled, and more than size is the room the server wants.
    if (got <= 0) {
      _vxdb_free(block);
      vxgvars *g = GETVEXEL(WCHVEXEL());
      // The superfile error code goes before the general one, and -1 stands in when there are no
      // globals to read.
      int32_t err = g ? (g->suerr_cod ? g->suerr_cod : g->sisam_err) : -1;
      // The size the server reports is that of the packed form; when the
      // unpacked one does not fit (198), the block is doubled.
      if (err == 198 && size < kIfilMax) {
        // The test against half the limit keeps the size within bounds when it did not grow by
        // doubling alone: 12 MiB becomes 16 MiB, not 24.
        size = size > kIfilMax / 2 ? kIfilMax : size * 2;
        continue;
      }
      // An error code of zero still means no definition was read, so it must not reach the caller
      // as success.
      return err ? err : -1;
    }
    if (got <= size) {
      auto *f = static_cast<IFIL *>(block);
      f->dfilmod = static_cast<COUNT>(f->dfilmod & ~4096);
      f->ifilmod = static_cast<COUNT>(f->ifilmod & ~4096);
      *ppIfil = f;
      if (pSize) *pSize = size;
      return VXDBRET_OK;
    }
    _vxdb_free(block);
    if (got > kIfilMax) return VXDBRET_TOOBIG;
    size = got;
  }
  return VXDBRET_TOOBIG;
}

// The index handles of the file-set definition; the hidden indexes go to
// their own slots.
VXDBRET _vxdbCreateIndexFromIfil(pVXDBTABLE t) {
  // The caller must have built the field handles first, since segments are tied to them by name,
  // and emptied the index list, since new handles are added to it.
  t->indexcount = 0;
  IFIL *f = t->ifilptr;
  if (!f) return VXDBRET_OK;
  for (int32_t i = 0; i < f->dnumidx && f->ix; i++) {
    IIDX *x = &f->ix[i];
    // An index with a negative key length gets no handle and marks the table dirty. The loop
    // position still moves on, so the file numbers of the indexes after it stay right.
    if (x->ikeylen < 0) {
      t->dirty = 1;
      continue;
    }
    // The names kept in the files are used only when the table goes by its physical name and has
    // no index base name. Otherwise names are made from the position: the third index of a table
    // called "orders" becomes "orders_2".
    bool own = t->logical_name && t->physical_name && std::strcmp(t->logical_name, t->physical_name) == 0 &&
               !t->index_basename;
    char name[kNameRoom + 16];
    if (x->ridxnam && own)
      std::snprintf(name, sizeof name, "%s", x->ridxnam);
    else
      std::snprintf(name, sizeof name, "%.127s_%d", t->index_basename ? t->index_basename : t->logical_name, i);
    // Only the low bit of ikeydup says whether duplicates are allowed, so 3 passes 1 and 4 passes
    // 0; both also set distinct_count below.
    auto *ix = static_cast<pVXDBINDEX>(_vxdbPutIndex(t, name, x->ikeytyp, (x->ikeydup & 1), x->inulkey != 0));
    if (!ix) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    ix->distinct_count = x->ikeydup == 3 || x->ikeydup == 4;
    t->indexcount++;
    ix->emptchar = x->iempchr;
    if (x->aidxnam && !(ix->aidxnam = _vxdb_strdup(x->aidxnam))) return VXDBRET_NOMEMORY;
    ix->pvbyte = x->pvbyte;
    // Index files are numbered straight after their data file: with datno 7, the index at position
    // 2 is file 10.
    ix->idxno = t->datno + i + 1;
    ix->cndx_set = -1;
    ix->is_temporary = -1;
    // This points into the table's definition block, as isegptr does for segments, so the handles
    // are good only while that block is kept.
    ix->idxptr = x;
    ix->flags = 0;
    for (int32_t k = 0; k < x->inumseg && x->seg; k++) {
      ISEG *s = &x->seg[k];
      // The VXSEG_GNXSEG bit is masked out only to classify the segment; the full mode is stored
      // in the handle further down.
      int32_t mode = s->segmode & ~VXSEG_GNXSEG;
      // For a schema segment soffset is a position in the field layout; for the others it is a
      // byte offset in the record. The two must be told apart before soffset is used.
      bool schema = mode == VXSEG_SCHSRL || (!(mode & VXSEG_RECBYT) && (mode & 0x0F) >= VXSEG_SCHSEG);
      pVXDBFIELD fld = nullptr;
      bool rowid = false;
      if (schema) {
        // The position comes from the file, so it is checked before it indexes the layout.
        if (s->soffset < 0 || s->soffset >= t->dodacount) return VXDBRET_NOSUCHFIELD;
        const char *n = t->dodaptr[s->soffset].fsymb;
        rowid = n && std::strcmp(n, "$ROWID$") == 0;
        fld = field_named(t, n);
        if (!fld && !rowid) return VXDBRET_NOSUCHFIELD;
      } else if (!(mode & VXSEG_RECBYT)) {
        // The layout's fadr holds the field's offset in the record, so a byte segment is matched
        // to the field that starts where it does.
        for (int32_t e = 0; e < t->dodacount; e++) {
          const DATOBJ &d = t->dodaptr[e];
          if (reinterpret_cast<uintptr_t>(d.fadr) != static_cast<uintptr_t>(s->soffset)) continue;
          // The length must agree too, unless one of these mode bits is set. A segment at 16 of
          // length 4 finds a 4-byte field there; one of length 2 finds none and is added by offset
          // alone.
          if (!(mode & (128 | 1024)) && d.flen != s->slength) continue;
          rowid = d.fsymb && std::strcmp(d.fsymb, "$ROWID$") == 0;
          fld = field_named(t, d.fsymb);
          break;
        }
      }
      pVXDBISEG seg;
      // A field handle is used only when its length explains the segment's, directly or as
      // calculated, or when the mode or a JSON field makes lengths incomparable. In other cases
      // the segment keeps its bare offset and length.
      if (fld && (fld->flen == s->slength || _vxdbCalculateSegmentLength(fld->ftype, fld->flen) == s->slength ||
                  (mode & (128 | 1024)) || fld->ftype == VX_JSON))
        seg = static_cast<pVXDBISEG>(_i_vxdbAddSegment(ix, fld, static_cast<VXSEG_MODE>(s->segmode), 1));
      else
        seg = static_cast<pVXDBISEG>(vxdbAddSegmentEx(ix, s->soffset, s->slength,
                                                      static_cast<VXSEG_MODE>(s->segmode)));
      if (!seg) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
      // The row id has no field handle, so a marker takes its place; without it the segment would
      // look like a plain range of bytes.
      if (rowid && !fld) seg->field = VXDB_ROWID_SEGFIELD;
      // The file's own values overwrite whatever the add calls worked out, so that the handle
      // describes the key as it is stored.
      seg->offset = s->soffset;
      seg->length = s->slength;
      seg->mode = static_cast<VXSEG_MODE>(s->segmode);
      seg->flags = 0;
      seg->isegptr = s;
      seg->kseg_used = -1;
    }
    ix->key_length = x->ikeylen;
    pVXDBINDEX *hidden = nullptr;
    if (x->ridxnam && std::strcmp(x->ridxnam, "$RECBYT$") == 0) {
      t->has_recbyt = 1;
      t->recbyt_ix = ix->idxno;
      hidden = &t->recbytidx;
    } else if (x->ridxnam && std::strcmp(x->ridxnam, "$ROWID$") == 0) {
      t->has_rowid = 1;
      t->rowid_ix = ix->idxno;
      hidden = &t->rowididx;
    }
    // A hidden index is taken out of the visible list but kept alive in its slot, replacing and
    // freeing any handle already there. The count made above is taken back, so indexcount covers
    // visible indexes only.
    if (hidden) {
      (void)_vxdbListDeleteEx(t->indices, ix);
      if (*hidden) (void)vxdbFreeIndex(*hidden);
      *hidden = ix;
      t->indexcount--;
    }
  }
  return VXDBRET_OK;
}

// A data file alone, without its indexes: its definition is read through
// a plain open, cut down to the data file and opened again through that.
static VXDBRET open_data_only(pVXDBTABLE t, const char *file, int32_t filmod, int32_t *pdatno) {
  // A null, empty or all-blank extension means none. The single blank is what vxdbOpenTable stores
  // for a name without a dot.
  bool none = !t->fext || std::strspn(t->fext, " ") == std::strlen(t->fext);
  char name[VXDB_MAXPATH + 1];
  int n = none ? std::snprintf(name, sizeof name, "%s.dat", file) : std::snprintf(name, sizeof name, "%s%s", file, t->fext);
  // snprintf returns the length it wanted to write, so a result at or above the buffer size means
  // the name was cut and would open another file.
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return VXDBRET_TOOBIG;
  char prefixed[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(t, name, prefixed);
  if (r != VXDBRET_OK) return r;
  FILNO first = AVLFILNUM(2);
  if (first < 0) return vxdbGetError(t) ? vxdbGetError(t) : 46;
  r = OPNFILX(first, prefixed, static_cast<COUNT>(filmod), t->password ? t->password : "");
  if (r != VXDBRET_OK) return r;
  IFIL *f = nullptr;
  // The plain open is closed before the result is tested, so no path leaves its file number in
  // use.
  r = _vxdbGETIFIL(first, &f, nullptr);
  (void)_vxdbCLSFIL(first);
  if (r != VXDBRET_OK) return r;
  // The buffer is filled again, this time without the extension, because OPNIFILX is given the
  // extensions separately.
  if ((r = _vxdbFixPathPrefix(t, file, prefixed)) != VXDBRET_OK) {
    _vxdb_free(f);
    return r;
  }
  // The definition now points at a local buffer, so it must not outlive this call; it is freed
  // before the return.
  f->pfilnam = prefixed;
  // With no indexes in the definition the engine has no index files to open. The -1 numbers leave
  // the choice to the engine, and the one it picked is read back from tfilno.
  f->dnumidx = 0;
  f->ix = nullptr;
  f->dfilmod = static_cast<COUNT>(filmod);
  f->dfilno = -1;
  f->tfilno = -1;
  const char *dext = none ? "" : t->fext;
  r = OPNIFILX(f, dext, t->iext ? t->iext : ".idx", t->password ? t->password : "");
  if (r == VXDBRET_OK) *pdatno = f->tfilno;
  _vxdb_free(f);
  return r;
}

// The data file alone closed, as a data-only open left it.
static VXDBRET close_data_only(pVXDBTABLE t) {
  // Without a loaded definition the file is closed by number. Otherwise the definition is made to
  // describe the data file alone for the length of the call, then restored: an index count of 3
  // becomes 0 and then 3 again. This matters when the close is refused and the table stays in use.
  if (!t->ifilptr) return _vxdbCLSFIL(t->datno);
  IFIL *f = t->ifilptr;
  COUNT n = f->dnumidx;
  FILNO at = f->tfilno;
  f->dnumidx = 0;
  f->tfilno = static_cast<FILNO>(t->datno);
  VXDBRET r = CLIFIL(f);
  f->dnumidx = n;
  f->tfilno = at;
  return r;
}

// Releases what an open loaded and returns the handle to its initial
// values; the caller's own words stay.
static void release_open_state(pVXDBTABLE t) {
  (void)_vxdbCleanupTableHandle(t);
  t->mirror_name = static_cast<char *>(_vxdb_free(t->mirror_name));
  t->mirror_path = static_cast<char *>(_vxdb_free(t->mirror_path));
  // With the type reset, user_table is false and no callback runs until the next open sets it
  // again.
  t->table_type = VXDB_TABLE_NONE;
}

// Expects the names set and the table inactive. A failure before the files open just returns; from
// then until the table is marked active, failures go through failed, which closes the files.
VXDBRET _vxdbOpenInternal(pVXDBTABLE t, int32_t OpenMode) {
  char sep = _vxdbGetPathSeparator(t->pSession);
  // Empty mirror strings are dropped first, since the tests below take any non-null pointer as a
  // request for a mirror.
  if (t->mirror_name && !*t->mirror_name) t->mirror_name = static_cast<char *>(_vxdb_free(t->mirror_name));
  if (t->mirror_path && !*t->mirror_path) t->mirror_path = static_cast<char *>(_vxdb_free(t->mirror_path));
  // A superfile member takes its name from the host, and the mirror settings are ignored for it.
  bool hosted = t->hSuper && t->hSuper->name;
  char *file = hosted ? _vxdbSuperMemberName(t->hSuper, t->physical_name)
                      : _vxdb_MakeFilePath(t->path, t->physical_name, sep);
  if (!file) return VXDBRET_TOOBIG;
  if (!hosted && (t->mirror_name || t->mirror_path)) {
    char *m = _vxdb_MakeFilePath(t->mirror_path ? t->mirror_path : "",
                                 t->mirror_name ? t->mirror_name : t->physical_name, sep);
    // Counts both names and the bar: "cust" and a mirror of 6 characters make 4 + 1 + 6 = 11. The
    // allocation adds the terminator.
    size_t n = m ? std::strlen(file) + 1 + std::strlen(m) : 0;
    if (!m || n > VXDB_MAXPATH) {
      _vxdb_free(m);
      _vxdb_free(file);
      return VXDBRET_TOOBIG;
    }
    char *both = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n + 1), 1));
    if (both) std::snprintf(both, n + 1, "%s|%s", file, m);
    _vxdb_free(m);
    _vxdb_free(file);
    if (!both) return VXDBRET_NOMEMORY;
    file = both;
  }
  t->create_mode = 0;
  // Mode and type are set ahead of the before-open callback, which would otherwise be skipped.
  t->open_mode = OpenMode;
  t->table_type = VXDB_TABLE_USER;
  bool raw = (OpenMode & VXOPEN_RAW) == VXOPEN_RAW;
  VXDBRET r = call_table(t, VXDB_ON_TABLE_BEFORE_OPEN);
  int32_t datno = -1;
  if (r == VXDBRET_OK && (OpenMode & VXOPEN_DATAONLY))
    r = open_data_only(t, file, engine_open_mode(OpenMode), &datno);
  else if (r == VXDBRET_OK)
    r = _vxdbOPNRFILX(t, file, engine_open_mode(OpenMode), t->password, t->fext, &datno, -1);
  _vxdb_free(file);
  if (r != VXDBRET_OK) return r;
  t->datno = datno;
  t->doda_ret = 0;
  // Closes the files the way they were opened and clears datno, so that no later close uses the
  // number again. The error is recorded before the error callback runs, so the callback can read
  // it, and the callback's own result does not change the code returned.
  auto failed = [&](VXDBRET code) {
    t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
    if (OpenMode & VXOPEN_DATAONLY)
      (void)close_data_only(t);
    else
      (void)_vxdbCLRFIL(t->datno);
    t->datno = -1;
    t->is_active = 0;
    (void)vxdbSetError(t, code);
    (void)call_table(t, VXDB_ON_TABLE_OPEN_ERROR);
    return code;
  };
  if ((r = call_table(t, VXDB_ON_TABLE_OPEN)) != VXDBRET_OK) return failed(r);
  // The create mode as the files say it.
  int32_t fm = 0;
  if (_vxdbGETFIL(datno, 3, &fm) == VXDBRET_OK) {
    // Transaction logging needs both bits, so it is tested before the single bit it includes. A
    // mode of 52, which is 48 + 4, gives VXCREATE_TRNLOG and VXCREATE_VRLEN.
    if ((fm & 48) == 48)
      t->create_mode |= VXCREATE_TRNLOG;
    else if (fm & 16)
      t->create_mode |= VXCREATE_PREIMG;
    t->isvarlen = (fm & 4) ? 1 : 0;
    if (fm & 4) t->create_mode |= VXCREATE_VRLEN;
    if (fm & 64) t->create_mode |= VXCREATE_WRITETHRU;
    if (fm & 128) t->create_mode |= VXCREATE_CHECKLOCK;
    if (fm & 1024) t->create_mode |= VXCREATE_CHECKREAD;
  }
  if (_vxdbISHUGEFILE(datno)) t->create_mode |= VXCREATE_HUGEFILE;
  // The schema.
  void *map = nullptr;
  int32_t mapsize = 0;
  r = _vxdbGETSCHEMA(datno, &map, &mapsize);
  // A block too short for the fixed part of the map counts as no schema, so reading its members
  // stays within the block.
  bool schema = r == VXDBRET_OK && mapsize >= static_cast<int32_t>(sizeof(ConvMap));
  // A schema callback (the SQL view of a COBOL file) decides on the
  // engine's result and may put a map of its own in place.
  const bool hooked = !raw && user_table(t);
  const bool schema_cb = hooked && t->callback[VXDB_ON_TABLE_GET_SCHEMA];
  if (!schema && !raw && !schema_cb) {
    _vxdb_free(map);
    return failed(r ? r : VXDBRET_INTERNAL);
  }
  int32_t reclen = 0;
  (void)_vxdbGETFIL(datno, 0, &reclen);
  _vxdbFreeDoda(t);
  t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
  if (schema) {
    t->schemaptr = static_cast<ConvMap *>(map);
    t->schema_size = mapsize;
  } else {
    map = _vxdb_free(map);
  }
  if (schema_cb) {
    // The engine's result is left in doda_ret for the callback to judge. The callback may rescue a
    // file without a schema, but only if it leaves a map in schemaptr.
    t->doda_ret = schema ? VXDBRET_OK : (r ? r : VXDBRET_INTERNAL);
    if ((r = t->callback[VXDB_ON_TABLE_GET_SCHEMA](t)) != VXDBRET_OK) return failed(r);
    schema = t->schemaptr != nullptr;
    if (!schema) return failed(VXDBRET_INTERNAL);
  }
  if (schema) {
    t->field_alignment = t->schemaptr->align;
    void *doda = nullptr;
    int32_t dsize = 0;
    r = _vxdbGETDODA(datno, &doda, &dsize);
    if (r == VXDBRET_OK) {
      t->dodaptr = static_cast<DATOBJ *>(doda);
      t->doda_size = dsize;
      // Counting stops at the first entry without a name or at the end of the block: with room for
      // five entries and the fourth unnamed, the count is 3.
      int32_t n = 0;
      while (n < dsize / static_cast<int32_t>(sizeof(DATOBJ)) && t->dodaptr[n].fsymb) n++;
      t->dodacount = n;
    }
    if (hooked && t->callback[VXDB_ON_TABLE_GET_DODA]) {
      // The callback puts its own layout (and count) in place.
      t->doda_ret = r;
      // The callback's result replaces the engine's, so a layout it supplies lets the open go on
      // after a failed read.
      r = t->callback[VXDB_ON_TABLE_GET_DODA](t);
    }
    if (r != VXDBRET_OK) return failed(r);
  } else {
    _vxdb_free(map);
    // A raw open of a file without schema: one field over the record.
    auto *m = static_cast<ConvMap *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ConvMap) + sizeof(ConvBlk2)), 1));
    auto *d = static_cast<DATOBJ *>(_vxdb_alloc(static_cast<int32_t>(sizeof(DATOBJ)), 2));
    if (!m || !d) {
      _vxdb_free(m);
      _vxdb_free(d);
      return failed(VXDBRET_NOMEMORY);
    }
    *m = ConvMap{0, 1, 0, 32, 16, 1, 1};
    // The layout entry keeps only a pointer to its name and outlives this call, so the name has
    // static storage.
    static char raw_name[] = "rawfld";
    d[0].fsymb = raw_name;
    d[0].ftype = VX_ARRAY;
    d[0].flen = static_cast<UCOUNT>(reclen);
    t->schemaptr = m;
    t->schema_size = static_cast<int32_t>(sizeof(ConvMap));
    t->dodaptr = d;
    t->dodacount = 1;
    t->doda_size = static_cast<int32_t>(sizeof(DATOBJ));
  }
  // The file-set definition.
  IFIL *f = nullptr;
  int32_t fsize = 0;
  if ((r = _vxdbGETIFIL(datno, &f, &fsize)) != VXDBRET_OK) return failed(r);
  _vxdbIfilFree(t);
  t->ifilptr = f;
  t->ifil_size = fsize;
  if (hooked && t->callback[VXDB_ON_TABLE_GET_IFIL]) {
    t->doda_ret = VXDBRET_OK;
    if ((r = t->callback[VXDB_ON_TABLE_GET_IFIL](t)) != VXDBRET_OK) return failed(r);
  }
  // Set before the callback runs, so that a length it puts in place is not overwritten.
  t->fixreclen = reclen;
  if (hooked && t->callback[VXDB_ON_TABLE_GET_RECLEN] &&
      (r = t->callback[VXDB_ON_TABLE_GET_RECLEN](t)) != VXDBRET_OK)
    return failed(r);
  // 65535 in either field sends both sizes to the extended create blocks. A block that says 100000
  // replaces the value, while a zero there leaves the 65535.
  if (f->dxtdsiz != 65535 && f->ixtdsiz != 65535) {
    t->dxtdsiz = f->dxtdsiz;
    t->ixtdsiz = f->ixtdsiz;
  } else {
    XCREblk x{};
    t->dxtdsiz = f->dxtdsiz;
    t->ixtdsiz = f->ixtdsiz;
    if (_vxdbGETXCREBLK(datno, &x) == VXDBRET_OK) {
      if (x.lxtsiz) t->dxtdsiz = x.lxtsiz;
      t->fdxtdsiz = x.fxtsiz;
    }
    // The first index file is numbered datno + 1, and its block speaks for the index extension
    // size.
    if (f->dnumidx > 0) {
      XCREblk y{};
      if (_vxdbGETXCREBLK(datno + 1, &y) == VXDBRET_OK) {
        if (y.lxtsiz) t->ixtdsiz = y.lxtsiz;
        t->fixtdsiz = y.fxtsiz;
      }
    }
  }
  // Field handles from the schema, the hidden fields counted apart.
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++)
    (void)vxdbFreeIndex(static_cast<VXHANDLE>(_vxdbListItem(t->indices, i)));
  (void)_vxdbListClear(t->indices);
  t->prtidx = nullptr;  // one of those
  _vxdbFreeFieldList(t);
  t->noresfld = 0;
  t->has_delfield = t->has_nulfield = t->has_rowid = t->has_recbyt = 0;
  // i is the place in the layout and own the number among visible fields. For "$DELFLD$",
  // "$NULFLD$", "qty", noresfld ends at 2 and "qty" has i = 2 but fldno 0.
  for (int32_t i = 0, own = 0; i < t->dodacount; i++) {
    DATOBJ &d = t->dodaptr[i];
    if (std::strcmp(d.fsymb, "$DELFLD$") == 0) {
      t->noresfld++;
      t->has_delfield = 1;
      if (d.flen == 4) t->create_mode |= VXCREATE_V8DELFLD;
    } else if (std::strcmp(d.fsymb, "$NULFLD$") == 0) {
      t->noresfld++;
      t->has_nulfield = 1;
    } else if (std::strcmp(d.fsymb, "$ROWID$") == 0) {
      t->noresfld++;
      t->has_rowid = 1;
      // Keeps the layout position, since the row id has no field number of its own.
      t->rowid_fld = i;
    } else {
      auto *fld = static_cast<pVXDBFIELD>(vxdbAddField(t, d.fsymb, d.ftype, d.flen));
      if (!fld) return failed(vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY);
      fld->flags = 0;
      // Points into the table's layout, so the field handles must go whenever the layout is
      // replaced.
      fld->dodaptr = &d;
      fld->fldno = own++;
    }
  }
  // What the record API keeps about the fields beside the schema; a file
  // made without it (408) has none.
  if (!raw && (r = _vxdbGetFldx(t)) != VXDBRET_OK && r != 408) return failed(r);
  if (!raw && (r = _vxdbGetTblXtdInfo(t)) != VXDBRET_OK) return failed(r);
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++)
    static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i))->flags = 0;
  if (hooked && t->callback[VXDB_ON_TABLE_GET_EXT_INFO] &&
      (r = t->callback[VXDB_ON_TABLE_GET_EXT_INFO](t)) != VXDBRET_OK)
    return failed(r);
  // Runs only after the field list and the definition are in place, as segments are resolved
  // against both.
  if ((r = _vxdbCreateIndexFromIfil(t)) != VXDBRET_OK) return failed(r);
  // These flags say what is absent. They wait for the index handles because has_recbyt is known
  // only once the indexes have been walked.
  if (!t->has_delfield) t->create_mode |= VXCREATE_NODELFLD;
  if (!t->has_nulfield) t->create_mode |= VXCREATE_NONULFLD;
  if (!t->has_rowid) t->create_mode |= VXCREATE_NOROWID;
  if (!t->has_recbyt) t->create_mode |= VXCREATE_NORECBYT;
  // The index extension the engine knows for the data file.
  char iext[kNameRoom] = {0};
  if ((r = _vxdbGETNAM(datno, iext, static_cast<int32_t>(sizeof iext - 1), 8)) != VXDBRET_OK) return failed(r);
  // The call was given one byte less than the buffer, which leaves this one for the terminator.
  iext[sizeof iext - 1] = 0;
  char *ie = _vxdb_strdup(*iext ? iext : ".idx");
  if (!ie) return failed(VXDBRET_NOMEMORY);
  replace(&t->iext, ie);
  if ((r = _vxdbReadPadChar(t)) != VXDBRET_OK) return failed(r);
  t->is_active = 1;
  // A failure from here leaves the table active; the caller closes it.
  if ((r = _vxdbGetIdentityInfo(t)) != VXDBRET_OK) return r;
  if ((r = _vxdb_GetSysTimeFields(t)) != VXDBRET_OK) return r;
  if (!raw && (r = _vxdbGetFTIResources(t)) != VXDBRET_OK) return r;
  if ((r = _vxdbSetprtidxInfo(t)) != VXDBRET_OK) return r;
  t->version++;
  t->defcount = 0;
  return VXDBRET_OK;
}

// Splits the given name into logical, physical and mirror names and hands over to
// _vxdbOpenInternal. Directories in the name are dropped unless the hint is EXT_MISSING; the
// location comes from the table's path.
VX_API VXDBRET vxdbOpenTable(VXHANDLE Handle, const char *TableName, VXOPEN_MODE OpenMode) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  t->state = VXSTATE_OPENTABLE;
  // An open that failed after the table became active is undone here. The error is set after the
  // close, so the close cannot replace it.
  auto fail = [&](VXDBRET r) {
    if (t->is_active) (void)vxdbCloseTable(t);
    t->state = VXSTATE_NONE;
    (void)vxdbSetError(t, r);
    return r;
  };
  if (!TableName) return fail(VXDBRET_NULARG);
  // Opening an active table closes it and still fails, so the caller has to open it again.
  if (t->is_active) {
    (void)vxdbCloseTable(t);
    return fail(VXDBRET_ISACTIVE);
  }
  // For a table of a database the dictionary resolves the name, so none of the hint or mirror
  // handling below applies.
  if (t->pDatabase) {
    VXDBRET r = _vxdbOpenFromDict(t, TableName, OpenMode);
    if (r != VXDBRET_OK) return fail(r);
    t->state = VXSTATE_NONE;
    return VXDBRET_OK;
  }
  if (t->ext_hint > EXT_MISSING) return fail(VXDBRET_INVARG);
  char sep = _vxdbGetPathSeparator(t->pSession);
  // In "cust.dat|m/cust2.dat" the main part is the first 8 characters and the mirror name becomes
  // "cust2".
  const char *bar = std::strchr(TableName, '|');
  size_t main_len = bar ? static_cast<size_t>(bar - TableName) : std::strlen(TableName);
  char logical[kNameRoom], mirror[kNameRoom] = {0};
  // With EXT_MISSING the main part is taken as it stands, so "cust.v1" keeps its dot; with the
  // other hints it would become "cust".
  if (t->ext_hint == EXT_MISSING) {
    if (main_len >= kNameRoom) return fail(VXDBRET_ARGSMALL);
    std::memcpy(logical, TableName, main_len);
    logical[main_len] = 0;
  } else if (!name_part(TableName, main_len, sep, logical)) {
    return fail(VXDBRET_ARGSMALL);
  }
  if (bar && !name_part(bar + 1, std::strlen(bar + 1), sep, mirror)) return fail(VXDBRET_ARGSMALL);
  if (t->ext_hint == EXT_PRESENT) {
    // The extension from the last "." after the last separator.
    const char *start = TableName, *dot = nullptr;
    for (const char *p = TableName; p < TableName + main_len; p++)
      if (*p == sep || *p == '/' || *p == '!') start = p + 1;
    for (const char *p = start; p < TableName + main_len; p++)
      if (*p == '.') dot = p;
    size_t n = dot ? static_cast<size_t>(TableName + main_len - dot) : 0;
    if (n > kMaxExt) return fail(VXDBRET_ARGSMALL);
    char *ext = n ? dup_text(dot, n) : dup_text(" ", 1);
    if (!ext) return fail(VXDBRET_NOMEMORY);
    replace(&t->fext, ext);
  }
  // All copies are made before any name is replaced, so running out of memory leaves the old names
  // whole. Logical and physical names start equal, which lets the indexes keep the names stored in
  // the files.
  char *l = dup_text(logical, std::strlen(logical)), *p = dup_text(logical, std::strlen(logical));
  char *m = *mirror ? dup_text(mirror, std::strlen(mirror)) : nullptr;
  if (!l || !p || (*mirror && !m)) {
    _vxdb_free(l);
    _vxdb_free(p);
    _vxdb_free(m);
    return fail(VXDBRET_NOMEMORY);
  }
  replace(&t->logical_name, l);
  replace(&t->physical_name, p);
  replace(&t->mirror_name, m);
  VXDBRET r = _vxdbOpenInternal(t, OpenMode);
  if (r != VXDBRET_OK) return fail(r);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCloseTable(VXHANDLE Handle) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_OK;
  if (!t->is_active) {
    t->state = VXSTATE_NONE;
    return VXDBRET_OK;
  }
  VXDBRET cb = call_table(t, VXDB_ON_TABLE_CLOSE);
  if (cb != VXDBRET_OK) {
    // The table stays open; only a refusal of the kinds the engine gives
    // is reported.
    t->state = VXSTATE_NONE;
    if (close_refused(cb)) {
      (void)vxdbSetError(t, cb);
      return cb;
    }
    return VXDBRET_OK;
  }
  // Locks are released while the files are still open, because datno is gone after the close.
  if (t->open_mode & VXOPEN_UNLOCKONCLOSE) (void)vxdbUnlockTable(t);
  // The records' contexts close with the files; the records keep their
  // slots and open new contexts when they are next used.
  (void)_vxdbIconReset(t);
  (void)_vxdbDatabaseListTable(t, 0);
  if (t->pSession && t->pSession->is_active) (void)vxdbResetAll(t);
  VXDBRET r = VXDBRET_OK;
  // Must match how the table was opened: a data-only open has no index files for _vxdbCLRFIL to
  // close.
  if (t->datno >= 0) r = (t->open_mode & VXOPEN_DATAONLY) ? close_data_only(t) : _vxdbCLRFIL(t->datno);
  if (close_refused(r)) {
    // The table stays open: it goes back into its database's list.
    (void)_vxdbDatabaseListTable(t, 1);
    t->state = VXSTATE_NONE;
    (void)vxdbSetError(t, r);
    return r;
  }
  // Reached for every engine result other than the two refusals; the handle is released and the
  // close reports success.
  t->datno = -1;
  release_open_state(t);
  t->state = VXSTATE_NONE;
  return VXDBRET_OK;
}

// Closes the files of a table whose close callback kept it open, without
// asking the callback again: the handle is about to be freed.
void _vxdbCloseForFree(pVXDBTABLE t) {
  // The engine's result is dropped, since a refusal could not keep a handle that is about to go.
  if (!t || !t->is_active) return;
  if (t->datno >= 0) (void)((t->open_mode & VXOPEN_DATAONLY) ? close_data_only(t) : _vxdbCLRFIL(t->datno));
  t->datno = -1;
  t->is_active = 0;
  (void)_vxdbDatabaseListTable(t, 0);
}

VX_API VXDBRET vxdbDetachTable(VXHANDLE Handle) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  auto done = [&](VXDBRET r) {
    t->state = VXSTATE_NONE;
    if (r) (void)vxdbSetError(t, r);
    return r;
  };
  if (!t->is_active) return done(VXDBRET_NOTACTIVE);
  VXDBRET r = call_table(t, VXDB_ON_TABLE_CLOSE);
  // Any nonzero answer stops the detach and is returned, whereas vxdbCloseTable reports only the
  // two refusal codes.
  if (r != VXDBRET_OK) return done(r);
  (void)_vxdbIconReset(t);
  (void)_vxdbDatabaseListTable(t, 0);
  if (t->pSession && t->pSession->is_active) (void)vxdbResetAll(t);
  // The data file stays open in the engine for the caller who attached it.
  t->datno = -1;
  release_open_state(t);
  return done(VXDBRET_OK);
}

// How a name given to open carries its extension. A database keeps a
// hint of its own for the tables it enters (up to EXT_PRESENT_P).
VX_API VXDBRET vxdbSetExtensionHint(VXHANDLE Handle, EXT_INFO hint) {
  // A null handle skips this branch and is refused as a table handle below.
  if (Handle && _vxdbGetHandleId(Handle) == VXDB_DATABASE_HANDLE) {
    auto *db = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE));
    if (hint < EXT_DETECT || hint > EXT_PRESENT_P) {
      (void)vxdbSetError(Handle, VXDBRET_INVARG);
      return VXDBRET_INVARG;
    }
    db->ext_hint = hint;
    return VXDBRET_OK;
  }
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_INVHANDLE;
  // A table takes hints only up to EXT_MISSING; vxdbOpenTable refuses a higher one when no
  // database is set.
  if (hint < EXT_DETECT || hint > EXT_MISSING) {
    (void)vxdbSetError(t, VXDBRET_INVARG);
    return VXDBRET_INVARG;
  }
  t->ext_hint = hint;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetExtensionHint(VXHANDLE Handle) {
  if (Handle && _vxdbGetHandleId(Handle) == VXDB_DATABASE_HANDLE)
    return static_cast<pVXDBDATABASE>(Handle)->ext_hint;
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  // -1 reports a handle that is not a table, which is why the return type is a plain integer.
  if (!t) return -1;
  return t->ext_hint;
}
