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
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/interp/arithops.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/params.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/objfile.h"
#include "runtime/interp/oldformat.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/interp/textops.h"
#include "runtime/internal/thread.h"

// Each turn of the loop reads an opcode and operand at APgmPC, steps past them and runs the
// matching case, which steps past its own further bytes. Subscript instructions build an offset in
// regB, regA or Arca.tmpIndex and leave it in Arca.index or index2; take_ix and take_ix2 clear
// these as a data instruction uses them, so the subscripts must come first. Operands that need
// decoding go through opPtr into opA or opB. Compares leave their answer in cond and go to the
// epilogue, which stores it and may run the conditional jump behind it. A return leaves APgmPC at
// the place to resume.
COBEXEC_API int64_t regB = 0;

namespace {

using namespace cobexec::interp;

// The names and the numbers come from the same list that fills kTables, so a case label and the
// mnemonic reported for its code cannot drift apart.
enum OldOpcode : uint8_t {
#define OLD_OPCODE(code, name, fields) kOld##name = code,
#include "support/library/internal/oldopcodes.def"
#undef OLD_OPCODE
};

// Built byte by byte, so the word may lie at an odd address and the host's byte order does not
// matter: bytes 01 2C give 300.
inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline unsigned char *D(uint32_t x) { return Adseg0 + x; }
// Reading the index also clears it, so a subscript applies to one operand; left in place it would
// shift the next instruction's address as well.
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
  // memcmp compares bytes as unsigned, so characters from 128 on rank above ASCII. A count of 0
  // gives equal, which lets a compare consist of its space tail alone.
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
  // Both pointers stand one past the last byte. With n = 0x8202, source FF FF (-1) and destination
  // 00 00 00 05, the two common bytes become 00 04 with carry 1, and the two further bytes each
  // add FF plus the carry and return to 00: the result is 4. A carry out of the leftmost byte is
  // dropped.
  const int common = n & 0xFF, further = (n >> 8) & 0x7F;
  // The sign is the top bit of the source's leftmost byte. The test for common > 0 keeps a zero
  // length from reading the byte behind the source.
  const bool negative = (n & 0x8000) && common > 0 && (src_end[-common] & 0x80);
  unsigned carry = 0;
  for (int i = 1; i <= common; ++i) {
    const unsigned s = dst_end[-i] + src_end[-i] + carry;
    dst_end[-i] = static_cast<unsigned char>(s);
    carry = s >> 8;
  }
  for (int i = common + 1; i <= common + further; ++i) {
    const unsigned s = dst_end[-i] + (negative ? 0xFFu : 0u) + carry;
    dst_end[-i] = static_cast<unsigned char>(s);
    carry = s >> 8;
  }
}

// The compare of the older format: count bytes of a against b, then when
// equal the next tail bytes of a against spaces; the relation found
// against the relation bits 6 and 7 of n.
int16_t old_compare(const unsigned char *a, const unsigned char *b, uint16_t n) {
  // n = 0x0345 reads as 5 bytes to compare, 3 tail bytes and the relation 64: the answer is 1 when
  // a is greater.
  const size_t count = n & 63u;
  unsigned r = relation(a, b, count);
  // The tail counts as if b were padded with spaces, so "AB  " equals "AB". It is looked at after
  // an equal start alone, since an earlier difference has already decided.
  if (r == 0) r = relation_to(a + count, ' ', n >> 8);
  return r == (n & 0xC0u) ? 1 : 0;
}

// A_load_op takes its target record from opPtr, so the pointer is turned to r for the call and
// then put back. Without the restore, a later plain A_load_op, as in the DISPLAY and ACCEPT cases,
// would fill the wrong record.
void decode_into(OperandRecord *r, uint32_t n) {
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(n);
  opPtr = saved;
}
// Op(n) into opA as a number: the arithmetic operand of this format.
void decode_a_number(uint32_t n) {
  decode_into(&opA, n);
  A_op_to_num(&opA, cobexec::running_cvt());
}

// A subscript: index := regB + size x (bias + value - 1), size the low
// byte of n, bias its high byte (signed); regB is consumed.
void set_subscript(uint16_t n, int64_t value) {
  // Size 10, bias 0, value 3 and regB 0 give index 20, the start of the third element. A high byte
  // of FF is bias -1 and gives 10 instead.
  const int64_t size = n & 0xFF, bias = static_cast<int8_t>(n >> 8);
  // The copy in savedIndex0 outlives the use of Arca.index, which the next operand clears.
  Arca.index = Arca.savedIndex0 = regB + size * (bias + value - 1);
  regB = 0;
}

// Data segment seg of the running program; a segment the program does not
// have means damaged code, reported rather than addressed.
unsigned char *data_segment(int seg) {
  // Callers test the result for null before they add an offset, so a missing segment never turns
  // into a small bogus address.
  const InterpProgram *pg = Ainterp;
  if (seg < 0 || seg >= pg->dseg_count || !pg->dseg[seg]) {
    run_abort("Data segment %d of %s does not exist\n", seg, pg->filename ? pg->filename : "the program");
    return nullptr;
  }
  return pg->dseg[seg];
}

// The file statements: the verb is the opcode; the I/O parameter word or
// byte exists from version 32 on (before, io_params keeps what SetIOParams
// gave). READ, READ NEXT, WRITE, REWRITE and DELETE end the loop with 0.
int file_statement(uint8_t op, uint16_t n, int version) {
  // The value from SetIOParams stands unless this opcode carries its own parameter. Taking a
  // parameter for an opcode without one would swallow the start of the next instruction.
  int params = io_params;
  uint32_t back = 2;
  if (version >= 32) {
    if (op == 52 || op == 10 || op == 86) {
      params = be16(APgmPC);
      APgmPC += 2;
      back = 4;
    } else if (op == 56 || op == 60) {
      params = *APgmPC++;
      back = 3;
    }
  }
  // The statement address: behind the operand, less 2 (4 behind a parameter
  // word, 3 behind a parameter byte).
  file_op2(op, n, params, static_cast<uint32_t>(AgetCurrentAddr()) - back);
  // The opcode alone decides between leaving the loop and going on; the outcome of the file
  // operation plays no part here.
  switch (op) {
    case 56: case 58: case 60: case 62: case 66: case 18: case 116: return 0;
    default: return -1;
  }
}

// The 1 ends the loop with the same result as STOP RUN.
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
  // Starting from all null leaves the codes missing from the list null, which is what the two
  // lookup functions hand out for them. As the table is a compile-time constant, a code of 128 or
  // more in the list fails to compile.
  OldTables t{};
#define OLD_OPCODE(code, name, operand_fields) \
  t.names[code] = #name;                       \
  t.fields[code] = operand_fields;
#include "support/library/internal/oldopcodes.def"
#undef OLD_OPCODE
  return t;
}
constexpr OldTables kTables = make_tables();
}  // namespace

namespace cobexec::oldformat {

unsigned char *gen_long_addr(int code, int64_t offset, int64_t size) {
  const InterpProgram *pg = Ainterp;
  if (!(code & 0x80)) {
    // Above version 72 the segments are addressed as one run of 64K steps from segment 0: code 2
    // with offset 10 is byte 131082. Up to 72 each segment has its own base, which may be missing.
    if (pg->version > 72) return pg->dseg[0] + static_cast<int64_t>(code) * 65536 + offset;
    unsigned char *base = data_segment(code);
    return base ? base + offset : nullptr;
  }
  const int k = code & 0x7F;
  // From version 52 on the number in the code goes through param_ordinal, when the program has
  // one, to find the parameter's place; otherwise it is the place itself.
  const int ordinal = pg->version >= 52 && pg->param_ordinal ? pg->param_ordinal(k) : k;
  unsigned char *address = nullptr;
  int64_t passed = 0;
  // A program without a parameter routine takes the same path as a parameter that was not passed.
  const int found = pg->param ? pg->param(ordinal, &address, &passed) : -1;
  if (found != 1 || !address) {
    if (Atrace_level > 1) {
      eprintf("In gen_long_addr()\n");
      eprintf("\tApPTInfo->params = 0x%lX\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ApPTInfo ? ApPTInfo->params : nullptr)));
      eprintf("\tGET_PARAM_INFO(param)->addr = 0x%lX\n",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    }
    call_error_procedures_2551("%s", message_get(836, 0, "Use of a LINKAGE data item not passed by the caller\n"));
    // Only while a stop is already under way: there is no address to form.
    return nullptr;
  }
  // offset + size in 64 bits: no LINKAGE check can wrap to a small end.
  if (A_check_using && (offset < 0 || size < 0 || passed < offset + size))
    cobexec::interp::using_item_too_small(k + 1);
  return address + offset;
}

// The range check comes before the table is read, so callers may pass a number that is no opcode
// and get null.
const char *old_opcode_name(int code) {
  return code >= 0 && code < kOldOpcodeCount ? kTables.names[code] : nullptr;
}
const char *old_opcode_fields(int code) {
  return code >= 0 && code < kOldOpcodeCount ? kTables.fields[code] : nullptr;
}
}  // namespace cobexec::oldformat

// The result tells the caller why the loop ended: 0 after a file statement, a call that this loop
// cannot run or a thread switch, 1 after a stop or failure, 3 when a paragraph end asks for it,
// and otherwise the non-zero result of an Ext or Ext2 sub-operation.
int Aexec_old_pcode(void) {
  const int version = Ainterp ? Ainterp->version : 0;
  for (;;) {
    if (A_debug) debugger_hook();
    const unsigned char first = APgmPC[0];
    // Bytes 85 01 2C are opcode 5 with operand 300 and take three bytes; 05 2C is the same opcode
    // with operand 44 and takes two.
    const bool wide = first & 0x80;
    const uint8_t op = first & 0x7F;
    const uint16_t n = wide ? be16(APgmPC + 1) : APgmPC[1];
    APgmPC += wide ? 3 : 2;
    // APgmPC now stands at these bytes too. A case that reads them through x must still add their
    // length to APgmPC, or they would run as the next instruction.
    const unsigned char *x = APgmPC;  // the further operand bytes
    int16_t cond;
    switch (op) {
      case kOldNOP:
        // This instruction is a single byte, so the byte taken as its operand belongs to the next
        // instruction and is given back.
        APgmPC -= 1;
        continue;
      case kOldDbgStatement:
        APgmPC -= 1;
        if (A_debug || dbginfo.profile_sampling) statement_marker();
        continue;
      case kOldDbgEnterPara:
        paragraph_marker();
        continue;

      // The source uses index and the destination index2, a pairing the other two-address moves
      // share. memmove is needed because both may lie in one record and overlap.
      case kOldMov: {
        unsigned char *src = D(n) + take_ix();
        memmove(D(be16(x)) + take_ix2(), src, x[2]);
        APgmPC += 3;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldMovFill: {
        unsigned char *src = D(n) + take_ix();
        unsigned char *dst = D(be16(x)) + take_ix2();
        // The copy must come before the fill: where the padding overlaps the source, filling first
        // would destroy characters not yet copied. Moving 5 characters to an item of 8 has x[2] =
        // 5 and x[3] = 3.
        memmove(dst, src, x[2]);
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
        opPtr = &opB;
        A_load_op(n);
        opPtr = saved;
        continue;
      }

      // ---- Index registers and regB ----
      case kOldConstIdx:
        // The word counts as unsigned here, 0 to 65535, while SetIdx takes it as signed. The sum
        // is formed in unsigned arithmetic, where wrapping is defined.
        Arca.index = static_cast<int64_t>(static_cast<uint64_t>(Arca.index) + Wd(n));
        continue;
      case kOldSetIdx:
        // SetIdx closes a sum begun by AddRegAxNRegB. For 12-byte elements and regA 3 that sum is
        // 36, and a word of -12 brings it to 24, the start of the third element. regB is cleared
        // so that the next subscript starts from nothing.
        Arca.index = Arca.savedIndex0 = regB + static_cast<int16_t>(Wd(n));
        regB = 0;
        continue;
      case kOldAddRegAxNRegB:
        regB += static_cast<int64_t>(Wd(n)) * Arca.regA;
        continue;
      case kOldSetIdx2_43:
        // The instruction has no operand, so all bytes behind the opcode are given back, two in
        // the wide form and one in the narrow.
        APgmPC -= wide ? 2 : 1;
        // The subscript just built moves over to the second operand, which frees index for the
        // next one.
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
        // Subscripts count from 1, so with a limit of 10 both 0 and 11 are reported. regA is
        // unsigned, so a negative value stored in it shows up as a large one.
        if (Arca.regA == 0 || Arca.regA > n) Aindex_out_of_bounds(Arca.regA, n);
        continue;

      // ---- Jumps: the 8-bit form jumps forward only ----
      case kOldJmp:
        relative_jump(static_cast<int16_t>(n));
        continue;
      case kOldJmpNC:
        // The condition can also be -1, which ParaEnd leaves. With it both JmpNC and JmpC jump,
        // since one tests for zero or less and the other for anything but zero.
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
        const size_t count = n & 63u;
        unsigned r = relation(a, b, count);
        if (r == 0) r = relation_to(a + count, ' ', n >> 8);
        cond = r == (n & 0xC0u) ? 1 : 0;
        goto epilogue;
      }
      case kOldCmpCnst: {
        const unsigned char *a = D(be16(x)) + take_ix();
        APgmPC += 2;
        // The high byte of n is the character and the low byte the count and relation: 0x2005 asks
        // whether five bytes are all spaces.
        cond = relation_to(a, static_cast<unsigned char>(n >> 8), n & 63u) == (n & 0xC0u) ? 1 : 0;
        goto epilogue;
      }
      case kOldIncTstBin: {
        unsigned char *p = D(be16(x));
        APgmPC += 2;
        // regA has to be saved before the counter overwrites it, because operand 0 means that the
        // old regA is the limit. With regA 5, a counter going from 4 to 5 gives condition 0 and
        // one going from 5 to 6 gives 1.
        const uint16_t old_a = Arca.regA;
        const uint16_t counter = static_cast<uint16_t>(be16(p) + 1);
        p[0] = static_cast<unsigned char>(counter >> 8);
        p[1] = static_cast<unsigned char>(counter);
        Arca.regA = counter;
        const uint16_t limit = n == 0 ? old_a : Wd(n);
        if (A_debug) check_monitors();
        cond = counter > limit ? 1 : 0;
        goto epilogue;
      }
      case kOldAddBin: {
        // The two addresses name the byte behind each item, as add_binary works backwards from the
        // end. Here the source has index2 and the destination index, the reverse of the moves.
        const unsigned char *src = D(be16(x)) + take_ix2();
        unsigned char *dst = D(be16(x + 2)) + take_ix();
        APgmPC += 4;
        add_binary(n, src, dst);
        if (A_debug) check_monitors();
        continue;
      }

      // ---- PERFORM and paragraph ends ----
      case kOldPerform: {
        // The paragraph-end number names the PERFORM for the debugger.
        const uint16_t end = Wd(n + 2u);
        if (Ainterp->cvt_flags & kelmo::obj::kCvtPerformStack) perform_push(n, true, "OpPerform");
        else perform_slot(n, true);
        if (A_debug) dbgPerform(end);
        continue;
      }
      case kOldParaEndRecur:
        if (A_debug) dbgEndPerform(n);
        if (para_end_recur_old(n)) return 3;
        continue;
      case kOldTstDecStack:
        cond = tst_dec_stack(n);
        goto epilogue;
      case kOldJmpAlter: {
        // The slot holds the word number of a paragraph entry.
        const uint64_t entry = *slot_word(n);
        // An empty slot means that no other target is set, and control falls through to the next
        // instruction. Otherwise the target is two words, high one first: 0001 and 0010 make
        // 0x10010.
        if (entry) {
          const uint32_t w = static_cast<uint32_t>(entry);
          transfer(static_cast<uint32_t>(Wd(w)) << 16 | Wd(w + 1u), true);
        }
        continue;
      }
      case kOldJmpLongOV:
        transfer(static_cast<uint32_t>(Wd(n)) << 16 | Wd(n + 1u), true);
        continue;
      case kOldJmpFileErr:
        if (fileError()) relative_jump(static_cast<int16_t>(n));
        continue;
      case kOldDecJmpRegA:
        // The test comes before the decrement: from regA 3 the instruction falls through three
        // times and jumps on the fourth, leaving regA at 0. Values from 0x8000 on count as
        // negative and jump at once.
        if (static_cast<int16_t>(Arca.regA) <= 0) relative_jump(static_cast<int16_t>(n));
        else --Arca.regA;
        continue;
      case kOldParaEnd:
        // The depth falls only for a slot that holds a return address,
        // which the ParaEnd is about to clear.
        if (A_debug) dbgEndPerform(n);
        if (para_end_slot(n, true)) return 3;
        Arca.condition = -1;
        continue;

      // ---- Program control ----
      case kOldCall: {
        call(n, 0, n);
        const ProgramRecord *p = Apgm;
        // A callee that is interpreted and below version 50 runs on in this same loop. For others
        // the loop ends with 0, as their code is not in this format.
        if (!p || Aruns_native(p->kind) || static_cast<signed char>(p->version) >= 50)
          return 0;
        if (A_debug) check_monitors();
        continue;
      }
      case kOldCancel:
        cancel(n);
        continue;
      case kOldParam: {
        int mode = 0;
        // The mode byte exists from version 6 on and for a non-zero operand. Reading it in other
        // cases would take the next opcode for a mode.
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
      case kOldWindow: {
        int kind = 0;
        // What follows the operand varies: a kind byte from version 24 on, then the mode word,
        // then four bytes of value if the kind is not 0. The reads must keep this order, since
        // each one moves APgmPC to the next.
        if (version >= 24) kind = *APgmPC++;
        const uint16_t mode = be16(APgmPC);
        APgmPC += 2;
        long value = 0;
        if (kind != 0) {
          value = static_cast<long>(static_cast<uint32_t>(be16(APgmPC)) << 16 | be16(APgmPC + 2));
          APgmPC += 4;
        }
        do_window(static_cast<int>(n), kind, mode, value);
        continue;
      }
      case kOldCloseWindow:
        clse_window(static_cast<int>(n), 0);
        continue;
      case kOldDisplay21:
        if (n) A_load_op(n);
        display_statement(n != 0, 0);
        continue;

      // ---- File statements through the file layer ----
      case kOldFileOpen: case kOldFileClose: case kOldReadLock: case kOldReadNoLock:
      case kOldReadNxtLock: case kOldReadNxtNoLock: case kOldRewriteFile: case kOldDeleteRec:
      case kOldStartFile: case kOldWriteFile: case kOldUnlockFile:
        if (file_statement(op, n, version) == 0) return 0;
        continue;
      case kOldSetIOParams:
        io_params = n;
        continue;
      case kOldCheckDecl:
        Astd_file_error(n, 1);
        continue;

      // ---- Long addresses ----
      case kOldMovFillLong: {
        const uint16_t w1 = be16(x), w2 = be16(x + 3);
        const uint8_t a2 = x[2], length = x[5], pad = x[6];
        APgmPC += 7;
        // Both indexes are taken before an address is formed, so they are used up even when an
        // address turns out null and the move is skipped.
        const int64_t i1 = take_ix(), i2 = take_ix2();
        unsigned char *src = cobexec::oldformat::gen_long_addr(n, w1 + i1, length);
        // The padding counts towards the size checked, because the fill writes that far into a
        // parameter.
        unsigned char *dst = cobexec::oldformat::gen_long_addr(a2, w2 + i2, length + pad);
        if (src && dst) {
          memmove(dst, src, length);
          memset(dst + length, ' ', pad);
          if (A_debug) check_monitors();
        }
        continue;
      }
      case kOldCmpLong: {
        const uint8_t a1 = x[0], a2 = x[3];
        const uint16_t w1 = be16(x + 1), w2 = be16(x + 4);
        APgmPC += 6;
        const int64_t i1 = take_ix(), i2 = take_ix2();
        const int64_t count = n & 63u, tail = n >> 8;
        // The first item is checked for its tail as well, as old_compare reads those bytes against
        // spaces; the second is read for count bytes.
        const unsigned char *a = cobexec::oldformat::gen_long_addr(a1, w1 + i1, count + tail);
        const unsigned char *b = cobexec::oldformat::gen_long_addr(a2, w2 + i2, count);
        // Without both addresses there is nothing to compare: the condition keeps its old value
        // and the next instruction runs as usual.
        if (!a || !b) continue;
        cond = old_compare(a, b, n);
        goto epilogue;
      }

      // ---- Numeric and edited moves, loads ----
      case kOldMovNumBA: case kOldMovNumSizBA: {
        decode_into(&opA, n);
        // The form without the size check gets these locals for its answers, so Arca.condition and
        // cond2 keep what an earlier statement left there.
        int16_t result = 0, other = 0;
        if (op == kOldMovNumSizBA)  // a size error also sets cond2, as the newer form
          cobexec::ops::move_num(&opA, &opB, 1, &Arca.condition, &cond2, cobexec::running_cvt());
        else
          cobexec::ops::move_num(&opA, &opB, 0, &result, &other, cobexec::running_cvt());
        if (A_debug) check_monitors();
        continue;
      }
      case kOldMovNumEditBA: case kOldMovNumEdSzBA:
        // The decoded operand brings its picture.
        decode_into(&opA, n);
        cobexec::edit::move_n_edit(&opA, &opB, op == kOldMovNumEdSzBA, &Arca.condition);
        if (A_debug) check_monitors();
        continue;
      case kOldMovAlpEditBA:
        decode_into(&opA, n);
        cobexec::edit::move_a_edit(&opA, &opB);
        if (A_debug) check_monitors();
        continue;
      case kOldMovNum: {
        decode_into(&opB, n);
        decode_into(&opA, be16(x));
        APgmPC += 2;
        int16_t result = 0, other = 0;
        cobexec::ops::MovNum(&opA, &opB, &result, &other, cobexec::running_cvt());
        if (A_debug) check_monitors();
        continue;
      }
      case kOldMovNat:
        cobexec::textops::MovNat(n);
        if (A_debug) check_monitors();
        continue;
      case kOldStPtrA:
        cobexec::textops::StPtrA(n);
        if (A_debug) check_monitors();
        continue;
      case kOldLdBNum: case kOldLdBNumAlt:
        decode_into(&opB, n);
        cobexec::ops::LdBNum(&opB, cobexec::running_cvt());
        continue;
      case kOldLdBNumFast: {
        // Six bytes at W(n): type, size, data offset word, digits, scale.
        const unsigned char *d = Ainterp->desc + 2 * static_cast<size_t>(n);
        // The whole record is cleared first, because the six bytes set just some of its fields and
        // the rest would otherwise keep values of the operand loaded before.
        opB = OperandRecord{};
        opB.type = d[0];
        opB.size = d[1];
        opB.address = D(be16(d + 2)) + take_ix();
        opB.digits = d[4];
        opB.scale = static_cast<int8_t>(d[5]);
        opB.valueInside = 0;
        A_op_to_num(&opB, cobexec::running_cvt());
        continue;
      }
      case kOldLdRegABin:
        Arca.regA = Wd(n);
        continue;
      case kOldLdRegAStack:
        Arca.regA = static_cast<uint16_t>(*slot_word(n));
        continue;
      case kOldStRegAStack:
        *slot_word(n) = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(Arca.regA)));
        continue;
      case kOldStAStack15: {
        const uint16_t w = be16(x);
        APgmPC += 2;
        extStAStack(n, w);
        continue;
      }
      case kOldAddRegA:
        // The sum is cut to 16 bits, so adding 65535 has the effect of subtracting 1.
        Arca.regA = static_cast<uint16_t>(static_cast<uint32_t>(Arca.regA) + n);
        continue;
      case kOldMultRegA:
        // The product is formed as unsigned 32 bits because two large 16-bit values, promoted to
        // int, could overflow a signed product.
        Arca.regA = static_cast<uint16_t>(static_cast<uint32_t>(Arca.regA) * n);
        continue;
      case kOldRefMod: {
        const uint16_t length = be16(x);
        APgmPC += 2;
        refMod(n, length);
        continue;
      }

      // ---- Arithmetic: Op(n) as a number into opA ----
      case kOldAddAB:
        decode_a_number(n);
        add_num();
        continue;
      case kOldSubAB:
        decode_a_number(n);
        sub_num();
        continue;
      case kOldMultAB:
        decode_a_number(n);
        mult_num();
        continue;
      case kOldDivideAB: {
        int mode;
        if (version >= 20) {
          mode = *APgmPC++;
        } else {
          // The quotient keeps half the work length in decimal places.
          const CvtInfo *cvt = cobexec::running_cvt();
          // The value packs the places above a flag in the lowest bit, just as the mode byte does.
          // A work length of 40 gives 20 places and the flag, 41 in all, and a missing setting
          // gives the same 41.
          mode = (cvt ? cvt->workLength / 2 : 20) << 1 | 1;
        }
        decode_a_number(n);
        div_num(mode >> 1, mode & 1);
        continue;
      }
      case kOldAddDecDirect:
        decode_into(&opA, n);
        if (version == 5) add_and_store();
        else add_decimal_direct();
        if (A_debug) check_monitors();
        continue;
      case kOldRound:
        cobexec::ops::Round(n);
        continue;

      // ---- Subscripts ----
      case kOldRestoreIdx1: case kOldRestoreLIdx:
        // A saved subscript is used again with a signed shift, for another field of the same
        // element: 20 with n = -4 gives 16. The 8-bit form can shift forward only.
        Arca.index = saved_slot(*APgmPC++) + static_cast<int16_t>(n);
        continue;
      case kOldRestoreIdx2:
        Arca.index2 = saved_slot(*APgmPC++) + static_cast<int16_t>(n);
        continue;
      case kOldSetBinIdx: case kOldSetBinIdxLong: {
        unsigned char *base = Adseg0;
        // The long forms carry a segment byte ahead of the word, so it must be read first. If the
        // segment is missing, the operand bytes are still passed over, but index and regB stay as
        // they were.
        if (op == kOldSetBinIdxLong) base = data_segment(*APgmPC++);
        const uint16_t w = be16(APgmPC);
        APgmPC += 2;
        if (base) set_subscript(n, be16(base + w));
        continue;
      }
      case kOldSetDecIdx: case kOldSetDecIdxLong: {
        unsigned char *base = Adseg0;
        if (op == kOldSetDecIdxLong) base = data_segment(*APgmPC++);
        const uint16_t w = be16(APgmPC);
        const uint8_t format = APgmPC[2];
        APgmPC += 3;
        // Digits as values or as characters: their low four bits either way.
        if (base) set_subscript(n, display_number(base + w, format & 0x7F));
        continue;
      }
      case kOldSetLIdx22: {
        const uint16_t w = be16(x);
        APgmPC += 2;
        // The offset is added to what index already holds, so one instruction per dimension builds
        // up the whole: regA 3, n 0 and w 10 add 20.
        Arca.index += (static_cast<int64_t>(Arca.regA) + static_cast<int16_t>(n) - 1) * w;
        continue;
      }
      case kOldSetLIdx: {
        const uint16_t w = be16(x);
        APgmPC += 2;
        // SetTmpLIdx gathers the outer dimensions in tmpIndex and this instruction adds the last.
        // With 100 gathered, regA 3, n 0 and w 10 the index is 120. tmpIndex is then cleared for
        // the next subscript.
        Arca.index = Arca.savedIndex2 =
            Arca.tmpIndex + static_cast<int64_t>(w) * (static_cast<int16_t>(n) + static_cast<int64_t>(Arca.regA) - 1);
        Arca.tmpIndex = 0;
        continue;
      }
      case kOldSetTmpLIdx: {
        const uint16_t w = be16(x);
        APgmPC += 2;
        Arca.tmpIndex += (static_cast<int64_t>(Arca.regA) + static_cast<int16_t>(n) - 1) * w;
        continue;
      }
      case kOldMultiIdx: {
        const int64_t v = AmultiIndex(n);
        // The flag bits choose the target, and 0x40 is tested first, so it wins if both are set.
        // Each target has its own saved copy, so one subscript does not overwrite another's.
        if (n & 0x40) Arca.index2 = Arca.savedIndex1 = v;
        else if (n & 0x80) Arca.index = Arca.savedIndex2 = v;
        else Arca.index = Arca.savedIndex0 = v;
        continue;
      }
      case kOldIncTstBinLong: {
        unsigned char *base = data_segment(x[0]);
        unsigned char *p = base ? base + be16(x + 1) : nullptr;
        APgmPC += 3;
        if (!p) continue;
        const uint16_t old_a = Arca.regA;
        const uint16_t counter = static_cast<uint16_t>(be16(p) + 1);
        p[0] = static_cast<unsigned char>(counter >> 8);
        p[1] = static_cast<unsigned char>(counter);
        Arca.regA = counter;
        const uint16_t limit = n == 0 ? old_a : Wd(n);
        if (A_debug) check_monitors();
        cond = counter > limit ? 1 : 0;
        goto epilogue;
      }

      // ---- Tests and compares of opB ----
      case kOldTstBinBEq: case kOldTstBinBGt: case kOldTstBinBLt: {
        // Both sides are cut to signed 16 bits. An 8-bit operand is never negative here, as n then
        // runs from 0 to 255.
        const int16_t b = static_cast<int16_t>(opB.value64), v = static_cast<int16_t>(n);
        cond = op == kOldTstBinBEq ? b == v : op == kOldTstBinBGt ? b > v : b < v;
        goto epilogue;
      }
      case kOldTstAlpha:
        // The answer goes straight to Arca.condition and skips the epilogue, so a jump behind this
        // test is decoded as an instruction of its own and no thread switch is counted.
        Arca.condition = static_cast<int16_t>(cobexec::textops::TstAlpha(n));
        continue;
      case kOldTstNumeric:
        Arca.condition = static_cast<int16_t>(cobexec::textops::TstNumeric(n));
        continue;
      case kOldCmpNumBEqA: case kOldCmpNumBGtA: case kOldCmpNumBLtA: {
        cobexec::ops::CmpNumBA(n);
        // The answer is read from comp_result, which the call sets, and its sign then serves the
        // three relations.
        const int r = comp_result;
        cond = op == kOldCmpNumBEqA ? r == 0 : op == kOldCmpNumBGtA ? r > 0 : r < 0;
        goto epilogue;
      }
      case kOldCmpBEqA: case kOldCmpBGtA: case kOldCmpBLtA: {
        const int r = cobexec::textops::CmpBA(n);
        cond = op == kOldCmpBEqA ? r == 0 : op == kOldCmpBGtA ? r > 0 : r < 0;
        goto epilogue;
      }

      // ---- STRING, UNSTRING, INSPECT ----
      case kOldPrepString:
        cobexec::textops::PrepString(n);
        continue;
      case kOldStringDelim:
        cobexec::textops::StringDelim(n);
        if (A_debug) check_monitors();
        continue;
      case kOldStringSize:
        cobexec::textops::StringSize(n);
        if (A_debug) check_monitors();
        continue;
      case kOldDelimBefore:
        cobexec::textops::DelimBefore(n);
        continue;
      case kOldDelimAfter:
        cobexec::textops::DelimAfter(n);
        continue;
      case kOldUnstringDelim: {
        const uint8_t all = *APgmPC++;
        cobexec::textops::UnstringDelim(n, all);
        continue;
      }
      case kOldUnstring:
        cobexec::textops::Unstring(n);
        if (A_debug) check_monitors();
        continue;
      case kOldPrepInspect: {
        const uint8_t flags = *APgmPC++;
        cobexec::textops::PrepInspect(n, flags);
        continue;
      }
      case kOldInspect:
        cobexec::textops::Inspect(n);
        if (A_debug) check_monitors();
        continue;

      // ---- Screen statements ----
      case kOldAccept14: case kOldAccept: {
        const uint16_t w1 = be16(x);
        // The two forms differ in the second mode: a single byte in Accept14, a word in Accept.
        // That is why they pass over 3 and 4 bytes.
        const uint16_t w2 = op == kOldAccept ? be16(x + 2) : x[2];
        APgmPC += op == kOldAccept ? 4 : 3;
        if (n) A_load_op(n);
        Aaccept(n == 0, w1, w2);
        if (A_debug) check_monitors();
        continue;
      }
      case kOldAlphaTermAttr: case kOldNumTermAttr: case kOldTermDirect: {
        const int from = op == kOldTermDirect ? 32 : 24;
        // Below the version given in from, the instruction has no value byte; 1 stands in for it
        // and APgmPC stays put.
        const int value = version >= from ? *APgmPC++ : 1;
        Aset_term_attr(op, n, value);
        continue;
      }
      case kOldSetLines: case kOldSetRow: case kOldSetColor: case kOldSetCol:
        Aset_term_attr(op, n, 0);
        continue;
      case kOldScreenSize: {
        // The width the item asks for; a value that does not convert asks for 80.
        OperandRecord r{};
        decode_into(&r, n);
        const CvtInfo *cvt = cobexec::running_cvt();
        Aterm_width(A_op_to_num(&r, cvt) == 0 ? static_cast<int>(A_cvt_long(&r, cvt)) : 0);
        continue;
      }

      case 109: case 121: case 122: case 123: case 125: case 127:
        failure(288);
        return 1;
      default:
        return not_built(op);
    }
  epilogue:
    // The condition must be stored before the switch below can leave the loop. APgmPC already
    // stands at the next instruction, so a conditional jump there is decoded normally on return
    // and finds the answer here.
    Arca.condition = cond;
    if (AThreadCount > 1 && ++ASwitchCount >= Aswitch_period) return 0;
    // Only the 16-bit forms of JmpNC and JmpC are fused.
    if (APgmPC[0] == (0x80 | kOldJmpNC) || APgmPC[0] == (0x80 | kOldJmpC)) {
      const bool jnc = APgmPC[0] == (0x80 | kOldJmpNC);
      const int16_t disp = static_cast<int16_t>(be16(APgmPC + 1));
      // APgmPC moves past the jump first, because displacements count from the byte behind it, as
      // they do when the jump is run by its own case.
      APgmPC += 3;
      // For conditions 0 and 1 this chooses as the separate cases do, while saving a turn of the
      // loop. The fused jump therefore makes no debugger_hook call of its own.
      if (jnc ? cond == 0 : cond == 1) relative_jump(disp);
    }
  }
}
