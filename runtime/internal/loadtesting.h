// Helpers for the loader's tests: assemble a source, write it to a file,
// load it into a new program record.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/tempdir.h"
#include "tools/objasm/objasm.h"

namespace cobexec::testing {

inline std::vector<std::uint8_t> assemble(const std::string &source) {
  objasm::Result r = objasm::assemble(source, "t.cas");
  EXPECT_TRUE(r.ok) << r.error;
  return r.bytes;
}

// A minimal program of the given version; the extra lines follow the code
// (settings and tables first, then any .data or .desc section).
inline std::string program(int version, const std::string &extra = "", const std::string &name = "P",
                           const std::string &code = "        NOP\n") {
  return "        .program " + name + "\n        .version " + std::to_string(version) + "\n        .code\n" +
         code + extra + "        .end\n";
}

// Object files in a temporary directory.
class ObjectFiles {
 public:
  ObjectFiles() {
    Adefine_runtime_variables();
    if (!ApCurThread) {
      // An earlier test may have ended the last thread, which leaves the
      // thread list and the queues for the shut-down to free: start anew
      // from nothing rather than lose them.
      if (AThreadList) Afree_threads();
      EXPECT_EQ(Astart_threads(), 1);
    }
  }
  std::string write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    std::string path = dir_.path() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return path;
  }

 private:
  kelmo::testing::TempDir dir_;
};

// A new record for the file, loaded as a called program would be; the load
// result and the call error come back.
struct Loaded {
  ProgramRecord *rec = nullptr;
  int result = 0;
  short error = 0;
};
inline Loaded load_path(const std::string &path, ProgramRecord *first_copy = nullptr,
                        unsigned char *params = nullptr) {
  Loaded l;
  l.rec = AllocPgm();
  EXPECT_NE(l.rec, nullptr);
  if (!l.rec) return l;
  l.rec->filename = ASTRDUP(path.c_str(), __FILE__, __LINE__);
  ApPTInfo = FindPTInfo(l.rec);
  *Astdlib_A_call_err() = 0;
  l.result = Aload_pgm(l.rec, -1, 0, params, first_copy);
  l.error = *Astdlib_A_call_err();
  return l;
}

}  // namespace cobexec::testing
