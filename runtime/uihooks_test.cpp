// The hooks handed to the screen manager: all 78, by name, in order.
#include <gtest/gtest.h>

#include <string.h>

#include "runtime/internal/services.h"
#include "runtime/internal/uihooks.h"

namespace {

// Lookup by name must give null before Aregister_ui_hooks runs and the listed routine afterwards,
// so the first loop has to precede the registration, and nothing in the process may have
// registered the hooks earlier.
TEST(UiHooks, EveryHookIsRegisteredUnderItsName) {
  const UiHook *list = Aui_hook_list();
  EXPECT_STREQ(list[0].name, "Athin_exit");
  EXPECT_STREQ(list[66].name, "Athinapp_keisen");
  EXPECT_STREQ(list[67].name, "Athinapp_cfg_short");
  EXPECT_STREQ(list[75].name, "Athinapp_terminate");
  EXPECT_STREQ(list[76].name, "IsHandleDestructionPending");
  EXPECT_STREQ(list[kUiHookCount - 1].name, "call_error_procedures");
  for (int i = 0; i < kUiHookCount; ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_NE(list[i].routine, nullptr);
    EXPECT_EQ(Aui_hook(list[i].name), nullptr);
    // Comparing with the earlier entries alone covers each pair once; two equal names would leave
    // a lookup by name ambiguous.
    for (int j = 0; j < i; ++j) EXPECT_STRNE(list[i].name, list[j].name);
  }
  Aregister_ui_hooks();
  for (int i = 0; i < kUiHookCount; ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_EQ(Aui_hook(list[i].name), list[i].routine);
  }
  EXPECT_EQ(Aui_hook("call_error_procedures"), reinterpret_cast<void *>(call_error_procedures));
}

}  // namespace
