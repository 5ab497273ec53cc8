/* A data-source library for the engine's tests: it answers CONFIG with the
   interface version of ZLR4_TESTDS_NRA (221 without it) and every other
   code with success, and records the codes it was sent. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qm/qdb.h"

static char calls[4096];

/* The codes sent since the last call, each followed by a blank; with
   FNC/OPT pairs for COMMIT and ROLLBACK ("3/0"). */
__attribute__((visibility("default"))) const char *testds_calls(void) { return calls; }
__attribute__((visibility("default"))) void testds_reset(void) { calls[0] = '\0'; }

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
  if (w->FNC == QDB_COMMAND && w->AX1 == 99) {
    /* A command the source refuses. */
    int n = snprintf(w->MBP, (size_t)w->MBL, "TESTDS: refused %.*s", w->WBL, (const char *)w->WBP);
    w->RET = 2;
    w->DEC = -7;
    w->MSL = n < w->MBL ? n : w->MBL - 1;
  }
}
