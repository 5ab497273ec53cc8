// Walking search-path lists element by element, the rule deciding whether a
// list applies to a name, and the "$" expansion of names for file searches.
#include "kelmo/pathlist.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/filename.h"
#include "support/stdlib/internal/envexpand.h"
#include "support/stdlib/internal/osseam.h"
#include "support/stdlib/internal/settings.h"

namespace {

// Set only while Aget_file_path_element runs, so use_path asks
// APPLY_FILE_PATH instead of APPLY_CODE_PATH.
bool g_file_search = false;

constexpr int kMaxElement = A_PATH_ELEMENT_SIZE - 1;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appends c to element unless it is full (the rest of the element is skipped).
void put(char *element, int *len, char c) {
  if (*len < kMaxElement) element[(*len)++] = c;
}

// Copies the element body from p, honouring quotes when `quotes`; returns the
// position of the character that ended it, or null when the text ended
// inside a quote (only possible with quotes on).
const char *copy_body(char *element, int *len, const char *p, bool quotes) {
  char open = 0;
  for (; *p; ++p) {
    if (quotes && open == 0 && (*p == '"' || *p == '\'')) {
      open = *p;
    } else if (quotes && open != 0 && *p == open) {
      open = 0;
    } else if (open == 0 && (is_space(*p) || *p == ':')) {
      break;
    } else {
      put(element, len, *p);
    }
  }
  return open ? nullptr : p;
}

}  // namespace

namespace kelmo {

char *expand_env_refs(const char *name) {
  char *text = ASTRDUP(name, __FILE__, __LINE__);
  if (!text) return nullptr;
  const char *aliases = setting_text("FILE_ALIAS_PREFIX");
  for (int pass = 0; pass < kMaxExpansionPasses; ++pass) {
    const char *dollar = osseam::dbc_strchr(text, '$');
    if (!dollar) break;
    const char *var = dollar + 1;
    size_t var_len = std::strcspn(var, "/\\");
    // The value: the first alias prefix E for which E + variable is set.
    const char *value = nullptr;
    char element[A_PATH_ELEMENT_SIZE];
    char key[A_PATH_ELEMENT_SIZE + 256];
    const char *cursor = nullptr;
    for (int first = 1; !value && Aget_path_element(element, nullptr, aliases, first, &cursor);
         first = 0) {
      size_t elen = std::strlen(element);
      if (elen + var_len + 1 > sizeof key) continue;
      std::memcpy(key, element, elen);
      std::memcpy(key + elen, var, var_len);
      key[elen + var_len] = '\0';
      value = setting_text(key);
    }
    size_t value_len = value ? std::strlen(value) : 0;
    if (value_len > 256) value_len = 256;
    size_t head = static_cast<size_t>(dollar - text);
    const char *tail = var + var_len;
    size_t total = head + value_len + std::strlen(tail) + 1;
    char *next = static_cast<char *>(Amalloc(static_cast<unsigned>(total), 0, __FILE__, __LINE__,
                                             "Temp storage for environment", nullptr));
    if (!next) {
      Afree(text, __FILE__, __LINE__, nullptr);
      return nullptr;
    }
    std::memcpy(next, text, head);
    if (value_len) std::memcpy(next + head, value, value_len);
    std::strcpy(next + head + value_len, tail);
    Afree(text, __FILE__, __LINE__, nullptr);
    text = next;
  }
  return text;
}

}  // namespace kelmo

extern "C" {

KELMO_API int use_path(const char *name) {
  if (!name) return 1;
  if (*name == '*' || kelmo::osseam::is_remote_name(name)) return 0;
  if (*name != '/') return 1;
  return kelmo::setting_bool(g_file_search ? "APPLY_FILE_PATH" : "APPLY_CODE_PATH", false) ? 1 : 0;
}

KELMO_API int Aget_path_element(char *element, const char *name, const char *list, int first,
                                const char **cursor) {
  element[0] = '\0';
  if (!use_path(name) || !list || !*list) return first;
  if (first) *cursor = list;
  const char *p = *cursor;
  if (!p) return 0;
  while (*p && is_space(*p)) ++p;
  if (!*p) {
    *cursor = p;
    return 0;
  }
  int len = 0;
  // Host prefixes: "@host:" or "*host:", with a drive letter and its colon.
  // A chain of prefixes ("@gw:@host:/dir") is kept whole.
  const char *prefix = nullptr;
  while (*p == '@' || *p == '*') {
    const char *colon = std::strchr(p, ':');
    if (!colon) break;
    if (!prefix) prefix = p;
    p = colon + 1;
    if (p[0] && p[1] == ':') p += 2;
  }
  if (prefix)
    for (const char *q = prefix; q < p; ++q) put(element, &len, *q);
  int body_start = len;
  const char *end = copy_body(element, &len, p, true);
  if (!end) {  // unbalanced quote: take the text literally
    len = body_start;
    end = copy_body(element, &len, p, false);
  }
  element[len] = '\0';
  if (std::strcmp(element, ".") == 0) element[0] = '\0';
  *cursor = *end ? end + 1 : end;
  return 1;
}

KELMO_API int Aget_file_path_element(char *path, size_t path_size, const char *name,
                                     const char *list, int first, const char **cursor) {
  g_file_search = true;
  char element[A_PATH_ELEMENT_SIZE];
  int rc = Aget_path_element(element, name, list, first, cursor);
  g_file_search = false;
  if (!path || path_size == 0) return rc;
  char *expanded = nullptr;
  const char *joined = name;
  if (name && kelmo::setting_bool("EXPAND_ENV_VARS", false)) {
    expanded = kelmo::expand_env_refs(name);
    joined = expanded;  // out of memory: the element alone
  }
  size_t elen = std::strlen(element);
  if (elen >= path_size) {
    path[0] = '\0';
  } else {
    std::memcpy(path, element, elen + 1);
    if (joined && !AconcatPath(path, joined, path_size)) path[0] = '\0';
  }
  Afree(expanded, __FILE__, __LINE__, nullptr);
  return rc;
}

}  // extern "C"
