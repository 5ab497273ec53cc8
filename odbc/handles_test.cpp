// Handles, their states and locks, and the environment attributes,
// through the driver's exports called directly.
#include "odbc/internal/handles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vxodbc {
namespace {

class Handles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS); }
  void TearDown() override {
    if (dbc_) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_SUCCESS);
    }
    if (env_) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
    }
  }
  int32_t env_error() const { return as_env(env_)->error; }
  SQLHANDLE env_ = nullptr;
  SQLHANDLE dbc_ = nullptr;
};

TEST_F(Handles, EnvironmentNeedsNullInputAndOutputPointer) {
  SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, env_, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(out, reinterpret_cast<SQLHANDLE>(0x1));
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, nullptr), SQL_ERROR);
  EXPECT_EQ(SQLAllocEnv(nullptr), SQL_ERROR);
  EXPECT_EQ(SQLAllocHandle(5, env_, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(as_env(env_)->state, 1);
}

TEST_F(Handles, NullAndWrongKindsOfHandleAreRefused) {
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
  SQLHANDLE out = nullptr;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, SQL_NULL_HANDLE, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, dbc_, &out), SQL_INVALID_HANDLE);  // a connection is no environment
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, env_, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, dbc_), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, env_), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, SQL_NULL_HANDLE), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(7, env_), SQL_INVALID_HANDLE);
  SQLINTEGER v = 0;
  EXPECT_EQ(SQLGetEnvAttr(dbc_, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLSetEnvAttr(nullptr, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_INVALID_HANDLE);
}

TEST_F(Handles, ConnectionDefaultsAndParentStates) {
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, nullptr), SQL_ERROR);
  EXPECT_EQ(env_error(), kErrNullPointer);
  ASSERT_EQ(SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
  EXPECT_EQ(env_error(), 0);  // cleared at the entry
  odbc_dbc_t *dbc = as_dbc(dbc_);
  ASSERT_NE(dbc, nullptr);
  EXPECT_EQ(dbc->state, 2);
  EXPECT_EQ(dbc->term_char_size, 1);
  EXPECT_EQ(dbc->autocommit, 1u);
  EXPECT_EQ(dbc->login_timeout, 15u);
  EXPECT_EQ(dbc->txn_isolation, 2u);
  EXPECT_EQ(dbc->packet_size, 50000u);
  EXPECT_EQ(dbc->odbc_cursors, 2u);
  EXPECT_NE(dbc->sql_env, nullptr);
  EXPECT_NE(dbc->lock, nullptr);
  EXPECT_EQ(as_env(env_)->state, 2);
  // Freeing the environment while it has a connection: HY010, nothing freed.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_ERROR);
  EXPECT_EQ(env_error(), kErrSequence);
  EXPECT_EQ(as_env(env_)->state, 2);
  EXPECT_EQ(SQLFreeConnect(dbc_), SQL_SUCCESS);
  dbc_ = nullptr;
  EXPECT_EQ(as_env(env_)->state, 1);
}

TEST_F(Handles, SeveralConnectionsKeepTheEnvironmentInState2UntilTheLast) {
  SQLHANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &a), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &b), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, a), SQL_SUCCESS);
  EXPECT_EQ(as_env(env_)->state, 2);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, b), SQL_SUCCESS);
  EXPECT_EQ(as_env(env_)->state, 1);
}

TEST_F(Handles, StatementsAndDescriptorsNeedAConnection) {
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
  for (SQLSMALLINT type : {SQL_HANDLE_STMT, SQL_HANDLE_DESC}) {
    SCOPED_TRACE(type);
    SQLHANDLE out = reinterpret_cast<SQLHANDLE>(0x1);
    EXPECT_EQ(SQLAllocHandle(type, dbc_, &out), SQL_ERROR);
    EXPECT_EQ(as_dbc(dbc_)->error, kErrNoConnection);
    EXPECT_EQ(as_dbc(dbc_)->state, 2);
  }
}

TEST_F(Handles, ConnectionStatesAgainstTheChecks) {
  // The connection checks over every state: the code posted (0 none) and
  // the result, from the ODBC connection state table.
  struct Case {
    int state;
    int connect, connect_code;
    int browse, browse_code;
    int disconnect, disconnect_code;
    int free, free_code;
    int connected, connected_code;
  };
  const Case kCases[] = {
      {1, -2, 0, -2, 0, -2, 0, -2, 0, -2, 0},
      {2, 0, 0, 0, 0, -1, kErrNoConnection, 0, 0, -1, kErrNoConnection},
      {3, -1, kErrConnInUse, 0, 0, SQL_NEED_DATA, 0, -1, kErrSequence, -1, kErrNoConnection},
      {4, -1, kErrConnInUse, -1, kErrConnInUse, 0, 0, -1, kErrSequence, 0, 0},
      {5, -1, kErrConnInUse, -1, kErrConnInUse, 0, 0, -1, kErrSequence, 0, 0},
      {6, -1, kErrConnInUse, -1, kErrConnInUse, -1, kErrTxnState, -1, kErrSequence, 0, 0},
  };
  odbc_dbc_t dbc{};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.state);
    dbc.state = c.state;
    dbc.error = 0;
    EXPECT_EQ(odbc_dbc_check_connect(&dbc), c.connect);
    EXPECT_EQ(dbc.error, c.connect_code);
    dbc.error = 0;
    EXPECT_EQ(odbc_dbc_check_browse(&dbc), c.browse);
    EXPECT_EQ(dbc.error, c.browse_code);
    dbc.error = 0;
    EXPECT_EQ(odbc_dbc_check_disconnect(&dbc), c.disconnect);
    EXPECT_EQ(dbc.error, c.disconnect_code);
    dbc.error = 0;
    EXPECT_EQ(odbc_dbc_check_free(&dbc), c.free);
    EXPECT_EQ(dbc.error, c.free_code);
    dbc.error = 0;
    EXPECT_EQ(odbc_dbc_check_connected(&dbc), c.connected);
    EXPECT_EQ(dbc.error, c.connected_code);
  }
}

TEST_F(Handles, EnvironmentAttributes) {
  struct Case {
    SQLINTEGER attr;
    intptr_t value;
    SQLRETURN set;
    int32_t code;
  };
  const Case kCases[] = {
      {SQL_ATTR_ODBC_VERSION, 4, SQL_ERROR, kErrBadValue},
      {SQL_ATTR_ODBC_VERSION, 0, SQL_ERROR, kErrBadValue},
      {SQL_ATTR_ODBC_VERSION, 2, SQL_SUCCESS, 0},
      {SQL_ATTR_ODBC_VERSION, 3, SQL_SUCCESS, 0},
      {SQL_ATTR_OUTPUT_NTS, SQL_FALSE, SQL_ERROR, kErrNotImplemented},
      {SQL_ATTR_OUTPUT_NTS, SQL_TRUE, SQL_SUCCESS, 0},
      {SQL_ATTR_CONNECTION_POOLING, 0, SQL_ERROR, kErrNotImplemented},
      {SQL_ATTR_CP_MATCH, 0, SQL_ERROR, kErrNotImplemented},
      {12345, 0, SQL_ERROR, kErrBadAttr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.attr << " " << c.value);
    EXPECT_EQ(SQLSetEnvAttr(env_, c.attr, reinterpret_cast<SQLPOINTER>(c.value), 0), c.set);
    EXPECT_EQ(env_error(), c.code);
  }
  // The last accepted version reads back, with length 4.
  SQLINTEGER v = 0, len = 0;
  EXPECT_EQ(SQLGetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &v, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(SQLGetEnvAttr(env_, SQL_ATTR_OUTPUT_NTS, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(SQLGetEnvAttr(env_, SQL_ATTR_OUTPUT_NTS, nullptr, 0, &len), SQL_SUCCESS);
  v = 77;
  len = 77;
  EXPECT_EQ(SQLGetEnvAttr(env_, SQL_ATTR_CONNECTION_POOLING, &v, 0, &len), SQL_ERROR);
  EXPECT_EQ(env_error(), kErrNotImplemented);
  EXPECT_EQ(SQLGetEnvAttr(env_, 999, &v, 0, &len), SQL_ERROR);
  EXPECT_EQ(env_error(), kErrBadAttr);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(len, 77);
}

TEST(HandleLocks, SwitchedOffByYOrLowerY) {
  struct Case {
    const char *value;
    bool locked;
  };
  const Case kCases[] = {{"Y", false}, {"y", false}, {"N", true}, {"yes", true}, {"", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    setenv("ZM_DISABLE_ODBC_THREAD_SAFETY", c.value, 1);
    // The setting is read through the SQL client's cache, which the last
    // environment's end empties.
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    EXPECT_EQ(as_env(env)->lock != nullptr, c.locked);
    EXPECT_EQ(as_dbc(dbc)->lock != nullptr, c.locked);
    EXPECT_EQ(as_env(env)->thread_safety_off, c.locked ? 0 : 1);
    SQLINTEGER v = 0;
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    EXPECT_EQ(live_env_count(), 0);
  }
}

}  // namespace
}  // namespace vxodbc
