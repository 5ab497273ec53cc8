// What the native translator's tests share: the fail hook that turns the
// translator's fatal stop into an exception a test can catch, and the text
// a temporary file holds so far.
#ifndef NATIVE_TESTSUPPORT_H
#define NATIVE_TESTSUPPORT_H

#include <cstdio>
#include <stdexcept>
#include <string>

namespace native::test {

struct Failed : std::runtime_error {
  int code;
  Failed(int c, const char *m) : std::runtime_error(m ? m : ""), code(c) {}
};
inline void throw_hook(int code, const char *message) { throw Failed(code, message); }

// The whole file from its start; the position is left at its end, so
// writing goes on after it.
inline std::string read_all(std::FILE *f) {
  std::fflush(f);
  long n = std::ftell(f);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::rewind(f);
  if (n > 0 && std::fread(s.data(), 1, s.size(), f) != s.size()) return {};
  std::fseek(f, 0, SEEK_END);
  return s;
}

}  // namespace native::test

#endif
