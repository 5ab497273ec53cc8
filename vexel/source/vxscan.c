/* Scanner of the conditional expression language: longest match over the
 * language's token rules, the earlier rule winning a tie. */
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxcx.h"
#include "internal/vxlocal.h"

vxcx_scanner *yylexcreate(const char *Input, int32_t InputSize) {
  vxcx_scanner *s = (vxcx_scanner *)calloc(1, sizeof *s);
  if (!s) return NULL;
  /* The input is kept by pointer and not copied: it must stay valid for as long as the scanner is
     used, and yylexdestroy does not release it. A negative size counts as empty input. */
  s->input = Input;
  s->size = InputSize < 0 ? 0 : InputSize;
  s->line = 1;
  return s;
}

void yylexdestroy(vxcx_scanner *s) { free(s); }

/* Byte rel bytes into the current token: -1 past the input, and past the
 * token limit (which marks the scan as failed); a zero byte reads as a
 * blank. */
static int at(vxcx_scanner *s, int32_t rel) {
  if (rel >= VXCX_TOKMAX) {
    s->overflow = 1;
    return -1;
  }
  int32_t p = s->tokstart + rel;
  if (p >= s->size) return -1;
  /* Read as unsigned so that bytes from 0x80 up stay positive and cannot be mistaken for the -1
     that means end of input. */
  unsigned char c = (unsigned char)s->input[p];
  return c ? c : ' ';
}

static int isdig(int c) { return c >= '0' && c <= '9'; }
static int isalph(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
/* Setting bit 0x20 folds upper case to lower, so one range test serves both. The -1 of at() stays
   -1 under it and never matches. */
static int ishex(int c) { return isdig(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
static int hexval(int c) { return isdig(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
static int isblank_(int c) { return c == ' ' || c == '\t'; }
static int isspace_(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* Digits: between lo and hi of them at *i, their value in *v; 0 when
 * fewer than lo. */
static int digits(vxcx_scanner *s, int32_t *i, int lo, int hi, int32_t *v) {
  int n = 0;
  *v = 0;
  while (n < hi && isdig(at(s, *i))) {
    *v = *v * 10 + (at(s, *i) - '0');
    (*i)++, n++;
  }
  /* A longer run of digits is a failure, not a partial match: with hi 4, "20245" is refused
     instead of being read as 2024 with a 5 left over. */
  if (n == hi && isdig(at(s, *i))) return 0;
  return n >= lo;
}
static int sep(vxcx_scanner *s, int32_t *i) {
  int c = at(s, *i);
  if (c != '-' && c != '/') return 0;
  (*i)++;
  return 1;
}
static int blanks(vxcx_scanner *s, int32_t *i) {
  /* The run has no upper limit of its own, so a long gap inside a literal can reach the token
     limit and set overflow. */
  int n = 0;
  while (isblank_(at(s, *i))) (*i)++, n++;
  return n > 0;
}

static const char *const months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

/* A date body (rules 2 to 4) at *i: year, month, day. */
static int date_body(vxcx_scanner *s, int32_t *i, int32_t ymd[3]) {
  /* Each form is tried on the copy j and *i moves only on success, so a failed form leaves the
     next one at the same start. "2024-01-15", "01/15/2024" and "15-JAN-2024" all give 2024, 1, 15. */
  int32_t j = *i, a, b, c;
  if (digits(s, &j, 4, 4, &a) && sep(s, &j) && digits(s, &j, 1, 2, &b) && sep(s, &j) &&
      digits(s, &j, 1, 2, &c)) {
    ymd[0] = a, ymd[1] = b, ymd[2] = c, *i = j;
    return 1;
  }
  j = *i;
  if (digits(s, &j, 1, 2, &a) && sep(s, &j) && digits(s, &j, 1, 2, &b) && sep(s, &j) &&
      digits(s, &j, 4, 4, &c)) {
    ymd[0] = c, ymd[1] = a, ymd[2] = b, *i = j;
    return 1;
  }
  j = *i;
  if (digits(s, &j, 1, 2, &a) && sep(s, &j) && isalph(at(s, j)) && isalph(at(s, j + 1)) &&
      isalph(at(s, j + 2))) {
    char m[4] = {(char)toupper(at(s, j)), (char)toupper(at(s, j + 1)),
                 (char)toupper(at(s, j + 2)), 0};
    j += 3;
    if (sep(s, &j) && digits(s, &j, 4, 4, &c)) {
      /* A name that is no month leaves 0 here and the text still matches as a date; dt_token then
         passes the 0 on to the date routines. */
      ymd[1] = 0;
      for (int k = 0; k < 12; k++)
        if (!strcmp(m, months[k])) ymd[1] = k + 1;
      ymd[0] = c, ymd[2] = a, *i = j;
      return 1;
    }
  }
  return 0;
}

/* A time body (rule 6) at *i; ms -1 when absent. */
static int time_body(vxcx_scanner *s, int32_t *i, int32_t hms[4], int allow_ms) {
  int32_t j = *i;
  /* The (++j, 1) terms step over a colon and stay true, which keeps the pattern in one condition.
     On failure hms may be partly filled, but *i has not moved. */
  if (!(digits(s, &j, 1, 2, &hms[0]) && at(s, j) == ':' && (++j, 1) &&
        digits(s, &j, 1, 2, &hms[1]) && at(s, j) == ':' && (++j, 1) &&
        digits(s, &j, 1, 2, &hms[2])))
    return 0;
  hms[3] = -1;
  if (allow_ms && at(s, j) == ':') {
    int32_t k = j + 1, ms;
    /* The digits are taken as a plain number: ":5" is 5 milliseconds, not 500. With four digits
       nothing is consumed, so the caller finds the colon where it expects the closing quote. */
    if (digits(s, &k, 1, 3, &ms)) hms[3] = ms, j = k;
  }
  *i = j;
  return 1;
}

typedef struct {
  int32_t len;
  int kind; /* 1 date, 2 time, 3 time ms, 4 timestamp */
  /* The layout depends on kind: year, month, day for 1; hour, minute, second and milliseconds or
     -1 for 2 and 3; the date followed by the time for 4. A len of 0 means that nothing matched. */
  int32_t v[7];
} dtlit;

static void try_quoted_dt(vxcx_scanner *s, dtlit *best) {
  int32_t ymd[3], hms[4], i;
  i = 1;
  /* The date is tried alone and with a time after it, from the same end position i. That is why
     the timestamp works on the copy j: if the time does not fit, the plain date can still be
     tested. */
  if (date_body(s, &i, ymd)) {
    int32_t j = i;
    if (blanks(s, &j) && time_body(s, &j, hms, 1) && at(s, j) == '\'') {
      if (j + 1 > best->len)
        *best = (dtlit){j + 1, 4, {ymd[0], ymd[1], ymd[2], hms[0], hms[1], hms[2], 0}};
    }
    if (at(s, i) == '\'' && i + 1 > best->len)
      *best = (dtlit){i + 1, 1, {ymd[0], ymd[1], ymd[2]}};
  }
  i = 1;
  if (time_body(s, &i, hms, 1) && at(s, i) == '\'' && i + 1 > best->len)
    *best = (dtlit){i + 1, hms[3] < 0 ? 2 : 3, {hms[0], hms[1], hms[2], hms[3]}};
}

static void try_escape_dt(vxcx_scanner *s, dtlit *best) {
  int32_t ymd[3], hms[4], i = 1;
  int c = at(s, 1);
  /* "ts" must be tested before "t", which would otherwise take its first letter. These forms, such
     as {ts '2024-01-15 10:20:30'} and {d '2024-01-15'}, accept just the year-first order with
     dashes. */
  if (c == 't' && at(s, 2) == 's') {
    i = 3;
    if (blanks(s, &i) && at(s, i) == '\'' && (++i, 1) && digits(s, &i, 4, 4, &ymd[0]) &&
        at(s, i) == '-' && (++i, 1) && digits(s, &i, 1, 2, &ymd[1]) && at(s, i) == '-' &&
        (++i, 1) && digits(s, &i, 1, 2, &ymd[2]) && blanks(s, &i) &&
        time_body(s, &i, hms, 0) && at(s, i) == '\'' && at(s, i + 1) == '}')
      *best = (dtlit){i + 2, 4, {ymd[0], ymd[1], ymd[2], hms[0], hms[1], hms[2], 0}};
  } else if (c == 'd') {
    i = 2;
    if (blanks(s, &i) && at(s, i) == '\'' && (++i, 1) && digits(s, &i, 4, 4, &ymd[0]) &&
        at(s, i) == '-' && (++i, 1) && digits(s, &i, 1, 2, &ymd[1]) && at(s, i) == '-' &&
        (++i, 1) && digits(s, &i, 1, 2, &ymd[2]) && at(s, i) == '\'' && at(s, i + 1) == '}')
      *best = (dtlit){i + 2, 1, {ymd[0], ymd[1], ymd[2]}};
  } else if (c == 't') {
    i = 2;
    if (blanks(s, &i) && at(s, i) == '\'' && (++i, 1) && time_body(s, &i, hms, 0) &&
        at(s, i) == '\'' && at(s, i + 1) == '}')
      *best = (dtlit){i + 2, 2, {hms[0], hms[1], hms[2], -1}};
  }
}

/* The scanner matched the shape alone; the values are judged here. A date with month 13 has the
   right shape and becomes TK_BADLIT if the date routines refuse it, instead of being scanned again
   as something else. */
static int dt_token(const dtlit *d, vxcx_value *val) {
  pTREE n = NULL;
  if (d->kind == 1) {
    VXDATE v;
    if (vxdbDateCheck(d->v[0], d->v[1], d->v[2]) || vxdbDatePack(&v, d->v[0], d->v[1], d->v[2]))
      return TK_BADLIT;
    n = ptPutDate(v);
  } else if (d->kind == 2) {
    VXTIME v;
    if (vxdbTimeCheck(d->v[0], d->v[1], d->v[2]) || vxdbTimePack(&v, d->v[0], d->v[1], d->v[2]))
      return TK_BADLIT;
    n = ptPutTime(v);
  } else if (d->kind == 3) {
    VXTIMEMS v;
    if (vxdbTimeCheckMsec(d->v[0], d->v[1], d->v[2], d->v[3]) ||
        vxdbTimePackMsec(&v, d->v[0], d->v[1], d->v[2], d->v[3]))
      return TK_BADLIT;
    n = ptPutTimeMsec(v);
  } else {
    VXDATETIME v;
    if (vxdbDateTimePack(&v, d->v[0], d->v[1], d->v[2], d->v[3], d->v[4], d->v[5]))
      return TK_BADLIT;
    n = ptPutStamp(v);
  }
  if (!n) return TK_BADLIT;
  val->node = n;
  return TK_CONST;
}

static int escape_value(int c) {
  switch (c | 0x20) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
  }
  return c;
}

/* Character literals (rules 17 to 19): the length, the value in *v. */
static int32_t char_literal(vxcx_scanner *s, int64_t *v) {
  int c = at(s, 1);
  if (c < 0) return 0;
  if (c != '\\') {
    /* An unescaped literal holds exactly one byte, so anything but a quote after it means no match
       and a length of 0. Line ends and the quote itself need other forms. */
    if (c == '\n' || c == '\r' || c == '\'' || at(s, 2) != '\'') return 0;
    *v = c;
    return 3;
  }
  int e = at(s, 2);
  if ((e | 0x20) == 'x' && ishex(at(s, 3))) {
    /* One or two hex digits: '\x41' has length 6 and value 4 * 16 + 1 = 65, '\x9' has length 5 and
       value 9. */
    int32_t n = ishex(at(s, 4)) ? 2 : 1;
    if (at(s, 3 + n) == '\'') {
      *v = n == 2 ? hexval(at(s, 3)) * 16 + hexval(at(s, 4)) : hexval(at(s, 3));
      return 4 + n;
    }
  }
  if (e >= 0 && e != '\n' && at(s, 3) == '\'') {
    *v = escape_value(e);
    return 4;
  }
  /* Reached when no quote follows the second one, so the backslash stands for itself. With a
     further quote the four-byte form above has already matched and its value is the quote. */
  if (e == '\'') { /* '\' alone */
    *v = '\\';
    return 3;
  }
  return 0;
}

/* Rule 20: the length of the string literal, 0 when unterminated. */
static int32_t string_literal(vxcx_scanner *s) {
  for (int32_t i = 1;; i++) {
    int c = at(s, i);
    if (c < 0) return 0;
    if (c == '"') return i + 1;
    if (c == '\\') {
      if (at(s, i + 1) < 0) return 0;
      /* Steps over the escaped byte, so an escaped quote does not end the literal. It also
         guarantees string_value that a backslash is never the last byte before the closing quote. */
      i++;
    }
  }
}

static int string_value(vxcx_scanner *s, int32_t len, vxcx_value *val) {
  size_t cap = 256, n = 0;
  char *buf = (char *)malloc(cap);
  if (!buf) return TK_BADLIT;
  for (int32_t i = 1; i < len - 1; i++) {
    int c = at(s, i);
    if (c == '\\') {
      int e = at(s, ++i);
      if (e == '0') c = 0;
      else if ((e | 0x20) == 'x') {
        if (i + 1 < len - 1 && ishex(at(s, i + 1))) {
          c = hexval(at(s, ++i));
          if (i + 1 < len - 1 && ishex(at(s, i + 1))) c = c * 16 + hexval(at(s, ++i));
        } else {
          /* A \x without a hex digit after it contributes nothing to the value; the text goes on
             after the x. */
          continue;
        }
      } else c = escape_value(e);
    }
    if (n == cap) {
      char *nb = (char *)realloc(buf, cap * 2);
      if (!nb) {
        free(buf);
        return TK_BADLIT;
      }
      buf = nb, cap *= 2;
    }
    buf[n++] = (char)c;
  }
  /* The length is passed along because \0 can put zero bytes inside the text. The buffer is freed
     right after the call, whether or not a node was made. */
  val->node = ptPutText(buf, (int32_t)n, 0);
  free(buf);
  return val->node ? TK_CONST : TK_BADLIT;
}

static int32_t utf8_char(vxcx_scanner *s, int32_t i) {
  int c = at(s, i), n;
  /* Lead bytes start at C2, since C0 and C1 could only begin overlong forms of ASCII. The result
     is the whole length, 2 to 4 bytes, or 0 if a continuation byte is outside 80 to BF. */
  if (c >= 0xC2 && c <= 0xDF) n = 1;
  else if (c >= 0xE0 && c <= 0xEF) n = 2;
  else if (c >= 0xF0 && c <= 0xF4) n = 3;
  else return 0;
  for (int k = 1; k <= n; k++) {
    int t = at(s, i + k);
    if (t < 0x80 || t > 0xBF) return 0;
  }
  return n + 1;
}

static int number_token(vxcx_scanner *s, int32_t *plen, vxcx_value *val) {
  /* len and kind hold the longest form found so far and later forms replace them when they reach
     further. "0x1Fu" is first the integer 0 with length 1, then the hex form with length 5 and
     value 31. */
  int32_t i = 0, len = 0, kind = 0; /* 11, 12, 13, 15, 16 */
  while (isdig(at(s, i))) i++;
  int32_t nd = i;
  if (nd) len = i, kind = 11;
  if (nd && (at(s, i) | 0x20) == 'u') len = i + 1, kind = 12;
  if (nd == 1 && at(s, 0) == '0' && (at(s, 1) | 0x20) == 'x' && ishex(at(s, 2))) {
    int32_t j = 2;
    while (ishex(at(s, j))) j++;
    if ((at(s, j) | 0x20) == 'u') j++;
    len = j, kind = 13;
  }
  if (at(s, nd) == '.') {
    int32_t j = nd + 1;
    if (isdig(at(s, j))) {
      while (isdig(at(s, j))) j++;
      if ((at(s, j) | 0x20) == 'e') {
        int32_t k = j + 1;
        if (at(s, k) == '+' || at(s, k) == '-') k++;
        /* An exponent counts only if it has a digit. In "1.5e+" j stays behind the 5, so the token
           is "1.5" and the rest is left for the next call. */
        if (isdig(at(s, k))) {
          while (isdig(at(s, k))) k++;
          j = k;
        }
      }
      if (j > len) len = j, kind = 15;
    } else if (nd && nd + 1 > len) {
      len = nd + 1, kind = 16;
    }
  }
  /* Overflow is tested before the copy below, because text has room for VXCX_TOKMAX bytes and a
     terminator. */
  if (!kind || s->overflow) return -1;
  *plen = len;
  char text[VXCX_TOKMAX + 1];
  for (int32_t k = 0; k < len; k++) text[k] = (char)at(s, k);
  text[len] = 0;
  if (kind == 13) {
    uint32_t v = 0;
    for (int32_t k = 2; k < len && ishex(text[k]); k++) v = v * 16 + (uint32_t)hexval(text[k]);
    val->node = ptPutInteger(v);
  } else if ((kind == 11 && len <= 9) || (kind == 12 && len <= 10)) {
    /* Up to nine digits fit a 32-bit integer; the unsigned form may be ten bytes long because its
       suffix is counted. Longer integers and decimals become a VXNUMBER. */
    val->node = ptPutInteger(strtoll(text, NULL, 10));
  } else {
    if (kind == 12) text[len - 1] = 0;
    VXNUMBER n;
    if (vxdbStringToNumber(text, &n)) vxdbNumberZero(&n);
    val->node = ptPutNumber(&n);
  }
  return val->node ? TK_CONST : TK_BADLIT;
}

static int keyword(const char *t) {
  /* Compared without regard to case. AND, OR and XOR give the same codes as the signs &&, || and
     ^, so the grammar sees one token for both spellings. */
  static const struct { const char *w; int tok; } kw[] = {
      {"AND", TK_AND}, {"OR", TK_OR}, {"NOT", TK_NOT}, {"XOR", '^'}, {"IS", TK_IS}, {"NULL", TK_NULL}};
  for (size_t i = 0; i < sizeof kw / sizeof kw[0]; i++)
    if (!strcasecmp(t, kw[i].w)) return kw[i].tok;
  return 0;
}

static int name_token(vxcx_scanner *s, int32_t len, vxcx_value *val) {
  char *t = (char *)malloc((size_t)len + 1);
  if (!t) return TK_BADLIT;
  for (int32_t k = 0; k < len; k++) t[k] = (char)at(s, k);
  t[len] = 0;
  int tok = keyword(t);
  if (tok) {
    free(t);
    return tok;
  }
  const VXSYMBOL *sym = ptSymbolLookup(t);
  /* A symbol of class 271 is not a function name here and falls through to the identifier at the
     end. The other symbols do not need the text, so it is freed first. */
  if (sym && sym->sclass != 271) {
    free(t);
    if (sym->sclass == 268) return TK_AS;
    if (sym->sclass == 269) return TK_CAST;
    val->sym = sym;
    return TK_FUNC;
  }
  if (!sym) {
    /* These type words match in lower case alone, and only when the symbol table has no entry of
       that name. */
    tok = !strcmp(t, "int") || !strcmp(t, "long") ? TK_INT
          : !strcmp(t, "unsigned")                ? TK_UNSIGNED
          : !strcmp(t, "double")                  ? TK_DOUBLE
                                                  : 0;
    if (tok) {
      free(t);
      return tok;
    }
  }
  /* The caller takes over the allocated text with TK_IDENT; the other ways out have freed it. */
  val->ident = t;
  return TK_IDENT;
}

static int operator_token(vxcx_scanner *s, int32_t *len) {
  int c = at(s, 0), d = at(s, 1);
  *len = 2;
  /* Pairs are tested before single characters, or "<=" would be read as "<" and "=". A character
     that fits no rule is returned as its own code. */
  if (c == '&' && d == '&') return TK_AND;
  if (c == '|' && d == '|') return TK_OR;
  if (c == '<' && d == '=') return TK_LE;
  if (c == '>' && d == '=') return TK_GE;
  if (c == '=' && d == '=') return TK_EQ;
  if ((c == '!' || c == '^') && d == '=') return TK_NE;
  if (c == '<' && d == '>') return TK_NE;
  *len = 1;
  if (c == '<') return TK_LT;
  if (c == '>') return TK_GT;
  if (c == '=') return TK_EQ;
  return c;
}

int vxcx_lex(vxcx_scanner *s, vxcx_value *val) {
  val->node = NULL;
  for (;;) {
    /* The token start moves along with pos because at() counts from it. Line ends between tokens
       are counted here, those inside a token after the match. */
    s->tokstart = s->pos;
    int c = at(s, 0);
    if (c < 0) return TK_END;
    if (!isspace_(c)) break;
    if (c == '\n') s->line++;
    s->pos++;
  }
  /* Cleared for each token, so a set flag refers to the present one. A token that is too long
     returns TK_END without moving pos; the flag tells this apart from the real end. */
  s->overflow = 0;
  int c = at(s, 0), tok = -1;
  int32_t len = 0;
  if (c == '\'' || c == '{') {
    dtlit d = {0, 0, {0}};
    if (c == '\'') try_quoted_dt(s, &d);
    else try_escape_dt(s, &d);
    int64_t cv;
    int32_t cl = c == '\'' ? char_literal(s, &cv) : 0;
    if (s->overflow) return TK_END;
    /* Longest match decides. The shortest quoted time, '1:2:3', has 7 bytes and the longest
       character literal, '\x41', has 6, so a quoted date or time is not lost to a character. */
    if (d.len && d.len >= cl) {
      len = d.len;
      tok = dt_token(&d, val);
    } else if (cl) {
      len = cl;
      val->node = ptPutInteger(cv);
      tok = val->node ? TK_CONST : TK_BADLIT;
    }
  } else if (c == '"') {
    len = string_literal(s);
    if (s->overflow) return TK_END;
    if (len) tok = string_value(s, len, val);
  } else if (isdig(c) || c == '.') {
    tok = number_token(s, &len, val);
    if (s->overflow) return TK_END;
  } else if (isalph(c) || c == '_' || utf8_char(s, 0)) {
    int32_t i = 0;
    for (;;) {
      int d = at(s, i), u;
      /* Dots are part of a name, so "cust.name" is one token. Digits are accepted here but not as
         the first character, which the number branch has taken. */
      if (isalph(d) || isdig(d) || d == '_' || d == '.') i++;
      else if ((u = utf8_char(s, i)) > 0) i += u;
      else break;
    }
    if (s->overflow) return TK_END;
    len = i;
    tok = name_token(s, len, val);
  } else if (c == '[') {
    int32_t i = 1;
    while (at(s, i) >= 0 && at(s, i) != ']' && !isspace_(at(s, i))) i++;
    if (s->overflow) return TK_END;
    if (i > 1 && at(s, i) == ']') {
      len = i + 1;
      /* For [abc] i is 4: three characters and the terminator need 4 bytes, and the token is 5
         long. Bracketed names skip the keyword and symbol lookup, so [and] is an identifier. */
      char *t = (char *)malloc((size_t)i);
      if (t) {
        for (int32_t k = 1; k < i; k++) t[k - 1] = (char)at(s, k);
        t[i - 1] = 0;
        val->ident = t;
        tok = TK_IDENT;
      } else {
        tok = TK_BADLIT;
      }
    }
  }
  /* Reached when no longer rule matched: an unterminated quote, a lone dot or an open bracket is
     returned as a single character, and the scan goes on behind it. */
  if (tok < 0) tok = operator_token(s, &len);
  for (int32_t k = 0; k < len; k++)
    if (at(s, k) == '\n') s->line++;
  s->pos += len;
  return tok;
}
