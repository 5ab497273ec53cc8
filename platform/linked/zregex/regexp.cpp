// Regular expressions over the C library's POSIX extended syntax, behind a
// table of numbered handles so that a stale or forged number from a program
// is refused instead of being followed.
#include "zregex/aregexp.h"

#include <regex.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace {

struct Regex {
  regex_t compiled;
  size_t groups = 0;
  Regex() = default;
  Regex(const Regex &) = delete;
  Regex &operator=(const Regex &) = delete;
  ~Regex() { regfree(&compiled); }
};

struct Match {
  regmatch_t groups[AREGEXP_MAX_GROUPS + 1];
  size_t count = 0;  // groups the expression has, the whole match included
};

// One table for both kinds; the kind is part of the entry.
struct Entry {
  std::unique_ptr<Regex> regex;
  std::unique_ptr<Match> match;
};

std::unordered_map<ARegExpHandle, Entry> g_table;
ARegExpHandle g_next = 1;
int32_t g_error = AREGEXP_OK;
std::string g_error_text = "No error";

void set_error(int32_t number, const char *text) {
  g_error = number;
  g_error_text = text;
}

ARegExpHandle issue(Entry e) {
  // Handles stay positive 32-bit numbers; one that is still in use is
  // skipped, so a handle is never handed out twice at once.
  for (size_t tries = 0; tries < 0x7fffffff; ++tries) {
    if (g_next <= 0) g_next = 1;
    const ARegExpHandle h = g_next++;
    if (!g_table.count(h)) {
      g_table.emplace(h, std::move(e));
      return h;
    }
  }
  set_error(AREGEXP_E_MEMORY, "Handle table full");
  return 0;
}

Regex *regex_of(ARegExpHandle h) {
  auto it = g_table.find(h);
  if (it == g_table.end() || !it->second.regex) {
    set_error(AREGEXP_E_HANDLE, "Not a regular expression handle");
    return nullptr;
  }
  return it->second.regex.get();
}

Match *match_of(ARegExpHandle h) {
  auto it = g_table.find(h);
  if (it == g_table.end() || !it->second.match) {
    set_error(AREGEXP_E_HANDLE, "Not a match handle");
    return nullptr;
  }
  return it->second.match.get();
}

void put(int32_t *p, int32_t v) {
  if (p) *p = v;
}

}  // namespace

extern "C" {

ZREGEX_API int32_t ARegExp_RegExpLevel(void) { return AREGEXP_LEVEL; }

ZREGEX_API ARegExpHandle ARegExp_Compile(const char *pattern, int32_t flags) {
  if (!pattern) {
    set_error(AREGEXP_E_ARGUMENT, "No pattern");
    return 0;
  }
  int cflags = REG_EXTENDED;
  if (flags & AREGEXP_ICASE) cflags |= REG_ICASE;
  if (flags & AREGEXP_NEWLINE) cflags |= REG_NEWLINE;
  regex_t compiled;
  const int rc = regcomp(&compiled, pattern, cflags);
  if (rc != 0) {
    // regcomp leaves nothing to free after a failure.
    char text[256];
    regerror(rc, &compiled, text, sizeof text);
    set_error(rc, text);
    return 0;
  }
  auto r = std::make_unique<Regex>();
  r->compiled = compiled;
  r->groups = r->compiled.re_nsub < AREGEXP_MAX_GROUPS ? r->compiled.re_nsub : AREGEXP_MAX_GROUPS;
  Entry e;
  e.regex = std::move(r);
  const ARegExpHandle h = issue(std::move(e));
  if (h) set_error(AREGEXP_OK, "No error");
  return h;
}

ZREGEX_API ARegExpHandle ARegExp_Match(ARegExpHandle regex, const char *text, int32_t length, int32_t *start,
                                       int32_t *end) {
  put(start, -1);
  put(end, -1);
  Regex *r = regex_of(regex);
  if (!r) return 0;
  if (!text || length < 0) {
    set_error(AREGEXP_E_ARGUMENT, "No text");
    return 0;
  }
  // The text is not zero-terminated where it comes from; regexec needs it so.
  const size_t n = strnlen(text, static_cast<size_t>(length));
  std::string copy(text, n);
  auto m = std::make_unique<Match>();
  m->count = r->groups + 1;
  const int rc = regexec(&r->compiled, copy.c_str(), m->count, m->groups, 0);
  if (rc == REG_NOMATCH) {
    set_error(AREGEXP_OK, "No error");
    return 0;
  }
  if (rc != 0) {
    char msg[256];
    regerror(rc, &r->compiled, msg, sizeof msg);
    set_error(rc, msg);
    return 0;
  }
  put(start, static_cast<int32_t>(m->groups[0].rm_so));
  put(end, static_cast<int32_t>(m->groups[0].rm_eo - 1));
  Entry e;
  e.match = std::move(m);
  const ARegExpHandle h = issue(std::move(e));
  if (!h) {
    put(start, -1);
    put(end, -1);
    return 0;
  }
  set_error(AREGEXP_OK, "No error");
  return h;
}

ZREGEX_API int32_t ARegExp_NumGroups(ARegExpHandle regex) {
  Regex *r = regex_of(regex);
  if (!r) return -1;
  set_error(AREGEXP_OK, "No error");
  return static_cast<int32_t>(r->groups);
}

ZREGEX_API int32_t ARegExp_GetMatch(ARegExpHandle match, int32_t group, int32_t *start, int32_t *end) {
  put(start, -1);
  put(end, -1);
  Match *m = match_of(match);
  if (!m) return 0;
  set_error(AREGEXP_OK, "No error");
  if (group < 0 || static_cast<size_t>(group) >= m->count || m->groups[group].rm_so < 0) return 0;
  put(start, static_cast<int32_t>(m->groups[group].rm_so));
  put(end, static_cast<int32_t>(m->groups[group].rm_eo - 1));
  return 1;
}

ZREGEX_API void ARegExp_ReleaseMatch(ARegExpHandle match) {
  if (match_of(match)) g_table.erase(match);
}

ZREGEX_API void ARegExp_Release(ARegExpHandle regex) {
  if (regex_of(regex)) g_table.erase(regex);
}

ZREGEX_API int32_t ARegExp_LastError(void) { return g_error; }

ZREGEX_API const char *ARegExp_LastErrorText(void) { return g_error_text.c_str(); }

}  // extern "C"
