// Pairing numbers: the only proof a pass-through client gives, so they come
// from the system's random source, never 0 and never one already in use.
#pragma once

#include <cstdint>
#include <set>

namespace rcl {

// Fills *value from a random source; false when the source fails.
using RandomSource = bool (*)(std::uint32_t *value);
// The system's random source (getrandom).
bool system_random(std::uint32_t *value);
// Draws a number, adds it to in_use and stores it in *out: the source's
// number, 1 for 0, the next free one when it is taken. False when the
// source fails or memory runs out (in_use unchanged).
bool draw_pairing_number(std::set<std::uint32_t> *in_use, std::uint32_t *out,
                         RandomSource source = system_random);

}  // namespace rcl
