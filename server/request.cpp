// Reading one framed request off a server connection: the header in its
// legacy or current form, a payload bounded by the login state, and the
// buffers the payload lands in.
#include <stdlib.h>

#include "kelmo/ags.h"
#include "kelmo/clock.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace {

constexpr int kFixedSize = 1024;
char g_fixed[kFixedSize];
char *g_shared = nullptr;
long g_shared_size = 0;

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void clear_busy(client_info *info) { info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY); }

// The buffer for a payload of n bytes, or null when it cannot be had.
char *payload_buffer(long n) {
  if (n <= kFixedSize) return g_fixed;
  if (n >= g_shared_size) {
    char *grown = static_cast<char *>(realloc(g_shared, static_cast<size_t>(n) * 2));
    if (!grown) return nullptr;
    g_shared = grown;
    g_shared_size = n * 2;
  }
  return g_shared;
}

}  // namespace

extern "C" {

SRVADMIN_API void srv_free_request_buffer(void) {
  free(g_shared);
  g_shared = nullptr;
  g_shared_size = 0;
}

SRVADMIN_API int srv_read_request(AHandle connection, long max_payload, srv_request *request) {
  client_info *info = record_of(connection);
  if (!info || !request) return 0;
  // A reply carries the error words: none of an earlier request's.
  Astdlib_f_clear_errors();
  info->flags_a |= CLIENT_FLAG_BUSY;
  info->last_request_time = os_time_stamp();  // every request stamps it
  const bool legacy = info->flags_b & CLIENT_FLAGB_LEGACY;
  int header = legacy ? 3 : 5;
  const int buffered = AGS_read(connection, nullptr, 0, 0);
  if (buffered < header) {
    clear_busy(info);
    return 0;
  }
  unsigned char head[5];
  if (AGS_read(connection, head, -header, 0) != header) {
    clear_busy(info);
    return 0;
  }
  const int code = head[0];
  info->last_request_code = code;
  long length;
  if (header == 5) {
    length = static_cast<int32_t>(kelmo::load_be32(head + 1));
    if (length < 0) return -1;
    if (code == 1 && length > 200) {
      // A client of the 3-byte header form: its length is the first two
      // bytes; the other two already belong to the payload.
      info->flags_b |= CLIENT_FLAGB_LEGACY;
      header = 3;
      length = kelmo::load_be16(head + 1);
    }
  } else {
    length = kelmo::load_be16(head + 1);
  }
  if (length > max_payload) {
    if (srv_debug & SRV_TRACE_MESSAGES)
      eprintf("%ld - request %d of %ld bytes refused (at most %ld)\n", os_time(), code, length, max_payload);
    return -1;
  }
  if (buffered < header + length) {
    clear_busy(info);
    return 0;
  }
  char *payload = payload_buffer(length);
  if (!payload) {
    clear_busy(info);
    send_errno(connection, 12);
    srv_free_request_buffer();
    return -1;
  }
  AGS_trash(connection, header);
  if (length > 0 && AGS_read(connection, payload, static_cast<int>(length), 0) != length) return -1;
  request->code = code;
  request->payload = payload;
  request->length = length;
  return 1;
}

}  // extern "C"
