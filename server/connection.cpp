// The server side of the connection: the per-connection record, the reply
// writers, the requests every server answers (magic, version, ping,
// transfer option, disconnect, shutdown), the login check and the wire
// form of handles. The login itself is in login.cpp.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/fileserv.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/trace.h"
#include "support/stdlib/internal/endian.h"

namespace srvadmin {
namespace {

constexpr uint32_t kClientMagic = 0x19900716u;
constexpr int kPieceMax = 65535;

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void count_bytes(long bytes) {
  if (ASrvCountAddCounterFunc) ASrvCountAddCounterFunc(iStatsServer, 5, bytes);
}

int write_all(AHandle connection, const void *data, int n) {
  const int taken = AGS_write(connection, data, n);
  count_bytes(n);
  return taken == n ? 0 : -1;
}

// The joined header and data of a reply. A reply sent from inside the
// socket layer's callbacks while one is being written takes the other path.
struct ReplyBuffer {
  std::vector<char> bytes;
  bool in_use = false;
};
ReplyBuffer &reply_buffer() {
  thread_local ReplyBuffer buffer;
  return buffer;
}

// Codes that need a logged-in connection, as pairs of first and last.
struct Range {
  int first, last;
};
const Range kLoginCodes[] = {{11, 28},   {41, 55},   {72, 80},   {101, 113}, {121, 132},
                             {141, 144}, {151, 156}, {161, 164}, {171, 172}, {220, 220}};

bool needs_login(int code) {
  for (const Range &r : kLoginCodes)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

void refuse(AHandle connection) {
  free_client_info(connection);
  AGS_close_socket(connection);
}

// The records not freed yet: the socket layer may close a connection
// itself in the middle of a request (a failed negotiation or write), and
// the record in its user data is then known only to the request's caller.
std::unordered_set<client_info *> &live_records() {
  static std::unordered_set<client_info *> records;
  return records;
}

void release_record(AHandle connection, client_info *info) {
  srv_files_release(connection);  // a connection's files go with it
  explicit_bzero(info->stored_password, sizeof info->stored_password);
  free(info->shell);
  free(info->home);
  live_records().erase(info);
  free(info);
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

SRVADMIN_API client_info *client_info_new(void) {
  client_info *info = static_cast<client_info *>(calloc(1, sizeof(client_info)));
  if (info) client_info_init(info);
  if (info) {
    try {
      live_records().insert(info);
    } catch (...) {
      // Not tracked: only a record the layer drops mid-request is missed.
    }
  }
  return info;
}

SRVADMIN_API void free_client_info(AHandle connection) {
  client_info *info = record_of(connection);
  if (!info) return;
  release_record(connection, info);
  AGS_set_user_data(connection, 0);
}

SRVADMIN_API void srv_release_detached_record(AHandle connection, client_info *info) {
  if (!info || !live_records().count(info)) return;  // freed on the way
  if (AGS_get_user_data(connection) == reinterpret_cast<long>(info)) return;  // still the connection's
  release_record(connection, info);
}

SRVADMIN_API int client_logged_in(const client_info *info) {
  return info && (info->flags_b & CLIENT_FLAGB_LOGGED_IN) && client_info_mapped(info);
}

SRVADMIN_API int send_ok(AHandle connection, const void *data, long n) {
  if (n == -1) n = data ? static_cast<long>(strlen(static_cast<const char *>(data))) : 0;
  if (n < 0 || n > 0x7FFFFFFFL - 6) return -1;
  unsigned char header[10];
  kelmo::store_be32(header, static_cast<uint32_t>(n + 6));
  kelmo::store_be16(header + 4, static_cast<uint16_t>(*Astdlib_f_errno()));
  kelmo::store_be32(header + 6, static_cast<uint32_t>(*Astdlib_f_int_errno()));
  const char *p = static_cast<const char *>(data);
  // The header leaves with the data's first bytes as one piece: one record
  // for the client to decode instead of two.
  const long first = n < kPieceMax - static_cast<long>(sizeof header) ? n : kPieceMax - static_cast<long>(sizeof header);
  ReplyBuffer &joined = reply_buffer();
  int rc;
  long at;
  if (!joined.in_use) {
    joined.in_use = true;
    joined.bytes.resize(sizeof header + static_cast<size_t>(first));
    memcpy(joined.bytes.data(), header, sizeof header);
    if (first > 0) memcpy(joined.bytes.data() + sizeof header, p, static_cast<size_t>(first));
    rc = write_all(connection, joined.bytes.data(), static_cast<int>(joined.bytes.size()));
    joined.in_use = false;
    at = first;
  } else {
    rc = write_all(connection, header, sizeof header);
    at = 0;
  }
  for (; rc == 0 && at < n; at += kPieceMax) {
    const int piece = static_cast<int>(n - at < kPieceMax ? n - at : kPieceMax);
    rc = write_all(connection, p + at, piece);
  }
  return rc;
}

SRVADMIN_API int send_errno(AHandle connection, int code) {
  if (srv_debug & SRV_TRACE_FILE_IO) eprintf("failed: %d\n", errno);
  unsigned char reply[8];
  kelmo::store_be32(reply, static_cast<uint32_t>(-4));
  kelmo::store_be16(reply + 4, 1);
  kelmo::store_be16(reply + 6, static_cast<uint16_t>(code));
  return write_all(connection, reply, sizeof reply);
}

SRVADMIN_API int send_ferrno(AHandle connection) {
  const short f = *Astdlib_f_errno();
  const long e = *Astdlib_f_int_errno();
  if (srv_debug & SRV_TRACE_FILE_IO) eprintf("failed: %d, %ld\n", f, e);
  unsigned char reply[12];
  kelmo::store_be32(reply, static_cast<uint32_t>(-8));
  kelmo::store_be16(reply + 4, 2);
  kelmo::store_be16(reply + 6, static_cast<uint16_t>(f));
  kelmo::store_be32(reply + 8, static_cast<uint32_t>(e));
  return write_all(connection, reply, sizeof reply);
}

SRVADMIN_API int srv_check_magic(AHandle connection, const char *payload, long length) {
  client_info *info = record_of(connection);
  const uint32_t magic = length >= 4 ? kelmo::load_be32(payload) : 0;
  if (!info || length < 4 || (magic != kClientMagic && magic != AulMagic)) {
    *Astdlib_f_errno() = 19;
    *Astdlib_f_int_errno() = 106;
    send_ferrno(connection);
    return 0;
  }
  if (length > 4 && length >= 6) info->handshake_value = static_cast<int16_t>(kelmo::load_be16(payload + 4));
  int wanted = length > 6 ? static_cast<unsigned char>(payload[6]) : 0;
  if (length > 7 && length >= 9) info->client_charset = static_cast<int16_t>(kelmo::load_be16(payload + 7));
  const int configured = ACGetValueShort("SECURITY_METHOD", 0);
  int method = wanted < configured ? wanted : configured;
  if (method < 0) method = 0;
  if (Aserver_type == 2 && method == 1) method = 0;
  info->flags_a = static_cast<uint8_t>((info->flags_a & ~0x78) | ((method & 0x0F) << 3));
  unsigned char reply[7];
  kelmo::store_be32(reply, AulMagic);
  reply[4] = 0x00;
  reply[5] = 0x03;
  reply[6] = static_cast<unsigned char>(method);
  send_ok(connection, reply, sizeof reply);
  if (magic == AulMagic) info->flags_a |= CLIENT_FLAG_OWN_MAGIC;
  return 0;
}

SRVADMIN_API int srv_disconnect(AHandle connection, const char *, long) {
  if (client_info *info = record_of(connection))
    SRVADMIN_TRACE("%ld - disconnect request from user: %s from machine: %s (%d)\n", os_time(), info->client_user,
                   info->client_machine, static_cast<int>(connection));
  send_ok(connection, nullptr, 0);
  return 0;
}

SRVADMIN_API int srv_set_version(AHandle connection, const char *payload, long length) {
  client_info *info = record_of(connection);
  const int32_t version = length >= 4 ? static_cast<int32_t>(kelmo::load_be32(payload)) : 0;
  if (info) {
    info->client_version = version;
    if (length >= 8) info->client_version2 = static_cast<int32_t>(kelmo::load_be32(payload + 4));
  }
  if (length >= 4 && (static_cast<uint32_t>(version) >> 16) == 2) {
    send_ok(connection, nullptr, 0);
  } else {
    *Astdlib_f_errno() = 19;
    *Astdlib_f_int_errno() = 101;
    send_ferrno(connection);
  }
  return 0;
}

SRVADMIN_API int srv_get_version(AHandle connection, const char *, long) {
  unsigned char reply[8];
  kelmo::store_be32(reply, static_cast<uint32_t>(iServerCommVersion));
  kelmo::store_be32(reply + 4, 81);
  send_ok(connection, reply, sizeof reply);
  return 0;
}

SRVADMIN_API int srv_ping(AHandle connection, const char *payload, long length) {
  const long now = os_time();
  if (srv_debug & SRV_TRACE_MESSAGES) {
    const long client_time = length >= 4 ? static_cast<int32_t>(kelmo::load_be32(payload)) : 0;
    eprintf("%ld - PING request - client time: %ld\n client data: '", now, client_time);
    if (length > 4) eprintf("%.*s", static_cast<int>(length - 4), payload + 4);
    eputs("'\n");
  }
  std::string echo(payload ? payload : "", payload ? static_cast<size_t>(length) : 0);
  if (echo.size() < 4) echo.resize(4, '\0');
  kelmo::store_be32(echo.data(), static_cast<uint32_t>(now));
  send_ok(connection, echo.data(), static_cast<long>(echo.size()));
  return 0;
}

SRVADMIN_API int srv_command(AHandle connection, const char *payload, long length) {
  const int sub = length >= 1 ? static_cast<unsigned char>(payload[0]) : -1;
  if (sub == 0) return 0;
  if (sub == 1) {
    send_ok(connection, nullptr, 0);
    AGS_flush(connection, nullptr, nullptr);
    int value = 1;
    AGS_control(connection, AGS_CTL_REMOTE, &value);
    return 0;
  }
  send_errno(connection, 109);
  return 0;
}

SRVADMIN_API int srv_shutdown(AHandle connection, const char *, long) {
  SRVADMIN_TRACE("%ld - SHUTDOWN request - shutting down\n", os_time());
  send_ok(connection, nullptr, 0);
  AGS_flush(connection, nullptr, nullptr);
  run_srvr = 0;
  return 0;
}

SRVADMIN_API int srv_peer_is_loopback(AHandle connection) {
  char address[64] = {};
  AGS_socketaddr(connection, address, sizeof address);
  return strncmp(address, "127.", 4) == 0;
}

// Only the handshake and login codes are served before a login; every other
// code on a connection that is not logged in closes it. A pass-through
// connection (request 161) holds no user and may send only 162 to 164.
SRVADMIN_API int validate_auth(AHandle connection, int code) {
  client_info *info = record_of(connection);
  if (!info) {
    AGS_close_socket(connection);
    return 0;
  }
  if (info->flags_b & CLIENT_FLAGB_PASSTHROUGH) {
    if (code >= 162 && code <= 164) return 1;
    info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
    refuse(connection);
    return 0;
  }
  if (code >= 0 && code <= 9) return 1;
  if (!client_logged_in(info)) {
    info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
    refuse(connection);
    return 0;
  }
  if ((code == 204 || code == 205) && info->uid != 0) {
    // Stopping the server, and its settings (who logs in, what runs as
    // whom), need a login mapped to root.
    SRVADMIN_TRACE("  Request %d refused to user: %s (not root)\n", code, info->client_user);
    info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
    send_errno(connection, 13);
    return 0;
  }
  if (!needs_login(code) && !(code >= 201 && code <= 211) && srv_debug)
    eprintf("Unknown command: %d\n", code);
  return 1;
}

SRVADMIN_API void pack_ptr(unsigned char *field, int32_t handle) {
  memset(field, 0, 8);
  memcpy(field, &handle, 4);
}

SRVADMIN_API int32_t unpack_ptr(const unsigned char *field) {
  int32_t handle;
  memcpy(&handle, field, 4);
  return handle;
}

SRVADMIN_API int local_hostname(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const char *ip = ACGetValueString("SERVER_IP", 0);
  if (ip && *ip && AGS_server_name_from_ip(ip, buffer, size)) return 1;
  const char *name = ACGetValueString("SERVER_NAME", 0);
  if (name && *name && AGS_canonical_name_from_name(name, buffer, size)) return 1;
  return AGS_gethostname(buffer, size) == 0;
}

}  // extern "C"
