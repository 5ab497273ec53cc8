// The handshake, redirects, the cache, the failed list, logins and the
// ping against scripted loopback servers.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/login.h"
#include "client/internal/scriptpeer.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::error2;
using remclnt::test::ok;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

// Tests load a ScriptPeer with one reply per expected request, point connect_host at its port,
// then compare the codes, payloads and accept count it recorded with what the client returned. The
// constants are such replies, and idx_handshake() strings six of them into a full login that tests
// extend or cut short. Several scripts hold one step more than should be used, so that an unwanted
// request or connection shows in the counts. The Connect fixture resets what the tests share: the
// time-out setting, the cached connections and the failed list.
const std::string kIdxMagic = ok(be32(REMCLNT_MAGIC_IDX) + be16(5) + std::string(1, '\0'));
const std::string kRclMagic = ok(be32(REMCLNT_MAGIC_RCL));
const std::string kVersion = ok(be32(0x00020003) + be32(81));
const std::string kNoRedirect = ok();
const std::string kLoggedIn = ok(std::string(1, '\0'));
const std::string kNeedPassword = ok(std::string(1, '\x01'));
const std::string kNoRecordMode = error1(109);
const std::string kAccepted = ok(std::string(1, '\0'));
const std::string kRefused = ok(std::string(1, '\x01'));

// The replies answer requests 1, 6, 5, 9, 2 and 8 in that order, so index 3 is the redirect
// answer. Tests that append steps or change back() rely on this order.
std::vector<Step> idx_handshake() {
  return {{kIdxMagic}, {kVersion}, {ok()}, {kNoRedirect}, {kLoggedIn}, {kNoRecordMode}};
}

std::string redirect_to(unsigned short port) {
  return ok(be16(0) + be16(port) + std::string("127.0.0.1") + std::string(1, '\0'));
}

struct SpecDeleter {
  void operator()(ServerSpec *s) const { free_protocol(s); }
};
using Spec = std::unique_ptr<ServerSpec, SpecDeleter>;

Spec idx_spec(unsigned short port) {
  return Spec(parse_protocol(("zakrfap://127.0.0.1:" + std::to_string(port) + ":f").c_str()));
}

std::vector<int> codes(ScriptPeer &peer) {
  std::vector<int> out;
  for (const auto &r : peer.received()) out.push_back(r.code);
  return out;
}

class Connect : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    ACInit();
    // Some tests set this to 0 to force a ping; setting it again here keeps that from leaking into
    // the next test.
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
  }
  void TearDown() override {
    // Connections go first, while the socket library is still up. Clearing the failed list then
    // keeps a remembered refusal from answering for a later peer that gets the same port.
    traverse_all_hosts([](ServerConnection *c, void *) { disconnect_host(c); }, nullptr);
    free_failed_hosts();
    AGS_shutdown();
  }
};

TEST_F(Connect, HandshakeSendsTheRequestsInOrderAndCachesKindOne) {
  std::vector<Step> script = idx_handshake();
  script.push_back({ok()});  // request 4 at the end
  ScriptPeer peer(script);
  Spec spec = idx_spec(peer.port());
  ServerConnection *c = connect_host(spec.get());
  ASSERT_NE(c, nullptr) << *Astdlib_f_int_errno();
  EXPECT_EQ(c->server_kind, 1);
  EXPECT_EQ(c->server_version, 0x00020003u);
  EXPECT_EQ(c->server_runtime_version, 81u);
  EXPECT_STREQ(c->host, "127.0.0.1");
  // The first call finds the cached connection, sends request 4 and answers 0; the second finds
  // nothing left and answers 1 without adding a request.
  EXPECT_EQ(AClientDisconnectFromServer("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(AClientDisconnectFromServer("127.0.0.1", peer.port()), 1);
  peer.stop();
  EXPECT_EQ(codes(peer), (std::vector<int>{1, 6, 5, 9, 2, 8, 4}));
  auto got = peer.received();
  EXPECT_EQ(got[0].payload, be32(REMCLNT_CLIENT_MAGIC) + be16(3) + std::string(3, '\0'));
  EXPECT_EQ(got[2].payload, be32(0x00020001) + be32(81));
  EXPECT_EQ(got[5].payload, std::string(1, '\x01'));
}

struct HandshakeFailure {
  const char *what;
  std::vector<Step> script;
  long int_errno;
};

TEST_F(Connect, HandshakeFailuresCloseTheSocket) {
  // A 4-byte reply with a foreign magic gives 106, but a 2-byte one is too short to compare and
  // counts as a socket error, 104. A version reply that is too old or empty gives 101 either way.
  const HandshakeFailure kCases[] = {
      {"unknown magic", {{ok(be32(0x12345678))}}, 106},
      {"short magic", {{ok("ab")}}, 104},
      {"old version", {{kIdxMagic}, {ok(be32(0x00010000))}}, 101},
      {"no version", {{kIdxMagic}, {ok()}}, 101},
  };
  for (const HandshakeFailure &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> script = c.script;
    script.push_back({ok()});  // never asked for: the socket is closed
    ScriptPeer peer(script);
    Spec spec = idx_spec(peer.port());
    EXPECT_EQ(connect_host(spec.get()), nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), 19);
    EXPECT_EQ(*Astdlib_f_int_errno(), c.int_errno);
    peer.stop();
    // Had the client gone on after the bad reply, the extra step would count too: 3 requests for
    // "old version" instead of 2.
    EXPECT_EQ(peer.received().size(), c.script.size());
  }
}

TEST_F(Connect, RefusedConnectionIs103) {
  unsigned short port;
  {
    ScriptPeer peer({});
    port = peer.port();
  }  // nobody listens there any more
  Spec spec = idx_spec(port);
  EXPECT_EQ(connect_host(spec.get()), nullptr);
  EXPECT_EQ(*Astdlib_f_int_errno(), 103);
}

TEST_F(Connect, RedirectIsCachedUnderTheNameAskedFor) {
  std::vector<Step> script = idx_handshake();
  script.push_back({ok(be32(1) + "echo")});  // the vitality ping
  ScriptPeer target(script);
  ScriptPeer first({{kIdxMagic}, {kVersion}, {ok()}, {redirect_to(target.port())}});
  Spec spec = idx_spec(first.port());
  ServerConnection *c = connect_host(spec.get());
  ASSERT_NE(c, nullptr) << *Astdlib_f_int_errno();
  EXPECT_EQ(c->port, first.port());
  EXPECT_STREQ(c->host, "127.0.0.1");
  // The second call finds the node: its vitality ping (always sent with a
  // time-out below 1) goes to the target.
  ACSetValueShort("DEFAULT_TIMEOUT", 0, 0);
  EXPECT_EQ(connect_host(spec.get()), c);
  first.stop();
  EXPECT_EQ(first.accepts(), 1);
  EXPECT_EQ(codes(target), (std::vector<int>{1, 6, 5, 9, 2, 8, 7}));
  auto got = target.received();
  // Four bytes come before the text, and the length 24 takes in its 23 characters and the closing
  // zero. The scripted answer says "echo", so the client keeps the connection without getting its
  // own text back.
  EXPECT_EQ(got.back().payload.substr(4), std::string("testing socket vitality", 24));
  EXPECT_EQ(target.accepts(), 1);
}

TEST_F(Connect, RedirectChainsAreBounded) {
  // Six servers each redirecting to the next: the fifth redirect is refused.
  std::vector<std::unique_ptr<ScriptPeer>> peers;
  // Built from the end, since a redirect needs the port of a peer that already exists. The client
  // starts at peers[5], follows four redirects to peers[1] and refuses the fifth, so peers[0] sees
  // no connection.
  peers.push_back(std::make_unique<ScriptPeer>(idx_handshake()));
  for (int i = 0; i < 5; ++i) {
    unsigned short next = peers.back()->port();
    peers.push_back(std::make_unique<ScriptPeer>(
        std::vector<Step>{{kIdxMagic}, {kVersion}, {ok()}, {redirect_to(next)}}));
  }
  Spec spec = idx_spec(peers.back()->port());
  EXPECT_EQ(connect_host(spec.get()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 104);
  for (auto &p : peers) p->stop();
  EXPECT_EQ(peers[0]->accepts(), 0);  // no further connection
}

TEST_F(Connect, RedirectLoopIsRefused) {
  // The peer's own port is known only once it exists, so step 3, the answer to request 9, starts
  // empty and is replaced before connecting. The fifth step would greet a second connection.
  ScriptPeer peer({{kIdxMagic}, {kVersion}, {ok()}, {""}, {kIdxMagic}});
  peer.replace(3, redirect_to(peer.port()));  // to itself
  Spec spec = idx_spec(peer.port());
  EXPECT_EQ(connect_host(spec.get()), nullptr);
  EXPECT_EQ(*Astdlib_f_int_errno(), 104);
  peer.stop();
  EXPECT_EQ(peer.accepts(), 1);
}

TEST_F(Connect, DeadCachedConnectionIsReplaced) {
  std::vector<Step> script = idx_handshake();
  script.push_back({"", false, true});  // the vitality ping finds it gone
  script.insert(script.end(), {{kIdxMagic}, {kVersion}, {ok()}, {kNoRedirect}, {kLoggedIn},
                               {kNoRecordMode}});
  ScriptPeer peer(script);
  Spec spec = idx_spec(peer.port());
  ServerConnection *first = connect_host(spec.get());
  ASSERT_NE(first, nullptr);
  ACSetValueShort("DEFAULT_TIMEOUT", 0, 0);  // the ping is sent
  ServerConnection *second = connect_host(spec.get());
  ASSERT_NE(second, nullptr) << *Astdlib_f_int_errno();
  EXPECT_NE(second, first);
  // Reading first after its replacement relies on a dead node staying allocated, which also keeps
  // second from getting the same address.
  EXPECT_TRUE(first->flags & SERVER_CONN_DEAD);
  peer.stop();
  EXPECT_EQ(peer.accepts(), 2);
}

// A connection whose server answered within DEFAULT_TIMEOUT is taken
// without a ping; one found hung up is pinged, marked dead and replaced.
TEST_F(Connect, RecentAnswerTakesTheCachedConnectionWithoutAPing) {
  std::vector<Step> script = idx_handshake();
  script.push_back({ok("x")});  // the request made on the reused connection
  ScriptPeer peer(script);
  Spec spec = idx_spec(peer.port());
  ServerConnection *c = connect_host(spec.get());
  ASSERT_NE(c, nullptr) << *Astdlib_f_int_errno();
  // The handshake was answered moments ago and the time-out is 10, so no request 7 goes out. A
  // ping would have used up the last scripted step and shown in the codes ahead of 130.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(connect_host(spec.get()), c);
  const int kUnlink = 130;
  EXPECT_EQ(send_command(c->socket, kUnlink, nullptr, 0), 1);
  AGS_trash(c->socket, 1);
  peer.stop();
  EXPECT_EQ(codes(peer), (std::vector<int>{1, 6, 5, 9, 2, 8, kUnlink}));
  EXPECT_EQ(peer.accepts(), 1);
}

TEST_F(Connect, HungUpCachedConnectionIsPingedAndReplacedAtOnce) {
  std::vector<Step> script = idx_handshake();
  script.back().close_after = true;  // the server goes away after the login
  script.insert(script.end(), {{kIdxMagic}, {kVersion}, {ok()}, {kNoRedirect}, {kLoggedIn},
                               {kNoRecordMode}});
  ScriptPeer peer(script);
  Spec spec = idx_spec(peer.port());
  ServerConnection *first = connect_host(spec.get());
  ASSERT_NE(first, nullptr);
  // Wait for the hang-up to reach this side.
  int fd = -1;
  ASSERT_EQ(AGS_control(first->socket, AGS_CTL_GET_SOCKET, &fd), 0);
  struct pollfd p = {fd, POLLRDHUP, 0};
  // The time-out is still 10, so only the noticed hang-up can lead to a ping. Without this wait
  // connect_host could run before the close arrives and hand back the old connection as recently
  // answered.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  ServerConnection *second = connect_host(spec.get());
  ASSERT_NE(second, nullptr) << *Astdlib_f_int_errno();
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->flags & SERVER_CONN_DEAD);
  peer.stop();
  EXPECT_EQ(peer.accepts(), 2);
}

TEST_F(Connect, RefusedKindOneLoginIsRememberedWithoutTraffic) {
  // The fifth step refuses the login, the sixth answers the request 4 sent before the client gives
  // up, and the last would greet a second connection.
  ScriptPeer peer({{kIdxMagic}, {kVersion}, {ok()}, {kNoRedirect}, {error2(19, 103)}, {ok()},
                   {kIdxMagic}});
  Spec spec = idx_spec(peer.port());
  EXPECT_EQ(connect_host(spec.get()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 103);
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  // With both words cleared, 19 and 103 have to be set again from the remembered failure, as the
  // peer accepts no second connection.
  EXPECT_EQ(connect_host(spec.get()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 103);
  peer.stop();
  EXPECT_EQ(peer.accepts(), 1);
  EXPECT_EQ(codes(peer), (std::vector<int>{1, 6, 5, 9, 2, 4}));
}

// The search is for the two characters, not printf formatting: in "%%s" the match starts at the
// second percent sign, which leaves "%" before "srv", and "%n" stays as text.
TEST(Format, HostReplacesOnlyTheFirstPercentS) {
  struct Case {
    const char *text, *want;
  } const kCases[] = {
      {"A password is required to connect to host %s.",
       "A password is required to connect to host srv."},
      {"%n%s%s", "%nsrv%s"},
      {"no host", "no host"},
      {"100%", "100%"},
      {"%%s", "%srv"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(remclnt::format_with_host(c.text, "srv"), c.want);
  }
}

}  // namespace
