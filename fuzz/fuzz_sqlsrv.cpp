// Fuzz target: the SQL stand-in's request reader. An input is a control
// byte and requests; the stand-in serves them on one end of a socket pair
// (`serve_connection`, its connection handler), as a client's connection,
// until the input ends; a thread on the other end drains its replies.
//
// Control byte: bits 0-1 the logon the stand-in asks for (proof, key
// exchange, refusal, none); bit 2 the requests are the bytes as they
// stand (headers and all), else each request is an interface byte
// (netinit, netfns, pxfns, cntl_iface, or an unknown name), a function, a
// conversion byte, a 2-byte big-endian length and the body, framed here
// with the 68-byte header the client writes.
//
// No attach completes (a logon needs the challenge's random nonce): the
// requests that need one are refused, and the records of the SQL requests
// behind it are the sqlwire target's. No database is opened.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "fuzz/scratch.h"
#include "platform/peers/sqlsrv/standin.h"
#include "sqlclient/internal/net.h"

namespace {

std::string framed(const std::uint8_t *p, std::size_t n) {
  static const char *const kIfaces[] = {"netinit", "netfns", "pxfns", "cntl_iface", "nosuch"};
  std::string out;
  int reqid = 1;
  while (n >= 5) {
    const char *iface = kIfaces[p[0] % 5];
    const int func = p[1];
    const unsigned char cnv = p[2];
    std::size_t len = static_cast<std::size_t>(p[3]) << 8 | p[4];
    p += 5, n -= 5;
    if (len > n) len = n;
    snr_hdr_t h;
    h.cnv = cnv;
    h.totlen = static_cast<int32_t>(DSN_HDRSZ + len);
    h.netver = 1401;
    h.reqid = reqid++;
    std::snprintf(h.ifname, sizeof h.ifname, "%s", iface);
    h.ifver = 10;
    h.func = static_cast<int16_t>(func);
    char head[DSN_HDRSZ];
    snr_msh_hdr(head, h, 1401);
    out.append(head, DSN_HDRSZ);
    out.append(reinterpret_cast<const char *>(p), len);
    p += len, n -= len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool ready = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ready;
  const std::uint8_t control = data[0];
  static const sqlsrv::Logon kLogons[] = {sqlsrv::Logon::proof, sqlsrv::Logon::dh, sqlsrv::Logon::refuse,
                                         sqlsrv::Logon::none};
  sqlsrv::Options o;
  o.data = fuzz::scratch_dir();
  o.dbs = {"demo"};
  o.logon = kLogons[control & 3];
  const std::map<std::string, sqlsrv::User> users;
  const std::string bytes = control & 4 ? std::string(reinterpret_cast<const char *>(data + 1), size - 1)
                                        : framed(data + 1, size - 1);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  // The client's end: one thread writes the requests, another drains the
  // replies, so that neither side waits on a full socket. The stand-in
  // closes its end when the connection is over.
  const int fd = sv[1];
  std::thread writer([fd, &bytes] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t w = write(fd, bytes.data() + at, bytes.size() - at);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    shutdown(fd, SHUT_WR);
  });
  std::thread reader([fd] {
    char drain[65536];
    while (read(fd, drain, sizeof drain) > 0) {
    }
  });
  sqlsrv::serve_connection(o, users, sv[0], nullptr);
  writer.join();
  reader.join();
  close(fd);
  return 0;
}
