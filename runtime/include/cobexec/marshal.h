/* Marshalling of CALL arguments into the values a C function takes: a
 * NUL-terminated text (copied when the item does not end in a NUL), the
 * pointer a pointer item holds, or an integer. */
#ifndef COBEXEC_MARSHAL_H
#define COBEXEC_MARSHAL_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"

COBEXEC_BEGIN_DECLS

/* One copy made for a call: the allocated text and its length. */
typedef struct CxMarshalled {
  char *text;
  int32_t length;
} CxMarshalled;

/* The argument as a machine word. With list and count null no copy is made
 * (a text item's own address is used); otherwise the list needs room for
 * one more entry. */
COBEXEC_API intptr_t _cx(CxMarshalled *list, int32_t *count, ArgumentDescriptor *argument);
/* A NUL-terminated copy of at most length bytes of text (stopping at a
 * NUL), recorded in list[*count]; *count grows by one. The copy is freed by
 * _cx_free_all_marshalled. A failed allocation stops the run. */
COBEXEC_API char *_cx_copy(CxMarshalled *list, int32_t *count, const char *text, int32_t length);
/* Frees every recorded copy and sets *count to 0; the previous count. */
COBEXEC_API int32_t _cx_free_all_marshalled(CxMarshalled *list, int32_t *count);

COBEXEC_END_DECLS

#endif
