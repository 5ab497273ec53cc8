// The event lists inside the library.
#pragma once

// Events put off while the debugger runs or an activation waits.
int WcountDeferredEvents(void);
// Empties the deferred list and frees the network-event list (tests).
void Wreset_event_lists(void);
// Empties the deferred list (the end of a context's ACCEPT).
void Wempty_deferred_events(void);

struct WEVENT;
// Wevent for a request that its procedure answers in the event record:
// *event receives the record as the procedure left it.
int Wevent_answered(WEVENT *event);
