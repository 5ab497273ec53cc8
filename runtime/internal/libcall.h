/* The runtime's side of library routine calls: the predefined EXTERNAL
 * data lookup and the call with descriptors made from CALL's arguments. */
#ifndef COBEXEC_INTERNAL_LIBCALL_H
#define COBEXEC_INTERNAL_LIBCALL_H

#include "cobexec/libcall.h"

COBEXEC_BEGIN_DECLS

/* The address of a predefined EXTERNAL item: EXTDATA, then "ERRNO", then
 * STDDATA and STDDATA2 (each searched up to the first name that sorts after
 * the one sought); null when none has it. */
void *Astd_data_address(const char *name);
/* The same, and the size of the area behind the item in *size (0 when it
 * is not known: an item of the embedding application's table). */
void *Astd_data_item(const char *name, uint32_t *size);

COBEXEC_END_DECLS

#ifdef __cplusplus
struct CallParameter;
/* Calls the library routine with descriptors made from CALL's argument list
 * and returns its result. */
int Acall_library_routine(const char *name, void *routine, int argc, const CallParameter *args,
                          int cancel_state);
#endif

#endif
