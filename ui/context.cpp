// Window contexts: creation copies the current one, use switches the
// current window with them.
#include "zakterm/context.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/canvasops.h"
#include "ui/internal/events.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"
#include "zakterm/output.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

// Kept in step with the record pointer behind Aui_WpContext: use, destroy, Wfree_contexts and
// Wforget_contexts change both together, so a new writer must do the same.
AHandle WhContext = 0;

namespace {

// The context list, in creation order.
std::vector<AHandle> g_contexts;

// Gives null for a zero handle and also while no context class is registered, so callers test the
// record and not the handle.
WCONTEXT *record(AHandle h) {
  const int cls = *Aui_w_class_context();
  return cls && h ? static_cast<WCONTEXT *>(H_get(h, cls)) : nullptr;
}

int forward(int operation, int handle, void *parameter) {
  using F = int (*)(int, int, void *);
  return Whost().hook<F>(Athinapp_w_contextFunc)(operation, handle, parameter);
}

int use(AHandle h) {
  WCONTEXT *current = *Aui_WpContext();
  if (h == WhContext && current) return 1;
  // The live canvas id goes back into the outgoing record before WhContext moves on; otherwise a
  // later return to that context would bring back an older window.
  if (current) current->canvas = *Aui_w_canvas_id();
  WhContext = h;
  WCONTEXT *c = record(h);
  *Aui_WpContext() = c;
  if (!c) return 1;
  // A context without a window only notes the main canvas in its record. w_canvas is not called
  // here, so the current window stays as it is.
  if (!c->canvas) {
    if (Wmain_canvas) c->canvas = Wmain_canvas;
    return 1;
  }
  return w_canvas(149, reinterpret_cast<void *>(static_cast<uintptr_t>(c->canvas)), nullptr);
}

int create(int handle, const void *parameter) {
  const int cls = *Aui_w_class_context();
  if (!cls) return 0;
  AHandle h = handle ? HNEWALIASV(cls, sizeof(WCONTEXT), static_cast<AHandle>(handle), __FILE__,
                                  __LINE__, "window context", nullptr)
                     : HBUILDV(cls, sizeof(WCONTEXT), nullptr, __FILE__, __LINE__,
                               "window context", nullptr);
  WCONTEXT *c = record(h);
  if (!c) return 0;
  g_contexts.push_back(h);
  const WCONTEXT *current = *Aui_WpContext();
  if (current) {
    *c = *current;
    // The live id is taken instead of the copied field, because use refreshes a record's canvas
    // only when it leaves that context.
    c->canvas = *Aui_w_canvas_id();
  } else {
    memset(c, 0, sizeof *c);
  }
  // These settings come after the copy so that the current context's own values do not carry over
  // into the new one.
  c->wait_time = -1;
  int32_t flags = 0;
  // A null parameter counts as flags 0, which clears the creation flag even when the copied record
  // had it set.
  if (parameter) memcpy(&flags, parameter, sizeof flags);
  if (flags) c->flags2 |= kContextCreationFlag;
  else c->flags2 &= static_cast<unsigned char>(~kContextCreationFlag);
  c->flags2 |= kContextScroll;
  c->decimal_point = current ? current->decimal_point : '.';
  c->accept_state = 0;
  if (Whost().thin) forward(100, static_cast<int>(h), const_cast<void *>(parameter));
  else wb_context(100, h, const_cast<void *>(parameter));
  return static_cast<int>(h);
}

// The floating and standard windows made while the context was current go
// with it (the main canvas and owned canvases stay).
void destroy_windows_of(AHandle context) {
  // Each pass destroys at most one window and then fetches the handles afresh. The loop ends when
  // a pass finds no match or when w_canvas returns 0, so a window that refuses to go cannot keep
  // it running.
  for (bool again = true; again;) {
    again = false;
    int n = 0;
    const AHandle *all = Wcanvas_handles(&n);
    for (int i = 0; i < n; ++i) {
      const CANVAS *k = Wcanvas_record(all[i]);
      if (!k || k->controller != context || all[i] == Wmain_canvas) continue;
      if (k->kind != kCanvasFloating && k->kind != kCanvasStandard) continue;
      // The list changes under the destroy: the walk starts again.
      if (w_canvas(CANVAS_DESTROY, reinterpret_cast<void *>(static_cast<uintptr_t>(all[i])), nullptr)) again = true;
      break;
    }
  }
}

int destroy(AHandle h, WCONTEXT *c) {
  destroy_windows_of(h);
  // Looked up again because destroying windows runs other code, so the pointer passed in is not
  // relied on afterwards. If the record is gone, nothing is left to do.
  c = record(h);
  if (!c) return 1;
  if (c->accept_state) {
    *Aui_w_testmouse() = nullptr;
    entry_depth = 0;
  }
  if (h == WhContext) {
    // Cleared before use(next) runs; otherwise use would save the current canvas into the record
    // that is about to be freed.
    WhContext = 0;
    *Aui_WpContext() = nullptr;
    if (*Aui_w_canvas_id() && ACGetValueBool("ECN_2227", 0)) {
      AHandle next = 0;
      // The first other context, in creation order, that holds the current window is preferred;
      // failing that, the oldest other one is taken. With A, B and C, destroying C while B holds
      // the window picks B, and with no holder picks A.
      for (AHandle other : g_contexts)
        if (other != h) {
          const WCONTEXT *o = record(other);
          if (o && o->canvas == *Aui_w_canvas_id()) {
            next = other;
            break;
          }
        }
      if (!next)
        for (AHandle other : g_contexts)
          if (other != h) {
            next = other;
            break;
          }
      if (next) use(next);
    }
  }
  g_contexts.erase(std::remove(g_contexts.begin(), g_contexts.end(), h), g_contexts.end());
  if (Whost().thin) forward(101, static_cast<int>(h), nullptr);
  H_FREE(h, __FILE__, __LINE__, nullptr);
  return 1;
}

}  // namespace

// Operation 1 needs no handle and 100 may have a zero one. The remaining operations up to 100
// return 0, and those above it need a handle with a record.
int w_context(int operation, int handle, void *parameter) {
  if (operation == 1) return static_cast<int>(WhContext);
  if (operation == 100) return create(handle, parameter);
  if (operation <= 100) return 0;
  const AHandle h = static_cast<AHandle>(handle);
  WCONTEXT *c = record(h);
  if (!c) return 0;
  const bool host = Whost().thin;
  switch (operation) {
    case 101: return destroy(h, c);
    case 102: {
      const int r = use(h);
      if (host) forward(102, handle, parameter);
      return r;
    }
    case 103:
    case 104: {
      // The work is done with h current, then the earlier context returns. If there was none, h
      // stays current.
      const AHandle remembered = WhContext;
      use(h);
      // This setting decides whether wb_context runs before or after the accept state is cleaned
      // up. Operation 104 also passes 103 on, but it leaves accept_state as it was.
      const bool first = ACGetValueBool("ECN_2993", 0) != 0;
      if (first) wb_context(103, h, parameter);
      if (c->accept_state) {
        if (operation == 103) {
          // Control entry is finished by the control layer, not there yet.
          if (c->accept_state == 1) w_cancel_accept();
          c->accept_state = 0;
          w_show_cursor(0);
        }
        WremoveEvents(W_EVENT_STACK_SIZE);
        Wempty_deferred_events();
      }
      if (!first) wb_context(103, h, parameter);
      if (remembered) use(remembered);
      return 0;
    }
    case 105: {
      int32_t v = 0;
      if (parameter) memcpy(&v, parameter, sizeof v);
      const bool on = (v & 1) != 0;
      const bool was = (c->flags2 & kContextScroll) != 0;
      // An unchanged scroll bit ends here with 0 and is not forwarded; a change returns 1 or the
      // forwarded result.
      if (on == was) return 0;
      if (on) c->flags2 |= kContextScroll;
      else c->flags2 &= static_cast<unsigned char>(~kContextScroll);
      return host ? forward(105, handle, parameter) : 1;
    }
    case 106: {
      const int32_t v = (c->flags2 & kContextScroll) ? 1 : 0;
      if (parameter) memcpy(parameter, &v, sizeof v);
      return 1;
    }
    case 107: {
      const unsigned char v = parameter ? *static_cast<unsigned char *>(parameter) : 0;
      if (v & 1) c->flags3 |= kContextBypass;
      else c->flags3 &= static_cast<unsigned char>(~kContextBypass);
      return host ? forward(107, handle, parameter) : 1;
    }
    case 108: {
      const int32_t v = (c->flags3 & kContextBypass) ? 1 : 0;
      if (parameter) memcpy(parameter, &v, sizeof v);
      return 1;
    }
    case 109: {
      const unsigned char v = parameter ? *static_cast<unsigned char *>(parameter) : 0;
      const bool changed = v != c->decimal_point;
      c->decimal_point = v;
      return host && changed ? forward(109, handle, parameter) : 1;
    }
    case 110:
      if (parameter) *static_cast<unsigned char *>(parameter) = c->decimal_point;
      return 1;
    default: return 0;
  }
}

// Zero or a negative character only asks for the present value. The answer is read after the
// change, and is '.' when no context is current.
int w_decimal_point(int character) {
  if (character > 0 && WhContext) {
    unsigned char v = static_cast<unsigned char>(character);
    w_context(109, static_cast<int>(WhContext), &v);
  }
  const WCONTEXT *c = *Aui_WpContext();
  return c ? c->decimal_point : '.';
}

WCONTEXT *Wcontext_record(AHandle context) { return record(context); }

void Wfree_contexts(void) {
  const std::vector<AHandle> all = g_contexts;
  for (AHandle h : all) H_FREE(h, __FILE__, __LINE__, nullptr);
  g_contexts.clear();
  WhContext = 0;
  *Aui_WpContext() = nullptr;
}

// This is the live list, so creating or destroying a context during a walk over it invalidates the
// caller's iterators.
const std::vector<AHandle> &Wcontext_handles(void) { return g_contexts; }

void Wcontexts_replace_canvas(AHandle canvas, AHandle replacement) {
  for (AHandle h : g_contexts)
    if (WCONTEXT *c = record(h); c && c->canvas == canvas) c->canvas = replacement;
}

// Unlike Wfree_contexts, this does not call H_FREE on the handles; it only drops what this module
// remembers about them.
void Wforget_contexts(void) {
  g_contexts.clear();
  WhContext = 0;
  *Aui_WpContext() = nullptr;
}
