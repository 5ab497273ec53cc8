// The conversion settings' defaults, the process switches of numeric
// conversion, the constant operands and the settings of the running program.
#include "runtime/internal/cvtinfo.h"

#include <cstring>

#include "kelmo/config.h"
#include "runtime/internal/operand.h"

// In force until set_running_cvt names other settings, and again after it is called with null.
CvtInfo Adefault_cvt = {0, CVT_WORK_18, 25, SIGN_POSITIVE, '.', ',', nullptr, 0};

unsigned char Adecimal_point = 0;
unsigned char Av42FloatingPoint = 0;
unsigned char Av31FloatingPoint = 0;

// These three hold zero bytes until init_convert fills them, so it must run before they are used
// as operands.
OperandRecord Azero;
OperandRecord one_18;
OperandRecord one_31;

namespace cobexec {

const CvtInfo *g_running_cvt = &Adefault_cvt;
bool g_numeric_validation = false;

namespace {

bool g_initialised = false;

// Defined once per process; the store keeps pointers to the names.
const ACVarDef kConvertVariables[] = {
    {"DECIMAL_POINT", AC_BYTE, 0, nullptr, 0, nullptr, 0},
    {"V42_FLOATING_POINT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"V31_FLOATING_POINT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};

// one_at is the index of the digit 1 in the work form; a negative index leaves the value zero.
void make_constant(OperandRecord *op, int one_at) {
  std::memset(op, 0, sizeof *op);
  op->type = OP_NCS;
  op->sign = SIGN_POSITIVE;
  op->digits = 1;
  op->sigDigits = 1;
  op->valueInside = 1;
  if (one_at >= 0) op->decDigits[one_at] = 1;
}

}  // namespace

// Keeps the pointer and no copy, so the settings must stay alive while they are the running ones.
void set_running_cvt(const CvtInfo *cvt) { g_running_cvt = cvt ? cvt : &Adefault_cvt; }

void setup_cvt(CvtInfo *cvt, unsigned flags, int max_digits, int point, int grouping,
               int encoding) {
  cvt->flags = static_cast<uint16_t>(flags);
  // Room for two operands of full length plus spare positions: 18 digits give 2 * 18 + 4 = 40, and
  // 31 digits give 62 + 4 + 2 = 68, before the cap below.
  cvt->workLength = static_cast<int16_t>(
      max_digits <= 0 ? CVT_WORK_18 : 2 * max_digits + 4 + (max_digits > 18 ? 2 : 0));
  if (cvt->workLength > CVT_WORK_MAX) cvt->workLength = CVT_WORK_MAX;
  // CVT_NEG_LETTERS has an effect only together with CVT_NEG_SIGN_OFFSET.
  if (!(flags & CVT_NEG_SIGN_OFFSET)) {
    cvt->signOffset = 25;
    cvt->letterSign = SIGN_POSITIVE;
  } else if (flags & CVT_NEG_LETTERS) {
    cvt->signOffset = 16;
    cvt->letterSign = SIGN_NEGATIVE;
  } else {
    cvt->signOffset = 64;
    cvt->letterSign = SIGN_POSITIVE;
  }
  cvt->decimalPoint = static_cast<uint8_t>(point);
  cvt->grouping = static_cast<uint8_t>(grouping);
  cvt->encoding = encoding;
  cvt->signMap = nullptr;
  // Runs last because it is handed the whole record, with the encoding set and the sign map
  // cleared.
  AsetupNISDecoder(cvt);
}

}  // namespace cobexec

using namespace cobexec;

extern "C" {

COBEXEC_API void init_convert(void) {
  // Later calls return here, so the variables are not defined twice.
  if (g_initialised) return;
  g_initialised = true;
  make_constant(&Azero, -1);
  // The units digit is the last work position, so each length needs its own constant one.
  make_constant(&one_18, CVT_WORK_18 - 1);
  make_constant(&one_31, CVT_WORK_31 - 1);
  // The count 3 must match the rows of kConvertVariables.
  ACDefineVariables(kConvertVariables, 3, 0);
  ACDefineIndicator("DECIMAL_POINT", 0, &Adecimal_point);
  ACDefineIndicator("V42_FLOATING_POINT", 0, &Av42FloatingPoint);
  ACDefineIndicator("V31_FLOATING_POINT", 0, &Av31FloatingPoint);
}

// Other names are ignored, and validation is on only when both value and number are nonzero.
COBEXEC_API void *set_convert_vars(const char *name, AHandle value, long number, int) {
  if (name && std::strcmp(name, "NUMERIC_VALIDATION") == 0)
    g_numeric_validation = value != 0 && number != 0;
  return nullptr;
}

}  // extern "C"
