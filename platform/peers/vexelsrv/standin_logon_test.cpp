// Logons over TLS and with the key agreement against vexel-standin, with
// certificates made by the openssl command for the test and a tap between
// client and server that records what travels on the wire; a failover seen
// while a reply is awaited.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <mutex>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxopt.h"
#include "vexel/vxsess.h"
#include "vexel/vxssl.h"

namespace {

using standin_test::StandIn;

// A file that cannot be opened reads as an empty string, so a missing log fails the checks that
// look for text in it.
std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Two certification authorities; "srv" signed by the first for 127.0.0.1,
// "other" signed by the first for other.example only.
class Certs {
 public:
  // The steps run in order and stop at the first failure: a leaf is signed with the key and
  // certificate its CA's step left in the directory, so the CAs come first. The result goes to
  // ok_, which SetUp checks.
  Certs() {
    char tmpl[] = "/tmp/standin-certs-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ok_ = ca("ca1") && ca("ca2") && leaf("srv", "ca1", "IP:127.0.0.1") &&
          leaf("other", "ca1", "DNS:other.example");
  }
  ~Certs() { (void)!system(("rm -rf " + dir_).c_str()); }
  bool ok() const { return ok_; }
  std::string path(const std::string &f) const { return dir_ + "/" + f; }
  const std::string &dir() const { return dir_; }

 private:
  bool run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  bool ca(const std::string &n) {
    return run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
               " -subj /CN=" + n + " -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign,cRLSign"
               " -keyout " + path(n + ".key") + " -out " + path(n + ".pem"));
  }
  bool leaf(const std::string &n, const std::string &by, const std::string &san) {
    std::ofstream(path(n + ".ext")) << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n";
    return run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + n +
               " -keyout " + path(n + ".key") + " -out " + path(n + ".csr")) &&
           run("openssl x509 -req -days 2 -in " + path(n + ".csr") + " -CA " + path(by + ".pem") +
               " -CAkey " + path(by + ".key") + " -CAcreateserial -extfile " + path(n + ".ext") +
               " -out " + path(n + ".pem"));
  }
  std::string dir_;
  bool ok_ = false;
};

// A tap on loopback: forwards each connection to the server's port and
// keeps every byte the client sent.
class Tap {
 public:
  // Binds to port 0, so the system picks a free port, which getsockname reads back for name(). The
  // thread starts last, in the body: the socket is listening by then, and mu_ and up_, declared
  // after th_, are already constructed.
  explicit Tap(int to) : to_(to) {
    lfd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd_, (sockaddr *)&a, sizeof a);
    listen(lfd_, 8);
    socklen_t l = sizeof a;
    getsockname(lfd_, (sockaddr *)&a, &l);
    port_ = ntohs(a.sin_port);
    th_ = std::thread([this] { loop(); });
  }
  // Both loops of the thread poll for at most 50 ms before they look at stop_ again, so the join
  // is short even with a connection open. The listening socket is closed only once the thread no
  // longer uses it.
  ~Tap() {
    stop_ = true;
    th_.join();
    close(lfd_);
  }
  std::string name() const { return "#" + std::to_string(port_) + "@127.0.0.1"; }
  std::string from_client() {
    std::lock_guard<std::mutex> lk(mu_);
    return up_;
  }

 private:
  // Serves one connection at a time; another waits in the listen queue until pump returns. The
  // bytes of successive connections follow each other in up_.
  void loop() {
    while (!stop_) {
      pollfd p{lfd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(lfd_, nullptr, nullptr);
      if (c < 0) continue;
      int s = standin_test::raw_connect(to_);
      pump(c, s);
      close(c), close(s);
    }
  }
  // Copies bytes both ways until either side closes or fails; loop() then closes both sockets,
  // which passes the end on to the other side.
  void pump(int c, int s) {
    char b[65536];
    while (!stop_) {
      pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; i++) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = recv(p[i].fd, b, sizeof b, 0);
        if (n <= 0) return;
        // Client bytes are recorded before they are forwarded, so whatever the server has answered
        // is already in up_ when the client sees the reply.
        if (i == 0) {
          std::lock_guard<std::mutex> lk(mu_);
          up_.append(b, (size_t)n);
        }
        (void)!send(i == 0 ? s : c, b, (size_t)n, MSG_NOSIGNAL);
      }
    }
  }
  int to_, lfd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread th_;
  std::mutex mu_;
  std::string up_;
};

// Runs the test body in the directory given, where "vxsrvr.pem" is looked for.
class InDir {
 public:
  // The working directory belongs to the whole process, so it is put back on destruction. An empty
  // old_ means it could not be read, and then nothing is restored.
  explicit InDir(const std::string &d) {
    if (!getcwd(old_, sizeof old_)) old_[0] = 0;
    EXPECT_EQ(chdir(d.c_str()), 0);
  }
  ~InDir() {
    if (old_[0]) (void)!chdir(old_);
  }

 private:
  char old_[4096];
};

class VxStandInTls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(certs.ok()) << "openssl could not make the test certificates"; }
  void TearDown() override {
    unsetenv("VXSSL_DEBUG_LOG");
    vxThrdTerm();
  }
  // Replaces the previous contents. The file is found by its bare name, so it counts only while an
  // InDir on the certificate directory is alive.
  void trust(const std::string &ca) {
    std::ofstream(certs.path("vxsrvr.pem")) << slurp(certs.path(ca + ".pem"));
  }
  Certs certs;
};

TEST_F(VxStandInTls, LogsOnOverTlsWithTheUserOnlyInsideIt) {
  trust("ca1");
  InDir here(certs.dir());
  setenv("VXSSL_DEBUG_LOG", certs.path("ssl.log").c_str(), 1);
  StandIn s({"--tls", certs.path("srv.pem"), certs.path("srv.key")});
  Tap tap(s.port());
  std::string name = tap.name() + "^FSSLTCP";
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0) << slurp(certs.path("ssl.log"));
  int32_t cfg[256];
  ASSERT_EQ(SYSCFG(cfg), 0);
  EXPECT_EQ(cfg[100], 64);
  EXPECT_EQ(STPUSR(), 0);
  std::string up = tap.from_client();
  // The checks below read as far as byte 121 (4 + 86 + 32 = 122 bytes), so the length is asserted
  // first.
  ASSERT_GE(up.size(), 132u);
  // The first logon block travels in the clear: TLS asked for, no user id.
  EXPECT_EQ((unsigned char)up[0], 128);
  EXPECT_EQ(up[4 + 56], 3);
  EXPECT_EQ(up.substr(4 + 86, 32), std::string(32, '\0'));
  EXPECT_EQ(up.find("alice"), std::string::npos);
  std::string log = slurp(certs.path("ssl.log"));
  EXPECT_NE(log.find("---\nCertificate chain\n"), std::string::npos);
  EXPECT_NE(log.find("verify return:1\n"), std::string::npos);
  EXPECT_NE(log.find("TLSv1.2, Cipher is "), std::string::npos);
  EXPECT_EQ(log.find("Master-Key"), std::string::npos);
  // The log's name, and a buffer one byte short of it.
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  std::string want = certs.path("ssl.log");
  // One byte more than the name, for the terminating null; passing want.size() below leaves no
  // room for it.
  std::vector<char> buf(want.size() + 1);
  EXPECT_EQ(vxSSLgetdbglog(buf.data(), (int32_t)buf.size()), 0);
  EXPECT_EQ(std::string(buf.data()), want);
  EXPECT_EQ(vxSSLgetdbglog(buf.data(), (int32_t)want.size()), 153);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(STPUSR(), 0);
  // A logon without TLS is not served by a TLS server.
  std::string plain = s.name();
  EXPECT_NE(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", plain.c_str()), 0);
  EXPECT_TRUE(s.alive());
}

TEST_F(VxStandInTls, AServerItCannotTrustGives1104) {
  std::ofstream(certs.path("junk.pem")) << "no certificate here\n";
  std::ofstream(certs.path("both.pem")) << slurp(certs.path("ca2.pem")) << slurp(certs.path("ca1.pem"));
  struct Case {
    const char *what, *trusted, *server;  // trusted: the file in vxsrvr.pem, or an option
    const char *option;                    // non-null: vxSetCommProtocolOption(1, …)
    int16_t want;
  };
  // The table keeps the c_str() pointers of these strings, so they have to outlive it.
  const std::string ca1 = certs.path("ca1.pem"), junk = certs.path("junk.pem"), both = certs.path("both.pem");
  const Case kCases[] = {
      {"its issuer is trusted and it names 127.0.0.1", "ca1", "srv", nullptr, 0},
      {"a CA that did not sign it", "ca2", "srv", nullptr, 1104},
      {"signed by the CA but for another host", "ca1", "other", nullptr, 1104},
      {"a trust file without certificates", nullptr, "srv", junk.c_str(), 1104},
      {"a missing trust file", nullptr, "srv", "/nonexistent/ca.pem", 1104},
      {"the option names the CA file", "ca2", "srv", ca1.c_str(), 0},
      {"a file of two CAs, the signer second", "ca2", "srv", both.c_str(), 0},
      {"an empty setting: no verification", "ca2", "other", "", 0},
  };
  InDir here(certs.dir());
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // With no name here, vxsrvr.pem stays as the previous case left it. The junk and missing-file
    // cases thus run with ca1 in it, which did sign "srv": their 1104 shows that the option's file
    // is used with no fallback to vxsrvr.pem.
    if (c.trusted) trust(c.trusted);
    StandIn s({"--tls", certs.path(std::string(c.server) + ".pem"),
               certs.path(std::string(c.server) + ".key")});
    // The option is set ahead of the logon, so the thread's instance is made here first;
    // vxThrdTerm at the end of the loop drops it before the next case.
    if (vxThrdInit(0, 4, nullptr) == 0) vxThrdInit(3, 0, nullptr);
    ASSERT_NE(vxThrdGet(), nullptr);
    ASSERT_EQ(vxSetCommProtocolOption(VXDB_COMMOPT_FSSLTCP_SERVER_CERTIFICATE, c.option), 0);
    std::string name = s.name() + "^FSSLTCP";
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), c.want);
    if (c.want == 0) {
      EXPECT_EQ(STPUSR(), 0);
    }
    // Holds on both paths, after a refused logon and after STPUSR.
    EXPECT_EQ(vxThrdGet()->shlocl, nullptr);
    EXPECT_TRUE(s.alive());
    vxThrdTerm();
  }
}

// The connection has no TLS, so a password sent as it is would show up in the tap's bytes. The
// refused logon's password is looked for as well as the accepted one.
TEST_F(VxStandInTls, KeyAgreementKeepsThePasswordOffTheWire) {
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    StandIn s({"--key-agreement", "--flavour", flavour});
    Tap tap(s.port());
    std::string name = tap.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
    int32_t cfg[256];
    ASSERT_EQ(SYSCFG(cfg), 0);
    EXPECT_EQ(cfg[100], 64);
    EXPECT_EQ(STPUSR(), 0);
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "wrong", name.c_str()), 1131);
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "anonymous", "", name.c_str()), 0);
    EXPECT_EQ(STPUSR(), 0);
    std::string up = tap.from_client();
    EXPECT_NE(up.find("alice"), std::string::npos);  // the tap saw the logons
    EXPECT_EQ(up.find("secret"), std::string::npos);
    EXPECT_EQ(up.find("wrong"), std::string::npos);
    vxThrdTerm();
  }
}

// A silent server: the wait interval sees the failover the instance has
// not acknowledged (announced after the connection was made, which
// acknowledges the one standing then) and ends the wait long before the
// socket time-out.
TEST_F(VxStandInTls, AFailoverEndsTheWaitForAReply) {
  StandIn s({"--fault", "silent"});
  if (vxThrdInit(0, 4, nullptr) == 0) vxThrdInit(3, 0, nullptr);
  ASSERT_NE(vxThrdGet(), nullptr);
  ASSERT_EQ(vxSetCommProtocolOption(VXDB_COMMOPT_SOCKET_TIMEOUT, "20"), 0);
  ASSERT_EQ(vxSetCommProtocolOption(VXDB_COMMOPT_SOCKET_WAIT_INTERVAL, "1"), 0);
  setCurrentFailoverUniqueID("before-the-logon");
  std::string name = s.name();
  // The logon blocks this thread, so another one announces the change, 1.5 s in, when the
  // connection should be standing.
  std::thread notice([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    setCurrentFailoverUniqueID("moved-to-west");
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 1159);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Reached even if the logon gives another result, since that check is an EXPECT; destroying a
  // thread that was not joined would end the process.
  notice.join();
  // The bound lies between the announcement at 1.5 s plus a wait interval of 1 and the socket
  // time-out of 20, so it tells the two endings apart.
  EXPECT_LT(secs, 10);
  EXPECT_EQ(vxThrdGet()->shlocl, nullptr);
  setCurrentFailoverUniqueID("");
}

}  // namespace
