/* The argument descriptor: one CALL argument as library routines, direct
 * routines and the general converter see it, with the external item types. */
#ifndef COBEXEC_INTERNAL_ARGDESC_H
#define COBEXEC_INTERNAL_ARGDESC_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* External item types (0 to 46). */
enum ExternalItemType {
  NumEdited = 0,
  NumUnsigned = 1,
  NumSignSep = 2,
  NumSigned = 3,
  NumSepLead = 4,
  NumLeading = 5,
  CompSigned = 6,
  CompUnsigned = 7,
  PackedPositive = 8,
  PackedSigned = 9,
  PackedUnsigned = 10,
  BinarySigned = 11,
  BinaryUnsigned = 12,
  NativeSigned = 13,
  NativeUnsigned = 14,
  Alphanum = 16,
  JustAN = 17,
  Alphabetic = 18,
  JustAlpha = 19,
  AlphaEdited = 20,
  Group = 22,
  Float = 23,
  National = 24,
  JustNat = 25,
  NatEdited = 26,
  Wide = 27,
  JustWide = 28,
  WideEdited = 29,
  NativeVSigned = 30,
  NativeVUnsigned = 31,
  ExtFloatingPoint = 32, /* EFP */
  BigFloat = 33,         /* 128-bit floating point */
  NumericTemp = 34,
  NatNumUnsigned = 35,
  NatNumSigned = 36,
  NatNumLeading = 37,
  NatNumSignSep = 38,
  NatNumSepLead = 39,
  MultiByte = 40,
  JustMultiByte = 41,
  MultiByteEdited1 = 42,
  MultiByteEdited2 = 43,
  MultiByteEdited3 = 44,
  MultiByteItem = 45,
  MultiByteLiteral = 46
};
#define EXTERNAL_TYPE_COUNT 47

/* a_passing: the argument was passed BY VALUE. */
#define ARG_BY_VALUE 2

/* 32 bytes; shared with C routines written by users. */
typedef struct ArgumentDescriptor {
  unsigned char *a_address;
  int64_t a_size;
  uint16_t a_type;
  uint8_t a_digits;
  int8_t a_scale;
  unsigned char a_reserved[4];
  uint64_t a_passing; /* low 16 bits: the passing mode */
} ArgumentDescriptor;

COBEXEC_END_DECLS

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(ArgumentDescriptor) == 32, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_type) == 16, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_passing) == 24, "argument descriptor layout");
#endif

#endif
