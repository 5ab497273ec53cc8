/* A data-source library for the engine's tests: it answers CONFIG with the
   interface version of ZLR4_TESTDS_NRA (221 without it) and every other
   code with success, and records the codes it was sent. DESCRIBE answers
   one text column A of 4 bytes and the row identifier; a scan answers no row, or with
   ZLR4_TESTDS_SLOW one row "slow", which takes two seconds to come. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qm/qdb.h"
#include "qm/qval.h"

static char calls[4096];

/* The codes sent since the last call, each followed by a blank; with
   FNC/OPT pairs for COMMIT and ROLLBACK ("3/0"). */
__attribute__((visibility("default"))) const char *testds_calls(void) { return calls; }
__attribute__((visibility("default"))) void testds_reset(void) { calls[0] = '\0'; }

/* Two seconds of the monotonic clock, whatever signals come meanwhile. */
static void wait_two_seconds(void) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    struct timespec step = {0, 50 * 1000 * 1000};
    nanosleep(&step, NULL);
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < 2);
}

__attribute__((visibility("default"))) void ODSDLL(WDS *w) {
  char item[32];
  if (w->FNC == QDB_COMMIT || w->FNC == QDB_ROLLBACK)
    snprintf(item, sizeof item, "%d/%d ", w->FNC, w->OPT);
  else
    snprintf(item, sizeof item, "%d ", w->FNC);
  if (strlen(calls) + strlen(item) < sizeof calls) strcat(calls, item);
  w->RET = 0;
  w->MSL = 0;
  if (w->FNC == QDB_CONFIG) {
    const char *nra = getenv("ZLR4_TESTDS_NRA");
    w->NRA = nra ? atoi(nra) : WDS_VERSION;
    w->ARS = 0;
  }
  if (w->FNC == WDS_DESCRIBE && w->CDP != NULL) {
    /* A, and the row identifier last. */
    QDBCOLD c[2];
    memset(c, 0, sizeof c);
    c[0].dty = c[0].sdty = QDT_CHAR;
    c[0].len = 4;
    c[0].flags = 1;
    c[0].namelen = 1;
    c[1].dty = c[1].sdty = QDT_TOCHAR;
    c[1].len = 4;
    c[1].namelen = 5;
    memcpy(w->CDP, c, sizeof c);
    memcpy(w->CDP + sizeof c, "AROWID", 6);
    w->NCO = 2;
    if (w->W2P != NULL) memset(w->W2P, 0, 4);
  }
  if (w->FNC == QDB_OPENFETCH || w->FNC == QDB_FETCH) {
    w->NRA = 0;
    w->ARS = 1;
    if (getenv("ZLR4_TESTDS_SLOW") != NULL && w->FNC == QDB_OPENFETCH && w->WBP != NULL) {
      wait_two_seconds();
      unsigned short len = 4;
      memcpy(w->WBP + 2, &len, 2);
      memcpy(w->WBP + 4, "slow", 4);
      w->NRA = 1;
      w->ARS = 0;
    }
  }
  if (w->FNC == QDB_COMMAND && w->AX1 == 99) {
    /* A command the source refuses. */
    int n = snprintf(w->MBP, (size_t)w->MBL, "TESTDS: refused %.*s", w->WBL, (const char *)w->WBP);
    w->RET = 2;
    w->DEC = -7;
    w->MSL = n < w->MBL ? n : w->MBL - 1;
  }
}
