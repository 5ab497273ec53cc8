// The message queues: which message a thread may receive, the broadcast
// queue's dropping of old entries, growth for a message larger than an
// empty queue, and the clearing of a destroyed thread's messages.
#include <gtest/gtest.h>

#include <string.h>

#include "kelmo/alloc.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"

namespace {

// The queues replaced by small ones of the test's size, the current thread
// sending; everything put back afterwards.
class Queues : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ApCurThread) {
      ASSERT_EQ(Astart_threads(), 1);
    }
    saved_thread_ = *ApCurThread;
    saved_ = {AmsgQueue, AbrdcastQueue, AmsgQueueSize, AbrdcastQueueSize, AmsgQueueUsed, AbrdcastQueueUsed};
    AmsgQueue = alloc(128);
    AbrdcastQueue = alloc(128);
    AmsgQueueSize = AbrdcastQueueSize = 128;
    AmsgQueueUsed = AbrdcastQueueUsed = 0;
  }
  void TearDown() override {
    Afree(AmsgQueue, __FILE__, __LINE__, nullptr);
    Afree(AbrdcastQueue, __FILE__, __LINE__, nullptr);
    AmsgQueue = saved_.msg;
    AbrdcastQueue = saved_.brd;
    AmsgQueueSize = saved_.msg_size;
    AbrdcastQueueSize = saved_.brd_size;
    AmsgQueueUsed = saved_.msg_used;
    AbrdcastQueueUsed = saved_.brd_used;
    *ApCurThread = saved_thread_;
  }
  static unsigned char *alloc(unsigned n) {
    return static_cast<unsigned char *>(Amalloc(n, 0, __FILE__, __LINE__, "test queue", nullptr));
  }
  // Queues a message from the current thread as SEND does after its checks.
  static int64_t send(const char *text, uint8_t kind, int32_t target) {
    MessageBlock &m = ApCurThread->message;
    m.data = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
    m.length = static_cast<int32_t>(strlen(text));
    m.partner = static_cast<int32_t>(AhCurThread);
    m.target = target;
    m.kind = kind;
    m.id = AnextMsgID++;
    const int64_t id = m.id;
    Asend_queue(nullptr);
    return id;
  }
  // The number of the message found for a receiver, 0 when none.
  static int64_t found(AHandle h, ThreadRecord *t, int *queue) {
    const long pos = AmessageLocation(h, t, queue);
    if (pos < 0) return 0;
    int64_t id;
    memcpy(&id, (*queue ? AbrdcastQueue : AmsgQueue) + pos, 8);
    return id;
  }

  struct Saved {
    unsigned char *msg, *brd;
    int msg_size, brd_size, msg_used, brd_used;
  } saved_{};
  ThreadRecord saved_thread_{};
};

constexpr AHandle kReceiver = 0x7001, kOther = 0x7002;

TEST_F(Queues, AnEntryIsItsHeaderAndDataInWholeEightBytes) {
  send("12345", 1, kReceiver);
  EXPECT_EQ(AmsgQueueUsed, 32);  // 24 + 5, rounded up
  send("", 1, kReceiver);
  EXPECT_EQ(AmsgQueueUsed, 56);
  EXPECT_EQ(ApCurThread->message.kind, 0) << "the block is cleared";
}

TEST_F(Queues, AReceiverGetsTheOlderOfItsDirectMessageAndANewBroadcast) {
  ThreadRecord r = {};
  r.message_position = AnextMsgID - 1;
  const int64_t direct = send("to it", 1, kReceiver);
  send("to another", 1, kOther);
  const int64_t broadcast = send("all", 3, 0);
  int queue = -1;
  EXPECT_EQ(found(kReceiver, &r, &queue), direct);
  EXPECT_EQ(queue, 0);
  // Once the direct message is gone, the broadcast; once it has been seen,
  // nothing.
  AclearMessages(kReceiver);
  EXPECT_EQ(found(kReceiver, &r, &queue), broadcast);
  EXPECT_EQ(queue, 1);
  r.message_position = broadcast;
  EXPECT_EQ(found(kReceiver, &r, &queue), 0);
}

TEST_F(Queues, TheReceiveModeFiltersBySender) {
  const int64_t broadcast = send("all", 3, 0);
  struct Case {
    const char *what;
    uint8_t mode;
    int32_t source;
    bool gets_it;
  };
  const int32_t me = static_cast<int32_t>(AhCurThread);
  const Case kCases[] = {
      {"any sender", 0, 0, true},
      {"from its sender", 1, me, true},
      {"from another thread", 1, static_cast<int32_t>(kOther), false},
      {"any but itself, sent by another", 3, 0, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ThreadRecord r = {};
    r.message_position = broadcast - 1;
    r.receive_mode = c.mode;
    r.receive_source = c.source;
    int queue = -1;
    EXPECT_EQ(found(kReceiver, &r, &queue) == broadcast, c.gets_it);
  }
  // Mode 3 refuses the receiver's own broadcasts.
  ThreadRecord self = {};
  self.message_position = broadcast - 1;
  self.receive_mode = 3;
  int queue = -1;
  EXPECT_EQ(found(AhCurThread, &self, &queue), 0);
}

TEST_F(Queues, ClearingTakesOnlyTheThreadsDirectMessages) {
  send("a", 1, kReceiver);
  const int64_t kept = send("b", 1, kOther);
  send("c", 1, kReceiver);
  AclearMessages(kReceiver);
  EXPECT_EQ(AmsgQueueUsed, 32);
  ThreadRecord r = {};
  int queue = -1;
  EXPECT_EQ(found(kOther, &r, &queue), kept);
}

TEST_F(Queues, TheBroadcastQueueDropsItsOldestEntries) {
  send("first broadcast.....", 3, 0);  // 48 bytes of 128
  const int64_t second = send("second broadcast....", 3, 0);
  send("third broadcast.....", 3, 0);
  EXPECT_EQ(AbrdcastQueueUsed, 96);
  ThreadRecord r = {};
  r.message_position = -1;
  int queue = -1;
  EXPECT_EQ(found(kReceiver, &r, &queue), second);
}

TEST_F(Queues, AMessageLargerThanAnEmptyQueueGrowsIt) {
  const char *text =
      "a message of more than a hundred and twenty-eight bytes, which a queue of 128 bytes cannot "
      "hold even when it is empty";
  send(text, 1, kReceiver);
  EXPECT_EQ(AmsgQueueSize, static_cast<int>((24 + strlen(text) + 7) / 8 * 8 + 16));
  EXPECT_EQ(memcmp(AmsgQueue + 24, text, strlen(text)), 0);
}

}  // namespace
