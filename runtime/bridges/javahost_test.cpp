// Tests of the Java host's helpers that need no VM: the linkage signature's
// sizes and the load that finds the bridge already in use.
#include "runtime/bridges/javahost.h"

#include <gtest/gtest.h>

#include <string>

#include "kelmo/errout.h"

extern "C" jint JNI_OnLoad(JavaVM *vm, void *reserved);

namespace {

TEST(JavaHost, LinkageSignatureSizes) {
  struct Case {
    const char *signature;
    int entry;
    int size;
  };
  const Case kCases[] = {
      {"B1", 0, 1},   {"C", 0, 2},     {"F", 0, 4},      {"D", 0, 8},      {"X10", 0, 10},
      {"X", 0, -1},   {"Q", 0, -2},    {"IX10", 2, -2},  {"", 0, -1},      {nullptr, 0, -1},
      {"IX10J", 1, 10}, {"IX10J", 2, 8}, {"ZSN3", 2, 3}, {"B12C", 1, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.signature ? c.signature : "(null)") + " " + std::to_string(c.entry));
    EXPECT_EQ(GetNumParamBytes(c.signature, c.entry), c.size);
  }
}

TEST(JavaHost, ATextEntryWithoutLengthSaysSo) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetNumParamBytes("X", 0), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("linkage section string length: -1"), std::string::npos);
}

TEST(JavaHost, ASecondLoadRegistersNothing) {
  // The bridge already holds a VM: the load answers at once, touching
  // neither the VM it is given nor the bridge.
  const bool ready = g_java.ready;
  JavaVM *const vm = g_java.vm;
  g_java.ready = true;
  EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), JNI_VERSION_1_4);
  EXPECT_EQ(g_java.vm, vm);
  g_java.ready = ready;
}

}  // namespace
