// The event stack: events queued oldest first in the state record's four
// slots, their admission, whether they end the ACCEPT in progress, and their
// termination codes. Windows and controls carry no event procedures yet, so
// an event's procedure result is the context's events-end flag.
#include "zakterm/events.h"

#include <string.h>

#include "ui/internal/context.h"
#include "ui/internal/keyboard.h"
#include "zakterm/uivars.h"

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

int g_ignore = 0;

WEVENT *first() { return Aui_Wevent_stack(); }
int count() { return static_cast<int>(*Aui_Wqueued_events() - first()); }

void remove_at(int i) {
  WEVENT *s = first();
  const int n = count();
  memmove(s + i, s + i + 1, sizeof(WEVENT) * static_cast<size_t>(n - i - 1));
  --*Aui_Wqueued_events();
}

void store(const WEVENT &e, bool insert) {
  const WCONTEXT *c = *Aui_WpContext();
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

bool ending_type(int type) {
  // A click ends an ACCEPT only for push buttons and terminating check
  // boxes and radio buttons, and there are no controls yet.
  if (type == 4) return false;
  return (type >= 1 && type <= 8) || (type >= 4099 && type <= 4109) || type == 4113 ||
         type == 4114;
}

int queue_event(const WEVENT *event, bool insert, int *action) {
  int a = action ? *action : 0;
  if (a != 8) {
    a = 0;
    if (count() >= W_EVENT_STACK_SIZE || !event->window || g_ignore > 0) {
      if (action) *action = 3;
      return 0;
    }
    if (event->type == 3 || event->type == 4100) {
      // Only the newest of these for one control counts.
      for (int i = 0; i < count(); ++i) {
        const WEVENT &old = first()[i];
        if (old.type == event->type && old.control == event->control) {
          remove_at(i);
          break;
        }
      }
    }
  }
  if (action) *action = 0;
  const WCONTEXT *c = *Aui_WpContext();
  const int r = c && (c->flags3 & kContextEventsEnd) ? 1 : 0;
  if (ending_type(event->type)) {
    if (r == 2) return 0;
    store(*event, insert);
    return 1;
  }
  if (r == 1) {
    store(*event, insert);
    return 1;
  }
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

int Weventinfo(WEVENT *event) {
  if (count() == 0) return 0;
  if (event) *event = first()[0];
  remove_at(0);
  return 1;
}

int WcountPendingEvents(void) { return count(); }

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

int Wpending_event(void) { return count() > 0 ? 1 : 0; }

void w_ignore_events(int flag) {
  if (flag) {
    ++g_ignore;
  } else if (g_ignore > 0) {
    --g_ignore;
  }
}

int Wevent_termcode(WEVENT *event) {
  *Aui_w_exception() = 1;
  if (event && event->type == 4) event->control = 0;  // no control exists yet
  if (event && event->type == 3) *Aui_w_travel_key() = 34;
  return -102;
}

int Wtake_event_termcode(void) {
  if (!Weventinfo(&WlastEvent)) return -102;
  return Wevent_termcode(&WlastEvent);
}
