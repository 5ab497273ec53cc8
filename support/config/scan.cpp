// Reading settings made of words: the word scanner, keyword lists and
// numbers with their suffixes, and the store's base-64 text.
#include <cctype>
#include <climits>
#include <cstring>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "support/config/internal/names.h"
#include "support/config/internal/store.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::config {
namespace {

constexpr int kWordMax = 30;

const ACKeyword kBoolKeywords[] = {
    {"1", 1}, {"0", 0}, {"ON", 1}, {"OFF", 0}, {"TRUE", 1}, {"FALSE", 0}, {"YES", 1}, {"NO", 0},
};

bool is_separator(char c) { return c == ',' || c == '=' || c == ':'; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool is_number_word(const char *w) {
  if (*w == '+' || *w == '-') ++w;
  if (!*w) return false;
  for (; *w; ++w)
    if (!std::isdigit(static_cast<unsigned char>(*w))) return false;
  return true;
}

// The number of the first keyword that the word begins (an empty word
// begins every keyword, so it takes the first pair with a text). A pair
// without a text is the list's fallback: the last one seen gives its number
// to a word that begins no keyword, numbers included.
bool match(const ACKeyword *list, long count, const char *word, int32_t *value) {
  const std::size_t n = std::strlen(word);
  const ACKeyword *fallback = nullptr;
  for (long i = 0; i < count; ++i) {
    if (!list[i].keyword) {
      fallback = &list[i];
      continue;
    }
    if (std::strncmp(list[i].keyword, word, n) == 0) {
      *value = list[i].value;
      return true;
    }
  }
  if (fallback) *value = fallback->value;
  return fallback != nullptr;
}

// Only a list without a fallback pair can leave a word unmatched, so every
// pair has a text here.
void warn_keywords(const char *word, const ACKeyword *list, long count) {
  message::eprint(message_get(1392, 0, "Warning: %s does not match any of the following keywords:"),
                  {word});
  for (long i = 0; i < count; ++i)
    if (list[i].keyword) eprintf(" '%s'", list[i].keyword);
  eputs("\n");
}

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]";

int sextet(char c) {
  const char *p = c ? std::strchr(kAlphabet, c) : nullptr;
  return p ? static_cast<int>(p - kAlphabet) : 0;  // foreign characters read as 0 bits
}

}  // namespace

int32_t parse_number(const char *text) {
  const char *p = text;
  bool sign = false, negative = false;
  if (*p == '+' || *p == '-') {
    sign = true;
    negative = *p == '-';
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  // Unsigned 32-bit arithmetic: an over-long number wraps as the settings
  // always have, without overflow.
  uint32_t v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) v = v * 10u + static_cast<uint32_t>(*p++ - '0');
  if (*p == '-' && !sign) {
    negative = true;
    ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  switch (*p) {
    case 'k':
    case 'K':
      v *= 1024u;
      break;
    case 'm':
    case 'M':
      v *= 1048576u;
      break;
    case 'g':
    case 'G':
      v *= 1073741824u;
      break;
    default:
      break;
  }
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

int32_t text_to_number(const char *text, long kind, const ACKeyword *keywords, long count,
                       bool warn) {
  if (!text) return 0;
  if (kind == AC_BOOL || keywords == kBoolKeywords) {
    keywords = kBoolKeywords;
    count = 8;
  }
  if (keywords && count > 0) {
    uint32_t result = 0;
    int matched = 0;
    const char *p = text;
    for (bool first = true;; first = false) {
      char word[kWordMax + 1];
      const char *next = ACScanWord(word, p, INT_MAX, 0);
      if (!word[0] && !first) break;
      if (!(word[0] == ',' && !word[1])) {
        int32_t value = 0;
        if (match(keywords, count, word, &value)) {
          result |= static_cast<uint32_t>(value);
          ++matched;
        } else if (warn && !is_number_word(word)) {
          warn_keywords(word, keywords, count);
        }
      }
      if (!word[0]) break;
      p = next;
    }
    if (matched) return static_cast<int32_t>(result);
  }
  return parse_number(text);
}

unsigned int base64_encoded_length(unsigned int bytes) { return (bytes + 2) / 3 * 4; }

void base64_encode(const unsigned char *bytes, unsigned int n, char *out) {
  for (unsigned int i = 0; i < n; i += 3) {
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (i + 1 < n) group |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < n) group |= bytes[i + 2];
    for (int k = 3; k >= 0; --k) *out++ = kAlphabet[(group >> (6 * k)) & 63];
  }
  *out = '\0';
}

unsigned int base64_decode(const char *text, unsigned int n, unsigned char *out) {
  unsigned int produced = 0;
  for (unsigned int i = 0; i < n; i += 4) {
    uint32_t group = 0;
    for (unsigned int k = 0; k < 4; ++k)
      group = (group << 6) | static_cast<uint32_t>(i + k < n ? sextet(text[i + k]) : 0);
    out[produced++] = static_cast<unsigned char>(group >> 16);
    out[produced++] = static_cast<unsigned char>(group >> 8);
    out[produced++] = static_cast<unsigned char>(group);
  }
  return produced;
}

}  // namespace kelmo::config

using kelmo::config::is_separator;
using kelmo::config::is_space;

extern "C" {

KELMO_API const char *ACScanWord(char *word, const char *text, int length, int flags) {
  word[0] = '\0';
  if (!text) return text;
  const char *p = text;
  // Characters of the text we may still look at; negative: no limit.
  auto more = [&] { return (length < 0 || p - text < length) && *p; };
  while (more() && is_space(*p)) ++p;
  if (more() && is_separator(*p)) {
    word[0] = *p++;
    word[1] = '\0';
    return p;
  }
  int n = 0;
  while (more() && !is_separator(*p)) {
    if (is_space(*p)) {
      if (!(flags & AC_SCAN_BLANK)) break;
      ++p;
      continue;
    }
    if (n < kelmo::config::kWordMax) word[n++] = *p;
    ++p;
  }
  word[n] = '\0';
  if (!(flags & AC_SCAN_KEEP) && n > 0)
    stdz_name(word, -1,
              kelmo::config::kStdzQuotes | kelmo::config::kStdzUpper | kelmo::config::kStdzInPlace);
  return p;
}

KELMO_API const char *ACScanOpt(char *name, char *value, char *extra, const char *text) {
  name[0] = value[0] = extra[0] = '\0';
  if (!text) return text;
  const char *p = ACScanWord(name, text, 1000, 0);
  if (!name[0] || (is_separator(name[0]) && !name[1])) {
    name[0] = '\0';
    return text;
  }
  char sep[kelmo::config::kWordMax + 1];
  p = ACScanWord(sep, p, 1000, 0);
  if (!((sep[0] == '=' || sep[0] == ':') && !sep[1])) {
    name[0] = '\0';
    return text;
  }
  p = ACScanWord(value, p, 1000, 0);
  char comma[kelmo::config::kWordMax + 1];
  const char *q = ACScanWord(comma, p, 1000, 0);
  if (comma[0] == ',' && !comma[1]) p = ACScanWord(extra, q, 1000, 0);
  return p;
}

}  // extern "C"
