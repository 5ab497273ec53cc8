// The library's containers and objects draw on the support library's
// allocator, so that its memory shows in the allocator's counts and traces.
// A failed request throws std::bad_alloc inside the library; the entry
// points turn it into file error 14.
#pragma once

#include <climits>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelmo/alloc.h"
#include "platform/linked/keldra/internal/watchmem.h"

namespace keldra {

// The lone opener's watcher thread (watchmem.h).
extern thread_local bool t_unattended;

template <class T>
struct KAllocator {
  using value_type = T;
  KAllocator() noexcept = default;
  template <class U>
  KAllocator(const KAllocator<U> &) noexcept {}
  T *allocate(std::size_t n) {
    if (n == 0) n = 1;
    if (n > UINT_MAX / sizeof(T)) throw std::bad_alloc();
    if (g_watch_busy.load(std::memory_order_relaxed) > 0 && t_unattended) {
      void *w = watch_alloc(n * sizeof(T));
      if (!w) throw std::bad_alloc();
      return static_cast<T *>(w);
    }
    if (g_watch_deferred.load(std::memory_order_relaxed)) watch_free_deferred();
    void *p = Amalloc(static_cast<unsigned int>(n * sizeof(T)), A_MEM_CLASS_FILES, __FILE__, __LINE__,
                      "Keldra file data", nullptr);
    if (!p) throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, std::size_t) noexcept {
    if (watch_owns(p)) {
      watch_free(p);
    } else if (g_watch_busy.load(std::memory_order_relaxed) > 0 && t_unattended) {
      watch_defer(p);
    } else {
      Afree(p, __FILE__, __LINE__, nullptr);
    }
  }
  template <class U>
  bool operator==(const KAllocator<U> &) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const KAllocator<U> &) const noexcept {
    return false;
  }
};

template <class T>
using kvec = std::vector<T, KAllocator<T>>;
template <class T>
using klist = std::list<T, KAllocator<T>>;
template <class K, class V>
using kmap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, KAllocator<std::pair<const K, V>>>;
template <class K, class V>
using kordmap = std::map<K, V, std::less<K>, KAllocator<std::pair<const K, V>>>;
using kstring = std::basic_string<char, std::char_traits<char>, KAllocator<char>>;

// One object of the library: null when memory is exhausted.
template <class T>
T *knew(const char *description) {
  void *p = Amalloc(sizeof(T), A_MEM_CLASS_FILES, __FILE__, __LINE__, description, nullptr);
  return p ? new (p) T() : nullptr;
}

template <class T>
void kdelete(T *p) {
  if (!p) return;
  p->~T();
  Afree(p, __FILE__, __LINE__, nullptr);
}

struct KDeleter {
  template <class T>
  void operator()(T *p) const {
    kdelete(p);
  }
};

}  // namespace keldra
