// Guarded program areas: [guard][header page, padding, area][guard], the
// area right-aligned on the upper guard. The header at the start of the
// accessible part keeps the mapping's base and length for the release.
#include "runtime/progmgmt/guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// Large enough for a 16-bit offset and length beyond an item; it costs
// address space only.
constexpr uint64_t kGuard = uint64_t{1} << 20;
constexpr uint64_t kMagic = 0x6775617264656421ull;

struct Header {
  uint64_t magic;
  unsigned char *base;
  uint64_t length;
};

uint64_t page() {
  static const uint64_t p = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return p;
}

}  // namespace

unsigned char *Aguarded_alloc(uint64_t size) {
  if (size == 0) size = 1;
  const uint64_t pg = page();
  if (size > (uint64_t{1} << 40)) return nullptr;
  const uint64_t rw = ((size + pg - 1) / pg + 1) * pg;  // one page more, for the header
  const uint64_t length = kGuard + rw + kGuard;
  void *m = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto *base = static_cast<unsigned char *>(m);
  unsigned char *start = base + kGuard;
  if (mprotect(start, rw, PROT_READ | PROT_WRITE) != 0) {
    munmap(m, length);
    return nullptr;
  }
  const Header h{kMagic, base, length};
  std::memcpy(start, &h, sizeof h);
  return start + rw - size;
}

void Aguarded_free(unsigned char *area) {
  if (!area) return;
  const uint64_t pg = page();
  // The header page lies one page below the page that holds the area's start.
  auto *start = reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(area) & ~(pg - 1)) - pg);
  Header h;
  std::memcpy(&h, start, sizeof h);
  // A stray write that reached the header: keep the mapping rather than
  // release a wrong one.
  if (h.magic != kMagic || h.base + kGuard != start) return;
  munmap(h.base, h.length);
}
