// PERFORM and paragraph flow: the per-thread PERFORM stack of recursive
// programs, the return-address slots of the others, ALTER, PERFORM ...
// TIMES counters and GO TO DEPENDING.
//
// Nothing here holds an object with a destructor: the reports may leave
// through the stop jumps.
#include "runtime/internal/perform.h"

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/startup.h"
#include "cobexec/runtime.h"

namespace cobexec::interp {

namespace {

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint16_t desc_word(uint32_t w) { return be16(Ainterp->desc + 2 * static_cast<size_t>(w)); }

const char *const kOverflow = "PERFORM stack overflow\n";

[[noreturn]] void overflow() {
  run_abort("%s", message_get(833, 0, kOverflow));
  // run_abort returns only while a stop is already under way; nothing may
  // run on into a push without room.
  os_stop(255);
}

// The slot table entry k of the running program-thread; a slot the program
// does not have means damaged code, never a write beyond the table.
uintptr_t *slot(uint32_t k) {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->program || !r->stack || k >= r->program->stack_word) {
    run_abort("Slot %u of %s does not exist\n", k,
              Ainterp && Ainterp->filename ? Ainterp->filename : "the program");
    os_stop(255);
  }
  return &r->stack[k];
}

// The return address: the position behind the PERFORM instruction.
uint64_t return_address() {
  return static_cast<uint64_t>(Ainterp->cur_seg) * 65536u +
         static_cast<uint64_t>(APgmPC - Acseg_base);
}

// Transfer to paragraph entry p: the low byte of its first word (debug:
// the whole word) is the segment or the offset's high bits.
void to_paragraph(uint16_t p, bool overlay) {
  const uint32_t high = overlay ? desc_word(p) : (desc_word(p) & 0xFFu);
  transfer(high << 16 | desc_word(p + 1u), overlay);
}

long depth(const ThreadRecord *t) {
  return (Arca.perfTop - static_cast<unsigned char *>(t->perform_stack)) /
         static_cast<long>(kPerformEntrySize);
}

// Pops the top entry when its tag is e; the entry (still readable) or null.
unsigned char *pop_if(uint16_t e) {
  const ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack || depth(t) < 1) return nullptr;
  unsigned char *top = Arca.perfTop - kPerformEntrySize;
  if (Aperform_entry_end(top) != e) return nullptr;
  Arca.perfTop = top;
  return top;
}

}  // namespace

void perform_push(uint16_t p, bool debug, const char *trace_name) {
  const ThreadRecord *t = ApCurThread;
  const long capacity = Aperform_capacity(t);
  if (capacity == 0) overflow();
  const long d = depth(t);
  if (debug && d >= t->perform_limit) {
    if (!Adebugger_takes_messages()) overflow();
    Adebugger_report(833, kOverflow, 1, 'e', 4);
  }
  // Beyond the spare entries there is no room at all, debugger or not.
  if (d >= capacity) overflow();
  const uint64_t statement = debug && A_debug ? AdbgStatementAddr() : 0;
  Aperform_entry_write(Arca.perfTop, return_address(), desc_word(p + 2u),
                       debug && A_debug ? 1 : 0, statement);
  Arca.perfTop += kPerformEntrySize;
  if (Atrace_level > 2)
    eprintf("%s setting perf_top to %d\n", trace_name ? trace_name : debug ? "OpPerformDbgR" : "OpPerformR",
            static_cast<int>(d + 1));
  to_paragraph(p, debug);
}

void perform_slot(uint16_t p, bool debug) {
  *slot(desc_word(p + 2u)) = return_address();
  to_paragraph(p, debug);
}

int para_end_stack(uint16_t e, bool recursive) {
  const unsigned char *entry = pop_if(e);
  int result = 0;
  if (entry) {
    if (Atrace_level > 2)
      eprintf(recursive ? "OpParaEndRecur setting perf_top to %d\n"
                        : "OpParaEndR setting perf_top to %d\n",
              static_cast<int>(depth(ApCurThread)));
    const uint64_t to = Aperform_entry_return(entry);
    if (to == kPerformEndMarker) {
      result = 3;
    } else {
      transfer(static_cast<uint32_t>(to), recursive);
      Arca.condition = -1;
    }
  }
  if (recursive && e == kPerformNoEnd) {
    // The end of a method: its program's entry mark goes too.
    const ThreadRecord *t = ApCurThread;
    if (t && t->perform_stack && depth(t) > 1) Arca.perfTop -= kPerformEntrySize;
  }
  return result;
}

int para_end_slot(uint16_t k, bool debug) {
  uintptr_t *s = slot(k);
  const uint64_t to = *s;
  if (to == 0) return 0;
  *s = 0;
  if (to == kPerformEndMarker) return 3;
  transfer(static_cast<uint32_t>(to), debug);
  Arca.condition = -1;
  return 0;
}

int para_end_recur_old(uint16_t e) {
  const unsigned char *entry = pop_if(e);
  if (entry) {
    if (Atrace_level > 2)
      eprintf("OpParaEndRecur setting perf_top to %d\n", static_cast<int>(depth(ApCurThread)));
    const uint64_t to = Aperform_entry_return(entry);
    if (to == kPerformEndMarker) return 3;
    transfer(static_cast<uint32_t>(to), true);
  }
  Arca.condition = -1;
  return 0;
}

uintptr_t *slot_word(uint32_t k) { return slot(k); }

int16_t tst_dec_stack(uint16_t k) {
  uintptr_t *s = slot(k);
  const int64_t counter = static_cast<int64_t>(*s);
  *s = static_cast<uint64_t>(counter - 1);
  return counter <= 0 ? 1 : 0;
}

void alter_slot(uint16_t k, uint16_t w1) {
  *slot(desc_word(k)) = static_cast<uint64_t>(desc_word(w1)) * 65536u + desc_word(w1 + 1u);
}

void jmp_alter(uint16_t k) {
  const uint64_t to = *slot(k);
  if (to) transfer(static_cast<uint32_t>(to), true);
}

}  // namespace cobexec::interp

using namespace cobexec::interp;

extern "C" {

void alter(int slot_number, int paragraph) {
  InterpProgram *pg = Ainterp;
  const unsigned char *w = pg->desc + 2 * static_cast<size_t>(paragraph);
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->program || !r->stack || slot_number < 0 ||
      static_cast<uint32_t>(slot_number) >= r->program->stack_word)
    return;
  r->stack[slot_number] = static_cast<uint64_t>(w[0] << 8 | w[1]) * 65536u + (w[2] << 8 | w[3]);
}

unsigned char *getAlterAddr(int slot_number) {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->program || !r->stack || slot_number < 0 ||
      static_cast<uint32_t>(slot_number) >= r->program->stack_word)
    return nullptr;
  const uint64_t v = r->stack[slot_number];
  return v ? Ainterp->cseg[0] + v : nullptr;
}

void extStAStack(int operand, int slot_number) {
  ProgramThreadInfo *r = ApPTInfo;
  const int64_t value = operand_integer(static_cast<uint32_t>(operand));
  if (!r || !r->program || !r->stack || slot_number < 0 ||
      static_cast<uint32_t>(slot_number) >= r->program->stack_word)
    return;
  r->stack[slot_number] = static_cast<uint64_t>(value);
}

namespace {
// The entry of GO TO DEPENDING for k, 0 out of range.
uint32_t depending_entry(int64_t k, int count, int table) {
  if (k < 1 || k > count) return 0;
  const unsigned char *p =
      Ainterp->desc + static_cast<size_t>(table) * 2 + static_cast<size_t>(k - 1) * 4;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

unsigned char *nativeGotoDepend(int operand, int count, int table) {
  const int64_t k = static_cast<int16_t>(operand_integer(static_cast<uint32_t>(operand)));
  const uint32_t entry = depending_entry(k, count, table);
  return entry ? Ainterp->cseg[0] + entry : nullptr;
}

}  // extern "C"

void Ajmp_depending(int64_t k, int count, int table) {
  const uint32_t entry = depending_entry(k, count, table);
  if (entry) transfer(entry, true);
}
