// What the display host sends inside the waits besides answers: its
// events, values it read ahead for controls and the confirmations of
// destroyed handles; with them the numeric character set and the
// conversion block that go out before the requests that need them.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/keymap.h"
#include "ui/thin/internal/form.h"
#include "ui/thin/internal/gridcache.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinscreen.h"
#include "zakterm/standin.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;

namespace {

constexpr int kCmdGoto = 3;
constexpr int kCmdClicked = 4;
// Serves both as the action in a refusal and as a result of Wevent_with_action that turns queued
// back to 0.
constexpr int kActionStale = 3;

// Handles hidden here but still allocated until the display host confirms them; no handle is
// listed twice.
std::vector<AHandle> s_pending;
// Whole payloads by control handle, each kept until it is asked for once or replaced by a newer
// one.
std::map<uint32_t, std::vector<unsigned char>> s_prefetched;
// The last numeric set sent, an owned copy of any length.
std::string s_numChars = " 0123456789.,+-";
unsigned char s_cnvinfo[24];
bool s_cnvChanged = false;

// The payload carries the action first and the queued flag second, the reverse of the parameter
// order.
void reply(int responseId, int queued, int action) {
  Pack p;
  p.i32(action).i32(queued);
  Athin_queue_response(TC_QUEUE_EVENT, 0, responseId, p.data(), p.length());
}

// A control still in the handle table but waiting for its destroy confirmation counts as dead, so
// late events for it are refused.
bool live_control(uint32_t control) {
  const int cls = *Aui_w_class_control();
  return cls && control && H_get(control, cls) && !IsHandleDestructionPending(control);
}

// A push button whose exception value has an entry in the exception-action
// table: its click is taken by that action, not by the program.
bool button_has_action(uint32_t control) {
  WCONTROL *c = Wcontrol_record(control);
  if (!c || c->kind != CTL_PUSH_BUTTON) return false;
  const int64_t exception = *Wctl_prop_word(c, 1);
  // Both bounds are needed: the count says how many entries are filled, the constant how many the
  // scan may reach.
  for (int i = 0; i < Wnum_exc_actions && i < kExceptionActions; ++i)
    if (Wexc_actions[i].exception == exception) return true;
  return false;
}

bool is_canvas(uint32_t window) { return window && Wcanvas_record(window) != nullptr; }

constexpr int kPagedNext = 16419, kPagedPrev = 16420, kPagedNextpage = 16421, kPagedLast = 16424;
constexpr int64_t kAtStart = 0x7FFF0001, kAtEnd = 0x7FFF0002, kAtBoth = 0x7FFF0003;
constexpr int kActionForce = 8;

}  // namespace

namespace thin {

void send_num_chars() {
  const char *set = *Aui_w_num_chars();
  if (!set || s_numChars == set || strcmp(set, " 0123456789.,+-") == 0) return;
  s_numChars = set;
  Pack p;
  p.sz(set);
  request(TC_SET_CHARS, 0, p, false);
}

// The payload is copied whole, its leading handle included, because the reader later unpacks it
// again from the start. A second value for the same control replaces the first, and a payload too
// short for a handle is dropped.
void file_prefetched(const unsigned char *payload, int32_t length) {
  Unpack u(payload, length);
  uint32_t control = 0;
  if (!u.u32(&control)) return;
  s_prefetched[control].assign(payload, payload + length);
}

void forget_events() {
  s_pending.clear();
  s_prefetched.clear();
  s_numChars = " 0123456789.,+-";
  s_cnvChanged = false;
}

}  // namespace thin

extern "C" {

int IsHandleDestructionPending(AHandle handle) {
  return handle && std::find(s_pending.begin(), s_pending.end(), handle) != s_pending.end();
}

// The handle is only hidden here, not freed, so its number stays taken until the confirmation
// arrives. Zero and handles already listed are ignored, which keeps one confirmation enough for
// each.
void Athin_add_pending_destroy(AHandle handle) {
  if (!handle || IsHandleDestructionPending(handle)) return;
  H_hide(handle, 1);
  s_pending.push_back(handle);
}

int Athin_confirm_destroy(AHandle handle) {
  auto it = std::find(s_pending.begin(), s_pending.end(), handle);
  if (it == s_pending.end()) return 0;  // nothing of ours: the handle stays
  // The entry leaves the list before the free, so the handle no longer counts as pending while
  // H_FREE runs.
  s_pending.erase(it);
  H_hide(handle, 0);
  H_FREE(handle, __FILE__, __LINE__, nullptr);
  return 1;
}

// Unpacks one event, tests whether it still fits the present state of its control, puts it on the
// event stack and answers the host. Every path sends exactly one reply, be it a refusal, a paged
// grid scroll or a queued event, because the reply carries the responseId the host gave.
void Athinapp_queue_event(int responseId, const unsigned char *payload, int32_t length) {
  Athin_queue_request(TC_BEGIN_EVENT, 0, nullptr, 0, 0);
  thin::termination_saved = false;
  if (ACGetValueBool("SIMULATE_LAG", 0)) usleep(100 * 1000);
  Unpack u(payload, length);
  WEVENT e{};
  int16_t type = 0, id = 0, data1 = 0;
  uint32_t window = 0, control = 0, tag = 0;
  int32_t data2 = 0, further = 0, insert_first = 0;
  int8_t simulated = 0;
  // The reads follow the order of the fields in the message and stop at the first one missing; a
  // short message is answered as stale and leaves no event.
  if (!u.i16(&type) || !u.u32(&window) || !u.u32(&control) || !u.i16(&id) || !u.i16(&data1) || !u.i32(&data2) ||
      !u.i8(&simulated) || !u.i32(&further) || !u.i32(&insert_first) || !u.u32(&tag)) {
    reply(responseId, 0, kActionStale);
    return;
  }
  e.type = type;
  e.window = window;
  e.control = control;
  e.id = id;
  e.data1 = data1;
  e.data2 = data2;
  e.simulated = static_cast<unsigned char>(simulated);
  e.data3 = further;
  // These two read on from where the fixed fields ended. They must run before the paged grid
  // values further down, which are taken from the same reader.
  thin::take_mouse(u, -1, -1);
  thin::unpack_termination(u);
  if (Agrid_cache_trace > 1)
    ATrace(0, 0, "Athinapp_queue_event(): info.event=%d, info.control=%u, info.data_1=%d, info.data_2=%d", type,
           control, data1, data2);
  // What the user changed or paged away is no longer what the cache holds.
  thin::grid_event(control, type, data1, data2);
  WCONTROL *rec = control ? Wcontrol_record(control) : nullptr;
  // An event without a control is never stale by this test; one that names a control needs it
  // alive.
  bool stale = control != 0 && !live_control(control);
  if (!stale && rec && rec->kind != CTL_OBJECT && rec->kind != 19 && !is_canvas(window)) stale = true;
  // A tag of 0 skips the comparison. Any other tag must equal the control's present one, so an
  // event meant for an earlier tag is refused.
  if (!stale && rec && tag != 0 && tag != static_cast<uint32_t>(w_control(CONTROL_GET_TAG, control, nullptr)))
    stale = true;
  if (!stale && ACGetValueBool("ECN_2543", 0) && type == kCmdGoto) {
    const WCONTEXT *c = *Aui_WpContext();
    // A goto to the control that already has the focus is refused while the accept state is 2.
    if (c && c->accept_state == 2 && c->focus_control == control) stale = true;
  }
  if (stale) {
    reply(responseId, 0, kActionStale);
    return;
  }
  int action = 0;
  // -1 means undecided: only the paged grid branch settles it early, and then the normal queueing
  // below is skipped.
  int queued = -1;
  const bool ecn2425 = ACGetValueBool("ECN_2425", 0) != 0;
  if (ecn2425 && rec) {
    if (rec->kind == 19) action = kActionForce;
    if (rec->kind == CTL_GRID && type >= kPagedNextpage && type <= kPagedLast) {
      uint32_t lines = 0, first = 0, data = 0;
      if (!u.u32(&lines) || !u.u32(&first) || !u.u32(&data)) {
        reply(responseId, 0, kActionStale);
        return;
      }
      // The callee does the queueing for these scroll types and reports through action; only
      // action 1 counts as queued.
      Athinapp_paged_scroll_events(control, rec, 0, type, lines, first, data, &action);
      queued = action == 1 ? 1 : 0;
    } else if (rec->kind == CTL_GRID && (type == kPagedNext || type == kPagedPrev) &&
               ACGetValueBool("ECN_3023", 0)) {
      uint32_t a = 0, b = 0;
      if (u.u32(&a) && u.u32(&b)) {
        const int64_t state = thin::paged_state(control);
        // At an edge of the paged data the record number from the message replaces data2. For a
        // next event with a = 51 the program sees 50; for a previous event b is used unchanged.
        if (type == kPagedNext && (state == kAtStart || state == kAtBoth)) e.data2 = static_cast<int64_t>(a) - 1;
        else if (type == kPagedPrev && (state == kAtEnd || state == kAtBoth)) e.data2 = b;
      }
    }
  }
  // The count is taken before queueing so that the push button test below can tell whether the
  // stack really grew.
  const int before = WcountPendingEvents();
  if (queued < 0) {
    queued = insert_first ? Winsert_event(&e) : Wevent_with_action(&e, &action);
    if (action == kActionStale) queued = 0;
  }
  if (queued) thin::process_input_pending = true;
  reply(responseId, queued ? 1 : 0, action);
  // A push button whose click an exception action takes: the event is
  // taken back off the stack.
  if (type == kCmdClicked && WcountPendingEvents() > before && button_has_action(control)) {
    // The host has already been told the result at this point; the early return also leaves the
    // termination state unsaved.
    WremoveEvents(1);
    return;
  }
  if (queued) {
    thin::termination_code = -102;
    thin::termination_saved = true;
  }
}

// Hands out a value once: the entry is removed before it is unpacked, so a damaged one is used up
// as well and the next call returns 0. On entry value->text.length is the capacity of the caller's
// buffer, on return the number of bytes stored, or 0 when there is no buffer or no text.
int Athinapp_is_data_prefetched(uint32_t control, int8_t *kind, THIN_PREFETCHED *value) {
  auto it = s_prefetched.find(control);
  if (it == s_prefetched.end()) return 0;
  std::vector<unsigned char> data;
  data.swap(it->second);
  s_prefetched.erase(it);
  Unpack u(data.data(), static_cast<int32_t>(data.size()));
  uint32_t handle = 0;
  int8_t k = 0;
  int32_t v = 0;
  if (!u.u32(&handle) || !u.i8(&k) || !u.c32(&v)) return 0;
  if (kind) *kind = k;
  if (value) {
    value->value = v;
    int32_t got = 0;
    char *buffer = const_cast<char *>(value->text.data);
    if (buffer && value->text.length > 0 && u.text_into(buffer, value->text.length, &got)) value->text.length = got;
    else value->text.length = 0;
  }
  return 1;
}

void Athinapp_setcnvinfo(const unsigned char *block) {
  if (!block) return;
  // The flag stays set until the block is taken. If A is replaced by B and then by A again before
  // that, it still counts as changed.
  if (!s_cnvChanged) s_cnvChanged = memcmp(s_cnvinfo, block, sizeof s_cnvinfo) != 0;
  memcpy(s_cnvinfo, block, sizeof s_cnvinfo);
}

// Returns 1 once per change and clears the flag even when block is null.
int Athin_take_cnvinfo(unsigned char *block) {
  if (!s_cnvChanged) return 0;
  if (block) memcpy(block, s_cnvinfo, sizeof s_cnvinfo);
  s_cnvChanged = false;
  return 1;
}

// Each entry is four consecutive int32 values and takes 2 + 4 + 4 + 2 = 12 bytes in the message,
// so two entries and the end mark make 26. Null entries or a count of 0 send the end mark alone.
int Athinapp_send_field_info_entries(const int32_t *entries, int count) {
  // line, column, width (hundredths) and shape per field, then -1.
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  bool ok = true;
  for (int i = 0; entries && i < count && ok; ++i) {
    const int32_t *e = entries + 4 * i;
    ok = Athinbuf_pack_int16_t(&b, static_cast<int16_t>(e[0])) && Athinbuf_pack_int32_t(&b, e[1]) &&
         Athinbuf_pack_int32_t(&b, e[2]) && Athinbuf_pack_int16_t(&b, static_cast<int16_t>(e[3]));
  }
  ok = ok && Athinbuf_pack_int16_t(&b, -1);
  // pStart is read only now because packing may have moved the buffer. No reply is awaited, so the
  // result tells only whether the request was queued.
  const int r = ok ? thin::request_bytes(TC_SEND_FIELD_INFO, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart),
                                         false)
                   : 0;
  Athinbuf_destroy(&b);
  return r;
}

int Athinapp_clear_field_info(void) { return thin::request_bytes(TC_CLEAR_FIELD_INFO, 0, nullptr, 0, false); }
int Athinapp_save_field_info(void) { return thin::request_bytes(TC_SAVE_FIELD_INFO, 0, nullptr, 0, false); }
int Athinapp_restore_field_info(void) { return thin::request_bytes(TC_RESTORE_FIELD_INFO, 0, nullptr, 0, false); }

}  // extern "C"
