// A scratch directory for tests, removed with everything in it at the end,
// and small whole-file helpers.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelmo::testing {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kelmo_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (!path_.empty())
      nftw(path_.c_str(),
           [](const char *f, const struct stat *, int, struct FTW *) { return ::remove(f); }, 16,
           FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  std::string operator/(const std::string &name) const { return file(name); }

 private:
  std::string path_;
};

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Creates an empty file.
inline bool touch(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace kelmo::testing
