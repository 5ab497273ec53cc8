/* Transactions, save points and the session lock mode of the engine
 * client: thin calls over the dispatcher. */
#ifndef VEXEL_VXTRAN_H
#define VEXEL_VXTRAN_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Transaction modes (bits of TRANBEG's mode). */
enum { VXTRN_PREIMG = 1, VXTRN_TRNLOG = 3, VXTRN_DEFER = 4, VXTRN_AUTOSAVE = 8, VXTRN_TWOPHASE = 16 };

/* Session lock modes of LKISAM; LKISAM(VXLKI_ASK) returns the mode last
 * set, negated. */
enum { VXLKI_FREE = 0, VXLKI_RESET = 1, VXLKI_WRITE = 2, VXLKI_WRITE_WAIT = 3, VXLKI_READ = 4,
       VXLKI_SUSPEND = 5, VXLKI_READ_WAIT = 11, VXLKI_ASK = 128 };

/* Begins a transaction: its number, 0 on failure (the error in the
 * instance). Mode bit 8 on a server at version -5 or older is 454. */
LONG TRANBEG(COUNT mode);
/* Commit, prepare, abort, abort with a mode, roll back to save point
 * savpnt (-1: the last one), clear: engine errors. */
int16_t TRANEND(COUNT mode);
int16_t TRANRDY(void);
int16_t TRANABT(void);
int16_t TRANABTX(COUNT mode);
int16_t TRANRST(COUNT savpnt);
int16_t TRANCLR(void);
int16_t SAVPCLR(void);
/* Sets a save point: its number, 0 on failure. */
COUNT TRANSAV(void);
LONG SPCLSAV(void);
int16_t TRANISO(COUNT level);
LONG TRANBAK(COUNT trnmod, LONG trnval);
/* The id the next transaction end hands over; 516 without an instance. */
int16_t vxSetTransactionId(uint64_t transactionId);
int16_t ivxSetTransactionId(uint64_t transactionId, vxgvars *instance);
int16_t LKISAM(COUNT lokmod);
/* The first of numfils consecutive free file numbers, -1 on failure. */
FILNO AVLFILNUM(COUNT numfils);

/* The transaction-end reset of conditional-index caches: every slot marked
 * 0x20000 drops its segment list (index) or condition table (data file);
 * with clearflags the marks and state bit 0x1 of svxstat2 go too. */
void reset_cidx(vxgvars *instance, int32_t clearflags);

#ifdef __cplusplus
}
#endif
#endif
