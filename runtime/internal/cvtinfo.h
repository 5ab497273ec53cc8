/* Numeric conversion settings of a program (CvtInfo): its sign conventions,
 * work length, decimal point and encoding, and the process-wide switches and
 * sign routines that every numeric load, store and conversion reads. */
#ifndef COBEXEC_INTERNAL_CVTINFO_H
#define COBEXEC_INTERNAL_CVTINFO_H

#include <stdint.h>

#include "cobexec/cvtdata.h"
#include "cobexec/export.h"
#include "kelmo/handle.h"

COBEXEC_BEGIN_DECLS

/* Flag bits of CvtInfo.flags. */
#define CVT_LENIENT_DIGITS 0x01   /* a display digit is its low four bits */
#define CVT_POS_SIGN_ENCODED 0x04 /* +0..+9 written as "{", "A".."I" */
#define CVT_NEG_SIGN_OFFSET 0x08  /* -n written as digit + signOffset */
#define CVT_PACKED_POS_B 0x10     /* with 0x04: signed packed positive nibble 0xB */
#define CVT_NPP_POS_C 0x20        /* with 0x04: NPP positive nibble 0xC */
#define CVT_NEG_LETTERS 0x40      /* with 0x08: -0 is 0x40, -1..-9 "A".."I" */
#define CVT_NEG_MINUS16 0x80      /* -n written as digit - 16 */

/* Sign codes of the inline decimal form (and the packed nibbles B and D). */
#define SIGN_POSITIVE 11
#define SIGN_NEGATIVE 13

/* Work lengths: 18-digit and 31-digit mode. Any value below 41 is 18-digit
 * mode. */
#define CVT_WORK_18 40
#define CVT_WORK_31 68
#define CVT_WORK_MAX 68

/* Bytes of a NIS sign map: 256 decode entries (low four bits the digit,
 * 0x40 invalid, 0x80 negative), then the characters of +0..+9 and -0..-9. */
#define NIS_MAP_SIZE 276
#define NIS_MAP_INVALID 0x40
#define NIS_MAP_NEGATIVE 0x80
#define NIS_MAP_POSITIVE_CHARS 256
#define NIS_MAP_NEGATIVE_CHARS 266

/* CvtInfo is public (cobexec/cvtdata.h). */

/* The built-in settings, used when no program runs. */
extern CvtInfo Adefault_cvt;

/* Process switches. Adecimal_point follows DECIMAL_POINT (0: unset);
 * the floating-point switches follow V42_FLOATING_POINT and
 * V31_FLOATING_POINT. */
COBEXEC_API extern unsigned char Adecimal_point;
COBEXEC_API extern unsigned char Av42FloatingPoint;
COBEXEC_API extern unsigned char Av31FloatingPoint;

/* First call only: builds Azero, one_18 and one_31 and defines the three
 * conversion variables bound to the switches above. */
COBEXEC_API void init_convert(void);
/* Change routine of NUMERIC_VALIDATION: the validation switch becomes the
 * number while the variable has a value (value handle non-zero), else 0. */
COBEXEC_API void *set_convert_vars(const char *name, AHandle value, long number, int show);

/* Attaches the shared sign map for the settings' conventions when
 * FAST_SIGN_DECODE is on; the map, or null (switch off, or no memory). */
COBEXEC_API unsigned char *AsetupNISDecoder(CvtInfo *cvt);
/* The same map for native code, which reads it whatever FAST_SIGN_DECODE
 * says (the conversions keep their own choice): null when memory ran out. */
const unsigned char *AnativeNISMap(const CvtInfo *cvt);
/* Decodes an included-sign character in place into its digit value and
 * returns the sign code; sets the last-sign-invalid flag. */
COBEXEC_API int get_NIS_sign(unsigned char *digit, const CvtInfo *cvt);
/* The same, storing 1 in *invalid (when given) for an invalid character. */
COBEXEC_API int get_NIS_sign_with_error(unsigned char *digit, const CvtInfo *cvt,
                                        unsigned char *invalid);
/* Turns a digit character "0".."9" in place into its included-sign form. */
COBEXEC_API void put_NIS_sign(unsigned char *digit, int sign, const CvtInfo *cvt);
/* The same for one character in the settings' encoding at position. */
COBEXEC_API int get_NIS_signEC(unsigned char *position, const CvtInfo *cvt);
COBEXEC_API void put_NIS_signEC(unsigned char *position, int sign, const CvtInfo *cvt, int ignored);
/* Sign nibble of a signed packed item; sign byte of an NCS item. */
COBEXEC_API int NPS_sign(int sign, const CvtInfo *cvt);
COBEXEC_API int NCS_sign(int sign, const CvtInfo *cvt);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {

// The settings of the running program; the default settings when none runs.
// Program management points this at the running program's record.
// Never null (the default settings stand in); read on every numeric
// operation, so inline.
extern const CvtInfo *g_running_cvt;
inline const CvtInfo *running_cvt() { return g_running_cvt; }
void set_running_cvt(const CvtInfo *cvt);

// Work length W of settings (40 or 68), and the digit limit of its mode.
inline int work_length(const CvtInfo *cvt) {
  int w = cvt->workLength;
  return w < 1 ? CVT_WORK_18 : (w > CVT_WORK_MAX ? CVT_WORK_MAX : w);
}
inline int digit_limit(const CvtInfo *cvt) { return cvt->workLength < 41 ? 18 : 31; }
// DECIMAL_POINT when set, else the settings' character.
inline int decimal_point(const CvtInfo *cvt) {
  return Adecimal_point ? Adecimal_point : cvt->decimalPoint;
}
// A display digit byte as a value under the lenient-digit flag.
inline int digit_value(unsigned char c, const CvtInfo *cvt) {
  return (cvt->flags & CVT_LENIENT_DIGITS) ? (c & 0x0F) : static_cast<int>(c) - '0';
}

// The numeric-validation switch and the last-sign-invalid flag.
extern bool g_numeric_validation;
inline bool numeric_validation() { return g_numeric_validation; }
bool last_sign_invalid();

// The positive sign nibble of an NPP item under the settings.
inline int npp_sign(const CvtInfo *cvt) {
  return (cvt->flags & (CVT_NPP_POS_C | CVT_POS_SIGN_ENCODED)) ==
                 (CVT_NPP_POS_C | CVT_POS_SIGN_ENCODED)
             ? 0xC
             : 0xF;
}

// Fills settings from the object header's values: the conventions word (as
// the loader has already adjusted it), maximum digits, decimal point and
// grouping characters, and encoding kind; then attaches the sign map.
void setup_cvt(CvtInfo *cvt, unsigned flags, int max_digits, int point, int grouping, int encoding);

}  // namespace cobexec
#endif

#endif
