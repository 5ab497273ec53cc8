// Guard for C++ code of the library that holds objects with destructors and
// can reach the runtime's jumps: while one is alive, Alongjmp refuses to jump
// over it (an assertion in checked builds), so no destructor is skipped.
#pragma once

namespace kelmo {

// Number of live NoJumpZone objects.
extern int g_no_jump_zones;

class NoJumpZone {
 public:
  NoJumpZone() { ++g_no_jump_zones; }
  ~NoJumpZone() { --g_no_jump_zones; }
  NoJumpZone(const NoJumpZone &) = delete;
  NoJumpZone &operator=(const NoJumpZone &) = delete;
};

}  // namespace kelmo
