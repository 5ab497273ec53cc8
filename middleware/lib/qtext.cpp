// Conversions between single-byte text, UTF-8 and UCS-2 (one to three
// byte UTF-8 sequences only), the cd family, and the byte-to-Unicode map.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qm/qtext.h"
#include "qm/qutil.h"

namespace {

bool ucs2(int code) { return code == 82 || code == 83; }

// Has to agree with put_utf8: QCVUNIC tests the room with this length and then writes without
// another check.
int utf8_len(unsigned c) { return c < 128 ? 1 : (c < 2048 ? 2 : 3); }

// Writes one to three bytes and returns how many. 233 gives 0xC0 | 3 = 195 and 0x80 | 41 = 169;
// the shifts bind tighter than the bit operators.
int put_utf8(unsigned c, unsigned char *o) {
  if (c < 128) {
    o[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 2048) {
    o[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    o[1] = static_cast<unsigned char>(0x80 | (c & 63));
    return 2;
  }
  o[0] = static_cast<unsigned char>(0xE0 | c >> 12);
  o[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 63));
  o[2] = static_cast<unsigned char>(0x80 | (c & 63));
  return 3;
}

// Length of the sequence a lead byte opens.
int seq_len(unsigned char b) { return b >= 224 ? 3 : (b >= 128 ? 2 : 1); }

// Joins the payload bits of a sequence of n bytes, all of which must be readable. E2 82 AC gives 2
// << 12 | 2 << 6 | 44 = 8364.
unsigned decode(const unsigned char *s, int n) {
  if (n == 1) return s[0];
  if (n == 2) return (s[0] & 31u) << 6 | (s[1] & 63u);
  return (s[0] & 15u) << 12 | (s[1] & 63u) << 6 | (s[2] & 63u);
}

// Copying bytes instead of casting the pointer allows units at odd addresses.
unsigned short load_unit(const unsigned char *p) {
  unsigned short u;
  std::memcpy(&u, p, 2);  // native order
  return u;
}

void store_unit(unsigned char *p, unsigned short u) { std::memcpy(p, &u, 2); }

}  // namespace

// Returns the bytes written to out. *status is 0 when all was converted, 1 when room ran out, and
// -1 for an unsupported pair or a character that cannot be converted; with 1, and with -1 from the
// three-byte case, the part already written is still returned.
extern "C" int QCVUNIC(int scode, int slen, const void *src, int tcode, int room, void *out, int *status) {
  const auto *s = static_cast<const unsigned char *>(src);
  auto *o = static_cast<unsigned char *>(out);
  int st = 0;
  int k = 0;
  if (slen < 0) slen = 0;
  if (room < 0) room = 0;
  // Equal codes are copied as raw bytes, even for codes that no other branch knows.
  if (scode == tcode) {
    const int n = slen < room ? slen : room;
    std::memcpy(o, s, static_cast<size_t>(n));
    *status = slen > room ? 1 : 0;
    return n;
  }
  if (scode == 1 && tcode == 81) {
    for (int i = 0; i < slen; ++i) {
      // Each source byte is taken as the code point of the same number, so from 128 on it needs
      // two bytes. Testing for both before writing keeps a character whole: 'a', 200 into 2 bytes
      // gives only 'a' and status 1.
      const int need = s[i] < 128 ? 1 : 2;
      if (k + need > room) {
        st = 1;
        break;
      }
      if (s[i] < 128) {
        o[k++] = s[i];
      } else {
        o[k++] = static_cast<unsigned char>(192 + s[i] / 64);
        o[k++] = static_cast<unsigned char>(128 + s[i] % 64);
      }
    }
  } else if (scode == 1 && ucs2(tcode)) {
    int n = slen;
    // Only whole units are written: three characters into 5 bytes give n = 2 and 4 bytes.
    if (room < 2 * slen) {
      st = 1;
      n = room / 2;
    }
    for (int i = 0; i < n; ++i) store_unit(o + 2 * i, s[i]);
    k = 2 * n;
  } else if (scode == 81 && (tcode == 1 || tcode == 65)) {
    int i = 0;
    while (i < slen) {
      const int n = seq_len(s[i]);
      // This test comes before the one for room, so a three-byte sequence gives -1 even when out
      // is already full.
      if (n == 3) {
        st = -1;
        break;
      }
      if (k >= room) {
        st = 1;
        break;
      }
      if (n == 1) {
        o[k++] = s[i];
        i += 1;
      } else {
        const unsigned c = i + 1 < slen ? decode(s + i, 2) : '?';
        // Decoded characters from 128 on become '?', so this is not the inverse of the 1 to 81
        // branch: 233 becomes 195, 169 and comes back as '?'.
        o[k++] = c < 128 ? static_cast<unsigned char>(c) : '?';
        i += 2;
      }
    }
    // Code 65 is a fixed-length field: blanks fill the rest of room after an early stop too, and
    // the returned length is then room.
    if (tcode == 65)
      while (k < room) o[k++] = ' ';
  } else if (scode == 81 && ucs2(tcode)) {
    int i = 0;
    while (i < slen) {
      const int n = seq_len(s[i]);
      if (k + 2 > room) {
        st = 1;
        break;
      }
      // A sequence cut off by the end of the source counts as one '?'; adding n then moves i past
      // slen and ends the loop.
      const unsigned c = i + n <= slen ? decode(s + i, n) : '?';
      store_unit(o + k, static_cast<unsigned short>(c));
      k += 2;
      i += n;
    }
  } else if (ucs2(scode) && tcode == 1) {
    // An odd last byte is no unit and is left out.
    const int units = slen / 2;
    int n = units < room ? units : room;
    if (n < units) st = 1;
    for (int i = 0; i < n; ++i) {
      const unsigned short u = load_unit(s + 2 * i);
      o[k++] = u > 127 ? '?' : static_cast<unsigned char>(u);
    }
  } else if (ucs2(scode) && tcode == 81) {
    for (int i = 0; i + 1 < slen; i += 2) {
      const unsigned short u = load_unit(s + i);
      // 'a', 8364 into 3 bytes: after 'a' k is 1 and 1 + 3 exceeds 3, so the result is 'a' with
      // status 1.
      if (k + utf8_len(u) > room) {
        st = 1;
        break;
      }
      k += put_utf8(u, o + k);
    }
  } else {
    *status = -1;
    return 0;
  }
  *status = st;
  return k;
}

// With a null buf the result is allocated with malloc and belongs to the caller. The minimum of
// one unit avoids malloc(0), so null means only that memory ran out. No terminator is added.
extern "C" unsigned short *cd8tow(const char *bytes, unsigned short *buf, int count) {
  if (!buf) buf = static_cast<unsigned short *>(std::malloc(2 * static_cast<size_t>(count > 0 ? count : 1)));
  if (!buf) return nullptr;
  // The cast prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (int i = 0; i < count; ++i) buf[i] = static_cast<unsigned char>(bytes[i]);
  return buf;
}

extern "C" unsigned short *cd8tows(const char *text, unsigned short *buf) {
  const size_t n = std::strlen(text);
  if (!buf) buf = static_cast<unsigned short *>(std::malloc(2 * n + 2));
  if (!buf) return nullptr;
  // Running up to and including n copies the terminator as well, hence the 2 * n + 2 bytes.
  for (size_t i = 0; i <= n; ++i) buf[i] = static_cast<unsigned char>(text[i]);
  return buf;
}

extern "C" char *cdwto8(const unsigned short *w, char *buf, int count) {
  if (!buf) buf = static_cast<char *>(std::malloc(static_cast<size_t>(count > 0 ? count : 1)));
  if (!buf) return nullptr;
  for (int i = 0; i < count; ++i) buf[i] = w[i] > 127 ? '?' : static_cast<char>(w[i]);
  return buf;
}

extern "C" char *cdwto8s(const unsigned short *w, char *buf) {
  size_t n = 0;
  while (w[n]) ++n;
  if (!buf) buf = static_cast<char *>(std::malloc(n + 1));
  if (!buf) return nullptr;
  for (size_t i = 0; i < n; ++i) buf[i] = w[i] >= 128 ? '?' : static_cast<char>(w[i]);
  buf[n] = '\0';
  return buf;
}

// Widens in place, so buf must hold 2 * count bytes although only count are filled on entry.
extern "C" void cd8towi(void *buf, int count) {
  auto *b = static_cast<unsigned char *>(buf);
  for (int i = count - 1; i >= 0; --i) store_unit(b + 2 * i, b[i]);  // from the end: no overlap
}

extern "C" void cdwto8i(void *buf, int count) {
  auto *b = static_cast<unsigned char *>(buf);
  // Going forward is right here: byte i is written after unit i was read from 2 * i, so unread
  // units are not overwritten.
  for (int i = 0; i < count; ++i) {
    const unsigned short u = load_unit(b + 2 * i);
    b[i] = u >= 128 ? '?' : static_cast<unsigned char>(u);
  }
}

// out needs up to three bytes per unit; no length is checked and no terminator written.
extern "C" int cdw2utf(const unsigned short *w, int count, char *out) {
  int k = 0;
  for (int i = 0; i < count; ++i) k += put_utf8(w[i], reinterpret_cast<unsigned char *>(out) + k);
  return k;
}

// Returns the units written, or 0 when the last sequence is cut, although the units before it are
// already in out.
extern "C" int cdutf2w(const char *utf, int len, unsigned short *out) {
  const auto *s = reinterpret_cast<const unsigned char *>(utf);
  int k = 0;
  for (int i = 0; i < len;) {
    const int n = seq_len(s[i]);
    if (i + n > len) {
      std::printf("Bad UTF-8 format. Last byte processed: 0x%X. ", s[i]);
      return 0;
    }
    out[k++] = static_cast<unsigned short>(decode(s + i, n));
    i += n;
  }
  return k;
}

extern "C" int cdutflen(const char *utf, int len) {
  const auto *s = reinterpret_cast<const unsigned char *>(utf);
  int k = 0;
  for (int i = 0; i < len;) {
    const int n = seq_len(s[i]);
    if (i + n > len) {
      std::printf("Bad UTF-8 format. Last byte processed: 0x%X. ", s[i]);
      return k;  // the characters before the cut sequence
    }
    ++k;
    i += n;
  }
  return k;
}

extern "C" void cdmflip(unsigned short *w, int count) {
  // The operands are widened to int, and the cast drops the bits above 16: 0x1234 gives 0x123412,
  // cut to 0x3412. A second call restores the value.
  for (int i = 0; i < count; ++i) w[i] = static_cast<unsigned short>(w[i] << 8 | w[i] >> 8);
}

extern "C" void cdsflip(unsigned short *w) {
  for (; *w; ++w) *w = static_cast<unsigned short>(*w << 8 | *w >> 8);
}

namespace {

unsigned g_map[128];
bool g_map_loaded = false;

void load_map() {
  if (g_map_loaded) return;
  // Set before any work, so a missing home or file is not tried again: the environment counts only
  // at the first call, and the map keeps '?' everywhere.
  g_map_loaded = true;
  for (unsigned &m : g_map) m = '?';
  const char *home = QUTGETENV("ZELTRA_HOME,VELM_HOME", 0);
  if (!home) return;
  char path[4096];
  if (QUTPATH(home, "lib", "dv", "a2u", path, sizeof path) < 0) return;
  FILE *f = std::fopen(path, "r");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const char *p = line;
    unsigned byte;
    unsigned code;
    // QUTSTOU moves p past the first number, ready for the second. Lines without two numbers or
    // with a byte outside 128 to 255 are skipped; a later line for the same byte replaces an
    // earlier one.
    if (!QUTSTOU(&p, &byte) || byte < 128 || byte > 255) continue;
    if (!QUTSTOU(&p, &code)) continue;
    g_map[byte - 128] = code;
  }
  std::fclose(f);
}

}  // namespace

extern "C" int QXMA2U(int byte) {
  load_map();
  // 0 to 127 stand for themselves, while negative values and those above 255 give '?'.
  if (byte < 128 || byte > 255) return byte < 128 && byte >= 0 ? byte : '?';
  return static_cast<int>(g_map[byte - 128]);
}

extern "C" int QXMU2A(int code) {
  load_map();
  // When several bytes map to one code, the lowest byte is returned.
  for (int i = 0; i < 128; ++i)
    if (g_map[i] == static_cast<unsigned>(code)) return 128 + i;
  return '?';
}
