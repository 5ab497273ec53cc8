// Program areas in mappings of their own: inaccessible pages around each
// area, the area's end against the upper ones, so that a computed address
// that leaves a program's data, descriptor area or long data ends in the
// memory-fault report instead of writing into the runtime's own structures.
#pragma once

#include <cstdint>

// A zero-filled area of size bytes (0 counts as 1); null when no mapping
// could be made. The caller owns it and frees it with Aguarded_free.
unsigned char *Aguarded_alloc(uint64_t size);
// Frees an area of Aguarded_alloc; null does nothing.
void Aguarded_free(unsigned char *area);
