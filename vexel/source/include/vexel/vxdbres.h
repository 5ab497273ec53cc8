/* Resource handles of the record API: records of a caller's own inside a
 * table's data file, by type, number and name. */
#ifndef VEXEL_VXDBRES_H
#define VEXEL_VXDBRES_H

#include <stdint.h>

#include "vexel/vxdbsess.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A handle on the open table; released with vxdbFreeResource (which
 * releases a lock it holds). The number 0xFFFFFFFF asks the engine for
 * the next free one when the resource is added. */
VXHANDLE vxdbAllocResource(VXHANDLE table, uint32_t type, uint32_t number, const char *name);
VXDBRET vxdbFreeResource(VXHANDLE resource);
uint32_t vxdbGetResourceType(VXHANDLE resource);
uint32_t vxdbGetResourceNumber(VXHANDLE resource);
/* The handle's copies; they stay the handle's. */
const char *vxdbGetResourceName(VXHANDLE resource);
int32_t vxdbGetResourceDataLength(VXHANDLE resource);
void *vxdbGetResourceData(VXHANDLE resource);
int32_t vxdbIsResourceLocked(VXHANDLE resource);
VXDBRET vxdbSetResourceType(VXHANDLE resource, uint32_t type);
VXDBRET vxdbSetResourceNumber(VXHANDLE resource, uint32_t number);
VXDBRET vxdbSetResourceName(VXHANDLE resource, const char *name);
VXDBRET vxdbSetResourceData(VXHANDLE resource, const void *data, int32_t size);
VXDBRET vxdbAddResource(VXHANDLE resource, const void *data, int32_t size);
VXDBRET vxdbUpdateResource(VXHANDLE resource, const void *data, int32_t size);
VXDBRET vxdbDeleteResource(VXHANDLE resource);
VXDBRET vxdbFirstResource(VXHANDLE resource, int32_t lock);
VXDBRET vxdbNextResource(VXHANDLE resource, int32_t lock);
VXDBRET vxdbFindResource(VXHANDLE resource, uint32_t type, uint32_t number, int32_t lock);
VXDBRET vxdbFindResourceByName(VXHANDLE resource, const char *name, int32_t lock);
VXDBRET vxdbUnlockResource(VXHANDLE resource);

#ifdef __cplusplus
}
#endif

#endif
