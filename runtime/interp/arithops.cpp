// The arithmetic instructions and sub-operations: each loads its operands
// (StdDescriptor items, decoded operands) and calls the arithmetic.
#include "runtime/interp/arithops.h"

#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "kelmo/message.h"
#include "runtime/convert/addstore.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/arithfloat.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/shortload.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/stdload.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/program.h"
#include "runtime/interp/intreg.h"

namespace cobexec::ops {
namespace {

// Runs arithmetic on two shared operand records: opB carries the running value from one
// instruction to the next, while opA is refilled with the second operand just before the
// calculation. Numeric conversion follows running_cvt(). Division also hands state forward, so
// LdBRemain and NoSizeError must run after the divide they belong to and before another one. The
// item-to-item additions load opB as well, so a value kept there does not survive them. Counter
// steps work on the item's own digit bytes instead.
constexpr const char *kText1850 = "Attempt to divide by zero";

void load_a_number(int n) {
  load_std_indexed(&opA, n);
  to_num(&opA, running_cvt());
}

// Descriptor operand n decoded into opA and taken as a number.
void decode_a_number(int n) {
  // A_load_op fills the record opPtr points to, so opPtr is aimed at opA for the call and then put
  // back.
  OperandRecord *saved = opPtr;
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(n));
  opPtr = saved;
  to_num(&opA, running_cvt());
}

}  // namespace

// Expects opB to be loaded beforehand. Both decoding paths end with opA converted, since
// decode_a_number calls to_num itself.
int CmpNumBA(int n) {
  // The literal or item compared with is most often a short number.
  if (inline_numeric_decode(&opA, static_cast<uint32_t>(n))) to_num(&opA, running_cvt());
  else decode_a_number(n);
  return cmp_num();
}

void AddAB(int n) {
  load_a_number(n);
  add_num();
}
void SubAB(int n) {
  load_a_number(n);
  sub_num();
}
void MultAB(int n) {
  load_a_number(n);
  mult_num();
}
void DivideAB(int n, int b1) {
  load_a_number(n);
  // b1 packs both arguments: 5 becomes div_num(2, 1).
  div_num(b1 >> 1, b1 & 1);
}
void Round(int n) {
  // Objects before version 32 name the receiving item instead of giving
  // its decimal places.
  if (Ainterp && Ainterp->version < 32) {
    OperandRecord *saved = opPtr;
    opPtr = &opA;
    A_load_op(static_cast<uint32_t>(n));
    opPtr = saved;
    // A floating-point receiver has no fixed number of decimal places, so opB stays unrounded.
    if (opA.type == OP_FLOAT) return;
    arith::round_to_scale(opA.scale);
    return;
  }
  Around(n);
}

void AddDecI(int n, int w1) {
  AloadBStd(n);
  A_op_to_num(&opB, running_cvt());
  AloadAStd2(w1);
  add_decimal_direct();
}
// Unlike AddDecI, passes the source on as loaded, without A_op_to_num.
void AddUnsDecI(int n, int w1) {
  AloadBStd(n);
  AloadAStd2(w1);
  add_decimal_direct();
}
void AddUnsUnsI(int n, int w1) { AddUnsignedDecimal(n, w1); }
void AddBin64I(int n, int w1) { AddBinary64(n, w1); }
void AddBin32I(int n, int w1) { AddBinary32(n, w1); }
void IncDecI(int n, int b1) { incDecI(n, b1); }

// The load helpers take their operands in the reverse order of the store helpers.
void Ld32I(int n, int b1) { ld32I(b1, n); }
void St32I(int n, int b1) { st32I(n, b1); }
void Math32(int n) { math32(n); }
void MathCnst32(int n) { mathCnst32(n); }
void Ld64I(int n, int b1) { ld64I(b1, n); }
void St64I(int n, int b1) { st64I(n, b1); }
void Math64(int n) { math64(n); }
void MathCnst64(int n) { mathCnst64(n); }

void LdBZero() { opB = Azero; }
void LdBOne() { arith::set_one(&opB); }
void NegB() {
  if (opB.type == OP_NBS) {
    // Negating as unsigned avoids signed overflow; the lowest 64-bit value wraps to itself.
    opB.value64 = static_cast<int64_t>(0 - static_cast<uint64_t>(opB.value64));
  } else if (opB.type == OP_FLOAT) {
    float_negate(&opB);
  } else if (opB.type == OP_NBFP) {
    // The 128-bit float carries its sign in the value.
    set_quad(&opB, minusq(quad_of(&opB)));
  } else {
    opB.sign = opB.sign == SIGN_NEGATIVE ? SIGN_POSITIVE : SIGN_NEGATIVE;
  }
}
void LdBRemain() { set_remainder(); }
void ExpAB(int d) {
  decode_a_number(d);
  do_real_power();
}
// regA holds the exponent as a signed 16-bit number.
void DoPower() { do_power(static_cast<int16_t>(Arca.regA)); }
void IncDecDirect(int offset, int format) { inc_dec_direct(Adseg0 + offset, format); }

void NoSizeError() {
  if (!AdividedByZero) return;
  // Cleared before acting, so one division by zero is answered once. A_checkdiv values other than
  // 1 and 2 leave opB as the divide left it.
  AdividedByZero = 0;
  if (A_checkdiv == 1)
    stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1850, 0, kText1850));
  else if (A_checkdiv == 2)
    opB = Azero;
}

void inc_dec_direct(unsigned char *item, int format) {
  const CvtInfo *cvt = running_cvt();
  const int length = format & 0x1F;
  const bool down = (format & 0x80) != 0;
  const int zero = (format & 0x20) ? 0 : '0';
  int sign = SIGN_POSITIVE;
  int digits = length;
  if (format & 0x40) {
    if (length < 1) return;
    digits = length - 1;
    // Only the low four bits count, so '-' (0x2D) and a bare 13 both read as negative.
    if ((item[digits] & 0x0F) == SIGN_NEGATIVE) sign = SIGN_NEGATIVE;
  } else if (!(format & 0x20)) {
    if (length < 1) return;
    unsigned char c = item[length - 1];
    sign = get_NIS_sign(&c, cvt);
    // The embedded sign is taken off first so that the step sees plain digits: "001}" (-10)
    // becomes "0010", steps down to "0011" and is signed again as "001J".
    item[length - 1] = static_cast<unsigned char>('0' + (c & 0x0F));
  }
  unsigned char *end = item + digits;
  sign = down ? Adecrement(end, digits, 0, sign, zero) : Aincrement(end, digits, 0, sign, zero);
  arith::g_carry_out = false;  // the item wraps
  if (format & 0x40) {
    if (zero) {
      // Adding 32 turns sign codes 11 and 13 into '+' and '-'.
      item[digits] = static_cast<unsigned char>(sign + 32);
    } else {
      item[digits] = static_cast<unsigned char>(
          sign == SIGN_NEGATIVE ? SIGN_NEGATIVE : ((cvt->flags & 0x0C) ? 12 : SIGN_POSITIVE));
    }
  } else if (!(format & 0x20) && sign == SIGN_NEGATIVE) {
    unsigned char &last = item[length - 1];
    // Without the offset flag, digits 1 to 9 become 'J' to 'R' by adding 25; '0' needs its own
    // case because 25 more would give 'I'.
    if (cvt->flags & CVT_NEG_SIGN_OFFSET)
      last = static_cast<unsigned char>(last + cvt->signOffset);
    else
      last = static_cast<unsigned char>(last == '0' ? '}' : last + 25);
  }
}

}  // namespace cobexec::ops

extern "C" COBEXEC_API void incDecI(int indirect, int format) {
  unsigned char *item = Aindirects[indirect] + Arca.index;
  // The index serves one step only; left set, it would shift the next item addressed through it.
  Arca.index = 0;
  cobexec::ops::inc_dec_direct(item, format);
}

// The additions between StdDescriptor items: the source into opB, the
// target into opA, then the in-place work.
extern "C" {
COBEXEC_API void AddPackedDecimal(int source, int target) {
  AloadBStd(source);
  AloadAStd2(target);
  cobexec::arith::add_packed(&opB, &opA);
}
COBEXEC_API void AddUnsignedDecimal(int source, int target) {
  AloadBStd(source);
  AloadAStd2(target);
  cobexec::arith::add_unsigned(&opB, &opA);
}
COBEXEC_API void AddBinary32(int source, int target) {
  AloadBStd(source);
  AloadAStd2(target);
  cobexec::arith::add_binary(&opB, &opA, false);
}
COBEXEC_API void AddBinary64(int source, int target) {
  AloadBStd(source);
  AloadAStd2(target);
  cobexec::arith::add_binary(&opB, &opA, true);
}
}
