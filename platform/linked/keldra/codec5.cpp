// The version-5 record codec: record headers, body compression and
// scrambling, as the raw readers undo them.
#include <cstring>

#include "platform/linked/keldra/internal/kfile.h"
#include "support/stdlib/internal/endian.h"

namespace keldra {

// The header takes 15 bytes, big-endian and without padding: stored at 0, data at 4, flags at 8,
// link_pos at 9, link_seg at 13. decode_rec_header reads the same offsets, so the two change
// together.
void encode_rec_header(const RecHeader &r, unsigned char *p) {
  kelmo::store_be32(p, r.stored);
  kelmo::store_be32(p + 4, r.data);
  p[8] = r.flags;
  kelmo::store_be32(p + 9, r.link_pos);
  kelmo::store_be16(p + 13, r.link_seg);
}

RecHeader decode_rec_header(const unsigned char *p) {
  RecHeader r;
  r.stored = kelmo::load_be32(p);
  r.data = kelmo::load_be32(p + 4);
  r.flags = p[8];
  r.link_pos = kelmo::load_be32(p + 9);
  r.link_seg = kelmo::load_be16(p + 13);
  return r;
}

// Runs of four or more equal bytes become a code; blanks, "0" digits and
// zero bytes have their own two-byte codes, so they pay off from three.
size_t compress_body(const unsigned char *src, size_t n, unsigned char *dst) {
  size_t out = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = src[i];
    // The count must fit one byte, so a run stops at 255: 300 blanks become runs of 255 and 45,
    // four bytes in all.
    size_t run = 1;
    while (i + run < n && src[i + run] == c && run < 255) ++run;
    bool own = c == ' ' || c == '0' || c == 0;
    if (run >= (own ? 3u : 4u)) {
      if (own) {
        dst[out++] = c == ' ' ? K_C_BLANKS : c == '0' ? K_C_ZEROS : K_C_NULS;
      } else {
        dst[out++] = K_C_RUN;
        dst[out++] = c;
      }
      dst[out++] = static_cast<unsigned char>(run);
      i += run;
      continue;
    }
    // A literal within the code range needs the escape, or expand_body would take it for a code.
    // Such bytes double in size, so dst needs room for 2 * n.
    if (c >= K_C_ESCAPE && c <= K_C_RUN) dst[out++] = K_C_ESCAPE;
    dst[out++] = c;
    ++i;
  }
  return out;
}

// Gives the expanded length, or -1 when src ends inside a code or the result would pass cap; dst
// may be partly filled by then.
long expand_body(const unsigned char *src, size_t n, unsigned char *dst, size_t cap) {
  size_t out = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = src[i];
    size_t run = 0;
    unsigned char fill = 0;
    if (c == K_C_RUN) {
      if (i + 2 >= n) return -1;
      fill = src[i + 1];
      run = src[i + 2];
      i += 3;
    } else if (c >= K_C_NULS && c <= K_C_BLANKS) {
      if (i + 1 >= n) return -1;
      fill = c == K_C_BLANKS ? ' ' : c == K_C_ZEROS ? '0' : 0;
      run = src[i + 1];
      i += 2;
    } else {
      if (c == K_C_ESCAPE) {
        if (++i >= n) return -1;
        // The escaped byte is copied as it is, even when it equals a code.
        c = src[i];
      }
      if (out >= cap) return -1;
      dst[out++] = c;
      ++i;
      continue;
    }
    if (out + run > cap) return -1;
    std::memset(dst + out, fill, run);
    out += run;
  }
  return static_cast<long>(out);
}

// The sum wraps modulo 256 and depends on the index, so descramble must start at the same byte
// with the same key. With key 3, a first byte of 254 becomes 1, and 1 - 3 wraps back to 254.
void scramble(unsigned char *p, size_t n, uint8_t key) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(p[i] + key + i * K_SCRAMBLE_STEP);
}

void descramble(unsigned char *p, size_t n, uint8_t key) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(p[i] - key - i * K_SCRAMBLE_STEP);
}

}  // namespace keldra
