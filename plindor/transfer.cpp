// The pieces of the job exchange, read and written on a connection.
#include "plindor/transfer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "kelmo/ags.h"

namespace plindor {

// Moves 2-byte values, counted texts and whole files over a connection, the larger pieces built
// from the smaller. send_file writes a counted name, then chunks each led by its length, then a
// zero length; receive_file reads the same sequence back. Nothing on the stream marks a piece's
// kind, so both ends must keep the same order.
bool put16(AHandle connection, unsigned value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return AGS_write(connection, b, 2) == 2;
}

bool get16(AHandle connection, unsigned *value) {
  unsigned char b[2];
  if (AGS_read(connection, b, 2, 0) != 2) return false;
  *value = static_cast<unsigned>(b[0]) << 8 | b[1];
  return true;
}

bool put_text(AHandle connection, const std::string &text) {
  const size_t n = text.size() + 1;
  // The count includes the NUL and must fit put16's 16 bits, so the longest text is 65534 bytes.
  if (n > 0xFFFF) return false;
  return put16(connection, static_cast<unsigned>(n)) &&
         AGS_write(connection, text.c_str(), static_cast<int>(n)) == static_cast<int>(n);
}

bool get_text(AHandle connection, std::string *text) {
  unsigned n;
  if (!get16(connection, &n)) return false;
  std::string t(n, '\0');
  if (n > 0 && AGS_read(connection, t.data(), static_cast<int>(n), 0) != static_cast<int>(n)) return false;
  // The text ends at its first NUL.
  const size_t nul = t.find('\0');
  if (nul != std::string::npos) t.resize(nul);
  *text = t;
  return true;
}

bool flush(AHandle connection) { return AGS_write_flush(connection, nullptr) >= 0; }

bool send_file(AHandle connection, const std::string &wire_name, int fd) {
  if (!put_text(connection, wire_name)) return false;
  std::vector<char> chunk(kChunkMax);
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // At the end of the file got is 0, and this same line sends the zero length that tells the
    // receiver to stop.
    if (!put16(connection, static_cast<unsigned>(got))) return false;
    if (got == 0) break;
    if (AGS_write(connection, chunk.data(), static_cast<int>(got)) != got) return false;
  }
  return flush(connection);
}

std::string last_component(const std::string &name) {
  const size_t at = name.find_last_of("/\\");
  return at == std::string::npos ? name : name.substr(at + 1);
}

bool name_allowed(const std::string &name, Receiver who) {
  if (name.empty()) return false;
  if (who == Receiver::kClient) return name[0] != '.';
  return name != "." && name != ".." && name[0] != '-';
}

Received receive_file(AHandle connection, int dirfd, Receiver who, std::string *name, uint64_t *budget) {
  std::string wire;
  if (!get_text(connection, &wire)) return Received::kBroken;
  *name = last_component(wire);
  // The check sees the stripped name: "a/" has become empty and "x/.." has become "..". A refusal
  // here or at openat leaves the file's chunks unread on the connection.
  if (!name_allowed(*name, who)) return Received::kRefused;
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  flags |= who == Receiver::kServer ? O_EXCL : O_TRUNC;
  const int fd = openat(dirfd, name->c_str(), flags, 0644);
  if (fd < 0) return Received::kRefused;
  std::vector<char> chunk(kChunkMax);
  Received result = Received::kOk;
  for (;;) {
    unsigned c;
    if (!get16(connection, &c)) {
      result = Received::kBroken;
      break;
    }
    if (c == 0) break;
    if (c > static_cast<unsigned>(kChunkMax)) {
      // No sender makes a chunk this long: the stream is out of step.
      result = Received::kBroken;
      break;
    }
    if (budget) {
      // Compared before subtracting, because the unsigned budget would wrap. With 999 left and a
      // chunk of 1000, the chunk stays unread and the budget stays 999.
      if (*budget < c) {
        result = Received::kTooLarge;
        break;
      }
      *budget -= c;
    }
    if (AGS_read(connection, chunk.data(), static_cast<int>(c), 0) != static_cast<int>(c)) {
      result = Received::kBroken;
      break;
    }
    if (result == Received::kOk) {
      size_t done = 0;
      while (done < c) {
        const ssize_t w = write(fd, chunk.data() + done, c - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          // Leaves just the inner loop: later chunks are still read and charged to the budget but
          // not written, which keeps the stream in step up to its zero length.
          result = Received::kWriteFailed;
          break;
        }
        done += static_cast<size_t>(w);
      }
    }
  }
  // close can report a late write error; an earlier failure keeps its own result.
  if (close(fd) != 0 && result == Received::kOk) result = Received::kWriteFailed;
  return result;
}

}  // namespace plindor
