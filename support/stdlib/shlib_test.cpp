// Tests of the shared-library handles, with a small library built for them
// in a directory of its own.
#include "kelmo/shlib.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using AnswerFunc = int (*)();

TEST(SharedLibrary, BareNameFoundInSecondPrefixDirectory) {
  std::string prefix = std::string("/nonexistent-kelmo-dir ") + KELMO_SAMPLE_LIB_DIR;
  setenv("SHARED_LIBRARY_PREFIX", prefix.c_str(), 1);
  SharedLibrary h = Ashlib_Load(KELMO_SAMPLE_LIB_NAME);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(std::string(Ashlib_GetName(h)),
            std::string(KELMO_SAMPLE_LIB_DIR) + "/" + KELMO_SAMPLE_LIB_NAME);
  auto answer = reinterpret_cast<AnswerFunc>(Ashlib_GetFunction(h, "kelmo_sample_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(Ashlib_GetFunction(h, "no_such_symbol"), nullptr);
  int word = 0;
  EXPECT_EQ(Ashlib_GetUserData(h), nullptr);
  EXPECT_EQ(Ashlib_SetUserData(h, &word), &word);
  EXPECT_EQ(Ashlib_GetUserData(h), &word);
  ASHLIB_RELEASE(h);
  EXPECT_EQ(Ashlib_GetName(h), nullptr);
  EXPECT_EQ(Ashlib_GetFunction(h, "kelmo_sample_answer"), nullptr);
}

TEST(SharedLibrary, NameWithDirectoryIsNeverSearched) {
  setenv("SHARED_LIBRARY_PREFIX", KELMO_SAMPLE_LIB_DIR, 1);
  std::string name = std::string("./") + KELMO_SAMPLE_LIB_NAME;
  EXPECT_EQ(Ashlib_Load(name.c_str()), 0u);
  unsetenv("SHARED_LIBRARY_PREFIX");
  EXPECT_EQ(Ashlib_Load(KELMO_SAMPLE_LIB_NAME), 0u);  // no prefix: not found
}

TEST(SharedLibrary, MainProgramIsCounted) {
  SharedLibrary a = Ashlib_Load(nullptr);
  ASSERT_NE(a, 0u);
  SharedLibrary b = Ashlib_Load(nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Ashlib_GetName(a), nullptr);
  EXPECT_NE(Ashlib_GetFunction(a, "printf"), nullptr);
  ASHLIB_RELEASE(a);
  EXPECT_NE(Ashlib_GetFunction(a, "printf"), nullptr);  // one use left
  ASHLIB_RELEASE(b);
  EXPECT_EQ(Ashlib_GetFunction(a, "printf"), nullptr);
  ASHLIB_RELEASE(0);
}

TEST(SharedLibrary, LoaderErrorShownOnRequest) {
  RUN_ALONE();
  setenv("A_SHOW_DLOPEN_ERRORS", "1", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Ashlib_Load("/nonexistent/libnothing.so"), 0u);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("dlopen(/nonexistent/libnothing.so, RTLD_LAZY): ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  unsetenv("A_SHOW_DLOPEN_ERRORS");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Ashlib_Load("/nonexistent/libnothing.so"), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SharedLibrary, ErrorTextOnRequest) {
  RUN_ALONE();
  EXPECT_EQ(Ashlib_Load("/nonexistent/libnothing.so"), 0u);
  ::testing::internal::CaptureStderr();
  Ashlib_Error();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("libnothing.so"), std::string::npos);
  ::testing::internal::CaptureStderr();
  Ashlib_Error();  // nothing new to say
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SharedLibrary, InvalidHandles) {
  EXPECT_EQ(Ashlib_GetFunction(12345, "x"), nullptr);
  EXPECT_EQ(Ashlib_GetName(12345), nullptr);
  EXPECT_EQ(Ashlib_GetUserData(12345), nullptr);
  int w;
  EXPECT_EQ(Ashlib_SetUserData(12345, &w), nullptr);
  ASHLIB_RELEASE(12345);
}

}  // namespace
