// vxsql-standin against raw messages: functions it does not serve,
// malformed and truncated requests (the connection closes, the server
// lives on), the request trace and the shutdown request.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sqlclient/internal/sql_env.h"
#include "sqlclient/net/sql_standin.h"

namespace {

using vxsql_test::SqlStandIn;

void be32(std::vector<char> &m, size_t at, uint32_t v) {
  m[at] = static_cast<char>(v >> 24);
  m[at + 1] = static_cast<char>(v >> 16);
  m[at + 2] = static_cast<char>(v >> 8);
  m[at + 3] = static_cast<char>(v);
}
uint32_t rd(const std::vector<char> &m, size_t at) {
  auto *u = reinterpret_cast<const unsigned char *>(m.data() + at);
  return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// A request: header (big-endian) and body.
std::vector<char> request(const char *iface, int func, const std::vector<char> &body, uint32_t total = 0,
                          uint32_t name_len = 0) {
  std::vector<char> m(68 + body.size(), 0);
  m[0] = 1;
  be32(m, 8, total ? total : static_cast<uint32_t>(68 + body.size()));
  be32(m, 12, 134219129u);
  be32(m, 20, name_len ? name_len : static_cast<uint32_t>(strlen(iface)));
  memcpy(&m[24], iface, strlen(iface));
  be32(m, 56, 10);
  be32(m, 60, static_cast<uint32_t>(func));
  std::copy(body.begin(), body.end(), m.begin() + 68);
  return m;
}

std::vector<char> str_item(const std::string &s) {
  std::vector<char> b(4 + (s.size() + 3) / 4 * 4, 0);
  be32(b, 0, static_cast<uint32_t>(s.size()));
  memcpy(b.data() + 4, s.data(), s.size());
  return b;
}

class Raw {
 public:
  explicit Raw(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  ~Raw() { close(fd_); }
  bool ok() const { return ok_; }
  void send(const std::vector<char> &m) { ASSERT_EQ(write(fd_, m.data(), m.size()), (ssize_t)m.size()); }
  // One reply, or an empty vector when the server closed (10 s at most).
  std::vector<char> reply() {
    std::vector<char> m(68);
    if (!read_all(m.data(), 68)) return {};
    uint32_t total = rd(m, 8);
    if (total < 68 || total > 1000000) return {};
    m.resize(total);
    if (!read_all(m.data() + 68, total - 68)) return {};
    return m;
  }

 private:
  bool read_all(char *p, size_t n) {
    while (n) {
      struct pollfd q = {fd_, POLLIN, 0};
      if (poll(&q, 1, 10000) <= 0) return false;
      ssize_t k = read(fd_, p, n);
      if (k <= 0) return false;
      p += k, n -= static_cast<size_t>(k);
    }
    return true;
  }
  int fd_;
  bool ok_ = false;
};

// A proper connect through the library still works.
bool can_connect(const SqlStandIn &s) {
  sql_env_t *env = nullptr;
  zm_alloc_sqlenv(&env);
  sqlca_t ca;
  std::string cs = s.connstr();
  bool ok = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca) != nullptr;
  zm_free_sqlenv(env);
  return ok;
}

TEST(StandIn, UnservedFunctionAnswersMinus30004) {
  SqlStandIn s;
  Raw r(s.port());
  ASSERT_TRUE(r.ok());
  r.send(request("netfns", 20, {}));
  std::vector<char> m = r.reply();
  ASSERT_EQ(m.size(), 68u);
  EXPECT_EQ(static_cast<int32_t>(rd(m, 64)), -30004);
  // The connection goes on: the lookup is answered.
  std::vector<char> body = str_item("demo");
  std::vector<char> u = str_item("N");
  body.insert(body.end(), u.begin(), u.end());
  r.send(request("netinit", 2, body));
  m = r.reply();
  ASSERT_EQ(m.size(), 68u);
  EXPECT_EQ(rd(m, 64), 0u);
  EXPECT_NE(s.trace().find("request netfns 20\n"), std::string::npos);
  EXPECT_NE(s.trace().find("request netinit 2\n"), std::string::npos);
}

TEST(StandIn, MalformedRequestsCloseTheConnectionOnly) {
  SqlStandIn s;
  std::vector<char> lookup = str_item("demo");
  std::vector<char> over = lookup;
  be32(over, 0, 0x7FFFFFF0u);  // a string longer than the body
  struct Case {
    const char *what;
    std::vector<char> msg;
  };
  const Case kCases[] = {
      {"total below a header", request("netinit", 2, {}, 20)},
      {"total of 2 GB", request("netinit", 2, {}, 0x7FFFFFF0u)},
      {"interface name of 40 bytes", request("netinit", 2, {}, 0, 40)},
      {"unknown interface", request("nosuch", 1, {})},
      {"string past the body", request("netinit", 2, over)},
      {"attach before the lookup's strings", request("netfns", 1, {1, 2, 3})},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    Raw r(s.port());
    ASSERT_TRUE(r.ok());
    r.send(c.msg);
    std::vector<char> m = r.reply();
    EXPECT_TRUE(m.empty() || static_cast<int32_t>(rd(m, 64)) < 0);
    EXPECT_TRUE(r.reply().empty());  // closed
    EXPECT_TRUE(s.alive());
  }
  {
    // Half a header, then the client goes away.
    Raw r(s.port());
    std::vector<char> m = request("netinit", 2, {});
    m.resize(30);
    r.send(m);
  }
  EXPECT_TRUE(can_connect(s));
}

TEST(StandIn, ShutdownRequestEndsTheConnection) {
  SqlStandIn s;
  Raw r(s.port());
  r.send(request("cntl_iface", 2, {}));
  std::vector<char> m = r.reply();
  ASSERT_EQ(m.size(), 68u);
  EXPECT_EQ(rd(m, 64), 0u);
  EXPECT_TRUE(r.reply().empty());
  EXPECT_TRUE(s.alive());
  EXPECT_TRUE(can_connect(s));
}

TEST(StandIn, HashLine) {
  std::string line = vxsql_test::standin_hash("bob", "pw");
  // name:salt:hash with a 32-byte salt and a 64-byte digest in hex.
  ASSERT_EQ(line.size(), 3 + 1 + 64 + 1 + 128u);
  EXPECT_EQ(line.substr(0, 4), "bob:");
  EXPECT_NE(line, vxsql_test::standin_hash("bob", "pw"));  // a fresh salt
}

// Runs the stand-in with `args` (in its own directory, its output to a
// file); the exit status and what it wrote.
std::pair<int, std::string> run_standin(const std::string &dir, const std::string &args) {
  const std::string out = dir + "/out";
  const std::string cmd = std::string(SQLSTANDIN_PROGRAM) + " --data " + dir + " --port 0 " + args + " >" + out +
                          " 2>&1 </dev/null";
  const int rc = system(cmd.c_str());
  std::ifstream f(out);
  std::stringstream text;
  text << f.rdbuf();
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text.str()};
}

TEST(StandIn, StartUpRefusesWhatItCannotServe) {
  // TLS files that cannot be read or are no certificate and key, and a
  // users file with a malformed line, end the start with status 1, the
  // file and the reason (the line's number); the server never listens.
  char tmpl[] = "/tmp/sqlstandin-start-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string good = vxsql_test::standin_hash("alice", "secret");
  {
    std::ofstream(dir + "/users") << good << "\n\n" << good.substr(0, 10) << "\n";
    std::ofstream(dir + "/users2") << good << "\nbob:0011:zz\n";
    std::ofstream(dir + "/notpem") << "hello\n";
  }
  struct Case {
    std::string args, text;
  };
  const Case kCases[] = {
      {"--tls " + dir + "/missing.pem " + dir + "/notpem", dir + "/missing.pem: No such file or directory"},
      {"--tls " + dir + "/notpem " + dir + "/missing.key", dir + "/missing.key: No such file or directory"},
      {"--tls " + dir + "/notpem " + dir + "/notpem", dir + "/notpem: not a PEM certificate"},
      {"--users " + dir + "/users", "line 3: not name:salt:hash"},
      {"--users " + dir + "/users2", "line 2: salt or hash is not hexadecimal"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args);
    auto [rc, text] = run_standin(dir, c.args);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  // The usage text names every option.
  auto [rc, text] = run_standin(dir, "--no-such-option");
  EXPECT_EQ(rc, 2);
  for (const char *opt : {"--data", "--port", "--port-file", "--db", "--users", "--tls", "--shm-dir", "--logon",
                          "--level", "--trace", "--delay", "--fault", "--identifier-case", "--test-procedures",
                          "--hash"})
    EXPECT_NE(text.find(opt), std::string::npos) << opt;
  (void)!system(("rm -rf " + dir).c_str());
}

}  // namespace
