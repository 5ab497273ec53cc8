// Jumps from C code back across several levels of COBOL calls: zaksavenv
// keeps the COBOL call depth and the runtime's jump-stack mark in the
// caller's record, zaklongjmp leaves every COBOL program entered since and
// jumps to the record's buffer. A record serves one jump.
//
// zaklongjmp leaves C frames behind without running anything in them: the
// runtime code it crosses holds no object with a destructor.
#include <setjmp.h>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "runtime/internal/call.h"
#include "runtime/internal/program.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

static_assert(sizeof(zak_jmp_buf) == sizeof(jmp_buf) + sizeof(void *),
              "a jump record is the jump buffer and one pointer");

namespace {

// "zaksetjmp buffer": the state at the time of saving.
struct JumpState {
  int32_t call_depth;
  int32_t jump_mark;
};
static_assert(sizeof(JumpState) == 8, "the saved jump state is 8 bytes");

int current_depth() { return ApPTInfo ? (ApPTInfo->depth & 0x7FFF) : 0; }

}  // namespace

extern "C" {

COBEXEC_API zak_jmp_buf *zaksavenv(zak_jmp_buf *record) {
  if (Atrace_level > 0) eputs("In zaksavenv()\n");
  if (!record) return record;
  auto *state = static_cast<JumpState *>(
      Amalloc(sizeof(JumpState), 0, __FILE__, __LINE__, "zaksetjmp buffer", nullptr));
  if (!state) Amem_failure();
  state->call_depth = current_depth();
  state->jump_mark = Asetjmp_mark();
  if (Atrace_level > 0) {
    eprintf("\tcallDepth         = %d\n", state->call_depth);
    eprintf("\tAsetjmpMark       = %d\n", state->jump_mark);
  }
  record->zak_state = state;
  return record;
}

COBEXEC_API void zaklongjmp(zak_jmp_buf *record) {
  if (Atrace_level > 0) eputs("In zaklongjmp()\n");
  JumpState *state = record ? static_cast<JumpState *>(record->zak_state) : nullptr;
  if (!state) {
    if (Atrace_level > 0) eputs("\tError: zak_state == NULL\n");
    run_abort("zaklongjmp: invalid or previously used jump buffer\n");
    // Only while a stop is already under way does run_abort return.
    os_stop(255);
  }
  if (Atrace_level > 0) {
    eprintf("\tcallDepth         = %d\n", state->call_depth);
    eprintf("\tAsetjmpMark       = %d\n", state->jump_mark);
    eprintf("\tcurrentStackDepth = %d\n", current_depth());
  }
  if (current_depth() < state->call_depth) {
    run_abort("zaklongjmp: current stack less than jump point (new run unit?)\n");
    os_stop(255);
  }
  AcleanupCallDepthStack(state->call_depth);
  while (current_depth() > state->call_depth) {
    const int before = current_depth();
    exit_pgm();
    if (current_depth() >= before) {
      if (Atrace_level > 0) eputs("\tError: currentStackDepth > callDepth\n");
      run_abort("zaklongjmp: unable to exit program %s\n", Apgm ? Apgm->name : "");
      os_stop(255);
    }
  }
  Asetjmp_cut(state->jump_mark);
  Afree(state, __FILE__, __LINE__, nullptr);
  record->zak_state = nullptr;
  if (Atrace_level > 0) eputs("\tCalling longjmp()\n");
  longjmp(record->buffer, 1);
}

}  // extern "C"
