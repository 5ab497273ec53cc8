// Allocator entry points with an already collected argument list, for the
// containers that forward their caller's trace format, and the allocator's
// internal hooks (settings start-up, system allocator for fault injection).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "kelmo/alloc.h"

namespace kelmo {

void *vmalloc(unsigned int size, unsigned short kind, const char *file, int line,
              const char *description, const char *fmt, va_list args);
void *vrealloc(void *block, unsigned int size, const char *file, int line, const char *fmt,
               va_list args);
void vfree(void *block, const char *file, int line, const char *fmt, va_list args);

// Reads the allocator's settings (A_MEM_DESC, A_MEM_DESC_FILE, TRACE, A_DEBUG,
// TEST_ALLOCATED_MEMORY_BOUNDS) unless the library's started flag is already
// set, and sets it. Idempotent and cheap: H_declare, ASTRINGNew and IntKey_NEW
// simply call it before their work. Amalloc reads the settings on its own while
// the description level is still unread (127); that read sets the same flag.
void read_memory_settings();

// Bytes of one description record; the dump's "memory description overhead"
// is the number of described blocks times this: the record's five members
// rounded up to the 16-byte alignment of every piece (48 with 64-bit
// pointers, 32 with 32-bit ones).
inline constexpr long kDescriptionRecordBytes = sizeof(void *) == 8 ? 48 : 32;

// The system allocator beneath the tagged allocator: the blocks and the guard
// table come from it. Only tests replace it (to inject failures or watch the
// raw blocks); every slot must be set, and the replacement must free what the
// C library allocated and vice versa, since blocks outlive a swap.
struct SystemAllocator {
  void *(*allocate)(std::size_t size);                         // like malloc
  void *(*allocate_zeroed)(std::size_t count, std::size_t size);  // like calloc
  void *(*reallocate)(void *block, std::size_t size);          // like realloc
  void (*release)(void *block);                                // like free
};

// Installs allocator (null: back to the C library) and returns the one that
// was in use.
SystemAllocator set_system_allocator(const SystemAllocator *allocator);

}  // namespace kelmo
