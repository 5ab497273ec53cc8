// A test listener that puts the environment variables and the working
// directory back after every test, so that a test that sets PATH, LANG or a
// setting of ours, or changes into a scratch directory, leaves nothing to
// the tests run after it in the same process. A test program takes it by
// registering it once (kelmo::testing::RestoreEnvironmentAfterEachTest).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

extern char **environ;

namespace kelmo::testing {

class EnvironmentRestorer : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo &) override {
    saved_ = current();
    char buf[4096];
    cwd_ = getcwd(buf, sizeof buf) ? buf : "";
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    const std::map<std::string, std::string> now = current();
    for (const auto &[name, value] : now)
      if (saved_.find(name) == saved_.end()) unsetenv(name.c_str());
    for (const auto &[name, value] : saved_) {
      auto it = now.find(name);
      if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
    char buf[4096];
    if (!cwd_.empty() && (!getcwd(buf, sizeof buf) || cwd_ != buf)) {
      if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    }
  }

 private:
  static std::map<std::string, std::string> current() {
    std::map<std::string, std::string> vars;
    for (char **e = environ; e && *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos && eq > 0) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
  }
  std::map<std::string, std::string> saved_;
  std::string cwd_;
};

// Registers the listener (once, however often it is called); returns true so
// that a test program can call it from a namespace-scope initialiser.
inline bool RestoreEnvironmentAfterEachTest() {
  static const bool done = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentRestorer);
    return true;
  }();
  return done;
}

}  // namespace kelmo::testing
