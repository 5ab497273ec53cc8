// The runtime's record field offsets by item, in the 32-bit and the 64-bit
// layout (the runtime's own records, as its layout checks give them).
#include "native/core/fields.h"

#include <cstdint>

namespace native {

namespace {

constexpr std::uint8_t kRca32[19] = {4, 8, 12, 16, 20, 28, 30, 0, 24, 32, 36, 40, 44, 48, 52, 54, 60, 188, 252};
constexpr std::int16_t kRca64[19] = {8, 16, 24, 32, 40, 56, 58, 0, 48, 60, 64, 68, 72, 76, 80, 82, 88, 216, 280};
constexpr std::uint8_t kPt32[9] = {0, 4, 8, 12, 16, 20, 24, 28, 44};
constexpr std::int16_t kPt64[9] = {0, 8, 16, 24, 32, 40, 48, 56, 88};
constexpr std::uint8_t kTail32[7] = {16, 8, 0, 16, 0, 16, 16};
constexpr std::int16_t kTail64[7] = {32, 16, 0, 24, 0, 16, 32};

}  // namespace

int field_offset32(int item) {
  if (item >= 1 && item <= 19) return kRca32[item - 1];
  if (item >= 101 && item <= 109) return kPt32[item - 101];
  if (item >= 200 && item <= 206) return kTail32[item - 200];
  return 0;
}

int field_offset64(int item) {
  if (item >= 1 && item <= 19) return kRca64[item - 1];
  if (item >= 101 && item <= 109) return kPt64[item - 101];
  if (item >= 200 && item <= 206) return kTail64[item - 200];
  return 0;
}

}  // namespace native
