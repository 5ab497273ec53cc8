// The watcher thread's memory: an arena of power-of-two classes carved from
// one reserved range, and the list of support-allocator blocks it let go.
#include "platform/linked/keldra/internal/watchmem.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include "kelmo/alloc.h"

namespace keldra {

std::atomic<int> g_watch_busy{0};
std::atomic<uintptr_t> g_watch_base{0};
std::atomic<bool> g_watch_deferred{false};

namespace {

// Every block starts with a 16-byte head holding its class; class c spans
// 32 << c bytes with the head.
constexpr size_t kHead = 16;
constexpr int kClasses = 26;  // up to 1 GiB
constexpr size_t kGiveBack = size_t{1} << 20;  // freed blocks at least this large return their pages

struct Deferred {
  void *block;
  Deferred *next;
};

std::mutex g_mu;
size_t g_used = 0;  // bytes carved from the range
void *g_free[kClasses] = {};
Deferred *g_deferred = nullptr;

size_t class_size(int c) { return size_t{32} << c; }

}  // namespace

bool watch_mem_reserve() {
  if (g_watch_base.load(std::memory_order_relaxed) != 0) return true;
  void *p = mmap(nullptr, kWatchArena, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g_watch_base.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
  return true;
}

void *watch_alloc(size_t n) {
  const uintptr_t base = g_watch_base.load(std::memory_order_acquire);
  if (base == 0 || n > kWatchArena / 2) return nullptr;
  int c = 0;
  while (class_size(c) < n + kHead) ++c;
  std::lock_guard<std::mutex> hold(g_mu);
  unsigned char *b = static_cast<unsigned char *>(g_free[c]);
  if (b) {
    std::memcpy(&g_free[c], b + kHead, sizeof(void *));
  } else {
    if (g_used + class_size(c) > kWatchArena) return nullptr;
    b = reinterpret_cast<unsigned char *>(base + g_used);
    g_used += class_size(c);
  }
  std::memcpy(b, &c, sizeof c);
  return b + kHead;
}

void watch_free(void *p) {
  unsigned char *b = static_cast<unsigned char *>(p) - kHead;
  int c = 0;
  std::memcpy(&c, b, sizeof c);
  if (class_size(c) >= kGiveBack) (void)madvise(b + 4096, class_size(c) - 4096, MADV_DONTNEED);
  std::lock_guard<std::mutex> hold(g_mu);
  std::memcpy(b + kHead, &g_free[c], sizeof(void *));
  g_free[c] = b;
}

void watch_defer(void *p) {
  void *room = watch_alloc(sizeof(Deferred));
  // With the arena spent the block stays allocated: a leak, never a free
  // on the wrong thread.
  if (!room) return;
  auto *d = static_cast<Deferred *>(room);
  d->block = p;
  std::lock_guard<std::mutex> hold(g_mu);
  d->next = g_deferred;
  g_deferred = d;
  g_watch_deferred.store(true, std::memory_order_release);
}

void watch_free_deferred() {
  Deferred *d;
  {
    std::lock_guard<std::mutex> hold(g_mu);
    d = g_deferred;
    g_deferred = nullptr;
    g_watch_deferred.store(false, std::memory_order_relaxed);
  }
  while (d) {
    Deferred *next = d->next;
    Afree(d->block, __FILE__, __LINE__, nullptr);
    watch_free(d);
    d = next;
  }
}

void watch_mem_before_fork() { g_mu.lock(); }
void watch_mem_after_fork() { g_mu.unlock(); }

}  // namespace keldra
