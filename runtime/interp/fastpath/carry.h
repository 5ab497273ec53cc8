// Values carried within a region: the ids items get when plans are made,
// the values a store or load leaves for later loads, and what a write drops.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/numeric.h"

namespace cobexec::fast::detail {

// ---- Values carried within one region: a later load of an item that a
// statement of the region stored or loaded takes the value the store left
// there (or the load found) instead of reading the bytes again. Only the
// region's own statements run between the two (nothing else can write the
// item), and every store drops the values of the items whose bytes it
// overlaps.
//
// The items of the plans get ids when the plans are made (the first
// kCarried of them, per generation), each with the ids whose bytes overlap
// its own; a value is kept by id, and one bit set (cleared as each region
// starts) says which ids hold one. A
// store into an item without an id (beyond the first kCarried), or whose
// bytes are no longer those of its id (a std entry now at another address,
// a binary item of another width), compares its bytes with every item
// that has an id.

inline constexpr int kCarried = 63;

struct CarryItems {
  uint32_t generation;  // g_generation the ids were given under
  int count;
  const unsigned char *at[kCarried], *end[kCarried];
  uint32_t shape[kCarried];
  // The ids a store through the id leaves without a value: its own and
  // those whose bytes overlap its own (kept up to date as ids are given,
  // so read at each store).
  Ids clears[kCarried];
};
extern CarryItems g_items;

struct Carry {
  // (First: an id's value is found at the id times its size.)
  Value value[kCarried];
  // The std entry whose item opA is to hold, set by the region's last
  // arithmetic statement and put into opA when the region ends (no
  // statement of the region reads opA; each stands for a load of it).
  const StdDescriptor *into_a;
  uint32_t region;           // this region's number
  // The round of checks: a plan found as planned in this round is not
  // looked at again until the round ends (see check_round).
  uint32_t round;
  Ids valid;                 // the ids (bit id) whose value below this region left
  // The region's last comparison, and g_statements as it left it: while
  // no statement came after it, opA (and opB) are to be as the comparison
  // instruction leaves them. Only the region's end looks, so that the
  // arithmetic moves nothing for it. The plan is read then; its operands
  // (the loaded one, x, a std entry's index when x_std, with its
  // subscript, and the descriptor operand compared with, y) are kept here
  // instead when its slot is given to another plan before that.
  const struct Plan *compared_pl;
  uint64_t compared_at;
  int64_t compared_x_offset;  // the load's subscript (a subscripted plan's)
  bool compared_kept;
  // opB made by the comparison itself (the way it took reads it): then
  // as its load leaves it still, as nothing came after it.
  bool compared_b_made;
  bool compared_x_std;
  uint32_t compared_x, compared_y;
};
extern Carry g_carry;

// A new region: no value of an earlier one is valid.
inline void carry_clear(Carry &c) {
  ++c.region;
  c.valid = 0;
}

// The bytes a store into it writes (a binary item: its width, as
// store_binary writes it).
inline uint32_t extent_of(const Item &it) {
  if (it.type == OP_NSU) return static_cast<uint32_t>(it.digits);
  if (it.type == OP_NSS) return static_cast<uint32_t>(it.digits) + 1;
  if (binary_type(it.type)) return it.size < 1 || it.size > 16 ? 0 : static_cast<uint32_t>(it.size);
  if (it.type == OP_PACKED_NOSIGN) return static_cast<uint32_t>(it.digits + 1) / 2;
  return static_cast<uint32_t>(it.digits) / 2 + 1;
}

// The id of an item of a plan being made (kNoId: none).
uint8_t carry_id(const unsigned char *at, uint32_t bytes, uint32_t shape);
// (A binary item gets one too, for the overlaps of its stores; its values
// are not kept, and a width changed since is seen by std_now.)
inline void give_id(Item *it) { it->id = carry_id(it->address, extent_of(*it), it->shape); }

// The place in a table of 2^kBits entries of an address (the top bits of
// its product with 2^64 over the golden ratio: addresses a few bytes apart
// spread over the table).
// (32-bit addresses: the same with 2^32 over the golden ratio, one multiply
// where the 64-bit product takes three.)
template <int kBits>
inline uint64_t slot_index(const void *p) {
  if constexpr (sizeof(uintptr_t) == 4)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) * 0x9E3779B9u) >> (32 - kBits);
  else
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
}

// Table elements get ids too, as the subscripted short paths meet them
// (while ids are left), so that an element's value is carried like a
// plain item's and a store into it drops only the values of the ids its
// bytes overlap. carry_id finds an element's id once; a small cache by
// the element's address gives it after that. An id stands for the same
// bytes for the whole generation, so an entry holds while the generation
// does (invalidate empties the cache); a kNoId entry (every id given)
// stays right too, since no later item gets an id in that generation.
struct ElementIds {
  struct Entry {
    const unsigned char *at;  // null: empty
    uint64_t form;            // element_form
    uint8_t id;
  };
  static constexpr int kBits = 6;
  Entry entry[1 << kBits];
};
extern ElementIds g_element_ids;

inline uint64_t element_form(uint32_t shape, uint32_t extent) { return static_cast<uint64_t>(shape) << 32 | extent; }
[[gnu::noinline]] uint8_t element_id_found(ElementIds::Entry &e, const Item &it, uint32_t extent);

// The element-id cache's entry for the bytes at at.
inline ElementIds::Entry &element_entry(const unsigned char *at) {
  return g_element_ids.entry[slot_index<ElementIds::kBits>(at)];
}

// The id of the element it (an item moved to its element: at its bytes).
inline uint8_t element_id(const Item &it) {
  const uint32_t extent = extent_of(it);
  ElementIds::Entry &e = element_entry(it.address);
  if (e.at == it.address && e.form == element_form(it.shape, extent)) [[likely]] return e.id;
  return element_id_found(e, it, extent);
}

// The id of the element at at as the cache holds it (kNoId: not there,
// or no id), for a path that calls nothing; element_id finds it.
[[gnu::always_inline]] inline uint8_t element_id_in(const unsigned char *at, uint64_t form) {
  const ElementIds::Entry &e = element_entry(at);
  if (e.at == at && e.form == form) [[likely]] return e.id;
  return kNoId;
}
inline uint8_t element_id_cached(const unsigned char *at, uint32_t extent, uint32_t shape) {
  return element_id_in(at, element_form(shape, extent));
}

// The ids whose bytes overlap [at, at + bytes).
inline Ids ids_over(const unsigned char *at, uint64_t bytes) {
  Ids m = 0;
  for (int i = 0; i < g_items.count; ++i)
    if (g_items.at[i] < at + bytes && at < g_items.end[i]) m |= id_bit(i);
  return m;
}

// ids_over for the ranges written without an id of their own (a Fill, a
// text statement's item, a receiver beyond the ids, a floating item),
// kept by the range: the same place writes the same bytes on every pass. An entry holds while the ids do: they
// are only ever added to (count) until the generation gives them afresh.
struct RangeIds {
  struct Entry {
    const unsigned char *at;
    uint32_t bytes;
    uint32_t generation;
    int count;
    Ids ids;
  };
  static constexpr int kBits = 5;
  Entry entry[1 << kBits];
};
extern RangeIds g_range_ids;
[[gnu::noinline]] Ids range_ids_found(RangeIds::Entry &e, const unsigned char *at, uint32_t bytes);
inline Ids range_ids(const unsigned char *at, uint32_t bytes) {
  RangeIds::Entry &e = g_range_ids.entry[slot_index<RangeIds::kBits>(at)];
  if (e.at == at && e.bytes == bytes && e.generation == g_items.generation && e.count == g_items.count) [[likely]]
    return e.ids;
  return range_ids_found(e, at, bytes);
}

// Drops the values of the items whose bytes overlap [at, at + bytes).
inline void carry_forget(Carry &c, const unsigned char *at, uint32_t bytes) { c.valid &= ~range_ids(at, bytes); }

// The bytes of item id (at at, bytes long) are written: its value and
// those of the items overlapping it go.
// (An Item's id, when it has one, is known to stand for its bytes: see
// std_now.)
inline void carry_written_id(Carry &c, uint8_t id, const unsigned char *at, uint32_t bytes) {
  if (id == kNoId) [[unlikely]] {
    carry_forget(c, at, bytes);
    return;
  }
  c.valid &= ~g_items.clears[id];
}

// load(), taking a value carried from a store or a load of the region; a
// value loaded is kept too (a binary item's bytes depend on its width,
// which its id does not hold, so its values are not).
[[gnu::always_inline]] inline bool load_c(const Item &it, Value *v, Carry &c) {
  const bool own = it.id != kNoId;
  if (own && ((c.valid >> it.id) & 1)) {
    *v = c.value[it.id];
    return true;
  }
  if (!load(it, v)) return false;
  if (own && carries(it)) {
    c.valid |= id_bit(it.id);
    c.value[it.id] = *v;
  }
  return true;
}

// The carried-value bit of an operand (0: its values are never carried:
// no id, or a binary item).
inline Ids carried_bit(const Item &it) {
  return it.id == kNoId || !carries(it) ? 0 : id_bit(it.id);
}

// load_c for an operand whose carried bit is known (carried_bit).
inline bool take(const Item &it, Ids bit, Carry &c, uint64_t *m, bool *negative) {
  Value v;
  if (c.valid & bit) {
    v = c.value[it.id];
  } else {
    if (!load(it, &v)) return false;
    if (bit) {
      c.valid |= bit;
      c.value[it.id] = v;
    }
  }
  *m = v.magnitude;
  *negative = v.negative;
  return true;
}

}  // namespace cobexec::fast::detail
