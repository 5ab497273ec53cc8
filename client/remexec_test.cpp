// Remote execution, alias entries and the pass-through runtime's calls
// against a scripted server: request layouts, the checks on alias replies,
// the command-line forms, and the pass-through socket's life.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remexec.h"
#include "client/internal/owned.h"
#include "client/internal/scriptpeer.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::ok;
using remclnt::test::Received;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

const std::string kNul(1, '\0');

// A remote call server's login of this process's user, without a
// password and without record mode (request 8 refused).
std::vector<Step> login_then(std::vector<Step> rest) {
  std::vector<Step> s = {{ok(be32(REMCLNT_MAGIC_RCL))}, {ok(be32(0x00020003) + be32(81))}, {ok()},
                         {ok(kNul)}, {error1(109)}};
  s.insert(s.end(), rest.begin(), rest.end());
  return s;
}

const Received *find_code(const std::vector<Received> &got, int code) {
  for (const Received &r : got)
    if (r.code == code) return &r;
  return nullptr;
}

class RemoteExec : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    ACInit();
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
  }
  void TearDown() override {
    AClientPTRTClose();
    AGS_shutdown();
  }
};

TEST_F(RemoteExec, RunRequestLayoutAndVersionCheck) {
  struct Case {
    const char *what;
    const char *directory;
    std::vector<std::string> args;
    int required;
    bool started;
    std::string payload;
  };
  const Case kCases[] = {
      {"no arguments: the count 0 and the working directory only", nullptr, {}, -1, true,
       be16(0) + kNul},
      {"arguments after the directory", "/wd", {"a", "bc"}, 81, true,
       be16(2) + "/wd" + kNul + "a" + kNul + "bc" + kNul},
      {"another runtime version: 101, nothing started", nullptr, {}, 80, false, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPeer peer(login_then({{ok()}, {ok()}}));
    std::vector<std::string> copy = c.args;
    std::vector<char *> argv;
    for (std::string &a : copy) argv.push_back(a.data());
    AHandle s = AClientRemoteExec("127.0.0.1", peer.port(), c.directory, static_cast<int>(argv.size()),
                                  argv.data(), c.required);
    EXPECT_EQ(s != 0, c.started);
    if (s) {
      AGS_close_socket(s);
    } else {
      EXPECT_EQ(*Astdlib_f_errno(), REMCLNT_FERRNO);
      EXPECT_EQ(*Astdlib_f_int_errno(), REMCLNT_EVERSION);
    }
    peer.stop();
    const std::vector<Received> got_run = peer.received();
    const Received *run = find_code(got_run, 143);
    if (c.started) {
      ASSERT_NE(run, nullptr);
      EXPECT_EQ(run->payload, c.payload);
    } else {
      EXPECT_EQ(run, nullptr);
    }
    // The busy mark is free again.
    ASSERT_EQ(cl_set_busy(1), 1);
    cl_clear_busy();
  }
}

TEST_F(RemoteExec, CommandLineForms) {
  struct Case {
    const char *what;
    std::vector<std::string> words;
    bool parsed;
    std::string host;
    unsigned short port;  // 0: ZAKRCL_PORT's default
    std::string alias;
  };
  const Case kCases[] = {
      {"// form with port, & and ? as blanks", {"zakrcep://h:7000/pay&x?y", "ignored"}, true, "h", 7000, "pay x y"},
      {"// form without port", {"zakrcep://h/pay"}, true, "h", 0, "pay"},
      {"// form without /: empty alias text", {"zakrcep://h:7000"}, true, "h", 7000, ""},
      {"// form, bare host", {"zakrcep://h"}, true, "h", 0, ""},
      {"host:port and words, one holding a blank", {"h:7000", "pay", "two words", "z"}, true, "h", 7000,
       "pay \"two words\" z"},
      {"a bare host", {"h", "pay"}, true, "h", 0, "pay"},
      {"a colon not followed by a digit: the whole word is the host", {"h:x", "pay"}, true, "h:x", 0, "pay"},
      {"a port beyond 16 bits", {"zakrcep://h:99999/p"}, false, "", 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> copy = c.words;
    std::vector<char *> argv;
    for (std::string &w : copy) argv.push_back(w.data());
    std::string host, alias;
    unsigned short port = 1;
    ASSERT_EQ(remclnt::parse_exec_command_line(argv.data(), static_cast<int>(argv.size()), &host, &port, &alias),
              c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port ? c.port : 5632);
    EXPECT_EQ(alias, c.alias);
  }
}

TEST_F(RemoteExec, AliasTextSentAndCopiedBack) {
  ScriptPeer peer(login_then({{ok()}}));
  char text[64];
  std::snprintf(text, sizeof text, "zakrcep://127.0.0.1:%u/pay?x&y", peer.port());
  AHandle s = AClientRemoteAliasExec(nullptr, -1, text, -1, nullptr, nullptr);
  ASSERT_NE(s, 0u);
  EXPECT_STREQ(text, "pay x y");
  AGS_close_socket(s);
  peer.stop();
  const std::vector<Received> got_run = peer.received();
    const Received *run = find_code(got_run, 142);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->payload, std::string("pay x y") + kNul);
}

TEST_F(RemoteExec, GetAliasReplyChecks) {
  const std::string good = be16(4) + "/tmp" + kNul + be16(2) + be16(1) + be16(2) + "-b" + kNul + be16(4) + "PROG" + kNul;
  struct Case {
    const char *what;
    std::string reply;
    int rc;
    const char *directory;  // expected, null for none
    std::vector<std::string> words;
    int position;
  };
  const Case kCases[] = {
      {"directory, words and position", ok(good), 0, "/tmp", {"-b", "PROG"}, 1},
      {"bytes left over are discarded", ok(good + "junk"), 0, "/tmp", {"-b", "PROG"}, 1},
      {"no working directory: a zero length and one NUL", ok(be16(0) + kNul + be16(1) + be16(0) + be16(1) + "P" + kNul),
       0, nullptr, {"P"}, 0},
      {"an argument running past the data", ok(be16(0) + kNul + be16(1) + be16(0) + be16(10) + "ab" + kNul), -4,
       nullptr, {}, -1},
      {"a directory running past the data", ok(be16(200) + "x" + kNul), -4, nullptr, {}, -1},
      {"fewer than 4 bytes after the directory", ok(be16(0) + kNul + be16(1)), -4, nullptr, {}, -1},
      {"a count the data cannot hold", ok(be16(0) + kNul + be16(60000) + be16(0) + be16(1) + "P" + kNul), -4,
       nullptr, {}, -1},
      {"the second argument cut short", ok(be16(0) + kNul + be16(2) + be16(0) + be16(1) + "P" + kNul + be16(3)), -4,
       nullptr, {}, -1},
      {"no such alias", error1(110), -3, nullptr, {}, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPeer peer(login_then({{c.reply}, {ok()}}));
    char *dir = reinterpret_cast<char *>(&peer);
    int count = 77, position = 77;
    char **words = reinterpret_cast<char **>(&peer);
    const int rc = AClientGetAliasEntry("127.0.0.1", peer.port(), "viaw", &dir, &count, &words, &position);
    EXPECT_EQ(rc, c.rc);
    if (c.directory) {
      ASSERT_NE(dir, nullptr);
      EXPECT_STREQ(dir, c.directory);
    } else {
      EXPECT_EQ(dir, nullptr);
    }
    EXPECT_EQ(position, c.position);
    if (rc == 0) {
      ASSERT_EQ(count, static_cast<int>(c.words.size()));
      for (int i = 0; i < count; ++i) EXPECT_STREQ(words[i], c.words[i].c_str());
      AClientGetAliasFreeMemory(dir, count, words);
      for (int i = 0; i < count; ++i) EXPECT_EQ(words[i], nullptr);
      std::free(words);
    } else {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(words, nullptr);
    }
    peer.stop();
    const std::vector<Received> got_get = peer.received();
    const Received *get = find_code(got_get, 171);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->payload, std::string("viaw") + kNul);
  }
}

TEST_F(RemoteExec, GetAliasWithoutServer) {
  ScriptPeer peer({});
  const unsigned short port = peer.port();
  peer.stop();
  char *dir = nullptr;
  int count = 0, position = 0;
  char **words = nullptr;
  EXPECT_EQ(AClientGetAliasEntry("127.0.0.1", port, "a", &dir, &count, &words, &position), -2);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(position, -1);
}

TEST_F(RemoteExec, SetAliasLayout) {
  ScriptPeer peer(login_then({{ok()}, {ok()}}));
  std::string a = "-b", b = "PROG";
  char *argv[] = {a.data(), b.data()};
  EXPECT_EQ(AClientSetAliasEntry("127.0.0.1", peer.port(), "viaw", "/tmp", 2, argv), 0);
  peer.stop();
  const std::vector<Received> got_set = peer.received();
    const Received *set = find_code(got_set, 172);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->payload, std::string("viaw") + kNul + "/tmp" + kNul + be16(2) + "-b" + kNul + "PROG" + kNul);
}

// While another request holds the busy mark every call fails at once,
// without a connection, and resets its outputs.
TEST_F(RemoteExec, BusyMarkAndNoServer) {
  ScriptPeer closed({});
  const unsigned short port = closed.port();
  closed.stop();
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "busy" : "no server");
    if (busy) {
      ASSERT_EQ(cl_set_busy(99), 1);
    }
    char text[] = "pay";
    EXPECT_EQ(AClientRemoteExec("127.0.0.1", port, nullptr, 0, nullptr, -1), 0u);
    EXPECT_EQ(AClientRemoteAliasExec("127.0.0.1", port, text, -1, nullptr, nullptr), 0u);
    EXPECT_EQ(AClientStartPTRT("127.0.0.1", port, nullptr, nullptr, "ptrt"), -1);
    char *dir = text;
    int count = 5, position = 5;
    char **words = &dir;
    EXPECT_EQ(AClientGetAliasEntry("127.0.0.1", port, "a", &dir, &count, &words, &position), busy ? -1 : -2);
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(words, nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(AClientSetAliasEntry("127.0.0.1", port, "a", "", 0, nullptr), busy ? -1 : -2);
    if (busy) cl_clear_busy();
    // Each call left the mark as it found it.
    ASSERT_EQ(cl_set_busy(1), 1);
    cl_clear_busy();
  }
}

TEST_F(RemoteExec, PassThroughCallsWithoutSocket) {
  AClientPTRTClose();
  AClientPTRTClose();  // twice is harmless
  char buffer[4];
  EXPECT_EQ(AClientPTRTSend("x", 1), 0);
  EXPECT_EQ(AClientPTRTStatus("x", 1, 0), 0);
  EXPECT_EQ(AClientPTRTStop("x", 1), 0);
  EXPECT_EQ(AClientPTRTRecv(buffer, 4), 0);
  EXPECT_EQ(AClientPTRTRecv(nullptr, 0), 0);
  EXPECT_EQ(AClientContinuePTRT(), 0);
  EXPECT_EQ(AClientPingPTRT(), 0);
  EXPECT_EQ(AClientPollPTRT(), 0);
  EXPECT_EQ(AClientTerminatePTRT(), 0);
}

TEST_F(RemoteExec, PassThroughSocket) {
  // The pairing's reply is followed by a relayed message of 5 bytes.
  const std::string relayed = be32(5) + "hello";
  ScriptPeer peer({{ok() + relayed}, {ok()}, {ok("ignored data")}, {ok(), true}});
  ASSERT_EQ(AClientPTRTConnect(peer.port()), 1);
  int waiting = 0;
  for (int i = 0; i < 200 && (waiting = AClientPTRTRecv(nullptr, 0)) < 9; ++i) usleep(5000);
  EXPECT_EQ(waiting, 9);
  char buffer[16] = {};
  EXPECT_EQ(AClientPTRTRecv(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), be32(5));
  EXPECT_EQ(AClientPTRTRecv(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(AClientPTRTSend("abc", 3), 1);
  EXPECT_EQ(AClientPTRTStatus("st", 2, 0), 1);  // a reply with data is success too
  EXPECT_EQ(AClientPTRTStop("end", 3), 1);
  // The server has gone: the bytes-waiting question says so.
  int gone = 0;
  for (int i = 0; i < 200 && (gone = AClientPTRTRecv(nullptr, 0)) >= 0; ++i) usleep(5000);
  EXPECT_EQ(gone, -1);
  AClientPTRTClose();
  EXPECT_EQ(AClientPTRTSend("x", 1), 0);
  peer.stop();
  const std::vector<Received> got = peer.received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].code, 161);
  EXPECT_EQ(got[0].payload, be32(static_cast<std::uint32_t>(getpid())));
  EXPECT_EQ(got[1].code, 162);
  EXPECT_EQ(got[1].payload, "abc");
  EXPECT_EQ(got[2].code, 163);
  EXPECT_EQ(got[2].payload, std::string(1, '\0') + "st");
  EXPECT_EQ(got[3].code, 164);
  EXPECT_EQ(got[3].payload, "end");
}

TEST_F(RemoteExec, PassThroughPairingRefused) {
  ScriptPeer peer({{error1(113)}});
  EXPECT_EQ(AClientPTRTConnect(peer.port()), 0);
  EXPECT_EQ(AClientPTRTSend("x", 1), 0);
  peer.stop();
  EXPECT_EQ(peer.received().size(), 1u);
  // Nobody listening: 0, and still no socket.
  EXPECT_EQ(AClientPTRTConnect(peer.port()), 0);
  EXPECT_EQ(AClientPTRTRecv(nullptr, 0), 0);
}

}  // namespace
