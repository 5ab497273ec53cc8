// Marshalling of the request and reply blocks: the block checksum and the
// byte-order conversion between a client and a server of the other order.
#include "vxcbmshl.h"

#include <cstdint>
#include <cstddef>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxcbstdr.h"

namespace {

// A block being converted: every field reversal is checked against the
// length, so a short or forged block never has bytes beyond it touched.
struct Swapper {
  unsigned char *b;
  size_t len;

  void w16(size_t off) const {
    if (off + 2 > len) return;
    vx_put_le16(b + off, __builtin_bswap16(vx_le16(b + off)));
  }
  void w32(size_t off) const {
    if (off + 4 > len) return;
    vx_put_le32(b + off, vx_be32(b + off));
  }
  // Consecutive fields over bytes first..last, both included.
  void r32(size_t first, size_t last) const {
    for (size_t o = first; o + 3 <= last; o += 4) w32(o);
  }
  void r16(size_t first, size_t last) const {
    for (size_t o = first; o + 1 <= last; o += 2) w16(o);
  }
  // A field read after its conversion, in this host's (little-endian)
  // order; 0 when it lies beyond the block.
  uint16_t u16(size_t off) const { return off + 2 > len ? 0 : vx_le16(b + off); }
  int32_t i32(size_t off) const { return off + 4 > len ? 0 : static_cast<int32_t>(vx_le32(b + off)); }

  // A file description (VX_OPEN2 or VX_OPEN1) at off: its nine words, the
  // key count and retry count, and the used part of each used key. Counts
  // are taken after their own conversion and bounded by the block's room.
  void description(size_t off, bool v1) const {
    const size_t keys = off + 36;
    const size_t keysize = v1 ? sizeof(VX_KEY1) : sizeof(VX_KEY2);
    const size_t segsize = v1 ? sizeof(VX_SEG1) : sizeof(VX_SEG2);
    const size_t nkeys_at = keys + VX_MAXKEYS * keysize;
    r32(off, off + 35);
    w16(nkeys_at);
    w16(nkeys_at + 2);
    this->keys(keys, u16(nkeys_at), keysize, segsize);
  }
  void keys(size_t at, unsigned nkeys, size_t keysize, size_t segsize) const {
    if (nkeys > VX_MAXKEYS) nkeys = VX_MAXKEYS;
    for (unsigned k = 0; k < nkeys; ++k) {
      const size_t key = at + k * keysize;
      w32(key);
      w16(key + 4);
      unsigned nsegs = u16(key + 4);
      if (nsegs > VX_MAXSEGS) nsegs = VX_MAXSEGS;
      for (unsigned s = 0; s < nsegs; ++s) {
        w16(key + 6 + s * segsize);
        w16(key + 8 + s * segsize);
      }
    }
  }
};

bool has(int32_t structver, int32_t feature) { return vxcbStructverHas(structver, feature) != 0; }

void swap_request(const Swapper &s, uint8_t function) {
  s.w32(offsetof(VX_INPUT, structver));
  s.w32(offsetof(VX_INPUT, logerrorevents));
  s.w32(offsetof(VX_INPUT, logdebugevents));
  const int32_t sv = s.i32(offsetof(VX_INPUT, structver));
  const bool v2 = has(sv, VXSV_BLOCKS2);
  switch (function) {
    case VXFN_MAKE:
      if (!has(sv, 2)) {
        s.r32(80, 91);
        s.description(offsetof(VX_MAKE1_INPUT, make), true);
      } else {
        s.r32(72, 91);
        s.description(offsetof(VX_MAKE2_INPUT, make), false);
      }
      break;
    case VXFN_OPEN:
      s.r32(72, 127);
      s.r16(128, 131);
      break;
    case VXFN_CLOSE:
      if (v2) {
        s.r32(72, 103);
        s.r16(104, 117);
      } else {
        s.r32(72, 79);
        s.r16(80, 85);
      }
      break;
    case VXFN_WRITE:
    case VXFN_READ:
    case VXFN_START:
    case VXFN_NEXTPREV:
    case VXFN_REWDEL:
    case VXFN_DELETE:
      s.r32(72, 135);
      s.r16(138, 155);
      break;
    case VXFN_UNLOCK:
      if (v2) {
        s.r32(64, 91);
        s.r16(92, 101);
      } else {
        s.r32(64, 71);
        s.r16(72, 73);
      }
      break;
    case VXFN_SQLINFO:
      if (v2) {
        s.r32(64, 95);
        s.r16(96, 105);
      } else {
        s.r32(64, 75);
        s.r16(76, 77);
      }
      break;
    case VXFN_COPY:
      s.r32(64, 91);
      s.r16(92, 99);
      s.r32(112, 123);
      break;
    case VXFN_INFO:
      s.r32(64, 79);
      s.r16(80, 91);
      break;
    case VXFN_ADDIDX:
      s.description(64, false);
      if (v2) {
        s.r32(13964, 13995);
        s.r16(13996, 14005);
      } else {
        s.r32(13964, 13975);
        s.r16(13976, 13977);
      }
      break;
    case VXFN_REMOVE:
    case VXFN_RENAME:
      s.r32(80, 87);
      break;
    default:  // version, SQL link: the head alone
      break;
  }
}

void swap_reply(const Swapper &s, uint8_t function) {
  s.w32(offsetof(VX_OUTPUT, structver));
  s.w32(offsetof(VX_OUTPUT, backlen));
  s.w16(offsetof(VX_OUTPUT, err.logical));
  s.w32(offsetof(VX_OUTPUT, err.vexel));
  s.w32(offsetof(VX_OUTPUT, err.system));
  const int32_t sv = s.i32(offsetof(VX_OUTPUT, structver));
  switch (function) {
    case VXFN_MAKE:
      if (has(sv, 10)) s.w32(offsetof(VX_MAKE2_OUTPUT, locker_taskid));
      break;
    case VXFN_OPEN:
      if (has(sv, 2)) {
        s.r32(40, 151);
        s.r16(152, 171);
        s.keys(offsetof(VX_OPEN2_OUTPUT, key), s.u16(offsetof(VX_OPEN2_OUTPUT, nkeys)), sizeof(VX_KEY2),
               sizeof(VX_SEG2));
      } else {
        s.r32(52, 151);
        s.r16(160, 171);
        s.keys(offsetof(VX_OPEN1_OUTPUT, key), s.u16(offsetof(VX_OPEN1_OUTPUT, nkeys)), sizeof(VX_KEY1),
               sizeof(VX_SEG1));
      }
      break;
    case VXFN_CLOSE:
      s.w32(40);
      break;
    case VXFN_WRITE:
    case VXFN_READ:
    case VXFN_START:
    case VXFN_NEXTPREV:
    case VXFN_REWDEL:
    case VXFN_DELETE:
      s.r32(48, 79);
      s.w16(84);
      s.w16(86);
      break;
    case VXFN_VERSION:
    case VXFN_REMOVE:
    case VXFN_RENAME:
      s.w32(32);
      break;
    case VXFN_SQLINFO:
      s.r32(32, 39);  // env, xmllen
      break;
    case VXFN_INFO:
      s.r32(56, 79);
      break;
    default:  // unlock, SQL link, copy, add index: the head alone
      break;
  }
}

}  // namespace

// The fixed part of each function's largest block form, requests and
// replies; data areas are never converted.
size_t vxcb_block_size(uint8_t function, int direction) {
  struct Sizes {
    uint16_t request, reply;
  };
  static const Sizes kSizes[VXFN_LAST + 1] = {
      {64, 32},     // 0: refused
      {14048, 36},  // create
      {432, 13792}, // open
      {384, 48},    // close
      {168, 104},   {168, 104}, {168, 104}, {168, 104}, {168, 104}, {168, 104},  // record operations
      {112, 32},    // unlock
      {64, 68},     // version
      {120, 48},    // SQL information
      {952, 32},    // SQL link
      {128, 32},    // copy
      {104, 88},    // information
      {14016, 32},  // add index
      {416, 36},    // remove
      {704, 36},    // rename
  };
  const Sizes &z = kSizes[function <= VXFN_LAST ? function : 0];
  return direction ? z.request : z.reply;
}

void vxcb_swap(uint8_t function, void *block, int direction, size_t length) {
  if (!block) return;
  const Swapper s{static_cast<unsigned char *>(block), length};
  if (direction)
    swap_request(s, function);
  else
    swap_reply(s, function);
}

extern "C" VX_API void vxs_swap(uint8_t function, void *block, int direction) {
  vxcb_swap(function, block, direction, vxcb_block_size(function, direction));
}

extern "C" VX_API int32_t vxs_checksum(const void *block, int32_t length) {
  if (!block || length <= 5) return 0;
  const auto *b = static_cast<const signed char *>(block);
  uint32_t sum = 0;  // wraps as the 32-bit sum does
  for (int32_t i = 4; i <= length - 2; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(b[i]));
  return static_cast<int32_t>(sum);
}
