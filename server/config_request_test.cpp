// Request 205 on one end of a socket pair: the line of each kind of
// variable, SET creating a variable and its notices, the unknown
// sub-command and payloads cut short.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "server/include/srvadmin/server.h"

namespace {

// Calls srv_config directly on a connection made from one end of a socket pair and reads the raw
// reply from the other end. The fixture defines the table's variables before each test and
// undefines them afterwards; get and set build payloads, and request passes one in, checks the
// reply's length field and returns the text behind the header. The configuration store, srv_debug
// and f_trace are shared by the whole process, so the fixture puts the trace values back to 0.
void *no_storage(const char *, AHandle, long, int) { return nullptr; }

// The third column is the starting value that the tests expect back, with texts wrapped in
// AC_TEXT. The last three rows serve the branches of after_set.
const ACVarDef kVariables[] = {
    {"T_RAW", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"T_RAWSET", AC_RAW, AC_TEXT("50%s%d"), nullptr, 0, nullptr, 0},
    {"T_S16", AC_STRING16, 0, nullptr, 0, nullptr, 0},
    {"T_S256", AC_STRING256, AC_TEXT("/etc/x"), nullptr, 0, nullptr, 0},
    {"T_BOOL", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"T_TINY", AC_TINYINT, -3, nullptr, 0, nullptr, 0},
    {"T_SHORT", AC_SHORT, 5632, nullptr, 0, nullptr, 0},
    {"T_BYTE", AC_BYTE, 'Q', nullptr, 0, nullptr, 0},
    {"T_LONG", AC_LONG, 70000, nullptr, 0, nullptr, 0},
    {"T_FUNC", AC_FUNC, 0, nullptr, 0, no_storage, 0},
    {"FILE_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"FILE_TRACE_FLUSH", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"SERVER_NAME", AC_STRING65, 0, nullptr, 0, nullptr, 0},
};
constexpr int kCount = sizeof kVariables / sizeof kVariables[0];

class ConfigRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    ACDefineVariables(kVariables, kCount, 0);
    AGS_startup();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // The socket layer takes fds_[0] over here; TearDown closes it through conn_ and closes just
    // fds_[1] by hand.
    conn_ = AGS_create_from_socket(fds_[0], nullptr);
    ASSERT_NE(conn_, 0);
    srv_debug = 0;
  }
  void TearDown() override {
    AGS_close_socket(conn_);
    close(fds_[1]);
    AGS_shutdown();
    ACUndefineVariables(kVariables, kCount, 0);
    srv_debug = 0;
    f_trace = 0;
  }
  // The reply's text; every reply of 205 is a success.
  std::string request(const std::string &payload) {
    srv_config(conn_, payload.data(), static_cast<long>(payload.size()));
    AGS_flush(conn_, nullptr, nullptr);
    std::string out;
    char buffer[65536];
    pollfd p = {fds_[1], POLLIN, 0};
    // The stream has no end mark, so 100 ms without data counts as the end of the reply.
    while (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(fds_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_GE(out.size(), 10u);
    if (out.size() < 10) return {};
    // The length field does not count its own 4 bytes: a 13-byte line gives 19 with the 6 status
    // bytes, and 23 bytes in all.
    const uint32_t n = (static_cast<unsigned char>(out[0]) << 24) | (static_cast<unsigned char>(out[1]) << 16) |
                       (static_cast<unsigned char>(out[2]) << 8) | static_cast<unsigned char>(out[3]);
    EXPECT_EQ(n, out.size() - 4);
    return out.substr(10);
  }
  // The explicit length 2 keeps the leading zero byte, at which a plain C string would end.
  // take_text needs the NUL after the name.
  static std::string get(const char *name) { return std::string("\0\2", 2) + name + '\0'; }
  static std::string set(const char *name, const char *value) {
    return std::string("\0\3", 2) + name + '\0' + value + '\0';
  }
  int fds_[2] = {-1, -1};
  AHandle conn_ = 0;
};

TEST_F(ConfigRequest, LineByKindOfVariable) {
  struct Case {
    const char *name;
    const char *line;
  };
  const Case kCases[] = {
      {"T_RAW", "T_RAW: default value\n"},  // unset text
      {"T_RAWSET", "T_RAWSET: 50%s%d\n"},   // a "%" is data
      {"T_S16", "T_S16: default value\n"},
      {"T_S256", "T_S256: /etc/x\n"},
      {"T_BOOL", "T_BOOL: TRUE\n"},
      {"T_TINY", "T_TINY: -3\n"},
      {"T_SHORT", "T_SHORT: 5632\n"},
      {"T_BYTE", "T_BYTE: 'Q'\n"},
      {"T_LONG", "T_LONG: 70000\n"},
      {"T_FUNC", "T_FUNC: Can't get value of func type variables\n"},
      {"NO_SUCH_NAME", "NO_SUCH_NAME: Unknown type, unknown value\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(request(get(c.name)), c.line);
  }
}

TEST_F(ConfigRequest, ListHasEveryVariableInTheWalkOrder) {
  const std::string list = request(std::string("\0\1", 2));
  EXPECT_NE(list.find("T_BOOL: TRUE\n"), std::string::npos);
  EXPECT_NE(list.find("T_LONG: 70000\n"), std::string::npos);
  EXPECT_LT(list.find("T_BOOL:"), list.find("T_BYTE:"));
  EXPECT_LT(list.find("T_BYTE:"), list.find("T_FUNC:"));
}

TEST_F(ConfigRequest, SetCreatesConvertsAndReportsEffects) {
  EXPECT_EQ(request(set("NEW_NAME", "a b %n")), "");
  EXPECT_EQ(request(get("NEW_NAME")), "NEW_NAME: a b %n\n");
  EXPECT_EQ(request(set("T_SHORT", "77")), "");
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 77);
  EXPECT_EQ(request(set("SERVER_NAME", "x")), "Setting the SERVER_NAME has no effect\n");
  // 7 contains bit 4, so after_set also turns FILE_TRACE_FLUSH on. Setting 0 later clears
  // srv_debug and f_trace but leaves the flush setting as it is.
  EXPECT_EQ(request(set("FILE_TRACE", "7")), "");
  EXPECT_EQ(srv_debug, 7);
  EXPECT_EQ(f_trace, 1);
  EXPECT_TRUE(ACGetValueBool("FILE_TRACE_FLUSH", 0));
  EXPECT_EQ(request(set("FILE_TRACE", "0")), "");
  EXPECT_EQ(srv_debug, 0);
  EXPECT_EQ(f_trace, 0);
}

TEST_F(ConfigRequest, UnknownAndCutRequests) {
  EXPECT_EQ(request(std::string("\0\x09", 2)), "Unknown command\n");
  // Under 2 bytes there is no sub-command to read; srv_config takes it as 0, which falls to the
  // default case.
  EXPECT_EQ(request(std::string("\0", 1)), "Unknown command\n");
  EXPECT_EQ(request(std::string("\0\2T_BOOL", 8)), "");  // the name does not end
  // The name takes up all 10 bytes (2 + 7 + 1), so take_text finds no value and srv_config leaves
  // before the store is touched.
  EXPECT_EQ(request(std::string("\0\3T_SHORT\0", 10)), "");  // no value: nothing set
  EXPECT_EQ(ACGetValueShort("T_SHORT", 0), 5632);
  EXPECT_EQ(request(std::string("\0\3", 2)), "");
}

}  // namespace
