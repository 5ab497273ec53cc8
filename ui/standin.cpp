// Least forms of the screen manager's routines whose parts are not built
// yet, and of the thin-client routines; each is replaced by the real routine
// with the same name and form.
#include "zakterm/standin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/errout.h"

short Agrid_cache_trace = 0;
unsigned char Agrid_cache_check = 0;
unsigned char Agrid_cache_haltonerr = 0;

// ---- Screen manager ----

int w_check_message(int) { return 0; }

// ---- Thin-client display ----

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
