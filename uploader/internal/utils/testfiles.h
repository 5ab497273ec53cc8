// Whole-file helpers for the uploader's tests (the unit tests and the
// program's end-to-end test).
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orxsfw::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

// A path that names anything, a dangling link included.
inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace orxsfw::testing
