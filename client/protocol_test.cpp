// Server addresses: the accepted forms and the refused ones.
#include <gtest/gtest.h>

#include <string>

#include "client/include/remclnt/remclnt.h"
#include "kelmo/statusw.h"

namespace {

struct Case {
  const char *text;
  int kind;  // 0: refused with error 100
  const char *host;
  int port;
  const char *path;
};

// Ports 6523 and 5632 are the defaults of ZAKSERVER_PORT and ZAKRCL_PORT.
const Case kCases[] = {
    {"@srv:C:\\data\\cust", 1, "srv", 6523, "C:/data/cust"},
    {"*srv:prog", 2, "srv", 5632, "prog"},
    {"@h:@", 1, "h", 6523, "@"},
    {"*h:*", 2, "h", 5632, "*"},
    {"@nocolon", 0, nullptr, 0, nullptr},
    {"zakrccp://h::p", 2, "h", 5632, "p"},
    {"zakrccp://h:7000:p", 2, "h", 7000, "p"},
    {"zakrccp://h:7a0:p", 0, nullptr, 0, nullptr},
    {"zakrccp://h:7000", 0, nullptr, 0, nullptr},
    {"zakrccp://h", 0, nullptr, 0, nullptr},
    {"zakrccp://h:70000:p", 0, nullptr, 0, nullptr},
    {"ZakRfap://h::a\\b", 1, "h", 6523, "a/b"},
    {"ZAKRCEP://h/prog?x&y", 3, "h", 5632, "prog x y"},
    {"zakrcep://h:7001/p", 3, "h", 7001, "p"},
    {"zakrcep://h", 0, nullptr, 0, nullptr},
    {"zakrcep://h:x/p", 0, nullptr, 0, nullptr},
    {"zakrpp://anything", 4, nullptr, 0, nullptr},
    {"zakrfap:/h::p", 0, nullptr, 0, nullptr},
    {"ftp://h::p", 0, nullptr, 0, nullptr},
    {"", 0, nullptr, 0, nullptr},
};

TEST(Protocol, ParsingTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    *Astdlib_f_errno() = 0;
    *Astdlib_f_int_errno() = 0;
    ServerSpec *spec = AClientParseProtocol(c.text);
    if (c.kind == 0) {
      EXPECT_EQ(spec, nullptr);
      EXPECT_EQ(*Astdlib_f_errno(), 19);
      EXPECT_EQ(*Astdlib_f_int_errno(), 100);
      ASSERT_NE(*Astdlib_f_errmsg(), nullptr);
      EXPECT_STREQ(*Astdlib_f_errmsg(), "Invalid syntax for FILE-PREFIX");
      continue;
    }
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->kind, c.kind);
    if (c.host) {
      EXPECT_STREQ(spec->host, c.host);
      EXPECT_EQ(spec->port, c.port);
      EXPECT_STREQ(spec->path, c.path);
    }
    EXPECT_EQ(spec->user, nullptr);
    EXPECT_EQ(spec->password, nullptr);
    AClientFreeProtocol(spec);
  }
}

TEST(Protocol, NullTextIsRefused) {
  EXPECT_EQ(parse_protocol(nullptr), nullptr);
  EXPECT_EQ(*Astdlib_f_int_errno(), 100);
}

TEST(Protocol, AddressOwnsItsText) {
  std::string text = "@srv:path";
  ServerSpec *spec = parse_protocol(text.c_str());
  ASSERT_NE(spec, nullptr);
  text.assign(text.size(), 'x');
  EXPECT_STREQ(spec->host, "srv");
  EXPECT_STREQ(spec->path, "path");
  free_protocol(spec);
}

}  // namespace
