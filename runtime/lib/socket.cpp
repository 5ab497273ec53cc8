// C$SOCKET: TCP connections of COBOL programs over the support library's
// socket layer, with the list of connections on which something happened
// that the program has not been told about yet; and the routines that
// reach the remote-access client (C$PING, C$DISCONNECT).
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"
#include "runtime/lib/routines.h"
#include "runtime/progmgmt/clientlib.h"

namespace {

// Connections with news for the program, oldest first. Touched only on the
// runtime's one thread: by the callback (inside the socket layer's calls)
// and by C$SOCKET.
std::vector<AHandle> g_pending;

// Removes every entry of the handle and does nothing when there is none, so callers need not check
// first.
void forget(AHandle h) { g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), h), g_pending.end()); }

// The callback handed over when operations 1 and 3 make a connection. It records what happened in
// g_pending, and operation 11 passes the handles on to the program one at a time.
int socket_event(AHandle connection, int event) {
  switch (event) {
    case AGS_EVENT_CLOSED:
      // Taken off the list before it is closed, so that operation 11 does not hand out a handle
      // that is already gone.
      forget(connection);
      AGS_close_socket(connection);
      break;
    case AGS_EVENT_DATA:
      // A connection with data waits in the list once, however many data events arrive before the
      // program asks; it keeps its first place in the order.
      if (std::find(g_pending.begin(), g_pending.end(), connection) == g_pending.end())
        g_pending.push_back(connection);
      break;
    case AGS_EVENT_ACCEPTED:
      g_pending.push_back(connection);
      break;
    default:
      break;
  }
  return 0;
}

void space_fill(const ArgumentDescriptor &a, size_t from) {
  // An offset at or past the item's end leaves nothing to fill; the test also keeps the
  // subtraction below from wrapping.
  if (!a.a_address || a.a_size <= 0 || from >= static_cast<size_t>(a.a_size)) return;
  memset(a.a_address + from, ' ', static_cast<size_t>(a.a_size) - from);
}

// A length argument bounded by the item it describes.
int bounded_length(long length, const ArgumentDescriptor &a) {
  // A length of 100 for an 80-byte item becomes 80, and a negative length becomes 0, so reads and
  // writes stay inside the item.
  if (length < 0) return 0;
  const int64_t room = a.a_size > 0 ? a.a_size : 0;
  return static_cast<int>(length > room ? room : length);
}

// Operations 6 and 14.
long read_op(const char *name, int argc, ArgumentDescriptor *args, bool line) {
  // The arguments after the operation are the handle, the buffer, the length and an optional time
  // in milliseconds.
  const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
  const int length = bounded_length(Ac_int_param(name, &args[3]), args[2]);
  const long ms = argc >= 5 ? Ac_int_param(name, &args[4]) : 0;
  int saved_timeout = 0;
  bool timed = false;
  if (ms > 0) {
    // The connection's own timeout is kept and set back after the read, so the time given applies
    // to this read alone.
    AGS_control(h, AGS_CTL_GET_TIMEOUT, &saved_timeout);
    // The layer's timeout is in whole seconds, so milliseconds are rounded to the nearest: 1499
    // gives 1 and 1500 gives 2. The line below lifts 200, which rounds to 0, to 1.
    int seconds = static_cast<int>((ms + 500) / 1000);
    if (seconds < 1) seconds = 1;
    AGS_control(h, AGS_CTL_SET_TIMEOUT, &seconds);
    timed = true;
  }
  // The layer ends a line with a zero byte: the line read goes into a copy
  // one byte longer, so that a line as long as the buffer fits whole.
  std::vector<unsigned char> buffer(static_cast<size_t>(length) + 1, 0);
  int n = line ? AGS_read(h, buffer.data(), length + 1, AGS_READ_LINE) : AGS_read(h, buffer.data(), length, 0);
  // A timed read of length 0 transfers nothing. It passes the exact milliseconds to AGS_input and
  // then reads once more to get the result.
  if (n <= 0 && length == 0 && timed) {
    AGS_input(-1, ms);
    n = AGS_read(h, buffer.data(), 0, line ? AGS_READ_LINE : 0);
  }
  // The line read is offered one byte more than the item holds, so the count is cut to the length
  // before the copy.
  const size_t got = n > 0 ? static_cast<size_t>(std::min(n, length)) : 0;
  if (got) memcpy(args[2].a_address, buffer.data(), got);
  // A plain read leaves the bytes behind the data alone: 3 bytes read into an item of 8 dots leave
  // 5 dots.
  if (line) space_fill(args[2], got);
  if (timed) AGS_control(h, AGS_CTL_SET_TIMEOUT, &saved_timeout);
  // The program has now dealt with this connection; a later data event puts it on the list again.
  forget(h);
  return n;
}

}  // namespace

int c_socket(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  // The smallest argument count for each operation, the operation itself included; entry 0 just
  // fills the place. Operation 5 needs 4: operation, handle, buffer and length.
  static const int kMinArgs[17] = {0, 2, 2, 3, 2, 4, 4, 2, 3, 2, 2, 2, 3, 3, 4, 2, 2};
  // The range is tested first, since op is the index into the table.
  if (op < 1 || op > 16 || argc < kMinArgs[op]) Abad_param(name);
  if (f_trace > 0) {
    int level = f_trace;
    AGS_control(0, AGS_CTL_TRACE, &level);
  }
  // The layer is started once for the run: its last shut-down would close
  // every connection of the program.
  static bool started = false;
  // A failed start leaves the flag false, so the next call tries again.
  if (!started) started = AGS_startup() != 0;
  // Operations 7, 8, 12 and 13 do not store a result, so RETURN-CODE keeps its former value after
  // them.
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    case 1: {
      const long port_or_handle = Ac_int_param(name, &args[1]);
      const long flags = argc >= 3 ? Ac_int_param(name, &args[2]) : 0;
      long port = port_or_handle;
      // With bit 1 of the flags set, the argument is the handle of an existing socket and the new
      // server takes that socket's port.
      if (flags & 1) {
        port = AGS_get_socket_port(static_cast<AHandle>(port_or_handle));
        if (port < 1) {
          *rc = 0;
          break;
        }
      }
      // Tested before the narrowing to 16 bits, which would turn 65537 into port 1.
      if (port < 0 || port > 65535) {
        *rc = 0;
        break;
      }
      *rc = AGS_srv_make_conn(static_cast<unsigned short>(port), socket_event);
      break;
    }
    case 2: {
      const AHandle h = AGS_accept_conn(static_cast<AHandle>(Ac_int_param(name, &args[1])));
      // The program gets the handle as this call's result, so operation 11 need not report it as
      // well.
      forget(h);
      *rc = h;
      break;
    }
    case 3: {
      const long port = Ac_int_param(name, &args[1]);
      // The host name ends at the program's zero byte, and never beyond
      // the item.
      const size_t room = args[2].a_size > 0 ? static_cast<size_t>(args[2].a_size) : 0;
      // A missing address leaves the host name empty; the string also supplies the closing zero
      // byte that the item may lack.
      std::string host;
      if (args[2].a_address) host.assign(reinterpret_cast<const char *>(args[2].a_address),
                                         strnlen(reinterpret_cast<const char *>(args[2].a_address), room));
      if (port < 0 || port > 65535) {
        *rc = 0;
        break;
      }
      *rc = AGS_clnt_make_conn(static_cast<unsigned short>(port), host.c_str(), socket_event);
      break;
    }
    case 4: {
      const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      forget(h);
      *rc = AGS_close_socket(h);
      break;
    }
    case 5: {
      const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      const int length = bounded_length(Ac_int_param(name, &args[3]), args[2]);
      *rc = AGS_write(h, args[2].a_address, length);
      break;
    }
    case 6:
    case 14:
      *rc = read_op(name, argc, args, op == 14);
      break;
    case 7:
      AGS_flush(static_cast<AHandle>(Ac_int_param(name, &args[1])), nullptr, nullptr);
      break;
    case 8:
      AGS_trash(static_cast<AHandle>(Ac_int_param(name, &args[1])), static_cast<int>(Ac_int_param(name, &args[2])));
      break;
    case 9: {
      const int size = args[1].a_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(args[1].a_size);
      if (!args[1].a_address || size <= 0) Abad_param(name);
      // One byte longer than the item, so a name that fills the item exactly still has its zero
      // byte in the buffer.
      std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
      const int result = AGS_gethostname(buffer.data(), size + 1);
      // Just the name's bytes are copied; unlike operations 12 and 13, the rest of the item is not
      // filled with spaces.
      memcpy(args[1].a_address, buffer.data(), strnlen(buffer.data(), static_cast<size_t>(size)));
      *rc = result == 0 ? 0 : AGS_get_last_error(0);
      break;
    }
    case 10:
      *rc = AGS_get_last_error(static_cast<AHandle>(Ac_int_param(name, &args[1])));
      break;
    case 11: {
      const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      const long ms = argc >= 3 ? Ac_int_param(name, &args[2]) : -1;
      // News already in the list is handed out without waiting. Otherwise AGS_run lets the layer
      // work, and socket_event fills the list during that call.
      if (g_pending.empty()) {
        if (AGS_run(h, ms, nullptr) == -1) {
          *rc = -1;
          break;
        }
      }
      // The wait ended without news: 0 tells the program so, where -1 stands for a failed wait.
      if (g_pending.empty()) {
        *rc = 0;
        break;
      }
      *rc = g_pending.front();
      // One handle for each call; the others stay for the next calls, so two connections with data
      // need two waits.
      g_pending.erase(g_pending.begin());
      break;
    }
    case 12:
    case 13: {
      const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      const int size = args[2].a_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(args[2].a_size);
      if (!args[2].a_address || size <= 0) Abad_param(name);
      std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
      if (op == 12) AGS_sockethost(h, buffer.data(), size + 1);
      else AGS_socketaddr(h, buffer.data(), size + 1);
      const size_t n = strnlen(buffer.data(), static_cast<size_t>(size));
      memcpy(args[2].a_address, buffer.data(), n);
      space_fill(args[2], n);
      break;
    }
    case 15: {
      if (!args[1].a_address || args[1].a_size < 16) Abad_param(name);
      char address[64] = "";
      const int ok = AGS_gethostaddr(address);
      // The text is cut one byte short of the item so that the zero byte fits: a 16-byte item
      // takes at most 15 characters.
      const size_t n = strnlen(address, static_cast<size_t>(args[1].a_size) - 1);
      memcpy(args[1].a_address, address, n);
      args[1].a_address[n] = 0;
      *rc = ok ? 1 : 0;
      break;
    }
    case 16:
      *rc = AGS_get_socket_port(static_cast<AHandle>(Ac_int_param(name, &args[1])));
      break;
  }
  return 0;
}

int c_ping(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || argc > 3) Abad_param(name);
  char server[64];
  Ac_str_param(name, &args[0], server, sizeof server);
  int64_t *rc = Astdlib_return_code();
  FileOps *ops = GetFileOpsPtr();
  // Without the remote-access client the answer is 1, and the program's result item is not
  // touched.
  if (!IsZaknetEnabled() || !ops || !ops->ping) {
    *rc = 1;
    return 0;
  }
  unsigned char result[8] = {};
  char empty[1] = "";
  const int port = ACGetValueShort("ZAKSERVER_PORT", 0);
  // The optional third argument is data to send along, with its item's size; without it an empty
  // string and size 0 are passed. The size travels in a pointer parameter, hence the cast below.
  void *data = argc == 3 ? static_cast<void *>(args[2].a_address) : empty;
  const int64_t size = argc == 3 ? args[2].a_size : 0;
  *rc = ops->ping(server, port, result, data, reinterpret_cast<void *>(size));
  if (*rc == 0) {
    int64_t value;
    // Copied bytewise, because a plain byte array need not be aligned for a 64-bit integer.
    memcpy(&value, result, 8);
    Aset_long(&args[1], static_cast<long>(value));
  }
  return 0;
}

int c_disconnect(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  char server[65];
  Ac_str_param(name, &args[0], server, sizeof server);
  // Without a second argument the port comes from the configuration, as it does for C$PING.
  const long port = argc == 2 ? Ac_int_param(name, &args[1]) : ACGetValueShort("ZAKSERVER_PORT", 0);
  int64_t *rc = Astdlib_return_code();
  // 2 tells the program that no client is there to disconnect; other results come from the client
  // itself.
  if (!AClDisconnectFunc) {
    *rc = 2;
    return 0;
  }
  *rc = AClDisconnectFunc(server, static_cast<int>(port));
  return 0;
}
