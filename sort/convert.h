// Character codes of the run (CHAR and SIGN modes, the EBCDIC table,
// overpunched signs, where a national digit sits in its code unit) and the
// conversion of record regions into NumericValues for the filter, with the
// per-record cache of regions that stand more than once.
#pragma once

#include <cstdint>

#include "kelmo/icuwrap.h"
#include "sort/model.h"
#include "sort/value.h"

namespace zaksort {

// Code modes: CHAR_MODE_ASCII makes records ASCII, anything else EBCDIC;
// the sign mode matters only in ASCII char mode.
void set_code_modes(CharMode char_mode, SignMode sign_mode);
void reset_code_modes();
CharMode engine_char_mode();

// The record code of the ASCII character c.
uint8_t to_char_code(int c);
// +1, -1, or 0 for a byte that carries no sign.
int overpunch_sign(uint8_t byte);
// The digit a sign-position byte carries; above 9 when it is no digit.
unsigned overpunch_digit(uint8_t byte);

// Where a national character's digit byte sits.
struct DigitPosition {
  int width;   // bytes per code unit
  int offset;  // of the digit byte inside the unit
};
// Support-library encoding of the alphabet; -1 for none.
int alphabet_encoding(NationalAlphabet alphabet);
// Encoding of the 4-byte form national line-sequential records take inside.
int internal_encoding(NationalAlphabet alphabet);
// False (position unchanged) for an alphabet outside the enumeration.
bool national_digit_position(NationalAlphabet alphabet, DigitPosition *position);
bool internal_digit_position(NationalAlphabet alphabet, DigitPosition *position);

// One region of a record into a NumericValue; true on success.
using ConversionFunction = bool (*)(NumericValue *value, const uint8_t *field, int64_t length);
extern const ConversionFunction conversion_functions[kDataTypeCount];

// Converts the operand's region of the record (through the cache when the
// operand is repeated).
bool convert_operand(NumericValue *value, const FilterExprOperand *operand, const uint8_t *record);
// A national region as UTF-16, always through the cache, which owns the
// text: valid until the cache is cleared.
bool convert_national_operand(const AUChar **text, int64_t *bytes, const FilterExprOperand *operand,
                              const uint8_t *field);
// -1, 0 or +1 in result; false when a region does not convert.
bool compare_numeric_operands(const FilterExprOperand *left, const FilterExprOperand *right,
                              const uint8_t *record, int *result);

void clear_conversion_cache();
void reset_conversion();
void set_convert_alphabet(NationalAlphabet alphabet, bool national_line_sequential);
void report_conversion_statistics();

// The counters, for the trace and the tests.
struct ConversionStatistics {
  uint32_t conversions, stores, lookups, hits;
};
ConversionStatistics conversion_statistics();

}  // namespace zaksort
