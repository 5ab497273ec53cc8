// The options of the next screen statement: the option record, the
// statement texts, the option instructions' setter and the CONTROL phrase.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "kelmo/errout.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/thread.h"
#include "zakterm/output.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"
#include "runtime/internal/msgtext.h"

// Collects the options of the next screen statement in global records. Option instructions call
// Aset_term_attr one at a time; it loads the operand into opA, and the helpers read it from there
// into conio, while the text setters fill Aconio_texts. Ado_control then applies the words of a
// CONTROL phrase, whose text must have been stored in conio beforehand, and Aclear_conio_data
// empties both records. Many text members point into the program's own storage rather than at
// copies, so they follow later changes to the item. The colour map is separate and is filled from
// a configuration text.
ConioRecord conio;
ConioTexts Aconio_texts;
// Created by the first Aset_common call and reused afterwards. Aclear_conio_data does not reset
// it.
CreateParams *pCreateParams = nullptr;
// A heap buffer of AtextValueSize bytes holding a terminated string. It grows in text_value and
// outlives Aclear_conio_data.
char *AtextValue = nullptr;
int AtextValueSize = 0;
// One row per name in Aattribs: foreground, then background, each stored as colour number plus
// one, so that 0 means not set.
unsigned char colormap[19][2];

// Growing ConioRecord past the space reserved in ThreadRecord must stop the build.
static_assert(sizeof(ConioRecord) <= sizeof(ThreadRecord::conio), "a thread keeps the whole record");

namespace {

void *g_runtime_var = nullptr;

bool compat_mode_1() { return Apgm && Apgm->compat == 1; }

// The column rule: a column of 0 in a program of compatibility mode 1
// means no column.
void set_column(int64_t value) {
  conio.column = value;
  // Here 0 becomes -1 under compatibility mode 1 and stays 0 otherwise. The column is marked as
  // given in either case.
  if (compat_mode_1() && conio.column == 0) conio.column = -1;
  conio.given |= kGivenColumn;
}

// The phrases of SEND and RECEIVE go into the current thread's message
// block: the three result items and the kind (immediate values), the
// target and the partner thread (a handle item).
void keep_message_option(int code, int type, int operand) {
  ThreadRecord *t = ApCurThread;
  // Without a current thread there is no message block, and the option is dropped.
  if (!t) return;
  if (code == 95) {
    // For code 95 the operand is the value itself, so opA is not read here and may hold something
    // older.
    if (type == 3) t->result_sender = static_cast<uint32_t>(operand);
    if (type == 4) t->result_length = static_cast<uint32_t>(operand);
    if (type == 5) t->result_status = static_cast<uint32_t>(operand);
    if (type == 6) {
      t->message.kind = static_cast<uint8_t>(operand);
      conio.given |= kGivenMessageSource;
    }
    return;
  }
  int32_t handle = 0;
  // The handle is taken as four raw bytes from the item that Aset_term_attr has just loaded. An
  // item that is shorter or has no storage gives handle 0.
  if (opA.address && opA.size >= 4) memcpy(&handle, opA.address, 4);
  if (type == 6) t->message.target = handle;
  if (type == 7) t->message.partner = handle;
}

bool numeric_edited(int type) { return type == 0 || type == 1 || type == 48; }
bool numeric(int type) { return (type >= 14 && type <= 31) || type == 39 || type == 40; }

// Types 8 and 9 of code 71: the operand replaces or extends the text value.
void text_value(int type) {
  char work[256];
  const char *text = reinterpret_cast<const char *>(opA.address);
  int64_t n = opA.size > 0 ? opA.size : 0;
  // An edited number loses its leading blanks: "  12.50" adds "12.50". A numeric item is converted
  // to display text, which may lie in work, so that buffer must last until the copy below. Other
  // types are taken byte for byte.
  if (numeric_edited(opA.type)) {
    while (n > 0 && text && (*text == ' ' || *text == '\t')) ++text, --n;
  } else if (numeric(opA.type)) {
    OperandRecord r = opA;
    text = Aconv_output(&r, work, cobexec::running_cvt());
    n = text ? static_cast<int64_t>(strlen(text)) : 0;
  }
  if (!text) n = 0;
  // Type 9 appends after the present text; type 8 starts again at offset 0.
  const int64_t old = type == 9 && AtextValue ? static_cast<int64_t>(strlen(AtextValue)) : 0;
  int64_t length = old + n;
  if (length >= AtextValueSize) {
    // Sizes go up in steps of 256 and leave room for the terminator: length 255 needs 256 bytes,
    // length 256 needs 512.
    const int64_t grown = (length / 256 + 1) * 256;
    char *p = static_cast<char *>(realloc(AtextValue, static_cast<size_t>(grown)));
    if (p) {
      AtextValue = p;
      AtextValueSize = static_cast<int>(grown);
    } else {
      // When realloc fails the old buffer is still valid, so the text is cut to what fits. With no
      // buffer yet this gives -1, which the next test catches.
      length = AtextValueSize - 1;
    }
  }
  if (!AtextValue || length < 0) return;
  const int64_t copy = length - old;
  if (copy > 0) memcpy(AtextValue + old, text, static_cast<size_t>(copy));
  AtextValue[length > old ? length : old] = '\0';
  if (length < old) AtextValue[length] = '\0';
}

// The cell value of types 16 to 42 from a font's sizes (the value itself
// for 16 and 32).
int64_t cell_value(int type, int64_t value) {
  // Types 16 and 32 carry the size itself; for the others the value is a font handle. Bit 0x10
  // selects height, otherwise width, and the low four bits select the formula.
  if ((type & 0xF) == 0) return value;
  int16_t sizes[4] = {0, 0, 0, 0};
  w_font(FONT_GET_SIZES, static_cast<AHandle>(value), sizes);
  const bool unboxed = ACGetValueBool("FIELDS_UNBOXED", 0);
  const int low = type & 0xF;
  const bool height = (type & 0x10) != 0;
  int64_t v;
  if (!height) v = sizes[1];
  else if (low == 1 || low == 5 || low == 9) v = sizes[0];
  else v = unboxed ? sizes[0] : sizes[2];
  // With boxed fields, type 26 and sizes {10, 8, 14, 2}, the height is 14 - 1 + 2 = 15; unboxed it
  // is 10 + 2 = 12. The test for 2 or more keeps this subtraction from reaching 0.
  if ((low == 5 || low == 6 || low == 9 || low == 10) && v >= 2 && !unboxed) v -= 1;
  if (low == 9 || low == 10) v += sizes[3];
  return v;
}

void option_74(int type, int64_t value) {
  // Whole units become hundredths, so 3 lines are 300. Some types below store this form and others
  // the value as it came.
  const int64_t h = Acvt_bin_x100(value);
  switch (type) {
    case 1: conio.size = value; conio.given |= kGivenSize; return;
    case 2: conio.window_options = static_cast<int32_t>(value); return;
    case 3: conio.size = h; conio.given |= kGivenSize; return;
    case 4: conio.lines = h; return;
    case 5: conio.line = static_cast<int32_t>(h); conio.given |= kGivenLine; return;
    case 6: set_column(h); return;
    case 7: conio.style = static_cast<uint64_t>(value); return;
    case 8: conio.control_id = static_cast<int16_t>(value); return;
    // This type passes on the loaded operand, not the converted number, so opA must still be as
    // A_load_op left it.
    case 9: Aset_ctl_value(2, &opA, false, -1); return;
    case 10:
      // The sense is inverted: an operand of 0 sets the disabled flag and any other 16-bit value
      // clears it. The hidden flag below works the same way.
      if (static_cast<int16_t>(value) == 0) conio.given |= kGivenDisabled;
      else conio.given &= static_cast<unsigned char>(~kGivenDisabled);
      return;
    case 11:
      if (static_cast<int16_t>(value) == 0) conio.given |= kGivenHidden;
      else conio.given &= static_cast<unsigned char>(~kGivenHidden);
      return;
    // The value is sign-extended from 32 bits, so an operand with bit 31 set also sets the upper
    // half of the 64-bit style.
    case 12: conio.style |= static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); return;
    case 13: conio.font = static_cast<int32_t>(value); return;
    case 14: conio.control_font = static_cast<int32_t>(value); return;
    case 15: conio.extra_attributes = static_cast<int16_t>(value); return;
    case 16: case 17: case 18: case 21: case 22: case 25: case 26:
      conio.cell_height = static_cast<int16_t>(cell_value(type, value));
      return;
    case 19: conio.lines = value; return;
    case 32: case 33: case 34: case 37: case 38: case 41: case 42:
      conio.cell_width = static_cast<int16_t>(cell_value(type, value));
      return;
    case 48: case 49: case 50: case 51:
      // These types act only when the display-host flag is 0. They are then handled as types 5, 6,
      // 3 and 4, so 48 with value 2 sets the line to 200.
      if (*Aui_w_display_host()) return;
      option_74(type == 48 ? 5 : type == 49 ? 6 : type == 50 ? 3 : 4, value);
      return;
    case 52: conio.help_id = value; return;
    case 53: conio.menu = static_cast<int32_t>(value); return;
    case 54: conio.style_removed = static_cast<uint64_t>(value); return;
    case 55: conio.style &= ~static_cast<uint64_t>(value); return;
    case 56: {
      // The index is an extra byte of the instruction and must be read even when it turns out to
      // be out of range, or the next read would start at the wrong byte.
      const int k = cobexec::extops::next_byte();
      if (k >= 0 && k <= 2) conio.property_index[k] = value;
      return;
    }
    case 57:
      conio.value_length = value;
      // A negative length is stored but not marked as given.
      if (value >= 0) conio.value_length_given |= 1;
      return;
    case 58:
      // The low five bits hold the foreground plus one, 0 meaning none: colour 3 turns 0x8043 into
      // 0x8044. Bits above 16 are dropped.
      conio.color = ((conio.color & 0xFFFF) & ~0x1FULL) + static_cast<uint64_t>(value + 1);
      conio.color &= 0xFFFF;
      return;
    case 59:
      // The background plus one sits five bits higher: colour 1 adds 2 * 32 = 0x40.
      conio.color = ((conio.color & 0xFFFF) & ~0x3E0ULL) + static_cast<uint64_t>((value + 1) * 32);
      conio.color &= 0xFFFF;
      return;
    // Types 60 to 63 store the value without scaling and set a bit in units for line, column,
    // lines and size, so that a reader can tell them from hundredths.
    case 60: conio.line = static_cast<int32_t>(value); conio.given |= kGivenLine; conio.units |= 0x1; return;
    case 61: conio.column = value; conio.given |= kGivenColumn; conio.units |= 0x2; return;
    case 62: conio.lines = value; conio.units |= 0x4; return;
    case 63: conio.size = value; conio.units |= 0x8; conio.given |= kGivenSize; return;
    case 64: conio.line = static_cast<int16_t>(value); conio.given |= kGivenLine; return;
    // Unlike types 6 and 49 this does not go through set_column, so a column of 0 stays 0 in every
    // mode.
    case 65: conio.column = static_cast<int16_t>(value); conio.given |= kGivenColumn; return;
    case 66: case 67: case 68: conio.property_index[type - 66] = value; return;
    // Accepted without effect; they must be listed so that they do not reach the failure below.
    case 69: case 70: return;
    case 71: conio.layout_data = value; return;
    case 72: conio.layout_manager = static_cast<int32_t>(value); return;
    default: failure(291);
  }
}

// The end of a COBOL item's text without its trailing blanks.
int trimmed(const unsigned char *p, int64_t size) {
  while (size > 0 && p[size - 1] == ' ') --size;
  return static_cast<int>(size);
}

// Stores a pointer into the item, not a copy. length leaves out trailing blanks and is measured
// now, while full_size is the item's whole size. An item without storage gives a null text and
// length 0.
int record_text(ConioText &t, uint32_t operand, int offset) {
  A_load_op(operand);
  t.text = opA.address ? opA.address + offset : nullptr;
  t.length = t.text ? trimmed(t.text, opA.size) : 0;
  t.full_size = static_cast<int>(opA.size);
  return t.length;
}

}  // namespace

int64_t Acvt_bin_x100(int64_t value) { return value * 100; }

// Which 1 is the one slot there is. The record is stored in any case, but the result is 1 only
// when it is conio itself.
int set_runtime_var(int which, void *record) {
  if (which != 1) return 0;
  g_runtime_var = record;
  return record == &conio ? 1 : 0;
}
void *get_runtime_var(int which) { return which == 1 ? g_runtime_var : nullptr; }

void Aset_term_attr(int code, int operand, int type) {
  constexpr int kControlText = 71, kNumTermAttr = 74, kTermDirect = 95;
  // Code 95 must be handled before A_load_op, because its operand is an immediate value and not a
  // reference to an item.
  if (code == kTermDirect) {
    if (type == 1) conio.prompt_char = static_cast<unsigned char>(operand);
    else if (type == 2) conio.event_paragraph = static_cast<int16_t>(operand);
    else if (type >= 3 && type <= 6) keep_message_option(code, type, operand);
    return;
  }
  // From here on the operand is loaded into opA, where text_value, keep_message_option and
  // option_74 expect it.
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));
  if (code == kControlText) {
    switch (type) {
      case 1:
        // Keeps the address for Ado_control, which parses the text later; the item must still
        // exist then.
        conio.control_text = opA.address;
        conio.control_text_length = static_cast<int16_t>(opA.size);
        break;
      case 4: conio.key_letter = opA.address && opA.size > 0 ? opA.address[0] : 0; break;
      case 6: case 7: keep_message_option(code, type, operand); break;
      case 8: case 9: text_value(type); break;
      case 2: case 3: case 5:
        // Types 2, 3 and 5 differ only in the first argument: 1, -1 and -2. The last argument says
        // whether a value table has been given.
        AsetCtlValueAndLength(type == 2 ? 1 : type == 3 ? -1 : -2, &opA, conio.value_table_count != 0);
        break;
      default: break;
    }
    return;
  }
  if (code < kNumTermAttr || code > 80) return;
  // An operand that decodes to no storage (an EXTERNAL item the run does
  // not hold, a damaged descriptor) has no value to read.
  if (!opA.address && !opA.valueInside) {
    failure(291);
    return;
  }
  // The conversion works on a copy, so opA keeps the operand as loaded for the types that need it.
  OperandRecord v = opA;
  const CvtInfo *cvt = cobexec::running_cvt();
  // Stays 0 when the operand cannot be converted, and the option is then applied with 0.
  int64_t value = 0;
  if (A_op_to_num(&v, cvt) == 0) value = A_cvt_long(&v, cvt);
  switch (code) {
    case kNumTermAttr: option_74(type, value); return;
    case 75: conio.lines = value; return;
    case 76: conio.line = static_cast<int16_t>(value); conio.given |= kGivenLine; return;
    // Replaces the whole colour word, foreground, background and flags together, while types 58
    // and 59 change one field each.
    case 77: conio.color = static_cast<uint64_t>(value); return;
    case 80: set_column(static_cast<int16_t>(value)); return;
    default: return;
  }
}

// ---- Statement texts ----

void set_title(uint32_t operand, int offset, int position, int now) {
  ConioText t{};
  record_text(t, operand, offset);
  if (now) {
    char text[300];
    const int n = t.length < 299 ? t.length : 299;
    if (n > 0) memcpy(text, t.text, static_cast<size_t>(n));
    text[n] = '\0';
    (void)text;  // the current window's title changes with the windows
    return;
  }
  // One number selects both the text and its place: 1 to 3 are title positions and higher ones
  // footing positions, so 5 is the footing at position 2. Without now, 0 and negative numbers
  // change nothing.
  if (position >= 1 && position <= 3) {
    t.position = position;
    Aconio_texts.title = t;
  } else if (position > 3) {
    t.position = position - 3;
    Aconio_texts.footing = t;
  }
}

int Aset_clsid(uint32_t operand, int offset) { return record_text(Aconio_texts.clsid, operand, offset); }
int Aset_license(uint32_t operand, int offset) { return record_text(Aconio_texts.license, operand, offset); }
int Aset_servername(uint32_t operand, int offset) {
  return record_text(Aconio_texts.server_name, operand, offset);
}
int Aset_resource_name(uint32_t operand, int offset) {
  return record_text(Aconio_texts.resource_name, operand, offset);
}
int Aset_eventid(uint32_t operand, int offset) { return record_text(Aconio_texts.event_id, operand, offset); }
// An operand has a value if it has an address or carries the value inside. Otherwise the error
// procedures are called and the caller gets false, so it must not read the operand.
bool Aoperand_has_storage(const OperandRecord *r) {
  if (r->address || r->valueInside) return true;
  call_error_procedures_2551("%s", "Use of an EXTERNAL data item that is not bound\n");
  return false;
}

void Aset_resource_handle(uint32_t operand, int) {
  A_load_op(operand);
  OperandRecord v = opA;
  if (!Aoperand_has_storage(&v)) return;
  const CvtInfo *cvt = cobexec::running_cvt();
  // A value that does not convert gives handle 0, whereas an operand without storage has already
  // returned and left the old handle in place.
  Aconio_texts.resource_handle = A_op_to_num(&v, cvt) == 0 ? A_cvt_long(&v, cvt) : 0;
}
int Aset_common(uint32_t operand, int offset, int code) {
  // Codes 70 to 78 select items 0 to 8 of the block; the check keeps the index in bounds.
  if (code < 70 || code > 78) return 0;
  if (!pCreateParams) {
    // Zeroed memory matters: items not set by a call keep a null text and length 0.
    pCreateParams = static_cast<CreateParams *>(calloc(1, sizeof(CreateParams)));
    if (!pCreateParams) {
      eputs("pCreateParams type failed\n");
      return 0;
    }
    pCreateParams->made = 1;
  }
  ConioText t{};
  const int n = record_text(t, operand, offset);
  // The block gets the pointer and the trimmed length; the temporary t exists only for record_text
  // to fill.
  pCreateParams->item[code - 70].text = t.text;
  pCreateParams->item[code - 70].length = static_cast<int16_t>(n);
  return n;
}

void Aclear_conio_data(void) {
  *Aui_w_title() = nullptr;
  *Aui_w_footing() = nullptr;
  // Nothing is freed here, because record_text stores pointers into program storage and not
  // copies.
  memset(&Aconio_texts, 0, sizeof Aconio_texts);
  *Aui_w_ttl_position() = 2;
  *Aui_w_foot_position() = 2;
  // Also clears the given flags and the units, so options do not carry over into the next
  // statement.
  memset(&conio, 0, sizeof conio);
  w_set_fgbg(0, 0);
}

// ---- The CONTROL phrase ----

const char *const Acolors[8] = {"BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "WHITE"};

namespace {

// Keywords that exclude each other share a slot, and each slot keeps one keyword. The second name
// is an alias and may be null.
struct Keyword {
  const char *name, *second;
  int slot;
  int value;  // the slot's own code of this keyword
};
// clang-format off
const Keyword kKeywords[] = {
    {"ERASE", "BLANKSCREEN", 0, 0x1000}, {"ERASEEOL", nullptr, 0, 0x6000},
    {"ERASEEOS", nullptr, 0, 0x5000}, {"BLANKLINE", nullptr, 0, 0x2000},
    {"NOERASE", "NOBLANKSCREEN", 0, 0}, {"NOBLANK", "NOBLANKLINE", 0, 0},
    {"BEEP", "BELL", 1, 1}, {"NOBEEP", "NOBELL", 1, 0},
    {"HIGH", "HIGHLIGHT", 2, 3}, {"LOW", "NOHIGHLIGHT", 2, 2}, {"STANDARD", nullptr, 2, 1},
    {"BLINK", nullptr, 3, 0xC}, {"NOBLINK", nullptr, 3, 0},
    {"REVERSE", "REVERSE_VIDEO", 4, 0x10}, {"NOREVERSE", "NOREVERSE_VIDEO", 4, 0},
    {"TAB", "NOAUTOTERMINATE", 5, 0}, {"NOAUTO", "NOAUTO_SKIP", 5, 0},
    {"NOTAB", "AUTOTERMINATE", 5, 0x100}, {"AUTO", "AUTO_SKIP", 5, 0x100},
    {"PROMPT", nullptr, 6, 0x800}, {"NOPROMPT", nullptr, 6, 0},
    {"CONVERT", nullptr, 7, 0x8000}, {"NOCONVERT", nullptr, 7, 0},
    {"UPDATE", nullptr, 8, 1}, {"NOUPDATE", nullptr, 8, 0},
    {"ECHO", nullptr, 9, 1}, {"NOECHO", nullptr, 9, 0},
    {"UPPER", nullptr, 10, 1}, {"NOUPPER", nullptr, 10, 2}, {"LOWER", nullptr, 10, 3},
    {"NOLOWER", nullptr, 10, 4},
    {"FOREGROUND_COLOR", "FOREGROUND_COLOUR", 11, 1}, {"FCOLOR", nullptr, 11, 2},
    {"BACKGROUND_COLOR", "BACKGROUND_COLOUR", 12, 1}, {"BCOLOR", nullptr, 12, 2},
    {"UNDERLINED", "UNDERLINE", 13, 0x8}, {"NOUNDERLINE", nullptr, 13, 0},
    {"LEFT", nullptr, 14, 0x20}, {"RIGHT", nullptr, 14, 0x40}, {"CENTERED", nullptr, 14, 0x60},
    {"NOJUST", nullptr, 14, 0},
    {"SAME", nullptr, 15, 0},
    {"PROTECT", nullptr, 16, 1}, {"NOPROTECT", nullptr, 16, 0},
    {"REQUIRED", "EMPTY_CHECK", 17, 1}, {"NOREQUIRED", "NOEMPTY_CHECK", 17, 0},
    {"OFF", "SECURE", 18, 0x200}, {"NO_ECHO", nullptr, 18, 0x200}, {"NOOFF", "NOSECURE", 18, 0},
    {"NONO_ECHO", nullptr, 18, 0},
    {"FULL", "LENGTH_CHECK", 19, 1}, {"NOFULL", "NOLENGTH_CHECK", 19, 0},
};
// clang-format on
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 52, "52 keywords");

// Compares whole words exactly, so an abbreviated keyword is not found.
const Keyword *find_keyword(const char *word) {
  for (const Keyword &k : kKeywords)
    if (strcmp(word, k.name) == 0 || (k.second && strcmp(word, k.second) == 0)) return &k;
  return nullptr;
}

// A colour value: a number (modulo 8) or a name of Acolors; -1 none.
int colour_value(const char *value) {
  // Numbers wrap at 8: "7" is 7, "9" is 1 and "12" is 4. An empty value is no colour and ends as
  // -1.
  if (value[0] >= '0' && value[0] <= '9') return atoi(value) % 8;
  for (int i = 0; i < 8; ++i)
    if (strcmp(value, Acolors[i]) == 0) return i;
  return -1;
}

// Clears the field before setting it. The value must lie within the mask, or it would change
// neighbouring fields.
void set_bits(uint32_t mask, uint32_t value) { conio.attributes = (conio.attributes & ~mask) | value; }

}  // namespace

// Works in two passes: the words are first sorted into slots, then the slots are applied in
// numeric order. The order in the text therefore matters only within a slot, where the last word
// wins: "HIGH, LOW" leaves LOW.
void Ado_control(int accepting) {
  const char *p = reinterpret_cast<const char *>(conio.control_text);
  if (!p || conio.control_text_length <= 0) return;
  // The text is a COBOL item without a terminator, so each scan is given the number of bytes left.
  const char *end = p + conio.control_text_length;
  struct Slot {
    const Keyword *k;
    char value[32];
  } slots[20] = {};
  char word[32];
  while (p && p < end) {
    p = ACScanWord(word, p, static_cast<int>(end - p), AC_SCAN_BLANK);
    if (!word[0]) break;
    if (word[0] == ',' && !word[1]) continue;
    const Keyword *k = find_keyword(word);
    char value[32] = "";
    const char *after = p;
    char sep[32];
    if (p < end) {
      // Looks one word ahead without moving p. If that word is not "=" or ":", p stays put and the
      // next round reads it as a keyword.
      after = ACScanWord(sep, p, static_cast<int>(end - p), AC_SCAN_BLANK);
      if ((sep[0] == '=' || sep[0] == ':') && !sep[1]) {
        p = ACScanWord(value, after, static_cast<int>(end - after), AC_SCAN_BLANK);
        // Reading goes on after the next comma.
        while (p && p < end && *p != ',') ++p;
      }
    }
    // An unknown word is skipped together with its value, since p has already moved past both.
    if (k) {
      slots[k->slot].k = k;
      memcpy(slots[k->slot].value, value, sizeof value);
    }
  }
  const bool section = false;  // screen sections come with their statements
  for (int s = 0; s < 20; ++s) {
    const Keyword *k = slots[s].k;
    if (!k) continue;
    const int v = k->value;
    switch (s) {
      case 0:
        if (accepting && section && v) break;
        set_bits(0x7000, static_cast<uint32_t>(v));
        break;
      case 1:
        if (section) conio.accept_options = v ? conio.accept_options | 0x8000 : conio.accept_options & ~0x8000u;
        else if (v) conio.given |= kGivenBell;
        else conio.given &= static_cast<unsigned char>(~kGivenBell);
        break;
      case 2: set_bits(0x3, static_cast<uint32_t>(v)); break;
      // BLINK and UNDERLINED share the field 0xC. Slot 13 is applied after slot 3, so when both
      // are given the underline keyword decides.
      case 3: case 13: set_bits(0xC, static_cast<uint32_t>(v)); break;
      case 4: set_bits(0x10, static_cast<uint32_t>(v)); break;
      case 5: set_bits(0x100, static_cast<uint32_t>(v)); break;
      case 6: set_bits(0x800, static_cast<uint32_t>(v)); break;
      case 7: set_bits(0x8000, static_cast<uint32_t>(v)); break;
      case 8:
        // UPDATE is kept in two places, an attribute bit and an accept option, which must change
        // together.
        set_bits(0x80, v ? 0x80u : 0u);
        conio.accept_options = v ? conio.accept_options | 0x4 : conio.accept_options & ~0x4u;
        break;
      case 9: conio.accept_options = v ? conio.accept_options | 0x2 : conio.accept_options & ~0x2u; break;
      case 10:
        // UPPER and LOWER each clear the other's bit, while NOUPPER and NOLOWER clear just their
        // own.
        if (v == 1) conio.accept_options = (conio.accept_options | 0x20) & ~0x400u;
        else if (v == 2) conio.accept_options &= ~0x20u;
        else if (v == 3) conio.accept_options = (conio.accept_options | 0x400) & ~0x20u;
        else conio.accept_options &= ~0x400u;
        break;
      case 11: case 12: {
        const int c = colour_value(slots[s].value);
        // A missing or unknown colour leaves the present one unchanged.
        if (c < 0) break;
        // FCOLOR and BCOLOR have value 2 and change the window's colours at once; the longer
        // keywords only record the colour in conio.
        if (v == 2 && !section) {
          if (s == 11) w_set_wind_fg(c);
          else w_set_wind_bg(c);
          break;
        }
        // Same layout as types 58 and 59: RED (4) is stored as 5 for the foreground and as 5 * 32
        // = 0xA0 for the background. Here the low 32 bits are kept, not just 16.
        if (s == 11) conio.color = ((conio.color & 0xFFFFFFFFULL) & ~0x1FULL) | static_cast<uint64_t>(c + 1);
        else conio.color = ((conio.color & 0xFFFFFFFFULL) & ~0x3E0ULL) | static_cast<uint64_t>((c + 1) * 32);
        break;
      }
      case 14: set_bits(0x60, static_cast<uint32_t>(v)); break;
      // SAME clears the fields of slots 2, 3, 4 and 13, all applied earlier, so it overrides HIGH,
      // BLINK, REVERSE and UNDERLINED wherever they stand in the text.
      case 15: set_bits(0x1F, 0); break;
      // Protection is a bit of the colour word, above both colour fields, so it does not disturb
      // the colours.
      case 16: conio.color = v ? conio.color | 0x8000 : conio.color & ~0x8000ULL; break;
      case 17: conio.accept_options = v ? conio.accept_options | 0x40 : conio.accept_options & ~0x40u; break;
      case 18: set_bits(0x200, static_cast<uint32_t>(v)); break;
      case 19: conio.accept_options = v ? conio.accept_options | 0x100 : conio.accept_options & ~0x100u; break;
      default: break;
    }
  }
}

// ---- COLOR_MAP ----

const char *const Aattribs[19] = {"DEFAULT",
                                  "REVERSE",
                                  "HIGH",
                                  "LOW",
                                  "EXIT",
                                  "BLINK",
                                  "HIGH_REVERSE",
                                  "LOW_REVERSE",
                                  "REVERSE_BLINK",
                                  "HIGH_BLINK",
                                  "LOW_BLINK",
                                  "HIGH_REVERSE_BLINK",
                                  "LOW_REVERSE_BLINK",
                                  "HIGH_UNDERLINE",
                                  "LOW_UNDERLINE",
                                  "REVERSE_UNDERLINE",
                                  "HIGH_REVERSE_UNDERLINE",
                                  "LOW_REVERSE_UNDERLINE",
                                  "UNDERLINE"};

namespace {
// The position in the table is the result, so the order of Aattribs and Acolors fixes the slot and
// colour numbers.
int lookup(const char *const *table, int n, const char *word) {
  for (int i = 0; i < n; ++i)
    if (strcmp(word, table[i]) == 0) return i;
  return -1;
}
}  // namespace

void *set_colormap(const char *, AHandle value, long, int show) {
  const char *text = value ? AStringGet(value) : nullptr;
  if (!text) {
    // No value clears the map but leaves the default and window colours as they are.
    memset(colormap, 0, sizeof colormap);
    return nullptr;
  }
  const char *p = text;
  while (p && *p) {
    char name[32], colour[32], extra[32];
    const char *next = ACScanOpt(name, colour, extra, p);
    if (name[0] && next != p) {
      const int slot = lookup(Aattribs, 19, name);
      const int fg = lookup(Acolors, 8, colour);
      // A missing background means black (0), while an unknown name gives -1 and stops the
      // parsing.
      const int bg = extra[0] ? lookup(Acolors, 8, extra) : 0;
      if (slot < 0 || fg < 0 || bg < 0) break;
      // HIGH=WHITE,BLUE stores 8 and 2 in row 2.
      colormap[slot][0] = static_cast<unsigned char>(fg + 1);
      colormap[slot][1] = static_cast<unsigned char>(bg + 1);
      // DEFAULT also changes the interface defaults and the window's colours, and these take the
      // plain numbers without the added one.
      if (slot == 0) {
        *Aui_w_default_fg() = static_cast<unsigned char>(fg);
        *Aui_w_default_bg() = static_cast<unsigned char>(bg);
        w_set_wind_fg(fg);
        w_set_wind_bg(bg);
      }
      p = next;
      continue;
    }
    // A word without "=": only OFF is known.
    char word[32];
    next = ACScanWord(word, p, -1, 0);
    // Any other word ends the parsing; the entries before it stay in force.
    if (!word[0] || next == p || strcmp(word, "OFF") != 0) break;
    memset(colormap, 0, sizeof colormap);
    // After OFF the EXIT row alone is set, to white on black (7 + 1 and 0 + 1). Entries that
    // follow OFF are still applied on top.
    colormap[4][0] = 8;
    colormap[4][1] = 1;
    p = next;
  }
  if (show) cobexec::eprint_message(708, "Set color map to '%1'\n", text);
  return nullptr;
}
