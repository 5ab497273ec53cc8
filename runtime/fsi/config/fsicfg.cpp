// The file-system interface's configuration variables (FILE_TRACE,
// STRENGTHEN_LOCKS, XFD_MAP_RESETS, NO_TRANSACTIONS, XFD_MAP); the XFD name
// map that the last two fill is xfdmap.cpp.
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

const ACVarDef kVariables[] = {
    {"FILE_TRACE", AC_SHORT, 0, nullptr, 0, set_file_trace, 0},
    {"STRENGTHEN_LOCKS", AC_BOOL, 0, nullptr, 0, set_strengthen_locks, 0},
    {"XFD_MAP_RESETS", AC_BOOL, 1, nullptr, 0, fsi::set_xfd_map_resets, 0},
    {"NO_TRANSACTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"XFD_MAP", AC_FUNC, 0, nullptr, 0, fsi::set_xfd_map, 0},
};

}  // namespace

namespace fsi {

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
  reset_xfd_map_for_tests();
  reset_transactions_for_tests();
}

}  // namespace fsi

extern "C" {

COBEXEC_API void fsi_init_cfg(void) {
  ACDefineVariables(kVariables, static_cast<int>(sizeof kVariables / sizeof kVariables[0]), 0);
}

}  // extern "C"
