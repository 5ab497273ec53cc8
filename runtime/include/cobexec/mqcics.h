/* The message-queue and transaction-monitor bridge slots that CALL tries
 * for names beginning "MQ" (with USE_MQSERIES) and "CICS" (with USE_CICS),
 * and the error-log command to the local service. Nothing in the runtime
 * fills the slots; a bridge module sets them before the program runs. */
#ifndef COBEXEC_MQCICS_H
#define COBEXEC_MQCICS_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* Message-queue calls: called with the 8-byte value at the first
 * argument's address, then the addresses of the other arguments (the
 * call's fixed count in all); the result is not used. Each slot is a
 * function of that many parameters, stored as a plain pointer. */
#define A_MQ_SLOT(name) COBEXEC_API extern void *name##Func;
A_MQ_SLOT(MQBACK)
A_MQ_SLOT(MQBEGIN)
A_MQ_SLOT(MQCLOSE)
A_MQ_SLOT(MQCMIT)
A_MQ_SLOT(MQCONN)
A_MQ_SLOT(MQDISC)
A_MQ_SLOT(MQGET)
A_MQ_SLOT(MQINQ)
A_MQ_SLOT(MQOPEN)
A_MQ_SLOT(MQPUT1)
A_MQ_SLOT(MQPUT)
A_MQ_SLOT(MQSET)
#undef A_MQ_SLOT

/* Transaction-monitor calls: the dispatch entry with the first argument's
 * address, the list entry with 0 and the second and third arguments'
 * addresses; the result becomes RETURN-CODE. */
COBEXEC_API extern int (*CICS_DispatchFunc)(void *first);
COBEXEC_API extern int (*CICS_ListDispatchFunc)(int zero, void *second, void *third);

/* Sends the error-log command (function name, message, note and level) to
 * the local service: 0 once sent (whatever the service answers), -1 no
 * memory, -2 the command cannot be formatted, -3 no portal configuration. */
COBEXEC_API int scd_dblog_sendcmd(const char *function, const char *message, const char *note, int level);

COBEXEC_END_DECLS

#endif
