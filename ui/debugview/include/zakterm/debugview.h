/* The bracket around the debugger's own screen: what the program had (its
 * focus control, that control's selection, the first queued event) is put
 * aside when the debugger comes and given back when it goes. The debugger
 * calls, in this order: Wenter_debug, Wpopup_debug (when it shows its
 * view), Wclose_debug, Wexit_debug. */
#ifndef ZAKTERM_DEBUGVIEW_H
#define ZAKTERM_DEBUGVIEW_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Remembers the current context's focus control, saves the first queued
 * event and empties the queue, and sets WdebugActive and Wdebugging. */
ZAKTERM_API void Wenter_debug(void);
/* Remembers the control that has the focus and, for a list or combo box,
 * its selection; brings the debugger's view up; disables a scroll bar
 * (control kind 6) whose event procedure is running. */
ZAKTERM_API void Wpopup_debug(void);
/* Takes the debugger's view down, puts the selection back, enables that
 * scroll bar again and gives the focus back to the control that had it:
 * the result of that last control operation (0 when there was none). */
ZAKTERM_API int Wclose_debug(void);
/* Queues the saved event again (at the end) and clears WdebugActive. */
ZAKTERM_API void Wexit_debug(void);

/* Set between Wenter_debug and Wexit_debug: events of other windows than
 * the debugger's are put off until it ends (also declared in events.h). */
ZAKTERM_API extern unsigned char WdebugActive;
/* Set by the first Wenter_debug and never cleared. */
ZAKTERM_API extern unsigned char Wdebugging;

ZAKTERM_END_DECLS

#endif
