/* Library routines called by name: the calling convention, the exported
 * argument helpers that routines (ours and users' C routines) use, and the
 * data tables that EXTERNAL names resolve through. */
#ifndef COBEXEC_INTERNAL_LIBCALL_H
#define COBEXEC_INTERNAL_LIBCALL_H

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/argdesc.h"

COBEXEC_BEGIN_DECLS

/* An ordinary library routine: the name as the table spells it, the
 * argument count, the first argument descriptor, cancel_state (0 on the first
 * call after start-up or CANCEL). A result other than 0 ends the run with it. */
typedef int (*LibraryRoutine)(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);

/* Reports message 813 for the routine and ends the run (255). */
COBEXEC_API void Abad_param(const char *name) __attribute__((noreturn));
/* The argument as a C string: cut at the first NUL or white space
 * (Ac_str_param), or with trailing white space removed (Ac_full_str_param);
 * at most size - 1 bytes and a NUL. A numeric argument is a bad parameter. */
COBEXEC_API char *Ac_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
COBEXEC_API char *Ac_full_str_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
/* A file name: the full form while FILENAME_SPACES is on (the default). */
COBEXEC_API char *c_filename_param(const char *name, ArgumentDescriptor *arg, char *buffer, int size);
COBEXEC_API long Ac_int_param(const char *name, ArgumentDescriptor *arg);
COBEXEC_API long Ac_get_long(ArgumentDescriptor *arg);
COBEXEC_API double Ac_double_param(ArgumentDescriptor *arg);
COBEXEC_API int Ac_arg_to_int(ArgumentDescriptor *arg);
COBEXEC_API void Ac_int_to_arg(ArgumentDescriptor *arg, int value);
COBEXEC_API void Aset_string(ArgumentDescriptor *arg, const char *text);
COBEXEC_API void Aset_string_n(ArgumentDescriptor *arg, const char *text, int length);
COBEXEC_API void Aset_int(ArgumentDescriptor *arg, int value);
COBEXEC_API void Aset_long(ArgumentDescriptor *arg, long value);
COBEXEC_API void Aset_double(ArgumentDescriptor *arg, double value);

/* The predefined EXTERNAL data: {name, address} and {name, accessor}, each
 * closed by a null name and in ascending byte order of the names. */
typedef struct StdDataEntry {
  const char *name;
  void *address;
} StdDataEntry;
typedef struct StdData2Entry {
  const char *name;
  void *(*accessor)(void);
} StdData2Entry;
COBEXEC_API extern StdDataEntry EXTDATA[];
COBEXEC_API extern StdDataEntry STDDATA[];
COBEXEC_API extern StdData2Entry STDDATA2[];
/* The address of a predefined EXTERNAL item: EXTDATA, then "ERRNO", then
 * STDDATA and STDDATA2 (each searched up to the first name that sorts after
 * the one sought); null when none has it. */
void *Astd_data_address(const char *name);

COBEXEC_END_DECLS

#ifdef __cplusplus
struct CallParameter;
/* Calls the library routine with descriptors made from CALL's argument list
 * and returns its result. */
int Acall_library_routine(const char *name, void *routine, int argc, const CallParameter *args,
                          int cancel_state);
#endif

#endif
