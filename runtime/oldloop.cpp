// The instruction loop of the older intermediate-code format (object
// versions 49 and below): one opcode byte whose high bit chooses an 8-bit
// or a 16-bit operand, its own table of 127 opcodes (oldopcodes.def), and
// the subscript accumulator regB. It reuses the current loop's routines
// wherever an older opcode does the same work.
//
// Nothing here holds an object with a destructor: the stop, restart and
// thread-switch jumps may leave this frame.
#include <string.h>

#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/oldformat.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/textops.h"
#include "runtime/internal/thread.h"

// Aexec_old_pcode fetches, decodes and runs instructions from APgmPC in one loop until a case
// returns. The fetch moves APgmPC past the opcode and main operand, and each case then consumes
// its own further bytes. Subscript instructions build an offset in regB and turn it into
// Arca.index or Arca.index2, which the next data access adds to its address and clears. Compares
// leave the switch through a common ending that stores the condition and may run the following
// jump at once. The opcode constants and the name and field tables come from one list, so they
// stay in step.
COBEXEC_API int64_t regB = 0;

namespace {

using namespace cobexec::interp;

enum OldOpcode : uint8_t {
#define OLD_OPCODE(code, name, fields) kOld##name = code,
#include "runtime/oldopcodes.def"
#undef OLD_OPCODE
};

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline unsigned char *D(uint32_t x) { return Adseg0 + x; }
// Reading clears the register, so an index applies to one operand and the next unindexed access
// starts at offset 0.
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
// Word x of the descriptor area.
inline uint16_t Wd(uint32_t x) { return be16(Ainterp->desc + 2 * static_cast<size_t>(x)); }

// The relation of two byte strings as the older compares code it: 0 equal,
// 64 greater, 128 less, by the first differing byte.
inline unsigned relation(const unsigned char *a, const unsigned char *b, size_t count) {
  // The codes sit in the same two bits (0xC0) that the compare operand uses for the wanted
  // relation, so the two can be tested for equality directly. A count of 0 gives equal.
  const int c = memcmp(a, b, count);
  return c == 0 ? 0u : c > 0 ? 64u : 128u;
}
inline unsigned relation_to(const unsigned char *a, unsigned char ch, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (a[i] != ch) return a[i] > ch ? 64u : 128u;
  return 0;
}

// Binary add from the right: the low byte of n the common length, bits 8
// to 14 the further destination bytes that take the carry, bit 15 a
// signed source (its sign extension goes into them).
void add_binary(uint16_t n, const unsigned char *src_end, unsigned char *dst_end) {
  // Both pointers stand one past the last byte. With n = 0x0102, source 00 01 and destination 00
  // FF FF, the two common bytes become 00 00 and the carry makes the further byte 01. A carry out
  // of the leftmost byte is dropped.
  const int common = n & 0xFF, further = (n >> 8) & 0x7F;
  const bool negative = (n & 0x8000) && common > 0 && (src_end[-common] & 0x80);
  unsigned carry = 0;
  for (int i = 1; i <= common; ++i) {
    const unsigned s = dst_end[-i] + src_end[-i] + carry;
    dst_end[-i] = static_cast<unsigned char>(s);
    carry = s >> 8;
  }
  // A negative source adds FF to each further byte. With n = 0x8101, source FF (-1) and
  // destination 01 00 (256), the result is 00 FF (255).
  for (int i = common + 1; i <= common + further; ++i) {
    const unsigned s = dst_end[-i] + (negative ? 0xFFu : 0u) + carry;
    dst_end[-i] = static_cast<unsigned char>(s);
    carry = s >> 8;
  }
}

[[gnu::cold]] int not_built(uint8_t opcode) {
  run_abort("Older-format instruction %s (opcode %d) is not implemented yet\n",
            cobexec::oldformat::old_opcode_name(opcode), opcode);
  return 1;
}

}  // namespace

namespace {
struct OldTables {
  const char *names[cobexec::oldformat::kOldOpcodeCount];
  const char *fields[cobexec::oldformat::kOldOpcodeCount];
};
constexpr OldTables make_tables() {
  // Value initialization leaves null for codes the list does not name.
  OldTables t{};
#define OLD_OPCODE(code, name, operand_fields) \
  t.names[code] = #name;                       \
  t.fields[code] = operand_fields;
#include "runtime/oldopcodes.def"
#undef OLD_OPCODE
  return t;
}
constexpr OldTables kTables = make_tables();
}  // namespace

namespace cobexec::oldformat {
const char *old_opcode_name(int code) {
  return code >= 0 && code < kOldOpcodeCount ? kTables.names[code] : nullptr;
}
const char *old_opcode_fields(int code) {
  return code >= 0 && code < kOldOpcodeCount ? kTables.fields[code] : nullptr;
}
}  // namespace cobexec::oldformat

// Returns 0 when another loop or thread must go on, 1 after a stop or failure, 3 when
// para_end_slot ends the run of this loop, or the nonzero result of an extended operation.
int Aexec_old_pcode(void) {
  const int version = Ainterp ? Ainterp->version : 0;
  for (;;) {
    // Interrupts are polled here only while A_debug is nonzero, so ordinary running pays for one
    // test per instruction.
    if (A_debug) {
      if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
      if (A_intrpt) {
        A_do_interrupt();
      } else if (check_stop()) {
        // An interrupt that arrived meanwhile goes first.
        if (A_intrpt) A_do_interrupt();
        A_debug = debugger(nullptr);
      }
    }
    const unsigned char first = APgmPC[0];
    const bool wide = first & 0x80;
    const uint8_t op = first & 0x7F;
    // The bytes 85 01 02 give opcode 5 with n = 0x0102; the bytes 05 10 give opcode 5 with n =
    // 0x10.
    const uint16_t n = wide ? be16(APgmPC + 1) : APgmPC[1];
    APgmPC += wide ? 3 : 2;
    const unsigned char *x = APgmPC;  // the further operand bytes
    int16_t cond;
    switch (op) {
      case kOldNOP:
        // The short form has no operand byte, so the one the fetch skipped is given back as the
        // next opcode.
        APgmPC -= 1;
        continue;
      case kOldDbgStatement:
        APgmPC -= 1;
        if (A_debug) statement_marker();
        continue;
      case kOldDbgEnterPara:
        paragraph_marker();
        continue;

      case kOldMov: {
        unsigned char *src = D(n) + take_ix();
        // The areas may overlap, hence memmove. The source takes index and the destination index2.
        memmove(D(be16(x)) + take_ix2(), src, x[2]);
        APgmPC += 3;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldMovFill: {
        unsigned char *src = D(n) + take_ix();
        unsigned char *dst = D(be16(x)) + take_ix2();
        memmove(dst, src, x[2]);
        // Lengths 5 and 3 move five bytes and blank the next three.
        memset(dst + x[2], ' ', x[3]);
        APgmPC += 4;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldMov1: {
        unsigned char *src = D(n) + take_ix();
        *(D(be16(x)) + take_ix2()) = *src;
        APgmPC += 2;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldFill:
        memset(D(n) + take_ix(), x[1], x[0]);
        APgmPC += 2;
        if (A_debug) check_monitors();
        continue;
      case kOldMovBA:
        cobexec::textops::StBA(n);
        if (A_debug) check_monitors();
        continue;
      case kOldLdB: {
        OperandRecord *saved = opPtr;
        // A_load_op fills the record opPtr points to, so it is aimed at opB for this load and then
        // restored.
        opPtr = &opB;
        A_load_op(n);
        opPtr = saved;
        continue;
      }

      // ---- Index registers and regB ----
      case kOldConstIdx:
        Arca.index = static_cast<int64_t>(static_cast<uint64_t>(Arca.index) + Wd(n));
        continue;
      case kOldSetIdx:
        // The constant word is signed. With regA = 2 and an entry size of 20, regB holds 40; a
        // constant of -20 then gives index 20. The copy in savedIndex0 outlives the clearing on
        // use.
        Arca.index = Arca.savedIndex0 = regB + static_cast<int16_t>(Wd(n));
        regB = 0;
        continue;
      case kOldAddRegAxNRegB:
        // Repeated for each subscript, this sums the offsets of a table with several dimensions.
        regB += static_cast<int64_t>(Wd(n)) * Arca.regA;
        continue;
      case kOldSetIdx2_43:
        // This instruction has no operand, so either width is cut back to the opcode byte alone.
        APgmPC -= wide ? 2 : 1;
        // Moving the first index aside frees Arca.index for the other operand's subscripts.
        Arca.index2 = Arca.index;
        Arca.index = 0;
        Arca.savedIndex1 = Arca.savedIndex0;
        continue;
      case kOldLdRegADirect:
        Arca.regA = n;
        continue;
      case kOldLdRegA:
        Arca.regA = static_cast<uint16_t>(operand_integer(n));
        continue;
      case kOldTestIdx:
        // Subscripts run from 1 to n.
        if (Arca.regA == 0 || Arca.regA > n) Aindex_out_of_bounds(Arca.regA, n);
        continue;

      // ---- Jumps: the 8-bit form jumps forward only ----
      case kOldJmp:
        relative_jump(static_cast<int16_t>(n));
        continue;
      case kOldJmpNC:
        // After a compare the condition is 0 or 1 and exactly one of JmpNC and JmpC jumps; the -1
        // left by a paragraph end satisfies both.
        if (Arca.condition <= 0) relative_jump(static_cast<int16_t>(n));
        continue;
      case kOldJmpC:
        if (Arca.condition != 0) relative_jump(static_cast<int16_t>(n));
        continue;

      // ---- Compares ----
      case kOldCmp: {
        const unsigned char *a = D(be16(x)) + take_ix();
        const unsigned char *b = D(be16(x + 2)) + take_ix2();
        APgmPC += 4;
        // The low six bits are the length, the next two the wanted relation, the high byte the
        // count of further bytes compared with spaces. n = 0x0245 asks whether five bytes, then
        // two against spaces, compare greater.
        const size_t count = n & 63u;
        unsigned r = relation(a, b, count);
        if (r == 0) r = relation_to(a + count, ' ', n >> 8);
        cond = r == (n & 0xC0u) ? 1 : 0;
        goto epilogue;
      }
      case kOldCmpCnst: {
        const unsigned char *a = D(be16(x)) + take_ix();
        APgmPC += 2;
        // Here the high byte is the character compared with: n = 0x3003 tests three bytes for '0'.
        cond = relation_to(a, static_cast<unsigned char>(n >> 8), n & 63u) == (n & 0xC0u) ? 1 : 0;
        goto epilogue;
      }
      case kOldIncTstBin: {
        unsigned char *p = D(be16(x));
        APgmPC += 2;
        // Saved before regA takes the new counter, because n = 0 means the old regA is the limit.
        const uint16_t old_a = Arca.regA;
        const uint16_t counter = static_cast<uint16_t>(be16(p) + 1);
        p[0] = static_cast<unsigned char>(counter >> 8);
        p[1] = static_cast<unsigned char>(counter);
        Arca.regA = counter;
        const uint16_t limit = n == 0 ? old_a : Wd(n);
        if (A_debug) check_monitors();
        // With limit 10, a counter going from 9 to 10 gives 0, and from 10 to 11 gives 1.
        cond = counter > limit ? 1 : 0;
        goto epilogue;
      }
      case kOldAddBin: {
        // The index registers are the other way round from the moves: index2 goes with the source.
        const unsigned char *src = D(be16(x)) + take_ix2();
        unsigned char *dst = D(be16(x + 2)) + take_ix();
        APgmPC += 4;
        add_binary(n, src, dst);
        if (A_debug) check_monitors();
        continue;
      }

      // ---- PERFORM and paragraph ends ----
      case kOldPerform:
        if (ApCurThread && ApCurThread->perform_stack) perform_push(n, true);
        else perform_slot(n, true);
        continue;
      case kOldParaEnd:
        if (para_end_slot(n, true)) return 3;
        Arca.condition = -1;
        continue;

      // ---- Program control ----
      case kOldCall: {
        call(n, 0, n);
        const ProgramRecord *p = Apgm;
        // The loop goes on only if the program now current is interpreted code of the older
        // format; otherwise the caller must choose how to run it.
        if (!p || p->kind == kelmo::obj::kKindNativeHere || static_cast<signed char>(p->version) >= 50)
          return 0;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldCancel:
        cancel(n);
        continue;
      case kOldParam: {
        int mode = 0;
        // The mode byte exists only under this condition; reading it otherwise would swallow the
        // next opcode.
        if (version >= 6 && n != 0) mode = *APgmPC++;
        push_param(n, mode);
        continue;
      }
      case kOldStop:
        if (n != 0) {
          stop_literal(n);
          continue;
        }
        stop_run();
        return 1;
      case kOldExt:
        if (const int result = extend_opX(n, 0)) return result;
        continue;
      case kOldExt2:
        if (const int result = extend2_op(n, 0)) return result;
        continue;
      case kOldDisplay: {
        const uint16_t mode = be16(x);
        APgmPC += 2;
        if (n) A_load_op(n);
        display_statement(n != 0, mode);
        continue;
      }
      case kOldDisplay21:
        if (n) A_load_op(n);
        display_statement(n != 0, 0);
        continue;

      case 109: case 121: case 122: case 123: case 125: case 127:
        failure(288);
        return 1;
      default:
        return not_built(op);
    }
  epilogue:
    // Stored before a thread switch can return, so that a jump not yet run finds it on resumption.
    Arca.condition = cond;
    if (AThreadCount > 1 && ++ASwitchCount >= Aswitch_period) return 0;
    // Only the 16-bit forms of JmpNC and JmpC are fused.
    if (APgmPC[0] == (0x80 | kOldJmpNC) || APgmPC[0] == (0x80 | kOldJmpC)) {
      const bool jnc = APgmPC[0] == (0x80 | kOldJmpNC);
      const int16_t disp = static_cast<int16_t>(be16(APgmPC + 1));
      // The PC passes the jump first, as in the normal fetch, so the displacement counts from the
      // same place.
      APgmPC += 3;
      if (jnc ? cond == 0 : cond == 1) relative_jump(disp);
    }
  }
}
