// vexel-standin: our own database server for the engine client, a real
// process speaking the client's protocol on loopback.
#ifndef PLATFORM_VEXELSRV_STANDIN_H
#define PLATFORM_VEXELSRV_STANDIN_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexelsrv {

struct User {
  std::vector<unsigned char> salt, hash;  // hash = SHA-512(salt || password); empty: no password step
  bool admin = false;
};

struct Options {
  std::string data_dir, port_file, trace_file, fault;
  int port = 0;
  int flavour = 2;             // 1: the server works most significant byte first
  uint32_t options = 0xCC;     // long blocks 0x40, checksums 0x80, version 12
  // 0x1000 and 0x80000: the replication reader; 0x10000 extended batches;
  // 0x400000 lock-on-read of block requests (SETOPS 0x80); 0x2 rebuilds
  // with options in the temporary-file member
  uint32_t attributes = 0x149104A;
  std::string tls_cert, tls_key;  // both set: the logon must ask for TLS and gets it
  bool key_agreement = false;     // the password comes encrypted under a DH 2048 key
  std::map<std::string, User> users;
  std::string shm_dir, shm_name;  // both set: shared-memory logons beside TCP
  int engine_id = 0;              // the engine id the cluster list reports as current
  std::string cluster_file;       // the server list (subcode 84)
  std::string bcast_pem, bcast_aes;  // both set: a failover broadcast on SIGUSR1
  std::map<int, uint32_t> syscfg;    // SYSCFG entries set from the command line
  bool sql = false;                  // answer VXSQLCTL as a server with an SQL engine
  int lock_timeout = 30;             // seconds a waiting lock waits when the client set none
};

// A connection's messages through a transport other than the TCP framing.
struct MsgPort {
  virtual ~MsgPort() = default;
  virtual bool read(std::vector<unsigned char> &m) = 0;  // false: the peer left
  virtual bool write(const std::vector<unsigned char> &m) = 0;
  // Whether the peer is known to have left (checked while a request waits).
  virtual bool gone() const { return false; }
};
// Serves one connection (logon, then requests) through the port.
void serve_port(MsgPort &port, const Options &o);
// True once the server is ending.
bool stopping();

// Shared-memory logons (shm.cpp): the name file, logon semaphore and
// segment and the logon socket in shm_dir; false with a message.
bool shm_start(const Options &o, std::string &err);
// Tells connected clients the server goes away and removes every IPC
// object and file it made.
void shm_stop();

// Parses the users file (name:salt:hash[:admin], hex); false with a message
// on a bad line.
bool load_users(const std::string &path, std::map<std::string, User> &users, std::string &err);
// A user with a fresh salt.
User make_user(const std::string &password, bool admin);
// One users-file line for the name and password, with a fresh salt.
std::string hash_line(const std::string &name, const std::string &password);

// Listens on 127.0.0.1 and serves until SIGTERM or an administrator's
// server stop; the exit status.
int serve(const Options &o);

}  // namespace vexelsrv

#endif
