/* Library routines called by name: the argument descriptor and the
 * external item types, the calling convention, the argument helpers that
 * routines (the runtime's own and C routines written by users) use, and the
 * tables of names the runtime itself answers. */
#ifndef COBEXEC_LIBCALL_H
#define COBEXEC_LIBCALL_H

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


/* An ordinary library routine: the name as the table spells it, the
 * argument count, the first argument descriptor, cancel_state (0 on the first
 * call after start-up or CANCEL). A result other than 0 ends the run with it. */
typedef int (*LibraryRoutine)(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);

/* Reports message 813 for the routine and ends the run (255). */
COBEXEC_API void Abad_param(const char *name) __attribute__((noreturn));
/* The argument as a C string: cut at the first NUL or white space
 * (Ac_str_param), or with trailing white space removed (Ac_full_str_param);
 * at most size - 1 bytes and a NUL. A numeric argument is a bad parameter. */
COBEXEC_API char *Ac_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
COBEXEC_API char *Ac_full_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
/* A file name: the full form while FILENAME_SPACES is on (the default). */
COBEXEC_API char *c_filename_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
COBEXEC_API long Ac_int_param(const char *name, ArgumentDescriptor *arg);
COBEXEC_API long Ac_get_long(ArgumentDescriptor *arg);
COBEXEC_API double Ac_double_param(ArgumentDescriptor *arg);
COBEXEC_API int Ac_arg_to_int(ArgumentDescriptor *arg);
COBEXEC_API void Ac_int_to_arg(ArgumentDescriptor *arg, int value);
COBEXEC_API void Aset_string(ArgumentDescriptor *arg, const char *text);
COBEXEC_API void Aset_string_n(ArgumentDescriptor *arg, const char *text, int length);
COBEXEC_API void Aset_int(ArgumentDescriptor *arg, int value);
COBEXEC_API void Aset_long(ArgumentDescriptor *arg, long value);
COBEXEC_API void Aset_double(ArgumentDescriptor *arg, double value);

/* The predefined EXTERNAL data: {name, address} and {name, accessor}, each
 * closed by a null name and in ascending byte order of the names. */
typedef struct StdDataEntry {
  const char *name;
  void *address;
} StdDataEntry;
typedef struct StdData2Entry {
  const char *name;
  void *(*accessor)(void);
} StdData2Entry;
COBEXEC_API extern StdDataEntry EXTDATA[];
COBEXEC_API extern StdDataEntry STDDATA[];
COBEXEC_API extern StdData2Entry STDDATA2[];
/* Library routines ({name, routine}; STDLIB, and LIBTABLE with "SYSTEM")
 * and direct routines ({name, routine, result kind}; STDDIRECT and
 * LIBDIRECT), each closed by a null name. A routine of null is a name whose
 * routine this runtime does not have: CALL goes on to look for a program. */
typedef struct StdlibEntry {
  const char *name;
  void *routine;
} StdlibEntry;
typedef struct DirectEntry {
  const char *name;
  void *routine;
  int kind; /* how the result is stored into RETURN-CODE */
} DirectEntry;
COBEXEC_API extern StdlibEntry STDLIB[];
COBEXEC_API extern StdlibEntry LIBTABLE[];
COBEXEC_API extern DirectEntry STDDIRECT[];
COBEXEC_API extern DirectEntry LIBDIRECT[];

/* Sleeps the whole process for the given hundredths of a second (nothing
 * for 0 or less). */
COBEXEC_API void Asleep(int hundredths);

COBEXEC_END_DECLS


#ifdef __cplusplus
#include <cstddef>
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(ArgumentDescriptor) == 32, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_type) == 16, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_passing) == 24, "argument descriptor layout");
#else
static_assert(sizeof(ArgumentDescriptor) == 28, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_type) == 12, "argument descriptor layout");
static_assert(offsetof(ArgumentDescriptor, a_passing) == 20, "argument descriptor layout");
#endif
#endif

#endif
