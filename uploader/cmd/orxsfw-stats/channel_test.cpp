// The unbuffered hand-over between the two tasks.
#include "uploader/cmd/orxsfw-stats/channel.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orxsfw {
namespace {

TEST(Channel, SendReturnsOnlyOnceTheValueIsTaken) {
  Channel<std::vector<uint8_t>> ch;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    ch.Send(std::vector<uint8_t>{1, 2, 3});
    sent = true;
  });
  // Nobody receives yet: the sender stays in Send.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.Receive(), (std::vector<uint8_t>{1, 2, 3}));
  sender.join();
  EXPECT_TRUE(sent);
}

TEST(Channel, ReceiveWaitsForTheValue) {
  Channel<int> ch;
  std::atomic<bool> got{false};
  std::thread receiver([&] {
    EXPECT_EQ(ch.Receive(), 42);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got);
  ch.Send(42);
  receiver.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace orxsfw
