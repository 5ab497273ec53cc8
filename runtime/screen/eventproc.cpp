// Event procedures of windows (and, once they exist, controls): the
// binding that names the procedure's paragraph, program and COBOL thread,
// kept in the window's extra data, and the callback the screen manager
// calls with each event of the window. The procedure runs on the thread
// that attached it, as a nested PERFORM of its program.
//
// run_event_procedure's frame is the landing place of a non-local exit
// from the procedure: nothing here holds an object with a destructor.
#include "runtime/internal/eventproc.h"

#include <setjmp.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/jumpmark.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"

namespace {

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

bool is_canvas(uint32_t h) { return h && w_canvas(CANVAS_IS_A_CANVAS, arg(h), nullptr) == 1; }
// The control kind of an entry field.
constexpr int kEntryFieldKind = 2;

bool is_control(uint32_t h) { return h && w_control(CONTROL_IS_A_CONTROL, h, nullptr) == 1; }

int canvas_event_proc(WEVENT *event) { return Acanvas_event_proc(event); }

// The program a locator handle names and the identity word its record
// holds; null when the handle is no locator any more.
ProgramRecord *locator_program(uint32_t locator, uint64_t *identity) {
  *identity = 0;
  if (Alocator_class <= 0 || !locator) return nullptr;
  const unsigned char *obj = static_cast<const unsigned char *>(H_get(locator, Alocator_class));
  if (!obj) return nullptr;
  ProgramRecord *p = nullptr;
  memcpy(identity, obj, 8);
  memcpy(&p, obj + 8, sizeof p);
  return p;
}

// The run state of the binding's thread while the procedure runs on it:
// its wait state, its resume argument and, when that argument is its
// accept state or its message block, a copy of the area.
struct KeptTarget {
  unsigned char wait_state;
  void *data;
  void *copy;
  size_t size;
};

void keep_target(ThreadRecord *t, AHandle h, KeptTarget *k) {
  k->wait_state = t->wait_state;
  k->data = t->resume_argument;
  k->copy = nullptr;
  k->size = 0;
  if (!k->data) return;
  if (k->data == Aaccept_state_of(h)) k->size = sizeof(AcceptState);
  else if (k->data == static_cast<void *>(&t->message)) k->size = sizeof(MessageBlock);
  if (!k->size) return;
  k->copy = Amalloc(static_cast<unsigned>(k->size), 0, __FILE__, __LINE__, "copy of thread state data", nullptr);
  if (!k->copy) Amem_failure();
  memcpy(k->copy, k->data, k->size);
}

void restore_target(ThreadRecord *t, KeptTarget *k) {
  t->wait_state = k->wait_state;
  t->resume_argument = k->data;
  if (k->copy) {
    memcpy(k->data, k->copy, k->size);
    Afree(k->copy, __FILE__, __LINE__, nullptr);
    k->copy = nullptr;
  }
}

}  // namespace

int Aread_event_binding(uint32_t handle, EventBinding *binding) {
  memset(binding, 0, sizeof *binding);
  if (is_control(handle)) {
    CONTROL_EXTRA e = {binding, 0, static_cast<int16_t>(sizeof *binding)};
    return w_control(CONTROL_GET_EXTRA_DATA, handle, &e) ? 1 : 0;
  }
  if (!is_canvas(handle)) return 0;
  CANVAS_EXTRA e = {binding, 0, static_cast<int16_t>(sizeof *binding)};
  return w_canvas(CANVAS_GET_EXTRA_DATA, arg(handle), &e) ? 1 : 0;
}

void attach_event_procedure(uint32_t handle, uint16_t paragraph) {
  const bool control = is_control(handle);
  if (!control && !is_canvas(handle)) return;
  EventBinding b;
  memset(&b, 0, sizeof b);
  b.paragraph = paragraph;
  if (paragraph) {
    const ProgramRecord *p = Apgm;
    b.locator = p ? static_cast<uint32_t>(p->locator) : 0;
    b.thread = static_cast<uint32_t>(AhCurThread);
    uint64_t identity = 0;
    if (locator_program(b.locator, &identity)) b.identity = identity;
  }
  if (control) {
    // A control keeps the binding in its extra data and the callback as
    // its event procedure word.
    CONTROL_EXTRA e = {&b, 0, static_cast<int16_t>(sizeof b)};
    w_control(CONTROL_SET_EXTRA_DATA, handle, &e);
    int64_t proc = paragraph ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(&Actl_event_proc)) : 0;
    w_control(CONTROL_SET_EVENT_PROC, handle, &proc);
    return;
  }
  CANVAS_EXTRA e = {&b, 0, static_cast<int16_t>(sizeof b)};
  w_canvas(CANVAS_SET_EXTRA_DATA, arg(handle), &e);
  W_EVENT_PROC proc = paragraph ? canvas_event_proc : nullptr;
  w_canvas(CANVAS_SET_EVENT_PROC, arg(handle), reinterpret_cast<void *>(proc));
}

int run_event_procedure(uint32_t handle, WEVENT *event, const EventBinding *binding) {
  // 1. Nothing runs without a running program.
  if (!ApPTInfo) return 6;
  if (!binding->paragraph) return 0;
  // 2. The program must still be the one that attached the procedure.
  uint64_t identity = 0;
  ProgramRecord *program = locator_program(binding->locator, &identity);
  if (!program || identity != binding->identity) {
    attach_event_procedure(handle, 0);
    return 0;
  }
  // 3. The procedure runs on the thread that attached it.
  const AHandle previous = AhCurThread;
  const AHandle target = static_cast<AHandle>(binding->thread);
  ThreadRecord *const waiting = ApCurThread;
  ThreadRecord *t = ApCurThread;
  volatile bool switched = false;
  KeptTarget kept = {};
  if (target != previous) {
    t = Athread_of(target);
    if (!t) {
      attach_event_procedure(handle, 0);
      return 0;
    }
    if (waiting) waiting->wait_state = kWaitNever;
    keep_target(t, target, &kept);
    ActivateThread(target);
    switched = true;
  }
  ProgramThreadInfo *const record = ApPTInfo;
  const ConioRecord kept_conio = conio;
  const bool deepen = (event->simulated & 0x1) && ACGetValueBool("ECN_3671", 0);
  volatile int result = 0;
  const int in_interpreter = Ain_interpreter;
  // 5. A procedure that leaves its program by a non-local exit comes back
  //    here; the interrupted ACCEPT repeats the exit when it regains control.
  jmp_buf *const frame = Asetjmp_new(kEventExitFrame);
  if (frame) {
    const int code = setjmp(*frame);
    if (code) {
      Ain_interpreter = in_interpreter;
      // The jump took its frame away.
      AcceptState *s = Acurrent_accept_state();
      s->deferred_unwind = static_cast<unsigned char>(code);
      result = (s->state_flags & kControlForm) ? 6 : 3;
      if (deepen && t->event_procedures > 0) --t->event_procedures;
      if (record && record->event_procs > 0) --record->event_procs;
      goto done;
    }
  }
  {
    // 6. The counts, and the statement options the procedure's own screen
    //    statements use.
    if (record) ++record->event_procs;
    if (deepen) ++t->event_procedures;
    // 7. The procedure as a nested PERFORM of its program.
    const uint16_t paragraphs[2] = {binding->paragraph, 0};
    result = Aperform_nested_paragraphs(program, paragraphs, event, 9, event->type);
    // The thread's nested-run flags note a procedure run for another
    // thread's ACCEPT.
    if (switched && Aecn1961) t->screen_thread.nested_flags |= 0x02;
    // 8. The counts back.
    if (deepen && t->event_procedures > 0) --t->event_procedures;
    if (record && record->event_procs > 0) --record->event_procs;
    if (frame) Asetjmp_remove(kEventExitFrame);
  }
done:
  conio = kept_conio;
  // 9. The thread that waited in ACCEPT runs again.
  if (switched) {
    if (Athread_of(target)) restore_target(t, &kept);
    else if (kept.copy) Afree(kept.copy, __FILE__, __LINE__, nullptr);
    ActivateThread(previous);
  }
  return result;
}

int Acanvas_event_proc(WEVENT *event) {
  if (!event) return 0;
  EventBinding b;
  if (!Aread_event_binding(event->window, &b)) return 0;
  return run_event_procedure(event->window, event, &b);
}

extern "C" int Actl_event_proc(WEVENT *event) {
  if (!event) return 0;
  // A control asks for the text of its entry error; no paragraph runs.
  if (event->type == kMsgWantErrorText) return AgetControlErrorText(event);
  EventBinding b;
  if (!Aread_event_binding(event->control, &b) || !b.paragraph) return 0;
  return run_event_procedure(event->control, event, &b);
}

int AgetControlErrorText(WEVENT *event) {
  // The request: the control, a kind word (1: the range message of an
  // entry field) that becomes the text's length, and the text's address in
  // the wide data word. Only entry fields have such a text.
  const char *text = nullptr;
  if (event->control && event->data1 == 1 &&
      w_control(CONTROL_GET_TYPE, event->control, nullptr) == kEntryFieldKind)
    text = ACGetValueRaw("TEXT_031", 0);
  if (!text) {
    event->data2 = 0;
    event->data1 = 0;
    return 0;
  }
  event->data2 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(text));
  const size_t length = strlen(text);
  event->data1 = static_cast<int16_t>(length > 32767 ? 32767 : length);
  return 0;
}
