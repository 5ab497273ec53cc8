// DISPLAY and ACCEPT in line mode (UPON and FROM devices): whole lines on
// the screen manager's command line, the error output or the punch file.
#include "runtime/internal/linemode.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/mpe.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/services.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/program.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/scrmgr.h"

namespace {

constexpr int kTextMax = 2048;
constexpr int kCardText = 72;  // text columns of a card; the program name follows
constexpr int kFlagNumericText = 0x40, kFlagEndLine = 0x80, kDeviceMask = 0x37;
constexpr int kDeviceErr = 4, kDevicePunch = 5, kDeviceWide = 6, kDeviceFlush = 3;
constexpr int kAlphanumeric = 10, kJustified = 11;
constexpr int kAnsiAccept = 121;  // alphanumeric justified

// Columns used on the current line and the line width, for device 6 and for
// every other device; the columns used on the current card.
struct LineCounter {
  int used;
  int width;
};
LineCounter g_wide = {0, 100}, g_other = {0, 120};
int g_card_used = 0;

bool card_format() { return Apgm && (Apgm->header_flags & kelmo::obj::kFlagCardFormat); }

bool numeric_text_type(int type) {
  switch (type) {
    case 14: case 17: case 20: case 21: case 22: case 26: case 29: case 30: case 31: return true;
    default: return false;
  }
}

// The statement's text into out (closed by a zero byte); its length.
int statement_text(int flags, char *out) {
  if (!opA.address && !numeric_text_type(opA.type)) {
    out[0] = '\0';
    return 0;
  }
  if ((flags & kFlagNumericText) && numeric_text_type(opA.type)) {
    char work[kTextMax + 1];
    OperandRecord r = opA;
    const char *t = Aconv_output(&r, work, cobexec::running_cvt());
    size_t n = t ? strlen(t) : 0;
    if (n > kTextMax) n = kTextMax;
    memcpy(out, t ? t : "", n);
    out[n] = '\0';
    return static_cast<int>(n);
  }
  // The command line carries a C string: zero bytes of the item are left
  // out rather than ending the text there.
  const int64_t size = opA.size < kTextMax ? opA.size : kTextMax;
  int n = 0;
  for (int64_t i = 0; i < size; ++i)
    if (opA.address[i] != 0) out[n++] = static_cast<char>(opA.address[i]);
  out[n] = '\0';
  return n;
}

// Appends the text to the punch file, card by card.
void punch(const char *text, int n, bool ended) {
  const char *name = Agetenv("SYSPUNCH");
  if (!name || !*name) name = "syspunch.txt";
  FILE *f = fopen(name, "a");
  const char *program = Apgm ? Apgm->name : "";
  while (g_card_used + n > kCardText) {
    const int take = kCardText - g_card_used;
    if (f) fprintf(f, "%.*s%-8.8s\n", take, text, program);
    text += take;
    n -= take;
    g_card_used = 0;
  }
  if (ended) {
    if (f) fprintf(f, "%.*s%*s%-8.8s\n", n, text, kCardText - g_card_used - n, "", program);
    g_card_used = 0;
  } else {
    if (f) fprintf(f, "%.*s", n, text);
    g_card_used += n;
  }
  if (f) fclose(f);
}

}  // namespace

void Aansi_display(int flags) {
  char text[kTextMax + 1];
  int n = statement_text(flags, text);
  const bool ended = (flags & kFlagEndLine) != 0;
  if (ended)
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  const int device = flags & kDeviceMask;
  if (device == kDeviceErr) {
    eputs(text);
    if (ended) eputs("\n");
    return;
  }
  const bool cards = card_format();
  if (device == kDevicePunch && cards) {
    punch(text, n, ended);
    return;
  }
  const char *p = text;
  LineCounter &line = device == kDeviceWide ? g_wide : g_other;
  char padded[kTextMax + 256];
  if (cards) {
    while (line.used + n > line.width) {
      const int take = line.width - line.used;
      char piece[kTextMax + 1];
      memcpy(piece, p, static_cast<size_t>(take));
      piece[take] = '\0';
      w_cmd_out(piece, 1);
      p += take;
      n -= take;
      line.used = 0;
    }
    if (ended && line.used + n < line.width) {
      const int pad = line.width - line.used - n;
      memcpy(padded, p, static_cast<size_t>(n));
      memset(padded + n, ' ', static_cast<size_t>(pad));
      padded[n + pad] = '\0';
      p = padded;
    }
  }
  if (device == kDeviceFlush)
    w_cmd_out(p, ended ? 3 : 2);
  else
    w_cmd_out(p, ended ? 1 : 0);
  if (cards) line.used = ended ? 0 : line.used + n;
}

void Aansi_accept(int) {
  if (!opA.address || opA.size <= 0) return;
  const size_t size = opA.size < kTextMax ? static_cast<size_t>(opA.size) : kTextMax;
  // The line is read into a buffer of its own with room for the zero byte,
  // so that nothing behind the item is touched.
  char line[kTextMax + 1];
  if (!w_cmd_in(line, static_cast<int>(size) + 1)) line[0] = '\0';
  size_t n = strcspn(line, "\n");
  if (n > size) n = size;
  unsigned char *item = opA.address;
  if (hp3000cobol && (opA.type & 0x3F) == kJustified) {
    // The text without its trailing spaces goes to the right end.
    while (n > 0 && line[n - 1] == ' ') --n;
    memset(item, Apadch, size - n);
    memcpy(item + size - n, line, n);
  } else {
    memcpy(item, line, n);
    memset(item + n, ' ', size - n);
  }
  if (static_cast<size_t>(opA.size) > size) memset(item + size, ' ', static_cast<size_t>(opA.size) - size);
}

void AnsiLine(int code) {
  const int flags = *APgmPC++;
  const uint16_t operand = kelmo::load_be16(APgmPC);
  APgmPC += 2;
  if (operand == 0) {
    // No item: the statement only ends (or continues) the line.
    memset(&opA, 0, sizeof opA);
    opA.type = kAlphanumeric;
  } else {
    opPtr = &opA;
    A_load_op(operand);
  }
  if (code == kAnsiAccept) {
    Aansi_accept(flags);
    if (A_debug) check_monitors();
  } else {
    Aansi_display(flags);
  }
}

void Alinemode_reset(void) {
  g_wide.used = 0;
  g_other.used = 0;
  g_card_used = 0;
}
