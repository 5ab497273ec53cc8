// Bodies of the numeric load, store and move instructions.
#include <cstring>

#include "runtime/convert/convert.h"
#include "runtime/convert/shortload.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/numops.h"

namespace cobexec::ops {

// Carries out numeric load, store and move instructions on operand records. The loads turn b into
// a number in its own record, and the stores pass b on as it stands to cvt_move_num, with or
// without a size check; MovNum does both in one step. MovNumI takes a separate path through a
// local DecimalWork and the AloadDec and AstoreDec routines, uses the running settings and returns
// no status.
int move_num(OperandRecord *dest, OperandRecord *source, int check, int16_t *result,
             int16_t *condition, const CvtInfo *cvt) {
  return cvt_move_num(dest, source, result, condition, cvt, check);
}

int LdBNum(OperandRecord *b, const CvtInfo *cvt) { return to_num(b, cvt); }

int LdBNumI(OperandRecord *b, const CvtInfo *cvt) {
  // A flag left from an earlier use would make the record count as already holding its value, so
  // it is cleared to have the item itself read.
  b->valueInside = 0;
  return to_num(b, cvt);
}

int StNumBA(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
            const CvtInfo *cvt) {
  return move_num(a, b, 0, result, condition, cvt);
}

int StNumSizBA(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
               const CvtInfo *cvt) {
  // With the check on, a value that does not fit is reported and a keeps its contents; StNumBA
  // cuts the high-order digits instead.
  return move_num(a, b, 1, result, condition, cvt);
}

int MovNum(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
           const CvtInfo *cvt) {
  const int st = A_op_to_num(b, cvt);
  // A failed load ends the move before a, result or condition is passed on.
  if (st != 0) return st;
  return move_num(a, b, 0, result, condition, cvt);
}

void MovNumI(const OperandRecord *source, const OperandRecord *target) {
  DecimalWork work;
  // The loaders write only their own digits, and the test for a negative zero scans the full
  // width, so the buffer has to start as zeros.
  std::memset(&work, 0, sizeof work);
  work.sign = SIGN_POSITIVE;
  const unsigned char *s = source->address;
  const int sd = source->digits, ss = static_cast<int>(source->size);
  int loaded = 0;
  switch (source->type) {
    case OP_NSU:
    case OP_NCU:
      loaded = AloadDecNSU(s, sd, &work);
      break;
    case OP_NNU:
      loaded = AloadDecNNU(s, ss, &work);
      break;
    case OP_NSS:
    case OP_NCS:
      loaded = AloadDecNSS(s, sd, &work);
      break;
    case OP_NBU:
      loaded = AloadDecNBU(s, ss, &work);
      break;
    case OP_NIS:
      loaded = AloadDecNIS(s, sd, &work);
      break;
    case OP_NPS:
    case OP_NPP:
      loaded = AloadDecNPS(s, sd, &work);
      break;
    case OP_NBS:
      loaded = AloadDecNBS(s, ss, &work);
      break;
    case OP_NNS:
      loaded = AloadDecNNS(s, ss, &work);
      break;
    case OP_UNSU:
      loaded = AloadDecUNSU(s, sd, &work);
      break;
    case OP_UNIS:
      loaded = AloadDecUNIS(s, sd, &work);
      break;
    case OP_UNSS:
      loaded = AloadDecUNSS(s, sd, &work);
      break;
    default:
      // An unknown source type leaves loaded at 0 and the work value at zero, so the target is
      // still stored, as zero.
      break;
  }
  const int w = work_length(running_cvt());
  // Scale -2 to -1 gives shift -1, which drops one low digit; scale 0 to -1 gives 1, which appends
  // a zero.
  const int shift = source->scale - target->scale;
  const int l = target->digits;
  // Positions the store reads that the load did not write.
  if (loaded < l - shift) {
    // With 2 digits loaded, 5 wanted and no shift, this clears w - 5 to w - 3. A shift can move
    // the range past either end of the buffer, hence the bounds test.
    for (int i = 0, pos = w + shift - l; i < l - shift - loaded; ++i, ++pos)
      if (pos >= 0 && pos < w) work.digits[pos] = 0;
  }
  unsigned char *t = target->address;
  const int ts = static_cast<int>(target->size);
  // Only the binary kinds need the byte size as well as the digit count. A type not listed leaves
  // the target untouched.
  switch (target->type) {
    case OP_NSU:
      AstoreDecNSU(t, l, &work, shift);
      break;
    case OP_NNU:
      AstoreDecNNU(t, l, &work, ts, shift);
      break;
    case OP_NSS:
      AstoreDecNSS(t, l, &work, shift);
      break;
    case OP_NCU:
      AstoreDecNCU(t, l, &work, shift);
      break;
    case OP_NBU:
      AstoreDecNBU(t, l, &work, ts, shift);
      break;
    case OP_NCS:
      AstoreDecNCS(t, l, &work, shift);
      break;
    case OP_NIS:
      AstoreDecNIS(t, l, &work, shift);
      break;
    case OP_NPS:
      AstoreDecNPS(t, l, &work, shift);
      break;
    case OP_NPP:
      AstoreDecNPP(t, l, &work, shift);
      break;
    case OP_NBS:
      AstoreDecNBS(t, l, &work, ts, shift);
      break;
    case OP_NNS:
      AstoreDecNNS(t, l, &work, ts, shift);
      break;
    case OP_UNSU:
      AstoreDecUNSU(t, l, &work, shift);
      break;
    case OP_UNIS:
      AstoreDecUNIS(t, l, &work, shift);
      break;
    case OP_UNSS:
      AstoreDecUNSS(t, l, &work, shift);
      break;
    default:
      break;
  }
}

int StPtrA(OperandRecord *a, OperandRecord *b, int64_t pointer, int16_t *result, int16_t *condition,
           const CvtInfo *cvt) {
  // The pointer as an 8-byte binary constant of 20 digits held in b.
  b->value64 = pointer;
  // b serves as scratch here and its previous description is overwritten. Twenty digits are enough
  // for any 64-bit value.
  b->type = OP_NBS;
  b->size = 8;
  b->digits = 20;
  b->scale = 0;
  // Marks the value as held in the record, since b's address is not set.
  b->valueInside = 1;
  b->state = 0;
  return move_num(a, b, 0, result, condition, cvt);
}

}  // namespace cobexec::ops
