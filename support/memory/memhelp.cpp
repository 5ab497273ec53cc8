// Byte-area moves, fills and the collated comparison behind the runtime's
// MOVE, INITIALIZE, sort and screen code.
#include "kelmo/memhelp.h"

#include <cstddef>
#include <cstring>

namespace {

using Byte = unsigned char;

bool overlaps(const Byte *d, const Byte *s, size_t n) { return d < s + n && s < d + n; }

}  // namespace

extern "C" {

// First to last. Where the destination lies above an overlapping source the
// copied bytes are read again, so the leading bytes repeat across the area,
// just as a byte-by-byte loop would do; everywhere else memmove gives the
// same bytes faster.
KELMO_API void A_moveleft(void *destination, const void *source, long n) {
  if (n <= 0) return;
  auto *d = static_cast<Byte *>(destination);
  const auto *s = static_cast<const Byte *>(source);
  size_t len = static_cast<size_t>(n);
  if (d <= s || !overlaps(d, s, len)) {
    std::memmove(d, s, len);
    return;
  }
  for (size_t i = 0; i < len; ++i) d[i] = s[i];
}

// Last to first; the mirror image of A_moveleft.
KELMO_API void A_moveright(void *destination, const void *source, long n) {
  if (n <= 0) return;
  auto *d = static_cast<Byte *>(destination);
  const auto *s = static_cast<const Byte *>(source);
  size_t len = static_cast<size_t>(n);
  if (d >= s || !overlaps(d, s, len)) {
    std::memmove(d, s, len);
    return;
  }
  for (size_t i = len; i-- > 0;) d[i] = s[i];
}

KELMO_API void A_fillch(void *destination, long n, int c) {
  if (n <= 0) return;
  std::memset(destination, c, static_cast<size_t>(n));
}

// The pattern may be an element of the destination itself (an array filled
// from its first element): it is copied once, and the rest is doubled from
// the part already written.
KELMO_API void A_generic_fill(void *destination, long count, long size, const void *pattern) {
  if (count <= 0 || size <= 0) return;
  size_t total;
  if (__builtin_mul_overflow(static_cast<size_t>(count), static_cast<size_t>(size), &total))
    return;
  auto *d = static_cast<Byte *>(destination);
  size_t done = static_cast<size_t>(size);
  std::memmove(d, pattern, done);
  while (done < total) {
    size_t step = done < total - done ? done : total - done;
    std::memcpy(d + done, d, step);
    done += step;
  }
}

KELMO_API int A_memCmpCollate(const void *a, const void *b, long n, const unsigned char *table) {
  const auto *x = static_cast<const Byte *>(a);
  const auto *y = static_cast<const Byte *>(b);
  for (long i = 0; i < n; ++i) {
    Byte cx = table[x[i]];
    Byte cy = table[y[i]];
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
