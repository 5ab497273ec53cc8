// The key cache table: open addressing with linear probing over slots of
// a hash and an arena offset; entries appended to the arena, a replaced
// image kept in place when it fits, the arena compacted once the entries
// no slot reaches outweigh the live ones.
#include "keytable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vexelsrv {

struct KeyTable::Entry {
  int64_t pos;
  uint32_t klen, len, room;  // the key's bytes, the image's, the image's room
  uint32_t unused;
  unsigned char *bytes() { return reinterpret_cast<unsigned char *>(this + 1); }  // the key, then the image
};

namespace {

constexpr size_t kAlign = 8;
// The bytes of an entry fetched ahead of a walk's step: its head, key and
// an image of a common record's size.
constexpr size_t kPrefetchBytes = 256;
// Offsets are kept in 8-byte units in 32 bits, the last value reserved;
// and no region takes more than half the address space.
constexpr uint64_t kOffsetsMost = (uint64_t)0xFFFFFFFEu * kAlign;
constexpr size_t kArenaMost = kOffsetsMost < SIZE_MAX / 2 ? (size_t)kOffsetsMost : SIZE_MAX / 2;
// The entries a table may be asked to hold, so that counts of slots and
// bytes stay far from overflow.
constexpr size_t kEntriesMost = SIZE_MAX / 64;
constexpr size_t kHuge = 2u << 20;

size_t aligned(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Anonymous memory (zeroed), on huge pages when large: a search lands
// anywhere in a table of many megabytes, and on small pages nearly every
// search then misses the address cache as well.
void *map_bytes(size_t n) {
  void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  if (n >= kHuge) (void)madvise(p, n, MADV_HUGEPAGE);
#endif
  return p;
}

void unmap_bytes(void *p, size_t n) {
  if (p) munmap(p, n);
}

uint64_t hash_key(const unsigned char *k, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (size_t i = 0; i < n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, k + i, n - i < 8 ? n - i : 8);  // (n > i: never empty)
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

}  // namespace

KeyTable::~KeyTable() { clear(); }

void KeyTable::clear() {
  unmap_bytes(slots_, cap_ * sizeof(Slot));
  unmap_bytes(arena_, arena_cap_);
  slots_ = nullptr, arena_ = nullptr;
  cap_ = live_ = gone_ = arena_cap_ = arena_used_ = garbage_ = 0;
  std::vector<uint32_t>().swap(order_);
  ordered_ = false;
  hint_ = unordered_steps_ = 0;
}

void KeyTable::each(const std::function<void(const unsigned char *, size_t, int64_t)> &f) const {
  for (size_t i = 0; i < cap_; i++) {
    const Slot &s = slots_[i];
    if (s.at == 0 || s.at == kGone) continue;
    Entry *e = entry(s.at);
    f(e->bytes(), e->klen, e->pos);
  }
}

KeyTable::Entry *KeyTable::entry(uint32_t at) const {
  static_assert(sizeof(Entry) % kAlign == 0, "entries stay 8-byte aligned");
  return reinterpret_cast<Entry *>(arena_ + (size_t)(at - 1) * kAlign);
}

size_t KeyTable::probe(const unsigned char *key, size_t klen, uint64_t h, bool &found) const {
  const size_t mask = cap_ - 1;
  const uint32_t tag = (uint32_t)(h >> 32);
  size_t i = (size_t)h & mask, free_at = SIZE_MAX;
  found = false;
  for (;;) {
    const Slot &s = slots_[i];
    if (s.at == 0) return free_at != SIZE_MAX ? free_at : i;
    if (s.at == kGone) {
      if (free_at == SIZE_MAX) free_at = i;
    } else if (s.hash == tag) {
      Entry *e = entry(s.at);
      if (e->klen == klen && (klen == 0 || std::memcmp(e->bytes(), key, klen) == 0)) {
        found = true;
        return i;
      }
    }
    i = (i + 1) & mask;
  }
}

// Slots for want entries at most 5/8 full (removed slots counted), the
// live entries placed again.
bool KeyTable::grow_slots(size_t want) {
  if (want > kEntriesMost) return false;
  size_t cap = 16;
  while (cap * 5 < want * 8) cap *= 2;
  Slot *s = static_cast<Slot *>(map_bytes(cap * sizeof(Slot)));
  if (!s) return false;
  const size_t mask = cap - 1;
  for (size_t i = 0; i < cap_; i++) {
    const Slot &o = slots_[i];
    if (o.at == 0 || o.at == kGone) continue;
    Entry *e = entry(o.at);
    size_t j = (size_t)hash_key(e->bytes(), e->klen) & mask;
    while (s[j].at) j = (j + 1) & mask;
    s[j] = o;
  }
  unmap_bytes(slots_, cap_ * sizeof(Slot));
  slots_ = s, cap_ = cap, gone_ = 0;
  return true;
}

bool KeyTable::arena_room(size_t bytes) {
  if (arena_used_ + bytes <= arena_cap_) return true;
  if (arena_used_ + bytes > kArenaMost) return false;
  size_t cap = arena_cap_ ? arena_cap_ : 64 * 1024;
  while (cap < arena_used_ + bytes && cap <= kArenaMost / 2) cap *= 2;
  if (cap < arena_used_ + bytes || cap > kArenaMost) cap = kArenaMost;
  unsigned char *a = static_cast<unsigned char *>(map_bytes(cap));
  if (!a) return false;
  if (arena_used_) std::memcpy(a, arena_, arena_used_);
  unmap_bytes(arena_, arena_cap_);
  arena_ = a, arena_cap_ = cap;
  return true;
}

bool KeyTable::reserve(size_t n, size_t image_bytes) {
  if (n > kEntriesMost || image_bytes > UINT32_MAX) return false;
  if ((live_ + gone_ + n) * 8 > cap_ * 5 && !grow_slots(live_ + n)) return false;
  const size_t each = aligned(sizeof(Entry) + 8 + image_bytes);
  return n <= kArenaMost / each && arena_room(n * each);
}

bool KeyTable::find(const unsigned char *key, size_t klen, Hit &hit) const {
  if (!live_) return false;
  bool found = false;
  const size_t i = probe(key, klen, hash_key(key, klen), found);
  if (!found) return false;
  Entry *e = entry(slots_[i].at);
  hit.pos = e->pos, hit.image = e->bytes() + e->klen, hit.len = e->len;
  return true;
}

bool KeyTable::put(const unsigned char *key, size_t klen, int64_t pos, const unsigned char *image, size_t len,
                   std::optional<size_t> *replaced) {
  if (klen > UINT32_MAX || len > UINT32_MAX || klen + len > kArenaMost / 2) return false;
  if ((live_ + gone_ + 1) * 8 > cap_ * 5 && !grow_slots(live_ + 1)) return false;
  const uint64_t h = hash_key(key, klen);
  bool found = false;
  size_t i = probe(key, klen, h, found);
  if (replaced) *replaced = found ? std::optional<size_t>(entry(slots_[i].at)->len) : std::nullopt;
  if (found) {
    Entry *e = entry(slots_[i].at);
    if (len <= e->room) {
      e->pos = pos, e->len = (uint32_t)len;
      if (len) std::memcpy(e->bytes() + klen, image, len);
      return true;
    }
  }
  const size_t size = aligned(sizeof(Entry) + klen + len);
  if (!arena_room(size)) return false;  // (a move of the arena leaves the slots' offsets as they were)
  lose_order();
  if (found) {
    Entry *old = entry(slots_[i].at);
    garbage_ += aligned(sizeof(Entry) + old->klen + old->room);
  }
  Entry *e = reinterpret_cast<Entry *>(arena_ + arena_used_);
  e->pos = pos, e->klen = (uint32_t)klen, e->len = e->room = (uint32_t)len, e->unused = 0;
  if (klen) std::memcpy(e->bytes(), key, klen);
  if (len) std::memcpy(e->bytes() + klen, image, len);
  if (!found) {
    if (slots_[i].at == kGone) --gone_;
    ++live_;
  }
  slots_[i] = Slot{(uint32_t)(h >> 32), (uint32_t)(arena_used_ / kAlign + 1)};
  arena_used_ += size;
  compact();
  return true;
}

bool KeyTable::erase(const unsigned char *key, size_t klen, int64_t pos, size_t *len) {
  if (!live_) return false;
  bool found = false;
  const size_t i = probe(key, klen, hash_key(key, klen), found);
  if (!found) return false;
  Entry *e = entry(slots_[i].at);
  if (e->pos != pos) return false;
  if (len) *len = e->len;
  garbage_ += aligned(sizeof(Entry) + e->klen + e->room);
  lose_order();
  slots_[i].at = kGone;
  --live_, ++gone_;
  compact();
  return true;
}

void KeyTable::compact() {
  if (garbage_ < 64 * 1024 || garbage_ * 2 < arena_used_) return;
  const size_t keep = arena_used_ - garbage_;
  size_t cap = 64 * 1024;
  while (cap < keep) cap *= 2;  // (keep is below kArenaMost: no overflow)
  unsigned char *a = static_cast<unsigned char *>(map_bytes(cap));
  if (!a) return;  // left as it is: it is only memory
  lose_order();
  size_t used = 0;
  for (size_t i = 0; i < cap_; i++) {
    Slot &s = slots_[i];
    if (s.at == 0 || s.at == kGone) continue;
    Entry *e = entry(s.at);
    const size_t size = aligned(sizeof(Entry) + e->klen + e->room);
    std::memcpy(a + used, e, size);
    s.at = (uint32_t)(used / kAlign + 1);
    used += size;
  }
  unmap_bytes(arena_, arena_cap_);
  arena_ = a, arena_cap_ = cap, arena_used_ = used, garbage_ = 0;
}

namespace {

// Blob order: the common length's bytes, then the shorter first.
int compare_keys(const unsigned char *a, size_t an, const unsigned char *b, size_t bn) {
  const size_t n = std::min(an, bn);
  const int c = n ? std::memcmp(a, b, n) : 0;
  return c ? c : an < bn ? -1 : an > bn ? 1 : 0;
}

}  // namespace

bool KeyTable::in_order(bool now) {
  if (ordered_) return true;
  if (++unordered_steps_ < live_ / 8 && !now) return false;
  unordered_steps_ = 0;
  // Sorted by the keys' first 8 bytes as a number first (zeros after a
  // shorter key's end, which orders it no later than a key it begins), so
  // that most comparisons look at no entry.
  struct Sorted {
    uint64_t head;
    uint32_t at;
  };
  std::vector<Sorted> sorted;
  try {
    sorted.reserve(live_);
    order_.clear();
    order_.reserve(live_);
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (size_t i = 0; i < cap_; i++) {
    const uint32_t at = slots_[i].at;
    if (at == 0 || at == kGone) continue;
    Entry *e = entry(at);
    uint64_t head = 0;
    for (size_t j = 0; j < 8; j++) head = head << 8 | (j < e->klen ? e->bytes()[j] : 0);
    sorted.push_back(Sorted{head, at});
  }
  std::sort(sorted.begin(), sorted.end(), [this](const Sorted &x, const Sorted &y) {
    if (x.head != y.head) return x.head < y.head;
    Entry *a = entry(x.at), *b = entry(y.at);
    return compare_keys(a->bytes(), a->klen, b->bytes(), b->klen) < 0;
  });
  for (const Sorted &e : sorted) order_.push_back(e.at);
  ordered_ = true;
  hint_ = 0;
  return true;
}

bool KeyTable::edge(bool first, Hit &hit, const unsigned char **hit_key, size_t *hit_klen) {
  if (!ordered_ || order_.empty()) return false;
  const size_t at = first ? 0 : order_.size() - 1;
  Entry *e = entry(order_[at]);
  hit.pos = e->pos, hit.image = e->bytes() + e->klen, hit.len = e->len;
  *hit_key = e->bytes(), *hit_klen = e->klen;
  hint_ = at;
  return true;
}

bool KeyTable::step(const unsigned char *key, size_t klen, int64_t pos, bool next, Hit &hit,
                    const unsigned char **hit_key, size_t *hit_klen) {
  if (!ordered_) return false;
  const size_t n = order_.size();
  // The first entry whose key is not below key: the last answer when the
  // walk goes on from there, else searched for.
  auto below = [&](size_t i) {
    Entry *e = entry(order_[i]);
    return compare_keys(e->bytes(), e->klen, key, klen) < 0;
  };
  size_t lo;
  if (hint_ < n && !below(hint_) && (hint_ == 0 || below(hint_ - 1))) {
    lo = hint_;
  } else {
    lo = 0;
    size_t hi = n;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (below(mid)) lo = mid + 1;
      else hi = mid;
    }
  }
  // lo: the first entry at or above key. An entry of key itself is the
  // answer when its position lies the walk's way, else its neighbour is.
  const bool same = lo < n && compare_keys(entry(order_[lo])->bytes(), entry(order_[lo])->klen, key, klen) == 0;
  size_t at;
  if (next) {
    at = same && entry(order_[lo])->pos <= pos ? lo + 1 : lo;
    if (at >= n) return false;
  } else {
    if (same && entry(order_[lo])->pos < pos) at = lo;
    else if (lo == 0) return false;
    else at = lo - 1;
  }
  Entry *e = entry(order_[at]);
  hit.pos = e->pos, hit.image = e->bytes() + e->klen, hit.len = e->len;
  *hit_key = e->bytes(), *hit_klen = e->klen;
  hint_ = at;
  // A walk asks for the neighbour next, a request later: its entry lies
  // anywhere in the arena, so it is fetched into the cache meanwhile.
  if (const size_t after = next ? at + 1 : at - 1; after < n) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(entry(order_[after]));
    for (size_t i = 0; i < kPrefetchBytes; i += 64) __builtin_prefetch(p + i);
  }
  return true;
}

}  // namespace vexelsrv
