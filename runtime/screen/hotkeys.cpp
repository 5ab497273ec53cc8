// What interrupts a field ACCEPT from inside: hot keys that call a COBOL
// program with the text typed so far, the help program, and the entry
// errors shown on the error line until the user presses Return.
#include <stdio.h>
#include <string.h>

#include "cobexec/libcall.h"
#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/termbase.h"
#include "zakterm/control.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

// Suspends a field ACCEPT to run a COBOL program or to report an error, then lets the entry go on.
// Both call_hot_key and run_help_program build argument descriptors and go through
// run_nested_program, which saves the global statement state, makes the call and puts the state
// back. Errors given by number pass from Aentry_error through entry_error_text to
// show_entry_error, which holds the run until the user answers. The conio record is shared by all
// of this, so whatever borrows it must restore it.
int16_t ACalling_from_hot_key = 0;

namespace {

int g_hot_key_depth = 0;
char g_text[64];

}  // namespace

// Configuration names run one above the error numbers: error 4 reads TEXT_005. A name without a
// setting gives an empty text. The result is the shared g_text, cut at 63 characters and
// overwritten by the next call.
const char *entry_error_text(int error) {
  char name[32];
  snprintf(name, sizeof name, "%s_%03d", "TEXT", error + 1);
  const char *t = ACGetValueRaw(name, 0);
  snprintf(g_text, sizeof g_text, "%s", t ? t : "");
  return g_text;
}

// Returns the table position plus one, so that 0 can mean no hot key. Ranges include both ends,
// and where they overlap the lowest entry wins.
int find_hot_key(int key) {
  for (int i = 0; i < kHotKeys; ++i)
    if (Ahotkey[i].first != 0 && key >= Ahotkey[i].first && key <= Ahotkey[i].last) return i + 1;
  return 0;
}

// Returns the called program's return code. The global code starts at 0 for the call and gets its
// earlier value back, so the interrupted program sees no change in it.
long run_nested_program(const char *name, int count, void *arguments) {
  // Everything the ACCEPT and the interrupted statement hold.
  const int16_t out_cursor = *Aui_w_out_cursor();
  const OperandRecord saved_a = opA, saved_b = opB;
  const ConioRecord saved_conio = conio;
  AcceptState *state = Acurrent_accept_state();
  AcceptState saved_state = *state;
  const int16_t saved_condition = Arca.condition;
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  const int travel = w_travel_ok(0);
  int64_t *rc = Astdlib_return_code();
  const long saved_rc = *rc;
  *rc = 0;
  const int may_interrupt = A_may_interrupt;
  const UI_TESTMOUSE_FUNC testmouse = *Aui_w_testmouse();
  *Aui_w_testmouse() = nullptr;
  store_cursor_item();
  memset(&conio, 0, sizeof conio);
  const int r = cobol(name, count, static_cast<ArgumentDescriptor *>(arguments), nullptr);
  // The decoder follows the running program again (the call bound it to
  // the called one).
  Ainterp_bind();
  const long result = *rc;
  *Aui_w_testmouse() = testmouse;
  A_may_interrupt = may_interrupt;
  *rc = saved_rc;
  w_travel_ok(travel);
  w_set_fgbg(fg, bg);
  Arca.condition = saved_condition;
  *state = saved_state;
  conio = saved_conio;
  opA = saved_a;
  opB = saved_b;
  *Aui_w_in_cursor() = out_cursor;
  // Reported last because the error display itself reads and changes conio and the colours, which
  // must belong to the interrupted ACCEPT again by then.
  if (r == -1) Aentry_error(4 + *Astdlib_A_call_err(), 0);
  return result;
}

// The program gets the text padded with spaces to a fixed length and may change it in place. That
// length is minimum unless conio.size exceeds both 200 and minimum: with minimum 200, a size of
// 300 gives 300. The buffer needs one byte more for the closing zero.
int call_hot_key(const HotKeyEntry &entry, int key, char *text, int minimum) {
  int length = minimum;
  if (conio.size > 200 && conio.size > length) length = static_cast<int>(conio.size);
  const int used = static_cast<int>(strlen(text));
  for (int i = used; i < length; ++i) text[i] = ' ';
  text[length] = '\0';
  // Both numbers are passed high byte first whatever the machine's order: 300 becomes the bytes 1
  // and 44.
  unsigned char size_word[2] = {static_cast<unsigned char>(conio.size >> 8), static_cast<unsigned char>(conio.size)};
  unsigned char key_word[2] = {static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key)};
  ArgumentDescriptor args[3] = {};
  args[0].a_address = reinterpret_cast<unsigned char *>(text);
  args[0].a_size = length;
  args[1].a_address = size_word;
  args[1].a_size = 2;
  args[2].a_address = key_word;
  args[2].a_size = 2;
  const int count = entry.mapped == 0 ? 3 : 2;
  // Two hot-key programs may be active, one inside the other; a third is refused with error 4 and
  // result 0.
  if (g_hot_key_depth >= 2) {
    Aentry_error(4, key);
    return 0;
  }
  ++g_hot_key_depth;
  ACalling_from_hot_key = 1;
  long result = run_nested_program(entry.program, count, args);
  --g_hot_key_depth;
  ACalling_from_hot_key = g_hot_key_depth > 0 ? 1 : 0;
  int end = length;
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
  // conio is the interrupted field's again here, so its own option bit decides whether a positive
  // result counts. Zero and negative results pass unchanged.
  if (result > 0 && !(conio.accept_options & 0x1)) result = 0;
  return static_cast<int>(result);
}

// Describes the last event in a 25-byte record: type 8 in bytes 2-3 and the control id in bytes
// 12-13, high byte first, the rest copied in machine order. Without a configured program nothing
// is called, and the program's return code is ignored.
void run_help_program(AcceptState *s) {
  const WEVENT &e = s->last_event;
  unsigned char record[26] = {};
  record[3] = 8;
  memcpy(record + 4, &e.window, 4);
  const uint32_t handle = e.data4 ? static_cast<uint32_t>(e.data4) : e.control;
  memcpy(record + 8, &handle, 4);
  record[12] = static_cast<unsigned char>(e.id >> 8);
  record[13] = static_cast<unsigned char>(e.id);
  memcpy(record + 14, &e.data1, 2);
  memcpy(record + 16, &e.data2, 8);
  const char *name = ACGetValueRaw("HELP_PROGRAM", 0);
  if (!name || !*name) return;
  ArgumentDescriptor arg = {};
  arg.a_address = record;
  arg.a_size = 25;
  run_nested_program(name, 1, &arg);
}

void Aentry_error(int error, int key) { show_entry_error(entry_error_text(error), key); }

void show_entry_error(const char *message, int key) {
  const WEVENT &last = Acurrent_accept_state()->last_event;
  if (key == -102 && last.type == 7 && last.control) {
    // The tab of the control that ended the entry stays on it.
    CONTROL_PROP p;
    memset(&p, 0, sizeof p);
    p.code = 4100;
    p.number = 1;
    w_control(CONTROL_SET_PROP, last.control, &p);
  }
  if (ACGetValueBool("SCRN_ERROR_BELL", 0)) w_putc(7);
  if (ACGetValueBool("SCRN_ERROR_BOX", 0)) {
    const unsigned char exception = *Aui_w_exception();
    const int shown = w_message_box(message, 0, reinterpret_cast<void *>(static_cast<uintptr_t>(256)));
    *Aui_w_exception() = exception;
    if (shown) return;
  }
  WTERMINAL t{};
  w_terminal(&t);
  const int rows = t.rows > 0 ? t.rows : 24;
  const int n = ACGetValueShort("SCRN_ERROR_LINE", 0);
  // Zero means the bottom row and a negative number counts up from the bottom: with 24 rows, -2
  // gives row 22. Values off the screen are then clamped, so 30 gives row 23.
  int line = n == 0 ? rows - 1 : n < 0 ? rows + n : n;
  if (line < 0) line = 0;
  if (line >= rows) line = rows - 1;
  const uint32_t attributes = conio.attributes;
  const uint64_t color = conio.color;
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  unsigned char *echo = Aui_w_echo();
  const unsigned char saved_echo = *echo;
  *echo = 0;
  conio.attributes = 0x1004;
  conio.color = static_cast<uint64_t>(static_cast<uint16_t>(ACGetValueShort("SCRN_ERROR_COLOR", 0)));
  w_set_fgbg(0, 0);
  apply_statement_colors();
  int row = 0, col = 0;
  w_here(&row, &col);
  // The message may point into g_text, which entry_error_text(0) below overwrites, so it is copied
  // first.
  char shown[128];
  snprintf(shown, sizeof shown, "%s", message);
  char text[256];
  snprintf(text, sizeof text, "%s - %s ", shown, entry_error_text(0));
  // The error line is drawn in the current window (no pop-up windows yet)
  // and cleared again afterwards.
  w_xdisplay(text, line, 0, 0, static_cast<int>(conio.attributes & 0xFFB), 0);
  w_flush(1);
  for (;;) {
    const int k = w_getc();
    // The end of the input (-1) must end the wait too, or the loop would never finish.
    if (k == 10 || k == 13 || k == -1) break;
  }
  w_goto(line, 0);
  w_set_fgbg(0, 0);
  w_clreol2(0);
  w_goto(row, col);
  *echo = saved_echo;
  w_set_fgbg(fg, bg);
  conio.attributes = attributes;
  conio.color = color;
}

// Returns 1 when the entry may stand and 0 once an error has been shown.
int numeric_entry_error(int kind) {
  switch (kind) {
    case 1:
      if (!(conio.accept_options & 0x10) && ACGetValueTinyint("KBD_CHECK_NUMBERS", 0) != 0) {
        Aentry_error(1, 0);
        return 0;
      }
      return 1;
    case 2:
      Aentry_error(19, 0);
      return 0;
    case 3: {
      char text[128];
      snprintf(text, sizeof text, "%s%s", entry_error_text(21), Aui_Wfield_format());
      show_entry_error(text, 0);
      return 0;
    }
    default:
      return 1;
  }
}
