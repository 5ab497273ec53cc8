// ACCEPT of information instead of keys (terminal and system information,
// the station's line number, characters on the screen), DISPLAY LINE and
// BOX, and the screen sub-operations of Ext and Ext2 that fill the option
// record or reach these routines.
#include "runtime/internal/terminfo.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/fsi.h"
#include "kelmo/config.h"
#include "kelmo/stdzname.h"
#include "kelmo/username.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "zakterm/canvas.h"
#include "zakterm/output.h"
#include "zakterm/scrfield.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

extern char Aterminal_name[13];  // the station name, set at start-up

namespace {

// The shared buffer has the larger of the two sizes; describe() gives the operand the length of
// the record just built.
constexpr int kTermInfoSize = 120, kSysInfoSize = 66;
constexpr int kVersion = 33001;
constexpr int kAlphanumeric = 10;

// Both records are built here, one at a time.
unsigned char g_info[kTermInfoSize];

char yn(int flag) { return flag ? 'Y' : 'N'; }

// Copies without a terminating zero and cuts text longer than its field. Shorter text leaves the
// rest as it was, so the record must be filled with spaces beforehand.
void put_text(int offset, int width, const char *text) {
  const size_t n = text ? strnlen(text, static_cast<size_t>(width)) : 0;
  memcpy(g_info + offset, text, n);
}

// The operand points into the shared buffer instead of owning a copy, so its contents hold until
// the next get_terminfo or get_sysinfo.
void describe(OperandRecord *op, int size) {
  memset(op, 0, sizeof *op);
  op->address = g_info;
  op->size = size;
  op->type = kAlphanumeric;
}

bool compat_mode_1() { return Apgm && Apgm->compat == 1; }

// An operand without storage, or one that does not convert to a number, counts as 0.
int64_t operand_value(uint32_t operand) {
  OperandRecord r{};
  cobexec::extops::load_into(&r, operand);
  if (!Aoperand_has_storage(&r)) return 0;
  const CvtInfo *cvt = cobexec::running_cvt();
  return A_op_to_num(&r, cvt) == 0 ? A_cvt_long(&r, cvt) : 0;
}

// LINE and COLUMN from one number: line and column by the item's digits.
void set_at_position(uint32_t operand, int factor) {
  OperandRecord r{};
  cobexec::extops::load_into(&r, operand);
  const int digits = r.digits;
  const CvtInfo *cvt = cobexec::running_cvt();
  const int64_t value = A_op_to_num(&r, cvt) == 0 ? A_cvt_long(&r, cvt) : 0;
  const int64_t divisor = digits <= 5 ? 100 : digits <= 7 ? 1000 : 10000;
  int64_t line = value / divisor, column = value % divisor;
  // The -1 survives the scaling below because that multiplies the column only when it is above
  // zero.
  if (compat_mode_1() && column == 0) column = -1;
  if (divisor == 10000) {
    conio.units |= 0x3;
  } else {
    line *= factor;
    if (column > 0) column *= factor;
  }
  conio.line = static_cast<int32_t>(line);
  conio.column = column;
  conio.given |= kGivenLine | kGivenColumn;
}

void scroll(int s, int sign) {
  const uint32_t v = cobexec::extops::operand(s);
  // Without an operand the scroll is one line; a downward scroll is stored as a negative count.
  const int64_t amount = v ? operand_value(v) : 1;
  conio.scroll_count = static_cast<int16_t>(sign * amount);
}

void title(int s, int now) {
  const uint32_t d = cobexec::extops::operand(s);
  // Objects below version 4 have no kind byte read for them and use kind 2. The operand is fetched
  // before this byte, and that order must follow the instruction stream.
  const int kind = cobexec::extops::object_version() >= 4 ? cobexec::extops::next_byte() : 2;
  set_title(d, 0, kind, now);
}

}  // namespace

void get_terminfo(OperandRecord *op) {
  // Bytes that no line below sets stay spaces, including the unused tail of the name.
  memset(g_info, ' ', sizeof g_info);
  WTERMINAL t{};
  const bool known = w_terminal(&t) != 0;
  const bool test_char = ACGetValueBool("TEST_CHAR", 0) != 0;
  if (known) {
    put_text(0, 10, t.name);
    g_info[10] = yn(t.reverse);
    g_info[11] = yn(t.blink);
    g_info[12] = yn(t.underline);
    g_info[13] = yn(t.intensities);
    g_info[14] = yn(t.wide);
    g_info[15] = yn(t.colour);
    g_info[16] = yn(t.graphics);
    char digits[8];
    // Negative counts become 0 and the remainder keeps three digits, so 80 is stored as 080. The
    // terminating zero stays in the local buffer.
    snprintf(digits, sizeof digits, "%03d", t.rows < 0 ? 0 : t.rows % 1000);
    memcpy(g_info + 17, digits, 3);
    snprintf(digits, sizeof digits, "%03d", t.columns < 0 ? 0 : t.columns % 1000);
    memcpy(g_info + 20, digits, 3);
    g_info[23] = yn(t.printer);
    g_info[24] = yn(t.cookies);
    g_info[25] = test_char ? 'N' : yn(t.graphical);
    // The four sizes are stored as two bytes each, high byte first, whatever the machine's own
    // order: 80 becomes 0 and 80, 300 becomes 1 and 44.
    const int16_t sizes[4] = {t.physical_rows, t.physical_columns, t.physical_rows2, t.physical_columns2};
    for (int i = 0; i < 4; ++i) {
      g_info[26 + 2 * i] = static_cast<unsigned char>(static_cast<uint16_t>(sizes[i]) >> 8);
      g_info[27 + 2 * i] = static_cast<unsigned char>(sizes[i] & 0xFF);
    }
    g_info[34] = yn(t.thin_client);
    g_info[99] = 'N';
  } else {
    // Without a known terminal the flags say N, the text sizes are zero digits and the binary
    // sizes zero bytes. Byte 99 tells the two cases apart: Y here, N above.
    for (int i = 10; i <= 16; ++i) g_info[i] = 'N';
    memcpy(g_info + 17, "000000", 6);
    g_info[23] = g_info[24] = g_info[25] = 'N';
    memset(g_info + 26, 0, 8);
    g_info[34] = 'N';
    g_info[99] = 'Y';
  }
  describe(op, kTermInfoSize);
}

void get_sysinfo(OperandRecord *op) {
  memset(g_info, ' ', sizeof g_info);
  const char *os = ACGetValueString("A_OPERATING_SYSTEM", 0);
  // The configured name replaces the default; a missing or empty setting falls back to it.
  put_text(0, 10, os && *os ? os : "Unix");
  char user[64] = {};
  int size = static_cast<int>(sizeof user);
  // A result of 0 is taken as no name, which leaves the field blank. The forced zero at the end
  // bounds the text whatever the call wrote.
  if (os_username(user, &size) == 0) user[0] = '\0';
  user[sizeof user - 1] = '\0';
  put_text(10, 12, user);
  put_text(22, 12, Aterminal_name);
  unsigned char abilities = 0;
  i_abilities(&abilities);
  g_info[34] = yn(abilities & 1);
  // The indexed files read backwards (READ PREVIOUS).
  g_info[35] = 'Y';
  g_info[36] = 'Y';
  g_info[37] = 'Y';
  memcpy(g_info + 38, "080102", 6);
  g_info[44] = yn(*Aui_w_plugin() || *Aui_w_activex());
  char version[24];
  snprintf(version, sizeof version, "Norvane v:%d", kVersion);
  // The version text is 15 characters long, so the last five places of its field remain spaces.
  put_text(45, 20, version);
  g_info[65] = 'Y';
  describe(op, kSysInfoSize);
}

// The number comes from the environment variable named after the station, if it is set, otherwise
// from the digits in the station name. A value that is not a number gives 0, and the digits are
// not tried then.
int Aget_lineno(void) {
  // stdz_name gets a copy, because the digit search below still needs the station name as it was
  // set.
  char name[sizeof Aterminal_name + 1];
  snprintf(name, sizeof name, "%s", Aterminal_name);
  const char *variable = stdz_name(name, -1, STDZ_QUOTES | STDZ_UPPER);
  if (variable && *variable) {
    if (const char *value = Agetenv(variable)) return atoi(value);
  }
  int n = 0;
  // Digits are joined across other characters: tty12 gives 12 and a1b2 also gives 12. A name
  // without digits gives 0.
  for (const char *p = Aterminal_name; *p; ++p)
    if (isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p - '0');
  return n;
}

void Read_screen(void) {
  if (!opB.address || opB.size <= 0) {
    // The position and size belong to one statement, so they are cleared on this early way out
    // too.
    Aclear_conio_data();
    return;
  }
  unsigned char *out = opB.address;
  // Cells that are not read, past the window or when the screen is not in use, show as spaces in
  // the item.
  memset(out, ' ', static_cast<size_t>(opB.size));
  if (Aon_screen()) {
    int64_t count = conio.size;
    // A missing or too large size means the whole item, which keeps the reads below inside its
    // storage.
    if (count <= 0 || count > opB.size) count = opB.size;
    int line = conio.line, column = static_cast<int>(conio.column);
    const WIND &w = *Aui_w_wind();
    const bool wrap = ACGetValueBool("WRAP", 0) && w.wrap;
    while (count > 0 && line < w.lines) {
      int got = 0;
      const int want = count > 32767 ? 32767 : static_cast<int>(count);
      w_read_wide(line, column, want, reinterpret_cast<char *>(out), &got);
      out += got;
      count -= got;
      // Without wrapping a single read is made, and whatever it did not fill stays blank. With
      // wrapping the reading goes on at column 0 of the next line until the count or the window
      // ends.
      if (!wrap) break;
      ++line;
      column = 0;
    }
  }
  Aclear_conio_data();
}

void do_lines(int fill) {
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  char title[300], footing[300];
  apply_statement_titles(fill, title, footing);
  // Statement positions count from 1 and the box call from 0; a position that was not given
  // becomes the upper left corner.
  int64_t line = static_cast<int64_t>(conio.line) - 1, column = conio.column - 1;
  if (line < 0) line = 0;
  if (column < 0) column = 0;
  const WIND &w = *Aui_w_wind();
  int64_t lines = conio.lines, size = conio.size;
  if (lines > w.lines - line) lines = w.lines - line;
  if (size > w.columns - column) size = w.columns - column;
  w_box(static_cast<int>(line), static_cast<int>(column), static_cast<int>(lines), static_cast<int>(size),
        static_cast<int>(conio.attributes));
  Aclear_conio_data();
}

void Aterm_width(int columns) {
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  // Two widths exist here: 80 or less asks for 80, anything above, such as 100, for 132. The width
  // in force after the call decides the condition.
  const int want = columns > 80 ? 132 : 80;
  w_set_width(columns > 80);
  // ON EXCEPTION of the statement sees a refused switch.
  Arca.condition = *Aui_wb_width() == want ? 0 : 1;
}

// Codes without a case are ignored. The cases that take operands read them from the instruction at
// s, while the Ld and GetLineNo cases leave their result in opB.
void Ascreen_ext(int code, int s) {
  namespace x = cobexec::extops;
  switch (code) {
    case 13: set_at_position(x::operand(s), 1); return;  // At
    case 30: scroll(s, 1); return;                        // ScrlUp
    case 31: scroll(s, -1); return;                       // ScrlDown
    case 32: title(s, 0); return;                         // SetTitle
    case 102: title(s, 6); return;                        // SetTitle2
    case 43: case 44:                                     // DispLine, DispBox
      conio.attributes = x::operand(s);
      do_lines(code == 44);
      return;
    case 48:  // DispNewLine
      w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
      w_putc(10);
      return;
    case 49: Read_screen(); return;               // ReadScrn
    case 50: conio.given |= kGivenBell; return;   // SetBell
    case 54: get_terminfo(&opB); return;          // LdBTermInfo
    case 56: get_sysinfo(&opB); return;           // LdBSysInfo
    case 95:                                      // GetLineNo
      // mk_binary builds the operand first; the digit count is set afterwards so that it replaces
      // whatever mk_binary put there.
      mk_binary(&opB, Aget_lineno());
      opB.digits = 3;
      return;
    default: return;
  }
}

// Here x is the argument itself. Where it names an operand it is cut to 16 unsigned bits, so a
// sign-extended -1 becomes operand 65535.
void Ascreen_ext2(int code, int x) {
  switch (code) {
    case 6: set_at_position(static_cast<uint16_t>(x), 100); return;  // SetRowCol
    case 10: conio.attributes = static_cast<uint32_t>(x); return;    // SetConioAttr
    case 12: conio.size = x; return;                                 // SetConioSize
    case 16: {                                                       // SetLinCol
      int row = 0, column = 0;
      w_here(&row, &column);
      if (x < 0) conio.line = row + (x & 0x7FFF) + 1;
      else conio.column = column + x + 1;
      return;
    }
    case 17: Aclear_conio_data(); return;  // ClrConioRegs
    case 43: Aterm_width(static_cast<int>(operand_value(static_cast<uint16_t>(x)))); return;  // ScrnSize
    case 18: {                             // SetMultiple
      // The two words are taken from the instruction stream in this order: accept options, then
      // mode.
      const uint16_t w1 = cobexec::extops::next_word(), w2 = cobexec::extops::next_word();
      conio.attributes = static_cast<uint32_t>(x);
      conio.accept_options = w1;
      conio.mode = w2;
      return;
    }
    default: return;
  }
}

// A numeric status item receives the whole key from opB as a number; any other type receives the
// three bytes, so the caller must set opB before the call.
void Acrtstatus(unsigned char first, unsigned char second, unsigned char third) {
  OperandRecord item;
  if (!Aload_special_item(kSpecialCrtStatus, &item)) return;
  if ((item.type >= 14 && item.type <= 31) || item.type == 39 || item.type == 40) {
    // The caller left the whole key in opB. The receiving item the
    // statement works on stays in opA.
    const OperandRecord saved = opA;
    // move_num works on opA here, so the status item stands in for it during the move, and the
    // saved operand has to come back before returning.
    opA = item;
    int16_t r = 0, c = 0;
    cobexec::ops::move_num(&opA, &opB, 0, &r, &c, cobexec::running_cvt());
    opA = saved;
    return;
  }
  // A shorter item keeps what it has room for: nothing behind it is written.
  const unsigned char bytes[3] = {first, second, third};
  for (int i = 0; i < 3 && i < item.size; ++i) item.address[i] = bytes[i];
}
