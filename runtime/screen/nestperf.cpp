// Paragraphs performed from runtime code: the routine that screen-section
// procedures, event procedures and file declaratives share. It saves what
// the interrupted statement holds, switches to the procedure's program,
// marks the paragraph's end so that the run comes back here, runs the
// interpreter until it does and puts everything back.
//
// The non-local jump of an exit lands in this routine's frame: nothing here
// holds an object with a destructor.
#include "runtime/internal/nestperf.h"

#include <setjmp.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/call.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/context.h"
#include "zakterm/uivars.h"

namespace {

// An event-status item up to this size is kept in the routine's own
// record; a longer one in a block of its own, so that every byte of it
// comes back whatever its length.
constexpr int64_t kEventStatusInline = 64;
// Where a nested entry of the PERFORM stack keeps its event type.
constexpr size_t kPerformEventAt = kPerformDebugParagraphAt;  // 20 (12 in the i386 build)

uint16_t desc_word(const ProgramRecord *p, uint32_t w) {
  return kelmo::load_be16(p->xseg + 2 * static_cast<size_t>(w));
}

// The address and size of operand n of the running program (null when it
// has none), read without disturbing opA or opB.
unsigned char *item_of(uint16_t n, int64_t *size) {
  OperandRecord r;
  const bool found = Aload_item(n, &r);
  *size = found ? r.size : 0;
  return found ? r.address : nullptr;
}

// Fills the event-status item from the event: bytes 0-1 zero, 2-3 the type
// high byte first, 4-7 the window, 8-11 the control handle, 12-13 the
// control id high byte first, 14-15 the second word, 16-23 the data word
// (handles and words in machine order); nothing beyond the item.
void fill_event_status(unsigned char *item, int64_t size, const WEVENT &e) {
  unsigned char b[24] = {};
  b[2] = static_cast<unsigned char>(static_cast<uint16_t>(e.type) >> 8);
  b[3] = static_cast<unsigned char>(e.type);
  memcpy(b + 4, &e.window, 4);
  const uint32_t handle = e.data4 ? static_cast<uint32_t>(e.data4) : e.control;
  memcpy(b + 8, &handle, 4);
  b[12] = static_cast<unsigned char>(static_cast<uint16_t>(e.id) >> 8);
  b[13] = static_cast<unsigned char>(e.id);
  memcpy(b + 14, &e.data1, 2);
  memcpy(b + 16, &e.data2, 8);
  memcpy(item, b, static_cast<size_t>(size < 24 ? size : 24));
  if (size == 21 || size == 25) item[size - 1] = 0;
}

// Everything the nested run may change and the routine puts back.
struct Kept {
  ScreenSectionState screen;
  int16_t travel_key;
  OperandRecord opB;
  int16_t condition, cond2;
  UI_TESTMOUSE_FUNC testmouse;
  uint32_t current_control;
  uint32_t object_context;
  void (*resume)(void *);
  void *resume_argument;
  // The program switch.
  ProgramRecord *program;
  ProgramThreadInfo *record;
  unsigned char *pc;
  uint16_t seg;
  uint16_t program_cur_cseg;
  // A native program's return address: where its record pointed.
  ProgramThreadInfo *native_record;
  unsigned char *native_pc;
  const unsigned char *native_point;
  bool switched;
  ProgramThreadInfo *target;
  uint16_t target_depth;
  uint8_t target_caller;
  // The data areas of a program already active in the thread, while it
  // runs the paragraphs on fresh ones (ECN_2230).
  bool fresh;
  unsigned char *use_set, *use_ex_set, *use_acpt;
  // The event-status item.
  unsigned char *status;
  int64_t status_size;
  unsigned char status_inline[kEventStatusInline];
  unsigned char *status_copy;  // status_inline or a block of its own
  // The exit mark: the thread's (ECN_1961), or the global depth and
  // thread when this run raised them.
  int16_t exit_mark;
  bool global_mark;
  int global_depth;
  AHandle global_thread;
};

// Marks the end of paragraph entry w so that reaching it ends the nested
// run, and moves to its start; false when the entry lies outside the
// descriptor area. Without a PERFORM stack *marked is the exit-table slot
// that now holds the marker and *before its earlier value, so that a run
// ended early can take the marker back.
bool start_paragraph(ProgramRecord *p, uint16_t w, int kind, int event_type, uintptr_t **marked,
                     uintptr_t *before) {
  if (static_cast<uint64_t>(w) * 2 + 6 > p->xseg_size) return false;
  const uint32_t high = desc_word(p, w), offset = desc_word(p, w + 1u);
  const uint16_t end = desc_word(p, w + 2u);
  ThreadRecord *t = ApCurThread;
  if ((p->cvt.flags & kelmo::obj::kCvtPerformStack) && t && t->perform_stack) {
    const long depth =
        (Arca.perfTop - static_cast<unsigned char *>(t->perform_stack)) / static_cast<long>(kPerformEntrySize);
    if (depth >= Aperform_capacity(t)) {
      run_abort("PERFORM stack overflow\n");
      os_stop(255);
    }
    Aperform_entry_write(Arca.perfTop, kPerformEndMarker, end, static_cast<uint8_t>(kind),
                         AdbgStatementAddr());
    const int16_t type = static_cast<int16_t>(event_type);
    memcpy(Arca.perfTop + kPerformEventAt, &type, 2);
    Arca.perfTop += kPerformEntrySize;
    t->perform_top = Arca.perfTop;
    if (Atrace_level > 2) eprintf("run_paragraph() setting perf_top to %d\n", static_cast<int>(depth + 1));
  } else {
    ProgramThreadInfo *r = ApPTInfo;
    if (!r || !r->stack || end >= p->stack_word) return false;
    *marked = &r->stack[end];
    *before = r->stack[end];
    r->stack[end] = kPerformEndMarker;
  }
  const uint32_t address = (high & 0xFFFFu) << 16 | offset;
  if (Aruns_native(p->kind)) {
    // Native code goes on where its program-thread record points: a
    // translated program's entry paragraphs hold their native offsets, and
    // their ends leave the code when they meet the mark.
    ProgramThreadInfo *r = ApPTInfo;
    const bool translated = p->kind == kKindTranslatedIA32 && p->native_operands > p->cseg[0] &&
                            static_cast<uint64_t>(p->native_operands - p->cseg[0]) + 4 <= p->code_size;
    const uint64_t code = translated ? static_cast<uint64_t>(p->native_operands - p->cseg[0]) : p->code_size;
    if (!r || !p->cseg[0] || address == 0 || address >= code) return false;
    // A translation lists the paragraphs it made entries; any other one's
    // table entry holds no native offset, and entering it would run
    // whatever code lies there.
    if (translated && kelmo::obj::find_entry_point(p->native_operands, static_cast<size_t>(p->code_size - 4 - code),
                                                   address) == 0) {
      run_abort("Paragraph entry %u of %s is not an entry of its native code\n", w, p->name);
      os_stop(255);
    }
    r->nativePc = p->cseg[0] + address;
    return true;
  }
  // Before version 73 the segment is made current (an overlay above 15);
  // from 73 on the code is one block addressed as segment * 65536 + offset.
  cobexec::interp::transfer(address, true);
  return true;
}

// What a jump passing through the routine puts back, kept on the thread's
// data stack while the paragraphs run.
struct PassOn {
  int16_t exit_mark;
  AHandle owner;
  unsigned char *status;
  int64_t status_size;
  unsigned char *status_copy;
  bool inline_copy;  // the copy lies in the routine's frame
};

void pass_on_restore(const PassOn &b) {
  if (ThreadRecord *t = Athread_of(b.owner)) {
    t->exit_mark_depth = b.exit_mark;
    if (t->held_runs) --t->held_runs;
  }
  if (b.status && b.status_copy) {
    memcpy(b.status, b.status_copy, static_cast<size_t>(b.status_size));
    if (!b.inline_copy) Afree(b.status_copy, __FILE__, __LINE__, nullptr);
  }
}

}  // namespace

bool Aload_item(uint32_t n, OperandRecord *r) {
  *r = OperandRecord{};
  const ProgramRecord *p = Apgm;
  if (!n || !p || !Ainterp || static_cast<uint64_t>(n) * 2 + 2 > p->xseg_size) return false;
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(n);
  opPtr = saved;
  return r->address != nullptr;
}

bool Aload_special_item(SpecialItem which, OperandRecord *r) { return Aload_item(Aspecial_item(Apgm, which), r); }

uint16_t Aspecial_item(const ProgramRecord *program, SpecialItem which) {
  if (!program) return 0;
  static const size_t kAt[] = {kelmo::obj::kInfoCrtStatus, kelmo::obj::kInfoCursor,
                               kelmo::obj::kInfoEventStatus, kelmo::obj::kInfoScreenState};
  return kelmo::load_be16(program->info + kAt[which]);
}

int Aperform_nested_paragraphs(ProgramRecord *program, const uint16_t *paragraphs, const WEVENT *event,
                               int kind, int event_type) {
  ThreadRecord *t = ApCurThread;
  Kept k{};
  // The display host keeps the outer ACCEPT's field table meanwhile.
  const bool remote = *Aui_w_application_host() != 0;
  if (remote) Athinapp_save_field_info();
  // 1. The screen statement in progress steps aside.
  if (t) {
    k.screen = t->screen;
    if (t->screen.statement_mark) {
      int32_t scroll = t->screen.kept_scroll;
      w_context(CONTEXT_SET_SCROLL, t->window_context, &scroll);
      t->screen.statement_mark = 0;
    }
  }
  Aclear_conio_data();
  // 2. What the interrupted statement holds.
  k.travel_key = *Aui_w_travel_key();
  k.opB = opB;
  k.condition = Arca.condition;
  k.cond2 = cond2;
  k.testmouse = *Aui_w_testmouse();
  *Aui_w_testmouse() = nullptr;
  if (t) {
    k.resume = t->resume;
    k.resume_argument = t->resume_argument;
    k.current_control = t->screen_thread.current_control;
    // The paragraphs start without an object context of their own.
    k.object_context = t->screen_thread.object_context;
    t->screen_thread.object_context = 0;
  }
  k.program = Apgm;
  k.record = ApPTInfo;
  k.pc = APgmPC;
  k.seg = Ainterp ? Ainterp->cur_seg : 0;
  k.program_cur_cseg = Apgm ? Apgm->cur_cseg : 0;
  volatile int result = 0;
  // What the paragraphs' end marks change, for a run the program's exit
  // ends early: the PERFORM stack top, or the exit-table slot of the mark.
  unsigned char *volatile perform_top = Arca.perfTop;
  uintptr_t *volatile marked_slot = nullptr;
  volatile uintptr_t marked_before = 0;
  // While the paragraphs run, other threads may run on top of this frame.
  volatile bool held = false;
  // Whether the pass-on frame and its block of the thread's data are there.
  volatile bool pass_on = false;
  const AHandle owner = AhCurThread;
  // 3. The program switch.
  if (program && program != Apgm) {
    SyncPgm();
    k.target = FindPTInfo(program);
    if (!k.target) {
      result = 3;
      goto restore;
    }
    k.target_depth = k.target->depth;
    k.target_caller = k.target->caller_kind;
    // A program already active in this thread runs from its place in the
    // call list; another one joins the list for the run.
    if (!k.target_depth) AddToCallList(k.target);
    else if (ACGetValueBool("ECN_2230", 0) && k.target->use_set) {
      k.use_set = k.target->use_set;
      k.use_ex_set = k.target->use_ex_set;
      k.use_acpt = k.target->use_acpt;
      k.target->use_set = k.target->use_ex_set = k.target->use_acpt = nullptr;
      k.fresh = A_allocUseSet(k.target, program) != 0;
      if (!k.fresh) {
        // Without memory for fresh areas the paragraphs use the kept ones.
        Afree(k.target->use_set, __FILE__, __LINE__, nullptr);
        k.target->use_set = k.use_set;
        k.target->use_ex_set = k.use_ex_set;
        k.target->use_acpt = k.use_acpt;
      }
    }
    Apgm = program;
    Adseg0 = program->dseg[0];
    ApPTInfo = k.target;
    k.switched = true;
  }
  if (!Apgm || !ApPTInfo || !paragraphs) goto back;
  Ainterp_bind();
  // 4. The event-status item shows the event for the run.
  if (event) {
    k.status = item_of(Aspecial_item(Apgm, kSpecialEventStatus), &k.status_size);
    if (k.status && k.status_size > 0) {
      k.status_copy = k.status_size <= kEventStatusInline
                          ? k.status_inline
                          : static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(k.status_size), 0, __FILE__,
                                                                 __LINE__, "event status copy", nullptr));
      if (!k.status_copy) Amem_failure();
      memcpy(k.status_copy, k.status, static_cast<size_t>(k.status_size));
      fill_event_status(k.status, k.status_size, *event);
    } else {
      k.status = nullptr;
    }
  }
  // 5. The return address of a native program is its record's; the place
  //    its reports name comes back too (an exit jumps past the entry's own
  //    putting back).
  k.native_point = Anative_return_point;
  if (Aruns_native(Apgm->kind)) {
    k.native_record = ApPTInfo;
    k.native_pc = ApPTInfo->nativePc;
  }
  // 6. An exit of the program comes back to this mark.
  if (t && Aecn1961) {
    k.exit_mark = t->exit_mark_depth;
    t->exit_mark_depth = static_cast<int16_t>(ApPTInfo->depth & 0x7FFF);
  } else if (t && Aexit_mark_depth < (ApPTInfo->depth & 0x7FFF)) {
    k.global_mark = true;
    k.global_depth = Aexit_mark_depth;
    k.global_thread = Aexit_mark_thread;
    Aexit_mark_depth = ApPTInfo->depth & 0x7FFF;
    Aexit_mark_thread = AhCurThread;
  }
  {
    Ahold_thread_run();
    held = true;
    perform_top = Arca.perfTop;
    // Kept across the paragraphs, which can jump back to the mark.
    const int in_interpreter = Ain_interpreter;
    jmp_buf *volatile frame = Asetjmp_new(kExitMarkFrame);
    if (frame && setjmp(*frame)) {
      Ain_interpreter = in_interpreter;
      // The exit's jump took the pass-on frame above the mark with it.
      if (pass_on) ApopThreadData(nullptr, 0);
      // The paragraphs ended early through the program's exit: the end
      // mark they were to come back to goes, so that the program's own
      // run never meets it.
      if (t) t->screen_thread.nested_flags |= 0x01;
      if (marked_slot) *marked_slot = marked_before;
      if (t && t->perform_stack) {
        Arca.perfTop = perform_top;
        t->perform_top = perform_top;
      }
      result = 0;
      goto exited;
    }
    // A jump that ends the program, the run or the thread (a CHAIN, a STOP
    // RUN of a nested run unit, an event procedure's deferred exit) goes
    // to an outer frame and never comes back here: on its way through, the
    // thread's exit mark and what this run holds are put back from the
    // thread's data, so that the program that runs next does not take its
    // own EXIT PROGRAM for the end of this run.
    if (frame && t && Aecn1961) {
      PassOn block{k.exit_mark, owner, k.status, k.status_size, k.status_copy, k.status_copy == k.status_inline};
      pass_on = ApushThreadData(&block, static_cast<int>(sizeof block)) != 0;
      jmp_buf *pass = pass_on ? Asetjmp_new(kEventExitFrame) : nullptr;
      if (pass_on && !pass) {
        ApopThreadData(nullptr, 0);
        pass_on = false;
      }
      if (pass_on) {
        if (const int code = setjmp(*pass)) {
          Ain_interpreter = in_interpreter;
          // Another thread may be the one whose jump this is: the block
          // lies on the data stack of the thread that pushed it.
          PassOn kept{};
          ThreadRecord *const current = ApCurThread;
          if (ThreadRecord *mine = Athread_of(owner)) ApCurThread = mine;
          const bool popped = ApopThreadData(&kept, static_cast<int>(sizeof kept)) != 0;
          ApCurThread = current;
          if (popped) pass_on_restore(kept);
          Alongjmp(kEventExitFrame, code);
          // No outer frame takes it: the jump emptied the frame stack, and
          // this run ends as an exit would end it.
          // The item and the hold are back already.
          pass_on = false;
          k.status = nullptr;
          held = false;
          result = 0;
          goto exited;
        }
      }
    }
    // 7. Each paragraph in turn, until its end returns.
    for (const uint16_t *w = paragraphs; *w; ++w) {
      uintptr_t *slot = nullptr;
      uintptr_t before = 0;
      if (!start_paragraph(Apgm, *w, kind, event_type, &slot, &before)) {
        run_abort("Paragraph entry %u of %s does not exist\n", *w, Apgm->name);
        os_stop(255);
      }
      marked_slot = slot;
      marked_before = before;
      run_pgm(0);
      marked_slot = nullptr;
    }
    // 8. The pass-on frame and its data go before the mark below them.
    if (pass_on) {
      Asetjmp_remove(kEventExitFrame);
      ApopThreadData(nullptr, 0);
      pass_on = false;
    }
    if (frame) Asetjmp_remove(kExitMarkFrame);
  }
exited:
  if (t && Aecn1961) t->exit_mark_depth = k.exit_mark;
  if (k.global_mark) {
    Aexit_mark_depth = k.global_depth;
    Aexit_mark_thread = k.global_thread;
  }
  // 9. The action byte, and the item's own contents back.
  if (k.status) {
    const unsigned char last = k.status[k.status_size - 1];
    if ((k.status_size == 21 || k.status_size == 25) && last <= 7) result = last;
    memcpy(k.status, k.status_copy, static_cast<size_t>(k.status_size));
    if (k.status_copy != k.status_inline) Afree(k.status_copy, __FILE__, __LINE__, nullptr);
  }
  if (k.native_record) {
    k.native_record->nativePc = k.native_pc;
    Anative_return_point = k.native_point;
  }
back:
  // 10. The program switch undone.
  if (k.switched) {
    if (!k.target_depth && Acall_list() == k.target) RemovePgmFromCallList();
    if (k.fresh) {
      Afree(k.target->use_set, __FILE__, __LINE__, nullptr);
      Afree(k.target->use_ex_set, __FILE__, __LINE__, nullptr);
      k.target->use_set = k.use_set;
      k.target->use_ex_set = k.use_ex_set;
      k.target->use_acpt = k.use_acpt;
    }
    k.target->caller_kind = k.target_caller;
  }
restore:
  // 11. The interrupted statement resumes where it was.
  Apgm = k.program;
  Adseg0 = k.program ? k.program->dseg[0] : nullptr;
  ApPTInfo = k.record;
  if (k.program) k.program->cur_cseg = k.program_cur_cseg;
  Ainterp_bind();
  if (Ainterp) Ainterp->cur_seg = k.seg;
  // (Native code's helpers take their operands from the base the binding
  // set: a translated program's operand stream.)
  if (!(k.program && Aruns_native(k.program->kind)))
    Acseg_base = k.program && k.program_cur_cseg < kCodeSlots ? k.program->cseg[k.program_cur_cseg] : Acseg_base;
  APgmPC = k.pc;
  if (t) {
    t->screen = k.screen;
    t->resume = k.resume;
    t->resume_argument = k.resume_argument;
    if (ACGetValueBool("ECN_2186", 0)) t->screen_thread.current_control = k.current_control;
    t->screen_thread.object_context = k.object_context;
    if (t->screen.statement_mark) {
      int32_t off = 0;
      w_context(CONTEXT_SET_SCROLL, t->window_context, &off);
    }
  }
  opB = k.opB;
  Arca.condition = k.condition;
  cond2 = k.cond2;
  *Aui_w_travel_key() = k.travel_key;
  *Aui_w_testmouse() = k.testmouse;
  // A STOP THREAD that came while the thread was inside ends it here.
  if (held) Arelease_thread_run(owner);
  if (remote) Athinapp_restore_field_info();
  return result;
}

extern "C" void strace_indent(void) {
  const ThreadRecord *t = ApCurThread;
  if (t && t->screen_thread.trace_indent) eprintf("%*c", static_cast<int>(t->screen_thread.trace_indent), ' ');
}
