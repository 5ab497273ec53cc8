// File status: the six status sets, the mapping of file-system errors to
// conditions, the FILE STATUS item, and the error path that performs a
// declarative or stops the run.
#include <stdio.h>
#include <stdlib.h>
#include <errno.h>
#include <string.h>

#include <string>

#include "cobexec/runtime.h"
#include "cobexec/xconfig.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/nestperf.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/msgtext.h"

extern char Alog_status[3];

namespace cobexec::files {
namespace {

// The file of the last file error, for C$RERRNAME.
std::string g_last_error_file;
constexpr int kConditions = 46;
using StatusSet = char[kConditions][3];

// Columns: "02" (default), "74", "85", "D/G", "ibm", "vax".
const char *const kBuiltIn[kConditions][6] = {
    {"00", "00", "00", "00", "00", "00"}, {"48", "91", "48", "92", "13", "48"},
    {"49", "91", "49", "92", "13", "49"}, {"47", "91", "47", "92", "13", "47"},
    {"42", "91", "42", "91", "92", "94"}, {"38", "93", "38", "92", "93", "38"},
    {"41", "92", "41", "91", "93", "41"}, {"37", "95", "37", "91", "93", "37"},
    {"93", "93", "93", "94", "93", "91"}, {"94", "94", "94", "97", "93", "97"},
    {"48", "90", "48", "92", "13", "48"}, {"24", "24", "24", "24", "24", "24"},
    {"22", "22", "22", "22", "22", "22"}, {"24", "24", "24", "24", "24", "24"},
    {"34", "34", "34", "34", "34", "34"}, {"30", "30", "30", "30", "30", "30"},
    {"48", "90", "48", "92", "13", "48"}, {"49", "90", "49", "92", "13", "49"},
    {"23", "23", "23", "23", "23", "23"}, {"99", "99", "99", "94", "23", "92"},
    {"44", "97", "44", "92", "21", "44"}, {"43", "90", "43", "92", "23", "43"},
    {"47", "90", "47", "92", "13", "47"}, {"10", "10", "10", "10", "10", "10"},
    {"42", "91", "42", "92", "92", "42"}, {"05", "00", "05", "00", "10", "05"},
    {"39", "94", "39", "9A", "95", "39"}, {"46", "96", "46", "10", "21", "46"},
    {"9A", "9A", "9A", "9A", "23", "9A"}, {"02", "02", "02", "00", "00", "02"},
    {"35", "94", "35", "91", "93", "35"}, {"37", "90", "37", "91", "93", "39"},
    {"98", "98", "98", "9B", "93", "30"}, {"94", "94", "94", "92", "93", "39"},
    {"9B", "9B", "9B", "9B", "23", "9B"}, {"02", "02", "02", "00", "00", "00"},
    {"07", "00", "07", "00", "00", "07"}, {"14", "00", "14", "00", "00", "14"},
    {"24", "00", "24", "00", "24", "24"}, {"21", "21", "21", "21", "21", "21"},
    {"9C", "9C", "9C", "9C", "23", "9C"}, {"0M", "0M", "0M", "0M", "00", "0M"},
    {"9D", "9D", "9D", "9D", "92", "9D"}, {"9Z", "9Z", "9Z", "9Z", "92", "9Z"},
    {"9E", "9E", "9E", "9E", "92", "9E"}, {"45", "", "", "", "", ""},
};
const char *const kSetNames[6] = {"02", "74", "85", "D/G", "ibm", "vax"};

StatusSet sets[6];
int active = 0;
bool configured = false;
int last_condition = 0;
int last_mode = 0;

void restore_sets() {
  for (int s = 0; s < 6; ++s)
    for (int c = 0; c < kConditions; ++c) {
      memset(sets[s][c], 0, 3);
      strncpy(sets[s][c], kBuiltIn[c][s], 2);
    }
}

int set_for(const char *value) {
  switch (value && *value ? *value : '0') {
    case '7': return 1;
    case '8': return 2;
    case 'D': case 'd': return 3;
    case 'I': case 'i': return 4;
    case 'V': case 'v': return 5;
    default: return 0;
  }
}

// FILE_CONDITION "n status": entry n (modulo 46) of the active set; report
// confirms the change with message 716.
void change_condition(const char *value, int report = 0) {
  if (!value || !*value) {
    restore_sets();
    return;
  }
  char word[2][32] = {};
  if (sscanf(value, " %31s %31s", word[0], word[1]) != 2) return;
  if (word[0][0] < '0' || word[0][0] > '9' || word[1][0] < '0' || word[1][0] > '9') return;
  const int n = atoi(word[0]) % kConditions;
  // A status is two characters; the rest of the word is not part of it.
  memset(sets[active][n], 0, 3);
  memcpy(sets[active][n], word[1], strnlen(word[1], 2));
  if (report) {
    char number[12];
    snprintf(number, sizeof number, "%d", n);
    mfprintf(nullptr, message_get(716, 0, "Set status type %1 to %2\n"), 2, number, word[1]);
  }
}

void configure() {
  if (configured) return;
  configured = true;
  restore_sets();
  active = set_for(ACGetValueString("FILE_STATUS_CODES", 0));
  if (const char *c = ACGetValueString("FILE_CONDITION", 0); c && *c) change_condition(c);
}

}  // namespace

// The change routine's part for the status sets: a change after the first
// status applies at once; report confirms it (messages 719 and 716).
void status_setting_changed(const char *name, const char *text, int report) {
  const bool codes = strcmp(name, "FILE_STATUS_CODES") == 0;
  if (!codes && strcmp(name, "FILE_CONDITION") != 0) return;
  if (!configured) {
    // The first status reads both settings; only the confirmation is due.
    configure();
    if (codes && report) cobexec::eprint_message(719, "Use %1 file status values\n", kSetNames[active]);
    else if (!codes && report && text && *text) change_condition(text, report);
    return;
  }
  if (codes) {
    active = set_for(text);
    if (report) cobexec::eprint_message(719, "Use %1 file status values\n", kSetNames[active]);
  } else {
    change_condition(text, report);
  }
}

namespace {

// USE declarative of the program for open mode m (1 INPUT, 2 OUTPUT, 3 I-O,
// 6 EXTEND): information-block words 26, 28, 30, 32.
uint16_t mode_declarative(int m) {
  if (!Apgm) return 0;
  const int at = m == 1 ? 26 : m == 2 ? 28 : m == 3 ? 30 : m == 6 ? 32 : 0;
  return at ? be16(Apgm->info, static_cast<size_t>(at)) : 0;
}

uint16_t declarative_for(int mode) {
  if (suppress_file_errors) return 0;
  if (uint16_t d = own_declarative()) return d;
  return mode_declarative(mode ? mode : state_mode(state()));
}

void load_file_status() {
  const uint16_t operand = status_operand();
  if (!operand) return;
  // The usual FILE STATUS (two characters of segment 0) decoded here in
  // line; any other through item(), which decodes it the same.
  int64_t n;
  unsigned char *p;
  if (OperandRecord r; cobexec::inline_text_decode(&r, operand)) {
    p = r.address;
    n = r.size;
  } else {
    p = item(operand, &n);
  }
  if (!p || n <= 0) return;
  // The setting is asked only when the file system left an override: the
  // common statement, with none, looks up no configuration value.
  const bool pending = fs_override[0] && memcmp(fs_override, "00", 2) != 0;
  const bool override =
      pending && (ACGetValueBool("ALLOW_FS_OVERRIDE", 0) != 0 || !ACIsValueSet("ALLOW_FS_OVERRIDE", 0));
  const char *s = override ? fs_override : last_err;
  if (n == 2) [[likely]] {
    p[0] = static_cast<unsigned char>(s[0]);
    p[1] = static_cast<unsigned char>(s[1]);
    return;
  }
  for (int64_t i = 0; i < n; ++i) p[i] = i < 2 ? static_cast<unsigned char>(s[i]) : ' ';
}

// The file system's error text of the last failure, or null.
const char *error_text() {
  const char *t = *Astdlib_f_errmsg();
  return t && *t ? t : nullptr;
}

// A message text with its first "%d" replaced by value. The text may come
// from a message file, so it is never a printf format.
void print_with_number(const char *text, long value) {
  std::string out = text;
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  eputs(out.c_str());
}

// With extended error information ("-x"): message number (a text with one
// %d for value), then ",word" when the secondary error word is set, " ***"
// and the file system's error text.
void print_extended(int number, const char *text, long value) {
  if (!Xconfig.extended_errors) return;
  print_with_number(message_get(number, 0, text), value);
  if (const long word = *Astdlib_f_int2_errno()) eprintf(",%ld", word);
  eprintf(" ***\n");
  if (const char *t = error_text()) eprintf("*** %s ***\n", t);
}

void print_system_error(long value) {
  if (!Xconfig.extended_errors) return;
  print_with_number(message_get(804, 0, "*** System error value = %d ***"), value);
  eprintf("\n");
}

// The error procedures, then the stop, with message `number` filled by the
// counted formatter (a message-file text is never a format).
template <typename... Texts>
void stop_with_message(int number, const char *fallback, Texts... texts) {
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, message_get(number, 0, fallback), texts...);
  call_error_procedures(255, A_STOP_NORMAL, "%s", text);
}

// The stop for the last status; from_handler: an I/O handler program gave
// the status, which has no secondary number and no file system's text.
[[noreturn]] void stop_on_error(bool from_handler = false) {
  char secondary[24] = "";
  if (A_cerrno && !from_handler) snprintf(secondary, sizeof secondary, ",%02ld", A_cerrno);
  const std::string name = file_ptr ? open_name() : std::string();
  char status[3] = {last_err[0], last_err[1], 0};
  if (from_handler) {
    stop_with_message(807, "File error %1%2 on %3\n", status, secondary,
                          name.c_str());
  } else if (last_condition == 44) {
    // A transaction error of a file statement names the log's error too.
    const int log = *Astdlib_f_log_errno();
    Alog_status[0] = static_cast<char>('0' + (log / 10) % 10);
    Alog_status[1] = static_cast<char>('0' + log % 10);
    Alog_status[2] = 0;
    const long extra = log == 5 ? errno : log == 14 ? *Astdlib_f_int_errno() : 0;
    char text[24] = "";
    if (extra) snprintf(text, sizeof text, ",%02ld", extra);
    stop_with_message(1108, "File error %1 - Transaction error %2%3 on %4\n",
                          status, Alog_status, text, name.c_str());
  } else if (const char *t = error_text(); last_condition == 42 && t) {
    // The file system explained the failure: its text follows.
    if (const long word = *Astdlib_f_int2_errno())
      snprintf(secondary + strlen(secondary), sizeof secondary - strlen(secondary), ",%ld", word);
    stop_with_message(806, "File error %1%2 on %3\n%4\n", status, secondary,
                          name.c_str(), t);
  } else {
    stop_with_message(807, "File error %1%2 on %3\n", status, secondary,
                          name.c_str());
  }
  // The error procedures may return into an embedded caller; the file
  // statement has nothing left to do.
  stop_runtime(255, A_STOP_NORMAL, "%s", "");
  // The stop returns when the runtime is not started or a stop is already
  // under way; the process ends here then rather than run on.
  os_stop(255);
}

// Flag texts of the file-error items by condition: A "10000000",
// B "01000000", C "00100000", D "00010000". Condition 45 takes B, the text
// of condition 32 that it stands for.
const char kFlags[kConditions + 1] = "AAAAAAAAABACDDCAAABABBABAABBADAABBADABADAAAAAB";

// The program's file-error items for the current file (the loader's table
// of 16-byte entries: descriptor address, flag item, record item).
void store_error_items() {
  ProgramRecord *p = Apgm;
  if (!p || !p->use_giving_table || !file_ptr) return;
  for (uint16_t i = 0; i < p->file_count; ++i) {
    const unsigned char *e = p->use_giving_table + 16u * i;
    unsigned char *desc;
    memcpy(&desc, e, sizeof desc);
    if (desc != file_ptr) continue;
    const uint16_t flags_item = be16(e, 8), record_item = be16(e, 10);
    char text[9] = "00000000";
    text[kFlags[last_condition] - 'A'] = '1';
    int64_t n;
    if (unsigned char *f = item(flags_item, &n))
      for (int64_t k = 0; k < n; ++k) f[k] = k < 8 ? static_cast<unsigned char>(text[k]) : ' ';
    if (unsigned char *r = item(record_item, &n); r && record_area()) {
      const int64_t m = n < static_cast<int64_t>(max_size()) ? n : static_cast<int64_t>(max_size());
      memmove(r, record_area(), static_cast<size_t>(m));
    }
    return;
  }
}

// Handles the last condition again: the declarative to perform, 0 for
// none (after which the run may have stopped).
int handle_again(int check) {
  const bool raised = last_err[0] == '1' || last_err[0] == '2';
  if (!(last_err[0] > '2' || (check && raised))) return 0;
  static_assert(sizeof kFlags == kConditions + 1, "one flag letter per condition");
  const int d = declarative_for(last_mode);
  if (!d) {
    const int errors_ok = ACGetValueTinyint("ERRORS_OK", 0);
    if (!(errors_ok == 2 && status_operand()) && !suppress_file_errors && errors_ok != 1) stop_on_error();
  }
  store_error_items();
  return d;
}

}  // namespace

void set_condition(int condition) {
  configure();
  if (condition < 0 || condition >= kConditions) condition = 43;
  // Condition 45 exists in the default set only, for programs of semantics
  // level 80 and later; elsewhere file error 23 maps to 32.
  last_condition = condition;
  last_mode = 0;
  if (condition == 42) {
    print_extended(805, "*** File system error value = %d", A_cerrno);
  } else if (condition == 44) {
    const int log = *Astdlib_f_log_errno();
    if (log == 5) print_system_error(errno);
    else if (log == 14) print_extended(1107, "*** Transaction interface error value = %d", *Astdlib_f_int_errno());
  }
  memcpy(last_err, sets[active][condition], 2);
  last_err[2] = 0;
  if (!last_err[0]) memcpy(last_err, "9Z", 2);
  if (last_err[0] != '0' && file_ptr) g_last_error_file = open_name();
  load_file_status();
  Arca.condition = (last_err[0] == '1' || last_err[0] == '2') ? 1 : 0;
}

void set_condition_mode(int mode) { last_mode = mode; }

std::string condition_status(int condition) {
  configure();
  if (condition < 0 || condition >= kConditions) condition = 43;
  const char *s = sets[active][condition];
  return s[0] ? std::string(s, 2) : std::string("9Z");
}

int map_error(int ferr, Stmt s) {
  const bool vax = active == 5, set74 = active == 1;
  switch (ferr) {
    case 0: return 0;
    case 2:
      if (s == Stmt::kWrite && org() == kRelative) return 11;
      A_cerrno = 1;
      return 26;
    case 3:
      if (!vax) A_cerrno = 10;
      return 9;
    case 4:
      A_cerrno = 1;
      return s == Stmt::kWrite ? 16 : (s == Stmt::kRewrite || s == Stmt::kDelete) ? 17 : 22;
    case 5: return 19;
    case 6: A_cerrno = *Astdlib_f_int_errno(); return 32;
    case 7: return 12;
    case 8: return s == Stmt::kReadNext ? 23 : 18;
    case 9:
      if (s == Stmt::kReadNext) return 27;
      if (set74) A_cerrno = 2;
      return 21;
    case 10: return org() == kSequential ? 14 : 13;
    case 11: return 8;
    case 12: return 20;
    case 13: return 26;
    case 14: return 28;
    case 15:
      if (s == Stmt::kDeleteFile) return 25;
      if (set74) A_cerrno = 20;
      return 30;
    case 16: A_cerrno = 7; return 31;
    case 17: return 34;
    case 18: A_cerrno = *Astdlib_f_int_errno(); return 40;
    case 19: A_cerrno = *Astdlib_f_int_errno(); return 42;
    case 20: A_cerrno = 99; return 31;
    case 22: return 44;
    case 23:
      if (active == 0 && semantics_level() >= 80) {
        A_cerrno = s == Stmt::kOpen ? 1 : 2;
        return 45;
      }
      return 32;
    case 102: return 39;
    case 103: return 7;
    case 104: return 2;
    default: return 15;
  }
}

void fail(Stmt s) { set_condition(map_error(*Astdlib_f_errno(), s)); }

const char *builtin_status(int condition, int set) {
  if (condition < 0 || condition >= kConditions || set < 0 || set > 5) return "";
  return kBuiltIn[condition][set];
}

}  // namespace cobexec::files

using namespace cobexec::files;

// Performs declarative paragraph d: a PERFORM of paragraph entry word d
// that returns behind the failing statement. Native code never sees the
// interpreter's PERFORM: its declarative runs nested, entered at the
// paragraph, before the service that found the error returns.
void PerformDeclarative(int d) {
  if (d <= 0) return;
  if (Apgm && Aruns_native(Apgm->kind)) {
    const uint16_t list[2] = {static_cast<uint16_t>(d), 0};
    const int status = (last_err[0] - '0') * 10 + (last_err[1] - '0');
    Aperform_nested_paragraphs(Apgm, list, nullptr, kPerformMarkFileStatus, status);
    // As the interpreter's return from the paragraph leaves it.
    Arca.condition = -1;
    return;
  }
  if (Aperform_capacity(ApCurThread)) cobexec::interp::perform_push(static_cast<uint16_t>(d), false);
  else cobexec::interp::perform_slot(static_cast<uint16_t>(d), false);
}

int file_err(int condition, int check, int mode) {
  if (condition >= 0) {
    set_condition(condition);
    last_mode = mode;
    return 0;
  }
  return handle_again(check);
}

// The error path of a status that an I/O handler program gave: the
// handler's status is not a condition of this layer, so only the
// declaratives and the stop apply.
static void handler_file_error(int file, int check) {
  if (file != -1 && !Aload_file(file)) return;
  if (last_err[0] <= '2' && (!check || last_err[0] == '0')) return;
  const int d = file_ptr ? declarative_for(0) : 0;
  if (f_trace) eprintf(">>>file status = %.2s\n", last_err);
  if (d) {
    PerformDeclarative(d);
    return;
  }
  const int errors_ok = ACGetValueTinyint("ERRORS_OK", 0);
  if ((errors_ok == 2 && file_ptr && status_operand()) || suppress_file_errors || errors_ok == 1) return;
  stop_on_error(true);
}

extern "C" void Astd_file_error(int file, int check) {
  if (const ThreadRecord *t = ApCurThread; t && (t->file_state & kFileStateErrorPending)) {
    handler_file_error(file, check);
    return;
  }
  if (last_err[0] == '0') return;
  if (file != -1 && !Aload_file(file)) return;
  const int d = file_err(-1, check, 0);
  if (d) PerformDeclarative(d);
}

void LoadFileStatus(void) { load_file_status(); }

// The transaction-error declarative of the running program
// (information-block word 50), 0 for none.
static uint16_t transaction_declarative() {
  return Apgm && !suppress_file_errors ? be16(Apgm->info, 50) : 0;
}

char Alog_status[3] = "00";
long Alog_secondary;
const char *Alast_error_file_name(void) { return g_last_error_file.c_str(); }

void Alog_set_err(void) {
  const int log = *Astdlib_f_log_errno();
  Alog_status[0] = static_cast<char>('0' + (log / 10) % 10);
  Alog_status[1] = static_cast<char>('0' + log % 10);
  Alog_status[2] = 0;
  memcpy(last_err, Alog_status, 3);
  Alog_secondary = 0;
  if (log == 0 || log == 99) return;
  long secondary = 0;
  if (log == 5) {
    secondary = errno;
    print_system_error(secondary);
  } else if (log == 1) {
    secondary = *Astdlib_f_errno();
    // The secondary error word: the system's error behind file error 1,
    // the internal one behind 19 and 6.
    if (secondary == 1) *Astdlib_f_int2_errno() = errno;
    else if (secondary == 19 || secondary == 6) *Astdlib_f_int2_errno() = *Astdlib_f_int_errno();
    print_extended(808, "*** Transaction external error value = %d", secondary);
  } else if (log == 14) {
    secondary = *Astdlib_f_int_errno();
    print_extended(1107, "*** Transaction interface error value = %d", secondary);
  }
  Alog_secondary = secondary;
  const uint16_t d = transaction_declarative();
  if (d) {
    if (Apgm && Apgm->version <= 51) PerformDeclarative(d);
    return;
  }
  const int errors_ok = ACGetValueTinyint("ERRORS_OK", 0);
  if ((errors_ok == 2 && file_ptr && status_operand()) || suppress_file_errors || errors_ok == 1) return;
  char text[48] = "";
  if (secondary) snprintf(text, sizeof text, ",%02ld", secondary);
  if (const long word = *Astdlib_f_int2_errno()) snprintf(text + strlen(text), sizeof text - strlen(text), ",%ld", word);
  const char *t = error_text();
  if (t && (log == 14 || (log == 1 && *Astdlib_f_errno() == 19)))
    stop_with_message(809, "Transaction error %1%2\n%3\n", Alog_status, text, t);
  else
    stop_with_message(810, "Transaction error %1%2\n", Alog_status, text);
}

void Atrx_file_error(void) {
  const int log = *Astdlib_f_log_errno();
  if (log == 0 || log == 99 || suppress_file_errors) return;
  if (const uint16_t d = transaction_declarative()) PerformDeclarative(d);
}
