// Tests of the library's internal settings view over the configuration store.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kelmo/config.h"
#include "support/stdlib/internal/settings.h"

namespace {

TEST(Settings, EnvironmentBeforeTheStoreStarts) {
  setenv("SET_T_LONG", "8k", 1);
  setenv("SET_T_BOOL", "off", 1);
  EXPECT_STREQ(kelmo::setting_text("SET_T_LONG"), "8k");
  EXPECT_EQ(kelmo::setting_long("SET_T_LONG", 3), 8192);
  EXPECT_FALSE(kelmo::setting_bool("SET_T_BOOL", true));
  EXPECT_EQ(kelmo::setting_long("SET_T_NONE", 3), 3);
  EXPECT_TRUE(kelmo::setting_bool("SET_T_NONE", true));
  EXPECT_EQ(kelmo::setting_text("SET_T_NONE"), nullptr);
}

TEST(Settings, TheStoreAnswersFirst) {
  setenv("SET_T_LONG", "1", 1);
  ACSetValueRaw("SET_T_LONG", 0, "2m");
  EXPECT_STREQ(kelmo::setting_text("SET_T_LONG"), "2m");
  EXPECT_EQ(kelmo::setting_long("SET_T_LONG", 0), 2097152);
  ACSetValueRaw("SET_T_BOOL", 0, "yes");
  EXPECT_TRUE(kelmo::setting_bool("SET_T_BOOL", false));
}

TEST(Settings, DefinedVariablesGiveTheirConvertedValueOrDefault) {
  // The store keeps the table's names: static data, as a library's.
  static const ACVarDef defs[] = {{"SET_D_SHORT", AC_SHORT, 17, nullptr, 0, nullptr, 0},
                           {"SET_D_BOOL", AC_BOOL, 1, nullptr, 0, nullptr, 0},
                           {"SET_D_TEXT", AC_STRING65, AC_TEXT("dflt"), nullptr, 0, nullptr, 0}};
  ACDefineVariables(defs, 3, 0);
  EXPECT_EQ(kelmo::setting_long("SET_D_SHORT", 0), 17);
  EXPECT_TRUE(kelmo::setting_bool("SET_D_BOOL", false));
  EXPECT_STREQ(kelmo::setting_text("SET_D_TEXT"), "dflt");
  ACSetValueShort("SET_D_SHORT", 0, -4);
  ACSetValueBool("SET_D_BOOL", 0, 0);
  EXPECT_EQ(kelmo::setting_long("SET_D_SHORT", 0), -4);
  EXPECT_FALSE(kelmo::setting_bool("SET_D_BOOL", true));
}

}  // namespace
