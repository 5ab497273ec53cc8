// Path texts: base and directory names, and the two path tests.
#include "windows/tavkit/include/tavkit/tavkit.h"

#include <cstring>

namespace {

// The separator tk_basename uses: the last "/", or the last "\" when the
// path holds no "/".
char *last_separator(char *path) {
  char *s = std::strrchr(path, '/');
  return s != nullptr ? s : std::strrchr(path, '\\');
}

}  // namespace

extern "C" {

char *TK_API tk_basename(char *path) {
  if (path == nullptr) return nullptr;
  char *s = last_separator(path);
  return s != nullptr ? s + 1 : path;
}

char *TK_API tk_dirname(char *path) {
  if (path == nullptr) return nullptr;
  char *s = last_separator(path);
  if (s == nullptr) return nullptr;
  *s = '\0';
  return path;
}

int TK_API tk_isPath(const char *text) {
  if (text == nullptr || *text == '\0') return 0;
  if (text[1] == ':' || text[0] == '\\' || text[0] == '/') return 1;
  return text[0] == '.' && (text[1] == '\\' || text[1] == '/');
}

int TK_API tk_isPathRel(const char *text) {
  if (text == nullptr) return 0;
  return std::strstr(text, "../") != nullptr || std::strstr(text, "..\\") != nullptr;
}

}  // extern "C"
