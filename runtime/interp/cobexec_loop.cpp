// The instruction loop of the current intermediate-code format: fetch, the
// periodic checks, dispatch over the 226 opcodes and the condition epilogue
// with its fused conditional jump. Slow paths live in cobexec_slow.cpp.
//
// The same handler bodies compile as computed gotos (GCC, the default) or as
// a switch (INTERP_SWITCH_DISPATCH). Nothing here holds an object with a
// destructor: the stop, restart and thread-switch jumps may leave this frame.
#include <string.h>

#include "runtime/internal/callops.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/neighbours.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/opcodes.h"
#include "runtime/interp/textops.h"
#include "runtime/interp/arithops.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/program.h"
#include "cobexec/runtime.h"
#include "runtime/internal/filestmt.h"
#include "runtime/interp/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stdload.h"

namespace {

using namespace kelmo::op;
using namespace cobexec::interp;
namespace textops = cobexec::textops;

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2);
}
inline void put_be16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void put_be32(unsigned char *p, uint32_t v) {
  put_be16(p, static_cast<uint16_t>(v >> 16));
  put_be16(p + 2, static_cast<uint16_t>(v));
}
inline int32_t nat32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline int16_t nat16(const unsigned char *p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}

// Operand addresses. D: data segment 0 plus an offset; I: an address table
// entry. The index registers are added as signed 64-bit offsets.
inline unsigned char *D(uint32_t x) { return Adseg0 + x; }
inline unsigned char *I(uint32_t x) { return Aindirects[x]; }
inline int64_t take_ix() {
  const int64_t v = Arca.index;
  Arca.index = 0;
  return v;
}
inline int64_t take_ix2() {
  const int64_t v = Arca.index2;
  Arca.index2 = 0;
  return v;
}
inline void set_index1(int64_t v) { Arca.index = Arca.savedIndex0 = v; }
inline void set_index2(int64_t v) { Arca.index2 = Arca.savedIndex1 = v; }

// Compares n bytes as unsigned values: 1, 0 or -1.
inline int compare_bytes(const unsigned char *a, const unsigned char *b, size_t n) {
  const int c = memcmp(a, b, n);
  return (c > 0) - (c < 0);
}
// Relation result as the condition word: rel is -1, 0 or 1, want the
// relation asked for.
inline int16_t is(int rel, int want) { return rel == want ? 1 : 0; }

// Big-endian unsigned integer of count bytes.
inline uint64_t be_uint(const unsigned char *p, int count) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = v << 8 | p[i];
  return v;
}
// Unsigned decimal number of count digit bytes (low four bits of each).
inline int64_t digits_value(const unsigned char *p, int count) {
  int64_t v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + (p[i] & 0x0F);
  return v;
}

// The loop's own counters: a countdown to the next thousandth instruction
// (so that the periodic check needs no division), and the instructions
// counted up to the countdown's last start; the count since the start is
// the two together, so that each instruction moves one counter only.
uint32_t g_counted = 0;
uint32_t g_until_check = 1000;

// A whole statement is done in one step only where stepping through its
// instructions would show nothing more: no debugger or trace stop inside,
// and no thousandth-instruction check due before its end.
inline bool fast_ok() {
  return g_until_check > static_cast<uint32_t>(cobexec::fast::kLongestStatement) && !A_debug &&
         !cobexec::interp::forced_trace_on();
}
// The thousandth-instruction checks a region may pass over when the last
// one found the next ones doing nothing: they are made as it ends, in
// their order, so that a region is not cut at every check (a new region
// checks its plans again and carries no values). A check that does find
// something (the trigger timer run out meanwhile) is made at most that
// many instructions of whole statements late.
constexpr uint32_t kChecksPassed = 15;
inline uint32_t fast_budget() {
  return g_until_check + (cobexec::interp::thousandth_checks_quiet() ? kChecksPassed * 1000 : 0);
}
// The first instruction of the statement is counted already; the checks
// whose count fell within the region are made now.
inline void count_fused(int instructions) {
  uint32_t n = static_cast<uint32_t>(instructions - 1);
  while (n >= g_until_check) [[unlikely]] {
    n -= g_until_check;
    g_counted += 1000;
    g_until_check = 1000;
    every_thousandth_instruction();
  }
  g_until_check -= n;
}

}  // namespace

#if defined(INTERP_SWITCH_DISPATCH) || !defined(__GNUC__)
#define DISPATCH_BEGIN(op) switch (op) {
#define DISPATCH_END \
  default:           \
    goto bad_opcode; \
  }
#define OP(name) case name:
#else
#define DISPATCH_BEGIN(op) \
  goto *kLabels[op];       \
  {
#define DISPATCH_END }
#define OP(name) L_##name:
#endif

// How a handler ends: the next cycle, straight to the fetch (markers), or
// through the condition epilogue.
#define NEXT goto cycle
#define FETCH goto fetch
// The whole statement that starts at the instruction just fetched, when
// the fast path takes it: the loop goes on behind it (through the
// epilogue behind a comparison, for the conditional jump).
#define TRY_FAST_STATEMENT                                                                \
  do {                                                                                    \
    const cobexec::fast::Done d = cobexec::fast::statement(APgmPC - 3, fast_budget());   \
    if (d.instructions) {                                                                 \
      APgmPC = d.next;                                                                    \
      count_fused(d.instructions);                                                        \
      if (d.compare) goto epilogue;                                                       \
      NEXT;                                                                               \
    }                                                                                     \
  } while (0)
#define COND(value)                                  \
  do {                                               \
    Arca.condition = static_cast<int16_t>(value);    \
    goto epilogue;                                   \
  } while (0)
// Further operand bytes behind the three fetched ones; ADVANCE(k) moves past
// k further bytes.
#define B(k) (APgmPC[(k) - 1])
#define W(k) be16(APgmPC + (k) - 1)
#define ADVANCE(k) (APgmPC += (k))

int Aexec_pcode(void) {
#if !(defined(INTERP_SWITCH_DISPATCH) || !defined(__GNUC__))
  static const void *const kLabels[kOpcodeCount] = {
#define OPCODE(number, name, length, rule, operands, comment) &&L_##name,
#include "support/library/internal/opcodes.def"
#undef OPCODE
  };
#endif
  uint8_t op;
  uint16_t n;

cycle:
  if (--g_until_check == 0) {
    g_counted += 1000;
    g_until_check = 1000;
    every_thousandth_instruction();
  }
  if (A_debug) debugger_hook();
fetch:
  op = APgmPC[0];
  n = be16(APgmPC + 1);
  APgmPC += 3;
  if (forced_trace_on()) trace_instruction(op, n);
  if (op >= kOpcodeCount) goto bad_opcode;

  DISPATCH_BEGIN(op)

  // ---- Markers ----
  OP(NOP) {
    APgmPC -= 2;
    FETCH;
  }
  OP(DbgStatement)
  OP(DbgGenedStmt) {
    APgmPC -= 2;
    if (!A_debug && !dbginfo.profile_sampling) FETCH;
    statement_marker();
    NEXT;
  }
  OP(DbgEnterPara) {
    APgmPC -= 2;
    paragraph_marker();
    NEXT;
  }

  // ---- Jumps ----
  OP(Jmp) {
    relative_jump(static_cast<int16_t>(n));
    NEXT;
  }
  OP(JmpC) {
    if (Arca.condition != 0) relative_jump(static_cast<int16_t>(n));
    NEXT;
  }
  OP(JmpNC) {
    if (Arca.condition <= 0) relative_jump(static_cast<int16_t>(n));
    NEXT;
  }
  OP(JmpI) {
    transfer(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Aindirects[n])), false);
    NEXT;
  }
  OP(JmpOVI) {
    transfer(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Aindirects[n])), true);
    NEXT;
  }
  OP(JmpLong) {
    const unsigned char *w = Ainterp->desc + 2 * static_cast<size_t>(n);
    const uint32_t high = w[1];
    transfer(high << 16 | be16(w + 2), false);
    NEXT;
  }
  OP(JmpLongOV) {
    const unsigned char *w = Ainterp->desc + 2 * static_cast<size_t>(n);
    transfer(static_cast<uint32_t>(be16(w)) << 16 | be16(w + 2), true);
    NEXT;
  }

  // ---- Subscripts and index registers ----
  OP(ConstIdx) {
    Arca.index = n;
    NEXT;
  }
  OP(ConstIdx2) {
    Arca.index2 = n;
    NEXT;
  }
  OP(RestoreIdx1) {
    Arca.index = saved_slot(B(1)) + static_cast<int16_t>(n);
    ADVANCE(1);
    NEXT;
  }
  OP(RestoreIdx2) {
    Arca.index2 = saved_slot(B(1)) + static_cast<int16_t>(n);
    ADVANCE(1);
    NEXT;
  }
  OP(ReuseIdx1) {
    APgmPC -= 2;
    Arca.index = Arca.savedIndex0;
    NEXT;
  }
  OP(ReuseIdx2) {
    APgmPC -= 2;
    Arca.index2 = Arca.savedIndex1;
    NEXT;
  }
  OP(LdRegA) {
    Arca.regA = static_cast<uint16_t>(operand_integer(n));
    NEXT;
  }
  OP(LdRegL) {
    Arca.regL = static_cast<int32_t>(std_integer(n));
    NEXT;
  }
  OP(LdRegLOff) {
    const int32_t d1 = static_cast<int32_t>(be32(APgmPC));
    ADVANCE(4);
    Arca.regL = n == 0 ? d1 : static_cast<int32_t>(d1 + std_integer(n));
    NEXT;
  }
  OP(LdRegADirect) {
    Arca.regA = n;
    NEXT;
  }
  OP(AddRegA) {
    Arca.regA = static_cast<uint16_t>(static_cast<uint32_t>(Arca.regA) + n);
    NEXT;
  }
  OP(MultRegA) {
    Arca.regA = static_cast<uint16_t>(static_cast<uint32_t>(Arca.regA) * n);
    NEXT;
  }
  OP(SetIdx1)
  OP(SetIdx2)
  OP(SetTmpIdx) {
    // (regA - 1 + s) in 32 bits, the product in 64.
    const int32_t sub = static_cast<int32_t>(Arca.regA) - 1 + static_cast<int16_t>(n);
    const int64_t part = static_cast<int64_t>(sub) * W(1);
    ADVANCE(2);
    if (op == SetTmpIdx) {
      Arca.tmpIndex += part;
    } else {
      const int64_t v = part + Arca.tmpIndex;
      Arca.tmpIndex = 0;
      if (op == SetIdx1) set_index1(v);
      else set_index2(v);
    }
    NEXT;
  }
  OP(SetIdxL) {
    // The product in 32 bits, widened with its sign.
    const int32_t part = static_cast<int32_t>(
        (static_cast<uint32_t>(Arca.regL) - 1u) * be32(APgmPC));
    ADVANCE(4);
    if (n == 2) {
      Arca.tmpIndex += part;
    } else {
      const int64_t v = part + Arca.tmpIndex;
      Arca.tmpIndex = 0;
      if (n == 0) set_index1(v);
      else set_index2(v);
    }
    NEXT;
  }
  OP(SetIdx1Uns)
  OP(SetIdx1UnsI)
  OP(SetIdx2Uns)
  OP(SetIdx2UnsI) {
    const unsigned char *p = (op == SetIdx1Uns || op == SetIdx2Uns) ? D(n) : I(n);
    const int64_t v = (digits_value(p, B(3)) + static_cast<int8_t>(B(2))) * B(1);
    ADVANCE(3);
    if (op == SetIdx1Uns || op == SetIdx1UnsI) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Bin2I)
  OP(SetIdx2Bin2I) {
    const int64_t v = (static_cast<int64_t>(be16(I(n))) + static_cast<int8_t>(B(2))) * B(1);
    ADVANCE(2);
    if (op == SetIdx1Bin2I) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Bin2LargeI)
  OP(SetIdx2Bin2LargeI) {
    const int64_t v = (static_cast<int64_t>(be16(I(n))) + static_cast<int8_t>(B(3))) * W(1);
    ADVANCE(3);
    if (op == SetIdx1Bin2LargeI) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Bin2Off0I)
  OP(SetIdx2Bin2Off0I) {
    const int64_t v = (static_cast<int64_t>(be16(I(n))) - 1) * B(1);
    ADVANCE(1);
    if (op == SetIdx1Bin2Off0I) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1BinLargeI)
  OP(SetIdx2BinLargeI) {
    const int64_t sub = static_cast<int64_t>(be_uint(I(n), B(4)));
    const int64_t v = (sub + static_cast<int8_t>(B(3))) * W(1);
    ADVANCE(4);
    if (op == SetIdx1BinLargeI) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Nat4I)
  OP(SetIdx2Nat4I) {
    // Formed in 32 bits, as the compiler's programs expect.
    const int32_t v = static_cast<int32_t>(
        (static_cast<uint32_t>(nat32(I(n))) + static_cast<uint32_t>(static_cast<int8_t>(B(2)))) *
        B(1));
    ADVANCE(2);
    if (op == SetIdx1Nat4I) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Nat4LargeI)
  OP(SetIdx2Nat4LargeI) {
    const int64_t v = (static_cast<int64_t>(nat32(I(n))) + static_cast<int8_t>(B(3))) * W(1);
    ADVANCE(3);
    if (op == SetIdx1Nat4LargeI) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1Nat4Off0I)
  OP(SetIdx2Nat4Off0I) {
    const int64_t v = (static_cast<int64_t>(nat32(I(n))) - 1) * B(1);
    ADVANCE(1);
    if (op == SetIdx1Nat4Off0I) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(SetIdx1DecLargeI)
  OP(SetIdx2DecLargeI) {
    const int64_t v = SetDecIndex(n, W(1), static_cast<int8_t>(B(3)), B(4));
    ADVANCE(4);
    if (op == SetIdx1DecLargeI) set_index1(v);
    else set_index2(v);
    NEXT;
  }
  OP(MultiIdx) {
    set_index1(AmultiIndex(n));
    NEXT;
  }
  OP(MultiIdx2) {
    set_index2(AmultiIndex(n));
    NEXT;
  }
  OP(TestIdx) {
    if (Ainterp->cvt_flags & kCvtLargeTables) {
      const int64_t bound = static_cast<int64_t>(n) << 16 | W(1);
      ADVANCE(2);
      if (Arca.regL < 1 || Arca.regL > bound) Aindex_out_of_bounds(Arca.regL, static_cast<long>(bound));
    } else if (Arca.regA == 0 || Arca.regA > n) {
      Aindex_out_of_bounds(Arca.regA, n);
    }
    NEXT;
  }
  OP(RefMod) {
    const uint16_t length = W(1);
    ADVANCE(2);
    refMod(n, length);
    NEXT;
  }
  OP(RefModI) {
    const uint16_t length = W(1);
    const uint8_t flags = B(3);
    ADVANCE(3);
    refModI(n, length, flags);
    NEXT;
  }

  // ---- Byte moves and fills ----
  OP(Mov) {
    unsigned char *src = D(n) + take_ix();
    unsigned char *dst = D(W(1)) + take_ix2();
    memmove(dst, src, B(3));
    ADVANCE(3);
    NEXT;
  }
  OP(MovI) {
    unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1)) + take_ix2();
    memmove(dst, src, B(3));
    ADVANCE(3);
    NEXT;
  }
  OP(MovNX) {
    memmove(D(W(1)), D(n), B(3));
    ADVANCE(3);
    NEXT;
  }
  OP(MovNXI) {
    unsigned char *dst = I(W(1));
    if (A_check_using_dbg) SafeFill(dst, B(3), n, W(1));
    memmove(dst, I(n), B(3));
    ADVANCE(3);
    NEXT;
  }
  OP(Mov1) OP(Mov2) OP(Mov4) {
    const size_t len = op == Mov1 ? 1 : op == Mov2 ? 2 : 4;
    unsigned char *src = D(n) + take_ix();
    memmove(D(W(1)) + take_ix2(), src, len);
    ADVANCE(2);
    NEXT;
  }
  OP(Mov1I) OP(Mov2I) OP(Mov4I) {
    const size_t len = op == Mov1I ? 1 : op == Mov2I ? 2 : 4;
    unsigned char *src = I(n) + take_ix();
    memmove(I(W(1)) + take_ix2(), src, len);
    ADVANCE(2);
    NEXT;
  }
  OP(Mov1NX) OP(Mov2NX) OP(Mov4NX) {
    const size_t len = op == Mov1NX ? 1 : op == Mov2NX ? 2 : 4;
    memmove(D(W(1)), D(n), len);
    ADVANCE(2);
    NEXT;
  }
  OP(Mov1NXI) OP(Mov2NXI) OP(Mov4NXI) {
    const size_t len = op == Mov1NXI ? 1 : op == Mov2NXI ? 2 : 4;
    memmove(I(W(1)), I(n), len);
    ADVANCE(2);
    NEXT;
  }
  OP(MovFill) {
    unsigned char *src = D(n) + take_ix();
    unsigned char *dst = D(W(1)) + take_ix2();
    memmove(dst, src, B(3));
    memset(dst + B(3), ' ', B(4));
    ADVANCE(4);
    NEXT;
  }
  OP(MovFillI) {
    unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1)) + take_ix2();
    if (A_check_using_dbg) SafeFill(dst, B(3) + B(4), n, W(1));
    memmove(dst, src, B(3));
    memset(dst + B(3), ' ', B(4));
    ADVANCE(4);
    NEXT;
  }
  OP(MovFillLargeI) {
    unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1)) + take_ix2();
    const size_t len = W(3), fill = W(5);
    if (A_check_using_dbg) SafeFill(dst, len + fill, n, W(1));
    memmove(dst, src, len);
    memset(dst + len, ' ', fill);
    ADVANCE(6);
    NEXT;
  }
  OP(MovLeadI) {
    unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1)) + take_ix2();
    memset(dst, B(5), B(4));
    memmove(dst + B(4), src, B(3));
    ADVANCE(5);
    NEXT;
  }
  OP(MovD) {
    OperandRecord src, dst;
    load_std(&src, n, false);
    load_std(&dst, W(1), true);
    ADVANCE(2);
    move_padded(src.address, src.size, dst.address, dst.size);
    NEXT;
  }
  OP(MovRM) {
    move_ref_modified(n, W(1), B(3));
    ADVANCE(3);
    NEXT;
  }
  OP(Fill) {
    memset(D(n) + take_ix(), B(1), B(2));
    ADVANCE(2);
    NEXT;
  }
  OP(FillI) {
    unsigned char *dst = I(n) + take_ix();
    if (A_check_using_dbg) SafeFill(dst, B(2), n, 0);
    memset(dst, B(1), B(2));
    ADVANCE(2);
    NEXT;
  }
  OP(FillLargeI) {
    unsigned char *dst = I(n) + take_ix();
    if (A_check_using_dbg) SafeFill(dst, W(2), n, 0);
    memset(dst, B(1), W(2));
    ADVANCE(3);
    NEXT;
  }
  OP(Fill1) OP(Fill2) OP(Fill4) {
    memset(D(n) + take_ix(), B(1), op == Fill1 ? 1 : op == Fill2 ? 2 : 4);
    ADVANCE(1);
    NEXT;
  }
  OP(MovImm2Nat2I) {
    const uint16_t v = W(1);
    memcpy(I(n), &v, 2);
    ADVANCE(2);
    NEXT;
  }
  OP(MovImm2Nat4I) {
    const int32_t v = static_cast<int16_t>(W(1));
    memcpy(I(n), &v, 4);
    ADVANCE(2);
    NEXT;
  }
  OP(MovImm4Nat4I) {
    const uint32_t v = be32(APgmPC);
    memcpy(I(n), &v, 4);
    ADVANCE(4);
    NEXT;
  }

  // ---- Byte and binary compares ----
  OP(Cmp1EqI) {
    const unsigned char a = I(n)[take_ix()];
    const unsigned char b = I(W(1))[take_ix2()];
    ADVANCE(2);
    COND(a == b);
  }
  OP(Cmp1EqNXI) {
    const bool eq = *I(n) == *I(W(1));
    ADVANCE(2);
    COND(eq);
  }
  OP(Cmp1EqNX) {
    const bool eq = *D(n) == *D(W(1));
    ADVANCE(2);
    COND(eq);
  }
  OP(Cmp1GtI) OP(Cmp1LtI) {
    const unsigned char a = I(n)[take_ix()];
    const unsigned char b = I(W(1))[take_ix2()];
    ADVANCE(2);
    COND(op == Cmp1GtI ? a > b : a < b);
  }
  OP(Cmp2EqI) OP(Cmp2GtI) OP(Cmp2LtI) {
    const unsigned char *a = I(n) + take_ix();
    const unsigned char *b = I(W(1)) + take_ix2();
    ADVANCE(2);
    const int rel = compare_bytes(a, b, 2);
    COND(is(rel, op == Cmp2EqI ? 0 : op == Cmp2GtI ? 1 : -1));
  }
  OP(CmpEqI) OP(CmpGtI) OP(CmpLtI) {
    const unsigned char *a = I(n) + take_ix();
    const unsigned char *b = I(W(1)) + take_ix2();
    const int rel = compare_bytes(a, b, B(3));
    ADVANCE(3);
    COND(is(rel, op == CmpEqI ? 0 : op == CmpGtI ? 1 : -1));
  }
  OP(CmpEqPadI) OP(CmpGtPadI) OP(CmpLtPadI) {
    const unsigned char *a = I(n) + take_ix();
    const unsigned char *b = I(W(1)) + take_ix2();
    const int rel = compare_padded(a, b, B(3), B(4));
    ADVANCE(4);
    COND(is(rel, op == CmpEqPadI ? 0 : op == CmpGtPadI ? 1 : -1));
  }
  OP(CmpBinGtI) OP(CmpBinLtI) {
    const unsigned char *a = I(n) + take_ix();
    const unsigned char *b = I(W(1)) + take_ix2();
    const int count = B(3);
    ADVANCE(3);
    int rel;
    const bool a_neg = a[0] & 0x80, b_neg = b[0] & 0x80;
    if (a_neg != b_neg) rel = a_neg ? -1 : 1;
    else rel = compare_bytes(a, b, count);
    COND(is(rel, op == CmpBinGtI ? 1 : -1));
  }
  OP(CmpCnstEqI) OP(CmpCnstGtI) OP(CmpCnstLtI) {
    const unsigned char *a = I(n) + take_ix();
    const unsigned char c = B(1);
    const int count = B(2);
    ADVANCE(2);
    int rel = 0;
    for (int i = 0; i < count; ++i)
      if (a[i] != c) {
        rel = a[i] > c ? 1 : -1;
        break;
      }
    COND(is(rel, op == CmpCnstEqI ? 0 : op == CmpCnstGtI ? 1 : -1));
  }
  OP(CmpD) {
    OperandRecord a, b;
    load_std(&a, n, false);
    load_std(&b, W(1), true);
    const uint8_t how = B(3);
    ADVANCE(3);
    const int rel = compare_bytes(a.address, b.address, static_cast<size_t>(a.size));
    COND(is(rel, how == 0 ? 0 : how == 0x80 ? -1 : 1));
  }
  OP(CmpNum32I) {
    int64_t a = std_value32(n, false);
    const int64_t c = std_value32(W(1), true);
    Arca.index = Arca.index2 = 0;
    const uint8_t how = B(3), power = B(4);
    ADVANCE(4);
    if (power) a = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(power_of_ten(power)));
    if (how == 0x40) COND(a > c);
    if (how == 0x80) COND(a < c);
    if (how == 0) COND(a == c);
    goto epilogue;
  }
  OP(CmpNat4Imm4EqI) OP(CmpNat4Imm4GtI) OP(CmpNat4Imm4LtI) {
    const int32_t a = nat32(I(n));
    const int32_t c = static_cast<int32_t>(be32(APgmPC));
    ADVANCE(4);
    COND(op == CmpNat4Imm4EqI ? a == c : op == CmpNat4Imm4GtI ? a > c : a < c);
  }
  OP(CmpNat4Imm2EqI) OP(CmpNat4Imm2GtI) OP(CmpNat4Imm2LtI) {
    const int32_t a = nat32(I(n));
    const int32_t c = static_cast<int16_t>(W(1));
    ADVANCE(2);
    COND(op == CmpNat4Imm2EqI ? a == c : op == CmpNat4Imm2GtI ? a > c : a < c);
  }
  OP(CmpNat2Imm2EqI) OP(CmpNat2Imm2GtI) OP(CmpNat2Imm2LtI) {
    const int16_t a = nat16(I(n));
    const int16_t c = static_cast<int16_t>(W(1));
    ADVANCE(2);
    COND(op == CmpNat2Imm2EqI ? a == c : op == CmpNat2Imm2GtI ? a > c : a < c);
  }

  // ---- Counters and binary adds ----
  OP(IncTstBinI) {
    unsigned char *p = I(n);
    const uint16_t old_reg = Arca.regA;
    const uint16_t value = static_cast<uint16_t>(be16(p) + 1);
    put_be16(p, value);
    Arca.regA = value;
    const uint16_t w1 = W(1);
    ADVANCE(2);
    const uint16_t limit = w1 == 0 ? old_reg : be16(Ainterp->desc + 2 * static_cast<size_t>(w1));
    COND(value > limit);
  }
  OP(IncBin2NX) OP(IncBin2NXI) OP(DecBin2NX) OP(DecBin2NXI) {
    unsigned char *p = (op == IncBin2NX || op == DecBin2NX) ? D(n) : I(n);
    const int delta = (op == IncBin2NX || op == IncBin2NXI) ? 1 : -1;
    put_be16(p, static_cast<uint16_t>(be16(p) + delta));
    NEXT;
  }
  OP(IncBinI) OP(DecBinI) {
    unsigned char *p = I(n) + take_ix();
    const int count = B(1);
    ADVANCE(1);
    if (op == IncBinI) {
      for (int i = count - 1; i >= 0; --i)
        if (++p[i] != 0) break;
    } else {
      for (int i = count - 1; i >= 0; --i)
        if (p[i]-- != 0) break;
    }
    NEXT;
  }
  OP(CvtDecBinI) {
    const unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1));
    const uint8_t description = B(3), width = B(4);
    ADVANCE(4);
    cvt_dec_bin(dst, width, src, description);
    NEXT;
  }
  OP(IncNat4NXI) OP(DecNat4NXI) {
    unsigned char *p = I(n);
    const uint32_t v = static_cast<uint32_t>(nat32(p)) + (op == IncNat4NXI ? 1u : ~0u);
    memcpy(p, &v, 4);
    NEXT;
  }
  OP(IncUnsDecI) OP(DecUnsDecI) {
    unsigned char *p = I(n) + take_ix();
    const int count = B(1);
    ADVANCE(1);
    if (op == IncUnsDecI) increment_unsigned_decimal(p, count);
    else decrement_unsigned_decimal(p, count);
    NEXT;
  }
  OP(AddBin2) OP(AddBin2I) {
    const unsigned char *src = (op == AddBin2 ? D(n) : I(n)) + take_ix();
    unsigned char *dst = (op == AddBin2 ? D(W(1)) : I(W(1))) + take_ix2();
    put_be16(dst, static_cast<uint16_t>(be16(dst) + be16(src)));
    ADVANCE(2);
    NEXT;
  }
  OP(AddBin4) OP(AddBin4I) {
    const unsigned char *src = (op == AddBin4 ? D(n) : I(n)) + take_ix();
    unsigned char *dst = (op == AddBin4 ? D(W(1)) : I(W(1))) + take_ix2();
    put_be32(dst, be32(dst) + be32(src));
    ADVANCE(2);
    NEXT;
  }
  OP(AddBinI) OP(AddUnsBinI) {
    const unsigned char *src = I(n) + take_ix();
    unsigned char *dst = I(W(1)) + take_ix2();
    add_binary_unequal(dst, B(4), src, B(3), op == AddBinI);
    ADVANCE(4);
    NEXT;
  }

  // ---- Character MOVE, edited MOVE, compares and string statements ----
  OP(StBA) {
    textops::StBA(n);
    NEXT;
  }
  OP(MovNat) {
    textops::MovNat(n);
    NEXT;
  }
  OP(MovNumI) {
    textops::MovNumI(n, W(1));
    ADVANCE(2);
    NEXT;
  }
  OP(StNumEditBA) OP(StNumEdSzBA) {
    textops::StNumEdit(n, op == StNumEdSzBA);
    NEXT;
  }
  OP(StAlpEditBA) {
    textops::StAlpEditBA(n);
    NEXT;
  }
  OP(CmpBEqA) OP(CmpBGtA) OP(CmpBLtA) {
    const int r = textops::CmpBA(n);
    COND(op == CmpBEqA ? r == 0 : op == CmpBGtA ? r > 0 : r < 0);
  }
  OP(TstAlpha) {
    Arca.condition = static_cast<int16_t>(textops::TstAlpha(n));
    NEXT;
  }
  OP(TstNumeric) {
    Arca.condition = static_cast<int16_t>(textops::TstNumeric(n));
    NEXT;
  }
  OP(CmpDecI) OP(CmpPackI) OP(CmpNum64I) {
    const uint32_t w1 = W(1);
    const uint8_t b3 = B(3), b4 = B(4);
    ADVANCE(4);
    COND(op == CmpDecI    ? textops::CmpDecI(n, w1, b3, b4)
         : op == CmpPackI ? textops::CmpPackI(n, w1, b3, b4)
                          : textops::CmpNum64I(n, w1, b3, b4));
  }
  OP(PrepString) {
    textops::PrepString(n);
    NEXT;
  }
  OP(StringDelim) {
    textops::StringDelim(n);
    NEXT;
  }
  OP(StringSize) {
    textops::StringSize(n);
    NEXT;
  }
  OP(DelimBefore) {
    textops::DelimBefore(n);
    NEXT;
  }
  OP(DelimAfter) {
    textops::DelimAfter(n);
    NEXT;
  }
  OP(UnstringDelim) {
    const uint8_t all = B(1);
    ADVANCE(1);
    textops::UnstringDelim(n, all);
    NEXT;
  }
  OP(Unstring) {
    textops::Unstring(n);
    NEXT;
  }
  OP(PrepInspect) {
    const uint8_t flags = B(1);
    ADVANCE(1);
    textops::PrepInspect(n, flags);
    NEXT;
  }
  OP(Inspect) {
    textops::Inspect(n);
    NEXT;
  }
  OP(InspConvert) {
    textops::InspConvert(n);
    NEXT;
  }
  OP(StPtrA) {
    textops::StPtrA(n);
    NEXT;
  }
  OP(PrepStrI) {
    textops::PrepStrI(n);
    NEXT;
  }
  OP(PrepStrPtrI) {
    textops::PrepStrPtrI(n, W(1));
    ADVANCE(2);
    NEXT;
  }
  OP(StrSizeI) {
    textops::StrSizeI(n);
    NEXT;
  }
  OP(StrDelimI) {
    textops::StrDelimI(n, W(1));
    ADVANCE(2);
    NEXT;
  }
  OP(StPtrI) {
    textops::StPtrI(n);
    NEXT;
  }

  // ---- Numeric load and sized store (runtime/internal/numops.h) ----
  OP(LdBNum) {
    if (fast_ok()) TRY_FAST_STATEMENT;
    OperandRecord *saved = opPtr;
    opPtr = &opB;
    A_load_op(n);
    opPtr = saved;
    cobexec::ops::LdBNum(&opB, cobexec::running_cvt());
    NEXT;
  }
  OP(LdB) {
    // opB := the operand as it is (the alphanumeric sender of CALL
    // RETURNING, SET ENVIRONMENT and the Ext2 conversions).
    OperandRecord *saved = opPtr;
    opPtr = &opB;
    A_load_op(n);
    opPtr = saved;
    NEXT;
  }
  OP(LdBNumI) {
    if (fast_ok()) TRY_FAST_STATEMENT;
    cobexec::load_std_indexed(&opB, n);
    cobexec::ops::LdBNumI(&opB, cobexec::running_cvt());
    NEXT;
  }
  OP(StNumBA) {
    cobexec::load_std_indexed(&opA, n);
    int16_t result = 0, condition = 0;
    cobexec::ops::StNumBA(&opA, &opB, &result, &condition, cobexec::running_cvt());
    NEXT;
  }
  OP(MovNum) {
    // The sender is decoded into opB, the receiver into opA.
    OperandRecord *saved = opPtr;
    opPtr = &opB;
    A_load_op(n);
    opPtr = &opA;
    A_load_op(W(1));
    opPtr = saved;
    ADVANCE(2);
    int16_t result = 0, condition = 0;
    cobexec::ops::MovNum(&opA, &opB, &result, &condition, cobexec::running_cvt());
    NEXT;
  }
  OP(StNumSizBA) {
    // The size error leaves the item and sets the condition the next
    // conditional jump tests (a store that fits clears it) and cond2, which
    // collects the size errors of every receiver of a statement until LdCC2
    // hands them to the condition.
    AloadAStd(n);
    cobexec::ops::StNumSizBA(&opA, &opB, &Arca.condition, &cond2, cobexec::running_cvt());
    NEXT;
  }

  // ---- Arithmetic and the integer registers (runtime/interp/arithops.h) ----
  OP(AddAB) {
    cobexec::ops::AddAB(n);
    NEXT;
  }
  OP(SubAB) {
    cobexec::ops::SubAB(n);
    NEXT;
  }
  OP(MultAB) {
    cobexec::ops::MultAB(n);
    NEXT;
  }
  OP(DivideAB) {
    const int b1 = B(1);
    ADVANCE(1);
    cobexec::ops::DivideAB(n, b1);
    NEXT;
  }
  OP(Round) {
    cobexec::ops::Round(n);
    NEXT;
  }
  OP(AddDecI) OP(AddUnsDecI) OP(AddUnsUnsI) OP(AddBin64I) OP(AddBin32I) {
    const int w1 = W(1);
    ADVANCE(2);
    switch (op) {
      case AddDecI: cobexec::ops::AddDecI(n, w1); break;
      case AddUnsDecI: cobexec::ops::AddUnsDecI(n, w1); break;
      case AddUnsUnsI: cobexec::ops::AddUnsUnsI(n, w1); break;
      case AddBin64I: cobexec::ops::AddBin64I(n, w1); break;
      default: cobexec::ops::AddBin32I(n, w1); break;
    }
    NEXT;
  }
  OP(IncDecI) {
    const int b1 = B(1);
    ADVANCE(1);
    cobexec::ops::IncDecI(n, b1);
    NEXT;
  }
  OP(Ld32I) OP(St32I) OP(Ld64I) OP(St64I) {
    const int b1 = B(1);
    ADVANCE(1);
    switch (op) {
      case Ld32I: cobexec::ops::Ld32I(n, b1); break;
      case St32I: cobexec::ops::St32I(n, b1); break;
      case Ld64I: cobexec::ops::Ld64I(n, b1); break;
      default: cobexec::ops::St64I(n, b1); break;
    }
    NEXT;
  }
  // The register comparisons set the condition without the epilogue.
  OP(Math32) {
    cobexec::ops::Math32(n);
    NEXT;
  }
  OP(MathCnst32) {
    cobexec::ops::MathCnst32(n);
    NEXT;
  }
  OP(Math64) {
    cobexec::ops::Math64(n);
    NEXT;
  }
  OP(MathCnst64) {
    cobexec::ops::MathCnst64(n);
    NEXT;
  }

  // ---- PERFORM, paragraph ends, ALTER (runtime/interp/perform.cpp) ----
  // The debugger's PERFORM depth: descriptor word n + 2 names the
  // paragraph end of the performed range.
  OP(PerformR) OP(PerformDbgR) {
    const uint16_t end = be16(Ainterp->desc + 2 * (static_cast<size_t>(n) + 2));
    perform_push(n, op == PerformDbgR);
    if (A_debug && op == PerformDbgR) dbgPerform(end);
    NEXT;
  }
  OP(PerformNR) OP(PerformDbgNR) {
    const uint16_t end = be16(Ainterp->desc + 2 * (static_cast<size_t>(n) + 2));
    perform_slot(n, op == PerformDbgNR);
    if (A_debug && op == PerformDbgNR) dbgPerform(end);
    NEXT;
  }
  OP(ParaEndR) OP(ParaEndRecur) {
    if (A_debug) dbgEndPerform(n);
    if (para_end_stack(n, op == ParaEndRecur)) return 3;
    NEXT;
  }
  OP(ParaEnd) OP(ParaEndNR) {
    if (A_debug) dbgEndPerform(n);
    if (para_end_slot(n, op == ParaEnd)) return 3;
    NEXT;
  }
  OP(TstDecStack) {
    COND(tst_dec_stack(n));
  }
  OP(Alter) {
    const uint16_t w1 = W(1);
    ADVANCE(2);
    alter_slot(n, w1);
    NEXT;
  }
  OP(JmpAlter) {
    jmp_alter(n);
    NEXT;
  }

  // ---- File statements, DISPLAY, ACCEPT (runtime/fsi/stmt/filestmt.cpp) ----
  OP(File) {
    Arepeat_watch(File);
    const uint32_t statement = static_cast<uint32_t>(AgetCurrentAddr()) - 3u;
    const int verb = B(1);
    int params = 0;
    ADVANCE(1);
    if (verb == 56 || verb == 60) {
      params = B(1);
      ADVANCE(1);
    } else if (verb == 10 || verb == 52 || verb == 86) {
      params = W(1);
      ADVANCE(2);
    }
    file_op2(verb, n, params, statement);
    NEXT;
  }
  OP(CheckDecl) {
    const int b1 = B(1);
    ADVANCE(1);
    Astd_file_error(n, b1);
    NEXT;
  }
  OP(JmpFileErr) {
    if (fileError()) relative_jump(static_cast<int16_t>(n));
    NEXT;
  }
  OP(Display) {
    Arepeat_watch(Display);
    const uint16_t mode = W(1);
    ADVANCE(2);
    if (n) A_load_op(n);
    display_statement(n != 0, mode);
    NEXT;
  }
  // The options of the next screen statement: the opcode names the option.
  OP(AlphaTermAttr) OP(NumTermAttr) OP(TermDirect) {
    const int type = B(1);
    ADVANCE(1);
    Aset_term_attr(op, n, type);
    NEXT;
  }
  OP(SetLines) OP(SetRow) OP(SetColor) OP(SetCol) {
    Aset_term_attr(op, n, 0);
    NEXT;
  }
  // The window statements (runtime/screen/rtwindow.cpp): a kind byte and
  // the window flags; a floating window's style follows in two words.
  OP(Window) {
    const int kind = B(1);
    const uint16_t mode = W(2);
    long value = 0;
    if (kind != 0) {
      value = static_cast<long>(static_cast<uint32_t>(W(4)) << 16 | W(6));
      ADVANCE(7);
    } else {
      ADVANCE(3);
    }
    do_window(static_cast<int>(n), kind, mode, value);
    NEXT;
  }
  OP(CloseWindow) {
    clse_window(static_cast<int>(n), 0);
    NEXT;
  }
  OP(Accept) {
    const uint16_t w1 = W(1), w2 = W(3);
    ADVANCE(4);
    if (n) A_load_op(n);
    Aaccept(n == 0, w1, w2);
    NEXT;
  }

  // ---- LINKAGE parameters (runtime/interp/params.cpp) ----
  OP(FastParamI) {
    const int mode = B(1);
    ADVANCE(1);
    fast_param(n, mode);
    NEXT;
  }
  OP(CheckParam) {
    const int param = B(1);
    const unsigned length = W(2);
    unsigned flags = B(4);
    unsigned offset = n;
    ADVANCE(4);
    if (flags & 0x80) {
      offset += static_cast<unsigned>(W(1)) << 16;
      flags &= 0x7Fu;
      ADVANCE(2);
    }
    check_param(param, offset, length, flags);
    NEXT;
  }

  // ---- Calls and program control ----
  OP(Call) {
    if (call(n, 0, n)) return 0;
    NEXT;
  }
  OP(CallEx) {
    const int flags = B(1), id = W(2);
    ADVANCE(3);
    if (call(n, flags, id)) return 0;
    NEXT;
  }
  OP(Param) {
    const int mode = B(1);
    ADVANCE(1);
    push_param(n, mode);
    NEXT;
  }
  OP(Cancel) {
    cancel(n);
    NEXT;
  }
  OP(Stop) {
    if (n != 0) {
      // STOP literal: the debugger takes over with the literal in opA.
      stop_literal(n);
      NEXT;
    }
    stop_run();
    return 1;
  }
  OP(Ext) {
    // LdBOne, the start of ADD 1 TO and MOVE 1 TO.
    if ((n >> 8) == 7 && fast_ok()) TRY_FAST_STATEMENT;
    APgmPC -= 1;
    if (const int result = extend_opX(n >> 8, 0)) return result;
    NEXT;
  }
  OP(CmpNumBEqA) { COND(cobexec::ops::CmpNumBA(n) == 0); }
  OP(CmpNumBGtA) { COND(cobexec::ops::CmpNumBA(n) > 0); }
  OP(CmpNumBLtA) { COND(cobexec::ops::CmpNumBA(n) < 0); }
  OP(Ext2) {
    APgmPC -= 1;
    if (const int result = extend2_op(n >> 8, 0)) return result;
    NEXT;
  }

  // ---- Object-oriented statements ----
  OP(Raise) {
    // Bit 0 of n: an exception code word e follows; bit 1: an object word o.
    const unsigned e = (n & 1) ? W(1) : 0;
    const unsigned o = (n & 2) ? W((n & 1) ? 3 : 1) : 0;
    ADVANCE(((n & 1) ? 2 : 0) + ((n & 2) ? 2 : 0));
    // The declarative returns behind the RAISE.
    Aoop_raise(e, o);
    NEXT;
  }
  OP(Invoke) {
    // The 12-byte operand block follows; the caller resumes behind it.
    Aoop_invoke(n);
    NEXT;
  }
  OP(ExitMethod) {
    if (const int result = Aoop_exit_method(n)) return result;
    NEXT;
  }

  DISPATCH_END

epilogue:
  // A comparison ends here: the time slice, then a fused conditional jump.
  if (AThreadCount > 1 && ++ASwitchCount >= Aswitch_period) return 0;
  if (APgmPC[0] == JmpNC) {
    if (Arca.condition > 0) {
      APgmPC += 3;
    } else {
      const int16_t disp = static_cast<int16_t>(be16(APgmPC + 1));
      APgmPC += 3;
      relative_jump(disp);
    }
  } else if (APgmPC[0] == JmpC) {
    if (Arca.condition == 0) {
      APgmPC += 3;
    } else {
      const int16_t disp = static_cast<int16_t>(be16(APgmPC + 1));
      APgmPC += 3;
      relative_jump(disp);
    }
  }
  NEXT;

bad_opcode:
  // failure ends the run; it returns only while a stop is under way, and
  // the loop must not run on into code it cannot read.
  failure(288);
  return 1;
}

namespace cobexec::interp {
uint32_t instruction_count() { return g_counted + (1000 - g_until_check); }
void reset_loop_state() {
  g_counted = 0;
  g_until_check = 1000;
  reset_trace_state();
}
}  // namespace cobexec::interp
