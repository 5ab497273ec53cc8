// The shared-code server's work: the master block, the loopback listener,
// the handshake into encrypted remote mode and the answers to each message.
#include "platform/peers/zakshare/server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cobexec/share.h"
#include "kelmo/ags.h"

namespace zakshare {

namespace {

// Raised by the signal handler and, after a KILL message, by serve(), so both ways of stopping
// leave run() through the same loop condition.
volatile sig_atomic_t g_terminate = 0;

// Storing into the flag is all a handler may do here; closing sockets and removing segments is not
// async-signal-safe work and waits for run().
void on_terminate(int) { g_terminate = 1; }

// Limits how long a silent client can hold up the others, since connections are served one after
// another in a single thread.
constexpr int kSessionTimeoutSeconds = 10;
// A signal that lands between the loop's test and poll() does not interrupt the poll; this bounds
// the delay before it is noticed to half a second.
constexpr int kPollMillis = 500;

// All three fields identify a program, so PROGA with 1000 bytes and PROGA with 2000 bytes are
// separate entries with separate segments.
bool same_program(const SharedProgram &p, const AshareMessage &m) {
  return p.name == m.program_name && p.code_size == m.program_code_size &&
         p.compile_date == m.program_compile_date;
}

}  // namespace

void install_signal_handlers() {
  struct sigaction sa;
  // Zeroed flags mean no SA_RESTART: a blocking call is interrupted by the signal and run() gets
  // to test the flag.
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_terminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Without this, a reply written to a client that has already hung up would end the whole process
  // instead of returning an error.
  signal(SIGPIPE, SIG_IGN);
}

bool termination_requested() { return g_terminate != 0; }

// Covers a server that was started but never run; after run() this second cleanup finds nothing
// left to do.
Server::~Server() { cleanup(); }

// The order matters: the master block comes first because creating it is what detects a second
// server, and the port is published last, when the socket already listens, so a client that reads
// it can connect at once.
bool Server::start() {
  AGS_startup();
  if (!Ashare_shm_create_master_block()) {
    fprintf(stderr, "zakshare: no master block could be created (is a server running already?)\n");
    return false;
  }
  // Set only once the block is ours; the failure return above must not lead cleanup() to remove
  // the block of another running server.
  master_ = true;
  if (!Ashare_shm_initialize_master_block()) {
    fprintf(stderr, "zakshare: the master block could not be initialised\n");
    cleanup();
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;  // the system chooses
  // getsockname() below overwrites the address with the one actually bound, which is how the
  // chosen port becomes known.
  socklen_t len = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    fprintf(stderr, "zakshare: cannot listen on 127.0.0.1: %s\n", strerror(errno));
    cleanup();
    return false;
  }
  port_ = ntohs(a.sin_port);
  if (!Ashare_shm_update_master_block(port_)) {
    fprintf(stderr, "zakshare: the port could not be published\n");
    cleanup();
    return false;
  }
  Ashare_trace(ASHARE_TRACE_DAEMON, "listening on port %d\n", port_);
  return true;
}

void Server::run() {
  while (!termination_requested()) {
    pollfd pf = {listener_, POLLIN, 0};
    const int r = poll(&pf, 1, kPollMillis);
    if (r < 0 && errno != EINTR) break;
    // Covers both a timeout (0) and an interrupted poll (-1 with EINTR); either way the loop
    // condition is tested again.
    if (r <= 0) continue;
    sockaddr_in peer;
    socklen_t len = sizeof peer;
    const int fd = accept(listener_, reinterpret_cast<sockaddr *>(&peer), &len);
    if (fd < 0) continue;
    // Only runtimes of our own user (or root) are served: anyone else could
    // stop the server or have it make segments.
    const long uid = loopback_peer_uid(ntohs(peer.sin_port), port_);
    // The unknown owner, -1, is refused first, before the cast to the unsigned uid_t could turn it
    // into a large valid-looking id.
    if (uid < 0 || (static_cast<uid_t>(uid) != geteuid() && uid != 0)) {
      Ashare_trace(ASHARE_TRACE_DAEMON, "connection of user %ld refused\n", uid);
      close(fd);
      continue;
    }
    serve(fd);
  }
  cleanup();
}

// Takes over the descriptor: it is closed directly only while no handle exists for it, and through
// the handle from then on.
void Server::serve(int descriptor) {
  const AHandle h = AGS_create_from_socket(descriptor, nullptr);
  if (!h) {
    close(descriptor);
    return;
  }
  // Set before the first receive, so that a client which connects and says nothing is covered too.
  int seconds = kSessionTimeoutSeconds;
  AGS_control(h, AGS_CTL_SET_TIMEOUT, &seconds);
  AshareMessage m;
  if (!Ashare_message_receive(h, &m, ASHARE_HANDSHAKE)) {
    AGS_close_socket(h);
    return;
  }
  AshareMessage reply;
  Ashare_message_set_header(&reply, ASHARE_HANDSHAKE);
  int on = 1;  // the responding side of remote mode
  // The handshake reply has to go out before the switch, as the client still expects it in the
  // plain mode it used for its own handshake.
  if (!Ashare_message_send(h, &reply) || AGS_control(h, AGS_CTL_REMOTE, &on) != 0) {
    Ashare_trace(ASHARE_TRACE_DAEMON, "handshake failed\n");
    AGS_close_socket(h);  // nothing when the negotiation released it
    return;
  }
  // The client closes after its request; a connection the negotiation
  // released is gone already (the receive fails on it).
  bool kill = false;
  while (Ashare_message_receive(h, &m, ASHARE_ANY)) {
    if (answer(h, m) == After::Kill) {
      kill = true;
      break;
    }
  }
  AGS_close_socket(h);
  // Raised after the session is closed; answer() has sent the acknowledgement by then.
  if (kill) g_terminate = 1;
}

// The result points into the vector and is valid only until the next push_back or erase.
SharedProgram *Server::find(const AshareMessage &m) {
  for (SharedProgram &p : programs_)
    if (same_program(p, m)) return &p;
  return nullptr;
}

// The pointer must come from find(), because its distance from the start of the vector gives the
// index to erase.
void Server::drop(SharedProgram *p) {
  Ashare_shmctl_rmid(p->shmid);
  programs_.erase(programs_.begin() + (p - programs_.data()));
}

std::string Server::info_text() const {
  std::string text;
  char line[160];
  snprintf(line, sizeof line, "zakshare pid %d port %d programs %zu\n", static_cast<int>(getpid()), port_,
           programs_.size());
  text += line;
  for (const SharedProgram &p : programs_) {
    snprintf(line, sizeof line, "%s size=%u date=%d shmid=%d %s loads=%d unloads=%d\n", p.name.c_str(),
             p.code_size, p.compile_date, p.shmid, p.filled ? "loaded" : "filling", p.loads, p.unloads);
    text += line;
  }
  return text;
}

// Only KILL ends the session from this side. LOADED, UNLOAD and ATTACH_FAILED are acknowledged
// even when they name an unknown program, which changes nothing in the table.
Server::After Server::answer(AHandle h, const AshareMessage &m) {
  AshareMessage r;
  switch (m.type) {
    case ASHARE_LOAD: {
      Ashare_message_set_header(&r, ASHARE_STATUS_PROGRAM);
      // Refusals carry -1, so no reply names a segment unless the client may attach it.
      r.shmid = -1;
      SharedProgram *p = find(m);
      if (!m.program_name[0] || m.program_code_size == 0 || m.program_code_size > kMaxCodeSize) {
        r.error = kBadIdentity;
      } else if (p && !p->filled) {
        // The client gets no segment id here, as the code in it may be incomplete until LOADED
        // arrives. The refusal is not counted in loads.
        r.error = kBeingFilled;
      } else if (p) {
        r.status = 1;
        r.shmid = p->shmid;
        ++p->loads;
      } else {
        int id = -1;
        // IPC_PRIVATE makes a new segment on each call, reachable only through the id in the
        // reply. A program of 1000 bytes gets 1000 + 4096 = 5096 bytes; the owner may write and
        // others only read.
        if (!Ashare_shmget(IPC_PRIVATE, size_t{m.program_code_size} + kSegmentSlack, IPC_CREAT | 0644, &id)) {
          r.error = kNoSegment;
        } else {
          SharedProgram fresh;
          fresh.name = m.program_name;
          fresh.code_size = m.program_code_size;
          fresh.compile_date = m.program_compile_date;
          fresh.shmid = id;
          fresh.loads = 1;
          programs_.push_back(fresh);
          // Tells this one client to load the code itself and then report LOADED or ATTACH_FAILED;
          // later LOADs depend on that report.
          r.status = ASHARE_FILL_IT;
          r.shmid = id;
        }
      }
      Ashare_message_send(h, &r);
      return After::Continue;
    }
    case ASHARE_LOADED:
      if (SharedProgram *p = find(m)) p->filled = true;
      break;
    case ASHARE_UNLOAD:
      if (SharedProgram *p = find(m)) ++p->unloads;
      break;
    case ASHARE_ATTACH_FAILED:
      // A segment nobody filled is of no use to the next runtime either.
      if (SharedProgram *p = find(m); p && !p->filled) drop(p);
      break;
    case ASHARE_INFO: {
      const std::string text = info_text();
      Ashare_message_set_header(&r, ASHARE_DATA);
      // The length travels in the DATA message so that the client knows how many raw bytes to read
      // next.
      r.size = static_cast<uint32_t>(text.size());
      if (Ashare_message_send(h, &r)) Ashare_message_send_raw(h, text.data(), static_cast<int>(text.size()));
      return After::Continue;
    }
    case ASHARE_KILL:
      Ashare_message_set_header(&r, ASHARE_ACK);
      Ashare_message_send(h, &r);
      return After::Kill;
    default:
      break;  // HANDSHAKE again, ACK, DATA, STATUS_PROGRAM: acknowledged
  }
  Ashare_message_set_header(&r, ASHARE_ACK);
  Ashare_message_send(h, &r);
  return After::Continue;
}

// Each resource is reset after its release (empty table, false, -1), which is what makes repeated
// calls and calls after a half-finished start() harmless.
void Server::cleanup() {
  for (const SharedProgram &p : programs_) Ashare_shmctl_rmid(p.shmid);
  programs_.clear();
  if (master_) Ashare_shm_remove_shared_memory();
  master_ = false;
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

}  // namespace zakshare
