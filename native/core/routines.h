// The local routine table: conversions between display or packed numbers
// and 32-bit binaries and the decimal increment, generated once per
// program after its last instruction.
#pragma once

#include <cstdint>
#include <string>

namespace native {

struct Program;

inline constexpr int kLocalRoutineCount = 195;
// Table entries of the first routine of each family.
inline constexpr int kIncUnsDec = 0, kLoad32NIS = 1, kLoad32NSU = 10, kLoad32NSS = 19, kLoad32NPS = 28,
                     kAddPack = 37, kCarryPack = 53, kStore32NCS = 69, kStore32NCU = 87, kStore32NIS = 105,
                     kStore32NPP = 123, kStore32NPS = 141, kStore32NSS = 159, kStore32NSU = 177;

std::string local_routine_name(int e);
// The registers entry e changes, ended by -1; null for every register.
const int *local_routine_changed(int e);
// The label of entry e, 0 while nothing has called it.
std::int64_t local_routine_label(int e);

// Per program: every label 0, the next label above the p-code length.
void local_routines_begin(const Program &p);
// Requests entry e and calls it from the instruction at p-code offset o;
// delay 2 takes the held instruction into the call's delay slot.
void gen_call_local_routine(int e, std::int64_t o, int delay);
// After the last instruction: each requested routine once, in table
// order, under the comment "%06X: %s"; the labels cleared.
void gen_local_routines(Program &p);

}  // namespace native
