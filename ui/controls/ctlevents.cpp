// Which events of a control reach the program: the display host's global
// lists (TC_EVENT_LIST, TC_AX_EVENT_LIST with TC_EXCLUDE_EVENT_LIST) and
// the control's own event list with its mode.
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kMsgAxEvent = 16436;
// The longest number gathered from a list; a longer run of digits is dropped.
constexpr int kNumberRoom = 39;

// The numbers end at the first zero, which is how listed() finds the end without a count.
struct List {
  int64_t *numbers = nullptr;
  uint16_t capacity = 0;
};

bool g_read = false;
bool g_exclude = false;
List g_events, g_ax_events;

bool listed(const int64_t *list, int64_t number) {
  for (const int64_t *p = list; p && *p; ++p)
    if (*p == number) return true;
  return false;
}

// Runs once; changed settings are seen only after Wreset_event_filters clears g_read.
void read_global_lists() {
  if (g_read) return;
  g_read = true;
  g_exclude = ACGetValueBool("TC_EXCLUDE_EVENT_LIST", 0) != 0;
  Wparse_event_list(ACGetValueRaw("TC_EVENT_LIST", 0), &g_events.numbers, &g_events.capacity);
  Wparse_event_list(ACGetValueRaw("TC_AX_EVENT_LIST", 0), &g_ax_events.numbers, &g_ax_events.capacity);
}

}  // namespace

// A character that is neither digit nor sign separates numbers, so "4, 17" offers 4 and then 17 to
// the list. Returns how many inserts reported success; null text counts as empty.
int Wparse_event_list(const char *text, int64_t **list, uint16_t *capacity) {
  int added = 0;
  char number[kNumberRoom + 1];
  int length = 0;
  bool too_long = false;
  auto end_number = [&] {
    if (too_long) {
      if (ACGetValueBool("SCREEN_TRACE", 0)) eprintf("event list: a number of more than %d characters is dropped\n", kNumberRoom);
    } else if (length > 0) {
      number[length] = '\0';
      if (Wctl_event_list_insert(list, capacity, strtoll(number, nullptr, 10))) ++added;
    }
    length = 0;
    too_long = false;
  };
  for (const char *p = text ? text : ""; *p; ++p) {
    const char ch = *p;
    if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-') {
      if (length < kNumberRoom) number[length++] = ch;
      else too_long = true;
    } else {
      end_number();
    }
  }
  // Text that ends in a digit has no separator after it, so its last number is closed here.
  end_number();
  return added;
}

void Wreset_event_filters(void) {
  g_read = false;
  Wctl_event_list_insert(&g_events.numbers, &g_events.capacity, 0);
  Wctl_event_list_insert(&g_ax_events.numbers, &g_ax_events.capacity, 0);
}

// Returns 1 to withhold the event, 0 to let it through. Passing the global list is not final: the
// control's own list can still withhold it.
int w_suppress_event(const WEVENT *event) {
  if (!event) return 0;
  const WCONTROL *c = Wcontrol_record(event->control);
  if (!c) return 0;
  const bool object = c->kind == CTL_OBJECT && event->type == kMsgAxEvent;
  // Object events of this type share one type value, so data1 tells them apart.
  const int64_t number = object ? event->data1 : event->type;
  if (*Aui_w_display_host()) {
    read_global_lists();
    const List &global = object ? g_ax_events : g_events;
    if (global.numbers && global.numbers[0]) {
      const bool in = listed(global.numbers, number);
      // With 4 listed, exclusion withholds event 4; without it, everything except 4 is withheld.
      if (g_exclude ? in : !in) return 1;
    }
  }
  const int64_t *own = object ? c->object_events : c->events;
  if (!own || !own[0]) return 0;
  const bool in = listed(own, number);
  // Mode 1 makes the list one of withheld events; in other modes it names the only ones let
  // through.
  return c->events_mode == 1 ? (in ? 1 : 0) : (in ? 0 : 1);
}
