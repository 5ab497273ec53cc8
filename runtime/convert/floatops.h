/* The floating-point forms of numeric items as the conversion and the
 * arithmetic reach them: native float items (type 27: a double in
 * floatValue), the 128-bit float (type 40: the 16 bytes in quadValue) and
 * external floating point (type 39, EFP: display text in scientific form;
 * loaded, its mantissa digits lie left-aligned from decDigits[0] and scale
 * is the power of ten of the last one). A value that leaves the range of its
 * form sets the operand's state to 100, which the store reports as the size
 * error; a value never becomes infinite. */
#ifndef COBEXEC_CONVERT_FLOATOPS_H
#define COBEXEC_CONVERT_FLOATOPS_H

#include <stdint.h>

#include "cobexec/bigfloat.h"
#include "cobexec/export.h"
#include "cobexec/libcall.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* ---- Native float items ---- */

/* Loads a 4- or 8-byte item at address into floatValue (a single widened);
 * sign 11. */
COBEXEC_API void float_op_to_num(OperandRecord *op, const unsigned char *address);
/* The double expanded into the inline decimal form: mode 0 fixed notation,
 * mode 1 exponential (its power of ten goes to decExponent); precision above
 * 0 replaces the default number of fraction digits. *truncated (optional)
 * becomes 1 when the text was longer than the work digits; when that cut
 * integer digits the state becomes 100. */
COBEXEC_API void float_to_num(OperandRecord *op, int mode, int precision, int *truncated,
                              const CvtInfo *cvt);
/* Stores an inline decimal or binary operand as a float item of size 4 or 8
 * (0: nothing). A sign 13 of the operand is reset to 11. */
COBEXEC_API void float_store(unsigned char *address, int64_t size, OperandRecord *op,
                             const CvtInfo *cvt);
/* An inline decimal or binary operand turned in place into type 27. */
COBEXEC_API void float_to_float(OperandRecord *op, const CvtInfo *cvt);
/* a := a op b on two type 27 operands under the range rule (a result beyond
 * the largest double becomes it with a's state 100; below the smallest
 * normal double, 0). float_div returns 0 for a zero divisor (state 100),
 * else 1. */
COBEXEC_API void float_negate(OperandRecord *a);
COBEXEC_API void float_add(OperandRecord *a, const OperandRecord *b);
COBEXEC_API void float_sub(OperandRecord *a, const OperandRecord *b);
COBEXEC_API void float_mult(OperandRecord *a, const OperandRecord *b);
COBEXEC_API int float_div(OperandRecord *a, const OperandRecord *b);
COBEXEC_API void float_pow(OperandRecord *a, const OperandRecord *b);
COBEXEC_API void float_inc(OperandRecord *a, int64_t n);
/* 1, 0 or -1 as a's double is above, equal to or below b's. */
COBEXEC_API int float_cmp(const OperandRecord *a, const OperandRecord *b);
/* result := dividend - divisor x quotient as a type 27 value. */
COBEXEC_API void float_set_remainder(OperandRecord *result, const OperandRecord *dividend,
                                     const OperandRecord *divisor, const OperandRecord *quotient);
/* Stores a type 27 source into a float receiving item; the checked form
 * stores nothing for a value out of the item's range (source state 100). */
COBEXEC_API void float_move(OperandRecord *dest, OperandRecord *source);
COBEXEC_API void float_move_check(OperandRecord *dest, OperandRecord *source);
/* The double truncated toward zero (0 for NaN, the nearest bound beyond the
 * 64-bit range). */
COBEXEC_API int64_t float_cvt_long(const OperandRecord *op);
/* Parses user text into the float item at op->address (op->size 4 or 8;
 * the address advances past the bytes written). 0 when the text is not a
 * number (nothing stored), 2 for zero, else 1. */
COBEXEC_API int float_scan(const char *text, int length, OperandRecord *op);

/* ---- The 128-bit float and numeric items ---- */

/* The item an argument descriptor describes, as a 128-bit value. */
COBEXEC_API BIGFLOAT arg_to_bigfloat(const ArgumentDescriptor *arg);
/* A loaded operand (any numeric form) as a 128-bit value. */
COBEXEC_API BIGFLOAT opnum_to_bigfloat(const OperandRecord *op, const CvtInfo *cvt);
/* Replaces the operand's 128-bit value by the inline decimal form at the
 * given scale; state 100 when the value has more integer digits than the
 * work digits hold, or is NaN. */
COBEXEC_API void bigfloat_to_num(OperandRecord *op, int exponent, const CvtInfo *cvt);
/* Loads the 16 bytes at address into quadValue; sign 11. */
COBEXEC_API void bigfloat_op_to_num(OperandRecord *op, const unsigned char *address);
/* Display form into text (at least 41 bytes): sign, one digit, the point
 * character, 31 digits, "E", a sign and four exponent digits. Returns
 * text. */
COBEXEC_API char *bigfloat_edit(BIGFLOAT value, char *text, int point);

/* ---- External floating point (EFP) ---- */

/* Picture bits of an EFP item's digits: the mantissa digit count, and the
 * "+" shown for a non-negative exponent or mantissa (else a space). */
#define EFP_DIGITS_MASK 0x1F
#define EFP_PLUS_EXPONENT 0x20
#define EFP_PLUS_MANTISSA 0x40

COBEXEC_API void exfloat_op_to_num(OperandRecord *op, const unsigned char *address);
/* Write the EFP item of dest from an inline decimal, a type 27 and an EFP
 * operand; an exponent beyond 99 leaves the item unchanged and sets dest's
 * state to 100 (the EFP writer also the source's). */
COBEXEC_API void move_ncs_to_efp(OperandRecord *source, OperandRecord *dest, const CvtInfo *cvt,
                                 int point);
COBEXEC_API void move_fp_to_efp(OperandRecord *source, OperandRecord *dest, int point);
COBEXEC_API void move_uefp_to_efp(OperandRecord *source, OperandRecord *dest, int point);
COBEXEC_API void exfloat_to_num(OperandRecord *op, int exponent, const CvtInfo *cvt);
COBEXEC_API void exfloat_to_float(OperandRecord *op);
/* A loaded operand turned into an EFP operand (source and dest may be the
 * same record). */
COBEXEC_API void num_to_exfloat(OperandRecord *source, OperandRecord *dest, const CvtInfo *cvt);
/* b := b + a, b := b x a, b := b / a, a := a ^ b; 18-digit results. */
COBEXEC_API void exfloat_add(OperandRecord *a, OperandRecord *b, const CvtInfo *cvt);
COBEXEC_API void exfloat_multiply(OperandRecord *a, OperandRecord *b, const CvtInfo *cvt);
COBEXEC_API void exfloat_divide(OperandRecord *a, OperandRecord *b);
COBEXEC_API void exfloat_power(OperandRecord *a, OperandRecord *b, const CvtInfo *cvt);
/* Removes leading zero digits; 0 for a zero value, else 1. */
COBEXEC_API int exfloat_normalize(OperandRecord *a);
/* The sign of b - a. */
COBEXEC_API int exfloat_compare(OperandRecord *a, OperandRecord *b);
/* Parses user text into the EFP item dest describes; returns 1. */
COBEXEC_API int exfloat_scan(OperandRecord *dest, const char *text, int length, const CvtInfo *cvt);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {

// Results of the conversion steps; what cvt_move_num, A_op_to_num and
// AconvertData return.
enum CvtStatus {
  kCvtOk = 0,
  kCvtSizeError = 1,     // the value does not fit; the receiver is unchanged
  kCvtUnsupported = -1,  // no conversion between these kinds; receiver unchanged
  kCvtNoMemory = -2,     // a conversion buffer could not be allocated
};

// Floating-point text (a literal of a loaded program, or typed by a user)
// as a double: the rightmost "," or "." is the point, spaces are dropped;
// false when it is not a number.
// With overflow set, a number beyond the double range reads as an infinity
// rather than failing.
bool read_float_text(const char *text, int length, double *value, bool overflow = false);

// The display text of an EFP item (its picture bits and scale as decoded)
// with the point character; the item's own characters.
char *exfloat_display(const unsigned char *address, int64_t size, int picture, int scale,
                      char *text, int point);

// The operand's 128-bit value and the operand made to hold one (type 40,
// sign 11); NaN sets the state 100, because a statement's result must not
// pass for a number.
inline BIGFLOAT quad_of(const OperandRecord *op) {
  BIGFLOAT v;
  __builtin_memcpy(&v, op->quadValue, sizeof v);
  return v;
}
void set_quad(OperandRecord *op, BIGFLOAT v);

// The item's value as arg_to_bigfloat reads it but without the raise by one
// unit in the last place: an exact decimal value stays exact. For what
// takes the floor or the integer part of the value (a raised -3 would
// floor to -4); what is stored into a truncating decimal receiver keeps
// the raise.
BIGFLOAT arg_to_bigfloat_exact(const ArgumentDescriptor *arg);

}  // namespace cobexec
#endif

#endif
