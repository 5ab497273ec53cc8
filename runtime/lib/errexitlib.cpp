// The library routines that install error and exit procedures, read why an
// exit procedure runs, and hand the run's exit information to a program.
#include "kelmo/statusw.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/libcall.h"

namespace {

// The numeric external item types.
bool numeric(int type) {
  return (type >= NumUnsigned && type <= NativeUnsigned) || type == Float ||
         (type >= NativeVSigned && type <= BigFloat) || (type >= NatNumUnsigned && type <= NatNumSepLead);
}

// Both install routines: a numeric flag and the procedure's name; with any
// other count or kinds nothing happens.
int install(int argc, ArgumentDescriptor *args, int (*routine)(int, const char *, int)) {
  if (argc != 2 || !numeric(args[0].a_type) || args[1].a_type != Alphanum) return 0;
  const long flag = Ac_get_long(&args[0]);
  const int64_t size = args[1].a_size;
  const int length = size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  *Astdlib_return_code() =
      routine(static_cast<int>(flag), reinterpret_cast<const char *>(args[1].a_address), length);
  return 0;
}

}  // namespace

int Alib_cbl_error_proc(const char *, int argc, ArgumentDescriptor *args, int) {
  return install(argc, args, cbl_error_proc);
}

int Alib_cbl_exit_proc(const char *, int argc, ArgumentDescriptor *args, int) {
  return install(argc, args, cbl_exit_proc);
}

int Alib_cbl_get_exit_info(const char *, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1 || args[0].a_type != Group || args[0].a_size < 16 || !args[0].a_address) return 0;
  *Astdlib_return_code() = cbl_get_exit_info(args[0].a_address);
  return 0;
}

int Alib_c_exitinfo(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 4) Abad_param(name);
  Aset_string(&args[0], AcobolExitMessage ? AcobolExitMessage : "");
  if (argc > 1) Ac_int_to_arg(&args[1], AcobolExitCode);
  if (argc > 2) Ac_int_to_arg(&args[2], AOSExitCode);
  if (argc > 3) Ac_int_to_arg(&args[3], AcobolSignalNumber);
  return 0;
}
