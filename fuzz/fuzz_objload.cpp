// Fuzz target: the runtime's object loader with the load-time code check. An
// input is an object file; it loads (and is freed) or fails with a load
// error, never with a fault.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch.h"
#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/jumpmark.h"
#include "kelmo/statusw.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/thread.h"
#include "support/memory/internal/alloc.h"

namespace {
constexpr std::uint32_t kMaxMemory = 16u << 20;
// The runtime's stop point: where a run started from C comes back to.
constexpr int kStopJump = 4;

// EXTERNAL items are sized as the object declares and filled at load: an
// item of gigabytes is a sound program that only takes time and memory here.
// Blocks beyond kMaxMemory fail as if memory were exhausted, which fuzzes
// the loader's answer to that instead.
void *capped(std::size_t size) { return size > kMaxMemory ? nullptr : std::malloc(size); }
void *capped_zeroed(std::size_t count, std::size_t size) {
  return size && count > kMaxMemory / size ? nullptr : std::calloc(count, size);
}
void *capped_again(void *block, std::size_t size) { return size > kMaxMemory ? nullptr : std::realloc(block, size); }
const kelmo::SystemAllocator kCapped = {capped, capped_zeroed, capped_again, std::free};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    kelmo::set_system_allocator(&kCapped);
    Astop_run_returns = 1;
    Adefine_runtime_variables();
    return Astart_threads() == 1;
  }();
  if (!ready) return 0;
  // Memory sizes are no file sections: a header may ask for gigabytes of
  // data that the loader then fills. Those inputs only take time here.
  if (size >= kelmo::obj::kHeaderSize) {
    const kelmo::obj::Header h{data};
    const bool one_data_size = h.version() > 72;  // earlier: 16-bit sizes per segment
    if ((one_data_size && h.data_size32() > kMaxMemory) || h.u32(kelmo::obj::kHdrLongDataSize) > kMaxMemory)
      return 0;
  }
  const std::string path = fuzz::write_input("input.zak", data, size);
  ProgramRecord *rec = AllocPgm();
  if (!rec) return 0;
  rec->filename = ASTRDUP(path.c_str(), __FILE__, __LINE__);
  ApPTInfo = FindPTInfo(rec);
  *Astdlib_A_call_err() = 0;
  // A mismatched EXTERNAL item stops the run (message 803), a sound answer
  // to such an object: the stop returns to this point, as it returns to a
  // C caller of the runtime, instead of ending the process.
  jmp_buf *frame = Asetjmp_new(kStopJump);
  if (!frame) {
    Afree_program(rec);
    return 0;
  }
  if (setjmp(*frame) == 0) {
    Aload_pgm(rec, -1, 0, nullptr, nullptr);
    Asetjmp_remove(kStopJump);
  } else {
    AcobolExitCode = 0;  // the jump took the stop point with it
  }
  Afree_program(rec);
  // EXTERNAL items live for a run: each input is a run of its own, or an
  // item of another input's size would stop it as a mismatch.
  Aextern_reset();
  return 0;
}
