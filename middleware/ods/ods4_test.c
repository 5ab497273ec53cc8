/* Drives ODS4.so through its entry with WDS blocks, as the engine does:
   the connection states, CONFIG's answer, the refused functions and the
   driver commands. Exits non-zero on the first failed check. */
#include <dlfcn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "qm/ostcat.h"
#include "qm/qdb.h"
#include "kelmo/config.h"
#include "qm/qnum.h"

/* Loads the library, fetches its ODSDLL entry and sends it request blocks, comparing return
   fields, messages, files and debug logs with expected values. call() fills a block for requests
   that carry a text, fetch_call() for those that carry the row buffer and key ranges; both share
   one message buffer. describe() points the block at shared answer areas, so a later answer
   overwrites an earlier one. Tests that connect need setup_home() first, and layout() must follow
   a DESCRIBE before a row slot is read or written. */
typedef void (*OdsEntry)(WDS *);
/* Set once by main from the loaded library, before the first test runs; call() and fetch_call() go
   through it. */
static OdsEntry ods;
/* A failed check adds one here and the run goes on; main turns a count other than zero into exit
   status 1. */
static int failures;

/* The do-while form makes the macro one statement, so it can stand as the body of an if or a for.
   The arguments after the condition are a printf format and its values, and at least the format
   must be given. */
#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                        \
      fputc('\n', stderr);                                 \
      ++failures;                                          \
    }                                                      \
  } while (0)

/* Shared by the requests of the tests, so a message must be checked before the next request is
   sent. MSL in the block gives its length. */
static char msg[256];

/* Fills the fields that a text request needs and leaves the rest of the block alone: DRV, OWP,
   CDP, W2P, NCO and DEC keep what the previous request or the test put there. Many steps below
   rely on that, for example a repeated CREATE that sends the same areas again. */
static void call(WDS *w, int fnc, int cur, int ax1, const char *text) {
  w->FNC = fnc;
  w->CUR = cur;
  w->AX1 = ax1;
  w->WBP = (unsigned char *)text;
  w->WBL = text ? (int)strlen(text) : 0;
  w->MBP = msg;
  w->MBL = sizeof msg;
  /* RET starts at -1, which is neither success (0) nor error (2), so a request that sets no result
     cannot pass for either. */
  w->RET = -1;
  w->MSL = 0;
  msg[0] = '\0';
  ods(w);
}

/* Expects an error whose message is exactly the text, by length and bytes, and DEC -1. Errors that
   carry a detail from the file library set another DEC, such as -8 or -15, and are checked in
   place instead. */
static void expect_error(WDS *w, const char *text) {
  CHECK(w->RET == 2, "RET %d", w->RET);
  CHECK(w->DEC == -1, "DEC %d", w->DEC);
  CHECK(w->MSL == (int)strlen(text) && strncmp(msg, text, strlen(text)) == 0, "message '%.*s'",
        w->MSL, msg);
}

static void test_states(void) {
  WDS w;
  memset(&w, 0, sizeof w);
  /* The zeroed block has no context in DRV, so a request other than CONFIG is refused. */
  call(&w, QDB_FETCH, 0, 0, NULL);
  expect_error(&w, "KELDRA: Not configured");

  /* With 4 here, CLOSE accepts cursor 3 and refuses cursor 4 further down. The scan tests leave
     the field 0 and still use cursors up to 7. */
  w.C256 = 4;
  call(&w, QDB_CONFIG, 0, 0, NULL);
  CHECK(w.RET == 0 && w.NRA == 221 && w.ARS == 260, "RET %d NRA %d ARS %d", w.RET, w.NRA, w.ARS);
  CHECK(w.DRV != NULL, "no context");
  CHECK(strncmp(msg, "@(Q)", 4) == 0 && w.MSL == (int)strlen(msg), "ident '%s'", msg);
  /* Kept to compare addresses: the second CONFIG, and later CANCEL, must leave the same context in
     the block. */
  void *ctx = w.DRV;
  call(&w, QDB_CONFIG, 0, 0, NULL); /* a second CONFIG only answers again */
  CHECK(w.DRV == ctx && w.NRA == 221, "second CONFIG");

  /* The identification is cut to the buffer less one. */
  w.FNC = QDB_CONFIG;
  /* The block is filled by hand because call() would offer the whole message buffer. With room for
     6 bytes, 5 characters and the terminator are expected. */
  w.MBP = msg;
  w.MBL = 6;
  /* Filled with x so that msg[5] can be '\0' only if the library wrote the terminator there. */
  memset(msg, 'x', 8);
  ods(&w);
  CHECK(w.MSL == 5 && memcmp(msg, "@(Q)o", 5) == 0 && msg[5] == '\0', "cut ident %d", w.MSL);

  {
    static const struct {
      int fnc;
      const char *text;
    } kRefused[] = {{6, "KELDRA: Unsupported function (FNC: 6)"},
                    {11, "KELDRA: Unsupported function (FNC: 11)"},
                    {23, "KELDRA: Unsupported function (FNC: 23)"},
                    {35, "KELDRA: Unsupported function (FNC: 35)"}};
    for (size_t i = 0; i < sizeof kRefused / sizeof kRefused[0]; ++i) {
      /* A refused function leaves the context alone, which the CANCEL after the loop confirms by
         comparing DRV. */
      call(&w, kRefused[i].fnc, 0, 0, NULL);
      expect_error(&w, kRefused[i].text);
    }
  }
  call(&w, QDB_CANCEL, 0, 0, NULL);
  CHECK(w.RET == 0 && w.DRV == ctx, "CANCEL");
  call(&w, QDB_CLOSE, 3, 0, NULL); /* never opened */
  CHECK(w.RET == 0, "CLOSE of a fresh cursor");
  call(&w, QDB_CLOSE, 4, 0, NULL); /* outside the cursors CONFIG made */
  CHECK(w.RET == 2, "CLOSE of cursor 4");
  call(&w, QDB_CLOSE, -1, 0, NULL);
  CHECK(w.RET == 2, "CLOSE of cursor -1");

  call(&w, QDB_CANCEL, 99, 0, NULL); /* CUR matters only to cursor requests */
  CHECK(w.RET == 0, "CANCEL with CUR 99");
  call(&w, QDB_FREE, 99, 0, NULL);
  CHECK(w.RET == 0 && w.DRV == NULL, "FREE");
  /* FREE has cleared DRV, so the block is back in its first state and gives the same error as
     before CONFIG. */
  call(&w, QDB_CLOSE, 0, 0, NULL);
  expect_error(&w, "KELDRA: Not configured");
}

static void test_commands(void) {
  static const struct {
    int ax1;
    const char *text;
    int ret;
  } kCases[] = {
      {0, "30", 0},     {0, "12abc", 0},  {0, "-5", 0},     {0, "x1", 2},  {0, "", 2},
      {0, "-", 2},      {24, "Y", 2},     {24, "", 2},      {24, "yes", 0}, {24, "ON", 0},
      {24, "no", 0},    {24, "zz", 0},    {24, "offline", 0}, {7, "", 0},
  };
  /* COMMAND needs a configured block but no connection, so this test sends no CONNECT. */
  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    /* For code 0 the text must begin with a number: "12abc" and "-5" pass, while "x1", "-" and
       empty text are refused. For code 24 empty text and the single letter "Y" are refused, while
       longer words pass whatever they spell, even "zz". Code 7 accepts empty text. */
    call(&w, QDB_COMMAND, 0, kCases[i].ax1, kCases[i].text);
    CHECK(w.RET == kCases[i].ret, "COMMAND %d '%s': RET %d", kCases[i].ax1, kCases[i].text, w.RET);
    if (kCases[i].ret == 2) expect_error(&w, "KELDRA: Invalid parameter");
  }
  call(&w, QDB_FREE, 0, 0, NULL);
}

/* The temporary directory of the running test, with its settings files, catalog and data.
   setup_home() writes a fresh name here each time. */
static char home[256];

static void write_file(const char *name, const char *text) {
  char path[512];
  snprintf(path, sizeof path, "%s/%s", home, name);
  FILE *f = fopen(path, "w");
  /* Ends the program instead of counting a failure, since the CONNECT that follows depends on the
     settings file. */
  if (f == NULL) {
    perror(path);
    exit(1);
  }
  fputs(text, f);
  fclose(f);
}

static char *read_file(const char *path) {
  /* One static buffer of 4 MiB: the next call overwrites the text returned before, so one log must
     be searched before another is read. A file that cannot be opened gives an empty string, and
     the checks that look for a line in it then fail. */
  static char buf[1 << 22];
  FILE *f = fopen(path, "r");
  size_t n = 0;
  if (f != NULL) {
    n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
  }
  buf[n] = '\0';
  return buf;
}

/* DESCRIBE's column answer: the descriptors one after another, then the column names packed behind
   the last descriptor without separators. There is room for 64 columns with names of 30 bytes. */
static unsigned char cols[64 * (sizeof(QDBCOLD) + 30)];
/* DESCRIBE's key answer: a count of 4 bytes, then that many WDS_KEY entries; there is room for
   100. */
static unsigned char keyarea[4 + 100 * sizeof(WDS_KEY)];
/* Writable copies, because DESCRIBE answers into them: a request without an owner comes back with
   "PUBLIC" in owner and 6 in OWL. */
static char name[64], owner[64];

/* Asks for a table's description without a cursor (CUR is -1) and leaves the block pointing at the
   shared areas, so a caller can repeat the request with a cursor by call() and name alone. A null
   owner is sent as length 0, which leaves finding the table to the library. */
static void describe(WDS *w, const char *table, const char *own) {
  snprintf(name, sizeof name, "%s", table);
  snprintf(owner, sizeof owner, "%s", own ? own : "");
  w->OWP = owner;
  w->OWL = (int)strlen(owner);
  w->CDP = cols;
  w->W2P = keyarea;
  w->NCO = 0;
  call(w, WDS_DESCRIBE, -1, 0, name);
  /* call() set WBP to name; it is the engine's area the answer goes to. */
}

/* DESCRIBE of the catalog's own tables: the PUBLIC look-up, the column
   and key answers with ROWID, and the errors. */
static void test_describe(WDS *w) {
  /* Sent without an owner; the table is found under PUBLIC, and that owner is written back. */
  describe(w, "OSTRIVA_TABLES", NULL);
  CHECK(w->RET == 0, "DESCRIBE: %.*s", w->MSL, msg);
  CHECK(w->NCO == 17, "NCO %d", w->NCO);
  CHECK(w->OWL == 6 && memcmp(owner, "PUBLIC", 6) == 0, "owner %.*s", w->OWL, owner);
  CHECK(w->AX1 == 'S', "type %d", w->AX1);
  {
    /* Copied out because cols is a plain byte array, which need not be aligned for QDBCOLD. The
       size of d, 17 descriptors, is also the offset at which the names begin. */
    QDBCOLD d[17];
    memcpy(d, cols, sizeof d);
    const char *names = (const char *)cols + sizeof d;
    CHECK(d[0].dty == 1 && d[0].len == 30 && (d[0].flags & 1) && d[0].namelen == 10 &&
              memcmp(names, "T_DATABASE", 10) == 0,
          "first column");
    CHECK(d[6].dty == 2 && d[6].len == 22 && d[6].prec == 4 && !(d[6].flags & 1), "COLUMNS as a number");
    CHECK(d[16].dty == 98 && d[16].len == 6 && d[16].namelen == 5, "ROWID last");
    /* The names have no separators, so ROWID's offset is the sum of the 16 name lengths before it. */
    size_t off = 0;
    for (int i = 0; i < 16; ++i) off += d[i].namelen;
    CHECK(memcmp(names + off, "ROWID", 5) == 0, "ROWID name");
  }
  {
    int n;
    WDS_KEY k[6];
    memcpy(&n, keyarea, sizeof n);
    CHECK(n == 5, "keys %d", n);
    memcpy(k, keyarea + 4, sizeof(WDS_KEY) * (n < 6 ? n : 6));
    /* KCA holds column positions counted from 0: the third part of this key is column 2, and
       ROWID's key below names column 16, the last of 17. */
    CHECK(k[0].UNQ == 1 && k[0].KNU == 0 && k[0].NKC == 3 && k[0].KCA[2] == 2 && k[0].NUL == 1,
          "unique key first: UNQ %d KNU %d NKC %d", k[0].UNQ, k[0].KNU, k[0].NKC);
    CHECK(k[4].NKC == 1 && k[4].UNQ == 1 && k[4].KNU == 127 && k[4].KCA[0] == 16 && k[4].DTY[0] == 98,
          "ROWID key");
  }
  /* OSTRIVA_INDEXES_IX4's I_TYPE is descending. */
  describe(w, "OSTRIVA_INDEXES", "PUBLIC");
  CHECK(w->RET == 0 && w->NCO == 11, "INDEXES: %.*s NCO %d", w->MSL, msg, w->NCO);
  {
    int n, found = 0;
    WDS_KEY k;
    memcpy(&n, keyarea, sizeof n);
    for (int i = 0; i < n; ++i) {
      /* The key is searched for by its KNU, not by its place in the answer, as the unique keys
         come first there. The fourth part must be column 4 with ASC 0, while its neighbour keeps
         ASC 1. */
      memcpy(&k, keyarea + 4 + i * sizeof k, sizeof k);
      if (k.KNU == 3) found = k.NKC == 6 && k.KCA[3] == 4 && k.ASC[3] == 0 && k.ASC[2] == 1;
    }
    CHECK(found, "descending I_TYPE in key 3");
  }
  describe(w, "NOPE", "BOB");
  /* Checked in place, because the library's detail sets DEC to -8 and expect_error() insists on
     -1. */
  CHECK(w->RET == 2 && strcmp(msg, "KELDRA: Table 'BOB.NOPE' undefined,Record not found") == 0 &&
            w->DEC == -8,
        "undefined: %s", msg);

  /* The engine's column limit. */
  {
    WDS v;
    memset(&v, 0, sizeof v);
    /* The limit is set in a block of its own before CONFIG, so the connection under test keeps its
       own. The 17 columns of OSTRIVA_TABLES exceed 10, and the message gives both numbers. */
    v.CMAX = 10;
    call(&v, QDB_CONFIG, 0, 0, NULL);
    call(&v, QDB_CONNECT, 0, 0, "bob/pw/custds");
    describe(&v, "OSTRIVA_TABLES", "PUBLIC");
    CHECK(v.RET == 2 && strcmp(msg, "KELDRA: Too many columns 17 (max: 10)") == 0, "limit: %s", msg);
    call(&v, QDB_FREE, 0, 0, NULL);
  }

  /* A table row whose checksum is off by one. */
  {
    char path[512], row[OSTCAT_TABLES_ROW];
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_TABLES", home);
    void *h = k5_open(path, 2, NULL);
    CHECK(h != NULL, "open %s", path);
    if (h != NULL) {
      /* The row is read by its key: the database field stays blank, the owner goes to byte 30 and
         the table name to byte 60. k5_read then fills the rest of the row, so that one byte can be
         changed and the row rewritten. */
      memset(row, ' ', sizeof row);
      memcpy(row + 30, "PUBLIC", 6);
      memcpy(row + 60, "OSTRIVA_VIEWS", 13);
      CHECK(k5_read(h, row, 0) != 0, "read the VIEWS row");
      row[OSTCAT_TABLES_CHECKSUM] = (char)(row[OSTCAT_TABLES_CHECKSUM] + 1);
      CHECK(k5_rewrite(h, row, OSTCAT_TABLES_ROW) != 0, "rewrite");
      k5_close(h);
    }
    /* The damage stays in this catalog, so the later checks describe other tables. */
    describe(w, "OSTRIVA_VIEWS", "PUBLIC");
    char want[600];
    /* The message names the catalog file with its full path, not the table asked for. */
    snprintf(want, sizeof want, "KELDRA: Catalog table '%s' corrupted or out of date", path);
    CHECK(w->RET == 2 && strcmp(msg, want) == 0, "checksum: %s", msg);
  }

  /* A column row with a valid checksum whose field lies beyond the record
     (OSTRIVA_DEPENDS rows hold 180 bytes): nothing is read outside it. */
  {
    char path[512], row[OSTCAT_COLUMNS_ROW];
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_COLUMNS", home);
    void *h = k5_open(path, 2, NULL);
    CHECK(h != NULL, "open %s", path);
    if (h != NULL) {
      memset(row, ' ', sizeof row);
      memcpy(row + 30, "PUBLIC", 6);
      memcpy(row + 60, "OSTRIVA_DEPENDS", 15);
      /* C_POSITION is stored high byte first and counted from 0, so 0 and 5 select the sixth
         column. ROFFSET, changed below, has its low byte first. */
      row[OSTCAT_COLUMNS_C_POSITION] = 0;
      row[OSTCAT_COLUMNS_C_POSITION + 1] = 5;
      CHECK(k5_read(h, row, 0) != 0, "read D_NAME2's row");
      row[OSTCAT_COLUMNS_ROFFSET] = (char)200; /* little-endian 200 */
      row[OSTCAT_COLUMNS_ROFFSET + 1] = 0;
      /* The checksum is made anew so that the row passes that test and the field's position is
         what gets refused. Both faults give the same message, so with a stale checksum this case
         would prove nothing about the record's bounds. The sum starts at 1958 + 3, takes in the
         bytes before the checksum itself and is stored low byte first. */
      unsigned sum = 1958 + 3;
      /* The cast keeps bytes above 127, such as the 200 just stored, from being added as negative
         numbers where char is signed. */
      for (int i = 0; i < OSTCAT_COLUMNS_ROW - 2; ++i) sum += (unsigned char)row[i];
      row[OSTCAT_COLUMNS_CHECKSUM] = (char)(sum & 0xFF);
      row[OSTCAT_COLUMNS_CHECKSUM + 1] = (char)((sum >> 8) & 0xFF);
      CHECK(k5_rewrite(h, row, OSTCAT_COLUMNS_ROW) != 0, "rewrite");
      k5_close(h);
    }
    describe(w, "OSTRIVA_DEPENDS", "PUBLIC");
    char want[600];
    snprintf(want, sizeof want, "KELDRA: Catalog table '%s' corrupted or out of date", path);
    CHECK(w->RET == 2 && strcmp(msg, want) == 0, "field outside the record: %s", msg);
    /* The connection stays usable. */
    describe(w, "OSTRIVA_USERS", "PUBLIC");
    CHECK(w->RET == 2 && strstr(msg, "undefined") != NULL, "USERS has no definition: %s", msg);
    describe(w, "OSTRIVA_XCOLUMNS", NULL);
    CHECK(w->RET == 0 && w->NCO == 9, "after errors: %.*s", w->MSL, msg);
  }
}

/* CONNECT over a catalog that the builder made: settings in both keyword
   spellings, the names answered, the errors of a bad or missing setting,
   the debug log without the password, and standard error left in place. */
static void setup_home(const char *xfdcat, const char *msgdir) {
  char cmd[1024];
  snprintf(home, sizeof home, "/tmp/ods4_test_XXXXXX");
  /* mkdtemp replaces the six X in place, so home then holds the real name; without a directory the
     run ends here. */
  if (mkdtemp(home) == NULL) {
    perror("mkdtemp");
    exit(1);
  }
  /* The builder runs inside the new directory, where "-d cat" makes the catalog. OSTRIVA_HOME is
     msgdir for this command only; the test process gets its own value at the end. */
  snprintf(cmd, sizeof cmd, "cd '%s' && OSTRIVA_HOME='%s' '%s' -z -c -d cat >/dev/null", home, msgdir,
           xfdcat);
  CHECK(system(cmd) == 0, "xfdcat -c");
  char text[1024];
  /* A file's name in home is the data source name that CONNECT uses. This one switches on the
     debug log at level 1 and gives a database name, which the connect test expects back in
     capitals. */
  snprintf(text, sizeof text,
           "file_prefix :%s/data\ndictsource %s/cat\ndatabase_name custdb\n"
           "debug_loglevel 1\ndebug_logfile %s/debug.log\n",
           home, home, home);
  write_file("custds", text);
  snprintf(text, sizeof text, "FILE-PREFIX :%s/data\nDictsource %s/cat\nread-only yes\n", home, home);
  write_file("dashds", text);
  /* Each of the next three sources fails at one point: an invalid switch value, a missing
     dictsource, and a dictionary directory that exists but holds no catalog. */
  write_file("badsw", "file_prefix :x\ndictsource x\nread_only maybe\n");
  write_file("nodict", "file_prefix :x\n");
  snprintf(text, sizeof text, "file_prefix :x\ndictsource %s/emptycat\n", home);
  write_file("nocat", text);
  {
    char dir[512];
    snprintf(dir, sizeof dir, "%s/emptycat", home);
    /* The directory must exist, since the error wanted is the one for the missing OSTRIVA_TABLES
       file inside it. */
    CHECK(mkdir(dir, 0700) == 0, "mkdir %s", dir);
  }
  /* The library looks for the settings files here at CONNECT, so this must come before the first
     one. */
  setenv("OSTRIVA_HOME", home, 1);
}

static void test_connect(const char *xfdcat, const char *msgdir) {
  char cmd[1024];
  setup_home(xfdcat, msgdir);

  struct stat before, after;
  /* Device and inode identify the file behind descriptor 2; comparing them after CONNECT shows
     whether standard error was redirected. */
  fstat(2, &before);
  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  /* The text is owner/password/source. The owner comes back as "BOB", and comparing one byte past
     its length shows that the field is filled with blanks. */
  call(&w, QDB_CONNECT, 0, 0, "bob/secretpw/custds");
  CHECK(w.RET == 0, "CONNECT: %.*s", w.MSL, msg);
  CHECK(w.DOL == 3 && memcmp(w.DOB, "BOB ", 4) == 0, "owner %d '%.30s'", w.DOL, w.DOB);
  CHECK(w.DDL == 6 && memcmp(w.DDB, "CUSTDB ", 7) == 0, "database %d '%.30s'", w.DDL, w.DDB);
  fstat(2, &after);
  CHECK(before.st_dev == after.st_dev && before.st_ino == after.st_ino, "standard error moved");
  {
    char path[512];
    snprintf(path, sizeof path, "%s/debug.log", home);
    const char *log = read_file(path);
    CHECK(strstr(log, "FNC: CONNECT(1)") != NULL, "no dump in the debug log");
    CHECK(strstr(log, "secretpw") == NULL, "password in the debug log");
    /* The eight asterisks match the eight letters of "secretpw"; owner and source stay readable in
       the dump. */
    CHECK(strstr(log, "bob/********/custds") != NULL, "masked text missing");
  }
  /* Runs on this connection, so its catalog changes land in this test's own home. */
  test_describe(&w);
  call(&w, QDB_FREE, 0, 0, NULL);
  CHECK(w.RET == 0 && w.DRV == NULL, "FREE after CONNECT");

  /* Dash spellings; the whole connection read-only: COMMAND cannot switch. */
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  /* A text without slashes is taken as the source alone. */
  call(&w, QDB_CONNECT, 0, 0, "dashds");
  CHECK(w.RET == 0, "CONNECT dashds: %.*s", w.MSL, msg);
  /* A one-letter text is refused for code 24 in test_commands, so RET 0 shows that a read-only
     connection does not even look at the text. */
  call(&w, QDB_COMMAND, 0, 24, "x");
  CHECK(w.RET == 0, "read-only connection: COMMAND 24 ignored");

  {
    static const struct {
      const char *source;
      const char *text;
    } kErrors[] = {
        {"", "KELDRA: No datasource specified"},
        {"missing", "KELDRA: Cannot open file '"},
        {"badsw", "KELDRA: Error in '"},
        {"nodict", "KELDRA: No dictionary source directory defined"},
        {"nocat", "KELDRA: Cannot open '"},
    };
    for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i) {
      /* The CONNECTs go to a block that is already connected. Just the start of each message is
         compared, since most go on with a path below the temporary directory. */
      call(&w, QDB_CONNECT, 0, 0, kErrors[i].source);
      CHECK(w.RET == 2 && strncmp(msg, kErrors[i].text, strlen(kErrors[i].text)) == 0,
            "CONNECT '%s': %.*s", kErrors[i].source, w.MSL, msg);
    }
    call(&w, QDB_CONNECT, 0, 0, "badsw");
    CHECK(strstr(msg, "': read_only") != NULL, "bad switch names its keyword: %s", msg);
    call(&w, QDB_CONNECT, 0, 0, "nocat");
    /* A failing file library adds its own text after the comma and its own number in DEC, here
       -15. */
    CHECK(strstr(msg, "OSTRIVA_TABLES',File not found") != NULL && w.DEC == -15,
          "Keldra detail: %s DEC %d", msg, w.DEC);
  }
  call(&w, QDB_FREE, 0, 0, NULL);
  /* Removed after FREE, and CONFIG is sent again: CONFIG works without the variable, and CONNECT
     is the request that reports it missing. */
  unsetenv("OSTRIVA_HOME");
  call(&w, QDB_CONFIG, 0, 0, NULL);
  call(&w, QDB_CONNECT, 0, 0, "custds");
  CHECK(w.RET == 2 && strcmp(msg, "KELDRA: 'OSTRIVA_HOME' environment variable not found") == 0,
        "no home: %s", msg);
  call(&w, QDB_FREE, 0, 0, NULL);
  /* Uses the array home, not the environment variable, which has just been removed. */
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
}

/* ---- Scans over Keldra files the test writes, described by catalogs that
   xfdcat makes from the dictionaries in tools/testdata. ---- */

static void make_file(const char *name, const char *sizes, const char *keys, const char *const *recs,
                      int n, int len) {
  char path[512];
  snprintf(path, sizeof path, "%s/data/%s", home, name);
  CHECK(k5_make(path, NULL, NULL, sizes, keys, NULL) != 0, "k5_make %s", path);
  void *h = k5_open(path, 2, sizes);
  CHECK(h != NULL, "k5_open %s", path);
  /* Without a handle there is nothing to write; the checks of the later scans then fail too. */
  if (h == NULL) return;
  for (int i = 0; i < n; ++i) {
    /* The record is copied to a writable buffer, so len must not exceed 256. memcpy is used with
       an explicit length because the packed balances contain zero bytes, which would end a string
       copy. */
    char rec[256];
    memcpy(rec, recs[i], (size_t)len);
    CHECK(k5_write(h, rec, len) != 0, "k5_write %d", i);
  }
  k5_close(h);
}

/* A value for a key range: the header and up to 22 bytes. */
typedef struct {
  /* These fields have to lie as the library reads a value: type, flag and a 2-byte length make a
     header of 4 bytes, then the data. put_value() and slot() count on that size. */
  unsigned char dty, flg;
  unsigned short len;
  unsigned char data[28];
} Value;

static Value number(int v) {
  Value x;
  memset(&x, 0, sizeof x);
  x.dty = QDT_NUM;
  /* QCVI42N writes the number's bytes and returns how many there are; the value has to carry that
     length, as numbers differ in size. */
  x.len = (unsigned short)QCVI42N(v, x.data);
  return x;
}

static Value text_value(const char *t) {
  Value x;
  memset(&x, 0, sizeof x);
  x.dty = QDT_CHAR;
  x.len = (unsigned short)strlen(t);
  /* The text goes in without its terminator and must fit the 28 data bytes, as its length is not
     checked. */
  memcpy(x.data, t, x.len);
  return x;
}

static void put_value(int i, Value v);

/* The row buffer and the value slots as DESCRIBE's answer gives them: each
   slot a 4-byte header and the value (numbers 22 bytes), 4-aligned. */
static unsigned char row[1024];
/* Byte offsets of the value slots in row, made by layout() from the last description. They hold
   for one table at a time, so going back to another table needs its layout again. */
static int slot_off[64];
static int ncols;

static void layout(const WDS *w) {
  QDBCOLD d[64];
  /* The arrays hold 64 entries, so a wider answer is cut here. */
  ncols = w->NCO < 64 ? w->NCO : 64;
  memcpy(d, cols, sizeof(QDBCOLD) * (size_t)ncols);
  int off = 0;
  for (int i = 0; i < ncols; ++i) {
    slot_off[i] = off;
    /* A number takes 22 bytes whatever its column states; other types take the column's length. A
       number at offset 0 ends at 26, so the next slot starts at 28; a 30-byte text there ends at
       62, and the third slot starts at 64. */
    int len = d[i].dty == QDT_NUM ? 22 : d[i].len;
    off = (off + 4 + len + 3) & ~3;
  }
}

/* A value for a write into slot i, its flag byte set. */
static void put_value(int i, Value v) {
  v.flg = 1;
  /* Copies the header and the bytes in use only, so what lay behind a longer earlier value stays
     in the slot; the length tells where the new one ends. */
  memcpy(row + slot_off[i], &v, 4 + (size_t)v.len);
}

static const unsigned char *slot(int i, int *len, int *dty) {
  /* Returns a pointer into row, so the bytes last until the next fetch. The 2-byte length is
     copied out because row has no guaranteed alignment. */
  const unsigned char *p = row + slot_off[i];
  unsigned short l;
  memcpy(&l, p + 2, 2);
  *len = l;
  *dty = p[0];
  return p + 4;
}

static int slot_is(int i, const void *bytes, int n) {
  int len, dty;
  const unsigned char *p = slot(i, &len, &dty);
  /* The length must agree as well, so "ALICE" followed by blanks does not pass for "ALICE". */
  return len == n && memcmp(p, bytes, (size_t)n) == 0;
}

static int slot_num(int i, const char *text) {
  unsigned char want[32];
  /* The expected text is turned into the stored form and compared byte by byte, which also fixes
     the form: "1234.5" must match 1234.50 with no trailing zero kept. A text that does not convert
     fails through n > 0. */
  int n = QCVS2N((int)strlen(text), text, want);
  return n > 0 && slot_is(i, want, n);
}

/* Gets a cursor ready for scanning: the first DESCRIBE finds the table and its owner, the second,
   with the cursor's number, ties the table to the cursor. The slots are then laid out and the row
   is cleared, so that no flag or header from an earlier table is left. */
static void prepare(WDS *w, int cur, const char *table) {
  describe(w, table, NULL);
  w->CUR = cur;
  call(w, WDS_DESCRIBE, cur, 0, name);
  CHECK(w->RET == 0, "DESCRIBE %s: %.*s", table, w->MSL, msg);
  layout(w);
  memset(row, 0, sizeof row);
}

/* Sends a request that works on row. W2L holds the number of ranges here, not a byte length, and
   zero with a null pointer means no key conditions. RET, NRA and ARS start at -1 so that a field
   the library leaves unset shows. */
static void fetch_call(WDS *w, int fnc, int cur, int vfn, WDS_KRANGE *ranges, int nranges) {
  w->FNC = fnc;
  w->CUR = cur;
  w->VFN = vfn;
  w->WBP = row;
  w->WBL = (int)sizeof row;
  w->W2P = (unsigned char *)ranges;
  w->W2L = nranges;
  w->MBP = msg;
  w->MBL = sizeof msg;
  w->RET = -1;
  w->NRA = -1;
  w->ARS = -1;
  msg[0] = '\0';
  ods(w);
}

/* The number 0 to 9999 in a value slot, or -1. */
static int slot_int(int i) {
  int len, dty;
  const unsigned char *p = slot(i, &len, &dty);
  /* There is no decoding: each candidate is encoded and compared with the slot until one matches.
     That is slow but needs no second conversion routine, and a value outside the range gives -1. */
  for (int v = 0; v < 10000; ++v) {
    unsigned char q[32];
    int l = QCVI42N(v, q);
    if (l == len && memcmp(q, p, (size_t)l) == 0) return v;
  }
  return -1;
}

/* The first column of every row of a scan, as numbers, until the end
   (with two_cols the first two as first * 10 + second). */
static int scan_cols(WDS *w, int cur, WDS_KRANGE *ranges, int nranges, int *keys, int room, int two_cols) {
  int n = 0;
  /* OPENFETCH returns the first row itself, so the loop stores a row before it asks for the next. */
  fetch_call(w, QDB_OPENFETCH, cur, QDB_OPENFETCH, ranges, nranges);
  while (w->RET == 0 && w->NRA == 1 && n < room) {
    keys[n++] = two_cols ? slot_int(0) * 10 + slot_int(1) : slot_int(0);
    fetch_call(w, QDB_FETCH, cur, QDB_FETCH, NULL, 0);
  }
  /* The loop must have stopped at the end of the data. A caller therefore needs more room than the
     rows it expects: if the array fills up first, NRA may still be 1 and this check fails. */
  CHECK(w->RET == 0 && w->NRA == 0 && w->ARS == 1, "end of data: RET %d NRA %d ARS %d %.*s", w->RET,
        w->NRA, w->ARS, w->MSL, msg);
  return n;
}

static int scan_keys(WDS *w, int cur, WDS_KRANGE *ranges, int nranges, int *keys, int room) {
  return scan_cols(w, cur, ranges, nranges, keys, room, 0);
}

static void test_scan(const char *xfdcat, const char *msgdir, const char *fixtures) {
  char cmd[2048];
  setup_home(xfdcat, msgdir);
  /* The data directory has to exist before make_file() puts files in it, and the catalog gets the
     four dictionaries before the library connects. */
  snprintf(cmd, sizeof cmd, "cd '%s' && mkdir data && OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a cust multi orders pair >/dev/null",
           home, msgdir, xfdcat, fixtures);
  CHECK(system(cmd) == 0, "xfdcat -a");
  /* CUSTOMER: number, name, packed balance (2 decimals), date, city. */
  static const char *const kCust[] = {
      "000300CAROL                         \x00\x00\x00\x01\x0c" "19991231PARIS       ",
      "000100ALICE                         \x00\x01\x23\x45\x0c" "20000229ROME        ",
      "000400DAVE                          \x00\x00\x00\x00\x1d" "19700101OSLO        ",
      "000200BOB                           \x00\x00\x09\x99\x9c" "20101010LIMA        "};
  /* The records are not in key order, so the order 100, 200, 300, 400 has to come from the index.
     In the source the literals break after the balance, because a hexadecimal escape such as \x0c
     would otherwise take in the date's digits. */
  make_file("cust", "61,61,2", "1,0,6,0,1,1,30,6", kCust, 4, 61);
  static const char *const kMulti[] = {"00001AANNA          ", "00002B00042restdata9"};
  make_file("multi", "20,20,1", "1,0,5,0", kMulti, 2, 20);
  static const char *const kOrders[] = {"0001001002003", "0002004005006"};
  make_file("orders", "13,13,1", "1,0,4,0", kOrders, 2, 13);
  /* PAIRS: a unique key of two 3-digit segments, group and sequence. */
  static const char *const kPairs[] = {"001001AAAA", "001002BBBB", "001003CCCC", "002001DDDD",
                                       "002002EEEE"};
  make_file("pair", "10,10,1", "2,0,3,0,3,3", kPairs, 5, 10);

  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  call(&w, QDB_CONNECT, 0, 0, "bob/x/custds");
  CHECK(w.RET == 0, "CONNECT: %.*s", w.MSL, msg);

  /* The block is connected, but cursor 1 has no table yet; the error names the cursor. */
  fetch_call(&w, QDB_FETCH, 1, QDB_FETCH, NULL, 0);
  CHECK(w.RET == 2 && strcmp(msg, "KELDRA: Cursor 1 not open") == 0, "fetch before open: %s", msg);

  /* Found under PUBLIC: six columns ending with ROWID, two keys (and
     ROWID's). */
  prepare(&w, 0, "CUSTOMER");
  CHECK(w.NCO == 6 && w.OWL == 6 && memcmp(owner, "PUBLIC", 6) == 0, "NCO %d owner %.*s", w.NCO, w.OWL,
        owner);
  {
    int n;
    memcpy(&n, keyarea, sizeof n);
    WDS_KEY k[3];
    memcpy(k, keyarea + 4, sizeof k);
    /* Keys 0 and 1 are the number and the name, the second one allowing duplicates; the third is
       ROWID's, whose column 5 is the last of the six. */
    CHECK(n == 3 && k[0].UNQ == 1 && k[1].UNQ == 0 && k[1].KCA[0] == 1 && k[2].KCA[0] == 5,
          "keys %d", n);
  }
  /* A full scan in key order: 100 as C2 02, names without trailing
     blanks, 1234.50 as 1234.5, the date as a QDATE. */
  fetch_call(&w, QDB_OPENFETCH, 0, QDB_OPENFETCH, NULL, 0);
  CHECK(w.RET == 0 && w.NRA == 1 && w.ARS == 0, "first row: %.*s", w.MSL, msg);
  CHECK(slot_is(0, "\xC2\x02", 2), "100 as a QNUM");
  CHECK(slot_is(1, "ALICE", 5), "name without blanks");
  /* The packed bytes 00 01 23 45 0C hold the digits 123450 and a positive sign; with two decimals
     that is 1234.50. */
  CHECK(slot_num(2, "1234.5"), "balance");
  /* The bytes are 120, 100, 2 and 29: century and year with 100 added to each, then month and day. */
  CHECK(slot_is(3, "\x78\x64\x02\x1d", 4), "date 2000-02-29");
  CHECK(slot_is(5, "000100", 6), "ROWID: the key bytes");
  fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
  CHECK(w.NRA == 1 && slot_is(1, "BOB", 3) && slot_num(2, "99.99"), "second row");
  fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
  fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
  /* Two fetches lead past CAROL to DAVE, whose last packed byte 1D gives the digit 1 with a minus
     sign, so -0.01. */
  CHECK(w.NRA == 1 && slot_num(2, "-0.01"), "negative packed");
  fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
  CHECK(w.RET == 0 && w.NRA == 0 && w.ARS == 1, "end of data");
  /* Fetching again after the end repeats the same answer; it is no error and does not start over. */
  fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
  CHECK(w.RET == 0 && w.NRA == 0 && w.ARS == 1, "end of data again");

  /* Two cursors over the same file (a self-join) share its handle: each
     scan goes on from its own last record, whatever the other read. */
  {
    /* The second cursor is on the same table, so one layout serves both, and row holds whichever
       cursor fetched last. */
    prepare(&w, 7, "CUSTOMER");
    int outer[8], inner[16], no = 0, ni = 0;
    fetch_call(&w, QDB_OPENFETCH, 0, QDB_OPENFETCH, NULL, 0);
    while (w.RET == 0 && w.NRA == 1 && no < 8) {
      outer[no++] = slot_int(0);
      /* The inner scan is opened anew for each outer row and reads two rows, so four outer rows
         give eight inner values: 100, 200, 100, 200 and so on. If the cursors shared a position,
         the outer scan would skip or repeat rows. */
      fetch_call(&w, QDB_OPENFETCH, 7, QDB_OPENFETCH, NULL, 0);
      if (w.NRA == 1 && ni < 16) inner[ni++] = slot_int(0);
      fetch_call(&w, QDB_FETCH, 7, QDB_FETCH, NULL, 0);
      if (w.NRA == 1 && ni < 16) inner[ni++] = slot_int(0);
      fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
    }
    CHECK(no == 4 && outer[0] == 100 && outer[1] == 200 && outer[2] == 300 && outer[3] == 400,
          "outer scan: %d rows, %d %d %d %d", no, outer[0], outer[1], outer[2], outer[3]);
    CHECK(ni == 8 && inner[0] == 100 && inner[1] == 200 && inner[6] == 100 && inner[7] == 200,
          "inner scans: %d rows", ni);
    call(&w, QDB_CLOSE, 7, 0, NULL);
  }

  {
    /* Key ranges on the unique key; the case table gives the keys read. */
    struct RangeCase {
      /* The comparison numbers are those of keyrange.h: 0 is <, 1 is <=, 2 is =, 3 a prefix, 4 is
         > and 5 is >=. With nranges 1 the second half is filled in but not sent. */
      const char *what;
      int lo_cmp, lo, hi_cmp, hi, nranges, descending;  /* lo_cmp -1: no value */
      int keys[4], n;
    };
    /* The key field has six digits, so 1234567 cannot be stored in it: a lower bound there yields
       no rows, an upper bound yields them all, and an equality with 1000200 must not be cut down
       to 200. For the turned pairs the rows must come out as if the halves had been given in the
       usual order. */
    static const struct RangeCase kRanges[] = {
        {"200 to below 400", 5, 200, 0, 400, 2, 0, {200, 300}, 2},
        {"above 200", 4, 200, 0, 0, 1, 0, {300, 400}, 2},
        {"at most 200", 1, 200, 0, 0, 1, 0, {100, 200}, 2},
        {"equal 300", 2, 300, 0, 0, 1, 0, {300}, 1},
        {"equal 250", 2, 250, 0, 0, 1, 0, {0}, 0},
        {"from 150, below 100", 5, 150, 0, 100, 2, 0, {0}, 0},
        {"from a key beyond the field's digits", 5, 1234567, 0, 0, 1, 0, {0}, 0},
        {"up to a key beyond the field's digits", 1, 1234567, 0, 0, 1, 0, {100, 200, 300, 400}, 4},
        {"above a negative key beyond them", 4, -1234567, 0, 0, 1, 0, {100, 200, 300, 400}, 4},
        {"equal to a key beyond them", 2, 1000200, 0, 0, 1, 0, {0}, 0},
        {"descending", -1, 0, 0, 0, 1, 1, {400, 300, 200, 100}, 4},
        {"descending below 300", 0, 300, 0, 0, 1, 1, {200, 100}, 2},
        {"descending down to 200", 5, 200, 0, 0, 1, 1, {400, 300, 200}, 3},
        /* Two comparisons on one segment, one from each half. */
        {"below 400, then from 200 (turned round)", 0, 400, 5, 200, 2, 0, {200, 300}, 2},
        {"from 200 and above 300", 5, 200, 4, 300, 2, 0, {400}, 1},
        {"above 100 and from 300", 4, 100, 5, 300, 2, 0, {300, 400}, 2},
        {"below 400 and at most 200", 0, 400, 1, 200, 2, 0, {100, 200}, 2},
        {"equal 300 and at most 300", 2, 300, 1, 300, 2, 0, {300}, 1},
        {"equal 300 and below 300", 2, 300, 0, 300, 2, 0, {0}, 0},
        {"above 200 and equal 300", 4, 200, 2, 300, 2, 0, {300}, 1},
        {"from 400 and at most 200 (crossed)", 5, 400, 1, 200, 2, 0, {0}, 0},
        {"from 300 and at most 300", 5, 300, 1, 300, 2, 0, {300}, 1},
        {"descending from 200 and below 400 (turned round)", 5, 200, 0, 400, 2, 1, {300, 200}, 2},
        {"descending below 400 and from 200", 0, 400, 5, 200, 2, 1, {300, 200}, 2},
    };
    /* A raw value of one byte that asks for a descending scan when it follows the last compared
       value of the first range. */
    Value marker;
    memset(&marker, 0, sizeof marker);
    marker.dty = QDT_RAW;
    marker.len = 1;
    for (size_t i = 0; i < sizeof kRanges / sizeof kRanges[0]; ++i) {
      const struct RangeCase *rc = &kRanges[i];
      /* The ranges hold pointers to these two values, so they must live until the scan has ended. */
      Value lo = number(rc->lo), hi = number(rc->hi);
      WDS_KRANGE r[2];
      memset(r, 0, sizeof r);
      r[0].key = 0;
      r[0].nseg = 0;
      if (rc->lo_cmp >= 0) {
        r[0].cmp[0] = (unsigned char)rc->lo_cmp;
        /* nseg counts values as they are added. With lo_cmp -1 the marker takes place 0 by itself;
           otherwise it follows the bound and raises nseg to 2, with no comparison set for it. */
        r[0].val[r[0].nseg++] = &lo;
      }
      if (rc->descending) r[0].val[r[0].nseg++] = &marker;
      r[1].key = 0;
      r[1].nseg = 1;
      r[1].cmp[0] = (unsigned char)rc->hi_cmp;
      r[1].val[0] = &hi;
      int keys[8];
      int n = scan_keys(&w, 0, r, rc->nranges, keys, 8);
      CHECK(n == rc->n, "%s: %d rows", rc->what, n);
      /* Bounded by both counts, so a scan that returns too many rows is reported once above and
         does not read past the expected keys. */
      for (int k = 0; k < n && k < rc->n; ++k) CHECK(keys[k] == rc->keys[k], "%s: row %d is %d", rc->what, k, keys[k]);
    }
    /* The name key with duplicates, as a prefix. */
    Value b = text_value("B");
    WDS_KRANGE r;
    memset(&r, 0, sizeof r);
    r.key = 1;
    r.nseg = 1;
    /* Comparison 3 is the prefix. Of the four names just BOB begins with B, so the one row is 200. */
    r.cmp[0] = 3;
    r.val[0] = &b;
    int keys[8];
    CHECK(scan_keys(&w, 0, &r, 1, keys, 8) == 1 && keys[0] == 200, "prefix 'B'");
    /* ROWID: only equality. */
    Value id = text_value("000400");
    /* 98 is the type that DESCRIBE gives for ROWID, and key 2 is ROWID's place in the key answer.
       For this file its value is the six key bytes. */
    id.dty = 98;
    r.key = 2;
    r.cmp[0] = 4;
    r.val[0] = &id;
    fetch_call(&w, QDB_OPENFETCH, 0, QDB_OPENFETCH, &r, 1);
    CHECK(w.RET == 2 && strcmp(msg, "KELDRA: Only '=' is allowed with ROWID") == 0, "ROWID '>': %s", msg);
    r.cmp[0] = 2;
    CHECK(scan_keys(&w, 0, &r, 1, keys, 8) == 1 && keys[0] == 400, "ROWID '='");
  }
  {
    /* Counting: no column used (every header 96) and no key conditions
       gives the record count without reads; a used column reads rows even
       on the first FETCH after OPEN. */
    fetch_call(&w, WDS_OPEN, 0, QDB_FETCH, NULL, 0);
    CHECK(w.RET == 0, "OPEN: %.*s", w.MSL, msg);
    for (int i = 0; i < ncols; ++i) row[slot_off[i]] = 96;
    int rows = 0;
    /* A counted row is answered like a read one, with NRA 1, so the loop tallies answers; the
       limit of 10 ends it if the end never comes. */
    for (fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0); w.NRA == 1 && rows < 10;
         fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0))
      ++rows;
    CHECK(rows == 4 && w.ARS == 1, "count %d", rows);
    /* Clearing the headers marks the columns as used again, so the next scan has to read records
       and cannot answer from the count. */
    memset(row, 0, sizeof row);
    fetch_call(&w, WDS_OPEN, 0, QDB_FETCH, NULL, 0);
    fetch_call(&w, QDB_FETCH, 0, QDB_FETCH, NULL, 0);
    CHECK(w.NRA == 1 && slot_is(1, "ALICE", 5), "first FETCH after OPEN reads the record");
  }
  call(&w, QDB_CLOSE, 0, 0, NULL);
  CHECK(w.RET == 0, "CLOSE");

  /* The read time-out: a record another process holds locked is waited
     for as long as COMMAND 0 says, then "Read timeout"; the cursor's file
     is open for update (AX1), so its reads lock. */
  {
    /* Two pipes keep the processes in step: on up the child reports that it holds the record, on
       down the parent tells it to finish. */
    int up[2], down[2];
    CHECK(pipe(up) == 0 && pipe(down) == 0, "pipes");
    pid_t child = fork();
    if (child == 0) {
      char path[512], rec[64];
      snprintf(path, sizeof path, "%s/data/cust", home);
      /* The child opens the file itself in mode 2 and reads key 000100, the first record of the
         parent's scan, which leaves that record locked. */
      void *h = k5_open(path, 2, "61,61,2");
      memcpy(rec, "000100", 6);
      char ok = h != NULL && k5_read(h, rec, 0) != 0 ? 'L' : 'E';
      if (write(up[1], &ok, 1) != 1) _exit(2);
      char c;
      /* Blocks until the parent writes, which keeps the lock for the whole time of the parent's
         read. */
      if (read(down[0], &c, 1) < 0) _exit(3);
      /* _exit leaves without the exit handlers and buffered output that the child inherited from
         the parent. */
      _exit(0);
    }
    char got = 0;
    /* Waiting for the byte makes sure the lock is in place before the parent reads; an E means
       that the child could not take it. */
    CHECK(read(up[0], &got, 1) == 1 && got == 'L', "the other process holds the lock");
    /* COMMAND 0 sets the time-out, so it must come before the read that is to give up. */
    call(&w, QDB_COMMAND, 0, 0, "1");
    describe(&w, "CUSTOMER", NULL);
    /* AX1 1 opens the table for update; with 0 the reads would take no locks and the held record
       would not matter. */
    call(&w, WDS_DESCRIBE, 3, 1, name);
    CHECK(w.RET == 0, "DESCRIBE for update: %.*s", w.MSL, msg);
    layout(&w);
    memset(row, 0, sizeof row);
    fetch_call(&w, QDB_OPENFETCH, 3, QDB_OPENFETCH, NULL, 0);
    CHECK(w.RET == 2 && strcmp(msg, "KELDRA: Read timeout") == 0, "locked record: %.*s", w.MSL, msg);
    call(&w, QDB_CLOSE, 3, 0, NULL);
    CHECK(write(down[1], "x", 1) == 1, "release the child");
    int st = 0;
    /* Waits until the child has ended and its lock has gone, so that the scans after this one meet
       no locked record. */
    waitpid(child, &st, 0);
    close(up[0]);
    close(up[1]);
    close(down[0]);
    close(down[1]);
    /* Cursor 3 changed the shared slots and row, so cursor 0 is set up again. */
    prepare(&w, 0, "CUSTOMER");
  }

  {
    /* A key of two segments: an equality on the group and the sequence
       bounded by one or both halves; rows as group * 10 + sequence. */
    struct PairCase {
      /* In nseg, cmp and val the first index is the half and the second the segment. */
      const char *what;
      int nranges;
      int nseg[2];
      int cmp[2][2], val[2][2];
      int rows[5], n;
    };
    /* First case: half one says group = 1 and sequence >= 2, half two says group = 1 and sequence
       < 3. The two equalities fall together and the sequence range leaves 2, which scan_cols
       reports as 1 * 10 + 2 = 12. In the fourth case >= 1 meets = 2 on the group, and the equality
       stays. */
    static const struct PairCase kPairCases[] = {
        {"group 1, sequence from 2 to below 3", 2, {2, 2}, {{2, 5}, {2, 0}}, {{1, 2}, {1, 3}}, {12}, 1},
        {"group 1, sequence at most 2", 1, {2, 0}, {{2, 1}, {0, 0}}, {{1, 2}, {0, 0}}, {11, 12}, 2},
        {"group 1, sequence above 1 and from 3", 2, {2, 2}, {{2, 4}, {2, 5}}, {{1, 1}, {1, 3}}, {13}, 1},
        {"group from 1, then group 2 up to sequence 1", 2, {1, 2}, {{5, 0}, {2, 1}}, {{1, 0}, {2, 1}}, {21}, 1},
        {"group 1, sequence below 2 and above 2", 2, {2, 2}, {{2, 0}, {2, 4}}, {{1, 2}, {1, 2}}, {0}, 0},
        {"group 2 whole", 1, {2, 0}, {{2, 2}, {0, 0}}, {{2, 2}, {0, 0}}, {22}, 1},
    };
    prepare(&w, 5, "PAIRS");
    CHECK(w.NCO == 4, "PAIRS NCO %d", w.NCO);
    for (size_t i = 0; i < sizeof kPairCases / sizeof kPairCases[0]; ++i) {
      const struct PairCase *pc = &kPairCases[i];
      Value v[2][2];
      WDS_KRANGE r[2];
      memset(r, 0, sizeof r);
      for (int h = 0; h < 2; ++h) {
        r[h].key = 0;
        r[h].nseg = pc->nseg[h];
        for (int j = 0; j < pc->nseg[h]; ++j) {
          /* The values are kept in v and not in a loop variable, because the ranges point to them
             until the scan is over. */
          v[h][j] = number(pc->val[h][j]);
          r[h].cmp[j] = (unsigned char)pc->cmp[h][j];
          r[h].val[j] = &v[h][j];
        }
      }
      int rows[8];
      int n = scan_cols(&w, 5, r, pc->nranges, rows, 8, 1);
      CHECK(n == pc->n, "%s: %d rows", pc->what, n);
      for (int k = 0; k < n && k < pc->n; ++k) CHECK(rows[k] == pc->rows[k], "%s: row %d is %d", pc->what, k, rows[k]);
    }
  }
  /* Record types: a column of the other type reads NULL. */
  prepare(&w, 1, "MULTI");
  fetch_call(&w, QDB_OPENFETCH, 1, QDB_OPENFETCH, NULL, 0);
  {
    int len, dty;
    CHECK(w.NRA == 1 && slot_is(2, "ANNA", 4), "type A name: %.*s", w.MSL, msg);
    slot(3, &len, &dty);
    /* A NULL keeps its column's type and has length 0. */
    CHECK(len == 0 && dty == QDT_NUM, "B_AMOUNT NULL in a type A record");
    fetch_call(&w, QDB_FETCH, 1, QDB_FETCH, NULL, 0);
    slot(2, &len, &dty);
    CHECK(w.NRA == 1 && len == 0 && slot_num(3, "42"), "type B record");
  }
  /* A subtable: three rows a record, also when read by its key. */
  prepare(&w, 2, "LINES");
  CHECK(w.NCO == 4, "LINES NCO %d", w.NCO);
  {
    /* Record 0001001002003 is order 0001 followed by three groups of 3 digits, so it gives the
       rows (1, 1, 1), (1, 2, 2) and (1, 3, 3). Occurrences are numbered from 1 within each record. */
    static const struct {
      int order, inst;
      const char *qty;
    } kRows[] = {{1, 1, "1"}, {1, 2, "2"}, {1, 3, "3"}, {2, 1, "4"}, {2, 2, "5"}, {2, 3, "6"}};
    fetch_call(&w, QDB_OPENFETCH, 2, QDB_OPENFETCH, NULL, 0);
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
      char o[8], k[8];
      snprintf(o, sizeof o, "%d", kRows[i].order);
      snprintf(k, sizeof k, "%d", kRows[i].inst);
      CHECK(w.RET == 0 && w.NRA == 1 && slot_num(0, o) && slot_num(1, k) && slot_num(2, kRows[i].qty),
            "subtable row %zu: %.*s", i, w.MSL, msg);
      fetch_call(&w, QDB_FETCH, 2, QDB_FETCH, NULL, 0);
    }
    CHECK(w.NRA == 0 && w.ARS == 1, "subtable end");
    Value two = number(2);
    WDS_KRANGE r;
    memset(&r, 0, sizeof r);
    r.key = 0;
    r.nseg = 1;
    r.cmp[0] = 2;
    r.val[0] = &two;
    int keys[8];
    /* The key belongs to the parent record, so one key value gives three rows with the same order
       number. */
    CHECK(scan_keys(&w, 2, &r, 1, keys, 8) == 3 && keys[0] == 2 && keys[2] == 2, "keyed subtable read");
    /* Writes of a subtable: an occurrence updated and emptied in its parent
       record, an INSERT into the first free occurrence, and none free. */
    describe(&w, "LINES", NULL);
    w.CUR = 2;
    /* The same cursor is described again with AX1 1, since the writes that follow need the table
       open for update. */
    call(&w, WDS_DESCRIBE, 2, 1, name);
    CHECK(w.RET == 0, "DESCRIBE LINES for update: %.*s", w.MSL, msg);
    layout(&w);
    memset(row, 0, sizeof row);
    put_value(0, number(1));
    put_value(2, number(8));
    /* Order 1 still has its three occurrences filled, so there is no place for a fourth. */
    fetch_call(&w, WDS_INSERT, 2, 0, NULL, 0);
    expect_error(&w, "KELDRA: No space available for insert into 'LINES'");
    memset(row, 0, sizeof row);
    fetch_call(&w, QDB_OPENFETCH, 2, QDB_OPENFETCH, NULL, 0);
    fetch_call(&w, QDB_FETCH, 2, QDB_FETCH, NULL, 0);
    CHECK(w.RET == 0 && slot_num(1, "2") && slot_num(2, "2"), "the second occurrence: %.*s", w.MSL, msg);
    /* The slot is changed in the row just fetched and its flag is set. UPDATE is sent without a
       key and acts on the row that the cursor read last, the second occurrence of order 1. */
    put_value(2, number(9));
    fetch_call(&w, WDS_UPDATE, 2, 0, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1, "subtable UPDATE: %.*s", w.MSL, msg);
    /* The next FETCH goes on to the third occurrence, so the write did not move the cursor's place
       in the scan. */
    fetch_call(&w, QDB_FETCH, 2, QDB_FETCH, NULL, 0);
    CHECK(w.RET == 0 && slot_num(1, "3") && slot_num(2, "3"), "the third occurrence: %.*s", w.MSL, msg);
    fetch_call(&w, WDS_DELETE, 2, 0, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1, "subtable DELETE: %.*s", w.MSL, msg);
    memset(row, 0, sizeof row);
    put_value(0, number(1));
    put_value(2, number(7));
    fetch_call(&w, WDS_INSERT, 2, 0, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1, "subtable INSERT into the emptied occurrence: %.*s", w.MSL, msg);
    /* The 9 is the updated second occurrence. The 7 stands where the deleted 3 was, because INSERT
       took the first free place in order 1; order 2 is unchanged. */
    static const char *const kQty[] = {"1", "9", "7", "4", "5", "6"};
    fetch_call(&w, QDB_OPENFETCH, 2, QDB_OPENFETCH, NULL, 0);
    for (size_t i = 0; i < sizeof kQty / sizeof kQty[0]; ++i) {
      CHECK(w.RET == 0 && w.NRA == 1 && slot_num(2, kQty[i]), "subtable row %zu after the writes: %.*s", i, w.MSL,
            msg);
      fetch_call(&w, QDB_FETCH, 2, QDB_FETCH, NULL, 0);
    }
  }
  /* A relative file: RECORD_NUMBER and ROWID are the record number. */
  {
    char path[512];
    /* The dictionary is added to the catalog while the connection is open, and the DESCRIBE below
       has to find it. */
    snprintf(cmd, sizeof cmd, "cd '%s' && OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a rel >/dev/null", home,
             msgdir, xfdcat, fixtures);
    CHECK(system(cmd) == 0, "xfdcat rel");
    snprintf(path, sizeof path, "%s/data/rel", home);
    CHECK(Ar_make(path, "10,10", NULL) != 0, "Ar_make");
    void *h = Ar_open(path, 2, 10, 10, NULL);
    CHECK(h != NULL, "Ar_open");
    if (h != NULL) {
      char a[] = "AAAA123456", b[] = "BBBB000102";
      /* The records are written without a number of their own (-1) and become 1 and 2, which the
         scan then expects. The arrays are writable copies because Ar_write takes the buffers
         directly. */
      CHECK(Ar_write(h, a, 10, -1) != 0 && Ar_write(h, b, 10, -1) != 0, "Ar_write");
      Ar_close(h);
    }
    prepare(&w, 4, "REL_DATA");
    CHECK(w.NCO == 4, "REL_DATA NCO %d", w.NCO);
    static const struct {
      const char *code;
      const char *number;
    } kRel[] = {{"AAAA", "1"}, {"BBBB", "2"}};
    fetch_call(&w, QDB_OPENFETCH, 4, QDB_OPENFETCH, NULL, 0);
    for (size_t i = 0; i < 2; ++i) {
      /* ROWID is compared as the four bytes of an int32_t in the machine's own order, while
         RECORD_NUMBER is compared as a converted number. */
      int32_t recno = (int32_t)(i + 1);
      CHECK(w.RET == 0 && w.NRA == 1 && slot_is(0, kRel[i].code, 4) && slot_num(2, kRel[i].number) &&
                slot_is(3, &recno, 4),
            "relative record %zu: %.*s", i, w.MSL, msg);
      fetch_call(&w, QDB_FETCH, 4, QDB_FETCH, NULL, 0);
    }
    CHECK(w.NRA == 0 && w.ARS == 1, "relative end");
    /* Writes: the library numbers a new record, a value for RECORD_NUMBER
       is refused, DELETE removes the record the last FETCH read. */
    describe(&w, "REL_DATA", NULL);
    w.CUR = 4;
    call(&w, WDS_DESCRIBE, 4, 1, name);
    CHECK(w.RET == 0, "DESCRIBE REL_DATA for update: %.*s", w.MSL, msg);
    layout(&w);
    memset(row, 0, sizeof row);
    /* No value is put into RECORD_NUMBER's slot, so the new record gets the next number, 3. */
    put_value(0, text_value("CCCC"));
    put_value(1, text_value("102030"));
    fetch_call(&w, WDS_INSERT, 4, 0, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1, "relative INSERT: %.*s", w.MSL, msg);
    memset(row, 0, sizeof row);
    put_value(0, text_value("DDDD"));
    put_value(2, number(7));
    fetch_call(&w, WDS_INSERT, 4, 0, NULL, 0);
    expect_error(&w, "KELDRA: Cannot INSERT RECORD_NUMBER");
    fetch_call(&w, QDB_OPENFETCH, 4, QDB_OPENFETCH, NULL, 0);
    fetch_call(&w, QDB_FETCH, 4, QDB_FETCH, NULL, 0);
    /* The third row is the inserted one. The cursor stays on it through the refused UPDATE, so the
       DELETE below removes CCCC and two records remain. */
    fetch_call(&w, QDB_FETCH, 4, QDB_FETCH, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1 && slot_is(0, "CCCC", 4) && slot_num(2, "3"), "the new relative record: %.*s",
          w.MSL, msg);
    put_value(2, number(9));
    fetch_call(&w, WDS_UPDATE, 4, 0, NULL, 0);
    expect_error(&w, "KELDRA: Cannot UPDATE RECORD_NUMBER");
    fetch_call(&w, WDS_DELETE, 4, 0, NULL, 0);
    CHECK(w.RET == 0 && w.NRA == 1, "relative DELETE: %.*s", w.MSL, msg);
    int left = 0;
    fetch_call(&w, QDB_OPENFETCH, 4, QDB_OPENFETCH, NULL, 0);
    while (w.RET == 0 && w.NRA == 1 && left < 10) {
      ++left;
      fetch_call(&w, QDB_FETCH, 4, QDB_FETCH, NULL, 0);
    }
    CHECK(left == 2, "relative records after the delete: %d", left);
    /* UPDATE and DELETE before any row was read act on nothing. */
    call(&w, WDS_DESCRIBE, 4, 1, name);
    fetch_call(&w, WDS_DELETE, 4, 0, NULL, 0);
    {
      static const char kNoRow[] = "KELDRA: Cannot delete from 'REL_DATA',Current key of reference is undefined";
      CHECK(w.RET == 2 && w.DEC == -9 && w.MSL == (int)strlen(kNoRow) && strncmp(msg, kNoRow, strlen(kNoRow)) == 0,
            "DELETE without a row: RET %d DEC %d '%.*s'", w.RET, w.DEC, w.MSL, msg);
    }
  }

  /* Indexes and second names of a table made by CRETAB, allowed only
     before its file exists. */
  {
    /* CRETAB takes its columns in the form in which DESCRIBE answers them: the descriptors, then
       the names packed together, here "KV" with one letter each. */
    static unsigned char area[2 * (sizeof(QDBCOLD) + 30)];
    QDBCOLD d[2];
    memset(d, 0, sizeof d);
    d[0].dty = QDT_CHAR;
    d[0].len = 6;
    d[0].namelen = 1;
    d[1].dty = QDT_NUM;
    d[1].len = 22;
    d[1].prec = 9;
    d[1].namelen = 1;
    d[1].flags = 1;
    memcpy(area, d, sizeof d);
    memcpy(area + sizeof d, "KV", 2);
    memset(owner, 0, sizeof owner);
    snprintf(owner, sizeof owner, "BOB");
    w.OWP = owner;
    w.OWL = 3;
    w.CDP = area;
    w.NCO = 2;
    call(&w, WDS_CRETAB, -1, 'T', "NEWT");
    CHECK(w.RET == 0, "CRETAB: %.*s", w.MSL, msg);
    /* The block still holds the same owner and columns, so the request is an exact repeat and must
       be refused because of the name. */
    call(&w, WDS_CRETAB, -1, 'T', "NEWT");
    expect_error(&w, "KELDRA: Table/View 'BOB.NEWT' already in catalog");
    /* A column of an index is passed as a 30-byte name filled with blanks and one byte behind it,
       31 bytes in all; NCO gives the number of such entries. */
    static unsigned char pair[31];
    memset(pair, ' ', 30);
    pair[0] = 'K';
    pair[30] = 1;
    w.CDP = pair;
    w.NCO = 1;
    /* For CREIDX and CRESYN the new name goes in W2P and W2L, and the table it belongs to is the
       request's text. */
    w.W2P = (unsigned char *)"NEWT_IX";
    w.W2L = 7;
    call(&w, WDS_CREIDX, -1, 1, "NEWT");
    CHECK(w.RET == 0, "CREIDX: %.*s", w.MSL, msg);
    w.W2P = (unsigned char *)"NEWT_IX2";
    w.W2L = 8;
    pair[0] = 'V';
    pair[30] = 0;
    call(&w, WDS_CREIDX, -1, 0, "NEWT");
    CHECK(w.RET == 0, "second CREIDX: %.*s", w.MSL, msg);
    w.W2P = (unsigned char *)"NT2";
    w.W2L = 3;
    call(&w, WDS_CRESYN, -1, 0, "NEWT");
    CHECK(w.RET == 0, "CRESYN: %.*s", w.MSL, msg);
    call(&w, WDS_CRESYN, -1, 0, "NEWT");
    expect_error(&w, "KELDRA: Synonym 'NT2' already in catalog");
    /* The second name describes the table, with both indexes. */
    describe(&w, "NT2", NULL);
    /* The answer has K, V and ROWID, so the second name leads to the table's own columns. */
    CHECK(w.RET == 0 && w.NCO == 3, "DESCRIBE by the second name: NCO %d %.*s", w.NCO, w.MSL, msg);
    /* No text is copied into owner here: the three bytes sent are those that the DESCRIBE above
       left in it. */
    w.OWP = owner;
    w.OWL = 3;
    call(&w, WDS_DROPSYN, -1, 0, "NT2");
    CHECK(w.RET == 0, "DROPSYN: %.*s", w.MSL, msg);
    call(&w, WDS_DROPSYN, -1, 0, "NT2");
    expect_error(&w, "KELDRA: Synonym 'NT2' not found");
    call(&w, WDS_DROPIDX, -1, 0, "NEWT_IX");
    CHECK(w.RET == 0, "DROPIDX: %.*s", w.MSL, msg);
    call(&w, WDS_DROPIDX, -1, 0, "NEWT_IX");
    expect_error(&w, "KELDRA: Index not defined");
    /* The first open makes the file; then the indexes stay as they are. */
    describe(&w, "NEWT", "BOB");
    w.CUR = 4;
    /* The DESCRIBE with a cursor is what makes the file; the one before it, without a cursor,
       leaves the indexes open to change. */
    call(&w, WDS_DESCRIBE, 4, 1, name);
    CHECK(w.RET == 0, "DESCRIBE NEWT with its file: %.*s", w.MSL, msg);
    w.OWP = owner;
    w.OWL = 3;
    w.CDP = pair;
    w.NCO = 1;
    w.W2P = (unsigned char *)"NEWT_IX3";
    w.W2L = 8;
    call(&w, WDS_CREIDX, -1, 0, "NEWT");
    expect_error(&w, "KELDRA: Cannot create index on an existing file");
    call(&w, WDS_DROPIDX, -1, 0, "NEWT_IX2");
    expect_error(&w, "KELDRA: Cannot drop index from an existing file");
    /* The cursor is closed before the table is dropped, so this connection no longer uses its
       file. */
    call(&w, QDB_CLOSE, 4, 0, NULL);
    call(&w, WDS_DROPTAB, -1, 'T', "NEWT");
    CHECK(w.RET == 0, "DROPTAB: %.*s", w.MSL, msg);
    call(&w, WDS_DROPTAB, -1, 'T', "NEWT");
    expect_error(&w, "KELDRA: Table/View 'NEWT' undefined");
    /* A table the catalog builder made takes no index. */
    snprintf(owner, sizeof owner, "PUBLIC");
    w.OWP = owner;
    w.OWL = 6;
    call(&w, WDS_CREIDX, -1, 0, "REL_DATA");
    expect_error(&w, "KELDRA: 'CREATE INDEX' not valid for this table type");
    /* Back to the shared areas: W2P still points at a string literal, which a DESCRIBE must not
       write to. */
    w.CDP = cols;
    w.W2P = keyarea;
  }

  /* A file read for input stays open for the connection after its last
     cursor closes: the next DESCRIBE finds it without looking for it (one
     "Looking for file" line below). Another connection of the process drops
     the table: the kept handle goes first and the file is removed. */
  {
    static unsigned char area[sizeof(QDBCOLD) + 30];
    QDBCOLD d;
    memset(&d, 0, sizeof d);
    d.dty = QDT_CHAR;
    d.len = 6;
    d.namelen = 1;
    memcpy(area, &d, sizeof d);
    memcpy(area + sizeof d, "K", 1);
    snprintf(owner, sizeof owner, "BOB");
    w.OWP = owner;
    w.OWL = 3;
    w.CDP = area;
    w.NCO = 1;
    call(&w, WDS_CRETAB, -1, 'T', "KEPT");
    CHECK(w.RET == 0, "CRETAB KEPT: %.*s", w.MSL, msg);
    /* The area made for CRETAB has room for one column, while the description also returns ROWID,
       so the answers go back to cols. */
    w.CDP = cols;
    /* Each round ties cursor 5 to the table and closes it again. The log check further down
       expects three "Looking for file" lines for this table, one a round, so the file is looked
       for anew each time. */
    for (int round = 0; round < 3; ++round) {
      describe(&w, "KEPT", "BOB");
      w.CUR = 5;
      call(&w, WDS_DESCRIBE, 5, 0, name);
      CHECK(w.RET == 0, "DESCRIBE KEPT %d: %.*s", round, w.MSL, msg);
      call(&w, QDB_CLOSE, 5, 0, NULL);
    }
    char path[512];
    /* The doubled sign gives a single % in the name: the file of a created table is called
       owner%table, here BOB%KEPT. */
    snprintf(path, sizeof path, "%s/data/BOB%%KEPT", home);
    CHECK(access(path, F_OK) == 0, "the file of KEPT made: %s", path);
    char text[1024];
    snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\n", home, home);
    write_file("plainds", text);  /* no debug log: the first one's stays */
    /* A second block with its own context in the same process; the first connection stays open
       meanwhile. */
    WDS w2;
    memset(&w2, 0, sizeof w2);
    call(&w2, QDB_CONFIG, 0, 0, NULL);
    call(&w2, QDB_CONNECT, 0, 0, "bob/x/plainds");
    CHECK(w2.RET == 0, "second CONNECT: %.*s", w2.MSL, msg);
    w2.OWP = owner;
    w2.OWL = 3;
    call(&w2, WDS_DROPTAB, -1, 'T', "KEPT");
    CHECK(w2.RET == 0, "DROPTAB KEPT through another connection: %.*s", w2.MSL, msg);
    call(&w2, QDB_FREE, 0, 0, NULL);
    CHECK(access(path, F_OK) != 0, "the file of KEPT removed");
    describe(&w, "KEPT", "BOB");
    w.CUR = 5;
    call(&w, WDS_DESCRIBE, 5, 0, name);
    /* The message goes on with the library's detail, so just its first 34 characters are compared,
       up to "undefined". */
    CHECK(w.RET == 2 && strncmp(msg, "KELDRA: Table 'BOB.KEPT' undefined", 34) == 0, "KEPT dropped: %s", msg);
  }

  /* Occurrence counts that reach beyond the record: the subtable's row
     says 5 occurrences of a 3-byte group that has room for 3. */
  {
    char path[512], trow[OSTCAT_TABLES_ROW];
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_TABLES", home);
    void *h = k5_open(path, 2, NULL);
    CHECK(h != NULL, "open %s", path);
    if (h != NULL) {
      memset(trow, ' ', sizeof trow);
      memcpy(trow + 30, "PUBLIC", 6);
      memcpy(trow + 60, "LINES", 5);
      CHECK(k5_read(h, trow, 0) != 0, "read LINES");
      /* The record has 13 bytes: 4 for the order and 3 * 3 for the groups. Five occurrences would
         need 4 + 5 * 3 = 19. The checksum is renewed below, so the row is refused for its count
         and not for its sum. */
      OSTCATPUTI(trow, OSTCAT_TABLES_OCCURENCES, 2, 5, 0);
      OSTCATSETSUM(trow, OSTCAT_TABLES_ROW);
      CHECK(k5_rewrite(h, trow, OSTCAT_TABLES_ROW) != 0, "rewrite LINES");
      k5_close(h);
    }
    describe(&w, "LINES", NULL);
    call(&w, WDS_DESCRIBE, 2, 0, name);
    char want[600];
    snprintf(want, sizeof want, "KELDRA: Catalog table '%s' corrupted or out of date", path);
    CHECK(w.RET == 2 && strcmp(msg, want) == 0, "occurrences beyond the record: %s", msg);
  }
  call(&w, QDB_FREE, 0, 0, NULL);
  {
    char path[512];
    snprintf(path, sizeof path, "%s/debug.log", home);
    const char *log = read_file(path);
    /* Each text may stand anywhere in the log, so their order among themselves is not tested; a
       text of several lines does require those lines to follow each other directly. The blank
       behind F_NOT_LESS is part of what log_find_fnc writes. */
    static const char *const kLines[] = {
        "OSTRIVA TABLE ENTRY:\nDBN: ", "OSTRIVA COLUMN ENTRY:\n", "OSTRIVA INDEX ENTRY:\n",
        "DESCRIBE: nam: CUST_NO\n", "Null_alpha_read:\tNull\n", "Null_numeric_write:\tSpaces\n",
        "4GL_Julian_base_date:\t19000101\n", "Logging:\t\tfalse\n", "ACRRFF:\t\t\tnot loaded\n",
        "READ1\nKEY: krf: 0\nOPT: F_NOT_LESS \nDIR: NEXT\n", "NO INDEX CHOSEN\n", "INDEX CHECK\n",
        "NO RECORD RETURNED\n", "UNIQUE INDEX OPTIMIZATION\n", "FastCount optimisation\n",
        "Operator/operand swap\n", "NOTHING FOUND\n", "LOCATE_RECORD\n",
        /* The end range ends "from 200 to below 400", the start range "at
           most 200"; a sequence past 2 in group 1 is skipped. */
        "FETCHNEXT1\nINDEX CHECK\nINDEX COMP 5 FAILED\n", "FETCHNEXT1\nINDEX CHECK\nINDEX COMP 4 FAILED\n",
        "FETCHNEXT1\nINDEX CHECK\nFETCHNEXT2\nINDEX CHECK\nINDEX COMP 4 FAILED\n",
        "Looking for file '"};
    for (size_t i = 0; i < sizeof kLines / sizeof kLines[0]; ++i)
      CHECK(strstr(log, kLines[i]) != NULL, "debug log line '%s'", kLines[i]);
    int kept = 0;
    /* The search goes on one byte behind the last hit, so each line is counted once. */
    for (const char *at = strstr(log, "%KEPT'\n"); at != NULL; at = strstr(at + 1, "%KEPT'\n")) ++kept;
    /* The file goes with its last cursor: each DESCRIBE looks for it. */
    CHECK(kept == 3, "the file of KEPT looked for at each DESCRIBE: %d", kept);
    CHECK(strstr(log, "READ1\nKEY: krf: 0, len: 6, val: ") != NULL, "a positioning with its key");
    /* Halves given the other way round start from the lower bound, not
       from the lowest key. */
    CHECK(strstr(log, "Operator/operand swap\nREAD1\nKEY: krf: 0, len: 6, val: ") != NULL,
          "a turned-round pair starts from its lower bound");
  }

  /* filename_wildcard: pairs of one length replace their search texts in a
     file name that holds other characters than letters and digits; a pair
     of two lengths is refused in the debug log and leaves none. */
  {
    char text[1024];
    /* The dictionary cust is added a second time as table CUST2 with the file name cu-s.t. */
    snprintf(cmd, sizeof cmd, "cd '%s' && OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a 'cust#CUST2#cu-s.t' >/dev/null",
             home, msgdir, xfdcat, fixtures);
    CHECK(system(cmd) == 0, "xfdcat CUST2");
    /* The data goes into cu_s_t, the name that comes out when "-=_;.=_" replaces the dash and the
       dot of cu-s.t by underscores. The scan can find its four rows only through that replacement. */
    make_file("cu_s_t", "61,61,2", "1,0,6,0,1,1,30,6", kCust, 4, 61);
    snprintf(text, sizeof text,
             "file_prefix :%s/data\ndictsource %s/cat\nfilename_wildcard -=_;.=_\n"
             "debug_loglevel 2\ndebug_logfile %s/wild.log\njulian-base-date 20000101\n"
             "log_dir /nowhere/logs\nzakserver_port 7777\ncatalog_cache yes\n",
             home, home, home);
    write_file("wildds", text);
    /* The search text "ab" has two characters and the replacement "c" one, so the pair is refused.
       CONNECT still succeeds, and the file is then looked for under its plain name. */
    snprintf(text, sizeof text,
             "file_prefix :%s/data\ndictsource %s/cat\nfilename_wildcard ab=c\n"
             "debug_loglevel 1\ndebug_logfile %s/bad.log\n",
             home, home, home);
    write_file("badwild", text);
    memset(&w, 0, sizeof w);
    call(&w, QDB_CONFIG, 0, 0, NULL);
    call(&w, QDB_CONNECT, 0, 0, "bob/x/wildds");
    CHECK(w.RET == 0, "CONNECT wildds: %.*s", w.MSL, msg);
    /* The settings pushed into the runtime configuration, and the file
       loaded as runtime configuration too. */
    CHECK(ACGetValueLong("4GL_JULIAN_BASE_DATE", 0) == 20000101, "julian base date pushed");
    CHECK(ACGetValueString("LOG_DIR", 0) != NULL && strcmp(ACGetValueString("LOG_DIR", 0), "/nowhere/logs") == 0,
          "LOG_DIR pushed");
    CHECK(ACGetValueLong("ZAKSERVER_PORT", 0) == 7777, "runtime variable from the settings file");
    prepare(&w, 0, "CUST2");
    int keys[8];
    CHECK(scan_keys(&w, 0, NULL, 0, keys, 8) == 4, "scan of the renamed file");
    /* A new CONNECT on the same block brings in the settings of the other source; the pairs of the
       first must not remain. */
    call(&w, QDB_CONNECT, 0, 0, "bob/x/badwild");
    CHECK(w.RET == 0, "CONNECT badwild: %.*s", w.MSL, msg);
    describe(&w, "CUST2", NULL);
    call(&w, WDS_DESCRIBE, 0, 0, name);
    CHECK(w.RET == 2 && strstr(msg, "File 'cu-s.t' does not exist") != NULL, "no pairs: %s", msg);
    /* The catalog cache: a description read once per connection stays,
       even when its catalog rows change. */
    call(&w, QDB_CONNECT, 0, 0, "bob/x/wildds");
    /* This DESCRIBE puts the table into the connection's cache, so it must come before the catalog
       row is damaged. */
    prepare(&w, 0, "CUST2");
    {
      char cpath[512], crow[OSTCAT_COLUMNS_ROW];
      snprintf(cpath, sizeof cpath, "%s/cat/OSTRIVA_COLUMNS", home);
      void *h = k5_open(cpath, 2, NULL);
      CHECK(h != NULL, "open %s", cpath);
      if (h != NULL) {
        memset(crow, ' ', sizeof crow);
        memcpy(crow + 30, "PUBLIC", 6);
        memcpy(crow + 60, "CUST2", 5);
        crow[OSTCAT_COLUMNS_C_POSITION] = 0;
        crow[OSTCAT_COLUMNS_C_POSITION + 1] = 1;
        CHECK(k5_read(h, crow, 0) != 0, "read CUST_NAME's row");
        /* The row's checksum is now off by one, so a description read from the catalog would be
           refused; the cached one is used as it is. */
        crow[OSTCAT_COLUMNS_CHECKSUM] = (char)(crow[OSTCAT_COLUMNS_CHECKSUM] + 1);
        CHECK(k5_rewrite(h, crow, OSTCAT_COLUMNS_ROW) != 0, "rewrite");
        k5_close(h);
      }
    }
    describe(&w, "CUST2", NULL);
    call(&w, WDS_DESCRIBE, 1, 0, name);
    CHECK(w.RET == 0 && w.NCO == 6, "cached description: %.*s", w.MSL, msg);
    CHECK(scan_keys(&w, 1, NULL, 0, keys, 8) == 4, "scan through the cached description");
    /* This source does not ask for the cache, so the damaged row is read and the error appears
       even without a cursor. */
    call(&w, QDB_CONNECT, 0, 0, "bob/x/badwild");
    describe(&w, "CUST2", NULL);
    call(&w, WDS_DESCRIBE, -1, 0, name);
    CHECK(w.RET == 2 && strstr(msg, "corrupted or out of date") != NULL, "without the cache: %s", msg);
    call(&w, QDB_FREE, 0, 0, NULL);
    char path[512];
    snprintf(path, sizeof path, "%s/bad.log", home);
    /* bad.log is searched before wild.log is read, as both use read_file()'s one buffer. */
    CHECK(strstr(read_file(path), "Length mismatch in search ab vs replace c strings\n") != NULL,
          "length mismatch logged");
    snprintf(path, sizeof path, "%s/wild.log", home);
    const char *wlog = read_file(path);
    CHECK(strstr(wlog, "Filename_wildcard:\t-=_;.=_\n") != NULL, "wildcard logged");
    CHECK(strstr(wlog, "Zakserver_port:\t\t7777\n") != NULL, "port logged");
    CHECK(strstr(wlog, "Log_dir:\t\t/nowhere/logs\n") != NULL, "log dir logged");
    /* Level 2: the conversions of the rows. */
    CHECK(strstr(wlog, "FETCH PRECNVT\n") != NULL && strstr(wlog, "FETCH POSTCNVT\nQDA dty: 2, len: ") != NULL &&
              strstr(wlog, "DDP nam: BALANCE, dty: 2, fln: 5, sca: 2, fmt: \n") != NULL,
          "conversions at level 2");
  }

  /* A table made by CRETAB (blank FILENAME) without an index: its file is
     made at the first DESCRIBE with a cursor, with a default index on the
     first column, and FILENAME is written into its row. */
  {
    snprintf(cmd, sizeof cmd, "cd '%s' && OSTRIVA_HOME='%s' '%s' -z -d cat -x '%s' -a 'cust#NEWTAB' >/dev/null",
             home, msgdir, xfdcat, fixtures);
    CHECK(system(cmd) == 0, "xfdcat NEWTAB");
    char path[512], trow[OSTCAT_TABLES_ROW], irow[OSTCAT_INDEXES_ROW];
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_TABLES", home);
    void *h = k5_open(path, 2, NULL);
    CHECK(h != NULL, "open %s", path);
    if (h != NULL) {
      memset(trow, ' ', sizeof trow);
      memcpy(trow + 30, "PUBLIC", 6);
      memcpy(trow + 60, "NEWTAB", 6);
      CHECK(k5_read(h, trow, 0) != 0, "read NEWTAB");
      /* A blank FILENAME is what marks the table as one whose file has not been made yet; the
         checksum must then be renewed, or the row would be refused. */
      memset(trow + OSTCAT_TABLES_FILENAME, ' ', OSTCAT_TABLES_FILENAME_LEN);
      OSTCATSETSUM(trow, OSTCAT_TABLES_ROW);
      CHECK(k5_rewrite(h, trow, OSTCAT_TABLES_ROW) != 0, "rewrite NEWTAB");
      k5_close(h);
    }
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_INDEXES", home);
    h = k5_open(path, 2, NULL);
    CHECK(h != NULL, "open %s", path);
    /* The dictionary gives the table two indexes. Both rows are removed, so that the library has
       to make the default one. */
    for (int k = 0; h != NULL && k < 2; ++k) {
      memset(irow, ' ', sizeof irow);
      memcpy(irow + 30, "PUBLIC", 6);
      memcpy(irow + 60, "NEWTAB", 6);
      /* The name takes 8 characters and the size 9 lets snprintf add its terminator, which lands
         in byte 98 inside the blank-filled name field; the next line turns it back into a blank. */
      snprintf(irow + 90, 9, "NEWTAB%02d", k);
      irow[98] = ' ';
      irow[OSTCAT_INDEXES_KEYNUM] = (char)k; /* key 0: the name and KEYNUM */
      CHECK(k5_read(h, irow, 0) != 0 && k5_delete(h, irow) != 0, "delete index %d", k);
    }
    if (h != NULL) k5_close(h);
    memset(&w, 0, sizeof w);
    call(&w, QDB_CONFIG, 0, 0, NULL);
    call(&w, QDB_CONNECT, 0, 0, "bob/x/custds");
    prepare(&w, 0, "NEWTAB");
    {
      int n;
      WDS_KEY k;
      memcpy(&n, keyarea, sizeof n);
      memcpy(&k, keyarea + 4, sizeof k);
      /* The key answer was made before the default index existed, so it holds ROWID's key alone.
         The DESCRIBE further down finds two. */
      CHECK(n == 1 && k.KCA[0] == 5, "only ROWID's key before the file is made: %d", n);
    }
    int keys[8];
    CHECK(scan_keys(&w, 0, NULL, 0, keys, 8) == 0, "the new file is empty");
    snprintf(path, sizeof path, "%s/data/PUBLIC%%NEWTAB", home);
    struct stat st;
    CHECK(stat(path, &st) == 0, "file made: %s", path);
    /* The default index is in the catalog now. */
    describe(&w, "NEWTAB", NULL);
    call(&w, WDS_DESCRIBE, -1, 0, name);
    {
      int n;
      memcpy(&n, keyarea, sizeof n);
      CHECK(w.RET == 0 && n == 2, "default index described: %d %.*s", n, w.MSL, msg);
    }
    call(&w, QDB_FREE, 0, 0, NULL);
    snprintf(path, sizeof path, "%s/cat/OSTRIVA_TABLES", home);
    h = k5_open(path, 0, NULL);
    if (h != NULL) {
      memset(trow, ' ', sizeof trow);
      memcpy(trow + 30, "PUBLIC", 6);
      memcpy(trow + 60, "NEWTAB", 6);
      /* Fourteen bytes are compared: the 13 of "PUBLIC%NEWTAB" and one blank, which shows that the
         name ends there. The row's checksum must also have been renewed with it. */
      CHECK(k5_read(h, trow, 0) != 0 && memcmp(trow + OSTCAT_TABLES_FILENAME, "PUBLIC%NEWTAB ", 14) == 0 &&
                OSTCATOKSUM(trow, OSTCAT_TABLES_ROW),
            "FILENAME written");
      k5_close(h);
    }
  }

  /* keldra_logging_file: standard error goes to the file while the library
     is used and comes back after the last FREE. */
  {
    char text[2048], path[512];
    snprintf(path, sizeof path, "%s/keldra.log", home);
    snprintf(text, sizeof text, "file_prefix :%s/data\ndictsource %s/cat\nkeldra_logging_file %s\n"
             "keldra_logging_level 2\n", home, home, path);
    write_file("klogds", text);
    struct stat before, during, after, file;
    /* Taken before CONFIG, so it describes the standard error that the last FREE must restore. */
    fstat(2, &before);
    memset(&w, 0, sizeof w);
    call(&w, QDB_CONFIG, 0, 0, NULL);
    call(&w, QDB_CONNECT, 0, 0, "bob/x/klogds");
    CHECK(w.RET == 0, "CONNECT klogds: %.*s", w.MSL, msg);
    /* From CONNECT to FREE descriptor 2 is the log file, so the message of a check that fails in
       between goes there too. */
    fstat(2, &during);
    CHECK(stat(path, &file) == 0 && file.st_ino == during.st_ino && (file.st_mode & 0777) == 0600,
          "standard error in the Keldra log");
    call(&w, QDB_FREE, 0, 0, NULL);
    fstat(2, &after);
    /* Device and inode must both match, since inode numbers are unique only within one device. */
    CHECK(after.st_ino == before.st_ino && after.st_dev == before.st_dev, "standard error given back");
  }
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
}

/* The remote-access client bound at the first CONNECT of the process and
   let go after the last FREE, its four entries called in their order. */
static void test_remote(const char *xfdcat, const char *msgdir) {
  char cmd[1024];
  setup_home(xfdcat, msgdir);
  /* RTLD_NOLOAD loads nothing: it gives a handle if the library is already in the process and null
     otherwise, so it serves as a question. */
  void *client = dlopen("libremclnt.so", RTLD_NOW | RTLD_NOLOAD);
  CHECK(client == NULL, "client loaded before CONNECT");
  WDS a, b;
  memset(&a, 0, sizeof a);
  memset(&b, 0, sizeof b);
  call(&a, QDB_CONFIG, 0, 0, NULL);
  call(&a, QDB_CONNECT, 0, 0, "custds");
  CHECK(a.RET == 0, "CONNECT: %.*s", a.MSL, msg);
  /* This handle counts as one more reference, which keeps the client in memory after the last FREE
     lets go of it, so that its recorder can still be asked. */
  client = dlopen("libremclnt.so", RTLD_NOW | RTLD_NOLOAD);
  CHECK(client != NULL, "client not loaded");
  if (client == NULL) return;
  const char *(*calls)(void) = (const char *(*)(void))dlsym(client, "remclnt_test_calls");
  CHECK(calls != NULL, "the test client's recorder");
  if (calls == NULL) return;
  /* The recorder returns one text of the entries called so far, which grows with each call: two at
     the first CONNECT, two more at the last FREE. */
  CHECK(strcmp(calls(), "RF RK ") == 0, "after CONNECT: '%s'", calls());
  call(&b, QDB_CONFIG, 0, 0, NULL);
  call(&b, QDB_CONNECT, 0, 0, "custds");
  /* The text is unchanged, so the second connection uses the client that is already bound. */
  CHECK(b.RET == 0 && strcmp(calls(), "RF RK ") == 0, "second CONNECT: '%s'", calls());
  call(&a, QDB_FREE, 0, 0, NULL);
  /* One connection remains, so the client must not be let go yet. */
  CHECK(strcmp(calls(), "RF RK ") == 0, "first FREE: '%s'", calls());
  call(&b, QDB_FREE, 0, 0, NULL);
  CHECK(strcmp(calls(), "RF RK DF DK ") == 0, "last FREE: '%s'", calls());
  /* Comes after the last use of calls, which points into the client. */
  dlclose(client);
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
}

/* The arguments are the library, the catalog builder, the message directory, a mode and the
   fixtures directory. Without the builder and the message directory just the two tests that need
   no connection run; with them and no mode the connection test runs too. */
int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "ODS4.so";
  /* RTLD_NOW resolves the library's symbols at once, so a missing one is reported here and not in
     the middle of a test. RTLD_LOCAL keeps its names from serving libraries loaded later. */
  void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  ods = (OdsEntry)dlsym(lib, "ODSDLL");
  if (ods == NULL) {
    fprintf(stderr, "no ODSDLL\n");
    return 1;
  }
  test_states();
  test_commands();
  /* Two variables of the caller's environment are removed before the tests that connect, so that
     those do not depend on them. */
  unsetenv("ZELTRA_HOME");
  unsetenv("VELM_HOME");
  if (argc > 4 && strcmp(argv[4], "remote") == 0) {
    test_remote(argv[2], argv[3]);
  } else if (argc > 4 && strcmp(argv[4], "scan") == 0) {
    test_scan(argv[2], argv[3], argv[5]);
  } else if (argc > 3) {
    test_connect(argv[2], argv[3]);
  }
  dlclose(lib);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  /* The count itself is not returned, because an exit status has just eight bits and 256 failures
     would read as success. */
  return failures ? 1 : 0;
}
