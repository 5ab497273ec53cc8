// The file information resources of a COBOL data file: the "PX!KOBI" text
// written and read back, the legacy binary forms, and the marks of the
// record-compatible kind of file.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxdbxml.h"
#include "vexel/vxgvars.h"
#include "vexel/vxres.h"

namespace {

constexpr size_t kHead = 16;  // type, number, and the length or the name
constexpr int16_t kNoResource = 408;
constexpr int16_t kTooSmall = 404;
constexpr char kInfoName[8] = "PX!KOBI";
constexpr size_t kLegacyInfo = 68;
constexpr size_t kLegacyFeat = 20;

void put32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t get32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void head(unsigned char *p, uint32_t number) {
  memset(p, 0, kHead);
  put32(p, PXRES_TYPE);
  put32(p + 4, number);
}

// The length of a resource (mode 66 into its head); 0 with the engine's
// error in *e.
uint32_t resource_length(int32_t filno, uint32_t number, int16_t *e) {
  unsigned char h[kHead];
  head(h, number);
  if (!GETRES(filno, h, h, sizeof h, VX_RES_BYNUM | VX_RES_HEADER)) {
    *e = vxcb_engine_error(-1);
    return 0;
  }
  *e = 0;
  return get32(h + 8);
}

uint32_t rev32(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

int32_t vxcbSaveInfo(int32_t datno, const RESINFO *info, const VX_INPUT *input, VX_ERROR *err, SAVEINFO_MODE mode) {
  (void)input;
  int32_t need = 0;
  vxRESINFO2Text(nullptr, &need, info);
  if (need <= 0) need = 1;
  const size_t total = kHead + static_cast<size_t>(need) + 4;  // the text, its zero and 4 more
  auto *res = static_cast<unsigned char *>(kobCALLOC(1, static_cast<uint32_t>(total)));
  if (!res) {
    vxcb_core_error(err, __LINE__, "vxcbSaveInfo", 14, 0, 0, "out of memory");
    return -1;
  }
  head(res, PXRES_KOB_INFO);
  memcpy(res + 8, kInfoName, sizeof kInfoName);
  int32_t room = need;
  vxRESINFO2Text(reinterpret_cast<char *>(res + kHead), &room, info);
  const VRLEN len = static_cast<VRLEN>(need - 1 + 20);
  const bool update = mode == SAVEINFO_ADD_KEYS || mode == SAVEINFO_ADD_XDD_INFO;
  int16_t rc = update ? UPDRES(datno, res, len) : ADDRES(datno, res, len);
  kobFREE(res);
  if (rc) vxcb_core_error(err, __LINE__, "vxcbSaveInfo", 19, rc, vxcb_engine_system(), update ? "UPDRES()" : "ADDRES()");
  return rc;
}

int32_t vxs_getres(int32_t filno, unsigned char **resdefs, int32_t *reslen, const VX_INPUT *input, VX_ERROR *err) {
  (void)input;
  *resdefs = nullptr;
  *reslen = 0;
  int16_t e = 0;
  const uint32_t len = resource_length(filno, PXRES_KOB_INFO, &e);
  if (e == kNoResource) return e;
  if (e || len < kHead || len > 0x7FFFFFF0u) {
    if (!e) e = 749;  // a length that cannot hold its own head
    vxcb_core_error(err, __LINE__, "vxs_getres", 19, e, vxcb_engine_system(), "GETRES(PXRES_KOB_INFO)");
    return e;
  }
  // Rounded up to 8, with one zero byte more so that the text always ends.
  const uint32_t room = ((len + 7) & ~7u) + 1;
  auto *res = static_cast<unsigned char *>(kobCALLOC(1, room));
  if (!res) {
    char msg[64];
    snprintf(msg, sizeof msg, "out of memory: %u bytes", room);
    vxcb_core_error(err, __LINE__, "vxs_getres", 14, 0, 0, msg);
    return -1;
  }
  head(res, PXRES_KOB_INFO);
  if (!GETRES(filno, res, res, static_cast<VRLEN>(room - 1), VX_RES_BYNUM)) {
    e = vxcb_engine_error(-1);
    kobFREE(res);
    vxcb_core_error(err, __LINE__, "vxs_getres", 19, e, vxcb_engine_system(), "GETRES(PXRES_KOB_INFO)");
    return e;
  }
  *resdefs = res;
  *reslen = static_cast<int32_t>(len);
  return 0;
}

int32_t vxs_cobfresver(unsigned char *resfeat, const IFIL *ifil) {
  const uint8_t rechdr = resfeat[17];
  if (rechdr != 4 && rechdr != 5) {
    if (resfeat[18] != 1) resfeat[18] = 0;
    return 0;
  }
  if (resfeat[18] == 1)
    return ifil && ifil->dnumidx > 0 && ifil->ix && ifil->ix[0].inumseg > 0 && ifil->ix[0].seg &&
           ifil->ix[0].seg[0].segmode == VXSEG_SRLSEG;
  resfeat[18] = 0;
  if (!ifil || !ifil->ix) return 0;
  for (int i = 0; i < ifil->dnumidx; ++i) {
    const IIDX &ix = ifil->ix[i];
    if (ix.inumseg > 0 && ix.seg && ix.seg[ix.inumseg - 1].segmode == VXSEG_SRLSEG) return 1;
    if (ix.ikeydup) return 0;
  }
  return 0;
}

int32_t vxcbGetInfo(int32_t filno, RESINFO *info, const VX_INPUT *input, VX_ERROR *err, const IFIL *ifil) {
  if (!info) return -1;
  RESINFOzero(info);
  unsigned char *res = nullptr;
  int32_t reslen = 0;
  int32_t rc = vxs_getres(filno, &res, &reslen, input, err);
  if (rc && rc != kNoResource) return rc;
  if (!rc) {
    VXXML *x = nullptr;
    const char *text = reinterpret_cast<const char *>(res + kHead);
    const int32_t n = static_cast<int32_t>(strnlen(text, static_cast<size_t>(reslen) - kHead));
    int32_t prc = vxxmlParser(&x, text, n);
    if (prc || !x) {
      char msg[320];
      if (!x) {
        vxcb_core_error(err, __LINE__, "vxcbGetInfo", 14, 0, 0, "not enough memory to parse resource");
      } else {
        snprintf(msg, sizeof msg, "bad resource: %s", x->errmsg);
        vxcb_core_error(err, __LINE__, "vxcbGetInfo", 19, 0, 0, msg);
      }
      vxxmlFree(x);
      kobFREE(res);
      return -1;
    }
    if (vxxml2RESINFO(x, info) != 0) {
      char msg[320];
      snprintf(msg, sizeof msg, "bad resource: %s", x->errmsg);
      vxcb_core_error(err, __LINE__, "vxcbGetInfo", 19, 0, 0, msg);
      vxxmlFree(x);
      kobFREE(res);
      return -1;
    }
    vxxmlFree(x);
    kobFREE(res);
    if (info->_convention) {
      if (!info->_srlsegsiz) info->srlsegsiz = 4, info->_srlsegsiz = 1;
      return 0;
    }
  } else {
    // The legacy binary information: 68 bytes, minlen only in the long form.
    unsigned char old[kLegacyInfo];
    int16_t e = 0;
    const uint32_t len = resource_length(filno, PXRES_COBOL_INFO, &e);
    if (e && e != kNoResource) {
      vxcb_core_error(err, __LINE__, "vxcbGetInfo", 19, e, vxcb_engine_system(), "GETRES(PXRES_COBOL_INFO)");
      return e;
    }
    if (!e) {
      head(old, PXRES_COBOL_INFO);
      memset(old + kHead, 0, sizeof old - kHead);
      bool ok = GETRES(filno, old, old, sizeof old, VX_RES_BYNUM) != 0;
      if (!ok && vxcb_engine_error(-1) == kTooSmall && len > kLegacyInfo) ok = true;
      if (!ok) {
        e = vxcb_engine_error(-1);
        if (e != kNoResource) {
          vxcb_core_error(err, __LINE__, "vxcbGetInfo", 19, e, vxcb_engine_system(), "GETRES(PXRES_COBOL_INFO)");
          return e;
        }
      } else {
        const bool swap = input && input->byteswap;
        uint32_t w[4] = {get32(old + 16), get32(old + 20), get32(old + 24), get32(old + 28)};
        uint32_t minlen = get32(old + 64);
        if (swap) {
          for (uint32_t &v : w) v = rev32(v);
          if (len > 67) minlen = rev32(minlen);
        }
        info->__cobn = 1;
        if (w[0]) info->maxlen = w[0], info->_maxlen = 1;
        if (len >= kLegacyInfo && minlen) info->minlen = minlen, info->_minlen = 1;
        info->blockfact = static_cast<int32_t>(w[1]), info->_blockfact = 1;
        info->prealloc = static_cast<int32_t>(w[2]), info->_prealloc = 1;
        info->extension = static_cast<int32_t>(w[3]), info->_extension = 1;
        info->compress = static_cast<int8_t>(old[32]), info->_compress = 1;
        memset(info->comment, 0, sizeof info->comment);
        memcpy(info->comment, old + 33, strnlen(reinterpret_cast<const char *>(old + 33), 30));
        info->_comment = 1;
      }
    }
  }
  // The legacy features: the sign convention, header and serial index.
  unsigned char feat[kLegacyFeat];
  head(feat, PXRES_COBOL_FEAT);
  memset(feat + kHead, 0, sizeof feat - kHead);
  if (GETRES(filno, feat, feat, sizeof feat, VX_RES_BYNUM)) {
    info->__cobf = 1;
    info->convention = static_cast<char>(feat[16]), info->_convention = 1;
    if (ifil && vxs_cobfresver(feat, ifil)) {
      if (!info->_rechdr) info->rechdr = feat[17], info->_rechdr = 1;
      if (!info->_srlidx) info->srlidx = static_cast<int8_t>(feat[18]), info->_srlidx = 1;
    }
  } else if (vxcb_engine_error(-1) != kNoResource) {
    const int16_t e = vxcb_engine_error(-1);
    vxcb_core_error(err, __LINE__, "vxcbGetInfo", 19, e, vxcb_engine_system(), "GETRES(PXRES_COBOL_FEAT)");
    return e;
  }
  if (!info->_srlsegsiz) info->srlsegsiz = 4, info->_srlsegsiz = 1;
  return 0;
}

int32_t vxs_ismodres(int32_t datno, int32_t idxno) {
  if (vxThrdHandle() < 0 || !vxThrdGet()) return -1;
  unsigned char buf[kHead];
  memset(buf, 0, sizeof buf);
  char name[16];
  snprintf(name, sizeof name, "%03d!ismod", idxno);
  memcpy(buf + 8, name, 8);
  // The name does not fit the 8-byte field: the engine looks it up by the
  // text that follows the head.
  unsigned char req[kHead + 16];
  memset(req, 0, sizeof req);
  memcpy(req + 8, name, strlen(name) < 8 ? strlen(name) : 8);
  memcpy(req + kHead, name, strlen(name) + 1);
  if (GETRES(datno, req, buf, sizeof buf, VX_RES_BYNAME)) return 0;
  return vxcb_engine_error(-1);
}

int32_t vxs_isvxbrvk(int32_t datno) { return vxs_ismodres(datno, 0) == kTooSmall ? 1 : 0; }
