// The file-system interface's configuration variables (FILE_TRACE,
// STRENGTHEN_LOCKS, XFD_MAP_RESETS, NO_TRANSACTIONS, XFD_MAP) and the XFD
// name map: pattern=name pairs cut out of a kept copy of each XFD_MAP value.
#include "runtime/fsi/config/fsicfg.h"

#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "kelmo/stdzname.h"

namespace fsi {
void reset_transactions_for_tests();
}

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

void report_number(const char *name, long number, int show) {
  if (!show) return;
  char text[24];
  snprintf(text, sizeof text, "%ld", number);
  report(name, text);
}

void *set_file_trace(const char *name, AHandle value, long number, int show) {
  f_trace = value ? static_cast<short>(number) : 0;
  report_number(name, f_trace, show);
  return nullptr;
}

void *set_strengthen_locks(const char *name, AHandle value, long number, int show) {
  *Astdlib_f_upgrade_rlock() = value ? static_cast<short>(number) : 0;
  report_number(name, *Astdlib_f_upgrade_rlock(), show);
  return nullptr;
}

bool g_map_resets = true;

void *set_map_resets(const char *name, AHandle value, long number, int show) {
  g_map_resets = !value || number != 0;
  report_number(name, g_map_resets ? 1 : 0, show);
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

const ACVarDef kVariables[] = {
    {"FILE_TRACE", AC_SHORT, 0, nullptr, 0, set_file_trace, 0},
    {"STRENGTHEN_LOCKS", AC_BOOL, 0, nullptr, 0, set_strengthen_locks, 0},
    {"XFD_MAP_RESETS", AC_BOOL, 1, nullptr, 0, set_map_resets, 0},
    {"NO_TRANSACTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"XFD_MAP", AC_FUNC, 0, nullptr, 0, set_xfd_map, 0},
};

}  // namespace

namespace fsi {

int xfd_map_count() { return g_count; }
const char *xfd_map_pattern(int index) { return g_map[index].pattern; }
const char *xfd_map_name(int index) { return g_map[index].name; }

namespace {
// MIN_REC_SIZE is read on every line-sequential WRITE that strips spaces: a
// word that the store writes at each change of the variable (a set, the
// defaults, a definition) saves the lookup by name. The word has the width
// of the definition that made the variable (the screen manager's, 16-bit;
// a program's own table may make it 32-bit). It is bound at each OPEN, so a
// variable made anew since (the store taken apart and started again) is
// bound again before a WRITE reads it; where the store keeps another word
// for the variable, or the variable is of another kind, the WRITE looks it
// up as before.
int32_t g_min_rec_long = 0;
int16_t g_min_rec_short = 0;
int g_min_rec_kind = 0;  // AC_LONG or AC_SHORT when bound, else 0
}  // namespace

void bind_settings() {
  g_min_rec_kind = 0;
  const ACVariable *v = ACGetDefVar("MIN_REC_SIZE", 0);
  if (!v || (v->flags & AC_VAR_USER_DEFINED) || (v->kind != AC_LONG && v->kind != AC_SHORT)) return;
  void *word = v->kind == AC_LONG ? static_cast<void *>(&g_min_rec_long) : static_cast<void *>(&g_min_rec_short);
  if (v->indicator != word) ACDefineIndicator("MIN_REC_SIZE", 0, word);
  if (v->indicator != word) return;
  // A binding writes the default; the value the variable holds is read once.
  if (v->kind == AC_LONG) g_min_rec_long = ACGetValueLong("MIN_REC_SIZE", 0);
  else g_min_rec_short = ACGetValueShort("MIN_REC_SIZE", 0);
  g_min_rec_kind = static_cast<int>(v->kind);
}

short min_rec_size() {
  if (g_min_rec_kind == AC_LONG) return static_cast<short>(g_min_rec_long);
  if (g_min_rec_kind == AC_SHORT) return g_min_rec_short;
  return ACGetValueShort("MIN_REC_SIZE", 0);
}

void reset_settings_for_tests() {
  g_min_rec_kind = 0;
  clear_map();
  g_map_resets = true;
  reset_transactions_for_tests();
}

}  // namespace fsi

extern "C" {

COBEXEC_API void fsi_init_cfg(void) {
  ACDefineVariables(kVariables, static_cast<int>(sizeof kVariables / sizeof kVariables[0]), 0);
}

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
