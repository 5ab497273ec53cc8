// One value converted between the host codes and the middleware's forms:
// the per-source rules, then the two common tails (text and numeric).
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "middleware/client/include/qmc/qdbconv.h"
#include "qm/qdate.h"
#include "qm/qnum.h"
#include "qm/qtext.h"
#include "qm/qval.h"

namespace {

constexpr int kPtr = 3;

bool numeric_target(int t) {
  return t == 0 || t == 2 || t == 4 || t == 5 || t == 6 || t == 8 || t == 10 || t == 11 || t == 66 || t == 80 ||
         t == 85;
}

void put16(unsigned char *p, int n, bool big) {
  if (big) {
    p[0] = static_cast<unsigned char>(n >> 8);
    p[1] = static_cast<unsigned char>(n);
  } else {
    const unsigned short s = static_cast<unsigned short>(n);
    std::memcpy(p, &s, 2);
  }
}

// The text tail: scode is the form of the bytes (1 single-byte, 81 UTF-8).
int text_out(int scode, const unsigned char *data, int n, int tcode, int room, void *out) {
  if (tcode == kPtr) {
    char *dst = *static_cast<char **>(out);
    if (!dst) return -1;
    std::memcpy(dst, data, static_cast<size_t>(n));
    dst[n] = '\0';
    return 0;
  }
  auto *o = static_cast<unsigned char *>(out);
  int status = 0;
  if (tcode == 7 || tcode == 9) {
    if (room < 2) return -1;
    if (n > room - 2) {
      n = room - 2;
      status = 1;
    }
    put16(o, n, tcode == 7);
    std::memcpy(o + 2, data, static_cast<size_t>(n));
    return status;
  }
  if (tcode >= 86 && tcode <= 89) {
    if (room < 2) return -1;
    int st = 0;
    const int w = QCVUNIC(scode, n, data, tcode - 5, room - 2, o + 2, &st);
    if (st < 0) return -1;
    put16(o, w, false);
    return st;
  }
  if (n > room) {
    n = room;
    status = 1;
  }
  std::memcpy(o, data, static_cast<size_t>(n));
  if (tcode == 65) {
    std::memset(o + n, ' ', static_cast<size_t>(room - n));
  } else if (n < room) {
    o[n] = 0;
  }
  return status;
}

int store_int(long long v, int tcode, int room, void *out) {
  auto *o = static_cast<unsigned char *>(out);
  if (tcode == 66 && room == 1 && v != 0 && v != 1) return -1;
  switch (room) {
    case 1: {
      if (v < -128 || v > 127) return -1;
      o[0] = static_cast<unsigned char>(static_cast<signed char>(v));
      break;
    }
    case 2: {
      if (v < SHRT_MIN || v > SHRT_MAX) return -1;
      const short s = static_cast<short>(v);
      std::memcpy(o, &s, 2);
      break;
    }
    case 4: {
      if (v < INT_MIN || v > INT_MAX) return -1;
      const int i = static_cast<int>(v);
      std::memcpy(o, &i, 4);
      break;
    }
    case 8:
      std::memcpy(o, &v, 8);
      break;
    default:
      return -1;
  }
  if (tcode == 6)
    for (int i = 0; i < room / 2; ++i) std::swap(o[i], o[room - 1 - i]);
  return 0;
}

// The numeric tail, from a QNUM.
int number_out(const unsigned char *num, int n, int tcode, int room, void *out) {
  switch (tcode) {
    case 0: case 6: case 66: {
      int flag = 0;
      const long long v = room == 8 ? QCVN2I8(num, n, &flag) : QCVN2I4(num, n, &flag);
      double d = 0;
      QCVN2F8(num, n, &d);
      const int r = store_int(v, tcode, room, out);
      if (r != 0) return r;
      return v == 0 && d != 0 ? 1 : 0;
    }
    case 4:
      if (room <= 0 || room > 20) return -1;
      return QCVN2PD(num, n, static_cast<unsigned char *>(out), 2 * room - 1) > 0 ? 0 : -1;
    case 5:
      if (room <= 0 || room > 40) return -1;
      return QCVN2ZD(num, n, static_cast<char *>(out), room) > 0 ? 0 : -1;
    case 8:
      if (room == 4) {
        float f = 0;
        if (QCVN2F4(num, n, &f) < 0) return -1;
        std::memcpy(out, &f, 4);
      } else {
        if (room < 8) return -1;
        double d = 0;
        if (QCVN2F8(num, n, &d) < 0) return -1;
        std::memcpy(out, &d, 8);
      }
      return 0;
    case 80:
      return 80;
    case 2: case 99:
      return text_out(1, num, n, tcode, room, out);
    default: {
      char text[130 + 48];
      const int w = QCVN2S(num, n, text, 128, 0);
      if (w <= 0) return -1;
      return text_out(1, reinterpret_cast<unsigned char *>(text), w, tcode, room, out);
    }
  }
}

long long read_int(const unsigned char *v, int len) {
  switch (len) {
    case 1: return static_cast<signed char>(v[0]);
    case 2: { short s; std::memcpy(&s, v, 2); return s; }
    case 8: { long long l; std::memcpy(&l, v, 8); return l; }
    default: { int i; std::memcpy(&i, v, 4); return i; }
  }
}

int from_int(long long v, int slen, int tcode, int room, void *out) {
  unsigned char num[QNUM_BUFLEN];
  const int n = QCVI82N(v, num);
  switch (tcode) {
    case 0: {
      const int r = store_int(v, 0, room == 1 || room == 2 || room == 4 || room == 8 ? room : -1, out);
      return r == 0 && room < slen ? 1 : r;
    }
    case 1: case 3: case 65: {
      char text[32];
      const int w = std::snprintf(text, sizeof text, "%lld", v);
      return text_out(1, reinterpret_cast<unsigned char *>(text), w, tcode, room, out);
    }
    case 2:
      return text_out(1, num, n, tcode, room, out);
    case 12: {
      if (room < 7 || v < INT_MIN || v > INT_MAX) return -1;
      return QCVI42D(static_cast<int>(v), 0, static_cast<unsigned char *>(out)) > 0 ? 0 : -1;
    }
    case 66:
      return room == 1 && (v == 0 || v == 1) ? (static_cast<unsigned char *>(out)[0] = static_cast<unsigned char>(v), 0) : -1;
    default:
      if (tcode > 99) return 0;
      return number_out(num, n, tcode, room, out);
  }
}

int from_date(const unsigned char *d, int len, int tcode, int room, void *out) {
  auto *o = static_cast<unsigned char *>(out);
  switch (tcode) {
    case 0: {
      int secs = 0;
      const int days = QCVD2I4(d, len, &secs) - zlr_opts.day_offset;
      if (room == 8) {
        std::memcpy(o, &days, 4);
        std::memcpy(o + 4, &secs, 4);
        return 0;
      }
      return store_int(days, 0, room, out);
    }
    case 1: case 3: case 65: {
      char text[256];
      const int w = QCVD2S(d, len, zlr_opts.mask, static_cast<int>(std::strlen(zlr_opts.mask)), text);
      if (w < 0) return -1;
      return text_out(1, reinterpret_cast<unsigned char *>(text), w, tcode, room, out);
    }
    case 2: case 4: case 5: case 8: {
      unsigned char num[QNUM_BUFLEN];
      int n = QCVD2N(d, len, num);
      if (n <= 0) return -1;
      if (zlr_opts.day_offset != 0) {
        unsigned char off[QNUM_BUFLEN];
        const int m = QCVI42N(zlr_opts.day_offset, off);
        n = QINSUB(num, n, off, m, num);
      }
      return number_out(num, n, tcode, room, out);
    }
    case 13: {
      if (room < 16 || len < 4) return -1;
      unsigned short f[6] = {static_cast<unsigned short>((d[0] - 100) * 100 + d[1] - 100), d[2], d[3], 0, 0, 0};
      if (len >= 7) {
        f[3] = static_cast<unsigned short>(d[4] - 1);
        f[4] = static_cast<unsigned short>(d[5] - 1);
        f[5] = static_cast<unsigned short>(d[6] - 1);
      }
      const unsigned int frac = len >= 10 ? d[7] * 10000u + d[8] * 100u + d[9] : 0;
      std::memcpy(o, f, sizeof f);
      std::memcpy(o + 12, &frac, 4);
      return 0;
    }
    default:
      return text_out(1, d, len, tcode, room, out);
  }
}

}  // namespace

extern "C" int QDBCNVT(int scode, int slen, const void *src, int tcode, int room, void *out) {
  const auto *s = static_cast<const unsigned char *>(src);
  if (!s || slen < 0 || (tcode != kPtr && room < 0) || !out) return -1;
  switch (scode) {
    case 0:
      if (slen != 1 && slen != 2 && slen != 4 && slen != 8) return -1;
      return from_int(read_int(s, slen), slen, tcode, room, out);
    case 1: {
      if (tcode == 9 || tcode == 99 || tcode == 7 || (tcode >= 86 && tcode <= 89))
        return text_out(1, s, slen, tcode, room, out);
      const int n = QUTNLEN(reinterpret_cast<const char *>(s), slen);
      if (tcode == 12) {
        unsigned char d[10];
        if (room != 4 && room != 7 && room != 10) return -1;
        const int w = QCVS2D(d, room, zlr_opts.mask, static_cast<int>(std::strlen(zlr_opts.mask)),
                             reinterpret_cast<const char *>(s), n);
        if (w <= 0) return -1;
        std::memcpy(out, d, static_cast<size_t>(room));
        return 0;
      }
      if (tcode >= 81 && tcode <= 84) {
        int st = 0;
        const int w = QCVUNIC(1, n, s, tcode, room, out, &st);
        if (st < 0) return -1;
        if (w < room) std::memset(static_cast<unsigned char *>(out) + w, 0, static_cast<size_t>(room - w));
        return st;
      }
      if (numeric_target(tcode)) {
        unsigned char num[QNUM_BUFLEN];
        const int m = QCVS2N(n, reinterpret_cast<const char *>(s), num);
        if (m <= 0) return -1;
        return number_out(num, m, tcode, room, out);
      }
      return text_out(1, s, n, tcode, room, out);
    }
    case 2: case 10: case 11: case 85:
      if (slen > QNUM_BUFLEN) return -1;
      return number_out(s, slen, tcode, room, out);
    case 12:
      return from_date(s, slen, tcode, room, out);
    case 81: {
      if (tcode >= 86 && tcode <= 89) return text_out(81, s, slen, tcode, room, out);
      int st = 0;
      const int w = QCVUNIC(81, slen, s, tcode, room, out, &st);
      if (st < 0) return -1;
      auto *o = static_cast<unsigned char *>(out);
      const int zeros = tcode >= 82 && tcode <= 84 ? 2 : 1;
      if (w + zeros <= room) std::memset(o + w, 0, static_cast<size_t>(zeros));
      return st;
    }
    default: {
      if (tcode == kPtr) return text_out(1, s, slen, tcode, room, out);
      if (scode == 99 && tcode == 9) return text_out(1, s, slen, 9, room, out);
      return text_out(1, s, slen, 1, room, out);
    }
  }
}
