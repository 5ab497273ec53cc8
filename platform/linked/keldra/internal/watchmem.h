// The lone opener's watcher thread may not use the support library's
// allocator (it belongs to the program's thread and takes no lock), yet a
// hand-over places a held-back batch, which grows cache pages, leaf buffers
// and the journal. What the library's containers ask for on the watcher
// comes from an arena of its own instead (a reserved range, size classes
// under one mutex); blocks of the support allocator that the watcher lets
// go wait in a list until the program's thread frees them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace keldra {

// Above 0 while the watcher hands a file over (it alone changes it, under
// its mutex): only then can an allocation be the watcher's.
extern std::atomic<int> g_watch_busy;
// The arena's range; null until the first watcher starts.
extern std::atomic<uintptr_t> g_watch_base;
constexpr size_t kWatchArena = size_t{1} << 30;
// Whether any block of the support allocator waits to be freed.
extern std::atomic<bool> g_watch_deferred;

// Reserves the arena's addresses (program thread, before the watcher's
// first start). False: none could be reserved.
bool watch_mem_reserve();
// A block of the arena, null when it is spent.
void *watch_alloc(size_t n);
inline bool watch_owns(const void *p) {
  const uintptr_t b = g_watch_base.load(std::memory_order_relaxed), a = reinterpret_cast<uintptr_t>(p);
  return b != 0 && a >= b && a < b + kWatchArena;
}
void watch_free(void *p);
// A block of the support allocator that the watcher let go.
void watch_defer(void *p);
// Program thread: frees the blocks the watcher let go.
void watch_free_deferred();
// Around fork, by the thread that forks (with the watcher's mutex held).
void watch_mem_before_fork();
void watch_mem_after_fork();

}  // namespace keldra
