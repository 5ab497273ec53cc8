// Key descriptions compared and merged: how an open checks the keys a
// program describes against the ones stored with the file.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"

namespace {

// A peer's segment count, bounded by the segments a key can hold.
unsigned segs(const VX_KEY2 *k) { return k->nsegs > VX_MAXSEGS ? VX_MAXSEGS : k->nsegs; }

}  // namespace

VX_API int32_t vxl_chkkeyseg(const VX_KEY2 *lkey, const VX_SEG2 *lseg, const VX_KEY2 *rkey,
                             const VX_SEG2 *rseg) {
  if (!lkey || !rkey) return KEYMISMATCH_KEYSEG;
  if (!lseg) lseg = lkey->seg;
  if (!rseg) rseg = rkey->seg;
  if (lkey->nsegs != rkey->nsegs) return KEYMISMATCH_KEYSEG;
  if ((lkey->type ^ rkey->type) & 0xC5) return KEYMISMATCH_KEYTYP;
  for (unsigned s = 0; s < segs(lkey); ++s) {
    int32_t kind = 0;
    if (lseg[s].off != rseg[s].off) kind = KEYMISMATCH_SEGOFF;
    else if (lseg[s].len != rseg[s].len) kind = KEYMISMATCH_SEGLEN;
    else if (lseg[s].typ != rseg[s].typ) kind = KEYMISMATCH_SEGTYP;
    else if (lseg[s].mod != rseg[s].mod) kind = KEYMISMATCH_SEGMOD;
    if (kind) return static_cast<int32_t>((static_cast<uint32_t>(kind) << 16) | s);
  }
  return 0;
}

VX_API void vxl_mrgkeyseg(const VX_KEY2 *skey, const VX_SEG2 *sseg, VX_KEY2 *dkey, VX_SEG2 *dseg) {
  if (!skey || !dkey) return;
  if (!sseg) sseg = skey->seg;
  // The source may be the destination's own segments: work on a copy.
  VX_SEG2 src[VX_MAXSEGS];
  const unsigned n = segs(skey);
  memcpy(src, sseg, n * sizeof(VX_SEG2));
  const int32_t type = skey->type;
  const uint8_t nulval = skey->nulval;
  const bool own = !dseg || dseg == dkey->seg;
  memset(dkey, 0, sizeof *dkey);
  if (own) dseg = dkey->seg;
  else memset(dseg, 0, VX_MAXSEGS * sizeof(VX_SEG2));
  dkey->type = type;
  dkey->nulval = nulval;
  unsigned out = 0;
  if (n > 0) dseg[out++] = src[0];
  for (unsigned s = 1; s < n; ++s) {
    VX_SEG2 &last = dseg[out - 1];
    if (src[s].mod == 0 && src[s].off == static_cast<uint32_t>(last.off) + last.len &&
        static_cast<uint32_t>(last.len) + src[s].len <= 0xFFFF) {
      last.len = static_cast<uint16_t>(last.len + src[s].len);
    } else {
      dseg[out].off = src[s].off, dseg[out].len = src[s].len;
      dseg[out].typ = src[s].typ, dseg[out].mod = src[s].mod;
      ++out;
    }
  }
  dkey->nsegs = static_cast<uint16_t>(n < 2 ? 1 : out);
}
