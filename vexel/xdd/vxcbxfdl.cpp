// The XFD text scanner: at each point the longest match of the token rules
// wins, and on equal length the earlier rule. Its state lives in the
// record's yyscanner, so scanners of different records never meet.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vxcbxfdi.h"

namespace {

// The one member points back at the record, which holds the text, the read position, the line
// count and the trace flag, so freeing a scanner loses none of them.
struct Scanner {
  VXXFD *x;
};

// One less than the size of XFDSTYPE's string, which leaves the last byte for the terminating
// zero.
constexpr int kTextMax = 1023;

// Line ends belong to white alone, so a number that swallows its trailing blanks still stops at
// the end of its line.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool white(char c) { return blank(c) || c == '\r' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Rule order; the lower index wins a tie.
enum Rule {
  // R_IDIS to R_IDFS must stay consecutive and in the order of kSections, kSectionNames and the
  // XFDTOK_ID_ codes, because offsets from R_IDIS select from all of them.
  R_XFDXML, R_XML, R_SPACES, R_STARTOCC, R_ENDOCC, R_NUMBER, R_IDIS, R_IDKS, R_IDCS, R_IDFS,
  R_COMMENT, R_STRING, R_QSTRING, R_COUNT
};

const char *const kSections[4] = {"# [Identification Section]", "# [Key Section]",
                                  "# [Condition Section]", "# [Field Section]"};
const char *const kSectionNames[4] = {"ID(IS)", "ID(KS)", "ID(CS)", "ID(FS)"};

// Length of the last occurrence of needle at or after from, as an end index.
long last_end(const char *s, long n, long from, const char *needle) {
  const long m = static_cast<long>(strlen(needle));
  // If fewer than m characters remain after from, the loop does not run and the result is -1.
  for (long i = n - m; i >= from; --i)
    if (memcmp(s + i, needle, static_cast<size_t>(m)) == 0) return i + m;
  return -1;
}

long literal(const char *s, long n, long p, const char *lit) {
  const long m = static_cast<long>(strlen(lit));
  return (n - p >= m && memcmp(s + p, lit, static_cast<size_t>(m)) == 0) ? m : 0;
}

// Returns the length matched by one rule at p, or 0 for no match. Needs p < n, since several rules
// read s[p] unchecked.
long match(int rule, const char *s, long n, long p) {
  switch (rule) {
    case R_XFDXML: {
      if (!literal(s, n, p, "<?xml")) return 0;
      // If both XML rules end at the same last '>', the tie goes to this one. A further '>' after
      // the closing tag makes R_XML longer, and that rule wins.
      long e = last_end(s, n, p + 5, "</xfd:xfdfile>");
      if (e < 0) return 0;
      while (e < n && white(s[e])) ++e;
      return e - p;
    }
    case R_XML: {
      if (s[p] != '<') return 0;
      for (long i = n - 1; i > p; --i)
        if (s[i] == '>') return i - p + 1;
      return 0;
    }
    case R_SPACES: {
      long e = p;
      while (e < n && white(s[e])) ++e;
      return e - p;
    }
    case R_STARTOCC: return literal(s, n, p, "START-OCCURS");
    // These 16 characters beat R_NUMBER and R_STRING, which both stop at the comma after 5.
    case R_ENDOCC: return literal(s, n, p, "90002,END-OCCURS");
    case R_NUMBER: {
      long e = p;
      if (e < n && (s[e] == '+' || s[e] == '-')) ++e;
      const long d = e;
      while (e < n && digit(s[e])) ++e;
      if (e == d) return 0;
      while (e < n && blank(s[e])) ++e;
      // The trailing blanks count: "12 ," gives 3 here and 3 for R_STRING, so the number wins the
      // tie, while "12 ab," stays a string with 5 against 3.
      return e - p;
    }
    case R_IDIS: case R_IDKS: case R_IDCS: case R_IDFS: {
      // A section line is also a comment line. With nothing but white space after the bracket both
      // rules reach the same length, and the lower index makes it a section; other text on the
      // line makes the comment longer.
      long e = literal(s, n, p, kSections[rule - R_IDIS]);
      if (!e) return 0;
      e += p;
      while (e < n && white(s[e])) ++e;
      return e - p;
    }
    case R_COMMENT: {
      // A comment starts at the beginning of a line; blanks before its # are accepted only at the
      // very start of the text.
      if (p != 0 && s[p - 1] != '\n') return 0;
      long e = p;
      if (p == 0)
        while (e < n && blank(s[e])) ++e;
      if (e >= n || s[e] != '#') return 0;
      while (e < n && s[e] != '\n') ++e;
      if (e >= n) return 0;  // the rule takes the line end with it
      ++e;
      while (e < n && white(s[e])) ++e;
      return e - p;
    }
    case R_STRING: {
      long e = p;
      while (e < n && s[e] != ',' && s[e] != '"' && s[e] != '\r' && s[e] != '\n') ++e;
      if (e == p || s[p] == '#') return 0;
      return e - p;
    }
    case R_QSTRING: {
      // Refused quotes, such as an empty pair or one with a comma inside, come out of xfd_lex as a
      // single character. An accepted text keeps both quotes, so "AB" has length 4.
      if (s[p] != '"' || p + 1 >= n || s[p + 1] == '#') return 0;
      long e = p + 1;
      while (e < n && s[e] != '"' && s[e] != ',' && s[e] != '\r' && s[e] != '\n') ++e;
      if (e == p + 1 || e >= n || s[e] != '"') return 0;
      return e - p + 1;
    }
  }
  return 0;
}

void keep(XFDSTYPE *v, const char *s, long len) {
  // Only the stored copy is cut; xfd_lex still moves past the whole token.
  if (len > kTextMax) len = kTextMax;
  memcpy(v->string, s, static_cast<size_t>(len));
  v->string[len] = 0;
}

}  // namespace

int32_t xfd_lex_init(VXXFD *handle) {
  if (!handle) return 1;
  auto *sc = new (std::nothrow) Scanner{handle};
  if (!sc) return 1;
  handle->yyscanner = sc;
  return 0;
}

void xfd_lex_destroy(VXXFD *handle) {
  if (!handle) return;
  delete static_cast<Scanner *>(handle->yyscanner);
  handle->yyscanner = nullptr;
}

int32_t xfd_lex(XFDSTYPE *value, void *scanner) {
  VXXFD *x = static_cast<Scanner *>(scanner)->x;
  const char *s = x->instr;
  const long n = x->size;
  const bool trace = (x->debug & 1) != 0;
  for (;;) {
    const long p = x->pos;
    // The position stays put at the end, so further calls return XFDTOK_END again.
    if (!s || p >= n) return XFDTOK_END;
    int best = -1;
    long blen = 0;
    for (int r = 0; r < R_COUNT; ++r) {
      const long l = match(r, s, n, p);
      // The strict comparison is what gives a tie to the earlier rule; with >= the later one would
      // win.
      if (l > blen) {
        blen = l;
        best = r;
      }
    }
    if (best < 0) {  // a single character of its own
      x->pos = static_cast<int32_t>(p + 1);
      if (trace) printf("line %d TXT: %c\n", x->lineno, s[p]);
      // Character codes stay below 258, so they cannot be mistaken for an XfdToken other than the
      // end code.
      return static_cast<unsigned char>(s[p]);
    }
    // Moving on before the switch lets skipped spaces and comments continue the loop without
    // matching the same text again.
    x->pos = static_cast<int32_t>(p + blen);
    switch (best) {
      case R_XFDXML:
        if (trace) printf("line %d XFDXML\n", x->lineno);
        return XFDTOK_XFDXML;
      case R_XML:
        if (trace) printf("line %d XML\n", x->lineno);
        return XFDTOK_XML;
      case R_SPACES:
        if (trace) printf("line %d SPACES\n", x->lineno);
        x->lineno++;
        continue;
      case R_STARTOCC:
        if (trace) printf("line %d STARTOCCURS\n", x->lineno);
        return XFDTOK_STARTOCCURS;
      case R_ENDOCC:
        if (trace) printf("line %d ENDOCCURS\n", x->lineno);
        x->lineno++;
        return XFDTOK_ENDOCCURS;
      case R_NUMBER: {
        keep(value, s + p, blen);
        // The digits may run past 32 bits in a hostile text: saturate.
        long long v = strtoll(value->string, nullptr, 10);
        // Longer digit runs leave strtoll at its own limits, so the clamp still holds: 99999999999
        // becomes 2147483647.
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        value->number = static_cast<int32_t>(v);
        if (trace) printf("line %d NUMBER: %s\n", x->lineno, value->string);
        return XFDTOK_NUMBER;
      }
      case R_IDIS: case R_IDKS: case R_IDCS: case R_IDFS: {
        const int k = best - R_IDIS;
        if (trace) printf("line %d %s: %s\n", x->lineno, kSectionNames[k], kSections[k]);
        x->lineno++;
        return XFDTOK_ID_IS + k;
      }
      case R_COMMENT:
        if (trace) {
          keep(value, s + p, blen);
          printf("line %d COMMENT: %s\n", x->lineno, value->string);
        }
        x->lineno++;
        continue;
      case R_STRING:
        keep(value, s + p, blen);
        if (trace) printf("line %d STRING: %s\n", x->lineno, value->string);
        return XFDTOK_STRING;
      case R_QSTRING:
        keep(value, s + p, blen);
        if (trace) printf("line %d QUOTEDSTRING: %s\n", x->lineno, value->string);
        return XFDTOK_QUOTEDSTRING;
    }
  }
}
