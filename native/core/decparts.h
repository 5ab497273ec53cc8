// The parts of the decimal statements' own IA-32 code that decnative.cpp
// and decstatement.cpp share: the emitter, items and values, the values
// kept across statements, a receiver's pieces, and the Statement that
// loads, works and stores a statement's values (its bodies in
// decstatement.cpp).
#pragma once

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

namespace native {
namespace decn {


namespace op = kelmo::op;
constexpr int kAddAB = op::AddAB, kLdBNum = op::LdBNum, kMultAB = op::MultAB, kRound = op::Round,
              kStNumBA = op::StNumBA, kSubAB = op::SubAB, kExt = op::Ext, kCmpEq = op::CmpNumBEqA,
              kCmpGt = op::CmpNumBGtA, kCmpLt = op::CmpNumBLtA, kLdBNumI = op::LdBNumI,
              kStNumEditBA = op::StNumEditBA, kJmpC = op::JmpC, kJmpNC = op::JmpNC, kSetIdx1Uns = op::SetIdx1Uns,
              kReuseIdx1 = op::ReuseIdx1;
constexpr int kLdBOne = 7;  // Ext sub-operation

using namespace ia32emit;

constexpr std::uint32_t kPow[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// One statement's code: the dry run decides, the second pass emits.
struct Emitter : ia32emit::EmitterBase {
  void adc(int d, int s) { rr(0x13, "adc", d, s); }
  void sbb(int d, int s) { rr(0x1B, "sbb", d, s); }
  void or_(int d, int s) { rr(0x0B, "or", d, s); }
  // op r, [base + disp].
  void rm(unsigned op, const char *name, int r, int base, std::int32_t disp) {
    Bytes b;
    if (op > 0xFF) b.u8(op >> 8);
    b.u8(op & 0xFF);
    mem(b, r, base, disp);
    put(b, fmt("%s\t%s, %s", name, kName[r], mtext(base, disp).c_str()));
  }
  void load(int r, int base, std::int32_t disp) { rm(0x8B, "mov", r, base, disp); }
  void store(int base, std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x89);
    mem(b, r, base, disp);
    put(b, fmt("mov\t%s, %s", mtext(base, disp).c_str(), kName[r]));
  }
  void load_u8(int r, std::int32_t disp) { rm(0x0FB6, "movzx", r, EBX, disp); }
  void store8(std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x88);
    mem(b, r, EBX, disp);
    put(b, fmt("mov\tbyte %s, %s", mtext(EBX, disp).c_str(), kName8[r]));
  }
  void store_imm(int base, std::int32_t disp, std::uint32_t v) {
    Bytes b;
    b.u8(0xC7);
    mem(b, 0, base, disp);
    b.u32(v);
    put(b, fmt("mov\tdword %s, %lu", mtext(base, disp).c_str(), static_cast<unsigned long>(v)));
  }
  void load_u16(int r, std::int32_t disp) { rm(0x0FB7, "movzx", r, EBX, disp); }
  void store16(std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x66);
    b.u8(0x89);
    mem(b, r, EBX, disp);
    put(b, fmt("mov\tword %s, %s", mtext(EBX, disp).c_str(), kName[r]));
  }
  void store8_imm(std::int32_t disp, unsigned v) {
    Bytes b;
    b.u8(0xC6);
    mem(b, 0, EBX, disp);
    b.u8(v);
    put(b, fmt("mov\tbyte %s, %02Xh", mtext(EBX, disp).c_str(), v));
  }
  void cmp_mem_zero(int base, std::int32_t disp, bool word16) {
    Bytes b;
    if (word16) b.u8(0x66);
    b.u8(0x83);
    mem(b, 7, base, disp);
    b.u8(0);
    put(b, fmt("cmp\t%s %s, 0", word16 ? "word" : "dword", mtext(base, disp).c_str()));
  }
  // add 0, or 1, adc 2, sbb 3, and 4, sub 5, xor 6, cmp 7 with an immediate.
  void alu(int f, int r, std::int64_t v) {
    static const char *const names[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    Bytes b;
    const std::int32_t x = static_cast<std::int32_t>(v);
    if (x >= -128 && x <= 127) {
      b.u8(0x83);
      b.u8(static_cast<unsigned>(0xC0 | f << 3 | r));
      b.u8(static_cast<unsigned>(x) & 0xFF);
    } else {
      b.u8(0x81);
      b.u8(static_cast<unsigned>(0xC0 | f << 3 | r));
      b.u32(static_cast<std::uint32_t>(x));
    }
    put(b, fmt("%s\t%s, %ld", names[f], kName[r], static_cast<long>(x)));
  }
  void imm(int r, std::uint32_t v) {
    Bytes b;
    b.u8(0xB8 + static_cast<unsigned>(r));
    b.u32(v);
    put(b, fmt("mov\t%s, %08lXh", kName[r], static_cast<unsigned long>(v)));
  }
  // shl 4, shr 5, sar 7.
  void shift(int f, int r, int n) {
    Bytes b;
    b.u8(0xC1);
    b.u8(static_cast<unsigned>(0xC0 | f << 3 | r));
    b.u8(static_cast<unsigned>(n));
    put(b, fmt("%s\t%s, %d", f == 4 ? "shl" : f == 5 ? "shr" : "sar", kName[r], n));
  }
  // neg 3, mul 4, imul 5, div 6 of a register.
  void f7(int f, int r) {
    static const char *const names[] = {"", "", "", "neg", "mul", "imul", "div", ""};
    Bytes b;
    b.u8(0xF7);
    b.u8(static_cast<unsigned>(0xC0 | f << 3 | r));
    put(b, fmt("%s\t%s", names[f], kName[r]));
  }
  void imul_imm(int d, int s, std::uint32_t v) {
    Bytes b;
    b.u8(0x69);
    b.u8(static_cast<unsigned>(0xC0 | d << 3 | s));
    b.u32(v);
    put(b, fmt("imul\t%s, %s, %lu", kName[d], kName[s], static_cast<unsigned long>(v)));
  }
  void imul(int d, int s) {
    Bytes b;
    b.u8(0x0F);
    b.u8(0xAF);
    b.u8(static_cast<unsigned>(0xC0 | d << 3 | s));
    put(b, fmt("imul\t%s, %s", kName[d], kName[s]));
  }
  // lea d, [base + index * scale] (scale 1, 2, 4 or 8 as 0 to 3).
  void lea(int d, int base, int index, int ss) {
    Bytes b;
    b.u8(0x8D);
    b.u8(static_cast<unsigned>(0x04 | d << 3));
    b.u8(static_cast<unsigned>(ss << 6 | index << 3 | base));
    put(b, fmt("lea\t%s, [%s+%s*%d]", kName[d], kName[base], kName[index], 1 << ss));
  }
  // call [eax + disp] (the runtime's service table in eax).
  void call_table(std::int32_t disp, const char *name) {
    Bytes b;
    b.u8(0xFF);
    mem(b, 2, EAX, disp);
    put(b, fmt("call\t%s\t;%s", mtext(EAX, disp).c_str(), name));
  }
  void one(unsigned op, const char *text) {
    Bytes b;
    b.u8(op);
    put(b, text);
  }
  void push(int r) { one(0x50 + static_cast<unsigned>(r), fmt("push\t%s", kName[r]).c_str()); }
  void pop(int r) { one(0x58 + static_cast<unsigned>(r), fmt("pop\t%s", kName[r]).c_str()); }
  void cdq() { one(0x99, "cdq"); }
  void bswap(int r) {
    Bytes b;
    b.u8(0x0F);
    b.u8(0xC8 + static_cast<unsigned>(r));
    put(b, fmt("bswap\t%s", kName[r]));
  }
  // setcc r8 then movzx r, r8 (cc: the low nibble of the jcc opcode).
  void setcc(unsigned cc, int r, const char *name) {
    Bytes b;
    b.u8(0x0F);
    b.u8(0x90 + cc);
    b.u8(static_cast<unsigned>(0xC0 | r));
    put(b, fmt("%s\t%s", name, kName8[r]));
  }
  // Every nibble of the m-byte value in r a digit (adding 6 to each
  // carries out of any above 9), else the fallback; ecx is lost.
  void digits_or_fallback(int r, int m = 4) {
    const std::uint32_t ones = m == 4 ? 0xFFFFFFFFu : m == 2 ? 0xFFFFu : 0xFFu;
    mov(ECX, r);
    alu(0, ECX, 0x66666666u & ones);
    if (m == 4) to_fallback(5, 1);
    xor_(ECX, r);
    alu(4, ECX, m == 4 ? 0x11111110u : m == 2 ? 0x11110u : 0x110u);
    to_fallback(1, 0);
  }
  void movzx8(int d, int s) {
    Bytes b;
    b.u8(0x0F);
    b.u8(0xB6);
    b.u8(static_cast<unsigned>(0xC0 | d << 3 | s));
    put(b, fmt("movzx\t%s, %s", kName[d], kName8[s]));
  }
};

struct Item {
  int type = 0, digits = 0, scale = 0, size = 0;
  std::int32_t at = 0;  // data-segment offset
};

// A value at translation time: |v| < 10^digits at scale, in esi (narrow)
// or edi:esi (wide), or as loaded in eax or edx:eax.
struct Value {
  int digits = 1, scale = 0;
  bool unsigned_ = true;
  bool wide() const { return digits > 9; }
};

// Values kept across statements. A statement's store leaves the value
// it wrote, as binary in the item's load shape, in a slot of the frame, and
// the statements right after it (nothing else translated in between, no
// label, no service call) take it from there instead of reading and
// checking the item's digits again. The item is still written: anything
// else reads it there. A store drops every kept value its item overlaps;
// the slot's flag word tells at run time whether the store wrote the
// slot (its fallback, decStatement, does not, and clears the flags).
struct Kept {
  Item it;
  int slot = 0;
};

bool same_item(const Item &a, const Item &b);
bool overlap(const Item &a, const Item &b);
// The carried slot of it, or -1.
int carried_of(const Item &it);

std::int32_t slot_low(int slot);
std::int32_t slot_flag(int slot);

struct KeptValues {
  const Program *program = nullptr;
  std::size_t next = 0;  // where the last statement ended, in p-code
  std::int64_t position = -1;  // and in native code
  Kept kept[kKeptSlots];
  int count = 0, turn = 0;
  bool set[kKeptSlots] = {};  // the slots the statement being emitted writes
  // The item each slot last held: an item stored again takes its slot
  // again, so that the paths joining at a label agree.
  Item last[kKeptSlots];
  bool had[kKeptSlots] = {};
  // What was kept at each conditional jump right after a statement, for
  // the jump's target.
  struct Snapshot {
    std::int64_t source, target;
    Kept kept[kKeptSlots];
    int count;
  };
  std::vector<Snapshot> snapshots;
  // Whether the statement being emitted follows others of these alone
  // (on every way here): nothing can have left a subscript, a second
  // subscript or a reference modification pending then.
  bool continued = false;

  const Kept *find(const Item &it) const {
    for (int i = 0; i < count; ++i)
      if (same_item(kept[i].it, it)) return &kept[i];
    return nullptr;
  }
  void drop_overlapping(const Item &it) {
    for (int i = 0; i < count;)
      if (overlap(kept[i].it, it)) kept[i] = kept[--count];
      else ++i;
  }
  // A slot for it (after drop_overlapping): a free one, else the next in turn.
  int take(const Item &it) {
    bool used[kKeptSlots] = {};
    for (int i = 0; i < count; ++i) used[kept[i].slot] = true;
    int slot = -1;
    for (int i = 0; i < kKeptSlots && slot < 0; ++i)
      if (!used[i] && had[i] && same_item(last[i], it)) slot = i;
    for (int i = 0; i < kKeptSlots && slot < 0; ++i)
      if (!used[i] && !had[i]) slot = i;
    for (int i = 0; i < kKeptSlots && slot < 0; ++i)
      if (!used[i]) slot = i;
    if (slot < 0) {
      slot = turn;
      turn = (turn + 1) % kKeptSlots;
      for (int i = 0; i < count; ++i)
        if (kept[i].slot == slot) kept[i] = kept[--count];
    }
    kept[count++] = Kept{it, slot};
    set[slot] = true;
    last[slot] = it;
    had[slot] = true;
    return slot;
  }
  void clear() { count = 0; }
  // At a label: what every path to it keeps, or nothing when a path to it
  // is not a conditional jump seen after a statement.
  // Answers whether every path was seen.
  bool join(std::int64_t label, const std::vector<std::int64_t> &sources) {
    for (std::int64_t source : sources) {
      const Snapshot *from = nullptr;
      for (const Snapshot &s : snapshots)
        if (s.source == source && s.target == label) from = &s;
      if (!from) {
        clear();
        return false;
      }
      for (int i = 0; i < count;) {
        bool both = false;
        for (int k = 0; k < from->count; ++k)
          both = both || (same_item(from->kept[k].it, kept[i].it) && from->kept[k].slot == kept[i].slot);
        if (both) ++i;
        else kept[i] = kept[--count];
      }
    }
    return true;
  }
};
extern KeptValues g_kept;

std::uint64_t pow10(int n);

int packed_positive(const Program &p, int type);

// A piece of an item as its load reads it: four bytes, then two, then one.
int piece_size(int remaining);

// The bytes of a receiver, written from its last back in the pieces its
// load reads (a load of what was just stored then reads one store whole),
// each piece gathered in esi.
class Pieces {
 public:
  Pieces(Emitter &e, const Item &it) : e_(e) {
    const auto add = [&](std::int32_t at, int count) {
      for (int i = 0; i < count; i += piece_size(count - i)) piece_[n_++] = Piece{at + i, piece_size(count - i)};
    };
    const int n = it.digits;
    if (it.type == 16 || it.type == 18) {
      if (n <= 9) {
        add(it.at, n);
      } else {
        add(it.at, n - 9);
        add(it.at + n - 9, 9);
      }
    } else {
      const int full = it.size - 1, low = full < 4 ? full : 4;
      if (n <= 9) {
        add(it.at, full);
      } else {
        add(it.at, full - low);
        add(it.at + full - low, low);
      }
      add(it.at + full, 1);
    }
  }
  // Whether bytes at and at + 1 lie in one piece.
  bool one_piece(std::int32_t at) const {
    const Piece *p = of(at);
    return p && at + 1 < p->at + p->size;
  }
  // The byte at (below the last one written): ecx's low byte for value
  // -1, else the value.
  void byte(std::int32_t at, int value) {
    const Piece *p = of(at);
    if (!p || p->size == 1) {
      if (value < 0) e_.store8(at, ECX);
      else e_.store8_imm(at, static_cast<unsigned>(value));
      return;
    }
    if (filled_ == 0) {
      if (value < 0) e_.mov(ESI, ECX);
      else e_.imm(ESI, static_cast<std::uint32_t>(value));
    } else {
      e_.shift(4, ESI, 8);
      if (value < 0) e_.or_(ESI, ECX);
      else if (value) e_.alu(1, ESI, value);
    }
    ++filled_;
    if (at == p->at) flush(*p);
  }
  // The bytes at (cx's low byte) and at + 1 (its high byte), in one piece.
  void word(std::int32_t at) {
    const Piece *p = of(at);
    if (filled_ == 0) {
      e_.mov(ESI, ECX);
    } else {
      e_.shift(4, ESI, 16);
      e_.or_(ESI, ECX);
    }
    filled_ += 2;
    if (at == p->at) flush(*p);
  }

 private:
  struct Piece {
    std::int32_t at;
    int size;
  };
  const Piece *of(std::int32_t at) const {
    for (int i = 0; i < n_; ++i)
      if (at >= piece_[i].at && at < piece_[i].at + piece_[i].size) return &piece_[i];
    return nullptr;
  }
  void flush(const Piece &p) {
    if (p.size == 4) e_.store(EBX, p.at, ESI);
    else e_.store16(p.at, ESI);
    filled_ = 0;
  }
  Emitter &e_;
  Piece piece_[16];
  int n_ = 0, filled_ = 0;
};

bool item_of(const Program &p, int op, unsigned operand, Item *it);

// Whether a statement after the one ending at q reads it before anything
// stores to it or could change it: the statements and conditional jumps
// that follow, the way the values are kept along.
bool read_after(const Program &p, std::size_t q, const Item &it);

class Statement {
 public:
  Statement(const Program &p, Emitter &e) : p_(p), e_(e) {}

  // The digits of it into eax (narrow) or edx:eax; ecx is lost.
  bool load(const Item &it, Value *v);

  // The digits of it, checked, into eax or edx:eax; ecx is lost.
  bool load_digits(const Item &it, Value *v);

  // An unsigned big-endian binary item of two or four bytes and up to nine
  // digits: a value its digits do not hold goes to the general routines.
  bool load_binary(const Item &it, Value *v);

  // The magnitude (narrow, or split with its low nine digits in eax) cut
  // to the binary receiver's digits and written as its big-endian bytes.
  bool store_binary(const Item &it);

  // The digits of a 9-digit unsigned packed item (ebx its base) in order:
  // its first eight big-endian in r, the ninth in l; ecx is lost. What the
  // load would not take goes to the general routines.
  void packed_key(const Item &it, int r, int l);

  // What an emitted statement finds kept of it (none in a dry run).
  const Kept *kept(const Item &it) const { return e_.on && !subscripted_ ? g_kept.find(it) : nullptr; }

  // eax (below 10^9) times 10^9 plus the word at [esp], into edx:eax.
  void high_times_1e9();

  // The value of count display digits at (up to nine) into eax: up to
  // four at a time, each byte checked for "0" to "9"; ecx and edx are lost.
  void display_value(std::int32_t at, int count);

  // The packed bytes [at, at + count) (up to five, every nibble a digit)
  // into eax; ecx and edx are lost.
  void packed_value(std::int32_t at, int count);

  // The m bytes in edx (each below base, the first the lowest and the
  // highest in value) as one number in edx; ecx is lost.
  void bytes_value(int m, std::uint32_t base);

  // m bytes at into edx (the first the lowest).
  void piece(std::int32_t at, int m);
  // edx's two 16-bit halves, the low one the higher: low * factor + high.
  void halves(std::uint32_t factor);
  // eax = edx, or eax * factor + edx.
  void gather(bool first, std::uint32_t factor);

  void negate_loaded(bool wide);

  // The loaded value becomes the accumulator.
  void take(const Value &v);

  void widen_acc();

  // The accumulator times 10^k (its bound allowing); eax and edx are lost.
  bool scale_acc(int k);

  // The loaded value in eax or edx:eax times 10^k; ecx is lost.
  bool scale_loaded(Value *v, int k);

  // acc (+ or -) item.
  bool add(const Item &it, bool subtract);

  bool multiply(const Item &it);

  // The magnitude into esi or edi:esi, the sign (0 or -1) at [esp] for a
  // signed value.
  void magnitude();
  void apply_sign();
  // edi:esi (below 2^60) split at 10^9: the quotient into edi, the
  // remainder into eax; ecx and edx are lost. The quotient is first
  // estimated from the value's bits from 2^30 up, times 2^61 / 10^9 cut
  // to 32 bits: at most 2 below the true one (the bits dropped weigh less
  // than 1.074, the cut constant less than 0.5), so that the remainder
  // then lies below 3 * 10^9, in 32 bits, and two steps correct both.
  void split_1e9();

  // To label when the magnitude in edi:esi is 10^9 or more.
  void unless_narrow(std::int64_t label);
  // split_1e9 of a magnitude, gone round where it lies below 10^9 (most
  // values a wide bound holds): the low digits are esi then, edi zero.
  void split_magnitude();

  // eax (at most largest) divided by 10^k (k of 1 to 9) into edx, by a
  // multiply with the reciprocal rounded up (exact while largest times
  // its excess stays below 2^n): one 32-bit product where largest times
  // the reciprocal fits 32 bits, else the high half of the 64-bit one;
  // eax is lost.
  void divide_small(int k, std::uint64_t largest);

  // The magnitude divided by 10^k (k of 1 to 9), half of it added first
  // when rounding; the bound follows.
  void divide_magnitude(int k, bool rounding);

  bool round(int places);

  // r (below 10^4; ecx or edx) as four packed digits, the first two in
  // its low byte and the last two in the next; eax and esi are lost. The
  // hundreds and the rest as 16-bit lanes, both divided by ten at once.
  void bcd16(int r);

  // The digit in ecx of the value in eax (below bound), which is divided
  // by ten; edx is lost.
  void next_digit(std::uint64_t bound = ~std::uint64_t{0});

  // The low two digits of eax (below bound) as r in ecx (0 to 99) and
  // r / 10 in edx; eax is divided by 100.
  void pair_digits(std::uint64_t bound = ~std::uint64_t{0});

  bool store(const Item &it);

  // The value the store writes to it (its low nine digits in eax, the
  // high ones in edi; the magnitude, with the sign at [esp] when signed),
  // cut to its digits, into a slot in the shape its load gives; ecx, edx
  // and esi are lost.
  void keep(const Item &it);

  // ADD 1 TO it (an unsigned display or packed integer of up to nine
  // digits) while its carried slot holds its value, which says its bytes
  // hold valid digits: the slot counted up and the digits the sum changes
  // written in place, from the last (a 9 becomes a 0 and carries; all
  // nines give zero, the digit above cut off as the store cuts it),
  // without a conversion. A packed item's last byte takes the sign the
  // store writes.
  void increment(const Item &it, int slot);

  // -1, 0 or 1 in eax for acc against the item.
  bool compare(const Item &it);

  Value acc_;
  std::size_t next_ = 0;  // where the statement ends
  // The operand at hand is subscripted (ebx holds the data segment plus
  // the index): no kept value is its, and its store may be over any.
  bool subscripted_ = false;

  // A subscripted store writes an element the translation does not know:
  // any kept or carried value may lie under it.
  void keep_or_drop(const Item &it);

 private:
  const Program &p_;
  Emitter &e_;
};

}  // namespace decn
}  // namespace native
