// Showing and changing data in the debugger: the value display of "d" (one
// item, every item of a name, hexadecimal), the change of "a", the
// configuration values of "D%" and "A%", the symbol dump of "x", and F7's
// walk over the names of the cursor line.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/libcall.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/stdzname.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/idelink.h"
#include "runtime/debug/symdump.h"
#include "runtime/debug/valuetext.h"
#include "runtime/internal/move.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "zakterm/accept.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kHexDigitsMax = 2048;

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The ",X" that may follow a reference: 1 hexadecimal, 0 none, -1 other
// text (reported).
int hex_option(const char *rest) {
  const char *p = skip_blanks(rest);
  if (*p == ',') p = skip_blanks(p + 1);
  if (!*p) return 0;
  if ((*p == 'X' || *p == 'x') && !*skip_blanks(p + 1)) return 1;
  AdbgCommandError(p);
  return -1;
}

bool is_national(int type) { return type >= OP_UNSU && type <= OP_UITEM; }

// The bytes as hexadecimal: two digits a byte, national items in units of
// their encoding.
void print_hex(const OperandRecord &op) {
  int unit = 1;
  if (is_national(op.type)) {
    const int e = cobexec::mv::program_encoding();
    unit = e == 2 ? 1 : (e == 3 || e == 5) ? 2 : 4;
  }
  const int64_t n = op.size > 0 ? op.size : 0;
  char cell[4];
  for (int64_t i = 0; i < n; ++i) {
    if (unit > 1 && i > 0 && i % unit == 0) AdbgPrint(" ");
    snprintf(cell, sizeof cell, "%02X", op.address ? op.address[i] : 0);
    AdbgPrint(cell);
  }
  AdbgNewLine();
}

int command_top_row() { return AdbgHistoryLine - (kHistoryLines - AdbgWindSize); }

// One line of input at the printing position: the exception code.
int input_at_cursor(char *data, int width) {
  AdbgCommandWindow();
  if (AdbgHistoryColumn + width >= kDbgColumns) {
    AdbgNewLine();
    if (width > kDbgColumns - 1) width = kDbgColumns - 1;
  }
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  const int code = w_accept(data, command_top_row(), AdbgHistoryColumn, width, W_ACCEPT_UPDATE, 0);
  *Aui_w_exc_okay() = saved_okay;
  return code;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void modify_hex(OperandRecord *op) {
  const int64_t bytes = op->size > kHexDigitsMax / 2 ? kHexDigitsMax / 2 : op->size;
  // The line editor holds one line: the digits that fit it are edited.
  int width = kDbgColumns - 1 - AdbgHistoryColumn;
  if (width > W_ACCEPT_TEXT_MAX) width = W_ACCEPT_TEXT_MAX;
  if (width > bytes * 2) width = static_cast<int>(bytes * 2);
  if (width < 2) width = 2;
  char data[W_ACCEPT_TEXT_MAX + 2];
  int k = 0;
  for (int64_t i = 0; i < bytes && k + 2 <= width; ++i) k += snprintf(data + k, 3, "%02X", op->address[i]);
  data[k] = '\0';
  (void)input_at_cursor(data, width);
  AdbgNewLine();
  size_t n = strlen(data);
  while (n > 0 && data[n - 1] == ' ') --n;
  for (size_t i = 0; i < n; ++i)
    if (hex_value(data[i]) < 0) {
      AdbgPrintf("Invalid hex character %c found at offset %d\n", data[i], static_cast<int>(i));
      AdbgPrint("Variable was not changed\n");
      return;
    }
  // A last single digit is the high half of its byte.
  for (size_t i = 0; i < n && static_cast<int64_t>(i / 2) < bytes; i += 2) {
    const int low = i + 1 < n ? hex_value(data[i + 1]) : 0;
    op->address[i / 2] = static_cast<unsigned char>(hex_value(data[i]) << 4 | low);
  }
}

bool item_of_program(const OperandRecord &op) {
  return op.address && !(op.address >= AdbgScratchArea && op.address < AdbgScratchArea + kDbgScratchSize) &&
         op.type != OP_FIGURATIVE;
}

// A keyword table's name for a number, or null.
const char *keyword_of(const ACVariable *v, long value) {
  for (long i = 0; v->keywords && i < v->keywordCount; ++i)
    if (v->keywords[i].keyword && v->keywords[i].value == value) return v->keywords[i].keyword;
  return nullptr;
}

// The value reply of a displayed item: its value text, or its bytes as
// hexadecimal, within 1023 bytes.
void send_value(const OperandRecord &op, bool hex) {
  if (!AdbgIdeReplies()) return;
  constexpr int kValueMax = 1023;
  static char text[kValueMax + 8 + OPERAND_DIGITS];
  int n = 0;
  if (hex) {
    const int64_t bytes = op.size > kValueMax / 2 ? kValueMax / 2 : (op.size > 0 ? op.size : 0);
    for (int64_t i = 0; i < bytes; ++i) n += snprintf(text + n, 3, "%02X", op.address ? op.address[i] : 0);
  } else {
    n = AdbgComposeOpValueString(text, &op, kValueMax);
    if (n > kValueMax) n = kValueMax;
  }
  AdbgIdeSendValue(text, n);
}

// "H:" and a number at p (blanks before it allowed): the handle and the
// cursor after it, or 0 when there is no number.
unsigned long scan_handle(const char *p, const char **end) {
  p = skip_blanks(p);
  if (p[0] == 'H' && p[1] == ':') p += 2;
  p = skip_blanks(p);
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  char *e = nullptr;
  const unsigned long h = strtoul(p, &e, 10);
  *end = e;
  return h ? h : 0;
}

bool handle_form(const char *argument) {
  const char *p = skip_blanks(argument);
  return p[0] == 'H' && p[1] == ':';
}

// A handle of the running program's items, or 0 after the message and
// status (1 no number, 41 invalid).
AHandle valid_handle(const char *argument, const char **end) {
  const char *e = argument;
  const unsigned long h = scan_handle(argument, &e);
  *end = e;
  if (!h && e == argument) {
    AdbgCommandError(skip_blanks(argument));
    AdbgSendStatus(1);
    return 0;
  }
  if (!AdbgHandleValid(static_cast<AHandle>(h))) {
    AdbgPrint(AdbgText(1084, "Invalid Handle\n\r"));
    AdbgSendStatus(41);
    return 0;
  }
  return static_cast<AHandle>(h);
}

// "D H:n [X]": the item of an IDE handle.
int display_handle(const char *argument) {
  const char *p = argument;
  const AHandle h = valid_handle(argument, &p);
  if (!h) return 1;
  const int hex = hex_option(p);
  if (hex < 0) {
    AdbgSendStatus(1);
    return 1;
  }
  OperandRecord op;
  memset(&op, 0, sizeof op);
  AdbgHandleOperand(h, &op);
  AdbgSendStatus(0);
  if (hex) print_hex(op);
  else {
    AdbgShowValue(&op, 1);
    AdbgNewLine();
  }
  send_value(op, hex != 0);
  AdbgDescribeHandle(h);
  return 1;
}

// "AH:n length": a value of length bytes from the IDE into the item, moved
// as from an alphanumeric item.
int accept_handle(const char *argument) {
  const char *p = argument;
  const AHandle h = valid_handle(argument, &p);
  if (!h) return 1;
  p = skip_blanks(p);
  char *end = nullptr;
  const long length = isdigit(static_cast<unsigned char>(*p)) ? strtol(p, &end, 10) : -1;
  if (length < 0) {
    AdbgSendStatus(1);
    return 1;
  }
  if (length > 255) {
    // The IDE sends the bytes after the command: they are dropped so that
    // the next command is read from its start.
    AdbgIdeDropBytes(static_cast<int>(length));
    AdbgSendStatus(1);
    return 1;
  }
  AdbgSendStatus(0);
  AdbgIdeFlush();
  char data[256];
  if (AdbgIdeReadBytes(data, static_cast<int>(length)) < 0) return 1;
  data[length] = '\0';
  OperandRecord op;
  memset(&op, 0, sizeof op);
  AdbgHandleOperand(h, &op);
  if (op.address && op.type != OP_FIGURATIVE) {
    ArgumentDescriptor target = {};
    target.a_address = op.address;
    target.a_size = op.size;
    target.a_type = Atype_map[op.type < OP_TYPE_COUNT ? op.type : static_cast<int>(OP_ALPHANUM)];
    target.a_digits = static_cast<uint8_t>(op.digits);
    target.a_scale = static_cast<int8_t>(op.scale);
    ArgumentDescriptor source = {};
    source.a_address = reinterpret_cast<unsigned char *>(data);
    source.a_size = static_cast<int64_t>(strlen(data));
    source.a_type = Atype_map[OP_ALPHANUM];
    (void)Aconvert(&target, &source, 0);
  }
  AdbgSendStatus(0);
  return 1;
}

}  // namespace

int AdbgNewHandleCommand(const char *argument) {
  char text[256];
  snprintf(text, sizeof text, "%s", argument ? argument : "");
  char *p = text;
  OperandRecord op;
  char error[200] = "";
  int status = 0;
  ItemInfo info;
  memset(&info, 0, sizeof info);
  info.index = -1;
  const int got = AdbgParseOperand(&p, &op, 1, error, &status, &info);
  if (!got || status || info.index < 0) {
    if (error[0]) AdbgPrint(error);
    else AdbgCommandError(skip_blanks(text));
    AdbgSendStatus(status ? status : 1);
    return 1;
  }
  if (AdbgCommandError(p)) {
    AdbgSendStatus(1);
    return 1;
  }
  const AHandle h = AdbgNewOpHandle(&info);
  if (!h) {
    AdbgPrint(AdbgText(796, "Not enough memory\n"));
    AdbgSendStatus(3);
    return 1;
  }
  AdbgPrintf("Handle: %d\n", static_cast<int>(h));
  AdbgDescribeHandle(h);
  return 1;
}

namespace {

int dimensions(const DebugSymbol &e) {
  int n = 0;
  while (e.occurs && n < 4 && e.occurs->stride[n] != 0) ++n;
  return n;
}

// The entry related to info's item by type (1 parent, 2 first subordinate,
// 3 next occurrence or item of the same level, 4 first condition name),
// with its subscripts, into out: 0, or the status 42 (no such item) or 0
// for an unknown type (-1).
int navigate(const DebugInfo *d, const ItemInfo &info, long type, ItemInfo *out) {
  *out = info;
  if (info.flags & kItemFigurative) return 42;
  const int count = d->data_count;
  const int from = info.index;
  const int level = d->symbols[from].level;
  int to = -1;
  switch (type) {
    case 1:
      to = d->symbols[from].parent;
      break;
    case 2:
      for (int i = from + 1; i < count && d->symbols[i].level > level; ++i)
        if (d->symbols[i].level != 88) {
          to = i;
          break;
        }
      break;
    case 3: {
      const int dims = dimensions(d->symbols[from]);
      if (dims > 0 && info.subscripts[dims - 1] > 0 && info.subscripts[dims - 1] < d->symbols[from].occurs->max[dims - 1]) {
        ++out->subscripts[dims - 1];
        return 0;
      }
      for (int i = from + 1; i < count && d->symbols[i].level >= level; ++i)
        if (d->symbols[i].level == level) {
          to = i;
          break;
        }
      break;
    }
    case 4:
      if (from + 1 < count && d->symbols[from + 1].level == 88) to = from + 1;
      break;
    default:
      return -1;
  }
  if (to < 0 || to >= count) return 42;
  out->index = to;
  // The new item's subscripts: those it shares, a new dimension at 1.
  const int dims = dimensions(d->symbols[to]);
  for (int k = 0; k < 4; ++k) out->subscripts[k] = k < dims ? (info.subscripts[k] > 0 ? info.subscripts[k] : 1) : 0;
  return 0;
}

// The handle that starts the argument of "nn" and "nc". A missing or
// invalid one is reported with its status (1 or 41) and gives false.
bool command_handle(const char *argument, unsigned long *h, const char **rest) {
  *h = scan_handle(argument, rest);
  if (*rest == argument) {
    AdbgPrint("Error: Missing handle\n");
    AdbgSendStatus(1);
    return false;
  }
  if (!AdbgHandleValid(static_cast<AHandle>(*h))) {
    AdbgPrintf("Error: Invalid handle: %d\n", static_cast<int>(*h));
    AdbgSendStatus(41);
    return false;
  }
  return true;
}

}  // namespace

int AdbgNavigateCommand(const char *argument) {
  const char *p = argument;
  unsigned long h = 0;
  if (!command_handle(argument, &h, &p)) return 1;
  p = skip_blanks(p);
  if (!isdigit(static_cast<unsigned char>(*p))) {
    AdbgPrint("Error: Missing type\n");
    AdbgSendStatus(1);
    return 1;
  }
  const long type = strtol(p, nullptr, 10);
  const ItemInfo *info = static_cast<const ItemInfo *>(H_get(static_cast<AHandle>(h), Adbg_op_class));
  const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
  ItemInfo next;
  int status = 42;
  if (d && d->symbols && info->index >= 0 && info->index < d->data_count) status = navigate(d, *info, type, &next);
  if (status == 0) {
    const AHandle made = AdbgNewOpHandle(&next);
    if (made) {
      AdbgPrintf("Handle: %d\n", static_cast<int>(made));
      AdbgDescribeHandle(made);
      return 1;
    }
    status = 3;
  }
  if (status < 0) status = 0;
  AdbgPrintf("Error: %d\n", status);
  AdbgSendStatus(status);
  return 1;
}

int AdbgFreeHandleCommand(const char *argument) {
  const char *p = argument;
  unsigned long h = 0;
  if (!command_handle(argument, &h, &p)) return 1;
  H_FREE(static_cast<AHandle>(h), __FILE__, __LINE__, nullptr);
  AdbgSendStatus(0);
  return 1;
}


void AdbgShowValue(OperandRecord *op, int whole_area) {
  int width = 77 - AdbgHistoryColumn;
  if (whole_area) width = AdbgWindSize * kDbgColumns - AdbgHistoryColumn - 83;
  if (width < 0) width = 0;
  char *text = static_cast<char *>(Adbgalloc(static_cast<unsigned>(width + 8 + OPERAND_DIGITS)));
  const int n = AdbgComposeOpValueString(text, op, width);
  AdbgPrintN(text, n);
  Afree(text, __FILE__, __LINE__, nullptr);
}

void AdbgModifyValue(OperandRecord *op) {
  int width = AentrySize(op, 0);
  if (width > kDbgColumns) width = kDbgColumns;
  if (width > kDbgColumns - 1) width = kDbgColumns - 1;
  if (width < 1) width = 1;
  char data[kEntryRoom + 2];
  memset(data, 0, sizeof data);
  Aload_default(data, op, width, 0);
  data[width] = '\0';
  (void)input_at_cursor(data, width);
  size_t n = strlen(data);
  ArgumentDescriptor target = {};
  target.a_address = op->address;
  target.a_size = op->size;
  target.a_type = Atype_map[op->type < OP_TYPE_COUNT ? op->type : static_cast<int>(OP_ALPHANUM)];
  target.a_digits = static_cast<uint8_t>(op->digits);
  target.a_scale = static_cast<int8_t>(op->scale);
  ArgumentDescriptor source = {};
  source.a_address = reinterpret_cast<unsigned char *>(data);
  source.a_size = static_cast<int64_t>(n);
  source.a_type = Atype_map[OP_ALPHANUM];
  (void)Aconvert(&target, &source, 0);
  // The rest of the line is cleared, the new value shown.
  for (int c = AdbgHistoryColumn; c < kDbgColumns; ++c) AdbgCmdChars[AdbgHistoryLine][c] = ' ';
  AdbgRedrawCommandArea();
  AdbgShowValue(op, 0);
  AdbgNewLine();
}

int AdbgDisplayCommand(const char *argument, int with_name) {
  if (handle_form(argument)) return display_handle(argument);
  char text[256];
  snprintf(text, sizeof text, "%s", argument ? argument : "");
  char *p = text;
  OperandRecord op;
  char error[200] = "";
  int status = 0;
  AdbgClearDispArray();
  UseDispArray = 1;
  const int got = AdbgParseOperand(&p, &op, 1, error, &status, nullptr);
  UseDispArray = 0;
  if (!got || status) {
    AdbgClearDispArray();
    if (error[0]) AdbgPrint(error);
    else AdbgCommandError(skip_blanks(text));
    AdbgSendStatus(status ? status : 1);
    return 1;
  }
  const int hex = hex_option(p);
  if (hex < 0) {
    AdbgClearDispArray();
    return 1;
  }
  if (DispArrayCount > 1) {
    for (int i = 0; i < DispArrayCount; ++i) {
      DispEntry &e = DispArray[i];
      if (!e.op.address) continue;
      char name[210];
      snprintf(name, sizeof name, "%s = ", e.full_name);
      for (char *c = name; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
      AdbgPrint(name);
      if (e.error[0]) AdbgPrint(e.error);  // its subscripts or reference modification failed
      else if (hex) print_hex(e.op);
      else {
        AdbgShowValue(&e.op, 0);
        AdbgNewLine();
      }
    }
    AdbgClearDispArray();
    return 1;
  }
  AdbgClearDispArray();
  if (with_name) {
    char name[80];
    size_t n = strcspn(text, ",");
    while (n > 0 && text[n - 1] == ' ') --n;
    snprintf(name, sizeof name, "%.*s = ", static_cast<int>(n), skip_blanks(text));
    AdbgPrint(name);
  }
  if (hex) print_hex(op);
  else {
    AdbgShowValue(&op, 1);
    AdbgNewLine();
  }
  // The IDE gets the value and, as the item was named without a handle,
  // the description's status 1.
  send_value(op, hex != 0);
  AdbgDescribeHandle(0);
  return 1;
}

int AdbgAcceptCommand(const char *argument, int with_name) {
  if (handle_form(argument)) return accept_handle(argument);
  char text[256];
  snprintf(text, sizeof text, "%s", argument ? argument : "");
  char *p = text;
  OperandRecord op;
  char error[200] = "";
  int status = 0;
  const int got = AdbgParseOperand(&p, &op, 1, error, &status, nullptr);
  if (!got || status || !item_of_program(op)) {
    if (error[0]) AdbgPrint(error);
    else if (got) AdbgCommandError(skip_blanks(text));
    return 1;
  }
  const int hex = hex_option(p);
  if (hex < 0) return 1;
  if (with_name) {
    char name[80];
    size_t n = strcspn(text, ",");
    while (n > 0 && text[n - 1] == ' ') --n;
    snprintf(name, sizeof name, "%.*s: ", static_cast<int>(n), skip_blanks(text));
    AdbgPrint(name);
  }
  if (hex) modify_hex(&op);
  else AdbgModifyValue(&op);
  return 1;
}

// The configuration name of a D% or A% command, trimmed and in upper case;
// false (the message printed) when there is none.
static bool config_name(const char *argument, char *name, size_t size) {
  snprintf(name, size, "%s", skip_blanks(argument ? argument : ""));
  size_t n = strlen(name);
  while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
  if (!name[0]) {
    AdbgPrint(AdbgText(733, "Symbol/address required\n"));
    return false;
  }
  stdz_name(name, -1, STDZ_UPPER | STDZ_IN_PLACE);
  return true;
}

int AdbgShowConfigCommand(const char *argument) {
  char name[128];
  if (!config_name(argument, name, sizeof name)) return 1;
  ACVariable *v = ACGetDefVar(name, 0);
  // The layers that own a secret mark it when they start; the names are
  // masked before that too.
  static const char *const kSecrets[] = {"ENCRYPTION_SEED", "AGS_EXCHANGE_KEY", "A_SCRAMBLE_PHRASE"};
  bool secret = v && (v->flags & AC_VAR_SECRET);
  for (const char *s : kSecrets) secret = secret || strcmp(name, s) == 0;
  if (secret) {
    // Secrets are shown as the store's change reports show them.
    AdbgPrint("\"********\"\n");
    return 1;
  }
  if (!v) {
    const char *text = Agetenv(name);
    AdbgPrintf("%s\n", text ? text : "(null)");
    return 1;
  }
  const bool set = ACIsValueSet(name, 0) != 0 || v->defaultValue != 0 || v->kind != AC_RAW;
  switch (v->kind) {
    case AC_RAW: {
      const char *text = ACGetValueRaw(name, 0);
      AdbgPrintf("%s\n", text ? text : "(null)");
      break;
    }
    case AC_BOOL:
      AdbgPrintf("\"%s\"\n", ACGetValueBool(name, 0) ? "TRUE" : "FALSE");
      break;
    case AC_TINYINT:
    case AC_SHORT:
    case AC_LONG: {
      const long value = v->kind == AC_LONG    ? static_cast<long>(ACGetValueLong(name, 0))
                         : v->kind == AC_SHORT ? static_cast<long>(ACGetValueShort(name, 0))
                                               : static_cast<long>(ACGetValueTinyint(name, 0));
      const char *word = keyword_of(v, value);
      if (word) AdbgPrintf("%s\n", word);
      else AdbgPrintf("%ld\n", value);
      break;
    }
    case AC_BYTE: {
      const char c = ACGetValueByte(name, 0);
      if (c) AdbgPrintf("\"%c\"\n", c);
      else AdbgPrint("(null)\n");
      break;
    }
    case AC_STRING16:
    case AC_STRING65:
    case AC_STRING256: {
      const char *text = set ? ACGetValueString(name, 0) : nullptr;
      if (text) AdbgPrintf("\"%s\"\n", text);
      else AdbgPrint("(null)\n");
      break;
    }
    default:
      AdbgPrint("Unknown type\n");
  }
  return 1;
}

int AdbgSetConfigCommand(const char *argument) {
  char name[128];
  if (!config_name(argument, name, sizeof name)) return 1;
  char data[104];
  memset(data, 0, sizeof data);
  AdbgPrintf("%s: ", name);
  (void)input_at_cursor(data, 100);
  AdbgNewLine();
  size_t k = strlen(data);
  while (k > 0 && data[k - 1] == ' ') data[--k] = '\0';
  ACSetValueRaw(name, 0, data);
  return 1;
}

int AdbgSymbolDumpCommand(const char *argument) {
  char file[256];
  snprintf(file, sizeof file, "%s", skip_blanks(argument ? argument : ""));
  size_t n = strlen(file);
  while (n > 0 && file[n - 1] == ' ') file[--n] = '\0';
  if (!file[0]) snprintf(file, sizeof file, "zakdbg.sym");
  if (!Adump_all_symbols(file)) AdbgPrintMessage(793, "Cannot open '%1'\n", file);
  return 1;
}

namespace {
long g_f7_line = -1;
int g_f7_next = 0;
}  // namespace

void AdbgDisplayNextName(void) {
  if (AdbgNeedSource(0)) return;
  const long line = AdbgView.cursor;
  char text[kDbgColumns + 2] = "";
  if (!AdbgListingLine(line, text, nullptr, nullptr)) text[0] = '\0';
  if (line != g_f7_line) {
    g_f7_line = line;
    g_f7_next = 0;
  }
  // The names on the line that are data items, in order; each press takes
  // the next, from the first again after the last.
  struct Name {
    char word[61];
  };
  Name names[40];
  int count = 0;
  char *p = text;
  while (*p && count < 40) {
    while (*p && !isalnum(static_cast<unsigned char>(*p)) && *p != '-') ++p;
    if (*p == '"' || *p == '\'') ++p;
    char word[61];
    int k = 0;
    while (*p && (isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_')) {
      if (k < 60) word[k++] = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
      ++p;
    }
    word[k] = '\0';
    if (!k) continue;
    QualifiedName qn = {};
    qn.count = 1;
    snprintf(qn.names[0], sizeof qn.names[0], "%s", word);
    int status = 0;
    char error[200] = "";
    DebugSymbol *e = AdbgFindSymbol(&qn, error, &status);
    const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
    if ((e && d && e - d->symbols < d->data_count) || status == 16) snprintf(names[count++].word, 61, "%s", word);
  }
  if (count == 0) {
    AdbgPrint(AdbgText(762, "\nNo variables on line\n"));
    return;
  }
  if (g_f7_next >= count) g_f7_next = 0;
  const char *word = names[g_f7_next++].word;
  AdbgDisplayCommand(word, 1);
}
