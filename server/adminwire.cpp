// One request and its reply on an administrative connection. Reply
// header: a 4-byte big-endian length; 0 or more is a success with 6
// status bytes (2-byte file error, 4-byte system error) before the data;
// -4 and -8 are failures (a 2-byte form, then a 2-byte code, or a 2-byte
// file error and a 4-byte system error).
#include "server/internal/adminwire.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace srvadmin {

bool admin_read(AHandle connection, void *buffer, long n) {
  char *p = static_cast<char *>(buffer);
  while (n > 0) {
    const int got = AGS_read(connection, p, static_cast<int>(n), 0);
    if (got <= 0) return false;
    p += got;
    n -= got;
  }
  return true;
}

bool admin_drop(AHandle connection, long n) {
  char piece[256];
  while (n > 0) {
    const long take = n < static_cast<long>(sizeof piece) ? n : static_cast<long>(sizeof piece);
    if (!admin_read(connection, piece, take)) return false;
    n -= take;
  }
  return true;
}

bool admin_send(AHandle connection, int code, const Piece *pieces, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].size;
  std::vector<unsigned char> frame(5 + total);
  frame[0] = static_cast<unsigned char>(code);
  kelmo::store_be32(frame.data() + 1, static_cast<uint32_t>(total));
  size_t at = 5;
  for (int i = 0; i < count; ++i) {
    if (pieces[i].size) memcpy(frame.data() + at, pieces[i].data, pieces[i].size);
    at += pieces[i].size;
  }
  return AGS_write(connection, frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
}

long admin_reply(AHandle connection, short *f, long *e) {
  *f = 0;
  *e = 0;
  unsigned char head[4];
  if (!admin_read(connection, head, 4)) return -2;
  const int32_t n = static_cast<int32_t>(kelmo::load_be32(head));
  if (n == -4 || n == -8) {
    unsigned char body[8];
    if (!admin_read(connection, body, -n)) return -2;
    if (n == -4) {
      *e = kelmo::load_be16(body + 2);
    } else {
      *f = static_cast<short>(kelmo::load_be16(body + 2));
      *e = static_cast<int32_t>(kelmo::load_be32(body + 4));
    }
    *Astdlib_f_errno() = *f;
    *Astdlib_f_int_errno() = *e;
    return -1;
  }
  if (n < 6) return -2;
  unsigned char status[6];
  if (!admin_read(connection, status, 6)) return -2;
  return n - 6;
}

long admin_call(AHandle connection, int code, const Piece *pieces, int count, std::string *data, long limit) {
  data->clear();
  if (!admin_send(connection, code, pieces, count)) return -2;
  short f;
  long e;
  const long n = admin_reply(connection, &f, &e);
  if (n <= 0) return n;
  const long keep = n < limit ? n : limit;
  data->resize(static_cast<size_t>(keep));
  if (!admin_read(connection, data->data(), keep) || !admin_drop(connection, n - keep)) return -2;
  return n;
}

}  // namespace srvadmin
