// The callbacks a host registers by name, and the settings-free parts of
// the registration contract.
#include <gtest/gtest.h>

#include <cstring>

#include "client/include/remclnt/remcall.h"
#include "client/include/remclnt/remclnt.h"
#include "kelmo/config.h"
#include "kelmo/fileops.h"

extern "C" {
int AClientStartPTRT(const char *, int, void *, void *, const char *);
int AClientPTRTSend(const void *, int);
void *ParseIntlCharFile(const char *, const char *);
int AClientRegisterRemoteFileFunctions(FileOps *);
int AClientDeregisterRemoteFileFunctions(FileOps *);
int AClientGetAliasEntry(const char *, int, const char *, char **, int *, char **, int *);
}

namespace {

void *routine(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(0x1000 + n)); }

const char *const kNames[] = {"A4XFDFree", "A4ParseXFD", "A4TestCOBOLCond",
                              "w_font",    "Aconvert",   "AprintShutdownError"};

void clear_all() {
  for (const char *name : kNames) AClientRegisterProcedure(name, nullptr);
}

TEST(Registration, SecondRegistrationReturnsTheFirstRoutine) {
  clear_all();
  EXPECT_EQ(AClientRegisterProcedure("A4ParseXFD", routine(1)), nullptr);
  EXPECT_EQ(AClientRegisterProcedure("A4ParseXFD", routine(2)), routine(1));
  EXPECT_EQ(A4ParseXFDFunc, routine(2));
}

TEST(Registration, NullNameNamesTheFirstUnsetCallback) {
  clear_all();
  EXPECT_STREQ(static_cast<const char *>(AClientRegisterProcedure(nullptr, nullptr)), "A4XFDFree");
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(kNames[i], "Aconvert") != 0) AClientRegisterProcedure(kNames[i], routine(i));
  EXPECT_STREQ(static_cast<const char *>(AClientRegisterProcedure(nullptr, nullptr)), "Aconvert");
  AClientRegisterProcedure("Aconvert", routine(4));
  EXPECT_EQ(AClientRegisterProcedure(nullptr, nullptr), nullptr);
  // Each pointer holds its own routine.
  EXPECT_EQ(A4XFDFreeFunc, routine(0));
  EXPECT_EQ(w_fontFunc, routine(3));
  EXPECT_EQ(AprintShutdownErrorFunc, routine(5));
}

TEST(Registration, NamesAreCaseSensitiveAndUnknownNamesChangeNothing) {
  clear_all();
  for (const char *name : {"a4parsexfd", "A4PARSEXFD", "A4ParseXF", "Nothing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AClientRegisterProcedure(name, routine(9)), nullptr);
  }
  EXPECT_EQ(A4ParseXFDFunc, nullptr);
}

TEST(Registration, LaterFeaturesAnswerTheirFailureValues) {
  EXPECT_EQ(ZakConnectCallASync("C$OTHER", 0, nullptr), 1);
  EXPECT_EQ(AClientStartPTRT("h", 1, nullptr, nullptr, "cmd"), -1);
  EXPECT_EQ(AClientPTRTSend("x", 1), 0);
  EXPECT_EQ(ParseIntlCharFile("h", nullptr), nullptr);
  char *wd = reinterpret_cast<char *>(1);
  int argc = 5, position = 5;
  EXPECT_EQ(AClientGetAliasEntry("h", 1, "a", &wd, &argc, nullptr, &position), -2);
  EXPECT_EQ(wd, nullptr);
  EXPECT_EQ(argc, -1);
  EXPECT_EQ(position, -1);
}

// The file-operation registration is counted: the first defines the
// client's settings with their defaults and starts the socket layer, the
// last takes the settings away.
TEST(Registration, FileOperationsAreCountedAndDefineTheSettings) {
  FileOps ops{};
  ASSERT_EQ(AClientRegisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(client_mutex, 1);
  ASSERT_EQ(AClientRegisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(ops.use_count, 2);
  EXPECT_EQ(ops.flags & FILEOPS_REMOTE_INSTALLED, 1u);
  EXPECT_NE(ops.open, nullptr);
  struct Short {
    const char *name;
    int value;
  };
  // The defaults a site without configuration gets.
  const Short kShorts[] = {{"ZAKRCL_PORT", 5632},         {"ZAKSERVER_PORT", 6523},
                           {"DEFAULT_TIMEOUT", 25},       {"SECURITY_METHOD", 0},
                           {"CACHE_DIRECTORY_SIZE", 5}};
  for (const Short &s : kShorts) {
    SCOPED_TRACE(s.name);
    EXPECT_NE(ACGetDefVar(s.name, 0), nullptr);
    EXPECT_EQ(ACGetValueShort(s.name, 0), s.value);
  }
  EXPECT_EQ(ACGetValueBool("USE_BASE_HOSTNAME", 0), 1);
  EXPECT_EQ(ACGetValueBool("USE_LOCAL_SERVER", 0), 0);
  EXPECT_EQ(ACGetValueBool("AS_CLIENT_ENCRYPT", 0), 0);
  EXPECT_NE(ACGetDefVar("CACHE_DIRECTORY", 0), nullptr);
  const char *cache = ACGetValueRaw("CACHE_DIRECTORY", 0);
  EXPECT_TRUE(!cache || !*cache);
  EXPECT_STREQ(ACGetValueRaw("TEXT_016", 0), "Please enter a password:");

  ASSERT_EQ(AClientDeregisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(client_mutex, 1);
  EXPECT_NE(ACGetDefVar("CACHE_DIRECTORY_SIZE", 0), nullptr);
  ASSERT_EQ(AClientDeregisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(client_mutex, 0);
  EXPECT_EQ(ACGetDefVar("CACHE_DIRECTORY_SIZE", 0), nullptr);
  EXPECT_EQ(ACGetDefVar("USE_LOCAL_SERVER", 0), nullptr);
  // At count 0 a deregistration does nothing.
  EXPECT_EQ(AClientDeregisterRemoteFileFunctions(&ops), 0);
  EXPECT_EQ(ops.use_count, 0);
}

}  // namespace
