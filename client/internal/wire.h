// The request/reply exchange with a server, and the one reader through
// which every reply's data is consumed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelmo/handle.h"

namespace remclnt {

// A reply longer than this is not read: the connection is closed instead.
constexpr std::int32_t kMaxReply = 64 * 1024 * 1024;

// The user data of every client socket.
// Milliseconds of the monotonic clock.
long long monotonic_ms();

struct ServerInfo {
  long last_activity;  // time of day of the last request
  // Monotonic milliseconds when the last reply began to arrive (0: none
  // yet); a connection that answered recently is taken without a ping.
  long long last_answer_ms;
  std::uint16_t magic_value;
  int kind;
};

// Reads the data of one reply, never beyond the count send_command gave:
// a field is read only when the reply still holds all its bytes. finish()
// (and the destructor) discard what is left, so the next reply starts at
// its header whatever the caller read. Fields come out of a buffer that
// takes, in one read, whatever of the reply the socket layer already holds
// (never waiting for more than the field being read needs).
class Reply {
 public:
  Reply(AHandle connection, std::int32_t count);
  ~Reply();
  Reply(const Reply &) = delete;
  Reply &operator=(const Reply &) = delete;

  std::int32_t left() const { return left_; }
  // False when the reply is too short or the socket failed; the value is
  // then untouched.
  bool u8(std::uint8_t *value);
  bool u16(std::uint16_t *value);
  bool u32(std::uint32_t *value);
  // Exactly n bytes into a buffer of capacity bytes (n <= capacity).
  bool bytes(void *buffer, std::size_t capacity, std::int32_t n);
  // Up to capacity bytes of whatever is left; the count read.
  std::int32_t some(void *buffer, std::size_t capacity);
  // Discards the rest; false when the socket failed on the way.
  bool finish();

  // The largest part of a reply held in the buffer at once.
  static constexpr std::int32_t kBuffer = 64 * 1024;

 private:
  // n bytes of the reply (n <= left_) into out; false when the socket failed.
  bool take(unsigned char *out, std::int32_t n);
  std::int32_t buffered() const { return end_ - pos_; }

  AHandle conn_;
  std::int32_t left_;  // not yet handed to the caller, buffered bytes included
  bool failed_ = false;
  unsigned char *buffer_ = nullptr;  // the thread's buffer, null while another reply holds it
  std::int32_t pos_ = 0, end_ = 0;
};

}  // namespace remclnt
