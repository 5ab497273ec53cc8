// An unbuffered channel of one value type between two tasks: Send returns
// only once the receiver has taken the value.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace orxsfw {

template <typename T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void Send(T v) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !value_; });
    value_ = std::move(v);
    cv_.notify_all();
    // Unbuffered: the hand-over ends when the receiver has the value.
    cv_.wait(lock, [this] { return !value_; });
  }

  T Receive() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return value_.has_value(); });
    T v = std::move(*value_);
    value_.reset();
    cv_.notify_all();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

}  // namespace orxsfw
