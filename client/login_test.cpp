// Logins: the password sources in order, the prompt loop, the guard byte,
// and the ping and busy mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/login.h"
#include "client/internal/scriptpeer.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::ok;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

const std::string kRclMagic = ok(be32(REMCLNT_MAGIC_RCL));
const std::string kVersion = ok(be32(0x00020003) + be32(81));
const std::string kAccepted = ok(std::string(1, '\0'));
const std::string kRefused = ok(std::string(1, '\x01'));

// A remote call server up to its answer to request 2, then request 8
// refused as by a server without record mode.
std::vector<Step> rcl_login(const std::string &connect_reply) {
  return {{kRclMagic}, {kVersion}, {ok()}, {connect_reply}, {error1(109)}};
}

std::string field_of(const std::string &password) {
  std::string field(64, '\0');
  std::memcpy(field.data(), password.data(), password.size());
  ASAFPassword(field.data(), field.data(), 64);
  return field;
}

struct SpecDeleter {
  void operator()(ServerSpec *s) const { free_protocol(s); }
};
using Spec = std::unique_ptr<ServerSpec, SpecDeleter>;

Spec rcl_spec(unsigned short port) {
  return Spec(parse_protocol(("zakrccp://127.0.0.1:" + std::to_string(port) + ":p").c_str()));
}

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    ACInit();
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
    std::memset(AClientPassword(), 0, 65);
    AClientPassword()[65] = 'Z';
    AClientSetGetPwdFunc(nullptr);
  }
  void TearDown() override {
    for (ServerConnection *c : owned_) {
      remclnt::close_client_socket(c->socket);
      std::free(c);
    }
    std::memset(AClientPassword(), 0, 65);
    AClientPassword()[65] = 'Z';
    AClientSetGetPwdFunc(nullptr);
    free_failed_hosts();
    AGS_shutdown();
  }
  ServerConnection *connect(ServerSpec *spec) {
    ServerConnection *c = connect_host(spec);
    if (c) owned_.push_back(c);
    return c;
  }
  std::vector<ServerConnection *> owned_;
};

// The request-3 payloads the peer received.
std::vector<std::string> passwords(ScriptPeer &peer) {
  std::vector<std::string> out;
  for (const auto &r : peer.received())
    if (r.code == SRVOP_PASSWORD) out.push_back(r.payload);
  return out;
}

TEST_F(Login, RecordPasswordIsSentScrambled) {
  auto script = rcl_login(ok("\x01"));
  script.push_back({kAccepted});
  ScriptPeer peer(script);
  Spec spec = rcl_spec(peer.port());
  std::string password = "secret";
  spec->password = password.data();
  std::strcpy(AClientPassword(), "other");  // a later source: not used
  ASSERT_NE(connect(spec.get()), nullptr) << *Astdlib_f_int_errno();
  peer.stop();
  EXPECT_EQ(passwords(peer), std::vector<std::string>{field_of("secret")});
  EXPECT_NE(field_of("secret").substr(0, 6), "secret");
}

TEST_F(Login, PasswordBufferIsCutAtABlankAndItsGuardChecked) {
  auto script = rcl_login(ok("\x01"));
  script.push_back({kAccepted});
  ScriptPeer peer(script);
  Spec spec = rcl_spec(peer.port());
  std::memset(AClientPassword(), 'x', 66);  // a host wrote past the buffer
  std::memcpy(AClientPassword(), "abc def", 7);
  testing::internal::CaptureStderr();
  ServerConnection *c = connect(spec.get());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(err.find("Client password buffer overflow\n"), std::string::npos);
  peer.stop();
  EXPECT_EQ(passwords(peer), std::vector<std::string>{field_of("abc")});
}

TEST_F(Login, HostAndPortSettingWinsOverHostSetting) {
  for (bool with_port : {true, false}) {
    SCOPED_TRACE(with_port);
    auto script = rcl_login(ok("\x01"));
    script.push_back({kAccepted});
    ScriptPeer peer(script);
    Spec spec = rcl_spec(peer.port());
    std::string port_name = "127.0.0.1_" + std::to_string(peer.port()) + "_PASSWORD";
    if (with_port) ACSetValueRaw(port_name.c_str(), 0, "byport");
    setenv("127.0.0.1_PASSWORD", "byhost", 1);
    ASSERT_NE(connect(spec.get()), nullptr) << *Astdlib_f_int_errno();
    unsetenv("127.0.0.1_PASSWORD");
    ACRemoveVariable(port_name.c_str(), 0);
    peer.stop();
    EXPECT_EQ(passwords(peer), std::vector<std::string>{field_of(with_port ? "byport" : "byhost")});
  }
}

struct PromptLog {
  std::vector<std::string> titles, messages, prompts;
  std::vector<std::string> answers;  // what to enter, in turn; "-1" cancels
};
PromptLog *prompt_log;

int record_prompt(const char *title, const char *message, const char *prompt, char *password) {
  prompt_log->titles.push_back(title);
  prompt_log->messages.push_back(message);
  prompt_log->prompts.push_back(prompt);
  std::string answer = prompt_log->answers.at(prompt_log->messages.size() - 1);
  if (answer == "-1") return -1;
  std::strcpy(password, answer.c_str());
  return 0;
}

TEST_F(Login, PromptShowsServerTextsWithTheHostAsPlainText) {
  // The server's password message holds conversion directives: the
  // host replaces only the first "%s", the rest arrives as written.
  std::string texts = std::string("\x01") + "%n%s%s" + '\0' + "Enter:" + '\0' + "Bad %s" + '\0';
  auto script = rcl_login(ok(texts));
  script.push_back({kRefused});
  script.push_back({kAccepted});
  ScriptPeer peer(script);
  PromptLog log;
  log.answers = {"first", "second"};
  prompt_log = &log;
  AClientSetGetPwdFunc(record_prompt);
  Spec spec = rcl_spec(peer.port());
  ASSERT_NE(connect(spec.get()), nullptr) << *Astdlib_f_int_errno();
  peer.stop();
  EXPECT_EQ(log.titles, (std::vector<std::string>{"Password Validation", "Password Validation"}));
  EXPECT_EQ(log.messages, (std::vector<std::string>{"%n127.0.0.1%s", "Bad 127.0.0.1"}));
  EXPECT_EQ(log.prompts, (std::vector<std::string>{"Enter:", "Enter:"}));
  EXPECT_EQ(passwords(peer), (std::vector<std::string>{field_of("first"), field_of("second")}));
}

TEST_F(Login, TextWithoutItsTerminatorIsNotStored) {
  ACSetValueRaw("TEXT_015", 0, "Need one for %s");
  auto script = rcl_login(ok(std::string("\x01") + "unterminated"));
  script.push_back({kAccepted});
  ScriptPeer peer(script);
  PromptLog log;
  log.answers = {"pw"};
  prompt_log = &log;
  AClientSetGetPwdFunc(record_prompt);
  Spec spec = rcl_spec(peer.port());
  ASSERT_NE(connect(spec.get()), nullptr);
  EXPECT_EQ(log.messages, std::vector<std::string>{"Need one for 127.0.0.1"});
}

struct Failure {
  const char *what;
  const char *user;
  bool callback;
  std::vector<std::string> answers;
};

TEST_F(Login, LoginFailuresAre102) {
  const Failure kCases[] = {
      {"named user, no source", "someone", false, {}},
      {"password needed, no source", nullptr, false, {}},
      {"cancelled prompt", nullptr, true, {"-1"}},
  };
  for (const Failure &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string reply = c.user ? std::string(1, '\0') : std::string("\x01");
    auto script = rcl_login(ok(reply));
    script.push_back({ok()});  // request 4
    ScriptPeer peer(script);
    PromptLog log;
    log.answers = c.answers;
    prompt_log = &log;
    AClientSetGetPwdFunc(c.callback ? record_prompt : nullptr);
    Spec spec = rcl_spec(peer.port());
    std::string user = c.user ? c.user : "";
    if (c.user) spec->user = user.data();
    EXPECT_EQ(connect(spec.get()), nullptr);
    EXPECT_EQ(*Astdlib_f_errno(), 19);
    EXPECT_EQ(*Astdlib_f_int_errno(), 102);
    peer.stop();
    EXPECT_EQ(peer.received().back().code, SRVOP_DISCONNECT);
    EXPECT_TRUE(passwords(peer).empty());
  }
}

TEST_F(Login, ClientEncryptWithAServerWithoutRecordModeStaysPlain) {
  ACSetValueBool("AS_CLIENT_ENCRYPT", 0, 1);
  ScriptPeer peer(rcl_login(ok(std::string(1, '\0'))));
  Spec spec = rcl_spec(peer.port());
  ServerConnection *c = connect(spec.get());
  ASSERT_NE(c, nullptr) << *Astdlib_f_int_errno();
  int remote = -1;
  AGS_control(c->socket, AGS_CTL_IS_REMOTE, &remote);
  EXPECT_EQ(remote, 0);
  peer.stop();
  EXPECT_EQ(peer.received().back().code, SRVOP_COMMAND);
}

TEST_F(Login, PingFillsTheBufferThenTheEcho) {
  ScriptPeer peer({{kRclMagic}, {kVersion}, {ok()}, {ok(be32(4242) + "ab")}});
  long when = 0;
  unsigned char buffer[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(AClientPingServer("127.0.0.1", peer.port(), &when, buffer, 4), 0);
  EXPECT_EQ(when, 4242);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), "ab\xFF\xFF");
  peer.stop();
  ASSERT_EQ(peer.received().size(), 4u);
  EXPECT_EQ(peer.received()[3].payload.substr(4), "wxyz");
}

TEST_F(Login, PingResults) {
  unsigned short gone;
  {
    ScriptPeer peer({});
    gone = peer.port();
  }
  long when = 0;
  char buffer[2];
  EXPECT_EQ(AClientPingServer(nullptr, 1, &when, buffer, 2), 2);
  EXPECT_EQ(AClientPingServer("127.0.0.1", 1, nullptr, buffer, 2), 2);
  EXPECT_EQ(AClientPingServer("127.0.0.1", gone, &when, buffer, 2), 3);
  {
    ScriptPeer peer({{kRclMagic}, {ok(be32(0x00030000))}});
    EXPECT_EQ(AClientPingServer("127.0.0.1", peer.port(), &when, buffer, 2), 4);
  }
  {
    ScriptPeer peer({{kRclMagic}, {kVersion}, {ok()}, {ok("ab")}});
    EXPECT_EQ(AClientPingServer("127.0.0.1", peer.port(), &when, buffer, 2), 5);
  }
}

TEST(Busy, SecondRequestIsRefusedUntilCleared) {
  EXPECT_EQ(cl_set_busy(11), 1);
  *Astdlib_f_errno() = 0;
  EXPECT_EQ(cl_set_busy(7), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 104);
  EXPECT_EQ(errno, 104);
  cl_clear_busy();
  EXPECT_EQ(cl_set_busy(7), 1);
  cl_clear_busy();
}

}  // namespace
