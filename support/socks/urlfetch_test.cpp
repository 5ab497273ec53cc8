// Tests of the URL fetch against a small HTTP server that each test starts
// on loopback (in a child process, on a port the system picks).
#include "kelmo/urlfetch.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "support/socks/internal/testkit.h"
#include "support/socks/internal/urlfetch.h"
#include "support/stdlib/internal/testing.h"

namespace {

using socktest::raw_accept;
using socktest::raw_listen;
using socktest::raw_send;

// A server for one request: it records what it received in a file and
// answers with the given bytes, then closes.
class OneShotServer {
 public:
  OneShotServer(const std::string &response, const std::string &record_file,
                int accept_wait_ms = 1500)
      : accept_wait_ms_(accept_wait_ms), record_(record_file) {
    int fd = raw_listen(&port_);
    pid_ = fork();
    if (pid_ == 0) serve(fd, response);
    close(fd);
  }
  ~OneShotServer() { finish(); }
  OneShotServer(const OneShotServer &) = delete;
  OneShotServer &operator=(const OneShotServer &) = delete;
  unsigned short port() const { return port_; }
  // Waits for the server to end; the request it saw ("" when none came).
  std::string finish() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    return socktest::read_file(record_);
  }

 private:
  [[noreturn]] void serve(int listen_fd, const std::string &response) {
    pollfd p = {listen_fd, POLLIN, 0};
    std::string request;
    if (poll(&p, 1, accept_wait_ms_) == 1) {
      int fd = raw_accept(listen_fd);
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q = {fd, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      raw_send(fd, response);
      close(fd);
    }
    FILE *f = std::fopen(record_.c_str(), "wb");
    if (f) {
      std::fwrite(request.data(), 1, request.size(), f);
      std::fclose(f);
    }
    _exit(0);
  }

  unsigned short port_ = 0;
  pid_t pid_ = -1;
  int accept_wait_ms_;
  std::string record_;
};

class UrlFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    socktest::clear_settings();
    tmp_ = dir_.path() + "/tmp";
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    setenv("A_TMPDIR", tmp_.c_str(), 1);
    ASSERT_EQ(AGS_startup(), 1);
    *Astdlib_f_errno() = 0;
    *Astdlib_f_int_errno() = 0;
  }
  void TearDown() override {
    AGS_shutdown();
    unsetenv("A_TMPDIR");
  }
  std::string url(unsigned short port, const std::string &path = "/dir/doc.xml") {
    return "http:" + std::to_string(port) + "//127.0.0.1" + path;
  }
  std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    std::string list = dir_.path() + "/list";
    std::string cmd = "ls '" + tmp_ + "' > '" + list + "'";
    if (std::system(cmd.c_str()) != 0) return names;
    std::string text = socktest::read_file(list);
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      names.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    return names;
  }
  socktest::ScratchDir dir_;
  std::string tmp_;
};

const char kRequest[] =
    "GET /dir/doc.xml HTTP/1.0\r\n"
    "Accept: text/xml\r\n"
    "Host: 127.0.0.1\r\n"
    "User-Agent: ZAKCOBOL-NX runtime/1.0.0\r\n"
    "\r\n";

TEST_F(UrlFetch, ResponsesAndWhatTheyGive) {
  const std::string big(200000, 'x');
  struct Case {
    const char *why;
    std::string response;
    bool ok;
    std::string body;   // file contents when ok
    short error;        // file error when not ok
    long internal;      // internal file error when not ok
  };
  const Case kCases[] = {
      {"200 with a length",
       "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n"
       "Connection: close\r\n\r\n<a/>\n",
       true, "<a/>\n", 0, 0},
      {"100 then 200", "HTTP/1.1 100 Continue\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok",
       true, "ok", 0, 0},
      {"404", "HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n", false, "", 19, 404},
      {"204 is not accepted", "HTTP/1.0 204 No Content\r\n\r\n", false, "", 19, 204},
      {"201 accepted", "HTTP/1.0 201 Created\r\nContent-Length: 1\r\n\r\n1", true, "1", 0, 0},
      {"203 accepted", "HTTP/1.0 203 Other\r\nContent-Length: 1\r\n\r\n3", true, "3", 0, 0},
      {"205 accepted", "HTTP/1.0 205 Reset\r\nContent-Length: 1\r\n\r\n5", true, "5", 0, 0},
      {"length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true, "", 0, 0},
      {"header names in any case", "HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 5\r\n\r\nhelloEXTRA",
       true, "hello", 0, 0},
      {"no length: until the server closes", "HTTP/1.0 200 OK\r\n\r\nall of it\n", true,
       "all of it\n", 0, 0},
      {"a long body in pieces",
       "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
       true, big, 0, 0},
      {"body shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..",
       false, "", 19, 0},
      {"headers cut short", "HTTP/1.0 200 OK\r\nContent-Len", false, "", 19, 0},
      {"closed before a status line", "", false, "", 0, 0},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.why);
    *Astdlib_f_errno() = 0;
    *Astdlib_f_int_errno() = 0;
    OneShotServer server(k.response, dir_.path() + "/request");
    char *name = AGS_file_from_url(url(server.port()).c_str());
    EXPECT_EQ(server.finish(), kRequest);
    if (k.ok) {
      ASSERT_NE(name, nullptr);
      std::string base = std::strrchr(name, '/') + 1;
      EXPECT_EQ(std::string(name, std::strlen(name) - base.size() - 1), tmp_);
      EXPECT_EQ(base.substr(0, 2), "AX");
      EXPECT_EQ(base.substr(base.size() - 4), ".xml");
      std::string body = socktest::read_file(name);
      EXPECT_EQ(body.size(), k.body.size());
      EXPECT_TRUE(body == k.body);
      unlink(name);
      Afree(name, __FILE__, __LINE__, nullptr);
    } else {
      EXPECT_EQ(name, nullptr);
      EXPECT_EQ(*Astdlib_f_errno(), k.error);
      EXPECT_EQ(*Astdlib_f_int_errno(), k.internal);
    }
    // A failure leaves no file behind.
    EXPECT_TRUE(temp_files().empty());
  }
}

TEST_F(UrlFetch, UrlTooLong) {
  std::string longest = "http://127.0.0.1/" + std::string(32767 - 17, 'a');
  ASSERT_EQ(longest.size(), 32767u);
  EXPECT_EQ(AGS_file_from_url(longest.c_str()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 14);
  // One character less is tried (and fails to connect: nobody listens).
  *Astdlib_f_errno() = 0;
  unsigned short port = 0;
  close(raw_listen(&port));
  std::string head = url(port, "/");
  std::string shorter = head + std::string(32766 - head.size(), 'a');
  EXPECT_EQ(AGS_file_from_url(shorter.c_str()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 0);
  EXPECT_EQ(AGS_get_last_error(0), AGS_ECONNREFUSED);
}

TEST_F(UrlFetch, ControlCharactersAreRefusedBeforeAnythingIsSent) {
  const char *kTails[] = {"/a\r\nX-Injected: 1", "/a\nb", "/a b", "/a\tb", "/a\x7f"};
  for (const char *tail : kTails) {
    SCOPED_TRACE(tail);
    OneShotServer server("HTTP/1.0 200 OK\r\n\r\nnever", dir_.path() + "/request", 300);
    EXPECT_EQ(AGS_file_from_url(url(server.port(), tail).c_str()), nullptr);
    EXPECT_EQ(AGS_get_last_error(0), AGS_EINVAL);
    EXPECT_EQ(server.finish(), "");  // no connection was even made
  }
}

TEST_F(UrlFetch, ConnectionFailureGivesNull) {
  unsigned short port = 0;
  int fd = raw_listen(&port);
  close(fd);  // nobody listens there now
  EXPECT_EQ(AGS_file_from_url(url(port).c_str()), nullptr);
  EXPECT_EQ(AGS_get_last_error(0), AGS_ECONNREFUSED);
}

TEST_F(UrlFetch, TemporaryFileThatCannotBeMade) {
  setenv("A_TMPDIR", (dir_.path() + "/no/such/dir").c_str(), 1);
  OneShotServer server("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", dir_.path() + "/request");
  EXPECT_EQ(AGS_file_from_url(url(server.port()).c_str()), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 23);
  ASSERT_NE(*Astdlib_f_errmsg(), nullptr);
  EXPECT_STREQ(*Astdlib_f_errmsg(), "Unable to open temp file");
}

TEST_F(UrlFetch, FullDiskIsAFailure) {
  const std::string body(20000, 'd');
  OneShotServer server("HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + body,
                       dir_.path() + "/request");
  char *name;
  {
    kelmo::testing::FileSizeLimit full(1000);
    name = AGS_file_from_url(url(server.port()).c_str());
  }
  server.finish();
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(*Astdlib_f_int_errno(), 23);
  EXPECT_STREQ(*Astdlib_f_errmsg(), "Unable to write temp file");
  EXPECT_TRUE(temp_files().empty());
}

TEST(UrlParse, PartsOfAUrl) {
  struct Case {
    const char *url;
    bool ok;
    unsigned short port;
    const char *host;
    const char *path;
  };
  const Case kCases[] = {
      {"http://example.net/dir/doc.xml", true, 80, "example.net", "/dir/doc.xml"},
      {"http:8080//example.net/doc.xml", true, 8080, "example.net", "/doc.xml"},
      {"http:://:/host/a/b", true, 80, "host", "/a/b"},
      {"http://example.net", true, 80, "example.net", "/"},  // no path: the root
      {"http://10.1.2.3/", true, 80, "10.1.2.3", "/"},
      {"http://", false, 0, "", ""},
      {"http:", false, 0, "", ""},
      {"http:70000//h/", false, 0, "", ""},
      {"http:0//h/", false, 0, "", ""},
      {"http://h/a\rb", false, 0, "", ""},
      {"http://h/a b", false, 0, "", ""},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.url);
    kelmo::socks::UrlParts u;
    ASSERT_EQ(kelmo::socks::parse_url(k.url, &u), k.ok);
    if (!k.ok) continue;
    EXPECT_EQ(u.port, k.port);
    EXPECT_EQ(u.host, k.host);
    EXPECT_EQ(u.path, k.path);
  }
}

}  // namespace
