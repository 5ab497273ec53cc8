// The interpreter's registers as a test's run starts on them. Tests only.
#pragma once

#include "runtime/internal/interp.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/thread.h"

// Indexes, reference modification and condition cleared; the PERFORM stack
// top kept when it lies in the running thread's stack, else set at its base,
// where a run starts (tests run before may leave it elsewhere).
inline void fresh_registers() {
  unsigned char *top = Arca.perfTop;
  Arca = RegisterArea{};
  const ThreadRecord *t = ApCurThread;
  unsigned char *base = t ? static_cast<unsigned char *>(t->perform_stack) : nullptr;
  const long capacity = Aperform_capacity(t);
  if (base && (top < base + kPerformEntrySize || top > base + capacity * kPerformEntrySize))
    top = base + kPerformEntrySize;
  Arca.perfTop = top;
}
