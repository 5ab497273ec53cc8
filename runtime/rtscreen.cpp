// Stand-in for the runtime screen handling's change routines and the CGI
// server-extension connection; the screen handling replaces it.
#include "runtime/internal/neighbours.h"

void *set_colormap(const char *, AHandle, long, int) { return nullptr; }
void *set_hot_key(const char *, AHandle, long, int) { return nullptr; }
void *set_keys_and_menu(const char *, AHandle, long, int) { return nullptr; }
void *set_keyboard_mouse_screen(const char *, AHandle, long, int) { return nullptr; }
// No server extension exists yet: the connection never opens.
int ACSEConnect(void) { return 0; }

// ---- Stop messages in CGI mode, console data and the screen hooks ----
#include "kelmo/errout.h"
#include "runtime/internal/services.h"

void ACSEExit(void) {}
// No HTML page writer yet: the message goes to the error output.
void Ahtml_msg(const char *text) {
  eputs(text);
  eputs("\n");
}
void Aclear_conio_data(void) {}
int AtestWindowActivation(void) { return 1; }
int Actl_event_proc(void) { return 0; }

// ---- DISPLAY and ACCEPT in line mode ----
// Until the screen handling exists the field forms of DISPLAY and ACCEPT
// work line by line through the screen manager's command line: DISPLAY
// writes the item's text and a line end, ACCEPT reads one line into the
// item.
#include <stdio.h>
#include <string.h>

#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/thread.h"
#include "zakterm/scrmgr.h"

unsigned char conio[kConioSize];

namespace {

constexpr int kDisplayMax = 2048;

// A numeric item of a storage kind that is not display digits: its value as
// display text (sign, digits, decimal point).
int numeric_text(const OperandRecord &item, char *out, int room) {
  OperandRecord r = item;
  const CvtInfo *cvt = cobexec::running_cvt();
  if (A_op_to_num(&r, cvt) != 0) return 0;
  const int w = cobexec::work_length(cvt);
  if (r.type == OP_NBS) {
    // An inline binary value: its digits into the decimal positions.
    uint64_t v = r.value64 < 0 ? 0 - static_cast<uint64_t>(r.value64) : static_cast<uint64_t>(r.value64);
    r.sign = r.value64 < 0 ? 13 : 11;
    memset(r.decDigits, 0, sizeof r.decDigits);
    for (int i = w - 1; i >= 0 && v; --i, v /= 10) r.decDigits[i] = static_cast<unsigned char>(v % 10);
  }
  int digits = item.digits > 0 ? item.digits : r.sigDigits;
  if (digits > w) digits = w;
  if (digits < 1) digits = 1;
  const int scale = -r.scale;  // places after the decimal point
  int n = 0;
  if (r.sign == 13 && n < room) out[n++] = '-';
  for (int i = w - digits; i < w && n < room; ++i) {
    if (scale > 0 && i == w - scale && n < room) out[n++] = '.';
    out[n++] = static_cast<char>('0' + (r.decDigits[i] % 10));
  }
  return n;
}

bool display_digits(int type) {
  return type == OP_NSU || type == OP_NSS || type == OP_NSS_LEADING || type == OP_NIS ||
         type == OP_NIS_LEADING;
}

}  // namespace

int Adisplay(int noOperand) {
  char text[kDisplayMax + 1];
  int n = 0;
  if (!noOperand) {
    const OperandRecord &item = opA;
    if (cobexec::is_numeric_type(item.type) && !display_digits(item.type)) {
      n = numeric_text(item, text, kDisplayMax);
    } else if (item.address) {
      const int64_t size = item.size < kDisplayMax ? item.size : kDisplayMax;
      for (int64_t i = 0; i < size; ++i)
        if (item.address[i] != 0) text[n++] = static_cast<char>(item.address[i]);
    }
  }
  text[n] = '\0';
  w_cmd_out(text, 1);
  return 1;
}

int Aaccept(int noOperand, int, int) {
  char line[kDisplayMax + 2];
  if (!w_cmd_in(line, sizeof line)) line[0] = '\0';
  size_t n = strcspn(line, "\n");
  line[n] = '\0';
  if (noOperand || !opA.address || opA.size <= 0) return 1;
  // The text goes in from the left, the rest of the item becomes spaces.
  const size_t size = static_cast<size_t>(opA.size);
  if (n > size) n = size;
  memcpy(opA.address, line, n);
  memset(opA.address + n, ' ', size - n);
  return 1;
}

int set_runtime_var(int which, void *record) {
  return which == 1 && record == conio ? 1 : 0;
}

// ---- Options of the next screen statement ----
// The option instructions decode their operand as the screen handling will
// (an immediate value for TermDirect, a number for the numeric options), so
// a bad operand fails alike; line mode keeps none of the options: it has no
// use for positions, colours or sizes.
unsigned char Aconio_given = 0;

namespace {
// The phrases of SEND and RECEIVE go into the current thread's message
// block: the three result items and the kind (immediate values), the
// target and the partner thread (a handle item).
void keep_message_option(int code, int type, int operand) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  if (code == 95) {
    if (type == 3) t->result_sender = static_cast<uint32_t>(operand);
    if (type == 4) t->result_length = static_cast<uint32_t>(operand);
    if (type == 5) t->result_status = static_cast<uint32_t>(operand);
    if (type == 6) {
      t->message.kind = static_cast<uint8_t>(operand);
      Aconio_given |= kGivenMessageSource;
    }
    return;
  }
  int32_t handle = 0;
  if (opA.address && opA.size >= 4) memcpy(&handle, opA.address, 4);
  if (type == 6) t->message.target = handle;
  if (type == 7) t->message.partner = handle;
}
}  // namespace

void Aset_term_attr(int code, int operand, int type) {
  constexpr int kControlText = 71, kNumTermAttr = 74, kSetCol = 80, kTermDirect = 95;
  if (code == kTermDirect) {
    if (type >= 3 && type <= 6) keep_message_option(code, type, operand);
    return;
  }
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));
  if (code == kControlText && (type == 6 || type == 7)) keep_message_option(code, type, operand);
  if (code < kNumTermAttr || code > kSetCol) return;
  OperandRecord value = opA;
  const CvtInfo *cvt = cobexec::running_cvt();
  if (A_op_to_num(&value, cvt) == 0) (void)A_cvt_long(&value, cvt);
}
