// The hooks handed to the screen manager: all 78, by name, in order.
#include <gtest/gtest.h>

#include <string.h>

#include "runtime/internal/services.h"
#include "support/stdlib/internal/run_alone.h"
#include "runtime/internal/uihooks.h"

namespace {

TEST(UiHooks, EveryHookIsRegisteredUnderItsName) {
  RUN_ALONE();  // from a process where no hook is registered yet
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
    for (int j = 0; j < i; ++j) EXPECT_STRNE(list[i].name, list[j].name);
  }
  // Registering a routine again hands back the one stored before.
  for (int i = 0; i < kUiHookCount; ++i) EXPECT_EQ(AUIRegisterProcedure(list[i].name, nullptr), nullptr);
  Aregister_ui_hooks();
  for (int i = 0; i < kUiHookCount; ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_EQ(AUIRegisterProcedure(list[i].name, list[i].routine), list[i].routine);
  }
  EXPECT_EQ(call_error_proceduresFunc, reinterpret_cast<void *>(call_error_procedures));
  // The display-side hooks stay empty: the first of them is the first hook
  // still unset.
  EXPECT_STREQ(static_cast<const char *>(AUIRegisterProcedure(nullptr, nullptr)),
               "Athindisp_cache_get_name");
}

}  // namespace
