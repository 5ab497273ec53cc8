// The XFD name map: pattern=name pairs cut out of a kept copy of each
// XFD_MAP value, and A4GetXFDName that the XFD reader asks. A unit of its
// own so that the reader's library carries the map without the file layer.
#include "runtime/fsi/config/fsicfg.h"

#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/stdzname.h"

namespace {

// One pair; holder is the copy of the value the pair was cut from, owned by
// the first entry made from it (null in the others).
struct XfdMapEntry {
  char *holder;
  const char *pattern;
  const char *name;
};

XfdMapEntry *g_map = nullptr;
int g_count = 0;
int g_capacity = 0;

void clear_map() {
  for (int i = 0; i < g_count; ++i) Afree(g_map[i].holder, __FILE__, __LINE__, nullptr);
  Afree(g_map, __FILE__, __LINE__, nullptr);
  g_map = nullptr;
  g_count = g_capacity = 0;
}

bool add_entry(char *holder, const char *pattern, const char *name) {
  if (g_count == g_capacity) {
    const int capacity = g_capacity ? g_capacity * 2 : 8;
    void *grown = g_map ? Arealloc(g_map, static_cast<unsigned>(capacity * sizeof *g_map), __FILE__,
                                   __LINE__, nullptr)
                        : Amalloc(static_cast<unsigned>(capacity * sizeof *g_map), 0, __FILE__,
                                  __LINE__, "XFD map", nullptr);
    if (!grown) return false;
    g_map = static_cast<XfdMapEntry *>(grown);
    g_capacity = capacity;
  }
  g_map[g_count++] = {holder, pattern, name};
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Cuts the pairs out of a copy of the value; as many as it has "=".
void parse_map(const char *value) {
  int pairs = 0;
  for (const char *p = value; *p; ++p) pairs += *p == '=';
  if (pairs == 0) return;
  char *holder = ASTRDUP(value, __FILE__, __LINE__);
  if (!holder) return;
  bool owned = false;  // the holder belongs to an entry once one is made
  char *p = holder;
  for (int n = 0; n < pairs && *p; ++n) {
    while (blank(*p)) ++p;
    char *pattern = p;
    while (*p && *p != '=' && !blank(*p)) ++p;
    if (!*p) break;
    *p++ = '\0';
    while (blank(*p) || *p == '=') ++p;
    char *name = p;
    while (*p && *p != ',' && !blank(*p)) ++p;
    const bool end = !*p;
    *p = '\0';
    stdz_name(pattern, -1, STDZ_IN_PLACE);
    stdz_name(name, -1, STDZ_IN_PLACE);
    if (!add_entry(owned ? nullptr : holder, pattern, name)) break;
    owned = true;
    if (end) break;
    ++p;
  }
  if (!owned) Afree(holder, __FILE__, __LINE__, nullptr);
}

// "*" any run of characters, "?" any one character; bytes compared exactly.
bool matches(const char *pattern, const char *name) {
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return !*pattern;
}

void report(const char *name, const char *value) {
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(706, 0, "Set parameter '%1' to '%2'\n"), 2, name, value);
  eputs(line);
}

bool g_map_resets = true;

}  // namespace

namespace fsi {

void *set_xfd_map_resets(const char *name, AHandle value, long number, int show) {
  g_map_resets = !value || number != 0;
  if (show) report(name, g_map_resets ? "1" : "0");
  return nullptr;
}

void *set_xfd_map(const char *name, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text) {
    clear_map();
  } else {
    if (g_map_resets) clear_map();
    parse_map(text);
  }
  if (show) report(name, text ? text : "");
  return nullptr;
}

int xfd_map_count() { return g_count; }
const char *xfd_map_pattern(int index) { return g_map[index].pattern; }
const char *xfd_map_name(int index) { return g_map[index].name; }

void reset_xfd_map_for_tests() {
  clear_map();
  g_map_resets = true;
}

}  // namespace fsi

extern "C" {

COBEXEC_API char *A4GetXFDName(char *target, const char *file_name) {
  if (!target) return target;
  const char *result = file_name ? file_name : "";
  for (int i = 0; i < g_count; ++i) {
    if (matches(g_map[i].pattern, result)) {
      result = g_map[i].name;
      break;
    }
  }
  // At most 128 characters, always terminated, the rest zero-filled.
  strncpy(target, result, 128);
  target[128] = '\0';
  return target;
}

}  // extern "C"
