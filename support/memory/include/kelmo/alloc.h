/* Tagged allocator: every block names its caller's source file and line, a
 * description and a memory class; optional debug heap with traces, dumps and
 * guard bytes. */
#ifndef KELMO_ALLOC_H
#define KELMO_ALLOC_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Kind word of Amalloc: bits 0-3 the memory class (6-15 count as 5); bit 15
 * set leaves the block uncleared. */
#define A_MEM_CLASS_OVERHEAD 0
#define A_MEM_CLASS_PROGRAMS 1
#define A_MEM_CLASS_FILES    2
#define A_MEM_CLASS_WINDOWS  3
#define A_MEM_CLASS_DYNAMIC  4
#define A_MEM_CLASS_OTHER    5
#define A_MEM_NOCLEAR        0x8000

/* Called once per failed request with the size asked for. */
typedef void (*AMemFailHandler)(unsigned int size);

/* A new block of size user bytes; null when memory is exhausted. The trace
 * format (null for none) and its arguments describe the call in traces and
 * guard reports. The caller frees the block with Afree. */
KELMO_API void *Amalloc(unsigned int size, unsigned short kind, const char *file, int line,
                        const char *description, const char *fmt, ...);
/* Resizes a live block; returns the new address, or null with the old block
 * still allocated. */
KELMO_API void *Arealloc(void *block, unsigned int size, const char *file, int line,
                         const char *fmt, ...);
/* Releases a block; null is ignored. */
KELMO_API void Afree(void *block, const char *file, int line, const char *fmt, ...);
/* A copy of text in a new class-0 block (free with Afree); null for null. */
KELMO_API char *ASTRDUP(const char *text, const char *file, int line);

/* User bytes of class 0-5 now allocated while class counting was on; 0 for
 * other classes. */
KELMO_API unsigned int Aget_mem_used(int mem_class);
/* Sum of classes 0 to 4. */
KELMO_API unsigned int Aget_static_used(void);
/* Description level (0-63; 127 before the settings are read), +64 class
 * counting, +128 guard checking, +256 level-2 guard flag. */
KELMO_API int Aget_memory_debug_flag(void);
/* Sets all four from the same bits; turning a level with bit 1 off writes
 * the final dump first. */
KELMO_API void Aset_memory_debug_flag(int flags);
/* Opens name (truncating) as the dump stream in place of the current one. */
KELMO_API void Aset_mem_file_name(const char *name);
/* Writes the dump of described blocks; final also closes the stream and
 * turns descriptions off. */
KELMO_API void Amem_dump(int final);
/* Number of damaged guards (0 when guard checking is off), each logged in
 * "dbgmalloc.log" with the formatted text. */
KELMO_API int dbg_test(const char *fmt, ...) KELMO_PRINTF(1, 2);
/* Installs the out-of-memory handler; returns the previous one. */
KELMO_API AMemFailHandler Aset_mem_fail_handler(AMemFailHandler handler);

KELMO_END_DECLS

#endif
