/* Memory blocks that COBOL programs allocate with M$ALLOC: an 8-byte header
 * (mark bytes 2 and 7, two bytes unset, the data size as a 32-bit number in
 * machine order) before the data part whose address the program holds. */
#ifndef COBEXEC_MEMBLOCK_H
#define COBEXEC_MEMBLOCK_H

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* The header address of the live block whose data address is stored in the
 * first 8 bytes of pointer_item; null for a null pointer, a freed block or
 * any address M$ALLOC did not hand out. The block stays the program's. */
COBEXEC_API unsigned char *get_ptr(const void *pointer_item);

COBEXEC_END_DECLS

#endif
