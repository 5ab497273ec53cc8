/* Text conversions between UTF-8, UTF-16 and UCS-4, 16-bit string
 * routines, Unicode file-name prefixes, and the walk of a record field by
 * field with its record schema. */
#ifndef VEXEL_VXCVT_H
#define VEXEL_VXCVT_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char UTF8;
typedef uint16_t UTF16;
typedef uint32_t UCS4;

/* 0 all converted, 1 the input ends inside a multi-byte sequence, 2 the
 * next character does not fit the target. */
typedef enum ConversionResult { ok_ok = 0, sourceExhausted = 1, targetExhausted = 2 } ConversionResult;

/* Each converts from *sourceStart up to sourceEnd into *targetStart up to
 * targetEnd as far as it can, and leaves both pointers just after what was
 * consumed and produced. Nothing is validated: overlong forms, stray
 * continuation bytes and unpaired surrogates pass as they come. */
ConversionResult vxConvertUCS4toUTF16(const UCS4 **sourceStart, const UCS4 *sourceEnd,
                                      UTF16 **targetStart, UTF16 *targetEnd);
ConversionResult vxConvertUTF16toUCS4(const UTF16 **sourceStart, const UTF16 *sourceEnd,
                                      UCS4 **targetStart, UCS4 *targetEnd);
ConversionResult vxConvertUTF16toUTF8(const UTF16 **sourceStart, const UTF16 *sourceEnd,
                                      UTF8 **targetStart, UTF8 *targetEnd);
ConversionResult vxConvertUTF8toUTF16(const UTF8 **sourceStart, const UTF8 *sourceEnd,
                                      UTF16 **targetStart, UTF16 *targetEnd);
ConversionResult vxConvertUCS4toUTF8(const UCS4 **sourceStart, const UCS4 *sourceEnd,
                                     UTF8 **targetStart, UTF8 *targetEnd);
ConversionResult vxConvertUTF8toUCS4(const UTF8 **sourceStart, const UTF8 *sourceEnd,
                                     UCS4 **targetStart, UCS4 *targetEnd);

/* String forms: 0, 153 when the target is too small, 446 otherwise.
 * u8byt -1: the string and its terminator; sizes in bytes. */
int32_t vxu8TOu16S(const char *u8str, int32_t u8byt, UTF16 *u16str, int32_t u16byt);
int32_t vxu8TOu16(const char *u8str, UTF16 *u16str, int32_t u16byt);
int32_t vxu16TOu8(const UTF16 *u16str, char *u8str, int32_t u8byt);
/* Units before the zero unit. */
int32_t vx_ucs2strlen(const UTF16 *ucs2str);
/* Bytes before the terminator of a 16-bit string at any address. */
int32_t vxua_wcstrlen(const void *unalignstr);
/* The 8-byte prefix of type 0 to 4 (no terminator); 446 otherwise, dp
 * untouched. */
int32_t vxMBprefix(char *dp, int32_t FnType);

/* Length of the variable field at recpos (its prefix or delimiter
 * included), never past lstpos, the record's last byte; 0 when not even
 * the prefix fits. vp null: a delimited string. */
int32_t vxwalkfld(const ConvBlk2 *vp, const unsigned char *recpos, const unsigned char *lstpos,
                  int32_t dbyte, int32_t datlen);
/* Address of field fldno (from 0) of a record of datlen bytes whose fixed
 * part is fixlen bytes (-1: all of it); *ln its block length, *varflg 1
 * when a variable field lay before it, *dtype (when given) its kind.
 * recptr null: fixed fields by offset (the address is the offset). Null
 * with the user error 433 (no such field), 445 (outside the record) or
 * 33 (a variable field and no record). */
unsigned char *vxfldadr(unsigned char *recptr, const ConvMap *mp, int32_t *ln, int32_t *varflg,
                        int32_t datlen, int32_t fixlen, int32_t fldno, int32_t *dtype);
/* Copies a 16-bit field into a key segment of slen bytes, each unit
 * byte-swapped, the rest filled with the pair (pbyte, 0); tstpos null:
 * the string and its zero unit, else at most fl4 bytes not passing
 * tstpos. slen, or -1 when txtlen is smaller. */
int32_t padrecu(unsigned char *txt, int32_t txtlen, const unsigned char *recpos, int32_t slen,
                int32_t fl4, int32_t pbyte, const unsigned char *tstpos);
/* Fills ii bytes by repeating the two bytes at pp. */
void ufill(unsigned char *tp, const unsigned char *pp, int32_t ii);
/* Fills a key segment with fill; 4- and 8-byte float segments get their
 * lowest (fill 0) or highest value. */
void vxfillseg(unsigned char *tp, int32_t fill, int32_t len, int32_t segmod);
/* Unsigned comparison of keylen bytes: the first difference, or 0. */
int32_t acompar(const unsigned char *val1, const unsigned char *val2, int32_t keylen);

#ifdef __cplusplus
}
#endif
#endif
