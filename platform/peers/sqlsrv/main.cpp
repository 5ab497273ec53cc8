// vxsql-standin's command line, listening socket and per-connection
// processes.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/peers/sqlsrv/shm.h"
#include "platform/peers/sqlsrv/standin.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }
// An empty handler is enough: once SIGCHLD is caught, an exiting child interrupts poll in main,
// and the loop then reaps it. At its default disposition the signal would be discarded and would
// not wake poll.
void on_child(int) {}

int usage() {
  std::fprintf(stderr,
               "usage: vxsql-standin --data DIR [--port N] [--port-file F] [--db NAME]... [--users FILE]\n"
               "                     [--tls CERT KEY] [--shm-dir DIR] [--logon proof|dh|md5|refuse|refuse0|none]\n"
               "                     [--level N] [--trace FILE] [--delay MS] [--fault no-fn10] [--identifier-case N]\n"
               "                     [--test-procedures]\n"
               "       vxsql-standin --hash NAME PASSWORD\n");
  return 2;
}

bool parse(int argc, char **argv, sqlsrv::Options &o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the following argument as the value and moves i past it. With none left it gives
    // nullptr, so the option's branch is not taken, nothing further down the chain matches and
    // parse returns false.
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    const char *v = nullptr;
    if (a == "--data" && (v = next())) o.data = v;
    else if (a == "--port" && (v = next())) o.port = std::atoi(v);
    else if (a == "--port-file" && (v = next())) o.port_file = v;
    else if (a == "--db" && (v = next())) o.dbs.push_back(v);
    else if (a == "--users" && (v = next())) o.users = v;
    else if (a == "--tls" && i + 2 < argc) {
      o.tls_cert = argv[++i];
      o.tls_key = argv[++i];
    } else if (a == "--shm-dir" && (v = next())) o.shm_dir = v;
    else if (a == "--level" && (v = next())) o.level = std::atoi(v);
    else if (a == "--trace" && (v = next())) o.trace = v;
    else if (a == "--delay" && (v = next())) o.delay_ms = std::atoi(v);
    else if (a == "--identifier-case" && (v = next())) o.identifier_case = std::atoi(v);
    else if (a == "--test-procedures") o.test_procedures = true;
    else if (a == "--fault" && (v = next())) {
      if (std::string(v) != "no-fn10") return false;
      o.no_fn10 = true;
    }
    else if (a == "--logon" && (v = next())) {
      std::string m = v;
      if (m == "proof") o.logon = sqlsrv::Logon::proof;
      else if (m == "dh") o.logon = sqlsrv::Logon::dh;
      else if (m == "md5") o.logon = sqlsrv::Logon::md5;
      else if (m == "refuse") o.logon = sqlsrv::Logon::refuse;
      else if (m == "refuse0") o.logon = sqlsrv::Logon::refuse0;
      else if (m == "none") o.logon = sqlsrv::Logon::none;
      else return false;
    } else return false;
  }
  // Port 0 is allowed: the system then picks a free port, which main reads back with getsockname
  // before it starts shared memory or writes the port file.
  if (o.data.empty() || o.port < 0 || o.port > 65535 || o.level < 0 || o.level > 0xFFFFFF || o.delay_ms < 0 ||
      o.identifier_case < 0 || o.identifier_case > 3)
    return false;
  // A name becomes the file DIR/NAME.db in make_dbs, so a slash, which would lead into another
  // directory, is refused.
  for (const auto &d : o.dbs)
    if (d.empty() || d.find('/') != std::string::npos || d.size() > 64) return false;
  if (o.dbs.empty()) o.dbs.push_back("demo");
  return true;
}

// Each database exists (made empty when absent) before a client comes.
bool make_dbs(const sqlsrv::Options &o) {
  for (const auto &d : o.dbs) {
    sqlite3 *db = nullptr;
    std::string path = o.data + "/" + d + ".db";
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // WAL mode is stored in the database file, so sessions that open it later work in it without
    // asking, and their readers do not block a writer.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
      std::fprintf(stderr, "vxsql-standin: cannot make database %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hash") == 0) {
    std::printf("%s\n", sqlsrv::hash_line(argv[2], argv[3]).c_str());
    return 0;
  }
  sqlsrv::Options o;
  if (!parse(argc, argv, o)) return usage();
  std::map<std::string, sqlsrv::User> users;
  std::string err;
  // Users, TLS files and databases are checked before the socket is opened, so a configuration
  // error ends the program before a client can connect.
  if (!sqlsrv::read_users(o.users, users, err)) {
    std::fprintf(stderr, "vxsql-standin: users file %s: %s\n", o.users.c_str(), err.c_str());
    return 1;
  }
  if (!sqlsrv::check_tls_files(o, err)) {
    std::fprintf(stderr, "vxsql-standin: --tls: %s\n", err.c_str());
    return 1;
  }
  if (!make_dbs(o)) return 1;
  // A write to a client that has gone then fails with EPIPE instead of killing the process.
  // Ignored signals stay ignored in the forked children.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction sc {};
  sc.sa_handler = on_child;
  sigaction(SIGCHLD, &sc, nullptr);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(o.port));
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
    std::fprintf(stderr, "vxsql-standin: cannot listen on 127.0.0.1:%d: %s\n", o.port, std::strerror(errno));
    return 1;
  }
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
  o.port = ntohs(a.sin_port);
  // Shared memory is ready before the port is announced.
  sqlsrv::ShmServer shm;
  if (!o.shm_dir.empty()) {
    if (!shm.start(o, o.port, err)) {
      std::fprintf(stderr, "vxsql-standin: shared memory: %s\n", err.c_str());
      return 1;
    }
  }
  if (!o.port_file.empty()) {
    // rename replaces the target in one step, so a process waiting for the port file finds no
    // half-written number. The inner block closes, and so flushes, the stream before the rename.
    std::string tmp = o.port_file + ".tmp";
    {
      std::ofstream pf(tmp);
      pf << o.port << "\n";
    }
    std::rename(tmp.c_str(), o.port_file.c_str());
  }
  std::set<pid_t> children;
  while (!g_stop) {
    // Reaps ended children and forgets their pids, so that the kill at shutdown cannot hit another
    // process that has since been given the same number.
    for (pid_t p; (p = waitpid(-1, nullptr, WNOHANG)) > 0;) children.erase(p);
    struct pollfd q[2] = {{fd, POLLIN, 0}, {shm.fd(), POLLIN, 0}};
    // The one-second limit bounds how long a signal that arrives just before poll can go
    // unnoticed.
    if (poll(q, shm.fd() >= 0 ? 2 : 1, 1000) <= 0) continue;  // EINTR from SIGCHLD or SIGTERM
    bool local = shm.fd() >= 0 && (q[1].revents & POLLIN);
    int c = accept4(local ? shm.fd() : fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    if (!local) {
      // Replies go out as soon as they are written.
      int nodelay = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    }
    if (local) shm.give_back_unit();
    // Each connection needs its own process because session.cpp keeps the session in a
    // process-wide variable.
    pid_t pid = fork();
    if (pid == 0) {
      close(fd);
      // The child inherits on_term, which merely sets a flag; with the default action back, the
      // SIGTERM sent at shutdown ends it.
      signal(SIGTERM, SIG_DFL);
      signal(SIGCHLD, SIG_DFL);
      // _exit skips exit handlers and the flushing of stdio buffers copied from the parent.
      if (local) _exit(sqlsrv::serve_shm_logon(o, users, c));
      _exit(sqlsrv::serve_connection(o, users, c, nullptr));
    }
    if (pid > 0) children.insert(pid);
    // The parent has to close its copy, or the client would not see the connection end when the
    // child exits. After a failed fork this drops the client at once.
    close(c);
  }
  close(fd);
  // The connections' processes end with the server.
  for (pid_t p : children) kill(p, SIGTERM);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  shm.stop();
  return 0;
}
