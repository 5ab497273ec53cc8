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

namespace native {
namespace {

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

bool same_item(const Item &a, const Item &b) {
  return a.type == b.type && a.digits == b.digits && a.scale == b.scale && a.size == b.size && a.at == b.at;
}
bool overlap(const Item &a, const Item &b) { return a.at < b.at + b.size && b.at < a.at + a.size; }
// The carried slot of it, or -1.
int carried_of(const Item &it) { return carried_index(CarriedItem{it.type, it.digits, it.scale, it.size, it.at}); }

std::int32_t slot_low(int slot) { return -16 - 12 * slot; }
std::int32_t slot_flag(int slot) { return slot_low(slot) + 8; }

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

// A piece of an item as its load reads it: four bytes, then two, then one.
int piece_size(int remaining) { return remaining >= 4 ? 4 : remaining >= 2 ? 2 : 1; }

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

class Statement {
 public:
  Statement(const Program &p, Emitter &e) : p_(p), e_(e) {}

  // The digits of it into eax (narrow) or edx:eax; ecx is lost.
  bool load(const Item &it, Value *v) {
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

  // The digits of it, checked, into eax or edx:eax; ecx is lost.
  bool load_digits(const Item &it, Value *v) {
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

  // An unsigned big-endian binary item of two or four bytes and up to nine
  // digits: a value its digits do not hold goes to the general routines.
  bool load_binary(const Item &it, Value *v) {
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

  // The magnitude (narrow, or split with its low nine digits in eax) cut
  // to the binary receiver's digits and written as its big-endian bytes.
  bool store_binary(const Item &it) {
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

  // The digits of a 9-digit unsigned packed item (ebx its base) in order:
  // its first eight big-endian in r, the ninth in l; ecx is lost. What the
  // load would not take goes to the general routines.
  void packed_key(const Item &it, int r, int l) {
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

  // What an emitted statement finds kept of it (none in a dry run).
  const Kept *kept(const Item &it) const { return e_.on && !subscripted_ ? g_kept.find(it) : nullptr; }

  // eax (below 10^9) times 10^9 plus the word at [esp], into edx:eax.
  void high_times_1e9() {
    e_.imm(ECX, kPow[9]);
    e_.f7(4, ECX);
    e_.rm(0x03, "add", EAX, ESP, 0);
    e_.alu(2, EDX, 0);
  }

  // The value of count display digits at (up to nine) into eax: up to
  // four at a time, each byte checked for "0" to "9"; ecx and edx are lost.
  void display_value(std::int32_t at, int count) {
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

  // The packed bytes [at, at + count) (up to five, every nibble a digit)
  // into eax; ecx and edx are lost.
  void packed_value(std::int32_t at, int count) {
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

  // The m bytes in edx (each below base, the first the lowest and the
  // highest in value) as one number in edx; ecx is lost.
  void bytes_value(int m, std::uint32_t base) {
    if (m == 1) return;
    e_.mov(ECX, EDX);
    e_.shift(5, ECX, 8);
    e_.alu(4, ECX, 0x00FF00FF);
    e_.alu(4, EDX, m == 4 ? 0x00FF00FF : 0xFF);
    e_.imul_imm(EDX, EDX, base);
    e_.add(EDX, ECX);
    if (m == 4) halves(base * base);
  }

  // m bytes at into edx (the first the lowest).
  void piece(std::int32_t at, int m) {
    if (m == 4) e_.load(EDX, EBX, at);
    else if (m == 2) e_.load_u16(EDX, at);
    else e_.load_u8(EDX, at);
  }
  // edx's two 16-bit halves, the low one the higher: low * factor + high.
  void halves(std::uint32_t factor) {
    e_.mov(ECX, EDX);
    e_.shift(5, ECX, 16);
    e_.alu(4, EDX, 0xFFFF);
    e_.imul_imm(EDX, EDX, factor);
    e_.add(EDX, ECX);
  }
  // eax = edx, or eax * factor + edx.
  void gather(bool first, std::uint32_t factor) {
    if (first) {
      e_.mov(EAX, EDX);
    } else {
      e_.imul_imm(EAX, EAX, factor);
      e_.add(EAX, EDX);
    }
  }

  void negate_loaded(bool wide) {
    e_.f7(3, EAX);
    if (wide) {
      e_.alu(2, EDX, 0);
      e_.f7(3, EDX);
    }
  }

  // The loaded value becomes the accumulator.
  void take(const Value &v) {
    e_.mov(ESI, EAX);
    if (v.wide()) e_.mov(EDI, EDX);
    acc_ = v;
  }

  void widen_acc() {
    e_.mov(EDI, ESI);
    e_.shift(7, EDI, 31);
  }

  // The accumulator times 10^k (its bound allowing); eax and edx are lost.
  bool scale_acc(int k) {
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

  // The loaded value in eax or edx:eax times 10^k; ecx is lost.
  bool scale_loaded(Value *v, int k) {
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

  // acc (+ or -) item.
  bool add(const Item &it, bool subtract) {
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

  bool multiply(const Item &it) {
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

  // The magnitude into esi or edi:esi, the sign (0 or -1) at [esp] for a
  // signed value.
  void magnitude() {
    if (acc_.unsigned_) return;
    e_.mov(EAX, acc_.wide() ? EDI : ESI);
    e_.shift(7, EAX, 31);
    e_.store(ESP, 0, EAX);
    e_.xor_(ESI, EAX);
    if (acc_.wide()) e_.xor_(EDI, EAX);
    e_.sub(ESI, EAX);
    if (acc_.wide()) e_.sbb(EDI, EAX);
  }
  void apply_sign() {
    if (acc_.unsigned_) return;
    e_.load(EAX, ESP, 0);
    e_.xor_(ESI, EAX);
    if (acc_.wide()) e_.xor_(EDI, EAX);
    e_.sub(ESI, EAX);
    if (acc_.wide()) e_.sbb(EDI, EAX);
  }
  // edi:esi (below 2^60) split at 10^9: the quotient into edi, the
  // remainder into eax; ecx and edx are lost. The quotient is first
  // estimated from the value's bits from 2^30 up, times 2^61 / 10^9 cut
  // to 32 bits: at most 2 below the true one (the bits dropped weigh less
  // than 1.074, the cut constant less than 0.5), so that the remainder
  // then lies below 3 * 10^9, in 32 bits, and two steps correct both.
  void split_1e9() {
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

  // To label when the magnitude in edi:esi is 10^9 or more.
  void unless_narrow(std::int64_t label) {
    e_.test(EDI, EDI);
    e_.jump(1, 0, label);
    e_.alu(7, ESI, kPow[9] - 1);
    e_.jump(4, 1, label);
  }
  // split_1e9 of a magnitude, gone round where it lies below 10^9 (most
  // values a wide bound holds): the low digits are esi then, edi zero.
  void split_magnitude() {
    const std::int64_t split = e_.label(), done = e_.label();
    unless_narrow(split);
    e_.mov(EAX, ESI);
    e_.jump(0, 1, done);
    e_.define(split);
    split_1e9();
    e_.define(done);
  }

  // eax (at most largest) divided by 10^k (k of 1 to 9) into edx, by a
  // multiply with the reciprocal rounded up (exact while largest times
  // its excess stays below 2^n): one 32-bit product where largest times
  // the reciprocal fits 32 bits, else the high half of the 64-bit one;
  // eax is lost.
  void divide_small(int k, std::uint64_t largest) {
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

  // The magnitude divided by 10^k (k of 1 to 9), half of it added first
  // when rounding; the bound follows.
  void divide_magnitude(int k, bool rounding) {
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

  bool round(int places) {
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

  // r (below 10^4; ecx or edx) as four packed digits, the first two in
  // its low byte and the last two in the next; eax and esi are lost. The
  // hundreds and the rest as 16-bit lanes, both divided by ten at once.
  void bcd16(int r) {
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

  // The digit in ecx of the value in eax (below bound), which is divided
  // by ten; edx is lost.
  void next_digit(std::uint64_t bound = ~std::uint64_t{0}) {
    e_.mov(ECX, EAX);
    divide_small(1, bound - 1);
    e_.mov(EAX, EDX);
    e_.lea(EDX, EDX, EDX, 2);
    e_.add(EDX, EDX);
    e_.sub(ECX, EDX);
  }

  // The low two digits of eax (below bound) as r in ecx (0 to 99) and
  // r / 10 in edx; eax is divided by 100.
  void pair_digits(std::uint64_t bound = ~std::uint64_t{0}) {
    e_.mov(ECX, EAX);
    divide_small(2, bound - 1);
    e_.mov(EAX, EDX);
    e_.imul_imm(EDX, EDX, 100);
    e_.sub(ECX, EDX);
    e_.imul_imm(EDX, ECX, 205);
    e_.shift(5, EDX, 11);
  }

  bool store(const Item &it) {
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

  // The value the store writes to it (its low nine digits in eax, the
  // high ones in edi; the magnitude, with the sign at [esp] when signed),
  // cut to its digits, into a slot in the shape its load gives; ecx, edx
  // and esi are lost.
  void keep(const Item &it) {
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

  // ADD 1 TO it (an unsigned display or packed integer of up to nine
  // digits) while its carried slot holds its value, which says its bytes
  // hold valid digits: the slot counted up and the digits the sum changes
  // written in place, from the last (a 9 becomes a 0 and carries; all
  // nines give zero, the digit above cut off as the store cuts it),
  // without a conversion. A packed item's last byte takes the sign the
  // store writes.
  void increment(const Item &it, int slot) {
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

  // -1, 0 or 1 in eax for acc against the item.
  bool compare(const Item &it) {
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

  Value acc_;
  std::size_t next_ = 0;  // where the statement ends
  // The operand at hand is subscripted (ebx holds the data segment plus
  // the index): no kept value is its, and its store may be over any.
  bool subscripted_ = false;

  // A subscripted store writes an element the translation does not know:
  // any kept or carried value may lie under it.
  void keep_or_drop(const Item &it) {
    if (!subscripted_) {
      keep(it);
      return;
    }
    g_kept.clear();
    for (int c = 0; c < carried_count(); ++c) e_.store_imm(EBP, slot_flag(kKeptSlots + c), 0);
  }

 private:
  const Program &p_;
  Emitter &e_;
};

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

}  // namespace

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
