// Tests of the version banner at its three levels.
#include <gtest/gtest.h>

#include <string>

#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;

const std::string kFirst = std::string("ZAKCOBOL-NX runtime version ") + Aruntime_version;
const std::string kNotice = "Licensed software of Norvane; all rights reserved.";

TEST(Banner, Levels) {
  std::string port = "UNIX port configuration:\n";
  for (int i = 0; Aportunix_db[i]; ++i) {
    if (i) port += '\n';
    port += Aportunix_db[i];
  }
  struct Case {
    int level;
    std::string expected;
  };
  // Without a screen the banner goes to the error output with a newline.
  // The file systems were not started: only the indexed-file library names
  // itself (the engine client is not loaded, the XML library gives no name).
  const std::string files = "Keldra version 5 file system";
  const std::string verbose = files + " (interface v3)";
  const Case kCases[] = {
      {0, kFirst + "\n" + files + "\n" + kNotice + "\nBuild:33001\n"},
      {1, kFirst + "\n" + verbose + "\n" + kNotice + "\nConfiguration: UNIX\nBuild:33001\n"},
      {2, kFirst + "\n" + verbose + "\n" + kNotice + "\nConfiguration: UNIX\nBuild:33001\n" + port +
              "\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.level);
    CapturedErrors errors;
    Aprint_banner(c.level);
    EXPECT_EQ(errors.str(), c.expected);
  }
}

TEST(Banner, CgiModeNamesTheCgiRuntime) {
  Aoptions.cgi_mode = 1;
  CapturedErrors errors;
  Aprint_banner(0);
  EXPECT_EQ(errors.str().rfind(std::string("ZAKCOBOL-NX CGI runtime version ") + Aruntime_version, 0),
            0u)
      << errors.str();
}

TEST(Banner, VersionOptionLevels) {
  // "-v" prints level 0, "-vv" level 1, "-vvv" level 2: the banner level is
  // the version level less one.
  struct Case {
    const char *line;
    int version_level;
  };
  const Case kCases[] = {{"-lv", 1}, {"-vv", 2}, {"-vvv", 3}, {"-v -v", 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(cobexec::testing::in_child([&] {
                cobexec::testing::CommandLine line(c.line);
                line.parse();
                return Aoptions.version_level;
              }),
              c.version_level);
  }
}

}  // namespace
