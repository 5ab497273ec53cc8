/* The 128-bit software floating point: 113 significant bits in integer
 * code, the same result on every machine. A value is eight 16-bit words in
 * memory order: w[0] holds the sign (bit 15) and the exponent biased by 16383
 * (bits 14 to 0), w[1] to w[7] the 112 fraction bits below a hidden leading
 * 1, w[1] most significant. Exponent 0 is zero whatever the other bits;
 * exponent 0x7FFF is NaN, the result of every overflow and invalid argument.
 * There are no infinities and no subnormal numbers; no routine reports an
 * error other than through these values.
 *
 * Values are passed and returned by value (16 bytes, two machine words: the
 * first holds w[0] to w[3], w[0] in its low 16 bits). Every routine is a pure
 * function of its arguments and safe to call from any thread. */
#ifndef COBEXEC_BIGFLOAT_H
#define COBEXEC_BIGFLOAT_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

typedef struct BIGFLOAT {
  uint16_t w[8];
} BIGFLOAT;

/* pi, e, and the canonical NaN (w[0] 0x7FFF, the fraction 0). */
COBEXEC_API extern const BIGFLOAT BIGFLOAT_PIx;
COBEXEC_API extern const BIGFLOAT BIGFLOAT_Ex;
COBEXEC_API extern const BIGFLOAT BIGFLOAT_NANx;

COBEXEC_API BIGFLOAT addq(BIGFLOAT a, BIGFLOAT b);
COBEXEC_API BIGFLOAT subq(BIGFLOAT a, BIGFLOAT b);
COBEXEC_API BIGFLOAT mulq(BIGFLOAT a, BIGFLOAT b);
/* a / b: a zero dividend gives zero (even over a zero divisor); a zero or
 * NaN divisor otherwise gives NaN. */
COBEXEC_API BIGFLOAT divq(BIGFLOAT a, BIGFLOAT b);
/* Negative, zero or positive as a is below, equal to or above b; only the
 * sign is meaningful. NaN compares as the largest magnitude. */
COBEXEC_API int compq(BIGFLOAT a, BIGFLOAT b);
COBEXEC_API BIGFLOAT minusq(BIGFLOAT a);
COBEXEC_API BIGFLOAT fabsq(BIGFLOAT a);
COBEXEC_API BIGFLOAT floorq(BIGFLOAT a);
/* a plus one unit in the last place. */
COBEXEC_API BIGFLOAT incq(BIGFLOAT a);
/* 1 when a is neither zero nor NaN, else 0. */
COBEXEC_API int validq(BIGFLOAT a);
COBEXEC_API BIGFLOAT sqrtq(BIGFLOAT a);
/* Remainder of a by b with the sign of a; b zero gives zero. */
COBEXEC_API BIGFLOAT fmodq(BIGFLOAT a, BIGFLOAT b);
COBEXEC_API BIGFLOAT expq(BIGFLOAT a);
COBEXEC_API BIGFLOAT logq(BIGFLOAT a);
COBEXEC_API BIGFLOAT log10q(BIGFLOAT a);
/* a to the power b as exp(b log a): a must be positive. */
COBEXEC_API BIGFLOAT powq(BIGFLOAT a, BIGFLOAT b);
COBEXEC_API BIGFLOAT pow10q(BIGFLOAT a);
/* Trigonometric functions in radians. */
COBEXEC_API BIGFLOAT sinq(BIGFLOAT a);
COBEXEC_API BIGFLOAT cosq(BIGFLOAT a);
COBEXEC_API BIGFLOAT tanq(BIGFLOAT a);
COBEXEC_API BIGFLOAT asinq(BIGFLOAT a);
COBEXEC_API BIGFLOAT acosq(BIGFLOAT a);
COBEXEC_API BIGFLOAT atanq(BIGFLOAT a);
/* From and to a signed 64-bit integer; qtol truncates toward zero and gives
 * 0 for NaN and for magnitudes beyond the 64-bit range. */
COBEXEC_API BIGFLOAT ltoq(int64_t n);
COBEXEC_API int64_t qtol(BIGFLOAT a);
/* From and to a double; a double infinity or NaN gives NaN; NaN and zero
 * give 0.0. */
COBEXEC_API BIGFLOAT dtoq(double x);
COBEXEC_API double qtod(BIGFLOAT a);
/* Scientific text such as "+1.2345e+2" into text (at least 41 bytes, NUL
 * terminated); " 0.0" for zero, " ERROR OR OVERFLOW" for NaN. Returns
 * text. */
COBEXEC_API char *qtoa(BIGFLOAT a, char *text);
/* Reads a number ("  -12.5e1") from text; stops at the first character that
 * does not fit; never fails. */
COBEXEC_API BIGFLOAT atoq(const char *text);

COBEXEC_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(BIGFLOAT) == 16, "BIGFLOAT is 16 bytes");
#endif

#endif
