// The interpreter's registers that the loader, program entry and the address
// routines fill or read: the operand records opA and opB, the call area and
// the running program's addresses (the records themselves are defined with
// the numeric conversion).
// The interpreter core defines them (internal/interp.h); the float
// conversion of the loader lives in interpregs.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/internal/cvtinfo.h"
// The registers, the operand records and operand decoding.
#include "runtime/internal/interp.h"

// Machine word sizes indexed by size code - 1 (codes 1 to 4).
extern const int Aword_sizes[4];
constexpr int kWordSizeCodes = 4;

// Converts the floating-point value record at record (available bytes from
// there to the end of its block) into the item it names; returns the bytes
// the record occupies, 0 for a bad record. address and length report the
// item. segments/segment_count are the data segments (first the long data
// segment's base and size).
struct FloatTarget {
  unsigned char *const *segments;
  const uint32_t *segment_sizes;
  int segment_count;
  unsigned char *long_data;
  uint64_t long_size;
  int version;
};
int float_convert(const unsigned char *record, size_t available, unsigned char **address,
                  long *length, const FloatTarget *target);
