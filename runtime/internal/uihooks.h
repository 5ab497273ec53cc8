// The hook list handed to the screen manager at start-up.
#pragma once

struct UiHook {
  const char *name;
  void *routine;
};
constexpr int kUiHookCount = 78;

// The 78 pairs, in registration order.
const UiHook *Aui_hook_list(void);
// Registers every pair with AUIRegisterProcedure, then closes the list.
void Aregister_ui_hooks(void);
