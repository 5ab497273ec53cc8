// Connecting and disconnecting through the driver's exports, against the
// stand-in SQL server on loopback, with the data sources in a temporary
// odbc.ini (ODBCINI, ODBCSYSINI).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "odbc/internal/connstr.h"
#include "odbc/internal/diag.h"
#include "sqlclient/net/sql_standin.h"

namespace vxodbc {
namespace {

// One server and one odbc.ini for the suite: the installer library keeps
// what it read of odbc.ini for the process.
class Connect : public ::testing::Test {
 protected:
  // The server picks its port at run time, so it is started first and the port written as Service
  // in each entry.
  static void SetUpTestSuite() {
    server_ = new vxsql_test::SqlStandIn();
    const std::string port = std::to_string(server_->port());
    {
      // The streams live in an inner scope: leaving it closes and flushes both files before a test
      // reads them. "nodb" lacks Database, "withuser" brings its own login and character set, and
      // "comma" has a host with a character the driver refuses.
      std::ofstream ini(server_->dir() + "/odbc.ini");
      ini << "[demo]\nHost=127.0.0.1\nDatabase=demo\nService=" << port << "\n\n"
          << "[nodb]\nHost=127.0.0.1\nService=" << port << "\n\n"
          << "[nouser]\nHost=127.0.0.1\nDatabase=demo\nService=" << port << "\n\n"
          << "[withuser]\nHost=127.0.0.1\nDatabase=demo\nService=" << port
          << "\nUser ID=alice\nPassword=secret\nCharacter Set Name=utf8\n\n"
          << "[comma]\nHost=127.0.0.1,2\nDatabase=demo\nService=" << port << "\n";
      std::ofstream inst(server_->dir() + "/odbcinst.ini");
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Each test gets a fresh environment, so its connection names start again at "conn1". The
  // variables are set before the first handle is made, and the ODBC version before the connection
  // is allocated, as ODBC requires.
  void SetUp() override {
    ASSERT_NE(server_->port(), 0);
    setenv("ODBCINI", (server_->dir() + "/odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", server_->dir().c_str(), 1);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
  }
  void TearDown() override {
    // State 3 is an open browse sequence, and higher states are connected. Both need ending first,
    // because freeing a connected handle is refused with HY010; tests may therefore finish while
    // still connected.
    if (as_dbc(dbc_)->state >= 3) SQLDisconnect(dbc_);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
  }
  odbc_dbc_t *dbc() const { return as_dbc(dbc_); }
  SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }
  // Reads diagnostic record 1 of the connection; the buffer holds the five characters of a
  // SQLSTATE and a terminator. With no record it returns an empty string.
  std::string sqlstate() {
    SQLCHAR state[6] = {};
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc_, 1, state, nullptr, nullptr, 0, nullptr);
    return reinterpret_cast<char *>(state);
  }
  std::string message() {
    SQLCHAR msg[600] = {};
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc_, 1, nullptr, nullptr, msg, sizeof msg, nullptr);
    return reinterpret_cast<char *>(msg);
  }
  static vxsql_test::SqlStandIn *server_;
  SQLHANDLE env_ = nullptr, dbc_ = nullptr;
};

vxsql_test::SqlStandIn *Connect::server_ = nullptr;

TEST_F(Connect, UserIsLowerCasedAndDisconnectReturnsToState2) {
  ASSERT_EQ(SQLConnect(dbc_, text("demo"), SQL_NTS, text("ALICE"), SQL_NTS, text("secret"), SQL_NTS), SQL_SUCCESS)
      << message();
  EXPECT_EQ(dbc()->state, 4);
  EXPECT_STREQ(dbc()->user, "alice");
  EXPECT_STREQ(dbc()->conn_name, "conn1");
  // By now the built server name has replaced the entry's name "demo" in this field.
  EXPECT_STREQ(dbc()->dbname, (std::to_string(server_->port()) + "@127.0.0.1:demo").c_str());
  EXPECT_STREQ(dbc()->identifier_case[0] ? "set" : "", "set");
  EXPECT_NE(server_->trace().find("attach alice demo tcp"), std::string::npos) << server_->trace();
  // The connect left the error at 0, so one is planted by hand to give the field calls below a
  // record 1 to read.
  char name[40] = {};
  SQLSMALLINT len = 0;
  // The diagnostic name fields of a connection.
  dbc()->error = -8;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc_, 1, SQL_DIAG_CONNECTION_NAME, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_STREQ(name, "conn1");
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc_, 1, SQL_DIAG_SERVER_NAME, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_STREQ(name, "demo");
  // Connected: a second connect, and freeing, are refused.
  EXPECT_EQ(SQLConnect(dbc_, text("demo"), SQL_NTS, text("alice"), SQL_NTS, text("secret"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "08002");
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "HY010");
  EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
  EXPECT_EQ(dbc()->state, 2);
  // The attributes go with the connection, which is why a second disconnect finds nothing to end
  // and reports 08003.
  EXPECT_EQ(dbc()->attrs, nullptr);
  EXPECT_EQ(SQLDisconnect(dbc_), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "08003");
  // The counter of server connection names only grows.
  ASSERT_EQ(SQLConnect(dbc_, text("demo"), SQL_NTS, text("alice"), SQL_NTS, text("secret"), SQL_NTS), SQL_SUCCESS);
  EXPECT_STREQ(dbc()->conn_name, "conn2");
}

TEST_F(Connect, UserAndPasswordFromTheEntry) {
  // Null pointers with length 0 make the driver use the entry's User ID and Password. The
  // character set has no argument in SQLConnect and can come only from the entry.
  ASSERT_EQ(SQLConnect(dbc_, text("withuser"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS) << message();
  EXPECT_STREQ(dbc()->user, "alice");
  EXPECT_STREQ(dbc()->attrs[kCharset]->value, "utf8");
}

TEST_F(Connect, FailuresLeaveState2AndNoAttributes) {
  struct Case {
    const char *dsn;
    SQLSMALLINT dsn_len;
    const char *user, *password;
    const char *state;
    const char *message_end;  // null: not checked
  };
  // One character over the limit of 100.
  const std::string long_dsn(101, 'd');
  // The three HY090 rows fail at different checks: the long name passes as SQL_NTS and is caught
  // once measured, while 101 and -5 are refused from the length argument alone. The 101 row
  // matters because "demo" has only five bytes to read.
  const Case kCases[] = {
      {"demo", SQL_NTS, "alice", "wrong", "28817", nullptr},
      {"nodb", SQL_NTS, "alice", "secret", "HY000", "Host and Database must be specified"},
      {nullptr, SQL_NTS, "alice", "secret", "IM002", nullptr},
      {long_dsn.c_str(), SQL_NTS, "alice", "secret", "HY090", nullptr},
      {"demo", 101, "alice", "secret", "HY090", nullptr},
      {"demo", -5, "alice", "secret", "HY090", nullptr},
  };
  // All cases share one handle, so each failure must also leave it fit for the next connect.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.dsn ? std::string(c.dsn).substr(0, 10) : "null");
    EXPECT_EQ(SQLConnect(dbc_, c.dsn ? text(c.dsn) : nullptr, c.dsn_len, text(c.user), SQL_NTS, text(c.password),
                         SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(sqlstate(), c.state);
    // Only the end of the message is compared; whatever the driver puts in front of it is left
    // open.
    if (c.message_end) {
      const std::string m = message();
      EXPECT_EQ(m.substr(m.size() - strlen(c.message_end)), c.message_end);
    }
    EXPECT_EQ(dbc()->state, 2);
    EXPECT_EQ(dbc()->attrs, nullptr);
  }
}

TEST_F(Connect, Odbc2EnvironmentReportsS1090ForALongDsn) {
  // SetUp chose version 3 and has already allocated the connection. The failure that gives HY090
  // there must give S1090 here, so the change has to reach an existing connection.
  ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  const std::string dsn(101, 'd');
  EXPECT_EQ(SQLConnect(dbc_, text(dsn.c_str()), SQL_NTS, text("alice"), SQL_NTS, text("pw"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "S1090");
}

TEST_F(Connect, DriverConnectWithAnUnknownKey) {
  SQLCHAR out[512];
  SQLSMALLINT out_len = 0;
  // Four pairs are given and three find an attribute. FOO does not stop the connect; it turns the
  // result into a warning.
  ASSERT_EQ(SQLDriverConnect(dbc_, nullptr, text("DSN=demo;UID=alice;PWD=secret;FOO=1"), SQL_NTS, out, sizeof out,
                             &out_len, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS_WITH_INFO)
      << message();
  EXPECT_EQ(sqlstate(), "01S00");
  const std::string s = reinterpret_cast<char *>(out);
  // rfind with position 0 tests for a prefix: the output has to begin with the DSN entry.
  EXPECT_EQ(s.rfind("DSN=demo;", 0), 0u) << s;
  EXPECT_NE(s.find("UID=alice"), std::string::npos);
  EXPECT_EQ(out_len, static_cast<SQLSMALLINT>(s.size()));
  EXPECT_EQ(dbc()->state, 4);
  EXPECT_EQ(driver_connect_count(), 1);
  EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
  EXPECT_EQ(driver_connect_count(), 0);
}

TEST_F(Connect, DriverConnectOutputTruncatedAtAWholeEntry) {
  // The buffer has 20 bytes but the call is told 16, and the filler shows a write past that.
  // "DSN=demo" takes 8 characters; with ";UID=alice" it would need 18, so the text stops after the
  // first entry instead of cutting the second.
  SQLCHAR out[20];
  memset(out, 'x', sizeof out);
  SQLSMALLINT out_len = 0;
  ASSERT_EQ(SQLDriverConnect(dbc_, nullptr, text("DSN=demo;UID=ALICE;PWD=secret"), SQL_NTS, out, 16, &out_len,
                             SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(sqlstate(), "01004");
  EXPECT_STREQ(reinterpret_cast<char *>(out), "DSN=demo");
  EXPECT_EQ(out[16], 'x');
}

TEST_F(Connect, DriverConnectRefusals) {
  struct Case {
    const char *in;
    SQLUSMALLINT completion;
    const char *state;
  };
  // With the 17 characters of an empty character-set item, "CONN_OPT=" and the terminator, 490
  // characters of options need 17 + 9 + 490 + 1 = 517 bytes, over the limit of 512.
  const std::string big_options = "DSN=demo;UID=alice;PWD=secret;OPTIONS=" + std::string(490, 'o');
  // IM008 is the answer where no dialog can be shown: PROMPT gets it even with a full login,
  // COMPLETE because "nouser" yields no user. NOPROMPT without a DSN gives IM007, and 9 is no
  // completion mode. "comma" is refused for a host read from the entry, "de(mo" for the name
  // itself.
  const Case kCases[] = {
      {"DSN=nodb;UID=alice;PWD=secret", SQL_DRIVER_NOPROMPT, "HY000"},
      {"UID=alice;PWD=secret", SQL_DRIVER_NOPROMPT, "IM007"},
      {"DSN=demo;UID=alice;PWD=secret", SQL_DRIVER_PROMPT, "IM008"},
      {"DSN=nouser", SQL_DRIVER_COMPLETE, "IM008"},
      {"DSN=demo;UID=alice;PWD=secret", 9, "HY110"},
      {"DSN=comma;UID=alice;PWD=secret", SQL_DRIVER_NOPROMPT, "01S00"},
      {"DSN=de(mo;UID=alice", SQL_DRIVER_NOPROMPT, "01S00"},
      {"DSN=demo;UID=alice;PWD=se;cret", SQL_DRIVER_NOPROMPT, "28817"},
      {"DSN=demo;UID=alice;PWD=wrong", SQL_DRIVER_NOPROMPT, "28817"},
      {"junk", SQL_DRIVER_NOPROMPT, "01S00"},
      {big_options.c_str(), SQL_DRIVER_NOPROMPT, nullptr},
  };
  // The trace covers the whole suite, including attaches by earlier tests, so the search at the
  // end starts from its present length.
  const size_t trace_before = server_->trace().size();
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.in).substr(0, 40));
    // A refused call must not write its output, so the marker text has to survive.
    SQLCHAR out[64] = "untouched";
    EXPECT_EQ(SQLDriverConnect(dbc_, nullptr, text(c.in), SQL_NTS, out, sizeof out, nullptr, c.completion),
              SQL_ERROR);
    // A null state marks the row that is checked by the driver's own error number instead of a
    // SQLSTATE.
    if (c.state) {
      EXPECT_EQ(sqlstate(), c.state);
    } else {
      EXPECT_EQ(dbc()->error, -20088);
    }
    EXPECT_STREQ(reinterpret_cast<char *>(out), "untouched");
    EXPECT_EQ(dbc()->state, 2);
    EXPECT_EQ(dbc()->attrs, nullptr);
  }
  // None of them made an attach (the trace records successful ones).
  EXPECT_EQ(server_->trace().find("attach", trace_before), std::string::npos);
}

TEST_F(Connect, BrowseConnectAsksForTheUserThenConnects) {
  SQLCHAR out[256] = {};
  SQLSMALLINT out_len = 0;
  ASSERT_EQ(SQLBrowseConnect(dbc_, text("DSN=nouser"), SQL_NTS, out, sizeof out, &out_len), SQL_NEED_DATA);
  std::string s = reinterpret_cast<char *>(out);
  // The entry supplies the host, so only the login is asked for.
  EXPECT_NE(s.find("UID=?;"), std::string::npos) << s;
  EXPECT_NE(s.find("PWD=?;"), std::string::npos) << s;
  EXPECT_EQ(s.find("HOST=?;"), std::string::npos) << s;
  EXPECT_EQ(out_len, static_cast<SQLSMALLINT>(s.size()));
  EXPECT_EQ(dbc()->state, 3);
  // This string names no data source: the DSN and what its entry gave must have been kept from the
  // first call.
  ASSERT_EQ(SQLBrowseConnect(dbc_, text("UID=alice;PWD=secret"), SQL_NTS, out, sizeof out, &out_len), SQL_SUCCESS)
      << message();
  EXPECT_EQ(dbc()->state, 4);
  s = reinterpret_cast<char *>(out);
  EXPECT_NE(s.find("UID=alice"), std::string::npos) << s;
  // The sequence ended with the connect, so a further browse is refused like any second connect.
  EXPECT_EQ(SQLBrowseConnect(dbc_, text("DSN=nouser"), SQL_NTS, out, sizeof out, &out_len), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "08002");
}

TEST_F(Connect, DisconnectEndsABrowseSequence) {
  SQLCHAR out[256] = {};
  ASSERT_EQ(SQLBrowseConnect(dbc_, text("DSN=nouser"), SQL_NTS, out, sizeof out, nullptr), SQL_NEED_DATA);
  // Nothing was connected yet, but ending the browse still counts as success and clears what was
  // gathered.
  EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
  EXPECT_EQ(dbc()->state, 2);
  EXPECT_EQ(dbc()->attrs, nullptr);
  // A browse string that fails to parse keeps the sequence going.
  EXPECT_EQ(SQLBrowseConnect(dbc_, text("junk"), SQL_NTS, out, sizeof out, nullptr), SQL_NEED_DATA);
  EXPECT_EQ(dbc()->state, 3);
  EXPECT_EQ(sqlstate(), "01S00");
}

TEST(ConnectOptions, OptionString) {
  struct Case {
    const char *charset, *prsrvcur, *ssl, *scrollcur, *options;
    const char *want;
    uint32_t flags;
    int preserve, scroll;
  };
  // The first row covers the drive-letter colon turned into "*" and MS_ACCESS taken out from
  // between two options. The second has unset values, a mixed-case SSL name that becomes empty,
  // and the scroll flag. The third shows OFF adding no item and MS_ACCESS=n leaving the options
  // empty.
  const Case kCases[] = {
      {"utf8", "on", "C:\\certs\\ca.pem", nullptr, "A=1:MS_ACCESS=Y:B=2",
       "ZM_CHARSET_NAME=utf8:PRSRVCUR=on:SSL=C*\\certs\\ca.pem:CONN_OPT=A=1:B=2", 1, 1, 0},
      {nullptr, nullptr, "PeerAuthentication", "ON", nullptr, "ZM_CHARSET_NAME=:SSL=:CONN_OPT=", 0, 0, 1},
      {nullptr, "OFF", "basic", "off", "MS_ACCESS=n", "ZM_CHARSET_NAME=:SSL=BASIC:CONN_OPT=", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    // No server or handle is needed: the function under test uses only the attributes and a few
    // fields of this zeroed struct.
    odbc_dbc_t dbc{};
    // Bit 0 starts set for the "=n" row, so that clearing it can be seen; the others start at 0,
    // where "=Y" has to set it.
    dbc.flags = c.options && strstr(c.options, "=n") ? 1 : 0;
    ASSERT_EQ(odbc_attrs_create(&dbc), 0);
    auto set = [&](int slot, const char *v) {
      // A null leaves the attribute unset, which is not the same as setting it to an empty text.
      if (v) odbc_attr_set_value(dbc.attrs[slot], v, static_cast<int>(strlen(v)));
    };
    set(kCharset, c.charset);
    set(kPrsrvcur, c.prsrvcur);
    set(kSsl, c.ssl);
    set(kScrollcur, c.scrollcur);
    set(kOptions, c.options);
    char out[512];
    ASSERT_EQ(odbc_build_options(&dbc, out), 0);
    EXPECT_STREQ(out, c.want);
    EXPECT_EQ(dbc.flags, c.flags);
    EXPECT_EQ(dbc.preserve_cursor, c.preserve);
    EXPECT_EQ(dbc.scroll_cursor, c.scroll);
    // An OPTIONS value that would overflow the 512 characters fails whole.
    const std::string big(490, 'o');
    set(kOptions, big.c_str());
    // The row's other attributes are still set. Even the shortest, the second, needs 17 + 5 + 9 +
    // 490 + 1 = 522 bytes, so each row must fail.
    EXPECT_EQ(odbc_build_options(&dbc, out), -20088);
    odbc_attrs_free(&dbc);
  }
}

}  // namespace
}  // namespace vxodbc
