// ACCEPT of a control: the control takes the input inside one COBOL
// thread, the wait is a yield with a resume routine, and the end step runs
// hot keys and validation before the value goes into the receiving item.
// What lives between the start and the end is in the thread's accept state.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kCtlEntryField = 2, kCtlComboBox = 8;
constexpr int kMsgValidate = 16391;
constexpr unsigned char kFlagCheckNumbers = 0x04;
constexpr int kCtlKind15 = 15;
constexpr int kCmdHelp = 8, kCmdActivate = 6, kFirstNotice = 4096;
constexpr uint64_t kStyleOwnThread = 0x10000;

void *canvas_arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

// The control shows the receiving item's value again at the end (the
// value echo): a mark in the state, which survives nested programs.
constexpr unsigned char kFlagEcho = 0x40;

void echo_value(AcceptState *s) {
  if (!(s->state_flags & kFlagEcho)) return;
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kFlagEcho);
  OperandRecord item = s->item;
  Aset_ctl_value(1, &item, false, -1);
  CONTROL_VALUE v{conio.value_number, reinterpret_cast<char *>(conio.value_text), conio.value_text_length};
  if (!v.text) v.text = const_cast<char *>("");
  w_control(CONTROL_SET_VALUE, s->control, &v);
  Afree_multi_value();
}

bool numeric_item(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40 || t == 0 || t == 1 || t == 48; }

void input_ready(void *state);
void window_ready(void *state);

void trace(bool ok, uint32_t h) {
  if (!ACGetValueBool("SCREEN_TRACE", 0)) return;
  strace_indent();
  if (ok) eprintf("enter control %u\n", h);
  else eprintf("!!!enter control %u failed\n", h);
}

// The steps every end of a control ACCEPT shares.
void ending_steps(AcceptState *s, int key) {
  echo_value(s);
  *Aui_w_entry_err() = s->saved_entry_err;
  *Aui_w_num_chars() = s->saved_num_chars;
  *Aui_w_term_key() = s->saved_term_key;
  *Aui_w_exc_okay() = s->saved_exc_okay;
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kControlForm);
  const int k = Aterm_key_handling(key);
  Aclear_conio_data();
  A_may_interrupt = 0;
  if (ApCurThread) {
    ApCurThread->switch_flags =
        static_cast<unsigned char>(ApCurThread->switch_flags & ~(kAcceptBeforeTime | kMessageInterrupts | kDeadlinePassed));
    ApCurThread->wait_state = kWaitNone;
  }
  Ascr_field_ended(k, Arca.condition);
}

// An ACCEPT that ends before the control was entered: the hooks were
// never changed, so there is nothing to put back.
void end_unentered(AcceptState *s, int key) {
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kControlForm);
  Aterm_key_handling(key);
  Aclear_conio_data();
  A_may_interrupt = 0;
  if (ApCurThread) {
    ApCurThread->switch_flags =
        static_cast<unsigned char>(ApCurThread->switch_flags & ~(kAcceptBeforeTime | kMessageInterrupts | kDeadlinePassed));
    ApCurThread->wait_state = kWaitNone;
  }
  Ascr_field_ended(key, Arca.condition);
}

// Activates the control for the entry: non-zero when it took the input.
int begin_control_entry(AcceptState *s) {
  *Aui_w_entry_err() = numeric_entry_error;
  int32_t activation = 0;
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kFlagCheckNumbers);
  if (s->numeric_class) {
    set_numeric_entry_chars(s, s->item.type);
    if (ACGetValueTinyint("KBD_CHECK_NUMBERS", 0) == 2) s->state_flags |= kFlagCheckNumbers;
    activation |= 0x2000;
  } else {
    uint64_t style = 0;
    if (w_control(CONTROL_GET_TYPE, s->control, nullptr) == kCtlEntryField &&
        w_control(CONTROL_GET_STYLE, s->control, &style) && (style & 0x20000))
      set_numeric_entry_chars(s, 16);
    else
      set_entry_point_and_currency(s);
  }
  *Aui_w_exc_okay() = static_cast<unsigned char>(s->options & 0x1);
  *Aui_w_term_key() = find_hot_key;
  int64_t timeout = -1;
  if (ApCurThread && (ApCurThread->switch_flags & kAcceptBeforeTime)) {
    const long left = AcomputeTimeout(static_cast<long>(ApCurThread->wake_seconds), ApCurThread->wake_hundredths);
    timeout = left > 0 ? left : 0;
  }
  s->timeout = timeout;
  *Aui_w_timeout() = timeout;
  return w_control(CONTROL_ACTIVATE, s->control, &activation);
}

void wait_for_input(AcceptState *s) {
  AYield(kWaitAccept, input_ready, s);
  input_ready(s);
}

// Waits until the control's window is activated for this thread (the
// scheduler runs it again when AcanvasActivated names that window), or the
// input is free again; the resume routine at once without a dispatcher.
void wait_for_window(AcceptState *s, void (*resume)(void *)) {
  if (ApCurThread) ApCurThread->canvas = canvas_arg(s->active_at_start);
  AYield(kWaitSuspended, resume, s);
  resume(s);
}

// Activates the control again and waits; a refusal ends with 97.
void reactivate(AcceptState *s) {
  if (begin_control_entry(s)) wait_for_input(s);
  else Actl_accept_done(s, 97);
}

void enter_control(AcceptState *s) {
  if (Amessage_interrupt || Asimulated_accept_timeout) {
    const int key = Amessage_interrupt ? -103 : -100;
    Amessage_interrupt = Asimulated_accept_timeout = 0;
    *Aui_w_exception() = 1;
    end_unentered(s, key);
    return;
  }
  A_may_interrupt = 1;
  s->saved_entry_err = *Aui_w_entry_err();
  s->saved_num_chars = *Aui_w_num_chars();
  s->saved_term_key = *Aui_w_term_key();
  s->saved_exc_okay = *Aui_w_exc_okay();
  if (s->options & 0x8000) conio.given |= kGivenBell;
  if ((conio.given & kGivenBell) && ACGetValueBool("BELL", 0)) w_putc(7);
  s->numeric_class = !(s->state_flags & kNoItem) && numeric_item(s->item.type) ? 1 : 0;
  const int ok = begin_control_entry(s);
  trace(ok != 0, s->control);
  if (ok) {
    wait_for_input(s);
    return;
  }
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kControlForm);
  *Aui_w_entry_err() = s->saved_entry_err;
  *Aui_w_num_chars() = s->saved_num_chars;
  *Aui_w_term_key() = s->saved_term_key;
  *Aui_w_exc_okay() = s->saved_exc_okay;
  Aterm_key_handling(97);
  Aclear_conio_data();
  A_may_interrupt = 0;
  if (ApCurThread)
    ApCurThread->switch_flags = static_cast<unsigned char>(ApCurThread->switch_flags & ~(kAcceptBeforeTime | kDeadlinePassed));
  Ascr_field_ended(97, Arca.condition);
}

void input_ready(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (Amessage_interrupt) {
    Amessage_interrupt = 0;
    *Aui_w_exception() = 1;
    w_control(CONTROL_CANCEL, s->control, nullptr);
    Actl_accept_done(s, -103);
    return;
  }
  const long t = AacceptTimeoutOverride;
  AacceptTimeoutOverride = -1;
  WINPUT_RESULT result = {0, 0};
  WEVENT event;
  memset(&event, 0, sizeof event);
  const int r = w_process_input(1, &result, &event, static_cast<int>(t));
  s->last_event = event;
  if (AcceptState *me = Acurrent_accept_state(); me->deferred_unwind) {
    const int code = me->deferred_unwind;
    me->deferred_unwind = 0;
    Alongjmp(kEventExitFrame, code);
  }
  if (r) {
    // Another thread holds the input: wait for the window instead.
    if (AblockingThread && AblockingThread != AhCurThread) wait_for_window(s, AwakeControl);
    else wait_for_input(s);
    return;
  }
  Actl_accept_done(s, result.code);
}

// Whether a leave event found while waiting for the window runs the end
// step (hot keys, validation) or ends the ACCEPT at once. ECN_2400
// negative: by the program's screen semantics level.
bool leave_runs_end_step() {
  const short ecn = ACGetValueShort("ECN_2400", 0);
  if (ecn < 0) return *Aui_w_semantics() > 59;
  return (ecn & 0xFF) != 0;
}

void window_ready(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (!w_peek_goto(&s->last_event)) {
    enter_control(s);
    return;
  }
  *Aui_w_exception() = 1;
  if (leave_runs_end_step()) {
    // The end step restores hooks that the entry saves.
    s->saved_entry_err = *Aui_w_entry_err();
    s->saved_num_chars = *Aui_w_num_chars();
    s->saved_term_key = *Aui_w_term_key();
    s->saved_exc_okay = *Aui_w_exc_okay();
    Actl_accept_done(s, -102);
  } else {
    end_unentered(s, -102);
  }
}

bool all_blank(const char *text, int length) {
  for (int i = 0; i < length; ++i)
    if (!isspace(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The hot-key program of the key with the control's value; true when the
// ACCEPT goes on in the control (re-activated), with *key changed else.
bool run_hot_key(AcceptState *s, int *key) {
  const int hot = find_hot_key(*key);
  if (hot <= 0) return false;
  const uint32_t h = s->control;
  const int kind = w_control(CONTROL_GET_TYPE, h, nullptr);
  const int type = w_control(CONTROL_GET_VALUE_TYPE, h, nullptr);
  char local[201];
  char *buffer = local;
  char *allocated = nullptr;
  int room = 200;
  if (kind == kCtlComboBox || kind == kCtlEntryField) {
    CONTROL_PROP p;
    memset(&p, 0, sizeof p);
    p.code = kind == kCtlComboBox ? 4 : 3;
    const long length = w_control(CONTROL_GET_PROP, h, &p) ? static_cast<long>(p.number) : 0;
    room = length <= 0 ? 32760 : static_cast<int>(length);
    if (room > 200) {
      allocated = static_cast<char *>(Amalloc(static_cast<unsigned>(room) + 1, 0, __FILE__, __LINE__, "hot-key program value", nullptr));
      if (allocated) buffer = allocated;
      else room = 200;
    }
  } else if (type == 2 || type == 5) {
    // A 64-bit number with its sign and the closing zero.
    room = 20;
  }
  CONTROL_VALUE v;
  memset(&v, 0, sizeof v);
  v.text = buffer;
  v.length = room;
  w_control(CONTROL_GET_VALUE, h, &v);
  int r = 0;
  if (type == 1) {
    const int n = v.length < 0 ? 0 : (v.length > room ? room : v.length);
    buffer[n] = '\0';
    conio.size = n;
    r = call_hot_key(Ahotkey[hot - 1], *key, buffer, n);
    v.text = buffer;
    v.length = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(room)));
  } else {
    char number[21];
    const int n = snprintf(number, sizeof number, "%09lld", static_cast<long long>(v.number));
    r = call_hot_key(Ahotkey[hot - 1], *key, number, n);
    number[sizeof number - 1] = '\0';
    if (type == 2 || type == 5) {
      long long back = 0;
      if (sscanf(number, "%lld", &back) == 1) v.number = back;
    } else {
      v.text = number;
      v.length = static_cast<int32_t>(strlen(number));
    }
  }
  w_control(CONTROL_SET_VALUE, h, &v);
  if (!(s->state_flags & kNoItem)) {
    opB = s->item;
    Aget_ctl_value(h, 0);
  }
  if (allocated) Afree(allocated, __FILE__, __LINE__, nullptr);
  if (r == -1) {
    *key = 0;
    *Aui_w_exception() = 0;
    if (w_travel_ok(-1)) *Aui_w_travel_key() = 17;
    return false;
  }
  if (r <= 0) {
    *Aui_w_exception() = 1;
    return true;
  }
  *key = r;
  *Aui_w_exception() = 1;
  return false;
}

// The value is refused: the entry goes on (true) or may end (false).
bool refused_by_checks(AcceptState *s, int key, bool required, bool numbers, bool validate) {
  const uint32_t h = s->control;
  char *text = nullptr;
  int length = 0;
  const bool has_text = Aget_ctl_test_data(h, &text, &length) != 0;
  if (required && (s->options & 0x40) && (!has_text || all_blank(text, length))) {
    Aentry_error(2, key);
    return true;
  }
  if (numbers && (s->state_flags & kFlagCheckNumbers) && has_text) {
    char copy[51];
    bool bad = length > 50;
    if (!bad) {
      memcpy(copy, text, static_cast<size_t>(length));
      copy[length] = '\0';
      bad = !check_numeric_format(&s->item, copy);
    }
    if (bad) {
      char message[160];
      snprintf(message, sizeof message, "%s%s", entry_error_text(21), Aui_Wfield_format());
      show_entry_error(message, key);
      return true;
    }
  }
  if (!validate) return false;
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = kMsgValidate;
  e.window = static_cast<uint32_t>(w_control(CONTROL_GET_CANVAS, h, nullptr));
  e.control = h;
  e.id = static_cast<int16_t>(w_control(CONTROL_GET_ID, h, nullptr));
  if (w_suppress_event(&e)) return false;
  CONTROL_VALIDATION v;
  memset(&v, 0, sizeof v);
  v.event = &e;
  v.report = 1;
  w_control(CONTROL_VALIDATE, h, &v);
  return v.result != 0;
}

}  // namespace

void Actl_accept_done(AcceptState *s, int key) {
  const uint32_t h = s->control;
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kFlagEcho);
  if (key == -102 && s->last_event.type == kCmdActivate && Auser_thread_count() > 1) {
    // The user activated a window of another thread: it goes to that
    // thread's ACCEPT, and this one waits until its own window is active.
    const uint32_t w = s->last_event.window;
    uint64_t style = 0;
    w_canvas(CANVAS_GET_STYLE, canvas_arg(w), &style);
    const ThreadRecord *t = ApCurThread;
    if ((style & kStyleOwnThread) && t && w_canvas(CANVAS_GET_CONTROLLER, canvas_arg(w), nullptr) != t->window_context) {
      AcanvasActivated = canvas_arg(w);
      if (ACGetValueBool("ECN_2476", 0))
        s->active_at_start = static_cast<uint32_t>(w_control(CONTROL_GET_ACTIVATABLE_CANVAS, h, nullptr));
      wait_for_window(s, AwakeControl);
      return;
    }
  }
  if (key == -102 && s->last_event.type == kCmdHelp && s->last_event.data1 != 0) {
    run_help_program(s);
    reactivate(s);
    return;
  }
  if (key == -101) {
    // The interrupt key: a pending request that could not act at once
    // ends the ACCEPT (the interpreter acts at its next check).
    A_interrupt();
    if (!A_intrpt) {
      reactivate(s);
      return;
    }
  }
  const bool item = !(s->state_flags & kNoItem);
  if (item) {
    const bool notice = key == -102 && s->last_event.type >= kFirstNotice;
    if (key != -103 && !notice && w_control(CONTROL_GET_VALUE_TYPE, h, nullptr) == 1 &&
        w_control(CONTROL_GET_TYPE, h, nullptr) != kCtlKind15)
      s->state_flags |= kFlagEcho;
    opB = s->item;
    Aget_ctl_value(h, 1);
  }
  const bool travel = *Aui_w_travel_key() != 0;
  if (!travel && key != -103 && run_hot_key(s, &key)) {
    reactivate(s);
    return;
  }
  if (!*Aui_w_travel_key() && key == 0) key = ACGetValueShort("KBD_AUTO_RETURN", 0);
  const bool exception = *Aui_w_exception() != 0;
  bool checks = false, validate = false;
  if (key == -102) {
    const int type = s->last_event.type;
    if (type == 3 || type == 7) checks = validate = true;
    else s->state_flags |= kEndedException;
  } else if (key == -103) {
    s->state_flags |= kEndedException;
  } else if (exception) {
    if (!*Aui_w_travel_key()) s->state_flags |= kEndedException;
    else checks = true;
  } else {
    s->state_flags = static_cast<unsigned char>(s->state_flags & ~kEndedException);
    checks = validate = true;
  }
  if (checks && refused_by_checks(s, key, true, true, validate)) {
    reactivate(s);
    return;
  }
  ending_steps(s, key);
}

extern "C" void AwakeControl(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (Amessage_interrupt || Asimulated_accept_timeout) {
    const int key = Amessage_interrupt ? -103 : -100;
    Amessage_interrupt = Asimulated_accept_timeout = 0;
    *Aui_w_exception() = 1;
    ending_steps(s, key);
    return;
  }
  if (w_peek_goto(&s->last_event)) {
    Actl_accept_done(s, -102);
    return;
  }
  if (begin_control_entry(s)) wait_for_input(s);
  else if (ACGetValueBool("ECN_2380", 0)) Actl_accept_done(s, 97);
  else wait_for_input(s);
}

extern "C" void AcptControl(int no_item, uint32_t handle) {
  AcceptState *s = Acurrent_accept_state();
  s->state_flags = static_cast<unsigned char>((s->state_flags & ~(kNoItem | kEndedException)) | kControlForm);
  if (no_item) s->state_flags |= kNoItem;
  else s->item = opB;
  s->options = conio.accept_options;
  if (!handle) handle = Afind_control_by_position();
  s->control = handle;
  ThreadRecord *t = ApCurThread;
  if (t && t->event_procedures && AblockingThread) AsuspendBlockingThread();
  if (t && t->timeout >= 0) {
    AsetAcceptBeforeTime(t->timeout);
    t->timeout = -1;
  }
  // The control's window; with other threads this one waits until it is
  // active when another thread holds the input or owns the active window.
  const int which = ACGetValueBool("ECN_1936", 0) ? CONTROL_GET_ACTIVATABLE_CANVAS : CONTROL_GET_CANVAS;
  const uint32_t window = static_cast<uint32_t>(w_control(which, handle, nullptr));
  s->active_at_start = window;
  if (t) t->canvas = canvas_arg(window);
  if (t && !t->event_procedures && window && Auser_thread_count() > 1 &&
      (AblockingThread || window != static_cast<uint32_t>(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr))) &&
      (AblockingThread || w_canvas(CANVAS_GET_ACTIVE_CONTROLLER, nullptr, nullptr) != t->window_context)) {
    wait_for_window(s, window_ready);
    return;
  }
  enter_control(s);
}

extern "C" void Aacpt_ctl_op(int no_item, uint32_t handle) {
  ThreadRecord *t = ApCurThread;
  const short seconds = ACGetValueShort("ACCEPT_TIMEOUT", 0);
  if (t && seconds > 0 && t->timeout < 0) t->timeout = seconds * 100L;
  AcptControl(no_item, handle);
}

void Aaccept_control_ext2(uint32_t item) {
  const uint16_t handle_operand = cobexec::extops::next_word();
  conio.accept_options = cobexec::extops::next_word();
  if (item) cobexec::extops::load_into(&opB, item);
  uint32_t h = 0;
  if (handle_operand) {
    OperandRecord r{};
    cobexec::extops::load_into(&r, handle_operand);
    if (r.address && r.size >= 4) memcpy(&h, r.address, 4);
  }
  Aacpt_ctl_op(item == 0, h);
}
