// A scratch directory for tests, removed with everything in it at the end.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kelmo::testing {

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/kelmo-test-XXXXXX";
    char *p = mkdtemp(tmpl);
    path_ = p ? p : "";
  }
  ~ScratchDir() {
    if (!path_.empty())
      nftw(path_.c_str(), [](const char *f, const struct stat *, int, struct FTW *) { return ::remove(f); },
           16, FTW_DEPTH | FTW_PHYS);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Creates an empty file.
inline bool touch(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace kelmo::testing
