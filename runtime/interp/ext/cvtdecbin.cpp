// CvtDecBinI: a DISPLAY number converted into a big-endian binary item of a
// given width, without the general numeric conversion.
#include "runtime/convert/digits.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"

namespace cobexec::interp {

namespace {
constexpr uint8_t kSeparateSign = 0x80, kIncludedSign = 0x40, kDigitCount = 0x3F;
constexpr int kMaxWidth = 8;
}  // namespace

void cvt_dec_bin(unsigned char *target, int width, const unsigned char *source, uint8_t description) {
  const int count = description & kDigitCount;
  int64_t v = 0;
  bool negative = false;
  for (int i = 0; i < count; ++i) {
    unsigned char c = source[i];
    if (i == count - 1 && (description & kIncludedSign)) {
      negative = get_NIS_sign(&c, running_cvt()) == SIGN_NEGATIVE;
    }
    v = v * 10 + (c & 0x0F);
  }
  if ((description & kSeparateSign) && (source[count] & 0x0F) == 0x0D) negative = true;
  if (negative) v = -v;
  if (width < 1 || width > kMaxWidth) return;  // no such binary item
  // The two 32-bit halves of the two's-complement value, high first.
  const uint64_t u = static_cast<uint64_t>(v);
  uint64_t halves[2] = {u >> 32, u & 0xFFFFFFFFu};
  bin_store(target, width, halves);
}

}  // namespace cobexec::interp
