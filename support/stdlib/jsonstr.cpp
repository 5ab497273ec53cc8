// Escaping texts for JSON strings and decoding the escapes of one. The
// output side is Latin-1, one byte per character, like the COBOL data the
// callers move.
#include "kelmo/jsonstr.h"

#include <cstddef>

namespace {

// The escape letter of a byte written as a backslash pair, or 0.
char escape_letter(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    default: return 0;
  }
}

char unescape_letter(char c) {
  switch (c) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'f': return '\f';
    case 'r': return '\r';
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    default: return 0;
  }
}

// The four hex digits at p (within the n bytes left), or -1.
long hex4(const char *p, size_t n) {
  if (n < 4) return -1;
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

extern "C" {

KELMO_API int AJsonStringEscape(char *destination, int size, const char *text, int length) {
  if (!destination || size <= 0) return 0;
  const size_t room = static_cast<size_t>(size) - 1;
  size_t n = 0;
  for (int i = 0; text && i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char letter = escape_letter(c);
    if (n + (letter ? 2 : 1) > room) break;
    if (letter) {
      destination[n++] = '\\';
      destination[n++] = letter;
    } else {
      destination[n++] = static_cast<char>(c);
    }
  }
  destination[n] = 0;
  return static_cast<int>(n);
}

KELMO_API int AJsonStringUnescape(char *destination, int size, const char *text, int length) {
  if (!destination || size <= 0) return 0;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t total = text && length > 0 ? static_cast<size_t>(length) : 0;
  size_t n = 0, i = 0;
  while (i < total && n < room) {
    char c = text[i];
    size_t used = 1;
    if (c == '\\' && i + 1 < total) {
      if (const char plain = unescape_letter(text[i + 1])) {
        c = plain;
        used = 2;
      } else if (text[i + 1] == 'u') {
        const long code = hex4(text + i + 2, total - i - 2);
        if (code >= 0) {
          used = 6;
          c = code <= 0xFF ? static_cast<char>(code) : '?';
          // A high surrogate followed by its low half is one character.
          if (code >= 0xD800 && code <= 0xDBFF && i + 7 < total && text[i + 6] == '\\' &&
              text[i + 7] == 'u') {
            const long low = hex4(text + i + 8, total - i - 8);
            if (low >= 0xDC00 && low <= 0xDFFF) used = 12;
          }
        }
      }
    }
    destination[n++] = c;
    i += used;
  }
  destination[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"
