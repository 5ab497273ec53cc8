// Fuzz target: the data a remote CALL returns into the calling program's
// items (ZakConnectCallRemote). An input is a byte that chooses the items'
// sizes, then the remote runtime's messages, each a 2-byte big-endian
// length and that many bytes (a result, an error, an end with its message
// or anything else). A loopback peer plays the remote call server's login
// and start, then answers each call with the next message and ends the
// connection when they run out (or when the client sends nothing more for
// a while). Two calls are made on the one connection. Nothing may be
// written past an item, and items passed by value or by content come back
// as they went.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/include/remclnt/remcall.h"
#include "client/include/remclnt/remclnt.h"
#include "fuzz/loopback.h"
#include "fuzz/unsound.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"

namespace {

using fuzz::unsound;

using fuzz::be16;
using fuzz::be32;
using fuzz::ok;

// A remote call server's login of this process's user, then the reply to
// the start request with the ready byte of the runtime it starts, as the
// client's own tests script them.
std::vector<std::string> started() {
  return {ok(be32(REMCLNT_MAGIC_RCL)), ok(be32(0x00020003) + be32(81)), ok(), ok(std::string(1, '\0')),
          be32(static_cast<std::uint32_t>(-4)) + be16(1) + be16(109), ok() + std::string(1, '\0')};
}

// After the start the runtime's messages are a type byte and a length: one
// shorter than it announces ends the connection.
bool ends_connection(std::size_t index, const std::string &r) {
  return index >= 6 && (r.size() < 5 || r.size() - 5 < fuzz::peer_word(r, 1));
}

constexpr unsigned char kGuard = 0xA5;

// The shown message of a runtime that ended: a text with its end.
void shown(const char *text) {
  if (text) (void)std::strlen(text);
}

// One item with a guard after it; its passing mode (0 by reference, 1 by
// content, 2 by value).
struct Item {
  std::vector<unsigned char> bytes;
  std::int64_t length;
  int passing;
  Item(std::int64_t n, int mode, unsigned char fill) : bytes(static_cast<std::size_t>(n) + 16, kGuard), length(n), passing(mode) {
    std::memset(bytes.data(), fill, static_cast<std::size_t>(n));
  }
  void check(unsigned char fill) const {
    for (std::size_t i = static_cast<std::size_t>(length); i < bytes.size(); ++i)
      if (bytes[i] != kGuard) unsound("returned data past an item");
    if (passing != 0)
      for (std::int64_t i = 0; i < length; ++i)
        if (bytes[static_cast<std::size_t>(i)] != fill) unsound("an item not passed by reference changed");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    if (AGS_startup() != 1) return false;
    ACInit();
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 2);
    ZakConnectStartup();
    AClientRegisterProcedure("AprintShutdownError", reinterpret_cast<void *>(shown));
    return true;
  }();
  if (!ready || size < 1) return 0;
  if (fuzz::peer_stop[0] < 0 && pipe(fuzz::peer_stop) != 0) return 0;
  const std::uint8_t shape = data[0];
  std::vector<std::string> replies = started();
  for (std::size_t at = 1; at + 2 <= size && replies.size() < 64;) {
    const std::size_t n = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    at += 2;
    const std::size_t take = n < size - at ? n : size - at;
    replies.emplace_back(reinterpret_cast<const char *>(data + at), take);
    at += take;
  }
  unsigned short port = 0;
  const int listener = fuzz::listen_loopback(&port);
  if (listener < 0) return 0;
  std::thread server([listener, &replies] { fuzz::serve_replies(listener, replies, ends_connection); });
  const std::string name = "zakrccp://127.0.0.1:" + std::to_string(port) + ":/objs/SUB";
  // By reference (alphanumeric, then binary), by value, by content, by
  // reference again; sizes from the shape byte.
  Item items[] = {Item(1 + (shape & 7) * 9, 0, 'x'), Item(shape & 8 ? 2 : 4, 0, 0), Item(4, 2, 7),
                  Item(3 + (shape >> 4), 1, 'c'), Item(shape & 0x80 ? 0 : 5, 0, 'r')};
  const unsigned char fills[] = {'x', 0, 7, 'c', 'r'};
  const std::uint16_t types[] = {16, 11, 11, 16, 16};
  ZakConnectParam params[5] = {};
  for (int i = 0; i < 5; ++i) {
    params[i].address = items[i].bytes.data();
    params[i].length = items[i].length;
    params[i].type = types[i];
    params[i].digits = types[i] == 11 ? 9 : 0;
    params[i].passing = static_cast<std::uint64_t>(items[i].passing);
  }
  const int count = 1 + (shape >> 5 & 3) + (shape & 0x80 ? 1 : 0);
  for (int call = 0; call < 2; ++call) {
    (void)ZakConnectCallRemote(name.c_str(), count, params);
    for (int i = 0; i < 5; ++i) items[i].check(fills[i]);
  }
  const char done = 1;
  if (write(fuzz::peer_stop[1], &done, 1) != 1) unsound("the peer cannot be stopped");
  server.join();
  char drop;
  if (read(fuzz::peer_stop[0], &drop, 1) != 1) unsound("the peer's stop went missing");
  ZakConnectShutdown();
  ZakConnectStartup();
  return 0;
}
