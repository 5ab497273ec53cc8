/* Drives ZLR4.so through QDBDLL with QDB blocks, as the client interface
   does: the version, CONFIG's answer, CONNECT's errors and its success over
   the real ODS4 with a catalog xfdcat made, the dispatch of the function
   codes, the commands, the transaction modes with a recording data source,
   and the failure path. Exits non-zero when a check failed. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qm/qdb.h"

typedef int (*DllEntry)(QDB *);
typedef int (*VerEntry)(void);
typedef const char *(*CallsFn)(void);
typedef void (*ResetFn)(void);

static DllEntry dll;
static CallsFn ds_calls;
static ResetFn ds_reset;
static int failures;

#define CHECK(cond, ...)                                                 \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond);         \
      fprintf(stderr, __VA_ARGS__);                                      \
      fputc('\n', stderr);                                               \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

static char msg[512];
static unsigned char result[8192];

static void request(QDB *q, int fnc, int cur, const char *text) {
  q->FNC = (unsigned char)fnc;
  q->CUR = (short)cur;
  q->SBP = (char *)text;
  q->SBL = text ? (int)strlen(text) : 0;
  q->MBP = msg;
  q->MBL = sizeof msg;
  q->RBP = result;
  q->RBS = sizeof result;
  q->RET = -1;
  q->MSL = -1;
  memset(msg, 0, sizeof msg);
  dll(q);
}

static void command(QDB *q, int cmd, const char *text) {
  q->CMD = (unsigned char)cmd;
  request(q, QDB_COMMAND, -1, text);
}

static void expect_error(const QDB *q, const char *text, int dec, int line) {
  const int n = (int)strlen(text);
  if (q->RET != 2 || q->DEC != dec || q->MSL != n || strncmp(msg, text, (size_t)n) != 0) {
    fprintf(stderr, "%s:%d: expected '%s' (DEC %d), got RET %d DEC %d '%.*s' (MSL %d)\n", __FILE__, line,
            text, dec, q->RET, q->DEC, q->MSL > 0 ? q->MSL : 0, msg, q->MSL);
    ++failures;
  }
}
#define EXPECT_ERROR(q, text, dec) expect_error(q, text, dec, __LINE__)

static void expect_ok(const QDB *q, int line) {
  if (q->RET != 0) {
    fprintf(stderr, "%s:%d: RET %d DEC %d '%.*s'\n", __FILE__, line, q->RET, q->DEC, q->MSL, msg);
    ++failures;
  }
}
#define EXPECT_OK(q) expect_ok(q, __LINE__)

static void config(QDB *q, int cursors) {
  memset(q, 0, sizeof *q);
  memcpy(q->tag, "DBDB", 4);
  q->AUX = 50;
  request(q, QDB_CONFIG, cursors, NULL);
}

static char home[256];

static void write_file(const char *name, const char *text) {
  char path[512];
  snprintf(path, sizeof path, "%s/%s", home, name);
  FILE *f = fopen(path, "w");
  if (f == NULL) {
    perror(path);
    exit(1);
  }
  fputs(text, f);
  fclose(f);
}

static char *read_file(const char *path) {
  static char buf[1 << 16];
  size_t n = 0;
  FILE *f = fopen(path, "r");
  if (f != NULL) {
    n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
  }
  buf[n] = '\0';
  return buf;
}

/* A data-source home with an empty catalog that xfdcat makes. */
static void setup_home(const char *xfdcat, const char *builddir) {
  char cmd[2048];
  snprintf(home, sizeof home, "/tmp/zlr4_test_XXXXXX");
  if (mkdtemp(home) == NULL) {
    perror("mkdtemp");
    exit(1);
  }
  snprintf(cmd, sizeof cmd, "cd '%s' && mkdir data && OSTRIVA_HOME='%s' '%s' -z -c -d cat >/dev/null", home,
           builddir, xfdcat);
  CHECK(system(cmd) == 0, "xfdcat -c");
  char text[1024];
  snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\n", home, home);
  write_file("custds", text);
  setenv("OSTRIVA_HOME", home, 1);
  char msgfile[1024];
  snprintf(msgfile, sizeof msgfile, "%s/lib/sql.msg", builddir);
  setenv("OSTRIVA_MSG_FILE", msgfile, 1);
}

static void test_config(void) {
  QDB q;
  memset(&q, 0, sizeof q);
  request(&q, QDB_FETCH, 0, NULL);
  EXPECT_ERROR(&q, "Not configured", -1);

  config(&q, 3);
  EXPECT_OK(&q);
  CHECK(q.NRA == 3 * 65536 + 500 && q.ARS == 4 && q.MNC == 50, "NRA %d ARS %d MNC %d", q.NRA, q.ARS, q.MNC);
  CHECK(q.DRV != NULL, "no context");
  CHECK(strncmp(msg, "@(Q)", 4) == 0 && q.MSL == (int)strlen(msg), "ident '%s' %d", msg, q.MSL);
  void *ctx = q.DRV;
  request(&q, QDB_CONFIG, 7, NULL); /* a second CONFIG keeps the context and its cursors */
  CHECK(q.DRV == ctx && q.NRA == 3 * 65536 + 500, "second CONFIG NRA %d", q.NRA);
  /* The identification is cut to the buffer less one, with a zero byte. */
  q.FNC = QDB_CONFIG;
  q.MBL = 6;
  memset(msg, 'x', 8);
  dll(&q);
  CHECK(q.MSL == 5 && memcmp(msg, "@(Q)z", 5) == 0 && msg[5] == '\0', "cut ident %d", q.MSL);

  /* Before a CONNECT the built-in data source answers. */
  request(&q, QDB_COMMIT, -1, NULL);
  EXPECT_ERROR(&q, "No DS driver linked", -1);

  /* Cursors -1 to 2 exist; the others name none. */
  static const int kBadCursors[] = {3, 4, -2, 32767};
  for (size_t i = 0; i < sizeof kBadCursors / sizeof kBadCursors[0]; ++i) {
    request(&q, QDB_CLOSE, kBadCursors[i], NULL);
    EXPECT_ERROR(&q, "INVCUR: Invalid cursor", -1);
    request(&q, QDB_OPEN, kBadCursors[i], "select A from T");
    EXPECT_ERROR(&q, "INVCUR: Invalid cursor", -1);
  }
  request(&q, QDB_CLOSE, -1, NULL);
  EXPECT_OK(&q);
  request(&q, QDB_CLOSE, 2, NULL);
  EXPECT_OK(&q);

  request(&q, QDB_FREE, 0, NULL);
  EXPECT_OK(&q);
  CHECK(q.DRV == NULL, "FREE leaves the context");
  request(&q, QDB_CLOSE, 0, NULL);
  EXPECT_ERROR(&q, "Not configured", -1);
}

static void test_connect_errors(void) {
  static const struct {
    const char *text;
    const char *error; /* the whole message, or its start with prefix */
    int prefix;
  } kCases[] = {
      {"bob/x", "Invalid connect syntax (uid/pwd/datasource)", 0},
      {"bob", "Invalid connect syntax (uid/pwd/datasource)", 0},
      {"a/b/c/d", "Invalid connect syntax (uid/pwd/datasource)", 0},
      {"bob/x/custds", "No DS driver specified", 0},
      {"bob/x/KELDRA:", "Data Source name is missing", 0},
      {"bob/x/keldra:", "Data Source name is missing", 0},
      {"bob/x/mylib:ds", "DLLLOAD: mylib, ", 1},
      {"bob/x/libqmnoentry:ds", "Could not find DS driver entry point ODSDLL (handle: ", 1},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE/x/KELDRA:custds", "Invalid USERID and/or PASSWORD", 0},
  };
  QDB q;
  config(&q, 1);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    request(&q, QDB_CONNECT, 0, kCases[i].text);
    if (kCases[i].prefix) {
      CHECK(q.RET == 2 && q.DEC == -1 && strncmp(msg, kCases[i].error, strlen(kCases[i].error)) == 0 &&
                q.MSL == (int)strlen(msg),
            "'%s': RET %d '%s'", kCases[i].text, q.RET, msg);
    } else {
      EXPECT_ERROR(&q, kCases[i].error, -1);
    }
  }
  request(&q, QDB_CONNECT, 0, "bob/x/mylib:ds");
  CHECK(strstr(msg, "mylib.so") != NULL, "the loader's text names mylib.so: '%s'", msg);

  /* A data source of another interface version is let go again. */
  setenv("ZLR4_TESTDS_NRA", "220", 1);
  request(&q, QDB_CONNECT, 0, "bob/x/testds:any");
  EXPECT_ERROR(&q, "DS version mismatch (expected: 2.2.1.0, found: 220)", -1);
  unsetenv("ZLR4_TESTDS_NRA");
  request(&q, QDB_COMMIT, -1, NULL);
  EXPECT_ERROR(&q, "No DS driver linked", -1);
  request(&q, QDB_FREE, 0, NULL);
  EXPECT_OK(&q);
}

static void test_connect_keldra(void) {
  static const char *const kTexts[] = {"bob/x/KELDRA:custds", "bob/x/Keldra:custds"};
  for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
    QDB q;
    config(&q, 2);
    request(&q, QDB_CONNECT, 0, kTexts[i]);
    EXPECT_OK(&q);
    CHECK(q.MSL == 3 && strcmp(msg, "BOB") == 0, "'%s' answers '%.*s'", kTexts[i], q.MSL, msg);
    /* Statements bind against ODS4's descriptions: a table it does not
       know fails with its own error; a catalog table binds and runs. */
    request(&q, QDB_OPEN, 0, "select X from NOPE");
    CHECK(q.RET == 2 && strncmp(msg, "KELDRA: Table 'NOPE' undefined", 30) == 0 && q.MSL == (int)strlen(msg),
          "unknown table: RET %d DEC %d '%s'", q.RET, q.DEC, msg);
    request(&q, QDB_OPEN, 1, "select T_NAME, T_OWNER from PUBLIC.OSTRIVA_TABLES where T_NAME = 'OSTRIVA_TABLES'");
    EXPECT_OK(&q);
    CHECK(q.NCO == 2, "NCO %d", q.NCO);
    q.NRE = 5;
    request(&q, QDB_FETCH, 1, NULL);
    EXPECT_OK(&q);
    CHECK(q.NRA == 1 && q.ARS == 1, "the catalog's own row: NRA %d ARS %d", q.NRA, q.ARS);
    request(&q, QDB_OPEN, 1, "select T_NAME, NO_SUCH from PUBLIC.OSTRIVA_TABLES");
    EXPECT_ERROR(&q, "Column NO_SUCH not allowed here", -28);
    /* A data-source command goes through to ODS4, which refuses this one. */
    command(&q, 0, "x1");
    EXPECT_ERROR(&q, "KELDRA: Invalid parameter", -1);
    /* RELEASE reaches ODS4: its own answer comes back. */
    request(&q, QDB_RELEASE, 0, NULL);
    CHECK(q.RET == 0 || (q.RET == 2 && strncmp(msg, "KELDRA: ", 8) == 0 && q.MSL == (int)strlen(msg)),
          "RELEASE: RET %d '%s'", q.RET, msg);
    request(&q, QDB_FREE, 0, NULL);
    EXPECT_OK(&q);
  }
}

/* The dispatch against the recording data source. */
static void test_dispatch(void) {
  QDB q;
  config(&q, 2);
  ds_reset();
  request(&q, QDB_CONNECT, 0, "Alice/pw/testds:here");
  EXPECT_OK(&q);
  CHECK(strcmp(msg, "ALICE") == 0 && q.MSL == 5, "user '%s'", msg);
  /* CONNECT, then the DESCRIBEs of the user catalog's question and of the
     view reader, which this source cannot answer with their columns, so
     that each cursor is closed again. */
  CHECK(strcmp(ds_calls(), "0 1 24 10 24 10 ") == 0, "CONNECT sent '%s'", ds_calls());

  static const struct {
    int cmd;
    const char *text;
    int ret;
  } kCommands[] = {{21, "", 1}, {19, "30", 0}, {19, "x", 2}, {29, "yes", 0}, {29, "no", 0}, {29, "maybe", 2}};
  for (size_t i = 0; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
    command(&q, kCommands[i].cmd, kCommands[i].text);
    CHECK(q.RET == kCommands[i].ret, "COMMAND %d '%s': RET %d", kCommands[i].cmd, kCommands[i].text, q.RET);
    if (kCommands[i].ret == 2) EXPECT_ERROR(&q, "DRVCMDP: Invalid parameter", -1);
  }
  command(&q, 28, "");
  {
    char host[256] = "";
    gethostname(host, sizeof host);
    CHECK(strcmp(msg, host) == 0 && q.MSL == (int)strlen(host) + 1, "host '%s' MSL %d", msg, q.MSL);
  }
  ds_reset();
  command(&q, 99, "abc");
  EXPECT_ERROR(&q, "TESTDS: refused abc", -7);
  CHECK(strcmp(ds_calls(), "16 ") == 0, "COMMAND 99 passed on: '%s'", ds_calls());

  /* Codes the engine does not serve itself go to the source. */
  static const int kPassed[] = {QDB_CANCEL, QDB_EXIO, QDB_EXIO2, QDB_BLOB, QDB_FILE, 24, 30};
  for (size_t i = 0; i < sizeof kPassed / sizeof kPassed[0]; ++i) {
    ds_reset();
    request(&q, kPassed[i], 0, "t");
    EXPECT_OK(&q);
    char want[16];
    snprintf(want, sizeof want, "%d ", kPassed[i]);
    CHECK(strcmp(ds_calls(), want) == 0, "code %d sent '%s'", kPassed[i], ds_calls());
  }

  /* Statement errors: the parser's numbers, the prepare's kind checks,
     cursors that hold nothing to run. */
  static const struct {
    int fnc;
    int cur;
    const char *text;
    const char *error;
    int dec;
    int prefix;
  } kErrors[] = {
      {QDB_OPEN, 0, "insert into T values (1)", "ZPASQL: Expected a SELECT statement", -5, 0},
      {QDB_DESCRIBE, 0, "delete from T", "ZPASQL: Expected a SELECT statement", -5, 0},
      {QDB_EXEC, 1, "select A from T", "ZPASQL: Unexpected SELECT", -5, 0},
      {QDB_OPEN, 0, "select ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE from T", "Name too long at ", -19, 1},
      {QDB_OPEN, 0, "select from", "Syntax error at ", -22, 1},
      {QDB_FETCHNEXT, 1, NULL, "Cursor not fetchable (DDL auto-closed?)", -1, 0},
      {QDB_FETCH, 1, NULL, "Cursor not fetchable (DDL auto-closed?)", -1, 0},
      {QDB_EXEC2, 1, NULL, "Cursor not executable (DDL auto-closed?)", -1, 0},
  };
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
    request(&q, kErrors[i].fnc, kErrors[i].cur, kErrors[i].text);
    if (kErrors[i].prefix) {
      CHECK(q.RET == 2 && q.DEC == kErrors[i].dec &&
                strncmp(msg, kErrors[i].error, strlen(kErrors[i].error)) == 0 && q.MSL == (int)strlen(msg),
            "case %zu: RET %d DEC %d '%s'", i, q.RET, q.DEC, msg);
    } else {
      EXPECT_ERROR(&q, kErrors[i].error, kErrors[i].dec);
    }
  }

  /* PEXEC names a cursor that holds no statement. */
  request(&q, QDB_CLOSE, 1, NULL);
  EXPECT_OK(&q);
  request(&q, QDB_PEXEC, 1, "update T set A = 1");
  EXPECT_ERROR(&q, "PEXEC cursor not valid", -1);

  /* SET OPTION runs while it is parsed; EXEC then has nothing more to do.
     The log it names receives the QDB dump with the password hidden. */
  char log[512], stmt[700];
  snprintf(log, sizeof log, "%s/engine.log", home);
  snprintf(stmt, sizeof stmt, "set option logfile '%s'", log);
  request(&q, QDB_EXEC, 0, stmt);
  EXPECT_OK(&q);
  CHECK(q.NRA == 0, "NRA %d", q.NRA);
  request(&q, QDB_EXEC, 0, "set option qdb on");
  EXPECT_OK(&q);
  request(&q, QDB_CONNECT, 0, "alice/topsecret/testds:here");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option qdb off");
  EXPECT_OK(&q);
  /* With TREE each stage's tree goes to the log, subqueries' with the
     bound one. */
  request(&q, QDB_EXEC, 0, "set option tree on");
  request(&q, QDB_EXEC, 0, "delete from T where A in (select B from U)");
  request(&q, QDB_EXEC, 0, "set option tree off");
  {
    const char *text = read_file(log);
    CHECK(strstr(text, "\nParse tree. Level: 0, Number: 0\n\n") != NULL, "no Parse tree:\n%s", text);
    CHECK(strstr(text, "\nSemantic tree. Level: 0, Number: 0\n\n") != NULL, "no Semantic tree");
    CHECK(strstr(text, "DELETE") != NULL, "the tree's nodes");
  }
  {
    const char *text = read_file(log);
    CHECK(strstr(text, "alice/*********/testds:here") != NULL, "masked CONNECT missing:\n%s", text);
    CHECK(strstr(text, "topsecret") == NULL, "the password reached the log");
    CHECK(strstr(text, "FNC: EXEC") != NULL, "no EXEC in the dump");
  }

  /* Transactions: automatic commit opens one before EXEC and commits after
     it; a failed request rolls back. */
  ds_reset();
  command(&q, 11, "yes");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option error off");
  EXPECT_OK(&q);
  CHECK(strcmp(ds_calls(), "3/3 3/0 ") == 0, "autocommit EXEC sent '%s'", ds_calls());
  ds_reset();
  request(&q, QDB_OPEN, 0, "insert into T values (1)");
  CHECK(q.RET == 2, "OPEN of an INSERT");
  CHECK(strcmp(ds_calls(), "4/0 ") == 0, "failure in mode 2 sent '%s'", ds_calls());
  ds_reset();
  command(&q, 11, "no");
  request(&q, QDB_EXEC, 0, "set option error off");
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option error off");
  CHECK(strcmp(ds_calls(), "3/3 ") == 0, "explicit mode opens once: '%s'", ds_calls());
  ds_reset();
  q.OPT = 0;
  request(&q, QDB_COMMIT, -1, NULL);
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, "set option error off");
  CHECK(strcmp(ds_calls(), "3/0 3/3 ") == 0, "after COMMIT a new one: '%s'", ds_calls());
  ds_reset();
  /* Mode 1 with an open transaction: switching to automatic commit
     commits it. */
  command(&q, 11, "yes");
  CHECK(strcmp(ds_calls(), "3/0 ") == 0, "switch to mode 2 sent '%s'", ds_calls());

  ds_reset();
  request(&q, QDB_RELEASE, 0, NULL);
  EXPECT_OK(&q);
  CHECK(strcmp(ds_calls(), "2 ") == 0, "RELEASE sent '%s'", ds_calls());
  ds_reset();
  request(&q, QDB_FREE, 0, NULL);
  EXPECT_OK(&q);
  CHECK(strcmp(ds_calls(), "17 ") == 0, "FREE sent '%s'", ds_calls());
  CHECK(q.DRV == NULL, "FREE");
}

/* OSTRIVA_INITSQL: each line run at CONNECT; a line that fails fails the
   CONNECT with its error. */
static void test_initsql(void) {
  char path[512];
  snprintf(path, sizeof path, "%s/init.sql", home);
  write_file("init.sql", "set option error off\n\nset option trace off\ninsert into T values ('zz')\n");
  QDB q;
  config(&q, 1);
  setenv("OSTRIVA_INITSQL", path, 1);
  ds_reset();
  request(&q, QDB_CONNECT, 0, "bob/x/testds:here");
  EXPECT_OK(&q);
  /* Each line runs: the INSERT reaches the source. */
  CHECK(strstr(ds_calls(), " 26 ") != NULL, "INITSQL's INSERT sent '%s'", ds_calls());
  write_file("init.sql", "set option error off\nselect A from T\n");
  request(&q, QDB_CONNECT, 0, "bob/x/testds:here");
  EXPECT_ERROR(&q, "ZPASQL: Unexpected SELECT", -5);
  setenv("OSTRIVA_INITSQL", "/nonexistent/init.sql", 1);
  request(&q, QDB_CONNECT, 0, "bob/x/testds:here");
  EXPECT_ERROR(&q, "Could not open INITSQL file '/nonexistent/init.sql'", -1);
  unsetenv("OSTRIVA_INITSQL");
  request(&q, QDB_FREE, 0, NULL);
  EXPECT_OK(&q);
}

/* The message file: OSTRIVA_MSG_FILE, else lib/sql.msg under the home;
   without one the engine's numbers above the built-in texts have none. */
static void test_message_file(const char *builddir) {
  char cmd[2048];
  snprintf(cmd, sizeof cmd, "mkdir -p '%s/lib' && cp '%s/lib/sql.msg' '%s/lib/sql.msg'", home, builddir, home);
  CHECK(system(cmd) == 0, "copy sql.msg");
  const char *saved = getenv("OSTRIVA_MSG_FILE");
  char keep[1024];
  snprintf(keep, sizeof keep, "%s", saved ? saved : "");
  unsetenv("OSTRIVA_MSG_FILE");
  static const char kLong[] = "select ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE from T";
  QDB q;
  config(&q, 1);
  request(&q, QDB_EXEC, 0, kLong);
  CHECK(q.RET == 2 && q.DEC == -19 && strncmp(msg, "Name too long at ", 17) == 0, "home's file: %d '%s'", q.DEC,
        msg);
  request(&q, QDB_FREE, 0, NULL);
  snprintf(cmd, sizeof cmd, "rm -r '%s/lib'", home);
  CHECK(system(cmd) == 0, "remove lib");
  /* The current directory has no sql.msg either. */
  char cwd[1024];
  CHECK(getcwd(cwd, sizeof cwd) != NULL, "getcwd");
  CHECK(chdir(home) == 0, "chdir");
  config(&q, 1);
  EXPECT_OK(&q);
  request(&q, QDB_EXEC, 0, kLong);
  CHECK(q.RET == 2 && q.DEC == -19 && q.MSL == 0, "no file: DEC %d MSL %d '%s'", q.DEC, q.MSL, msg);
  request(&q, QDB_EXEC, 0, "select from");
  CHECK(q.RET == 2 && q.DEC == -22, "no file: DEC %d", q.DEC);
  request(&q, QDB_FREE, 0, NULL);
  CHECK(chdir(cwd) == 0, "chdir back");
  setenv("OSTRIVA_MSG_FILE", keep, 1);
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s ZLR4.so xfdcat builddir\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  VerEntry ver = (VerEntry)dlsym(lib, "QDBVER");
  dll = (DllEntry)dlsym(lib, "QDBDLL");
  if (ver == NULL || dll == NULL) {
    fprintf(stderr, "QDBVER or QDBDLL missing\n");
    return 1;
  }
  CHECK(ver() == 500, "QDBVER %d", ver());
  /* The recording data source, the same copy the engine loads. */
  void *ds = dlopen("testds.so", RTLD_NOW | RTLD_LOCAL);
  if (ds == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  ds_calls = (CallsFn)dlsym(ds, "testds_calls");
  ds_reset = (ResetFn)dlsym(ds, "testds_reset");
  unsetenv("ZELTRA_HOME");
  unsetenv("VELM_HOME");
  unsetenv("OSTRIVA_INITSQL");
  setup_home(argv[2], argv[3]);
  test_config();
  test_connect_errors();
  test_connect_keldra();
  test_dispatch();
  test_initsql();
  test_message_file(argv[3]);
  char cmd[512];
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
