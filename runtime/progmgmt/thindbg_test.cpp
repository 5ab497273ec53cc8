// Tests of TC_DEBUGGER: the display host a run serving a CGI server shows
// its debugger on, and what the connection makes of the process.
#include "runtime/progmgmt/thindbg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/hosttype.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/testing.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::isolated;

// "host:port" as the setting holds it.
std::string host_port(const char *host, int port) {
  char text[64];
  snprintf(text, sizeof text, "%s:%d", host, port);
  return text;
}

int listen_here(int *port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
    close(listener);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return listener;
}

TEST(ThinDebugger, AConnectedDisplayHostMakesAnApplicationHostThatDebugsInMode3) {
  int port = 0;
  const int listener = listen_here(&port);
  ASSERT_GE(listener, 0);
  isolated([&] {
    Ano_console = 1;
    Aset_memory_debug_flag(0);
    const std::string value = host_port("127.0.0.1", port);
    EXPECT_EQ(Aconnect_thin_debugger(8000, value.c_str()), 1);
    EXPECT_NE(Aoptions.thin_socket, nullptr);
    EXPECT_EQ(Aget_host_type(0), A_HOST_APPLICATION);
    EXPECT_EQ(*Aui_wb_background_debugging(), 3);
    EXPECT_EQ(dbginfo.background, 3);
    EXPECT_EQ(dbginfo.requested, 1);
    EXPECT_EQ(Ano_console, 0);
    EXPECT_TRUE(Aget_memory_debug_flag() & 0x40);
    // A second value changes nothing: the display host is set.
    EXPECT_EQ(Aconnect_thin_debugger(8000, value.c_str()), 0);
  });
  close(listener);
}

TEST(ThinDebugger, WithoutACgiPortOrAUsableValueNothingIsTried) {
  int port = 0;
  const int listener = listen_here(&port);
  ASSERT_GE(listener, 0);
  const std::string good = host_port("127.0.0.1", port);
  struct Case {
    int cgi_port;
    std::string value;
  };
  const Case cases[] = {
      {0, good},                    // not serving a CGI server
      {8000, ""},                   // unset
      {8000, "127.0.0.1"},          // no port
      {8000, "127.0.0.1:0"},        // port 0
      {8000, "127.0.0.1:-5"},       // a negative port
      {8000, "127.0.0.1:12x"},      // not a number
      {8000, host_port("", port)},  // no host
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    isolated([&] {
      Ano_console = 1;
      EXPECT_EQ(Aconnect_thin_debugger(c.cgi_port, c.value.c_str()), 0);
      EXPECT_EQ(Aoptions.thin_socket, nullptr);
      EXPECT_NE(Aget_host_type(0), A_HOST_APPLICATION);
      EXPECT_EQ(dbginfo.requested, 0);
      EXPECT_EQ(Ano_console, 1);
    });
  }
  close(listener);
  // Nobody listens any more: no connection, nothing changed.
  isolated([&] {
    EXPECT_EQ(Aconnect_thin_debugger(8000, good.c_str()), 0);
    EXPECT_EQ(Aoptions.thin_socket, nullptr);
    EXPECT_EQ(dbginfo.requested, 0);
  });
}

}  // namespace
