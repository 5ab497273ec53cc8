// The run-length code of compression kind 32.
//
//   250 x     the single byte x (how the code bytes 250 to 254 travel)
//   251 n     n bytes 0
//   252 n     n characters "0"
//   253 n     n spaces
//   254 n x   n copies of x
//   other     itself (0 to 249 and 255)
//
// Counts are 1 to 127. Runs of 0, "0" or space longer than 2 use their own
// code; runs of any other byte longer than 3 use 254; the rest is literal.
#include "support/socks/internal/runlength.h"

namespace kelmo::socks {
namespace {

constexpr unsigned char kEscape = 250, kZeros = 251, kDigitZeros = 252, kSpaces = 253,
                        kRun = 254;
constexpr unsigned int kMaxCount = 127;

int special_code(unsigned char b) {
  switch (b) {
    case 0: return kZeros;
    case '0': return kDigitZeros;
    case ' ': return kSpaces;
    default: return 0;
  }
}

bool is_code_byte(unsigned char b) { return b >= kEscape && b <= kRun; }

class Out {
 public:
  Out(unsigned char *out, unsigned int room) : out_(out), room_(room) {}
  bool put(unsigned char b) {
    if (n_ >= room_) return false;
    out_[n_++] = b;
    return true;
  }
  unsigned int length() const { return n_; }

 private:
  unsigned char *out_;
  unsigned int room_;
  unsigned int n_ = 0;
};

}  // namespace

int run_length_encode(const unsigned char *in, unsigned int length, unsigned char *out,
                      unsigned int room) {
  Out o(out, room);
  unsigned int i = 0;
  while (i < length) {
    const unsigned char b = in[i];
    unsigned int run = 1;
    while (i + run < length && in[i + run] == b) ++run;
    i += run;
    if (int code = special_code(b)) {
      while (run > 2) {
        unsigned int n = run < kMaxCount ? run : kMaxCount;
        if (!o.put(static_cast<unsigned char>(code)) || !o.put(static_cast<unsigned char>(n)))
          return -1;
        run -= n;
      }
    } else {
      while (run > 3) {
        unsigned int n = run < kMaxCount ? run : kMaxCount;
        if (!o.put(kRun) || !o.put(static_cast<unsigned char>(n)) || !o.put(b)) return -1;
        run -= n;
      }
    }
    for (; run > 0; --run) {
      if (is_code_byte(b) && !o.put(kEscape)) return -1;
      if (!o.put(b)) return -1;
    }
  }
  return static_cast<int>(o.length());
}

namespace {

// Walks the code; put (when not null) receives each run. Returns the decoded
// length, or -1 for a code cut short or a run put refuses.
template <typename Put>
long walk(const unsigned char *in, unsigned int length, Put put) {
  long total = 0;
  unsigned int i = 0;
  while (i < length) {
    unsigned char b = in[i++];
    unsigned char value = b;
    unsigned int count = 1;
    switch (b) {
      case kEscape:
        if (i >= length) return -1;
        value = in[i++];
        break;
      case kZeros:
      case kDigitZeros:
      case kSpaces:
        if (i >= length) return -1;
        count = in[i++];
        value = b == kZeros ? 0 : b == kDigitZeros ? '0' : ' ';
        break;
      case kRun:
        if (i + 1 >= length) return -1;
        count = in[i++];
        value = in[i++];
        break;
      default:
        break;
    }
    if (!put(value, count)) return -1;
    total += count;
  }
  return total;
}

}  // namespace

int run_length_decode(const unsigned char *in, unsigned int length, unsigned char *out,
                      unsigned int room) {
  unsigned int n = 0;
  long r = walk(in, length, [&](unsigned char value, unsigned int count) {
    if (count > room - n) return false;
    for (unsigned int k = 0; k < count; ++k) out[n++] = value;
    return true;
  });
  return r < 0 ? -1 : static_cast<int>(n);
}

int run_length_size(const unsigned char *in, unsigned int length) {
  long r = walk(in, length, [](unsigned char, unsigned int) { return true; });
  return r < 0 || r > 0x7fffffffL ? -1 : static_cast<int>(r);
}

}  // namespace kelmo::socks
