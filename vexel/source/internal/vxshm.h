/* The shared-memory session operations for the table of protocol 400. */
#ifndef VEXEL_INTERNAL_VXSHM_H
#define VEXEL_INTERNAL_VXSHM_H

#include "vexel/vxgvars.h"

void vx_shm_ops(CmFuncPtrs *table);

#endif
