// Ext sub-operations of the interpreter's own state: counters kept in the
// data, the condition byte of the per-thread data, the date and time
// registers of ACCEPT FROM, the program switches, the PERFORM ... TIMES
// counters, the B save stack, addresses and sizes of items.
#include <string.h>

#include "cobexec/runtime.h"
#include "cobexec/xconfig.h"
#include "kelmo/clock.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"

namespace cobexec::extops {

namespace {

// opB := n in the decimal work form, with digits as its digit count.
void set_opB(int64_t n, int digits) {
  opB = OperandRecord{};
  opB.value64 = n;
  A_cvt_dec(&opB, n, 1, program_cvt());
  opB.digits = static_cast<int16_t>(digits);
}

// The byte at offset v of the running program-thread's data; null when the
// program has none there.
unsigned char *thread_byte(uint32_t v) {
  const ProgramRecord *p = Apgm;
  unsigned char *data = Ainterp ? Ainterp->thread_data : nullptr;
  if (!data || (p && v >= p->thread_data_size)) return nullptr;
  return data + v;
}

// The B save stack: copies of opB, top -1 when empty.
OperandRecord g_b_stack[kBSaveSlots];
int g_b_top = -1;

}  // namespace

void IncBinDirect(int delta) {
  unsigned char *p = Adseg0 + next_word();
  kelmo::store_be16(p, static_cast<uint16_t>(kelmo::load_be16(p) + delta));
}

void StCTmp(int s) {
  if (unsigned char *b = thread_byte(operand(s))) *b = static_cast<unsigned char>(Arca.condition);
}
void LdCTmp(int s) {
  const unsigned char *b = thread_byte(operand(s));
  Arca.condition = b ? *b : 0;
}
void TstCTmp(int s) {
  const unsigned char *b = thread_byte(operand(s));
  Arca.condition = b && Arca.condition == *b ? 1 : 0;
}

// The century of YYYYMMDD and YYYYDDD is cleared: the value modulo 10^6
// and 10^5 leaves the same digits as clearing the two work positions.
void LdBDate6() { set_opB(os_date() % 1000000, 6); }
void LdBDay5() { set_opB(os_day() % 100000, 5); }
void LdBTime() { set_opB(os_time(), 8); }
void LdBWeekday() { set_opB(os_weekday(), 1); }
void LdBDate62() { set_opB(os_date(), 8); }
void LdBDay52() { set_opB(os_day(), 7); }

void SetNC2() { cond2 = 0; }
void LdCC2() { Arca.condition = cond2; }

// A switch number beyond the table names no switch: it is never set and
// tests as off.
void SetSwitch(int value) {
  const uint8_t b = next_byte();
  if (b < XCONFIG_SWITCHES) Xconfig.switches[b] = static_cast<unsigned char>(value);
}
void TstSwitch() {
  const uint8_t b = next_byte();
  Arca.condition = b < XCONFIG_SWITCHES ? Xconfig.switches[b] : 0;
}

void StAStack(int s) {
  const uint32_t d = operand(s);
  extStAStack(static_cast<int>(d), next_word());
}

void PushStack(int s) {
  const uint32_t v = operand(s);
  const uint16_t w = next_word();
  const uint16_t k = kelmo::load_be16(Ainterp->desc + 2 * static_cast<size_t>(w));
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->program || !r->stack || k >= r->program->stack_word) {
    run_abort("Slot %u of %s does not exist\n", k,
              Ainterp->filename ? Ainterp->filename : "the program");
    return;
  }
  r->stack[k] = v;
}

void PushB() {
  if (g_b_top + 1 >= kBSaveSlots) {
    failure(389);
    return;
  }
  g_b_stack[++g_b_top] = opB;
}
// The compiler pairs PopB and RestoreB with a PushB; without one there is
// no saved operand to take, which is damaged code.
void PopB(bool keep) {
  if (g_b_top < 0) {
    failure(389);
    return;
  }
  opB = g_b_stack[g_b_top];
  if (!keep) --g_b_top;
}
void reset_b_stack() { g_b_top = -1; }

void AddBinDirect(int s) {
  load_into(&opA, operand(s));
  add_binary_direct();
}

namespace {
// The operand into opB without the LINKAGE check: an unbound item gives
// address 0, not an error.
void load_unchecked(int s) {
  const uint32_t d = operand(s);
  const unsigned char saved = Ano_linkage_check;
  Ano_linkage_check = 1;
  load_into(&opB, d);
  Ano_linkage_check = saved;
}
}  // namespace

void LdBAddr(int s) {
  load_unchecked(s);
  unsigned char *address = opB.address;
  const int64_t size = opB.size;
  AMapMemorySize(address, static_cast<long>(size));
  mk_long(&opB, static_cast<long long>(reinterpret_cast<uintptr_t>(address)));
}
void LdBSize(int s) {
  load_unchecked(s);
  mk_long(&opB, static_cast<long long>(opB.size));
}

void ClrRefMod() { Arca.refmod = 0; }
void SetElemSize(int s) { Arca.elemsize = static_cast<uint16_t>(operand(s)); }

void LdBaHndlCntxt() {
  const ThreadRecord *t = ApCurThread;
  mk_long(&opB, t ? static_cast<long long>(t->handle_context) : 0);
}

}  // namespace cobexec::extops

// No display host is ever attached in this build, so no block is kept.
uint32_t Amemory_size = 0;
