// run_pgm with its non-local jump frames, the thread dispatcher that
// resumes the current COBOL thread, and the code selector that runs the
// current program in the engine that fits it.
//
// The frames of kinds 2, 3 and 5 are jumped to from deep inside the run;
// nothing between them and the jumps holds an object with a destructor.
#include <setjmp.h>

#include "cobexec/native.h"
#include "cobexec/runtime.h"
#include "kelmo/jumpmark.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/interp/oldformat.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

namespace {


}  // namespace

void Aenter_code(void *result_word) {
  int *result = static_cast<int *>(result_word);
  Ainterp_bind();
  const InterpProgram *pg = Ainterp;
  if (!pg) {
    *result = 1;
    return;
  }
  // Whether interpreted code runs: an interrupt request then waits for
  // the loop's next check unless A_may_interrupt allows it now. Native
  // code, and the dispatcher between runs, may always be interrupted. A
  // yield leaves by a jump past the restore: its landing restores.
  const int outer = Ain_interpreter;
  if (!pg->native) {
    Ain_interpreter = 1;
    *result = static_cast<signed char>(pg->version) <= 49
                  ? Aexec_old_pcode()
                  : Aexec_pcode();
    Ain_interpreter = outer;
    return;
  }
  // The code entry lies in the second code slot (the loader found it: the
  // code's first byte, or from the last four code bytes).
  const ProgramRecord *p = Apgm;
  ANativeEntry entry = p ? reinterpret_cast<ANativeEntry>(p->cseg[1]) : nullptr;
  if (!entry) {
    *result = 1;
    return;
  }
  ProgramRecord *self = this_pgm;
  Anative_prepare(Apgm, ApPTInfo);
  Ain_interpreter = 0;
  // A run nested in a service call (a CALL, a declarative) leaves the
  // caller's place as it found it.
  const unsigned char *const place = Anative_return_point;
  *result = entry(AnativeServices, ApPTInfo, &Arca, Adseg0, Aindirects);
  Anative_return_point = place;
  Ain_interpreter = outer;
  if (self && self->cancel_pending) {
    self->cancel_pending = 0;
    zak_cancel(self->callname ? self->callname : self->name);
  }
}

void Arun_threads(void) {
  volatile int result = 0;
  int *word = const_cast<int *>(&result);
  const int in_interpreter = Ain_interpreter;
  if (ApCurThread) {
    ApCurThread->resume = Aenter_code;
    ApCurThread->resume_argument = word;
  }
  for (;;) {
    // volatile: the frame is read again after setjmp has returned.
    jmp_buf *volatile frame = Asetjmp_new(kThreadSwitchFrame);
    if (frame && setjmp(*frame)) {
      // The current thread yielded.
      Ain_interpreter = in_interpreter;
      Aswitch_threads();
      continue;
    }
    void (*routine)(void *) = ApCurThread ? ApCurThread->resume : nullptr;
    void *argument = ApCurThread ? ApCurThread->resume_argument : nullptr;
    if (!routine) {
      routine = Aenter_code;
      argument = word;
      if (ApCurThread) {
        ApCurThread->resume = routine;
        ApCurThread->resume_argument = argument;
      }
    }
    routine(argument);
    if (frame) Asetjmp_remove(kThreadSwitchFrame);
    if (routine != Aenter_code) {
      // The thread's wait is over: its code goes on where it yielded.
      if (ApCurThread) ApCurThread->resume = nullptr;
      continue;
    }
    if (result > 0) return;
    if (ApCurThread) ApCurThread->resume = nullptr;
    Aswitch_threads();
  }
}

void run_pgm(int outermost) {
  volatile int outer = outermost;
  volatile bool have_restart = false;
  const int entry_level = run_unit_level(0);
  const int in_interpreter = Ain_interpreter;
  for (;;) {
    if (outer && !have_restart) {
      jmp_buf *frame = Asetjmp_new(kRestartFrame);
      if (frame) {
        have_restart = true;
        const int v = setjmp(*frame);
        if (v) {
          Ain_interpreter = in_interpreter;
          // CHAIN (1) keeps the run outermost. After STOP RUN of a nested
          // run unit (2) the run stays outermost while it was so when it
          // began or while CALL RUNs it started are still active: their
          // STOP RUN and a later CHAIN need the frame again.
          have_restart = false;
          outer = v == 1 || outermost || run_unit_level(0) > entry_level;
          continue;
        }
      }
    }
    jmp_buf *volatile frame = Asetjmp_new(kCallRunFrame);
    if (frame && setjmp(*frame)) {
      Ain_interpreter = in_interpreter;
      outer = 1;
      continue;
    }
    Arun_threads();
    if (frame) Asetjmp_remove(kCallRunFrame);
    if (have_restart) Asetjmp_remove(kRestartFrame);
    return;
  }
}
