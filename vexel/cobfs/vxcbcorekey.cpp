// The COBOL keys turned into the engine's index definitions: segment modes,
// extended segment definitions, the duplicate-scan work-around and the
// compression attribute text.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

namespace {

constexpr int32_t kMaxSegs = 16;
constexpr int32_t kMaxSegsWorkaround = 15;  // one more goes to the serial number

int32_t key_type_bits(int32_t t) {
  int32_t e = 0;
  if (t & 0x4) e |= 0x80;    // not modifiable
  if (t & 0x10) e |= 0x04;   // the compression bits
  if (t & 0x20) e |= 0x08;
  if (t & 0x100) e |= 0x200;
  if (t & 0x200) e |= 0x800;
  return e;
}

int32_t fail(VX_OUTPUT *out, int32_t line, const char *msg) {
  vxcb_core_error(&out->err, line, "vxs_key2iidx", 2, 0, 0, msg);
  return 0;
}

}  // namespace

int32_t vxs_segmode(int32_t type, int32_t mode) {
  int32_t m;
  switch (type) {
  case 1: case 19: m = VXSEG_SGNSEG; break;
  case 2: m = VXSEG_FLTSEG; break;
  case 7: case 32: m = VXSEG_REGSEG; break;
  case 14: case 15: case 20: m = VXSEG_INTSEG; break;
  case 3: case 4: case 5: case 6: case 8: case 17: case 18: case 28: case 29: case 31: m = VXSEG_GNXSEG; break;
  default: m = (mode & 0x1) ? VXSEG_UREGSEG : VXSEG_REGSEG; break;
  }
  return m | (mode & (VXSEG_DESCENDING | VXSEG_ALTSEG));
}

int32_t vxs_setKSegdef(int32_t type, keysegdef *k) {
  switch (type) {
  case 3: k->kseg_styp = 4; break;
  case 4: k->kseg_styp = 5; break;
  case 5: case 6: k->kseg_styp = 2; break;
  case 8: break;
  case 17: k->kseg_comp = 1; break;
  case 18: k->kseg_rsv1 = 2; break;
  case 28: k->kseg_comp = 3, k->kseg_rsv1 = 5; break;
  case 29: k->kseg_comp = 2; break;
  case 31: k->kseg_rsv1 = 5; break;
  default: return 1;
  }
  k->kseg_type = 2;
  return 0;
}

int32_t vxs_key2iidx(const VX_INPUT *input, VX_OUTPUT *output, IIDX *iidx, ISEG *iseg, const VX_KEY2 *keys,
                     int32_t nkeys, COUNT *altseq, int32_t is_huge, int32_t is_vlen, int32_t dupscan,
                     int32_t rechdr, int32_t srloff, int32_t srlsiz, int32_t *gnxseg) {
  (void)input;
  char msg[120];
  ISEG *seg = iseg;
  for (int32_t k = 0; k < nkeys; ++k) {
    const VX_KEY2 &key = keys[k];
    IIDX &ix = iidx[k];
    const bool dups = (key.type & 0x1) != 0;
    int32_t keylen = 0;
    bool workaround = false;
    if (dupscan && dups && is_vlen) {
      if (rechdr == 0) return fail(output, __LINE__, "disabled <fastdup> requires record header");
      if (key.nsegs > kMaxSegsWorkaround) {
        snprintf(msg, sizeof msg, "too many key segments on dup key with disabled <fastdup>: %u > %u",
                 static_cast<unsigned>(key.nsegs), static_cast<unsigned>(kMaxSegsWorkaround));
        return fail(output, __LINE__, msg);
      }
      workaround = true;
    } else if (dups) {
      keylen = is_huge ? 8 : 4;  // room for the record position that makes it unique
    }
    if (key.nsegs > kMaxSegs) {
      snprintf(msg, sizeof msg, "too many key segments: %u > %u", static_cast<unsigned>(key.nsegs),
               static_cast<unsigned>(kMaxSegs));
      return fail(output, __LINE__, msg);
    }
    memset(&ix, 0, sizeof ix);
    ix.ikeytyp = static_cast<COUNT>(key_type_bits(key.type));
    ix.ikeydup = workaround ? 0 : (dups ? 1 : 0);
    ix.inulkey = (key.type & 0x80) ? 1 : 0;
    ix.iempchr = key.nulval;
    ix.seg = seg;
    ix.altseq = altseq;
    for (int s = 0; s < key.nsegs; ++s, ++seg) {
      keylen += key.seg[s].len;
      seg->soffset = static_cast<COUNT>(rechdr + key.seg[s].off);
      seg->slength = static_cast<COUNT>(key.seg[s].len);
      seg->segmode = static_cast<COUNT>(vxs_segmode(key.seg[s].typ, key.seg[s].mod));
      if (seg->segmode & VXSEG_GNXSEG) *gnxseg = 1;
    }
    ix.inumseg = static_cast<COUNT>(key.nsegs);
    if (workaround) {
      // The serial number in the record header makes the key unique.
      seg->soffset = static_cast<COUNT>(srloff);
      seg->slength = static_cast<COUNT>(srlsiz);
      seg->segmode = VXSEG_SRLSEG;
      ++seg;
      keylen += srlsiz;
      ix.inumseg++;
    }
    ix.ikeylen = static_cast<COUNT>(keylen);
  }
  return 1;
}

char *vxs_setcompress(char *attrstr, size_t size, int32_t comptype, int32_t complevl, int32_t compstgy) {
  if (!attrstr || size == 0) return attrstr;
  attrstr[size - 1] = '\0';
  size_t n = strlen(attrstr);
  if (complevl) {
    int32_t level = complevl;
    if (comptype == 3) {
      // The run-length coder's own scale.
      static const int32_t kMap[9] = {4, 2, 1, 1, 6, 5, 3, 3, 7};
      level = complevl >= 1 && complevl <= 9 ? kMap[complevl - 1] : 0;
    }
    if (n < size) n += static_cast<size_t>(snprintf(attrstr + n, size - n, "level=%d;", level));
  }
  if (compstgy && n < size) snprintf(attrstr + n, size - n, "strategy=%d;", compstgy);
  return attrstr;
}
