/* Conversion between COBOL field values (display, overpunched, packed,
 * one digit a byte, binary) and the normalized text "+123.45" that the
 * record API's numbers are made from. Calls work on caller buffers and keep
 * no state. */
#ifndef VEXEL_VXCBXDDV_H
#define VEXEL_VXCBXDDV_H

#include <stdint.h>

#include "vexel/vxcbxdd.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* COBOL data kinds (16-bit unsigned in the calls). */
enum {
  NumEdited = 0, NumUnsigned = 1, NumSignSep = 2, NumSigned = 3, NumSepLead = 4,
  NumLeading = 5, SignedComp2 = 6, Comp2 = 7, Comp3 = 8, SignedComp3 = 9, Comp6 = 10,
  BinarySigned = 11, BinaryUnsigned = 12, NativeSigned = 13, NativeUnsigned = 14,
  Alphanum = 16, JustAN = 17, Alphabetic = 18, JustAlpha = 19, AlphaEdited = 20,
  Group = 22, Float = 23, National = 24, JustNat = 25, NatEdited = 26, Wide = 27,
  JustWide = 28, WideEdited = 29, NativeVSigned = 30, NativeVUnsigned = 31,
  BinaryBuffer = 32, BT_Date = 33, BT_Time = 34, BT_LString = 35, BT_ZString = 36,
  BaseRemappedType = 199, SignedComp3_A = 200, NumSigned_A = 201, NumSigned_M = 202,
  NumSigned_B = 203, NumLeading_B = 204, BT_Boolean = 205, BT_Currency = 206
};

/* Sign conventions: the low nibble of a conversion byte. Its high nibble
 * says what a sign that fits no pattern is: 16 positive, 32 negative, 0 an
 * error. A low nibble of 7 to 15 has no sign table: signed kinds refuse it. */
enum {
  A_SIGN_CONV = 0, I_SIGN_CONV = 1, M_SIGN_CONV = 2, N_SIGN_CONV = 3, V_SIGN_CONV = 4,
  B_SIGN_CONV = 5, R_SIGN_CONV = 6, NO_SIGN_CONV = 15
};

typedef int32_t XDD_CONV_RET;
#define XDD_CONV_NOERR 0
#define XDD_CONV_NOMRTMATCH 1
#define XDD_CONV_NOMRTFILTERERR 2
#define XDD_CONV_NOMEM 3
#define XDD_CONV_UNDERLEN 4
#define XDD_CONV_OVERLEN 5
#define XDD_CONV_INTERNAL 1000
#define XDD_CONV_INVTYPE 1001
#define XDD_CONV_NOTSUPPORTED 1002
#define XDD_CONV_INVBOOL 1003
#define XDD_CONV_UNDERFLOW 1004
#define XDD_CONV_OVERFLOW 1005
#define XDD_CONV_INVNUMBER 1006
#define XDD_CONV_INVDATETIMEFORMAT 1007
#define XDD_CONV_INVHOUR 1008
#define XDD_CONV_INVMINUTE 1009
#define XDD_CONV_INVSECOND 1010
#define XDD_CONV_INVDATE 1011
#define XDD_CONV_INVYEAR 1012
#define XDD_CONV_INVMONTH 1013
#define XDD_CONV_INVDAY 1014
#define XDD_CONV_ARGSMALL 1015
#define XDD_CONV_NOTADIGIT 1016
#define XDD_CONV_BADSIGN 1017
#define XDD_CONV_INVINTSIZE 1018
#define XDD_CONV_DIGITOVERFLOW 1019
#define XDD_CONV_INVUTF 1020

/* The field's value as "+" or "-", its integer digits (leading zeros kept)
 * and, with a scale, "." and exactly Fscale decimals. errinfo, when not
 * null, holds at least 256 characters and receives the failure's text. */
XDD_CONV_RET NormalizeData(const unsigned char *src, char *dest, int32_t dest_siz,
                           uint16_t Ftype, uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale,
                           unsigned char src_conv, char *errinfo);
/* The field (its type, size, digits and scale) as a decimal number; number
 * may be null to check the value only. */
XDD_CONV_RET Cobol2Number(const unsigned char *src, const FIELDINFO *fieldinfo,
                          unsigned char src_conv, pVXNUMBER number, char *errinfo);
/* The field as a 64-bit integer (a fraction is cut off); bigint may be
 * null. */
XDD_CONV_RET Cobol2Integer(const unsigned char *src, const FIELDINFO *fieldinfo,
                           unsigned char src_conv, int64_t *bigint, char *errinfo);

/* Writers: a number text ("-12.5", as vxdbNumberToString writes it) into
 * the field's form. Too many digits is 4118 (no rounding: callers round to
 * the scale first); a sign convention without a table on a signed kind
 * 4113; a kind without a writer 4127. A failing writer may have written
 * part of the field. */
VXDBRET Cobolize(const char *text, unsigned char *dst, uint16_t Ftype, uint32_t Fsize,
                 uint32_t Fdigits, uint32_t Fscale, unsigned char dst_conv);
VXDBRET Number2Cobol(const VXNUMBER *number, unsigned char *dst, uint16_t Ftype,
                     uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale, unsigned char dst_conv);
/* For the binary kinds with a scale: the number's digits without the
 * point, zeros appended up to Fscale decimals (12.3 at scale 2 is 1230). */
VXDBRET Number2Int(const VXNUMBER *number, unsigned char *dst, uint16_t Ftype, uint32_t Fsize,
                   uint32_t Fdigits, uint32_t Fscale, unsigned char dst_conv);
/* value points at a 32-bit (t_signed, t_unsigned) or 64-bit (t_bigint,
 * t_ubigint) integer. */
VXDBRET Integer2Cobol(const void *value, VXDB_FIELD_METATYPE metatype, unsigned char *dst,
                      uint16_t Ftype, uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale,
                      unsigned char dst_conv);
/* A new buffer of size bytes holding the text's value in the field's form
 * (release with vxxmlPutConvertedValue), or null when it cannot be
 * converted. */
unsigned char *ConvertValue(const char *text, uint16_t type, uint32_t size, uint32_t digits,
                            uint32_t scale, unsigned char conv);
/* The record-API code of a conversion result. */
VXDBRET MapError(XDD_CONV_RET code);
/* "\x%02x" per byte; release with _vxdb_free. Null when memory is short. */
char *ConvertToHex(const unsigned char *bytes, int32_t size);
/* Appends the low 4 bits of value to a packed field: the high half of a
 * fresh byte when *nibble is 0, else the low half of the current byte,
 * after which the cursor moves on. */
void nibbleAdd(unsigned char **cursor, int32_t *nibble, uint32_t value);

#ifdef __cplusplus
}
#endif
#endif
