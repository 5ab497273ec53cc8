/* Events and the event stack: user actions reported by windows and
 * controls, queued on a four-slot stack that ends the ACCEPT in progress,
 * and turned into its termination code. */
#ifndef ZAKTERM_EVENTS_H
#define ZAKTERM_EVENTS_H

#include "zakterm/export.h"
#include "zakterm/uivars.h"

ZAKTERM_BEGIN_DECLS

/* The event that ended the last input step. */
ZAKTERM_API extern WEVENT WlastEvent;

/* The name of an event type ("Cmd-Close", ...), null for an unknown one. */
ZAKTERM_API const char *w_event_name(int type);
/* Queue an event at the end, at the front, or at the end reporting the
 * action (input 8 forces queueing; output 3 refused); 1 when it ends the
 * current ACCEPT. */
ZAKTERM_API int Wevent(const WEVENT *event);
ZAKTERM_API int Winsert_event(const WEVENT *event);
ZAKTERM_API int Wevent_with_action(const WEVENT *event, int *action);
/* 1 with the oldest event, taken off the stack; 0 when it is empty. */
ZAKTERM_API int Weventinfo(WEVENT *event);
ZAKTERM_API int WcountPendingEvents(void);
/* Drops the n newest events. */
ZAKTERM_API void WremoveEvents(int n);
/* Drops the oldest event. */
ZAKTERM_API void WtrashEvent(void);
/* Removes the first queued "Cmd-Activate" of the window. */
ZAKTERM_API void WclearActivateEvent(unsigned int window);
/* Set while the debugger has the screen: events of other windows are put
 * off until it ends. */
ZAKTERM_API extern unsigned char WdebugActive;
/* Moves the oldest put-off event to the stack when the debugger is not
 * active; 1 when the event stack is not empty. */
ZAKTERM_API int Wpending_event(void);
/* Drops every put-off event of the window (not while the debugger runs). */
ZAKTERM_API void Wclear_pending_event(unsigned int window);
/* The kept copy of the last event in use whose second data word is key,
 * marked unused (it stays the library's); null when there is none. */
ZAKTERM_API WEVENT *w_GetEventData(int64_t key);
/* The head of the network-event list (the library's records). */
ZAKTERM_API void *w_GetNoWindowEvents(void);
/* Non-zero raises the ignore counter, zero lowers it. */
ZAKTERM_API void w_ignore_events(int flag);
/* The ACCEPT termination code of the event; sets w_exception. */
ZAKTERM_API int Wevent_termcode(WEVENT *event);

/* 1 when the key (the exception value of a key-map entry) with its action
 * word ends the ACCEPT, -1 when it was turned into a button click, else 0;
 * sets w_exception and w_termination. */
ZAKTERM_API int Wtermination_key(int key, int action);
/* 1 when the exception value has a standard action that was performed. */
ZAKTERM_API int Wprocess_std_actions(int key);
/* Queues a simulated "Cmd-Clicked" of a push button, check box or radio
 * button: 1 when it ends the ACCEPT; 0 for other controls. */
ZAKTERM_API int Wsimulate_click(unsigned int control);
/* 1 when input is waiting for the context; 0 also for an unknown one. */
ZAKTERM_API int w_input_avail(int context);
/* 1 when a "Cmd-Goto" (or, with ECN_2340, a "Cmd-Activate") was the oldest
 * event and has been taken into the event (and WlastEvent). */
ZAKTERM_API int w_peek_goto(WEVENT *event);

ZAKTERM_END_DECLS

#endif
