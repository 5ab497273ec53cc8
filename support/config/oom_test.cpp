// The store when memory runs out: starting, carving storage, making a
// variable in the middle of a configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "support/memory/internal/alloc.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

// Allocations left before every further one fails; negative: no failures.
long g_left = -1;

bool take() {
  if (g_left < 0) return true;
  if (g_left == 0) return false;
  --g_left;
  return true;
}
void *fake_malloc(std::size_t n) { return take() ? std::malloc(n) : nullptr; }
void *fake_calloc(std::size_t c, std::size_t n) { return take() ? std::calloc(c, n) : nullptr; }
void *fake_realloc(void *p, std::size_t n) { return take() ? std::realloc(p, n) : nullptr; }
const kelmo::SystemAllocator kFailing = {fake_malloc, fake_calloc, fake_realloc, std::free};

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override { kelmo::set_system_allocator(&kFailing); }
  void TearDown() override {
    g_left = -1;
    kelmo::set_system_allocator(nullptr);
  }
};

TEST_F(OutOfMemory, StartingWithoutMemory) {
  RUN_ALONE();
  testing::internal::CaptureStderr();
  eputs("-");  // the error output is set up while memory lasts
  g_left = 0;
  ACInit();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("config: Not enough memory\n"), std::string::npos) << err;
  // Nothing works, nothing breaks.
  ACSetValueRaw("A", 0, "1");
  EXPECT_EQ(ACGetValueRaw("A", 0), nullptr);
  EXPECT_EQ(Agetenv("PATH"), nullptr);
  g_left = -1;
  EXPECT_EQ(ACGetValueRaw("A", 0), nullptr);
}

TEST_F(OutOfMemory, StorageBlockEndsTheProcess) {
  RUN_ALONE();
  const ACVarDef def[] = {{"OOM_SHORT", AC_SHORT, 0, nullptr, 0, nullptr, 0}};
  ACDefineVariables(def, 1, 0);
  ACSetValueRaw("OOM_SHORT", 0, "12345");  // the value text needs no memory later
  EXPECT_EXIT(
      {
        g_left = 0;
        ACSetValueShort("OOM_SHORT", 0, 1);
      },
      ::testing::ExitedWithCode(255), "\\*\\*\\* Out of Memory \\*\\*\\*");
}

TEST_F(OutOfMemory, FileReadingStopsAndKeepsWhatItRead) {
  char tmpl[] = "/tmp/cfgoomXXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string body;
  for (int i = 0; i < 50; ++i) body += "OOM_VAR_" + std::to_string(i) + " value\n";
  std::ofstream(tmpl) << body;
  ACInit();
  // Enough for the file and its first variables, not for all fifty.
  g_left = 60;
  EXPECT_EQ(ACLoadFile(tmpl, 0, 0, 0), 1);
  g_left = -1;
  EXPECT_STREQ(ACGetValueRaw("OOM_VAR_0", 0), "value");
  EXPECT_EQ(ACGetValueRaw("OOM_VAR_49", 0), nullptr);
  unlink(tmpl);
}

}  // namespace
