// Keys of the interface layer: a key's length, a key value copied or built
// from the raw bytes of a record, and the comparison and merging of key
// descriptions.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"

namespace {

constexpr int32_t kKeyFlags = 0x2000 | 0x4000;  // carried beside the number, not part of it
constexpr uint32_t kWorkArea = 1024;

const VX_KEY2 *key_of(const VX_FILE *file, int32_t keyno) {
  keyno &= ~kKeyFlags;
  if (!file || !file->keys || keyno <= 0 || keyno > file->nkeys) return nullptr;
  return &file->keys[keyno - 1];
}

unsigned segs_of(const VX_KEY2 *k) { return k->nsegs > VX_MAXSEGS ? VX_MAXSEGS : k->nsegs; }

// The room a key value may fill: the smaller of the file's longest key and
// the size given (0: the file's).
uint32_t room_of(const VX_FILE *file, int32_t maxsize) {
  uint32_t room = file->maxkeysize;
  if (maxsize > 0 && static_cast<uint32_t>(maxsize) < room) room = static_cast<uint32_t>(maxsize);
  return room;
}

}  // namespace

extern "C" {

VX_API uint16_t vxl_keylen(VX_FILE *file, int32_t keyno) {
  const VX_KEY2 *k = key_of(file, keyno);
  if (!k) return 0;
  uint16_t len = 0;
  for (unsigned i = 0; i < segs_of(k); i++) len = static_cast<uint16_t>(len + k->seg[i].len);
  return len;
}

VX_API uint16_t vxl_keycopy(VX_FILE *file, const char *key, int32_t keyno, char *buf, int32_t maxsize) {
  const uint16_t len = vxl_keylen(file, keyno);
  if (!len || !buf) return len;
  const uint32_t room = room_of(file, maxsize);
  memset(buf, 0, room);
  if (key) memcpy(buf, key, len < room ? len : room);
  return len;
}

VX_API uint16_t vxl_buildkey(VX_INIT *conn, VX_FILE *file, const char *rec, int32_t keyno, char *buf,
                             int32_t maxsize) {
  (void)conn;
  const VX_KEY2 *k = key_of(file, keyno);
  if (!k) return 0;
  if (!rec && file->recptr) rec = reinterpret_cast<const char *>(file->recptr) + file->rechdr;
  unsigned char work[kWorkArea];
  memset(work, 0, sizeof work);
  uint32_t at = 0;
  for (unsigned i = 0; i < segs_of(k); i++) {
    const VX_SEG2 &s = k->seg[i];
    // A segment reaching past the record or the work area keeps only the
    // bytes that exist; its whole length still counts.
    uint32_t n = s.len;
    if (at >= kWorkArea) n = 0;
    else if (n > kWorkArea - at) n = kWorkArea - at;
    uint32_t have = n;
    if (file->maxlen) have = s.off >= file->maxlen ? 0 : (s.off + n > file->maxlen ? file->maxlen - s.off : n);
    if (rec && have) memcpy(work + at, rec + s.off, have);
    at += s.len;
  }
  const uint16_t len = static_cast<uint16_t>(at);
  if (buf) {
    uint32_t room = room_of(file, maxsize);
    if (room > kWorkArea) room = kWorkArea;
    memcpy(buf, work, len < room ? len : room);
  }
  return len;
}

}  // extern "C"
