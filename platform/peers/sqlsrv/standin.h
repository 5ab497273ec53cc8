// vxsql-standin: our own SQL server for the SQL client library. Options,
// the users file, and the per-connection session that serves the
// protocol's interfaces over the library's reply side.
#ifndef PLATFORM_SQLSRV_STANDIN_H
#define PLATFORM_SQLSRV_STANDIN_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct dxp_osfns_t;

namespace sqlsrv {

enum class Logon { proof, dh, md5, refuse, refuse0, none };

struct Options {
  std::string data;
  int port = 0;
  std::string port_file;
  std::vector<std::string> dbs;
  std::string users;
  std::string tls_cert, tls_key;
  std::string shm_dir;
  Logon logon = Logon::proof;
  int level = 1401;
  std::string trace;
  int delay_ms = 0;      // each execution waits this long, watching for a cancel
  bool no_fn10 = false;  // netfns 10 answers -30004
  bool test_procedures = false;  // the call vxsql_double(?, ?) with an output parameter
  int identifier_case = 1;  // reported at attach: 0 upper, 1 lower, 2 sensitive, 3 mixed
};

// One user: a 32-byte salt and SHA-512(salt || password).
struct User {
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

// Reads lines name:salt:hash (hex); false with a message on a bad file.
bool read_users(const std::string &path, std::map<std::string, User> &out, std::string &err);
// With --tls: both files can be read, hold a PEM certificate and its
// private key; else false and `err` names the file and the reason.
bool check_tls_files(const Options &o, std::string &err);
// One users-file line with a fresh salt.
std::string hash_line(const std::string &name, const std::string &password);

// Appends one line to the trace file (when there is one).
void trace_line(const Options &o, const std::string &line);

// Serves one accepted connection until the client leaves; runs in the
// connection's own process. `fns` null: `handle` is a TCP socket; else
// the operations of a shared-memory session.
int serve_connection(const Options &o, const std::map<std::string, User> &users, int64_t handle,
                     const dxp_osfns_t *fns);

}  // namespace sqlsrv

#endif
