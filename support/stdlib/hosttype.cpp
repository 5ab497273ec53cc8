// The host-type table: four bytes of process-wide state telling what part of
// a thin-client pair this process plays (slot 0) and related host settings.
#include "kelmo/hosttype.h"

namespace {

constexpr int kSlots = 4;
signed char g_host_type[kSlots];

bool valid_slot(int slot) { return slot >= 0 && slot < kSlots; }

}  // namespace

extern "C" {

KELMO_API void Aset_host_type(int slot, int value) {
  if (valid_slot(slot)) g_host_type[slot] = static_cast<signed char>(value);
}

KELMO_API int Aget_host_type(int slot) { return valid_slot(slot) ? g_host_type[slot] : 0; }

}  // extern "C"
