/* Per-thread status words through which the file layer, the interpreter, the
 * library routines and the file systems hand results to each other. Each
 * accessor returns the address of the calling thread's word (all 0 in a new
 * thread); the words belong to the library. */
#ifndef KELMO_STATUSW_H
#define KELMO_STATUSW_H

#include <stdint.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* RETURN-CODE: signed 64-bit in every build, i386 too. */
KELMO_API int64_t *Astdlib_return_code(void);
KELMO_API short *Astdlib_A_call_err(void);
KELMO_API long *Astdlib_r_recno(void);
KELMO_API char **Astdlib_f_errmsg(void);
KELMO_API long *Astdlib_f_int2_errno(void);
KELMO_API long *Astdlib_f_int_errno(void);
KELMO_API void **Astdlib_f_extra_info(void);
KELMO_API short *Astdlib_f_upgrade_rlock(void);
KELMO_API short *Astdlib_f_no_lock(void);
KELMO_API short *Astdlib_f_log_errno(void);
KELMO_API short *Astdlib_f_errno(void);
/* Sets f_errno and f_int_errno to 0 with one look-up of the thread record. */
KELMO_API void Astdlib_f_clear_errors(void);
KELMO_API short *Astdlib_AFR(void);
KELMO_API int *Astdlib_main_argc(void);
KELMO_API char ***Astdlib_main_argv(void);
/* Does nothing; a program calls it to make sure this module is linked. */
KELMO_API void Astdlib_cmnvars_dummy(void);

/* Switch: stat, seek and the large-file open flag use the 64-bit calls. */
KELMO_API extern unsigned char Astdlib_use_large_file_api;
/* Unit size in bytes of each character-encoding kind 0 to 7. */
KELMO_API extern int Astdlib_cp_size[8];

KELMO_END_DECLS

#endif
