// vxsql-standin's shared-memory sessions beside TCP.
#ifndef PLATFORM_SQLSRV_SHM_H
#define PLATFORM_SQLSRV_SHM_H

#include <sys/types.h>

#include <string>

#include "platform/peers/sqlsrv/standin.h"

namespace sqlsrv {

// The key file, the logon semaphore and segment and the logon socket of
// one server; stop() removes them.
class ShmServer {
 public:
  bool start(const Options &o, int port, std::string &err);
  void stop();
  int fd() const { return fd_; }
  // The unit a client took before its logon goes back.
  void give_back_unit();

 private:
  std::string dir_, keyfile_, sockpath_;
  key_t key_ = 0;
  int sem_ = -1, seg_ = -1, fd_ = -1;
};

// A logon on an accepted logon socket, then the session; in the
// session's own process.
int serve_shm_logon(const Options &o, const std::map<std::string, User> &users, int fd);

}  // namespace sqlsrv

#endif
