/* A database driver for the client's tests: it records every request it
   gets (function, cursor, statement text) and answers as a driver would.
   Built with FAKEDRV_VERSION (the QDBVER answer; absent: no QDBVER) and
   FAKEDRV_NOENTRY (no QDBDLL). FAKEDRV_CONFIG_VERSION in the environment
   replaces the version of CONFIG's reply, FAKEDRV_ARS its ARS. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qm/qdb.h"

#define EXPORT __attribute__((visibility("default")))

static char calls[8192];

EXPORT const char *fakedrv_calls(void) { return calls; }
EXPORT void fakedrv_reset(void) { calls[0] = '\0'; }

#ifdef FAKEDRV_VERSION
EXPORT int QDBVER(void) { return FAKEDRV_VERSION; }
#endif

#ifndef FAKEDRV_NOENTRY
static int context;

static void add(const char *fmt, int a, int b, const char *text, int len) {
  size_t n = strlen(calls);
  if (n + 200 >= sizeof calls) return;
  snprintf(calls + n, sizeof calls - n, fmt, a, b, len, text ? text : "");
}

static void fail(QDB *q, const char *text) {
  q->RET = 2;
  q->DEC = -9;
  q->MSL = (short)snprintf(q->MBP, (size_t)q->MBL, "%s", text);
}

EXPORT int QDBDLL(QDB *q) {
  q->RET = 0;
  add("%d/%d:%.*s;", q->FNC, q->CUR, q->SBL > 0 ? q->SBP : "", q->SBL > 0 ? q->SBL : 0);
  switch (q->FNC) {
    case QDB_CONFIG: {
      const char *v = getenv("FAKEDRV_CONFIG_VERSION");
      q->NRA = q->CUR * 65536 + (v ? atoi(v) : 500);
      const char *ars = getenv("FAKEDRV_ARS");
      q->ARS = (short)(ars ? atoi(ars) : 0x0102);
      q->DRV = &context;
      break;
    }
    case QDB_CONNECT:
      if (q->SBL >= 3 && memcmp(q->SBP, "bad", 3) == 0) fail(q, "bad login");
      q->NRA = 0;
      q->ARS = 0x10;
      break;
    case QDB_OPEN:
    case QDB_POPEN:
      if (q->SBL >= 3 && memcmp(q->SBP, "bad", 3) == 0) {
        fail(q, "bad statement");
        break;
      }
      if (q->SBL >= 4 && memcmp(q->SBP, "zero", 4) == 0) {
        q->NCO = 0;
        break;
      }
      {
        QDBCOLD d;
        memset(&d, 0, sizeof d);
        d.dty = 1;
        d.len = 4;
        d.namelen = 1;
        memcpy(q->RBP, &d, sizeof d);
        q->RBP[sizeof d] = 'A';
        q->RBL = (int)sizeof d + 1;
        q->NCO = 1;
        q->NRA = 42;
      }
      break;
    case QDB_OPENFETCH:
    case QDB_FETCH:
    case QDB_FETCHNEXT:
      q->NRA = 0;
      q->ARS = 1;
      break;
    case QDB_EXEC:
    case QDB_EXEC2:
      if (q->SBL >= 3 && memcmp(q->SBP, "bad", 3) == 0) fail(q, "bad statement");
      q->NRA = 1;
      break;
    case QDB_FREE:
      q->DRV = NULL;
      break;
    default:
      break;
  }
  return 0;
}
#endif
