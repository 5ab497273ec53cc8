// The interface's remote procedure (function 8390): a request block of the
// COBOL file-system interface run through libvxlink's own dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standin.h"
#include "vexel/vxblock.h"

namespace vexelsrv {

// The port this server listens on, for the alias connections below.
void rpc_set_port(int port);

// The alias connection of a client: the block's engine calls reach this
// server over a connection of their own, bound to the client's session (its
// file numbers, locks and transaction). It logs on once per client under a
// reserved name with a one-time token.
class RpcAlias {
 public:
  RpcAlias() = default;
  ~RpcAlias();
  RpcAlias(const RpcAlias &) = delete;
  RpcAlias &operator=(const RpcAlias &) = delete;
  // Logs the alias on (once) for the session of connection conn_id; true
  // when it is up. Runs on the client's connection thread.
  // Once up, the engine calls of the thread's state go through the
  // in-process path.
  bool open(int conn_id, void *session, bool admin);
  // Logs it off and waits until its connection no longer uses the session.
  void close();

 private:
  std::string user_;
  bool up_ = false;
};

// The alias's side of its in-process path, made by the alias's connection
// once logged on: serve runs one request message of the alias (the frame
// the connection would read) and fills the reply message, or returns false
// for a request that must go over the connection. call does the same for
// a request given as its block and data pieces (d2 follows d1), filling
// the reply's block and data, so that neither side lays out or reads a
// message. Made on the alias's connection thread, called on its client's;
// the destructor waits for a call under way and refuses later ones. An
// empty user makes nothing.
class AliasInproc {
 public:
  using Serve = std::function<bool(const unsigned char *m, size_t n, std::vector<unsigned char> &reply)>;
  using Call = std::function<bool(const reqpb &pb, const unsigned char *d1, size_t l1, const unsigned char *d2,
                                  size_t l2, rsppb &rb, std::vector<unsigned char> &data)>;
  AliasInproc(const std::string &user, Serve serve, Call call);
  ~AliasInproc();
  AliasInproc(const AliasInproc &) = delete;
  AliasInproc &operator=(const AliasInproc &) = delete;
  struct Slot;

 private:
  std::shared_ptr<Slot> slot_;
};

// For the logon: the user record of a reserved alias name whose token has
// not been used yet (the entry is spent by the lookup).
bool rpc_alias_user(const std::string &user, User &out);
// For the alias's connection: the session it acts on (null when the name
// is no alias), and the end of its use.
void *rpc_alias_session(const std::string &user);
void rpc_alias_done(const std::string &user);

// Once per process, before the first request: the interface's server
// start; rpc_stop its end, after the connections are gone.
void rpc_start();
void rpc_stop();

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
