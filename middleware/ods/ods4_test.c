/* Drives ODS4.so through its entry with WDS blocks, as the engine does:
   the connection states, CONFIG's answer, the refused functions and the
   driver commands. Exits non-zero on the first failed check. */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keldra/k5.h"
#include "qm/ostcat.h"
#include "qm/qdb.h"

typedef void (*OdsEntry)(WDS *);
static OdsEntry ods;
static int failures;

#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (!(cond)) {                                         \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                        \
      fputc('\n', stderr);                                 \
      ++failures;                                          \
    }                                                      \
  } while (0)

static char msg[256];

static void call(WDS *w, int fnc, int cur, int ax1, const char *text) {
  w->FNC = fnc;
  w->CUR = cur;
  w->AX1 = ax1;
  w->WBP = (unsigned char *)text;
  w->WBL = text ? (int)strlen(text) : 0;
  w->MBP = msg;
  w->MBL = sizeof msg;
  w->RET = -1;
  w->MSL = 0;
  msg[0] = '\0';
  ods(w);
}

static void expect_error(WDS *w, const char *text) {
  CHECK(w->RET == 2, "RET %d", w->RET);
  CHECK(w->DEC == -1, "DEC %d", w->DEC);
  CHECK(w->MSL == (int)strlen(text) && strncmp(msg, text, strlen(text)) == 0, "message '%.*s'",
        w->MSL, msg);
}

static void test_states(void) {
  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_FETCH, 0, 0, NULL);
  expect_error(&w, "KELDRA: Not configured");

  w.C256 = 4;
  call(&w, QDB_CONFIG, 0, 0, NULL);
  CHECK(w.RET == 0 && w.NRA == 221 && w.ARS == 260, "RET %d NRA %d ARS %d", w.RET, w.NRA, w.ARS);
  CHECK(w.DRV != NULL, "no context");
  CHECK(strncmp(msg, "@(Q)", 4) == 0 && w.MSL == (int)strlen(msg), "ident '%s'", msg);
  void *ctx = w.DRV;
  call(&w, QDB_CONFIG, 0, 0, NULL); /* a second CONFIG only answers again */
  CHECK(w.DRV == ctx && w.NRA == 221, "second CONFIG");

  /* The identification is cut to the buffer less one. */
  w.FNC = QDB_CONFIG;
  w.MBP = msg;
  w.MBL = 6;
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
  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    call(&w, QDB_COMMAND, 0, kCases[i].ax1, kCases[i].text);
    CHECK(w.RET == kCases[i].ret, "COMMAND %d '%s': RET %d", kCases[i].ax1, kCases[i].text, w.RET);
    if (kCases[i].ret == 2) expect_error(&w, "KELDRA: Invalid parameter");
  }
  call(&w, QDB_FREE, 0, 0, NULL);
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
  static char buf[65536];
  FILE *f = fopen(path, "r");
  size_t n = 0;
  if (f != NULL) {
    n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
  }
  buf[n] = '\0';
  return buf;
}

static unsigned char cols[64 * (sizeof(QDBCOLD) + 30)];
static unsigned char keyarea[4 + 100 * sizeof(WDS_KEY)];
static char name[64], owner[64];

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
  describe(w, "OSTRIVA_TABLES", NULL);
  CHECK(w->RET == 0, "DESCRIBE: %.*s", w->MSL, msg);
  CHECK(w->NCO == 17, "NCO %d", w->NCO);
  CHECK(w->OWL == 6 && memcmp(owner, "PUBLIC", 6) == 0, "owner %.*s", w->OWL, owner);
  CHECK(w->AX1 == 'S', "type %d", w->AX1);
  {
    QDBCOLD d[17];
    memcpy(d, cols, sizeof d);
    const char *names = (const char *)cols + sizeof d;
    CHECK(d[0].dty == 1 && d[0].len == 30 && (d[0].flags & 1) && d[0].namelen == 10 &&
              memcmp(names, "T_DATABASE", 10) == 0,
          "first column");
    CHECK(d[6].dty == 2 && d[6].len == 22 && d[6].prec == 4 && !(d[6].flags & 1), "COLUMNS as a number");
    CHECK(d[16].dty == 98 && d[16].len == 6 && d[16].namelen == 5, "ROWID last");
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
      memcpy(&k, keyarea + 4 + i * sizeof k, sizeof k);
      if (k.KNU == 3) found = k.NKC == 6 && k.KCA[3] == 4 && k.ASC[3] == 0 && k.ASC[2] == 1;
    }
    CHECK(found, "descending I_TYPE in key 3");
  }
  describe(w, "NOPE", "BOB");
  CHECK(w->RET == 2 && strcmp(msg, "KELDRA: Table 'BOB.NOPE' undefined,Record not found") == 0 &&
            w->DEC == -8,
        "undefined: %s", msg);

  /* The engine's column limit. */
  {
    WDS v;
    memset(&v, 0, sizeof v);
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
      memset(row, ' ', sizeof row);
      memcpy(row + 30, "PUBLIC", 6);
      memcpy(row + 60, "OSTRIVA_VIEWS", 13);
      CHECK(k5_read(h, row, 0) != 0, "read the VIEWS row");
      row[OSTCAT_TABLES_CHECKSUM] = (char)(row[OSTCAT_TABLES_CHECKSUM] + 1);
      CHECK(k5_rewrite(h, row, OSTCAT_TABLES_ROW) != 0, "rewrite");
      k5_close(h);
    }
    describe(w, "OSTRIVA_VIEWS", "PUBLIC");
    char want[600];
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
      row[OSTCAT_COLUMNS_C_POSITION] = 0;
      row[OSTCAT_COLUMNS_C_POSITION + 1] = 5;
      CHECK(k5_read(h, row, 0) != 0, "read D_NAME2's row");
      row[OSTCAT_COLUMNS_ROFFSET] = (char)200; /* little-endian 200 */
      row[OSTCAT_COLUMNS_ROFFSET + 1] = 0;
      unsigned sum = 1958 + 3;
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
  if (mkdtemp(home) == NULL) {
    perror("mkdtemp");
    exit(1);
  }
  snprintf(cmd, sizeof cmd, "cd '%s' && OSTRIVA_HOME='%s' '%s' -z -c -d cat >/dev/null", home, msgdir,
           xfdcat);
  CHECK(system(cmd) == 0, "xfdcat -c");
  char text[1024];
  snprintf(text, sizeof text,
           "file_prefix :%s/data\ndictsource %s/cat\ndatabase_name custdb\n"
           "debug_loglevel 1\ndebug_logfile %s/debug.log\n",
           home, home, home);
  write_file("custds", text);
  snprintf(text, sizeof text, "FILE-PREFIX :%s/data\nDictsource %s/cat\nread-only yes\n", home, home);
  write_file("dashds", text);
  write_file("badsw", "file_prefix :x\ndictsource x\nread_only maybe\n");
  write_file("nodict", "file_prefix :x\n");
  snprintf(text, sizeof text, "file_prefix :x\ndictsource %s/emptycat\n", home);
  write_file("nocat", text);
  {
    char dir[512];
    snprintf(dir, sizeof dir, "%s/emptycat", home);
    CHECK(mkdir(dir, 0700) == 0, "mkdir %s", dir);
  }
  setenv("OSTRIVA_HOME", home, 1);
}

static void test_connect(const char *xfdcat, const char *msgdir) {
  char cmd[1024];
  setup_home(xfdcat, msgdir);

  struct stat before, after;
  fstat(2, &before);
  WDS w;
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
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
    CHECK(strstr(log, "bob/********/custds") != NULL, "masked text missing");
  }
  test_describe(&w);
  call(&w, QDB_FREE, 0, 0, NULL);
  CHECK(w.RET == 0 && w.DRV == NULL, "FREE after CONNECT");

  /* Dash spellings; the whole connection read-only: COMMAND cannot switch. */
  memset(&w, 0, sizeof w);
  call(&w, QDB_CONFIG, 0, 0, NULL);
  call(&w, QDB_CONNECT, 0, 0, "dashds");
  CHECK(w.RET == 0, "CONNECT dashds: %.*s", w.MSL, msg);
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
      call(&w, QDB_CONNECT, 0, 0, kErrors[i].source);
      CHECK(w.RET == 2 && strncmp(msg, kErrors[i].text, strlen(kErrors[i].text)) == 0,
            "CONNECT '%s': %.*s", kErrors[i].source, w.MSL, msg);
    }
    call(&w, QDB_CONNECT, 0, 0, "badsw");
    CHECK(strstr(msg, "': read_only") != NULL, "bad switch names its keyword: %s", msg);
    call(&w, QDB_CONNECT, 0, 0, "nocat");
    CHECK(strstr(msg, "OSTRIVA_TABLES',File not found") != NULL && w.DEC == -15,
          "Keldra detail: %s DEC %d", msg, w.DEC);
  }
  call(&w, QDB_FREE, 0, 0, NULL);
  unsetenv("OSTRIVA_HOME");
  call(&w, QDB_CONFIG, 0, 0, NULL);
  call(&w, QDB_CONNECT, 0, 0, "custds");
  CHECK(w.RET == 2 && strcmp(msg, "KELDRA: 'OSTRIVA_HOME' environment variable not found") == 0,
        "no home: %s", msg);
  call(&w, QDB_FREE, 0, 0, NULL);
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
}

/* The remote-access client bound at the first CONNECT of the process and
   let go after the last FREE, its four entries called in their order. */
static void test_remote(const char *xfdcat, const char *msgdir) {
  char cmd[1024];
  setup_home(xfdcat, msgdir);
  void *client = dlopen("libremclnt.so", RTLD_NOW | RTLD_NOLOAD);
  CHECK(client == NULL, "client loaded before CONNECT");
  WDS a, b;
  memset(&a, 0, sizeof a);
  memset(&b, 0, sizeof b);
  call(&a, QDB_CONFIG, 0, 0, NULL);
  call(&a, QDB_CONNECT, 0, 0, "custds");
  CHECK(a.RET == 0, "CONNECT: %.*s", a.MSL, msg);
  client = dlopen("libremclnt.so", RTLD_NOW | RTLD_NOLOAD);
  CHECK(client != NULL, "client not loaded");
  if (client == NULL) return;
  const char *(*calls)(void) = (const char *(*)(void))dlsym(client, "remclnt_test_calls");
  CHECK(calls != NULL, "the test client's recorder");
  if (calls == NULL) return;
  CHECK(strcmp(calls(), "RF RK ") == 0, "after CONNECT: '%s'", calls());
  call(&b, QDB_CONFIG, 0, 0, NULL);
  call(&b, QDB_CONNECT, 0, 0, "custds");
  CHECK(b.RET == 0 && strcmp(calls(), "RF RK ") == 0, "second CONNECT: '%s'", calls());
  call(&a, QDB_FREE, 0, 0, NULL);
  CHECK(strcmp(calls(), "RF RK ") == 0, "first FREE: '%s'", calls());
  call(&b, QDB_FREE, 0, 0, NULL);
  CHECK(strcmp(calls(), "RF RK DF DK ") == 0, "last FREE: '%s'", calls());
  dlclose(client);
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", home);
  CHECK(system(cmd) == 0, "cleanup");
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "ODS4.so";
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
  unsetenv("ZELTRA_HOME");
  unsetenv("VELM_HOME");
  if (argc > 4 && strcmp(argv[4], "remote") == 0) {
    test_remote(argv[2], argv[3]);
  } else if (argc > 3) {
    test_connect(argv[2], argv[3]);
  }
  dlclose(lib);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
