// tk_GetVarFromFile: one variable of a settings text file, lines of the
// form name = value, optionally quoted and ended by ";".
#include "windows/tavkit/include/tavkit/tavkit.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLineMax = 1024;  // at most 1023 bytes a read

bool strip_char_at_end(char *s, const char *set) {
  size_t n = std::strlen(s);
  bool any = false;
  while (n > 0 && std::strchr(set, s[n - 1]) != nullptr) {
    s[--n] = '\0';
    any = true;
  }
  return any;
}

char *skip_chars(char *s, const char *set) { return s + std::strspn(s, set); }

}  // namespace

extern "C" int TK_API tk_GetVarFromFile(const char *file, const char *name, char **var) {
  if (file == nullptr || name == nullptr || var == nullptr || !tk_exist(file)) return 1;
  FILE *f = std::fopen(file, "r");
  if (f == nullptr) return 2;
  size_t want = std::strlen(name);
  char line[kLineMax];
  int rc = 3;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char *nl = std::strchr(line, '\n');
    if (nl != nullptr) *nl = '\0';
    // A carriage return of a DOS line counts as its end, as text mode
    // reads it on Windows.
    strip_char_at_end(line, "\r");
    tk_Trim(line);
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == ';') line[n - 1] = '\0';
    char *eq = std::strchr(line, '=');
    if (eq == nullptr || eq == line || eq[1] == '\0') continue;
    *eq = '\0';
    char *value = eq + 1;
    strip_char_at_end(value, " \"");
    value = skip_chars(value, " \"");
    if (std::strncmp(line, name, want) == 0) {
      rc = tk_Val2Mem(value, var) ? 0 : 1;
      break;
    }
  }
  std::fclose(f);
  return rc;
}
