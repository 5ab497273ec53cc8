// Values carried within a region: the ids items get when plans are made,
// the values a store or load leaves for later loads, and what a write drops.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
// The same for an id that may no longer stand for the bytes at at.
inline void carry_written(Carry &c, uint8_t id, const unsigned char *at, uint32_t bytes) {
  if (id != kNoId && (g_items.at[id] != at || g_items.end[id] != at + bytes)) [[unlikely]]
    id = kNoId;
  carry_written_id(c, id, at, bytes);
}

}  // namespace

CarryItems g_items;

Carry g_carry;

uint8_t carry_id(const unsigned char *at, uint32_t bytes, uint32_t shape) {
  CarryItems &r = g_items;
  if (r.generation != g_generation) {
    // The code has changed: the items are given ids afresh.
    r.generation = g_generation;
    r.count = 0;
    g_carry.valid = 0;
  }
  const unsigned char *const end = at + bytes;
  for (int i = 0; i < r.count; ++i)
    if (r.at[i] == at && r.end[i] == end && r.shape[i] == shape) return static_cast<uint8_t>(i);
  if (r.count == kCarried) return kNoId;
  const int id = r.count++;
  r.at[id] = at;
  r.end[id] = end;
  r.shape[id] = shape;
  r.clears[id] = id_bit(id);
  for (int j = 0; j < id; ++j) {
    if (r.at[j] < end && at < r.end[j]) {
      r.clears[id] |= id_bit(j);
      r.clears[j] |= id_bit(id);
    }
  }
  return static_cast<uint8_t>(id);
}

ElementIds g_element_ids;

[[gnu::noinline]] uint8_t element_id_found(ElementIds::Entry &e, const Item &it, uint32_t extent) {
  const uint8_t id = carry_id(it.address, extent, it.shape);
  e = ElementIds::Entry{it.address, element_form(it.shape, extent), id};
  return id;
}

RangeIds g_range_ids;

[[gnu::noinline]] Ids range_ids_found(RangeIds::Entry &e, const unsigned char *at, uint32_t bytes) {
  e = RangeIds::Entry{at, bytes, g_items.generation, g_items.count, ids_over(at, bytes)};
  return e.ids;
}

}  // namespace cobexec::fast::detail

