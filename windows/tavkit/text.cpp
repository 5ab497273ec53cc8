// Text buffers and the small text routines of tavkit.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/tkos.h"

#include <cstdlib>
#include <cstring>

extern "C" {

int TK_API tk_CharMalloc(char **var, int size) {
  if (var == nullptr || size <= 0 || *var != nullptr) return 0;
  char *p = static_cast<char *>(std::calloc(static_cast<size_t>(size) + 1, 1));
  if (p == nullptr) {
    tkos::no_memory_box();
    return 0;
  }
  *var = p;
  return 1;
}

void TK_API tk_CharFree(char **var) {
  if (var == nullptr) return;
  std::free(*var);
  *var = nullptr;
}

int TK_API tk_CharLen(const char *text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

int TK_API tk_CharDup(char **var, const char *text) {
  if (var == nullptr || *var != nullptr || text == nullptr || *text == '\0') return -2;
  size_t n = std::strlen(text);
  char *p = static_cast<char *>(std::malloc(n + 1));
  if (p == nullptr) return -1;
  std::memcpy(p, text, n + 1);
  *var = p;
  return 0;
}

int TK_API tk_Val2Mem(const char *text, char **var) {
  if (var == nullptr) return 0;
  if (text == nullptr || *text == '\0') return 1;
  tk_CharFree(var);
  return tk_CharMalloc(var, static_cast<int>(std::strlen(text))) ? (std::strcpy(*var, text), 1) : 0;
}

int TK_API tk_LTrim(char *text) {
  if (text == nullptr) return 0;
  size_t skip = std::strspn(text, " ");
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return 0;
}

int TK_API tk_RTrim(char *text) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  return 0;
}

int TK_API tk_Trim(char *text) {
  tk_RTrim(text);
  return tk_LTrim(text);
}

// The walk's position, process-wide as the callers expect; it points at
// the terminating zero once the text is used up.
static char *g_strtok_pos;
static char g_strtok_empty[1];

char *TK_API tk_strtok(char *text, const char *sep) {
  if (text != nullptr) g_strtok_pos = text;
  if (g_strtok_pos == nullptr) return g_strtok_empty;
  char *token = g_strtok_pos;
  char s = sep != nullptr ? sep[0] : '\0';
  char *end = s != '\0' ? std::strchr(token, s) : nullptr;
  if (end != nullptr) {
    *end = '\0';
    g_strtok_pos = end + 1;
  } else {
    g_strtok_pos = token + std::strlen(token);
  }
  return token;
}

}  // extern "C"
