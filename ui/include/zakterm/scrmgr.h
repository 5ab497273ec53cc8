/* The screen manager's frame: the named hooks through which the runtime
 * plugs its routines into the library, the configuration variables, the
 * deferred interrupt routines, the signal-handler table and a few
 * pass-through calls.
 *
 * Every w_ routine works in one of two modes chosen by the state member
 * w_application_host (zakterm/uivars.h): on the application host of a thin
 * client it hands the call to its Athinapp_ hook, otherwise it works on the
 * character terminal. */
#ifndef ZAKTERM_SCRMGR_H
#define ZAKTERM_SCRMGR_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The hook variables, each named after its hook with Func appended; all
 * null until registered. The callers cast them to the form of the hook. */
#define AUI_HOOK(name, kind) ZAKTERM_API extern void *name##Func;
#include "zakterm/hooks.def"
#undef AUI_HOOK

#define AUI_HOOK_COUNT 91

/* With a name: stores the procedure in the hook of that name (exact,
 * case-sensitive) and returns the previous one; null and no change for an
 * unknown name. With a null name: the name of the first hook still null, in
 * table order (a static text), or null when all are set. */
ZAKTERM_API void *AUIRegisterProcedure(const char *name, void *procedure);

/* Defines the screen manager's configuration variables in set 0, once per
 * process; later calls do nothing. */
ZAKTERM_API void w_init_cfg(void);

/* The characters that draw boxes and controls, 18 and a NUL, by default
 * "-|++*++=.^^v<> #[]"; entries 5 to 18 (counting from 1) follow the
 * setting GUI_CHARS. Owned by the library; callers read it. */
#define W_BOX_CHARS 18
ZAKTERM_API extern char w_box_chars[W_BOX_CHARS + 1];

/* The signal-handler table, indexes 0 to 2. The handler word doubles as an
 * operation: 4 returns the stored handler and does nothing else; 2 clears the
 * index's active byte and returns the stored handler; 3 clears it and passes
 * the stored handler on again; any other value clears it, is stored and
 * passed on. The result is the handler stored before the call (null for an
 * index out of range). */
#define W_SIGNAL_CLEAR ((void *)2)
#define W_SIGNAL_RESEND ((void *)3)
#define W_SIGNAL_PEEK ((void *)4)
ZAKTERM_API void *w_signal(int index, void *handler);

/* A deferred interrupt routine, called with the level it is run at. */
typedef void (*WInterruptFunc)(int level);
/* Operation 0 installs the routine in the first free of two slots with its
 * level and urgent flag (0 when both are taken); operation 1 removes it
 * (0 when no slot holds it). 1 otherwise. */
ZAKTERM_API int w_set_interrupt(WInterruptFunc routine, int operation, int level, int urgent);
/* Runs the installed routines that are due: those whose level is at most
 * the given one, and with urgent set the urgent ones. A routine that runs
 * is removed. A nested call (from a routine being run) works on the
 * routines already taken out by the outer call. */
ZAKTERM_API void Wdo_interrupt(int level, int urgent);
/* Non-zero while an interrupt routine is installed. */
ZAKTERM_API extern int Winterrupt;

/* Always 1. */
ZAKTERM_API int w_is_allowed(void);
/* Stores the routine; returns the address of the stored pointer (owned by
 * the library). */
ZAKTERM_API void **w_register_cobol_func(void *routine);
/* The handle class of screen fields, declared on first need (0 when the
 * support library cannot declare it). */
ZAKTERM_API int Wregister_Wfield_class(void);

/* Reads a command line (the terminator counts in size): the buffer, or null
 * at the end of input. */
ZAKTERM_API char *w_cmd_in(char *buffer, int size);
/* Writes a command-line text; bit 0 of flags adds a new line, bits 0 and 1
 * flush. */
ZAKTERM_API void w_cmd_out(const char *text, int flags);

ZAKTERM_END_DECLS

#endif
