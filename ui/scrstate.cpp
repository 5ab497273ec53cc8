// The screen manager's process-wide state in one place: the flags and handles
// its files share and the hook table that the runtime fills by name. It
// calls nothing of the screen manager, so that every file may read it.
#include <string.h>

#include "ui/internal/scrmgr.h"

bool Wcfg_defined = false;
unsigned char Whalted = 0;
unsigned char A_KeepCanvas = 0;
unsigned int Wmain_canvas = 0;
unsigned int WhSysPalette = 0;
int Wfield_class = 0;
void *w3cobolFunc = nullptr;
void *Wsignals[3] = {};
unsigned char Wsig_active[3] = {};
int Winterrupt = 0;

#define AUI_HOOK(name, kind) void *name##Func = nullptr;
#include "zakterm/hooks.def"
#undef AUI_HOOK

// ---- The hook table ----

namespace {

struct Hook {
  const char *name;
  void **variable;
};

const Hook kHooks[] = {
#define AUI_HOOK(name, kind) {#name, &name##Func},
#include "zakterm/hooks.def"
#undef AUI_HOOK
};
static_assert(sizeof kHooks / sizeof kHooks[0] == AUI_HOOK_COUNT, "91 hooks");

}  // namespace

void *AUIRegisterProcedure(const char *name, void *procedure) {
  if (!name) {
    for (const Hook &h : kHooks)
      if (!*h.variable) return const_cast<char *>(h.name);
    return nullptr;
  }
  for (const Hook &h : kHooks) {
    if (strcmp(h.name, name) != 0) continue;
    void *previous = *h.variable;
    *h.variable = procedure;
    return previous;
  }
  return nullptr;
}
