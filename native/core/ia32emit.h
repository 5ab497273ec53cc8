// What the translator's own IA-32 statement code (decimal statements, text
// statements) shares: the registers, the ModRM operand form, the
// register-register instructions and the branches. Each instruction goes
// to the code buffer with its listing line; a dry run (on false) emits
// nothing, so that the same code decides whether a statement can be
// translated so and then writes it.
#ifndef NATIVE_CORE_IA32EMIT_H
#define NATIVE_CORE_IA32EMIT_H

#include <cstdint>
#include <string>

#include "native/core/codebuf.h"
#include "native/core/gen.h"
#include "native/core/jumptable.h"
#include "native/core/targetops.h"

namespace native {
namespace ia32emit {

enum Reg { EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7 };
inline const char *const kName[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
inline const char *const kName8[] = {"al", "cl", "dl", "bl"};

// The frame's items (ebp-relative): the runtime control area and the data segment.
inline constexpr int kRcaDisp = 16, kDsegDisp = 20;

struct EmitterBase {
  bool on = false;
  std::int64_t fallback = 0;

  struct Bytes {
    std::uint8_t b[16];
    int n = 0;
    void u8(unsigned v) { b[n++] = static_cast<std::uint8_t>(v); }
    void u16(unsigned v) {
      u8(v);
      u8(v >> 8);
    }
    void u32(std::uint32_t v) {
      for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    }
  };
  void put(Bytes &b, const std::string &text) {
    if (on) emit_code_held(text.c_str(), b.n, b.b);
  }
  static void mem(Bytes &b, int field, int base, std::int32_t disp) {
    const int mod = disp == 0 && base != EBP ? 0 : disp >= -128 && disp <= 127 ? 1 : 2;
    b.u8(static_cast<unsigned>(mod << 6 | field << 3 | (base == ESP ? 4 : base)));
    if (base == ESP) b.u8(0x24);
    if (mod == 1) b.u8(static_cast<unsigned>(disp) & 0xFF);
    else if (mod == 2) b.u32(static_cast<std::uint32_t>(disp));
  }
  static std::string mtext(int base, std::int32_t disp) {
    return disp ? fmt("[%s%+d]", kName[base], disp) : fmt("[%s]", kName[base]);
  }

  // op dst, src (the register forms of add, adc, sub, sbb, cmp, xor, or, mov, test).
  void rr(unsigned op, const char *name, int dst, int src) {
    Bytes b;
    b.u8(op);
    b.u8(static_cast<unsigned>(0xC0 | dst << 3 | src));
    put(b, fmt("%s\t%s, %s", name, kName[dst], kName[src]));
  }
  void mov(int d, int s) { if (d != s) rr(0x8B, "mov", d, s); }
  void add(int d, int s) { rr(0x03, "add", d, s); }
  void sub(int d, int s) { rr(0x2B, "sub", d, s); }
  void cmp(int d, int s) { rr(0x3B, "cmp", d, s); }
  void xor_(int d, int s) { rr(0x33, "xor", d, s); }
  void test(int d, int s) { rr(0x85, "test", d, s); }

  // Branches (the translator's conditions: 0 always, 1 equal, 2 greater,
  // 3 less, 4 above, 5 below; when_true 0 the opposite).
  std::int64_t label() { return on ? new_local_label() : 0; }
  void jump(int cond, int when_true, std::int64_t l) {
    if (on) g_ops.branch(cond, when_true, 1, l, 0);
  }
  void define(std::int64_t l) {
    if (on) jt_define_label(l);
  }
  void to_fallback(int cond, int when_true) { jump(cond, when_true, fallback); }
};

}  // namespace ia32emit
}  // namespace native

#endif
