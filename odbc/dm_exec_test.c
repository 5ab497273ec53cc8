/* The driver under unixODBC's driver manager, from C: a prepared INSERT
 * over three column-wise parameter sets with its row counts, data at
 * execution, a result read with bound columns and SQLGetData in pieces,
 * driver information and catalog functions, against the stand-in SQL server on a loopback port chosen at run time.
 *   dm_exec_test DRIVER STANDIN */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

/* Runs the driver the way an application does, through the driver manager, with a server process
   of its own. The program makes a temporary directory, starts the server there, writes the two
   configuration files that lead the manager to the driver, and then works through one connection
   and one statement handle. The steps build on each other: the rows inserted by the first two
   parts are what the later query reads. A failed check is counted and the run goes on, so that the
   server is still stopped and the directory removed; this count decides the exit status. */
static int failures;

/* The loop form makes the macro one statement, usable after an if or a for without braces. The
   condition is evaluated once, so it may be a call with effects. */
#define CHECK(cond)                                                    \
  do {                                                                 \
    if (!(cond)) {                                                     \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                      \
    }                                                                  \
  } while (0)

/* The answer lives in a static buffer that the next call overwrites, so it has to be used at once.
   Only SQL_NO_DATA is tested, because a call without a message buffer may report truncation
   although the state was filled. */
static const char *state_of(SQLSMALLINT type, SQLHANDLE h) {
  static SQLCHAR state[6];
  memset(state, 0, sizeof state);
  if (SQLGetDiagRec(type, h, 1, state, NULL, NULL, 0, NULL) == SQL_NO_DATA) return "none";
  return (const char *)state;
}

static SQLCHAR *text(const char *s) { return (SQLCHAR *)s; }

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: dm_exec_test DRIVER STANDIN\n");
    return 2;
  }
  char dir[] = "/tmp/dm_exec_test-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  char path[2048], users[512], portfile[512];
  snprintf(users, sizeof users, "%s/users", dir);
  snprintf(portfile, sizeof portfile, "%s/port", dir);
  /* The buffer is borrowed for a shell command here; the user file has to exist before the server
     is started with it. */
  snprintf(path, sizeof path, "'%s' --hash alice secret > '%s'", argv[2], users);
  if (system(path) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    /* Port 0 lets the system pick a free port, and the server reports the choice through the port
       file. */
    execl(argv[2], argv[2], "--data", dir, "--port", "0", "--port-file", portfile, "--users", users, (char *)NULL);
    /* Reached only when the exec failed. The child leaves without running the parent's exit
       handlers or flushing its copied output buffers. */
    _exit(127);
  }
  int port = 0;
  /* Waits up to 500 times 20 ms, about 10 seconds. A file that is there but still empty reads as
     port 0 and is tried again. */
  for (int i = 0; i < 500 && port == 0; ++i) {
    FILE *f = fopen(portfile, "r");
    if (f) {
      if (fscanf(f, "%d", &port) != 1) port = 0;
      fclose(f);
    }
    if (port == 0) usleep(20000);
  }
  if (port == 0) {
    fprintf(stderr, "dm_exec_test: the stand-in did not start\n");
    kill(pid, SIGTERM);
    return 1;
  }
  snprintf(path, sizeof path, "%s/odbcinst.ini", dir);
  FILE *f = fopen(path, "w");
  fprintf(f, "[vxodbc9]\nDriver=%s\n", argv[1]);
  fclose(f);
  snprintf(path, sizeof path, "%s/odbc.ini", dir);
  f = fopen(path, "w");
  /* The data source names the driver entry written above, and that entry names the library given
     on the command line. */
  fprintf(f, "[demo]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%d\n", port);
  fclose(f);
  /* Both variables must be set before the first ODBC call below; path holds the name of odbc.ini
     at this point. */
  setenv("ODBCSYSINI", dir, 1);
  setenv("ODBCINI", path, 1);

  SQLHENV env = NULL;
  SQLHDBC dbc = NULL;
  SQLHSTMT st = NULL;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLRETURN rc = SQLConnect(dbc, text("demo"), SQL_NTS, text("alice"), SQL_NTS, text("secret"), SQL_NTS);
  CHECK(SQL_SUCCEEDED(rc));
  if (!SQL_SUCCEEDED(rc)) fprintf(stderr, "connect: %s\n", state_of(SQL_HANDLE_DBC, dbc));
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  CHECK(SQLExecDirect(st, text("create table t (id integer, name varchar(20))"), SQL_NTS) == SQL_SUCCESS);

  /* Three parameter sets, column-wise. */
  CHECK(SQLPrepare(st, text("insert into t values (?, ?)"), SQL_NTS) == SQL_SUCCESS);
  SQLINTEGER ids[3] = {1, 2, 3};
  /* The row size of 8 is also the buffer length given at binding, so the driver finds "bb" 8 bytes
     and "ccc" 16 bytes after the first name. */
  char names[3][8] = {"a", "bb", "ccc"};
  SQLLEN name_ind[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
  /* Preset to a value other than SQL_PARAM_SUCCESS, so that an entry the driver never wrote fails
     the check. */
  SQLUSMALLINT status[3] = {9, 9, 9};
  SQLULEN processed = 0;
  SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  CHECK(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, NULL) == SQL_SUCCESS);
  CHECK(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names, 8, name_ind) == SQL_SUCCESS);
  CHECK(SQLExecute(st) == SQL_SUCCESS);
  CHECK(processed == 3);
  for (int i = 0; i < 3; ++i) CHECK(status[i] == SQL_PARAM_SUCCESS);
  SQLLEN count = 0;
  /* The counts are kept per parameter set: the first is current now, two calls of SQLMoreResults
     reach the second and third, and the next one finds no more. */
  CHECK(SQLRowCount(st, &count) == SQL_SUCCESS && count == 1);
  CHECK(SQLMoreResults(st) == SQL_SUCCESS);
  CHECK(SQLMoreResults(st) == SQL_SUCCESS);
  CHECK(SQLMoreResults(st) == SQL_NO_DATA);
  /* The handle is used again, so the bindings, the set size and the pointers to local arrays are
     taken back before the next statement. */
  SQLFreeStmt(st, SQL_RESET_PARAMS);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
  SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);

  /* Data at execution: "ab" and "cd" make "abcd". */
  CHECK(SQLPrepare(st, text("insert into t values (4, ?)"), SQL_NTS) == SQL_SUCCESS);
  SQLLEN dae = SQL_LEN_DATA_AT_EXEC(0);
  /* Only its address matters: SQLParamData must hand back the same pointer to say which parameter
     it wants. */
  char token = 't';
  CHECK(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, &token, 0, &dae) == SQL_SUCCESS);
  CHECK(SQLExecute(st) == SQL_NEED_DATA);
  SQLPOINTER got = NULL;
  CHECK(SQLParamData(st, &got) == SQL_NEED_DATA && got == &token);
  CHECK(SQLPutData(st, text("ab"), 2) == SQL_SUCCESS);
  CHECK(SQLPutData(st, text("cd"), 2) == SQL_SUCCESS);
  /* With both pieces given, this call runs the statement. */
  CHECK(SQLParamData(st, &got) == SQL_SUCCESS);
  SQLFreeStmt(st, SQL_RESET_PARAMS);

  /* Bound columns, then a value in pieces. */
  SQLINTEGER id = 0;
  char name[21];
  SQLLEN ind = 0;
  CHECK(SQLExecDirect(st, text("select id, name from t order by id"), SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLBindCol(st, 1, SQL_C_LONG, &id, 0, NULL) == SQL_SUCCESS);
  int rows = 0;
  char last[4][40];
  /* The row is fetched before the limit is tested, and the limit keeps the writes inside the four
     entries of last. */
  while (SQLFetch(st) == SQL_SUCCESS && rows < 4) {
    /* Two characters and a terminator, so "abcd" arrives as "ab" and "cd" in two calls. */
    char piece[3];
    char whole[21] = "";
    while ((rc = SQLGetData(st, 2, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
      CHECK(SQL_SUCCEEDED(rc));
      /* Without this an error that keeps coming back would loop forever. */
      if (!SQL_SUCCEEDED(rc)) break;
      strncat(whole, piece, sizeof whole - strlen(whole) - 1);
    }
    snprintf(last[rows], sizeof last[rows], "%d:%s", (int)id, whole);
    ++rows;
  }
  (void)name;
  CHECK(rows == 4);
  /* The row count is tested first so that entries never filled are not compared. */
  CHECK(rows == 4 && strcmp(last[0], "1:a") == 0 && strcmp(last[2], "3:ccc") == 0 && strcmp(last[3], "4:abcd") == 0);
  SQLFreeStmt(st, SQL_CLOSE);

  /* Driver information and the catalog through the manager: the DBMS
   * name, the table t with its owner, its columns, and the type rows. */
  char info[64] = "";
  SQLSMALLINT info_len = 0;
  CHECK(SQLGetInfo(dbc, SQL_DBMS_NAME, info, sizeof info, &info_len) == SQL_SUCCESS);
  CHECK(strcmp(info, "vexelSQL") == 0 && info_len == 8);
  /* Five bytes hold "vxod" and a terminator, while the length still reports all 11 characters. */
  CHECK(SQLGetInfo(dbc, SQL_DRIVER_NAME, info, 5, &info_len) == SQL_SUCCESS_WITH_INFO);
  CHECK(strcmp(info, "vxod") == 0 && info_len == 11 && strcmp(state_of(SQL_HANDLE_DBC, dbc), "01004") == 0);
  SQLFreeStmt(st, SQL_UNBIND);
  CHECK(SQLTables(st, NULL, 0, text("alice"), SQL_NTS, text("t"), SQL_NTS, text("TABLE"), SQL_NTS) == SQL_SUCCESS);
  char schem[65] = "", tname[65] = "", ttype[65] = "";
  CHECK(SQLBindCol(st, 2, SQL_C_CHAR, schem, sizeof schem, NULL) == SQL_SUCCESS);
  CHECK(SQLBindCol(st, 3, SQL_C_CHAR, tname, sizeof tname, NULL) == SQL_SUCCESS);
  CHECK(SQLBindCol(st, 4, SQL_C_CHAR, ttype, sizeof ttype, NULL) == SQL_SUCCESS);
  CHECK(SQLFetch(st) == SQL_SUCCESS);
  CHECK(strcmp(schem, "alice") == 0 && strcmp(tname, "t") == 0 && strcmp(ttype, "TABLE") == 0);
  CHECK(SQLFetch(st) == SQL_NO_DATA);
  SQLFreeStmt(st, SQL_CLOSE);
  SQLFreeStmt(st, SQL_UNBIND);
  CHECK(SQLColumns(st, NULL, 0, NULL, 0, text("t"), SQL_NTS, NULL, 0) == SQL_SUCCESS);
  int columns = 0;
  while (SQLFetch(st) == SQL_SUCCESS) ++columns;
  CHECK(columns == 2);
  SQLFreeStmt(st, SQL_CLOSE);
  CHECK(SQLGetTypeInfo(st, SQL_ALL_TYPES) == SQL_SUCCESS);
  int types = 0;
  while (SQLFetch(st) == SQL_SUCCESS) ++types;
  CHECK(types == 25);
  SQLFreeStmt(st, SQL_CLOSE);

  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  kill(pid, SIGTERM);
  /* Waits until the server has ended before its directory is removed. */
  waitpid(pid, NULL, 0);
  snprintf(path, sizeof path, "rm -rf '%s'", dir);
  if (system(path) != 0) fprintf(stderr, "dm_exec_test: could not remove %s\n", dir);
  if (failures) fprintf(stderr, "dm_exec_test: %d checks failed\n", failures);
  return failures ? 1 : 0;
}
