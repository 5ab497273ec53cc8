// Test helpers for the containers: a debug heap that traces to a file, and a
// system allocator whose requests fail on demand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/memory/internal/alloc.h"

namespace kelmo::testing {

// Turns on the debug heap's trace (level 2) into a temporary file; must be
// made before the first allocation of the test's process. Each release then
// writes a line naming the file and line charged with it.
class TracedHeap {
 public:
  TracedHeap() {
    char path[] = "/tmp/kelmo-heap-trace-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path_ = path;
    setenv("A_MEM_DESC", "2", 1);
    setenv("A_MEM_DESC_FILE", path_.c_str(), 1);
  }
  ~TracedHeap() { std::remove(path_.c_str()); }
  TracedHeap(const TracedHeap &) = delete;
  TracedHeap &operator=(const TracedHeap &) = delete;

  // Whether some trace line holds `text`.
  bool traced(const std::string &text) const {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The last trace line that releases a block of this description, or "".
  std::string free_line(const std::string &description) const {
    std::ifstream in(path_);
    std::string line, found;
    while (std::getline(in, line))
      if (line.rfind("M_free(", 0) == 0 && line.find("`" + description + "'") != std::string::npos)
        found = line;
    return found;
  }

 private:
  std::string path_;
};

// A trace text as the debug heap prints it: "(" + formatted text + ")".
inline std::string trace_text(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string("(") + buf + ")";
}

// While alive, the system allocator under the tagged allocator fails the
// requests that fail_after() asks for; the C library's otherwise.
class FailingHeap {
 public:
  FailingHeap() {
    static const SystemAllocator kFailing = {allocate, allocate_zeroed, reallocate, release};
    calls_left() = -1;
    saved_ = set_system_allocator(&kFailing);
  }
  ~FailingHeap() { set_system_allocator(&saved_); }
  FailingHeap(const FailingHeap &) = delete;
  FailingHeap &operator=(const FailingHeap &) = delete;

  // The next n requests succeed and every one after them fails (n < 0: none fails).
  void fail_after(int n) { calls_left() = n; }

 private:
  static int &calls_left() {
    static int n = -1;
    return n;
  }
  static bool fail() {
    int &n = calls_left();
    if (n < 0) return false;
    if (n == 0) return true;
    --n;
    return false;
  }
  static void *allocate(std::size_t size) { return fail() ? nullptr : std::malloc(size); }
  static void *allocate_zeroed(std::size_t count, std::size_t size) {
    return fail() ? nullptr : std::calloc(count, size);
  }
  static void *reallocate(void *block, std::size_t size) {
    return fail() ? nullptr : std::realloc(block, size);
  }
  static void release(void *block) { std::free(block); }

  SystemAllocator saved_;
};

// While alive, counts the system blocks the tagged allocator takes and gives
// back, so that a test can see a cycle of making and ending something leave
// no block behind (the counts also move for blocks taken before it).
class CountingHeap {
 public:
  CountingHeap() {
    static const SystemAllocator kCounting = {allocate, allocate_zeroed, reallocate, release};
    held() = 0;
    saved_ = set_system_allocator(&kCounting);
  }
  ~CountingHeap() { set_system_allocator(&saved_); }
  CountingHeap(const CountingHeap &) = delete;
  CountingHeap &operator=(const CountingHeap &) = delete;

  // Blocks taken less blocks given back since the heap was made.
  long held_blocks() const { return held(); }

 private:
  static long &held() {
    static long n = 0;
    return n;
  }
  static void *count(void *block) {
    if (block) ++held();
    return block;
  }
  static void *allocate(std::size_t size) { return count(std::malloc(size)); }
  static void *allocate_zeroed(std::size_t count_, std::size_t size) {
    return count(std::calloc(count_, size));
  }
  static void *reallocate(void *block, std::size_t size) {
    void *moved = std::realloc(block, size);
    if (!block) return count(moved);
    return moved;
  }
  static void release(void *block) {
    if (block) --held();
    std::free(block);
  }

  SystemAllocator saved_;
};

}  // namespace kelmo::testing
