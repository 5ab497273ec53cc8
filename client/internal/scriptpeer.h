// Test-only: a server on loopback that answers the client's requests from
// a script and records what it received. Header-only so that only test
// programs compile it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace remclnt::test {

// One reply of the script. close_after ends the connection after the
// reply is sent (the next request then waits for a new connection).
struct Step {
  std::string reply;
  bool close_after = false;
  bool no_reply = false;  // close without answering
};

struct Received {
  int code;
  std::string payload;
};

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
inline std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// The success form with its status words.
inline std::string ok(const std::string &data = "", std::int16_t f = 0, std::int32_t i = 0) {
  return be32(static_cast<std::uint32_t>(data.size() + 6)) + be16(static_cast<std::uint16_t>(f)) +
         be32(static_cast<std::uint32_t>(i)) + data;
}
inline std::string error1(std::uint16_t sys) {
  return be32(static_cast<std::uint32_t>(-4)) + be16(1) + be16(sys);
}
inline std::string error2(std::int16_t f, std::int32_t i) {
  return be32(static_cast<std::uint32_t>(-8)) + be16(2) + be16(static_cast<std::uint16_t>(f)) +
         be32(static_cast<std::uint32_t>(i));
}

class ScriptPeer {
 public:
  explicit ScriptPeer(std::vector<Step> script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptPeer() { stop(); }
  ScriptPeer(const ScriptPeer &) = delete;
  ScriptPeer &operator=(const ScriptPeer &) = delete;

  unsigned short port() const { return port_; }

  // Stops listening and waits for the peer's thread.
  void stop() {
    if (listener_ >= 0) {
      ::shutdown(listener_, SHUT_RDWR);
      ::close(listener_);
      listener_ = -1;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (current_ >= 0) ::shutdown(current_, SHUT_RDWR);
    }
    if (thread_.joinable()) thread_.join();
  }

  // Changes a reply not yet sent (for a reply that names the peer itself).
  void replace(size_t index, std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.at(index).reply = std::move(reply);
  }

  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  int accepts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepts_;
  }
  // Every byte received, all connections together.
  std::string raw() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
  }

 private:
  bool read_all(int fd, char *buffer, size_t n) {
    while (n > 0) {
      ssize_t got = ::read(fd, buffer, n);
      if (got <= 0) return false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        raw_.append(buffer, static_cast<size_t>(got));
      }
      buffer += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  void run() {
    size_t next = 0;
    while (next < script_.size()) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++accepts_;
        current_ = fd;
      }
      while (next < script_.size()) {
        char header[5];
        if (!read_all(fd, header, 5)) break;
        std::uint32_t n = (static_cast<unsigned char>(header[1]) << 24) |
                          (static_cast<unsigned char>(header[2]) << 16) |
                          (static_cast<unsigned char>(header[3]) << 8) |
                          static_cast<unsigned char>(header[4]);
        if (n > (1u << 20)) break;
        std::string payload(n, '\0');
        if (!read_all(fd, payload.data(), n)) break;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.push_back({static_cast<unsigned char>(header[0]), payload});
        }
        Step step;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          step = script_[next++];
        }
        if (step.no_reply) break;
        if (::write(fd, step.reply.data(), step.reply.size()) < 0) break;
        if (step.close_after) break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = -1;
      }
      ::close(fd);
    }
  }

  std::vector<Step> script_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Received> received_;
  std::string raw_;
  int accepts_ = 0;
  int current_ = -1;
};

}  // namespace remclnt::test
