// SEARCH ALL: the binary search over a table's index, kept in the current
// thread's record: the bounds, and the key comparison that decides the next
// step (the first unequal key in key order).
#include <string.h>

#include "runtime/convert/arith.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

namespace cobexec::extops {

namespace {

// No key compared yet: any unequal key's order is below it.
constexpr int16_t kNoOrder = 127;

ThreadRecord *thread() {
  // Before the threads exist (tests of the loop alone) one record serves.
  static ThreadRecord alone{};
  return ApCurThread ? ApCurThread : &alone;
}

void start(int32_t high) {
  ThreadRecord *t = thread();
  t->search_low = 1;
  t->search_high = high;
  t->search_result = 0;
  t->search_order = kNoOrder;
}

// One step from the index m now held: the half the last comparison points
// at; the new midpoint, or none (condition 1: no element matches).
bool step(int64_t m, int64_t *next) {
  ThreadRecord *t = thread();
  if (t->search_result < 0) t->search_high = static_cast<int32_t>(m - 1);
  else if (t->search_result > 0) t->search_low = static_cast<int32_t>(m + 1);
  t->search_result = 0;
  t->search_order = kNoOrder;
  if (t->search_high < t->search_low) {
    Arca.condition = 1;
    return false;
  }
  Arca.condition = 0;
  *next = (static_cast<int64_t>(t->search_low) + t->search_high) / 2;
  return true;
}

void step16(unsigned char *p) {
  int64_t next;
  if (p && step(kelmo::load_be16(p), &next)) kelmo::store_be16(p, static_cast<uint16_t>(next));
  else if (!p) Arca.condition = 1;
}

}  // namespace

void SetSrch1() { start(Arca.regA); }

void SetSrchCmp() { step16(Adseg0 + next_word()); }

void SrchKeyCmp() {
  const uint8_t order = next_byte(), descending = next_byte();
  // A descending key turns the comparison round for every later reader.
  if (descending) comp_result = static_cast<int16_t>(-comp_result);
  ThreadRecord *t = thread();
  if (comp_result != 0 && order < t->search_order) {
    t->search_result = comp_result;
    t->search_order = order;
  }
}

void SetCndSrchCmp() { Arca.condition = thread()->search_result == 0 ? 1 : 0; }

void SetSrchCmp2() {
  const uint8_t segment = next_byte();
  const uint16_t offset = next_word();
  step16(segment_address(segment, offset));
}

void SetSrchCmp3() {
  load_into(&opA, next_word());
  step16(opA.address);
}

void InitSearch32(uint32_t n) { start(static_cast<int32_t>(interp::std_integer(n))); }

void SearchAll32(uint32_t n) {
  OperandRecord r;
  interp::load_std(&r, n, false);
  if (!r.address) {
    Arca.condition = 1;
    return;
  }
  int32_t m;
  memcpy(&m, r.address, 4);
  int64_t next;
  if (step(m, &next)) {
    const int32_t v = static_cast<int32_t>(next);
    memcpy(r.address, &v, 4);
  }
}

}  // namespace cobexec::extops
