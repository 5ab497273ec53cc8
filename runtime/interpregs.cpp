// Stand-in storage for the interpreter's registers and operand records, and
// its float conversion and sign decoder set-up; the interpreter core replaces
// them with the same names.
#include "runtime/internal/interpregs.h"

CallArea Arca = {};
OperandRecord opA = {};
OperandRecord opB = {};
unsigned char *APgmPC = nullptr;
unsigned char *Acseg_base = nullptr;
unsigned char *Adseg0 = nullptr;

const int Aword_sizes[4] = {2, 4, 8, static_cast<int>(sizeof(void *))};

// Without the interpreter's float conversion every float record is refused,
// which fails the load as a damaged one.
int float_convert(const unsigned char *, size_t, unsigned char **, long *, const FloatTarget *) {
  return 0;
}

void AsetupNISDecoder(CvtInfo *) {}
