// The request queue against a peer on the other end of a socket pair: what
// travels, in which order, and how the waits take answers, requests of the
// peer and silence.
#include "zakterm/thinqueue.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "zakterm/thinnames.h"
#include "ui/thin/thintesting.h"
#include "zakterm/thinpack.h"

namespace {

using thintest::Bytes;
using thintest::Seen;
std::vector<Seen> g_dispatched;
int g_lost = 0;

int record(int code, int method, int flag, int id, unsigned char *payload, int32_t length) {
  g_dispatched.push_back({code, method, flag, id, Bytes(payload, payload + length)});
  // The answer's handler takes the data filed for it.
  if (flag) Athin_get_response_data(id, nullptr, 0);
  return code;
}

class ThinQueue : public thintest::PeerFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_pair());
    Athin_queue_reset();
    Athin_set_connection(conn_, 26);
    Athin_set_check_alive_interval(0);
    Athin_set_response_id(0);
    old_ = Athin_set_request_handler(record);
    Athin_set_lost_handler([] { ++g_lost; });
    g_dispatched.clear();
    g_lost = 0;
  }
  void TearDown() override {
    Athin_set_lost_handler(nullptr);
    Athin_set_request_handler(old_);
    Athin_queue_reset();
    Athin_set_connection(0, 26);
    Athin_set_check_alive_interval(300);
    close_pair();
  }
  AthinRequestHandler old_ = nullptr;
};

TEST_F(ThinQueue, HeldRequestsTravelBeforeTheNextRequest) {
  // Each run of calls, and the codes/first payload bytes the peer sees.
  struct Call {
    int code, method;
    unsigned char ctx;
  };
  struct Case {
    const char *what;
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> wire;  // code, first payload byte
  };
  const Case cases[] = {
      {"two colour settings, then output", {{21, 0, 1}, {21, 0, 2}, {36, 0, 9}}, {{21, 2}, {36, 9}}},
      {"scroll flag for two contexts", {{11, 105, 1}, {11, 105, 2}, {36, 0, 9}}, {{11, 1}, {11, 2}, {36, 9}}},
      {"scroll flag twice for one context", {{11, 105, 1}, {11, 105, 1}, {36, 0, 9}}, {{11, 1}, {36, 9}}},
      {"use a context twice", {{11, 102, 1}, {11, 102, 2}, {36, 0, 9}}, {{11, 2}, {36, 9}}},
      {"semantics then colour", {{86, 0, 1}, {21, 0, 2}, {36, 0, 9}}, {{86, 1}, {21, 2}, {36, 9}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const Call &call : c.calls) {
      unsigned char payload[4] = {call.ctx, 0, 0, static_cast<unsigned char>(call.code)};
      ASSERT_EQ(Athin_queue_request(call.code, call.method, payload, 4, 0), 1);
    }
    std::vector<Seen> got = received();
    ASSERT_EQ(got.size(), c.wire.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.wire[i].first);
      EXPECT_EQ(got[i].payload.at(0), c.wire[i].second);
      EXPECT_EQ(got[i].id, 0);
    }
  }
}

TEST_F(ThinQueue, ResponseIdsCycleFromOne) {
  Athin_set_response_id(32766);
  ASSERT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 1), 1);
  EXPECT_EQ(Athin_last_response_id(), 32767);
  ASSERT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 1), 1);
  EXPECT_EQ(Athin_last_response_id(), 1);
  ASSERT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 0), 1);
  std::vector<Seen> got = received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 32767);
  EXPECT_EQ(got[1].id, 1);
  EXPECT_EQ(got[2].id, 0);
}

TEST_F(ThinQueue, AnswersOutOfTurnAreHeldForTheirWait) {
  Athin_set_response_id(6);
  ASSERT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 1), 1);  // 7
  send_peer(TC_QUEUE_EVENT, 0, 0, 0, {1, 2});                     // the peer's own request first
  send_peer(TC_W_GETC, 0, 8, 1, {8, 8});                           // an answer to another request
  send_peer(TC_W_HERE, 0, 7, 1, {7, 7});
  unsigned char out[2] = {};
  ASSERT_EQ(Athin_wait_response(TC_W_HERE, 0, out, 2), 1);
  EXPECT_EQ(out[0], 7);
  ASSERT_EQ(g_dispatched.size(), 1u);  // the event was handled inside the wait
  EXPECT_EQ(g_dispatched[0].code, TC_QUEUE_EVENT);
  // The wait for 8 takes the pooled answer; the peer sends nothing more.
  Athin_set_response_id(8);
  ASSERT_EQ(Athin_wait_response(TC_W_GETC, 0, out, 2), 1);
  EXPECT_EQ(out[0], 8);
}

TEST_F(ThinQueue, LargeAnswersNeedTheirOwnMemory) {
  Bytes big(20000, 0x5A);
  unsigned char buffer[14464];
  for (int with_large : {0, 1}) {
    SCOPED_TRACE(with_large);
    ASSERT_EQ(Athin_queue_request(TC_W_READ, 0, nullptr, 0, 1), 1);
    send_peer(TC_W_READ, 0, Athin_last_response_id(), 1, big);
    void *large = nullptr;
    int32_t large_len = 0;
    int r = Athin_wait_large_response(TC_W_READ, 0, buffer, 0, sizeof buffer, with_large ? &large : nullptr,
                                      &large_len);
    if (!with_large) {
      EXPECT_EQ(r, 0);
      continue;
    }
    ASSERT_EQ(r, 1);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large_len, 20000);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(large), static_cast<unsigned char *>(large) + 20000), big);
    Afree(large, __FILE__, __LINE__, nullptr);
  }
  // A plain wait bounds the copy by the expected length.
  ASSERT_EQ(Athin_queue_request(TC_W_READ, 0, nullptr, 0, 1), 1);
  send_peer(TC_W_READ, 0, Athin_last_response_id(), 1, Bytes(6, 1));
  unsigned char four[4];
  EXPECT_EQ(Athin_wait_response(TC_W_READ, 0, four, 4), 0);
}

TEST_F(ThinQueue, DeferredMessagesAllRunAfterTheAnswer) {
  unsigned char data[3] = {1, 2, 3};
  int id = Athin_queue_response_request(TC_C_COPY, 0, nullptr, 0, data, 3);
  ASSERT_GT(id, 0);
  // More than any fixed array would hold, then the answer.
  Bytes burst;
  for (int i = 0; i < 200; ++i) {
    Bytes m = frame(TC_QUEUE_EVENT, 0, 0, 0, {static_cast<unsigned char>(i)});
    burst.insert(burst.end(), m.begin(), m.end());
  }
  Bytes answer = frame(TC_C_COPY, 0, id, 1, {});
  burst.insert(burst.end(), answer.begin(), answer.end());
  write_peer(burst);
  ASSERT_EQ(Athin_wait_for_response(id, 1), 0);
  ASSERT_EQ(g_dispatched.size(), 201u);
  EXPECT_EQ(g_dispatched[0].code, TC_C_COPY);  // the awaited answer first, then arrival order
  for (int i = 0; i < 200; ++i) EXPECT_EQ(g_dispatched[1 + i].payload.at(0), static_cast<unsigned char>(i));
  EXPECT_EQ(g_freezeUI, 0);
}

TEST_F(ThinQueue, FiledDataIsBoundedAndRemovedOnFailure) {
  unsigned char data[3] = {1, 2, 3};
  int id = Athin_queue_response_request(TC_C_COPY, 0, nullptr, 0, data, 3);
  unsigned char out[8];
  memset(out, 0xEE, sizeof out);
  ASSERT_EQ(Athin_get_response_data(id, out, 8), 1);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 0xEE);  // no more than was filed
  EXPECT_EQ(Athin_get_response_data(id, out, 8), 0);
  // A wait ended by a closed peer leaves nothing filed behind.
  id = Athin_queue_response_request(TC_C_COPY, 0, nullptr, 0, data, 3);
  shutdown(peer_, SHUT_WR);
  EXPECT_EQ(Athin_wait_for_response(id, 0), -1);
  EXPECT_EQ(Athin_get_response_data(id, nullptr, 0), 0);
  EXPECT_EQ(g_lost, 1);
}

TEST_F(ThinQueue, SilentPeerEndsTheWaitAtTheLimit) {
  Athin_set_check_alive_interval(1);
  ASSERT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 1), 1);
  int id = Athin_last_response_id();
  time_t start = time(nullptr);
  unsigned char out[2];
  EXPECT_EQ(Athin_wait_response(TC_W_HERE, 0, out, 2), -1);
  EXPECT_LE(time(nullptr) - start, 3);
  EXPECT_EQ(g_lost, 1);
  // The connection lives on: a late answer and a request are still handled.
  send_peer(TC_W_HERE, 0, id, 1, {1, 1});
  send_peer(TC_QUEUE_EVENT, 0, 0, 0, {});
  Athin_set_check_alive_interval(0);
  EXPECT_EQ(Athin_process_all_socket_requests(), 0);
  EXPECT_EQ(g_dispatched.size(), 2u);
}

TEST_F(ThinQueue, RefusedHeaderEndsTheConnection) {
  const unsigned char bad[] = {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
  ASSERT_EQ(write(peer_, bad, sizeof bad), static_cast<ssize_t>(sizeof bad));
  EXPECT_EQ(Athin_check_one_socket_request(1, 0, 0), 9);
  EXPECT_TRUE(g_dispatched.empty());
}

TEST_F(ThinQueue, NothingSentWithoutConnectionOrFraming) {
  std::string long_sz(70000, 'x');
  EXPECT_EQ(Athin_queue_request(200, 0, nullptr, 0, 0), 1);  // protocol 26 carries any code
  Athin_set_connection(conn_, 25);
  EXPECT_EQ(Athin_queue_request(200, 0, nullptr, 0, 0), 0);
  Athin_set_connection(0, 26);
  EXPECT_EQ(Athin_queue_request(TC_W_HERE, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(Athin_queue_request(TC_W_SET_FGBG, 0, nullptr, 0, 0), 0);
}

}  // namespace
