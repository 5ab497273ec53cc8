// C$SLEEP: its argument in seconds becomes hundredths of a second, and the
// current COBOL thread sleeps that long through the scheduler.
#include "runtime/lib/csleep.h"

#include <stdint.h>

#include "runtime/internal/neighbours.h"
#include "runtime/internal/thread.h"

namespace {

// Values beyond this many hundredths (about 31 years) are cut to it: no
// sleep that long ends anyway, and the arithmetic stays in range.
constexpr int64_t kMaxHundredths = 100000000000LL;

int64_t capped(int64_t v) { return v > kMaxHundredths ? kMaxHundredths : v; }

// The digits of an unsigned numeric item, as one integer; false when the
// item holds more digits than an integer keeps.
bool numeric_digits(const ArgumentDescriptor *a, int64_t *out) {
  const unsigned char *p = a->a_address;
  const int64_t n = a->a_size;
  uint64_t v = 0;
  auto add = [&v](unsigned d) {
    if (d > 9) return;
    if (v > (UINT64_MAX - d) / 10) v = UINT64_MAX;
    else v = v * 10 + d;
  };
  switch (a->a_type) {
    case NumUnsigned:
      for (int64_t i = 0; i < n; ++i) add(p[i] & 0x0F);
      break;
    case CompUnsigned:
      for (int64_t i = 0; i < n; ++i) add(p[i]);
      break;
    case PackedPositive:
    case PackedUnsigned:
      for (int64_t i = 0; i < n; ++i) {
        add(p[i] >> 4);
        // The last half-byte of a positive packed item is its sign.
        if (!(a->a_type == PackedPositive && i == n - 1)) add(p[i] & 0x0F);
      }
      break;
    case BinaryUnsigned:
      for (int64_t i = 0; i < n && i < 8; ++i) v = v << 8 | p[i];
      break;
    case NativeUnsigned:
      for (int64_t i = (n < 8 ? n : 8) - 1; i >= 0; --i) v = v << 8 | p[i];
      break;
    default: return false;
  }
  *out = v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
  return true;
}

// The value times 10^(scale + 2): places below the hundredths are dropped.
int64_t numeric_hundredths(int64_t v, int scale) {
  int shift = scale + 2;
  for (; shift < 0 && v; ++shift) v /= 10;
  for (; shift > 0 && v; --shift) v = v > kMaxHundredths ? kMaxHundredths : v * 10;
  return capped(v);
}

// A text: one sign before or after the digits, one decimal point, at most
// two decimal digits used; every other character is skipped.
bool text_hundredths(const unsigned char *p, int64_t n, int64_t *out) {
  char sign = 0;
  bool sign_after_digits = false, point = false;
  int digits = 0, places = 0;
  int64_t v = 0;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c == '+' || c == '-') {
      if (sign) return false;
      sign = static_cast<char>(c);
      sign_after_digits = digits > 0;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (sign_after_digits) return false;
      ++digits;
      if (point && places >= 2) continue;
      if (point) ++places;
      v = capped(v * 10 + (c - '0'));
    }
  }
  if (digits == 0) return false;
  v = capped(places == 0 ? v * 100 : places == 1 ? v * 10 : v);
  if (sign == '-' && v != 0) return false;
  *out = v;
  return true;
}

}  // namespace

int Acsleep_hundredths(const ArgumentDescriptor *a, long *hundredths) {
  if (!a || (!a->a_address && a->a_size > 0) || a->a_size < 0) return 0;
  int64_t v = 0;
  switch (a->a_type) {
    case NumUnsigned:
    case CompUnsigned:
    case PackedPositive:
    case PackedUnsigned:
    case BinaryUnsigned:
    case NativeUnsigned:
      if (!numeric_digits(a, &v)) return 0;
      v = numeric_hundredths(v, a->a_scale);
      break;
    case Alphanum:
    case JustAN:
      if (!text_hundredths(a->a_address, a->a_size, &v)) return 0;
      break;
    default: return 0;
  }
  *hundredths = static_cast<long>(v);
  return 1;
}

int Acsleep(const char *name, int argc, ArgumentDescriptor *args, int) {
  long hundredths = 0;
  if (argc != 1 || !Acsleep_hundredths(&args[0], &hundredths)) Abad_param(name);
  if (hundredths == 0) return 0;
  w_flush(1);
  AsleepThread(hundredths);
  return 0;
}
