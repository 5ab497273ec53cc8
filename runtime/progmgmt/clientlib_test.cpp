// Binding the remote-access client library: all entry points or none (the
// disconnect entry optional), the callbacks handed over, the remote file
// operations installed or taken back, and the release.
#include <gtest/gtest.h>

#include <string>

#include "keldra/keldra.h"
#include "kelmo/fileops.h"
#include "cobexec/runtime.h"
#include "runtime/progmgmt/clientlib.h"

namespace {

std::string fixture(const char *variant) {
  return std::string(REMCLNT_FIXTURE_DIR) + "/libremclnt_" + variant + ".so";
}

std::string log_of_bound() {
  auto f = reinterpret_cast<const char *(*)(void)>(Ashlib_GetFunction(hClientDLL, "fixture_log"));
  return f ? f() : "";
}

TEST(ClientBinding, FullLibraryIsBoundWithCallbacksAndRemoteFiles) {
  ASSERT_EQ(Abind_client_library(fixture("full").c_str()), 1);
  EXPECT_NE(hClientDLL, 0u);
  EXPECT_NE(AClDisconnectFunc, nullptr);
  EXPECT_NE(AClPTRTCloseFunc, nullptr);
  EXPECT_NE(ZakConnectStartupFunc, nullptr);
  EXPECT_EQ(AClRegProcFunc, nullptr); // kept only while binding
  // The six callbacks in order, the closing call, then the file operations
  // and, once those are installed, the indexed-file operations.
  EXPECT_EQ(log_of_bound(),
            "A4XFDFree;A4ParseXFD;A4TestCOBOLCond;w_font;Aconvert;AprintShutdownError;close;"
            "reg-file;reg-keldra;");
  EXPECT_EQ(IsZaknetEnabled(), 1);
  EXPECT_EQ(IsKeldraZaknetEnabled(), 1);
  EXPECT_NE(Aclient_library_file(), nullptr);
  // A second binding leaves the first alone.
  EXPECT_EQ(Abind_client_library(fixture("nodisconnect").c_str()), 1);
  EXPECT_NE(AClDisconnectFunc, nullptr);

  FreeClientFunctions();
  EXPECT_EQ(hClientDLL, 0u);
  EXPECT_EQ(AClRegRemFileFunc, nullptr);
  EXPECT_EQ(ZakConnectShutdownFunc, nullptr);
  EXPECT_EQ(IsZaknetEnabled(), 0);
  EXPECT_EQ(IsKeldraZaknetEnabled(), 0);
  EXPECT_EQ(GetFileOpsPtr()->use_count, 0);
}

TEST(ClientBinding, WithoutTheDisconnectEntryStillBound) {
  ASSERT_EQ(Abind_client_library(fixture("nodisconnect").c_str()), 1);
  EXPECT_NE(hClientDLL, 0u);
  EXPECT_EQ(AClDisconnectFunc, nullptr);
  EXPECT_NE(AClPTRTCloseFunc, nullptr);
  FreeClientFunctions();
}

TEST(ClientBinding, MissingOrRejectingLibrariesAreReleased) {
  struct Case {
    const char *variant;
  };
  const Case kCases[] = {{"noptrtclose"}, {"reject"}, {"doesnotexist"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.variant);
    EXPECT_EQ(Abind_client_library(fixture(c.variant).c_str()), 0);
    EXPECT_EQ(hClientDLL, 0u);
    EXPECT_EQ(AClRegProcFunc, nullptr);
    EXPECT_EQ(AClRegRemFileFunc, nullptr);
    EXPECT_EQ(AClSetGetPwdFunc, nullptr);
    EXPECT_EQ(AClPTRTCloseFunc, nullptr);
    EXPECT_EQ(IsZaknetEnabled(), 0);
    // Remote names are local names again.
    EXPECT_EQ(IsRemoteFilename("@host:file"), 0);
  }
}

TEST(ClientBinding, IndexedFilesNotInstalledTakesTheFileOperationsBack) {
  ASSERT_EQ(Abind_client_library(fixture("nokeldra").c_str()), 1);
  EXPECT_NE(log_of_bound().find("reg-file;reg-keldra;dereg-file;"), std::string::npos)
      << log_of_bound();
  EXPECT_EQ(IsZaknetEnabled(), 0);
  EXPECT_EQ(GetFileOpsPtr()->use_count, 0);
  FreeClientFunctions();
  EXPECT_EQ(hClientDLL, 0u);
}

TEST(ClientBinding, FreeWithoutLibraryAndTwiceDoesNothing) {
  FreeClientFunctions();
  EXPECT_EQ(hClientDLL, 0u);
  ASSERT_EQ(Abind_client_library(fixture("full").c_str()), 1);
  FreeClientFunctions();
  FreeClientFunctions();
  EXPECT_EQ(hClientDLL, 0u);
  EXPECT_EQ(GetFileOpsPtr()->use_count, 0);
}

}  // namespace
