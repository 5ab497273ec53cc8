// The field ACCEPT: the statement's life cycle on a COBOL thread around the
// screen manager's entry. A wait for input is a yield with a resume
// routine; everything the statement needs between its start and its end
// lives in the thread's accept state, never on the stack.
#include <ctype.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <unordered_map>

#include "cobexec/runtime.h"
#include "kelmo/casemap.h"
#include "kelmo/config.h"
#include "kelmo/hostmode.h"
#include "kelmo/message.h"
#include "kelmo/jumpmark.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/events.h"
#include "zakterm/inputmode.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

// The resume after the wait for the ACCEPT's window, and the entry's
// preparation it goes on with.
void aaccept_resume(void *state);
void prepare_entry(AcceptState *s);

namespace {

// The style bit of a floating window that belongs to the COBOL thread that
// made it: only that thread's ACCEPT takes its input.
constexpr uint64_t kStyleOwnThread = 0x10000;

void *canvas_arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

// One state per thread handle: a handle used again by a new thread finds
// the old record, which every ACCEPT starts afresh.
std::unordered_map<AHandle, std::unique_ptr<AcceptState>> g_states;

bool numeric(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40; }
bool numeric_edited(int t) { return t == 0 || t == 1 || t == 48; }
bool national(int t) { return t >= 32 && t <= 34; }
bool convert_given() { return (conio.attributes & 0x8000) != 0; }

void set_exception_flag(bool on) { Arca.condition = on ? 1 : 0; }

// A field of a screen ACCEPT of the running program: the statement owns
// the time-out deadline across its fields (a hot-key program's own ACCEPT
// inside the field is not one of them).
bool screen_field() {
  const ThreadRecord *t = ApCurThread;
  return t && t->screen_thread.field_pending && t->screen_thread.field_program == Apgm;
}

// The steps every end of an ACCEPT shares.
void ending_steps(int key) {
  const int k = Aterm_key_handling(key);
  Aclear_conio_data();
  A_may_interrupt = 0;
  if (ApCurThread) {
    // The deadline of a screen statement outlives its field: the statement's
    // end takes it away.
    const unsigned char clear =
        screen_field() ? kMessageInterrupts : (kAcceptBeforeTime | kMessageInterrupts | kDeadlinePassed);
    ApCurThread->switch_flags = static_cast<unsigned char>(ApCurThread->switch_flags & ~clear);
    ApCurThread->wait_state = kWaitNone;
  }
  // A field of a screen ACCEPT: the statement goes on.
  Ascr_field_ended(k, Arca.condition);
}

// The immediate endings of an ACCEPT: a message that interrupts it, a
// simulated time-out. True when the ACCEPT ended.
bool immediate_endings() {
  if (Amessage_interrupt) {
    Amessage_interrupt = 0;
    *Aui_w_exception() = 1;
    ending_steps(-103);
    return true;
  }
  if (Asimulated_accept_timeout) {
    Asimulated_accept_timeout = 0;
    *Aui_w_exception() = 1;
    ending_steps(-100);
    return true;
  }
  return false;
}

// Without a terminal on the standard input the ACCEPT reads a line, as
// piped input gives it; not on an application host, whose input is the
// display host's.
bool line_input() { return !isatty(0) && !Aui_w_application_host()[0]; }

void accept_line(int no_item) {
  char line[2050];
  if (!w_cmd_in(line, sizeof line)) line[0] = '\0';
  size_t n = strcspn(line, "\n");
  line[n] = '\0';
  if (no_item || !opA.address || opA.size <= 0) return;
  const size_t size = static_cast<size_t>(opA.size);
  if (n > size) n = size;
  memcpy(opA.address, line, n);
  memset(opA.address + n, ' ', size - n);
}

// Waits until the window the ACCEPT started in is activated (the
// scheduler runs the thread again when AcanvasActivated names it), or until
// the input is free again; the resume routine at once when there is no
// dispatcher to yield to.
void wait_for_window(AcceptState *s, void (*resume)(void *)) {
  if (ApCurThread) ApCurThread->canvas = canvas_arg(s->active_at_start);
  AYield(kWaitSuspended, resume, s);
  resume(s);
}

// Waits for input: the yield, and its resume routine at once when there
// is no dispatcher to yield to.
void wait_for_input(AcceptState *s) {
  AYield(kWaitAccept, accept_input_ready, s);
  accept_input_ready(s);
}

// KBD_SCREEN_DEFAULT: what the screen shows at the field becomes the
// default. The read counts characters, and a wide character gives more
// than one byte (four at most): it goes to a scratch area of that size, and
// only as many bytes as the entry buffer holds are kept.
void read_screen_default(AcceptState *s) {
  char scratch[4 * kEntryMax + 4];
  int got = 0;
  w_read_wide(conio.line, static_cast<int>(conio.column), static_cast<int>(conio.size), scratch, &got);
  if (got < 0) got = 0;
  if (got > kEntryMax) got = kEntryMax;
  memcpy(s->buffer, scratch, static_cast<size_t>(got));
  s->buffer[got] = '\0';
}

// Puts back the input mode that AUTO_INPUT_MODE switched for a national
// item, once.
void restore_input_mode(AcceptState *s) {
  if (s->saved_input_mode < 0) return;
  w_input_mode(s->saved_input_mode);
  s->saved_input_mode = -1;
}

void store_text(AcceptState *s) {
  const char *text = s->buffer;
  const size_t n = strlen(text);
  OperandRecord &item = opA;
  if (!item.address || item.size <= 0) return;
  const size_t size = static_cast<size_t>(item.size);
  if (Apgm && Apgm->compat == 1 && (numeric(item.type) || item.type == 40)) {
    // Right-aligned with leading zeros.
    memset(item.address, '0', size);
    size_t m = n < size ? n : size;
    memcpy(item.address + size - m, text + n - m, m);
    if (item.type == 18) item.address[size - 1] = '+';
    if (item.type == 19) item.address[0] = '+';
    return;
  }
  const size_t m = n < size ? n : size;
  memcpy(item.address, text, m);
  memset(item.address + m, ' ', size - m);
}

}  // namespace

AcceptState *Acurrent_accept_state(void) {
  auto &slot = g_states[ApCurThread ? AhCurThread : 0];
  if (!slot) slot = std::make_unique<AcceptState>();
  return slot.get();
}

unsigned char Aprompting = 0;

AcceptState *Aaccept_state_of(AHandle h) {
  const auto it = g_states.find(h);
  return it == g_states.end() ? nullptr : it->second.get();
}

int Aterm_key_handling(int key) {
  set_exception_flag(false);
  AcceptState *s = Acurrent_accept_state();
  const bool marked = *Aui_w_exception() != 0;
  const bool input_error = *Aui_w_input_error() != 0;
  unsigned char b1 = '0', b2 = '0', b3 = 0;
  bool flag = false;
  int k = key;
  switch (key) {
    case -1:
      b1 = '2', b2 = 0, b3 = 0, flag = true;
      if (ACGetValueTinyint("EOF_ABORTS", 0) != 0) A_hangup();
      break;
    case -100: k = 99, b1 = '3', b2 = 0, b3 = 99, flag = true; break;
    case -102: {
      k = 96, b1 = '4', b2 = 0, b3 = 96, flag = true;
      OperandRecord item;
      if (Aload_special_item(kSpecialEventStatus, &item) && item.size >= 24) {
        const WEVENT &e = s->last_event;
        unsigned char *p = item.address;
        memset(p, 0, 24);
        p[2] = static_cast<unsigned char>(e.type >> 8);
        p[3] = static_cast<unsigned char>(e.type);
        memcpy(p + 4, &e.window, 4);
        const uint32_t h = e.data4 ? static_cast<uint32_t>(e.data4) : e.control;
        memcpy(p + 8, &h, 4);
        p[12] = static_cast<unsigned char>(e.id >> 8);
        p[13] = static_cast<unsigned char>(e.id);
        memcpy(p + 14, &e.data1, 2);
        memcpy(p + 16, &e.data2, 8);
        if (item.size == 21 || item.size == 25) p[item.size - 1] = 0;
      }
      break;
    }
    case -103:
      k = 95, b1 = '5', b2 = 0, b3 = 95, flag = true;
      if (ApCurThread) ApCurThread->message_flags |= kMessageEndedAccept;
      break;
    default:
      if (key >= 0) {
        if (input_error) b1 = '1', b2 = static_cast<unsigned char>(key), b3 = b2, flag = true;
        else if (marked) b1 = '1', b2 = static_cast<unsigned char>(key), b3 = b2, flag = (conio.accept_options & 0x8) != 0;
        else if (key == 0) b1 = '0', b2 = '1', b3 = 0;
        else b3 = static_cast<unsigned char>(key), flag = key == 98;
      } else if (marked || input_error) {
        b1 = '1', b2 = static_cast<unsigned char>(key), b3 = 0;
        flag = input_error || (conio.accept_options & 0x8) != 0;
      }
      break;
  }
  const long numeric_value = k < 0 ? 0 : k;
  const OperandRecord saved_b = opB;
  mk_binary(&opB, numeric_value);
  Acrtstatus(b1, b2, b3);
  opB = saved_b;
  s->last_key = static_cast<int16_t>(k < 0 ? 0 : k);
  set_exception_flag(flag);
  return k;
}

int AtestWindowActivation(int window) {
  if (Auser_thread_count() < 2) return 1;
  void *const w = canvas_arg(static_cast<uint32_t>(window));
  uint64_t style = 0;
  w_canvas(CANVAS_GET_STYLE, w, &style);
  if (!(style & kStyleOwnThread)) return 1;
  const ThreadRecord *t = ApCurThread;
  if (t && w_canvas(CANVAS_GET_CONTROLLER, w, nullptr) == t->window_context) return 1;
  // Another thread's window: it may be activated while that thread waits
  // for it.
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next) {
    const AHandle h = *static_cast<const AHandle *>(n->data);
    const ThreadRecord *o = Athread_of(h);
    const AcceptState *s = Aaccept_state_of(h);
    if (o && s && o->wait_state == kWaitSuspended && s->active_at_start == static_cast<uint32_t>(window)) return 1;
  }
  return 0;
}

void get_key_status(OperandRecord *operand) {
  int r = 0;
  const int fallback = ACGetValueShort("INPUT_STATUS_DEFAULT", 0) % 10;
  if (!*Aui_w_in_file() || ACGetValueBool("SCRIPT_STATUS", 0)) {
    if (!AblockingThread || AblockingThread == AhCurThread) {
      const int a = w_key_avail();
      r = a < 0 ? fallback : (a ? 1 : 0);
    }
  } else {
    r = fallback;
  }
  *operand = OperandRecord{};
  const int w = cobexec::work_length(cobexec::running_cvt());
  operand->decDigits[w - 1] = static_cast<unsigned char>(r);
  operand->sigDigits = operand->digits = 1;
  operand->sign = SIGN_POSITIVE;
  operand->type = OP_NCS;
  operand->valueInside = 1;
}

int begin_entry(AcceptState *s) {
  s->saved_entry_err = *Aui_w_entry_err();
  s->saved_num_chars = *Aui_w_num_chars();
  s->saved_term_key = *Aui_w_term_key();
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~kCheckFormat);
  if (!(s->state_flags & kNoItem) && s->numeric_class && convert_given()) {
    s->entry_flags |= kEntryNumeric;
    *Aui_w_entry_err() = numeric_entry_error;
    numeric_entry_setup(s, &opA);
  } else {
    set_entry_point_and_currency(s);
  }
  if (Aprompting) s->entry_flags |= kEntryPromptAll;
  if (conio.prompt_char) ACSetValueByte("SCRN_PROMPT", 0, static_cast<char>(conio.prompt_char));
  *Aui_w_exc_okay() = static_cast<unsigned char>(conio.accept_options & 0x1);
  *Aui_w_term_key() = find_hot_key;
  s->item = opA;
  int64_t timeout = -1;
  if (ApCurThread && (ApCurThread->switch_flags & kAcceptBeforeTime)) {
    const long left = AcomputeTimeout(static_cast<long>(ApCurThread->wake_seconds), ApCurThread->wake_hundredths);
    timeout = left > 0 ? left : 0;
  }
  s->timeout = timeout;
  *Aui_w_timeout() = timeout;
  return w_begin_accept((s->state_flags & kNoItem) ? nullptr : s->buffer, conio.line, static_cast<int>(conio.column),
                        static_cast<int>(conio.size),
                        static_cast<int>((conio.attributes & 0xFFF) | s->entry_flags), conio.extra_attributes, 0, 0);
}

void start_entry(AcceptState *s) {
  apply_erase_and_scroll();
  apply_statement_colors();
  *Aui_w_in_cursor() = conio.cursor_offset;
  const long c = read_cursor_item();
  if (c >= 0) {
    OperandRecord item;
    Aload_special_item(kSpecialCursor, &item);
    const long d = item.digits > 0 && item.digits < 6 ? 100 : (item.size < 6 ? 100 : 1000);
    *Aui_w_in_cursor() = static_cast<int16_t>(c / d - 1 == conio.line ? c % d - conio.column - 1 : 0);
  }
  if (begin_entry(s)) wait_for_input(s);
  else finish_accept(s, 0);
}

void accept_input_ready(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (Amessage_interrupt) {
    Amessage_interrupt = 0;
    *Aui_w_exception() = 1;
    finish_accept(s, -103);
    return;
  }
  const long t = AacceptTimeoutOverride;
  AacceptTimeoutOverride = -1;
  A_may_interrupt = 1;
  WINPUT_RESULT result = {};
  WEVENT event;
  memset(&event, 0, sizeof event);
  const int r = w_process_input(1, &result, &event, static_cast<int>(t));
  // Under ECN_1961 the event goes to the thread that runs now: an event
  // procedure may have switched threads under the call.
  AcceptState *into = Aecn1961 ? Acurrent_accept_state() : s;
  into->last_event = event;
  if (AcceptState *me = Acurrent_accept_state(); me->deferred_unwind) {
    // An event procedure left its program during the wait: its exit goes
    // on from here, where no screen-manager frame lies below.
    const int code = me->deferred_unwind;
    me->deferred_unwind = 0;
    Alongjmp(kEventExitFrame, code);
  }
  if (r) {
    if (AblockingThread && AblockingThread != AhCurThread) {
      // Another thread holds the input: this one waits until it may take
      // it again, and shows its field anew then.
      wait_for_window(s, AwakeAccept);
      return;
    }
    wait_for_input(s);
    return;
  }
  finish_accept(s, result.code);
}

void AwakeAccept(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (Amessage_interrupt || Asimulated_accept_timeout) {
    const int key = Amessage_interrupt ? -103 : -100;
    Amessage_interrupt = Asimulated_accept_timeout = 0;
    *Aui_w_exception() = 1;
    restore_input_mode(s);
    ending_steps(key);
    return;
  }
  if (w_peek_goto(&s->last_event)) {
    finish_accept(s, -102);
    return;
  }
  if (ACGetValueBool("ECN_2198", 0)) w_canvas(CANVAS_ACTIVATE_CONTEXT, nullptr, nullptr);
  if (begin_entry(s)) wait_for_input(s);
  else finish_accept(s, 0);
}

void aaccept_resume(void *state) {
  auto *s = static_cast<AcceptState *>(state);
  if (!Asimulated_accept_timeout && w_peek_goto(&s->last_event)) {
    restore_input_mode(s);
    ending_steps(-102);
    return;
  }
  if (immediate_endings()) return;
  prepare_entry(s);
}

void finish_accept(AcceptState *s, int key) {
  if (key == -102 && s->last_event.type == 6 && AiInternalThreadCount + 1 < AThreadCount) {
    // The user activated a window of another thread: it goes to that
    // thread's ACCEPT, and this one waits until its own window is active.
    const uint32_t w = s->last_event.window;
    uint64_t style = 0;
    w_canvas(CANVAS_GET_STYLE, canvas_arg(w), &style);
    const ThreadRecord *t = ApCurThread;
    if ((style & kStyleOwnThread) && t &&
        w_canvas(CANVAS_GET_CONTROLLER, canvas_arg(w), nullptr) != t->window_context) {
      AcanvasActivated = canvas_arg(w);
      wait_for_window(s, AwakeAccept);
      return;
    }
  }
  if (key == -102 && s->last_event.type == 8 && s->last_event.data1 != 0) {
    // Cmd-Help: the help program runs and the entry goes on.
    run_help_program(s);
    if (begin_entry(s)) wait_for_input(s);
    else finish_accept(s, 0);
    return;
  }
  if (key == -101) {
    // The interrupt key: the entry goes on unless the request could not
    // act at once; then the ACCEPT ends and the interpreter acts at its
    // next check.
    A_interrupt();
    if (!A_intrpt) {
      if (begin_entry(s)) wait_for_input(s);
      else finish_accept(s, 0);
      return;
    }
  }
  *Aui_w_entry_err() = s->saved_entry_err;
  *Aui_w_num_chars() = s->saved_num_chars;
  *Aui_w_term_key() = s->saved_term_key;
  ACSetValueByte("SCRN_PROMPT", 0, ACGetValueByte("SCRN_PROMPT_DEFAULT", 0));
  const bool travel = *Aui_w_travel_key() != 0;
  if (!travel) {
    const int hot = find_hot_key(key);
    if (hot > 0) {
      const bool had_text = s->buffer[0] != 0;
      char text[kEntryRoom + 256];
      snprintf(text, sizeof text, "%s", s->buffer);
      const int r = call_hot_key(Ahotkey[hot - 1], key, text, 200);
      const size_t back = strnlen(text, kEntryMax);
      memcpy(s->buffer, text, back);
      s->buffer[back] = '\0';
      if (had_text || s->buffer[0]) s->entry_flags |= kEntryDefault;
      if (r == -1) {
        if (w_travel_ok(-1)) *Aui_w_travel_key() = 17;
        key = 0;
        *Aui_w_exception() = 0;
      } else if (r <= 0) {
        if (!*Aui_w_data_entered()) {
          const long pending = s->timeout;
          if (pending >= 0) AsetAcceptBeforeTime(pending);
          else if (ApCurThread) ApCurThread->switch_flags &= static_cast<unsigned char>(~kAcceptBeforeTime);
        }
        if (begin_entry(s)) wait_for_input(s);
        else finish_accept(s, 0);
        return;
      } else {
        key = r;
        *Aui_w_exception() = 1;
      }
      w_goto(conio.line, static_cast<int>(conio.column + conio.size));
    }
  }
  if (!*Aui_w_travel_key() && key == 0) key = ACGetValueShort("KBD_AUTO_RETURN", 0);
  if (key == -103) s->state_flags |= kEndedException;
  else if (key == -102) {
    if (s->last_event.type != 3 && s->last_event.type != 7) s->state_flags |= kEndedException;
  } else if (*Aui_w_exception() && !*Aui_w_travel_key()) {
    s->state_flags |= kEndedException;
  }
  const bool exception = (s->state_flags & kEndedException) != 0;
  if (!(s->state_flags & kNoItem)) {
    opA = s->item;
    const uint32_t o = conio.accept_options;
    const char kase = static_cast<char>(toupper(static_cast<unsigned char>(ACGetValueByte("KBD_CASE", 0))));
    if (o & 0x20) Acopy_upper(s->buffer, s->buffer);
    else if ((o & 0x400) || kase == 'L') Acopy_lower(s->buffer, s->buffer);
    else if (kase == 'U') Acopy_upper(s->buffer, s->buffer);
    const bool keep = ACGetValueBool("KBD_KX_2_DEFAULT_HANDLING", 0) && *Aui_w_out_cursor() == 0 &&
                      !s->buffer[0] && !*Aui_w_data_entered();
    if (!keep) {
      const int length = static_cast<int>(strlen(s->buffer));
      if ((o & 0x40) && !length && !exception) {
        Aentry_error(2, key);
        start_entry(s);
        return;
      }
      int z = (o & 0x80) ? 1 : 0;
      if ((o & 0x100) && !exception && length && (s->buffer[0] == ' ' || length < conio.size)) {
        Aentry_error(3, key);
        start_entry(s);
        return;
      }
      if ((o & 0x200) && length && strspn(s->buffer, "0123456789") == static_cast<size_t>(length)) z = 3;
      if ((s->state_flags & kCheckFormat) && !check_numeric_format(&opA, s->buffer)) {
        numeric_entry_error(3);
        start_entry(s);
        return;
      }
      if (z || convert_given()) {
        const int r = Acnvert(s->buffer, length, z | (convert_given() ? 0x10 : 0), nullptr);
        if (r == 0 && (o & 0x10)) key = 98;
        if (r == 2 && (o & 0x40) && !exception) {
          Aentry_error(2, key);
          start_entry(s);
          return;
        }
      } else {
        store_text(s);
      }
    }
    restore_input_mode(s);
    if ((o & 0x2)) {
      redisplay_accepted(s->entry_width);
      w_flush(1);
    }
  }
  if (conio.cursor_item) {
    // The output cursor plus 1 into the item of the CURSOR phrase.
    const OperandRecord saved_a = opA, saved_b = opB;
    A_load_op(static_cast<uint32_t>(conio.cursor_item));
    mk_binary(&opB, *Aui_w_out_cursor() + 1);
    int16_t r = 0, c = 0;
    cobexec::ops::move_num(&opA, &opB, 0, &r, &c, cobexec::running_cvt());
    opA = saved_a;
    opB = saved_b;
  }
  store_cursor_item();
  ending_steps(key);
}

// The entry's preparation, from the statement's options in conio and the
// item in opA.
void prepare_entry(AcceptState *s) {
  const bool no_item = (s->state_flags & kNoItem) != 0;
  s->entry_flags = 0;
  s->numeric_class = 0;
  s->saved_input_mode = -1;  // no mode to put back
  A_may_interrupt = 1;
  w_canvas(CANVAS_ACTIVATE_CONTEXT, nullptr, nullptr);
  if (ACGetValueBool("FLUSH_ON_ACCEPT", 0)) Aidx_sync(1);
  if (conio.control_text_length > 0) Ado_control(1);
  if (!(conio.extra_attributes & 0x4) && !Aon_screen()) {
    conio.line = 0;
    conio.column = 0;
  }
  if ((conio.given & kGivenBell) && ACGetValueBool("BELL", 0)) w_putc(7);
  s->buffer[0] = '\0';
  if (no_item) {
    s->entry_width = 0;
    conio.size = 0;
    start_entry(s);
    return;
  }
  const int type = opA.type;
  s->entry_width = static_cast<int32_t>(conio.size);
  if (conio.size == 0) {
    s->entry_width = static_cast<int32_t>((type >= 36 && type <= 38) ? opA.size / 2 : opA.size);
    conio.size = AentrySize(&opA, *Aui_w_semantics() < 4 || convert_given());
    if (s->entry_width < conio.size) s->entry_width = static_cast<int32_t>(conio.size);
  }
  if (s->entry_width > kEntryMax) {
    s->entry_width = kEntryMax;
    conio.size = kEntryMax;
  }
  if (conio.attributes & 0x80) {
    OperandRecord source = (conio.accept_options & 0x4) ? opA : opB;
    Aload_default(s->buffer, &source, s->entry_width, 1);
  } else if (ACGetValueBool("KBD_SCREEN_DEFAULT", 0)) {
    read_screen_default(s);
    s->entry_flags |= kEntryDefault;
  }
  const char *prompt = "SCRN_ALPHA_AUTO_PROMPT";
  if (numeric_edited(type)) {
    s->numeric_class = 1;
    prompt = "SCRN_EDITED_AUTO_PROMPT";
  } else if (numeric(type)) {
    s->numeric_class = 1;
    prompt = "SCRN_NUMERIC_AUTO_PROMPT";
  }
  if (((s->entry_flags & kEntryDefault) || (conio.attributes & 0x80)) && ACGetValueBool(prompt, 0))
    s->entry_flags |= kEntryAutoPrompt;
  if (national(type) && ACGetValueBool("AUTO_INPUT_MODE", 0)) s->saved_input_mode = w_input_mode(1);
  start_entry(s);
}

int Aaccept(int noOperand, int attribute_word, int option_word) {
  if (HostModeIs(8)) {
    ACSetValueBool("CGI", 0, 0);
    stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1644, 0, "Method not supported in CGI mode\n"));
    return 0;
  }
  AcceptState *s = Acurrent_accept_state();
  conio.attributes = static_cast<uint32_t>(attribute_word & 0xFFFF) | (conio.attributes & ~0xFFFFu);
  conio.accept_options = static_cast<uint32_t>(option_word);
  s->state_flags = static_cast<unsigned char>(s->state_flags & ~(kNoItem | kControlForm | kEndedException));
  if (noOperand) s->state_flags |= kNoItem;
  if (line_input() && !*Aui_WpCanvas()) {
    accept_line(noOperand);
    Aclear_conio_data();
    return 1;
  }
  ThreadRecord *t = ApCurThread;
  if (t && t->event_procedures && AblockingThread) AsuspendBlockingThread();
  const short seconds = ACGetValueShort("ACCEPT_TIMEOUT", 0);
  // A screen field runs under the deadline its statement gave (and renews
  // with RENEW_TIMEOUT): setting it again here would count ACCEPT_TIMEOUT
  // per field.
  if (t && !screen_field()) {
    if (seconds < 1) {
      if (t->timeout >= 0) AsetAcceptBeforeTime(t->timeout);
    } else {
      AsetAcceptBeforeTime(t->timeout >= 0 ? t->timeout : seconds * 100L);
    }
    t->timeout = -1;
  }
  if (conio.given & kGivenMessageSource) {
    if (t && (t->message_flags & kMessageEndedAccept)) {
      run_abort("%s", message_get(1353, 0, "Thread did not ask for message after ACCEPT terminated by one\n"));
      return 0;
    }
    int queue = 0;
    if (t && AmessageLocation(AhCurThread, t, &queue) >= 0) {
      *Aui_w_exception() = 1;
      ending_steps(-103);
      return 1;
    }
    if (t) t->switch_flags |= kMessageInterrupts;
  }
  if ((conio.extra_attributes & 0xC) != 4) {
    // The main window when none is current; a floating window that is
    // current keeps the ACCEPT.
    w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
    int row = 0, col = 0;
    w_here(&row, &col);
  }
  // The window this ACCEPT belongs to; with other threads the thread waits
  // until it is active when another thread holds the input or owns the
  // active window.
  const uint32_t active = static_cast<uint32_t>(w_canvas(CANVAS_GET_ACTIVE_IN_CONTEXT, nullptr, nullptr));
  s->active_at_start = active;
  if (t && !t->event_procedures && active && Auser_thread_count() > 1 &&
      (AblockingThread || active != static_cast<uint32_t>(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr)))) {
    if (AblockingThread || w_canvas(CANVAS_GET_ACTIVE_CONTROLLER, nullptr, nullptr) != t->window_context) {
      wait_for_window(s, aaccept_resume);
      return 1;
    }
  }
  if (immediate_endings()) return 1;
  prepare_entry(s);
  return 1;
}

namespace {
long operand_value(uint32_t operand) {
  const OperandRecord saved = opA;
  A_load_op(operand);
  OperandRecord n = opA;
  opA = saved;
  if (!Aoperand_has_storage(&n)) return 0;
  n.valueInside = 0;
  if (A_op_to_num(&n, cobexec::running_cvt()) != 0) return 0;
  return static_cast<long>(A_cvt_long(&n, cobexec::running_cvt()));
}
}  // namespace

void Aaccept_ext(int code, uint32_t operand) {
  switch (code) {
    case 53:  // LdBKeyStatus
      get_key_status(&opB);
      opB.digits = 1;
      break;
    case 55:  // LdBEscKey
      // Programs of option byte 2 take the key as two digits.
      mk_binary(&opB, Acurrent_accept_state()->last_key);
      opB.digits = Apgm && Apgm->compat == 2 ? 2 : 4;
      break;
    case 64: {  // MovCnvrtBA
      A_load_op(operand);
      Arca.condition = Acnvert(reinterpret_cast<const char *>(opB.address), static_cast<int>(opB.size), 0, nullptr) == 0;
      break;
    }
    case 92:  // SetCrsrOff
    case 93:  // SetCrsrDesc
      conio.cursor_offset = static_cast<int16_t>(operand_value(operand) - 1);
      if (code == 93) conio.cursor_item = static_cast<int32_t>(operand);
      break;
    default:
      break;
  }
}
