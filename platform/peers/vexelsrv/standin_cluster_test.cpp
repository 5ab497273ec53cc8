// Clusters against vexel-standin: the server list a server reports, the
// diagnostic callback of the logon's server choice, the next server when
// one is down, redirection to another engine, lists the client does not
// take; and failover broadcasts in a private network namespace.
#include <gtest/gtest.h>

#include <net/if.h>
#include <poll.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "cluster.h"
#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcluster.h"
#include "vexel/vxcrt.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxopt.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

std::vector<std::pair<int, std::string>> g_diag;

void record_diag(int32_t opcode, const char *format, const char *name) {
  ASSERT_NE(std::strstr(format, "%s"), nullptr);
  g_diag.emplace_back(opcode, name);
}

// Lines of a stand-in's trace for the function (and extended subcode).
int calls(const StandIn &s, int fn, int sub = -1) {
  std::string t = s.trace(), key = "fn=" + std::to_string(fn) + " ";
  int n = 0;
  for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
    std::string line = t.substr(at, t.find('\n', at) - at);
    n += sub < 0 || line.find(" md=" + std::to_string(sub) + " ") != std::string::npos;
  }
  return n;
}

std::string host_name(const StandIn &s) { return s.name(); }

// A list entry of engine id for a stand-in.
std::string entry(int id, const StandIn &s) {
  return "{\"dbEngine\": " + std::to_string(id) + ", \"name\": \"#" + std::to_string(s.port()) +
         "\", \"hostname\": \"127.0.0.1\"}";
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

class VxStandInCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    g_diag.clear();
    char tmpl[] = "/tmp/cluster-XXXXXX";
    dir_ = mkdtemp(tmpl);
    list_ = dir_ + "/list.json";
    write_file(list_, "{}");
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();  // the cluster state goes with the instance
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  // A cluster member with its engine id, reporting the shared list file.
  std::unique_ptr<StandIn> member(int id, const std::string &list = "") {
    return std::make_unique<StandIn>(std::vector<std::string>{
        "--engine-id", std::to_string(id), "--cluster", list.empty() ? list_ : list});
  }
  static void cluster_mode() {
    ASSERT_EQ(vxSetClusterOption(vxCLUSTER_OPTION_FAILOVER, "y"), 0);
    ASSERT_EQ(vxSetClusterOption(vxCLUSTER_OPTION_DIAG_CALLBACK, (const void *)record_diag), 0);
  }
  static int16_t logon(const std::string &name) {
    return INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str());
  }
  // The current engine id in the list of the server we are connected to.
  static std::string reported_list() {
    std::vector<char> buf(4096);
    int32_t size = (int32_t)buf.size();
    if (vxClusterConfig(0, nullptr, vxCLUSTER_GET_SERVER_LIST, buf.data(), &size) != 0) return "";
    return std::string(buf.data());
  }
  std::string dir_, list_;
};

TEST_F(VxStandInCluster, WithoutClusterSettingsTheGivenServerIsReported) {
  StandIn s;
  ASSERT_EQ(vxSetClusterOption(vxCLUSTER_OPTION_DIAG_CALLBACK, (const void *)record_diag), 0);
  ASSERT_EQ(logon(s.name()), 0);
  ASSERT_EQ(g_diag.size(), 1u);
  EXPECT_EQ(g_diag[0].first, CLIENT_CLUSTER_DIAG_CONNECT_TO_SPECIFIED_SERVER);
  EXPECT_EQ(g_diag[0].second, s.name());
  EXPECT_EQ(calls(s, 9899, 84), 0);  // no list asked without failover
}

TEST_F(VxStandInCluster, ConfigRequestReportsTheListAndTheRoomItNeeds) {
  auto s = member(7);
  write_file(list_, "{\"replicaStatusList\": []}\n");
  cluster_mode();
  ASSERT_EQ(vxSetClusterOption(vxCLUSTER_OPTION_SERVER_REQUIREMENTS, "fast disks"), 0);
  ASSERT_EQ(logon(s->name()), 0);
  // the logon asked with the requirements: version 1, input option 1,
  // output option 1, the room of 4096 bytes, then the text
  EXPECT_NE(s->trace().find("md=84 data=01000000010000000100000000100000" +
                            standin_test::hex_of(std::string("fast disks", 11))),
            std::string::npos);
  EXPECT_EQ(reported_list(), "{\"replicaStatusList\": [], \"currentDbEngine\": 7}\n");
  char small[8];
  int32_t size = sizeof small;
  EXPECT_EQ(vxClusterConfig(0, nullptr, vxCLUSTER_GET_SERVER_LIST, small, &size), 153);
  EXPECT_EQ(size, (int32_t)std::strlen("{\"replicaStatusList\": [], \"currentDbEngine\": 7}\n") + 1);
  EXPECT_EQ(vxClusterConfig(vxCLUSTER_SET_SERVER_REQUIREMENTS, nullptr, 1, small, &size), 540);
  EXPECT_EQ(vxClusterConfig(0, nullptr, vxCLUSTER_GET_SERVER_LIST, nullptr, &size), 540);
}

// The first listed server goes down between two logons: the second logon
// reports it as the current server, then moves on to the next one; with
// all three down it ends with 133 after trying each once.
TEST_F(VxStandInCluster, FirstListedServerDownMovesToTheNext) {
  auto a = member(1), b = member(2), c = member(3);
  write_file(list_, "{\"replicaStatusList\": [" + entry(1, *a) + ", " + entry(2, *b) + ", " +
                        entry(3, *c) + "]}");
  cluster_mode();
  ASSERT_EQ(logon(a->name()), 0);
  EXPECT_EQ(calls(*a, 9899, 84), 1);
  ASSERT_EQ(STPUSR(), 0);
  const std::string an = host_name(*a), bn = host_name(*b), cn = host_name(*c);
  a.reset();
  g_diag.clear();
  ASSERT_EQ(logon("#1@127.0.0.1"), 0);  // the name given no longer counts
  ASSERT_EQ(g_diag.size(), 2u);
  EXPECT_EQ(g_diag[0], std::make_pair(2, an));
  EXPECT_EQ(g_diag[1], std::make_pair(3, bn));
  EXPECT_NE(reported_list().find("\"currentDbEngine\": 2"), std::string::npos);
  EXPECT_EQ(vxThrdGet()->clusterState.currentServer, 1);

  ASSERT_EQ(STPUSR(), 0);
  b.reset();
  c.reset();
  g_diag.clear();
  EXPECT_EQ(logon("#1@127.0.0.1"), 133);
  ASSERT_EQ(g_diag.size(), 3u);
  EXPECT_EQ(g_diag[0], std::make_pair(2, bn));
  EXPECT_EQ(g_diag[1], std::make_pair(3, cn));
  EXPECT_EQ(g_diag[2], std::make_pair(3, an));
}

// A list whose current engine differs from its redirected engine sends
// the client on; the same engine in both keeps the connection.
TEST_F(VxStandInCluster, RedirectionToAnotherEngine) {
  struct Case {
    int redirected;
    bool moves;
  };
  for (Case k : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(k.redirected);
    auto one = member(1), two = member(2), three = member(3);
    write_file(list_, "{\"redirectedDbEngine\": " + std::to_string(k.redirected) +
                          ", \"replicaStatusList\": [" + entry(1, *one) + ", " + entry(2, *two) +
                          ", " + entry(3, *three) + "]}");
    cluster_mode();
    ASSERT_EQ(vxSetClusterOption(vxCLUSTER_OPTION_SERVER_LIST, nullptr), 0);  // the former case's list
    g_diag.clear();
    ASSERT_EQ(logon(two->name()), 0);
    std::vector<std::pair<int, std::string>> want = {{1, two->name()}};
    if (k.moves) want.emplace_back(4, host_name(*three));
    EXPECT_EQ(g_diag, want);
    EXPECT_EQ(calls(*two, 8202), k.moves ? 1 : 0);  // logged off there
    EXPECT_EQ(calls(*three, 9899, 84), k.moves ? 1 : 0);
    EXPECT_NE(reported_list().find("\"currentDbEngine\": " + std::string(k.moves ? "3" : "2")),
              std::string::npos);
    ASSERT_EQ(STPUSR(), 0);
  }
}

// A redirection to a server this logon already tried goes to the next one
// not yet tried: engine 2 sends us to 3, engine 3 back to 2, so on to 1.
TEST_F(VxStandInCluster, RedirectionToAServerTriedGoesToTheNext) {
  const std::string l1 = dir_ + "/one.json", l2 = dir_ + "/two.json", l3 = dir_ + "/three.json";
  write_file(l1, "{}"), write_file(l2, "{}"), write_file(l3, "{}");
  auto one = member(1, l1), two = member(2, l2), three = member(3, l3);
  std::string entries = entry(1, *one) + ", " + entry(2, *two) + ", " + entry(3, *three) + "]}";
  write_file(l1, "{\"replicaStatusList\": [" + entries);
  write_file(l2, "{\"redirectedDbEngine\": 3, \"replicaStatusList\": [" + entries);
  write_file(l3, "{\"redirectedDbEngine\": 2, \"replicaStatusList\": [" + entries);
  cluster_mode();
  ASSERT_EQ(logon(two->name()), 0);
  std::vector<std::pair<int, std::string>> want = {
      {1, two->name()}, {4, host_name(*three)}, {3, host_name(*one)}};
  EXPECT_EQ(g_diag, want);
  EXPECT_EQ(calls(*three, 8202), 1);
  EXPECT_NE(reported_list().find("\"currentDbEngine\": 1"), std::string::npos);
}

// Two servers that know each other under other engine ids drop the marks
// of each other's tries and send the client back and forth: it gives up
// after 16 redirections.
TEST_F(VxStandInCluster, RedirectionsGoRoundAtMostSixteenTimes) {
  const std::string la = dir_ + "/a.json", lb = dir_ + "/b.json";
  write_file(la, "{}"), write_file(lb, "{}");
  auto a = member(1, la), b = member(2, lb);
  write_file(la, "{\"redirectedDbEngine\": 7, \"replicaStatusList\": [" + entry(1, *a) + ", " +
                     entry(7, *b) + "]}");
  write_file(lb, "{\"redirectedDbEngine\": 5, \"replicaStatusList\": [" + entry(2, *b) + ", " +
                     entry(5, *a) + "]}");
  cluster_mode();
  EXPECT_EQ(logon(a->name()), 133);
  size_t redirections = 0;
  for (auto &d : g_diag) redirections += d.first == CLIENT_CLUSTER_DIAG_CONNECT_TO_REDIRECTED_SERVER;
  EXPECT_EQ(redirections, 16u);
  EXPECT_EQ(vxThrdGet()->shlocl, nullptr);  // no connection left
  EXPECT_EQ(calls(*a, 8202) + calls(*b, 8202), 17);
}

// Lists the client does not take leave the logon alone and their problem
// in the system error word; the former list stays in force.
TEST_F(VxStandInCluster, ListsNotTaken) {
  auto s = member(2);
  struct Case {
    const char *text;
    int sys;
  };
  const Case kCases[] = {
      {"not json", -1038},
      {"{\"replicaStatusList\": [", -1038},  // cut short
      {"[1, 2]", -1039},                     // not an object
      {"{\"currentDbEngine\": 2}", 0},       // no list
      {"{\"replicaStatusList\": [{\"dbEngine\": 0, \"name\": \"x\", \"hostname\": \"h\"}]}", 0},
      {"{\"replicaStatusList\": [{\"dbEngine\": 5, \"name\": \"x\", \"hostname\": \"h\"}]}", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    write_file(list_, c.text);
    cluster_mode();
    ASSERT_EQ(logon(s->name()), 0);
    EXPECT_EQ(vxGetSystemErrorCode(), c.sys);
    EXPECT_EQ(vxThrdGet()->clusterState.serverList, nullptr);
    ASSERT_EQ(STPUSR(), 0);
  }
}

// A list longer than the first 4096 bytes is asked again with the room the
// server names; a server naming more than 1 MiB ends the cluster step.
TEST_F(VxStandInCluster, LongListsAndTheLimit) {
  auto s = member(2);
  cluster_mode();
  for (size_t pad : {size_t(6000), size_t(1100000)}) {
    SCOPED_TRACE(pad);
    write_file(list_, "{\"pad\": \"" + std::string(pad, 'x') + "\", \"replicaStatusList\": [" +
                          entry(2, *s) + "]}");
    ASSERT_EQ(logon(s->name()), 0);
    EXPECT_EQ(vxGetSystemErrorCode(), 0);
    const char *kept = vxThrdGet()->clusterState.serverList;
    if (pad < 10000) {
      ASSERT_NE(kept, nullptr);
      EXPECT_GT(std::strlen(kept), pad);
      EXPECT_EQ(vxThrdGet()->clusterState.numberOfServers, 1);
    } else {
      EXPECT_EQ(calls(*s, 9899, 84), 3);  // 4096, 6xxx, then the refused room
    }
    ASSERT_EQ(STPUSR(), 0);
  }
}

}  // namespace

// Older servers (version word -9 and above) are asked whether they know
// identity fields; any answer but 749 marks the server's attributes.
TEST(VxStandInLogonProbe, IdentityFieldsOnOlderServers) {
  struct Case {
    const char *options;
    bool asked;
  };
  for (Case c : {Case{"0xCC", false}, Case{"0xC9", true}}) {
    SCOPED_TRACE(c.options);
    StandIn s({"--options", c.options});
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()), 0);
    EXPECT_EQ(calls(s, 9899, 51), c.asked ? 1 : 0);
    EXPECT_EQ((vxThrdGet()->svxsrbytatr & 0x4) != 0, c.asked);
    EXPECT_EQ(vxThrdGet()->suerr_cod, 0);
    STPUSR();
    vxThrdTerm();
  }
}

// ---- failover broadcasts, in a private network namespace -------------------

namespace {

// Loopback up with multicast, and the multicast route on it.
std::string loopback_for_multicast() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return "no socket";
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  std::string err;
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) err = "lo flags";
  ifr.ifr_flags |= IFF_UP | IFF_MULTICAST;
  if (err.empty() && ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) err = "lo up";
  rtentry rt{};
  auto *dst = (sockaddr_in *)&rt.rt_dst, *mask = (sockaddr_in *)&rt.rt_genmask;
  dst->sin_family = mask->sin_family = AF_INET;
  dst->sin_addr.s_addr = htonl(0xE0000000);   // 224.0.0.0
  mask->sin_addr.s_addr = htonl(0xF0000000);  // /4
  rt.rt_flags = RTF_UP;
  char dev[] = "lo";
  rt.rt_dev = dev;
  if (err.empty() && ioctl(fd, SIOCADDRT, &rt) != 0) err = "multicast route";
  close(fd);
  return err;
}

// A 2048-bit key pair as PEM files, and an AES key text of 512 hex digits.
std::string make_keys(const std::string &dir) {
  EVP_PKEY *k = EVP_RSA_gen(2048);
  if (!k) return "no key";
  FILE *priv = std::fopen((dir + "/server.pem").c_str(), "w");
  FILE *pub = std::fopen((dir + "/public.pem").c_str(), "w");
  bool ok = priv && pub && PEM_write_PrivateKey(priv, k, nullptr, nullptr, 0, nullptr, nullptr) &&
            PEM_write_PUBKEY(pub, k);
  if (priv) std::fclose(priv);
  if (pub) std::fclose(pub);
  EVP_PKEY_free(k);
  std::string aes;
  for (int i = 0; i < 512; i++) aes += "0123456789abcdef"[(i * 7 + 3) % 16];
  write_file(dir + "/aes.txt", aes);
  return ok ? "" : "keys not written";
}

struct Table {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  Table() {
    f.pfilnam = const_cast<char *>("waits");
    f.dfilno = -1, f.dreclen = 40, f.dfilmod = 0x1, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  }
};

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The child's side: "" when all held, "skip: …" or the first fault.
std::string failover_in_namespace(const std::string &dir) {
  std::string err;
  FILE *debug = std::fopen((dir + "/debug.txt").c_str(), "w");
  setVexelSTDOUT(debug);
  std::string result;
  {
    StandIn s({"--broadcast-keys", dir + "/server.pem", dir + "/aes.txt"});
    if (!s.port()) return "stand-in did not start";
    vexelsrv::BroadcastKeys keys;
    if (!vexelsrv::broadcast_keys_load(dir + "/server.pem", dir + "/aes.txt", keys, err)) return err;
    if (vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_READ, "YES") != 0) return "reader not started";
    vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_DEBUG, "YES");
    vxSetCommProtocolOption(VXDB_COMMOPT_SOCKET_WAIT_INTERVAL, "5");
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s.name().c_str()) != 0) return "no logon";
    Table t;
    if (CREIFILX8(&t.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr) != 0) return "no file";
    const int32_t key = t.f.tfilno + 1;
    char buf[40];
    int32_t len = sizeof buf;
    // another event: read by the reader, changes nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!vexelsrv::broadcast_send(vexelsrv::broadcast_datagram(keys, "Plexidor Status Event", "id-1"), 5595))
      return "status broadcast not sent";
    auto t0 = std::chrono::steady_clock::now();
    int32_t rc = BLKIREC(key, 0, 7, nullptr, const_cast<char *>("B0000009"), buf, &len);
    if (rc != 101) return "read beside another event: " + std::to_string(rc);
    if (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(6)) return "read did not wait";
    if (vxGetFailOverState()) return "another event counted as a failover";
    // the stand-in's failover broadcast while a read waits
    pid_t pid = s.pid();
    std::thread usr1([pid] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      kill(pid, SIGUSR1);
    });
    t0 = std::chrono::steady_clock::now();
    len = sizeof buf;
    rc = BLKIREC(key, 0, 30, nullptr, const_cast<char *>("B0000009"), buf, &len);
    auto took = std::chrono::steady_clock::now() - t0;
    usr1.join();
    if (rc != 1159) result = "read after a failover: " + std::to_string(rc);
    else if (took > std::chrono::seconds(12)) result = "1159 only after the wait interval passed twice";
    else if (!vxGetFailOverState()) result = "failover not seen";
    STPUSR();
    // the wait for one datagram, for programs that look for servers: a
    // datagram must hold its terminating zero; nothing sent leaves the
    // buffer empty
    struct Case {
      std::vector<unsigned char> d;
      int32_t want;
      const char *text;
    };
    const Case kCases[] = {{{'a', 'b', 'c'}, -1, ""}, {{'a', 'b', 'c', 0}, 0, "abc"}, {{}, 0, ""}};
    for (const Case &c : kCases) {
      if (!result.empty()) break;
      char info[64];
      std::memset(info, 'x', sizeof info);
      std::thread send([&c] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!c.d.empty()) vexelsrv::broadcast_send(c.d, 5596);
      });
      int32_t got = GetServerInfoXtd(info, sizeof info, 5596, 1);
      send.join();
      if (got != c.want || std::strcmp(info, c.text) != 0)
        result = "GetServerInfoXtd " + std::to_string(c.d.size()) + ": " + std::to_string(got);
    }
    // the reader waits for 20 seconds at a time: its stop ends the wait
    t0 = std::chrono::steady_clock::now();
    vxThrdTerm();
    if (result.empty() && std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2))
      result = "the reader's stop waited for its wait";
  }
  std::fflush(debug);
  std::string lines = file_text(dir + "/debug.txt");
  setVexelSTDOUT(nullptr);
  std::fclose(debug);
  if (result.empty() && lines.find("Received broadcast message [Plexidor Status Event]") == std::string::npos)
    result = "the other event was not received";
  if (result.empty() && lines.find("Received broadcast message [Plexidor Failover Event]") == std::string::npos)
    result = "the failover was not received";
  return result;
}

// The child's set-up: a network namespace of its own with multicast on
// loopback, a scratch directory with the broadcast keys, named by the
// environment; then body on that directory.
std::string in_namespace(std::string (*body)(const std::string &), const char *what) {
  if (unshare(CLONE_NEWNET) != 0)
    return std::string("skip: a private network namespace is not permitted (") + std::strerror(errno) +
           ")";
  std::string err = loopback_for_multicast();
  if (!err.empty()) return "skip: " + err + ": " + std::strerror(errno);
  std::string tmpl = std::string("/tmp/") + what + "-XXXXXX";
  std::string dir = mkdtemp(tmpl.data());
  struct Cleanup {
    std::string d;
    ~Cleanup() { (void)!system(("rm -rf " + d).c_str()); }
  } cleanup{dir};
  if (!(err = make_keys(dir)).empty()) return err;
  setenv(VXCLIENT_BROADCAST_KEY_ENV, (dir + "/public.pem").c_str(), 1);
  setenv(VXCLIENT_BROADCAST_AES_ENV, (dir + "/aes.txt").c_str(), 1);
  return body(dir);
}

// Runs body in a child process set up by in_namespace, and gives back what
// it reported: "" for success, "skip: …", or the failure. A child that
// does not end within two minutes is killed.
std::string in_child(std::string (*body)(const std::string &), const char *what) {
  int p[2];
  if (pipe(p) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(p[0]);
    std::string r = in_namespace(body, what);
    if (r.empty()) r = "ok";
    (void)!write(p[1], r.data(), r.size());
    _exit(0);
  }
  close(p[1]);
  std::string msg;
  char b[256];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  pollfd pf{p[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < until) {
    if (poll(&pf, 1, 1000) <= 0) continue;
    ssize_t n = read(p[0], b, sizeof b);
    if (n <= 0) break;
    msg.append(b, (size_t)n);
  }
  close(p[0]);
  int ended = 0;
  for (int i = 0; i < 1000 && !(ended = waitpid(pid, nullptr, WNOHANG)); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::string("the ") + what + " child did not end: " + msg;
  }
  return msg;
}

}  // namespace

// The test runs in a child process: the namespace is the child's alone.
TEST(VxStandInFailover, WaitingReadEndsWith1159AfterAFailoverBroadcast) {
  std::string msg = in_child(failover_in_namespace, "failover");
  if (msg.rfind("skip: ", 0) == 0) GTEST_SKIP() << msg.substr(6);
  EXPECT_EQ(msg, "ok");
}

// ---- the logon after a failover that ended a waiting read ---------------------

namespace {

// The child's side: "" when all held, "skip: …" or the first fault. Two
// members, the first broadcasting the failover while a read waits on it:
// the read ends with 1159, the session is closed (calls fail with 127
// unsent), and after CLISAM the same instance's next logon reaches the
// second member, whose calls succeed and whose next wait is not ended by
// the old failover.
std::string reconnect_in_namespace(const std::string &dir) {
  std::string err;
  const std::string list = dir + "/list.json";
  write_file(list, "{}");
  auto member = [&](int id) {
    return std::make_unique<StandIn>(std::vector<std::string>{"--engine-id", std::to_string(id), "--cluster", list,
                                                              "--broadcast-keys", dir + "/server.pem",
                                                              dir + "/aes.txt"});
  };
  auto a = member(1), b = member(2);
  if (!a->port() || !b->port()) return "stand-ins did not start";
  write_file(list, "{\"replicaStatusList\": [" + entry(1, *a) + ", " + entry(2, *b) + "]}");
  if (vxSetClusterOption(vxCLUSTER_OPTION_FAILOVER, "y") != 0) return "failover not set";
  if (vxSetClientLibraryOption(VXDB_CLIOPT_BROADCAST_READ, "YES") != 0) return "reader not started";
  vxSetCommProtocolOption(VXDB_COMMOPT_SOCKET_WAIT_INTERVAL, "5");
  if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", a->name().c_str()) != 0) return "no logon";
  Table t;
  if (CREIFILX8(&t.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr) != 0) return "no file";
  char buf[40];
  int32_t len = sizeof buf;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the reader listens
  pid_t pid = a->pid();
  std::thread usr1([pid] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(pid, SIGUSR1);
  });
  int32_t rc = BLKIREC(t.f.tfilno + 1, 0, 30, nullptr, const_cast<char *>("B0000009"), buf, &len);
  usr1.join();
  if (rc != 1159) return "read after a failover: " + std::to_string(rc);
  // the session is closed: later calls fail unsent
  const int before = calls(*a, 672);
  if (DATENT(t.f.tfilno) != 0 || vxThrdGet()->suerr_cod != 127) return "a call after 1159 did not fail with 127";
  if (calls(*a, 672) != before) return "a call after 1159 was sent";
  // the first member is gone (it failed over); the caller logs off and on
  a.reset();
  CLISAM();
  vxgvars *g = vxThrdGet();
  if (g->shlocl || g->svxlqmsg) return "the old connection's tables or header stayed";
  if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "#1@127.0.0.1") != 0) return "no logon after 1159";
  if (calls(*b, 12655) != 1) return "the second member was not reached";
  Table t2;
  if (CREIFILX8(&t2.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr) != 0) return "no file on the second member";
  std::string rec(40, ' ');
  std::memcpy(&rec[0], "A0000001", 8);
  if (ADDREC(t2.f.tfilno, &rec[0]) != 0) return "no record on the second member";
  if (DATENT(t2.f.tfilno) != 1) return "the second member's count";
  // the failover id was taken anew: the next wait runs its time
  len = sizeof buf;
  auto t0 = std::chrono::steady_clock::now();
  rc = BLKIREC(t2.f.tfilno + 1, 0, 2, nullptr, const_cast<char *>("B0000009"), buf, &len);
  if (rc == 1159) return "the next wait ended with the old failover";
  if (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) return "the next wait did not wait";
  STPUSR();
  vxThrdTerm();
  return "";
}

}  // namespace

TEST(VxStandInFailover, TheLogonAfter1159ReachesTheNextServer) {
  std::string msg = in_child(reconnect_in_namespace, "reconnection");
  if (msg.rfind("skip: ", 0) == 0) GTEST_SKIP() << msg.substr(6);
  EXPECT_EQ(msg, "ok");
}
