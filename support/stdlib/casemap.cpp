// Case-insensitive comparison and case mapping: ASCII through the C library,
// bytes 128-255 through the configured upper/lower pairs, with double-byte
// characters and Thai cells left as they are.
#include "kelmo/casemap.h"

#include <cctype>
#include <cstring>

#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/stdzname.h"
#include "kelmo/thai.h"
#include "support/stdlib/internal/casemap.h"
#include "support/stdlib/internal/settings.h"

namespace {

constexpr int kMaxPairs = 30;
constexpr int kMaxWord = 30;

// {upper, lower} pairs; a zero upper byte ends the table. Process-wide and
// only changed by the setting's change routine on the runtime's thread.
unsigned char g_pairs[2 * kMaxPairs + 1];

// The text of a numbered message; until the catalog is in place, the
// built-in text.
const char *message_text(int number, const char *builtin) {
  (void)number;
  return builtin;
}

int lower_of(unsigned u) {
  for (int i = 0; i < kMaxPairs && g_pairs[2 * i]; ++i)
    if (g_pairs[2 * i] == u) return g_pairs[2 * i + 1];
  return static_cast<int>(u);
}

int upper_of(unsigned u) {
  for (int i = 0; i < kMaxPairs && g_pairs[2 * i]; ++i)
    if (g_pairs[2 * i + 1] == u) return g_pairs[2 * i];
  return static_cast<int>(u);
}

int map_lower(unsigned u) { return u >= 0x80 ? lower_of(u) : std::tolower(static_cast<int>(u)); }
int map_upper(unsigned u) { return u >= 0x80 ? upper_of(u) : std::toupper(static_cast<int>(u)); }

// Comparison value of one character: ASCII letters upper case, every other
// byte as a signed char.
int fold(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u < 0x80 ? std::toupper(static_cast<int>(u)) : static_cast<signed char>(c);
}

// Bytes at p that must be copied unchanged as one unit: a Thai cell when
// thai is set, a double-byte character; 1 for a byte to map.
int unit_length(const char *p, bool thai) {
  if (thai && thai_high(p[0])) {
    if (thai_middle(p[1]) && thai_low(p[2])) return 3;
    if (thai_low2(p[1])) return 2;
  }
  if (dbc_high(p[0]) && dbc_low(p[1])) return 2;
  return 1;
}

template <int (*Map)(unsigned)>
void copy_mapped(char *destination, const char *source) {
  const bool thai = kelmo::setting_bool("THAI", false);
  while (*source) {
    const int n = unit_length(source, thai);
    if (n == 1) {
      *destination++ = static_cast<char>(Map(static_cast<unsigned char>(*source++)));
    } else {
      for (int i = 0; i < n; ++i) *destination++ = *source++;
    }
  }
  *destination = 0;
}

bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_separator(unsigned c) { return c == ',' || c == '=' || c == ':'; }

// The next word of a setting text, read the way configuration words are:
// blanks skipped, a lone separator is a word of its own, at most 30
// characters kept, then normalised (upper case, quotes dropped).
const char *scan_word(char (&word)[kMaxWord + 1], const char *p) {
  while (*p && is_space(static_cast<unsigned char>(*p))) ++p;
  int n = 0;
  if (is_separator(static_cast<unsigned char>(*p))) {
    word[n++] = *p++;
  } else {
    for (; *p && !is_space(static_cast<unsigned char>(*p)) &&
           !is_separator(static_cast<unsigned char>(*p));
         ++p)
      if (n < kMaxWord) word[n++] = *p;
  }
  word[n] = 0;
  if (n > 0 && !is_separator(static_cast<unsigned char>(word[0])))
    stdz_name(word, -1, STDZ_QUOTES | STDZ_UPPER | STDZ_IN_PLACE);
  return p;
}

// A pair's byte: a word starting with a digit is a decimal number (its low
// byte), any other word its first byte.
unsigned char word_byte(const char *word) {
  if (!(word[0] >= '0' && word[0] <= '9')) return static_cast<unsigned char>(word[0]);
  unsigned value = 0;
  for (const char *p = word; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + (*p - '0')) & 0xFF;
  return static_cast<unsigned char>(value);
}

}  // namespace

namespace kelmo {

void set_upper_lower_map(const char *text, bool verbose) {
  int count = 0;  // bytes stored
  unsigned char pending = 0;
  bool have_upper = false;
  char word[kMaxWord + 1];
  for (const char *p = text ? text : ""; *p && count < 2 * kMaxPairs;) {
    p = scan_word(word, p);
    if (!word[0]) break;
    if (is_separator(static_cast<unsigned char>(word[0])) && !word[1]) continue;
    const unsigned char b = word_byte(word);
    if (!have_upper) {
      pending = b;
      have_upper = true;
    } else {
      g_pairs[count++] = pending;
      g_pairs[count++] = b;
      have_upper = false;
    }
  }
  g_pairs[count] = 0;
  if (verbose) eputs(message_text(717, "Define upper/lower mapping\n"));
}

}  // namespace kelmo

extern "C" {

KELMO_API int stricmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    const int ca = fold(*a), cb = fold(*b);
    if (ca != cb) return ca - cb;
    if (!*a) return 0;
  }
}

KELMO_API int strnicmp(const char *a, const char *b, int n) {
  for (; n > 0; --n, ++a, ++b) {
    const int ca = fold(*a), cb = fold(*b);
    if (ca != cb) return ca - cb;
    if (!*a) return 0;
  }
  return 0;
}

KELMO_API char *Astristr(const char *text, const char *pattern) {
  const int n = static_cast<int>(std::strlen(pattern));
  for (const char *p = text; *p; ++p)
    if (strnicmp(p, pattern, n) == 0) return const_cast<char *>(p);
  return nullptr;
}

KELMO_API signed char Alower_ch(int c) { return static_cast<signed char>(map_lower(c & 0xFF)); }
KELMO_API signed char Aupper_ch(int c) { return static_cast<signed char>(map_upper(c & 0xFF)); }

KELMO_API void Acopy_lower(char *destination, const char *source) {
  copy_mapped<map_lower>(destination, source);
}

KELMO_API void Acopy_upper(char *destination, const char *source) {
  copy_mapped<map_upper>(destination, source);
}

KELMO_API void Astr_upper(char *text) {
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // extern "C"
