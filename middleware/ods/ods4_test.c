/* Drives ODS4.so through its entry with WDS blocks, as the engine does:
   the connection states, CONFIG's answer, the refused functions and the
   driver commands. Exits non-zero on the first failed check. */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

  call(&w, QDB_FREE, 0, 0, NULL);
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

/* CONNECT over a catalog that the builder made: settings in both keyword
   spellings, the names answered, the errors of a bad or missing setting,
   the debug log without the password, and standard error left in place. */
static void test_connect(const char *xfdcat, const char *msgdir) {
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
  if (argc > 3) test_connect(argv[2], argv[3]);
  dlclose(lib);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
