/* Drives ODS4.so through its entry with WDS blocks, as the engine does:
   the connection states, CONFIG's answer, the refused functions and the
   driver commands. Exits non-zero on the first failed check. */
#include <dlfcn.h>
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
  dlclose(lib);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
