// Walking the members of an object library: programs and resources back to
// back from offset 0, as many as the first member's count says.
#pragma once

#include <cstdint>
#include <functional>

#include "kelmo/libfile.h"

namespace kelmo::lib {

struct Member {
  std::uint64_t offset;  // of the member's first byte
  std::uint64_t length;  // bytes of the member
  bool program;          // program member, else resource
  unsigned char head[256];  // the member's first bytes (zero past the file's end)
};

enum class WalkStatus { kOk, kReadError, kDamaged, kStopped };

// Calls visit for each member in order; visit returns false to stop. A
// member whose length cannot be right (a program shorter than its header, a
// resource whose name length is 0) ends the walk as damaged instead of
// looping or running off; so does a member that reaches past the file's end.
WalkStatus walk_library(H_LIBFILE file, const std::function<bool(const Member &)> &visit,
                        unsigned *members_seen = nullptr);

}  // namespace kelmo::lib
