// Attaching a session table handle to a data file the caller opened with
// engine calls, reloading a table's schema and file-set definition, the
// copies of schemas, field-name lists and definitions they are built
// from, and closing a table's files while its definitions stay.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxblock.h"
#include "vexel/vxgvars.h"
#include "vexel/vxatrd.h"

namespace {

// Size of each name buffer in vxdbAttachTableXtd. The engine calls are told one byte less, so the
// last byte of the zeroed buffer is left over as terminator.
constexpr int32_t kNameArea = 512;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

// The masked value is compared with the whole of VXOPEN_RAW, so a mode that shares just some of
// its bits would not count as raw.
bool user_table(const pVXDBTABLE t) {
  return t->table_type == VXDB_TABLE_USER && (t->open_mode & VXOPEN_RAW) != VXOPEN_RAW;
}
bool raw(const pVXDBTABLE t) { return (t->open_mode & VXOPEN_RAW) == VXOPEN_RAW; }

// A table that is not a user table, is raw or has no callback in the slot counts as success, so
// callers need no test of their own.
VXDBRET call(pVXDBTABLE t, int slot) {
  if (!user_table(t) || !t->callback[slot]) return VXDBRET_OK;
  return t->callback[slot](t);
}

// Leaves the raw test to the caller: the reloads still record doda_ret on a raw table and skip
// just the callback itself.
bool has_callback(pVXDBTABLE t, int slot) { return t->table_type == VXDB_TABLE_USER && t->callback[slot]; }

// Takes ownership of text. A null text is stored too, after the old one is freed, so the caller
// checks for failed copies afterwards.
void replace_text(char **slot, char *text) {
  _vxdb_free(*slot);
  *slot = text;
}

// The schema's field handles, the hidden fields counted apart.
VXDBRET fields_from_schema(pVXDBTABLE t) {
  _vxdbFreeFieldList(t);
  t->noresfld = 0;
  t->has_delfield = t->has_nulfield = t->has_rowid = 0;
  // Two counters run here: i is the place in the schema, own counts the user's fields alone. With
  // $DELFLD$, $NULFLD$, A, B the field A gets fldno 0 but points at entry 2, and noresfld ends at
  // 2.
  for (int32_t i = 0, own = 0; i < t->dodacount; i++) {
    DATOBJ &d = t->dodaptr[i];
    const char *n = d.fsymb ? d.fsymb : "";
    if (std::strcmp(n, "$DELFLD$") == 0) {
      t->noresfld++;
      t->has_delfield = 1;
    } else if (std::strcmp(n, "$NULFLD$") == 0) {
      t->noresfld++;
      t->has_nulfield = 1;
    } else if (std::strcmp(n, "$ROWID$") == 0) {
      t->noresfld++;
      t->has_rowid = 1;
      // This is the place in the schema, hidden fields included, unlike a field's fldno.
      t->rowid_fld = i;
    } else {
      auto *f = static_cast<pVXDBFIELD>(vxdbAddField(t, n, d.ftype, d.flen));
      // The error recorded on the table is the more exact one; out of memory is reported when none
      // was recorded.
      if (!f) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
      f->flags = 0;
      // Points into the table's own array, so the field list has to be freed or rebuilt whenever
      // dodaptr is replaced.
      f->dodaptr = &d;
      f->fldno = own++;
    }
  }
  return VXDBRET_OK;
}

// The create mode a data file's mode word tells.
void create_mode_from_file(pVXDBTABLE t, int32_t fm) {
  // The two-bit test has to come first, because 48 includes 16. A word with 48 gives
  // VXCREATE_TRNLOG, 16 alone gives VXCREATE_PREIMG, and 32 alone sets neither.
  if ((fm & 48) == 48) t->create_mode |= VXCREATE_TRNLOG;
  else if (fm & 16) t->create_mode |= VXCREATE_PREIMG;
  // Without this bit isvarlen keeps whatever value it had.
  if (fm & 4) {
    t->isvarlen = 1;
    t->create_mode |= VXCREATE_VRLEN;
  }
  if (fm & 64) t->create_mode |= VXCREATE_WRITETHRU;
  if (fm & 128) t->create_mode |= VXCREATE_CHECKLOCK;
  if (fm & 1024) t->create_mode |= VXCREATE_CHECKREAD;
  if (_vxdbISHUGEFILE(t->datno)) t->create_mode |= VXCREATE_HUGEFILE;
}

// Runs after both reloads: fields_from_schema sets the field marks, and the definition reload
// clears recbytidx before the indices are created again. Bits are only added here, so the caller
// zeroes create_mode beforehand.
void hidden_bits(pVXDBTABLE t) {
  t->has_recbyt = t->recbytidx ? 1 : 0;
  if (!t->has_delfield) t->create_mode |= VXCREATE_NODELFLD;
  if (!t->has_nulfield) t->create_mode |= VXCREATE_NONULFLD;
  if (!t->has_rowid) t->create_mode |= VXCREATE_NOROWID;
  if (!t->has_recbyt) t->create_mode |= VXCREATE_NORECBYT;
}

}  // namespace

// Copies.
VXDBRET _vxdbDUPSCHEMA(pVXDBTABLE t, int32_t n, const DATOBJ *doda) {
  if (!t) return VXDBRET_NOTTABLE;
  if (n < 0 || (n > 0 && !doda)) return VXDBRET_NOTTABLE;
  // The map is one block, a ConvMap header followed directly by one ConvBlk2 for each field. Three
  // fields give 16 + 3 * 6 = 34 bytes.
  size_t len = sizeof(ConvMap) + sizeof(ConvBlk2) * static_cast<size_t>(n);
  auto *m = static_cast<ConvMap *>(_vxdb_alloc(static_cast<int32_t>(len), 1));
  if (!m) return VXDBRET_NOMEMORY;
  vxgvars *g = GETVEXEL(WCHVEXEL());
  // Flavor and alignment come from the engine's current globals. Each falls back in turn, down to
  // 2 for the flavor and 8 for the alignment, also when there are no globals.
  uint8_t mine = g && g->svx_uflvr ? g->svx_uflvr : 2;
  m->flavor = g && g->svxsflvr[0] ? g->svxsflvr[0] : mine;
  m->align = static_cast<uint8_t>(g && g->sappalign ? g->sappalign : g && g->svx_ualgn ? g->svx_ualgn : 8);
  m->flddelm = 0;
  m->padding = 32;
  m->maplen = static_cast<VRLEN>(len);
  m->nbrflds = m->nbrblks = n;
  auto *b = reinterpret_cast<ConvBlk2 *>(m + 1);
  for (int32_t i = 0; i < n; i++) {
    int32_t fl = dodaflen(doda[i].ftype, doda[i].flen);
    // One field with an invalid length rejects the whole schema. The table's former map stays, but
    // its field-name list is dropped.
    if (fl < 0) {
      _vxdb_free(m);
      t->cndx_names = _vxdb_free(t->cndx_names);
      return VXDBRET_INTERNAL;
    }
    b[i].len = static_cast<UCOUNT>(fl);
    // The low byte of the type is kept, and type 0 is stored as VX_STRING.
    b[i].kind = static_cast<UCOUNT>(doda[i].ftype ? (doda[i].ftype & 0xFF) : VX_STRING);
    b[i].repcnt = 0;
    b[i].pad = 0;
  }
  // The old map goes only once the new one is complete, so an earlier failure leaves it in place.
  _vxdb_free(t->schemaptr);
  t->schemaptr = m;
  t->schema_size = static_cast<int32_t>(len);
  return VXDBRET_OK;
}

// Builds a packed list in which each length byte counts itself, the name and a closing zero; a
// field without a name is the single byte 1. The names A and BC become 3 'A' 0 4 'B' 'C' 0, seven
// bytes.
VXDBRET _vxdbDUPNAMES(pVXDBTABLE t, int32_t n, const DATOBJ *doda) {
  if (!t) return VXDBRET_NOTTABLE;
  if (n < 0 || (n > 0 && !doda)) return VXDBRET_NOTTABLE;
  size_t len = 0;
  for (int32_t i = 0; i < n; i++) {
    size_t l = doda[i].fsymb ? std::strlen(doda[i].fsymb) : 0;
    if (l > 253) l = 253;  // the length byte holds the name and two
    len += l ? l + 2 : 1;
  }
  // The extra byte keeps the request above zero when there are no fields.
  auto *p = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(len + 1), 1));
  if (!p) {
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return VXDBRET_NOMEMORY;
  }
  size_t at = 0;
  for (int32_t i = 0; i < n; i++) {
    size_t l = doda[i].fsymb ? std::strlen(doda[i].fsymb) : 0;
    // Must cut exactly as the measuring loop does, or the copy would run past the block.
    if (l > 253) l = 253;
    if (!l) {
      p[at++] = 1;
      continue;
    }
    p[at++] = static_cast<unsigned char>(l + 2);
    std::memcpy(p + at, doda[i].fsymb, l);
    at += l;
    p[at++] = 0;
  }
  _vxdb_free(t->cndx_names);
  t->cndx_names = p;
  return VXDBRET_OK;
}

VXDBRET _vxdbDUPDODA(pVXDBTABLE t, int32_t n, const DATOBJ *doda) {
  if (!t) return VXDBRET_NOTTABLE;
  if (n < 0 || (n > 0 && !doda)) return VXDBRET_NOTTABLE;
  // The entries, a closing entry without name, then the names.
  size_t names = 0;
  // Each name counts its closing zero, and a missing name still takes one byte. For A and BC that
  // is 2 + 3 = 5 bytes behind three entries.
  for (int32_t i = 0; i < n; i++) names += (doda[i].fsymb ? std::strlen(doda[i].fsymb) : 0) + 1;
  size_t head = sizeof(DATOBJ) * static_cast<size_t>(n + 1);
  auto *d = static_cast<DATOBJ *>(_vxdb_alloc(static_cast<int32_t>(head + names), 1));
  if (!d) return VXDBRET_NOMEMORY;
  char *text = reinterpret_cast<char *>(d) + head;
  for (int32_t i = 0; i < n; i++) {
    size_t l = doda[i].fsymb ? std::strlen(doda[i].fsymb) : 0;
    if (doda[i].fsymb) std::memcpy(text, doda[i].fsymb, l);
    text[l] = 0;
    // A missing name becomes an empty string, not null, so a scan that stops at the first null
    // name does not end on this field.
    d[i].fsymb = text;
    d[i].fadr = doda[i].fadr;
    d[i].ftype = doda[i].ftype;
    d[i].flen = doda[i].flen;
    text += l + 1;
  }
  // Field handles made from the old array point into it, so the caller frees or rebuilds them; the
  // schema reload frees them before it gets here.
  _vxdbFreeDoda(t);
  t->dodaptr = d;
  t->doda_size = static_cast<int32_t>(head + names);
  t->dodacount = n;
  return VXDBRET_OK;
}

// Copies the whole definition into one block: the IFIL, its IIDX entries, all segments, the texts,
// the alternate sequences and the pad bytes. The first pass adds up the sizes and the second fills
// the parts in that order, so a new pointer member needs a change in both.
VXDBRET _vxdbDUPIFIL(pVXDBTABLE t, const IFIL *src) {
  if (!t || !src) return VXDBRET_INVARG;
  int32_t ni = src->dnumidx > 0 ? src->dnumidx : 0;
  size_t segs = 0, texts = 0;
  auto tlen = [](const char *s) { return s ? std::strlen(s) + 1 : 0; };
  texts += tlen(src->pfilnam) + tlen(src->rfstfld) + tlen(src->rlstfld);
  for (int32_t i = 0; i < ni && src->ix; i++) {
    segs += src->ix[i].inumseg > 0 ? static_cast<size_t>(src->ix[i].inumseg) : 0;
    texts += tlen(src->ix[i].ridxnam) + tlen(src->ix[i].aidxnam);
  }
  size_t alts = 0, pads = 0;
  for (int32_t i = 0; i < ni && src->ix; i++) {
    if (src->ix[i].altseq) alts++;
    if (src->ix[i].pvbyte) pads++;
  }
  size_t size = sizeof(IFIL) + sizeof(IIDX) * static_cast<size_t>(ni) + sizeof(ISEG) * segs + texts +
                alts * 256 * sizeof(COUNT) + pads;
  // Alternate sequences are 16-bit values: they start on an even offset.
  size += 2;
  auto *block = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(size), 1));
  if (!block) return VXDBRET_NOMEMORY;
  auto *f = reinterpret_cast<IFIL *>(block);
  *f = *src;
  auto *ix = reinterpret_cast<IIDX *>(f + 1);
  auto *sg = reinterpret_cast<ISEG *>(ix + ni);
  char *text = reinterpret_cast<char *>(sg + segs);
  // Copies a text to the running position and moves it on. Null stays null and takes no room,
  // matching what tlen counted.
  auto put = [&](const char *s) -> char * {
    if (!s) return nullptr;
    size_t l = std::strlen(s) + 1;
    std::memcpy(text, s, l);
    char *at = text;
    text += l;
    return at;
  };
  f->pfilnam = put(src->pfilnam);
  f->ix = ni ? ix : nullptr;
  for (int32_t i = 0; i < ni && src->ix; i++) {
    // The struct copy brings over the caller's pointers. Each one that is not null has to be
    // redirected into the block below, or the copy would depend on the caller's memory.
    ix[i] = src->ix[i];
    int32_t ns = src->ix[i].inumseg > 0 ? src->ix[i].inumseg : 0;
    if (ns && src->ix[i].seg) std::memcpy(sg, src->ix[i].seg, sizeof(ISEG) * static_cast<size_t>(ns));
    ix[i].seg = ns ? sg : nullptr;
    sg += ns;
    ix[i].ridxnam = put(src->ix[i].ridxnam);
    ix[i].aidxnam = put(src->ix[i].aidxnam);
  }
  f->rfstfld = put(src->rfstfld);
  f->rlstfld = put(src->rlstfld);
  // Rounds the offset behind the texts up to an even one: 101 becomes 102, while 100 stays 100.
  // The two spare bytes in size cover this step.
  auto *seq = reinterpret_cast<COUNT *>(block + ((text - reinterpret_cast<char *>(block) + 1) & ~size_t{1}));
  for (int32_t i = 0; i < ni && src->ix; i++) {
    if (!src->ix[i].altseq) continue;
    std::memcpy(seq, src->ix[i].altseq, 256 * sizeof(COUNT));
    ix[i].altseq = seq;
    seq += 256;
  }
  auto *pad = reinterpret_cast<unsigned char *>(seq);
  for (int32_t i = 0; i < ni && src->ix; i++) {
    if (!src->ix[i].pvbyte) continue;
    *pad = *src->ix[i].pvbyte;
    // One byte for each index that has a pad byte, placed last since single bytes need no
    // alignment.
    ix[i].pvbyte = pad++;
  }
  // Index handles refer to entries of the old definition through idxptr, so they should be gone by
  // now; _vxdbRELOADIFILXTD empties the index list first.
  _vxdbIfilFree(t);
  t->ifilptr = f;
  t->ifil_size = static_cast<int32_t>(size);
  return VXDBRET_OK;
}

// Reloads.
VXDBRET _vxdbRELOADSCHEMAXTD(pVXDBTABLE t, int32_t n, const DATOBJ *doda) {
  // With n above 0 and a doda the schema is copied from the caller; otherwise it is read from the
  // open file by datno. Both ways end in the same rebuild of the field list, and the caller
  // reloads the definition next to get the indices back.
  if (!t) return VXDBRET_NULARG;
  if (!t->is_active) return VXDBRET_NOTACTIVE;
  // Counts attempts, not successes: a reload that fails further down has raised it too.
  t->version++;
  t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
  t->schema_size = 0;
  _vxdbFreeDoda(t);
  // The index handles' segments point at the fields: they go first, and
  // come back with the reload of the file-set definition.
  _vxdbFreeIndexList(t->indices);
  _vxdbFreeFieldList(t);
  VXDBRET r;
  if (n > 0 && doda) {
    if ((r = _vxdbDUPSCHEMA(t, n, doda)) != VXDBRET_OK) return r;
    if (has_callback(t, VXDB_ON_TABLE_GET_SCHEMA)) {
      t->doda_ret = 0;
      if (!raw(t) && (r = t->callback[VXDB_ON_TABLE_GET_SCHEMA](t)) != VXDBRET_OK) return r;
    }
    // Read after the callback, so a map that it changed is the one that counts. _vxdbDUPDODA then
    // sets dodacount to n.
    t->dodacount = t->schemaptr->nbrflds;
    t->field_alignment = t->schemaptr->align;
    if ((r = _vxdbDUPDODA(t, n, doda)) != VXDBRET_OK) return r;
    if (has_callback(t, VXDB_ON_TABLE_GET_DODA)) {
      t->doda_ret = 0;
      if (!raw(t) && (r = t->callback[VXDB_ON_TABLE_GET_DODA](t)) != VXDBRET_OK) return r;
    }
  } else {
    void *map = nullptr;
    int32_t mapsize = 0;
    r = _vxdbGETSCHEMA(t->datno, &map, &mapsize);
    // A result shorter than the header has no usable field count.
    if (!r && mapsize < static_cast<int32_t>(sizeof(ConvMap))) r = VXDBRET_INTERNAL;
    // Here the callback sees the engine's result in doda_ret and its own return value replaces it.
    // It can thus turn a failed read into success by supplying schemaptr itself, which the null
    // check further down confirms.
    if (has_callback(t, VXDB_ON_TABLE_GET_SCHEMA)) {
      t->doda_ret = r;
      if (!raw(t)) r = t->callback[VXDB_ON_TABLE_GET_SCHEMA](t);
    }
    if (r) {
      _vxdb_free(map);
      return r;
    }
    // The buffer from the engine passes to the table without a copy.
    if (map) {
      t->schemaptr = static_cast<ConvMap *>(map);
      t->schema_size = mapsize;
    }
    if (!t->schemaptr) return VXDBRET_INTERNAL;
    t->field_alignment = t->schemaptr->align;
    // A first value from the map; when field entries are read below, the count of named ones
    // replaces it.
    t->dodacount = t->schemaptr->nbrflds;
    void *d = nullptr;
    int32_t dsize = 0;
    r = _vxdbGETDODA(t->datno, &d, &dsize);
    if (has_callback(t, VXDB_ON_TABLE_GET_DODA)) {
      t->doda_ret = r;
      if (!raw(t)) r = t->callback[VXDB_ON_TABLE_GET_DODA](t);
    }
    if (r) {
      _vxdb_free(d);
      return r;
    }
    if (d) {
      t->dodaptr = static_cast<DATOBJ *>(d);
      t->doda_size = dsize;
      // The size divided by the entry size is only an upper bound, as the block can hold name
      // texts too. The closing entry without a name ends the count.
      int32_t k = 0;
      while (k < dsize / static_cast<int32_t>(sizeof(DATOBJ)) && t->dodaptr[k].fsymb) k++;
      t->dodacount = k;
    }
  }
  if ((r = fields_from_schema(t)) != VXDBRET_OK) return r;
  // Result 408 does not stop the reload; any other error does.
  if ((r = _vxdbGetFldx(t)) != VXDBRET_OK && r != 408) return r;
  // An error here does not return at once: the flags are still cleared and the callback still
  // runs, and its result replaces this one.
  r = _vxdbGetTblXtdInfo(t);
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++)
    static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i))->flags = 0;
  if (user_table(t) && t->callback[VXDB_ON_TABLE_GET_EXT_INFO]) r = t->callback[VXDB_ON_TABLE_GET_EXT_INFO](t);
  return r;
}

VXDBRET _vxdbRELOADSCHEMA(pVXDBTABLE t) { return _vxdbRELOADSCHEMAXTD(t, 0, nullptr); }

VXDBRET _vxdbRELOADIFILXTD(pVXDBTABLE t, const IFIL *ifilptr) {
  // Needs the fields of a finished schema reload, since the segments of the new index handles
  // point at them.
  if (!t) return VXDBRET_NULARG;
  if (!t->is_active) return VXDBRET_NOTACTIVE;
  // The list itself stays; it is emptied.
  _vxdbFreeIndexList(t->indices);
  // These two handles are held outside the list, so emptying it does not free them. They go before
  // the definition because handles point into its entries.
  if (t->rowididx) (void)vxdbFreeIndex(t->rowididx);
  if (t->recbytidx) (void)vxdbFreeIndex(t->recbytidx);
  t->rowididx = t->recbytidx = nullptr;
  _vxdbIfilFree(t);
  VXDBRET r;
  if (ifilptr) {
    r = _vxdbDUPIFIL(t, ifilptr);
  } else {
    IFIL *f = nullptr;
    int32_t size = 0;
    r = _vxdbGETIFIL(t->datno, &f, &size);
    if (!r) {
      t->ifilptr = f;
      t->ifil_size = size;
    }
  }
  if (r) return r;
  // The callback runs before any index handle is made, so changes it makes to the definition take
  // effect. Unlike the schema callbacks it is not reached when the read failed.
  if (has_callback(t, VXDB_ON_TABLE_GET_IFIL)) {
    t->doda_ret = 0;
    if (!raw(t) && (r = t->callback[VXDB_ON_TABLE_GET_IFIL](t)) != VXDBRET_OK) return r;
  }
  return _vxdbCreateIndexFromIfil(t);
}

VXDBRET _vxdbRELOADIFIL(pVXDBTABLE t) { return _vxdbRELOADIFILXTD(t, nullptr); }

// Attach.
VX_API VXDBRET vxdbAttachTableXtd(VXHANDLE Handle, int32_t datno, int32_t nbrfields, DATOBJ *dodaptr,
                                  IFIL *ifilptr) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(t, r);
    return r;
  };
  if (t->is_active) return fail(VXDBRET_ISACTIVE);
  if (t->pDatabase) return fail(VXDBRET_CANTATTACH);
  // Number and active mark are set this early because the reloads read through datno and refuse an
  // inactive table.
  t->datno = datno;
  t->is_active = 1;
  // From here on an error also runs the open-error callback. The file is not closed on this path;
  // it belongs to the caller.
  auto failed = [&](VXDBRET r) {
    if (user_table(t)) (void)call(t, VXDB_ON_TABLE_OPEN_ERROR);
    return fail(r);
  };
  // The names the engine knows for the file.
  char name[kNameArea] = {0}, dext[kNameArea] = {0}, iext[kNameArea] = {0};
  VXDBRET r = _vxdbGETNAM(datno, name, kNameArea - 1, 0);
  if (!r) r = _vxdbGETNAM(datno, dext, kNameArea - 1, 7);
  if (!r) r = _vxdbGETNAM(datno, iext, kNameArea - 1, 8);
  if (r) return failed(r);
  std::string full(name), ext(dext);
  char sep = _vxdbGetPathSeparator(t->pSession);
  // Splits at the last slash or session separator. The name data/att.dat with extension .dat gives
  // the path "data" and the base "att"; without a separator the path is empty.
  size_t cut = full.find_last_of(std::string("/") + sep);
  std::string dir = cut == std::string::npos ? std::string() : full.substr(0, cut);
  std::string base = cut == std::string::npos ? full : full.substr(cut + 1);
  // The extension is cut off only if the name ends in exactly that text, case included.
  if (!ext.empty() && base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
    base.resize(base.size() - ext.size());
  // Logical and physical name start equal but are separate copies, because each is freed on its
  // own. An empty data extension is kept as one blank, an empty index extension becomes .idx.
  char *l = _vxdb_strdup(base.c_str()), *p = _vxdb_strdup(base.c_str()), *d = _vxdb_strdup(dir.c_str());
  char *de = _vxdb_strdup(ext.empty() ? " " : ext.c_str()), *ie = _vxdb_strdup(*iext ? iext : ".idx");
  replace_text(&t->logical_name, l);
  replace_text(&t->physical_name, p);
  replace_text(&t->path, d);
  replace_text(&t->fext, de);
  replace_text(&t->iext, ie);
  // Checked after the table has taken all five, so the copies that did succeed have an owner when
  // one failed.
  if (!l || !p || !d || !de || !ie) return failed(VXDBRET_NOMEMORY);
  // Type and open mode are settled before the open callback, since call() passes over tables that
  // are raw or not user tables.
  t->table_type = VXDB_TABLE_USER;
  t->doda_ret = 0;
  t->create_mode = 0;
  t->open_mode = 0;
  if ((r = call(t, VXDB_ON_TABLE_OPEN)) != VXDBRET_OK) return failed(r);
  int32_t fm = 0;
  if ((r = _vxdbGETFIL(datno, 3, &fm)) != VXDBRET_OK) return failed(r);
  // Bit 1 means shared, so its absence means exclusive: a word of 9 (1 + 8) yields just
  // VXOPEN_READONLY, and 0 yields VXOPEN_EXCLUSIVE.
  if (!(fm & 1)) t->open_mode |= VXOPEN_EXCLUSIVE;
  if (fm & 2) t->open_mode |= VXOPEN_PERMANENT;
  if (fm & 16384) t->open_mode |= VXOPEN_CORRUPT;
  if (fm & 8) t->open_mode |= VXOPEN_READONLY;
  create_mode_from_file(t, fm);
  // The schema comes before the definition because index segments need the fields, and hidden_bits
  // needs the results of both.
  if ((r = _vxdbRELOADSCHEMAXTD(t, nbrfields, dodaptr)) != VXDBRET_OK) return failed(r);
  if ((r = _vxdbRELOADIFILXTD(t, ifilptr)) != VXDBRET_OK) return failed(r);
  hidden_bits(t);
  int32_t reclen = 0;
  if ((r = _vxdbGETFIL(datno, 0, &reclen)) != VXDBRET_OK) return failed(r);
  t->fixreclen = reclen;
  if ((r = call(t, VXDB_ON_TABLE_GET_RECLEN)) != VXDBRET_OK) return failed(r);
  if (t->ifilptr) {
    t->dxtdsiz = t->ifilptr->dxtdsiz;
    t->ixtdsiz = t->ifilptr->ixtdsiz;
  }
  int32_t perm = 0;
  // A failure to read the mask is tolerated and leaves permmask as it was.
  if (_vxdbGETFIL(datno, 19, &perm) == VXDBRET_OK) t->permmask = perm;
  t->uid = 0;
  // The partition index as at open, but the caller's open file keeps its
  // rule resource unread.
  (void)_vxdbSetprtidxNumbers(t);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbAttachTable(VXHANDLE Handle, int32_t datno) {
  return vxdbAttachTableXtd(Handle, datno, 0, nullptr, nullptr);
}

// The files closed under a table that keeps its definitions and stays
// active, for a reopen under the same handle.
VXDBRET _vxdbCloseVexel(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->pSession) return VXDBRET_NOTSESSION;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(t, r);
    return r;
  };
  VXDBRET r = _vxdbIconReset(t);
  if (r) return fail(r);
  r = vxdbUnlockTable(t);
  // Result 26 from the unlock is accepted; any other error stops before the files are closed.
  if (r && r != 26) return fail(r);
  // A table whose files are already closed has -1 here and passes through without an engine call.
  if (t->datno >= 0) {
    r = _vxdbCLRFIL(t->datno);
    if (r) return fail(r);
  }
  t->datno = -1;
  return VXDBRET_OK;
}

// Reopens and reloads under the same handle (alter, rebuild, truncate).
namespace {

// The reverse of what attach reads from the mode word. Sharing is the engine's bit 1, so
// VXOPEN_READONLY alone gives 1 + 8 = 9 and VXOPEN_EXCLUSIVE alone gives 0.
int32_t engine_mode(int32_t m) {
  int32_t f = 0;
  if (!(m & VXOPEN_EXCLUSIVE)) f |= 1;
  if (m & VXOPEN_PERMANENT) f |= 2;
  if (m & VXOPEN_READONLY) f |= 8;
  if (m & VXOPEN_CHECKLOCK) f |= 128;
  if (m & VXOPEN_CHECKREAD) f |= 1024;
  if (m & VXOPEN_CORRUPT) f |= 16384;
  return f;
}

// What open derives from the files beside the schema and definition.
VXDBRET derive_from_files(pVXDBTABLE t) {
  // Cleared first because the helpers below only add bits.
  t->create_mode = 0;
  int32_t fm = 0;
  if (_vxdbGETFIL(t->datno, 3, &fm) == VXDBRET_OK) {
    bool keep = t->isvarlen != 0;
    create_mode_from_file(t, fm);
    if (!(fm & 4) && !keep) t->isvarlen = 0;
  }
  hidden_bits(t);
  int32_t reclen = 0;
  if (VXDBRET r = _vxdbGETFIL(t->datno, 0, &reclen)) return r;
  t->fixreclen = reclen;
  if (VXDBRET r = call(t, VXDB_ON_TABLE_GET_RECLEN)) return r;
  if (t->ifilptr) {
    t->dxtdsiz = t->ifilptr->dxtdsiz;
    t->ixtdsiz = t->ifilptr->ixtdsiz;
  }
  return VXDBRET_OK;
}

}  // namespace

// Opens the files by the names kept on the handle and renumbers the index handles that exist. It
// reloads no definitions; _vxdbReopenTable does that afterwards.
VXDBRET _vxdbReopenVexel(VXHANDLE Handle, int32_t mode, int32_t requiredfiles) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(t, r);
    return r;
  };
  char *file = _vxdb_MakeFilePath(t->path ? t->path : "", t->physical_name, _vxdbGetPathSeparator(t->pSession));
  if (!file) return fail(VXDBRET_NOMEMORY);
  // Set before the open, so the new mode stays on the handle even if the open fails.
  t->open_mode = mode;
  int32_t datno = -1;
  VXDBRET r = _vxdbOPNRFILX(t, file, engine_mode(mode), t->password, t->fext ? t->fext : ".dat", &datno,
                            requiredfiles);
  _vxdb_free(file);
  if (r) return fail(r);
  t->datno = datno;
  // The index handles take the numbers of their definitions' entries.
  IFIL *f = t->ifilptr;
  for (int32_t i = 0; f && i < f->dnumidx; i++) {
    IIDX *x = &f->ix[i];
    // An entry without a key length is skipped but still uses up its number, as the number comes
    // from i. With the data file at 10, the entries 0, 1 and 2 stand for 11, 12 and 13.
    if (x->ikeylen <= 0) continue;
    int32_t no = datno + i + 1;
    if (x->ridxnam && std::strcmp(x->ridxnam, "$RECBYT$") == 0) {
      t->recbyt_ix = no;
    } else if (x->ridxnam && std::strcmp(x->ridxnam, "$ROWID$") == 0) {
      t->rowid_ix = no;
    } else {
      for (int32_t k = 0; k < _vxdbListCount(t->indices); k++) {
        auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, k));
        // Matched by the address of the entry, so only handles built from the definition now on
        // the table get a number.
        if (ix->idxptr == x) ix->idxno = no;
      }
    }
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbReopenTable(pVXDBTABLE t, int32_t mode) {
  if (!t) return VXDBRET_NOTTABLE;
  // Only forgets the old number. The files have to be closed beforehand, as _vxdbCloseVexel does.
  t->datno = -1;
  VXDBRET r = _vxdbReopenVexel(t, mode, -1);
  if (r) return r;
  t->is_active = 1;
  // From here the first error skips all later steps and becomes the result.
  if (!r) r = _vxdbRELOADSCHEMA(t);
  if (!r) r = _vxdbRELOADIFIL(t);
  if (!r) r = _vxdbGetIdentityInfo(t);
  if (!r) r = _vxdb_GetSysTimeFields(t);
  if (!r) {
    _vxdbFreeFTIList(t->FTIs);
    (void)_vxdbListClear(t->FTIs);
    r = _vxdbGetFTIResources(t);
  }
  if (!r) {
    t->open_mode = mode;
    r = derive_from_files(t);
  }
  if (r) {
    // A failed reload drops the schema map but leaves the files open and the table marked active.
    t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
    t->schema_size = 0;
  }
  return r;
}

// Rebuilds everything from files that are still open under t->datno, without reopening them. The
// table is marked active first because both reloads refuse an inactive one.
VXDBRET _vxdbReloadTable(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  t->is_active = 1;
  VXDBRET r = _vxdbRELOADSCHEMA(t);
  if (!r) r = _vxdbRELOADIFIL(t);
  if (!r) r = derive_from_files(t);
  return r;
}
