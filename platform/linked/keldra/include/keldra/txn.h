/* Transaction state words and the transaction log of the Keldra library:
 * writes, rewrites and deletes of indexed and relative files opened with
 * K5_ROLLBACK keep their before-images while the in-transaction word is
 * above 0; a rollback restores them, a commit keeps the changes, and the
 * logs of dead processes are undone by the recovery. */
#ifndef KELDRA_TXN_H
#define KELDRA_TXN_H

#ifndef KELDRA_API
#define KELDRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide 16-bit words, 0 at start, read and written by the runtime. */
KELDRA_API short *Akeldra_i_in_transaction(void);
KELDRA_API short *Akeldra_i_implied_transaction(void);
KELDRA_API short *Akeldra_i_in_commit(void);

/* Non-zero on success; 0 with Astdlib_f_log_errno set on failure. */
KELDRA_API int Alog_begin(int value);
KELDRA_API int Alog_commit(void);
KELDRA_API int Alog_end_commit(void);
KELDRA_API int Alog_rollback(void);
KELDRA_API int Alog_recover(void);
/* Writes the name of the lock file of a log into buffer (at least 256). */
KELDRA_API char *Alog_make_lockname(char *buffer, const char *name);
KELDRA_API int Alog_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif
