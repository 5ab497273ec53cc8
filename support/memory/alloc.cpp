// Tagged allocator. This first form keeps only the header in front of each
// block; the debug heap (descriptions, traces, dumps, guards) builds on it.
#include "support/memory/internal/alloc.h"

#include <cstdlib>
#include <cstring>

namespace kelmo {
namespace {

struct alignas(16) BlockHeader {
  unsigned int size;
  unsigned short options;
};

}  // namespace

void read_memory_settings() {}

void *vmalloc(unsigned int size, unsigned short kind, const char *, int, const char *,
              const char *, va_list) {
  void *raw = (kind & A_MEM_NOCLEAR) ? std::malloc(sizeof(BlockHeader) + size)
                                     : std::calloc(1, sizeof(BlockHeader) + size);
  if (!raw) return nullptr;
  auto *h = static_cast<BlockHeader *>(raw);
  h->size = size;
  h->options = 0;
  return h + 1;
}

void *vrealloc(void *block, unsigned int size, const char *, int, const char *, va_list) {
  auto *h = static_cast<BlockHeader *>(block) - 1;
  unsigned int old = h->size;
  auto *n = static_cast<BlockHeader *>(std::realloc(h, sizeof(BlockHeader) + size));
  if (!n) return nullptr;
  if (size > old) std::memset(reinterpret_cast<char *>(n + 1) + old, 0, size - old);
  n->size = size;
  return n + 1;
}

void vfree(void *block, const char *, int, const char *, va_list) {
  if (!block) return;
  std::free(static_cast<BlockHeader *>(block) - 1);
}

}  // namespace kelmo

extern "C" {

KELMO_API void *Amalloc(unsigned int size, unsigned short kind, const char *file, int line,
                        const char *description, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  void *p = kelmo::vmalloc(size, kind, file, line, description, fmt, ap);
  va_end(ap);
  return p;
}

KELMO_API void *Arealloc(void *block, unsigned int size, const char *file, int line,
                         const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  void *p = kelmo::vrealloc(block, size, file, line, fmt, ap);
  va_end(ap);
  return p;
}

KELMO_API void Afree(void *block, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kelmo::vfree(block, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API char *ASTRDUP(const char *text, const char *file, int line) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto *p = static_cast<char *>(Amalloc(static_cast<unsigned int>(n), A_MEM_NOCLEAR, file, line,
                                        "duplicate string", "Astrdup(string)"));
  if (p) std::memcpy(p, text, n);
  return p;
}

KELMO_API unsigned int Aget_mem_used(int) { return 0; }
KELMO_API unsigned int Aget_static_used(void) { return 0; }
KELMO_API int Aget_memory_debug_flag(void) { return 0; }
KELMO_API void Aset_memory_debug_flag(int) {}
KELMO_API void Aset_mem_file_name(const char *) {}
KELMO_API void Amem_dump(int) {}
KELMO_API int dbg_test(const char *, ...) { return 0; }
KELMO_API AMemFailHandler Aset_mem_fail_handler(AMemFailHandler) { return nullptr; }

}  // extern "C"
