// Accessors of the per-thread status words kept in the library's thread record.
#include "kelmo/statusw.h"

#include "support/stdlib/internal/libthread.h"

using kelmo::thread_data_or_fallback;

extern "C" {

KELMO_API unsigned char Astdlib_use_large_file_api = 0;
// ASCII, double-byte, UTF-8, UTF-16LE, UTF-32LE, UTF-16BE, UTF-32BE, undefined.
KELMO_API int Astdlib_cp_size[8] = {1, 2, 1, 2, 4, 2, 4, 1};

KELMO_API int64_t *Astdlib_return_code(void) { return &thread_data_or_fallback()->return_code; }
KELMO_API short *Astdlib_A_call_err(void) { return &thread_data_or_fallback()->call_err; }
KELMO_API long *Astdlib_r_recno(void) { return &thread_data_or_fallback()->r_recno; }
KELMO_API char **Astdlib_f_errmsg(void) { return &thread_data_or_fallback()->f_errmsg; }
KELMO_API long *Astdlib_f_int2_errno(void) { return &thread_data_or_fallback()->f_int2_errno; }
KELMO_API long *Astdlib_f_int_errno(void) { return &thread_data_or_fallback()->f_int_errno; }
KELMO_API void **Astdlib_f_extra_info(void) { return &thread_data_or_fallback()->f_extra_info; }
KELMO_API short *Astdlib_f_upgrade_rlock(void) { return &thread_data_or_fallback()->f_upgrade_rlock; }
KELMO_API short *Astdlib_f_no_lock(void) { return &thread_data_or_fallback()->f_no_lock; }
KELMO_API short *Astdlib_f_log_errno(void) { return &thread_data_or_fallback()->f_log_errno; }
KELMO_API short *Astdlib_f_errno(void) { return &thread_data_or_fallback()->f_errno; }
KELMO_API void Astdlib_f_clear_errors(void) {
  kelmo::StdlibThreadData *td = thread_data_or_fallback();
  td->f_errno = 0;
  td->f_int_errno = 0;
}
KELMO_API short *Astdlib_AFR(void) { return &thread_data_or_fallback()->afr; }
KELMO_API int *Astdlib_main_argc(void) { return &thread_data_or_fallback()->main_argc; }
KELMO_API char ***Astdlib_main_argv(void) { return &thread_data_or_fallback()->main_argv; }
KELMO_API void Astdlib_cmnvars_dummy(void) {}

}  // extern "C"
