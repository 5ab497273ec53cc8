// The control statements: DISPLAY of a control (creation), MODIFY and
// INQUIRE of a control or a floating window, DESTROY, and the conversion
// of a COBOL item into a control value and back.
#include "runtime/internal/rtcontrol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "kelmo/hostmode.h"
#include "kelmo/message.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "kelmo/alloc.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/eventproc.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/move.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/font.h"
#include "zakterm/scrfield.h"
#include "zakterm/standin.h"
#include "zakterm/output.h"
#include "zakterm/menu.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

// Carries out screen control and floating window statements by moving data between COBOL items,
// the shared statement record conio and the w_control and w_canvas calls. On the way out,
// Aset_ctl_value turns an item into text or a number in conio, and Adisp_control or
// Amodify_control passes that on. On the way back, results go through store_number or store_text
// into the item. Modify and inquire work on the current handle held in the thread record, so it
// must be set before they run. Value text may lie in Atmp, in g_multi or in the item itself, so it
// has to be used before that storage changes.
int Adyn_ctl_type = 0;

namespace {

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }
// Without a running thread there is no current control: reads give 0 and set_current does nothing.
uint32_t current() { return ApCurThread ? ApCurThread->screen_thread.current_control : 0; }
void set_current(uint32_t h) {
  if (ApCurThread) ApCurThread->screen_thread.current_control = h;
}
// A control whose destruction the display host has still to confirm is
// gone for the program.
bool is_control(uint32_t h) {
  if (!h || w_control(CONTROL_IS_A_CONTROL, h, nullptr) != 1) return false;
  return !*Aui_w_application_host() || !IsHandleDestructionPending(h);
}
bool is_canvas(uint32_t h) { return h && w_canvas(CANVAS_IS_A_CANVAS, arg(h), nullptr) == 1; }
bool tracing() { return ACGetValueBool("SCREEN_TRACE", 0) != 0; }
int depth() { return ApCurThread ? ApCurThread->screen_thread.depth : 0; }

// The value built from occurrences when it needs more than Atmp.
char *g_multi = nullptr;

// Item type numbers decide the conversion path below. The four groups do not overlap, and a type
// such as 8, 11 or 49 belongs to none of them, which is why those are tested by number where they
// matter.
bool numeric_type(int t) { return (t >= 14 && t <= 31) || t == 39 || t == 40; }
bool numeric_edited(int t) { return t == 0 || t == 1 || t == 48; }
bool wide_type(int t) { return t >= 36 && t <= 38; }
bool national_type(int t) { return t >= 32 && t <= 34; }

// Falls back to a period when the running program's conversion settings give 0 as the decimal
// point.
char point() {
  const int c = cobexec::decimal_point(cobexec::running_cvt());
  return static_cast<char>(c ? c : '.');
}

// The value of a numeric item as a whole number and in hundredths.
void number_of(OperandRecord *op, int64_t *whole, int64_t *hundredths) {
  char text[kTmpSize + 1];
  Aload_default(text, op, 255, 0);
  // The sign is kept apart from the digits and applied at the end, so a value such as -0.50 does
  // not lose it while its whole part is 0.
  bool negative = false;
  int64_t w = 0, f = 0;
  int fd = 0;
  bool frac = false;
  for (const char *p = text; *p; ++p) {
    if (*p == '-') negative = true;
    else if (*p == point() || *p == '.' || *p == ',') frac = true;
    else if (*p >= '0' && *p <= '9') {
      if (!frac) w = w * 10 + (*p - '0');
      else if (fd < 2) {
        f = f * 10 + (*p - '0');
        ++fd;
      }
    }
  }
  // Pads a short fraction so that it counts hundredths. For -12.5 the loop leaves w = 12 and f =
  // 5; f becomes 50, and the results are -12 and -1250.
  while (fd < 2) {
    f *= 10;
    ++fd;
  }
  *whole = negative ? -w : w;
  *hundredths = negative ? -(w * 100 + f) : w * 100 + f;
}

// Stores text into the item in opA through the ACCEPT conversion.
void store_text(OperandRecord *item, const char *text, int length) {
  // Acnvert stores through the global opA, so the item is put there for the call and the caller's
  // operand is put back afterwards.
  const OperandRecord saved = opA;
  opA = *item;
  Acnvert(text, length, 0, nullptr);
  opA = saved;
}
void store_number(OperandRecord *item, int64_t value, bool hundredths) {
  char text[40];
  if (hundredths) {
    // Works on the absolute value and writes the sign itself, because -50 / 100 is 0 and would
    // print without a minus. Here -50 becomes "-0.50" and 1250 becomes "12.50", with the program's
    // own decimal point.
    const int64_t a = value < 0 ? -value : value;
    snprintf(text, sizeof text, "%s%lld%c%02lld", value < 0 ? "-" : "", static_cast<long long>(a / 100), point(),
             static_cast<long long>(a % 100));
  } else {
    snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  }
  store_text(item, text, static_cast<int>(strlen(text)));
}

// A_load_op fills the record opPtr points to. Redirecting opPtr for one call lets an operand be
// decoded into a local record without disturbing the operand being worked on.
void load_into(OperandRecord *record, uint32_t operand) {
  OperandRecord *saved = opPtr;
  opPtr = record;
  A_load_op(operand);
  opPtr = saved;
}

void cgi_refused() {
  // The CGI setting is switched off before the runtime is stopped with its message, so the stop
  // itself runs with the setting off.
  ACSetValueBool("CGI", 0, 0);
  stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1644, 0, "Method not supported in CGI mode\n"));
}

// Writes the four bytes of the handle as they are, with no numeric conversion. An operand of 0
// means the statement named no item; an item without an address or shorter than four bytes is left
// alone.
void store_handle(uint32_t operand, uint32_t h) {
  if (!operand) return;
  OperandRecord r{};
  load_into(&r, operand);
  if (r.address && r.size >= 4) memcpy(r.address, &h, 4);
}
// Counterpart of store_handle. It returns 0 for a missing operand, an item without an address or
// one under four bytes, and callers take 0 as no handle.
uint32_t item_handle(uint32_t operand) {
  if (!operand) return 0;
  OperandRecord r{};
  load_into(&r, operand);
  uint32_t h = 0;
  if (r.address && r.size >= 4) memcpy(&h, r.address, 4);
  return h;
}

// Line and column 0-based in hundredths (or cells), as creation takes them.
void position(int16_t *line, int16_t *column) {
  const bool line_cells = (conio.units & 1) != 0, col_cells = (conio.units & 2) != 0;
  int64_t l = conio.line - (line_cells ? 1 : 100), c = conio.column - (col_cells ? 1 : 100);
  int wl = 0, wc = 0;
  w_here(&wl, &wc);
  // A missing line comes from the cursor. A missing column comes from the cursor too, unless a
  // line was given; then it is column 0.
  if (!(conio.given & kGivenLine)) l = line_cells ? wl : wl * 100;
  if (!(conio.given & kGivenColumn)) c = (conio.given & kGivenLine) ? 0 : (col_cells ? wc : wc * 100);
  if (line_cells) l *= 100;
  if (col_cells) c *= 100;
  *line = static_cast<int16_t>(l);
  *column = static_cast<int16_t>(c);
}

// Sets a numeric property by code. The result is not looked at, so a control that refuses the
// property still counts as created.
void prop_number(uint32_t h, int code, int64_t number) {
  CONTROL_PROP p{};
  p.index = 1;
  p.code = code;
  p.number = number;
  w_control(CONTROL_SET_PROP, h, &p);
}

}  // namespace

// g_multi is set only when the joined text did not fit in Atmp, so this may be called at any time,
// also twice. conio.value_text is not reset and may still point to the freed block.
void Afree_multi_value(void) {
  if (g_multi) Afree(g_multi, __FILE__, __LINE__, nullptr);
  g_multi = nullptr;
}

void Aset_value_size(int value_type, const OperandRecord *op) {
  const int t = op->type;
  // The numeric flag and decimal count follow the item for every value type, because Adisp_control
  // styles entry fields from them. A scale of -2 means two decimals; a scale of 0 or more gives
  // none.
  if (numeric_type(t) || numeric_edited(t)) {
    conio.given |= kGivenNumeric;
    conio.auto_decimal_digits = static_cast<int16_t>(op->scale < 0 ? -op->scale : 0);
  } else {
    conio.given &= static_cast<unsigned char>(~kGivenNumeric);
  }
  if (value_type != 1) return;
  if ((t >= 14 && t <= 31) || t == 39) {
    // Width in hundredths of a cell: one cell per digit, one more for the types picked out below,
    // and half a cell for a decimal point. Five digits with scale -2 and type 18 give 500 + 100 +
    // 50 = 650.
    int64_t w = static_cast<int64_t>(op->digits) * 100;
    const bool signed_item = t == 24 || t == 25 || t == 27 || ((t & 0x2) && (t & 0x10));
    if (signed_item) w += 100;
    else if (t == 39) w += 100;
    if (op->scale < 0) w += 50;
    conio.value_width = static_cast<int32_t>(w);
  } else if (t == 40) {
    conio.value_width = static_cast<int32_t>(op->digits * 100 + 100 + (op->scale < 0 ? 50 : 0));
  } else {
    // The width is capped at 32767, so an item of 400 bytes yields 32767 and not 40000.
    conio.value_width = static_cast<int32_t>(std::min<int64_t>(op->size * 100, 32767));
  }
}

// Fills the value fields of conio from the item. A value_type of -1 asks the current control what
// it takes, and -2 asks by class using Adyn_ctl_type, for use before a control exists. A maximum
// below 0 means no explicit length was given.
void Aset_ctl_value(int value_type, OperandRecord *op, bool table, int maximum) {
  if (value_type == -1) value_type = w_control(CONTROL_GET_VALUE_TYPE, current(), nullptr);
  else if (value_type == -2) {
    int16_t kind = static_cast<int16_t>(Adyn_ctl_type);
    value_type = w_control(CONTROL_CLASS_VAL_TYPE, 0, &kind);
  }
  const int t = op->type;
  if (value_type == 2 || value_type == 5) {
    int64_t whole = 0, hundredths = 0;
    number_of(op, &whole, &hundredths);
    // Type 2 takes the whole part and type 5 the hundredths, so 12.34 is passed as 12 or as 1234.
    conio.value_number = value_type == 2 ? whole : hundredths;
    Aset_value_size(value_type, op);
    return;
  }
  if (value_type != 1) {
    Aset_value_size(value_type, op);
    return;
  }
  if (table && conio.value_table_count > 0 && op->address) {
    Afree_multi_value();
    // Worst case: each occurrence at full size plus its CR LF, and one byte for the final zero.
    // Three occurrences of 20 bytes need 3 * 22 + 1 = 67.
    const int64_t need = static_cast<int64_t>(conio.value_table_count) * (op->size + 2) + 1;
    char *out = need <= kTmpSize ? reinterpret_cast<char *>(Atmp)
                                 : static_cast<char *>(Amalloc(static_cast<unsigned>(need), 0, __FILE__, __LINE__, "multiple value buffer", nullptr));
    if (!out) return;
    // Only a block from Amalloc is remembered in g_multi, so that Afree_multi_value never frees
    // Atmp.
    if (out != reinterpret_cast<char *>(Atmp)) g_multi = out;
    int64_t n = 0;
    for (int i = 0; i < conio.value_table_count; ++i) {
      const unsigned char *p = op->address + static_cast<int64_t>(i) * conio.value_table_step;
      int64_t len = op->size;
      while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == 0)) --len;
      if (Aget_dbc_set() == 1 && wide_type(t)) {
        // With this character set, zero bytes inside a wide item are left out: the bytes A, 0, B,
        // 0 come out as AB.
        for (int64_t k = 0; k < len; ++k)
          if (p[k]) out[n++] = static_cast<char>(p[k]);
      } else {
        memcpy(out + n, p, static_cast<size_t>(len));
        n += len;
      }
      out[n++] = '\r';
      out[n++] = '\n';
    }
    while (n >= 3 && out[n - 2] == '\r' && out[n - 1] == '\n') n -= 2;
    // The loop above strips line ends after the last filled occurrence, so "AB" followed by two
    // blank ones ends as "AB" with no line end. If all occurrences are blank, one CR LF is left,
    // and it is cleared here to give an empty value.
    if (n == 2 && out[0] == '\r') n = 0;
    out[n] = '\0';
    conio.value_text = reinterpret_cast<unsigned char *>(out);
    conio.value_text_length = static_cast<int32_t>(n);
    Aset_value_size(value_type, op);
    return;
  }
  unsigned char *text = op->address;
  int64_t len = op->size;
  // Same zero byte removal as for tables, here into Atmp so that the item itself is not changed.
  if (Aget_dbc_set() == 1 && wide_type(t) && op->address) {
    int64_t n = 0;
    for (int64_t k = 0; k < op->size && n < kTmpSize; ++k)
      if (op->address[k]) Atmp[n++] = op->address[k];
    while (n > 0 && (Atmp[n - 1] == ' ' || Atmp[n - 1] == 0)) --n;
    text = Atmp;
    len = n;
  } else if (numeric_type(t)) {
    char buffer[kTmpSize + 1];
    Aload_default(buffer, op, 255, 0);
    len = static_cast<int64_t>(strlen(buffer));
    memcpy(Atmp, buffer, static_cast<size_t>(len) + 1);
    text = Atmp;
  } else if (maximum < 0) {
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == 0)) --len;
  } else {
    // An explicit length keeps trailing spaces up to that length, whereas without one they are
    // trimmed. The limit applies in this branch only, not to numeric items or to wide items
    // converted above.
    len = std::min<int64_t>(len, maximum);
  }
  // Numeric and edited values lose leading spaces and zero bytes by moving the start pointer, so "
  // 12" becomes "12" and the item keeps its contents.
  if (numeric_type(t) || numeric_edited(t) || t == 49 || t == 8) {
    while (len > 0 && text && (*text == ' ' || *text == 0)) {
      ++text;
      --len;
    }
  }
  conio.value_text = text;
  conio.value_text_length = static_cast<int32_t>(static_cast<int16_t>(len));
  Aset_value_size(value_type, op);
}

// Bit 0 of value_length_given is used up here, so a length given for one value does not limit the
// next one.
void AsetCtlValueAndLength(int value_type, OperandRecord *op, bool table) {
  if (conio.value_length_given & 1) {
    conio.value_length_given &= static_cast<unsigned char>(~1);
    Aset_ctl_value(value_type, op, table, static_cast<int>(conio.value_length));
  } else {
    Aset_ctl_value(value_type, op, table, -1);
  }
}

// Creates a control from what the statement left in conio and Aconio_texts. The value must already
// have been set, since a default width is taken from it. The handle is stored in the operand's
// item and becomes the current control.
void Adisp_control(int kind, uint32_t operand) {
  if (HostModeIs(8)) {
    cgi_refused();
    return;
  }
  set_runtime_var(1, &conio);
  // Made sure of first, because the colors and cursor position read below need a window to refer
  // to.
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  if (kind == 0) kind = Adyn_ctl_type;
  const uint16_t paragraph = static_cast<uint16_t>(conio.event_paragraph);
  apply_statement_colors();
  int16_t line = 0, column = 0;
  position(&line, &column);
  if (kind == CTL_ENTRY_FIELD) {
    // Without a SIZE the field is as wide as its value, using the width Aset_value_size worked
    // out.
    if (!(conio.given & kGivenSize)) conio.size = conio.value_width;
    if (conio.given & kGivenNumeric) {
      conio.style |= 0x20000;
      // The setting adds style 0x2 to numeric fields only if the statement did not already ask for
      // style 0x1.
      if (ACGetValueBool("JUSTIFY_NUM_FIELDS", 0) && !(conio.style & 0x1)) conio.style |= 0x2;
    }
  } else if (kind == CTL_COMBO_BOX && !(conio.given & kGivenSize)) {
    conio.size = conio.value_width;
  }
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = static_cast<int16_t>(kind);
  info.line = line;
  info.column = column;
  info.height = conio.lines;
  info.width = conio.size;
  info.id = static_cast<int16_t>(conio.control_id);
  info.help_id = conio.help_id;
  info.key_letter = static_cast<int64_t>(conio.key_letter);
  info.layout_data = conio.layout_data;
  info.style = conio.style;
  info.value.number = conio.value_number;
  info.value.text = reinterpret_cast<char *>(conio.value_text);
  info.value.length = conio.value_text_length;
  info.color = static_cast<int16_t>(conio.attributes & 0xFFF);
  info.color_flags = static_cast<int16_t>(conio.mode);
  int fg = 0, bg = 0;
  // Read after apply_statement_colors, so the pair includes the colors of this statement.
  w_get_fgbg(&fg, &bg);
  info.foreground = static_cast<unsigned char>(fg);
  info.background = static_cast<unsigned char>(bg);
  info.font = static_cast<AHandle>(conio.font);
  info.popup_menu = static_cast<AHandle>(conio.menu);
  info.title = reinterpret_cast<const char *>(Aconio_texts.title.text);
  info.title_length = Aconio_texts.title.text ? Aconio_texts.title.length : 0;
  info.clsid = reinterpret_cast<const char *>(Aconio_texts.clsid.text);
  info.clsid_length = Aconio_texts.clsid.length;
  info.license = reinterpret_cast<const char *>(Aconio_texts.license.text);
  info.license_length = Aconio_texts.license.length;
  info.event_id = reinterpret_cast<const char *>(Aconio_texts.event_id.text);
  info.event_id_length = Aconio_texts.event_id.length;
  info.resource_name = reinterpret_cast<const char *>(Aconio_texts.resource_name.text);
  info.resource_name_length = Aconio_texts.resource_name.length;
  info.resource_handle = Aconio_texts.resource_handle;
  info.extra_size = 24;
  // Bit 0 marks a control created disabled and bit 1 one created hidden; both may be set.
  info.state = static_cast<unsigned char>(((conio.given & kGivenDisabled) ? 1 : 0) | ((conio.given & kGivenHidden) ? 2 : 0));
  info.style2 = conio.units;
  if (pCreateParams && kind == CTL_OBJECT) {
    // An object with creation parameters is created as kind 19 and carries them along. The local
    // kind stays CTL_OBJECT, so later tests for kind 19 look at info.kind.
    info.kind = 19;
    Afill_create_params(0u, static_cast<uint32_t>(conio.event_paragraph));
    info.create_params = static_cast<THIN_CREATE_PARAMS *>(pCreateParams);
  }
  const uint32_t h = static_cast<uint32_t>(w_control(CONTROL_CREATE, 0, &info));
  // The creation texts belong to this object: the next one starts afresh.
  if (info.kind == 19) Afree_create_params();
  if (tracing()) {
    strace_indent();
    if (h) eprintf("create control type %d, handle = %u\n", info.kind, h);
    else eprintf("!!!create control type %d failed\n", info.kind);
  }
  // Must wait until after CONTROL_CREATE, because info.value.text may point into this block.
  Afree_multi_value();
  // Also done when creation failed, so the program finds 0 in its item and not an older handle.
  store_handle(operand, h);
  if (h) {
    if (paragraph) attach_event_procedure(h, paragraph);
    if (kind == CTL_ENTRY_FIELD) {
      int64_t cells = (conio.size + 99) / 100;
      if (conio.lines > 100) cells *= conio.lines / 100;
      prop_number(h, 3, cells);
      // Takes the decimals from the item only if property 7 is still 0, so a value already present
      // is not overwritten.
      if (conio.auto_decimal_digits > 0 && ACGetValueBool("AUTO_DECIMAL", 0)) {
        CONTROL_PROP p{};
        p.index = 1;
        p.code = 7;
        if (w_control(CONTROL_GET_PROP, h, &p) && p.number == 0) prop_number(h, 7, conio.auto_decimal_digits);
      }
    } else if (kind == CTL_TREE_VIEW) {
      prop_number(h, 7, 336);
    } else if (kind == CTL_COMBO_BOX) {
      prop_number(h, 4, (conio.size + 99) / 100);
    }
  }
  // Clears the statement data for the next statement, so everything that reads conio has to come
  // before this line.
  Aclear_conio_data();
  // A failed creation sets 0, so later statements do not act on the control that was current
  // before.
  set_current(h);
}

// Reads the value of a control into the item in opB, or into each occurrence of a table. Returns 0
// if the buffer cannot be had, the control has no value type or a single read fails, and 1
// otherwise. conio.value_length starts at 0, so a failure does not leave an older length behind.
int Aget_ctl_value(uint32_t h, int terminating) {
  conio.value_length = 0;
  OperandRecord &b = opB;
  const int t = b.type;
  char *buffer = reinterpret_cast<char *>(b.address);
  int size = static_cast<int>(b.size);
  char *allocated = nullptr;
  bool through_buffer = false;
  // National and wide items get a buffer of the item's size, numeric and edited ones use 256 bytes
  // of Atmp, and both are converted by store_text afterwards. Other items are filled in place
  // without a conversion.
  if (national_type(t) || wide_type(t)) {
    allocated = static_cast<char *>(Amalloc(static_cast<unsigned>(b.size > 0 ? b.size : 1), 0, __FILE__, __LINE__, "get_one_value temp buf", nullptr));
    if (!allocated) return 0;
    buffer = allocated;
    through_buffer = true;
  } else if (numeric_type(t) || numeric_edited(t) || t == 11) {
    buffer = reinterpret_cast<char *>(Atmp);
    size = 256;
    through_buffer = true;
  }
  // Frees the temporary buffer on every return below, including the early ones; with no buffer it
  // does nothing.
  struct Free {
    char *p;
    ~Free() {
      if (p) Afree(p, __FILE__, __LINE__, nullptr);
    }
  } release{allocated};
  const int type = w_control(CONTROL_GET_VALUE_TYPE, h, nullptr);
  if (!type) return 0;
  auto deliver = [&](CONTROL_VALUE &v, OperandRecord &item) {
    if (type == 2 || type == 5) {
      char text[32];
      snprintf(text, sizeof text, "%ld", static_cast<long>(v.number));
      conio.value_length = static_cast<int64_t>(strlen(text));
      store_text(&item, text, static_cast<int>(strlen(text)));
      return;
    }
    // The length is the one the control reported, before conversion or padding. An item filled in
    // place is padded with spaces behind it: 4 characters in a 10 byte item add 6 spaces.
    conio.value_length = v.length;
    if (through_buffer) store_text(&item, v.text, v.length);
    else if (item.address && v.length < item.size)
      memset(item.address + v.length, ' ', static_cast<size_t>(item.size - v.length));
  };
  // Each occurrence takes the line with the same index, counted from 0. value_length ends up as
  // that of the last one.
  if (conio.value_table_count > 0) {
    for (int i = 0; i < conio.value_table_count; ++i) {
      OperandRecord item = b;
      item.address = b.address + static_cast<int64_t>(i) * conio.value_table_step;
      char *into = through_buffer ? buffer : reinterpret_cast<char *>(item.address);
      CONTROL_LINE_VALUE lv{{0, into, size}, static_cast<int16_t>(i)};
      if (!w_control(CONTROL_GET_LINE_VALUE, h, &lv)) {
        // A line the control cannot supply counts as empty, so its occurrence is cleared and does
        // not keep old data.
        lv.value.number = 0;
        lv.value.length = 0;
      }
      deliver(lv.value, item);
    }
    return 1;
  }
  CONTROL_VALUE v{0, buffer, size};
  if (!w_control(terminating ? CONTROL_GET_TERMINATE_VALUE : CONTROL_GET_VALUE, h, &v)) return 0;
  deliver(v, b);
  return 1;
}

// Gives raw text with no conversion, and only for controls with a text value. The result lies in
// Atmp, at most 256 bytes, and lasts until Atmp is used again; callers should go by the length.
int Aget_ctl_test_data(uint32_t h, char **text, int *length) {
  if (w_control(CONTROL_GET_VALUE_TYPE, h, nullptr) != 1) return 0;
  CONTROL_VALUE v{0, reinterpret_cast<char *>(Atmp), 256};
  if (!w_control(CONTROL_GET_VALUE, h, &v)) return 0;
  *text = reinterpret_cast<char *>(Atmp);
  *length = v.length;
  return 1;
}

uint32_t Afind_control_by_position(void) {
  int16_t words[2];
  position(&words[0], &words[1]);
  // The position has been used up, so it is zeroed once position() has read it.
  conio.line = 0;
  conio.column = 0;
  return static_cast<uint32_t>(w_control(CONTROL_FIND_BY_POSITION, 0, words));
}

// Applies one change to the current control. Each case packs fields of conio into the record its
// operation takes and returns the result of w_control, except where no such call is made.
int Amodify_control(int code) {
  const uint32_t h = current();
  int r = 0;
  switch (code) {
    case CONTROL_SET_VALUE: {
      CONTROL_VALUE v{conio.value_number, reinterpret_cast<char *>(conio.value_text), conio.value_text_length};
      // An absent value is sent as an empty string, so the control does not receive a null
      // pointer.
      if (!v.text) v.text = const_cast<char *>("");
      r = w_control(code, h, &v);
      // Waits for the call above, as v.text may point into the joined table text.
      Afree_multi_value();
      break;
    }
    case CONTROL_SET_TITLE: {
      struct {
        const char *text;
        int32_t length;
      } t{reinterpret_cast<const char *>(Aconio_texts.title.text), Aconio_texts.title.length};
      r = w_control(code, h, &t);
      break;
    }
    case CONTROL_SET_COLOR: {
      apply_statement_colors();
      int fg = 0, bg = 0;
      w_get_fgbg(&fg, &bg);
      CONTROL_COLOR c{static_cast<int16_t>(conio.attributes & 0xFFF), static_cast<int16_t>(conio.mode),
                      static_cast<unsigned char>(fg), static_cast<unsigned char>(bg)};
      r = w_control(code, h, &c);
      break;
    }
    case CONTROL_SET_FONT: {
      uint32_t f = static_cast<uint32_t>(conio.font);
      r = w_control(code, h, &f);
      break;
    }
    case CONTROL_SET_STYLE:
    case CONTROL_ADD_STYLE: {
      uint64_t s = conio.style;
      r = w_control(code, h, &s);
      break;
    }
    case CONTROL_SUBTRACT_STYLE: {
      uint64_t s = conio.style_removed;
      r = w_control(code, h, &s);
      break;
    }
    case CONTROL_MOVE:
    case CONTROL_LAYOUT_MOVE: {
      CONTROL_MOVE_REC m{};
      m.line = static_cast<int16_t>(conio.line - ((conio.units & 1) ? 1 : 100));
      m.column = static_cast<int16_t>(conio.column - ((conio.units & 2) ? 1 : 100));
      m.height = conio.lines;
      m.width = conio.size;
      r = w_control(code, h, &m);
      break;
    }
    case CONTROL_ENABLE: {
      // Two flags with opposite sense: this byte is 1 to enable, while the one for CONTROL_HIDE is
      // 1 to hide.
      unsigned char b = (conio.given & kGivenDisabled) ? 0 : 1;
      r = w_control(code, h, &b);
      break;
    }
    case CONTROL_HIDE: {
      unsigned char b = (conio.given & kGivenHidden) ? 1 : 0;
      r = w_control(code, h, &b);
      break;
    }
    case CONTROL_SET_EVENT_PROC: attach_event_procedure(h, static_cast<uint16_t>(conio.event_paragraph)); r = 0; break;
    case CONTROL_SET_HELP_ID: {
      int64_t id = conio.help_id;
      r = w_control(code, h, &id);
      break;
    }
    case CONTROL_SET_MENU: {
      uint32_t m = static_cast<uint32_t>(conio.menu);
      r = w_control(code, h, &m);
      break;
    }
    case CONTROL_SET_LAYOUT_DATA: {
      int64_t d = conio.layout_data;
      r = w_control(code, h, &d);
      break;
    }
    case CONTROL_SET_INDEX:
    case 240: case 241: case 242: case 243: case 244: {
      // CONTROL_SET_INDEX has its element number in the next byte of the instruction stream, while
      // codes 240 to 244 carry it themselves: 242 means element 2. The byte must be fetched even
      // if the element is then ignored, or the interpreter would go on from the wrong place.
      const int element = code == CONTROL_SET_INDEX ? cobexec::extops::next_byte() : code - 240;
      // Only elements 0 to 2 are passed on; 243 and 244 end here and return 0.
      if (element > 2) {
        r = 0;
        break;
      }
      CONTROL_INDEX ix{static_cast<int16_t>(element), conio.property_index[element]};
      r = w_control(CONTROL_SET_INDEX, h, &ix);
      break;
    }
    default: {
      // Other operations get a zeroed block, so one that looks at its parameter finds zeros and
      // not a null pointer.
      unsigned char zero[64] = {0};
      r = w_control(code, h, zero);
      break;
    }
  }
  if (tracing() && depth() == 0) {
    strace_indent();
    if (r) eprintf("modify control %u\n", h);
    else eprintf("!!!modify control %u failed\n", h);
  }
  return r;
}

// Sets a property once for each occurrence of a table, with opB moved along by the step. With a
// step of 20, the third occurrence is read 40 bytes after the first.
void Aset_multi_prop(int property, int wait) {
  int count = conio.value_table_count;
  if (conio.value_table_item) {
    const int64_t n = cobexec::interp::operand_integer(static_cast<uint32_t>(conio.value_table_item));
    // A depending item sets how many occurrences count. 0 is allowed and sets nothing; a number
    // outside the table is reported and no property is set.
    if (n < 0 || n > conio.value_table_count) {
      Aindex_out_of_bounds(static_cast<long>(n), conio.value_table_count);
      return;
    }
    count = static_cast<int>(n);
  }
  const OperandRecord saved = opB;
  const int step = conio.value_table_step;
  const int table = conio.value_table_count;
  for (int i = 0; i < count; ++i) {
    opB = saved;
    opB.address = saved.address + static_cast<int64_t>(i) * step;
    // With the count at 0, Aset_property sees a single value and not a table. Count and step are
    // put back after each round from the local copies.
    conio.value_table_count = 0;
    Aset_property(property, i == 0 ? 1 : 0, 0, 0, wait, nullptr, 0);
    conio.value_table_count = table;
    conio.value_table_step = step;
  }
  opB = saved;
}

// Attaches the text in opB to the current control, else to the current window, and if the current
// handle is neither, passes it to w_comment. The text keeps its trimmed length and need not end in
// a zero byte.
void Aset_comment(int id) {
  Aset_ctl_value(1, &opB, false, -1);
  const uint32_t h = current();
  if (is_control(h)) {
    CONTROL_COMMENT c{id, reinterpret_cast<const char *>(conio.value_text), conio.value_text_length};
    w_control(CONTROL_SET_COMMENT, h, &c);
  } else if (is_canvas(h)) {
    struct {
      int32_t unused;
      int32_t slot;
      const char *text;
      int32_t length;
    } c{0, static_cast<int16_t>(id), reinterpret_cast<const char *>(conio.value_text), conio.value_text_length};
    w_canvas(CANVAS_SET_COMMENT, arg(h), &c);
  } else {
    std::string text(reinterpret_cast<const char *>(conio.value_text ? conio.value_text : reinterpret_cast<const unsigned char *>("")),
                     static_cast<size_t>(std::max(0, conio.value_text_length)));
    w_comment(-1, -1, id, text.c_str(), static_cast<int>(text.size()));
  }
  // Removes what Aset_ctl_value left in conio. If the numeric flag stayed set, the next entry
  // field could be created as numeric because of a comment.
  conio.value_text = nullptr;
  conio.value_text_length = 0;
  conio.value_number = 0;
  conio.given &= static_cast<unsigned char>(~kGivenNumeric);
}

// Window counterpart of Amodify_control, working on the current handle as a canvas.
int Amodify_window(int code) {
  const uint32_t h = current();
  switch (code) {
    // Enable and hide each cover both directions: the flag from the statement chooses the opposite
    // operation where needed.
    case CANVAS_ENABLE: return w_canvas((conio.given & kGivenDisabled) ? CANVAS_DISABLE : CANVAS_ENABLE, arg(h), nullptr);
    case CANVAS_HIDE: return w_canvas((conio.given & kGivenHidden) ? CANVAS_HIDE : CANVAS_SHOW, arg(h), nullptr);
    case CANVAS_SET_TITLE: {
      char title[300];
      // Leaves room for the final zero in the 300 byte buffer, so a longer title is cut to 299
      // bytes. No title text gives an empty title.
      const int n = std::min(Aconio_texts.title.text ? Aconio_texts.title.length : 0, 299);
      if (n > 0) memcpy(title, Aconio_texts.title.text, static_cast<size_t>(n));
      title[std::max(0, n)] = '\0';
      return w_canvas(code, arg(h), title);
    }
    case CANVAS_SET_SCREEN_POS: {
      // Column comes first, then line. Screen positions count from 1 in whole units, so 1 is taken
      // off.
      int32_t words[2] = {static_cast<int32_t>(conio.column - 1), conio.line - 1};
      return w_canvas(code, arg(h), words);
    }
    case CANVAS_SET_SIZE: {
      int32_t words[4] = {static_cast<int32_t>(conio.lines), static_cast<int32_t>(conio.size), 0, 0};
      return w_canvas(code, arg(h), words);
    }
    case CANVAS_SET_POSITION: {
      // Also column first, but in hundredths, so one whole cell is 100: column 1.00, held as 100,
      // becomes 0.
      int32_t words[2] = {static_cast<int32_t>(conio.column - 100), conio.line - 100};
      return w_canvas(code, arg(h), words);
    }
    case CANVAS_SET_POPUP_MENU: {
      uint32_t m = static_cast<uint32_t>(conio.menu);
      return w_canvas(code, arg(h), &m);
    }
    case CANVAS_SET_EVENT_PROC: attach_event_procedure(h, static_cast<uint16_t>(conio.event_paragraph)); return 1;
    default: return w_canvas(code, arg(h), nullptr);
  }
}

// Stores one attribute of the current control in the operand's item. Codes 1 to 4 and 255 belong
// to this function; the rest are CONTROL_GET_ codes. If the control refuses the request, the item
// keeps its contents.
void Ainquire_control(uint32_t operand, int code) {
  const uint32_t h = current();
  OperandRecord item{};
  load_into(&item, operand);
  switch (code) {
    case 1:
    case 2: {
      CONTROL_COORDS at{};
      if (!w_control(CONTROL_GET_COORDINATES, h, &at)) return;
      const bool cells = (at.style2 & (code == 1 ? 1 : 2)) != 0;
      const int v = code == 1 ? at.line : at.column;
      if (cells) store_number(&item, v, false);
      else store_number(&item, v + 100, true);
      return;
    }
    case 3:
    case 4: {
      CONTROL_SIZE s{};
      if (!w_control(code == 3 ? CONTROL_GET_WIDTH : CONTROL_GET_HEIGHT, h, &s)) return;
      const int64_t v = code == 3 ? s.width : s.height;
      // Width and height each have their own unit bit. A size not in cells is stored with two
      // decimals, so 1050 is returned as 10.50.
      const bool cells = (s.style2 & (code == 3 ? 8 : 4)) != 0;
      store_number(&item, v, !cells);
      return;
    }
    case CONTROL_GET_VALUE: {
      // Aget_ctl_value delivers into opB, so the inquired item stands in for it during the call.
      const OperandRecord saved = opB;
      opB = item;
      Aget_ctl_value(h, 0);
      opB = saved;
      return;
    }
    case CONTROL_GET_TITLE: {
      struct {
        const char *text;
        int32_t length;
      } t{nullptr, 0};
      if (!w_control(code, h, &t)) return;
      if (item.address && item.size > 0) {
        // Copies at most the size of the item and fills the rest with spaces; a longer title is
        // cut.
        const int64_t n = std::min<int64_t>(t.length, item.size);
        if (n > 0) memcpy(item.address, t.text, static_cast<size_t>(n));
        memset(item.address + std::max<int64_t>(0, n), ' ', static_cast<size_t>(item.size - std::max<int64_t>(0, n)));
      }
      return;
    }
    case CONTROL_GET_STYLE:
    case CONTROL_GET_HELP_ID:
    case CONTROL_GET_SYSTEM_HANDLE:
    case CONTROL_GET_LAYOUT_DATA: {
      int64_t v = 0;
      if (!w_control(code, h, &v)) return;
      store_number(&item, v, false);
      return;
    }
    case CONTROL_GET_TYPE:
    case CONTROL_GET_ID: {
      const int r = w_control(code, h, nullptr);
      // Both answers come as the return value. A type of 0 means the request failed, but 0 as an
      // id is stored like any other.
      if (!r && code == CONTROL_GET_TYPE) return;
      store_number(&item, r, false);
      return;
    }
    case CONTROL_GET_ENABLED: {
      unsigned char b = 0;
      if (!w_control(code, h, &b)) return;
      store_number(&item, b, false);
      return;
    }
    case CONTROL_GET_MENU: {
      uint32_t m = 0;
      if (!w_control(code, h, &m)) return;
      // A menu handle goes in as its four raw bytes, as in store_handle, not as a converted
      // number.
      if (item.address && item.size >= 4) memcpy(item.address, &m, 4);
      return;
    }
    case CONTROL_GET_HIDDEN: {
      unsigned char b = 0;
      if (!w_control(code, h, &b)) return;
      // Answers whether the control is visible, so the hidden flag is turned round: hidden gives
      // 0, shown gives 1.
      store_number(&item, b ? 0 : 1, false);
      return;
    }
    // Returns the length left by the last Aget_ctl_value, so the value has to be fetched first.
    case 255: store_number(&item, conio.value_length, false); return;
    default: return;
  }
}

// Window counterpart of Ainquire_control, with its own code numbers; here too a refused request
// leaves the item as it was.
void Ainquire_window(uint32_t operand, int code) {
  const uint32_t h = current();
  OperandRecord item{};
  load_into(&item, operand);
  int32_t words[2] = {0, 0};
  switch (code) {
    case 1:
    case 2:
      if (!w_canvas(CANVAS_GET_POSITION, arg(h), words)) return;
      // The position comes back column first and 0-based in hundredths. Adding 100 makes it count
      // from 1 again: 0 is stored as 1.00, undoing the subtraction in Amodify_window.
      store_number(&item, (code == 1 ? words[1] : words[0]) + 100, true);
      return;
    case 3:
    case 4:
      if (!w_canvas(CANVAS_GET_SIZE, arg(h), words)) return;
      // Sizes come back with the height first, the other way round from positions, and need no
      // offset.
      store_number(&item, code == 3 ? words[1] : words[0], true);
      return;
    case 5:
    case 6:
      if (!w_canvas(CANVAS_GET_SCREEN_POS, arg(h), words)) return;
      // Screen positions are whole units, so the offset is 1 and no decimals are written.
      store_number(&item, (code == 5 ? words[0] : words[1]) + 1, false);
      return;
    case 7: store_number(&item, w_canvas(CANVAS_GET_POPUP_MENU, arg(h), nullptr), false); return;
    case 8: {
      int64_t v = 0;
      if (!w_canvas(CANVAS_GET_SYSTEM_HANDLE, arg(h), &v)) return;
      store_number(&item, v, false);
      return;
    }
    case 9: {
      const int hidden = w_canvas(CANVAS_GET_HIDDEN_STATE, arg(h), nullptr);
      store_number(&item, hidden ? 0 : 1, false);
      return;
    }
    case 10: {
      char title[300] = {0};
      if (!w_canvas(CANVAS_GET_TITLE, arg(h), title)) return;
      if (item.address && item.size > 0) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(strlen(title)), item.size);
        memcpy(item.address, title, static_cast<size_t>(n));
        memset(item.address + n, ' ', static_cast<size_t>(item.size - n));
      }
      return;
    }
    default: return;
  }
}

// Destroys whatever the handle in the item stands for, by testing one kind after another. Returns
// -1 when a thread was stopped and 0 otherwise, even if the handle was 0, matched nothing or could
// not be destroyed.
int Adestroy(uint32_t operand) {
  uint32_t h = item_handle(operand);
  // All bits set means no handle was given and the control is looked up by the position in the
  // statement.
  if (h == 0xFFFFFFFFu) h = Afind_control_by_position();
  bool done = false;
  const int sub = *Aui_w_class_subwin();
  // A class id of 0 is tested first, here and below, so H_get is not asked about a class that has
  // no id.
  if (sub && h && H_get(h, sub)) {
    w_close_h(h);
    if (*Aui_w_semantics() <= 4) w_goto(0, 0);
    done = true;
  } else if (is_canvas(h)) {
    const int before = w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr);
    if (!w_canvas(CANVAS_DESTROY, arg(h), nullptr)) return 0;
    const int after = w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr);
    // Destroying a window can make another one active. This is recorded only if the active window
    // really changed.
    if (after != before) AcanvasActivated = arg(static_cast<uint32_t>(after));
    done = true;
  } else if (is_control(h)) {
    const int r = w_control(CONTROL_DESTROY, h, nullptr);
    if (tracing()) {
      strace_indent();
      if (r) eprintf("destroy control %u\n", h);
      else eprintf("!!!destroy control %u failed\n", h);
    }
    // Leaves before the item is zeroed, so the program keeps the handle of a control that was not
    // destroyed.
    if (!r) return 0;
    // Otherwise later modify and inquire statements would still go to the destroyed control.
    if (current() == h) set_current(0);
    done = true;
  } else if (*Aui_w_class_font() && h && H_get(h, *Aui_w_class_font())) {
    w_font(FONT_DESTROY, h, nullptr);
    done = true;
  } else if (*Aui_w_class_menu() && h && H_get(h, *Aui_w_class_menu())) {
    w_menu(WMENU_DESTROY, h, 0, 0, nullptr, 0, 0);
    done = true;
  } else if (*Aui_w_class_layout() && h && H_get(h, *Aui_w_class_layout())) {
    H_FREE(h, __FILE__, __LINE__, nullptr);  // a layout manager owns nothing more yet
    done = true;
  } else if (Athread_class && h && H_get(h, Athread_class)) {
    Astop_thread(static_cast<int>(operand));
    return -1;
  } else if (*Aui_w_class_LPVARIANT() && h && H_get(h, *Aui_w_class_LPVARIANT())) {
    H_FREE(h, __FILE__, __LINE__, nullptr);
    if (*Aui_w_semantics() > 31) store_handle(operand, 0);
    return 0;
  }
  // Above semantics level 31 the item is zeroed after a destruction, so that a second DESTROY of
  // it finds no handle. At lower levels it keeps the old number.
  if (done && *Aui_w_semantics() > 31) store_handle(operand, 0);
  return 0;
}
