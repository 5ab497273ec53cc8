// The SORT, MERGE, RELEASE and RETURN statements and the engine entry
// points they drive; the external sort module's entry points.
#pragma once

#include <stdint.h>

#include "cobexec/libcall.h"
#include "runtime/internal/sortinfo.h"

extern "C" {
// SORT-RETURN.
COBEXEC_API extern int32_t Asort_return;

void Asort_init_sort(uint32_t statement_addr);
int Asort_sort_input(void);
void Asort_do_sort(void);
int Asort_sort_output(void);
void Asort_end(void);
void Asort_do_release(void);
void Asort_do_return(void);
void Asort_init_merge(uint32_t statement_addr);
int Asort_merge_input(void);
int Asort_prime_merge(void);
int Asort_get_phase(void);
struct ProgramRecord *Asort_get_program(void);

COBEXEC_API void Azaksm_init_sort(SortInfo *si);
COBEXEC_API int Azaksm_sort_input(SortInfo *si);
COBEXEC_API void Azaksm_do_release(SortInfo *si);
COBEXEC_API void Azaksm_do_sort(SortInfo *si);
COBEXEC_API int Azaksm_sort_output(SortInfo *si);
COBEXEC_API void Azaksm_do_return(SortInfo *si);
COBEXEC_API void Azaksm_end(SortInfo *si);
COBEXEC_API void Azaksm_init_merge(SortInfo *si);
COBEXEC_API int Azaksm_prime_merge(SortInfo *si);
COBEXEC_API int Azaksm_merge_input(SortInfo *si);

// The external sort module's entry points; these are stand-ins until one
// is linked in.
COBEXEC_API void Aextsm_init_sort(SortInfo *si);
COBEXEC_API int Aextsm_sort_input(void);
COBEXEC_API void Aextsm_do_release(SortInfo *si);
COBEXEC_API void Aextsm_do_sort(SortInfo *si);
COBEXEC_API int Aextsm_sort_output(void);
COBEXEC_API void Aextsm_do_return(SortInfo *si);
COBEXEC_API void Aextsm_init_merge(SortInfo *si);
COBEXEC_API int Aextsm_prime_merge(void);
COBEXEC_API int Aextsm_merge_input(void);
COBEXEC_API void Aextsm_end(SortInfo *si);

// "$SORTTABLE": sorts a table in place by keys given as arguments.
int c_sort_table(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
}
