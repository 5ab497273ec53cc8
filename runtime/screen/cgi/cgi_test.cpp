// C$GETCGI on requests of a CGI run, and C$SERVER-EXTENSION against a
// loopback peer that stands in for the remote call server: programs run in
// a child, the peer in another.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "runtime/internal/options.h"
#include "runtime/lib/libprogtest.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/screen/cgi/cgi.h"

namespace {

using libprog::native32_value;
using libprog::Outcome;
using libprog::Program;

TEST(GetCgi, ExactNameFirstThenAnyCase) {
  struct Case {
    const char *name;
    int occurrence;
    long rc;
    std::string value;  // the 10-byte receiver afterwards
  };
  // The receiver starts as "??????????"; -1 and 0 leave it.
  const Case kCases[] = {
      {"A", 1, 1, "2         "},
      {"a", 1, 1, "1         "},
      {"name", 1, 7, "J\xC3\xB6rg X   "},
      {"flag", 1, 0, "??????????"},
      {"y", 1, -1, "??????????"},
      {"X  ", 1, 1, "1         "},   // trailing blanks of the name dropped; case folded
      {"a", 2, 1, "2         "},     // the second of any case
      {"long", 1, 10, "0123456789"},  // cut at the receiver's end
      {"crlf", 1, 4, "a\r\nb      "},  // CGI_STRIP_CR is off
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.occurrence));
    Program p;
    p.text("NAME", c.name);
    p.text("OUT", "??????????");
    p.number("OCC", c.occurrence);
    p.call_rc("C$GETCGI", {"NAME", "OUT", "OCC"}, "RC");
    const Outcome o = libprog::run(p, [](const std::string &) {
      setenv("QUERY_STRING", "a=1&A=2&name=J%C3%B6rg+X&flag&x=1&long=0123456789abc%zz&crlf=a%0D%0Ab", 1);
      unsetenv("REQUEST_METHOD");
    });
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.number("RC"), c.rc);
    EXPECT_EQ(o.at("OUT", 10), c.value);
  }
}

TEST(GetCgi, StripCrAndTrace) {
  Program p;
  p.text("NAME", "crlf");
  p.text("OUT", "??????????");
  p.call_rc("C$GETCGI", {"NAME", "OUT"}, "RC");
  cobexec::testing::TempDir dir;
  const Outcome o = libprog::run_in(p, dir.path(), [](ProgramRecord *) {
    setenv("QUERY_STRING", "crlf=a%0D%0Ab%0D", 1);
    ACSetValueBool("CGI_STRIP_CR", 0, 1);
    ACSetValueBool("SCREEN_TRACE", 0, 1);
  });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.number("RC"), 4);
  EXPECT_EQ(o.at("OUT", 10), "a\nb\r      ");
  EXPECT_NE(o.err.find("CGI INPUT = crlf=a%0D%0Ab%0D\n"), std::string::npos) << o.err;
}

// The stand-in peer, a process of its own (the test stays one thread, so
// that the program's child is forked safely): accepts one connection,
// writes the input stream it was given, and hands back every request
// frame (code byte, 4-byte length, data) once the runtime's side closes.
class Peer {
 public:
  // `later` is written `delay_ms` after `input`, or, with after_frames
  // above 0, once that many request frames have arrived.
  explicit Peer(const std::string &input, const std::string &later = "", int delay_ms = 0, int after_frames = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &n);
    port_ = ntohs(a.sin_port);
    int fds[2];
    if (pipe(fds) != 0) return;
    fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      serve(input, later, delay_ms, after_frames, fds[1]);
      _exit(0);
    }
    close(fds[1]);
    result_ = fds[0];
  }
  ~Peer() {
    requests();
    close(listener_);
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  int port() const { return port_; }
  // The requests, once the runtime's side has gone.
  const std::vector<std::string> &requests() {
    if (result_ < 0) return requests_;
    std::string got;
    char buffer[512];
    for (ssize_t r; (r = read(result_, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(r));
    close(result_);
    result_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    size_t at = 0;
    while (at + 5 <= got.size()) {
      const size_t length = libprog::be_value(got.substr(at + 1, 4));
      requests_.push_back(got.substr(at, 5 + length));
      at += 5 + length;
    }
    return requests_;
  }

 private:
  void serve(const std::string &input, const std::string &later, int delay_ms, int after_frames, int out) {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    (void)!write(fd, input.data(), input.size());
    if (!later.empty() && after_frames <= 0) {
      usleep(static_cast<useconds_t>(delay_ms) * 1000);
      (void)!write(fd, later.data(), later.size());
    }
    std::string seen;  // the request bytes so far, to count whole frames
    bool sent_later = later.empty() || after_frames <= 0;
    char buffer[512];
    for (ssize_t r; (r = read(fd, buffer, sizeof buffer)) > 0;) {
      (void)!write(out, buffer, static_cast<size_t>(r));
      if (sent_later) continue;
      seen.append(buffer, static_cast<size_t>(r));
      int frames = 0;
      for (size_t at = 0; at + 5 <= seen.size(); ++frames) {
        const size_t length = libprog::be_value(seen.substr(at + 1, 4));
        if (at + 5 + length > seen.size()) break;
        at += 5 + length;
      }
      if (frames >= after_frames) {
        (void)!write(fd, later.data(), later.size());
        sent_later = true;
      }
    }
    close(fd);
  }
  int listener_ = -1, port_ = 0, result_ = -1;
  pid_t pid_ = -1;
  std::vector<std::string> requests_;
};

std::string be32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                     static_cast<char>(u)};
}
std::string frame(int code, const std::string &data) {
  return std::string(1, static_cast<char>(code)) + be32(static_cast<int32_t>(data.size())) + data;
}

// Runs p connected to the peer through the test client library.
Outcome run_connected(Program &p, Peer &peer) {
  cobexec::testing::TempDir dir;
  const int port = peer.port();
  return libprog::run_in(p, dir.path(), [port](ProgramRecord *) {
    FreeClientFunctions();
    if (!Abind_client_library((std::string(REMCLNT_FIXTURE_DIR) + "/libremclnt_ptrt.so").c_str())) _exit(80);
    Aoptions.cgi_server_port = port;
    if (!ACSEConnect()) _exit(81);
  });
}

TEST(ServerExtension, ExchangeWithThePeer) {
  // A message of length 0, then the peer's closing status.
  Peer peer(be32(0) + be32(-4) + std::string("\0\0\0\x74", 4));
  Program p;
  p.text("DATA", "hello");
  p.number("TOOLONG", 9);
  p.number("ZERO", 0);
  p.text("TARGET", "....");
  p.call_rc("C$SERVER-EXTENSION", {"#2", "DATA", "TOOLONG"}, "APPEND");
  p.call_rc("C$SERVER-EXTENSION", {"#3"}, "EMPTY");
  p.call_rc("C$SERVER-EXTENSION", {"#5", "#0"}, "WAIT0");
  p.call_rc("C$SERVER-EXTENSION", {"#6", "TARGET", "ZERO"}, "RECV0");
  p.call_rc("C$SERVER-EXTENSION", {"#2", "DATA"}, "APPEND2");
  p.call_rc("C$SERVER-EXTENSION", {"#3"}, "SEND1");
  p.call_rc("C$SERVER-EXTENSION", {"#3", "DATA"}, "SEND2");
  p.call_rc("C$SERVER-EXTENSION", {"#5", "#-3"}, "CLOSED");
  const Outcome o = run_connected(p, peer);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.number("APPEND"), -3);
  EXPECT_EQ(o.number("EMPTY"), 0);
  EXPECT_EQ(o.number("WAIT0"), 0);
  EXPECT_EQ(o.number("RECV0"), 0);
  EXPECT_EQ(o.number("APPEND2"), 0);
  EXPECT_EQ(o.number("SEND1"), 0);
  EXPECT_EQ(o.number("SEND2"), 0);
  EXPECT_EQ(o.number("CLOSED"), -7);
  // The refused append added nothing: the buffer sent holds one "hello".
  const std::vector<std::string> want = {frame(161, be32(static_cast<int32_t>(o.pid))), frame(162, "hello"),
                                         frame(163, "\x01hello")};
  EXPECT_EQ(peer.requests(), want);
}

// A wait of some seconds returns as soon as a message arrives, with its
// length, and gives -1 when none comes in time.
TEST(ServerExtension, TimedWait) {
  Peer peer("", be32(3) + "abc", 300);
  Program p;
  p.text("TARGET", "......");
  p.call_rc("C$SERVER-EXTENSION", {"#5", "#10"}, "ARRIVED");
  p.call_rc("C$SERVER-EXTENSION", {"#6", "TARGET", "ARRIVED"}, "GOT");
  p.call_rc("C$SERVER-EXTENSION", {"#5", "#1"}, "NOTHING");
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = run_connected(p, peer);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.number("ARRIVED"), 3);
  EXPECT_EQ(o.at("TARGET", 6), "abc...");
  EXPECT_EQ(o.number("NOTHING"), -1);
  // The first wait ended with the message, not at its ten seconds; the
  // second took its full second.
  EXPECT_GE(took, std::chrono::milliseconds(1300));
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST(ServerExtension, ReceiveWithoutLengthKeepsToTheTarget) {
  // A message longer than the target, then one that must still be found.
  Peer peer(be32(8) + "abcdefgh" + be32(2) + "xy");
  Program p;
  p.text("SMALL", "....");
  p.text("NEXT", "....");
  p.call_rc("C$SERVER-EXTENSION", {"#6", "SMALL"}, "R1");
  p.call_rc("C$SERVER-EXTENSION", {"#6", "NEXT"}, "R2");
  const Outcome o = run_connected(p, peer);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.number("R1"), 0);
  EXPECT_EQ(o.at("SMALL", 4), "abcd");
  EXPECT_EQ(o.number("R2"), 0);
  EXPECT_EQ(o.at("NEXT", 4), "xy..");
  peer.requests();
}

TEST(ServerExtension, TheEndOfTheRunSendsWhatIsLeft) {
  Peer peer("");
  Program p;
  p.text("DATA", "bye");
  p.call("C$SERVER-EXTENSION", {"#2", "DATA"});
  p.raw("Stop 0");  // before the dump: the run ends through shut-down
  const Outcome o = run_connected(p, peer);
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> &got = peer.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], frame(162, "bye"));
}

TEST(ServerExtension, FormsUseItAutomatically) {
  // A request, then the peer's closing status once the response is in (a
  // real peer closes no sooner).
  Peer peer(be32(8) + "name=Ann", be32(-4) + std::string("\0\0\0\x74", 4), 0, 2);
  Program p;
  p.text("NAME", "?????");
  p.text("LNAME", "name");
  p.text("BLANK", " ");
  const std::string item = "        LdB D-LNAME\n        Ext2 0x80 | 39, D-NAME >> 8, D-NAME & 255, 0, 0\n";
  p.code += item + "        Ext2 0x80 | 41, D-BLANK >> 8, D-BLANK & 255\n";
  p.code += item + "        Ext2 0x80 | 40, D-BLANK >> 8, D-BLANK & 255\n";
  p.code += item + "        Ext2 0x80 | 41, D-BLANK >> 8, D-BLANK & 255\n";
  cobexec::testing::TempDir dir;
  const int port = peer.port();
  const Outcome o = libprog::run_in(p, dir.path(), [port](ProgramRecord *) {
    FreeClientFunctions();
    if (!Abind_client_library((std::string(REMCLNT_FIXTURE_DIR) + "/libremclnt_ptrt.so").c_str())) _exit(80);
    Aoptions.cgi_server_port = port;
    if (!ACSEConnect()) _exit(81);
    ACSetValueBool("CGI_DEBUG_DISPLAY", 0, 0);
    ACSetValueBool("CGI_SERVER_EXTENSION", 0, 1);
    ACSetValueBool("CGI_AUTO_HEADER", 0, 0);
  });
  // The second ACCEPT finds the session closed.
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("An automatic call to C$SERVER-EXTENSION CSE-WAIT-FOR-INPUT 0 returned -7 during ACCEPT "
                       "external-form"),
            std::string::npos)
      << o.err;
  // The first request filled the item, and the page went back as the
  // response.
  const std::vector<std::string> &got = peer.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0], static_cast<char>(161));
  EXPECT_EQ(got[1], frame(162, "Ann"));
}

TEST(ServerExtension, ReceiveRefusedUnderAutomaticUse) {
  Peer peer("");
  Program p;
  p.text("T", "....");
  p.call("C$SERVER-EXTENSION", {"#6", "T"});
  cobexec::testing::TempDir dir;
  const int port = peer.port();
  const Outcome o = libprog::run_in(p, dir.path(), [port](ProgramRecord *) {
    FreeClientFunctions();
    if (!Abind_client_library((std::string(REMCLNT_FIXTURE_DIR) + "/libremclnt_ptrt.so").c_str())) _exit(80);
    Aoptions.cgi_server_port = port;
    if (!ACSEConnect()) _exit(81);
    ACSetValueBool("CGI_SERVER_EXTENSION", 0, 1);
  });
  EXPECT_EQ(o.code, 255);
  EXPECT_NE(o.err.find("Invalid call to C$SERVER-EXTENSION CSE-RECEIVE, CGI_SERVER_EXTENSION is TRUE"),
            std::string::npos)
      << o.err;
  peer.requests();
}

}  // namespace
