// The debugger's start, entry and command loop: init_debug and
// shutdown_debug, debugger (taking the screen at a stop and giving it back),
// auto-step, and one pass of the command loop with its sources (script,
// keyboard), macros and the running, leaving and source commands.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "cobexec/interp.h"
#include "cobexec/xconfig.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/layout.h"
#include "runtime/debug/idelink.h"
#include "runtime/debug/menus.h"
#include "runtime/debug/perfstack.h"
#include "runtime/debug/settings.h"
#include "runtime/debug/tools.h"
#include "runtime/debug/toolbar.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/options.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "runtime/internal/wcontext.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/debugview.h"
#include "zakterm/keymap.h"
#include "zakterm/menu.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

// The command buffer: commands from the IDE (255 bytes) and script lines
// (200) fit with their NUL.
constexpr int kCommandSize = 256;
constexpr int kScriptLine = 200;
constexpr int kKeyboardLine = 80;

char *Aprev_cmd = nullptr;
char *Avariables[26] = {};
FILE *Ascript = nullptr;
int AdbgAutoSpeed = -1;       // 1-9 while auto-stepping, -1 none
int AdbgAutoDefault = 4;      // the speed "sa" starts with

namespace {

int g_last_threads = 0;
bool g_typed = false;        // the command being run was typed at the keyboard
bool g_interactive = false;  // typed, or chosen from a menu
int g_program_context = 0;
constexpr int kNtfResized = 4114;

constexpr int kSpecialAt[3] = {kInfoCursor, kInfoCrtStatus, kInfoEventStatus};

}  // namespace

AdbgSpecialItems AdbgPutSpecialItemsAside(void) {
  AdbgSpecialItems k{};
  k.program = Apgm;
  if (!k.program) return k;
  for (int i = 0; i < 3; ++i) {
    memcpy(k.words[i], k.program->info + kSpecialAt[i], 2);
    memset(k.program->info + kSpecialAt[i], 0, 2);
  }
  return k;
}

void AdbgGiveSpecialItemsBack(const AdbgSpecialItems *k) {
  if (!k || !k->program) return;
  for (int i = 0; i < 3; ++i) memcpy(k->program->info + kSpecialAt[i], k->words[i], 2);
}

int AdbgWindowEvent(void) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  w_last_event(&e);
  if (e.type == kNtfResized) {
    AdbgCanvasResized();
    return 1;
  }
  AdbgQuitConfirm();
  return 0;
}

namespace {

void *g_saved_quit = nullptr;
// The settings the debugger's stay overrides, each put back as found. A
// setting marked "when set" is changed only when it is not 0 already.
enum SettingKind { kBool, kTiny, kShort };
struct SavedSetting {
  const char *name;
  SettingKind kind;
  short value;      // the value for the stay
  bool when_set;
  short saved;
  bool changed;
};
SavedSetting g_settings[] = {
    {"INSERT_MODE", kTiny, 0, true, 0, false},          {"INTENSITY_FLAGS", kShort, 0, true, 0, false},
    {"BACKGROUND_INTENSITY", kTiny, 0, true, 0, false}, {"FOREGROUND_INTENSITY", kTiny, 0, true, 0, false},
    {"COLOR_TRANS", kTiny, 0, true, 0, false},          {"MOUSE_FLAGS", kShort, 16398, false, 0, false},
    {"QUIT_MODE", kShort, 705, false, 0, false},        {"CURSOR_MODE", kTiny, 3, false, 0, false},
    {"WRAP", kBool, 1, false, 0, false},                {"SCROLL", kBool, 1, false, 0, false},
};

short get_setting(const SavedSetting &s) {
  switch (s.kind) {
    case kBool: return static_cast<short>(ACGetValueBool(s.name, 0));
    case kTiny: return ACGetValueTinyint(s.name, 0);
    case kShort: return ACGetValueShort(s.name, 0);
  }
  return 0;
}
void set_setting(const SavedSetting &s, short value) {
  switch (s.kind) {
    case kBool: ACSetValueBool(s.name, 0, value); break;
    case kTiny: ACSetValueTinyint(s.name, 0, value); break;
    case kShort: ACSetValueShort(s.name, 0, value); break;
  }
}

// Auto-step waits in hundredths of a second, speeds 1 to 9.
constexpr int kAutoWait[9] = {300, 200, 150, 100, 75, 50, 30, 15, 5};

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool program_has_source() {
  return Apgm && Aload_line_info(1) > 0 && AdbgLineCount() > 0;
}

// The instruction at the program counter is the statement marker.
bool at_statement_marker() {
  if (!APgmPC) return false;
  const int version = Ainterp ? Ainterp->version : 73;
  const unsigned char op = version < 50 ? (APgmPC[0] & 0x7F) : APgmPC[0];
  return op == 27;
}

// "s n" and "p n": n statements, 1 when no number; -1 when the text after
// the number is not blank (reported).
long step_argument(const char *p) {
  p = skip_blanks(p);
  if (*p == ',') p = skip_blanks(p + 1);
  if (!*p) return 1;
  if (!isdigit(static_cast<unsigned char>(*p))) {
    AdbgCommandError(p);
    return -1;
  }
  char *end = nullptr;
  const long n = strtol(p, &end, 10);
  if (AdbgCommandError(end)) return -1;
  return n > 0 ? n : 1;
}

void arm_step(long n, bool over) {
  dbginfo.step_over = over ? 1 : 0;
  dbginfo.traced_program = Apgm;
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  if (program_has_source()) {
    dbginfo.step_count = static_cast<int32_t>(n + (at_statement_marker() ? 1 : 0));
    dbginfo.perform_depth = 0;
  } else {
    dbginfo.stop_count = static_cast<int32_t>(n);
  }
}

// A code address of the running program (segment << 16 | offset) that lies
// inside one of its code segments.
bool code_address_ok(unsigned long address) {
  const ProgramRecord *p = Apgm;
  if (!p) return false;
  const unsigned seg = static_cast<unsigned>(address >> 16);
  const unsigned long offset = address & 0xFFFFu;
  if (seg >= kCodeSlots || !p->cseg[seg]) return false;
  return offset < p->cseg_size[seg];
}

void move_pc(unsigned long address) {
  const ProgramRecord *p = Apgm;
  const unsigned seg = static_cast<unsigned>(address >> 16);
  if (Ainterp && Ainterp->version >= 73) {
    APgmPC = p->cseg[0] + seg * 65536ul + (address & 0xFFFFu);
  } else {
    Acseg_base = p->cseg[seg];
    APgmPC = Acseg_base + (address & 0xFFFFu);
  }
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  dnMessage = 7;
  AdbgShowCurrent();
}

int go_command(const char *rest) {
  rest = skip_blanks(rest);
  if (!*rest) return 0;
  if (*rest != '.') {
    AdbgCommandError(rest);
    return 1;
  }
  char *end = nullptr;
  const unsigned long address = strtoul(rest + 1, &end, 16);
  if (end == rest + 1 || !code_address_ok(address)) {
    AdbgCommandError(rest);
    return 1;
  }
  long count = 1;
  const char *more = skip_blanks(end);
  if (*more) {
    count = strtol(more, &end, 10);
    if (end == more || AdbgCommandError(end)) {
      if (end == more) AdbgCommandError(more);
      return 1;
    }
  }
  AdbgTemporaryBreakpoint(address, count);
  return 0;
}

// "bt": the temporary breakpoint at a location, then the program runs.
int run_to_location(const char *rest) {
  char text[kCommandSize];
  snprintf(text, sizeof text, "%s", rest);
  char *p = text;
  BreakpointRecord b;
  const int found = AdbgParseLocation(&p, &b, 1);
  if (b.file_name) ASTRINGDelete(b.file_name, __FILE__, __LINE__);
  if (found <= 0 || AdbgCommandError(p) || strcmp(b.program, Apgm ? Apgm->name : "") != 0) {
    AdbgSendStatus(7);
    return 1;
  }
  AdbgTemporaryBreakpoint(static_cast<unsigned long>(static_cast<uint16_t>(b.segment)) << 16 | b.offset, 1);
  AdbgSendStatus(0);
  return 0;
}

// The statement of the source view's cursor line: 1 and its address, or 0
// after "No verb on cursor line".
int cursor_statement(unsigned long *address) {
  int code = 0;
  if (!AdbgListingLine(AdbgView.cursor, nullptr, &code, address) || !code) {
    AdbgPrint(AdbgText(756, "No verb on cursor line\n"));
    return 0;
  }
  return 1;
}

// F4: the breakpoint of the cursor line's statement goes, or one is set.
void toggle_breakpoint() {
  unsigned long address = 0;
  if (AdbgNeedSource(0) || !cursor_statement(&address)) return;
  const int entry = AdbgFindBreakpoint(address, Apgm->name);
  if (entry > 0) {
    AdbgClearBreakpoint(entry);
    AdbgPrint(AdbgText(1316, "Breakpoint removed\n"));
    AdbgRedrawMarks();
    return;
  }
  char command[32];
  snprintf(command, sizeof command, ".%X%04X", static_cast<unsigned>(address >> 16), static_cast<unsigned>(address & 0xFFFFu));
  (void)DBGBreakpointCommand(command, 0, nullptr);
}

// Menu code 1503: the cursor line's breakpoint is disabled or enabled.
void flip_breakpoint() {
  unsigned long address = 0;
  if (AdbgNeedSource(0) || !cursor_statement(&address)) return;
  const int entry = AdbgFindBreakpoint(address, Apgm->name);
  if (entry <= 0) {
    AdbgPrint(AdbgText(785, "Breakpoint not set\n"));
    return;
  }
  BreakpointRecord &b = dbginfo.breakpoints[entry];
  b.disabled = b.disabled ? 0 : 1;
  AdbgPrint(b.disabled ? AdbgText(1317, "Breakpoint disabled\n") : AdbgText(1318, "Breakpoint enabled\n"));
  AdbgRedrawMarks();
}

// The verbs a double click runs to.
const char *const kVerbs[] = {
    "ACCEPT",   "ADD",      "ALTER",     "CALL",     "CANCEL",  "CHAIN",     "CLOSE",       "COMMIT",  "COMPUTE",
    "CREATE",   "DELETE",   "DESTROY",   "DISPLAY",  "DIVIDE",  "DRAW",      "ENTER",       "ENTRY",   "EVALUATE",
    "EXAMINE",  "EXCLUSIVE", "EXHIBIT",  "EXIT",     "GO",      "GOBACK",    "IF",          "INITIALIZE", "INITIATE",
    "INQUIRE",  "INSPECT",  "INVOKE",    "LABEL",    "LOCK",    "MERGE",     "MODIFY",      "MOVE",    "MULTIPLY",
    "OPEN",     "PERFORM",  "READ",      "RECEIVE",  "RELEASE", "RETURN",    "REWRITE",     "ROLLBACK", "SEARCH",
    "SEND",     "SET",      "SORT",      "START TRANSACTION", "START", "STOP", "STRING",    "SUBTRACT", "TRANSFORM",
    "UNLOCK",   "UNSTRING", "UN_EXCLUSIVE", "USE",   "WAIT",    "WRITE",     "XML",         "JSON",    "SQL",
};
static_assert(sizeof kVerbs / sizeof kVerbs[0] == 63, "verb table");

// A press of the mouse button: the row under the pointer becomes the
// cursor line, and a name there is highlighted.
void mouse_press() {
  W_MOUSE m = {};
  if (w_mouse(2, &m) < 0 || m.line < 0) return;
  const long row = m.line - AdbgMenuRows() - AdbgSourceTop();
  if (row < 0 || row >= AdbgSourceRows() || AdbgView.top < 0) return;
  const long line = AdbgView.top + row;
  if (line > AdbgView.last) return;
  AdbgMarkCursor(line);
  if (!AdbgHighlight(m.column, nullptr, 0)) AdbgClearHighlight();
}

// A double click on a verb of a source line: 1 and the line's statement.
int clicked_statement(unsigned long *address) {
  W_MOUSE m = {};
  if (w_mouse(2, &m) < 0 || m.line < 0) return 0;
  const long row = m.line - AdbgMenuRows() - AdbgSourceTop();
  if (row < 0 || row >= AdbgSourceRows() || AdbgView.top < 0) return 0;
  char text[kDbgColumns + 2];
  int code = 0;
  if (!AdbgListingLine(AdbgView.top + row, text, &code, address) || !code) return 0;
  // The listing's text starts in the column after the markers.
  long at = m.column - 1;
  const long n = static_cast<long>(strlen(text));
  auto in_word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
  if (at < 0 || at >= n || !in_word(text[at])) return 0;
  while (at > 0 && in_word(text[at - 1])) --at;
  char word[40];
  int k = 0;
  while (at < n && in_word(text[at]) && k < 39) word[k++] = static_cast<char>(toupper(static_cast<unsigned char>(text[at++])));
  word[k] = '\0';
  for (const char *v : kVerbs)
    if (strcmp(v, word) == 0) return 1;
  return 0;
}

int at_command(const char *rest) {
  if (*rest == '!') {
    if (AdbgNeedSource(0)) return 1;
    int code = 0;
    unsigned long address = 0;
    if (!AdbgListingLine(AdbgView.cursor, nullptr, &code, &address) || !code) {
      AdbgPrint(AdbgText(756, "No verb on cursor line\n"));
      return 1;
    }
    move_pc(address);
    return 1;
  }
  if (*rest == '#') {
    const char *a = skip_blanks(rest + 1);
    char *end = nullptr;
    const unsigned long address = *a == '.' ? strtoul(a + 1, &end, 16) : 0;
    // An address outside the program's code is refused (status 7 for an
    // IDE); the prompt comes back.
    if (*a != '.' || end == a + 1 || *skip_blanks(end) || !code_address_ok(address)) {
      AdbgCommandError(a);
      return 1;
    }
    move_pc(address);
    return 1;
  }
  AdbgPrint(AdbgText(798, "Use '@!' to move the program counter\n"));
  return 1;
}

int view_command(const char *rest) {
  const char c = static_cast<char>(tolower(static_cast<unsigned char>(*rest)));
  if (c == 'f') {
    const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
    if (Apgm) (void)AdbgLoadHeader(0, nullptr, 0);
    if (!d || d->source_count <= 0) {
      AdbgPrint(AdbgText(1400, "List of files not available\n"));
      return 1;
    }
    for (int i = 0; i < d->source_count; ++i) AdbgPrintf("%s\n", d->source_files[i] ? d->source_files[i] : "");
    return 1;
  }
  if (c == 'l') {
    const char which = static_cast<char>(tolower(static_cast<unsigned char>(rest[1])));
    unsigned long address = AgetCurrentAddr();
    if (which == 'c') {
      int code = 0;
      if (!AdbgListingLine(AdbgView.cursor, nullptr, &code, &address) || !code) {
        AdbgPrint(AdbgText(756, "No verb on cursor line\n"));
        return 1;
      }
    }
    const char *file = nullptr;
    int line = 0;
    const int found = Atranslate_address(address, &file, &line, 1);
    if (found < 0) {
      AdbgPrint(AdbgText(1401, "Line numbers not available\n"));
    } else if (found == 0 || !file) {
      AdbgPrint(AdbgText(1402, "Unknown line number\n"));
    } else {
      const char *base = strrchr(file, '/');
      const char *back = strrchr(file, '\\');
      if (back && (!base || back > base)) base = back;
      AdbgPrintMessage(1403, "File: %1, Line: %2\n", base ? base + 1 : file, static_cast<long>(line));
    }
    return 1;
  }
  if (c == 'p') {
    if (AdbgCommandError(rest + 1)) return 1;
    return AdbgPerformStackCommand();
  }
  if (!*skip_blanks(rest)) {
    // The program's own screen is shown until a key.
    if (!AdbgViewProgramScreen(g_program_context)) AdbgPrint(AdbgText(1357, "Nothing to view\n"));
    return 1;
  }
  AdbgCommandError(rest);
  return 1;
}

int script_command(const char *rest) {
  const char *name = skip_blanks(rest);
  FILE *f = *name ? fopen(name, "r") : nullptr;
  if (!f) {
    AdbgPrintMessage(793, "Cannot open '%1'\n", name);
    return 1;
  }
  if (Ascript) fclose(Ascript);
  Ascript = f;
  return 1;
}

void print_flag(const char *name, bool on) { AdbgPrintf("%s: %s\n", name, on ? "TRUE" : "FALSE"); }

// "query WORD": the IDE's questions about where the program stands and
// the trace settings. An unknown query gets no answer.
int query_command(const char *rest) {
  const char *w = skip_blanks(rest);
  char word[32];
  size_t n = strcspn(w, " \t");
  snprintf(word, sizeof word, "%.*s", static_cast<int>(n < sizeof word - 1 ? n : sizeof word - 1), w);
  const char *arg = skip_blanks(w + n);
  if (strcasecmp(word, "general") == 0 && !*arg) {
    const char *file = nullptr;
    int line = -1;
    const unsigned long here = AgetCurrentAddr();
    if (Atranslate_address(here, &file, &line, 1) != 1 || !file) {
      file = "Unknown file";
      line = -1;
    }
    char paragraph[70] = "";
    AdbgParagraphText(static_cast<unsigned>(here & 0xFFFFu), static_cast<unsigned>(here >> 16), paragraph, 0);
    const char *para = paragraph;
    if (strncmp(para, "at ", 3) == 0 || strncmp(para, "in ", 3) == 0) para += 3;
    char text[200], number[24];
    snprintf(number, sizeof number, "%d", line);
    snprintf(text, sizeof text, "file,%s", file);
    AdbgIdeSendCounted(text);
    AdbgIdeSendCounted("section,unknown");
    snprintf(text, sizeof text, "paragraph,%s", para);
    AdbgIdeSendCounted(text);
    snprintf(text, sizeof text, "line,%d", line);
    AdbgIdeSendCounted(text);
    const char *script = AdbgRecorderName() ? AdbgRecorderName() : "none";
    snprintf(text, sizeof text, "script,%s", script);
    AdbgIdeSendCounted(text);
    AdbgIdeSendCounted("done");
    char shown[A_MESSAGE_BUFFER];
    msprintf(shown, AdbgText(1408, "File: %1, Line: %2\nSection: %3, Paragraph: %4\nScript: %5\n"), 5, file, number,
             "unknown", para, script);
    AdbgPrint(shown);
    return 1;
  }
  if (strcasecmp(word, "t") == 0 && strncasecmp(arg, "bench", 5) == 0 && !*skip_blanks(arg + 5)) {
    AdbgSendStatus((dbginfo.link_flags >> 2) & 1);
    return 1;
  }
  if (strcasecmp(word, "t") == 0 && strncasecmp(arg, "flush", 5) == 0 && !*skip_blanks(arg + 5)) {
    const bool on = ACGetValueBool("FILE_TRACE_FLUSH", 0) != 0;
    print_flag("t flush", on);
    AdbgSendStatus(on ? 1 : 0);
    return 1;
  }
  if (strcasecmp(word, "thread") == 0) return AdbgThreadQuery(arg);
  if (strcasecmp(word, "stack") == 0 && !*arg) return AdbgStackQuery();
  if (strcasecmp(word, "tf") == 0 && !*arg) {
    const int level = ACGetValueShort("FILE_TRACE", 0);
    AdbgPrintf("tf: %d\n", level);
    AdbgSendStatus(level);
    return 1;
  }
  if (strcasecmp(word, "tp") == 0 && !*arg) {
    print_flag("tp", dbginfo.paragraph_trace != 0);
    AdbgSendStatus(dbginfo.paragraph_trace ? 1 : 0);
    return 1;
  }
  if (strcasecmp(word, "ts") == 0 || (strcasecmp(word, "t") == 0 && (arg[0] == 's' || arg[0] == 'S') && !*skip_blanks(arg + 1))) {
    AdbgPrintf("%.2s: %d\n", strcasecmp(word, "ts") == 0 ? w : "ts", dbginfo.screen_trace);
    AdbgSendStatus(dbginfo.screen_trace);
    return 1;
  }
  if (strcasecmp(word, "t") == 0 && !*arg) {
    AdbgPrintf("t: %d\n", Atrace_level);
    AdbgSendStatus(Atrace_level);
    return 1;
  }
  char shown[120];
  snprintf(shown, sizeof shown, "Unknown query: %s\n", skip_blanks(rest));
  AdbgMessage(shown);
  return 1;
}

// Runs one command line (macros already expanded): 1 for the next command,
// 0 to resume.
int run_command(const char *line, int &resume) {
  const char *p = skip_blanks(line);
  if (!*p || *p == '#') return 1;
  const char c = static_cast<char>(tolower(static_cast<unsigned char>(p[0])));
  const char c2 = static_cast<char>(tolower(static_cast<unsigned char>(p[1])));
  switch (c) {
    case 's': {
      if (c2 == 't') return AdbgThreadCommand(p + 2);
      if (c2 == 'a') {
        if (AdbgCommandError(p + 2)) return 1;
        AdbgAutoSpeed = AdbgAutoDefault;
        AdbgEnableToolbar(0);
        dbginfo.stop_count = 1;
        AdbgPrintMessage(1370, "Press '1' - '9' for speed, space to stop [%1]: ", AdbgAutoSpeed);
        return 0;
      }
      const long n = step_argument(p + 1);
      if (n < 0) return 1;
      arm_step(n, false);
      return 0;
    }
    case 'p': {
      const long n = step_argument(p + 1);
      if (n < 0) return 1;
      arm_step(n, true);
      return 0;
    }
    case 'g':
      if (c2 == 'p') {
        if (AdbgNeedSource(0) || AdbgCommandError(p + 2)) return 1;
        dbginfo.until_return = 1;
        dbginfo.perform_depth = 0;
        dbginfo.traced_program = Apgm;
        dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
        return 0;
      }
      if (c2 == 'e') {
        if (AdbgCommandError(p + 2)) return 1;
        dbginfo.until_exit_program = Apgm;
        dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
        return 0;
      }
      return go_command(p + 1);
    case 'n':
      if (c2 == 'v') return AdbgNewHandleCommand(p + 2);
      if (c2 == 'c') return AdbgFreeHandleCommand(p + 2);
      if (c2 == 'n') return AdbgNavigateCommand(p + 2);
      if (p[1] == '!' && !AdbgCommandError(p + 2)) return 0;
      if (p[1] != '!') AdbgPrintMessage(800, "Unknown command: %1\n", "n");
      return 1;
    case '@':
      return at_command(p + 1);
    case 'e':
      if (AdbgCommandError(p + 1)) return 1;
      AdbgSendStatus(0);
      AdbgIdeFlush();
      shutdown_debug();
      resume = 0;
      return 0;
    case 'q':
      if (strncasecmp(p + 1, "uery", 4) == 0) return query_command(p + 5);
      if (p[1] == '!') {
        if (ApCurThread && ApCurThread->file_statement) {
          AdbgQuitConfirm();
          return 1;
        }
        AdbgDestroyWindow();
        AdbgSendStatus(0);
        AdbgIdeFlush();
        Asig_quit();
        return 1;
      }
      AdbgPrint(AdbgText(799, "Use 'Q!' to quit\n"));
      return 1;
    case 'f':
      if (c2 == 'f' || c2 == 'b' || c2 == 't') return AdbgFindCommand(c2, p + 2);
      if (AdbgCommandError(p + 1)) return 1;
      return AdbgFindCommand('f', "");
    case 'w':
      if (c2 == 'a') return DBGSetMonitor(p + 2, 1);
      return AdbgViewCommand(p + 1);
    case 'v':
      return view_command(p + 1);
    case 'l': {
      if (AdbgCommandError(p + 1)) return 1;
      const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
      if (Apgm && (!d || !d->symbols)) (void)Aload_symbol_info();
      d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
      if (!d || !d->symbols) {
        AdbgPrint(AdbgText(731, "Symbols not available\n"));
        return 1;
      }
      char text[70];
      const unsigned long here = AgetCurrentAddr();
      AdbgParagraphText(static_cast<unsigned>(here & 0xFFFFu), static_cast<unsigned>(here >> 16), text, 1);
      AdbgPrintf("%s\n", text);
      return 1;
    }
    case 'r':
      if (c2 == 'a') return AdbgRunAllCommand(p + 2);
      return script_command(p + 1);
    case 'b':
      if (c2 == 't') return run_to_location(p + 2);
      // At the keyboard "b" alone opens the Breakpoints dialog; scripts and
      // the IDE get the list in the command area.
      if (g_interactive && !dbginfo.ide_socket && AdbgMenuBar() && !*skip_blanks(p + 1)) {
        AdbgBreakpointsDialog();
        return 1;
      }
      return AdbgBreakCommand(p + 1);
    case 'c':
      if (c2 == 'a') {
        if (AdbgCommandError(p + 2)) return 1;
        return AdbgClearAllCommand();
      }
      if (c2 == 'm' || c2 == 'w') return AdbgClearMonitorCommand(p + 2);
      return AdbgClearCommand(p + 1);
    case 'd':
      if (p[1] == '%') return AdbgShowConfigCommand(p + 2);
      return AdbgDisplayCommand(p + 1, 0);
    case 'a':
      if (p[1] == '%') return AdbgSetConfigCommand(p + 2);
      return AdbgAcceptCommand(p + 1, 0);
    case 'm':
      return DBGSetMonitor(p + 1, 0);
    case 'x':
      return AdbgSymbolDumpCommand(p + 1);
    case 't':
      return AdbgTraceCommand(p + 1);
    case '!':
      if (p[1] == '!') {
        if (AdbgCommandError(p + 2)) return 1;
        AdbgPrintMessage(1389, "PID: %1\n", static_cast<int>(getpid()));
        return 1;
      }
      return AdbgShellCommand(p + 1);
    case '<':
      return AdbgPlayCommand(p + 1);
    case '>':
      return AdbgRecordCommand(p + 1, g_typed ? 1 : 0);
    case 'u':
      if (AdbgCommandError(p + 1)) return 1;
      return AdbgMemoryCommand();
    case 'h':
      if (AdbgCommandError(p + 1)) return 1;
      Ado_help();
      return 1;
    default: {
      char first[2] = {p[0], '\0'};
      AdbgPrintMessage(800, "Unknown command: %1\n", first);
      return 1;
    }
  }
}

// Expands "$X" macros into out (kCommandSize bytes): 1, or 0 after a
// message (an illegal name, an empty macro, a text too long).
int expand_macros(const char *line, char *out) {
  size_t n = 0;
  for (const char *p = line; *p; ++p) {
    if (*p != '$') {
      if (n + 1 >= kCommandSize) {
        AdbgCommandError(line);
        return 0;
      }
      out[n++] = *p;
      continue;
    }
    const int letter = toupper(static_cast<unsigned char>(p[1]));
    if (letter < 'A' || letter > 'Z') {
      AdbgPrint(AdbgText(732, "Illegal variable name\n"));
      return 0;
    }
    const char *text = Avariables[letter - 'A'];
    if (!text) {
      AdbgPrint(AdbgText(767, "Empty macro\n"));
      return 0;
    }
    // The macro's text is taken as it is: it is not expanded again.
    const size_t k = strlen(text);
    if (n + k + 1 > kCommandSize) {
      AdbgCommandError(line);
      return 0;
    }
    memcpy(out + n, text, k);
    n += k;
    ++p;
  }
  out[n] = '\0';
  return 1;
}

// A line "X=text": the macro is set (1), or the line is not one (0).
int assign_macro(const char *line) {
  const char *p = skip_blanks(line);
  if (!*p || p[1] != '=') return 0;
  const int letter = toupper(static_cast<unsigned char>(*p));
  if (letter < 'A' || letter > 'Z') {
    AdbgPrint(AdbgText(732, "Illegal variable name\n"));
    return 1;
  }
  char *&slot = Avariables[letter - 'A'];
  Afree(slot, __FILE__, __LINE__, nullptr);
  slot = nullptr;
  const size_t k = strlen(p + 2);
  slot = static_cast<char *>(Amalloc(static_cast<unsigned>(k + 1), 0, __FILE__, __LINE__, "debugger macro", nullptr));
  if (slot) memcpy(slot, p + 2, k + 1);
  return 1;
}

// The next line of the script into line: 1, 0 at its end (closed), or -1
// for a line longer than a script line may be (read to its end).
int script_line(char *line) {
  for (;;) {
    char buffer[kScriptLine + 2];
    if (!fgets(buffer, sizeof buffer, Ascript)) {
      fclose(Ascript);
      Ascript = nullptr;
      return 0;
    }
    size_t n = strlen(buffer);
    const bool ended = n > 0 && buffer[n - 1] == '\n';
    if (!ended && !feof(Ascript)) {
      int ch;
      while ((ch = fgetc(Ascript)) != EOF && ch != '\n') {
      }
      snprintf(line, kCommandSize, "%.60s", buffer);
      return -1;
    }
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = '\0';
    if (n > kScriptLine) {
      snprintf(line, kCommandSize, "%.60s", buffer);
      return -1;
    }
    if (!*skip_blanks(buffer)) continue;
    memcpy(line, buffer, n + 1);
    return 1;
  }
}

// The prompt's row and column in the command area.
void prompt() {
  const char *name = Apgm ? Apgm->name : "";
  AdbgPrintf("%s %06lX: ", name, AgetCurrentAddr() & 0xFFFFFFul);
}

// The keyboard's line at the prompt into line: the exception code.
int keyboard_line(char *line) {
  char data[kKeyboardLine + 1];
  data[0] = '\0';
  if (Aprev_cmd) {
    const char *prev = skip_blanks(Aprev_cmd);
    const char c = static_cast<char>(tolower(static_cast<unsigned char>(*prev)));
    // Enter after a step steps again: only the letter is offered.
    if (c == 's' || c == 'p') {
      data[0] = *prev;
      data[1] = '\0';
    }
  }
  AdbgCommandWindow();
  const int row = AdbgHistoryLine - (kHistoryLines - AdbgWindSize);
  int width = kDbgColumns - AdbgHistoryColumn - 1;
  if (width < 1) {
    AdbgNewLine();
    width = kDbgColumns - 1;
  }
  const int column = AdbgHistoryColumn;
  // Exceptions (the debugger's keys) are allowed while the prompt waits.
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  // The debugger's menu configuration is in force while the line is read,
  // and the menu bar takes input even when the program blocked it.
  W_MENU_OPTIONS saved_config;
  w_menu(WMENU_GET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&saved_config), 0, 0);
  w_menu(WMENU_SET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&Adbgmenu_config), 0, 0);
  const int block = w_menu(WMENU_GET_BLOCK, 0, 0, 0, nullptr, 0, 0);
  w_menu(WMENU_SET_BLOCK, 0, 0, 0, nullptr, 0, 0);
  const int code = w_accept(data, row, column, width, W_ACCEPT_UPDATE, 0);
  w_menu(WMENU_SET_BLOCK, static_cast<uint32_t>(block), 0, 0, nullptr, 0, 0);
  w_menu(WMENU_SET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&saved_config), 0, 0);
  *Aui_w_exc_okay() = saved_okay;
  snprintf(line, kCommandSize, "%s", data);
  return code;
}

// Records the entered line in the history (cut before column 80).
void echo(const char *line) {
  char shown[kDbgColumns + 1];
  const int room = kDbgColumns - AdbgHistoryColumn;
  snprintf(shown, static_cast<size_t>(room > 0 ? room : 1), "%s", line);
  AdbgPrint(shown);
  AdbgNewLine();
}

void save_settings() {
  for (SavedSetting &st : g_settings) {
    st.saved = get_setting(st);
    st.changed = st.saved != st.value && !(st.when_set && st.saved == 0);
    if (st.changed) set_setting(st, st.value);
  }
}
void restore_settings() {
  for (SavedSetting &st : g_settings)
    if (st.changed) set_setting(st, st.saved);
}

// Auto-step: waits for one key; 1 when the program steps on, 0 when the
// command loop follows.
int auto_step() {
  for (;;) {
    char data[2] = {0, 0};
    AdbgCommandWindow();
    WINPUT_RESULT result = {0, 0};
    int code = 0;
    const auto saved_okay = *Aui_w_exc_okay();
    *Aui_w_exc_okay() = 1;
    const int row = AdbgHistoryLine - (kHistoryLines - AdbgWindSize);
    const int column = AdbgHistoryColumn < kDbgColumns ? AdbgHistoryColumn : kDbgColumns - 1;
    if (w_begin_accept(data, row, column, 1, W_ACCEPT_AUTO | W_ACCEPT_KEEP_BLANKS, 0, 0, 0)) {
      while (w_process_input(1, &result, nullptr, kAutoWait[AdbgAutoSpeed - 1])) {
      }
      code = result.code;
    }
    *Aui_w_exc_okay() = saved_okay;
    if (data[0] == ' ' || code == 107) {
      AdbgAutoDefault = AdbgAutoSpeed;
      AdbgAutoSpeed = -1;
      AdbgEnableToolbar(1);
      AdbgNewLine();
      return 0;
    }
    if (data[0] >= '1' && data[0] <= '9') {
      AdbgAutoSpeed = data[0] - '0';
      AdbgHistoryColumn = 0;
      AdbgRedrawCommandArea();
      AdbgPrintMessage(1370, "Press '1' - '9' for speed, space to stop [%1]: ", AdbgAutoSpeed);
      continue;
    }
    dbginfo.stop_count = 1;
    if (program_has_source()) {
      dbginfo.step_count = at_statement_marker() ? 2 : 1;
      dbginfo.perform_depth = 0;
    }
    return 1;
  }
}

// The debugger's keys: function keys 1 to 8, the arrows, the page keys,
// tab and control-N and -P become exception codes; Enter ends the line.
constexpr int key(char a, char b) { return static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b); }
void map_keys() {
  struct Map {
    int key, value;
  };
  static const Map kMaps[] = {
      {key('k', '1'), 1}, {key('k', '2'), 2}, {key('k', '3'), 3}, {key('k', '4'), 4}, {key('k', '5'), 5},
      {key('k', '6'), 6}, {key('k', '7'), 7}, {key('k', '8'), 8}, {key('K', '?'), 90}, {key('k', 'u'), 52},
      {key('k', 'd'), 53}, {key('k', 'P'), 67}, {key('k', 'N'), 68}, {key('k', 'B'), 41}, {9, 9},
      {14, 14}, {16, 16}, {key('M', '1'), 83}, {key('M', 'l'), 81}, {key('M', 'v'), 80},
      {key('M', 'L'), 82},
  };
  for (const Map &m : kMaps) w_map_key(m.key, W_ACTION_EXCEPTION, m.value);
  // Escape and F10 open the menu bar.
  w_map_key(27, 31, 0);
  w_map_key(key('k', '0'), 31, 0);
  w_map_key(key('k', '9'), 35, 0);
  w_map_key(key('Z', 'B'), 8, 0);
  w_map_key(13, W_ACTION_TERMINATE, 13);
  w_map_key(10, W_ACTION_TERMINATE, 13);
}

void show_operand(const OperandRecord *operand) {
  if (!operand || !operand->address || operand->size <= 0) return;
  char text[kDbgColumns + 1];
  const long n = operand->size < kDbgColumns ? static_cast<long>(operand->size) : kDbgColumns;
  memcpy(text, operand->address, static_cast<size_t>(n));
  text[n] = '\0';
  AdbgPrint(text);
  AdbgNewLine();
}

}  // namespace

// The double click (code 83): a highlighted name gives its command, "D"
// and the name for a data item (shown with its name in front, *name_in_front
// set) or "W" and the name for a paragraph: 1. Without one, a verb under
// the pointer on a source line gives its line's statement in *address: 2.
// Otherwise 0. The debugger's loop is the only caller besides the tests.
int AdbgDoubleClick(char *command, size_t size, int *name_in_front, unsigned long *address) {
  *name_in_front = 0;
  if (AdbgHighlighted.column >= 0 && AdbgHighlighted.text[0]) {
    const bool data = AdbgHighlighted.kind == 1;
    snprintf(command, size, "%s %s", data ? "D" : "W", AdbgHighlighted.text);
    *name_in_front = data ? 1 : 0;
    return 1;
  }
  if (AdbgNeedSource(0)) return 0;
  return clicked_statement(address) ? 2 : 0;
}

// The wait of auto-step speed s (1 to 9) in hundredths of a second.
int AdbgAutoStepWait(int speed) { return speed >= 1 && speed <= 9 ? kAutoWait[speed - 1] : -1; }

int AdbgDoCommand(int *resume) {
  AdbgResetLiteralArea();
  AdbgMenuPass();
  prompt();
  g_typed = false;
  g_interactive = false;
  char line[kCommandSize];
  for (;;) {
    int code = 13;
    bool echoed = false;
    if (Ascript) {
      const int got = script_line(line);
      if (got < 0) {
        AdbgNewLine();
        AdbgCommandError(line);
        return 1;
      }
      if (got > 0) {
        const char *p = skip_blanks(line);
        if (p[0] == '^' && isdigit(static_cast<unsigned char>(p[1])) && !p[2]) {
          code = p[1] - '0';
          line[0] = '\0';
          echoed = true;
        } else if (*p == '#' || *p == '.') {
          // Run without echo.
          echoed = true;
          if (*p == '.') memmove(line, p + 1, strlen(p + 1) + 1);
          AdbgHistoryColumn = 0;
          for (int i = 0; i < kDbgColumns; ++i) AdbgCmdChars[AdbgHistoryLine][i] = ' ';
        } else {
          echo(line);
          echoed = true;
        }
      }
    }
    if (!echoed && AdbgIdeOpen() && (dbginfo.link_flags & 1)) {
      // The IDE's playback: the next line of the keyboard buffer, without
      // replies or events; once it is empty the IDE hears one plain stop.
      if (w_keybuf(14, line, kCommandSize - 1) == 1) {
        echo(line);
        echoed = true;
      } else {
        dbginfo.link_flags &= static_cast<unsigned char>(~1);
        dnMessage = 7;
      }
    }
    if (!echoed && AdbgIdeReplies()) {
      // The program's screen shows while the IDE is in control.
      if (g_program_context) w_context(CONTEXT_USE, g_program_context, nullptr);
      AdbgIdeAnnounce();
      AdbgIdeFlush();
      const int got = AdbgIdeReadCommand(line);
      if (AdbgContext) w_context(CONTEXT_USE, AdbgContext, nullptr);
      if (got < 0) {
        // The IDE is gone: the debugger turns itself off and the program
        // runs on.
        shutdown_debug();
        eprintf("Debugger: the IDE link is closed; the program runs on without the debugger\n");
        *resume = 0;
        return 0;
      }
      if (got == 0) {
        prompt();
        continue;
      }
      if (AdbgRecording()) {
        // The recorder keeps the IDE's commands as typed lines; the
        // stopping ">" is then left out as a typed one would be.
        w_keybuf(15, line, static_cast<int>(strlen(line)));
        w_keybuf(15, "\r", 1);
        g_typed = true;
      }
      echo(line);
      echoed = true;
    }
    if (!echoed) {
      g_typed = true;
      g_interactive = true;
      code = keyboard_line(line);
      // Only an entered line goes into the history; keys that scroll or
      // move leave the prompt as it is.
      if (code == 0 || code == 13) echo(line);
    }
    switch (code) {
      case 0:
      case 13:
        break;
      case -1:
        snprintf(line, sizeof line, "e");
        break;
      case 5:
      case 52:
        AdbgMoveCursor(-1);
        continue;
      case 6:
      case 53:
        AdbgMoveCursor(1);
        continue;
      case 1:
      case 67:
      case 998:
        AdbgPage(-1);
        continue;
      case 2:
      case 68:
      case 999:
        AdbgPage(1);
        continue;
      case 3: {
        // Run to the cursor line's statement.
        unsigned long address = 0;
        if (AdbgNeedSource(0) || !cursor_statement(&address)) {
          prompt();
          continue;
        }
        AdbgTemporaryBreakpoint(address, 1);
        return 0;
      }
      case 83: {
        int in_front = 0;
        unsigned long address = 0;
        char command[kCommandSize];
        const int got = AdbgDoubleClick(command, sizeof command, &in_front, &address);
        if (got == 2) {
          AdbgTemporaryBreakpoint(address, 1);
          return 0;
        }
        if (got == 0) continue;
        if (in_front) {
          // The name behind "D ".
          AdbgDisplayCommand(command + 2, 1);
          prompt();
          continue;
        }
        snprintf(line, sizeof line, "%s", command);
        break;
      }
      case 4:
        toggle_breakpoint();
        prompt();
        continue;
      case 601:
      case 602:
      case 603:
      case 604:
      case 605:
      case 606:
      case 607:
      case 608:
      case 609: {
        // The Selection items act on the highlighted name.
        int in_front = 0;
        char command[kCommandSize];
        if (!AdbgSelectionCommand(code, command, sizeof command, &in_front)) {
          prompt();
          continue;
        }
        if (in_front) {
          AdbgDisplayCommand(command + 1, 1);
          prompt();
          continue;
        }
        snprintf(line, sizeof line, "%s", command);
        break;
      }
      case 1503:
        flip_breakpoint();
        prompt();
        continue;
      case 7:
        AdbgDisplayNextName();
        prompt();
        continue;
      case 14:
      case 16:
        AdbgWatchScroll(code == 14 ? 1 : -1);
        continue;
      case 81:
      case 80:
        // A press in the source view moves the cursor line there and
        // highlights the name under the pointer.
        if (!AdbgNeedSource(0)) mouse_press();
        continue;
      case 82:
        continue;
      case -102:
        AdbgWindowEvent();
        prompt();
        continue;
      default: {
        int with_name = 0;
        const int got = AdbgMenuCommand(code, line, sizeof line, &with_name);
        if (got <= 0) {
          prompt();
          continue;
        }
        AdbgPrint(line);
        AdbgNewLine();
        g_typed = false;
        if (with_name && (line[0] == 'd' || line[0] == 'a')) {
          if (line[0] == 'd') AdbgDisplayCommand(line + 1, 1);
          else AdbgAcceptCommand(line + 1, 1);
          return 1;
        }
        break;
      }
    }
    break;
  }
  if (!Aprev_cmd) return 1;
  snprintf(Aprev_cmd, kCommandSize, "%s", line);
  if (assign_macro(line)) return 1;
  char expanded[kCommandSize];
  if (!expand_macros(skip_blanks(line), expanded)) return 1;
  return run_command(expanded, *resume);
}

int init_debug(void) {
  if (Adbg_ready) return 1;
  if (Xconfig.debug_script && *Xconfig.debug_script) {
    Ascript = fopen(Xconfig.debug_script, "r");
    if (!Ascript) {
      eprintf("%s: %s\n", Xconfig.debug_script, strerror(errno));
      return 0;
    }
  }
  if (dbginfo.ide_port != 0 && !AdbgIdeConnect()) {
    // Without its IDE the run goes on without the debugger.
    dbginfo.requested = 0;
    dbginfo.ide_port = 0;
    if (Ascript) {
      fclose(Ascript);
      Ascript = nullptr;
    }
    return 0;
  }
  dbginfo.requested = 1;
  dbginfo.stop_count = 1;
  dbginfo.all_threads = 1;
  A_debug = 1;
  Adbg_ready = 1;
  AlockAllThreads = 0;
  Aprev_cmd = static_cast<char *>(Amalloc(static_cast<unsigned>(kCommandSize), 0, __FILE__, __LINE__, "debugger previous command", nullptr));
  if (!Aprev_cmd) Amem_failure();
  Aprev_cmd[0] = '\0';
  AdbgInitBreakpoints();
  AloadDebuggerSettings();
  AdbgClearHistory();
  AdbgContext = w_context(CONTEXT_CREATE, 0, nullptr);
  Ascrn_hght = *Aui_wb_height() > 0 ? *Aui_wb_height() : 24;
  w_signal(0, reinterpret_cast<void *>(Asig_break));
  AdbgBuildFurniture();
  AdbgBuildMenus();
  return 1;
}

void shutdown_debug(void) {
  // Only a started debugger has settings to keep (shutdown may come again
  // at the end of the run).
  if (Adbg_ready) AsaveDebuggerSettings();
  for (char *&m : Avariables) {
    Afree(m, __FILE__, __LINE__, nullptr);
    m = nullptr;
  }
  dbginfo.requested = 0;
  A_debug = 0;
  dbginfo.stop_count = 0;
  dbginfo.step_count = 0;
  dbginfo.until_return = 0;
  dbginfo.until_exit_program = nullptr;
  Adbg_ready = 0;
  Afree(Apattern, __FILE__, __LINE__, nullptr);
  Apattern = nullptr;
  Afree(Aprev_cmd, __FILE__, __LINE__, nullptr);
  Aprev_cmd = nullptr;
  AdbgForgetSource();
  AdbgFreeBreakpoints();
  AdbgFreeMonitors();
  AdbgIdeClose();
  AdbgDestroyMenus();
  AdbgDestroyWindow();
  if (AdbgContext) {
    w_context(CONTEXT_DESTROY, AdbgContext, nullptr);
    AdbgContext = 0;
  }
  if (Ascript) {
    fclose(Ascript);
    Ascript = nullptr;
  }
  AlockAllThreads = 0;
}

extern "C" COBEXEC_API int debugger(OperandRecord *operand) {
  // Without a request for debugging (STOP literal in a plain run) the
  // program goes on.
  if (!Adbg_ready && !dbginfo.requested) return A_debug;
  if (!Adbg_ready && !init_debug()) return 0;
  const int attribute = w_get_attr();
  w_set_attr(4);
  dbginfo.step_count = 0;
  dbginfo.step_over = 0;
  dbginfo.stop_count = 0;
  dbginfo.until_return = 0;
  dbginfo.until_exit_program = nullptr;
  dbginfo.link_flags &= static_cast<unsigned char>(~0x10);
  if (dbginfo.breakpoints) {
    dbginfo.breakpoints[0].skip = 0;
    dbginfo.breakpoints[0].offset = 0;
    dbginfo.breakpoints[0].segment = 0;
  }
  // At the program's very start the first stop waits for its first
  // statement.
  const unsigned long here = AgetCurrentAddr();
  if (!operand && (here & 0xFFFFu) <= 1 && (here >> 16) == 0 && program_has_source()) {
    dbginfo.step_count = 1;
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    dbginfo.traced_program = Apgm;
    w_set_attr(attribute);
    return 1;
  }
  Wenter_debug();
  g_program_context = w_context(CONTEXT_GET_CURRENT, 0, nullptr);
  const AdbgSpecialItems special = AdbgPutSpecialItemsAside();
  if (AdbgContext) w_context(CONTEXT_USE, AdbgContext, nullptr);
  g_saved_quit = w_signal(2, reinterpret_cast<void *>(Asig_quit));
  save_settings();
  w_map_stack(1);
  map_keys();
  if (AdbgAutoSpeed > 0) Adbg_ldmsg[0] = '\0';
  AdbgShowScreen(operand);
  // A display host inside a browser plug-in, an ActiveX host or CICS may
  // keep the debugger's canvas behind its own: it is asked to bring it
  // forward (what the screen manager sends whatever it holds locally).
  if (*Aui_w_application_host() && Adbg_canvas &&
      (*Aui_w_plugin() || *Aui_w_activex() || Aoptions.called_from_cics))
    w_canvas(CANVAS_SET_FOREGROUND, reinterpret_cast<void *>(static_cast<uintptr_t>(Adbg_canvas)), nullptr);
  AdbgMenuEntry();
  show_operand(operand);
  if (Adbg_ldmsg[0]) {
    AdbgIdeKeepMessage(Adbg_ldmsg);
    AdbgPrint(Adbg_ldmsg);
    if (AdbgHistoryColumn) AdbgNewLine();
    Adbg_ldmsg[0] = '\0';
  }
  if (dbginfo.fired_monitor > 0) AdbgMonitorLine(dbginfo.fired_monitor - 1);
  AdbgShowCurrent();
  AdbgWatchRefresh();
  if (AdbgAutoSpeed < 0) {
    const int threads = Auser_thread_count();
    if (g_last_threads && threads != g_last_threads) {
      if (threads > g_last_threads)
        AdbgPrintMessage(1280, "%1 thread(s) started\n", threads - g_last_threads);
      else
        AdbgPrintMessage(1279, "%1 thread(s) finished\n", g_last_threads - threads);
    }
    g_last_threads = threads;
  }
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  dbginfo.traced_program = Apgm;
  A_may_interrupt = 1;
  if (dnMessage == 0) dnMessage = 7;
  int resume = 1;
  bool stepped = false;
  if (AdbgAutoSpeed > 0) stepped = auto_step() != 0;
  if (!stepped) {
    while (AdbgDoCommand(&resume)) {
    }
  }
  dnMessage = 0;
  AdbgIdeFlush();
  // The program goes on: what the monitors compare with is taken now.
  if (resume) AdbgMonitorsResume();
  w_map_stack(0);
  restore_settings();
  AdbgGiveSpecialItemsBack(&special);
  w_set_attr(attribute);
  if (resume) w_signal(0, reinterpret_cast<void *>(Asig_break));
  w_signal(2, g_saved_quit);
  // "st" onto a thread that waited: that thread's screen, and it goes on
  // through the scheduler rather than in the statement stopped at.
  const bool switched = AdbgTakeThreadSwitch() != 0;
  if (switched && ApCurThread) Athread_context(kContextUse, ApCurThread->window_context);
  else if (g_program_context) w_context(CONTEXT_USE, g_program_context, nullptr);
  Wexit_debug();
  // A pending interrupt keeps the interpreter looking (A_debug).
  const int result = resume ? 1 : (A_intrpt ? 1 : 0);
  if (switched && Asetjmp_find(kThreadSwitchFrame)) {
    A_debug = result;
    Alongjmp(kThreadSwitchFrame, 1);
  }
  return result;
}
