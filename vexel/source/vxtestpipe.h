// Test fixture shared by the block and dispatcher tests: a pipe whose
// writes are captured and whose reads serve queued replies, and the byte
// helpers to build them.
#ifndef VEXEL_VXTESTPIPE_H
#define VEXEL_VXTESTPIPE_H

#include "vexel/vxblock.h"

#include <cstring>
#include <deque>
#include <vector>

namespace vxtest {

using Bytes = std::vector<unsigned char>;

// A pipe whose writes are captured and whose reads serve queued replies,
// both under the pipe layer's length rule.
struct Pipe {
  std::vector<Bytes> sent;
  std::deque<Bytes> replies;
  int32_t read_rc = 0;
};
inline Pipe *pipe_now;

inline int32_t pipe_write(SrvrGbls *, uint16_t, void *p1, int32_t l1, void *p2, int32_t total, int32_t *n) {
  Bytes m;
  const unsigned char *a = static_cast<unsigned char *>(p1), *b = static_cast<unsigned char *>(p2);
  if (total < l1) {
    m.assign(a, a + total);
  } else {
    m.assign(a, a + l1);
    if (b) m.insert(m.end(), b, b + (total - l1));
  }
  pipe_now->sent.push_back(m);
  *n = (int32_t)m.size();
  return 0;
}

inline int32_t pipe_read(SrvrGbls *, uint16_t, void *p1, int32_t l1, void *p2, int32_t total, int32_t *n) {
  *n = 0;
  if (pipe_now->read_rc) return pipe_now->read_rc;
  if (pipe_now->replies.empty()) return 128;
  Bytes m = pipe_now->replies.front();
  pipe_now->replies.pop_front();
  int32_t room = total < l1 ? total : l1 + (p2 ? total - l1 : 0);
  if ((int32_t)m.size() > room) return 128;  // the stream layer refuses it
  int32_t first = (int32_t)m.size() < l1 ? (int32_t)m.size() : l1;
  std::memcpy(p1, m.data(), first);
  if ((int32_t)m.size() > first) std::memcpy(p2, m.data() + first, m.size() - first);
  *n = (int32_t)m.size();
  return 0;
}

inline int32_t pipe_packsiz(SrvrGbls *, int32_t size, int32_t *r) {
  *r = size + 4096 - size % 4096;
  return 4096;
}

inline CommFuncStruct kPipeOps = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pipe_read,
                           pipe_write, nullptr, nullptr, nullptr, nullptr, pipe_packsiz, nullptr};

inline uint16_t le16(const Bytes &b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
inline uint32_t le32(const Bytes &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
inline uint32_t be32(const Bytes &b, size_t at) {
  return (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
inline void put32(Bytes &b, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}
inline void put16(Bytes &b, size_t at, uint16_t v, bool big) {
  b[at] = (unsigned char)(big ? v >> 8 : v), b[at + 1] = (unsigned char)(big ? v : v >> 8);
}

}  // namespace vxtest

#endif
