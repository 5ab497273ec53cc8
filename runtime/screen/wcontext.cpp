// The window context of each COBOL thread: made when a thread starts,
// destroyed when it ends, made the used one when the thread runs. Until
// the screen manager keeps contexts of its own, a context is a number and
// the operations that destroy or use one have nothing to act on.
#include "runtime/internal/services.h"
#include "runtime/internal/wcontext.h"
#include "zakterm/canvas.h"

int Athread_context(int operation, int context) {
  switch (operation) {
    case kContextCreate: return w_context(kContextCreate, 0, 0);
    case kContextDestroy:
    case kContextUse:
    case kContextActivate: return context ? w_context(operation, context, 0) : 0;
    default: return 0;
  }
}

int Athread_active_canvas(void) { return w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr); }
