/* The client's call log, set up at CONNECT from ZELTRA_API_LOGFILE and
   ZELTRA_API_LOGOPTS (the host side: ZELTRA_HOST_LOGFILE and
   ZELTRA_HOST_LOGOPTS). */
#ifndef QMC_QDBLOG_H
#define QMC_QDBLOG_H

#include <stdio.h>

#include "qmc/qdbclnt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up the log for the block: its new dispatch, or null without log. */
QDBDISPATCH QDBLOG(QDB *q, int app);
int QDBLOG2(QDB *q);
int QDBLOG3(QDB *q);
/* Called by QDBFREE: closes and frees a log context of the block's own
   (MULTI); the shared one stays. */
void QDBLOGFREE(QDB *q);
/* The request's bind parameters as /p lines of the SQL script. */
void db_parms(const QDB *q, FILE *f);

#ifdef __cplusplus
}
#endif

#endif
