// Tests of the host mode and the program-name list.
#include <gtest/gtest.h>

#include <cstring>

#include "kelmo/hostmode.h"
#include "kelmo/progname.h"
#include "support/stdlib/internal/progname.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

TEST(HostMode, UnsetUntilRecorded) {
  RUN_ALONE();
  EXPECT_TRUE(HostModeIs(255));
  EXPECT_FALSE(HostModeIs(7));
  SetPreferredEnv(7);
  EXPECT_TRUE(HostModeIs(7));
  EXPECT_FALSE(HostModeIs(255));
}

TEST(ProgramNames, IndexPastEndIsNull) {
  EXPECT_EQ(Aget_argv0_name(0), nullptr);
  ASSERT_TRUE(kelmo::record_program_name("/opt/app/prog"));
  ASSERT_NE(Aget_argv0_name(0), nullptr);
  EXPECT_STREQ(Aget_argv0_name(0), "/opt/app/prog");
  EXPECT_EQ(Aget_argv0_name(1), nullptr);
  EXPECT_EQ(Aget_argv0_name(-1), nullptr);
  for (int i = 1; i < 20; ++i) ASSERT_TRUE(kelmo::record_program_name("x"));
  EXPECT_STREQ(Aget_argv0_name(19), "x");
  kelmo::clear_program_names();
  EXPECT_EQ(Aget_argv0_name(0), nullptr);
}

}  // namespace
