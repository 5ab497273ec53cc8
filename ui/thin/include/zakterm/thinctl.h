/* The remote forms of the graphical screen on an application host:
 * controls and the paging of paged lists. Each form takes the arguments of
 * the w_ routine that forwards to it; one thread. */
#ifndef ZAKTERM_THINCTL_H
#define ZAKTERM_THINCTL_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* TC_W_CONTROL with the operation as method. handle: the control handle as
 * a word; record: the w_control record of the operation. 0 for an
 * operation that is not carried (the local result stands). */
ZAKTERM_API int Athinapp_w_control(int operation, void *handle, void *record);

/* The paging rule of a paged list: raises event_type (or, when it is 0,
 * the page event chosen by index 0 to 3: first, previous page, next page,
 * last) unless the list's boundary in that direction is reached, then for
 * a page event accepted with action 0 up to lines - first single-line
 * events (at most the list's own lines). record: the control record or
 * null. 1 when the event was raised; the last action into *action_out. */
ZAKTERM_API int Athinapp_paged_scroll_events(AHandle control, void *record, int index, int event_type,
                                            uint32_t lines, uint32_t first, uint32_t data, int *action_out);

/* TC_INIT_FONT, TC_ECHO_PROP and TC_LM_CTL_UPDATE from the display host. */
ZAKTERM_API void Athinapp_init_font(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_echo_prop(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_lm_ctl_update(const unsigned char *payload, int32_t length);

ZAKTERM_END_DECLS

#endif
