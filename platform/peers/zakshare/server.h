// Our shared-code server: the master block, a loopback listener and the
// table of shared programs, serving one client connection at a time.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "cobexec/share.h"

namespace zakshare {

// One program whose code lives in a segment of ours.
struct SharedProgram {
  std::string name;
  uint32_t code_size = 0;
  int32_t compile_date = 0;
  int shmid = -1;
  bool filled = false;   // LOADED came; until then the filler is at work
  int loads = 0;         // LOADs answered with the segment
  int unloads = 0;
};

// STATUS_PROGRAM errors of ours.
enum StatusError : int32_t {
  kOk = 0,
  kBeingFilled = 1,     // another runtime is still filling the segment
  kNoSegment = 2,       // the segment could not be made
  kBadIdentity = 3,     // no name, or a code size of 0 or above the limit
};

// Segments are this much larger than the code: room for the end-of-code
// bytes the loader writes behind it.
constexpr size_t kSegmentSlack = 4096;
// The largest code we share (the loader never needs more in one program).
constexpr uint32_t kMaxCodeSize = 64u << 20;

class Server {
 public:
  Server() = default;
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  // Creates and initialises the master block and the listener on
  // 127.0.0.1 at a port the system chooses, and publishes the port (status
  // 2). False (with a line on standard error) when another server runs or
  // a step fails; what was made is removed again.
  bool start();
  // Serves until KILL or a termination signal; then removes everything.
  void run();
  // Removes the program segments and the master block; idempotent.
  void cleanup();

  int port() const { return port_; }
  const std::vector<SharedProgram> &programs() const { return programs_; }

 private:
  enum class After { Continue, Kill };
  void serve(int descriptor);
  After answer(AHandle connection, const AshareMessage &request);
  SharedProgram *find(const AshareMessage &m);
  void drop(SharedProgram *p);
  std::string info_text() const;

  int listener_ = -1;
  int port_ = 0;
  bool master_ = false;
  std::vector<SharedProgram> programs_;
};

// Set by the termination signals; run() returns soon after.
void install_signal_handlers();
bool termination_requested();

// The user id that owns the loopback TCP connection whose local end is at
// peer_port and remote end at our_port, from /proc/net/tcp; -1 when unknown.
long loopback_peer_uid(int peer_port, int our_port);

}  // namespace zakshare
