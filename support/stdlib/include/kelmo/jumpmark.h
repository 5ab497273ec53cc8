/* A stack of marked non-local jump points through which the runtime unwinds
 * to a known place (stop, restart, CALL boundaries).
 *
 * A jump leaves every frame between the mark and the Alongjmp without running
 * destructors: code that can be jumped over must hold nothing that needs
 * one (see the library's README). */
#ifndef KELMO_JUMPMARK_H
#define KELMO_JUMPMARK_H

#include <setjmp.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* The jump buffer of a new newest entry of that kind, to be filled with
 * setjmp at once (the stack owns it); null when the library cannot start or
 * the stack cannot be made. The address is valid until the next Asetjmp_new. */
KELMO_API jmp_buf *Asetjmp_new(int kind);
/* The number of entries (0 without a stack). */
KELMO_API int Asetjmp_mark(void);
/* Deletes entries from the top until at most depth remain. */
KELMO_API void Asetjmp_cut(int depth);
/* The jump buffer of the newest entry of that kind, or null. */
KELMO_API jmp_buf *Asetjmp_find(int kind);
/* Deletes the newest entry of that kind and every entry above it; all
 * entries when there is none. */
KELMO_API void Asetjmp_remove(int kind);
/* Unwinds to the newest entry of that kind, deletes it and jumps there with
 * value; returns (after emptying the stack) when there is no such entry. */
KELMO_API void Alongjmp(int kind, int value);
/* Frees the stack. */
KELMO_API void Asetjmp_done(void);

KELMO_END_DECLS

#endif
