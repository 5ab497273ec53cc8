// The prepare check without a driver manager: the inert calls.
#include <gtest/gtest.h>

#include "preproc/internal/esql.h"
#include "preproc/internal/translate.h"

namespace {

TEST(PrepareCheck, WithoutDriverManager) {
  prepare_check_library("libzaksql-no-such-driver-manager.so");
  prepare_check = 0;
  // Off: no call, no message.
  EXPECT_EQ(prepare_check_statement("SELECT 1"), nullptr);
  prepare_check = 1;
  EXPECT_STREQ(prepare_check_connect("DS", "U", "P"), "[ZakSQL:SQLAllocEnv]");
  EXPECT_STREQ(prepare_check_statement("SELECT 1"),
               "[ZakSQL] Could not test statement because not connected");
  prepare_check_disconnect();
  prepare_check = 0;
  prepare_check_library("libodbc.so.2");
}

} // namespace
