// ACCEPT of screen sections: the field table in the program's ACCEPT work
// areas, the first field, entering fields one at a time through the field
// ACCEPT, the before, after and exception procedures, the screen-state
// item, and the finish that stores the results. The field ACCEPT either
// makes the thread wait (and continues here later through
// AContAcceptLoop) or returns, and the statement goes on at once.
//
// Procedures run through nested performs that may leave by non-local
// jumps: nothing here holds an object with a destructor.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/control.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/uivars.h"

namespace cobexec::screen {

namespace {

// The runtime's field ACCEPT. Its end continues the statement through
// Ascr_field_ended, whether it waited for input (and this call never
// returns: the thread yielded) or not. Piped input without a window reads
// a line and has no ending: the field ends as by its end.
void standard_field_accept(int attributes, int accept_options) {
  Aaccept(0, attributes, accept_options);
  if (ApCurThread && ApCurThread->screen_thread.field_pending) {
    ApCurThread->screen_thread.termination = 0;
    *Aui_w_travel_key() = 0;
  }
}

ScreenSectionThread &ts() {
  static ScreenSectionThread none;
  return ApCurThread ? ApCurThread->screen_thread : none;
}

// The depth of the running screen statement, as kept with the deadline it
// gave: only that statement's end takes the deadline away.
unsigned char statement_level() {
  const int d = ts().depth;
  return static_cast<unsigned char>(d < 1 ? 1 : d > 255 ? 255 : d);
}

int cells_up(int64_t hundredths) { return static_cast<int>((hundredths + 99) / 100); }
bool numeric_type(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40 || (t >= 41 && t <= 45); }
bool numeric_edited(int t) { return t == 0 || t == 1 || t == 48 || t == 50; }

// An item of the running program by operand (null when none).

// The field table of the running program instance and its room.
ScrnField *table(int *capacity) {
  const ProgramRecord *p = Apgm;
  ProgramThreadInfo *r = ApPTInfo;
  *capacity = 0;
  if (!p || !r || !r->use_acpt || p->use_set_size <= p->use_acpt_size) return nullptr;
  *capacity = static_cast<int>((p->use_set_size - p->use_acpt_size) / kFieldEntrySize);
  return reinterpret_cast<ScrnField *>(r->use_acpt);
}

// The pass over the statement's description from its base.
DecodePass pass_of(const ScreenSectionState &s) {
  DecodePass pass{};
  pass.description = s.description;
  pass.size = s.description_size;
  const int plus = ACGetValueShort("SCREEN_COL_PLUS_BASE", 0);
  const ProgramRecord *p = Apgm;
  pass.column_plus_base = plus < 0 ? !(p && p->compat == 2) : plus > 0;
  pass.window_columns = Aui_w_wind()->columns;
  pass.wrap = ACGetValueBool("WRAP", 0) != 0;
  pass.base_line = s.base_line;
  pass.base_column = s.base_column;
  return pass;
}

// The CRT STATUS item gets the three key values.
void crt_status(unsigned char first, unsigned char second, unsigned char third) {
  OperandRecord r;
  if (!Aload_special_item(kSpecialCrtStatus, &r) || r.size < 1) return;
  if (numeric_type(r.type)) {
    OperandRecord value{};
    mk_binary(&value, third);
    cvt_move_num(&r, &value, nullptr, nullptr, running_cvt(), 0);
    return;
  }
  const unsigned char keys[3] = {first, second, third};
  memcpy(r.address, keys, static_cast<size_t>(r.size < 3 ? r.size : 3));
}

// The screen-state item: the action digit and three digits, then for a
// long item the control's handle (machine order) and ID (high byte
// first), 0 for plain fields and for no entry.
void write_state(const ScreenSectionState &s, char action, const ScrnField *entry) {
  if (!s.state_item) return;
  const int sequence = entry ? entry->sequence : 0;
  char text[8];
  snprintf(text, sizeof text, "%c%03d", action, sequence < 0 ? 0 : sequence % 1000);
  memcpy(s.state_item, text, 4);
  if (!(s.flags & kScreenLongState)) return;
  const uint32_t control = entry ? entry_control(*entry) : 0;
  const int id = control ? w_control(CONTROL_GET_ID, control, nullptr) : 0;
  memcpy(s.state_item + 4, &control, 4);
  s.state_item[8] = static_cast<unsigned char>((id >> 8) & 0xFF);
  s.state_item[9] = static_cast<unsigned char>(id & 0xFF);
}
// The control ID in a long screen-state item.
int state_id(const ScreenSectionState &s) {
  return (s.flags & kScreenLongState) ? static_cast<int16_t>(s.state_item[8] << 8 | s.state_item[9]) : 0;
}
int state_value(const ScreenSectionState &s) {
  int v = 0;
  for (int i = 1; i < 4; ++i) {
    const unsigned char c = s.state_item[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The CURSOR item: LLCC or LLLCCC by its digits.
int64_t cursor_value(const ScreenSectionState &s) {
  OperandRecord r;
  if (!Aload_special_item(kSpecialCursor, &r)) return 0;
  const CvtInfo *cvt = running_cvt();
  if (!cvt || A_op_to_num(&r, cvt) != 0) return 0;
  (void)s;
  return A_cvt_long(&r, cvt);
}
void write_cursor(const ScreenSectionState &s, const ScrnField &f) {
  if (!s.cursor_item) return;
  char text[16];
  const int line = cells_up(f.line), column = cells_up(f.column) + s.cursor_offset;
  if (s.cursor_digits < 6) snprintf(text, sizeof text, "%02d%02d", line % 100, column % 100);
  else snprintf(text, sizeof text, "%03d%03d", line % 1000, column % 1000);
  // The text's terminating zero is not copied.
  memcpy(s.cursor_item, text, s.cursor_digits < 6 ? 4 : 6);
}

[[noreturn]] void too_many_fields(int capacity) {
  const ProgramRecord *p = Apgm;
  run_abort("Screen of %s has more input fields than its %d ACCEPT work areas\n", p ? p->name : "the program",
            capacity);
  os_stop(255);
}

// Build field table: the entries of the input items at or after skip; the
// number of entries, *usable those that can take input.
int build_table(ScreenSectionState &s, int *usable) {
  *usable = 0;
  int capacity = 0;
  ScrnField *t = table(&capacity);
  DecodePass pass = pass_of(s);
  conio.line = s.base_line;
  conio.column = s.base_column;
  conio.size = 0;
  const bool update_all = ACGetValueTinyint("SCRN_INPUT_MODE", 0) != 0;
  int sequence = 0, n = 0;
  int64_t at = 0;
  for (int i = 0; i < s.skip + s.count; ++i) {
    int64_t next = 0;
    bool skipped = false;
    DecodeError error{};
    if (!decode_item(pass, at, kAccept, i == 0, &next, &skipped, &error)) defective(error);
    at = next;
    if (skipped) continue;
    const unsigned char flags = conio.screen_item_flags;
    if (!(flags & kItemInput)) continue;
    ++sequence;
    if (i < s.skip) continue;
    if (n >= capacity) too_many_fields(capacity);
    if (conio.control_text_length > 0) {
      Ado_control(1);
      conio.control_text_length = 0;
    }
    ScrnField &f = t[n++];
    f = ScrnField{};
    // An entry entered once stays in update mode across rebuilds.
    const bool update = (flags & kItemOutput) || update_all || (n - 1 < 64 && (s.entered >> (n - 1) & 1));
    const bool secure = (conio.attributes & 0x200) != 0;
    f.count_item = static_cast<uint16_t>(conio.value_table_item);
    f.occurrences = static_cast<uint16_t>(conio.value_table_count);
    f.occurrence_length = static_cast<uint16_t>(conio.value_table_step);
    f.data_operand = ts().data_operand;
    f.data_offset = static_cast<uint16_t>(ts().data_offset);
    f.attributes = static_cast<uint16_t>(conio.attributes | 0x8000 | (secure ? 0 : 0x800) | (update ? 0x80 : 0));
    f.accept_options = static_cast<uint16_t>(conio.accept_options | 0x8 | ((s.flags & kScreenExceptions) ? 1 : 0) |
                                             (secure ? 0 : 2) | (update ? 4 : 0) |
                                             ((conio.given & kGivenSize) ? 0x4000 : 0));
    f.extra_attributes = static_cast<uint16_t>(conio.extra_attributes);
    f.color = conio.color;
    f.before = scrn_item.before;
    f.after = scrn_item.after;
    f.exception = scrn_item.exception;
    f.event = static_cast<uint16_t>(conio.event_paragraph);
    f.sequence = static_cast<uint16_t>(sequence);
    f.line = static_cast<uint16_t>(conio.line);
    f.column = conio.column;
    f.size = conio.size;
    f.receiving = scrn_item.receiving;
    f.receiving_offset = scrn_item.receiving_offset;
    f.prompt = conio.prompt_char;
    f.item_flags = flags;
    if (field_usable(f)) ++*usable;
  }
  Aclear_conio_data();
  return n;
}

void rebuild(ScreenSectionState &s) {
  int usable = 0;
  s.entries = static_cast<uint16_t>(build_table(s, &usable));
}

// The entry's data as the first operand.
void load_entry_data(const ScrnField &f) {
  opA = OperandRecord{};
  opA.type = OP_ALPHANUM;
  OperandRecord r;
  if (Aload_item(f.data_operand, &r)) {
    r.address += f.data_offset;
    opA = r;
  }
}

// Empty: only blanks, or for numeric data blanks and zeros.
bool empty_field(const ScrnField &f) {
  OperandRecord r;
  if (!Aload_item(f.data_operand, &r)) return true;
  r.address += f.data_offset;
  const bool numeric = numeric_type(r.type);
  for (int64_t i = 0; i < r.size; ++i) {
    const unsigned char c = r.address[i];
    if (c != ' ' && !(numeric && c == '0')) return false;
  }
  return true;
}

int finish(ScreenSectionState &s, bool normal_end, bool nothing_entered);
int enter_field(ScreenSectionState &s);

// The control of entry i gets its value copied into the entry's receiving
// item (with the entry's value table); mode 1 reads the value as it stood
// when the control's ACCEPT ended.
void copy_control_value(const ScrnField &f, int mode) {
  if (!f.receiving) return;
  const uint32_t control = entry_control(f);
  OperandRecord r;
  if (!control || !Aload_item(f.receiving, &r)) return;
  r.address += f.receiving_offset;
  const OperandRecord saved = opB;
  const int32_t item = conio.value_table_item, count = conio.value_table_count, step = conio.value_table_step;
  opB = r;
  conio.value_table_item = f.count_item;
  conio.value_table_count = f.occurrences;
  conio.value_table_step = f.occurrence_length;
  Aget_ctl_value(control, mode);
  conio.value_table_item = item;
  conio.value_table_count = count;
  conio.value_table_step = step;
  opB = saved;
}

// Every control with a receiving item gives it its value.
void copy_all_control_values(const ScreenSectionState &s) {
  int capacity = 0;
  const ScrnField *t = table(&capacity);
  for (int i = 0; i < s.entries; ++i) copy_control_value(t[i], 0);
}

// The copies before a procedure of kind (2 before a field, 7 after, 8 on
// an exception): on a terminal all controls; on an application host as
// TC_CONTROL_SYNC_LEVEL says (3 and above all, 2 the current control, 1
// and below the current control after a field only).
void copy_for_procedure(const ScreenSectionState &s, int kind) {
  if (kind != 2 && ts().termination == 95) return;
  if (!*Aui_w_application_host()) {
    copy_all_control_values(s);
    return;
  }
  const int level = ACGetValueTinyint("TC_CONTROL_SYNC_LEVEL", 0);
  if (level >= 3) {
    copy_all_control_values(s);
    return;
  }
  if (level <= 1 && kind == 2) return;
  int capacity = 0;
  const ScrnField *t = table(&capacity);
  if (s.current >= 0 && s.current < s.entries) copy_control_value(t[s.current], 1);
}

// Run procedure: 0 go on, 1 the ACCEPT has ended, 2 another entry chosen
// (*chosen).
int run_procedure(ScreenSectionState &s, uint16_t procedure, int entry, char action, int kind, int *chosen) {
  int capacity = 0;
  ScrnField *t = table(&capacity);
  copy_for_procedure(s, kind);
  write_state(s, action, entry >= 0 && entry < s.entries ? &t[entry] : nullptr);
  const uint16_t list[2] = {procedure, 0};
  const int termination = ts().termination == 96 ? -s.event_type : ts().termination;
  Aperform_nested_paragraphs(Apgm, list, nullptr, kind, termination);
  if (ts().accept_flags & kScreenClosed) return 1;
  rebuild(s);
  if (!s.state_item) return 0;
  const char act = static_cast<char>(s.state_item[0]);
  const int value = state_value(s);
  switch (act) {
    case '2':
    case '3':
      if (value < 0) return 0;
      // "2" is a normal end (keys "0","0"), "3" an exception (key "1").
      if (act == '2') crt_status('0', '0', static_cast<unsigned char>(value));
      else crt_status('1', 0, static_cast<unsigned char>(value));
      ts().termination = static_cast<uint16_t>(value);
      ts().exception = act == '3';
      return 1;
    case '1':
    case '4': {
      // "4" names a control by its ID (long items only).
      if (act == '4' && !(s.flags & kScreenLongState)) return 0;
      const int wanted = act == '4' ? state_id(s) : value;
      int start = s.current;
      if (wanted >= 1) {
        start = -1;
        for (int i = 0; i < s.entries && start < 0; ++i) {
          const uint32_t control = act == '4' ? entry_control(t[i]) : 0;
          if (act == '4' ? control && w_control(CONTROL_GET_ID, control, nullptr) == wanted : t[i].sequence == wanted)
            start = i;
        }
      }
      for (int i = start < 0 ? s.entries : start; i < s.entries; ++i)
        if (field_usable(t[i])) {
          *chosen = i;
          return 2;
        }
      crt_status('0', '2', 0);
      ts().termination = 0;
      ts().exception = 0;
      return 1;
    }
    default:
      return 0;
  }
}

// Enter field: 1 when no entry is left, 0 once the field ACCEPT has ended
// (or has made the thread wait, when it does not return at all).
int enter_field(ScreenSectionState &s) {
  int capacity = 0;
  ScrnField *t = table(&capacity);
  for (;;) {
    if (s.current < 0) s.current = 0;
    if (s.current >= s.entries) return 1;
    s.last_entered = s.current;
    if (!field_usable(t[s.current])) {
      ++s.current;
      continue;
    }
    if (t[s.current].before) {
      int chosen = -1;
      const int r = run_procedure(s, t[s.current].before, s.current, '0', 2, &chosen);
      if (r == 1) {
        finish(s, false, false);
        return 0;
      }
      if (r == 2) {
        s.current = static_cast<int16_t>(chosen);
        continue;
      }
    }
    ScrnField &f = t[s.current];
    Aclear_conio_data();
    conio.size = f.size;
    conio.column = f.column;
    conio.line = f.line;
    conio.color = f.color;
    conio.attributes = f.attributes;
    conio.accept_options = f.accept_options & ~0x4000u;
    conio.extra_attributes = f.extra_attributes;
    if (f.accept_options & 0x4000) conio.given |= kGivenSize;
    conio.prompt_char = f.prompt;
    conio.cursor_offset = static_cast<int16_t>(s.cursor_offset);
    conio.value_table_item = f.count_item;
    conio.value_table_count = f.occurrences;
    conio.value_table_step = f.occurrence_length;
    if (s.flags & kScreenMessageSource) conio.given |= kGivenMessageSource;
    write_cursor(s, f);
    s.cursor_offset = 0;
    // Once entered, an entry stays in update mode.
    if (s.current < 64) s.entered |= uint64_t{1} << s.current;
    f.attributes |= 0x80;
    f.accept_options |= 0x4;
    conio.attributes |= 0x80;
    conio.accept_options |= 0x4;
    w_travel_ok(1);
    load_entry_data(f);
    if (ACGetValueTinyint("SCRN_PROMPT_ALL", 0)) Aprompting = 1;
    if (ACGetValueBool("RENEW_TIMEOUT", 0) && ts().accept_timeout > 0) {
      AsetAcceptBeforeTime(static_cast<long>(ts().accept_timeout) * 100);
      if (!ts().timeout_set) ts().timeout_set = statement_level();
    }
    conio.given |= kGivenLine | kGivenColumn;
    conio.line = cells_up(conio.line);
    conio.column = cells_up(conio.column);
    conio.size /= 100;
    ts().field_pending = 1;
    ts().field_program = Apgm;
    s.flags &= static_cast<unsigned char>(~kScreenFieldException);
    if (const uint32_t control = entry_control(f)) {
      // A control entry: its receiving item takes the control's value;
      // without one the item's own data does, as it always has.
      OperandRecord r;
      if (f.receiving && Aload_item(f.receiving, &r)) {
        r.address += f.receiving_offset;
        opB = r;
      } else {
        opB = opA;
      }
      AcptControl(0, control);
      if (ApCurThread && ApCurThread->screen_thread.field_pending) {
        ApCurThread->screen_thread.termination = 0;
        *Aui_w_travel_key() = 0;
      }
    } else {
      g_field_accept(static_cast<int>(conio.attributes), static_cast<int>(conio.accept_options));
    }
    // A field ACCEPT that came back without continuing the statement has
    // ended: the statement goes on from here.
    if (ts().field_pending) {
      ts().field_pending = 0;
      AContAcceptLoop(ts().termination, &s);
    }
    return 0;
  }
}

int finish(ScreenSectionState &s, bool normal_end, bool nothing_entered) {
  // A statement already finished inside a field that did not wait.
  if (!s.statement_mark) return -1;
  if (*Aui_w_application_host()) Athinapp_clear_field_info();
  if (!(ts().accept_flags & kScreenClosed)) {
    int capacity = 0;
    ScrnField *t = table(&capacity);
    if (ts().termination != 95) copy_all_control_values(s);
    if (normal_end && !nothing_entered && !ts().exception) {
      for (int i = 0; i < s.entries; ++i) {
        if (!field_usable(t[i]) || !(t[i].accept_options & 0x40) || !empty_field(t[i])) continue;
        // A required field left empty is entered again after the error.
        // The field ACCEPT's own error hook is gone by now; the runtime's
        // entry error shows the message and waits for the user.
        Aentry_error(2, ts().termination);
        s.current = static_cast<int16_t>(i);
        s.cursor_offset = 0;
        const int r = enter_field(s);
        if (!s.statement_mark) return -1;
        nothing_entered = r == 1;
        break;
      }
    }
    if (nothing_entered) {
      ts().termination = 97;
      crt_status('9', 0, 97);
      ts().exception = 1;
      write_state(s, '0', nullptr);
    } else {
      write_state(s, '0', s.last_entered >= 0 && s.last_entered < s.entries ? &t[s.last_entered] : nullptr);
      if (ACGetValueTinyint("SCRN_PROMPT_ALL", 0)) {
        // The prompt characters go again.
        Aprompting = 0;
        DecodePass pass = pass_of(s);
        conio.line = s.base_line;
        conio.column = s.base_column;
        display_items(pass, s.skip, s.count, kAccept);
      }
    }
  }
  statement_end();
  Aprompting = 0;
  *Aui_w_testmouse() = nullptr;
  cond2 = ts().exception;
  // A deadline the statement gave goes with it; a nested statement (in a
  // procedure) leaves the outer one's in place.
  if (ts().timeout_set && ts().timeout_set == statement_level()) {
    AcancelAcceptBeforeTime();
    ts().timeout_set = 0;
  }
  if (ts().depth > 1) ts().accept_flags |= kScreenTableStale;
  if (ts().depth > 0) --ts().depth;
  ts().accept_flags &= static_cast<unsigned char>(~kScreenClosed);
  ts().accept_timeout = 0;
  return -1;
}

bool first_usable(const ScrnField *t, int entries, int i) {
  for (int k = 0; k < entries; ++k)
    if (field_usable(t[k])) return k == i;
  return false;
}
bool last_usable(const ScrnField *t, int entries, int i) {
  for (int k = entries - 1; k >= 0; --k)
    if (field_usable(t[k])) return k == i;
  return false;
}
bool top_line(const ScrnField *t, int entries, int i) {
  for (int k = 0; k < entries; ++k)
    if (t[k].line < t[i].line) return false;
  return true;
}
bool bottom_line(const ScrnField *t, int entries, int i) {
  for (int k = 0; k < entries; ++k)
    if (t[k].line > t[i].line) return false;
  return true;
}

// V24_SCREEN_SECTIONS: an exception travel key that leaves the screen runs
// the exception procedure.
bool leaves_screen(const ScrnField *t, int entries, int i, int key) {
  switch (key) {
    case 6: case 18: case 33: return first_usable(t, entries, i);
    case 7: case 17: case 24: case 25: case 32: return last_usable(t, entries, i);
    case 15: case 23: return top_line(t, entries, i) || first_usable(t, entries, i);
    case 16: case 22: return bottom_line(t, entries, i) || last_usable(t, entries, i);
    default: return false;
  }
}

// Clears and shows again every usable entry from `from` on.
void erase_entries(ScreenSectionState &s, int from) {
  int capacity = 0;
  ScrnField *t = table(&capacity);
  for (int i = from; i < s.entries; ++i) {
    if (!field_usable(t[i])) continue;
    load_entry_data(t[i]);
    clear_item(&opA);
    if (const uint32_t control = entry_control(t[i])) {
      // A control shows its own value: it is emptied, never written over.
      CONTROL_VALUE empty{0, const_cast<char *>(""), 0};
      w_control(CONTROL_SET_VALUE, control, &empty);
      continue;
    }
    Aclear_conio_data();
    conio.line = t[i].line;
    conio.column = t[i].column;
    conio.size = t[i].size;
    conio.color = t[i].color;
    conio.attributes = t[i].attributes & ~0x800u;
    conio.accept_options = t[i].accept_options;
    conio.extra_attributes = t[i].extra_attributes;
    show_plain(kAccept);
  }
  Aclear_conio_data();
}

// Enters the entry chosen by a movement; the statement finishes when that
// returns.
int go_to(ScreenSectionState &s, int entry, int cursor) {
  if (ACGetValueBool("ECN_3364", 0)) *Aui_w_travel_key() = 0;
  s.current = static_cast<int16_t>(entry);
  if (cursor >= 0) s.cursor_offset = cursor;
  enter_field(s);
  return finish(s, true, false);
}

// Travel by the mouse: the field under it becomes current, the cursor at
// the mouse column when the field's kind selects by position (setting 2);
// with no field there the current field is entered again.
int go_to_mouse(ScreenSectionState &s, const ScrnField *t) {
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(1, &m);
  const int i = m.line < 0 || m.column < 0 ? -1 : find_field_at(t, s.entries, m.line + 1, m.column + 1);
  if (i < 0) return go_to(s, s.current, -1);
  int cursor = -1;
  OperandRecord r;
  if (Aload_item(t[i].data_operand, &r)) {
    const char *select = numeric_edited(r.type) ? "MOUSE_EDITED_SELECT"
                         : numeric_type(r.type) ? "MOUSE_NUMERIC_SELECT"
                                                : "MOUSE_ALPHA_SELECT";
    if (ACGetValueTinyint(select, 0) == 2) cursor = m.column + 1 - static_cast<int>((t[i].column + 99) / 100);
  }
  return go_to(s, i, cursor < 0 ? -1 : cursor);
}

}  // namespace

FieldAccept g_field_accept = standard_field_accept;

}  // namespace cobexec::screen

using namespace cobexec::screen;

int AContAcceptLoop(int termination, ScreenSectionState *state) {
  if (!state) return -1;
  ScreenSectionState &s = *state;
  ts().field_pending = 0;
  ts().termination = static_cast<uint16_t>(termination);
  if (ts().accept_flags & kScreenTableStale) {
    rebuild(s);
    ts().accept_flags &= static_cast<unsigned char>(~kScreenTableStale);
  }
  w_travel_ok(0);
  const int key = *Aui_w_travel_key();
  int capacity = 0;
  ScrnField *t = table(&capacity);
  if (!t || s.current < 0 || s.current >= s.entries) return finish(s, true, false);
  char action = '0';
  if (termination == 96) {
    const ProgramRecord *p = Apgm;
    const int level = p ? p->info[5] : 0;
    action = s.event_type < 4096 ? '0' : s.event_type < 16384 ? '1' : level < 43 ? '1' : '0';
  }
  bool exception = (s.flags & kScreenFieldException) != 0;
  uint16_t procedure = exception ? t[s.current].exception : t[s.current].after;
  int kind = exception ? 8 : 7;
  if (ACGetValueBool("V24_SCREEN_SECTIONS", 0) && exception && key &&
      leaves_screen(t, s.entries, s.current, key)) {
    procedure = t[s.current].exception;
    kind = 8;
  }
  if (procedure) {
    int chosen = -1;
    const int r = run_procedure(s, procedure, s.current, action, kind, &chosen);
    if (r == 1) return finish(s, false, false);
    if (r == 2) return go_to(s, chosen, -1);
    t = table(&capacity);
  }
  if (termination == 96 || termination == 95) return finish(s, true, false);
  if (key) {
    const bool ends = *Aui_w_termination() || *Aui_w_exception();
    if (key == 29) return go_to_mouse(s, t);
    const TravelResult r = travel(t, s.entries, s.current, key, ends, *Aui_w_out_cursor());
    if (r.entry < 0) return finish(s, true, false);
    if (r.erase_from >= 0) erase_entries(s, r.erase_from);
    return go_to(s, r.entry, r.cursor_offset);
  }
  if (termination == 0) {
    const ProgramRecord *p = Apgm;
    return go_to(s, next_entry(t, s.entries, s.current, p ? p->info[5] : 0), -1);
  }
  return finish(s, true, false);
}

int Ascr_field_ended(int key, int exception) {
  ThreadRecord *th = ApCurThread;
  // A hot-key program's own ACCEPT ends while the field waits for it:
  // only the field of the running program continues the statement.
  if (!th || !th->screen_thread.field_pending || th->screen_thread.field_program != Apgm) return 0;
  ScreenSectionState &s = th->screen;
  if (!s.statement_mark) {
    th->screen_thread.field_pending = 0;
    return 0;
  }
  if (exception) s.flags |= kScreenFieldException;
  th->screen_thread.exception = exception ? 1 : 0;
  // End of input and refused input (negative) end the statement.
  AContAcceptLoop(key < 0 ? 0xFFFF : key, &s);
  return 1;
}

// Outside the file's private part so that a test reaches the recovery,
// which no program can: an unpassed LINKAGE item stops the statement first.
int cobexec::screen::field_shape(const ScrnField &f) {
  OperandRecord r;
  volatile bool loaded = false;
  // The jump leaves the load before it points the decoder's output back.
  OperandRecord *const output = opPtr;
  jmp_buf *jb = Asetjmp_new(kRecoveryFrame);
  if (!jb) return 0;
  if (setjmp(*jb) == 0) {
    loaded = Aload_item(f.data_operand, &r);
    Asetjmp_remove(kRecoveryFrame);
  } else {
    opPtr = output;
  }
  if (!loaded) return 0;
  const char *select = numeric_edited(r.type) ? "MOUSE_EDITED_SELECT"
                       : numeric_type(r.type) ? "MOUSE_NUMERIC_SELECT"
                                              : "MOUSE_ALPHA_SELECT";
  const char *shape = numeric_edited(r.type) ? "MOUSE_EDITED_SHAPE"
                      : numeric_type(r.type) ? "MOUSE_NUMERIC_SHAPE"
                                             : "MOUSE_ALPHA_SHAPE";
  return ACGetValueTinyint(select, 0) ? ACGetValueTinyint(shape, 0) : 0;
}

namespace {

// On an application host the display host draws the mouse pointer: it is
// told where the statement's fields are and which shape each gets.
void send_field_info(int entries) {
  if (!*Aui_w_application_host()) return;
  int capacity = 0;
  const ScrnField *t = table(&capacity);
  std::vector<int32_t> info;
  for (int i = 0; i < entries && i < capacity; ++i) {
    // Lines and columns are kept in hundredths of a cell already; the
    // fields the runtime's own position lookup skips are left out.
    if ((t[i].item_flags & kItemControl) || (t[i].color & kFieldProtected)) continue;
    const int32_t e[4] = {t[i].line, static_cast<int32_t>(t[i].column), static_cast<int32_t>(t[i].size),
                          field_shape(t[i])};
    info.insert(info.end(), e, e + 4);
  }
  Athinapp_send_field_info_entries(info.data(), static_cast<int>(info.size() / 4));
}

}  // namespace

void Ascr_accept(int skip, int count, int exceptions_allowed, int procedure_operand) {
  ThreadRecord *th = ApCurThread;
  if (!th) return;
  if (ACGetValueBool("SCREEN_TRACE", 0)) {
    strace_indent();
    eputs("screen section accept\n");
  }
  ++th->screen_thread.depth;
  th->screen_thread.accept_flags &= static_cast<unsigned char>(~kScreenClosed);
  th->screen_thread.exception = 0;
  th->screen_thread.termination = 0;
  const unsigned char given = conio.given;
  DecodePass pass{};
  statement_start(pass);
  ScreenSectionState &s = th->screen;
  s.description = pass.description;
  s.description_size = pass.size;
  s.flags = static_cast<unsigned char>((given & kGivenMessageSource) ? kScreenMessageSource : 0);
  if (exceptions_allowed) s.flags |= kScreenExceptions;
  // The statement's deadline holds across all its fields (the field ACCEPT
  // leaves it alone): an explicit time limit, else ACCEPT_TIMEOUT (seconds)
  // unless the thread has a deadline already (an outer statement's).
  // RENEW_TIMEOUT renews it for every field.
  th->screen_thread.accept_timeout = ACGetValueShort("ACCEPT_TIMEOUT", 0);
  if (th->timeout >= 0) {
    AsetAcceptBeforeTime(th->timeout);
    th->timeout = -1;
    th->screen_thread.timeout_set = statement_level();
  } else if (th->screen_thread.accept_timeout > 0 && !(th->switch_flags & kAcceptBeforeTime)) {
    AsetAcceptBeforeTime(static_cast<long>(th->screen_thread.accept_timeout) * 100);
    th->screen_thread.timeout_set = statement_level();
  }
  OperandRecord r;
  s.state_item = nullptr;
  if (Aload_special_item(kSpecialScreenState, &r) && r.size >= 4) {
    s.state_item = r.address;
    // The handle and ID need bytes 4 to 9: a shorter item is written as a
    // short one.
    if (r.size >= 10) s.flags |= kScreenLongState;
  }
  s.skip = skip;
  s.count = count;
  s.current = 0;
  s.last_entered = -1;
  s.cursor_offset = 0;
  s.entered = 0;
  s.procedure_operand = static_cast<uint16_t>(procedure_operand);
  int usable = 0;
  s.entries = static_cast<uint16_t>(build_table(s, &usable));
  th->screen_thread.accept_flags &= static_cast<unsigned char>(~kScreenTableStale);
  send_field_info(s.entries);
  if (usable == 0) {
    finish(s, true, true);
    return;
  }
  *Aui_w_testmouse() = ascr_accept_callback;
  const short mode = ACGetValueTinyint("SCRN_INPUT_MODE", 0);
  const bool prompt_all = ACGetValueTinyint("SCRN_PROMPT_ALL", 0) != 0;
  if (mode >= 2 || prompt_all) {
    DecodePass again = pass_of(s);
    conio.line = s.base_line;
    conio.column = s.base_column;
    Aprompting = prompt_all ? 1 : 0;
    display_items(again, skip, count, kAccept);
    Aprompting = 0;
    Aclear_conio_data();
  }
  s.cursor_item = nullptr;
  s.cursor_digits = 0;
  FirstField want{};
  if (Aload_special_item(kSpecialCursor, &r)) {
    s.cursor_item = r.address;
    s.cursor_digits = static_cast<uint16_t>(r.digits ? r.digits : r.size);
    const int64_t v = cursor_value(s);
    if (v == 0) want.cursor_zero = true;
    else if (s.cursor_digits < 6) want.cursor_line = static_cast<int>(v / 100), want.cursor_column = static_cast<int>(v % 100);
    else want.cursor_line = static_cast<int>(v / 1000), want.cursor_column = static_cast<int>(v % 1000);
  }
  if (s.state_item && s.state_item[0] == '1' && state_value(s) > 0) {
    want = FirstField{};
    want.wanted_sequence = state_value(s);
  } else if (s.state_item && s.state_item[0] == '4' && state_id(s) > 0) {
    want = FirstField{};
    want.wanted_id = state_id(s);
  }
  int capacity = 0;
  int cursor = 0;
  s.current = static_cast<int16_t>(first_field(table(&capacity), s.entries, want, &cursor));
  s.cursor_offset = cursor;
  if (enter_field(s) == 1) {
    finish(s, true, true);
    return;
  }
  // Continued and finished inside the field; a second finish does nothing.
  finish(s, false, false);
}

int ascr_accept_callback(int row, int column) {
  const ThreadRecord *th = ApCurThread;
  if (!th) return 0;
  int capacity = 0;
  const ScrnField *t = table(&capacity);
  const int i = find_field_at(t, th->screen.entries, row + 1, column + 1);
  if (i < 0) return 0;
  OperandRecord r;
  if (!Aload_item(t[i].data_operand, &r)) return 0;
  const char *select = numeric_edited(r.type) ? "MOUSE_EDITED_SELECT"
                       : numeric_type(r.type) ? "MOUSE_NUMERIC_SELECT"
                                              : "MOUSE_ALPHA_SELECT";
  const char *shape = numeric_edited(r.type) ? "MOUSE_EDITED_SHAPE"
                      : numeric_type(r.type) ? "MOUSE_NUMERIC_SHAPE"
                                             : "MOUSE_ALPHA_SHAPE";
  return ACGetValueTinyint(select, 0) ? ACGetValueTinyint(shape, 0) : 0;
}
