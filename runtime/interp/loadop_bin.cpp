// Load and store routines of the binary kinds (NBS, NBU, NNS, NNU) in the
// 32-bit, 64-bit and 128-bit families, and the tables of the digit loaders.
#include <cstring>

#include "runtime/convert/int128.h"
#include "runtime/internal/loadop.h"

using cobexec::negative128;
using cobexec::u128;

namespace {

// Big-endian (step +1 from the first byte) or machine order (from the last
// byte back); signed kinds start from the sign of the most significant byte.
template <typename T>
T read_binary(const unsigned char *data, int n, bool big_endian, bool is_signed) {
  // Returning here matters because the sign test below reads a byte before the loop has checked n.
  if (n <= 0) return 0;
  // Both orders start at the most significant byte, so one loop serves them and the sign test
  // looks at the right byte.
  const unsigned char *p = big_endian ? data : data + n - 1;
  const int step = big_endian ? 1 : -1;
  // Starting from all ones extends the sign for short items: FF FE shifts in to give -2 at full
  // width, where an unsigned read gives 65534. Bytes beyond the width of T push the earlier ones
  // out at the top.
  T value = (is_signed && (*p & 0x80)) ? static_cast<T>(~static_cast<T>(0)) : 0;
  for (int i = 0; i < n; ++i, p += step) value = static_cast<T>((value << 8) | *p);
  return value;
}

// The low n bytes of value (n 1..8); bytes beyond the value's width are its
// sign or zero bytes, as the caller widened it.
void write_binary(unsigned char *dest, int n, uint64_t value, bool big_endian) {
  // Any other length leaves the destination untouched.
  if (n < 1 || n > 8) return;
  for (int i = 0; i < n; ++i) {
    // Bytes come off the low end of the value, so big-endian order fills from the last position
    // backwards: 5 into two bytes gives 00 05, or 05 00 in the other order. Higher bytes that
    // don't fit are dropped without notice.
    dest[big_endian ? n - 1 - i : i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

// The first word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t pair(const uint32_t *v) { return (static_cast<uint64_t>(v[0]) << 32) | v[1]; }
void set_pair(uint32_t *v, uint64_t x) {
  v[0] = static_cast<uint32_t>(x >> 32);
  v[1] = static_cast<uint32_t>(x);
}

// Spreads the value over four slots of 32 bits each, most significant first. Each slot is 64 bits
// wide with its upper half zero, and out must have room for four.
void set_quad(uint64_t *out, u128 x) {
  for (int i = 3; i >= 0; --i) {
    out[i] = static_cast<uint64_t>(x & 0xFFFFFFFFu);
    x >>= 32;
  }
}

}  // namespace

extern "C" {

// One row holds the digits 0 to 9 times a power of ten, padded to sixteen columns so that any
// four-bit value is a valid index; 10 to 15 count as 0.
#define DEC_ROW(p)                                                                                 \
  {                                                                                                \
    0, (p), 2 * (p), 3 * (p), 4 * (p), 5 * (p), 6 * (p), 7 * (p), 8 * (p), 9 * (p), 0, 0, 0, 0, 0, \
        0                                                                                          \
  }
// Row k belongs to the digit worth 10^k, so entry [2][7] is 700. A number is the sum of one entry
// per digit, and even eighteen nines, 10^18 - 1, fit in 64 bits.
const int64_t AdecToBinTable[18][16] = {
    DEC_ROW(INT64_C(1)),
    DEC_ROW(INT64_C(10)),
    DEC_ROW(INT64_C(100)),
    DEC_ROW(INT64_C(1000)),
    DEC_ROW(INT64_C(10000)),
    DEC_ROW(INT64_C(100000)),
    DEC_ROW(INT64_C(1000000)),
    DEC_ROW(INT64_C(10000000)),
    DEC_ROW(INT64_C(100000000)),
    DEC_ROW(INT64_C(1000000000)),
    DEC_ROW(INT64_C(10000000000)),
    DEC_ROW(INT64_C(100000000000)),
    DEC_ROW(INT64_C(1000000000000)),
    DEC_ROW(INT64_C(10000000000000)),
    DEC_ROW(INT64_C(100000000000000)),
    DEC_ROW(INT64_C(1000000000000000)),
    DEC_ROW(INT64_C(10000000000000000)),
    DEC_ROW(INT64_C(100000000000000000)),
};
#undef DEC_ROW

// Entry i is 10^i, for i from 0 to 9.
const int64_t Ascales[10] = {1,      10,      100,      1000,      10000,
                             100000, 1000000, 10000000, 100000000, 1000000000};

// The narrow family still returns 64 bits, so an item longer than four bytes arrives with its
// upper part; intreg::load() cuts it to 32.
COBEXEC_API int64_t Aload32NBS(const unsigned char *data, int n) {
  return static_cast<int64_t>(read_binary<uint64_t>(data, n, true, true));
}
// An eight-byte item with its top bit set comes back as a negative int64_t, since the bits are
// merely reinterpreted.
COBEXEC_API int64_t Aload32NBU(const unsigned char *data, int n) {
  return static_cast<int64_t>(read_binary<uint64_t>(data, n, true, false));
}
COBEXEC_API int64_t Aload32NNS(const unsigned char *data, int n) {
  return static_cast<int64_t>(read_binary<uint64_t>(data, n, false, true));
}
COBEXEC_API int64_t Aload32NNU(const unsigned char *data, int n) {
  return static_cast<int64_t>(read_binary<uint64_t>(data, n, false, false));
}

// Widened with the sign, so items longer than four bytes are filled with FF for a negative value:
// -5 into eight bytes is seven FF bytes and FB.
COBEXEC_API void Astore32NBS(unsigned char *dest, int n, int32_t value) {
  write_binary(dest, n, static_cast<uint64_t>(static_cast<int64_t>(value)), true);
}
// Widened with zeros instead: the bits of -5 in an eight-byte item give four 00 bytes, then FF FF
// FF FB.
COBEXEC_API void Astore32NBU(unsigned char *dest, int n, int32_t value) {
  write_binary(dest, n, static_cast<uint32_t>(value), true);
}
COBEXEC_API void Astore32NNS(unsigned char *dest, int n, int32_t value) {
  write_binary(dest, n, static_cast<uint64_t>(static_cast<int64_t>(value)), false);
}
COBEXEC_API void Astore32NNU(unsigned char *dest, int n, int32_t value) {
  write_binary(dest, n, static_cast<uint32_t>(value), false);
}

// The 64-bit loaders deliver two words, high word first, the layout intreg::load() copies into the
// register.
COBEXEC_API void Aload64NBS(const unsigned char *data, int n, uint32_t *out) {
  set_pair(out, read_binary<uint64_t>(data, n, true, true));
}
COBEXEC_API void Aload64NBU(const unsigned char *data, int n, uint32_t *out) {
  set_pair(out, read_binary<uint64_t>(data, n, true, false));
}
COBEXEC_API void Aload64NNS(const unsigned char *data, int n, uint32_t *out) {
  set_pair(out, read_binary<uint64_t>(data, n, false, true));
}
COBEXEC_API void Aload64NNU(const unsigned char *data, int n, uint32_t *out) {
  set_pair(out, read_binary<uint64_t>(data, n, false, false));
}

COBEXEC_API void Astore64NBS(unsigned char *dest, int n, uint32_t *value) {
  write_binary(dest, n, pair(value), true);
}
// Same work as the signed form: the value already fills the eight bytes write_binary can store, so
// there is no widening where the sign could matter.
COBEXEC_API void Astore64NBU(unsigned char *dest, int n, uint32_t *value) {
  write_binary(dest, n, pair(value), true);
}
COBEXEC_API void Astore64NNS(unsigned char *dest, int n, uint32_t *value) {
  write_binary(dest, n, pair(value), false);
}
COBEXEC_API void Astore64NNU(unsigned char *dest, int n, uint32_t *value) {
  write_binary(dest, n, pair(value), false);
}

// Clamped to the width of u128. For a longer item this reads its first sixteen bytes, the most
// significant ones in this byte order.
COBEXEC_API void Aload128NBS(const unsigned char *data, int n, uint64_t *out) {
  set_quad(out, read_binary<u128>(data, n > 16 ? 16 : n, true, true));
}
COBEXEC_API void Aload128NBU(const unsigned char *data, int n, uint64_t *out) {
  set_quad(out, read_binary<u128>(data, n > 16 ? 16 : n, true, false));
}

}  // extern "C"
