// Table-wide ADD and SUBTRACT (ADD CORRESPONDING over OCCURS tables): the
// sending table in opB, the receiving table in the operand, combined element
// by element after the subscript checks.
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/numops.h"

namespace cobexec::extops {

namespace {

// Flag bits saying that a word is a literal; clear: a descriptor whose
// value is taken.
constexpr uint16_t kLiteralI = 0x8000, kLiteralE = 0x4000, kLiteralJ = 0x2000,
                   kLiteralLs = 0x1000, kLiteralLr = 0x0800, kRounded = 0x0400;

long word_value(uint16_t flags, uint16_t bit, uint16_t w) {
  return (flags & bit) ? static_cast<long>(w) : static_cast<long>(interp::operand_integer(w));
}

enum Operation { kAdd = 1, kAddDecimal = 2, kAddBinaryConverted = 3, kAddBinary = 4,
                 kAddRounded = 5, kSubtract = 6, kSubtractRounded = 7 };

// One element: receiving op sending, into the receiving element.
void combine(int operation, bool rounded, OperandRecord &sending, OperandRecord &receiving) {
  int16_t result = 0, condition = 0;
  switch (operation) {
    case kAdd:
    case kAddRounded:
    case kSubtract:
    case kSubtractRounded:
      opB = receiving;
      A_op_to_num(&opB, program_cvt());
      opA = sending;
      A_op_to_num(&opA, program_cvt());
      if (operation == kSubtract || operation == kSubtractRounded) sub_num();
      else add_num();
      if (operation == kAddRounded || operation == kSubtractRounded)
        arith::round_to_scale(receiving.scale);
      ops::move_num(&receiving, &opB, rounded ? 1 : 0, &result, &condition, program_cvt());
      break;
    case kAddDecimal:
      opB = sending;
      opA = receiving;
      add_decimal_direct();
      break;
    case kAddBinaryConverted:
    case kAddBinary:
      opB = sending;
      if (operation == kAddBinaryConverted) A_op_to_num(&opB, program_cvt());
      opA = receiving;
      add_binary_direct();
      break;
    default: break;  // 0 and 8 onwards: the element is skipped
  }
}

}  // namespace

void Table(uint32_t n) {
  load_into(&opA, n);
  const OperandRecord receiving_table = opA, sending_table = opB;
  uint16_t w[8];
  for (uint16_t &v : w) v = next_word();
  const uint16_t flags = w[0];
  const long i = word_value(flags, kLiteralI, w[1]);
  const long e = word_value(flags, kLiteralE, w[2]);
  const long j = word_value(flags, kLiteralJ, w[3]);
  const long sending_size = w[4], receiving_size = w[5];
  const long ls = word_value(flags, kLiteralLs, w[6]);
  const long lr = word_value(flags, kLiteralLr, w[7]);
  if (i < 1) return Aindex_out_of_bounds(i, ls);
  if (ls < e) return Aindex_out_of_bounds(e, ls);
  if (j < 1) return Aindex_out_of_bounds(j, lr);
  if (lr < e - i + j) return Aindex_out_of_bounds(e - i + j, lr);
  const int operation = flags & 0xFF;
  const bool rounded = (flags & kRounded) != 0;
  for (long k = i; k <= e; ++k) {
    OperandRecord sending = sending_table, receiving = receiving_table;
    sending.address += (k - 1) * sending_size;
    sending.valueInside = 0;
    receiving.address += (j - 1 + k - i) * receiving_size;
    receiving.valueInside = 0;
    combine(operation, rounded, sending, receiving);
  }
}

}  // namespace cobexec::extops
