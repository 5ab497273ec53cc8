// Stand-ins for the StdDescriptor loaders until program management carries
// the descriptor table: weak, so that the real routines replace them. With
// no table every entry is an empty item; the index registers are consumed
// as the real routines consume them.
#include "cobexec/interp.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/stdload.h"

namespace {
void load(OperandRecord *op, int64_t *index) {
  *op = OperandRecord{};
  *index = 0;
}
}  // namespace

__attribute__((weak)) void AloadStd(OperandRecord *operand, int) { load(operand, &Arca.index); }
__attribute__((weak)) void AloadAStd(int) { load(&opA, &Arca.index); }
__attribute__((weak)) void AloadBStd(int) { load(&opB, &Arca.index); }
__attribute__((weak)) void AloadAStd2(int) { load(&opA, &Arca.index2); }
__attribute__((weak)) void AloadBStd2(int) { load(&opB, &Arca.index2); }
