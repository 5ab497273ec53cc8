// Reference modification (RefModI).
#pragma once

#include <cstdint>

namespace native {

struct Program;

// Lists and translates RefModI: w1 the start, w2 the length (each a
// constant or a descriptor number by the flags), next the following
// instruction's offset. Remembers the slot's length when it is a constant.
void gen_refmod(const Program &p, const char *prefix, unsigned w1, unsigned w2, unsigned flags, std::int64_t next);

}  // namespace native
