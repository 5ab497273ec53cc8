/* A small ODBC client for the drivers' tests: connects through the driver
   manager to a data source and runs the statements of its standard input,
   one a line. Each row prints as its columns joined by "|" (NULL for a null
   value); a failing statement prints "error STATE text" and the client goes
   on with the next. Built beside the drivers of each build, so that in the
   i386 build it is the 32-bit road through the i386 driver manager.
   Usage: qodcli DSN USER PASSWORD; exit 0, 1 when the connection fails. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

static void print_error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLError(env, dbc, stmt, state, &native, text, (SQLSMALLINT)sizeof text, &len);
  printf("error %s %s\n", (const char *)state, (const char *)text);
}

static void run(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, char *sql) {
  SQLSMALLINT ncol = 0;
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    print_error(env, dbc, stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    return;
  }
  SQLNumResultCols(stmt, &ncol);
  while (ncol > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
    for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)ncol; ++c) {
      char buf[512];
      SQLLEN ind = 0;
      buf[0] = '\0';
      SQLGetData(stmt, c, SQL_C_CHAR, buf, (SQLLEN)sizeof buf, &ind);
      printf("%s%s", c > 1 ? "|" : "", ind == SQL_NULL_DATA ? "NULL" : buf);
    }
    printf("\n");
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
}

int main(int argc, char **argv) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  char line[4096];
  if (argc != 4) {
    fprintf(stderr, "usage: qodcli DSN USER PASSWORD\n");
    return 2;
  }
  if (SQLAllocEnv(&env) != SQL_SUCCESS || SQLAllocConnect(env, &dbc) != SQL_SUCCESS) {
    fprintf(stderr, "qodcli: no environment\n");
    return 1;
  }
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)argv[1], SQL_NTS, (SQLCHAR *)argv[2], SQL_NTS,
                                (SQLCHAR *)argv[3], SQL_NTS))) {
    print_error(env, dbc, SQL_NULL_HSTMT);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return 1;
  }
  SQLAllocStmt(dbc, &stmt);
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] != '\0') run(env, dbc, stmt, line);
  }
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return 0;
}
