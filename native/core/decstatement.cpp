// The Statement of the decimal statements' own IA-32 code: loads of
// display, packed and binary items, the accumulator's work, roundings and
// stores (decnative.cpp runs it over a statement's instructions).
#include "native/core/decparts.h"

namespace native {
namespace decn {

bool Statement::load(const Item &it, Value *v) {
  if (it.type == 21) return load_binary(it, v);
  if (it.type != 16 && it.type != 18 && it.type != 26 && it.type != 29) return false;
  v->digits = it.digits;
  v->scale = it.scale;
  v->unsigned_ = it.type == 16 || it.type == 29;
  if (const Kept *k = kept(it)) {
    e_.cmp_mem_zero(EBP, slot_flag(k->slot), false);
    e_.to_fallback(1, 1);
    e_.load(EAX, EBP, slot_low(k->slot));
    if (v->wide()) e_.load(EDX, EBP, slot_low(k->slot) + 4);
    return true;
  }
  // A carried value from its slot; else from the digits, left in the
  // slot for the loads after. (A subscripted operand's element is not
  // the item its address names.)
  if (const int c = e_.on && !subscripted_ ? carried_of(it) : -1; c >= 0) {
    const int slot = kKeptSlots + c;
    const std::int64_t hit = e_.label();
    e_.cmp_mem_zero(EBP, slot_flag(slot), false);
    e_.jump(1, 0, hit);
    if (!load_digits(it, v)) return false;
    e_.store(EBP, slot_low(slot), EAX);
    if (v->wide()) e_.store(EBP, slot_low(slot) + 4, EDX);
    e_.store_imm(EBP, slot_flag(slot), 1);
    e_.define(hit);
    e_.load(EAX, EBP, slot_low(slot));
    if (v->wide()) e_.load(EDX, EBP, slot_low(slot) + 4);
    return true;
  }
  return load_digits(it, v);
}

bool Statement::load_digits(const Item &it, Value *v) {
  const int n = it.digits;
  if (it.type == 16 || it.type == 18) {
    if (n <= 9) {
      display_value(it.at, n);
    } else {
      // The low nine digits aside, then the high ones times 10^9.
      display_value(it.at + n - 9, 9);
      e_.store(ESP, 0, EAX);
      display_value(it.at, n - 9);
      high_times_1e9();
    }
  } else {
    // Two digits a byte before the last, whose high nibble is the last
    // digit; an even digit count leaves the first nibble a zero.
    if (!(n & 1)) {
      e_.load_u8(ECX, it.at);
      e_.shift(5, ECX, 4);
      e_.to_fallback(1, 0);
    }
    const int full = it.size - 1, low = full < 4 ? full : 4;
    const auto last_digit = [&] {
      e_.load_u8(ECX, it.at + full);
      e_.shift(5, ECX, 4);
      e_.alu(7, ECX, 9);
      e_.to_fallback(4, 1);
      if (full) {
        e_.lea(EAX, EAX, EAX, 2);
        e_.lea(EAX, ECX, EAX, 1);
      } else {
        e_.mov(EAX, ECX);
      }
    };
    if (n <= 9) {
      if (full) packed_value(it.at, full);
      last_digit();
    } else {
      packed_value(it.at + full - low, low);
      last_digit();
      e_.store(ESP, 0, EAX);
      packed_value(it.at, full - low);
      high_times_1e9();
    }
  }
  // The sign.
  const std::int64_t ok = e_.label();
  if (it.type == 29) {
    e_.load_u8(ECX, it.at + it.size - 1);
    e_.alu(4, ECX, 15);
    e_.alu(7, ECX, 0xC);
    e_.jump(1, 1, ok);
    e_.alu(7, ECX, 0xF);
    e_.to_fallback(1, 0);
  } else if (it.type == 26 || it.type == 18) {
    const std::int64_t positive = e_.label();
    const bool packed = it.type == 26;
    if (packed) {
      e_.load_u8(ECX, it.at + it.size - 1);
      e_.alu(4, ECX, 15);
    } else {
      e_.load_u8(ECX, it.at + n);
    }
    e_.alu(7, ECX, packed ? 0xD : '-');
    e_.jump(1, 0, positive);
    negate_loaded(v->wide());
    e_.jump(0, 1, ok);
    e_.define(positive);
    if (packed) {
      e_.alu(7, ECX, 0xC);
      e_.jump(1, 1, ok);
      e_.alu(7, ECX, 0xF);
    } else {
      e_.alu(7, ECX, '+');
    }
    e_.to_fallback(1, 0);
  }
  e_.define(ok);
  return true;
}

bool Statement::load_binary(const Item &it, Value *v) {
  if ((it.size != 2 && it.size != 4) || it.digits > 9) return false;
  v->digits = it.digits;
  v->scale = it.scale;
  v->unsigned_ = true;
  if (const Kept *k = kept(it)) {
    e_.cmp_mem_zero(EBP, slot_flag(k->slot), false);
    e_.to_fallback(1, 1);
    e_.load(EAX, EBP, slot_low(k->slot));
    return true;
  }
  if (it.size == 2) e_.load_u16(EAX, it.at);
  else e_.load(EAX, EBX, it.at);
  e_.bswap(EAX);
  if (it.size == 2) e_.shift(5, EAX, 16);
  e_.alu(7, EAX, kPow[it.digits]);
  e_.to_fallback(5, 0);
  return true;
}

bool Statement::store_binary(const Item &it) {
  if ((it.size != 2 && it.size != 4) || it.digits > 9) return false;
  const int n = it.digits;
  if (acc_.wide()) split_magnitude();
  else e_.mov(EAX, ESI);
  if (e_.on) keep_or_drop(it);
  if (acc_.digits > n && n < 9) {
    e_.mov(ECX, EAX);
    divide_small(n, acc_.wide() ? kPow[9] - 1 : pow10(acc_.digits) - 1);
    e_.imul_imm(EDX, EDX, kPow[n]);
    e_.sub(ECX, EDX);
  } else {
    e_.mov(ECX, EAX);
  }
  e_.bswap(ECX);
  if (it.size == 2) {
    e_.shift(5, ECX, 16);
    e_.store16(it.at, ECX);
  } else {
    e_.store(EBX, it.at, ECX);
  }
  return true;
}

void Statement::packed_key(const Item &it, int r, int l) {
  e_.load(r, EBX, it.at);
  e_.digits_or_fallback(r);
  e_.bswap(r);
  e_.load_u8(l, it.at + 4);
  e_.mov(ECX, l);
  e_.alu(4, ECX, 15);
  const std::int64_t ok = e_.label();
  e_.alu(7, ECX, 0xC);
  e_.jump(1, 1, ok);
  e_.alu(7, ECX, 0xF);
  e_.to_fallback(1, 0);
  e_.define(ok);
  e_.shift(5, l, 4);
  e_.alu(7, l, 9);
  e_.to_fallback(4, 1);
}

void Statement::high_times_1e9() {
  e_.imm(ECX, kPow[9]);
  e_.f7(4, ECX);
  e_.rm(0x03, "add", EAX, ESP, 0);
  e_.alu(2, EDX, 0);
}

void Statement::display_value(std::int32_t at, int count) {
  for (int i = 0; i < count;) {
    const int m = piece_size(count - i);
    const std::uint32_t ones = m == 4 ? 0xFFFFFFFFu : m == 2 ? 0xFFFFu : 0xFFu;
    piece(at + i, m);
    // High nibbles 3, and low ones that take 6 without a carry.
    e_.mov(ECX, EDX);
    e_.alu(4, ECX, 0xF0F0F0F0u & ones);
    e_.alu(7, ECX, 0x30303030u & ones);
    e_.to_fallback(1, 0);
    e_.mov(ECX, EDX);
    e_.alu(0, ECX, 0x06060606u & ones);
    e_.alu(4, ECX, 0xF0F0F0F0u & ones);
    e_.alu(7, ECX, 0x30303030u & ones);
    e_.to_fallback(1, 0);
    e_.alu(4, EDX, 0x0F0F0F0Fu & ones);
    bytes_value(m, 10);
    gather(i == 0, kPow[m]);
    i += m;
  }
}

void Statement::packed_value(std::int32_t at, int count) {
  for (int i = 0; i < count;) {
    const int m = piece_size(count - i);
    const std::uint32_t ones = m == 4 ? 0xFFFFFFFFu : m == 2 ? 0xFFFFu : 0xFFu;
    piece(at + i, m);
    e_.digits_or_fallback(EDX, m);
    // Each byte hi * 16 + lo to hi * 10 + lo.
    e_.mov(ECX, EDX);
    e_.shift(5, ECX, 4);
    e_.alu(4, ECX, 0x0F0F0F0Fu & ones);
    e_.lea(ECX, ECX, ECX, 1);
    e_.add(ECX, ECX);
    e_.sub(EDX, ECX);
    bytes_value(m, 100);
    gather(i == 0, m == 4 ? kPow[8] : m == 2 ? kPow[4] : kPow[2]);
    i += m;
  }
}

void Statement::bytes_value(int m, std::uint32_t base) {
  if (m == 1) return;
  e_.mov(ECX, EDX);
  e_.shift(5, ECX, 8);
  e_.alu(4, ECX, 0x00FF00FF);
  e_.alu(4, EDX, m == 4 ? 0x00FF00FF : 0xFF);
  e_.imul_imm(EDX, EDX, base);
  e_.add(EDX, ECX);
  if (m == 4) halves(base * base);
}

void Statement::piece(std::int32_t at, int m) {
  if (m == 4) e_.load(EDX, EBX, at);
  else if (m == 2) e_.load_u16(EDX, at);
  else e_.load_u8(EDX, at);
}

void Statement::halves(std::uint32_t factor) {
  e_.mov(ECX, EDX);
  e_.shift(5, ECX, 16);
  e_.alu(4, EDX, 0xFFFF);
  e_.imul_imm(EDX, EDX, factor);
  e_.add(EDX, ECX);
}

void Statement::gather(bool first, std::uint32_t factor) {
  if (first) {
    e_.mov(EAX, EDX);
  } else {
    e_.imul_imm(EAX, EAX, factor);
    e_.add(EAX, EDX);
  }
}

void Statement::negate_loaded(bool wide) {
  e_.f7(3, EAX);
  if (wide) {
    e_.alu(2, EDX, 0);
    e_.f7(3, EDX);
  }
}

void Statement::take(const Value &v) {
  e_.mov(ESI, EAX);
  if (v.wide()) e_.mov(EDI, EDX);
  acc_ = v;
}

void Statement::widen_acc() {
  e_.mov(EDI, ESI);
  e_.shift(7, EDI, 31);
}

bool Statement::scale_acc(int k) {
  if (k == 0) return true;
  if (acc_.digits + k > 18) return false;
  while (k > 0) {
    const int step = k > 9 ? 9 : k;
    const int digits = acc_.digits + step;
    if (digits <= 9) {
      e_.imul_imm(ESI, ESI, kPow[step]);
    } else {
      if (!acc_.wide()) widen_acc();
      e_.mov(EAX, ESI);
      e_.imm(EDX, kPow[step]);
      e_.f7(4, EDX);
      e_.imul_imm(EDI, EDI, kPow[step]);
      e_.add(EDI, EDX);
      e_.mov(ESI, EAX);
    }
    acc_.digits = digits;
    acc_.scale -= step;
    k -= step;
  }
  return true;
}

bool Statement::scale_loaded(Value *v, int k) {
  if (v->digits + k > 18) return false;
  while (k > 0) {
    const int step = k > 9 ? 9 : k;
    const int digits = v->digits + step;
    if (digits <= 9) {
      e_.imul_imm(EAX, EAX, kPow[step]);
    } else {
      if (!v->wide()) e_.cdq();
      e_.imul_imm(ECX, EDX, kPow[step]);
      e_.imm(EDX, kPow[step]);
      e_.f7(4, EDX);
      e_.add(EDX, ECX);
    }
    v->digits = digits;
    v->scale -= step;
    k -= step;
  }
  return true;
}

bool Statement::add(const Item &it, bool subtract) {
  const int t = it.scale < acc_.scale ? it.scale : acc_.scale;
  if (!scale_acc(acc_.scale - t)) return false;
  Value x;
  if (!load(it, &x) || !scale_loaded(&x, x.scale - t)) return false;
  const int digits = (acc_.digits > x.digits ? acc_.digits : x.digits) + 1;
  // (A sum of two unsigned values below 10^18 fits 63 bits: the store
  // takes it.)
  if (digits > 18 && (digits > 19 || subtract || !acc_.unsigned_ || !x.unsigned_)) return false;
  if (digits <= 9) {
    if (subtract) e_.sub(ESI, EAX);
    else e_.add(ESI, EAX);
  } else {
    if (!acc_.wide()) widen_acc();
    if (!x.wide()) e_.cdq();
    if (subtract) {
      e_.sub(ESI, EAX);
      e_.sbb(EDI, EDX);
    } else {
      e_.add(ESI, EAX);
      e_.adc(EDI, EDX);
    }
  }
  acc_.digits = digits;
  acc_.unsigned_ = !subtract && acc_.unsigned_ && x.unsigned_;
  return true;
}

bool Statement::multiply(const Item &it) {
  Value x;
  if (acc_.digits + it.digits > 18 || acc_.scale + it.scale < -18) return false;
  if (!load(it, &x)) return false;
  const int digits = acc_.digits + x.digits;
  const bool both_unsigned = acc_.unsigned_ && x.unsigned_;
  if (digits <= 9) {
    e_.imul(ESI, EAX);
  } else if (!acc_.wide() && !x.wide()) {
    e_.f7(both_unsigned ? 4 : 5, ESI);
    e_.mov(ESI, EAX);
    e_.mov(EDI, EDX);
  } else {
    // The low 64 bits of the product, which holds it whole.
    if (!acc_.wide()) widen_acc();
    if (!x.wide()) e_.cdq();
    e_.mov(ECX, EDX);
    e_.imul(ECX, ESI);
    e_.imul(EDI, EAX);
    e_.add(EDI, ECX);
    e_.f7(4, ESI);
    e_.add(EDI, EDX);
    e_.mov(ESI, EAX);
  }
  acc_.digits = digits;
  acc_.scale += x.scale;
  acc_.unsigned_ = both_unsigned;
  return true;
}

void Statement::magnitude() {
  if (acc_.unsigned_) return;
  e_.mov(EAX, acc_.wide() ? EDI : ESI);
  e_.shift(7, EAX, 31);
  e_.store(ESP, 0, EAX);
  e_.xor_(ESI, EAX);
  if (acc_.wide()) e_.xor_(EDI, EAX);
  e_.sub(ESI, EAX);
  if (acc_.wide()) e_.sbb(EDI, EAX);
}

void Statement::apply_sign() {
  if (acc_.unsigned_) return;
  e_.load(EAX, ESP, 0);
  e_.xor_(ESI, EAX);
  if (acc_.wide()) e_.xor_(EDI, EAX);
  e_.sub(ESI, EAX);
  if (acc_.wide()) e_.sbb(EDI, EAX);
}

void Statement::split_1e9() {
  e_.mov(EAX, ESI);
  e_.shift(5, EAX, 30);
  e_.lea(ECX, EAX, EDI, 2);
  e_.mov(EAX, ECX);
  e_.imm(EDX, 2305843009u);  // floor(2^61 / 10^9)
  e_.f7(4, EDX);
  e_.shift(5, EAX, 31);
  e_.lea(EDI, EAX, EDX, 1);
  e_.imul_imm(EDX, EDI, kPow[9]);
  e_.mov(EAX, ESI);
  e_.sub(EAX, EDX);
  for (int i = 0; i < 2; ++i) {
    // (remainder >= 10^9: one more in the quotient, 10^9 less in it.)
    e_.alu(7, EAX, kPow[9]);
    e_.sbb(EDX, EDX);
    e_.alu(6, EDX, -1);
    e_.sub(EDI, EDX);
    e_.alu(4, EDX, kPow[9]);
    e_.sub(EAX, EDX);
  }
}

void Statement::unless_narrow(std::int64_t label) {
  e_.test(EDI, EDI);
  e_.jump(1, 0, label);
  e_.alu(7, ESI, kPow[9] - 1);
  e_.jump(4, 1, label);
}

void Statement::split_magnitude() {
  const std::int64_t split = e_.label(), done = e_.label();
  unless_narrow(split);
  e_.mov(EAX, ESI);
  e_.jump(0, 1, done);
  e_.define(split);
  split_1e9();
  e_.define(done);
}

void Statement::divide_small(int k, std::uint64_t largest) {
  const std::uint64_t d = kPow[k];
  if (largest > 0xFFFFFFFFu) largest = 0xFFFFFFFFu;
  for (int n = 0; n < 31; ++n) {
    const std::uint64_t m = ((std::uint64_t{1} << n) + d - 1) / d;
    if (largest * m >> 32) break;
    if (largest * (m * d - (std::uint64_t{1} << n)) < (std::uint64_t{1} << n)) {
      e_.imul_imm(EDX, EAX, static_cast<std::uint32_t>(m));
      if (n) e_.shift(5, EDX, n);
      return;
    }
  }
  for (int n = 32; n < 64; ++n) {
    const std::uint64_t m = ((std::uint64_t{1} << n) + d - 1) / d;
    if (m >> 32) break;
    const std::uint64_t excess = m * d - (std::uint64_t{1} << n);
    // (largest < 2^31 and excess < d <= 10^9 < 2^30: no overflow.)
    if (largest * excess < (std::uint64_t{1} << n)) {
      e_.imm(EDX, static_cast<std::uint32_t>(m));
      e_.f7(4, EDX);
      if (n > 32) e_.shift(5, EDX, n - 32);
      return;
    }
  }
  // (Never: 32 bits always hold such a reciprocal for values below 2^31.)
  e_.xor_(EDX, EDX);
  e_.imm(ECX, static_cast<std::uint32_t>(d));
  e_.f7(6, ECX);
  e_.mov(EDX, EAX);
}

void Statement::divide_magnitude(int k, bool rounding) {
  const std::uint32_t d = kPow[k];
  if (!acc_.wide()) {
    e_.mov(EAX, ESI);
    if (rounding) e_.alu(0, EAX, d / 2);
    divide_small(k, pow10(acc_.digits) - 1 + (rounding ? d / 2 : 0));
    e_.mov(ESI, EDX);
  } else {
    // Below 10^9 as a narrow value (edi stays zero).
    const std::int64_t wide = e_.label(), done = e_.label();
    unless_narrow(wide);
    e_.mov(EAX, ESI);
    if (rounding) e_.alu(0, EAX, d / 2);
    divide_small(k, kPow[9] - 1 + (rounding ? d / 2 : 0));
    e_.mov(ESI, EDX);
    e_.jump(0, 1, done);
    e_.define(wide);
    if (rounding) {
      e_.alu(0, ESI, d / 2);
      e_.alu(2, EDI, 0);
    }
    // (high * 10^9 + low) / 10^k = high * 10^(9 - k) + low / 10^k.
    split_1e9();
    if (k == 9) {
      e_.mov(ESI, EDI);
      e_.xor_(EDI, EDI);
    } else {
      divide_small(k, kPow[9] - 1);
      e_.mov(ECX, EDX);
      e_.mov(EAX, EDI);
      e_.imm(EDX, kPow[9 - k]);
      e_.f7(4, EDX);
      e_.add(EAX, ECX);
      e_.alu(2, EDX, 0);
      e_.mov(ESI, EAX);
      e_.mov(EDI, EDX);
    }
    e_.define(done);
  }
  int digits = acc_.digits - k + (rounding ? 1 : 0);
  if (digits < 1) digits = 1;
  acc_.digits = digits;
}

bool Statement::round(int places) {
  if (places < 0 || places > 18 || acc_.digits > 18) return false;
  const int k = -places - acc_.scale;
  if (k <= 0) return true;
  if (k > 18) {
    e_.xor_(ESI, ESI);
    acc_ = Value{1, -places, true};
    return true;
  }
  if (k > 9) return false;
  magnitude();
  divide_magnitude(k, true);
  apply_sign();
  acc_.scale = -places;
  return true;
}

void Statement::bcd16(int r) {
  e_.imul_imm(EAX, r, 5243);  // (r * 5243) >> 19 = r / 100 below 43699
  e_.shift(5, EAX, 19);
  e_.imul_imm(ESI, EAX, 100);
  e_.sub(r, ESI);
  e_.shift(4, EAX, 16);
  e_.or_(r, EAX);
  e_.imul_imm(EAX, r, 103);  // (x * 103) >> 10 = x / 10 below 179
  e_.shift(5, EAX, 10);
  e_.alu(4, EAX, 0x000F000F);
  e_.lea(ESI, EAX, EAX, 1);
  e_.lea(r, r, ESI, 1);
  e_.mov(EAX, r);
  e_.shift(5, EAX, 8);
  e_.or_(r, EAX);
}

void Statement::next_digit(std::uint64_t bound) {
  e_.mov(ECX, EAX);
  divide_small(1, bound - 1);
  e_.mov(EAX, EDX);
  e_.lea(EDX, EDX, EDX, 2);
  e_.add(EDX, EDX);
  e_.sub(ECX, EDX);
}

void Statement::pair_digits(std::uint64_t bound) {
  e_.mov(ECX, EAX);
  divide_small(2, bound - 1);
  e_.mov(EAX, EDX);
  e_.imul_imm(EDX, EDX, 100);
  e_.sub(ECX, EDX);
  e_.imul_imm(EDX, ECX, 205);
  e_.shift(5, EDX, 11);
}

bool Statement::store(const Item &it) {
  if (it.type != 16 && it.type != 18 && it.type != 26 && it.type != 29 && it.type != 21) return false;
  if (acc_.digits > 18) {
    // An unsigned sum below 2 * 10^18, into a receiver that keeps none
    // of its nineteenth digit: less 10^18 where it has one.
    if (!acc_.unsigned_ || it.scale < acc_.scale || it.digits + it.scale - acc_.scale > 18) return false;
    const std::int64_t below = e_.label();
    const std::uint64_t limit = pow10(18);
    e_.alu(7, ESI, static_cast<std::int64_t>(limit & 0xFFFFFFFFu));
    e_.mov(EAX, EDI);
    e_.alu(3, EAX, static_cast<std::int64_t>(limit >> 32));
    e_.jump(5, 1, below);
    e_.alu(5, ESI, static_cast<std::int64_t>(limit & 0xFFFFFFFFu));
    e_.alu(3, EDI, static_cast<std::int64_t>(limit >> 32));
    e_.define(below);
    acc_.digits = 18;
  }
  const bool signed_value = !acc_.unsigned_;
  bool magnitude_taken = false;
  if (it.scale < acc_.scale) {
    if (!scale_acc(acc_.scale - it.scale)) return false;
  } else if (it.scale > acc_.scale) {
    const int k = it.scale - acc_.scale;
    if (k > 9) return false;
    magnitude();
    magnitude_taken = true;
    divide_magnitude(k, false);
    acc_.scale = it.scale;
    // A negative value cut to zero is zero.
    if (signed_value) {
      const std::int64_t kept = e_.label();
      e_.mov(EAX, ESI);
      if (acc_.wide()) e_.or_(EAX, EDI);
      else e_.test(EAX, EAX);
      e_.jump(1, 0, kept);
      e_.store(ESP, 0, EAX);
      e_.define(kept);
    }
  }
  if (!magnitude_taken) magnitude();
  if (it.type == 21) return store_binary(it);
  const int n = it.digits;
  // A negative value whose digits the receiver cuts may leave zero, whose
  // sign the general routines decide: here only values that fit.
  if (signed_value && it.type != 16 && acc_.digits > n) {
    const std::uint64_t limit = pow10(n);
    if (!acc_.wide()) {
      e_.alu(7, ESI, static_cast<std::int64_t>(limit));
      e_.to_fallback(5, 0);
    } else if (n <= 9) {
      e_.test(EDI, EDI);
      e_.to_fallback(1, 0);
      e_.alu(7, ESI, static_cast<std::int64_t>(limit));
      e_.to_fallback(5, 0);
    } else {
      const std::int64_t fits = e_.label();
      e_.alu(7, EDI, static_cast<std::int64_t>(limit >> 32));
      e_.to_fallback(4, 1);
      e_.jump(5, 1, fits);
      e_.alu(7, ESI, static_cast<std::int64_t>(limit & 0xFFFFFFFFu));
      e_.to_fallback(5, 0);
      e_.define(fits);
    }
    acc_.digits = n;
  }
  const bool sign_kept = signed_value;
  // The low nine digits in eax, the high ones in edi.
  if (acc_.wide()) {
    split_magnitude();
  } else {
    e_.mov(EAX, ESI);
  }
  if (e_.on) keep_or_drop(it);
  const bool packed = it.type == 26 || it.type == 29;
  const int positive = packed ? packed_positive(p_, it.type) : 0;
  Pieces out(e_, it);
  // What eax holds lies below left.
  std::uint64_t left = pow10(acc_.digits < 9 ? acc_.digits : 9);
  const auto took = [&](std::uint64_t d) { left = (left + d - 1) / d; };
  for (int k = 0; k < n;) {
    const bool zero = k >= acc_.digits;
    if (k == 9 && !zero) {
      e_.mov(EAX, EDI);
      left = pow10(acc_.digits - 9);
    }
    if (!packed) {
      const std::int32_t place = it.at + n - 1 - k;
      // Two digits at a time where both come from one chunk (the low
      // one holds digits 0 to 8) and go to one piece.
      const bool pair = k + 1 < n && k + 1 != 9 && out.one_piece(place - 1);
      if (zero) {
        out.byte(place, '0');
        ++k;
      } else if (pair) {
        // (10 * high + low) * 256 - 2559 * high = low * 256 + high.
        pair_digits(left);
        took(100);
        e_.shift(4, ECX, 8);
        e_.imul_imm(EDX, EDX, 2559);
        e_.sub(ECX, EDX);
        e_.alu(0, ECX, 0x3030);
        out.word(place - 1);
        k += 2;
      } else {
        next_digit(left);
        took(10);
        e_.alu(0, ECX, '0');
        out.byte(place, -1);
        ++k;
      }
      continue;
    }
    // Digit k is nibble k + 1 from the end: the sign's byte for k 0,
    // then a byte of digits k (low) and k + 1 (high) for each odd k.
    const std::int32_t byte = it.at + it.size - 1 - (k + 1) / 2;
    if (k == 0) {
      if (zero) {
        e_.xor_(ECX, ECX);
      } else {
        next_digit(left);
        took(10);
      }
      e_.shift(4, ECX, 4);
      if (it.type == 26 && sign_kept) {
        e_.load(EDX, ESP, 0);
        e_.alu(4, EDX, 0xD ^ positive);
        e_.alu(6, EDX, positive);
        e_.or_(ECX, EDX);
      } else {
        e_.alu(1, ECX, positive);
      }
      out.byte(byte, -1);
      ++k;
    } else if (k == 1 && n >= 9 && acc_.digits > 2) {
      // Digits 1 to 8 (the 4-byte piece before the sign's byte) from
      // eax, below 10^8, at once.
      e_.mov(ECX, EAX);
      divide_small(4, kPow[8] - 1);
      e_.imul_imm(EAX, EDX, 10000);
      e_.sub(ECX, EAX);
      bcd16(ECX);
      bcd16(EDX);
      e_.alu(4, ECX, 0xFFFF);
      e_.shift(4, EDX, 16);
      e_.or_(ECX, EDX);
      e_.bswap(ECX);
      e_.store(EBX, it.at + it.size - 5, ECX);
      k = 9;
    } else if (zero) {
      out.byte(byte, 0);
      k += 2;
    } else if (k + 1 < n) {
      // r = 10 * high + low into 16 * high + low: r + 6 * high.
      pair_digits(left);
      took(100);
      e_.lea(EDX, EDX, EDX, 1);
      e_.lea(ECX, ECX, EDX, 1);
      out.byte(byte, -1);
      k += 2;
    } else {
      next_digit(left);
      took(10);
      out.byte(byte, -1);
      ++k;
    }
  }
  if (it.type == 18) {
    if (sign_kept) {
      e_.load(ECX, ESP, 0);
      e_.alu(4, ECX, '-' ^ '+');
      e_.alu(6, ECX, '+');
      e_.store8(it.at + n, ECX);
    } else {
      e_.store8_imm(it.at + n, '+');
    }
  }
  return true;
}

void Statement::keep(const Item &it) {
  g_kept.drop_overlapping(it);
  // Carried values of other items over its bytes are stale now.
  const int carried = carried_of(it);
  for (int c = 0; c < carried_count(); ++c)
    if (c != carried && carried_overlaps(c, it.at, it.size)) e_.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  if (carried < 0 && (g_frame_locals < kFrameLocals || !read_after(p_, next_, it))) return;
  const int slot = carried >= 0 ? kKeptSlots + carried : g_kept.take(it);
  const int n = it.digits;
  const bool wide = n > 9, cut = acc_.digits > n;
  const bool signed_ = !acc_.unsigned_ && (it.type == 18 || it.type == 26);
  const std::int32_t at = slot_low(slot);
  if (!wide) {
    e_.mov(ESI, EAX);
    if (cut && n < 9) {
      divide_small(n, acc_.wide() ? kPow[9] - 1 : pow10(acc_.digits) - 1);
      e_.imul_imm(EDX, EDX, kPow[n]);
      e_.mov(EAX, ESI);
      e_.sub(ESI, EDX);
    }
    if (signed_) {
      e_.load(ECX, ESP, 0);
      e_.xor_(ESI, ECX);
      e_.sub(ESI, ECX);
    }
    e_.store(EBP, at, ESI);
  } else {
    // The value in edx:eax, the low nine digits kept in esi.
    e_.mov(ESI, EAX);
    if (!acc_.wide()) {
      e_.xor_(EDX, EDX);
    } else {
      // (No high digits, as for most values a wide bound holds: the low
      // ones alone.)
      const std::int64_t low_only = e_.label(), joined = e_.label();
      e_.test(EDI, EDI);
      e_.jump(1, 1, low_only);
      e_.mov(EAX, EDI);
      if (cut) {
        divide_small(n - 9, pow10(acc_.digits - 9) - 1);
        e_.imul_imm(EDX, EDX, kPow[n - 9]);
        e_.mov(EAX, EDI);
        e_.sub(EAX, EDX);
      }
      e_.imm(EDX, kPow[9]);
      e_.f7(4, EDX);
      e_.add(EAX, ESI);
      e_.alu(2, EDX, 0);
      e_.jump(0, 1, joined);
      e_.define(low_only);
      e_.xor_(EDX, EDX);
      e_.define(joined);
    }
    if (signed_) {
      e_.load(ECX, ESP, 0);
      e_.xor_(EAX, ECX);
      e_.xor_(EDX, ECX);
      e_.sub(EAX, ECX);
      e_.sbb(EDX, ECX);
    }
    e_.store(EBP, at, EAX);
    e_.store(EBP, at + 4, EDX);
    e_.mov(EAX, ESI);
  }
  e_.store_imm(EBP, slot_flag(slot), 1);
}

void Statement::increment(const Item &it, int slot) {
  for (int c = 0; c < carried_count(); ++c)
    if (kKeptSlots + c != slot && carried_overlaps(c, it.at, it.size))
      e_.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  const int n = it.digits;
  const std::int64_t fits = e_.label(), done = e_.label();
  e_.load(EAX, EBP, slot_low(slot));
  e_.alu(0, EAX, 1);
  e_.alu(7, EAX, kPow[n]);
  e_.jump(5, 1, fits);
  e_.xor_(EAX, EAX);
  e_.define(fits);
  e_.store(EBP, slot_low(slot), EAX);
  // Each byte's way out: its new value from ecx, which holds it.
  struct Way {
    std::int64_t label;
    std::int32_t at;
    int add;
  };
  std::vector<Way> ways;
  const auto carry_unless = [&](std::int32_t at, int nine, int add) {
    Way w{e_.label(), at, add};
    e_.alu(7, ECX, nine);
    e_.jump(1, 0, w.label);
    ways.push_back(w);
  };
  if (it.type == 16) {
    for (int k = 0; k < n; ++k) {
      const std::int32_t at = it.at + n - 1 - k;
      e_.load_u8(ECX, at);
      carry_unless(at, '9', 1);
      e_.store8_imm(at, '0');
    }
  } else {
    const int positive = packed_positive(p_, it.type);
    const std::int32_t last = it.at + it.size - 1;
    // The last digit, in the high nibble of the sign's byte.
    const std::int64_t nine = e_.label();
    e_.load_u8(ECX, last);
    e_.alu(7, ECX, 0x90);
    e_.jump(5, 0, nine);
    e_.alu(0, ECX, 0x10);
    e_.alu(4, ECX, 0xF0);
    e_.alu(1, ECX, positive);
    e_.store8(last, ECX);
    e_.jump(0, 1, done);
    e_.define(nine);
    e_.store8_imm(last, static_cast<unsigned>(positive));
    // Then two digits a byte (the first byte's high nibble, with an even
    // digit count, no digit).
    for (int k = 1; k < it.size; ++k) {
      const std::int32_t at = last - k;
      e_.load_u8(ECX, at);
      e_.mov(EDX, ECX);
      e_.alu(4, EDX, 15);
      e_.alu(7, EDX, 9);
      Way low{e_.label(), at, 1};
      e_.jump(1, 0, low.label);
      ways.push_back(low);
      if (2 * k < n) carry_unless(at, 0x99, 0x10 - 9);
      e_.store8_imm(at, 0);
    }
  }
  e_.jump(0, 1, done);
  for (const Way &w : ways) {
    e_.define(w.label);
    e_.alu(0, ECX, w.add);
    e_.store8(w.at, ECX);
    e_.jump(0, 1, done);
  }
  e_.define(done);
}

bool Statement::compare(const Item &it) {
  const int t = it.scale < acc_.scale ? it.scale : acc_.scale;
  if (!scale_acc(acc_.scale - t)) return false;
  Value x;
  if (!load(it, &x) || !scale_loaded(&x, x.scale - t)) return false;
  if (!acc_.wide() && !x.wide()) {
    e_.cmp(ESI, EAX);
    e_.setcc(0xF, ECX, "setg");
    e_.setcc(0xC, EDX, "setl");
  } else {
    if (!acc_.wide()) widen_acc();
    if (!x.wide()) e_.cdq();
    const std::int64_t high = e_.label(), done = e_.label();
    e_.cmp(EDI, EDX);
    e_.jump(1, 0, high);
    e_.cmp(ESI, EAX);
    e_.setcc(0x7, ECX, "seta");
    e_.setcc(0x2, EDX, "setb");
    e_.jump(0, 1, done);
    e_.define(high);
    e_.setcc(0xF, ECX, "setg");
    e_.setcc(0xC, EDX, "setl");
    e_.define(done);
  }
  e_.movzx8(EAX, ECX);
  e_.movzx8(EDX, EDX);
  e_.sub(EAX, EDX);
  return true;
}

void Statement::keep_or_drop(const Item &it) {
  if (!subscripted_) {
    keep(it);
    return;
  }
  g_kept.clear();
  for (int c = 0; c < carried_count(); ++c) e_.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
}

}  // namespace decn
}  // namespace native
