// Text of the record API's fixed-point types (money, currency): shared by
// their units.
#ifndef VEXEL_INTERNAL_VXDBFIXED_H
#define VEXEL_INTERNAL_VXDBFIXED_H

#include "vexel/vxdbval.h"

#include <cctype>
#include <cstdint>

namespace vxdbfixed {

// [blanks][-][+]digits[.decimals] with up to `places` decimals (missing
// places count as 0, further ones are ignored), read up to the first
// character that fits no further. An integer part above int_limit, or a
// total above max_pos (max_pos + 1 for a negative text), is OVERFLOW.
inline VXDBRET parse(const char *text, int places, uint64_t int_limit, uint64_t max_pos,
                     int64_t *out) {
  const char *s = text;
  while (std::isspace(static_cast<unsigned char>(*s))) s++;
  bool neg = false;
  if (*s == '-') neg = true, s++;
  if (*s == '+') s++;
  uint64_t ip = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); s++) {
    ip = ip * 10 + static_cast<uint64_t>(*s - '0');
    if (ip > int_limit) return VXDBRET_OVERFLOW;
  }
  uint64_t fp = 0;
  int taken = 0;
  if (*s == '.' && std::isdigit(static_cast<unsigned char>(s[1]))) {
    for (s++; std::isdigit(static_cast<unsigned char>(*s)); s++)
      if (taken < places) fp = fp * 10 + static_cast<uint64_t>(*s - '0'), taken++;
  }
  for (; taken < places; taken++) fp *= 10;
  uint64_t scale = 1;
  for (int i = 0; i < places; i++) scale *= 10;
  unsigned __int128 total = static_cast<unsigned __int128>(ip) * scale + fp;
  if (total > static_cast<unsigned __int128>(max_pos) + (neg ? 1 : 0)) return VXDBRET_OVERFLOW;
  uint64_t t = static_cast<uint64_t>(total);
  *out = neg ? static_cast<int64_t>(0 - t) : static_cast<int64_t>(t);
  return VXDBRET_OK;
}

// |v| as unsigned, also for the least value.
inline uint64_t magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// A signed result of magnitude mag, or OVERFLOW/UNDERFLOW beyond
// [min, max].
inline VXDBRET signed_result(bool neg, unsigned __int128 mag, int64_t min, int64_t max,
                             int64_t *out) {
  if (neg) {
    if (mag > static_cast<unsigned __int128>(magnitude(min))) return VXDBRET_UNDERFLOW;
    *out = static_cast<int64_t>(0 - static_cast<uint64_t>(mag));
  } else {
    if (mag > static_cast<unsigned __int128>(max)) return VXDBRET_OVERFLOW;
    *out = static_cast<int64_t>(mag);
  }
  return VXDBRET_OK;
}

}  // namespace vxdbfixed

#endif
