// The interface's remote procedure (function 8390): a request block of the
// COBOL file-system interface run through libvxlink's own dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexelsrv {

// Once per process, before the first request: the interface's server start.
void rpc_start();

// A log line of the running operation handed to the client; true when the
// client asks to stop (997).
using RpcRelay = std::function<bool(const char *line)>;

struct RpcResult {
  int16_t err = 0;      // an engine error of the exchange itself (749: a malformed header)
  int32_t result = 0;   // the dispatcher's result
  std::vector<unsigned char> reply;
};

// data: the 32-byte header (numbers in the connection's order, big when
// words travel most significant byte first) and the block; room: the reply
// room the client gave. relay is used when the header asks for log lines.
RpcResult rpc_serve(const std::vector<unsigned char> &data, bool big, int32_t room, const RpcRelay &relay);

}  // namespace vexelsrv
