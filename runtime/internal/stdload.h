// The std-descriptor load of AloadAStd and AloadBStd in line, for the
// numeric instructions that make it on every execution (runtime/progmgmt/loader/ldstd.cpp
// defines the out-of-line loaders with it).
#pragma once

#include <stdint.h>

#include "runtime/internal/program.h"

namespace cobexec {

// Std entry index of the running program into op at its address plus the
// pending subscript, which is used up; an index outside the table gives an
// empty record.
inline void load_std_indexed(OperandRecord *op, int index) {
  const int64_t offset = Arca.index;
  Arca.index = 0;
  ProgramRecord *rec = Apgm;
  if (!rec || !rec->std || index < 1 || index > rec->std_count) {
    *op = OperandRecord{};
    return;
  }
  const StdDescriptor &d = rec->std[index];
  unsigned char *base = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  if (d.flags & kStdThreadRelative)
    base = (ApPTInfo && ApPTInfo->temp_data ? ApPTInfo->temp_data : rec->thread_data) + d.address;
  op->address = base + offset;
  op->size = d.size;
  op->type = d.type;
  op->digits = d.digits;
  op->scale = d.scale;
  op->state = 0;        // the flag byte the operand loaders clear
  op->valueInside = 0;  // the value is the item's, read again by A_op_to_num
}

}  // namespace cobexec
