// STRING and INSPECT of one-byte patterns as IA-32 code of their own. The
// runtime does these through its statement record (PrepString, then the
// senders or the clauses, then the run); for alphanumeric items of the data
// segment whose layout the translator knows, the code here does what that
// record would, byte by byte: the same copies, searches, counts and
// replacements, the same condition left, the same subscript state. It
// keeps nothing of the record itself, so it is taken only where the code
// after it starts every path with a fresh load of the accumulator (and
// with PrepString behind a LdB): nothing reads the record, the pointer
// register or the operands then.
//
// The code behaves as a helper call to the translator: eax, ecx and edx
// are lost, ebx, esi and edi are saved and restored around it.
#include "native/core/dectext.h"

#include <cstdint>
#include <string>

#include "native/core/carried.h"
#include "native/core/codebuf.h"
#include "native/core/gen.h"
#include "native/core/ia32emit.h"
#include "native/core/jumptable.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/library/internal/opcodes.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;

namespace native {
namespace {

namespace op = kelmo::op;

using namespace ia32emit;

// The alphanumeric item type the code takes.
constexpr int kAlphanumeric = 10;
// INSPECT clause flags: ALL with TALLYING, ALL with REPLACING.
constexpr int kTallyAll = 0x84, kReplaceAll = 0x44;
// Inspected items up to this size are compared byte by byte without a loop.
constexpr std::uint32_t kUnrolled = 64;
constexpr int kMaxSenders = 16;

// The code of one statement: a dry run decides, the second pass emits.
struct Emitter : ia32emit::EmitterBase {
  // op r, [base + disp] (movzx as 0x0FB6).
  void rm(unsigned op, const char *name, int r, int base, std::int32_t disp, const char *size = "") {
    Bytes b;
    if (op > 0xFF) b.u8(op >> 8);
    b.u8(op & 0xFF);
    mem(b, r, base, disp);
    put(b, fmt("%s\t%s, %s%s", name, kName[r], size, mtext(base, disp).c_str()));
  }
  void load(int r, int base, std::int32_t disp) { rm(0x8B, "mov", r, base, disp); }
  void load_u8(int r, int base, std::int32_t disp) { rm(0x0FB6, "movzx", r, base, disp, "byte "); }
  void store(int base, std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x89);
    mem(b, r, base, disp);
    put(b, fmt("mov\t%s, %s", mtext(base, disp).c_str(), kName[r]));
  }
  void store8(int base, std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x88);
    mem(b, r, base, disp);
    put(b, fmt("mov\tbyte %s, %s", mtext(base, disp).c_str(), kName8[r]));
  }
  void store16(int base, std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x66);
    b.u8(0x89);
    mem(b, r, base, disp);
    put(b, fmt("mov\tword %s, %s", mtext(base, disp).c_str(), kName[r]));
  }
  void store_imm(int base, std::int32_t disp, std::uint32_t v) {
    Bytes b;
    b.u8(0xC7);
    mem(b, 0, base, disp);
    b.u32(v);
    put(b, fmt("mov\tdword %s, %lu", mtext(base, disp).c_str(), static_cast<unsigned long>(v)));
  }
  void store16_imm(int base, std::int32_t disp, unsigned v) {
    Bytes b;
    b.u8(0x66);
    b.u8(0xC7);
    mem(b, 0, base, disp);
    b.u16(v);
    put(b, fmt("mov\tword %s, %u", mtext(base, disp).c_str(), v));
  }
  // cmp dword/word [base + disp], v (v of -128 to 127).
  void cmp_mem(int base, std::int32_t disp, int v, bool word16) {
    Bytes b;
    if (word16) b.u8(0x66);
    b.u8(0x83);
    mem(b, 7, base, disp);
    b.u8(static_cast<unsigned>(v) & 0xFF);
    put(b, fmt("cmp\t%s %s, %d", word16 ? "word" : "dword", mtext(base, disp).c_str(), v));
  }
  // cmp byte [base + disp], r8.
  void cmp_byte(int base, std::int32_t disp, int r) {
    Bytes b;
    b.u8(0x38);
    mem(b, r, base, disp);
    put(b, fmt("cmp\tbyte %s, %s", mtext(base, disp).c_str(), kName8[r]));
  }
  // add 0, and 4, sub 5, cmp 7 with an immediate.
  void alu(int f, int r, std::int32_t x) {
    static const char *const names[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    Bytes b;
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
  // lea d, [base + disp].
  void lea(int d, int base, std::int32_t disp) { rm(0x8D, "lea", d, base, disp); }
  // lea d, [base + index * 2^ss].
  void lea_index(int d, int base, int index, int ss) {
    Bytes b;
    b.u8(0x8D);
    b.u8(static_cast<unsigned>(0x04 | d << 3));
    b.u8(static_cast<unsigned>(ss << 6 | index << 3 | base));
    put(b, fmt("lea\t%s, [%s+%s*%d]", kName[d], kName[base], kName[index], 1 << ss));
  }
  void imul_imm(int d, int s, std::int32_t v) {
    Bytes b;
    b.u8(0x69);
    b.u8(static_cast<unsigned>(0xC0 | d << 3 | s));
    b.u32(static_cast<std::uint32_t>(v));
    put(b, fmt("imul\t%s, %s, %ld", kName[d], kName[s], static_cast<long>(v)));
  }
  void imm(int r, std::uint32_t v) {
    Bytes b;
    b.u8(0xB8 + static_cast<unsigned>(r));
    b.u32(v);
    put(b, fmt("mov\t%s, %lu", kName[r], static_cast<unsigned long>(v)));
  }
  void one(unsigned op, const std::string &text) {
    Bytes b;
    b.u8(op);
    put(b, text);
  }
  void push(int r) { one(0x50 + static_cast<unsigned>(r), fmt("push\t%s", kName[r])); }
  void pop(int r) { one(0x58 + static_cast<unsigned>(r), fmt("pop\t%s", kName[r])); }
  void inc(int r) { one(0x40 + static_cast<unsigned>(r), fmt("inc\t%s", kName[r])); }
  void dec(int r) { one(0x48 + static_cast<unsigned>(r), fmt("dec\t%s", kName[r])); }
  // sete r8.
  void sete(int r) {
    Bytes b;
    b.u8(0x0F);
    b.u8(0x94);
    b.u8(static_cast<unsigned>(0xC0 | r));
    put(b, fmt("sete\t%s", kName8[r]));
  }
};

bool ia32() { return g_ops.flags_a & 0x40; }

// Where the relative jump at j (a 16-bit distance from its end) goes.
std::size_t jump_target(const Program &p, std::size_t j) {
  return j + 3 + static_cast<std::size_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(load_be16(p.code + j + 1))));
}

std::size_t length_at(const Program &p, std::size_t o) {
  if (o >= p.code_size || o >= p.starts.size() || !p.starts[o]) return 0;
  const long n = project_length(p.code + o, p.code_size - o, p.version, p.large_tables);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// An alphanumeric item of the data segment (a descriptor-area operand).
struct Text {
  std::int32_t at = 0;
  std::int32_t size = 0;
};
bool text_item(const Program &p, unsigned operand, Text *t) {
  Program::Descriptor d;
  if (!desc_area_item(p, operand, &d) || d.type != kAlphanumeric || d.size < 1 || d.size > 0xFFFF ||
      d.value < 0 || d.value > 0x7FFFFFF)
    return false;
  t->at = static_cast<std::int32_t>(d.value);
  t->size = static_cast<std::int32_t>(d.size);
  return true;
}
bool overlap(const Text &a, const Text &b) { return a.at < b.at + b.size && b.at < a.at + a.size; }

// A sender's subscript (SetIdx1Uns): the display digits at `at`, their
// low nibbles as the runtime reads them, plus adjust, times size.
struct Subscript {
  bool present = false;
  std::int32_t at = 0;
  int size = 0, adjust = 0, digits = 0;
};

struct Sender {
  Text item;
  Subscript sub;
  bool delimited = false;
  Text delimiter;  // (one byte)
};

// The statement at o: its kind, its items and its end.
struct Shape {
  enum Kind { kNone, kString, kTally, kReplace } kind = kNone;
  std::size_t end = 0;
  Text target;                 // the receiver or the inspected item
  Text pattern, replacement;   // INSPECT's bytes
  unsigned tally = 0;          // the counter's std entry
  Sender senders[kMaxSenders];
  int count = 0;
};

bool parse_subscript(const Program &p, std::size_t q, Subscript *s) {
  if (length_at(p, q) != 6 || p.code[q] != op::SetIdx1Uns) return false;
  const std::uint8_t *c = p.code + q;
  s->present = true;
  s->at = static_cast<std::int32_t>(load_be16(c + 1));
  s->size = c[3];
  s->adjust = static_cast<std::int8_t>(c[4]);
  s->digits = c[5];
  // (Below 2^31 with the largest size.)
  return s->digits >= 1 && s->digits <= 6;
}

// Whether the instructions from o, on every way on, up to the next
// statement that sets the runtime's text record up afresh (or a PERFORM,
// a paragraph end or the end of the run), may read what the record would
// hold. Jumps are followed; past budget instructions the answer is yes.
bool reads_record(const Program &p, std::size_t o, int &budget) {
  for (std::size_t q = o; q < p.code_size;) {
    const std::size_t n = length_at(p, q);
    if (!n || --budget < 0) return true;
    switch (p.code[q]) {
      case op::PrepString: case op::PrepStrI: case op::PrepStrPtrI: return false;
      case op::StringDelim: case op::StringSize: case op::PrepInspect: case op::Inspect: case op::DelimBefore:
      case op::DelimAfter: case op::UnstringDelim: case op::Unstring: case op::InspConvert: case op::StPtrA:
      case op::StPtrI: case op::StrSizeI: case op::StrDelimI:
        return true;
      case op::Ext:
        if (n >= 2 && p.code[q + 1] >= 35 && p.code[q + 1] <= 38) return true;  // LdBDelim to TstOverflow
        break;
      case op::Jmp: q = jump_target(p, q); continue;
      case op::JmpC: case op::JmpNC:
        if (reads_record(p, jump_target(p, q), budget)) return true;
        break;
      case op::PerformR: case op::ParaEndR: case op::ParaEndNR: case op::Stop: return false;
      default: break;
    }
    q += n;
  }
  return false;
}
bool reads_record(const Program &p, std::size_t o) {
  int budget = 64;
  return reads_record(p, o, budget);
}

Shape parse(const Program &p, std::size_t o) {
  Shape none, s;
  if (!ia32() || p.debug || g_settings.object_version < 73 || p.large_tables) return none;
  if (length_at(p, o) != 3 || p.code[o] != op::LdB || !text_item(p, load_be16(p.code + o + 1), &s.target))
    return none;
  std::size_t q = o + 3;
  if (length_at(p, q) != 3 || p.code[q] != op::PrepString || load_be16(p.code + q + 1) != 0) return none;
  q += 3;
  const auto at = [&](std::size_t x, int opcode, std::size_t len) {
    return length_at(p, x) == len && p.code[x] == opcode;
  };
  if (at(q, op::PrepInspect, 4) && p.code[q + 3] == kTallyAll && at(q + 4, op::Inspect, 3) &&
      at(q + 7, op::StNumBA, 3)) {
    Program::Descriptor d;
    const unsigned counter = load_be16(p.code + q + 5);
    s.tally = load_be16(p.code + q + 8);
    if (!text_item(p, load_be16(p.code + q + 1), &s.pattern) || s.pattern.size != 1 ||
        overlap(s.pattern, s.target) || !desc_area_item(p, counter, &d) || s.tally == 0 ||
        s.tally >= p.descriptors.size())
      return none;
    const Program::Descriptor &t = p.descriptors[s.tally];
    if (t.kind != 0 || (t.flags & 1) || t.value != d.value || t.type != d.type || t.digits != d.digits ||
        t.scale != d.scale || t.size != d.size || !emit_tally_add(p, s.tally, 0, false))
      return none;
    s.kind = Shape::kTally;
    s.end = q + 10;
  } else if (at(q, op::LdB, 3) && at(q + 3, op::PrepInspect, 4) && p.code[q + 6] == kReplaceAll &&
             at(q + 7, op::Inspect, 3) && load_be16(p.code + q + 8) == 0) {
    if (!text_item(p, load_be16(p.code + q + 1), &s.replacement) || s.replacement.size != 1 ||
        !text_item(p, load_be16(p.code + q + 4), &s.pattern) || s.pattern.size != 1 ||
        overlap(s.pattern, s.target) || overlap(s.replacement, s.target))
      return none;
    s.kind = Shape::kReplace;
    s.end = q + 10;
  } else {
    // The senders, each with its subscript; StringDelim's delimiter is the
    // item last loaded (the receiver, or a LdB in front).
    Text delimiter = s.target;
    for (;;) {
      Sender x;
      std::size_t r = q;
      if (at(r, op::LdB, 3)) {
        if (!text_item(p, load_be16(p.code + r + 1), &x.delimiter)) break;
        r += 3;
      } else {
        x.delimiter = delimiter;
      }
      if (at(r, op::SetIdx1Uns, 6)) {
        if (!parse_subscript(p, r, &x.sub)) break;
        r += 6;
      }
      if (at(r, op::StringDelim, 3)) {
        x.delimited = true;
        if (x.delimiter.size != 1) return none;
      } else if (!at(r, op::StringSize, 3)) {
        break;
      }
      if (!text_item(p, load_be16(p.code + r + 1), &x.item) || s.count == kMaxSenders) return none;
      delimiter = x.delimiter;
      s.senders[s.count++] = x;
      q = r + 3;
    }
    if (s.count == 0) return none;
    s.kind = Shape::kString;
    s.end = q;
  }
  // No jump lands inside; nothing after reads what the runtime's record
  // would have left.
  for (std::size_t i = o + length_at(p, o); i < s.end; i += length_at(p, i))
    if (jt_contains(static_cast<std::int64_t>(i))) return none;
  if (!reloads_accumulator(p, s.end) || reads_record(p, s.end)) return none;
  return s;
}

// The runtime control area's words (32-bit layout).
int rca(int item) { return g_ops.item_offset(item); }
constexpr int kSavedIndex0 = 1, kIndex = 4, kIndex2 = 5, kCondition = 6, kRefsize = 12, kRefmod = 15,
              kElemsize = 16;

// Registers pushed, a scratch word at [esp]; what only the run tells sent
// to the fallback: a pending subscript, second subscript or reference
// modification, a character unit other than a byte. ebx then holds the
// data segment, ecx the control area.
void enter(Emitter &e) {
  e.push(EBX);
  e.push(ESI);
  e.push(EDI);
  e.push(EAX);
  e.load(ECX, EBP, kRcaDisp);
  e.cmp_mem(ECX, rca(kIndex), 0, false);
  e.to_fallback(1, 0);
  e.cmp_mem(ECX, rca(kIndex2), 0, false);
  e.to_fallback(1, 0);
  e.cmp_mem(ECX, rca(kRefmod), 0, true);
  e.to_fallback(1, 0);
  e.cmp_mem(ECX, rca(kElemsize), 1, true);
  e.to_fallback(1, 0);
  e.load(EBX, EBP, kDsegDisp);
}
void leave(Emitter &e) {
  e.pop(EAX);
  e.pop(EDI);
  e.pop(ESI);
  e.pop(EBX);
}

// INSPECT t TALLYING FOR ALL or REPLACING ALL: every byte of t equal to
// the pattern (read once: it lies outside t) counted in edi or replaced.
void inspect(const Shape &s, Emitter &e) {
  const Text &t = s.target;
  const bool tally = s.kind == Shape::kTally;
  e.load_u8(EAX, EBX, s.pattern.at);
  if (tally) {
    e.xor_(EDI, EDI);
    e.xor_(EDX, EDX);
  } else {
    e.load_u8(EDX, EBX, s.replacement.at);
  }
  const auto step = [&](int base, std::int32_t disp) {
    e.cmp_byte(base, disp, EAX);
    if (tally) {
      e.sete(EDX);
      e.add(EDI, EDX);
    } else {
      const std::int64_t next = e.label();
      e.jump(1, 0, next);
      e.store8(base, disp, EDX);
      e.define(next);
    }
  };
  if (t.size <= static_cast<std::int32_t>(kUnrolled)) {
    for (std::int32_t i = 0; i < t.size; ++i) step(EBX, t.at + i);
    return;
  }
  const std::int64_t loop = e.label();
  e.lea(ESI, EBX, t.at);
  e.lea(ECX, EBX, t.at + t.size);
  e.define(loop);
  step(ESI, 0);
  e.inc(ESI);
  e.cmp(ESI, ECX);
  e.jump(5, 1, loop);
}

// The edx bytes at esi to the receiver after its first edi bytes, edi
// advanced past them, as a memmove: backwards where the place they go
// starts inside them. eax, ecx and esi are lost.
void copy(const Text &r, Emitter &e) {
  const std::int64_t done = e.label(), copied = e.label(), forwards = e.label(), backwards = e.label(),
                     fwd_loop = e.label(), back_loop = e.label();
  e.test(EDX, EDX);
  e.jump(1, 1, done);
  e.push(EDI);
  e.lea(ECX, EBX, r.at);
  e.add(EDI, ECX);
  e.mov(ECX, EDX);
  e.cmp(EDI, ESI);
  e.jump(4, 0, forwards);  // (at or below the bytes)
  e.lea_index(EAX, ESI, EDX, 0);
  e.cmp(EDI, EAX);
  e.jump(5, 1, backwards);  // (inside them)
  e.define(forwards);
  e.define(fwd_loop);
  e.load_u8(EAX, ESI, 0);
  e.store8(EDI, 0, EAX);
  e.inc(ESI);
  e.inc(EDI);
  e.dec(ECX);
  e.jump(1, 0, fwd_loop);
  e.jump(0, 1, copied);
  e.define(backwards);
  e.add(ESI, EDX);
  e.add(EDI, EDX);
  e.define(back_loop);
  e.dec(ESI);
  e.dec(EDI);
  e.load_u8(EAX, ESI, 0);
  e.store8(EDI, 0, EAX);
  e.dec(ECX);
  e.jump(1, 0, back_loop);
  e.define(copied);
  e.pop(EDI);
  e.add(EDI, EDX);
  e.define(done);
}

// STRING: edi the receiver's bytes used, [esp] the overflow condition;
// once it is set, the senders after are skipped (their subscripts still
// set, as their instructions do).
void string(const Shape &s, Emitter &e) {
  const Text &r = s.target;
  bool delimited = false;
  for (int i = 0; i < s.count; ++i) delimited = delimited || s.senders[i].delimited;
  if (delimited) {
    // (As StringDelim leaves a reference modification's length.)
    const std::int64_t set = e.label();
    e.cmp_mem(ECX, rca(kRefsize), 0, false);
    e.jump(1, 0, set);
    e.store_imm(ECX, rca(kRefsize), 1);
    e.define(set);
  }
  e.xor_(EDI, EDI);
  e.store_imm(ESP, 0, 0);
  for (int i = 0; i < s.count; ++i) {
    const Sender &x = s.senders[i];
    const std::int64_t next = e.label();
    e.lea(ESI, EBX, x.item.at);
    if (x.sub.present) {
      e.xor_(EAX, EAX);
      for (int k = 0; k < x.sub.digits; ++k) {
        e.load_u8(EDX, EBX, x.sub.at + k);
        e.alu(4, EDX, 15);
        e.lea_index(EAX, EAX, EAX, 2);
        e.lea_index(EAX, EDX, EAX, 1);
      }
      if (x.sub.adjust) e.alu(0, EAX, x.sub.adjust);
      e.imul_imm(EAX, EAX, x.sub.size);
      e.load(ECX, EBP, kRcaDisp);
      e.store(ECX, rca(kSavedIndex0), EAX);
      e.add(ESI, EAX);
    }
    e.cmp_mem(ESP, 0, 0, false);
    e.jump(1, 0, next);
    if (x.delimited) {
      // The length up to the delimiter's first byte, else the whole.
      const std::int64_t loop = e.label(), found = e.label();
      e.load_u8(EAX, EBX, x.delimiter.at);
      e.lea(ECX, ESI, x.item.size);
      e.mov(EDX, ESI);
      e.define(loop);
      e.cmp(EDX, ECX);
      e.jump(5, 0, found);
      e.cmp_byte(EDX, 0, EAX);
      e.jump(1, 1, found);
      e.inc(EDX);
      e.jump(0, 1, loop);
      e.define(found);
      e.sub(EDX, ESI);
    } else {
      e.imm(EDX, static_cast<std::uint32_t>(x.item.size));
    }
    // What is left of the receiver: an overflow when it is shorter.
    const std::int64_t fits = e.label();
    e.imm(ECX, static_cast<std::uint32_t>(r.size));
    e.sub(ECX, EDI);
    e.cmp(EDX, ECX);
    e.jump(4, 0, fits);
    e.mov(EDX, ECX);
    e.store_imm(ESP, 0, 1);
    e.define(fits);
    copy(r, e);
    e.define(next);
  }
  e.load(ECX, EBP, kRcaDisp);
  e.load(EAX, ESP, 0);
  e.store16(ECX, rca(kCondition), EAX);
}

// The statement's code, with the fallback for what the run does not allow.
void emit(const Program &p, const Shape &s, Emitter &e) {
  enter(e);
  if (s.kind == Shape::kString) {
    string(s, e);
  } else {
    inspect(s, e);
    if (s.kind == Shape::kTally) emit_tally_add(p, s.tally, e.fallback, e.on);
    // (PrepString left the condition false.)
    e.load(ECX, EBP, kRcaDisp);
    e.store16_imm(ECX, rca(kCondition), 0);
  }
  leave(e);
}

}  // namespace

std::size_t native_text_length(const Program &p, std::size_t o) {
  const Shape s = parse(p, o);
  return s.kind == Shape::kNone ? 0 : s.end - o;
}

std::size_t gen_native_text(Program &p, std::size_t o) {
  const Shape s = parse(p, o);
  if (s.kind == Shape::kNone) return 0;
  flush_all_regs();
  list_comment("%06lX: text statement to %06lX in registers, else its instructions", static_cast<unsigned long>(o),
               static_cast<unsigned long>(s.end));
  Emitter e;
  e.on = true;
  const std::int64_t done = new_local_label();
  e.fallback = new_local_label();
  emit(p, s, e);
  e.jump(0, 1, done);
  jt_define_label(e.fallback);
  leave(e);
  reset_state();
  for (std::size_t i = o; i < s.end;) {
    const std::size_t len = length_at(p, i);
    translate_instruction(p, i, static_cast<long>(len));
    i += len;
  }
  flush_all_regs();
  // Those instructions may have written a carried item (the counter).
  gen_carried_forget_all();
  jt_define_label(done);
  reset_state();
  // The counter's store may have left its value in its carried slot: what
  // comes next and may change data clears the flags.
  carried_touched();
  // Either way the subscripts are taken, and the condition is in the
  // control area.
  g_state.index = g_state.index2 = IndexState{};
  g_state.compare_kind = 6;
  return s.end - o;
}

}  // namespace native
