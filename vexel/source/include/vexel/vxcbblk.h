/* Request blocks of the COBOL file-system interface: the file description
 * VX_OPEN2 with its key descriptions VX_KEY2 and segments VX_SEG2, as they
 * travel inside the create, open and add-index requests. The layouts are a
 * wire format; the offsets below never change. */
#ifndef VEXEL_VXCBBLK_H
#define VEXEL_VXCBBLK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VX_MAXKEYS 128
#define VX_MAXSEGS 16

typedef struct {
  uint16_t off;
  uint16_t len;
  uint8_t typ;
  uint8_t mod;
} VX_SEG2;

typedef struct {
  int32_t type; /* key type bits: 1 duplicates allowed */
  uint16_t nsegs;
  VX_SEG2 seg[VX_MAXSEGS];
  uint8_t nulval;
  uint8_t pad_;
} VX_KEY2;

typedef struct {
  int32_t mode;
  int32_t operation;
  uint32_t minlen;
  uint32_t maxlen;
  uint32_t segsiz;
  int32_t segmax;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  VX_KEY2 key[VX_MAXKEYS];
  uint16_t nkeys;
  uint16_t retrycount;
  char signconv;
  uint8_t fileformat;
  uint8_t compress;
  uint8_t encrypt;
  char name[256];
  char comment[31];
  unsigned char trans[256];
  uint8_t pad_;
} VX_OPEN2;

#if defined(__cplusplus)
#define VXCBBLK_ASSERT static_assert
#else
#define VXCBBLK_ASSERT _Static_assert
#endif
#include <stddef.h>
VXCBBLK_ASSERT(sizeof(VX_SEG2) == 6, "VX_SEG2 size");
VXCBBLK_ASSERT(offsetof(VX_SEG2, len) == 2 && offsetof(VX_SEG2, typ) == 4 && offsetof(VX_SEG2, mod) == 5,
               "VX_SEG2 layout");
VXCBBLK_ASSERT(sizeof(VX_KEY2) == 104, "VX_KEY2 size");
VXCBBLK_ASSERT(offsetof(VX_KEY2, nsegs) == 4 && offsetof(VX_KEY2, seg) == 6 && offsetof(VX_KEY2, nulval) == 102,
               "VX_KEY2 layout");
VXCBBLK_ASSERT(sizeof(VX_OPEN2) == 13900, "VX_OPEN2 size");
VXCBBLK_ASSERT(offsetof(VX_OPEN2, operation) == 4 && offsetof(VX_OPEN2, minlen) == 8 &&
                   offsetof(VX_OPEN2, maxlen) == 12 && offsetof(VX_OPEN2, segsiz) == 16 &&
                   offsetof(VX_OPEN2, segmax) == 20 && offsetof(VX_OPEN2, blockfact) == 24 &&
                   offsetof(VX_OPEN2, prealloc) == 28 && offsetof(VX_OPEN2, extension) == 32 &&
                   offsetof(VX_OPEN2, key) == 36,
               "VX_OPEN2 head");
VXCBBLK_ASSERT(offsetof(VX_OPEN2, nkeys) == 13348 && offsetof(VX_OPEN2, retrycount) == 13350 &&
                   offsetof(VX_OPEN2, signconv) == 13352 && offsetof(VX_OPEN2, fileformat) == 13353 &&
                   offsetof(VX_OPEN2, compress) == 13354 && offsetof(VX_OPEN2, encrypt) == 13355 &&
                   offsetof(VX_OPEN2, name) == 13356 && offsetof(VX_OPEN2, comment) == 13612 &&
                   offsetof(VX_OPEN2, trans) == 13643,
               "VX_OPEN2 tail");

#ifdef __cplusplus
}
#endif
#endif
