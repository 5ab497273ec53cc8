// Remote program calls against a scripted server that plays both the
// remote call server (login, request 141) and the runtime it starts: the
// request and message layouts, every answer type, connection reuse, the
// cancels, the asynchronous run and poll, and the runtime-flags table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/include/remclnt/remcall.h"
#include "client/internal/remcall.h"
#include "client/internal/scriptpeer.h"
#include "cobexec/libcall.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"

extern "C" {
int AClientRegisterRemoteFileFunctions(FileOps *);
int AClientDeregisterRemoteFileFunctions(FileOps *);
}

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error2;
using remclnt::test::ok;
using remclnt::test::Received;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;

// Built by count, because a string made from the literal "\0" would be empty.
const std::string kNul(1, '\0');

// The login of this process's user on a remote call server, then the
// reply to request 141 followed by the ready byte the started runtime
// sends, then the runtime's answers.
std::vector<Step> started_then(std::vector<Step> rest) {
  // Five steps for the login, then one for request 141, whose reply and ready byte go out
  // together. FailedConnectionsAndStarts relies on the start being the last of these steps.
  std::vector<Step> s = {{ok(be32(REMCLNT_MAGIC_RCL))}, {ok(be32(0x00020003) + be32(81))}, {ok()},
                         {ok(kNul)}, {remclnt::test::error1(109)}, {ok() + kNul}};
  s.insert(s.end(), rest.begin(), rest.end());
  return s;
}

std::string message(int type, const std::string &payload) {
  return std::string(1, static_cast<char>(type)) + be32(static_cast<std::uint32_t>(payload.size())) + payload;
}
// Lays out a type-23 answer: result("ABCD", 9) has the payload length 8, four bytes of data and 00
// 00 00 09, so 13 bytes with the header.
std::string result(const std::string &data, std::int32_t rc) {
  return message(23, data + be32(static_cast<std::uint32_t>(rc)));
}

// Always 10 bytes: descriptor(11, 4, 9, 0, 2) is 00 0B, 00 00 00 04, 09, 00, 00 02.
std::string descriptor(int type, std::uint32_t length, int digits, int scale, int mode) {
  return be16(static_cast<std::uint16_t>(type)) + be32(length) + std::string(1, static_cast<char>(digits)) +
         std::string(1, static_cast<char>(scale)) + be16(static_cast<std::uint16_t>(mode));
}

// The requests of one code; codes below 141 are counted only after the
// start (before it they are the login's requests).
std::vector<Received> with_code(const std::vector<Received> &got, int code) {
  std::vector<Received> out;
  bool started = false;
  for (const Received &r : got) {
    // Runtime message types such as 1 or 11 can equal the codes of login requests, so the position
    // after request 141 tells them apart. Request 141 itself passes through the second condition.
    if (r.code == code && (started || code >= 141)) out.push_back(r);
    if (r.code == 141) started = true;
  }
  return out;
}

// What the shutdown hook last received and how often it ran; SetUp resets both.
std::string g_shutdown_text;
int g_shutdown_calls;
void record_shutdown(const char *text) {
  g_shutdown_text = text ? text : "(null)";
  ++g_shutdown_calls;
}

// A 4-byte binary source copied as it is into a target of 4 bytes.
int copy_convert(ArgumentDescriptor *target, ArgumentDescriptor *source, int) {
  // Other sizes leave the target as it was, so a test would notice a descriptor that was filled in
  // wrongly.
  if (target->a_size == 4 && source->a_size == 4) std::memcpy(target->a_address, source->a_address, 4);
  return 0;
}

// X PIC X(4) BY REFERENCE, N binary BY VALUE.
struct Items {
  char x[4] = {'x', 'x', 'x', 'x'};
  unsigned char n[4] = {0, 0, 0, 42};
  ZakConnectParam params[2] = {};
  Items() {
    params[0].address = reinterpret_cast<unsigned char *>(x);
    params[0].length = 4;
    params[0].type = 16;
    params[1].address = n;
    params[1].length = 4;
    params[1].type = 11;
    params[1].digits = 9;
    params[1].passing = 2;
  }
  std::string text() const { return std::string(x, 4); }
};

class RemoteCall : public ::testing::Test {
 protected:
  // The configuration must be up before DEFAULT_TIMEOUT can be set, and the library is started
  // before each test so that no connection or program list carries over.
  void SetUp() override {
    AGS_startup();
    ACInit();
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
    ZakConnectStartup();
    g_shutdown_text.clear();
    g_shutdown_calls = 0;
    AClientRegisterProcedure("AprintShutdownError", reinterpret_cast<void *>(record_shutdown));
  }
  // The test body's ScriptPeer is already destroyed here, so message 11 to a connection still open
  // may fail, which end_connection ignores. Clearing the hooks keeps one test's functions out of
  // the next.
  void TearDown() override {
    ZakConnectShutdown();
    AClientRegisterProcedure("AprintShutdownError", nullptr);
    AClientRegisterProcedure("Aconvert", nullptr);
    AGS_shutdown();
  }
  // The port comes from the peer, so each peer has its own connection key in find_connection.
  static std::string spec(const ScriptPeer &peer, const char *path = "/objs/SUB") {
    return "zakrccp://127.0.0.1:" + std::to_string(peer.port()) + ":" + path;
  }
};

TEST_F(RemoteCall, CallSendsTheParametersAndTakesTheResultsBack) {
  ScriptPeer peer(started_then({{result("ABCD", 9)}, {result("EFGH", 3)}}));
  // Set before the first call, because the words travel only with request 141 when the connection
  // is made. The -z of the other host must not appear there.
  ACSetValueRaw("ZAKCONNECT_RUNTIME_FLAGS", 0, "*127.0.0.1: -x -y*other:-z");
  Items items;
  EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  EXPECT_EQ(items.text(), "ABCD");
  EXPECT_EQ(*Astdlib_return_code(), 9);
  EXPECT_EQ(items.n[3], 42);  // by value: sent, nothing read back

  // A second call reuses the connection: no new login, no second 141.
  std::memcpy(items.x, "yyyy", 4);
  EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  EXPECT_EQ(items.text(), "EFGH");
  EXPECT_EQ(*Astdlib_return_code(), 3);
  EXPECT_EQ(peer.accepts(), 1);

  const std::vector<Received> got = peer.received();
  const std::vector<Received> starts = with_code(got, 141);
  ASSERT_EQ(starts.size(), 1u);
  // The host's flag words, then the debug method.
  EXPECT_EQ(starts[0].payload, be16(2) + "-x" + kNul + "-y" + kNul + be16(0));
  const std::vector<Received> calls = with_code(got, 1);
  ASSERT_EQ(calls.size(), 2u);
  // The expected block has 2 + 14 + 14 = 30 bytes; with the 9 characters of the path and its NUL,
  // the payload has 40. X goes out with its old value although it is an item for results.
  const std::string block = be16(2) + descriptor(16, 4, 0, 0, 0) + "xxxx" + descriptor(11, 4, 9, 0, 2) +
                            std::string("\0\0\0\x2a", 4);
  EXPECT_EQ(calls[0].payload, "/objs/SUB" + kNul + block);
}

TEST_F(RemoteCall, TheDebugMethodFollowsTheParameters) {
  ScriptPeer peer(started_then({{result("", 0)}}));
  // The lengths of name and value are passed along: 23 and 4 here, 30 and 3 below. THIN is a
  // keyword for method 3.
  ACPutEnvironment("ZAKCONNECT_DEBUG_METHOD", 23, "THIN", 4, 0);
  ACPutEnvironment("ZAKCONNECT_DEBUG_METHOD_STRING", 30, "dbg", 3, 0);
  // No parameters and a null array are valid together; the block is then the two-byte count 0.
  EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 0, nullptr), 0);
  const std::vector<Received> got = peer.received();
  ASSERT_EQ(with_code(got, 141).size(), 1u);
  // Request 141 carries the method in two bytes, the call message in one.
  EXPECT_EQ(with_code(got, 141)[0].payload, be16(0) + be16(3));
  ASSERT_EQ(with_code(got, 1).size(), 1u);
  // The method byte and dbg are separate literals because a hex escape would take the d and the b
  // as further digits.
  EXPECT_EQ(with_code(got, 1)[0].payload, "/objs/SUB" + kNul + be16(0) + "\x03" + "dbg" + kNul);
}

TEST_F(RemoteCall, EveryAnswerTypeAndTheStreamStaysInStep) {
  struct Case {
    const char *what;
    std::string answer;
    int expected;
    std::string x_after;  // X after the answer
    int shutdown_calls;
    size_t shutdown_length;
  };
  // 70000 is above the limit of 65536, so 4464 bytes must be discarded after the text kept for the
  // hook.
  const std::string huge(70000, 'm');
  // The short type-23 answer announces 2 bytes for a 4-byte item, so nothing is stored and the
  // call still gives 0. The long one announces 12: 4 for X, 4 for the return code and 4 that are
  // dropped.
  const Case kCases[] = {
      {"23 whole", result("ABCD", 5), 0, "ABCD", 0, 0},
      {"23 shorter than the item: the rest discarded", message(23, "AB"), 0, "xxxx", 0, 0},
      {"23 with bytes after the return code", message(23, "ABCD" + be32(5) + "junk"), 0, "ABCD", 0, 0},
      {"24: the remote call error", message(24, be16(1)), 1, "xxxx", 0, 0},
      {"24 without its code", message(24, ""), -1, "xxxx", 0, 0},
      {"25: the message shown", message(25, "gone!"), -2, "xxxx", 1, 5},
      {"25 over 64 KiB: cut", message(25, huge), -2, "xxxx", 1, 65536},
      {"22 and other types", message(22, "zz"), -1, "xxxx", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g_shutdown_calls = 0;
    // The second answer is the real check of the stream: if the first left bytes unread or took
    // too many, OKOK could not arrive in X.
    ScriptPeer peer(started_then({{c.answer}, {result("OKOK", 1)}}));
    Items items;
    *Astdlib_return_code() = 77;
    EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), c.expected);
    EXPECT_EQ(items.text(), c.x_after);
    EXPECT_EQ(g_shutdown_calls, c.shutdown_calls);
    if (c.shutdown_calls) {
      EXPECT_EQ(g_shutdown_text.size(), c.shutdown_length);
    }
    // The next answer is read from its own header.
    EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
    EXPECT_EQ(items.text(), "OKOK");
    // Restarting drops the connection, so the next case begins with a login of its own.
    ZakConnectShutdown();
    ZakConnectStartup();
  }
}

TEST_F(RemoteCall, FailedConnectionsAndStarts) {
  struct Case {
    const char *what;
    std::vector<Step> script;
    int expected;
  };
  std::vector<Step> login = started_then({});
  // Removes the answer to request 141, so that each script below can add its own after a login
  // that succeeds.
  login.pop_back();
  std::vector<Step> users = login, other = login;
  // The login passes and the start is refused, so the 29 comes from start_failure and not from
  // open_connection.
  users.push_back({error2(REMCLNT_FERRNO, REMCLNT_EUSERS)});
  other.push_back({error2(REMCLNT_FERRNO, 110)});
  std::vector<Step> no_ready = login;
  // The start is acknowledged but no ready byte follows, so the read after the reply fails.
  no_ready.push_back({ok(), true});
  const Case kCases[] = {
      {"141: user count exceeded", users, 29},
      {"141: another error", other, 25},
      {"the runtime never sends its byte", no_ready, 25},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptPeer peer(c.script);
    Items items;
    EXPECT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), c.expected);
    // X keeps its value, since the call never got as far as an answer.
    EXPECT_EQ(items.text(), "xxxx");
  }
  // Nothing listening: connection refused.
  unsigned short port = 0;
  {
    // The peer is used only to get a port number; once it is destroyed, nothing listens there.
    ScriptPeer gone({});
    port = gone.port();
  }
  Items items;
  const std::string refused = "zakrccp://127.0.0.1:" + std::to_string(port) + ":/objs/SUB";
  EXPECT_EQ(ZakConnectCallRemote(refused.c_str(), 2, items.params), 25);
  // Not a program-call name: the parse error.
  EXPECT_EQ(ZakConnectCallRemote("@host:/objs/SUB", 0, nullptr), 100);
  // Neither name gets as far as a connection: the interface error is returned as the result of the
  // call.
  EXPECT_EQ(ZakConnectCallRemote("plain", 0, nullptr), 100);
}

TEST_F(RemoteCall, CancelOneProgramAndClosing) {
  // The answers in order: call, cancel, call, cancel, and one for the end message of the closing
  // connection.
  ScriptPeer peer(started_then({{result("ABCD", 0)}, {message(21, "")}, {result("ABCD", 0)},
                                {message(21, "")}, {message(21, "")}}));
  Items items;
  ASSERT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  // This name was never called, so it is refused from the program list without using up a step of
  // the script.
  EXPECT_EQ(ZakConnectCancelRemote("zakrccp://127.0.0.1:1:/objs/NONE"), -1);
  EXPECT_EQ(ZakConnectCancelRemote(spec(peer).c_str()), 0);
  // Cancelled programs leave the list.
  EXPECT_EQ(ZakConnectCancelRemote(spec(peer).c_str()), -1);
  // The first cancel left the connection open and this call reuses it; calling also puts the
  // program back on the list.
  ASSERT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  // Set only now, so that the first cancel shows the connection staying and the second one shows
  // it closing.
  ACPutEnvironment("ZAKCONNECT_CLOSE_AFTER_CANCEL", 29, "1", 1, 0);
  EXPECT_EQ(ZakConnectCancelRemote(spec(peer).c_str()), 0);
  // The client does not wait for an answer to message 11, so the test gives the peer up to 100
  // times 10 ms to record it.
  for (int i = 0; i < 100 && with_code(peer.received(), 11).empty(); ++i) usleep(10000);
  const std::vector<Received> got = peer.received();
  ASSERT_EQ(with_code(got, 2).size(), 2u);
  EXPECT_EQ(with_code(got, 2)[0].payload, "/objs/SUB" + kNul);
  EXPECT_EQ(with_code(got, 11).size(), 1u);  // the connection ended
}

TEST_F(RemoteCall, CancelAllSendsToEveryConnection) {
  ScriptPeer peer(started_then({{result("ABCD", 0)}, {message(21, "")}, {message(21, "")}}));
  Items items;
  ASSERT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  EXPECT_EQ(ZakConnectCancelRemote(nullptr), 0);
  // With the closing option unset, cancelling leaves the connection open, so message 11 has to
  // come from this shutdown.
  ZakConnectShutdown();  // message 11 to the connection
  ZakConnectStartup();
  for (int i = 0; i < 100 && with_code(peer.received(), 11).empty(); ++i) usleep(10000);
  // One connection is open, hence a single cancel-all message, sent without a program path.
  EXPECT_EQ(with_code(peer.received(), 3).size(), 1u);
  EXPECT_EQ(with_code(peer.received(), 11).size(), 1u);
}

class AsyncCall : public RemoteCall {
 protected:
  // The remote file functions are registered after the base set-up and taken out before the base
  // tear-down, in reverse order.
  void SetUp() override {
    RemoteCall::SetUp();
    ASSERT_EQ(AClientRegisterRemoteFileFunctions(GetFileOpsPtr()), 1);
  }
  void TearDown() override {
    AClientDeregisterRemoteFileFunctions(GetFileOpsPtr());
    RemoteCall::TearDown();
  }
};

TEST_F(AsyncCall, RunThenPollDeliversTheResults) {
  // The acknowledgement and, when the program returns, its results.
  // The last step answers the end message after a completed poll.
  ScriptPeer peer(started_then({{message(21, "") + result("DONE", 4)}, {message(21, "")}}));
  AClientRegisterProcedure("Aconvert", reinterpret_cast<void *>(copy_convert));
  unsigned char handle[8] = {};
  std::string name = spec(peer, "/objs/SLEEPY");
  char x[4] = {'x', 'x', 'x', 'x'};
  ZakConnectParam run[3] = {};
  // The handle item needs at least 8 bytes. The final 0 in each of these lists is the passing
  // mode, by reference.
  run[0] = {handle, 8, 16, 0, 0, {}, 0};
  run[1] = {reinterpret_cast<unsigned char *>(name.data()), static_cast<int64_t>(name.size()), 16, 0, 0, {}, 0};
  run[2] = {reinterpret_cast<unsigned char *>(x), 4, 16, 0, 0, {}, 0};
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCRUN", 3, run), 0);
  EXPECT_EQ(*Astdlib_return_code(), 0);
  const std::vector<Received> calls = with_code(peer.received(), 4);
  ASSERT_EQ(calls.size(), 1u);
  // The count is 1: the handle and the name, items 0 and 1 of the run, are not sent.
  EXPECT_EQ(calls[0].payload, "/objs/SLEEPY" + kNul + be16(1) + descriptor(16, 4, 0, 0, 0) + "xxxx");

  // A made-up handle reads nothing and changes nothing.
  unsigned char forged[8];
  std::memcpy(forged, handle, 8);
  // Changing the first and the last byte makes the handle differ from the real one in either byte
  // order.
  forged[0] ^= 0x5A;
  forged[7] ^= 0x33;
  unsigned char flag[4] = {'f', 'f', 'f', 'f'};
  ZakConnectParam poll[3] = {};
  poll[0] = {forged, 8, 16, 0, 0, {}, 0};
  poll[1] = {flag, 4, 11, 9, 0, {}, 0};
  poll[2] = {reinterpret_cast<unsigned char *>(x), 4, 16, 0, 0, {}, 0};
  // An unknown handle is reported through the return code -1, while the call itself gives 0 and
  // the flag item is not written, not even with 0.
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 3, poll), 0);
  EXPECT_EQ(*Astdlib_return_code(), -1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(flag), 4), "ffff");
  EXPECT_EQ(std::string(x, 4), "xxxx");

  poll[0].address = handle;
  // Polls for up to 200 times 10 ms. Until the results are there, each poll stores 0 in the flag,
  // and the link is not waited on.
  for (int i = 0; i < 200 && flag[3] != 1; ++i) {
    ASSERT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 3, poll), 0);
    if (flag[3] != 1) usleep(10000);
  }
  // copy_convert copies the big-endian source, so a flag of 1 shows in the last byte.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(flag), 4), std::string("\0\0\0\x01", 4));
  EXPECT_EQ(std::string(x, 4), "DONE");
  // The 4 is the program's own return code from the end of the type-23 answer.
  EXPECT_EQ(*Astdlib_return_code(), 4);
  // The finished run's connection is gone: its handle names nothing now.
  std::memset(flag, 'f', 4);
  // The completed poll removed the connection, so the same handle now takes the unknown-handle
  // path and leaves the flag at ffff.
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 3, poll), 0);
  EXPECT_EQ(*Astdlib_return_code(), -1);
  EXPECT_EQ(flag[0], 'f');
}

TEST_F(AsyncCall, APollEndsARunThatFailed) {
  struct Case {
    const char *what;
    std::string answer;
    long rc;
    int shutdown_calls;
  };
  const Case kCases[] = {
      {"24: the call error code", message(24, be16(1)), 1, 0},
      {"25: the runtime's message, -2", message(25, "stopped"), -2, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g_shutdown_calls = 0;
    AClientRegisterProcedure("Aconvert", reinterpret_cast<void *>(copy_convert));
    // The failure follows the acknowledgement at once, so the run itself succeeds and only a poll
    // can report it. The last step answers the end message, which is sent after type 24 but not
    // after type 25.
    ScriptPeer peer(started_then({{message(21, "") + c.answer}, {message(21, "")}}));
    unsigned char handle[8] = {};
    std::string name = spec(peer, "/objs/FAILS");
    char x[4] = {'x', 'x', 'x', 'x'};
    unsigned char flag[4] = {'f', 'f', 'f', 'f'};
    ZakConnectParam run[3] = {};
    run[0] = {handle, 8, 16, 0, 0, {}, 0};
    run[1] = {reinterpret_cast<unsigned char *>(name.data()), static_cast<int64_t>(name.size()), 16, 0, 0, {}, 0};
    run[2] = {reinterpret_cast<unsigned char *>(x), 4, 16, 0, 0, {}, 0};
    ASSERT_EQ(ZakConnectCallASync("C$ASYNCRUN", 3, run), 0);
    // The poll takes the run's handle and result item and puts the flag where the run had the
    // name.
    ZakConnectParam poll[3] = {run[0], {flag, 4, 11, 9, 0, {}, 0}, run[2]};
    for (int i = 0; i < 200 && flag[3] != 1; ++i) {
      ASSERT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 3, poll), 0);
      if (flag[3] != 1) usleep(10000);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(flag), 4), std::string("\0\0\0\x01", 4));
    // The flag is 1 in both cases; the return code is what separates failure from success: 1 is
    // the code sent with type 24, -2 stands for the type-25 message.
    EXPECT_EQ(*Astdlib_return_code(), c.rc);
    EXPECT_EQ(g_shutdown_calls, c.shutdown_calls);
    // Only a type-23 answer writes to the parameters.
    EXPECT_EQ(std::string(x, 4), "xxxx");
  }
}

TEST_F(AsyncCall, APollWithoutAconvertZeroFillsTheFlag) {
  // Only the acknowledgement is scripted, so the run stays unfinished for the whole test.
  ScriptPeer peer(started_then({{message(21, "")}, {message(21, "")}}));
  unsigned char handle[8] = {};
  std::string name = spec(peer, "/objs/LONG");
  unsigned char flag[4] = {'f', 'f', 'f', 'f'};
  ZakConnectParam run[2] = {};
  run[0] = {handle, 8, 16, 0, 0, {}, 0};
  run[1] = {reinterpret_cast<unsigned char *>(name.data()), static_cast<int64_t>(name.size()), 16, 0, 0, {}, 0};
  // Two items are the minimum: the program gets no arguments.
  ASSERT_EQ(ZakConnectCallASync("C$ASYNCRUN", 2, run), 0);
  // A second run on that server while the first one runs is refused.
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCRUN", 2, run), -1);
  EXPECT_EQ(*Astdlib_return_code(), -1);
  ZakConnectParam poll[2] = {run[0], {flag, 4, 11, 9, 0, {}, 0}};
  // Aconvert is not registered here, so the flag item is cleared with zero bytes over its length.
  // The connection stays taken, and tear-down closes it without an end message.
  ASSERT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 2, poll), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(flag), 4), std::string(4, '\0'));
}

TEST_F(AsyncCall, RunRefusals) {
  unsigned char small[4] = {};
  std::string name = "zakrccp://127.0.0.1:1:/objs/X";
  ZakConnectParam run[2] = {};
  // Four bytes cannot hold the handle, so the run is refused with 25 before the name is looked at.
  run[0] = {small, 4, 16, 0, 0, {}, 0};
  run[1] = {reinterpret_cast<unsigned char *>(name.data()), static_cast<int64_t>(name.size()), 16, 0, 0, {}, 0};
  *Astdlib_A_call_err() = 0;
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCRUN", 2, run), -1);
  EXPECT_EQ(*Astdlib_A_call_err(), 25);
  // A name that is no remote object call and no CODE_PREFIX to find one.
  unsigned char handle[8] = {};
  std::string local = "LOCALPROG";
  run[0] = {handle, 8, 16, 0, 0, {}, 0};
  run[1] = {reinterpret_cast<unsigned char *>(local.data()), static_cast<int64_t>(local.size()), 16, 0, 0, {}, 0};
  // Without a CODE_PREFIX there are no candidates to try, so the call error is -1.
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCRUN", 2, run), -1);
  EXPECT_EQ(*Astdlib_A_call_err(), -1);
  // Names other than the two routines give 1, whatever the items hold.
  EXPECT_EQ(ZakConnectCallASync("C$OTHER", 2, run), 1);
  // A poll without a handle item: nothing to look up.
  EXPECT_EQ(ZakConnectCallASync("C$ASYNCPOLL", 0, nullptr), 0);
  EXPECT_EQ(*Astdlib_return_code(), -1);
}

TEST(RuntimeFlags, OneEntryPerStar) {
  struct Case {
    const char *value;
    const char *host;
    std::vector<std::string> words;
  };
  // The cases cover a host matched in another case, a host without an entry, text before the first
  // star, a quoted word that keeps its blank, an entry without words and an empty value.
  const Case kCases[] = {
      {"*hostA: -x -y*hostB:-z", "hostA", {"-x", "-y"}},
      {"*hostA: -x -y*hostB:-z", "HOSTB", {"-z"}},
      {"*hostA: -x -y*hostB:-z", "hostC", {}},
      {"ignored*h:\"a b\" c", "h", {"a b", "c"}},
      {"*h:", "h", {}},
      {"", "h", {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.host);
    // Each value replaces the table as a whole, so no entry of an earlier case can answer for a
    // later one.
    remclnt::set_runtime_flags(c.value);
    EXPECT_EQ(remclnt::runtime_flag_words(c.host), c.words);
  }
  // The table is global and this test has no fixture to clear it, so null empties it for the tests
  // that follow.
  remclnt::set_runtime_flags(nullptr);
}

TEST(CharacterMap, NoMapLeavesTheBytes) {
  // 25 bytes would be more than two pieces of 10, so a missing null check would be noticed at any
  // of them.
  unsigned char data[25];
  for (int i = 0; i < 25; ++i) data[i] = static_cast<unsigned char>('a' + i);
  remclnt::translate_text(nullptr, data, sizeof data, true);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(data[i], 'a' + i);
}

}  // namespace

namespace {

// A map file for every host: client "x" is the server's "X", and the
// server's "a" is the client's "A".
class MappedCall : public RemoteCall {
 protected:
  void SetUp() override {
    char name[] = "/tmp/remcallmapXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The client's code stands first, the server's second, in hexadecimal or decimal: 0x78 is x
    // and 0x58 is X; 65 is A and 97 is a.
    const std::string text = "# client server\n0x78 0x58\n65 97\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    map_ = name;
    // Set before the base set-up, which starts the configuration; the map itself is read when a
    // connection is made.
    setenv("DEFAULT_MAP_FILE", name, 1);
    RemoteCall::SetUp();
  }
  void TearDown() override {
    RemoteCall::TearDown();
    // Taken back, or the tests after this one would look for a map file that no longer exists.
    unsetenv("DEFAULT_MAP_FILE");
    unlink(map_.c_str());
  }
  std::string map_;
};

TEST_F(MappedCall, ATextParameterTravelsTranslatedBothWays) {
  // B and C have no line in the map file and must come back unchanged, while both letters a become
  // A.
  ScriptPeer peer(started_then({{result("aBCa", 0)}}));
  Items items;
  ASSERT_EQ(ZakConnectCallRemote(spec(peer).c_str(), 2, items.params), 0);
  // Sent as the server's "XXXX"; the server's "aBCa" is the client's "ABCA".
  EXPECT_EQ(items.text(), "ABCA");
  const std::vector<Received> calls = with_code(peer.received(), 1);
  ASSERT_EQ(calls.size(), 1u);
  // The descriptor still says type 16 and length 4: translation changes bytes, never the length.
  EXPECT_NE(calls[0].payload.find(descriptor(16, 4, 0, 0, 0) + "XXXX"), std::string::npos);
  // The binary parameter is not a text: its bytes travel as they are.
  EXPECT_NE(calls[0].payload.find(descriptor(11, 4, 9, 0, 2) + std::string("\0\0\0\x2a", 4)), std::string::npos);
}

TEST(CharacterMap, LongTextsAreTranslatedInPiecesToTheirEnd) {
  unsigned char map[512];
  // Both halves start as the identity, so a byte changes only where the two lines below say so.
  for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = static_cast<unsigned char>(i);
  // The outgoing half changes x and the incoming half a, so use of the wrong half would leave the
  // text as it was.
  map['x'] = 'X';
  map[256 + 'a'] = 'A';
  // The lengths are no multiples of 10: 25 goes as 10, 10 and 5, and 23 as 10, 10 and 3, so a lost
  // last piece would show.
  std::string out(25, 'x'), in(23, 'a');
  remclnt::translate_text(map, reinterpret_cast<unsigned char *>(out.data()), out.size(), true);
  remclnt::translate_text(map, reinterpret_cast<unsigned char *>(in.data()), in.size(), false);
  EXPECT_EQ(out, std::string(25, 'X'));
  EXPECT_EQ(in, std::string(23, 'A'));
}

}  // namespace
