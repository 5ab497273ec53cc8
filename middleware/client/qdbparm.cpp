// Bind parameters appended to a block's parameter buffer, and the saved
// descriptions of the open cursors.
#include <cstdlib>
#include <utility>
#include <cstring>

#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdbconv.h"
#include "qm/qmem.h"
#include "qm/qnum.h"
#include "qm/qtext.h"
#include "qm/qval.h"

namespace {

// Turns one host value at a time into an entry at the end of a growing buffer and records its type
// and widest length in a descriptor. QDBPARM picks the conversion by host type code, and nearly
// every value then passes through counted, which reserves room with ensure before writing.
// Fixed-width integers and nulls are laid down directly. Results are 0 for success, 1 for a value
// that is refused and kNoMem when room cannot be had. QDBDESC is separate and only looks up what a
// cursor has saved.
constexpr int kNoMem = 33;

// Consulted only for nulls, to give them type 1. Code 85 falls outside the ranges because QDBPARM
// lays it down as a fixed-width value.
bool is_text(int c) { return c == 3 || c == 9 || c == 65 || (c >= 81 && c <= 84) || (c >= 86 && c <= 89); }

// Makes room for need more bytes behind the used part.
int ensure(QDBPBUF *pb, int need) {
  // The buffer may move when it grows, so callers take pointers into it only after this call.
  if (pb->used + need <= pb->size && pb->buf) return 0;
  // Summed in 64 bits so that the limit test below sees the true size and not a wrapped int.
  const long long want = static_cast<long long>(pb->size) + need;
  if (want > 0x7fffffff) return kNoMem;
  void *b = pb->buf;
  if (!b) {
    b = std::malloc(static_cast<size_t>(want));
    if (!b) return kNoMem;
  } else if (!QMEGROW(&b, pb->used, static_cast<int>(want))) {
    return kNoMem;
  }
  pb->buf = static_cast<unsigned char *>(b);
  pb->size = static_cast<int>(want);
  return 0;
}

// A counted entry: flag 0, a length (one byte, or 255 and two bytes low
// first), the bytes.
int counted(QDBPBUF *pb, QDBPDESC *desc, const void *data, int n) {
  if (n < 0 || n > 65535) return 1;
  // Four bytes is the largest head: the flag, the 255 marker and two length bytes.
  if (int r = ensure(pb, n + 4)) return r;
  unsigned char *p = pb->buf + pb->used;
  p[0] = 0;
  int head = 2;
  // A length of 255 itself needs the long form, since that byte value is the marker. For n = 300
  // the head is 0, 255, 44, 1 and the entry takes 304 bytes.
  if (n >= 255) {
    p[1] = 255;
    p[2] = static_cast<unsigned char>(n & 0xff);
    p[3] = static_cast<unsigned char>(n >> 8);
    head = 4;
  } else {
    p[1] = static_cast<unsigned char>(n);
  }
  if (n > 0) std::memcpy(p + head, data, static_cast<size_t>(n));
  pb->used += head + n;
  // An empty value still counts as one byte, so maxlen is never left at zero here. It only grows,
  // keeping the widest value seen.
  const int counts = n > 0 ? n : 1;
  if (counts > desc->maxlen) desc->maxlen = static_cast<unsigned short>(counts);
  return 0;
}

long long read_int(const unsigned char *v, int len) {
  switch (len) {
    case 1: return static_cast<signed char>(v[0]);
    case 2: { short s; std::memcpy(&s, v, 2); return s; }
    case 4: { int i; std::memcpy(&i, v, 4); return i; }
    default: { long long l; std::memcpy(&l, v, 8); return l; }
  }
}

int number(QDBPBUF *pb, QDBPDESC *desc, const unsigned char *num, int n) {
  desc->dty = QDT_NUM;
  // Reserves one byte more than the number holds, so a 3-byte number gives at least 4; counted
  // alone would record 3.
  if (desc->maxlen < n + 1) desc->maxlen = static_cast<unsigned short>(n + 1);
  return counted(pb, desc, num, n);
}

}  // namespace

extern "C" {

ZLR_OPTS zlr_opts = {0, "DD-MON-RR"};

// Tests the limit before reading, so a full field without a zero byte is not read past its end. A
// max of zero or less gives 0.
int QUTNLEN(const char *text, int max) {
  int n = 0;
  while (n < max && text[n] != '\0') ++n;
  return n;
}

int QDBPARM(const QDBHOSTD *host, QDBPDESC *desc, QDBPBUF *pb, const void *value, int isnull) {
  const int code = host->dty;
  const int len = host->len;
  const auto *v = static_cast<const unsigned char *>(value);
  if (isnull || (!value && code != 3)) {
    // A null is a single flag byte with no length or data, and maxlen stays as it was.
    if (int r = ensure(pb, 1)) return r;
    pb->buf[pb->used++] = QDBP_NULL;
    desc->dty = static_cast<unsigned char>(is_text(code) ? 1 : (code == 4 || code == 5 || code == 8) ? 2 : code);
    return 0;
  }
  switch (code) {
    case 0: case 6: case 10: case 11: case 85: {
      if (len != 1 && len != 2 && len != 4 && len != 8) return 1;
      unsigned char bytes[8];
      std::memcpy(bytes, v, static_cast<size_t>(len));
      // Code 6 holds its bytes in the reverse of code 0's order; after the swap both share one
      // path and are described as 0.
      if (code == 6)
        for (int i = 0; i < len / 2; ++i) std::swap(bytes[i], bytes[len - 1 - i]);
      // Eight-byte integers of these two codes travel as numbers; codes 10, 11 and 85 keep their
      // raw eight bytes.
      if (len == 8 && (code == 0 || code == 6)) {
        unsigned char num[QNUM_BUFLEN];
        const int n = QCVI82N(read_int(bytes, 8), num);
        return number(pb, desc, num, n);
      }
      if (int r = ensure(pb, len + 4)) return r;
      const int flag = pb->used;
      // The value starts at the next multiple of 4 after the flag byte. With the flag at 5 it
      // starts at 8 and bytes 6 and 7 are zeroed; with the flag at 4 it also starts at 8, the
      // worst case of four bytes that ensure allowed for.
      const int start = (flag + 4) / 4 * 4;
      pb->buf[flag] = static_cast<unsigned char>(len);
      std::memset(pb->buf + flag + 1, 0, static_cast<size_t>(start - flag - 1));
      std::memcpy(pb->buf + start, bytes, static_cast<size_t>(len));
      pb->used = start + len;
      desc->dty = static_cast<unsigned char>(code == 6 ? 0 : code);
      if (len > desc->maxlen) desc->maxlen = static_cast<unsigned short>(len);
      return 0;
    }
    case 1: case 81:
      desc->dty = static_cast<unsigned char>(code);
      return counted(pb, desc, v, QUTNLEN(reinterpret_cast<const char *>(v), len));
    case 3: {
      // The host variable holds a pointer to the text, not the text. If that pointer is null, the
      // entry is an empty string and not a null.
      const char *t = *static_cast<const char *const *>(value);
      desc->dty = 1;
      return counted(pb, desc, t, t ? static_cast<int>(std::strlen(t)) : 0);
    }
    case 7: case 9: {
      if (len < 2) return 1;
      // Code 7 stores its length high byte first (1, 2 means 258), code 9 in the machine's own
      // order. The length must fit in the len - 2 bytes behind it.
      const int n = code == 7 ? (v[0] << 8 | v[1]) : [&] { unsigned short s; std::memcpy(&s, v, 2); return static_cast<int>(s); }();
      if (n > len - 2) return 1;
      desc->dty = 1;
      return counted(pb, desc, v + 2, n);
    }
    case 65: {
      // Trailing blanks go but the first byte stays, so an all-blank field becomes one blank and
      // not an empty value.
      int n = len;
      while (n > 1 && v[n - 1] == ' ') --n;
      desc->dty = 1;
      return counted(pb, desc, v, n);
    }
    case 12: case 98: case 99:
      desc->dty = static_cast<unsigned char>(code);
      return counted(pb, desc, v, len);
    case 82: case 83: case 84: case 86: case 87: case 88: case 89: {
      const unsigned char *src = v;
      int slen = len;
      int form = code;
      if (code >= 86) {
        if (len < 2) return 1;
        unsigned short s;
        std::memcpy(&s, v, 2);
        if (s > len - 2) return 1;
        src = v + 2;
        slen = s;
        // Codes 86 to 89 are the length-prefixed twins of 81 to 84: 87 is converted as 82, while
        // 86 becomes 81 and is copied unconverted.
        form = code - 5;
      }
      desc->dty = QDT_UTF8;
      if (form == 81) return counted(pb, desc, src, slen);
      const int room = 2 * slen + 2;
      auto *tmp = static_cast<char *>(std::malloc(static_cast<size_t>(room)));
      if (!tmp) return kNoMem;
      int status = 0;
      const int n = QCVUNIC(form, slen, src, QDT_UTF8, room, tmp, &status);
      // The entry takes its own copy of the converted bytes, so tmp can be freed whatever the
      // result.
      int r = status != 0 ? 1 : counted(pb, desc, tmp, n);
      std::free(tmp);
      return r;
    }
    case 13: {
      if (len < 12) return 1;
      unsigned short f[6];
      std::memcpy(f, v, sizeof f);
      // Century and year are stored plus 100, the time parts plus 1. 1999-12-31 13:45:10 becomes
      // 119, 199, 12, 31, 14, 46, 11.
      const unsigned char date[7] = {
          static_cast<unsigned char>(f[0] / 100 + 100), static_cast<unsigned char>(f[0] % 100 + 100),
          static_cast<unsigned char>(f[1]),             static_cast<unsigned char>(f[2]),
          static_cast<unsigned char>(f[3] + 1),         static_cast<unsigned char>(f[4] + 1),
          static_cast<unsigned char>(f[5] + 1)};
      desc->dty = QDT_DATE;
      if (desc->maxlen < 7) desc->maxlen = 7;
      return counted(pb, desc, date, 7);
    }
    case 2:
      return number(pb, desc, v, QUTNLEN(reinterpret_cast<const char *>(v), len < QNUM_BUFLEN ? len : QNUM_BUFLEN));
    case 4: case 5: case 8: {
      unsigned char num[QNUM_BUFLEN];
      int n = 0;
      if (code == 4) {
        // Packed decimal has two digits a byte less the sign's half byte, so 4 bytes give 7
        // digits.
        n = QCVPD2N(v, 2 * len - 1, num);
      } else if (code == 5) {
        n = QCVZD2N(reinterpret_cast<const char *>(v), len, num);
      } else if (len == 4) {
        float x;
        std::memcpy(&x, v, 4);
        n = QCVF42N(x, num);
      } else if (len == 8) {
        double x;
        std::memcpy(&x, v, 8);
        n = QCVF82N(x, num);
      } else {
        return 1;
      }
      if (n <= 0) return 1;
      return number(pb, desc, num, n);
    }
    default:
      return 1;
  }
}

// Returns a pointer into the cursor's own item, not a copy, so the caller must not free it. A
// cursor out of range, unmapped or with an item in state 0 gives null and leaves ncols and len
// untouched.
const unsigned char *QDBDESC(QDB *q, int cursor, int *ncols, int *len) {
  if (cursor < 0 || cursor >= q->NLC) return nullptr;
  const int e = QDBCMAP(q)[cursor];
  if (e == QDBC_UNMAPPED) return nullptr;
  // Only the low 16 bits of the map entry select the item.
  const QDBCITEM *it = &QDBCITEMS(q)[e & 0xffff];
  if (it->state == 0) return nullptr;
  if (ncols) *ncols = it->nco;
  if (len) *len = it->rbl;
  return it->desc;
}

}  // extern "C"
