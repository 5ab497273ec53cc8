// Helpers that the loader's files share: the record being loaded, reading
// the open object file, allocation for a record, and the areas that value
// records and tables address.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/internal/program.h"

namespace cobexec::loader {

enum LoadError : short {
  kErrMissing = 1,
  kErrMagic = 2,
  kErrCorrupt = 3,
  kErrMemory = 4,
  kErrVersion = 5,
  kErrProcessor = 27,
};

// The record being loaded (null between loads).
extern ProgramRecord *g_loading;
// The record being loaded, else the running one.
ProgramRecord *current();
void set_error(short code);
// A block of the programs' memory class counted in rec's mem_used (rec may
// be null); null when size is beyond what one allocation may take.
void *alloc(ProgramRecord *rec, uint64_t size, const char *what, bool clear = true);
// Fills n bytes with c in pieces of at most 32 KiB.
void fill(unsigned char *p, uint64_t n, unsigned char c);
// Reads exactly size bytes at the object file's position.
bool read_exact(void *buffer, uint64_t size);
// Seeks to block b of the current record's program.
bool seek_block(uint32_t block);

// An area that a value record or a table entry addresses.
struct Area {
  unsigned char *base = nullptr;
  uint64_t size = 0;
};
// The area that segment number seg names, with the offset inside it; false
// when the number names no segment.
bool value_area(ProgramRecord *rec, uint32_t seg, uint32_t offset, Area *area, uint64_t *at);

struct Dim {
  uint32_t count;
  uint32_t stride;
};
constexpr int kMaxDims = 64;
// Stores len bytes (from src, or national spaces when src is null) at
// offset at of area, repeated over the table the dimensions make, after
// checking the whole table against the area.
bool apply_value(const Area &area, uint64_t at, const unsigned char *src, uint32_t len, bool reverse,
                 const Dim *dims, int ndims);

// The interpreter's float conversion, as a length callback of the value
// decoder: it reports the item it wrote.
struct FloatContext {
  ProgramRecord *rec;
  unsigned char *address;
  long length;
};
int float_length(const uint8_t *record, size_t available, void *context);
// Whether [p, p + n) lies inside the record's data or long data.
bool inside_data(const ProgramRecord *rec, const unsigned char *p, uint64_t n);

}  // namespace cobexec::loader
