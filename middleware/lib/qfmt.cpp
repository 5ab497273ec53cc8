// The SQL conversion and scalar functions over engine values, and the
// number format language of TO_CHAR and TO_NUMBER.
#include "qm/qfmt.h"

#include <cstdio>
#include <cstring>

#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"

namespace {

// Converts engine values between text, number, integer and date, and computes search, match,
// substring, translate, strip, round and truncate results over them. QINCHFM parses a number
// format into a descriptor; QCVN2FS uses it to print digits and QCVFS2S to check and strip a
// formatted text, and QFMTOCH and QFMTONU call these two when a format is given. The scalar
// functions first bring their operands to text or number through the QFMTO conversions, then build
// the result with QDAALOC on the caller's heap chain. A value of length 0 stands for NULL, and a
// conversion may hand back its own operand when the type already fits. Format and search helpers
// report failure by return value, while the value functions raise it through the QERR calls.
constexpr int kMaxFormat = 80;

// Folds QDT_INT2 into QDT_INT so that callers test a single integer code.
int int_code(int dty) { return dty == QDT_INT2 ? QDT_INT : dty; }

// Yields 0 for a value shorter than four bytes, so a NULL integer reads as 0 and a caller that
// must tell them apart has to test len first. The memcpy avoids any demand on the alignment of
// data.
int get_int(const QVAL *v) {
  int x = 0;
  if (v->len >= 4) std::memcpy(&x, v->data, 4);
  return x;
}

QVAL *text_value(QMBCTX *ctx, QMEHEAP **chain, const char *s, int n, QMBENV env) {
  // An empty text is a text of length 0, which is the NULL text.
  return QDAALOC(ctx, chain, QDT_CHAR, n, s, env);
}

// A number as plain decimal digits: the sign, the integer digits without
// leading zeros and the fraction digits.
struct Digits {
  bool neg = false;
  // ip and fp are not terminated; ni and nf are their lengths. Zero is held as ni and nf both 0,
  // which QCVN2FS tests for.
  char ip[96] = {};
  int ni = 0;
  char fp[96] = {};
  int nf = 0;
};

void to_digits(const unsigned char *num, int len, Digits *d) {
  char s[128];
  const int n = QCVN2S(num, len, s, 90, 0);
  int i = 0;
  if (i < n && s[i] == '-') {
    d->neg = true;
    ++i;
  }
  while (i < n && s[i] == '0') ++i;
  while (i < n && s[i] != '.') d->ip[d->ni++] = s[i++];
  if (i < n && s[i] == '.') ++i;
  while (i < n) d->fp[d->nf++] = s[i++];
  while (d->nf > 0 && d->fp[d->nf - 1] == '0') --d->nf;
  // Zero carries no sign, otherwise the printing code would reserve room for a minus.
  if (d->ni == 0 && d->nf == 0) d->neg = false;
}

// Rounds half up at keep fraction digits; a carry may add an integer digit.
void round_digits(Digits *d, int keep) {
  // keep must not be negative. Missing digits are not added here; QCVN2FS fills them with 0 when
  // it prints the fraction.
  if (d->nf <= keep) return;
  const bool up = d->fp[keep] >= '5';
  d->nf = keep;
  if (!up) return;
  int i = keep - 1;
  for (; i >= 0; --i) {
    if (d->fp[i] == '9') {
      d->fp[i] = '0';
    } else {
      ++d->fp[i];
      return;
    }
  }
  // The carry left the fraction. With 9.96 and keep 1, the 6 rounds up, the fraction 9 turns to 0,
  // the integer 9 turns to 0, and the code below puts a 1 in front, giving 10.0.
  for (i = d->ni - 1; i >= 0; --i) {
    if (d->ip[i] == '9') {
      d->ip[i] = '0';
    } else {
      ++d->ip[i];
      return;
    }
  }
  // Reached only when every integer digit was 9 or there was none, so .96 at one digit becomes
  // 1.0.
  std::memmove(d->ip + 1, d->ip, static_cast<size_t>(d->ni));
  d->ip[0] = '1';
  ++d->ni;
}

// B takes up a digit position as well as asking for a blank zero, so it counts towards the width
// of the number.
bool is_digit_pos(char c) { return c == '9' || c == '0' || c == 'B'; }

// A number of int length made a QNUM in buf.
int as_num(const QVAL *v, unsigned char *buf) {
  // The operand must be an integer or a number, since the bytes of other types would be copied
  // unconverted. buf needs room for QNUM_BUFLEN bytes.
  if (int_code(v->dty) == QDT_INT) return QCVI42N(get_int(v), buf);
  std::memcpy(buf, v->data, v->len);
  return v->len;
}

}  // namespace

// Returns len for a usable format and 0 for one that is empty, too long, without a digit position
// or with two points. For "$9,990.99" it finds dollar 1, before 4, after 2 and point 6; zero stays
// 0 because the 0 is not the first digit position. Other characters are accepted as literals. desc
// may be null when only the check is wanted, and is left untouched on failure.
extern "C" int QINCHFM(const char *fmt, int len, QFMTDESC *desc) {
  QFMTDESC d{};
  d.point = -1;
  if (len <= 0 || len > kMaxFormat) return 0;
  bool seen_digit = false;
  for (int i = 0; i < len; ++i) {
    const char c = fmt[i];
    if (c == 'E' && i + 3 < len && std::memcmp(fmt + i, "EEEE", 4) == 0 && !d.eeee) {
      // Stored one higher than its index, so that 0 can mean no exponent; readers subtract 1
      // again.
      d.eeee = i + 1;
      i += 3;
      continue;
    }
    if (is_digit_pos(c)) {
      if (c == '0' && !seen_digit) d.zero = 1;
      if (c == 'B') d.blank = 1;
      seen_digit = true;
      ++d.digits;
      if (d.point < 0)
        ++d.before;
      else
        ++d.after;
    } else if (c == '$' && !seen_digit) {
      d.dollar = 1;
    } else if (c == '.') {
      if (d.point >= 0) return 0;
      d.point = i;
    }
  }
  if (d.digits == 0) return 0;
  if (desc) *desc = d;
  return len;
}

// Returns the number of bytes put in out, which is not terminated, or 0 for a bad format. A value
// too wide for the format is no failure: it gives stars over the whole format length.
extern "C" int QCVN2FS(const unsigned char *num, int numlen, const char *fmt, int fmtlen, int align, char *out) {
  QFMTDESC f;
  if (!QINCHFM(fmt, fmtlen, &f)) return 0;
  Digits d;
  to_digits(num, numlen, &d);
  // Taken before rounding, so the blank form applies to an exact zero and not to a small value
  // that rounds to zero.
  const bool zero = d.ni == 0 && d.nf == 0;
  if (zero && f.blank) {
    out[0] = ' ';
    return 1;
  }
  // End of the integer part of the format: the point, else the start of EEEE, else the end of the
  // format.
  const int pend = f.point >= 0 ? f.point : (f.eeee ? f.eeee - 1 : fmtlen);
  int exp10 = 0;
  if (f.eeee) {
    // One digit before the point: the digits are shifted into place.
    char all[192];
    int n = 0;
    for (int i = 0; i < d.ni; ++i) all[n++] = d.ip[i];
    int lead = 0;
    for (int i = 0; i < d.nf; ++i) all[n++] = d.fp[i];
    if (d.ni > 0) {
      // The exponent follows from where the first significant digit stands. 1234.5 has four
      // integer digits, so it is 3 and the digits become 1.2345.
      exp10 = d.ni - 1;
    } else {
      while (lead < n && all[lead] == '0') ++lead;
      // Below 1 the leading fraction zeros count: 0.0052 has two of them, so the exponent is -3
      // and the digits become 5.2.
      exp10 = lead < n ? -(lead + 1) : 0;
    }
    int s = lead;
    d.ni = 0;
    d.nf = 0;
    if (s < n) d.ip[d.ni++] = all[s++];
    while (s < n) d.fp[d.nf++] = all[s++];
    round_digits(&d, f.after);
    if (d.ni > 1) {
      // 9.99 rounded up to 10: one more in the exponent.
      d.ni = 1;
      // After 9.996 became 10.00 only the 1 is kept; the dropped fraction digits were all 0 and
      // are printed again as fill.
      d.nf = 0;
      ++exp10;
    }
  } else {
    round_digits(&d, f.after);
  }
  auto stars = [&]() {
    std::memset(out, '*', static_cast<size_t>(fmtlen));
    return fmtlen;
  };
  // Must follow the rounding, because a carry can add the digit that no longer fits: 99.9 under
  // "99" becomes 100 and prints as stars.
  if (d.ni > f.before) return stars();
  // The integer part from the point leftwards.
  char ibuf[128];
  int k = static_cast<int>(sizeof ibuf);
  int left = d.ni;
  bool written = false;
  // Working from the right lines the last integer digit up with the last position, whatever the
  // length of the number. 1234 under "9,999" gives 1,234, while 12 leaves the unused positions and
  // the comma blank.
  for (int i = pend - 1; i >= 0; --i) {
    const char c = fmt[i];
    if (c == '$') continue;
    if (is_digit_pos(c)) {
      if (left > 0) {
        ibuf[--k] = d.ip[--left];
        written = true;
      } else if (f.zero || !written) {
        // The position nearest the point prints 0 when there are no integer digits, so 0 under
        // "999" still shows a digit. Further left, zeros appear only if the format's first digit
        // position was 0: 12 under "0,000" gives 0,012.
        ibuf[--k] = '0';
        written = true;
      } else {
        ibuf[--k] = ' ';
      }
    } else {
      ibuf[--k] = (left > 0 || f.zero) ? c : ' ';
    }
  }
  // A value below 1 whose units position printed 0 before a fraction.
  int s = k;
  while (s < static_cast<int>(sizeof ibuf) && ibuf[s] == ' ') ++s;
  char body[192];
  int b = 0;
  // Leading blanks were skipped above so that the dollar sign and the minus stand directly before
  // the first digit; the padding is put back in front of them.
  if (f.dollar) body[b++] = '$';
  if (d.neg) body[b++] = '-';
  std::memcpy(body + b, ibuf + s, sizeof ibuf - static_cast<size_t>(s));
  b += static_cast<int>(sizeof ibuf) - s;
  int width = 0;
  for (int i = 0; i < pend; ++i) ++width;
  int o = 0;
  // The width is that of the integer part of the format and has no extra place for a sign: -12
  // fits "999", but -123 turns to stars.
  if (d.neg && b > width) {
    // The sign has no room: a leading 0 gives way to it, else it overflows.
    if (body[f.dollar ? 2 : 1] == '0' && b - 1 <= width) {
      // -0.5 under "9.9" has the body -0, one byte too wide. Closing the gap over one byte and
      // writing the minus into the place of the 0 gives -.5.
      std::memmove(body + (f.dollar ? 1 : 0), body + (f.dollar ? 1 : 0) + 1, static_cast<size_t>(b));
      body[f.dollar ? 1 : 0] = '-';
      --b;
    } else {
      return stars();
    }
  }
  if (b > width) return stars();
  // An align of 82 pads on the left to the width of the integer part; with other values the text
  // starts at once and may be shorter than the format.
  if (align == 82)
    while (o < width - b) out[o++] = ' ';
  std::memcpy(out + o, body, static_cast<size_t>(b));
  o += b;
  // The fraction part.
  if (f.point >= 0) {
    out[o++] = '.';
    int fi = 0;
    // Stops before EEEE, whose letters would otherwise be copied out as literals.
    const int fend = f.eeee ? f.eeee - 1 : fmtlen;
    for (int i = f.point + 1; i < fend; ++i) {
      const char c = fmt[i];
      if (is_digit_pos(c))
        out[o++] = fi < d.nf ? d.fp[fi++] : '0';
      else if (c != '$')
        out[o++] = c;
    }
  }
  if (f.eeee) {
    const int x = zero ? 0 : exp10;
    o += std::snprintf(out + o, 8, "E%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
  }
  return o;
}

// Strips a formatted number text down to sign, digits and point, walking text and format side by
// side. "1,234.5" under "9,999.99" gives 1234.5. Returns the length, or 0 on a mismatch, which is
// also the result for an empty text. out needs one byte more than len for the terminator.
extern "C" int QCVFS2S(const char *text, int len, const char *fmt, int fmtlen, char *out) {
  QFMTDESC f;
  if (!QINCHFM(fmt, fmtlen, &f) || len > fmtlen) return 0;
  int o = 0;
  int fi = 0;
  int points = 0;
  int intdigits = 0;
  for (int i = 0; i < len; ++i) {
    const char c = text[i];
    if (c == '-') {
      if (i != 0) return 0;
      out[o++] = c;
    } else if (c == '.') {
      if (++points > 1) return 0;
      out[o++] = c;
      while (fi < fmtlen && fmt[fi] != '.') ++fi;
      if (fi < fmtlen) ++fi;
    } else if (c >= '0' && c <= '9') {
      out[o++] = c;
      if (!points) ++intdigits;
      if (fi < fmtlen) ++fi;
    } else {
      while (fi < fmtlen && fmt[fi] != c) ++fi;
      if (fi >= fmtlen) return 0;
      ++fi;
    }
  }
  // The walk itself does not limit the integer digits, so they are checked against the positions
  // before the point.
  if (intdigits > f.before) return 0;
  out[o] = '\0';
  return o;
}

// Takes the format length in len and replaces it with the display width, which is also returned; 0
// means the format does not suit the type code. "A30" on a text gives 30, and "A3x" gives 0
// because only digits may follow the letter. If len comes in below 1 it is left unchanged.
extern "C" int QCVCHFM(int code, const char *fmt, int *len) {
  const int n = *len;
  if (n < 1) return 0;
  auto number_after = [&](int from) {
    int w = 0;
    for (int i = from; i < n; ++i) {
      if (fmt[i] < '0' || fmt[i] > '9') return 0;
      w = w * 10 + (fmt[i] - '0');
    }
    return n > from ? w : 0;
  };
  if (fmt[0] == 'U') return *len = number_after(1);
  if (fmt[0] == 'A' && (code == QDT_CHAR || code == QDT_TOCHAR)) return *len = number_after(1);
  if (code == QDT_NUM) return *len = QINCHFM(fmt, n, nullptr);
  if (code == QDT_DATE) {
    char buf[1200];
    const int w = QCVD2SB(nullptr, 0, fmt, n, buf, sizeof buf);
    return *len = w < 0 ? 0 : w;
  }
  return *len = 0;
}

// Returns a position counted from 1, 0 when nothing is found and -1 when a pointer is null. An
// empty search text is never found, and an occurrence below 1 counts as 1.
extern "C" int QFNINST(const char *text, int tlen, const char *what, int wlen, int start, int occurrence) {
  if (!text || !what) return -1;
  if (wlen > tlen || wlen <= 0) return 0;
  if (occurrence < 1) occurrence = 1;
  int found = 0;
  if (start > 0) {
    for (int p = start - 1; p + wlen <= tlen;) {
      if (std::memcmp(text + p, what, static_cast<size_t>(wlen)) == 0) {
        if (++found == occurrence) return p + 1;
        // Steps over the whole match, so matches do not overlap: "aa" occurs in "aaaa" at 1 and 3,
        // not at 2.
        p += wlen;
      } else {
        ++p;
      }
    }
    return 0;
  }
  // A start of zero or less searches backwards, with the match ending no later than the character
  // counted from the end. For "abcabc", "bc" and -1, p begins at 4 and the result is 5. A start of
  // 0 begins one byte too far right, which the length test in the loop turns away before
  // comparing.
  for (int p = tlen + start - wlen + 1; p >= 0;) {
    if (p + wlen <= tlen && std::memcmp(text + p, what, static_cast<size_t>(wlen)) == 0) {
      if (++found == occurrence) return p + 1;
      p -= wlen;
    } else {
      --p;
    }
  }
  return 0;
}

// Matches byte by byte and must use up both text and pattern. any stands for a run of any length,
// one for a single byte, and an esc of 0 means there is no escape byte.
extern "C" int QFNLIKE(const char *t, int tl, const char *p, int pl, int any, int one, int esc) {
  int i = 0;
  int j = 0;
  while (j < pl) {
    const unsigned char c = static_cast<unsigned char>(p[j]);
    // Tested before the wildcards, so an escaped wildcard is compared as an ordinary byte. An
    // escape at the end of the pattern matches nothing.
    if (esc && c == esc) {
      if (j + 1 >= pl) return 0;
      if (i >= tl || t[i] != p[j + 1]) return 0;
      i += 1;
      j += 2;
      continue;
    }
    if (c == any) {
      while (j < pl && static_cast<unsigned char>(p[j]) == any) ++j;
      if (j == pl) return 1;
      // Tries each possible end of the run by recursion. For "abcb" against "%b" with % as any,
      // the b at index 1 fails because text is left over, and the one at index 3 succeeds.
      for (int k = i; k <= tl; ++k)
        if (QFNLIKE(t + k, tl - k, p + j, pl - j, any, one, esc)) return 1;
      return 0;
    }
    if (i >= tl) return 0;
    if (c != one && t[i] != p[j]) return 0;
    ++i;
    ++j;
  }
  return i == tl;
}

// The result may be the operand itself, so callers must not change it. A format matters only for
// dates and numbers; a non-empty text is passed on as it is.
extern "C" QVAL *QFMTOCH(QMBCTX *ctx, int code, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env) {
  const int dty = int_code(v->dty);
  if (dty == code) return const_cast<QVAL *>(v);
  if (v->len == 0) return QDAALOC(ctx, chain, code, 0, nullptr, env);
  char buf[1200];
  int n = 0;
  if (dty == QDT_CHAR || dty == QDT_TOCHAR) {
    return QDAALOC(ctx, chain, QDT_CHAR, v->len, v->data, env);
  } else if (dty == QDT_DATE) {
    if (fmt && fmt->len > 0) {
      const char *f = reinterpret_cast<const char *>(fmt->data);
      n = QCVD2SB(v->data, v->len, f, fmt->len, buf, sizeof buf);
      if (n < 0) QERR1L(ctx, QER_BADFORMAT, fmt->len, f, env);
    } else
      n = QCVD2S(v->data, v->len, nullptr, 0, buf);
  } else if (dty == QDT_INT || dty == QDT_NUM) {
    if (fmt && fmt->len > 0) {
      if (int_code(fmt->dty) != QDT_CHAR) QERR1(ctx, QER_FUNCPARM, "TO_CHAR", env);
      const char *f = reinterpret_cast<const char *>(fmt->data);
      if (fmt->len >= 1000) QERR1L(ctx, QER_BADFORMAT, fmt->len, f, env);
      unsigned char num[QNUM_BUFLEN];
      const int nl = as_num(v, num);
      n = QCVN2FS(num, nl, f, fmt->len, 82, buf);
      // 0 means the format was unusable. A number that does not fit comes back as stars with a
      // positive length and is returned as ordinary text.
      if (n == 0) QERR1L(ctx, QER_BADFORMAT, fmt->len, f, env);
    } else if (dty == QDT_NUM) {
      n = QCVN2S(v->data, v->len, buf, 72, 0);
    } else {
      n = QCVI42S(get_int(v), buf);
    }
  } else {
    QERR0(ctx, QER_OPERANDS, env);
  }
  return text_value(ctx, chain, buf, n, env);
}

// Blanks around a text are ignored, but a text of nothing but blanks is bad data, while one of
// length 0 is NULL.
extern "C" QVAL *QFMTONU(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env) {
  const int dty = int_code(v->dty);
  if (dty == QDT_NUM) return const_cast<QVAL *>(v);
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_NUM, 0, nullptr, env);
  unsigned char num[QNUM_BUFLEN + 2];
  int n = 0;
  if (dty == QDT_INT) {
    n = QCVI42N(get_int(v), num);
  } else if (dty == QDT_DATE) {
    n = QCVD2N(v->data, v->len, num);
  } else if (dty == QDT_CHAR || dty == QDT_TOCHAR) {
    const char *t = reinterpret_cast<const char *>(v->data);
    int a = 0;
    int b = v->len;
    while (a < b && t[a] == ' ') ++a;
    while (b > a && t[b - 1] == ' ') --b;
    const char *f = fmt && fmt->len > 0 ? reinterpret_cast<const char *>(fmt->data) : nullptr;
    char plain[128];
    const char *src = t + a;
    int sl = b - a;
    if (f) {
      // The order matters: the lengths are checked before QCVFS2S writes into plain. The last
      // condition also replaces sl with the stripped length that the digit check below uses.
      if (fmt->len > kMaxFormat || sl > fmt->len || sl >= static_cast<int>(sizeof plain) ||
          (sl = QCVFS2S(t + a, b - a, f, fmt->len, plain)) == 0)
        QERR2L(ctx, QER_BADDATA, v->len, t, fmt->len, f, env);
      src = plain;
    }
    // Only a plain number text is read: sign, digits, one point, exponent.
    bool ok = sl > 0;
    for (int i = 0; ok && i < sl; ++i) {
      const char c = src[i];
      // A sign is accepted only at the start or right after the exponent letter, so 1.5E-3 passes
      // and 1-2 does not.
      ok = (c >= '0' && c <= '9') || c == '.' || ((c == '-' || c == '+') && (i == 0 || src[i - 1] == 'E' || src[i - 1] == 'e')) ||
           c == 'E' || c == 'e';
    }
    n = ok ? QCVS2N(sl, src, num) : -1;
    if (n <= 0) {
      if (f)
        QERR2L(ctx, QER_BADDATA, v->len, t, fmt->len, f, env);
      else
        QERR2L(ctx, QER_BADDATA, v->len, t, 11, "INT/NUMERIC", env);
    }
  } else {
    QERR0(ctx, QER_OPERANDS, env);
  }
  return QDAALOC(ctx, chain, QDT_NUM, n, num, env);
}

extern "C" QVAL *QFMTODA(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env) {
  const int dty = int_code(v->dty);
  if (dty == QDT_DATE) return const_cast<QVAL *>(v);
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_DATE, 0, nullptr, env);
  unsigned char out[16];
  int n = 0;
  // Only a format of exactly one capital J selects day numbers; a longer format is handled as a
  // date mask.
  const bool julian = fmt && fmt->len == 1 && fmt->data[0] == 'J';
  if (dty == QDT_INT) {
    int days = get_int(v);
    if (julian) {
      // Without J the integer is already the engine's day count. A Julian number is shifted by
      // QDATE_JULIAN to reach it, and a day before that origin is refused.
      days -= QDATE_JULIAN;
      if (days < 0) QERR2(ctx, QER_ERROR, "CONVERT", "Julian underflow", env);
    }
    n = QCVI42D(days, 0, out);
  } else if (dty == QDT_NUM) {
    if (julian) {
      int flag = 0;
      const int j = QCVN2I4(v->data, v->len, &flag);
      if (flag > 0) QERR2(ctx, QER_ERROR, "CONVERT", "integer overflow", env);
      if (j - QDATE_JULIAN < 0) QERR2(ctx, QER_ERROR, "CONVERT", "Julian underflow", env);
      n = QCVI42D(j - QDATE_JULIAN, 0, out);
    } else {
      n = QCVN2D(v->data, v->len, out);
    }
  } else if (dty == QDT_CHAR || dty == QDT_TOCHAR) {
    const char *t = reinterpret_cast<const char *>(v->data);
    int a = 0;
    while (a < v->len && t[a] == ' ') ++a;
    if (julian) {
      unsigned char num[QNUM_BUFLEN + 2];
      const int nl = QCVS2N(v->len - a, t + a, num);
      int flag = 0;
      const int j = nl > 0 ? QCVN2I4(num, nl, &flag) : 0;
      // Any nonzero flag is refused here, whereas the number branch above objects only to a
      // positive one.
      if (nl <= 0 || flag) QERR2L(ctx, QER_BADDATA, v->len, t, 6, "Julian", env);
      if (j - QDATE_JULIAN < 0) QERR2(ctx, QER_ERROR, "CONVERT", "Julian underflow", env);
      n = QCVI42D(j - QDATE_JULIAN, 0, out);
    } else {
      if (fmt && fmt->len > 0 && int_code(fmt->dty) != QDT_CHAR) QERR1(ctx, QER_FUNCPARM, "TO_DATE", env);
      const char *f = fmt && fmt->len > 0 ? reinterpret_cast<const char *>(fmt->data) : nullptr;
      n = QCVS2D(out, 10, f, f ? fmt->len : 0, t + a, v->len - a);
      if (n <= 0) {
        if (f)
          QERR2L(ctx, QER_BADDATA, v->len, t, fmt->len, f, env);
        else
          QERR2L(ctx, QER_BADDATA, v->len, t, 21, "Default Datetime Mask", env);
      }
    }
  } else {
    QERR1(ctx, QER_FUNCPARM, "TO_DATE", env);
  }
  return QDAALOC(ctx, chain, QDT_DATE, n, out, env);
}

// NULL gives 0, so a caller that has to keep NULL must test for it first, as QFMTOIB does. A date
// gives its day count without the time of day.
extern "C" int QFM2INT(QMBCTX *ctx, const QVAL *v, QMBENV env) {
  const int dty = int_code(v->dty);
  if (dty == QDT_INT) return get_int(v);
  if (v->len == 0) return 0;
  if (dty == QDT_NUM) {
    int flag = 0;
    const int x = QCVN2I4(v->data, v->len, &flag);
    if (flag > 0) QERR2(ctx, QER_ERROR, "CONVERT", "integer overflow", env);
    return x;
  }
  if (dty == QDT_DATE) {
    int secs = 0;
    return QCVD2I4(v->data, v->len, &secs);
  }
  if (dty == QDT_CHAR || dty == QDT_TOCHAR) {
    const char *t = reinterpret_cast<const char *>(v->data);
    int i = 0;
    const int n = v->len;
    while (i < n && t[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    long long x = 0;
    int digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
      x = x * 10 + (t[i++] - '0');
      ++digits;
      // 2147483648 is let through for now because it is valid with a minus sign; the check after
      // the sign is applied refuses it when positive. Stopping here also keeps x from overflowing
      // on a long row of digits.
      if (x > 2147483648LL) QERR2(ctx, QER_ERROR, "CONVERT", "integer overflow", env);
    }
    if (i < n && t[i] == '.') {
      // Fraction digits are read but dropped, so "-12.9" gives -12. At least one digit is required
      // before the point, which makes ".5" bad data.
      ++i;
      while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    }
    while (i < n && t[i] == ' ') ++i;
    if (i != n || digits == 0) QERR2L(ctx, QER_BADDATA, n, t, 3, "INT", env);
    if (neg) x = -x;
    if (x > 2147483647LL || x < -2147483648LL) QERR2(ctx, QER_ERROR, "CONVERT", "integer overflow", env);
    return static_cast<int>(x);
  }
  QERR0(ctx, QER_OPERANDS, env);
  return 0;
}

extern "C" QVAL *QFMTOIB(QMBCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env) {
  if (int_code(v->dty) == QDT_INT) return const_cast<QVAL *>(v);
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_INT, 0, nullptr, env);
  const int x = QFM2INT(ctx, v, env);
  return QDAALOC(ctx, chain, QDT_INT, 4, &x, env);
}

// An integer has nothing to round at zero or more digits and is returned as it is. With negative
// digits it takes the number path, so its result is then a QDT_NUM.
extern "C" QVAL *QFNROUN(QMBCTX *ctx, const QVAL *v, int digits, QMEHEAP **chain, QMBENV env) {
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_NUM, 0, nullptr, env);
  if (int_code(v->dty) == QDT_INT && digits >= 0) return const_cast<QVAL *>(v);
  const QVAL *n = QFMTONU(ctx, v, nullptr, chain, env);
  QNUMDIG d;
  const int cnt = QINUNPK(n->data, n->len, &d, 1);
  unsigned char out[QNUM_BUFLEN + 2];
  int len;
  const int m = QINROUND(&d, cnt, digits);
  len = QINPACK(&d, m, 1, out);
  return QDAALOC(ctx, chain, QDT_NUM, len, out, env);
}

// Cuts the time off a date and the fraction off a number; integers and NULL are returned
// unchanged. A date of six bytes or fewer is copied as it stands.
extern "C" QVAL *QFNTRNC(QMBCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env) {
  const int dty = int_code(v->dty);
  if (dty == QDT_INT || v->len == 0) return const_cast<QVAL *>(v);
  if (dty == QDT_DATE) {
    unsigned char d[10] = {};
    std::memcpy(d, v->data, v->len > 10 ? 10 : v->len);
    if (v->len > 6) {
      d[4] = d[5] = d[6] = 1;  // 00:00:00 in the date's offset-by-one bytes
      if (v->len > 7) d[7] = d[8] = d[9] = 0;
    }
    return QDAALOC(ctx, chain, QDT_DATE, v->len, d, env);
  }
  const QVAL *n = QFMTONU(ctx, v, nullptr, chain, env);
  QNUMDIG d;
  const int cnt = QINUNPK(n->data, n->len, &d, 1);
  unsigned char out[QNUM_BUFLEN + 2];
  int len;
  if (d.exp <= 0 || cnt == 0) {
    len = QCVI42N(0, out);
  } else {
    // exp tells how many of the unpacked digits lie before the point. With 3 digits and an exp of
    // 2 the first two are packed; with 1 digit and an exp of 2 only that one exists to be packed.
    len = QINPACK(&d, cnt < d.exp ? cnt : d.exp, 1, out);
  }
  return QDAALOC(ctx, chain, QDT_NUM, len, out, env);
}

extern "C" QVAL *QFNSUBS(QMBCTX *ctx, const QVAL *v, int start, int len, int has_len, QMEHEAP **chain,
                         QMBENV env) {
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_CHAR, 0, nullptr, env);
  // Unicode text is kept as it is, since QFMTOCH raises an error for that type. Its characters are
  // counted in units of two bytes.
  const QVAL *t = v->dty == QDT_UNICODE ? v : QFMTOCH(ctx, QDT_CHAR, v, nullptr, chain, env);
  const int unit = t->dty == QDT_UNICODE ? 2 : 1;
  const int n = t->len / unit;
  int from = 0;
  if (start > 0)
    from = start - 1;
  else if (start < 0)
    from = n + start;
  // A start outside the text gives an empty result and is not moved to the nearest end: -7 on six
  // characters is out of range. With "abcdef", start -3 and length 2, from is 3 and the result is
  // "de". A start of 0 acts like 1.
  if (from < 0 || from >= n) return QDAALOC(ctx, chain, t->dty, 0, nullptr, env);
  int cnt = n - from;
  if (has_len) {
    if (len < 0) len = 0;
    if (len < cnt) cnt = len;
  }
  return QDAALOC(ctx, chain, t->dty, cnt * unit, t->data + from * unit, env);
}

extern "C" QVAL *QFNTRAN(QMBCTX *ctx, const QVAL *v, const QVAL *from, const QVAL *to, QMEHEAP **chain,
                         QMBENV env) {
  if (v->len == 0 || from->len == 0) return const_cast<QVAL *>(v);
  const QVAL *t = QFMTOCH(ctx, QDT_CHAR, v, nullptr, chain, env);
  const QVAL *f = QFMTOCH(ctx, QDT_CHAR, from, nullptr, chain, env);
  const QVAL *r = QFMTOCH(ctx, QDT_CHAR, to, nullptr, chain, env);
  if (r->len % f->len != 0) QERR1(ctx, QER_FUNCPARM, "TRANSLATE", env);
  // Each byte of from stands for k bytes of to: "ab" to "xyzw" turns a into xy and b into zw. An
  // empty to gives k 0, which deletes the listed bytes.
  const int k = r->len / f->len;
  // Unlisted bytes are copied one for one, so a byte is reserved for each even when k is 0.
  auto *out = static_cast<char *>(QMBALOC(ctx, chain, t->len * (k > 0 ? k : 1) + 1, env));
  int o = 0;
  for (int i = 0; i < t->len; ++i) {
    // The first hit counts, so a byte repeated in from follows its first entry.
    const void *hit = std::memchr(f->data, t->data[i], static_cast<size_t>(f->len));
    if (!hit) {
      out[o++] = static_cast<char>(t->data[i]);
      continue;
    }
    const int at = static_cast<int>(static_cast<const unsigned char *>(hit) - f->data);
    for (int j = 0; j < k; ++j) out[o++] = static_cast<char>(r->data[at * k + j]);
  }
  return text_value(ctx, chain, out, o, env);
}

// Strips one side per call. set is a collection of single bytes in any order, not a string to
// match, and a blank is used when it is missing or empty. Stripping everything leaves the NULL
// text.
extern "C" QVAL *QFNSTRP(QMBCTX *ctx, const QVAL *v, const QVAL *set, int right, QMEHEAP **chain, QMBENV env) {
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_CHAR, 0, nullptr, env);
  const QVAL *t = QFMTOCH(ctx, QDT_CHAR, v, nullptr, chain, env);
  const char *chars = " ";
  int nchars = 1;
  if (set && set->len > 0) {
    const QVAL *s = QFMTOCH(ctx, QDT_CHAR, set, nullptr, chain, env);
    chars = reinterpret_cast<const char *>(s->data);
    nchars = s->len;
  }
  int a = 0;
  int b = t->len;
  if (right) {
    while (b > 0 && std::memchr(chars, t->data[b - 1], static_cast<size_t>(nchars))) --b;
  } else {
    while (a < b && std::memchr(chars, t->data[a], static_cast<size_t>(nchars))) ++a;
  }
  return text_value(ctx, chain, reinterpret_cast<const char *>(t->data) + a, b - a, env);
}

namespace {

// A day count from a calendar date, and the weekday of a day count (0
// Sunday): 2004-09-05 was a Sunday.
int days_of(int y, int m, int d) {
  // Century and year are stored 100 higher and the time bytes one higher, so 2004-09-05 at
  // midnight is 120, 104, 9, 5, 1, 1, 1.
  unsigned char b[7] = {static_cast<unsigned char>(y / 100 + 100), static_cast<unsigned char>(y % 100 + 100),
                        static_cast<unsigned char>(m), static_cast<unsigned char>(d), 1, 1, 1};
  return QCVD2I4(b, 7, nullptr);
}

int weekday(int days) {
  const int sunday = days_of(2004, 9, 5);
  // The remainder is negative for days before the reference Sunday, so 7 is added: the day before
  // gives -1, then 6, a Saturday.
  return ((days - sunday) % 7 + 7) % 7;
}

bool starts(const char *f, int n, const char *w) {
  const int k = static_cast<int>(std::strlen(w));
  return n >= k && std::strncmp(f, w, static_cast<size_t>(k)) == 0;
}

bool is(const char *f, int n, const char *w) {
  return n == static_cast<int>(std::strlen(w)) && std::strncmp(f, w, static_cast<size_t>(n)) == 0;
}

}  // namespace

// Rounds a date to the unit named by fmt, the day if there is none. Each branch picks a day count,
// or a day count and seconds, and QCVI42D turns it into out. The format is matched without regard
// to case.
extern "C" QVAL *QFNROUD(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env) {
  if (v->len == 0) return QDAALOC(ctx, chain, QDT_DATE, 0, nullptr, env);
  if (int_code(v->dty) != QDT_DATE) QERR2L(ctx, QER_BADDATA, v->len, reinterpret_cast<const char *>(v->data), 8, "DATETIME", env);
  // The hour, minute and second bytes are read directly below, so a shorter value cannot be
  // handled.
  if (v->len < 7) QERR1(ctx, QER_INTERNAL, "4 byte datetime not currently supported", env);
  char f[32] = "DD";
  int fl = 2;
  if (fmt && fmt->len > 0) {
    const QVAL *t = QFMTOCH(ctx, QDT_CHAR, fmt, nullptr, chain, env);
    fl = t->len < static_cast<int>(sizeof f) - 1 ? t->len : static_cast<int>(sizeof f) - 1;
    for (int i = 0; i < fl; ++i) {
      const char c = static_cast<char>(t->data[i]);
      f[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    f[fl] = '\0';
  }
  const unsigned char *b = v->data;
  const int y = (b[0] - 100) * 100 + (b[1] - 100), m = b[2], d = b[3];
  const int hh = b[4] - 1, mi = b[5] - 1, ss = b[6] - 1;
  int secs = 0;
  const int days = QCVD2I4(b, v->len, &secs);
  unsigned char out[10] = {};
  int n = 0;
  auto day_start = [&](int count) { n = QCVI42D(count, 0, out); };
  auto ymd = [&](int yy, int mm) {
    // Callers may pass month 13 to mean the January after, as rounding up in December or in the
    // last quarter does.
    while (mm > 12) {
      mm -= 12;
      ++yy;
    }
    day_start(days_of(yy, mm, 1));
  };
  // A week starting on the weekday of a given day: its start before the
  // date, or the next one four days in (three from noon).
  auto week_from = [&](int first) {
    const int into = days - first;
    const int offset = ((into % 7) + 7) % 7;
    // Half a week is three and a half days, hence the test for noon on offset 3.
    const bool next = offset >= 4 || (offset == 3 && hh >= 12);
    day_start(days - offset + (next ? 7 : 0));
  };
  // Has to come before the test for a leading S, which would take SCC for a year format. 1950
  // gives 20 and so 2000-01-01, while 1949 gives 1900-01-01.
  if (is(f, fl, "CC") || is(f, fl, "SCC")) {
    const int c = y / 100 + (y % 100 >= 50 ? 1 : 0);
    ymd(c * 100, 1);
  } else if (starts(f, fl, "Y") || starts(f, fl, "S")) {
    ymd(m >= 7 ? y + 1 : y, 1);
  } else if (is(f, fl, "Q")) {
    const int first = (m - 1) / 3 * 3 + 1;
    const int middle = first + 1;
    // The quarter turns on the 16th of its middle month: for 16 November first is 10, so month 13
    // is passed and the result is 1 January of the next year.
    ymd(y, (m > middle || (m == middle && d >= 16)) ? first + 3 : first);
  } else if (is(f, fl, "MM") || starts(f, fl, "MON")) {
    ymd(y, d >= 16 ? m + 1 : m);
  } else if (is(f, fl, "WW")) {
    week_from(days_of(y, 1, 1));
  } else if (is(f, fl, "W")) {
    week_from(days_of(y, m, 1));
  } else if (is(f, fl, "D") || is(f, fl, "DY") || is(f, fl, "DAY")) {
    const int wd = weekday(days);
    const bool next = wd >= 4 || (wd == 3 && hh >= 12);
    day_start(days - wd + (next ? 7 : 0));
  } else if (is(f, fl, "DD") || is(f, fl, "J")) {
    day_start(hh >= 12 ? days + 1 : days);
  } else if (starts(f, fl, "HH")) {
    int s2 = hh * 3600 + (mi >= 30 ? 3600 : 0);
    int dd = days;
    // 23:30 rounds up to 86400 seconds, which is moved on to 00:00 of the next day.
    if (s2 >= 86400) {
      s2 -= 86400;
      ++dd;
    }
    n = QCVI42D(dd, s2, out);
    if (v->len > 7) {
      std::memcpy(out + 7, b + 7, static_cast<size_t>(v->len - 7));
      n = v->len;
    }
  } else if (is(f, fl, "MI")) {
    int s2 = hh * 3600 + mi * 60 + (ss >= 30 ? 60 : 0);
    int dd = days;
    // The same step over midnight, reached from 23:59:30 on.
    if (s2 >= 86400) {
      s2 -= 86400;
      ++dd;
    }
    n = QCVI42D(dd, s2, out);
  } else {
    QERR1L(ctx, QER_BADFORMAT, fl, f, env);
  }
  (void)secs;
  // A four byte date gets the time bytes for 00:00:00, so that the result has the seven bytes this
  // function itself requires of its input.
  if (n == 4) {
    out[4] = out[5] = out[6] = 1;
    n = 7;
  }
  return QDAALOC(ctx, chain, QDT_DATE, n, out, env);
}
