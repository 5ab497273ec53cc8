// Wide-character text (SQL_C_WCHAR: UTF-16 in SQLWCHAR units of two bytes)
// and the server's text, which the driver reads and writes as UTF-8. A byte
// sequence of the server that is not UTF-8 is taken as Latin-1, one
// character a byte, so that a single-byte text still arrives whole.
#include "odbc/internal/convert.h"

#include <string.h>

namespace vxodbc {

SQLLEN wide_nts_bytes(const void *value) {
  const unsigned char *p = static_cast<const unsigned char *>(value);
  SQLLEN n = 0;
  while (p[n] || p[n + 1]) n += 2;
  return n;
}

namespace {

void put_unit(std::string *out, uint32_t u) {
  out->push_back(static_cast<char>(u & 0xFF));
  out->push_back(static_cast<char>(u >> 8));
}

// The length of the UTF-8 sequence at p (at most `left` bytes) and its code
// point; 0 when it is not a well-formed sequence.
int utf8_at(const unsigned char *p, SQLLEN left, uint32_t *cp) {
  const unsigned char b = p[0];
  int n;
  uint32_t v, least;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, v = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, v = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, v = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

}  // namespace

std::string wide_of_text(const char *text, SQLLEN bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes) * 2);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  for (SQLLEN i = 0; i < bytes;) {
    uint32_t cp = 0;
    int n = utf8_at(p + i, bytes - i, &cp);
    if (n == 0) cp = p[i], n = 1;
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put_unit(&out, 0xD800 | (cp >> 10));
      put_unit(&out, 0xDC00 | (cp & 0x3FF));
    } else {
      put_unit(&out, cp);
    }
  }
  return out;
}

std::string text_of_wide(const void *wide, SQLLEN bytes) {
  std::string out;
  const unsigned char *p = static_cast<const unsigned char *>(wide);
  const SQLLEN units = bytes / 2;
  out.reserve(static_cast<size_t>(units));
  for (SQLLEN i = 0; i < units; i++) {
    uint32_t cp = p[2 * i] | static_cast<uint32_t>(p[2 * i + 1]) << 8;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
      const uint32_t lo = p[2 * i + 2] | static_cast<uint32_t>(p[2 * i + 3]) << 8;
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i++;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

int deliver_wide(const std::string &wide, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                 SQLLEN *next_offset) {
  const SQLLEN total = static_cast<SQLLEN>(wide.size());
  const SQLLEN r = total - offset < 0 ? 0 : total - offset;
  if (len_ind) *len_ind = r;
  // Whole units and a two-byte terminator.
  const SQLLEN room = size >= 2 ? (size - 2) & ~SQLLEN{1} : -1;
  if (room < 0 || !buffer) return kErrTruncated;
  char *out = static_cast<char *>(buffer);
  const SQLLEN n = r > room ? room : r;
  memcpy(out, wide.data() + offset, static_cast<size_t>(n));
  out[n] = out[n + 1] = '\0';
  if (r > room) {
    *next_offset = offset + n;
    return kErrTruncated;
  }
  *next_offset = kDelivered;
  return 0;
}

}  // namespace vxodbc
