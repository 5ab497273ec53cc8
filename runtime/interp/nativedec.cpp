// decStatement: one whole decimal statement of a translated program in one
// service call. The translator hands over the statement's instructions (a
// load, additions, subtractions, products, one ROUNDED and one store, or a
// load and a numeric compare) with the items of descriptor-area operands
// resolved; the statement runs on scaled 64-bit integers when every item is
// a display (unsigned or with a trailing separate sign), packed or
// unsigned binary item holding valid digits and every value stays below
// 10^18, and otherwise through the services of its instructions one by one,
// so both give the runtime's results. The scaled form fills neither opA nor
// opB: the translator takes only statements whose accumulator the next
// instruction reloads on every path.
#include <stdint.h>

#include "runtime/convert/int128.h"
#include "runtime/interp/arithops.h"
#include "runtime/interp/compare.h"
#include "runtime/internal/fastpath.h"
#include "runtime/interp/nativesvc.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/interp/edit_marks.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

extern "C" {
void ldBNum(int operand);
void ldBNumI(int std);
void addAB(int std);
void subAB(int std);
void multAB(int std);
void native_Around(int places);
void loadAStd(int std);
void native_move_num(int check);
int cmpNumBA(int operand);
}

namespace {

using cobexec::u128;

constexpr uint8_t kAddAB = 4, kLdBNum = 42, kMultAB = 50, kRound = 64, kStNumBA = 84, kSubAB = 92, kExt = 94,
                  kCmpEq = 98, kCmpGt = 100, kCmpLt = 102, kLdBNumI = 119;
constexpr int64_t kBound = 1000000000000000000LL;  // 10^18
// The instructions one block's region may stand for (a loop inside it
// comes back to the native code this often).
constexpr uint32_t kBlockBudget = 100000;

constexpr int64_t kPowers[19] = {1,
                                 10,
                                 100,
                                 1000,
                                 10000,
                                 100000,
                                 1000000,
                                 10000000,
                                 100000000,
                                 1000000000,
                                 10000000000LL,
                                 100000000000LL,
                                 1000000000000LL,
                                 10000000000000LL,
                                 100000000000000LL,
                                 1000000000000000LL,
                                 10000000000000000LL,
                                 100000000000000000LL,
                                 1000000000000000000LL};

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p) { return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2); }

struct Item {
  unsigned char *at;
  int type, digits, scale, size;
};

bool kind_ok(const Item &it) {
  if (it.digits < 1 || it.digits > 18 || it.scale > 0 || it.scale < -18) return false;
  // A big-endian unsigned binary whose bytes hold its digits.
  if (it.type == 21)
    return it.size >= 1 && it.size <= 8 &&
           (it.size == 8 || static_cast<uint64_t>(kPowers[it.digits]) - 1 < (uint64_t{1} << (8 * it.size)));
  if (it.type == 16) return it.size == it.digits;
  if (it.type == 18) return it.size == it.digits + 1;
  if (it.type == 26 || it.type == 29) return it.size == it.digits / 2 + 1;
  return false;
}

bool std_item(int index, Item *it) {
  const ProgramRecord *rec = Apgm;
  if (!rec || index < 1 || index > rec->std_count) return false;
  const StdDescriptor &d = rec->std[index];
  if ((d.flags & kStdThreadRelative) || d.address == 0) return false;
  *it = Item{reinterpret_cast<unsigned char *>(d.address), d.type, d.digits, d.scale, static_cast<int>(d.size)};
  return kind_ok(*it);
}

// The resolved item the translator wrote behind a descriptor-area operand:
// type, digits, scale, size, data-segment offset.
bool desc_item(const unsigned char *r, Item *it) {
  const InterpProgram *pg = Ainterp;
  if (!pg || !pg->dseg || !pg->dseg[0]) return false;
  *it = Item{pg->dseg[0] + be32(r + 4), r[0], r[1], static_cast<int8_t>(r[2]), r[3]};
  return kind_ok(*it);
}

// Packed bytes of two digits: their value, 0xFF for a nibble above 9.
struct PackedValues {
  uint8_t v[256];
  constexpr PackedValues() : v() {
    for (int b = 0; b < 256; ++b)
      v[b] = (b >> 4) > 9 || (b & 15) > 9 ? 0xFF : static_cast<uint8_t>((b >> 4) * 10 + (b & 15));
  }
};
constexpr PackedValues kPacked;

// The item's value; false for a digit or sign the scaled form does not
// take. Digits are gathered in 32 bits, eight or nine at a time.
bool load(const Item &it, int64_t *value) {
  const unsigned char *p = it.at;
  if (it.type == 21) {
    uint64_t u = 0;
    for (int i = 0; i < it.size; ++i) u = u << 8 | p[i];
    if (u >= static_cast<uint64_t>(kBound)) return false;
    *value = static_cast<int64_t>(u);
    return true;
  }
  if (it.type == 16 || it.type == 18) {
    const int n = it.digits, split = n > 9 ? n - 9 : 0;
    uint32_t high = 0, low = 0;
    int i = 0;
    for (; i < split; ++i) {
      const unsigned d = p[i] - static_cast<unsigned>('0');
      if (d > 9) return false;
      high = high * 10 + d;
    }
    for (; i < n; ++i) {
      const unsigned d = p[i] - static_cast<unsigned>('0');
      if (d > 9) return false;
      low = low * 10 + d;
    }
    *value = static_cast<int64_t>(static_cast<uint64_t>(high) * 1000000000u + low);
    // The trailing separate sign: "+" or "-" only.
    if (it.type == 18) {
      if (p[n] == '-') *value = -*value;
      else if (p[n] != '+') return false;
    }
    return true;
  }
  // Packed: two digits a byte, the last byte's low nibble the sign; an
  // even digit count leaves the first high nibble 0.
  const int last = it.size - 1;
  if ((it.digits & 1) == 0 && (p[0] >> 4) != 0) return false;
  uint64_t v = 0;
  uint32_t chunk = 0, scale = 1;
  for (int b = 0; b < last; ++b) {
    const unsigned x = kPacked.v[p[b]];
    if (x > 99) return false;
    chunk = chunk * 100 + x;
    scale *= 100;
    if (scale == 100000000u) {
      v = v * scale + chunk;
      chunk = 0;
      scale = 1;
    }
  }
  const unsigned d = p[last] >> 4, sign = p[last] & 15;
  if (d > 9) return false;
  v = (v * scale + chunk) * 10 + d;
  // C, D and F only, D negative (and only in a signed item).
  if (sign == 0xD && it.type == 26) *value = -static_cast<int64_t>(v);
  else if (sign == 0xC || sign == 0xF) *value = static_cast<int64_t>(v);
  else return false;
  return true;
}

// v at scale s brought to scale t (t <= s): false when it leaves 18 digits.
bool rescale(int64_t *v, int s, int t) {
  const int k = s - t;
  if (k == 0) return true;
  if (k > 18) return *v == 0;
  int64_t r;
  if (__builtin_mul_overflow(*v, kPowers[k], &r) || r >= kBound || r <= -kBound) return false;
  *v = r;
  return true;
}

inline uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The n digits of m (below 10^n), the last at p[n - 1]: nine at a time
// by one 64-bit division while m needs more than 32 bits, then in 32 bits
// (a 64-bit division is a library call on a 32-bit machine).
void put_display(unsigned char *p, uint64_t m, int n) {
  int i = n - 1;
  while (m > 0xFFFFFFFFu && i >= 8) {
    const uint64_t q = m / 1000000000u;
    uint32_t low = static_cast<uint32_t>(m - q * 1000000000u);
    for (int k = 0; k < 9; ++k, --i) {
      p[i] = static_cast<unsigned char>('0' + low % 10);
      low /= 10;
    }
    m = q;
  }
  uint32_t m32 = static_cast<uint32_t>(m);
  for (; i >= 0; --i) {
    p[i] = static_cast<unsigned char>('0' + m32 % 10);
    m32 /= 10;
  }
}

void put_packed(unsigned char *p, uint64_t m, int size, unsigned sign) {
  unsigned char digits[40];
  const int nibbles = size * 2 - 1;
  put_display(digits, m, nibbles);
  for (int b = 0; b < size; ++b) {
    const unsigned hi = digits[2 * b] - '0';
    const unsigned lo = b == size - 1 ? sign : static_cast<unsigned>(digits[2 * b + 1] - '0');
    p[b] = static_cast<unsigned char>(hi << 4 | lo);
  }
}

// Stores v at scale s into it as a MOVE does: low digits beyond the
// item's scale and high digits beyond its digits cut, the magnitude into
// an unsigned item. False (nothing written) where the scaled form leaves
// the result to the general routines.
bool store(const Item &it, int64_t v, int s) {
  if (it.scale < s) {
    if (!rescale(&v, s, it.scale)) return false;
  } else if (it.scale > s) {
    const int k = it.scale - s;
    v = k > 18 ? 0 : v / kPowers[k];
  }
  uint64_t m = magnitude(v);
  if (m >= static_cast<uint64_t>(kPowers[it.digits])) m %= static_cast<uint64_t>(kPowers[it.digits]);
  const bool negative = v < 0;
  if (it.type == 16) {
    put_display(it.at, m, it.digits);
    return true;
  }
  if (it.type == 18) {
    // "-" only for a negative value that is not zero.
    put_display(it.at, m, it.digits);
    it.at[it.digits] = negative && m != 0 ? '-' : '+';
    return true;
  }
  if (it.type == 21) {
    for (int i = it.size - 1; i >= 0; --i, m >>= 8) it.at[i] = static_cast<unsigned char>(m);
    return true;
  }
  // A negative value cut to zero is left to the general routines' sign.
  if (negative && m == 0) return false;
  const CvtInfo *cvt = cobexec::running_cvt();
  if (!cvt) return false;
  const int sign = it.type == 26 ? NPS_sign(negative ? SIGN_NEGATIVE : SIGN_POSITIVE, cvt) : cobexec::npp_sign(cvt);
  put_packed(it.at, m, it.size, static_cast<unsigned>(sign) & 15);
  return true;
}

// Round to p places: half away from zero.
void round_to(int64_t *v, int *s, int places) {
  const int k = -places - *s;
  if (k <= 0) return;
  if (k > 18) {
    *v = 0;
  } else {
    // In 32 bits where both fit (a 64-bit division is a library call on a
    // 32-bit machine).
    const uint64_t d = static_cast<uint64_t>(kPowers[k]), m = magnitude(*v) + d / 2;
    const uint64_t q = (m | d) <= 0xFFFFFFFFu ? static_cast<uint32_t>(m) / static_cast<uint32_t>(d) : m / d;
    *v = *v >= 0 ? static_cast<int64_t>(q) : -static_cast<int64_t>(q);
  }
  *s = -places;
}

// w / d for d below 2^32, in four 64-by-32 steps (the general 128-bit
// division walks bit by bit where the machine has no 128-bit type).
u128 divide_small(u128 w, uint32_t d) {
  const uint64_t hi = static_cast<uint64_t>(w >> 64), lo = static_cast<uint64_t>(w);
  const uint32_t limbs[4] = {static_cast<uint32_t>(hi >> 32), static_cast<uint32_t>(hi),
                             static_cast<uint32_t>(lo >> 32), static_cast<uint32_t>(lo)};
  uint64_t r = 0, q[4];
  for (int i = 0; i < 4; ++i) {
    const uint64_t cur = r << 32 | limbs[i];
    q[i] = cur / d;
    r = cur - q[i] * d;
  }
  return static_cast<u128>(q[0] << 32 | q[1]) << 64 | static_cast<u128>(q[2] << 32 | q[3]);
}
u128 divide_pow10(u128 w, int k) {
  for (; k >= 9; k -= 9) w = divide_small(w, 1000000000u);
  return k ? divide_small(w, static_cast<uint32_t>(kPowers[k])) : w;
}

// The digits of w (0 for 0).
int digits128(u128 w) {
  if (!(w >> 64)) {
    const uint64_t v = static_cast<uint64_t>(w);
    int m = 0;
    while (m < 19 && v >= static_cast<uint64_t>(kPowers[m])) ++m;
    return m == 19 && v >= 10000000000000000000ull ? 20 : m;
  }
  int m = 20;  // 2^64 has twenty digits
  for (u128 p = static_cast<u128>(10000000000000000000ull) * 10u; m < 39 && w >= p; p *= 10u) ++m;
  return m;
}

// A product beyond 18 digits stored into it, as the digit form keeps it:
// more than half the work length of digits (the places counted) loses
// fraction digits, truncated, then the item's scale and digits cut it.
// False (nothing written) for one whose integer part alone has more
// digits (the general routines' size error), a receiver with more decimal
// places, or a negative value cut to zero; a ROUNDED product never comes
// here (the digit form rounds what it kept).
bool store_wide(const Item &it, u128 w, bool negative, int s) {
  const CvtInfo *cvt = cobexec::running_cvt();
  if (!cvt) return false;
  const int half = cobexec::work_length(cvt) / 2, m = digits128(w);
  const int sig = m > -s ? m : -s;
  if (sig > half) {
    if (m + s > half) return false;
    w = divide_pow10(w, sig - half);
    s += sig - half;
  }
  if (it.scale < s) return false;
  w = divide_pow10(w, it.scale - s);
  const u128 q = divide_pow10(w, it.digits);
  const uint64_t r = static_cast<uint64_t>(w - q * static_cast<u128>(static_cast<uint64_t>(kPowers[it.digits])));
  if (negative && r == 0) return false;
  return store(it, negative ? -static_cast<int64_t>(r) : static_cast<int64_t>(r), it.scale);
}

int operand_bytes(uint8_t op) { return (op == kLdBNum || op == kCmpEq || op == kCmpGt || op == kCmpLt) ? 11 : 3; }

// The scaled form; answers 1 for a store, 2 for a compare (its result in
// *compare), 0 when it is not taken (nothing written).
int scaled(const unsigned char *pc, int count, int *compare) {
  // A pending subscript is the load's, as the general routines take it.
  if (Arca.index2 != 0 || Arca.refmod) return 0;
  // Below a work length of 40 the digit form keeps fewer digits than
  // 18-digit operands and their products have (a product's low-order
  // places go first): the general routines then, which cut them so.
  const CvtInfo *cvt = cobexec::running_cvt();
  if (!cvt || cobexec::work_length(cvt) < CVT_WORK_18) return 0;
  const intptr_t subscript = Arca.index;
  int64_t v = 0;
  int s = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t op = pc[0];
    const unsigned char *r = pc + 3;
    const int operand = be16(pc + 1);
    pc += operand_bytes(op);
    Item it;
    int64_t x;
    switch (op) {
      case kExt:
        // A subscript pending here is the first operand's: the general
        // routines take it.
        if (subscript != 0) return 0;
        v = 1;
        s = 0;
        continue;
      case kLdBNum:
      case kLdBNumI:
        if (!(op == kLdBNum ? desc_item(r, &it) : std_item(operand, &it))) return 0;
        it.at += subscript;
        if (!load(it, &v)) return 0;
        s = it.scale;
        continue;
      case kRound:
        round_to(&v, &s, operand);
        continue;
      case kStNumBA:
        if (!std_item(operand, &it)) return 0;
        return store(it, v, s) ? 1 : 0;
      case kCmpEq: case kCmpGt: case kCmpLt: {
        if (!desc_item(r, &it) || !load(it, &x)) return 0;
        int t = it.scale < s ? it.scale : s;
        if (!rescale(&v, s, t) || !rescale(&x, it.scale, t)) return 0;
        *compare = v < x ? -1 : v > x ? 1 : 0;
        return 2;
      }
      default:
        if (!std_item(operand, &it) || !load(it, &x)) return 0;
        if (op == kMultAB) {
          int64_t p;
          if (__builtin_mul_overflow(v, x, &p) || p >= kBound || p <= -kBound) {
            // A product of up to 36 digits that only the store follows:
            // in 128 bits.
            const int scale = s + it.scale;
            if (i + 2 != count || pc[0] != kStNumBA || !std_item(be16(pc + 1), &it)) return 0;
            const u128 w = static_cast<u128>(magnitude(v)) * static_cast<u128>(magnitude(x));
            return store_wide(it, w, (v < 0) != (x < 0), scale) ? 1 : 0;
          }
          v = p;
          s += it.scale;
          if (s < -18) return 0;
        } else {
          const int t = it.scale < s ? it.scale : s;
          if (!rescale(&v, s, t) || !rescale(&x, it.scale, t)) return 0;
          v = op == kAddAB ? v + x : v - x;
          s = t;
          if (v >= kBound || v <= -kBound) return 0;
        }
        continue;
    }
  }
  return 0;
}

}  // namespace

extern "C" int decStatement(int offset) {
  unsigned char *at = Acseg_base + offset;
  // The statement's own code bytes first, for the interpreter's plan of it
  // (kept per copy); then the instructions as decoded by the translator.
  // A block of statements: its copy's length in two bytes behind 0xFF; the
  // place in the copy where the region stopped, -1 when it took nothing.
  if (at[0] == 0xFF) {
    const cobexec::fast::Done d = cobexec::fast::copied_region(at + 3, kBlockBudget);
    return d.instructions ? static_cast<int>(d.next - (at + 3)) : -1;
  }
  const int copied = at[0];
  const unsigned char *pc = at + 1 + copied;
  const int count = pc[0];
  ++pc;
  // No decoded instructions: the native code does them when the plan is
  // not taken (1: taken, 0: not).
  if (count == 0) return copied && cobexec::fast::copied_statement(at + 1).instructions ? 1 : 0;
  int compare = 0;
  const int taken = scaled(pc, count, &compare);
  if (taken) {
    Arca.index = 0;
    return taken == 1 ? 0 : compare;
  }
  if (copied) {
    const cobexec::fast::Done d = cobexec::fast::copied_statement(at + 1);
    if (d.instructions) return d.compare ? comp_result : 0;
  }
  // The instructions one by one, each report naming its own as the
  // interpreter names it, by its end (Ext LdBOne 2 bytes, the others 3):
  // they lie one behind the other in the intermediate code from the
  // statement's first, whose end the call's return point names.
  const auto length = [](uint8_t op) { return op == kExt ? 2u : 3u; };
  const uint32_t first_end = length(pc[0]);
  uint32_t end = 0;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t op = pc[0];
    const int operand = be16(pc + 1);
    pc += operand_bytes(op);
    end += length(op);
    Anative_statement_step = end - first_end;
    bool last = false;
    switch (op) {
      case kExt: cobexec::ops::LdBOne(); break;
      case kLdBNum: ldBNum(operand); break;
      case kLdBNumI: ldBNumI(operand); break;
      case kAddAB: addAB(operand); break;
      case kSubAB: subAB(operand); break;
      case kMultAB: multAB(operand); break;
      case kRound: native_Around(operand); break;
      case kStNumBA:
        loadAStd(operand);
        native_move_num(0);
        last = true;
        break;
      default:
        result = cmpNumBA(operand);
        last = true;
        break;
    }
    if (last) break;
  }
  Anative_statement_step = 0;
  return result;
}

// Taken per edited move, as the runtime's own edits take them: a program
// may change the decimal point (DECIMAL_POINT, the screen manager's point
// while accepting) between two moves.
extern "C" int editMarks(void) {
  unsigned char point, comma;
  cobexec::edit::plain_marks(&point, &comma);
  return static_cast<int>(point | static_cast<unsigned>(comma) << 8 | static_cast<unsigned>(Asuppress_char) << 16);
}
