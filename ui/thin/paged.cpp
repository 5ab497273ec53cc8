// Paged list boxes on a display host: the paging events it reports are
// raised here one at a time, each only while the list has not reached its
// boundary in that direction, and the boundaries are remembered per control.
#include <map>

#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/thinctl.h"

namespace {

constexpr int kNext = 16419, kPrev = 16420, kNextPage = 16421, kPrevPage = 16422, kFirst = 16423, kLast = 16424;
constexpr int64_t kInside = 1, kAtStart = 0x7FFF0001, kAtEnd = 0x7FFF0002, kAtBoth = 0x7FFF0003;
constexpr int kBoundary = 4;  // the action that says the list cannot move on

// The paged state of each paged control (absent: inside).
std::map<AHandle, int64_t> s_paged;

int64_t state(AHandle h) {
  auto it = s_paged.find(h);
  return it == s_paged.end() ? kInside : it->second;
}
bool at_end(int64_t s) { return s == kAtEnd || s == kAtBoth; }
bool at_start(int64_t s) { return s == kAtStart || s == kAtBoth; }

bool blocked(AHandle h, int type) {
  const int64_t s = state(h);
  if (type == kNext || type == kNextPage) return at_end(s);
  if (type == kPrev || type == kPrevPage) return at_start(s);
  return false;
}

void record_boundary(AHandle h, int type) {
  const int64_t s = state(h);
  if (type == kNext || type == kNextPage) s_paged[h] = at_start(s) ? kAtBoth : kAtEnd;
  else if (type == kPrev || type == kPrevPage) s_paged[h] = at_end(s) ? kAtBoth : kAtStart;
  else s_paged[h] = kAtBoth;
}

// One event raised: 1 when it counts (any action but the boundary's).
int raise(AHandle h, const WCONTROL *c, int type, bool with_data, uint32_t data, int *action) {
  WEVENT e{};
  e.type = static_cast<int16_t>(type);
  e.window = c ? c->canvas : 0;
  e.control = h;
  e.id = c ? c->id : 0;
  if (with_data) e.data2 = data;
  *action = 0;
  Wevent_with_action(&e, action);
  if (*action == kBoundary) {
    record_boundary(h, type);
    return 0;
  }
  if (*action == 0) s_paged[h] = type == kFirst ? kAtStart : type == kLast ? kAtEnd : kInside;
  return 1;
}

// The most single-line events a page event may raise: the list's own lines.
int64_t line_bound(const WCONTROL *c) {
  if (!c) return 0;
  if (c->cells.line_count > 0) return c->cells.line_count;
  return c->height > 0 ? c->height / 100 : 0;
}

int set_prop36(AHandle h, int64_t value) {
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 36;
  p.number = value;
  return w_control(CONTROL_SET_PROP, h, &p);
}

}  // namespace

namespace thin {

void set_paged_state(AHandle control, int64_t value) { s_paged[control] = value; }
int64_t paged_state(AHandle control) { return state(control); }
void forget_paged() { s_paged.clear(); }

}  // namespace thin

extern "C" int Athinapp_paged_scroll_events(AHandle control, void *record, int index, int event_type, uint32_t lines,
                                            uint32_t first, uint32_t data, int *action_out) {
  static const int kByIndex[4] = {kFirst, kPrevPage, kNextPage, kLast};
  const WCONTROL *c = static_cast<const WCONTROL *>(record);
  if (!c) c = Wcontrol_record(control);
  int type = event_type;
  if (!type) {
    if (index < 0 || index > 3) return 0;
    type = kByIndex[index];
  }
  int action = 0;
  int result = 0;
  if (!blocked(control, type)) {
    const bool single = type == kNext || type == kPrev;
    result = raise(control, c, type, single, data, &action);
    const bool page = type == kNextPage || type == kPrevPage || type == kFirst || type == kLast;
    if (page && action == 0 && lines > first) {
      // Bounded by the list's own lines: the display host's numbers alone
      // never decide how many events are raised.
      int64_t count = static_cast<int64_t>(lines) - static_cast<int64_t>(first);
      const int64_t bound = line_bound(c);
      if (count > bound) count = bound;
      const int step = type == kPrevPage || type == kLast ? kPrev : kNext;
      const int64_t kept = c ? *Wctl_prop_word(const_cast<WCONTROL *>(c), 36) : 0;
      set_prop36(control, 1);
      for (int64_t i = 0; i < count && !blocked(control, step); ++i) {
        raise(control, Wcontrol_record(control), step, true, data, &action);
        if (action == kBoundary) break;
      }
      set_prop36(control, kept);
    }
  }
  if (action_out) *action_out = action;
  return result;
}
