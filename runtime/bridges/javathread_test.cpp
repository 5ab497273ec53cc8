// The bridge's one JNI environment belongs to one thread: checked builds
// stop a JNI call from any other.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/bridges/javabridge.h"

namespace {

TEST(JavaBridgeThread, CallsFromTheEnvironmentsThreadPass) {
  JNIEnv *const fake = reinterpret_cast<JNIEnv *>(0x1000);
  java_set_env(fake);
  java_check_thread();
  LogJavaTrace(kTraceClasses, "not written: no trace file\n");
  java_set_env(nullptr);
  // With no environment held, any thread may call.
  std::thread([] { java_check_thread(); }).join();
}

TEST(JavaBridgeThreadDeathTest, ACallFromAnotherThreadStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in checked builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        java_set_env(reinterpret_cast<JNIEnv *>(0x1000));
        std::thread([] { LogJavaTrace(kTraceClasses, "x\n"); }).join();
      },
      "pthread_equal");
  java_set_env(nullptr);
#endif
}

}  // namespace
