// Allocator entry points with an already collected argument list, for the
// containers that forward their caller's trace format to the allocator.
#pragma once

#include <cstdarg>

#include "kelmo/alloc.h"

namespace kelmo {

void *vmalloc(unsigned int size, unsigned short kind, const char *file, int line,
              const char *description, const char *fmt, va_list args);
void *vrealloc(void *block, unsigned int size, const char *file, int line, const char *fmt,
               va_list args);
void vfree(void *block, const char *file, int line, const char *fmt, va_list args);

// Reads the allocator's settings from the environment unless already read.
void read_memory_settings();

}  // namespace kelmo
