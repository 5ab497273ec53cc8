/* The driver's exports called from C through the shared library: handles,
 * environment attributes and diagnostics, with the leak check on. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

/* Walks one environment and one connection, never opened, through a fixed sequence of calls that
   should succeed or be refused. A failed check is printed and counted here and the run goes on, so
   one run reports every failure and the exit status is 1 if there was any. The order matters:
   later steps use the handles made at the top, and each SQLGetDiagRec reads the error left by the
   refused call before it. */
static int failures = 0;
/* The condition is evaluated once, so calls with side effects can stand inside it. The do-while
   makes the macro one statement. */
#define CHECK(cond)                                             \
  do {                                                          \
    if (!(cond)) {                                              \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                               \
    }                                                           \
  } while (0)

int main(void) {
  SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE, out = SQL_NULL_HANDLE;
  SQLCHAR state[6], msg[256];
  SQLINTEGER native = 0, value = 0, length = 0;
  SQLSMALLINT len = 0;

  CHECK(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS);
  /* An environment has no parent, so a real handle as input must be refused. */
  CHECK(SQLAllocHandle(SQL_HANDLE_ENV, env, &out) == SQL_INVALID_HANDLE);
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)4, 0) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "HY024") == 0);
  /* The version has to be accepted before a connection can be allocated from this environment; the
     refused 4 above must not have blocked it. */
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)3, 0) == SQL_SUCCESS);
  CHECK(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &value, 0, &length) == SQL_SUCCESS);
  /* The attribute is an integer, so the reported length is its 4 bytes. */
  CHECK(value == 3 && length == 4);
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_OUTPUT_NTS, (SQLPOINTER)SQL_FALSE, 0) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "HYC00") == 0);

  CHECK(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS);
  /* An environment that still owns a connection must not be freed, and it stays usable afterwards. */
  CHECK(SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "HY010") == 0);
  CHECK(strcmp((char *)msg, "[Plexidor][ODBC Plexidor Driver 3.0.2.954(Build-230625)] -17 Function Sequence Error") ==
        0);
  CHECK(native == -17);

  CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &out) == SQL_ERROR);
  CHECK(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &out) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "08003") == 0);
  /* SQLGetDiagRec leaves the record in place, so SQLError can still fetch it. SQLError consumes
     it, so the second call finds nothing and sets the state to 00000. */
  CHECK(SQLError(env, dbc, SQL_NULL_HANDLE, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(SQLError(env, dbc, SQL_NULL_HANDLE, state, &native, msg, sizeof msg, &len) == SQL_NO_DATA);
  CHECK(strcmp((char *)state, "00000") == 0);

  /* Statements, descriptors and transactions refuse without a connection. */
  CHECK(SQLAllocStmt(dbc, &out) == SQL_ERROR);
  CHECK(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "08003") == 0);
  /* 2 is neither SQL_COMMIT (0) nor SQL_ROLLBACK (1). */
  CHECK(SQLEndTran(SQL_HANDLE_ENV, env, 2) == SQL_ERROR);
  CHECK(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS);
  CHECK(strcmp((char *)state, "HY012") == 0);
  /* From here on a null handle must be reported before the other arguments are used, many of which
     are null too. */
  CHECK(SQLTransact(SQL_NULL_HENV, SQL_NULL_HDBC, SQL_COMMIT) == SQL_INVALID_HANDLE);
  CHECK(SQLFreeStmt(SQL_NULL_HSTMT, SQL_DROP) == SQL_INVALID_HANDLE);
  CHECK(SQLSetCursorName(SQL_NULL_HSTMT, (SQLCHAR *)"c", SQL_NTS) == SQL_INVALID_HANDLE);
  CHECK(SQLGetCursorName(SQL_NULL_HSTMT, NULL, 0, NULL) == SQL_INVALID_HANDLE);
  CHECK(SQLGetDescField(SQL_NULL_HDESC, 1, SQL_DESC_COUNT, NULL, 0, NULL) == SQL_INVALID_HANDLE);
  CHECK(SQLSetDescField(SQL_NULL_HDESC, 1, SQL_DESC_COUNT, NULL, 0) == SQL_INVALID_HANDLE);
  CHECK(SQLGetDescRec(SQL_NULL_HDESC, 1, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == SQL_INVALID_HANDLE);
  CHECK(SQLSetDescRec(SQL_NULL_HDESC, 1, 1, 0, 0, 0, 0, NULL, NULL, NULL) == SQL_INVALID_HANDLE);
  CHECK(SQLCopyDesc(SQL_NULL_HDESC, SQL_NULL_HDESC) == SQL_INVALID_HANDLE);

  /* Child before parent, since the environment refuses to go while the connection exists. */
  CHECK(SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS);
  CHECK(SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS);
  if (failures == 0) printf("c api test passed\n");
  return failures != 0;
}
