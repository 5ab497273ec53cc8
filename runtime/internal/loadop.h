/* Load and store routines of the numeric storage kinds, in four precisions:
 * 32-bit, 64-bit (two 32-bit words, high first), 128-bit loaders (four
 * 32-bit words in 64-bit slots) and decimal work values. They never validate
 * data, never allocate and never call the general converter. */
#ifndef COBEXEC_INTERNAL_LOADOP_H
#define COBEXEC_INTERNAL_LOADOP_H

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* A decimal work value: one digit value a byte, the units digit of the
 * integer at position W - 1 (W the running program's work length), then the
 * sign code (11 or 13). */
typedef struct DecimalWork {
  unsigned char digits[OPERAND_DIGITS];
  int32_t sign;
} DecimalWork;

/* Entry d of row k is d x 10^k (d 0..9); entries 10..15 are 0. */
COBEXEC_API extern const int64_t AdecToBinTable[18][16];
/* 10^0 .. 10^9. */
COBEXEC_API extern const int64_t Ascales[10];

/* 32-bit family: n is the byte size (NBS, NBU, NNS, NNU) or digit count. */
COBEXEC_API int64_t Aload32NBS(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NBU(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NNS(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NNU(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NSU(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NSS(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NIS(const unsigned char *data, int n);
COBEXEC_API int64_t Aload32NPS(const unsigned char *data, int n);
COBEXEC_API void Astore32NBS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NBU(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NNS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NNU(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NSU(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NSS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NIS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NCU(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NCS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NPS(unsigned char *dest, int n, int32_t value);
COBEXEC_API void Astore32NPP(unsigned char *dest, int n, int32_t value);

/* 64-bit family: out / value is a pair of 32-bit words, high first; the
 * storers use the pair as work space (callers treat it as consumed). */
COBEXEC_API void Aload64NBS(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NBU(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NNS(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NNU(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NSU(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NSS(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NIS(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Aload64NPS(const unsigned char *data, int n, uint32_t *out);
COBEXEC_API void Astore64NBS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NBU(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NNS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NNU(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NSU(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NSS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NIS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NCU(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NCS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NPS(unsigned char *dest, int n, uint32_t *value);
COBEXEC_API void Astore64NPP(unsigned char *dest, int n, uint32_t *value);

/* 128-bit loaders: n bytes (up to 16) into four 32-bit words, each in its own
 * 64-bit slot, high first. */
COBEXEC_API void Aload128NBS(const unsigned char *data, int n, uint64_t *out);
COBEXEC_API void Aload128NBU(const unsigned char *data, int n, uint64_t *out);

/* Decimal family. Loaders write the digits and the sign code and return the
 * number of digit positions written; n is the digit count, or the byte size
 * of the binary kinds. Storers take the destination's digit count and
 * shift = source scale - destination scale (and the byte size of the binary
 * kinds). */
COBEXEC_API int AloadDecNSU(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNSS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNIS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNPS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecUNSU(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecUNSS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecUNIS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNBU(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNBS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNNU(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API int AloadDecNNS(const unsigned char *data, int n, DecimalWork *work);
COBEXEC_API void AstoreDecNSU(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNCU(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNSS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNCS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNIS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNPS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNPP(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecUNSU(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecUNSS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecUNIS(unsigned char *dest, int digits, DecimalWork *work, int shift);
COBEXEC_API void AstoreDecNBS(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift);
COBEXEC_API void AstoreDecNBU(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift);
COBEXEC_API void AstoreDecNNS(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift);
COBEXEC_API void AstoreDecNNU(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift);

/* The 32-bit value of StdDescriptor index of the running program, read at
 * its address plus offset (callers pass Arca.index or index2 and clear it);
 * 0 for a bad index or a type without a 32-bit load. */
COBEXEC_API int64_t AloadStd32(int index, int64_t offset);
/* Register number (0 to 15) of Arca's 32-bit or 64-bit registers into opB as
 * a decimal work value with the given scale; AloadB64 consumes the register
 * (0 afterwards). Other numbers leave opB alone. */
COBEXEC_API void AloadB32(int reg, int scale, unsigned char is_unsigned);
COBEXEC_API void AloadB64(int reg, int scale, unsigned char is_unsigned);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {

// The 32-bit value of a numeric item by its type code (the body of
// AloadStd32): 16 and 20 NSU, 17 NNU, 18 and 22 NSS, 21 NBU, 24 NIS, 26 and
// 29 NPS, 30 NBS, 31 NNS; binary kinds read size bytes, the others digits.
// Any other type gives 0.
int64_t load_value32(int type, const unsigned char *address, int size, int digits);

// A binary work register into an operand as a decimal work value (the body
// of AloadB32 / AloadB64). The 64-bit form consumes the register (0 after).
void load_register32(OperandRecord *op, int32_t reg, int scale, bool is_unsigned,
                     const CvtInfo *cvt);
void load_register64(OperandRecord *op, int64_t *reg, int scale, bool is_unsigned,
                     const CvtInfo *cvt);

}  // namespace cobexec
#endif

#endif
