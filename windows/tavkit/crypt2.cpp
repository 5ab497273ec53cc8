// tk_crypt2: the library's reversible text scrambler. Each printable byte b
// (32..126) becomes 32 + (k - (b - 32)) mod 95 for a key k drawn from the
// state, which is its own inverse for the same k; the state then advances
// from the counter, the state and the sum of the old and the new byte, a
// sum that is the same when scrambling and when restoring. So the same run
// from the same seed restores a scrambled text. Other bytes pass unchanged
// and leave the state alone.
//
// Constants (fixed: scrambled texts stored by the firm's programs must read
// back): state width 16 bits, feedback 0x1021 when bit 16 was set, key
// (state >> 3) mod 95, counter limit 255 (then 0), mixing state * 31 +
// counter * 7 + (old + new).
#include "windows/tavkit/include/tavkit/tavkit.h"

#include <cstdint>

namespace {

constexpr uint32_t kWidthMask = 0xFFFF;
constexpr uint32_t kFeedbackBit = 0x10000;
constexpr uint32_t kFeedback = 0x1021;
constexpr uint32_t kCounterLimit = 255;
constexpr uint32_t kStateFactor = 31;
constexpr uint32_t kCounterFactor = 7;

// Process-wide, as callers seed once and then scramble.
uint32_t g_state;
uint32_t g_counter;

}  // namespace

extern "C" int TK_API tk_crypt2(char *buffer, int length) {
  if (buffer == nullptr) {
    g_state = static_cast<uint32_t>(length);
    g_counter = static_cast<uint32_t>(length);
    return length;
  }
  bool any = false;
  for (int i = 0; i < length; ++i) {
    unsigned char old = static_cast<unsigned char>(buffer[i]);
    if (old < 32 || old > 126) continue;
    any = true;
    if (g_state & kFeedbackBit) g_state ^= kFeedback;
    g_state &= kWidthMask;
    int key = static_cast<int>((g_state >> 3) % 95);
    int fresh = 32 + ((key - (old - 32)) % 95 + 95) % 95;
    buffer[i] = static_cast<char>(fresh);
    g_counter = g_counter >= kCounterLimit ? 0 : g_counter + 1;
    g_state = g_state * kStateFactor + g_counter * kCounterFactor + static_cast<uint32_t>(old + fresh);
  }
  return any ? static_cast<int>(g_state) : length - 1;
}
