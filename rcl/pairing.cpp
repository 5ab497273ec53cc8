// Pass-through pairing: the runtime a 151 started connects back and pairs
// its connection by its pid (161); the server then relays the client's
// data to it (152) and its data to the client (162), keeps its status text
// (163, 164) for the client's polls (154, 155), stops it on request (156)
// and ends the session when either side goes silent or away.
#include <stdlib.h>
#include <string.h>

#include <map>
#include <new>
#include <set>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "rcl/children_internal.h"
#include "rcl/pairing.h"
#include "rcl/pairing_number.h"
#include "rcl/socket_owner.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace rcl {
namespace {

// Error codes of the pass-through requests.
constexpr int kChildNotFound = 112;
constexpr int kNotPaired = 113;
constexpr int kTooShort = 114;
constexpr int kStopped = 115;
constexpr int kSilent = 116;
// Exit status when the tables cannot be made.
constexpr int kTablesFailed = 23;

// The object of a pairing handle (zeroed at creation).
struct Pairing {
  AHandle client;   // connection of the client's latest request; 0 when it went away
  AHandle runtime;  // the runtime's connection; its number is the id on the wire
  long pid;
  long owner_uid;   // mapped uid of the connection that sent the 151
  char *status;     // malloc; status_length bytes used of status_capacity
  size_t status_length, status_capacity;
  uint32_t number;  // the client's proof; never 0
  long last_client_time;  // HHMMSShh, 0 once the silent-client check fired
  bool stopped;
  bool silent;      // the check fired: the session is over for the client
};

int g_type = 0;
// By runtime connection: the pairing's handle.
std::map<AHandle, AHandle> *g_by_runtime = nullptr;
// Pairing numbers in use.
std::set<uint32_t> *g_numbers = nullptr;
int g_dead_client_timeout = -1;  // seconds; read on first use

bool traced() { return srv_debug & SRV_TRACE_MESSAGES; }

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void close_connection(AHandle connection) {
  if (!connection) return;
  forget_child_connection(connection);
  free_client_info(connection);
  AGS_close_socket(connection);
}

// The release routine: the client connection still held goes with it.
void release_pairing(AHandle handle) {
  auto *p = static_cast<Pairing *>(H_get(handle, g_type));
  if (!p) return;
  const AHandle client = p->client;
  p->client = 0;
  if (client && record_of(client)) close_connection(client);
  free(p->status);
  p->status = nullptr;
}

void make_tables() {
  if (g_type && g_by_runtime && g_numbers) return;
  static const AHandleType kPairings = {sizeof(Pairing), {0, 0}, 2, nullptr, release_pairing};
  if (!g_type) g_type = H_declare(&kPairings);
  if (!g_by_runtime) g_by_runtime = new (std::nothrow) std::map<AHandle, AHandle>;
  if (!g_numbers) g_numbers = new (std::nothrow) std::set<uint32_t>;
  if (!g_type || !g_by_runtime || !g_numbers) {
    eputs("The pass-through pairing tables cannot be created\n");
    exit(kTablesFailed);
  }
}

Pairing *pairing_of(AHandle handle) { return g_type ? static_cast<Pairing *>(H_get(handle, g_type)) : nullptr; }

// The pairing handle of a runtime connection, or 0.
AHandle handle_by_runtime(AHandle runtime) {
  if (!g_by_runtime) return 0;
  auto it = g_by_runtime->find(runtime);
  return it == g_by_runtime->end() ? 0 : it->second;
}

// Ends a pairing: its number and map entry go, the record is released
// (closing the client connection it holds); the runtime connection is
// closed too when close_runtime.
void end_pairing(AHandle handle, bool close_runtime) {
  Pairing *p = pairing_of(handle);
  if (!p) return;
  const AHandle runtime = p->runtime;
  g_numbers->erase(p->number);
  g_by_runtime->erase(runtime);
  H_FREE(handle, __FILE__, __LINE__, nullptr);
  if (close_runtime && record_of(runtime)) close_connection(runtime);
}

bool write_all(AHandle connection, const void *data, long n) {
  return n <= 0 || AGS_write(connection, data, static_cast<int>(n)) == n;
}

// A length word and the data to the other side of the session, outside any
// reply.
bool relay(AHandle to, const char *data, long n) {
  if (!to || !record_of(to)) return false;
  unsigned char word[4];
  kelmo::store_be32(word, static_cast<uint32_t>(n));
  if (!write_all(to, word, 4) || !write_all(to, data, n)) return false;
  AGS_flush(to, nullptr, nullptr);
  return true;
}

bool append_status(Pairing *p, const char *data, long n) {
  if (n <= 0) return true;
  const size_t need = p->status_length + static_cast<size_t>(n);
  if (need > p->status_capacity) {
    size_t capacity = p->status_capacity ? p->status_capacity : 256;
    while (capacity < need) capacity *= 2;
    char *grown = static_cast<char *>(realloc(p->status, capacity));
    if (!grown) return false;
    p->status = grown;
    p->status_capacity = capacity;
  }
  memcpy(p->status + p->status_length, data, static_cast<size_t>(n));
  p->status_length = need;
  return true;
}

int dead_client_timeout() {
  if (g_dead_client_timeout < 0) {
    int t = ACGetValueShort("DEAD_CLIENT_TIMEOUT", 0);
    if (t < 0) {
      t = 0;
      ACSetValueShort("DEAD_CLIENT_TIMEOUT", 0, 0);
    }
    g_dead_client_timeout = t;
  }
  return g_dead_client_timeout;
}

// The silent-client check: true when it fires now. The runtime is told
// once, unsolicited; the pairing stays silent for the client.
bool check_silent(Pairing *p) {
  const int timeout = dead_client_timeout();
  if (timeout < 1 || !p->last_client_time) return false;
  if (os_time_diff(p->last_client_time, os_time()) <= timeout * 100L) return false;
  if (traced()) eprintf("Client has not sent a request or a heartbeat in over %d seconds\n", timeout);
  p->last_client_time = 0;
  p->silent = true;
  if (record_of(p->runtime)) send_errno(p->runtime, kSilent);
  return true;
}

// ---- the runtime's requests -------------------------------------------------

void pair(AHandle connection, const char *payload, long length) {
  make_tables();
  if (handle_by_runtime(connection) || length < 4) {
    if (traced()) eputs("  Pairing refused: already paired or no pid\n");
    send_errno(connection, kNotPaired);
    return;
  }
  const long pid = static_cast<int32_t>(kelmo::load_be32(reinterpret_cast<const unsigned char *>(payload)));
  AHandle client = 0;
  long uid = -1;
  // The pid alone proves nothing (any local process can read it): the
  // connection must be that runtime's own.
  int fd = -1;
  if (AGS_control(connection, AGS_CTL_GET_SOCKET, &fd) != 0 || !peer_socket_held_by(fd, pid)) {
    if (traced()) eprintf("  Pairing refused: the connection is not one of process %ld\n", pid);
    send_errno(connection, kNotPaired);
    return;
  }
  // Only a pass-through runtime this server started, and only once.
  if (!claim_passthrough_child(pid, &client, &uid)) {
    if (traced()) eprintf("  Pairing refused: %ld is no pass-through runtime waiting to pair\n", pid);
    send_errno(connection, kNotPaired);
    return;
  }
  uint32_t number = 0;
  if (!draw_pairing_number(g_numbers, &number)) {
    send_errno(connection, kNotPaired);
    return;
  }
  const AHandle handle = HBUILDV(g_type, sizeof(Pairing), nullptr, __FILE__, __LINE__, "pass-through pairing", nullptr);
  Pairing *p = pairing_of(handle);
  if (!p) {
    g_numbers->erase(number);
    send_errno(connection, 12);
    return;
  }
  p->client = client;
  p->runtime = connection;
  p->pid = pid;
  p->owner_uid = uid;
  p->number = number;
  p->last_client_time = os_time();
  try {
    (*g_by_runtime)[connection] = handle;
  } catch (...) {
    p->client = 0;
    H_FREE(handle, __FILE__, __LINE__, nullptr);
    g_numbers->erase(number);
    send_errno(connection, 12);
    return;
  }
  unsigned char ids[8];
  kelmo::store_be32(ids, connection);
  kelmo::store_be32(ids + 4, number);
  if (write_all(client, ids, 8)) AGS_flush(client, nullptr, nullptr);
  if (traced()) eprintf("  Runtime %ld paired on connection %u\n", pid, static_cast<unsigned>(connection));
  send_ok(connection, nullptr, 0);
}

void passthrough_runtime_request(AHandle connection, int code, const char *payload, long length) {
  Pairing *p = pairing_of(handle_by_runtime(connection));
  if (!p) {
    send_errno(connection, kNotPaired);
    return;
  }
  switch (code) {
    case 162:
      if (!relay(p->client, payload, length)) {
        send_errno(connection, kNotPaired);
        return;
      }
      break;
    case 163:
      if (length < 1) {
        send_errno(connection, kTooShort);
        return;
      }
      if (payload[0]) p->status_length = 0;
      if (!append_status(p, payload + 1, length - 1)) {
        send_errno(connection, 12);
        return;
      }
      break;
    case 164:
      if (!append_status(p, payload, length)) {
        send_errno(connection, 12);
        return;
      }
      p->stopped = true;
      break;
  }
  send_ok(connection, nullptr, 0);
}

// ---- the client's requests --------------------------------------------------

// The pairing a client request names, or 0 with the answer sent. Only the
// user who started the runtime may use its session: the number alone
// proves nothing once it has been seen.
AHandle checked_pairing(AHandle connection, const char *payload, long length) {
  if (length < 4) {
    send_errno(connection, kTooShort);
    return 0;
  }
  const unsigned char *u = reinterpret_cast<const unsigned char *>(payload);
  const AHandle handle = handle_by_runtime(static_cast<AHandle>(kelmo::load_be32(u)));
  Pairing *p = pairing_of(handle);
  const client_info *info = record_of(connection);
  // An id without the whole number is an id with a wrong number.
  if (!p || length < 8 || kelmo::load_be32(u + 4) != p->number || !info || info->uid != p->owner_uid) {
    if (traced() && p && info && info->uid != p->owner_uid)
      eprintf("  Pass-through request from user %s refused (not the session's user)\n", info->client_user);
    send_errno(connection, kNotPaired);
    return 0;
  }
  if (check_silent(p) || p->silent) {
    send_errno(connection, kSilent);
    return 0;
  }
  return handle;
}

void client_request(AHandle connection, int code, const char *payload, long length) {
  if (code == 153) {
    send_ok(connection, nullptr, 0);
    return;
  }
  const AHandle handle = checked_pairing(connection, payload, length);
  Pairing *p = pairing_of(handle);
  if (!p) return;
  switch (code) {
    case 152:
      if (p->stopped) {
        send_errno(connection, kStopped);
        return;
      }
      p->client = connection;
      p->last_client_time = os_time();
      if (!relay(p->runtime, payload + 8, length - 8)) {
        send_errno(connection, kNotPaired);
        return;
      }
      send_ok(connection, nullptr, 0);
      return;
    case 154: {
      p->last_client_time = os_time();
      const unsigned char waiting = p->status_length > 0 ? 1 : 0;
      send_ok(connection, &waiting, 1);
      return;
    }
    case 155: {
      p->last_client_time = os_time();
      send_ok(connection, nullptr, 0);
      unsigned char word[4];
      kelmo::store_be32(word, static_cast<uint32_t>(p->status_length));
      if (write_all(connection, word, 4) && write_all(connection, p->status, static_cast<long>(p->status_length)))
        AGS_flush(connection, nullptr, nullptr);
      p->status_length = 0;
      if (p->stopped) end_pairing(handle, true);
      return;
    }
    case 156:
      p->last_client_time = os_time();
      if (!stop_child(p->pid)) {
        send_errno(connection, kChildNotFound);
        return;
      }
      send_ok(connection, nullptr, 0);
      return;
  }
}

}  // namespace

bool pairing_request(AHandle connection, int code, const char *payload, long length) {
  switch (code) {
    case 161: pair(connection, payload, length); return true;
    case 162:
    case 163:
    case 164:
      make_tables();
      passthrough_runtime_request(connection, code, payload, length);
      return true;
    case 152:
    case 153:
    case 154:
    case 155:
    case 156:
      make_tables();
      client_request(connection, code, payload, length);
      return true;
    default: return false;
  }
}

bool pairing_is_runtime(AHandle connection) { return handle_by_runtime(connection) != 0; }

void pairing_tick() {
  if (!g_by_runtime) return;
  // The check may send on a runtime connection that then turns out to be
  // gone: walk a copy.
  std::map<AHandle, AHandle> copy;
  try {
    copy = *g_by_runtime;
  } catch (...) {
    return;
  }
  for (const auto &entry : copy)
    if (Pairing *p = pairing_of(entry.second)) check_silent(p);
}

void pairing_connection_lost(AHandle connection) {
  if (!g_by_runtime) return;
  if (const AHandle handle = handle_by_runtime(connection)) {
    if (traced()) eprintf("  Pass-through runtime connection %u lost\n", static_cast<unsigned>(connection));
    end_pairing(handle, false);
    return;
  }
  for (const auto &entry : *g_by_runtime) {
    Pairing *p = pairing_of(entry.second);
    if (p && p->client == connection) p->client = 0;
  }
}

void pairing_end_all() {
  if (!g_by_runtime) return;
  while (!g_by_runtime->empty()) end_pairing(g_by_runtime->begin()->second, true);
}

}  // namespace rcl
