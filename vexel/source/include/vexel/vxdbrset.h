/* The record API's record sets: reads of a record limited to the records
 * whose default-index key begins with the first bytes of the key built
 * from its buffer. Every call takes any handle that leads to a record;
 * failures are stored on the session (vxdbGetError). */
#ifndef VEXEL_VXDBRSET_H
#define VEXEL_VXDBRSET_H
#include <stdint.h>
#include "vexel/vxdbval.h"
#ifdef __cplusplus
extern "C" {
#endif
/* length: the significant length of the key, at most the key's length. */
VXDBRET vxdbRecordSetOn(VXHANDLE Handle, int32_t length);
VXDBRET vxdbRecordSetOff(VXHANDLE Handle);
int32_t vxdbIsRecordSetOn(VXHANDLE Handle);
#ifdef __cplusplus
}
#endif
#endif
