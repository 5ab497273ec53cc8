// kfsrv's run loop, connection event handler and request dispatcher: one
// framed request at a time, checked against the connection's login before
// its handler runs.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "platform/peers/kfileserver/kfsrv.h"
#include "srvadmin/fileserv.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace kfsrv {
namespace {

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void clear_busy(AHandle connection) {
  if (client_info *info = record_of(connection)) info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
}

void drop(AHandle connection) {
  release_files(connection);
  free_client_info(connection);
  AGS_close_socket(connection);
}

// Request 9: the server to use instead, when KFSRV_REDIRECT names one as
// host:port; else an empty answer (this server).
void redirect(AHandle connection) {
  const char *setting = ACGetValueString("KFSRV_REDIRECT", 0);
  std::string text = setting ? setting : "";
  const size_t colon = text.rfind(':');
  long port = 0;
  if (colon != std::string::npos && colon > 0) port = strtol(text.c_str() + colon + 1, nullptr, 10);
  if (port <= 0 || port > 65535) {
    send_ok(connection, nullptr, 0);
    return;
  }
  std::string data(4, '\0');
  kelmo::store_be16(reinterpret_cast<unsigned char *>(data.data()) + 2, static_cast<uint16_t>(port));
  data += text.substr(0, colon);
  data.push_back('\0');
  send_ok(connection, data.data(), static_cast<long>(data.size()));
}

void call_handler(AHandle connection, int code, const char *payload, long n) {
  // Logins read the password databases, the OS-file requests make their own
  // bracket: none of them may run with a client's identity.
  if (!is_file_code(code)) server_identity();
  switch (code) {
    case 0: return;
    case 1: srv_check_magic(connection, payload, n); return;
    case 2: srv_connect(connection, payload, n); return;
    case 3: srv_pwd_attempt(connection, payload, n); return;
    case 4: srv_disconnect(connection, payload, n); return;
    case 5: srv_set_version(connection, payload, n); return;
    case 6: srv_get_version(connection, payload, n); return;
    case 7: srv_ping(connection, payload, n); return;
    case 8: srv_command(connection, payload, n); return;
    case 9: redirect(connection); return;
    case 205: srv_config(connection, payload, n); return;
    case 204:
      srv_shutdown(connection, payload, n);
      return;
    default: break;
  }
  if (file_request(connection, code, payload, n)) return;
  if (srv_file_request(connection, code, payload, n)) return;
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Unknown opcode: %d\n", code);
  send_errno(connection, 109);
}

// Serves one buffered request; true when one was taken off the connection.
bool dispatch(AHandle connection) {
  client_info *info = record_of(connection);
  if (!info) return false;
  srv_request request;
  const int got =
      srv_read_request(connection, client_logged_in(info) ? kMaxPayloadAfterLogin : kMaxPayloadBeforeLogin, &request);
  if (got < 0) drop(connection);
  if (got != 1) return false;
  const int code = request.code;
  const char *payload = request.payload;
  const long length = request.length;
  if (!is_file_code(code)) server_identity();
  if (!validate_auth(connection, code)) {
    // Refused: the framework closed the connection, except for a stop or
    // configuration request of a login that is not root (answered, kept).
    if (code != 204 && code != 205) release_files(connection);
    return false;
  }
  os_pre_command(connection);
  call_handler(connection, code, payload, length);
  os_post_command(connection);
  clear_busy(connection);
  return record_of(connection) != nullptr;
}

}  // namespace

int read_ready(AHandle connection, int event) {
  client_info *info = record_of(connection);
  if (!info && event == AGS_EVENT_DATA) {
    // A new connection: no file of an old one of the same handle survives.
    release_files(connection);
    info = client_info_new();
    if (!info) {
      AGS_close_socket(connection);
      return 0;
    }
    AGS_set_user_data(connection, reinterpret_cast<long>(info));
  }
  if (!info) return 0;
  if (event == AGS_EVENT_DATA) {
    while (run_srvr && dispatch(connection)) {
    }
    // A connection the socket layer closed on the way (a remote-mode start
    // that broke) left its record here, and the files it opened: no close
    // event follows, so they are closed now, not when the handle is reused.
    if (AGS_get_user_data(connection) != reinterpret_cast<long>(info)) release_files(connection);
    srv_release_detached_record(connection, info);
  } else if (event == AGS_EVENT_CLOSED) {
    drop(connection);
  }
  return 0;
}

int run_server() {
  srv_files_start();
  os_init_server();
  while (run_srvr) {
    AGS_run(hSrvSocket, 3000, nullptr);
    srv_check_signal();
  }
  release_all_files();
  server_identity();
  os_cleanup_server();
  srv_files_end();
  if (hSrvSocket) AGS_close_socket(hSrvSocket);
  hSrvSocket = 0;
  return 0;
}

void free_request_buffer() { srv_free_request_buffer(); }

}  // namespace kfsrv
