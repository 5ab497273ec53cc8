// Comparing texts without regard to letter case (ASCII letters), as the
// Windows tools compare file names, keys and data-source names.
#ifndef TAVKIT_INTERNAL_NOCASE_H
#define TAVKIT_INTERNAL_NOCASE_H

#include <cstddef>

namespace tkos {

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal over the first n characters (both texts zero-terminated).
inline bool equal_nocase_n(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

inline bool equal_nocase(const char *a, const char *b) { return equal_nocase_n(a, b, static_cast<size_t>(-1)); }

}  // namespace tkos

#endif
