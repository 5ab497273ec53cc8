// The file error words as the file-system interface sets, saves and
// restores them (the support library's per-thread words).
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"

namespace fsi {

void set_error(short number) { *Astdlib_f_errno() = number; }
short error() { return *Astdlib_f_errno(); }

SavedErrors save_errors() {
  return {*Astdlib_f_errno(), *Astdlib_f_int_errno(), *Astdlib_f_int2_errno(), *Astdlib_f_errmsg()};
}

void restore_errors(const SavedErrors &saved) {
  *Astdlib_f_errno() = saved.number;
  *Astdlib_f_int_errno() = saved.internal;
  *Astdlib_f_int2_errno() = saved.secondary;
  *Astdlib_f_errmsg() = saved.message;
}

}  // namespace fsi
