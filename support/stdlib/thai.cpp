// Thai character cells: byte classes of TIS-620 and the rules by which a
// base character and its marks share one display column.
#include "kelmo/thai.h"

namespace {

bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

bool is_high(unsigned b) {
  return in(b, 0x20, 0x7E) || in(b, 0xA1, 0xD0) || b == 0xD2 || in(b, 0xE0, 0xE6);
}
bool is_middle(unsigned b) { return b == 0xD1 || in(b, 0xD4, 0xDA); }
bool is_low(unsigned b) { return in(b, 0xE8, 0xEC); }
bool is_low2(unsigned b) { return is_middle(b) || in(b, 0xE7, 0xEE); }

constexpr unsigned kSaraAm = 0xD3;  // always a cell of its own

// Bytes of the cell starting at p, of which at most `avail` may be used.
int cell_length(const unsigned char *p, int avail) {
  if (avail >= 3 && is_high(p[0]) && is_middle(p[1]) && is_low(p[2])) return 3;
  if (avail >= 2 && is_high(p[0]) && is_low2(p[1])) return 2;
  return 1;
}

const unsigned char *bytes(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

}  // namespace

extern "C" {

KELMO_API int thai_high(int byte) { return is_high(byte & 0xFF); }
KELMO_API int thai_middle(int byte) { return is_middle(byte & 0xFF); }
KELMO_API int thai_low(int byte) { return is_low(byte & 0xFF); }
KELMO_API int thai_low2(int byte) { return is_low2(byte & 0xFF); }

KELMO_API int thai_columns2bytes(const char *text, int columns) {
  const unsigned char *p = bytes(text);
  int n = 0;
  // A zero byte is in no class, so a cell never reaches past the terminator.
  for (int c = 0; c < columns; ++c) n += cell_length(p + n, 3);
  return n;
}

KELMO_API int thai_bytes2columns(const char *text, int length) {
  const unsigned char *p = bytes(text);
  int cells = 0;
  for (int n = 0; n < length; ++cells) n += cell_length(p + n, length - n);
  return cells;
}

KELMO_API int thai_adjust_x(const unsigned int *cells, int n) {
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned v = cells[i];
    if (v == 0xFF) continue;
    total += v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
  }
  return total;
}

KELMO_API int thai_illegal(unsigned int previous, int byte) {
  if ((byte & 0xFF) != kSaraAm) return 0;
  return previous > 0xFF || !is_high(previous);
}

KELMO_API int thai_increment_cursor(unsigned int previous, int byte) {
  const unsigned b = byte & 0xFF, last = previous & 0xFF;
  if (b == kSaraAm) return 1;
  if (is_middle(b) && is_middle(last)) return 1;  // two vowels cannot stack
  if (previous > 0xFF && previous <= 0xFFFF && is_middle(last) && is_low(b))
    return 0;  // the tone mark goes on top of the vowel
  if (previous <= 0xFF) {
    if (!is_high(previous) && !is_middle(previous)) return 1;
    return !is_low2(b);
  }
  return 1;
}

}  // extern "C"
