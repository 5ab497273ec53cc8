/* The operand record: one decoded operand of an instruction (address, size,
 * type code, digits and scale), which also serves the numeric routines as an
 * accumulator holding a decimal, binary or floating value inside itself. */
#ifndef COBEXEC_INTERNAL_OPERAND_H
#define COBEXEC_INTERNAL_OPERAND_H

#include <stdint.h>

#include "cobexec/export.h"
#include "zakterm/operand.h"

COBEXEC_BEGIN_DECLS

/* Type codes of the operand record (as decoded). */
enum OperandType {
  OP_NUM_EDITED = 0,
  OP_NUM_EDITED_BWZ = 1, /* a zero value written as the fill character */
  OP_FIGURATIVE = 2,     /* figurative constant or ALL literal */
  OP_ALL_LITERAL = 3,
  OP_ALPHABETIC = 4,
  OP_JUST_ALPHABETIC = 5,
  OP_LINKAGE = 6,
  OP_GROUP32 = 7,
  OP_ALPHA_EDITED = 8,
  OP_GROUP_VAR32 = 9,
  OP_ALPHANUM = 10,
  OP_JUST_ALPHANUM = 11,
  OP_GROUP = 12,
  OP_GROUP_VAR = 13,
  OP_PACKED_NOSIGN = 14,
  OP_NATIVE_UNSIGNED_SIZED = 15,
  OP_NSU = 16,
  OP_NNU = 17,
  OP_NSS = 18,
  OP_NSS_LEADING = 19,
  OP_NCU = 20,
  OP_NBU = 21,
  OP_NCS = 22, /* also the inline decimal form */
  OP_NATIVE_SIGNED_SIZED = 23,
  OP_NIS = 24,
  OP_NIS_LEADING = 25,
  OP_NPS = 26,
  OP_FLOAT = 27,
  OP_DEC_FLOAT = 28, /* decimal floating intermediate */
  OP_NPP = 29,
  OP_NBS = 30, /* also the inline binary form */
  OP_NNS = 31,
  OP_NATIONAL = 32,
  OP_JUST_NATIONAL = 33,
  OP_NATIONAL_EDITED = 34,
  OP_THREAD_PREFIX = 35,
  OP_WIDE = 36,
  OP_JUST_WIDE = 37,
  OP_WIDE_EDITED = 38,
  OP_EFP = 39,
  OP_NBFP = 40,
  OP_UNSU = 41,
  OP_UNIS = 42,
  OP_UNIS_LEADING = 43,
  OP_UNSS = 44,
  OP_UNSS_LEADING = 45,
  OP_UALPHANUM = 46,
  OP_JUST_UALPHANUM = 47,
  OP_UNUM_EDITED = 48,
  OP_UALPHA_EDITED = 49,
  OP_UNUM_EDITED_BWZ = 50,
  OP_UITEM = 51,
  OP_UFIGURATIVE = 52
};
#define OP_TYPE_COUNT 53

/* state: the value overflowed the work digits or came from a division by
 * zero. */
#define OP_STATE_SIZE_ERROR 100

/* Constant operands built by init_convert: zero, and one in the last place
 * of an 18-digit and of a 31-digit work buffer. */
COBEXEC_API extern OperandRecord Azero;
COBEXEC_API extern OperandRecord one_18;
COBEXEC_API extern OperandRecord one_31;

/* Internal type code to external item type (53 entries) and back (47). */
COBEXEC_API extern const unsigned char Atype_map[OP_TYPE_COUNT];
COBEXEC_API extern const unsigned char Atype_unmap[47];

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {
// Numeric type codes: 14 to 31, 39 and 40.
inline bool is_numeric_type(int type) {
  return (type >= OP_PACKED_NOSIGN && type <= OP_NNS) || type == OP_EFP || type == OP_NBFP;
}
}  // namespace cobexec
#endif

#endif
