// The machine word sizes of the loader, and the conversion of the
// floating-point literal records of a loaded program into their items.
#include "runtime/internal/interpregs.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/convert/floatops.h"
#include "support/stdlib/internal/endian.h"
#include "runtime/internal/msgtext.h"

const int Aword_sizes[4] = {2, 4, 8, static_cast<int>(sizeof(void *))};

namespace {

constexpr const char *kText812 = "Floating point literal out of range: %1\n";
constexpr int kFlagSegment = 0x40;  // a segment word follows the offset

// The area a literal's item lies in and the item's offset inside it; false
// when the record names no area.
bool item_area(const FloatTarget *t, bool has_segment, unsigned segment, unsigned offset,
               unsigned char **base, uint64_t *size, uint64_t *at) {
  if (!t->segments || t->segment_count < 1) return false;
  *base = t->segments[0];
  *size = t->segment_sizes ? t->segment_sizes[0] : 0;
  *at = offset;
  if (!has_segment) return true;
  if (t->version >= 73) {
    *at = uint64_t{segment} * 65536u + offset;
    return true;
  }
  if (segment > 0x3FFF) {
    *base = t->long_data;
    *size = t->long_size;
    *at = uint64_t{segment & 0x3FFF} * 65536u + offset;
    return true;
  }
  if (static_cast<int>(segment) >= t->segment_count) return false;
  *base = t->segments[segment];
  *size = t->segment_sizes ? t->segment_sizes[segment] : 0;
  return true;
}

}  // namespace

// Record: flags (0x40: segment word), unused byte, text length, item size
// (4 or 8; 0 or below only checks the text), big-endian offset, the
// big-endian segment word with flag 0x40, then the literal text.
int float_convert(const unsigned char *record, size_t available, unsigned char **address,
                  long *length, const FloatTarget *target) {
  if (!record || !target || available < 6) return 0;
  const bool has_segment = (record[0] & kFlagSegment) != 0;
  const size_t head = has_segment ? 8 : 6;
  const int text_length = record[2];
  const int size = static_cast<signed char>(record[3]);
  const size_t total = head + static_cast<size_t>(text_length);
  if (total > available) return 0;
  if (size > 0 && size != 4 && size != 8) return 0;
  const unsigned offset = kelmo::load_be16(record + 4);
  const unsigned segment = has_segment ? kelmo::load_be16(record + 6) : 0;
  const char *text = reinterpret_cast<const char *>(record + head);
  double v = 0;
  if (!cobexec::read_float_text(text, text_length, &v, true)) return 0;
  const double bound = size == 4 ? FLT_MAX : DBL_MAX;
  if (std::fabs(v) > bound) {
    char shown[256];
    std::memcpy(shown, text, static_cast<size_t>(text_length));
    shown[text_length] = '\0';
    cobexec::eprint_message(812, kText812, shown);
    v = v < 0 ? -bound : bound;
  }
  if (size <= 0) return static_cast<int>(total);
  unsigned char *base = nullptr;
  uint64_t area = 0, at = 0;
  if (!item_area(target, has_segment, segment, offset, &base, &area, &at)) return 0;
  if (!base || at > area || area - at < static_cast<uint64_t>(size)) return 0;
  unsigned char *item = base + at;
  if (size == 4) {
    const float f = static_cast<float>(v);
    std::memcpy(item, &f, 4);
  } else {
    std::memcpy(item, &v, 8);
  }
  if (address) *address = item;
  if (length) *length = size;
  return static_cast<int>(total);
}
