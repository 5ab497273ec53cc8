// The remote call server's run loop, its connection event handler and the
// request dispatcher: one framed request at a time, checked against the
// connection's login state before its handler runs.
#include <stdlib.h>
#include <string.h>

#include "kelmo/clock.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "kelmo/statusw.h"
#include "rcl/children.h"
#include "rcl/children_internal.h"
#include "rcl/pairing.h"
#include "rcl/server.h"
#include "srvadmin/fileserv.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace rcl {
namespace {

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void clear_busy(AHandle connection) {
  if (client_info *info = record_of(connection)) info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
}

void drop(AHandle connection) {
  free_client_info(connection);
  AGS_close_socket(connection);
}

void call_handler(AHandle connection, int code, const char *payload, long n) {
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
    case 205: srv_config(connection, payload, n); return;
    case 204:
      os_post_command(connection);
      pairing_end_all();
      stop_all_children();
      srv_shutdown(connection, payload, n);
      free_request_buffer();
      return;
    default: break;
  }
  if (pairing_request(connection, code, payload, n)) return;
  if (srv_file_request(connection, code, payload, n)) return;
  if (code >= 141 && code <= 144) os_post_command(connection);
  if (runtime_request(connection, code, payload, n)) return;
  if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Unknown opcode: %d\n", code);
  send_errno(connection, 109);
}

// A connection that asks for pairing holds no user: it is taken only from
// this machine and may then send nothing but the pass-through requests.
bool take_pairing(AHandle connection, client_info *info) {
  if (!srv_peer_is_loopback(connection)) {
    if (srv_debug & SRV_TRACE_MESSAGES) eputs("  Pairing request from a remote peer refused\n");
    drop(connection);
    return false;
  }
  info->flags_b = static_cast<uint8_t>((info->flags_b & ~CLIENT_FLAGB_LOGGED_IN) | CLIENT_FLAGB_PASSTHROUGH);
  client_info_init(info);
  return true;
}

}  // namespace

void free_request_buffer() { srv_free_request_buffer(); }

bool rcl_dispatch(AHandle connection) {
  client_info *info = record_of(connection);
  if (!info) return false;
  // A paired runtime's data and status are as large as a client's.
  const long bound =
      client_logged_in(info) || pairing_is_runtime(connection) ? kMaxPayloadAfterLogin : kMaxPayloadBeforeLogin;
  srv_request request;
  const int got = srv_read_request(connection, bound, &request);
  if (got < 0) drop(connection);
  if (got != 1) return false;
  if (info->flags_b & CLIENT_FLAGB_LEGACY) {
    // The client's frames have the 2-byte length: the socket layer's exact
    // reads follow them.
    int frames = 3;
    AGS_control(connection, AGS_CTL_EXACT_RECORDS, &frames);
  }
  const int code = request.code;
  const char *payload = request.payload;
  const long length = request.length;
  if (code == 161) {
    // A second 161 on a pass-through connection is answered, not dropped:
    // the pairing refuses it.
    if (!(info->flags_b & CLIENT_FLAGB_PASSTHROUGH) && !take_pairing(connection, info)) return false;
  } else if (!validate_auth(connection, code)) {
    return false;
  }
  os_pre_command(connection);
  call_handler(connection, code, payload, length);
  os_post_command(connection);
  clear_busy(connection);
  // A connection handed to a runtime is read by the runtime from now on.
  return record_of(connection) != nullptr && AGS_dup_socket(connection, 4) != 1;
}

int read_ready(AHandle connection, int event) {
  client_info *info = record_of(connection);
  if (!info && event == AGS_EVENT_DATA) {
    info = client_info_new();
    if (!info) {
      // No memory for the record: the peer cannot be served.
      AGS_close_socket(connection);
      return 0;
    }
    AGS_set_user_data(connection, reinterpret_cast<long>(info));
    // A start request hands the socket to a runtime: whatever the client
    // sent after it (or after the end of record mode) is the runtime's and
    // must stay in the socket, in record mode and in plain mode alike.
    int exact = 2;
    AGS_control(connection, AGS_CTL_EXACT_RECORDS, &exact);
  }
  if (!info) return 0;
  if (info->flags_a & CLIENT_FLAG_BUSY) {
    if (event == AGS_EVENT_TIMEOUT) {
      drop(connection);
      return 1;
    }
    return 0;
  }
  if (event == AGS_EVENT_DATA) {
    // Several requests may arrive in one read: serve each complete one.
    while (run_srvr && rcl_dispatch(connection)) {
    }
    // A connection the socket layer closed on the way left its record here.
    srv_release_detached_record(connection, info);
  } else if (event == AGS_EVENT_CLOSED) {
    pairing_connection_lost(connection);
    int shared = AGS_dup_socket(connection, 4);
    if (shared == 1) {
      info->child_mark_time = os_time();
    } else {
      // A pass-through runtime's client connection is not shared: the
      // child list must not close its number again later.
      forget_child_connection(connection);
      drop(connection);
    }
  }
  return 0;
}

int run_server() {
  srv_files_start();
  os_init_server();
  while (run_srvr) {
    AGS_run(hSrvSocket, 3000, nullptr);
    srv_check_signal();
    pairing_tick();
    children_tick();
  }
  pairing_end_all();
  stop_all_children();
  os_cleanup_server();
  srv_files_end();
  if (hSrvSocket) AGS_close_socket(hSrvSocket);
  hSrvSocket = 0;
  return 0;
}

}  // namespace rcl
