/* A data source for the ODBC drivers' tests: it accepts every request but
   COMMAND 17, which the indexed-file build sends after its connect and
   which this source refuses with a message of its own. It has no tables:
   DESCRIBE fails, scans answer no row. */
#include <stdio.h>

#include "qm/qdb.h"

static void fail(WDS *w, const char *what, const char *text, int len) {
  const int n = snprintf(w->MBP, (size_t)w->MBL, "QODREFUSE: %s %.*s", what, len, text ? text : "");
  w->RET = 2;
  w->DEC = -17;
  w->MSL = n < w->MBL ? n : w->MBL - 1;
}

__attribute__((visibility("default"))) void ODSDLL(WDS *w) {
  w->RET = 0;
  w->MSL = 0;
  switch (w->FNC) {
    case QDB_CONFIG:
      w->NRA = WDS_VERSION;
      w->ARS = 0;
      break;
    case WDS_DESCRIBE:
      fail(w, "no table", "", 0);
      break;
    case QDB_OPENFETCH:
    case QDB_FETCH:
      w->NRA = 0;
      w->ARS = 1;
      break;
    case QDB_COMMAND:
      if (w->AX1 == 17) fail(w, "refused", (const char *)w->WBP, w->WBL);
      break;
    default:
      break;
  }
}
