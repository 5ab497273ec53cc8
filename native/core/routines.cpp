// The local numeric routines: conversions of display and packed numbers to
// and from 32-bit binaries and the decimal increment, each generated once
// per program after its last instruction and called wherever needed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/routines.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native {
namespace {

// Emits the bodies of small numeric subroutines through the g_ops callbacks, so register numbers
// here name registers of the generated code. gen_call_local_routine saves what a routine would
// overwrite, gives the routine a label at its first call and emits the call; gen_local_routines
// later emits one body for each label handed out. Both work on g_labels, which
// local_routines_begin has to clear before a program is translated. The load and store bodies find
// the digits at register 3; a loaded binary is returned in register 7, and a binary to be stored
// arrives in register 6.
bool ia32() { return g_ops.flags_a & 0x40; }
bool big_endian_target() { return g_ops.flags_a & 0x02; }
bool delay_slots() { return g_ops.flags_b & 0x08; }
bool no_memory_operands() { return g_ops.flags_b & 0x04; }

MemOp at(int reg, std::int64_t d) {
  MemOp m;
  set_operand(&m, reg, d, 1);
  return m;
}

// With set_flags the result can be tested by the branch that follows, as the loop in gen_incUnsDec
// does.
void sub_one(int reg, int set_flags) {
  if (g_ops.sub_imm) g_ops.sub_imm(reg, 1, set_flags);
  else g_ops.add_imm(reg, -1, set_flags);
  forget_reg(reg);
}

// Without a negate instruction the value is subtracted from zero in scratch, so callers must count
// scratch as lost on every target.
void negate(int reg, int scratch) {
  if (g_ops.neg) {
    g_ops.neg(reg);
  } else {
    reg_flush(scratch);
    g_ops.clear_reg(scratch);
    g_ops.sub_reg(scratch, reg, 0);
    g_ops.move_reg(reg, scratch);
    forget_reg(scratch);
  }
  forget_reg(reg);
}

// d = s & 15.
void low_nibble(int d, int s) {
  if (g_ops.extract_field) {
    g_ops.extract_field(d, s, 4, 0);
  } else if (g_ops.and_imm_to) {
    g_ops.and_imm_to(d, s, 15);
  } else {
    if (d != s) g_ops.move_reg(d, s);
    g_ops.and_imm(d, 15);
  }
  forget_reg(d);
}
// d = (s >> 4) & 15.
void high_nibble(int d, int s) {
  if (g_ops.extract_field) {
    g_ops.extract_field(d, s, 4, 4);
  } else if (g_ops.shr_imm_to) {
    g_ops.shr_imm_to(d, s, 4, 0);
    g_ops.and_imm(d, 15);
  } else {
    if (d != s) g_ops.move_reg(d, s);
    g_ops.shr_imm(d, 4, 0);
    g_ops.and_imm(d, 15);
  }
  forget_reg(d);
}

// The scratch register survives only where the target has mul_by_10, so it must hold nothing that
// is still needed.
void mul10(int reg, int scratch) {
  if (g_ops.mul_by_10) {
    g_ops.mul_by_10(reg);
    forget_reg(reg);
  } else {
    gen_mul_const(reg, scratch, 10);
  }
}

// Register 7 = the n display digits at register 3 (low four bits each).
void gen_digits_to_binary(int n) {
  // Older object versions multiply by ten and add, digit by digit: 1, 12, 123 for the characters
  // 123. Register 3 is left unchanged in both forms, because callers go on to read a sign relative
  // to it.
  if (g_settings.object_version < 73) {
    reg_flush(7);
    MemOp m0 = at(3, 0);
    g_ops.load_u8(7, &m0);
    low_nibble(7, 7);
    for (int i = 1; i < n; ++i) {
      mul10(7, 4);
      reg_flush(4);
      MemOp m = at(3, i);
      g_ops.load_u8(4, &m);
      low_nibble(4, 4);
      g_ops.add_reg(7, 4, 0);
      forget_reg(7);
    }
    return;
  }
  if (n == 1) {
    reg_flush(7);
    MemOp m = at(3, 0);
    g_ops.load_u8(7, &m);
    low_nibble(7, 7);
    return;
  }
  // Table entries are eight bytes wide and only 32 bits are read; k selects which half.
  int k = (!big_endian_target() && g_ops.word_size == 8) ? 0 : 4;
  gen_load_work_ptr(2, 19);
  auto entry = [&](int i) {  // register 4 = decToBin + digit i times 8
    reg_flush(4);
    MemOp m = at(3, i);
    g_ops.load_u8(4, &m);
    if (g_ops.clear_left_and_shift) {
      g_ops.clear_left_and_shift(4, 4, 28, 3);
    } else {
      g_ops.and_imm(4, 15);
      g_ops.shl_imm(4, 3);
    }
    g_ops.add_reg(4, 2, 0);
    forget_reg(4);
  };
  entry(0);
  reg_flush(7);
  // Each decimal place has a row of 128 bytes, 16 entries of 8. For n = 3 the first digit reads
  // row 2 (displacement 256) and the second row 1 (128).
  MemOp first = at(4, static_cast<std::int64_t>(n - 1) * 128 + k);
  g_ops.load_u32(7, &first, nullptr);
  for (int i = 1; i < n - 1; ++i) {
    entry(i);
    MemOp w = at(4, static_cast<std::int64_t>(n - 1 - i) * 128 + k);
    if (g_ops.add_r32_mem) {
      g_ops.add_r32_mem(7, &w);
    } else {
      // Register 4 can be overwritten by its own load, as the address in it is not needed again.
      g_ops.load_u32(4, &w, nullptr);
      g_ops.add_reg(7, 4, 0);
    }
  }
  // The units digit is its own value, so it is added without the table.
  reg_flush(4);
  MemOp last = at(3, n - 1);
  g_ops.load_u8(4, &last);
  g_ops.and_imm(4, 15);
  g_ops.add_reg(7, 4, 0);
  forget_reg(4);
  forget_reg(7);
}

void ret(int delay) { g_ops.ret(delay); }

// An instruction held for the delay slot of the return that follows.
template <typename F>
void held_then_ret(F f) {
  // The flag for ret comes from take_held_for_delay_slot, so f must have run by then, and the hold
  // ends only after the return is emitted.
  set_hold_mode(true);
  f();
  ret(take_held_for_delay_slot());
  set_hold_mode(false);
}

void gen_load32NSU(int n) {
  gen_digits_to_binary(n);
  ret(0);
}

void gen_load32NSS(int n) {
  gen_digits_to_binary(n);
  reg_flush(4);
  MemOp s = at(3, n);
  g_ops.load_u8(4, &s);
  g_ops.and_imm(4, 15);
  // The sign is a separate byte after the digits. Its low nibble is 13 for '-' (2D) and for 0D
  // alike; any other value counts as positive.
  g_ops.cmp_imm(4, 13, 1);
  std::int64_t l = new_local_label();
  g_ops.branch(1, 0, 0, l, 0);
  negate(7, 4);
  jt_define_label(l);
  ret(0);
}

void gen_load32NIS(int n) {
  if (n >= 2) {
    gen_digits_to_binary(n - 1);
    mul10(7, 4);
  }
  // Loaded after the leading digits are done, since their conversion uses registers 2 and 4
  // itself.
  gen_load_ptinfo_item(2, 4, 107);
  reg_flush(4);
  MemOp last = at(3, n - 1);
  g_ops.load_u8(4, &last);
  // The last byte carries digit and sign together. It indexes a table whose byte has the digit in
  // the low nibble and a value above 127 for a negative number: after 12, a mapped 83 gives 123
  // and then -123.
  g_ops.add_reg(4, 2, 0);
  MemOp mapped = at(4, 0);
  g_ops.load_u8(4, &mapped);
  forget_reg(4);
  if (n >= 2) {
    reg_flush(2);
    // The digit is taken into another register so that register 4 keeps the whole mapped byte for
    // the sign test below.
    low_nibble(2, 4);
    g_ops.add_reg(7, 2, 0);
  } else {
    reg_flush(7);
    low_nibble(7, 4);
  }
  forget_reg(7);
  g_ops.cmp_imm(4, 127, 2);
  std::int64_t l = new_local_label();
  g_ops.branch(2, 1, 0, l, 0);
  ret(0);
  jt_define_label(l);
  held_then_ret([] { negate(7, 4); });
}

void gen_load32NPS(int n) {
  auto load_byte = [](int reg, const MemOp &m) {
    reg_flush(reg);
    g_ops.load_u8(reg, &m);
    forget_reg(reg);
  };
  // The sign is the low nibble of the last byte, so an even digit count leaves a spare high nibble
  // in the first. For n = 4 the bytes 01 23 4D give 1, then 12 and 123 in the loop, then 1234,
  // negated for the D. Each path ends with the sign in register 2.
  MemOp m = at(3, 0);
  if (n == 1) {
    load_byte(7, m);
    reg_flush(2);
    low_nibble(2, 7);
    g_ops.shr_imm(7, 4, 0);
  } else {
    int left;
    if (n % 2) {
      load_byte(7, m);
      reg_flush(2);
      low_nibble(2, 7);
      g_ops.shr_imm(7, 4, 0);
      mul10(7, 4);
      g_ops.add_reg(7, 2, 0);
      left = n - 2;
    } else {
      load_byte(7, m);
      // With an even count the first byte supplies one digit, and its high nibble is masked off.
      g_ops.and_imm(7, 15);
      left = n - 1;
    }
    advance_operand(&m, 1);
    while (left > 1) {
      mul10(7, 4);
      load_byte(4, m);
      reg_flush(2);
      high_nibble(2, 4);
      g_ops.add_reg(7, 2, 0);
      // Register 2 is the scratch here because register 4 still holds the byte whose low digit
      // comes next.
      mul10(7, 2);
      g_ops.and_imm(4, 15);
      g_ops.add_reg(7, 4, 0);
      advance_operand(&m, 1);
      left -= 2;
    }
    // The last byte adds one digit; its low nibble goes to register 2 for the comparison with 13.
    mul10(7, 4);
    load_byte(4, m);
    reg_flush(2);
    low_nibble(2, 4);
    g_ops.shr_imm(4, 4, 0);
    g_ops.add_reg(7, 4, 0);
  }
  forget_reg(7);
  g_ops.cmp_imm(2, 13, 1);
  std::int64_t l = new_local_label();
  g_ops.branch(1, 0, 0, l, 0);
  negate(7, 4);
  jt_define_label(l);
  ret(0);
}

// The register that receives the high word of a multiplication.
int high_reg() { return g_ops.mul_high_reg < 0 ? 8 : g_ops.mul_high_reg; }

// H = H * 10 with k2 as scratch.
void times_ten(int h, int k2) {
  if (g_ops.mul_by_10) {
    g_ops.mul_by_10(h);
    forget_reg(h);
  } else {
    gen_mul_const(h, k2, 10);
  }
}

// The binary in register 6 as n digit bytes at register 3, the last
// digit first; characters when display is set.
void bin_to_digits(int n, bool display) {
  // The scratch for the multiplication cannot be register 2, which keeps the reciprocal for the
  // whole loop.
  int h = high_reg(), k2 = ia32() ? 0 : 5;
  reg_flush(2);
  // This is 2^35 / 10 rounded up, so the high word of the product shifted right by 3 is the
  // unsigned quotient by 10.
  g_ops.load_imm32(2, 0xCCCCCCCDLL, 1);
  forget_reg(2);
  for (int i = 0; i < n; ++i) {
    reg_flush(4);
    g_ops.move_reg(4, 6);
    reg_flush(h);
    g_ops.mul_high_shift(h, 2, 3);
    // The quotient is saved as the next value before h is multiplied back. With 123, h becomes 12
    // and then 120, and register 4 is left with 3. Register 6 is used up, and digits beyond n are
    // dropped: 12345 stored in three digits gives 345.
    g_ops.move_reg(6, h);
    times_ten(h, k2);
    g_ops.sub_reg(4, h, 0);
    if (display) g_ops.add_imm(4, 48, 0);
    MemOp m = at(3, n - 1 - i);
    g_ops.store_8(&m, 4);
    forget_reg(4);
    forget_reg(6);
    forget_reg(h);
  }
}

// The binary in register 6 as n packed digits at register 3, the sign
// nibble in register 4 on entry.
void bin_to_packed_digits(int n) {
  int h = high_reg(), k = ia32() ? 0 : 5;
  auto load_k = [&] {
    reg_flush(k);
    g_ops.load_imm32(k, 0xCCCCCCCDLL, 1);
    forget_reg(k);
  };
  load_k();
  // Work starts at the last byte, where the first digit joins the sign nibble in register 4. With
  // n = 2, the value 45 and sign F, 5F goes to offset 1 and 04 to offset 0.
  MemOp m = at(3, n / 2);
  bool high = true;  // the next digit goes into a byte's high nibble
  for (int i = 0; i < n; ++i) {
    reg_flush(2);
    g_ops.move_reg(2, 6);
    reg_flush(h);
    g_ops.mul_high_shift(h, k, 3);
    g_ops.move_reg(6, h);
    if (g_ops.mul_by_10) {
      g_ops.mul_by_10(h);
    } else if (gen_mul_const(h, k, 10)) {
      // The constant's register doubles as scratch here, so it is reloaded when gen_mul_const
      // reports having used it.
      load_k();
    }
    forget_reg(h);
    if (high) {
      if (g_ops.sub_reg_to) g_ops.sub_reg_to(2, 2, h, 0);
      else g_ops.sub_reg(2, h, 0);
      g_ops.shl_imm(2, 4);
      g_ops.or_reg(4, 2);
      g_ops.store_8(&m, 4);
      advance_operand(&m, -1);
    } else {
      // A low digit only replaces register 4; the byte is stored once the next digit has been ORed
      // in above it.
      reg_flush(4);
      if (g_ops.sub_reg_to) {
        g_ops.sub_reg_to(4, 2, h, 0);
      } else {
        g_ops.move_reg(4, 2);
        g_ops.sub_reg(4, h, 0);
      }
    }
    forget_reg(2);
    forget_reg(4);
    forget_reg(6);
    high = !high;
  }
  // Ended on a second digit (held in register 4): it is the first byte.
  if (high) g_ops.store_8(&m, 4);
}

// Register 6 < 0: the byte m at offset k and register 6 negated, else p.
void store_sign_char(int k, int p, int m) {
  g_ops.cmp_imm(6, 0, 3);
  std::int64_t l1 = new_local_label();
  MemOp s = at(3, k);
  auto store = [&](int v) {
    if (v == 0) {
      g_ops.store_zero8(&s, nullptr);
    } else if (no_memory_operands()) {
      reg_flush(8);
      g_ops.load_imm8(8, v);
      g_ops.store_8(&s, 8);
      forget_reg(8);
    } else {
      g_ops.store_imm8(&s, v);
    }
  };
  if (delay_slots()) {
    // The load of p sits in the delay slot and so runs on both paths. The negative path then
    // replaces it with m, and both share one store.
    g_ops.branch(3, 0, 0, l1, 1);
    g_ops.load_imm8(8, p);
    g_ops.load_imm8(8, m);
    negate(6, 4);
    jt_define_label(l1);
    g_ops.store_8(&s, 8);
    forget_reg(8);
    return;
  }
  g_ops.branch(3, 0, 0, l1, 0);
  store(m);
  // The digit loops expect a magnitude, so the sign is removed here, before they run.
  negate(6, 4);
  std::int64_t l2 = new_local_label();
  g_ops.branch(0, 1, 0, l2, 0);
  jt_define_label(l1);
  store(p);
  jt_define_label(l2);
}

// Both bits of 0x24 must be set to get C; one alone still gives F.
int positive_packed_sign(const Program &p) { return (p.cvt_flags & 0x24) == 0x24 ? 0x0C : 0x0F; }

void gen_store32NSS(const Program &, int n) {
  // Has to precede the digits: it tests and negates register 6, which bin_to_digits then consumes.
  store_sign_char(n, '+', '-');
  bin_to_digits(n, true);
  ret(0);
}
void gen_store32NCS(const Program &, int n) {
  // Here sign and digits are stored without their zone: 0B and 0D are the low nibbles of '+' and
  // '-', and the digits are the bytes 0 to 9.
  store_sign_char(n, 0x0B, 0x0D);
  bin_to_digits(n, false);
  ret(0);
}
void gen_store32NCU(const Program &, int n) {
  // The sign of register 6 is not looked at, so the value is converted as an unsigned one.
  bin_to_digits(n, false);
  ret(0);
}
void gen_store32NSU(const Program &, int n) {
  bin_to_digits(n, true);
  ret(0);
}
void gen_store32NPP(const Program &p, int n) {
  reg_flush(4);
  g_ops.load_imm32(4, positive_packed_sign(p), 0);
  forget_reg(4);
  bin_to_packed_digits(n);
  ret(0);
}
void gen_store32NPS(const Program &p, int n) {
  g_ops.cmp_imm(6, 0, 3);
  reg_flush(4);
  set_hold_mode(true);
  // Whether it lands before the branch or in its delay slot, this load runs on both paths; only
  // the negative path replaces the nibble.
  g_ops.load_imm32(4, positive_packed_sign(p), 0);
  std::int64_t l = new_local_label();
  g_ops.branch(3, 0, 0, l, take_held_for_delay_slot());
  set_hold_mode(false);
  negate(6, 4);
  // Must follow the negation, which may use register 4 as scratch.
  g_ops.load_imm32(4, 13, 0);
  jt_define_label(l);
  forget_reg(4);
  bin_to_packed_digits(n);
  ret(0);
}
void gen_store32NIS(const Program &, int n) {
  g_ops.cmp_imm(6, 0, 3);
  std::int64_t l = new_local_label();
  reg_flush(2);
  // Register 2 becomes an offset into the same table the load routine uses, past the 256 entries
  // that are indexed by byte. Positive digits start at 256 and negative ones at 266, so a last
  // digit of 3 reads 259 or 269.
  g_ops.load_imm32(2, 256, 0);
  g_ops.branch(3, 0, 0, l, 0);
  g_ops.add_imm(2, 10, 0);
  negate(6, 4);
  jt_define_label(l);
  forget_reg(2);
  // Split off the last digit: register 6 / 10 and the remainder.
  int k = ia32() ? 0 : 5, h = high_reg();
  reg_flush(k);
  g_ops.load_imm32(k, 0xCCCCCCCDLL, 1);
  reg_flush(4);
  g_ops.move_reg(4, 6);
  reg_flush(h);
  g_ops.mul_high_shift(h, k, 3);
  g_ops.move_reg(6, h);
  times_ten(h, k);
  g_ops.sub_reg(4, h, 0);
  forget_reg(k);
  gen_load_ptinfo_item(h, 0, 107);
  g_ops.add_reg(2, h, 0);
  g_ops.add_reg(2, 4, 0);
  reg_flush(4);
  MemOp mapped = at(2, 0);
  g_ops.load_u8(4, &mapped);
  MemOp last = at(3, n - 1);
  g_ops.store_8(&last, 4);
  forget_reg(2);
  forget_reg(4);
  forget_reg(h);
  // The quotient left in register 6 supplies the leading digits. Register 2 is overwritten from
  // here on, so the mapped byte had to be stored first.
  if (n > 1) bin_to_digits(n - 1, true);
  ret(0);
}

void gen_incUnsDec(const Program &, int) {
  // Register 2 arrives at the first digit and register 5 with the length; the sum points just past
  // the last digit. The length must be at least 1, as a digit is read before the count is tested.
  g_ops.add_reg(2, 5, 0);
  forget_reg(2);
  std::int64_t top = new_local_label();
  jt_define_label(top);
  MemOp d = at(2, -1);
  reg_flush(6);
  g_ops.load_u8(6, &d);
  g_ops.add_imm(6, 1, 0);
  forget_reg(6);
  reg_flush(4);
  low_nibble(4, 6);
  g_ops.cmp_imm(4, 9, 2);
  std::int64_t over = new_local_label();
  g_ops.branch(2, 1, 0, over, 0);
  if (delay_slots()) {
    // On delay-slot targets the store after the return still executes, in its slot.
    ret(1);
    g_ops.store_8(&d, 6);
  } else {
    g_ops.store_8(&d, 6);
    ret(1);
  }
  jt_define_label(over);
  // Keeps the zone and zeroes the digit: 39 + 1 = 3A becomes 30 and the loop moves one digit left.
  // A carry out of the first digit is dropped, so 999 becomes 000.
  g_ops.and_imm(6, 240);
  g_ops.store_8(&d, 6);
  // Stepping the pointer comes before the count here, so that the flags the branch tests are those
  // of the count. With delay slots the step goes into the slot after the branch instead.
  if (!delay_slots()) sub_one(2, 0);
  if (g_ops.add_imm_branch) {
    g_ops.add_imm_branch(5, top, 1);
  } else {
    sub_one(5, 1);
    g_ops.branch(1, 0, 0, top, 1);
  }
  if (delay_slots()) sub_one(2, 0);
  ret(0);
}

void sub_160(int reg) {
  if (g_ops.sub_imm) g_ops.sub_imm(reg, 160, 0);
  else g_ops.add_imm(reg, -160, 0);
  forget_reg(reg);
}

// The packed source ending at register 2 added into the packed target
// ending at register 3 over n bytes; register 6 answers 2 when the signs
// differ (nothing changed), else the carry out of the first byte.
void gen_addPack(const Program &, int n) {
  MemOp s = at(2, 0), t = at(3, 0);
  std::int64_t la = new_local_label(), lsame = new_local_label(), ldiff = new_local_label();
  reg_flush(6);
  g_ops.load_r8(6, &s);
  g_ops.and_imm(6, 15);
  g_ops.cmp_imm(6, 13, 1);
  // On both paths register 6 must hold the target's last byte after the branch, so it is loaded
  // just before the branch or in its delay slot.
  if (!delay_slots()) g_ops.load_r8(6, &t);
  g_ops.branch(1, 1, 0, la, 1);
  if (delay_slots()) g_ops.load_r8(6, &t);
  // Only a nibble of 13 counts as negative, so C and F are equal signs and their operands are
  // added.
  g_ops.and_imm(6, 15);
  g_ops.cmp_imm(6, 13, 1);
  g_ops.branch(1, 0, 0, lsame, 0);
  g_ops.branch(0, 1, 0, ldiff, 0);
  jt_define_label(la);
  g_ops.and_imm(6, 15);
  g_ops.cmp_imm(6, 13, 1);
  g_ops.branch(1, 1, 0, lsame, 0);
  jt_define_label(ldiff);
  held_then_ret([] { g_ops.load_imm32(6, 2, 0); });
  // The last bytes: the digit above the signs.
  jt_define_label(lsame);
  reg_flush(6);
  g_ops.load_u8(6, &s);
  // Dropping the source's sign lets the target's sign pass through the addition. 7C added to 5C is
  // 70 + 5C = CC; that is at least A0, so A0 is taken off, 2C is stored and a carry remains.
  g_ops.and_imm(6, 240);
  reg_flush(4);
  g_ops.load_u8(4, &t);
  g_ops.add_reg(6, 4, 0);
  std::int64_t lnc = new_local_label();
  g_ops.cmp_imm(6, 160, 3);
  g_ops.branch(3, 1, 0, lnc, delay_slots() ? 1 : 0);
  // In the delay slot this store runs on both paths; when there is a carry, the corrected byte is
  // stored over it.
  if (delay_slots()) g_ops.store_8(&t, 6);
  // The carry of 1 into register 6: on delay-slot targets its load is
  // completed by add_imm_low in the slot of the branch or return that
  // follows (carry_done), which would otherwise run the next instruction,
  // the no-carry path's clear, and lose the carry.
  auto carry = [&] {
    sub_160(6);
    g_ops.store_8(&t, 6);
    if (delay_slots()) g_ops.load_imm_high(6, 1);
    else g_ops.load_imm32(6, 1, 0);
    forget_reg(6);
  };
  auto carry_done = [] {
    if (delay_slots()) g_ops.add_imm_low(6, 1);
    forget_reg(6);
  };
  carry();
  for (int j = 1; j < n; ++j) {
    std::int64_t lj = new_local_label();
    g_ops.branch(0, 1, 0, lj, 1);
    carry_done();
    // The label belongs to the byte before: its no-carry path joins here, stores the byte where
    // that is still to be done, and clears the carry.
    jt_define_label(lnc);
    if (!delay_slots()) g_ops.store_8(&t, 6);
    g_ops.clear_reg(6);
    jt_define_label(lj);
    advance_operand(&s, -1);
    advance_operand(&t, -1);
    if (g_ops.add_r8_mem && !no_memory_operands()) {
      g_ops.add_r8_mem(6, &t);
    } else {
      reg_flush(4);
      g_ops.load_u8(4, &t);
      g_ops.add_reg(6, 4, 0);
    }
    // Carry and target digit add up to 10 at most, so the mask removes only the byte's high digit.
    g_ops.and_imm(6, 15);
    int r = no_memory_operands() ? 4 : 8;
    if (ia32()) r = 4;
    reg_flush(r);
    g_ops.load_u8(r, &s);
    g_ops.and_imm(r, 15);
    g_ops.add_reg(6, r, 0);
    forget_reg(r);
    std::int64_t lk = new_local_label();
    g_ops.cmp_imm(6, 10, 3);
    g_ops.branch(3, 1, 0, lk, 0);
    // Adding 6 turns a low sum of 10 or more into a digit plus a carry into the high nibble. For
    // 58 + 67 the low sum 15 becomes 15 hex; with 50 and 60 that is C5, less A0 is 25 and a carry.
    g_ops.add_imm(6, 6, 0);
    forget_reg(6);
    jt_define_label(lk);
    reg_flush(4);
    g_ops.load_u8(4, &t);
    g_ops.and_imm(4, 240);
    g_ops.add_reg(6, 4, 0);
    g_ops.load_u8(4, &s);
    g_ops.and_imm(4, 240);
    g_ops.add_reg(6, 4, 0);
    forget_reg(4);
    // The new label is placed at the top of the next round, or after the loop for the last byte.
    lnc = new_local_label();
    g_ops.cmp_imm(6, 160, 3);
    g_ops.branch(3, 1, 0, lnc, delay_slots() ? 1 : 0);
    if (delay_slots()) g_ops.store_8(&t, 6);
    carry();
  }
  // The first byte carried: the return's delay slot completes the 1 in register 6. The path below
  // returns 0.
  ret(1);
  carry_done();
  jt_define_label(lnc);
  if (!delay_slots()) g_ops.store_8(&t, 6);
  held_then_ret([] { g_ops.clear_reg(6); });
  forget_reg(6);
}

// The carry in register 6 (0 or 1) added into the packed bytes ending at
// register 3, n bytes at most.
void gen_carryPack(const Program &, int n) {
  std::int64_t l = new_local_label();
  // Without a carry the target is left untouched.
  g_ops.cmp_imm(6, 0, 1);
  g_ops.branch(1, 0, 0, l, 0);
  ret(0);
  jt_define_label(l);
  MemOp t = at(3, 0);
  for (int i = 0; i < n; ++i) {
    reg_flush(6);
    g_ops.load_u8(6, &t);
    // Both nibbles must be digits, so register 3 may not point at the byte with the sign. 18
    // becomes 19 and returns; 19 becomes 1A, then 20, and returns; 99 becomes A0, is stored as 00
    // and passes the carry on. After n bytes the carry is dropped.
    g_ops.add_imm(6, 1, 0);
    forget_reg(6);
    reg_flush(4);
    g_ops.move_reg(4, 6);
    g_ops.and_imm(4, 15);
    forget_reg(4);
    std::int64_t l1 = new_local_label(), l2 = new_local_label();
    g_ops.cmp_imm(4, 10, 3);
    g_ops.branch(3, 0, 0, l1, 0);
    held_then_ret([&] { g_ops.store_8(&t, 6); });
    jt_define_label(l1);
    g_ops.add_imm(6, 6, 0);
    forget_reg(6);
    g_ops.cmp_imm(6, 160, 3);
    g_ops.branch(3, 0, 0, l2, 0);
    held_then_ret([&] { g_ops.store_8(&t, 6); });
    jt_define_label(l2);
    sub_160(6);
    g_ops.store_8(&t, 6);
    advance_operand(&t, -1);
  }
  ret(0);
}

void gen_load32NSU_e(const Program &, int n) { gen_load32NSU(n); }
void gen_load32NSS_e(const Program &, int n) { gen_load32NSS(n); }
void gen_load32NIS_e(const Program &, int n) { gen_load32NIS(n); }
void gen_load32NPS_e(const Program &, int n) { gen_load32NPS(n); }

using Generator = void (*)(const Program &, int);

// Registers a routine overwrites, ended by -1. A register missing from its routine's list would
// not be flushed by the caller, so a change to a generator that uses another register has to be
// made here too.
constexpr int kIncList[] = {6, 2, 3, 4, 5, 7, -1};
constexpr int kLoadList[] = {6, 2, 3, 4, 7, -1};
constexpr int kPackList[] = {6, 2, 3, 4, 5, 7, -1};
constexpr int kStoreList[] = {6, 2, 3, 4, 5, 1, 0, 8, 7, -1};

// Entry numbers map to a family and a size: 39 lies in the range starting at 37 and is _addPack_3.
// The ranges follow one another without gaps, so inserting a family shifts every later one.
struct Family {
  int first, count;
  const char *stem;  // the name, or the stem before _n
  Generator gen;
  const int *changed;  // null: every register
};
constexpr Family kFamilies[] = {
    {0, 1, "_incUnsDec", gen_incUnsDec, kIncList},
    {1, 9, "_load32NIS", gen_load32NIS_e, kLoadList},
    {10, 9, "_load32NSU", gen_load32NSU_e, kLoadList},
    {19, 9, "_load32NSS", gen_load32NSS_e, kLoadList},
    {28, 9, "_load32NPS", gen_load32NPS_e, nullptr},
    {37, 16, "_addPack", gen_addPack, kPackList},
    {53, 16, "_carryPack", gen_carryPack, kPackList},
    {69, 18, "_store32NCS", gen_store32NCS, kStoreList},
    {87, 18, "_store32NCU", gen_store32NCU, kStoreList},
    {105, 18, "_store32NIS", gen_store32NIS, kStoreList},
    {123, 18, "_store32NPP", gen_store32NPP, kStoreList},
    {141, 18, "_store32NPS", gen_store32NPS, kStoreList},
    {159, 18, "_store32NSS", gen_store32NSS, kStoreList},
    {177, 18, "_store32NSU", gen_store32NSU, kStoreList},
};

// A label of 0 means the routine has not been called and no body is needed.
std::int64_t g_labels[kLocalRoutineCount];
std::int64_t g_next_label = 0;

const Family &family_of(int e) {
  for (const Family &f : kFamilies)
    if (e >= f.first && e < f.first + f.count) return f;
  fail(3, "internal error: no local routine entry\n");
  return kFamilies[0];
}

}  // namespace

std::string local_routine_name(int e) {
  const Family &f = family_of(e);
  if (f.count == 1) return f.stem;
  return std::string(f.stem) + "_" + std::to_string(e - f.first + 1);
}

const int *local_routine_changed(int e) { return family_of(e).changed; }

void local_routines_begin(const Program &p) {
  for (std::int64_t &l : g_labels) l = 0;
  // Labels are counted up from the code size, so they cannot meet a p-code offset or a negative
  // local label in the jump table.
  g_next_label = static_cast<std::int64_t>(p.code_size);
}

std::int64_t local_routine_label(int e) { return e >= 0 && e < kLocalRoutineCount ? g_labels[e] : 0; }

void gen_call_local_routine(int e, std::int64_t o, int delay) {
  const Family &f = family_of(e);
  if (f.changed) {
    for (const int *r = f.changed; *r >= 0; ++r) {
      // An index that lives only in register 4 or 5 is stored before the routine destroys it, and
      // live goes from 1 to 2. The load families with a list leave out 5, so an index there stays
      // in its register.
      if (*r == 4 && g_state.index.live == 1) {
        gen_store_work_ptr(4, 4);
        g_state.index.live = 2;
      }
      if (*r == 5 && g_state.index2.live == 1) {
        gen_store_work_ptr(5, 5);
        g_state.index2.live = 2;
      }
      reg_flush(*r);
    }
  } else {
    flush_all_regs();
    forget_reg(-2);
  }
  if (g_labels[e] == 0) {
    g_labels[e] = ++g_next_label;
    // Entered as a PERFORM target, which makes jt_place_entry record a prolog offset as well as
    // the native one.
    jt_add_entry(g_labels[e], 1);
  }
  // Values other than 0 and 1 ask for an instruction held earlier to fill the call's delay slot.
  int flag = delay == 1 ? 1 : delay == 0 ? 0 : take_held_for_delay_slot();
  std::string name = local_routine_name(e);
  g_ops.call_code(o, g_labels[e], flag, name.c_str());
  forget_reg(7);
}

void gen_local_routines(Program &p) {
  for (int e = 0; e < kLocalRoutineCount; ++e) {
    if (g_labels[e] == 0) continue;
    // No prolog is wanted, since the routine is reached by a call and ends with its own return.
    jt_place_entry(p, g_labels[e], 1);
    list_comment("%06X: %s", static_cast<unsigned>(g_labels[e]), local_routine_name(e).c_str());
    const Family &f = family_of(e);
    // A family of one gets 0; the others get their size, counted from 1.
    f.gen(p, f.count == 1 ? 0 : e - f.first + 1);
  }
  // Labels are cleared once the bodies are out, so this has to run after the last call has been
  // emitted.
  for (std::int64_t &l : g_labels) l = 0;
}

}  // namespace native
