/* Arithmetic of the COBOL statements on the two operand records: opB is the
 * accumulator (opB := opB op opA), in the inline decimal form (type 22) or
 * as an inline binary (type 30); ROUNDED, exponentiation, the additions
 * straight into items in storage and the divide-by-zero outcome. */
#ifndef COBEXEC_CONVERT_ARITH_H
#define COBEXEC_CONVERT_ARITH_H

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* 1 after a DIVIDE by zero (or a zero divisor in the integer registers),
 * 0 after any other divide. */
COBEXEC_API extern unsigned char AdividedByZero;
/* Minimum quotient decimal places for programs with the quotient-places
 * flag (set by the program). */
COBEXEC_API extern int32_t AVSC2dmax;
/* The last comparison: 1, 0 or -1. */
COBEXEC_API extern int16_t comp_result;

COBEXEC_API void add_num(void);
COBEXEC_API void sub_num(void);
COBEXEC_API void mult_num(void);
/* places: decimal places of the quotient; remainder non-zero keeps the
 * operands and the quotient for set_remainder. */
COBEXEC_API void div_num(int places, int remainder);
/* opB := remainder of the last kept DIVIDE; opA is work space. */
COBEXEC_API void set_remainder(void);
/* Compares opB with opA: 1, 0 or -1 (opB greater, equal, less), also
 * stored in comp_result. */
COBEXEC_API int cmp_num(void);
COBEXEC_API void inc_opB(void);
COBEXEC_API void dec_opB(void);
/* One unit of the integer part added to / taken from a digit string in
 * place: end is just behind the units digit, int_digits before it,
 * frac_digits from it; zero is the code of digit 0 (0 or '0'). Return the
 * new sign code (11 or 13). */
COBEXEC_API int Aincrement(unsigned char *end, int int_digits, int frac_digits, int sign,
                           int zero);
COBEXEC_API int Adecrement(unsigned char *end, int int_digits, int frac_digits, int sign,
                           int zero);

/* ROUNDED: rounds opB half away from zero for a receiver with places
 * decimal places; the store that follows drops the excess digits. */
COBEXEC_API void Around(int places);

/* opB := opB to the power n; opA is work space. */
COBEXEC_API void do_power(int64_t n);
/* do_power with opA as a 64-bit integer. */
COBEXEC_API void do_int_power(void);
/* opB := opB to the power opA; opA is work space. */
COBEXEC_API void do_real_power(void);

/* The item of opA := its value + opB (stored without size check). */
COBEXEC_API void add_and_store(void);
/* Adds opB into the display or packed item of opA in place. */
COBEXEC_API void add_decimal_direct(void);
/* Adds opB into the big-endian binary item of opA. */
COBEXEC_API void add_binary_direct(void);
/* The same between items of StdDescriptor numbers of the running program. */
COBEXEC_API void AddPackedDecimal(int source, int target);
COBEXEC_API void AddUnsignedDecimal(int source, int target);
COBEXEC_API void AddBinary32(int source, int target);
COBEXEC_API void AddBinary64(int source, int target);

COBEXEC_END_DECLS

#ifdef __cplusplus
#include "runtime/convert/arithfloat.h"

namespace cobexec::arith {

// Inline binary results stay binary within this magnitude.
constexpr int64_t kBinaryLimit = 999999999;

// 10^0 to 10^19, every power of ten an unsigned 64-bit word holds.
inline constexpr uint64_t kPow10[20] = {
    1ull,           10ull,           100ull,           1000ull,           10000ull,
    100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
    10000000000000000000ull};

// Where the common entry of the four operations leaves them: done (size
// error passed on, or a floating form handled), both operands inline
// binary, or both in the decimal work form. binary_allowed is false for a
// divide with decimal places.
enum class Path { kDone, kBinary, kDecimal };
Path common_entry(ArithOp op, bool binary_allowed);
// An inline binary result by the binary-result rule: binary within
// kBinaryLimit, else the decimal work form.
void set_binary(OperandRecord *op, int64_t value);

// Whether the running program carries the quotient-places flag. Program
// entry sets it for the program it makes current.
bool quotient_places();
void set_quotient_places(bool on);

// The records the last remaindered DIVIDE kept (dividend, divisor,
// quotient).
OperandRecord *saved_dividend();
OperandRecord *saved_divisor();
OperandRecord *saved_quotient();
// A DIVIDE done elsewhere (the fast statements) that makes its records
// only when something reads them: keep() is called once, before the next
// DIVIDE, remainder or read of the records, and must fill all three.
void keep_records_later(void (*keep)());

// The carry-out flag of Aincrement and Adecrement: set when a carry or a
// borrow ran out of the highest digit; cleared by the caller.
extern bool g_carry_out;

// Whether additions and products whose digits fit 64 bits are done by the
// machine (true) or digit by digit; the tests compare the two.
extern bool g_machine_digits;

// A decimal work value written into op from a digit string (most
// significant first, n digits, the last at 10^scale) with the precision
// rules of the work form: leading zeros dropped, at most half the work
// length of significant digits (low fraction digits truncated), state 100
// when the integer part alone is longer. Used by every operation here.
void put_decimal(OperandRecord *op, const unsigned char *digits, int n, int scale, int sign);

// The constant one: one_18 in 18-digit mode, one_31 in 31-digit mode, and
// for a work length between the two a one in that length's last place.
void set_one(OperandRecord *op);

// ROUNDED for a receiving item of scale e.
void round_to_scale(int e);

// An inline binary (type 30) turned into the decimal work form.
void binary_to_decimal(OperandRecord *op);

}  // namespace cobexec::arith
#endif

#endif
