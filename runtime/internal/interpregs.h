// The interpreter's records and registers that the loader, program entry
// and the address routines fill or read: operand records, the numeric
// conversion settings, the call area and the running program's addresses.
// The registers and operand records are the interpreter core's
// (internal/interp.h); the numeric settings and services stay in
// interpregs.cpp until the numeric conversions replace them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The registers, the operand records and operand decoding.
#include "runtime/internal/interp.h"

// Numeric conversion settings of one program.
#include "runtime/internal/cvtinfo.h"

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
