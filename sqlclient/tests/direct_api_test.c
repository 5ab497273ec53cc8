/* A C program against libvxsqlapi.so and the stand-in SQL server: the
 * direct API as a C caller uses it (connect, prepared inserts with
 * parameters, commit and abort seen from a second connection, blocks of
 * rows, batches, errors that stay until cleared, long values in pieces).
 * The stand-in runs on a loopback port it chooses; run with LC_ALL=C. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "vxsql/vxsqlapi.h"

/* Runs four groups of checks against one server process that main starts first and stops last. The
   groups share that server and its data, so each creates tables under names of its own, and each
   opens and frees its own connections. Failed checks are counted here without stopping the run,
   and the count decides the exit status. */
static int failures;

/* cond is evaluated once, so calls with effects, such as vxsqlNext, can stand inside it. */
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

/* Scratch directory for the server's data and its port file; stop_server removes it with its
   contents. */
static char dir[64];
static char connect_text[96];
/* Stays -1 until fork, which lets stop_server tell that there is no child to end. */
static pid_t server = -1;

/* Returns the port, or 0 if the directory could not be made or no port was reported in time. */
static int start_server(void) {
  char port_file[128];
  int port = 0, i;
  strcpy(dir, "/tmp/vxsqlapi-XXXXXX");
  if (!mkdtemp(dir)) return 0;
  snprintf(port_file, sizeof port_file, "%s/port", dir);
  server = fork();
  if (server == 0) {
    execl(SQLSTANDIN_PROGRAM, SQLSTANDIN_PROGRAM, "--data", dir, "--port", "0", "--port-file", port_file,
          (char *)NULL);
    /* Reached only if execl fails. _exit ends the child without flushing the stdio buffers it
       copied from the parent. */
    _exit(127);
  }
  /* Polls up to 1000 times with 10 ms between tries, so it gives up after about ten seconds. */
  for (i = 0; i < 1000 && port == 0; i++) {
    FILE *f = fopen(port_file, "r");
    if (f) {
      /* The file can exist before its number is written; an unreadable number counts as not ready
         and is tried again. */
      if (fscanf(f, "%d", &port) != 1) port = 0;
      fclose(f);
    }
    if (!port) usleep(10000);
  }
  snprintf(connect_text, sizeof connect_text, "%d@127.0.0.1:demo", port);
  return port;
}

static void stop_server(void) {
  char cmd[128];
  /* kill treats 0 and -1 as groups of processes, so only a real child id may reach it. */
  if (server > 0) {
    kill(server, SIGTERM);
    /* Waits for the child to end before its data directory is removed beneath it. */
    waitpid(server, NULL, 0);
  }
  snprintf(cmd, sizeof cmd, "rm -rf %s", dir);
  if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", dir);
}

/* Returns the connection even when connecting failed; the failure is only counted, and later
   checks on it fail in turn. */
static tagVXSQLCONN *connect_new(void) {
  tagVXSQLCONN *c = vxsqlNewConnection();
  CHECK(c != NULL);
  CHECK(vxsqlConnect(c, connect_text, "admin", "ADMIN") == 0);
  CHECK(vxsqlIsActiveConn(c) == 1);
  return c;
}

/* The command is freed before the return, so a caller that wants the error text has to read it
   from the connection. */
static int exec_direct(tagVXSQLCONN *c, const char *sql) {
  tagVXSQLCMD *cmd = vxsqlNewCommand(c);
  int rc = vxsqlExecuteDirect(cmd, sql);
  vxsqlFreeCommand(cmd);
  return rc;
}

/* The number of rows a query returns, counted through a cursor. */
static int count_rows(tagVXSQLCONN *c, const char *sql) {
  tagVXSQLCMD *cmd = vxsqlNewCommand(c);
  tagVXSQLCURSOR *cur = NULL;
  int n = 0, rc;
  CHECK(vxsqlPrepare(cmd, sql) == 0);
  CHECK(vxsqlExecute(cmd, &cur) == 0);
  while ((rc = vxsqlNext(cur)) == 0) n++;
  /* 100 is the normal end of the rows. Another code would mean that the loop stopped on an error
     and n is short. */
  CHECK(rc == 100);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
  return n;
}

static void insert_and_read_back(void) {
  tagVXSQLCONN *c = connect_new();
  tagVXSQLCMD *cmd = vxsqlNewCommand(c);
  tagVXSQLCURSOR *cur = NULL;
  int i, value = 0;
  char text[64], num[32];
  CHECK(exec_direct(c, "CREATE TABLE people(id integer, name varchar(20), amount numeric(10,2), born date)") == 0);
  CHECK(vxsqlPrepare(cmd, "INSERT INTO people VALUES (?, ?, ?, ?)") == 0);
  /* Four parameters, numbered from 0, so the last one is 3. */
  CHECK(vxsqlGetParameterCount(cmd) == 4);
  CHECK(vxsqlGetParameterType(cmd, 0) == TPE_INTEGER);
  CHECK(vxsqlGetParameterType(cmd, 3) == TPE_DATE);
  for (i = 1; i <= 3; i++) {
    /* Lives until the end of this pass, after vxsqlExecute, so the text is still there when the
       row is sent. */
    char name[16];
    snprintf(name, sizeof name, "person %d", i);
    CHECK(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, i) == 0);
    CHECK(vxsqlSetCharParameter(cmd, 1, TPE_VARCHAR, 0, name, (int)strlen(name)) == 0);
    CHECK(vxsqlSetNumericParameterAsString(cmd, 2, TPE_NUMERIC, 0, "12.50") == 0);
    CHECK(vxsqlSetParameterAsString(cmd, 3, "2024-02-29") == 0);
    /* An INSERT yields no rows, so no cursor is asked for. The statement stays prepared and the
       next pass just sets new values. */
    CHECK(vxsqlExecute(cmd, NULL) == 0);
    CHECK(vxsqlAffectedRows(cmd) == 1);
  }
  CHECK(vxsqlCommit(c) == 0);

  /* Preparing again replaces the INSERT, so one command serves both statements. */
  CHECK(vxsqlPrepare(cmd, "SELECT id, name, amount, born FROM people ORDER BY id") == 0);
  CHECK(vxsqlIsSelect(cmd) == 1);
  CHECK(vxsqlExecute(cmd, &cur) == 0);
  CHECK(cur != NULL);
  CHECK(vxsqlGetColumnCount(cur) == 4);
  CHECK(strcmp(vxsqlGetColumnName(cur, 1), "name") == 0);
  CHECK(vxsqlNext(cur) == 0);
  CHECK(vxsqlGetInteger(cur, 0, &value) == 0 && value == 1);
  CHECK(vxsqlGetChar(cur, 1, text) == 0 && strcmp(text, "person 1") == 0);
  /* The value went in as "12.50"; as text the trailing zero is dropped. */
  CHECK(vxsqlGetNumericAsString(cur, 2, num, sizeof num) == 0 && strcmp(num, "12.5") == 0);
  /* The date went in year first and comes back in the default month/day/year form. */
  CHECK(vxsqlGetChar(cur, 3, text) == 0 && strcmp(text, "02/29/2024") == 0);
  CHECK(vxsqlNext(cur) == 0);
  CHECK(vxsqlNext(cur) == 0);
  CHECK(vxsqlGetInteger(cur, 0, &value) == 0 && value == 3);
  CHECK(vxsqlNext(cur) == 100);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
  vxsqlFreeConnection(c);
}

static void blocks_and_batches(void) {
  tagVXSQLCONN *c = connect_new();
  tagVXSQLCMD *cmd = vxsqlNewCommand(c);
  tagVXSQLCURSOR *cur = NULL;
  int i, rc, n = 0, last = 0;
  /* With autocommit on, this group needs no vxsqlCommit calls. */
  CHECK(vxsqlSetAutoCommit(c, 1) == 0);
  CHECK(exec_direct(c, "CREATE TABLE seq(n integer)") == 0);
  /* Starts at 1 and adds one while x < 70, so the last step makes 70 and the table holds 1 to 70. */
  CHECK(exec_direct(c, "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 70) "
                       "INSERT INTO seq SELECT x FROM r") == 0);
  /* 70 rows in blocks of 32: 32, 32 and 6, then 100. */
  CHECK(vxsqlGetTupleCount(cmd) == 32);
  CHECK(vxsqlPrepare(cmd, "SELECT n FROM seq ORDER BY n") == 0);
  CHECK(vxsqlExecute(cmd, &cur) == 0);
  while ((rc = vxsqlNext(cur)) == 0) {
    CHECK(vxsqlGetInteger(cur, 0, &last) == 0);
    n++;
  }
  CHECK(rc == 100 && n == 70 && last == 70);
  /* Asking again after the end gives 100 again, not an error. */
  CHECK(vxsqlNext(cur) == 100);
  vxsqlFreeCursor(cur);

  /* A batch of 5 rows with 3 filled inserts 3 rows. */
  CHECK(exec_direct(c, "CREATE TABLE b(k integer, v varchar(10))") == 0);
  CHECK(vxsqlPrepareBatch(cmd, "INSERT INTO b VALUES (?, ?)", 5) == 0);
  for (i = 0; i < 3; i++) {
    CHECK(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 10 + i) == 0);
    CHECK(vxsqlSetCharParameter(cmd, 1, TPE_VARCHAR, 0, "row", 3) == 0);
    /* Closes the current row and returns how many are filled: 1, 2, then 3. */
    CHECK(vxsqlNextBatchItem(cmd) == i + 1);
  }
  /* Sends just the filled rows. Filling then starts over at the first row, so the next loop can
     use all five without preparing again. */
  CHECK(vxsqlExecute(cmd, NULL) == 0);
  CHECK(vxsqlAffectedRows(cmd) == 3);
  CHECK(count_rows(c, "SELECT * FROM b") == 3);
  /* Every row filled, then one more is refused. */
  for (i = 0; i < 5; i++) {
    CHECK(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 20 + i) == 0);
    CHECK(vxsqlSetCharParameter(cmd, 1, TPE_VARCHAR, 0, "full", 4) == 0);
    vxsqlNextBatchItem(cmd);
  }
  /* The sixth row is turned away as soon as a value is set, and the five rows already filled stay
     ready to run. */
  CHECK(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 99) == -20068);
  CHECK(strcmp(vxsqlGetErrorMessage(c), "End Of batch buffer reached") == 0);
  CHECK(vxsqlExecute(cmd, NULL) == 0);
  CHECK(vxsqlAffectedRows(cmd) == 5);
  /* 3 rows from the first run and 5 from the second. */
  CHECK(count_rows(c, "SELECT * FROM b") == 8);
  vxsqlFreeCommand(cmd);
  vxsqlFreeConnection(c);
}

/* Connection a does the work and b watches from outside, so what b counts shows what has been
   committed. */
static void errors_and_transactions(void) {
  tagVXSQLCONN *a = connect_new(), *b = connect_new();
  tagVXSQLCMD *cmd = vxsqlNewCommand(a);
  int code;
  CHECK(exec_direct(a, "CREATE TABLE tx(n integer)") == 0);
  CHECK(vxsqlCommit(a) == 0);
  /* A failure stays recorded through a later success. */
  code = exec_direct(a, "INSERT INTO nowhere VALUES (1)");
  CHECK(code < 0);
  /* exec_direct has already freed its command, so the code is read from the connection. */
  CHECK(vxsqlGetError(a) == code);
  CHECK(strstr(vxsqlGetErrorMessage(a), "nowhere") != NULL);
  CHECK(exec_direct(a, "INSERT INTO tx VALUES (1)") == 0);
  CHECK(vxsqlGetError(a) == code);
  vxsqlClearError(a);
  CHECK(vxsqlGetError(a) == 0 && vxsqlGetErrorMessage(a)[0] == 0);
  /* Aborted work is not seen from the second connection; committed is. */
  CHECK(vxsqlAbort(a) == 0);
  /* The abort undid the row holding 1, which had been inserted but not committed. */
  CHECK(count_rows(b, "SELECT * FROM tx") == 0);
  CHECK(exec_direct(a, "INSERT INTO tx VALUES (2)") == 0);
  /* The row holding 2 is still uncommitted, so b counts 0 until the commit below. */
  CHECK(count_rows(b, "SELECT * FROM tx") == 0);
  CHECK(vxsqlCommit(a) == 0);
  CHECK(count_rows(b, "SELECT * FROM tx") == 1);
  /* Calls that record their own texts. */
  CHECK(vxsqlExecute(cmd, NULL) == -20068);
  CHECK(strcmp(vxsqlGetErrorMessage(a), "Invalid SQL command handle") == 0);
  /* a is still connected here, yet the missing connect text is what gets reported. */
  CHECK(vxsqlConnect(a, NULL, "u", "p") == -20068);
  CHECK(strcmp(vxsqlGetErrorMessage(a), "Invalid parameter passed to vxsqlConnect") == 0);
  /* SSL has to be chosen before connecting; on an active connection the call is refused. */
  CHECK(vxsqlSetSSL(a, "BASIC") == -20254);
  CHECK(strcmp(vxsqlGetErrorMessage(a), "SQL connection already active") == 0);
  CHECK(vxsqlGetPassword(a) == NULL);
  vxsqlFreeCommand(cmd);
  CHECK(vxsqlDisconnect(a) == 0);
  CHECK(vxsqlIsActiveConn(a) == 0);
  /* After the disconnect the connection object still exists, so it can refuse the commit and hold
     the error text until it is freed. */
  CHECK(vxsqlCommit(a) == -20221);
  CHECK(strcmp(vxsqlGetErrorMessage(a), "SQL connection not active") == 0);
  vxsqlFreeConnection(a);
  vxsqlFreeConnection(b);
}

static void long_values(void) {
  tagVXSQLCONN *c = connect_new();
  tagVXSQLCMD *cmd = vxsqlNewCommand(c);
  tagVXSQLCURSOR *cur = NULL;
  char value[2501], piece[1001];
  int i, total = -1;
  /* The letters repeat every 26 bytes, so the offsets read below start on different letters: 0 on
     a, 1500 on s and 2000 on y. A piece taken from the wrong one of these would not match. */
  for (i = 0; i < 2500; i++) value[i] = (char)('a' + i % 26);
  value[2500] = 0;
  CHECK(exec_direct(c, "CREATE TABLE docs(id integer, body lvarchar)") == 0);
  CHECK(vxsqlPrepare(cmd, "INSERT INTO docs VALUES (?, ?)") == 0);
  CHECK(vxsqlGetParameterType(cmd, 1) == TPE_LVARCHAR);
  CHECK(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 1) == 0);
  /* The row goes in with parameter 1 unset; the long value is sent afterwards in pieces. */
  CHECK(vxsqlExecute(cmd, NULL) == 0);
  /* Two pieces: the server joins them. */
  CHECK(vxsqlSetBlob(cmd, 1, value, 1500, 0) == 0);
  /* The last argument is the offset in the whole value: 1500 bytes are already sent, and 1000 more
     make 2500. */
  CHECK(vxsqlSetBlob(cmd, 1, value + 1500, 1000, 1500) == 0);
  CHECK(vxsqlCommit(c) == 0);

  CHECK(vxsqlPrepare(cmd, "SELECT body FROM docs WHERE id = 1") == 0);
  CHECK(vxsqlExecute(cmd, &cur) == 0);
  CHECK(vxsqlNext(cur) == 0);
  CHECK(vxsqlGetColumnType(cur, 0) == TPE_LVARCHAR);
  CHECK(vxsqlGetColumnLength(cur, 0) == 2500);
  CHECK(vxsqlIsColumnNull(cur, 0) == 0);
  /* The column holds a text that names the long value, not its bytes. vxsqlGetBlobByAddress below
     takes that text. */
  CHECK(strncmp((const char *)vxsqlGetVariableAddress(cur, 0), "lvarchar:", 9) == 0);
  CHECK(vxsqlGetBlob(cur, 0, piece, 1000, 0, &total) == 0 && total == 1000);
  CHECK(memcmp(piece, value, 1000) == 0);
  /* Asks for 1000 bytes from offset 2000 of 2500 and gets the 500 that remain; total is the count
     for this call, not the full length. */
  CHECK(vxsqlGetBlob(cur, 0, piece, 1000, 2000, &total) == 0 && total == 500);
  CHECK(memcmp(piece, value + 2000, 500) == 0);
  CHECK(vxsqlGetBlobByAddress(cur, (const char *)vxsqlGetVariableAddress(cur, 0), piece, 10, 1500, &total) == 0 &&
        total == 10 && memcmp(piece, value + 1500, 10) == 0);
  /* A long value is not converted to an integer; the call is refused. */
  CHECK(vxsqlGetInteger(cur, 0, &i) == -20008);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
  vxsqlFreeConnection(c);
}

int main(void) {
  if (!start_server()) {
    fprintf(stderr, "the stand-in did not start\n");
    return 1;
  }
  insert_and_read_back();
  blocks_and_batches();
  errors_and_transactions();
  long_values();
  stop_server();
  if (failures) fprintf(stderr, "%d failures\n", failures);
  return failures ? 1 : 0;
}
