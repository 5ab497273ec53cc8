// One-text-one-integer formatting for the client-layer message formats.
#include <cstdio>
#include <cstring>

#include "middleware/lib/internal/format.h"

namespace qm {

int format_one(char *out, int room, const char *format, const char *text, long long num,
               const void *ptr) {
  if (room <= 0) return 0;
  int k = 0;
  auto put = [&](const char *s, int n) {
    for (int i = 0; i < n && k < room - 1; ++i) out[k++] = s[i];
  };
  for (const char *p = format; *p;) {
    if (*p != '%') {
      put(p, 1);
      ++p;
      continue;
    }
    // One conversion: flags, width and precision, length, conversion.
    const char *start = p++;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    while (*p == 'l' || *p == 'h') ++p;
    const char conv = *p;
    if (!conv) break;
    ++p;
    char spec[32];
    int slen = static_cast<int>(p - start);
    if (slen > 24) slen = 24;
    // Drop length modifiers; the argument is passed with its own.
    int j = 0;
    for (int i = 0; i < slen - 1; ++i)
      if (start[i] != 'l' && start[i] != 'h') spec[j++] = start[i];
    char piece[512];
    int n = 0;
    switch (conv) {
      case 's':
        spec[j++] = 's';
        spec[j] = '\0';
        n = std::snprintf(piece, sizeof piece, spec, text ? text : "");
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        spec[j++] = 'l';
        spec[j++] = 'l';
        spec[j++] = conv;
        spec[j] = '\0';
        n = std::snprintf(piece, sizeof piece, spec, num);
        break;
      case 'p':
        spec[j++] = 'p';
        spec[j] = '\0';
        n = std::snprintf(piece, sizeof piece, spec, ptr);
        break;
      case '%':
        piece[0] = '%';
        n = 1;
        break;
      default:
        n = 0;
        break;
    }
    if (n < 0) n = 0;
    if (n > static_cast<int>(sizeof piece) - 1) n = static_cast<int>(sizeof piece) - 1;
    put(piece, n);
  }
  out[k] = '\0';
  return k;
}

}  // namespace qm
