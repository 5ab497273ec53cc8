// Whole decimal statements as IA-32 code of their own. Every item's
// layout is known when translating, and so is a bound of every value
// (|v| < 10^D) and its scale: the code loads the digits of display and
// packed items into a 32-bit register, or a register pair where the bound
// needs more than nine digits, works the additions, products, roundings
// and truncations on them and writes the receiver's digits back in its
// own layout, as the runtime's scaled form of decStatement does. What the
// bounds cannot promise (a value that may leave 18 digits, a cut negative
// value whose sign the general routines decide) is not translated so;
// what only the data can tell (an invalid digit or sign, a pending
// subscript or reference modification) jumps, before anything is
// written, to the statement's decStatement call behind the code.
//
// The code behaves as a helper call to the translator: eax, ecx and edx
// are lost, ebx, esi and edi are saved and restored around it.
#include <cstdint>
#include <string>
#include <vector>

#include "native/core/carried.h"
#include "native/core/codebuf.h"
#include "native/core/decstmt.h"
#include "native/core/dectext.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/ia32emit.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/library/internal/opcodes.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;

#include "native/core/decparts.h"

namespace native {
namespace decn {

bool same_item(const Item &a, const Item &b) {
  return a.type == b.type && a.digits == b.digits && a.scale == b.scale && a.size == b.size && a.at == b.at;
}

bool overlap(const Item &a, const Item &b) { return a.at < b.at + b.size && b.at < a.at + a.size; }

int carried_of(const Item &it) { return carried_index(CarriedItem{it.type, it.digits, it.scale, it.size, it.at}); }

std::int32_t slot_low(int slot) { return -16 - 12 * slot; }

std::int32_t slot_flag(int slot) { return slot_low(slot) + 8; }

KeptValues g_kept;

std::uint64_t pow10(int n) {
  std::uint64_t v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

int packed_positive(const Program &p, int type) {
  const unsigned f = p.cvt_flags;
  if (type == 29) return (f & 0x24) == 0x24 ? 0xC : 0xF;
  if ((f & 0x14) == 0x14) return 0xB;
  return (f & 0x8C) ? 0xC : 0xF;
}

int piece_size(int remaining) { return remaining >= 4 ? 4 : remaining >= 2 ? 2 : 1; }

bool read_after(const Program &p, std::size_t q, const Item &it) {
  for (int n = 0; n < 16 && q < p.code_size; ++n) {
    if ((p.code[q] == kJmpC || p.code[q] == kJmpNC) && q + 3 <= p.code_size) {
      q += 3;
      continue;
    }
    int compare = 0;
    std::size_t length = decimal_statement_length(p, q, &compare);
    const bool edit = !length && q + 6 <= p.code_size && p.code[q + 3] == kStNumEditBA;
    if (edit) length = 3;  // (its load; the move's service call drops every value)
    if (!length) return false;
    for (std::size_t i = q; i < q + length;) {
      const long l = project_length(p.code + i, p.code_size - i, p.version, p.large_tables);
      if (l <= 0) return false;
      const int op = p.code[i];
      Item x;
      if (op != kExt && op != kRound && item_of(p, op, load_be16(p.code + i + 1), &x)) {
        if (op == kStNumBA && overlap(x, it)) return false;
        if (op != kStNumBA && same_item(x, it)) return true;
      }
      i += static_cast<std::size_t>(l);
    }
    if (edit) return false;
    q += length;
  }
  return false;
}

// A statement's code begins: ebx, esi and edi saved, the scratch word at
// [esp]; a pending second subscript or reference modification goes to the
// general routines; ecx holds the control area, ebx the data segment.
void enter(Emitter &e) {
  e.push(EBX);
  e.push(ESI);
  e.push(EDI);
  e.push(EAX);
  if (e.on && g_kept.continued) {
    e.load(EBX, EBP, kDsegDisp);
    return;
  }
  e.load(ECX, EBP, kRcaDisp);
  e.cmp_mem_zero(ECX, g_ops.item_offset(5), false);
  e.to_fallback(1, 0);
  e.cmp_mem_zero(ECX, g_ops.item_offset(15), true);
  e.to_fallback(1, 0);
  e.load(EBX, EBP, kDsegDisp);
}
// The registers back (eax, the scratch word, lost).
void leave(Emitter &e) {
  e.pop(EAX);
  e.pop(EDI);
  e.pop(ESI);
  e.pop(EBX);
}

// The item of operand of instruction op, of a layout the code takes.
bool item_of(const Program &p, int op, unsigned operand, Item *it) {
  Program::Descriptor d;
  if (!statement_item(p, op, operand, &d) || d.kind != 0 || (d.flags & 1) || d.value < 0 || d.value > 0x7FFFFFF)
    return false;
  *it = Item{d.type, d.digits, d.scale, static_cast<int>(d.size), static_cast<std::int32_t>(d.value)};
  return true;
}

// A pending subscript is the first load's: added to the data segment's
// address, or, where the load takes a kept value or there is no item
// (LdBOne), sent to the general routines.
void first_subscript(const Program &p, std::size_t o, Emitter &e) {
  if (e.on && g_kept.continued) return;
  const int index = g_ops.item_offset(4);
  Item it;
  if (p.code[o] != kExt &&
      !(e.on && item_of(p, p.code[o], load_be16(p.code + o + 1), &it) && (g_kept.find(it) || carried_of(it) >= 0))) {
    e.rm(0x03, "add", EBX, ECX, index);
  } else {
    e.cmp_mem_zero(ECX, index, false);
    e.to_fallback(1, 0);
  }
}

// ADD of an unsigned value of up to seven digits (at the receiver's scale)
// to an unsigned packed item of 11 to 15 digits, an odd count (no filler
// nibble), that is not kept: the value's packed digits added to the
// item's last four bytes in place, nibble by nibble with the decimal
// carries, and a carry out of them taken into the bytes in front (lost
// past the first, as the store cuts the sum to the item's digits), rather
// than the item's value formed, added and written back. Answers false,
// nothing emitted, for any other statement.
bool packed_add(const Program &p, std::size_t o, std::size_t end, Statement &s, Emitter &e) {
  if (end - o != (p.code[o] == kExt ? 8u : 9u)) return false;
  const std::size_t a = o + (p.code[o] == kExt ? 2 : 3);
  if (p.code[a] != kAddAB || p.code[a + 3] != kStNumBA || load_be16(p.code + a + 1) != load_be16(p.code + a + 4))
    return false;
  Item r;
  if (!item_of(p, kAddAB, load_be16(p.code + a + 1), &r) || r.type != 29 || r.digits < 11 || r.digits > 15 ||
      !(r.digits & 1) || s.kept(r))
    return false;
  Value v;
  if (p.code[o] == kExt) {
    // One at the item's scale.
    if (r.scale > 0 || r.scale < -6) return false;
    e.imm(EAX, kPow[-r.scale]);
    v = Value{1 - r.scale, r.scale, true};
  } else {
    Item x;
    if (!item_of(p, p.code[o], load_be16(p.code + o + 1), &x) || x.type == 18 || x.type == 26) return false;
    if (x.scale < r.scale || x.digits + (x.scale - r.scale) > 7) return false;
    if (!s.load(x, &v) || !v.unsigned_ || !s.scale_loaded(&v, v.scale - r.scale)) return false;
    e.load(EBX, EBP, kDsegDisp);
  }
  const std::int32_t last = r.at + r.size - 4;
  // Every nibble a digit (the sign's masked), the sign C or F.
  const auto digits_ok = [&](std::int32_t at, bool sign) {
    e.load(EDX, EBX, at);
    if (sign) e.alu(4, EDX, static_cast<std::int64_t>(0xF0FFFFFFu));
    e.digits_or_fallback(EDX);
  };
  digits_ok(r.at, false);
  digits_ok(last, true);
  {
    const std::int64_t ok = e.label();
    e.load_u8(ECX, r.at + r.size - 1);
    e.alu(4, ECX, 15);
    e.alu(7, ECX, 0xC);
    e.jump(1, 1, ok);
    e.alu(7, ECX, 0xF);
    e.to_fallback(1, 0);
    e.define(ok);
  }
  // The bytes change behind the slots of the carried values over them
  // (the item's own among them): read from the bytes again.
  for (int c = 0; e.on && c < carried_count(); ++c)
    if (carried_overlaps(c, r.at, r.size)) e.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  // The value's digits as nibbles above the sign's: ecx.
  e.mov(ECX, EAX);
  s.divide_small(4, kPow[7] - 1);
  e.imul_imm(EAX, EDX, 10000);
  e.sub(ECX, EAX);
  s.bcd16(ECX);
  s.bcd16(EDX);
  e.alu(4, ECX, 0xFFFF);
  e.shift(4, EDX, 16);
  e.or_(ECX, EDX);
  e.shift(4, ECX, 4);
  // t1 = item + 6 in every nibble, t2 = t1 + value (its carry out the
  // decimal one), then 6 back off every nibble that carried nothing.
  e.load(EDX, EBX, last);
  e.bswap(EDX);
  e.alu(4, EDX, -16);
  e.alu(0, EDX, 0x66666666);
  e.mov(EAX, EDX);
  e.add(EAX, ECX);
  e.sbb(ESI, ESI);
  e.xor_(EDX, ECX);
  e.xor_(EDX, EAX);
  e.alu(6, EDX, -1);
  e.alu(4, EDX, 0x11111110);
  e.mov(ECX, EDX);
  e.shift(5, EDX, 2);
  e.shift(5, ECX, 3);
  e.or_(EDX, ECX);
  e.sub(EAX, EDX);
  e.mov(EDX, ESI);
  e.alu(6, EDX, -1);
  e.alu(4, EDX, 0x60000000);
  e.sub(EAX, EDX);
  e.alu(1, EAX, packed_positive(p, 29));
  e.bswap(EAX);
  e.store(EBX, last, EAX);
  const std::int64_t done = e.label();
  e.test(ESI, ESI);
  e.jump(1, 1, done);
  for (std::int32_t i = last - 1; i >= r.at; --i) {
    const std::int64_t low9 = e.label(), high9 = e.label();
    e.load_u8(ECX, i);
    e.mov(EDX, ECX);
    e.alu(4, EDX, 15);
    e.alu(7, EDX, 9);
    e.jump(1, 1, low9);
    e.alu(0, ECX, 1);
    e.store8(i, ECX);
    e.jump(0, 1, done);
    e.define(low9);
    e.mov(EDX, ECX);
    e.alu(4, EDX, 0xF0);
    e.alu(7, EDX, 0x90);
    e.jump(1, 1, high9);
    e.alu(4, ECX, 0xF0);
    e.alu(0, ECX, 0x10);
    e.store8(i, ECX);
    e.jump(0, 1, done);
    e.define(high9);
    e.store8_imm(i, 0);
  }
  e.define(done);
  if (e.on) g_kept.drop_overlapping(r);
  return true;
}

#include "native/core/decwide.inc"

// The statement's instructions from o to end, run by the emitter.
bool run(const Program &p, std::size_t o, std::size_t end, Emitter &e) {
  Statement s(p, e);
  s.next_ = end;
  enter(e);
  const bool from_item = p.code[o] != kExt;
  const int index = g_ops.item_offset(4);
  first_subscript(p, o, e);
  bool compared = false;
  // ADD 1 TO an item whose value is carried: in place while the slot holds it.
  std::int64_t incremented = 0;
  Item x, y;
  if (e.on && end - o == 8 && p.code[o] == kExt && p.code[o + 1] == kLdBOne && p.code[o + 2] == kAddAB &&
      p.code[o + 5] == kStNumBA && item_of(p, kAddAB, load_be16(p.code + o + 3), &x) &&
      item_of(p, kStNumBA, load_be16(p.code + o + 6), &y) && same_item(x, y) && (x.type == 16 || x.type == 29) &&
      x.digits <= 9 && x.scale == 0 && carried_of(x) >= 0) {
    const int slot = kKeptSlots + carried_of(x);
    const std::int64_t general = e.label();
    incremented = e.label();
    e.cmp_mem_zero(EBP, slot_flag(slot), false);
    e.jump(1, 1, general);
    s.increment(x, slot);
    e.jump(0, 1, incremented);
    e.define(general);
  }
  // Two unsigned 9-digit packed items of one layout compared as their
  // digit nibbles, in order, without their values (unless the first is
  // kept).
  if (end - o == 6 && p.code[o] == kLdBNum &&
      (p.code[o + 3] == kCmpEq || p.code[o + 3] == kCmpGt || p.code[o + 3] == kCmpLt) &&
      item_of(p, kLdBNum, load_be16(p.code + o + 1), &x) && item_of(p, p.code[o + 3], load_be16(p.code + o + 4), &y) &&
      x.type == 29 && y.type == 29 && x.digits == 9 && y.digits == 9 && x.size == 5 && y.size == 5 &&
      x.scale == y.scale && !s.kept(x) && !(e.on && (carried_of(x) >= 0 || carried_of(y) >= 0))) {
    s.packed_key(x, ESI, EDI);
    e.load(EBX, EBP, kDsegDisp);
    s.packed_key(y, EAX, EDX);
    const std::int64_t decided = e.label();
    e.cmp(ESI, EAX);
    e.jump(1, 0, decided);
    e.cmp(EDI, EDX);
    e.define(decided);
    e.setcc(0x7, ECX, "seta");
    e.setcc(0x2, EDX, "setb");
    e.movzx8(EAX, ECX);
    e.movzx8(EDX, EDX);
    e.sub(EAX, EDX);
    compared = true;
    o = end;
  } else if (packed_add(p, o, end, s, e)) {
    o = end;
  }
  for (std::size_t i = o; i < end;) {
    const long len = project_length(p.code + i, p.code_size - i, p.version, p.large_tables);
    if (len <= 0) return false;
    const std::uint8_t *c = p.code + i;
    const int op = c[0];
    const unsigned operand = load_be16(c + 1);
    i += static_cast<std::size_t>(len);
    if (op == kExt) {
      e.imm(ESI, 1);
      s.acc_ = Value{1, 0, true};
      continue;
    }
    if (op == kRound) {
      if (!s.round(static_cast<int>(operand))) return false;
      continue;
    }
    if (op == kSetIdx1Uns || op == kReuseIdx1) {
      // The next operand's subscript, as the instruction sets it (the
      // digits' low nibbles), into the saved index and onto ebx.
      const int saved = g_ops.item_offset(1);
      if (op == kSetIdx1Uns) {
        if (len != 6 || c[5] < 1 || c[5] > 6) return false;
        e.xor_(ECX, ECX);
        for (int k = 0; k < c[5]; ++k) {
          e.load_u8(EDX, static_cast<std::int32_t>(operand) + k);
          e.alu(4, EDX, 15);
          e.lea(ECX, ECX, ECX, 2);
          e.lea(ECX, EDX, ECX, 1);
        }
        if (c[4]) e.alu(0, ECX, static_cast<std::int8_t>(c[4]));
        e.imul_imm(ECX, ECX, c[3]);
        e.load(EDX, EBP, kRcaDisp);
        e.store(EDX, saved, ECX);
      } else {
        e.load(EDX, EBP, kRcaDisp);
        e.load(ECX, EDX, saved);
      }
      e.add(EBX, ECX);
      s.subscripted_ = true;
      continue;
    }
    Item it;
    if (!item_of(p, op, operand, &it)) return false;
    switch (op) {
      case kLdBNum: case kLdBNumI: {
        Value v;
        if (!s.load(it, &v)) return false;
        s.take(v);
        e.load(EBX, EBP, kDsegDisp);
        break;
      }
      case kAddAB: case kSubAB:
        if (!s.add(it, op == kSubAB)) return false;
        break;
      case kMultAB:
        if (!s.multiply(it)) {
          // A last product beyond 18 digits, for the store behind.
          Item to;
          if (i + 3 != end || p.code[i] != kStNumBA || !item_of(p, kStNumBA, load_be16(p.code + i + 1), &to) ||
              !wide_product(p, s, e, it, to))
            return false;
        }
        break;
      case kStNumBA:
        if (!s.store(it)) return false;
        break;
      case kCmpEq: case kCmpGt: case kCmpLt:
        if (!s.compare(it)) return false;
        compared = true;
        break;
      default: return false;
    }
    if (s.subscripted_) {
      s.subscripted_ = false;
      e.load(EBX, EBP, kDsegDisp);
    }
  }
  if (incremented) e.define(incremented);
  // The subscript taken.
  if (from_item && !(e.on && g_kept.continued)) {
    e.load(EDX, EBP, kRcaDisp);
    e.store_imm(EDX, index, 0);
  }
  if (compared) {
    // The result past the pops (which keep it), then the flags.
    e.mov(ECX, EAX);
    leave(e);
    e.test(ECX, ECX);
    e.mov(EAX, ECX);
  } else {
    leave(e);
  }
  return true;
}

// A plain numeric-edited receiver as the runtime compiles it (9, Z, the
// comma and the point, the picture reaching every position), of the shape
// the code below writes: a part of Z and commas, starting with a Z, then
// one without Z that starts with a 9 (zero suppression stops there).
struct EditPicture {
  int positions = 0, digits = 0, suppressed = 0;  // suppressed: the Z part's length
  std::int32_t at = 0;
  int low = 0;  // the scale of the last digit position
  char steps[64] = {};
};

bool plain_picture(const Program &p, unsigned n, EditPicture *e) {
  if (n == 0 || n >= p.descriptors.size()) return false;
  const Program::Descriptor &d = p.descriptors[n];
  if (d.kind != 0 || (d.flags & 1) || d.type != 0 || d.value < 0 || d.value > 0x7FFFFFF) return false;
  const int room = static_cast<int>(d.size);
  const std::size_t start = 2 * std::size_t{d.aux};
  if (room < 1 || room > 64 || !p.desc || start + 2 > p.desc_bytes) return false;
  const std::uint8_t lead = p.desc[start];

  if (lead != 0 && lead != 'Z') return false;
  int o = 0;
  // (As the runtime reads it: at most 96 bytes, pairs of symbol and count.)
  for (std::size_t i = start + 2; o < room; i += 2) {
    if (i - start >= 96 || i + 2 > p.desc_bytes) return false;
    const std::uint8_t sym = p.desc[i];
    if (sym == 'S') break;
    if (sym != '9' && sym != 'Z' && sym != ',' && sym != '.') return false;
    for (int k = 0; k < p.desc[i + 1] && o < room; ++k) e->steps[o++] = static_cast<char>(sym);
  }
  if (o != room) return false;
  int z = 0;
  while (z < o && (e->steps[z] == 'Z' || e->steps[z] == ',')) ++z;
  if (z == o || e->steps[z] != '9' || (z > 0 && e->steps[0] != 'Z') || (lead == 'Z') != (z > 0)) return false;
  for (int i = z; i < o; ++i)
    if (e->steps[i] == 'Z') return false;
  e->positions = o;
  e->suppressed = z;
  e->digits = 0;
  for (int i = 0; i < o; ++i) e->digits += e->steps[i] == '9' || e->steps[i] == 'Z';
  e->at = static_cast<std::int32_t>(d.value);
  e->low = d.digits + d.scale - e->digits;
  return true;
}

// MOVE of a display or packed item (LdBNum or LdBNumI at o) to a plain
// numeric-edited item (StNumEditBA): the magnitude at the picture's scale
// (the places it has not cut off, the sign dropped) written from its last
// position back; each digit of the Z part, and each comma there, is left
// as the fill once no nonzero digit lies before it.
bool run_edit(const Program &p, std::size_t o, Emitter &e) {
  if (p.code[o + 3] != kStNumEditBA) return false;
  EditPicture pic;
  if (!plain_picture(p, load_be16(p.code + o + 4), &pic)) return false;
  const int load_op = p.code[o];
  Item it;
  if ((load_op != kLdBNum && load_op != kLdBNumI) || !item_of(p, load_op, load_be16(p.code + o + 1), &it))
    return false;
  Statement s(p, e);
  enter(e);  // (the scratch word later holds the characters)
  const int index = g_ops.item_offset(4);
  first_subscript(p, o, e);
  Value v;
  if (!s.load(it, &v)) return false;
  s.take(v);
  e.load(EBX, EBP, kDsegDisp);
  // The subscript taken.
  if (!(e.on && g_kept.continued)) {
    e.load(EDX, EBP, kRcaDisp);
    e.store_imm(EDX, index, 0);
  }
  s.magnitude();
  s.acc_.unsigned_ = true;
  if (s.acc_.scale > pic.low) {
    if (!s.scale_acc(s.acc_.scale - pic.low)) return false;
  } else if (s.acc_.scale < pic.low) {
    const int k = pic.low - s.acc_.scale;
    if (k > 9) return false;
    s.divide_magnitude(k, false);
    s.acc_.scale = pic.low;
  }
  // (High-order digits the picture drops: the runtime's way.)
  if (s.acc_.digits > pic.digits) return false;
  // (Kept in their carried slot, where there is one, from one call to
  // the next runtime call.)
  const int marks = e.on ? carried_marks() : -1;
  const std::int64_t have_marks = e.label();
  if (marks >= 0) {
    e.cmp_mem_zero(EBP, slot_flag(kKeptSlots + marks), false);
    e.jump(1, 0, have_marks);
  }
  e.load(EAX, EBP, 8);
  e.call_table(4 * kEditMarks, "editMarks");
  if (marks >= 0) {
    e.store(EBP, slot_low(kKeptSlots + marks), EAX);
    e.store_imm(EBP, slot_flag(kKeptSlots + marks), 1);
    e.define(have_marks);
    e.load(EAX, EBP, slot_low(kKeptSlots + marks));
  }
  e.store(ESP, 0, EAX);
  // The Z part filled first.
  if (pic.suppressed) {
    // (From eax: a byte load of the word just stored waits for it.)
    e.mov(ECX, EAX);
    e.shift(5, ECX, 16);
    e.movzx8(ECX, ECX);
    e.imul_imm(ECX, ECX, 0x01010101u);
    for (int i = 0; i < pic.suppressed;) {
      const int m = piece_size(pic.suppressed - i);
      if (m == 4) e.store(EBX, pic.at + i, ECX);
      else if (m == 2) e.store16(pic.at + i, ECX);
      else e.store8(pic.at + i, ECX);
      i += m;
    }
  }
  // The low nine digits in eax, the high ones in edi.
  if (s.acc_.wide()) {
    s.split_magnitude();
  } else {
    e.mov(EAX, ESI);
    e.xor_(EDI, EDI);
  }
  const std::int64_t done = e.label();
  // To done when what is left of the value is zero.
  const auto left_zero = [&] {
    e.mov(ECX, EAX);
    e.or_(ECX, EDI);
    e.jump(1, 1, done);
  };
  int digit = 0;
  for (int i = pic.positions - 1; i >= 0; --i) {
    const char sym = pic.steps[i];
    const bool suppressed = i < pic.suppressed;
    if (sym == '.') {
      e.rm(0x0FB6, "movzx", ECX, ESP, 0);
    } else if (sym == ',') {
      if (suppressed) left_zero();
      e.rm(0x0FB6, "movzx", ECX, ESP, 1);
    } else {
      if (digit == 9) {
        e.mov(EAX, EDI);
        e.xor_(EDI, EDI);
      }
      if (suppressed) left_zero();
      s.next_digit();
      e.alu(0, ECX, '0');
      ++digit;
    }
    e.store8(pic.at + i, ECX);
  }
  e.define(done);
  for (int c = 0; e.on && c < carried_count(); ++c)
    if (carried_overlaps(c, pic.at, pic.positions)) e.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  leave(e);
  // (editMarks is a service call.)
  if (e.on) g_kept.clear();
  return true;
}

#include "native/core/decfloat.inc"
#include "native/core/decdivide.inc"

}  // namespace decn
using namespace decn;

// A statement of the fused shapes whose operands after the load take a
// subscript (SetIdx1Uns or ReuseIdx1 in front of an AddAB, a SubAB or its
// one StNumBA): its length, or 0.
std::size_t subscripted_length(const Program &p, std::size_t o) {
  const std::size_t n = fused_statement_length(p, o);
  if (!n) return 0;
  const int first = p.code[o];
  if (first != kLdBNum && first != kLdBNumI && !(first == kExt && p.code[o + 1] == 7)) return 0;
  std::size_t i = o + (first == kExt ? 2 : 3);
  bool subscripted = false, stored = false;
  while (i < o + n && !stored) {
    const int op = p.code[i];
    if (op == kSetIdx1Uns || op == kReuseIdx1) {
      i += op == kSetIdx1Uns ? 6 : 1;
      if (i >= o + n || (p.code[i] != kAddAB && p.code[i] != kSubAB && p.code[i] != kStNumBA)) return 0;
      subscripted = true;
      continue;
    }
    if (op != kAddAB && op != kSubAB && op != kStNumBA) return 0;
    stored = op == kStNumBA;
    i += 3;
  }
  return subscripted && stored && i == o + n ? n : 0;
}

std::size_t native_decimal_length(const Program &p, std::size_t o) {
  // The code keeps every digit of 18-digit operands and products; a shorter
  // work length makes the runtime drop digits (a product's low-order places
  // first), so such programs leave their statements to decStatement.
  if (p.work_length < 40) return 0;
  int compare = 0;
  const std::size_t length = decimal_statement_length(p, o, &compare);
  if (!length) {
    if (const std::size_t n = subscripted_length(p, o)) {
      Emitter dry;
      return run(p, o, o + n, dry) ? n : 0;
    }
    const std::size_t fused = fused_statement_length(p, o);
    if (!fused || o + fused > p.code_size) return 0;
    Emitter dry;
    return run_shaped(p, o, fused, dry) ? fused : 0;
  }
  Emitter dry;
  return run(p, o, o + length, dry) ? length : 0;
}

int g_frame_locals = 4;

void plan_frame(const Program &p) {
  g_kept = KeptValues{};
  g_frame_locals = 4;
  const int carried = carried_plan(p);  // (none but on IA-32)
  if (!(g_ops.flags_a & 0x40)) return;
  for (std::size_t o = 0; o < p.code_size;) {
    const long len = project_length(p.code + o, p.code_size - o, p.version, p.large_tables);
    if (len <= 0) return;
    if (native_decimal_length(p, o)) {
      g_frame_locals = kFrameLocals + 12 * carried;
      return;
    }
    o += static_cast<std::size_t>(len);
  }
}

std::size_t gen_native_decimal(Program &p, std::size_t o) {
  const std::size_t length = native_decimal_length(p, o);
  if (!length) return 0;
  flush_all_regs();
  // Values stay kept from the statement just before, with nothing
  // translated in between but a conditional jump (whose code changes no
  // data) and no other way here than the jumps seen after statements.
  const std::size_t last = g_kept.next;
  const bool direct = g_kept.program == &p && last == o && g_kept.position == g_code.position;
  const bool over_jump = g_kept.program == &p && last + 3 == o && (p.code[last] == kJmpC || p.code[last] == kJmpNC) &&
                         !jt_contains(static_cast<std::int64_t>(last)) && g_code.position >= g_kept.position &&
                         g_code.position - g_kept.position <= 6;
  if (over_jump) {
    const std::int64_t target = static_cast<std::int64_t>(o) + static_cast<std::int16_t>(load_be16(p.code + last + 1));
    if (target >= static_cast<std::int64_t>(o)) {
      KeptValues::Snapshot s{static_cast<std::int64_t>(last), target, {}, g_kept.count};
      for (int i = 0; i < g_kept.count; ++i) s.kept[i] = g_kept.kept[i];
      g_kept.snapshots.push_back(s);
    }
  }
  std::vector<std::int64_t> sources;
  g_kept.continued = false;
  if (!direct && !over_jump) g_kept.clear();
  else if (jt_contains(static_cast<std::int64_t>(o)) && !jt_jump_sources(static_cast<std::int64_t>(o), &sources))
    g_kept.clear();
  else g_kept.continued = sources.empty() ? true : g_kept.join(static_cast<std::int64_t>(o), sources);
  g_kept.program = &p;
  for (bool &b : g_kept.set) b = false;
  list_comment("%06lX: decimal statement to %06lX in registers, else by decStatement", static_cast<unsigned long>(o),
               static_cast<unsigned long>(o + length));
  Emitter e;
  e.on = true;
  const std::int64_t done = new_local_label(), fallback = new_local_label();
  e.fallback = fallback;
  int compare = 0;
  const bool fused = decimal_statement_length(p, o, &compare) == 0;
  const bool edit = fused && !subscripted_length(p, o);
  if (edit) run_shaped(p, o, length, e);
  else run(p, o, o + length, e);
  e.jump(0, 1, done);
  // Not taken: the registers back, then the statement's service call.
  jt_define_label(fallback);
  leave(e);
  reset_state();
  const std::size_t called = fused ? gen_fused_statement(p, o) : gen_decimal_statement(p, o);
  if (called != length) corrupted();  // (the same shape both times: never)
  // decStatement wrote no slot: every value kept from here on is read
  // from its item again.
  for (int i = 0; i < kKeptSlots; ++i) {
    bool in_use = g_kept.set[i];
    for (int k = 0; k < g_kept.count; ++k) in_use = in_use || g_kept.kept[k].slot == i;
    if (in_use) e.store_imm(EBP, slot_flag(i), 0);
  }
  // Nor a carried one, and it may have stored over any of them.
  for (int c = 0; c < carried_count(); ++c) e.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  jt_define_label(done);
  reset_state();
  carried_touched();
  g_kept.next = o + length;
  g_kept.position = g_code.position;
  return length;
}

bool emit_tally_add(const Program &p, unsigned n, std::int64_t fallback, bool on) {
  Item it;
  if (!item_of(p, kStNumBA, n, &it) || (it.type != 16 && it.type != 29) || it.digits > 9 || it.scale != 0)
    return false;
  Emitter e;
  e.on = on;
  e.fallback = fallback;
  Statement s(p, e);
  s.next_ = p.code_size;  // (nothing reads the counter from a slot)
  if (on) g_kept.clear();
  Value v;
  if (!s.load(it, &v)) return false;
  s.take(v);
  e.load(EBX, EBP, kDsegDisp);
  // The sum lies below 2^32: edi:esi for the store, which cuts it.
  e.add(ESI, EDI);
  e.imm(EDI, 0);
  e.alu(2, EDI, 0);
  s.acc_ = Value{10, 0, true};
  return s.store(it);
}

#include "native/core/decrefmod.inc"

}  // namespace native
