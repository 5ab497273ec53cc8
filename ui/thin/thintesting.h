// The thin client's tests against a peer on the other end of a socket pair:
// the runtime's end is a socket-layer connection, the peer's end a bare
// descriptor the test reads and writes as the display host would. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

#include "kelmo/ags.h"
#include "ui/thin/internal/form.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"

namespace thintest {

using Bytes = std::vector<unsigned char>;

// Words in the display host's byte order (big-endian), and payloads made
// of parts.
inline Bytes be16(int v) { return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}; }
inline Bytes be32(int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 8),
          static_cast<unsigned char>(u)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One message as the peer saw it.
struct Seen {
  int code, method, flag, id;
  Bytes payload;
};

class PeerFixture : public ::testing::Test {
 protected:
  // Call under ASSERT_NO_FATAL_FAILURE.
  void open_pair() {
    AGS_startup();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer_ = fds[1];
    conn_ = AGS_create_from_socket(fds[0], nullptr);
    ASSERT_NE(conn_, 0u);
  }
  void close_pair() {
    AGS_close_socket(conn_);
    close(peer_);
    AGS_shutdown();
  }
  bool poll_in(int ms) {
    pollfd p{peer_, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
  // Every byte the peer has received so far.
  Bytes raw() {
    AGS_write_flush(conn_, nullptr);
    Bytes all;
    unsigned char buf[65536];
    while (poll_in(100)) {
      ssize_t n = read(peer_, buf, sizeof buf);
      if (n <= 0) break;
      all.insert(all.end(), buf, buf + n);
    }
    return all;
  }
  // What the peer has received so far, as protocol-26 messages.
  std::vector<Seen> received() {
    Bytes all = raw();
    std::vector<Seen> out;
    size_t at = 0;
    while (at < all.size()) {
      if (at + 5 > all.size()) {
        ADD_FAILURE() << "a message cut short at byte " << at;
        break;
      }
      THIN_REQUEST h;
      int rest = Athin_header_rest(26, &all[at]);
      EXPECT_EQ(Athin_parse_header(26, &all[at], &h), 1);
      at += 5 + rest;
      if (h.length < 0 || at + static_cast<size_t>(h.length) > all.size()) {
        ADD_FAILURE() << "a payload cut short at byte " << at;
        break;
      }
      out.push_back({h.code, h.method, h.flag, h.id, Bytes(all.begin() + at, all.begin() + at + h.length)});
      at += h.length;
    }
    return out;
  }
  void write_peer(const Bytes &bytes) {
    ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  static Bytes frame(int code, int method, int id, int flag, const Bytes &payload) {
    THIN_REQUEST h{static_cast<uint16_t>(code), static_cast<uint8_t>(method), static_cast<int16_t>(id),
                   static_cast<uint8_t>(flag), static_cast<int32_t>(payload.size())};
    unsigned char hdr[THIN_MAX_HEADER];
    int n = Athin_frame_header(hdr, 26, &h);
    Bytes out(hdr, hdr + n);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }
  void send_peer(int code, int method, int id, int flag, const Bytes &payload) {
    write_peer(frame(code, method, id, flag, payload));
  }

  AHandle conn_ = 0;
  int peer_ = -1;
};

// A peer that the runtime's dispatcher serves as its display host: the
// connection set, no pings, the queue and reply ids from the start.
class DispatcherFixture : public PeerFixture {
 protected:
  // Call under ASSERT_NO_FATAL_FAILURE.
  void start_dispatcher() {
    ASSERT_NO_FATAL_FAILURE(open_pair());
    Athin_queue_reset();
    Athin_set_response_id(0);
    Athin_set_lost_handler(nullptr);
    handler_ = Athin_set_request_handler(Athinapp_dispatch_request);
    Athin_set_connection(conn_, 26);
    Athin_set_check_alive_interval(0);
  }
  void stop_dispatcher() {
    Athin_set_request_handler(handler_);
    Athin_queue_reset();
    thin::reset_state();
    Athin_set_connection(0, 26);
    Athin_set_check_alive_interval(300);
    close_pair();
  }
  // The next answer the runtime will wait for, written ahead.
  void answer(int code, int method, const Bytes &payload) {
    send_peer(code, method, Athin_last_response_id() + 1, 1, payload);
  }
  AthinRequestHandler handler_ = nullptr;
};

}  // namespace thintest
