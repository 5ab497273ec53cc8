// Fuzz target: the runtime's object loader with the load-time code check. An
// input is an object file; it loads (and is freed) or fails with a load
// error, never with a fault.
#include <cstdint>

#include "fuzz/scratch.h"
#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/thread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    Adefine_runtime_variables();
    return Astart_threads() == 1;
  }();
  if (!ready) return 0;
  const std::string path = fuzz::write_input("input.zak", data, size);
  ProgramRecord *rec = AllocPgm();
  if (!rec) return 0;
  rec->filename = ASTRDUP(path.c_str(), __FILE__, __LINE__);
  ApPTInfo = FindPTInfo(rec);
  *Astdlib_A_call_err() = 0;
  Aload_pgm(rec, -1, 0, nullptr, nullptr);
  Afree_program(rec);
  return 0;
}
