/* Text conversions and the record field walk (see include/vexel/vxcvt.h). */
#include "vexel/vxcvt.h"

#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxblock.h"

/* Converts text between UTF-8, UTF-16 and UCS-4, and locates and measures fields in packed
   records. Each converter loops over a decoding and an encoding helper and moves the caller's two
   pointers past whole characters only, so a stopped call can be resumed from them. The string
   forms wrap the converters and turn their results into status codes. On the record side, one walk
   measures a single field from its first byte, while the other steps through a map's blocks from
   the record's start and reports refusals through uerr. Small fill, pad and compare routines for
   fields and keys end the file. */
#define REPLACEMENT 0xFFFDu

/* ---- UTF-8 ---- */

/* Continuation bytes a lead byte announces (up to five). */
static int trailing(UTF8 b) {
  /* A stray continuation byte (0x80 to 0xBF) announces nothing, so decode8 passes it on as a value
     of its own instead of stopping. */
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  return 5;
}

/* The sum of the marker bits that decode8 adds in along with the payload, by number of trailing
   bytes, modulo 2^32. For two bytes it is (0xC0 << 6) + 0x80 = 0x3080: C3 A9 adds up to 0x3169,
   and the subtraction leaves 0xE9. */
static const uint32_t kLeadOffset[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                        0x03C82080u, 0xFA082080u, 0x82082080u};

/* Decodes one sequence without looking at the continuation bits; 0 when
 * the sequence does not fit before end. */
static int decode8(const UTF8 *s, const UTF8 *end, uint32_t *v) {
  /* The lead byte is read before any length check, so the caller must ensure s < end. */
  int n = trailing(*s);
  if (end - s < n + 1) return 0;
  uint32_t ch = 0;
  for (int i = 0; i <= n; i++) {
    if (i) ch <<= 6;
    ch += s[i];
  }
  *v = ch - kLeadOffset[n];
  return n + 1;
}

/* Bytes of a value in UTF-8, values above 0x7FFFFFFF as U+FFFD. */
static int encode8(uint32_t v, UTF8 *out) {
  static const UTF8 kFirst[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  if (v > 0x7FFFFFFFu) v = REPLACEMENT;
  /* Surrogate values are not singled out: each takes three bytes like its neighbours. */
  int n = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
  /* Filled from the last byte back, so that what is left in v belongs to the lead byte. 0x20AC
     gives AC, then 82, and the remaining 2 joins 0xE0 as E2. */
  for (int i = n - 1; i > 0; i--) out[i] = (UTF8)((v & 0x3F) | 0x80), v >>= 6;
  out[0] = (UTF8)(v | kFirst[n]);
  return n;
}

/* A value as 16-bit units: a pair for the supplementary planes, U+FFFD
 * at 0x110000 and above. */
static int split16(uint32_t v, uint32_t out[2]) {
  if (v <= 0xFFFF) {
    out[0] = v;
    return 1;
  }
  if (v >= 0x110000) {
    out[0] = REPLACEMENT;
    return 1;
  }
  /* The 20 bits left are halved: 0x1F600 becomes 0xF600, whose upper part 0x3D gives D83D and
     lower part 0x200 gives DE00. */
  v -= 0x10000;
  out[0] = 0xD800 + (v >> 10);
  out[1] = 0xDC00 + (v & 0x3FF);
  return 2;
}

/* One UTF-16 character: a high surrogate followed by a low one combined,
 * every other unit on its own. */
static int decode16(const UTF16 *s, const UTF16 *end, uint32_t *v) {
  uint32_t ch = *s;
  /* The length test must precede the reads of s[1]. A high surrogate that is the last unit of the
     source therefore counts as a lone one. */
  if (ch >= 0xD800 && ch <= 0xDBFF && end - s >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    *v = ((ch - 0xD800) << 10) + (s[1] - 0xDC00u) + 0x10000;
    return 2;
  }
  *v = ch;
  return 1;
}

/* Room for all units of a character is checked before the first is written, so a pair is never
   split between two targets. After targetExhausted the caller can go on with the same pointers and
   a new target. */
VX_API ConversionResult vxConvertUCS4toUTF16(const UCS4 **sourceStart, const UCS4 *sourceEnd,
                                             UTF16 **targetStart, UTF16 *targetEnd) {
  const UCS4 *s = *sourceStart;
  UTF16 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    uint32_t u[2];
    int n = split16(*s, u);
    if (targetEnd - t < n) {
      r = targetExhausted;
      break;
    }
    for (int i = 0; i < n; i++) *t++ = (UTF16)u[i];
    s++;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

VX_API ConversionResult vxConvertUTF16toUCS4(const UTF16 **sourceStart, const UTF16 *sourceEnd,
                                             UCS4 **targetStart, UCS4 *targetEnd) {
  const UTF16 *s = *sourceStart;
  UCS4 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    uint32_t v;
    /* s moves only once the value is stored; a full target leaves it at this character. */
    int n = decode16(s, sourceEnd, &v);
    if (t >= targetEnd) {
      r = targetExhausted;
      break;
    }
    *t++ = v;
    s += n;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

/* Input handed over in portions must not be cut between the halves of a pair: each half would
   become three bytes of its own instead of four for both. */
VX_API ConversionResult vxConvertUTF16toUTF8(const UTF16 **sourceStart, const UTF16 *sourceEnd,
                                             UTF8 **targetStart, UTF8 *targetEnd) {
  const UTF16 *s = *sourceStart;
  UTF8 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    uint32_t v;
    int n = decode16(s, sourceEnd, &v);
    UTF8 b[6];
    int m = encode8(v, b);
    if (targetEnd - t < m) {
      r = targetExhausted;
      break;
    }
    memcpy(t, b, (size_t)m);
    t += m, s += n;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

VX_API ConversionResult vxConvertUTF8toUTF16(const UTF8 **sourceStart, const UTF8 *sourceEnd,
                                             UTF16 **targetStart, UTF16 *targetEnd) {
  const UTF8 *s = *sourceStart;
  UTF16 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    uint32_t v, u[2];
    int n = decode8(s, sourceEnd, &v);
    /* Checked before the target's room, so a cut sequence is reported as sourceExhausted even when
       the target is full as well. */
    if (!n) {
      r = sourceExhausted;
      break;
    }
    int m = split16(v, u);
    if (targetEnd - t < m) {
      r = targetExhausted;
      break;
    }
    for (int i = 0; i < m; i++) *t++ = (UTF16)u[i];
    s += n;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

/* Surrogate units in the source are not combined: D83D DE00, as vxConvertUTF8toUCS4 delivers them,
   comes out as two three-byte sequences. */
VX_API ConversionResult vxConvertUCS4toUTF8(const UCS4 **sourceStart, const UCS4 *sourceEnd,
                                            UTF8 **targetStart, UTF8 *targetEnd) {
  const UCS4 *s = *sourceStart;
  UTF8 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    UTF8 b[6];
    int m = encode8(*s, b);
    if (targetEnd - t < m) {
      r = targetExhausted;
      break;
    }
    memcpy(t, b, (size_t)m);
    t += m, s++;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

/* Supplementary values become two surrogate units here too, and a value
 * with the top bit set U+FFFD. */
VX_API ConversionResult vxConvertUTF8toUCS4(const UTF8 **sourceStart, const UTF8 *sourceEnd,
                                            UCS4 **targetStart, UCS4 *targetEnd) {
  const UTF8 *s = *sourceStart;
  UCS4 *t = *targetStart;
  ConversionResult r = ok_ok;
  while (s < sourceEnd) {
    uint32_t v, u[2];
    int n = decode8(s, sourceEnd, &v);
    if (!n) {
      r = sourceExhausted;
      break;
    }
    /* Values from 0x110000 to 0x7FFFFFFF reach the same U+FFFD through split16. */
    int m = (int32_t)v < 0 ? (u[0] = REPLACEMENT, 1) : split16(v, u);
    if (targetEnd - t < m) {
      r = targetExhausted;
      break;
    }
    for (int i = 0; i < m; i++) *t++ = u[i];
    s += n;
  }
  *sourceStart = s, *targetStart = t;
  return r;
}

/* ---- string forms ---- */

VX_API int32_t vx_ucs2strlen(const UTF16 *ucs2str) {
  int32_t n = 0;
  while (ucs2str[n]) n++;
  return n;
}

/* Counts bytes, where vx_ucs2strlen counts units. Reading single bytes lets the string start at an
   odd address. */
VX_API int32_t vxua_wcstrlen(const void *unalignstr) {
  const unsigned char *p = unalignstr;
  int32_t n = 0;
  while (p[n] || p[n + 1]) n += 2;
  return n;
}

VX_API int32_t vxu8TOu16S(const char *u8str, int32_t u8byt, UTF16 *u16str, int32_t u16byt) {
  if (!u8str || !u16str || u16byt < 0) return 446;
  /* The terminator is counted in, so it is converted with the text and the check at the end has
     nothing to add. */
  if (u8byt < 0) u8byt = (int32_t)strlen(u8str) + 1;
  const UTF8 *s = (const UTF8 *)u8str;
  UTF16 *t = u16str, *end = u16str + u16byt / 2;
  ConversionResult r = vxConvertUTF8toUTF16(&s, s + u8byt, &t, end);
  if (r == targetExhausted) return 153;
  if (r != ok_ok) return 446;
  /* Only for a given length that left out the terminator. Two free units are asked for although
     one is written: "ab" without its zero needs 8 bytes of target, and 6 give 446. */
  if (t > u16str && t[-1] != 0) {
    if (end - t < 2) return 446;
    *t = 0;
  }
  return 0;
}

VX_API int32_t vxu8TOu16(const char *u8str, UTF16 *u16str, int32_t u16byt) {
  return vxu8TOu16S(u8str, -1, u16str, u16byt);
}

VX_API int32_t vxu16TOu8(const UTF16 *u16str, char *u8str, int32_t u8byt) {
  if (!u16str || !u8str || u8byt < 0) return 446;
  const UTF16 *s = u16str;
  UTF8 *t = (UTF8 *)u8str;
  /* The zero unit is part of the source, so u8byt must cover the terminator too: two units taking
     2 and 1 bytes need 4. */
  ConversionResult r =
      vxConvertUTF16toUTF8(&s, u16str + vx_ucs2strlen(u16str) + 1, &t, t + u8byt);
  if (r == targetExhausted) return 153;
  return r == ok_ok ? 0 : 446;
}

VX_API int32_t vxMBprefix(char *dp, int32_t FnType) {
  /* The names fill their 8 bytes without a terminator, and exactly 8 bytes are copied. Type 0
     clears them. */
  static const char kPrefix[5][8] = {{0}, "&&ASCII&", "&&UTF08&", "&&UTF16&", "&&UTF32&"};
  if (FnType < 0 || FnType > 4) return 446;
  memcpy(dp, kPrefix[FnType], 8);
  return 0;
}

/* ---- record fields ---- */

/* A length prefix in the map's order (flavour 1: most significant byte
 * first). */
static uint32_t prefix(const unsigned char *p, int n, int flavor) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    /* Any flavour but 1 reads from the last byte back: 03 00 is 3 there and 768 in flavour 1. */
    int k = flavor == 1 ? i : n - 1 - i;
    v = (v << 8) | p[k];
  }
  return v;
}

/* Bytes of a wide string of at most avail bytes up to its zero unit (+2);
 * its last unit counts as zero (one byte earlier for an odd count). */
static int32_t wide_len(const unsigned char *p, int32_t avail) {
  if (avail < 2) return 0;
  /* Offset of the last whole unit, where the loop stops without looking at it; the result thus
     never exceeds avail. With 7 bytes z is 4 and the result at most 6. */
  int32_t z = (avail - 2) & ~1;
  int32_t i = 0;
  while (i < z && (p[i] || p[i + 1])) i += 2;
  return i + 2;
}

/* Kinds whose length is found in the data. One added here also needs its own branch in vxfldadr,
   where the last else takes it for a wide string, and a case in vxwalkfld. */
static int is_variable(int32_t k) {
  return k == VX_STRING || k == VX_PSTRING || k == VX_2STRING || k == 201 || k == VX_4STRING ||
         k == VX_JSON || k == 185;
}

VX_API int32_t vxwalkfld(const ConvBlk2 *vp, const unsigned char *recpos,
                         const unsigned char *lstpos, int32_t dbyte, int32_t datlen) {
  if (!recpos || !lstpos || lstpos < recpos) return 0;
  /* lstpos is the last byte of the record, not the one after it. The delimiter and wide-string
     searches are also held to datlen, the prefixed kinds to rest alone. */
  int64_t rest = lstpos - recpos + 1;
  int32_t avail = datlen < rest ? datlen : (int32_t)rest;
  if (avail < 0) avail = 0;
  int32_t k = vp ? vp->kind : VX_STRING;
  int64_t n;
  switch (k) {
    case VX_STRING: {
      const unsigned char *d = avail ? memchr(recpos, dbyte, (size_t)avail) : NULL;
      return d ? (int32_t)(d - recpos) + 1 : 0;
    }
    case VX_PSTRING:
      if (rest < 1) return 0;
      n = (int64_t)recpos[0] + 1;
      break;
    case VX_2STRING:
    case 201:
      if (rest < 2) return 0;
      /* There is no map to ask for the byte order here, so prefixes are read least significant
         byte first. */
      n = (int64_t)prefix(recpos, 2, 2) + 2;
      break;
    case VX_4STRING:
    case VX_JSON: {
      if (rest < 4) return 0;
      uint32_t v = prefix(recpos, 4, 2);
      /* The largest length that still fits in 31 bits once the 4 prefix bytes are added. */
      if (v > 0x7FFFFFFBu) return 0;
      n = (int64_t)v + 4;
      break;
    }
    case 185:
      return wide_len(recpos, avail);
    default:
      return vp->len;
  }
  return n < rest ? (int32_t)n : (int32_t)rest;
}

VX_API unsigned char *vxfldadr(unsigned char *recptr, const ConvMap *mp, int32_t *ln,
                               int32_t *varflg, int32_t datlen, int32_t fixlen, int32_t fldno,
                               int32_t *dtype) {
  if (varflg) *varflg = 0;
  if (!mp || fldno < 0 || fldno >= mp->nbrflds) {
    uerr(433);
    return NULL;
  }
  const ConvBlk2 *blk = (const ConvBlk2 *)(mp + 1);
  /* The block count is held to what maplen has room for after the 16-byte header, so the walk
     stays inside the map. */
  int32_t room = mp->maplen > 16 ? (mp->maplen - 16) / (int32_t)sizeof(ConvBlk2) : 0;
  int32_t nblk = mp->nbrblks < room ? mp->nbrblks : room;
  /* Alignment applies only to offsets below fixlen; a negative one extends it to the whole record. */
  int64_t fix = fixlen < 0 ? INT64_MAX : fixlen;
  int64_t end = datlen < 0 ? 0 : datlen, p = 0;
  int32_t bi = 0, rep = 0;
  for (int32_t f = 0; f < fldno; f++) {
    if (bi >= nblk) {
      uerr(433);
      return NULL;
    }
    /* Keeps at least one byte for the reads below. The check after the loop turns this stop into
       445. */
    if (recptr && p >= end) break;
    int32_t k = blk[bi].kind;
    if (is_variable(k)) {
      if (!recptr) {
        uerr(33);
        return NULL;
      }
      /* Set for variable fields passed on the way, not for the wanted field itself. */
      if (varflg) *varflg = 1;
      const unsigned char *at = recptr + p;
      int64_t rest = end - p;
      if (k == VX_STRING) {
        /* The record's last byte stands in for a missing delimiter. */
        const unsigned char *d = memchr(at, mp->flddelm, (size_t)rest);
        p = d ? d - recptr + 1 : end;
      } else if (k == VX_PSTRING) {
        p += (int64_t)at[0] + 1;
      } else if (k == VX_2STRING || k == 201) {
        if (rest < 2) {
          uerr(445);
          return NULL;
        }
        p += (int64_t)prefix(at, 2, mp->flavor) + 2;
      } else if (k == VX_4STRING || k == VX_JSON) {
        if (rest < 4) {
          uerr(445);
          return NULL;
        }
        p += (int64_t)prefix(at, 4, mp->flavor) + 4;
      } else {
        p += wide_len(at, (int32_t)rest);
      }
    } else {
      /* The offset is aligned, not the address: an INT4 after a CHAR moves from 1 to 4 under
         4-byte alignment. */
      if (p < fix) p += vxadjadr(mp->align, k, (uintptr_t)p);
      p += blk[bi].len;
    }
    /* repcnt counts the repeats after the first field, so 2 makes the block serve three fields. */
    if (++rep > blk[bi].repcnt) bi++, rep = 0;
  }
  if (bi >= nblk) {
    uerr(433);
    return NULL;
  }
  int32_t k = blk[bi].kind;
  if (p < fix) p += vxadjadr(mp->align, k, (uintptr_t)p);
  if (recptr && p >= end) {
    uerr(445);
    return NULL;
  }
  if (ln) *ln = blk[bi].len;
  if (dtype) *dtype = k;
  /* Without a record the pointer carries the bare offset and must not be dereferenced. */
  return recptr ? recptr + p : (unsigned char *)(uintptr_t)p;
}

VX_API int32_t padrecu(unsigned char *txt, int32_t txtlen, const unsigned char *recpos,
                       int32_t slen, int32_t fl4, int32_t pbyte, const unsigned char *tstpos) {
  if (txtlen < slen) return -1;
  if (slen <= 0) return slen < 0 ? 0 : slen;
  int32_t n;
  if (tstpos) {
    /* The count is held to slen and then to the bytes before tstpos; a tstpos at or before recpos
       leaves padding only. */
    n = fl4 < slen ? fl4 : slen;
    if (n < 0) n = 0;
    if (recpos + n > tstpos) n = tstpos > recpos ? (int32_t)(tstpos - recpos) : 0;
  } else {
    n = 0;
    while (n + 1 < slen && (recpos[n] || recpos[n + 1])) n += 2;
    /* Takes in the zero unit the loop stopped at; the next line cuts this back when slen ended the
       loop. */
    n += 2;
    if (n > slen) n = slen;
  }
  memcpy(txt, recpos, (size_t)n);
  for (int32_t i = 0; i + 1 < n; i += 2) {
    unsigned char t = txt[i];
    txt[i] = txt[i + 1], txt[i + 1] = t;
  }
  if (n & 1) txt[n++] = 0;
  for (int32_t i = n; i < slen; i++) txt[i] = (unsigned char)((i - n) & 1 ? 0 : pbyte);
  return slen;
}

VX_API void ufill(unsigned char *tp, const unsigned char *pp, int32_t ii) {
  for (int32_t i = 0; i < ii; i++) tp[i] = pp[i & 1];
}

VX_API void vxfillseg(unsigned char *tp, int32_t fill, int32_t len, int32_t segmod) {
  static const unsigned char kLow8[8] = {0x00, 0x10, 0, 0, 0, 0, 0, 0};
  static const unsigned char kHigh8[8] = {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const unsigned char kLow4[4] = {0x00, 0x80, 0x00, 0x11};
  static const unsigned char kHigh4[4] = {0xFF, 0x7F, 0xFF, 0xEE};
  /* The mask lets other flags, such as VXSEG_DESCENDING, pass but keeps bit 0x100, which leads to
     the plain fill. So does any length other than 4 or 8. */
  if ((segmod & 0x10F) == VXSEG_FLTSEG && (len == 4 || len == 8)) {
    if (len == 8) memcpy(tp, fill ? kHigh8 : kLow8, 8);
    else memcpy(tp, fill ? kHigh4 : kLow4, 4);
    return;
  }
  if (len > 0) memset(tp, fill, (size_t)len);
}

/* Bytes compare as unsigned, and the first difference decides: 0x80 against 0x7F gives 1. A keylen
   of 0 or less counts as equal. */
VX_API int32_t acompar(const unsigned char *val1, const unsigned char *val2, int32_t keylen) {
  for (int32_t i = 0; i < keylen; i++)
    if (val1[i] != val2[i]) return (int32_t)val1[i] - (int32_t)val2[i];
  return 0;
}
