// Std descriptors: the load-time normalisation of their type codes and
// sizes, and the operand loaders through which the interpreter reads them.
#include "runtime/internal/program.h"
#include "runtime/internal/stdload.h"

void AnormaliseStd(StdDescriptor *d) {
  switch (d->type) {
    case 0: case 1: case 8: case 34: case 38: case 48: case 49: case 50:
      d->word2 = d->size >> 16;
      d->size &= 0xFFFFu;
      break;
    case 15:
    case 23: {
      d->type = d->type == 15 ? 17 : 31;
      uint32_t code = d->size;
      d->size = (code >= 1 && code <= static_cast<uint32_t>(kWordSizeCodes)) ? static_cast<uint32_t>(Aword_sizes[code - 1]) : 0;
      d->digits = d->size == 2 ? 5 : d->size == 4 ? 10 : d->size == 8 ? 20 : d->digits;
      break;
    }
    case 16: case 18: case 19: case 24: case 41: case 42: case 44: case 45:
      d->word2 = (d->word2 & ~0xFFu) | '0';
      break;
    case 20:
    case 22:
      d->word2 &= ~0xFFu;
      break;
    default:
      break;
  }
}

void AloadStd(OperandRecord *operand, int index) {
  ProgramRecord *rec = Apgm;
  if (!operand) return;
  if (!rec || !rec->std || index < 1 || index > rec->std_count) {
    *operand = OperandRecord{};
    return;
  }
  // (An entry outside the table leaves the pending subscript as it is.)
  cobexec::load_std_indexed(operand, index);
}

namespace {
void load_with(OperandRecord *op, int index, intptr_t *offset) {
  intptr_t saved = Arca.index;
  Arca.index = *offset;
  AloadStd(op, index);
  *offset = 0;
  Arca.index = offset == &Arca.index ? 0 : saved;
}
}  // namespace

void AloadAStd(int index) { cobexec::load_std_indexed(&opA, index); }
void AloadAStd2(int index) { load_with(&opA, index, &Arca.index2); }
void AloadBStd(int index) { cobexec::load_std_indexed(&opB, index); }
void AloadBStd2(int index) { load_with(&opB, index, &Arca.index2); }

