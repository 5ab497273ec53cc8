// The COBOL file information the core keeps in every data file: filled
// from a create request and compared with an existing file's.
#include <cstring>

#include "vxcbcore.h"

namespace {

unsigned bounded(unsigned n, unsigned most) { return n > most ? most : n; }

template <typename T>
bool same(uint8_t fa, T a, uint8_t fb, T b) {
  return fa == fb && (!fa || a == b);
}

}  // namespace

void vxs_infopack(RESINFO *info, const VX_OPEN2 *open, const VX_KEY2 *keys) {
  if (!info || !open || !keys) return;
  info->minlen = open->minlen, info->_minlen = 1;
  info->maxlen = open->maxlen, info->_maxlen = 1;
  info->blockfact = open->blockfact, info->_blockfact = 1;
  info->prealloc = open->prealloc, info->_prealloc = 1;
  info->extension = open->extension, info->_extension = 1;
  info->compress = static_cast<int8_t>(open->compress), info->_compress = 1;
  memset(info->comment, 0, sizeof info->comment);
  memcpy(info->comment, open->comment, strnlen(open->comment, 30));
  info->_comment = 1;
  info->nkeys = static_cast<uint16_t>(bounded(open->nkeys, RESINFO_MAXKEYS));
  for (unsigned k = 0; k < info->nkeys; ++k) {
    RESKEY &rk = info->key[k];
    rk.dup = keys[k].type & 3, rk._dup = 1;
    rk.nsegs = static_cast<uint16_t>(bounded(keys[k].nsegs, RESINFO_MAXSEGS));
    for (unsigned s = 0; s < rk.nsegs; ++s) {
      rk.seg[s].type = keys[k].seg[s].typ, rk.seg[s]._type = 1;
      rk.seg[s].mode = keys[k].seg[s].mod, rk.seg[s]._mode = 1;
    }
  }
}

int32_t vxs_infomatch(const RESINFO *a, const RESINFO *b) {
  if (!a || !b) return 0;
  if (!same(a->_minlen, a->minlen, b->_minlen, b->minlen) || !same(a->_maxlen, a->maxlen, b->_maxlen, b->maxlen) ||
      !same(a->_blockfact, a->blockfact, b->_blockfact, b->blockfact) ||
      !same(a->_prealloc, a->prealloc, b->_prealloc, b->prealloc) ||
      !same(a->_extension, a->extension, b->_extension, b->extension) ||
      !same(a->_compress, a->compress, b->_compress, b->compress))
    return 0;
  if (a->_comment != b->_comment ||
      (a->_comment && strncmp(a->comment, b->comment, 30) != 0))  // the 30 characters kept
    return 0;
  if (!same(a->_rechdr, a->rechdr, b->_rechdr, b->rechdr) ||
      !same(a->_dupscanwa, a->dupscanwa, b->_dupscanwa, b->dupscanwa) ||
      !same(a->_srlsegsiz, a->srlsegsiz, b->_srlsegsiz, b->srlsegsiz))
    return 0;
  if (a->nkeys != b->nkeys) return 0;
  const unsigned nkeys = bounded(a->nkeys, RESINFO_MAXKEYS);
  for (unsigned k = 0; k < nkeys; ++k) {
    const RESKEY &x = a->key[k], &y = b->key[k];
    if (!same(x._dup, x.dup, y._dup, y.dup) || x.nsegs != y.nsegs) return 0;
    const unsigned nsegs = bounded(x.nsegs, RESINFO_MAXSEGS);
    for (unsigned s = 0; s < nsegs; ++s) {
      if (!same(x.seg[s]._type, x.seg[s].type, y.seg[s]._type, y.seg[s].type) ||
          !same(x.seg[s]._mode, x.seg[s].mode, y.seg[s]._mode, y.seg[s].mode))
        return 0;
    }
  }
  return 1;
}
