// A scratch directory of the fuzzing process, made once and removed at the
// exit; targets write their input there when the code under test reads a
// file. It lies in memory (/dev/shm) where the machine has it, so that an
// input written and read back costs no disk.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline const std::string &scratch_dir() {
  static const std::string dir = [] {
    char shm[] = "/dev/shm/cobenv-fuzz-XXXXXX";
    char tmp[] = "/tmp/cobenv-fuzz-XXXXXX";
    const char *made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    std::string d = made ? made : "/tmp";
    static std::string keep;
    keep = d;
    atexit([] { std::string cmd = "rm -rf '" + keep + "'"; if (std::system(cmd.c_str())) {} });
    return d;
  }();
  return dir;
}

// Writes the bytes as the file at path.
inline void write_file(const std::string &path, const void *data, std::size_t size) {
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
inline void write_file(const std::string &path, const std::string &bytes) {
  write_file(path, bytes.data(), bytes.size());
}

// The bytes of the file at path ("" when it cannot be read).
inline std::string read_file(const std::string &path) {
  std::string bytes;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// Writes the input as file name in the scratch directory; its path.
inline std::string write_input(const char *name, const std::uint8_t *data, std::size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  write_file(path, data, size);
  return path;
}

}  // namespace fuzz
