// The state record inside the library: direct access and the allocation
// seam that the tests use to make the first allocation fail.
#pragma once

#include "zakterm/uivars.h"

// The record, created on first use (never null).
UI_THREAD_DATA *Aui_record(void);

// Every block of the screen manager is allocated through this routine, so
// that a test can make allocations fail.
using AuiAllocator = void *(*)(unsigned int size, const char *file, int line,
                               const char *description);
void *Aui_allocate(unsigned int size, const char *file, int line, const char *description);
// Installs an allocator (null: the support library's); returns the previous.
AuiAllocator Aui_set_allocator(AuiAllocator allocator);
