// What the record API keeps about fields and a table beside the engine's
// schema, as resources of the data file: the field extras ("PX!DFLD", 32
// bytes per field), the default values ("PX!DFL2") and the pad resource
// ("PX!DPAD", 256 bytes); the padding of text fields and its removal.
//
// Every resource starts with a 20-byte header: type and number as the
// client holds them, an 8-byte name, the format version. The version and
// every number after the header are in the server's byte order.
#include <cstring>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"
#include "vexel/vxres.h"

namespace {

constexpr int32_t kHead = 20;
constexpr int32_t kEntry = 32;
constexpr uint32_t kResType = 1;
constexpr uint32_t kFldxNumber = 1, kPadNumber = 2, kDefaultsNumber = 4;
// The older files kept the same resources under these types.
constexpr uint32_t kOldFldxType = 0x0F000000u, kOldPadType = 0xF0000000u;
constexpr int32_t kFldxVersion = 6;
constexpr int32_t kPadVersion = 2;
constexpr int32_t kPadSize = VXDB_PADRES_SIZE;
// Offsets in the pad resource after its header.
constexpr int32_t kPadHigh = 20, kPadLow = 24, kPadChar = 28, kPadDlm = 32;
// A resource is one engine record: nothing larger is believed.
constexpr uint32_t kMaxResource = 16u << 20;
constexpr int32_t kHeaderReply = 12;

// The client's own flavour (least significant byte first) unless the
// instance was given another.
constexpr uint8_t kClientFlavour = 2;

// The server's byte order: most significant byte first?
bool server_big() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  uint8_t mine = g && g->svx_uflvr ? g->svx_uflvr : kClientFlavour;
  uint8_t theirs = g && g->svxsflvr[0] ? g->svxsflvr[0] : mine;
  return theirs == 1;
}

void put16(unsigned char *p, int32_t v, bool big) {
  auto u = static_cast<uint16_t>(v);
  if (big) {
    p[0] = static_cast<unsigned char>(u >> 8);
    p[1] = static_cast<unsigned char>(u);
  } else {
    vx_put_le16(p, u);
  }
}
int32_t get16s(const unsigned char *p, bool big) {
  uint16_t u = big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : vx_le16(p);
  return static_cast<int16_t>(u);
}
void put32(unsigned char *p, int32_t v, bool big) {
  if (big)
    vx_put_be32(p, static_cast<uint32_t>(v));
  else
    vx_put_le32(p, static_cast<uint32_t>(v));
}
int32_t get32(const unsigned char *p, bool big) {
  return static_cast<int32_t>(big ? vx_be32(p) : vx_le32(p));
}

// The header's type and number travel as the client holds them.
void put_head(unsigned char *b, uint32_t type, uint32_t number, const char *name, int32_t version, bool big) {
  std::memcpy(b, &type, 4);
  std::memcpy(b + 4, &number, 4);
  std::memset(b + 8, 0, 8);
  std::memcpy(b + 8, name, std::strlen(name));
  put32(b + 16, version, big);
}

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }
pVXDBFIELD field_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i)); }

VXDBRET engine_error() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  return g && g->suerr_cod ? g->suerr_cod : -1;
}

// Reads resource (type, number) of the open data file whole into a new
// block (*pLen its length, _vxdb_free): the header first, which says how
// long the resource is, then exactly that much. 408 when there is none;
// a length below the 20-byte header or beyond any resource is
// VXDBRET_INTERNAL.
VXDBRET read_whole(int32_t datno, uint32_t type, uint32_t number, unsigned char **out, int32_t *pLen) {
  *out = nullptr;
  *pLen = 0;
  unsigned char key[kHead] = {0};
  std::memcpy(key, &type, 4);
  std::memcpy(key + 4, &number, 4);
  unsigned char head[kHeaderReply] = {0};
  LONG at = GETRES(static_cast<FILNO>(datno), key, head, kHeaderReply, static_cast<COUNT>(VX_RES_BYNUM | VX_RES_HEADER));
  if (at == 0) return engine_error();
  uint32_t total;
  std::memcpy(&total, head + 8, 4);
  if (total < static_cast<uint32_t>(kHead) || total > kMaxResource) return VXDBRET_INTERNAL;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(total), 1));
  if (!b) return VXDBRET_NOMEMORY;
  at = GETRES(static_cast<FILNO>(datno), key, b, static_cast<VRLEN>(total), VX_RES_BYNUM);
  if (at == 0) {
    _vxdb_free(b);
    return engine_error();
  }
  *out = b;
  *pLen = static_cast<int32_t>(total);
  return VXDBRET_OK;
}

void set_default(pVXDBFIELD f, const unsigned char *value, int32_t len, int32_t type) {
  f->defvalue = static_cast<char *>(_vxdb_free(f->defvalue));
  f->deflength = 0;
  if (type == VXDEF_LITERAL && len > 0) {
    f->defvalue = _vxdb_stralloc(len);
    if (!f->defvalue) return;
    std::memcpy(f->defvalue, value, static_cast<size_t>(len));
    f->deflength = len;
  }
  if (f->defflag == VXDEF_NODFLT && f->pTable) f->pTable->defcount++;
  f->defflag = static_cast<VXDEF_TYPE>(type);
}

}  // namespace

extern "C" {

void *_vxdbAllocFldx(VXHANDLE hTable) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return nullptr;
  int32_t n = _vxdbListCount(t->fields);
  if (t->dodacount > n) n = t->dodacount;
  return _vxdb_alloc(kHead + kEntry * n, 1);
}

VXDBRET _vxdbPutFldx(VXHANDLE hTable) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  bool big = server_big();
  int32_t n = _vxdbListCount(t->fields);
  auto *b = static_cast<unsigned char *>(_vxdbAllocFldx(t));
  if (!b) return VXDBRET_NOMEMORY;
  put_head(b, kResType, kFldxNumber, "PX!DFLD", kFldxVersion, big);
  int64_t values = 0;
  for (int32_t i = 0; i < n; i++) {
    pVXDBFIELD f = field_at(t, i);
    if (!f) {
      _vxdb_free(b);
      return VXDBRET_NOTFIELD;
    }
    unsigned char *e = b + kHead + kEntry * i;
    put16(e, f->nonull, big);
    put16(e + 2, f->fprec, big);
    put16(e + 4, f->fscale, big);
    put16(e + 6, f->binflag, big);
    if (f->defflag != VXDEF_NODFLT) {
      int32_t len = f->defflag == VXDEF_LITERAL && f->defvalue ? f->deflength : 0;
      put32(e + 8, len, big);
      put16(e + 12, f->defflag, big);
      values += len;
    }
  }
  VXDBRET r = _vxdbADDRES(t->datno, b, kHead + kEntry * n);
  _vxdb_free(b);
  if (r != VXDBRET_OK || values <= 0) return r;
  if (values + kHead > static_cast<int64_t>(kMaxResource)) return VXDBRET_TOOBIG;
  auto *d = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(kHead + values), 1));
  if (!d) return VXDBRET_NOMEMORY;
  put_head(d, kResType, kDefaultsNumber, "PX!DFL2", 0, big);
  int32_t at = kHead;
  for (int32_t i = 0; i < n; i++) {
    pVXDBFIELD f = field_at(t, i);
    if (f->defflag != VXDEF_LITERAL || !f->defvalue || f->deflength <= 0) continue;
    std::memcpy(d + at, f->defvalue, static_cast<size_t>(f->deflength));
    at += f->deflength;
  }
  r = _vxdbADDRES(t->datno, d, at);
  _vxdb_free(d);
  return r;
}

VXDBRET _vxdbGetFldx(VXHANDLE hTable) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  bool big = server_big();
  unsigned char *b = nullptr;
  int32_t len = 0;
  VXDBRET r = read_whole(t->datno, kResType, kFldxNumber, &b, &len);
  if (r == 408) r = read_whole(t->datno, kOldFldxType, kFldxNumber, &b, &len);
  if (r != VXDBRET_OK) return r;
  int32_t version = get32(b + 16, big);
  int32_t entries = (len - kHead) / kEntry;
  int32_t n = _vxdbListCount(t->fields);
  auto entry = [&](int32_t i) { return b + kHead + kEntry * i; };
  if (version <= 2) {
    // One entry per schema entry; the hidden fields' entries are passed.
    int32_t fi = 0;
    for (int32_t i = 0; i < t->dodacount && fi < n; i++) {
      const char *name = t->dodaptr[i].fsymb;
      if (name && (std::strcmp(name, "$DELFLD$") == 0 || std::strcmp(name, "$NULFLD$") == 0)) continue;
      if (i >= entries) {
        _vxdb_free(b);
        return VXDBRET_INTERNAL;
      }
      pVXDBFIELD f = field_at(t, fi++);
      if (!f) {
        _vxdb_free(b);
        return VXDBRET_NOTFIELD;
      }
      f->nonull = get16s(entry(i), big);
      f->fprec = static_cast<uint16_t>(get16s(entry(i) + 2, big));
      f->fscale = static_cast<int16_t>(get16s(entry(i) + 4, big));
    }
    for (int32_t i = 0; i < n; i++)
      if (pVXDBFIELD f = field_at(t, i)) f->flags = 0;
    _vxdb_free(b);
    return VXDBRET_OK;
  }
  if (entries < n) {
    _vxdb_free(b);
    return VXDBRET_INTERNAL;
  }
  unsigned char *d = nullptr;
  int32_t dlen = 0, at = kHead;
  if (version >= 5) {
    r = read_whole(t->datno, kResType, kDefaultsNumber, &d, &dlen);
    if (r == 408) r = VXDBRET_OK;
    if (r != VXDBRET_OK) {
      _vxdb_free(b);
      return r;
    }
  }
  for (int32_t i = 0; i < n && r == VXDBRET_OK; i++) {
    pVXDBFIELD f = field_at(t, i);
    if (!f) {
      r = VXDBRET_NOTFIELD;
      break;
    }
    const unsigned char *e = entry(i);
    f->nonull = get16s(e, big);
    f->fprec = static_cast<uint16_t>(get16s(e + 2, big));
    f->fscale = static_cast<int16_t>(get16s(e + 4, big));
    f->binflag = static_cast<VXDB_BINARY_FLAG>(get16s(e + 6, big));
    if (version < 5) continue;
    int32_t deflen = get32(e + 8, big);
    int32_t type = version >= 6 ? get16s(e + 12, big) : (deflen > 0 ? VXDEF_LITERAL : VXDEF_NODFLT);
    if (deflen < 0 || (type == VXDEF_LITERAL && deflen > dlen - at)) {
      // A length the default values do not hold.
      r = VXDBRET_INTERNAL;
      break;
    }
    if (type == VXDEF_LITERAL) {
      set_default(f, d + at, deflen, type);
      if (deflen > 0 && !f->defvalue) r = VXDBRET_NOMEMORY;
      at += deflen;
    } else if (type != VXDEF_NODFLT) {
      set_default(f, nullptr, 0, type);
    }
  }
  for (int32_t i = 0; i < n; i++)
    if (pVXDBFIELD f = field_at(t, i)) f->flags = 0;
  _vxdb_free(d);
  _vxdb_free(b);
  return r;
}

VX_API VXDBRET _vxdbGetPadResource(VXHANDLE hTable, void *pPad, int32_t LockIt) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  if (!pPad) return VXDBRET_NULARG;
  auto *p = static_cast<unsigned char *>(pPad);
  std::memset(p, 0, kPadSize);
  COUNT mode = static_cast<COUNT>(LockIt ? VX_RES_BYNUM | VX_RES_LOCK : VX_RES_BYNUM);
  const uint32_t types[] = {kResType, kOldPadType};
  for (uint32_t type : types) {
    unsigned char key[kHead] = {0};
    std::memcpy(key, &type, 4);
    std::memcpy(key + 4, &kPadNumber, 4);
    LONG at = GETRES(static_cast<FILNO>(t->datno), key, p, kPadSize, mode);
    LONG high = vxGETHGH();
    if (at == 0) {
      VXDBRET r = engine_error();
      if (r == 408) continue;
      return r;
    }
    bool big = server_big();
    put32(p + kPadHigh, high, big);
    put32(p + kPadLow, at, big);
    // Back in the client's order for the caller.
    for (int32_t off = 16; off < kPadSize; off += 4) {
      int32_t v = get32(p + off, big);
      std::memcpy(p + off, &v, 4);
    }
    return VXDBRET_OK;
  }
  return 408;
}

}  // extern "C"

// The pad resource goes to the file in the server's order; the caller's
// area is left in the client's.
static VXDBRET store_pad(pVXDBTABLE t, const void *pPad, bool add) {
  unsigned char out[kPadSize];
  std::memcpy(out, pPad, kPadSize);
  bool big = server_big();
  for (int32_t off = 16; off < kPadSize; off += 4) {
    int32_t v;
    std::memcpy(&v, out + off, 4);
    put32(out + off, v, big);
  }
  return add ? _vxdbADDRES(t->datno, out, kPadSize) : _vxdbUPDRES(t->datno, out, kPadSize);
}

extern "C" {

VXDBRET _vxdbAddPadResource(VXHANDLE hTable, void *pPad) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  if (!pPad) return VXDBRET_NULARG;
  return store_pad(t, pPad, true);
}

VXDBRET _vxdbUpdPadResource(VXHANDLE hTable, void *pPad) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  if (!pPad) return VXDBRET_NULARG;
  return store_pad(t, pPad, false);
}

// A new pad resource (client order) with the two characters.
void _vxdbNewPadResource(void *pPad, char padchar, char dlmchar) {
  auto *p = static_cast<unsigned char *>(pPad);
  std::memset(p, 0, kPadSize);
  std::memcpy(p, &kResType, 4);
  std::memcpy(p + 4, &kPadNumber, 4);
  std::memcpy(p + 8, "PX!DPAD", 7);
  int32_t v = kPadVersion, pc = static_cast<unsigned char>(padchar), dc = static_cast<unsigned char>(dlmchar);
  std::memcpy(p + 16, &v, 4);
  std::memcpy(p + kPadChar, &pc, 4);
  std::memcpy(p + kPadDlm, &dc, 4);
}

void _vxdbSetPadResourceChars(void *pPad, char padchar, char dlmchar) {
  auto *p = static_cast<unsigned char *>(pPad);
  int32_t pc = static_cast<unsigned char>(padchar), dc = static_cast<unsigned char>(dlmchar);
  std::memcpy(p + kPadChar, &pc, 4);
  std::memcpy(p + kPadDlm, &dc, 4);
}

VXDBRET _vxdbReadPadChar(VXHANDLE hTable) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  unsigned char pad[kPadSize];
  VXDBRET r = _vxdbGetPadResource(t, pad, 0);
  if (r == 408) return VXDBRET_OK;
  if (r != VXDBRET_OK) return r;
  int32_t pc, dc;
  std::memcpy(&pc, pad + kPadChar, 4);
  std::memcpy(&dc, pad + kPadDlm, 4);
  t->padchar = static_cast<char>(pc);
  t->dlmchar = static_cast<char>(dc);
  return VXDBRET_OK;
}

VXDBRET _vxdbPadField(char *pField, int32_t field_size, int32_t field_len, char padchar, char dlmchar) {
  if (!pField) return VXDBRET_NULARG;
  if (field_len < 0 || field_len >= field_size) return VXDBRET_OK;
  std::memset(pField + field_len, static_cast<unsigned char>(padchar), static_cast<size_t>(field_size - field_len));
  pField[field_size - 1] = dlmchar;
  return VXDBRET_OK;
}

VXDBRET _vxdbTrimField(char *pField, int32_t field_size, int32_t *field_len, char padchar, char dlmchar) {
  if (!pField) return VXDBRET_NULARG;
  if (field_size <= 0 || pField[field_size - 1] != dlmchar) return VXDBRET_OK;
  int32_t end = field_size - 1;
  while (end > 0 && pField[end - 1] == padchar) end--;
  pField[end] = '\0';
  if (field_len) *field_len = end;
  return VXDBRET_OK;
}

int32_t _vxdbIsSCHSEG(int32_t segmode) {
  int32_t m = segmode & (1 | 2 | 4 | 8 | 256);
  return m == VXSEG_SCHSEG || m == VXSEG_USCHSEG || m == VXSEG_VSCHSEG || m == VXSEG_UVSCHSEG ||
         m == VXSEG_SCHSRL;
}

}  // extern "C"
