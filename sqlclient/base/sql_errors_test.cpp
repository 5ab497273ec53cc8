// Tests of the SQL error tables and their lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vxsql/sqlbase.h"

namespace {

struct Found {
  int rc;
  std::string state, origin, message;
};

Found shared(int code, int size = 512) {
  char state[6] = {}, origin[129] = {}, message[512] = {};
  const int rc = tpe_get_error_string(code, size, state, origin, message);
  return {rc, state, origin, message};
}

Found client(int code, int size = 511) {
  char state[6] = {}, origin[129] = {}, message[512] = {};
  const int rc = tpe_get_client_error(code, size, state, origin, message);
  return {rc, state, origin, message};
}

TEST(SqlErrors, ClientRows) {
  // Rows from the client table, as listed.
  struct Case {
    int code;
    const char *state, *origin, *message;
  };
  const Case kCases[] = {
      {-30011, "k0k01", "vexelSQL network interface", "No Memory"},
      {-30031, "k0k11", "vexelSQLnetwork interface", "Transmit Error"},
      {-20001, "50502", "vexelSQLinternal error", "Insufficient memory"},
      {-20232, "22821", "Data Exception", "Invalid number string"},
      {-21094, "4094", "ZOV dblayer error", "VXDB - database does not exist or not found"},
      {-11111, "50912", "Invalid isolation level", "Invalid isolation level"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    const Found f = client(c.code);
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(f.state, c.state);
    EXPECT_EQ(f.origin, c.origin);
    EXPECT_EQ(f.message, c.message);
  }
  EXPECT_EQ(client(-17001).rc, -1);
  EXPECT_EQ(client(0).rc, -1);
  EXPECT_EQ(client(-30031, 4).message, "Tran");  // cut to size characters
}

TEST(SqlErrors, SharedRows) {
  struct Case {
    int code;
    const char *state, *origin, *message;
  };
  const Case kCases[] = {
      {-30031, "k0k11", "Vexelon SQL network interface", "error in transmission of packet"},
      {-100, "02000", "no data", "**sql not found."},
      {-40001, "L0L01", "Vexelon SQL env error", "Error in reading configuration"},
      {-20155, "50519", "Vexelon SQL rds error",
       "Environment variable used for the creation of multi component index is not set properly."},
      {-30011, "k0k02", "Vexelon SQL network interface", "memory allocation failure"},
      {-20231, "22820", "Data exception", "Invalid number strings"},
      {-20238, "22615", "Data exception", "Error in format type"},
      // Codes given by group only: their group's class origin.
      {-20024, "0a000", "feature not supported", "Sorry, operation not implemented yet"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    const Found f = shared(c.code);
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(f.state, c.state);
    EXPECT_EQ(f.origin, c.origin);
    EXPECT_EQ(f.message, c.message);
  }
  EXPECT_EQ(shared(-20024, 20).message.size(), 19u);
  EXPECT_EQ(shared(-20024, 20).message, "Sorry, operation no");
  EXPECT_EQ(shared(-1).rc, -1);
}

TEST(SqlErrors, EveryGroupCodeIsPresentWithItsOrigin) {
  // A sample of ranges across the groups (first and last of a range).
  struct Case {
    int code;
    const char *origin;
  };
  const Case kCases[] = {
      {-17001, "ZOV vexel error"}, {-18180, "ZOV vexel error"}, {-21001, "ZOV dblayer error"},
      {-22089, "ZOV dblayer error"}, {-25043, "Vexelon SQL odbc integrator"},
      {-25131, "Vexelon SQL odbc trans layer"}, {-16051, "Vexelon SQL MM errors"},
      {-20279, "zemora/SQL rds error"}, {-26039, "Vexelon SQL rds error"}, {-10107, "flag"},
      {-20247, "Invalid characters in String"}, {-20304, "Vexelon SQL/DBS errors"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    const Found f = shared(c.code);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.origin, c.origin);
    EXPECT_EQ(f.state.size(), 5u);
    EXPECT_FALSE(f.message.empty());
  }
  // Codes between the groups' ranges are absent.
  for (int code : {-17084, -17157, -21500, -20280, -30013, -99}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(shared(code).rc, -1);
  }
}

TEST(SqlErrors, TableHoldsEveryCodeOnceAndNoConversionButS) {
  int rows = 0;
  for (int code = -60000; code < 0; ++code) {
    char state[6] = {}, origin[129] = {}, message[512] = {};
    if (tpe_get_error_string(code, sizeof message, state, origin, message) != 0) continue;
    ++rows;
    for (const char *p = message; *p; ++p)
      if (*p == '%') {
        ASSERT_EQ(p[1], 's') << code;
        ++p;
      }
  }
  EXPECT_EQ(rows, 1516);
}

TEST(SqlErrors, ContextSensitiveMessage) {
  char state[6] = {}, origin[129] = {}, message[64] = {};
  ASSERT_EQ(tpe_get_ctx_sensitive_error_msg(-20095, sizeof message, state, origin, message, "lnk"), 0);
  EXPECT_STREQ(message, "Database link lnk not found");
  EXPECT_STREQ(state, "hz596");
  ASSERT_EQ(tpe_get_ctx_sensitive_error_msg(-20095, 10, state, origin, message, "lnk"), 0);
  EXPECT_STREQ(message, "Database ");
}

int manager2(int code, int, char *state, char *, char *message) {
  if (code != -20999) return -1;
  strcpy(state, "ZZ999");
  strcpy(message, "from manager 2");
  return 0;
}

TEST(SqlErrors, ErrGetMesgMerges) {
  struct Case {
    const char *before;
    int size;
    int rc;
    const char *after;
  };
  const Case kCases[] = {
      {"", 64, 0, "Transmit Error"},
      {"x", 64, 0, "x:Transmit Error"},
      {"", 6, 0, "Trans"},
      {"abc", 10, 0, "abc:Trans"},  // within size bytes, terminated
      {"abcd", 5, -1, "abcd"},      // the text fills size - 1
      {"abcde", 5, -1, "abcde"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.before);
    char state[6] = {}, origin[129] = {};
    char message[64];
    snprintf(message, sizeof message, "%s", c.before);
    EXPECT_EQ(err_get_mesg(-30031, c.size, state, origin, message), c.rc);
    EXPECT_STREQ(message, c.after);
  }
  char state[6] = {}, origin[129] = {}, message[64] = "";
  EXPECT_EQ(err_get_mesg(-17001, 64, state, origin, message), -1);  // not a client code, no manager
  EXPECT_EQ(err_get_mesg(-500000, 64, state, origin, message), -1);
  EXPECT_EQ(err_get_mesg(10000, 64, state, origin, message), -1);
  EXPECT_EQ(err_register_epv(50, "x", manager2), -1);
  ASSERT_EQ(err_register_epv(2, "two", manager2), 0);
  EXPECT_EQ(err_get_mesg(-20999, 64, state, origin, message), 0);
  EXPECT_STREQ(message, "from manager 2");
  EXPECT_STREQ(state, "ZZ999");
  EXPECT_EQ(err_register_epv(2, "two", nullptr), 0);
  message[0] = '\0';
  EXPECT_EQ(err_get_mesg(-20999, 64, state, origin, message), -1);
}

}  // namespace
