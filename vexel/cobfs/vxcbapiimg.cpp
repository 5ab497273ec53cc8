// File images: the compact text of a file's record lengths and keys that
// the file utilities write and read back, e.g. "00080,00080,001,01,0,010,00000"
// (maximum and minimum length, "+" for a record number in the header, the
// key count; per key its segment count and type; per segment its length and
// offset, with ".mode.type" when either is not 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"

namespace {

constexpr int32_t kRecnumMode = 0x40000000;

// Appends one key's text; returns the new end.
char *put_key(char *p, const VX_KEY2 &k) {
  p += sprintf(p, ",%02u,%d", static_cast<unsigned>(k.nsegs), k.type);
  const unsigned n = k.nsegs > VX_MAXSEGS ? VX_MAXSEGS : k.nsegs;
  for (unsigned i = 0; i < n; i++) {
    const VX_SEG2 &s = k.seg[i];
    p += sprintf(p, ",%03u,%05u", static_cast<unsigned>(s.len), static_cast<unsigned>(s.off));
    if (s.mod || s.typ) p += sprintf(p, ".%u.%u", static_cast<unsigned>(s.mod), static_cast<unsigned>(s.typ));
  }
  return p;
}

void put_image(char *text, uint32_t maxlen, uint32_t minlen, bool recnum, unsigned nkeys, const VX_KEY2 *keys) {
  if (nkeys > VX_MAXKEYS) nkeys = VX_MAXKEYS;
  char *p = text + sprintf(text, "%05u,%05u,%s%03u", maxlen, minlen, recnum ? "+" : "", nkeys);
  for (unsigned i = 0; i < nkeys; i++) p = put_key(p, keys[i]);
}

// A reader of unsigned decimal numbers; a number must have at least one
// digit and fit 32 bits.
struct Reader {
  const char *p;
  bool number(long long *v) {
    if (*p < '0' || *p > '9') return false;
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > 0xFFFFFFFFll) return false;
    }
    *v = n;
    return true;
  }
  bool sep(char c) {
    if (*p != c) return false;
    p++;
    return true;
  }
  bool field(long long *v) { return sep(',') && number(v); }
  // A key type may be negative.
  bool signed_field(long long *v) {
    if (!sep(',')) return false;
    const bool neg = sep('-');
    if (!number(v)) return false;
    if (neg) *v = -*v;
    return true;
  }
};

bool get_keys(Reader &r, long long count, VX_OPEN2 *open, VX_KEY2 *keys) {
  if (count > VX_MAXKEYS) count = VX_MAXKEYS;
  open->nkeys = static_cast<uint16_t>(count);
  for (long long i = 0; i < count; i++) {
    VX_KEY2 &k = keys[i];
    memset(&k, 0, sizeof k);
    long long nsegs, type;
    if (!r.field(&nsegs) || !r.signed_field(&type) || nsegs > VX_MAXSEGS) return false;
    k.nsegs = static_cast<uint16_t>(nsegs), k.type = static_cast<int32_t>(type);
    for (long long s = 0; s < nsegs; s++) {
      long long len, off, mod = 0, typ = 0;
      if (!r.field(&len) || !r.sep(',') || !r.number(&off) || len > 0xFFFF || off > 0xFFFF) return false;
      if (r.sep('.') && (!r.number(&mod) || !r.sep('.') || !r.number(&typ) || mod > 0xFF || typ > 0xFF)) return false;
      k.seg[s] = VX_SEG2{static_cast<uint16_t>(off), static_cast<uint16_t>(len), static_cast<uint8_t>(typ),
                         static_cast<uint8_t>(mod)};
    }
  }
  return true;
}

int32_t read_image(IMAGEOP op, VX_OPEN2 *open, VX_KEY2 *keys, const char *text) {
  memset(open, 0, sizeof *open);
  if (!keys) keys = open->key;
  Reader r{text};
  long long maxlen = 0, minlen = 0, count;
  if (op == VXMAKE_IMG2MAKE) {
    if (!r.number(&maxlen) || !r.field(&minlen) || !r.sep(',')) return 0;
  }
  if (r.sep('+')) open->mode = kRecnumMode;
  if (!r.number(&count)) return 0;
  open->maxlen = static_cast<uint32_t>(maxlen), open->minlen = static_cast<uint32_t>(minlen);
  if (!count) return 1;
  return get_keys(r, count, open, keys) ? 1 : 0;
}

}  // namespace

extern "C" {

VX_API int32_t vxl_mkimage(IMAGEOP op, VX_INIT *conn, void *p1, void *p2, char *text) {
  (void)conn;
  switch (op) {
    case VXMAKE_FILE2IMG: {
      const auto *file = static_cast<const VX_FILE *>(p1);
      put_image(text, file->maxlen, file->minlen, (file->drvfilemode & kRecnumMode) != 0, file->nkeys, file->keys);
      return 1;
    }
    case VXMAKE_MAKE2IMG: {
      const auto *open = static_cast<const VX_OPEN2 *>(p1);
      const auto *keys = p2 ? static_cast<const VX_KEY2 *>(p2) : open->key;
      put_image(text, open->maxlen, open->minlen, (open->mode & kRecnumMode) != 0, open->nkeys, keys);
      return 1;
    }
    case VXMAKE_IMG2MAKE:
    case VXMAKE_IMGIDX2MAKE:
      return read_image(op, static_cast<VX_OPEN2 *>(p1), static_cast<VX_KEY2 *>(p2), text);
    default:
      return 1;
  }
}

}  // extern "C"
