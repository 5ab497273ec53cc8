// Every test of the library's program gets back the environment variables
// and the working directory it found, whatever the tests before it changed.
#include "support/stdlib/internal/test_environment.h"

namespace {

const bool kRegistered = kelmo::testing::RestoreEnvironmentAfterEachTest();

TEST(TestEnvironment, AVariableSetByATestIsGoneForTheNextOne) {
  // The listener runs between tests; this checks its two halves directly.
  setenv("KELMO_TEST_ENV_PROBE", "before", 1);
  kelmo::testing::EnvironmentRestorer restorer;
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  restorer.OnTestStart(*info);
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  setenv("KELMO_TEST_ENV_PROBE", "changed", 1);
  setenv("KELMO_TEST_ENV_NEW", "1", 1);
  ASSERT_EQ(chdir("/"), 0);
  restorer.OnTestEnd(*info);
  EXPECT_STREQ(getenv("KELMO_TEST_ENV_PROBE"), "before");
  EXPECT_EQ(getenv("KELMO_TEST_ENV_NEW"), nullptr);
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, start);
  EXPECT_TRUE(kRegistered);
  unsetenv("KELMO_TEST_ENV_PROBE");
}

}  // namespace
