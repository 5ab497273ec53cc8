// Header values that more than one command reads from an object's header:
// the size the object line shows and the member's length in the library.
#pragma once

#include <cstdint>

#include "support/library/internal/objfile.h"

namespace objkit {

// The object's size as the sum of its version-dependent size fields.
inline long object_size(const unsigned char *h) {
  namespace o = kelmo::obj;
  o::Header hdr{h};
  const int v = hdr.u16(o::kHdrVersion);
  long total = hdr.u16(o::kHdrLastCodeSeg) + 16L * hdr.u16(o::kHdrDescriptorCount) +
               4L * hdr.u16(o::kHdrIndirectCount);
  if (v <= 2) return total + hdr.u16(o::kHdrDataSegCount);
  total += (static_cast<long>(hdr.u16(o::kHdrCodeSegCount)) - 1) * 65536;
  total += v >= 5 ? static_cast<long>(hdr.u32(o::kHdrTotalData)) + hdr.u16(o::kHdrOverlaySize)
                  : static_cast<long>(hdr.u16(o::kHdrDataSegCount));
  total += hdr.u16(o::kHdrExtraSize);
  if (v >= 20) total += hdr.u32(o::kHdrAreaSize);
  if (v > 51) total += hdr.u16(o::kHdrExtraAdjust);
  return total;
}

// A library member's bytes: its block count, 32-bit from version 61.
inline std::uint64_t member_program_bytes(const unsigned char *h) {
  return kelmo::obj::Header{h}.program_bytes();
}

}  // namespace objkit
