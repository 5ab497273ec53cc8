// The reader of the middleware's settings files: keyword-and-value lines
// read against the caller's keyword table.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qm/qfile.h"
#include "qm/qutil.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Replaces each $(A,B) of v by the first set variable's value; an error
// text, or null.
const char *expand(const std::string &v, std::string *out) {
  out->clear();
  for (size_t i = 0; i < v.size(); ++i) {
    // A '$' that is not followed by '(' is ordinary text and is copied as it stands.
    if (v[i] == '$' && i + 1 < v.size() && v[i + 1] == '(') {
      const size_t close = v.find(')', i + 2);
      if (close == std::string::npos) return "Expected ')' for $(env-var)";
      const std::string names = v.substr(i + 2, close - i - 2);
      const char *value = QUTGETENV(names.c_str(), 0);
      // An unset variable is an error, not an empty value.
      if (!value) return "Environment variable not defined";
      *out += value;
      // The loop's own increment then steps past the ')'. The inserted value is not scanned again
      // for further references.
      i = close;
      continue;
    }
    *out += v[i];
  }
  return nullptr;
}

// One line; an error text, or null.
const char *parse_line(const char *line, int *ints, char **texts, const QUTRESWE *table, int n, int nocase) {
  const char *p = line;
  while (blank(*p)) ++p;
  if (!*p) return nullptr;
  const char *kw = p;
  while (*p && !blank(*p)) ++p;
  const std::string keyword(kw, static_cast<size_t>(p - kw));
  // The lookup gets the last index, not the count, and -1 as its answer for an unknown word. A
  // found value carries both the type bits and the index of the slot to fill.
  const int value = n > 0 ? QUTRESW(keyword.c_str(), table, n - 1, -1, nocase) : -1;
  if (value < 0) return nullptr;  // not ours: ignored with its line
  while (blank(*p)) ++p;
  if (!*p) return "Missing values";
  std::string raw;
  // Inside quotes a doubled quote stands for one quote and blanks are kept. An unquoted value ends
  // at the first blank, and what follows either form is not looked at.
  if (*p == '"') {
    ++p;
    while (*p) {
      if (*p == '"') {
        if (p[1] == '"') {
          raw += '"';
          p += 2;
          continue;
        }
        break;
      }
      raw += *p++;
    }
  } else {
    while (*p && !blank(*p)) raw += *p++;
  }
  std::string v;
  // Expansion comes after the quotes are removed, so references work in quoted values too.
  // Unquoted, a blank inside $(...) cuts the value short and gives the missing ')' error.
  if (const char *err = expand(raw, &v)) return err;
  const int index = value & QCFG_INDEX;
  if (value & QCFG_TEXT) {
    // The copy comes from malloc and is handed over through texts; nothing here frees it.
    char *copy = static_cast<char *>(std::malloc(v.size() + 1));
    if (!copy) return "Out of memory";
    std::memcpy(copy, v.c_str(), v.size() + 1);
    texts[index] = copy;
  } else if (value & QCFG_INT) {
    errno = 0;
    char *end = nullptr;
    const long x = std::strtol(v.c_str(), &end, 0);
    // Base 0 accepts 0x10 as 16 and 010 as 8. The empty test is needed because strtol reports no
    // error for an empty string, and *end catches trailing characters.
    if (v.empty() || *end || errno == ERANGE || x > INT_MAX || x < INT_MIN) return "Invalid integer";
    ints[index] = static_cast<int>(x);
  } else if (v == "yes") {
    ints[index] = 1;
  } else if (v == "no") {
    ints[index] = 0;
  } else {
    return "Expected 'yes' or 'no'";
  }
  return nullptr;
}

}  // namespace

// Reading stops at the first bad line with 0 and a message, for which msg needs room for 1100
// bytes. Settings from earlier lines stay stored.
extern "C" int QUTRDCFG(FILE *stream, int *ints, char **texts, const QUTRESWE *table, int nentries, int nocase,
                        char *msg) {
  char buf[1000];  // 999 characters a read
  int lineno = 0;
  while (std::fgets(buf, sizeof buf, stream)) {
    ++lineno;
    size_t n = std::strlen(buf);
    // The newline goes first so that the carriage return of a CRLF ending is then last and can be
    // removed.
    if (n > 0 && buf[n - 1] == '\n') buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    if (const char *err = parse_line(buf, ints, texts, table, nentries, nocase)) {
      std::snprintf(msg, 1100, "Line %d: %s", lineno, err);
      return 0;
    }
  }
  return 1;
}

extern "C" int QUTLDCFG(const char *path, int *ints, char **texts, const QUTRESWE *table, int nentries,
                        int nocase, char *msg) {
  FILE *f = std::fopen(path, "r");
  if (!f) {
    const char *home = QUTGETENV("ZELTRA_HOME,VELM_HOME", 0);
    char other[4096];
    // When the path does not open as given, it is tried under the home directory's lib. If that
    // fails too the result is 1, the success value, and the caller's settings keep what they held.
    if (!home || QUTPATH(home, "lib", path, nullptr, other, sizeof other) < 0) return 1;
    f = std::fopen(other, "r");
    if (!f) return 1;
  }
  const int rc = QUTRDCFG(f, ints, texts, table, nentries, nocase, msg);
  std::fclose(f);
  return rc;
}
