// The hooks the screen manager takes from the runtime by name: each routine
// of the list is registered under its name, then the list is closed.
#include "runtime/internal/uihooks.h"

#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"

namespace {

template <typename F>
void *word(F *f) {
  return reinterpret_cast<void *>(f);
}

const UiHook kHooks[] = {
#define UI_HOOK(name) {#name, word(name)},
#define UI_HOOK_CFG(name) {#name, word(name)},
#define UI_HOOK_OTHER(name) {#name, word(name)},
#include "runtime/screen/uihooks.def"
#undef UI_HOOK
#undef UI_HOOK_CFG
#undef UI_HOOK_OTHER
};

static_assert(sizeof kHooks / sizeof kHooks[0] == kUiHookCount, "78 hooks");

}  // namespace

const UiHook *Aui_hook_list(void) { return kHooks; }

void Aregister_ui_hooks(void) {
  for (const UiHook &h : kHooks) AUIRegisterProcedure(h.name, h.routine);
  AUIRegisterProcedure(nullptr, nullptr); // its answer is not used
}
