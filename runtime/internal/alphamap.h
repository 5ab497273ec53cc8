/* The alphabet tables of a program: a SORT's collating sequence and a
 * file's CODE-SET are 256-byte items named by their operand number. */
#ifndef COBEXEC_INTERNAL_ALPHAMAP_H
#define COBEXEC_INTERNAL_ALPHAMAP_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* The 256-byte table of operand n of the running program, or null for 0 or
 * for an item too short to be a table (it would be read past its end). */
COBEXEC_API unsigned char *Aalpha_map(uint32_t n);

/* Translates n bytes at p in place through the table of operand alphabet;
 * nothing happens without one (CODE-SET of a file). */
void Aalpha_translate(unsigned char *p, uint32_t n, uint32_t alphabet);

COBEXEC_END_DECLS

#endif
