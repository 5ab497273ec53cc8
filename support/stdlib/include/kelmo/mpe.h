/* Redirection of standard input and output to routines of an embedding host
 * (HP 3000 compatibility). The host fills the addresses; the library only
 * calls them. */
#ifndef KELMO_MPE_H
#define KELMO_MPE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Set by the runtime from the program's object flags. */
KELMO_API extern unsigned char hp3000cobol;
KELMO_API extern short os_mpe_redirect;
/* When set, the next descriptor write goes once to os_mpe_print_hook. */
KELMO_API extern int os_mpe_print_once;

/* Receives (text, minus its length in bytes, 0), in pieces of 50 characters. */
KELMO_API extern int (*os_mpe_print_hook)(const char *text, int negative_length, int zero);
/* Receives a text for standard output (every % doubled) and its length;
 * returns the bytes written or -1, like a system write. */
KELMO_API extern long (*os_mpe_output_hook)(const char *text, long length);
KELMO_API extern void (*os_mpe_input_begin)(void);
/* The next input character; 255 (or a negative value) ends the input. */
KELMO_API extern int (*os_mpe_input_char)(void);
KELMO_API extern void (*os_mpe_input_end)(void);
/* Optional; called after os_mpe_input_end. */
KELMO_API extern void (*os_mpe_input_after)(void);

KELMO_END_DECLS

#endif
