// The event stack: events queued oldest first in the state record's four
// slots, their admission, whether they end the ACCEPT in progress, and their
// termination codes; the events put off while the debugger runs or an
// activation waits, and those that carry network data. Without an event
// procedure an event's procedure result is the context's events-end flag.
#include "zakterm/events.h"

#include <stdint.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/debugview.h"
#include "ui/internal/events.h"
#include "ui/internal/keyboard.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/accept.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

// Takes events in, decides whether each is refused, put off, answered by a procedure or queued,
// and hands the queued ones to the ACCEPT code. Every way in goes through queue_event, which
// checks admission, runs the control's or window's procedure, then stores the event and carries
// out its side effect. Events put off wait in a small list until Wpending_event sends them through
// the same path again, so that must be called for them to move. The queue itself lives in shared
// state reached through accessors, while the deferred and network lists are private here. Reading
// an event with Wtake_event_termcode leaves it in WlastEvent.
WEVENT WlastEvent;

namespace {

struct Name {
  int type;
  const char *name;
};
// In the order searched.
const Name kNames[] = {
    {1, "Cmd-Close"}, {2, "Cmd-Minimize"}, {3, "Cmd-Goto"}, {4, "Cmd-Clicked"},
    {5, "Cmd-Dblclick"}, {6, "Cmd-Activate"}, {7, "Cmd-Tabchanged"}, {8, "Cmd-Help"},
    {4099, "Ntf-Selchange"}, {4100, "Ntf-Changed"}, {4101, "Ntf-Pl-Next"},
    {4102, "Ntf-Pl-Prev"}, {4103, "Ntf-Pl-Nextpage"}, {4104, "Ntf-Pl-Prevpage"},
    {4105, "Ntf-Pl-First"}, {4106, "Ntf-Pl-Last"}, {4108, "Ntf-Pl-Prev-Wheel"},
    {4109, "Ntf-Pl-Next-Wheel"}, {4107, "Ntf-Pl-Search"}, {4113, "Ntf-Net-Message"},
    {4114, "Ntf-Resized"}, {16385, "Msg-Sb-Next"}, {16386, "Msg-Sb-Prev"},
    {16387, "Msg-Sb-Nextpage"}, {16388, "Msg-Sb-Prevpage"}, {16389, "Msg-Sb-Thumb"},
    {16390, "Msg-Sb-Thumbtrack"}, {16391, "Msg-Validate"}, {16392, "Msg-Begin-Entry"},
    {16393, "Msg-Finish-Entry"}, {16394, "Msg-Cancel-Entry"}, {16395, "Msg-Goto-Cell"},
    {16396, "Msg-Goto-Cell-Mouse"}, {16397, "Msg-Menu-Input"}, {16398, "Msg-Init-Menu"},
    {16399, "Msg-End-Menu"}, {16400, "Msg-Bitmap-Clicked"}, {16401, "Msg-Bitmap-Dblclick"},
    {16402, "Msg-Heading-Clicked"}, {16403, "Msg-Heading-Dblclick"},
    {16404, "Msg-Goto-Cell-Drag"}, {16405, "Msg-Heading-Dragged"}, {16406, "Msg-Begin-Drag"},
    {16407, "Msg-End-Drag"}, {16408, "Msg-Begin-Heading-Drag"}, {16409, "Msg-End-Heading-Drag"},
    {16410, "Msg-Col-Width-Changed"}, {16411, "Msg-Tv-Selchanging"}, {16412, "Msg-Tv-Selchange"},
    {16413, "Msg-Tv-Expanding"}, {16414, "Msg-Tv-Expanded"}, {16415, "Msg-Close"},
    {16416, "Msg-Spin-Up"}, {16417, "Msg-Spin-Down"}, {16418, "Msg-Want-Error-Text"},
    {16419, "Msg-Paged-Next"}, {16420, "Msg-Paged-Prev"}, {16421, "Msg-Paged-Nextpage"},
    {16422, "Msg-Paged-Prevpage"}, {16423, "Msg-Paged-First"}, {16424, "Msg-Paged-Last"},
    {16425, "Msg-Paged-Search"}, {16426, "Msg-Grid-Rbutton-Down"}, {16427, "Msg-Grid-Rbutton-Up"},
    {16428, "Msg-Tv-Dblclick"}, {16429, "Msg-Wb-Before-Navigate"},
    {16430, "Msg-Wb-Navigate-Complete"}, {16431, "Msg-Wb-Download-Begin"},
    {16432, "Msg-Wb-Download-Complete"}, {16433, "Msg-Wb-Progress-Change"},
    {16434, "Msg-Wb-Status-Text-Change"}, {16435, "Msg-Wb-Title-Change"}, {16436, "Msg-Ax-Event"},
    {16437, "Msg-Net-Event"}, {16439, "Msg-Paged-Prev-Wheel"}, {16438, "Msg-Paged-Next-Wheel"},
    {16440, "Msg-Tv-BeginEditLabel"}, {16441, "Msg-Tv-EndEditLabel"}, {0, nullptr},
};

// A nesting depth, not a flag: events are refused while it is above 0, except those forced with
// action 8.
int g_ignore = 0;

WEVENT *first() { return Aui_Wevent_stack(); }
// The shared pointer stands one past the newest event, so the count is its distance from the first
// slot and is stored nowhere else.
int count() { return static_cast<int>(*Aui_Wqueued_events() - first()); }

// The index must be below the count; otherwise the size of the move would wrap to a huge number.
// With three events, removing index 0 moves two down.
void remove_at(int i) {
  WEVENT *s = first();
  const int n = count();
  memmove(s + i, s + i + 1, sizeof(WEVENT) * static_cast<size_t>(n - i - 1));
  --*Aui_Wqueued_events();
}

void store(const WEVENT &e, bool insert) {
  const WCONTEXT *c = *Aui_WpContext();
  // Checked again although admission looked at the count: a procedure may have queued events of
  // its own since then, and action 8 skips admission altogether.
  if (count() >= W_EVENT_STACK_SIZE || (c && (c->flags3 & kContextBypass))) return;
  WEVENT *s = first();
  if (insert) {
    memmove(s + 1, s, sizeof(WEVENT) * static_cast<size_t>(count()));
    s[0] = e;
  } else {
    s[count()] = e;
  }
  ++*Aui_Wqueued_events();
}

// A click depends on its control; the other types are fixed. Requests from 16384 up are not among
// them and are queued only when the procedure's result is 1.
bool ending_type(const WEVENT &event) {
  const int type = event.type;
  if (type == 4) return Wctl_click_ends(event.control) != 0;
  return (type >= 1 && type <= 8) || (type >= 4099 && type <= 4109) || type == 4113 ||
         type == 4114;
}

// ---- Deferred events ----

struct Deferred {
  WEVENT event;
  int64_t grid[2];  // a grid's position words when the event happened
  unsigned char grid_valid;
};
constexpr int kDeferred = 4;
Deferred g_deferred[kDeferred];
int g_deferred_count = 0;

// Front keeps the order that Winsert_event asked for, so an inserted event also leaves this list
// first.
void defer(const WEVENT &e, bool front) {
  if (g_deferred_count >= kDeferred) return;  // a fifth is dropped
  Deferred d;
  memset(&d, 0, sizeof d);
  d.event = e;
  // Grid controls would keep their position words here; there are none yet.
  if (front) {
    memmove(g_deferred + 1, g_deferred, sizeof(Deferred) * static_cast<size_t>(g_deferred_count));
    g_deferred[0] = d;
  } else {
    g_deferred[g_deferred_count] = d;
  }
  ++g_deferred_count;
}

void remove_deferred(int i) {
  memmove(g_deferred + i, g_deferred + i + 1,
          sizeof(Deferred) * static_cast<size_t>(g_deferred_count - i - 1));
  --g_deferred_count;
}

// ---- Events that carry network data ----

struct NetEvent {
  // Nodes are reused rather than freed: in_use marks one whose event has not been fetched yet, and
  // memory is given back only by Wreset_event_lists.
  WEVENT event;
  NetEvent *next;
  int32_t in_use;
  int32_t sequence;
};
constexpr int kNetEvents = 16;
NetEvent *g_net_first = nullptr;
int g_net_count = 0;

// A free node is taken first, then the list grows at its tail up to sixteen, and only then is an
// unfetched event overwritten.
void keep_net_event(const WEVENT &e) {
  NetEvent *slot = nullptr;
  NetEvent *last = nullptr;
  for (NetEvent *n = g_net_first; n; n = n->next) {
    if (!n->in_use && !slot) slot = n;
    last = n;
  }
  if (!slot && g_net_count < kNetEvents) {
    slot = static_cast<NetEvent *>(Amalloc(sizeof(NetEvent), 0, __FILE__, __LINE__,
                                           g_net_first ? "NET EVENT" : "NET COM EVENT", nullptr));
    // Without memory the event is just not kept for w_GetEventData; queue_event carries on with
    // it.
    if (!slot) return;
    memset(slot, 0, sizeof *slot);
    if (last) last->next = slot;
    else g_net_first = slot;
    ++g_net_count;
  }
  if (!slot) {
    // All sixteen in use: the one of the lowest sequence, the first of them.
    slot = g_net_first;
    for (NetEvent *n = g_net_first; n; n = n->next)
      if (n->sequence < slot->sequence) slot = n;
  }
  slot->event = e;
  slot->in_use = 1;
  slot->sequence = 0;
}

bool is_window(uint32_t window) { return Wcanvas_record(static_cast<AHandle>(window)) != nullptr; }

void *canvas_arg(uint32_t canvas) { return reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)); }

// The window's present size in hundredths of lines and columns (a
// character window has whole cells).
void present_size(uint32_t window, int64_t *lines, int64_t *columns) {
  // A window of 24 lines gives 2400; an unknown window gives -1 for both sizes.
  const CANVAS *c = Wcanvas_record(static_cast<AHandle>(window));
  *lines = c ? c->lines * 100 : -1;
  *columns = c ? c->columns * 100 : -1;
}

void after_effect(const WEVENT &e) {
  WCONTEXT *c = *Aui_WpContext();
  if (e.type == 6) {
    // While the context holds its activation lock, the event has no further effect on the window.
    if (c && (c->flags2 & kContextActivationLock)) return;
    uint64_t style = 0;
    w_canvas(123, canvas_arg(e.window), &style);
    if (!(style & (1u << 16))) return;
    const int owner = w_canvas(122, canvas_arg(e.window), nullptr);
    const int current = static_cast<int>(WhContext);
    // The window's owner context is made current just for the next operation, and the previous one
    // comes back after it. Without that, later code would run in the wrong context.
    if (owner) w_context(CONTEXT_USE, owner, nullptr);
    int32_t on = 1;
    w_canvas(103, canvas_arg(e.window), &on);
    if (owner && current) w_context(CONTEXT_USE, current, nullptr);
  } else if (e.type == 4114) {
    int64_t size[2] = {e.data1, e.data2};
    w_canvas(126, canvas_arg(e.window), size);
    w_canvas(153, canvas_arg(e.window), nullptr);
  }
}

void remove_older(const WEVENT &e, bool same_control) {
  // Stops at the first match, because removing shifts the later events down under the index. At
  // most one older event goes per call.
  for (int i = 0; i < count(); ++i) {
    const WEVENT &old = first()[i];
    if (old.type != e.type) continue;
    if (same_control ? old.control == e.control : old.window == e.window) {
      remove_at(i);
      return;
    }
  }
}

// reply, when given, receives the event as the procedure left it (a request
// such as Msg-Want-Error-Text is answered in the event's data words).
int queue_event(const WEVENT *event, bool insert, int *action, WEVENT *reply = nullptr) {
  // On entry an action of 8 skips admission. On return it holds 3 for a refused event, 4 for a
  // procedure result of 7, and otherwise the procedure's own result, or 0 if none ran. The
  // function returns 1 for an event that goes on to the queue and 0 otherwise.
  int a = action ? *action : 0;
  auto refuse = [&]() {
    if (action) *action = 3;
    return 0;
  };
  if (a != 8) {
    a = 0;
    if (action) *action = 0;
    if (count() >= W_EVENT_STACK_SIZE || !event->window || g_ignore > 0) return refuse();
    const CANVAS *window = Wcanvas_record(static_cast<AHandle>(event->window));
    // While the debugger is active only windows owned by the runtime get through. An event put off
    // returns 0 with action 0, which tells it apart from a refusal.
    if (WdebugActive && !(window && (window->state & kCanvasRuntimeOwned))) {
      defer(*event, insert);
      return 0;
    }
    const WCONTEXT *c = *Aui_WpContext();
    // An activation at the head of the queue holds back what follows it: a Cmd-Close is put off,
    // while a request such as Msg-Validate (16391) still reaches its procedure.
    if (count() > 0 && first()[0].type == 6 && !(c && (c->flags3 & kContextBypass)) &&
        event->type < 16384) {
      defer(*event, insert);
      return 0;
    }
    if (w_suppress_event(event)) return refuse();
    if (event->type == 6) {
      if (!is_window(event->window)) return refuse();
      // The hook can veto the activation. The window that is active now then gets the same
      // operation 103 that an admitted activation may bring to its own window.
      const UI_ACTIVATE_FUNC ok = *Aui_w_activate_ok();
      if (ok && !ok(static_cast<AHandle>(event->window))) {
        const uint32_t active = *Aui_Wactive_canvas();
        int32_t on = 1;
        if (active) w_canvas(103, canvas_arg(active), &on);
        return refuse();
      }
    }
    // Only the newest of these for one control counts.
    if (event->type == 3 || event->type == 4100) remove_older(*event, true);
    if (event->type == 4114) {
      // The older resize goes before the size is compared, so a resize back to the present size
      // also cancels the one waiting.
      remove_older(*event, false);
      int64_t lines = 0, columns = 0;
      present_size(event->window, &lines, &columns);
      // One hundredth of difference still counts as the same size: at 2400 present, an event with
      // 2400 or 2399 is refused and one with 2398 goes on.
      const bool same_lines = lines == event->data1 || lines == event->data1 + 1;
      const bool same_columns = columns == event->data2 || columns == event->data2 + 1;
      if (same_lines && same_columns) return refuse();
    }
  }
  if (action) *action = 0;
  // The control's procedure, or the window's for an event of the window
  // itself (an event of a control has no fallback to its window).
  W_EVENT_PROC procedure = nullptr;
  if (const WCONTROL *control = event->control ? Wcontrol_record(event->control) : nullptr) {
    if (control->event_procedure)
      procedure = reinterpret_cast<W_EVENT_PROC>(static_cast<intptr_t>(control->event_procedure));
  } else if (!event->control) {
    const CANVAS *window = Wcanvas_record(static_cast<AHandle>(event->window));
    if (window && window->event_procedure)
      procedure = reinterpret_cast<W_EVENT_PROC>(static_cast<intptr_t>(window->event_procedure));
  }
  // Without a procedure of its own, a request for an error text goes to the
  // runtime's answer.
  if (!procedure && event->type == 16418 && *Aui_w_error_text())
    procedure = reinterpret_cast<W_EVENT_PROC>(*Aui_w_error_text());
  // Kept before the procedure runs, so that the procedure can fetch the data by its key through
  // w_GetEventData.
  if (event->net_data) keep_net_event(*event);
  const WCONTEXT *c = *Aui_WpContext();
  int r = c && (c->flags3 & kContextEventsEnd) ? 1 : 0;
  if (procedure) {
    // The procedure works on a copy, and its changes reach the caller only through reply.
    // Wevent_answered passes one object as both event and reply, so the tests below then read the
    // answered event.
    WEVENT copy = *event;
    // The event's control is the one in progress while its procedure runs
    // (a scroll bar is disabled meanwhile when the debugger takes the
    // screen); procedures nest.
    const AHandle outer = Wcontrol_in_progress;
    Wcontrol_in_progress = static_cast<AHandle>(event->control);
    r = procedure(&copy);
    Wcontrol_in_progress = outer;
    if (reply) *reply = copy;
    if (r == 6) {
      // The procedure left its program: one ACCEPT level ends with it.
      Wleave();
      r = 3;
      if (action) *action = 3;
    } else if (r == 7 && action) {
      *action = 4;
      r = 1;
    } else if (action) {
      *action = r;
    }
    if (event->net_data) {
      // Called for its side effect: it releases the kept event if the procedure did not fetch it.
      // Network events that had a procedure are never queued.
      w_GetEventData(event->data2);
      return 0;
    }
    // The procedure may have destroyed the window. The event is then dropped without its
    // after-effect, which would need that window.
    if (!is_window(event->window)) r = 3;
    if (r == 3) return 0;
  }
  // The two kinds differ in their default. A Cmd-Close with result 0 is queued and only 2 holds it
  // back, though its after-effect still happens; a Msg-Validate with result 0 is not queued, as it
  // needs a 1.
  if (ending_type(*event)) {
    if (r == 2) {
      after_effect(*event);
      return 0;
    }
    store(*event, insert);
    after_effect(*event);
    return 1;
  }
  if (r == 1) {
    store(*event, insert);
    after_effect(*event);
    return 1;
  }
  after_effect(*event);
  return 0;
}

}  // namespace

const char *w_event_name(int type) {
  for (const Name *n = kNames; n->name; ++n)
    if (n->type == type) return n->name;
  return nullptr;
}

int Wevent(const WEVENT *event) { return event ? queue_event(event, false, nullptr) : 0; }
int Winsert_event(const WEVENT *event) { return event ? queue_event(event, true, nullptr) : 0; }
int Wevent_with_action(const WEVENT *event, int *action) {
  return event ? queue_event(event, false, action) : 0;
}

int Wevent_answered(WEVENT *event) { return event ? queue_event(event, false, nullptr, event) : 0; }

// Takes the oldest event off the queue; with a null pointer it is removed without being copied.
int Weventinfo(WEVENT *event) {
  if (count() == 0) return 0;
  if (event) *event = first()[0];
  remove_at(0);
  return 1;
}

int WcountPendingEvents(void) { return count(); }

// Drops the newest events, not the oldest: with three queued, removing one leaves the first two. A
// number above the count empties the queue.
void WremoveEvents(int n) {
  if (n <= 0) return;
  const int left = count() > n ? count() - n : 0;
  *Aui_Wqueued_events() = first() + left;
}

void WtrashEvent(void) {
  // A tab control would be told of its dropped change; there are none yet.
  if (count() > 0) remove_at(0);
}

void WclearActivateEvent(unsigned int window) {
  for (int i = 0; i < count(); ++i) {
    if (first()[i].type == 6 && first()[i].window == window) {
      remove_at(i);
      return;
    }
  }
}

int Wpending_event(void) {
  if (!WdebugActive && g_deferred_count > 0) {
    // Copied and removed before it is queued again, because Wevent repeats the admission and may
    // put it off once more. It then joins the end of the list, and the removal has made room for
    // it. One event moves per call.
    const WEVENT e = g_deferred[0].event;
    remove_deferred(0);
    Wevent(&e);
  }
  return count() > 0 ? 1 : 0;
}

void Wclear_pending_event(unsigned int window) {
  if (WdebugActive) return;
  // Goes backwards so that a removal does not shift an unchecked event past the index.
  for (int i = g_deferred_count - 1; i >= 0; --i)
    if (g_deferred[i].event.window == window) remove_deferred(i);
}

int WcountDeferredEvents(void) { return g_deferred_count; }

// The event is marked free as it is handed out, so the pointer is good only until a later network
// event reuses the node; copy what must last. Among matches of equal sequence the later in the
// list wins.
WEVENT *w_GetEventData(int64_t key) {
  NetEvent *found = nullptr;
  for (NetEvent *n = g_net_first; n; n = n->next)
    if (n->in_use && n->event.data2 == key && (!found || n->sequence >= found->sequence)) found = n;
  if (!found) return nullptr;
  found->in_use = 0;
  return &found->event;
}

// The head of the list, with fetched and unfetched events alike; null before the first network
// event.
void *w_GetNoWindowEvents(void) { return g_net_first; }

void Wempty_deferred_events(void) { g_deferred_count = 0; }

// Frees the nodes too, so pointers obtained from w_GetEventData are no longer valid afterwards.
void Wreset_event_lists(void) {
  g_deferred_count = 0;
  while (g_net_first) {
    NetEvent *next = g_net_first->next;
    Afree(g_net_first, __FILE__, __LINE__, nullptr);
    g_net_first = next;
  }
  g_net_count = 0;
}

// Calls must be paired: two with a nonzero flag need two with 0 before events are admitted again.
// A surplus 0 does nothing.
void w_ignore_events(int flag) {
  if (flag) {
    ++g_ignore;
  } else if (g_ignore > 0) {
    --g_ignore;
  }
}

int Wevent_termcode(WEVENT *event) {
  *Aui_w_exception() = 1;
  // A click gets its code from the control layer. Every other event gives -102, and a Cmd-Goto
  // also leaves 34 as the travel key.
  if (event && event->type == 4) return Wctl_clicked_termcode(event);
  if (event && event->type == 3) *Aui_w_travel_key() = 34;
  return -102;
}

int Wtake_event_termcode(void) {
  // An empty queue gives -102 as well, but leaves WlastEvent and the exception flag as they were.
  if (!Weventinfo(&WlastEvent)) return -102;
  return Wevent_termcode(&WlastEvent);
}
