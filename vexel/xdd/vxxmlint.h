/* What the XML units share among themselves: document allocation and the
 * attribute chain's parent links. */
#ifndef VEXEL_XDD_VXXMLINT_H
#define VEXEL_XDD_VXXMLINT_H

#include "vexel/vxdbxml.h"

/* A document holding a copy of len bytes and a zero (an empty text for
 * len <= 0); line and column start at 1. Null when memory is short. */
VXXML *vxxml_alloc(const char *buffer, int32_t len);
/* Sets the parent of every node of an attribute chain. */
void fixAttributeParent(VXXMLNODE *attr, VXXMLNODE *parent);

#endif
