/* The canvas operations of the screen manager. So far one canvas exists,
 * the main window the screen's size. */
#ifndef ZAKTERM_CANVAS_H
#define ZAKTERM_CANVAS_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define CANVAS_LAST_ACTIVE 1
#define CANVAS_GET_CURRENT 2
#define CANVAS_GET_MAIN 3
#define CANVAS_INSURE_EXISTS 8
#define CANVAS_VALIDATE_IO 9
#define CANVAS_DO_PENDING_LAYOUTS 10
#define CANVAS_CREATE 100
#define CANVAS_DESTROY 101
#define CANVAS_USE 102
#define CANVAS_GET_CONTROLLER 122
#define CANVAS_GET_STYLE 123
#define CANVAS_SET_CONTROLLER 124
#define CANVAS_SET_FOCUS 129
#define CANVAS_USE_LOCAL 149

/* The operation's result; the handle (a canvas handle number in the
 * pointer word) counts from code 101 on, where a handle that is not a
 * canvas gives 0. CANVAS_CREATE makes only the main window (kind 3). */
ZAKTERM_API int w_canvas(int operation, void *handle, void *parameter);

ZAKTERM_END_DECLS

#endif
