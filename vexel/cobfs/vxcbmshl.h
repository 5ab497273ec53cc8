// Marshalling of the request and reply blocks inside the interface: the
// byte-order conversion bounded by the length actually received.
#pragma once

#include <cstddef>
#include <cstdint>

// The size of the fixed part of the largest form of a function's request
// (direction 1) or reply (0); a refused function code gives the heads.
size_t vxcb_block_size(uint8_t function, int direction);
// vxs_swap over a block of length bytes: fields beyond it are left alone,
// and key and segment counts are bounded by the block's 128 and 16.
void vxcb_swap(uint8_t function, void *block, int direction, size_t length);

#include "vexel/vxcbblk.h"

// Conversions between the version-1 and version-2 block forms. Each target
// is a zeroed block of its own form's size; the length of the result goes to
// *len. The version-2 forms are built from any version-1 block (1); the
// version-1 forms refuse (0) what they cannot carry: a create whose used
// keys have a null value or segments with a type or mode.
int32_t toVX_MAKE2_INPUT(VX_MAKE2_INPUT *to, const VX_MAKE1_INPUT *from, int32_t *len);
int32_t toVX_MAKE1_INPUT(VX_MAKE1_INPUT *to, const VX_MAKE2_INPUT *from, int32_t *len);
int32_t toVX_CLOSE2_INPUT(VX_CLOSE2_INPUT *to, const VX_CLOSE1_INPUT *from, int32_t *len);
int32_t toVX_CLOSE1_INPUT(VX_CLOSE1_INPUT *to, const VX_CLOSE2_INPUT *from, int32_t *len);
// Unlock, SQL information (the data area is not carried), SQL link and add
// index; the version-1 add index refuses a serial segment size other than 4.
int32_t toVX_UNLOCK2_INPUT(VX_UNLOCK2_INPUT *to, const VX_UNLOCK1_INPUT *from, int32_t *len);
int32_t toVX_UNLOCK1_INPUT(VX_UNLOCK1_INPUT *to, const VX_UNLOCK2_INPUT *from, int32_t *len);
int32_t toVX_SQLINFO2_INPUT(VX_SQLINFO2_INPUT *to, const VX_SQLINFO1_INPUT *from, int32_t *len);
int32_t toVX_SQLINFO1_INPUT(VX_SQLINFO1_INPUT *to, const VX_SQLINFO2_INPUT *from, int32_t *len);
int32_t toVX_SQLLINK2_INPUT(VX_SQLLINK2_INPUT *to, const VX_SQLLINK1_INPUT *from, int32_t *len);
int32_t toVX_SQLLINK1_INPUT(VX_SQLLINK1_INPUT *to, const VX_SQLLINK2_INPUT *from, int32_t *len);
int32_t toVX_ADDIDX2_INPUT(VX_ADDIDX2_INPUT *to, const VX_ADDIDX1_INPUT *from, int32_t *len);
int32_t toVX_ADDIDX1_INPUT(VX_ADDIDX1_INPUT *to, const VX_ADDIDX2_INPUT *from, int32_t *len);
// Open replies: 476 bytes plus one key description per key of nkeys (at
// most 128) travel.
int32_t toVX_OPEN1_OUTPUT(VX_OPEN1_OUTPUT *to, const VX_OPEN2_OUTPUT *from, int32_t *len);
int32_t toVX_OPEN2_OUTPUT(VX_OPEN2_OUTPUT *to, const VX_OPEN1_OUTPUT *from, int32_t *len);
