// Least forms of the screen manager's routines whose parts are not built
// yet, and of the thin-client routines; each is replaced by the real routine
// with the same name and form.
#include "zakterm/standin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "ui/internal/standin.h"

short Agrid_cache_trace = 0;
unsigned char Agrid_cache_check = 0;
unsigned char Agrid_cache_haltonerr = 0;

// ---- Screen manager ----

int w_check_message(int) { return 0; }

// ---- Thin-client display ----

// No thin client is attached yet: every call is a call error.
int Athinapp_call(const char *, int, void *, const long *, long *, int) { return -1; }

// Nothing reaches a display host yet: every request counts as not sent.
int Athinapp_RegOpenKey(int64_t, const char *, int64_t *) { return 1; }
int Athinapp_RegCreateKey(int64_t, const char *, int64_t *) { return 1; }
int Athinapp_RegOpenKeyEx(int64_t, const char *, int64_t, int64_t, int64_t *) { return 1; }
int Athinapp_RegCreateKeyEx(int64_t, const char *, int64_t, const char *, int64_t, int64_t, void *, int64_t *,
                            int64_t *) {
  return 1;
}
int Athinapp_RegCloseKey(int64_t) { return 1; }
int Athinapp_RegDeleteKey(int64_t, const char *) { return 1; }
int Athinapp_RegEnumKey(int64_t, int64_t, char *, int64_t) { return 1; }
int Athinapp_RegQueryValue(int64_t, const char *, char *, int64_t *) { return 1; }
int Athinapp_RegSetValue(int64_t, const char *, int64_t, const char *, int64_t) { return 1; }
int Athinapp_RegDeleteValue(int64_t, const char *) { return 1; }
int Athinapp_RegEnumValue(int64_t, int64_t, char *, int64_t *, int64_t, int64_t *, unsigned char *, int64_t *) {
  return 1;
}
int Athinapp_RegQueryValueEx(int64_t, const char *, int64_t, int64_t *, unsigned char *, int64_t *) { return 1; }
int Athinapp_RegSetValueEx(int64_t, const char *, int64_t, int64_t, const unsigned char *, int64_t) { return 1; }
int Awin_spooler(int, int64_t, int64_t, void *) { return 0; }
int Athinapp_play_sound(const char *, int64_t) { return -1; }

int Aui_lpvariant_type(void) {
  static int type = 0;
  if (!type) {
    static const AHandleType kVariant = {16, {0, 0}, 0, nullptr, nullptr};
    type = H_declare(&kVariant);
  }
  return type;
}

// The remote forms not built yet fail, and say so in the trace.
#define AUI_STANDIN_THIN(name) \
  int name(void) {                \
    Athin_trace_not_built(#name); \
    return 0;                     \
  }
#define AUI_STANDIN_CFG(name) \
  void *name(const char *, AHandle, long, int) { return nullptr; }
#define AUI_STANDIN_PENDING(name) \
  int name(void) { return 0; }
#define AUI_STANDIN_DISP(name)
#define AUI_STANDIN_RUNTIME(name)
#define AUI_STANDIN_BUILT(name)
#define AUI_HOOK(name, kind) AUI_STANDIN_##kind(name)
#include "zakterm/hooks.def"
#undef AUI_HOOK

// No display host can take a print file yet.
namespace {
constexpr short kNoSupport = 17;  // E_NO_SUPPORT
}

void *Wspl_open(const char *, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t, int32_t) {
  *Astdlib_f_errno() = kNoSupport;
  return nullptr;
}
int Wspl_write(void *, char *, int, int) {
  *Astdlib_f_errno() = kNoSupport;
  return 0;
}
int Wspl_close(void *, int) {
  *Astdlib_f_errno() = kNoSupport;
  return 0;
}
