// The library's allocation operators: zero-filled memory from the C
// allocator, null on failure instead of an exception (the library is built
// with -fcheck-new so that the compiler keeps every caller's null test).
// The shared library keeps these names local, so a program that loads it
// keeps its own operators (a test program that links the static copy under
// the sanitizers keeps theirs too: the tests reach lib_alloc directly).
#include <stdlib.h>

#include <new>

#include "sqlclient/internal/os_layer.h"

namespace vxsql {
void *lib_alloc(std::size_t size) noexcept { return calloc(1, size ? size : 1); }
void lib_free(void *p) noexcept { free(p); }
}  // namespace vxsql

using vxsql::lib_alloc;
using vxsql::lib_free;

void *operator new(std::size_t size) { return lib_alloc(size); }
void *operator new[](std::size_t size) { return lib_alloc(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return lib_alloc(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return lib_alloc(size); }
void operator delete(void *p) noexcept { lib_free(p); }
void operator delete[](void *p) noexcept { lib_free(p); }
void operator delete(void *p, std::size_t) noexcept { lib_free(p); }
void operator delete[](void *p, std::size_t) noexcept { lib_free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { lib_free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { lib_free(p); }
