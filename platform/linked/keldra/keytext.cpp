// Reading and writing the description texts.
#include "platform/linked/keldra/internal/keytext.h"

#include <cstdio>

namespace keldra {

// Turns comma-separated decimal text into key definitions and back. parse_key_list gets its
// numbers from parse_numbers and checks them key by key. format_key writes one key with its fields
// in the same order, zero-padded.
bool parse_numbers(const char *text, kvec<unsigned long> &out) {
  out.clear();
  if (!text) return true;
  const char *p = text;
  while (*p == ' ') ++p;
  if (!*p) return true;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    unsigned long v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned long>(*p - '0');
      // Checked at each digit, so v is back within 32 bits before the next multiplication.
      if (v > 0xFFFFFFFFul) return false;
      ++p;
    }
    out.push_back(v);
    while (*p == ' ') ++p;
    if (!*p) return true;
    if (*p != ',') return false;
    ++p;
  }
}

int parse_key_list(const char *text, kvec<KeyDef> &keys) {
  kvec<unsigned long> n;
  // Empty text parses as an empty list but describes no key, so it is refused here.
  if (!parse_numbers(text, n) || n.empty()) return kParamErr;
  keys.clear();
  size_t i = 0;
  while (i < n.size()) {
    if (i + 2 > n.size() || keys.size() >= K_MAX_KEYS) return kParamErr;
    KeyDef k;
    unsigned long segs = n[i], dups = n[i + 1];
    // The length test comes before the segment loop, which reads up to n[i + 1 + 2 * segs].
    if (segs < 1 || segs > K_MAX_SEGMENTS || dups > 1 || i + 2 + 2 * segs > n.size()) return kParamErr;
    k.segments = static_cast<int>(segs);
    k.dups = dups == 1;
    for (unsigned long s = 0; s < segs; ++s) {
      unsigned long size = n[i + 2 + 2 * s], off = n[i + 3 + 2 * s];
      if (size < 1 || size > K_MAX_KEY_SIZE || off > K_MAX_RECORD) return kParamErr;
      k.sizes[s] = static_cast<uint16_t>(size);
      k.offsets[s] = static_cast<uint32_t>(off);
      k.size += static_cast<int>(size);
    }
    if (k.size > K_MAX_KEY_SIZE) return kParamErr;
    keys.push_back(k);
    // In "1,0,8,0,2,1,4,8,4,12" the first key takes 4 numbers, so the second starts at index 4 and
    // takes 6.
    i += 2 + 2 * segs;
  }
  return kOk;
}

kstring format_key(const KeyDef &k) {
  char buf[8 + 16 * 16];
  int w = std::snprintf(buf, sizeof buf, "%02d,%1d", k.segments, k.dups ? 1 : 0);
  for (int s = 0; s < k.segments; ++s)
    w += std::snprintf(buf + w, sizeof buf - static_cast<size_t>(w), ",%03u,%010u", unsigned{k.sizes[s]}, k.offsets[s]);
  return kstring(buf, static_cast<size_t>(w));
}

}  // namespace keldra
