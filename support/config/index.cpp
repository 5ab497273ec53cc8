// The name index of a configuration set: an open-addressing table of
// variable handles with linear probing. It holds no copies of the names
// (each variable's own name is its key), so a definition costs one slot of
// eight bytes rather than a node per character.
#include <cstring>

#include "kelmo/alloc.h"
#include "support/config/internal/store.h"

namespace kelmo::config {
namespace {

constexpr unsigned int kFirstSlots = 64;

// FNV-1a over the name's bytes.
uint32_t hash_of(const char *name) {
  uint32_t h = 2166136261u;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
    h = (h ^ *p) * 16777619u;
  return h;
}

bool same_name(const IndexSlot &slot, uint32_t hash, const char *name) {
  if (slot.hash != hash) return false;
  const ACVariable *v = variable(slot.handle);
  return v && v->name && std::strcmp(v->name, name) == 0;
}

// The slot holding the name, or the free slot that ends its probe run.
unsigned int probe(const ACSet *s, uint32_t hash, const char *name) {
  const unsigned int mask = s->nslots - 1;
  unsigned int i = hash & mask;
  while (s->slots[i].handle && !same_name(s->slots[i], hash, name)) i = (i + 1) & mask;
  return i;
}

// Moves the entries into a table of n slots (a power of two that holds
// them); false when memory runs out, the table then unchanged.
bool rehash(ACSet *s, unsigned int n) {
  if (n > 0xFFFFFFFFu / sizeof(IndexSlot)) return false;
  auto *slots = static_cast<IndexSlot *>(Amalloc(static_cast<unsigned int>(n * sizeof(IndexSlot)),
                                                 A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                                 "Configuration name index", nullptr));
  if (!slots) return false;
  std::memset(slots, 0, n * sizeof(IndexSlot));
  for (unsigned int i = 0; i < s->nslots; ++i) {
    const IndexSlot &old = s->slots[i];
    if (!old.handle) continue;
    unsigned int j = old.hash & (n - 1);
    while (slots[j].handle) j = (j + 1) & (n - 1);
    slots[j] = old;
  }
  Afree(s->slots, __FILE__, __LINE__, nullptr);
  s->slots = slots;
  s->nslots = n;
  return true;
}

// Whether `entries` fit in the table at most three quarters full, so that
// every probe run ends.
bool fits(const ACSet *s, uint64_t entries) { return entries * 4 <= uint64_t{s->nslots} * 3; }

// Doubles the table (or makes the first); false when memory runs out.
bool grow(ACSet *s) {
  const unsigned int n = s->nslots ? s->nslots * 2 : kFirstSlots;
  if (n < s->nslots) return false;
  return rehash(s, n);
}

}  // namespace

AHandle index_find(const ACSet *s, const char *name) {
  if (!s || !name || s->used == 0) return 0;
  return s->slots[probe(s, hash_of(name), name)].handle;
}

bool index_put(ACSet *s, const char *name, AHandle h) {
  if (!s || !name || !h) return false;
  const uint32_t hash = hash_of(name);
  unsigned int i = 0;
  if (s->nslots) {
    i = probe(s, hash, name);
    if (s->slots[i].handle) {
      s->slots[i].handle = h;
      return true;
    }
  }
  // A table that cannot grow still takes names while it has room.
  if (!fits(s, uint64_t{s->used} + 1)) {
    if (grow(s))
      i = probe(s, hash, name);
    else if (s->used + 1 >= s->nslots)
      return false;
  }
  s->slots[i] = IndexSlot{h, hash};
  ++s->used;
  const std::size_t n = std::strlen(name);
  if (n > s->longest) s->longest = n;
  return true;
}

bool index_reserve(ACSet *s, unsigned int more) {
  if (!s || more == 0) return true;
  const uint64_t want = uint64_t{s->used} + more;
  if (fits(s, want)) return true;
  uint64_t n = s->nslots ? s->nslots : kFirstSlots;
  while (want * 4 > n * 3) n *= 2;
  if (n > 0xFFFFFFFFu) return false;
  return rehash(s, static_cast<unsigned int>(n));
}

AHandle index_remove(ACSet *s, const char *name) {
  if (!s || !name || s->used == 0) return 0;
  const unsigned int mask = s->nslots - 1;
  unsigned int i = probe(s, hash_of(name), name);
  const AHandle h = s->slots[i].handle;
  if (!h) return 0;
  // Backward shift: later entries of the run move up into the hole when
  // their home slot does not lie between the hole and them.
  for (unsigned int j = (i + 1) & mask; s->slots[j].handle; j = (j + 1) & mask) {
    const unsigned int home = s->slots[j].hash & mask;
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    s->slots[i] = s->slots[j];
    i = j;
  }
  s->slots[i] = IndexSlot{};
  --s->used;
  return h;
}

void index_free(ACSet *s) {
  Afree(s->slots, __FILE__, __LINE__, nullptr);
  s->slots = nullptr;
  s->nslots = 0;
  s->used = 0;
  s->longest = 0;
}

}  // namespace kelmo::config
