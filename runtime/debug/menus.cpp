// The debugger's menus and dialogs: the bar's items brought in line with
// the program at each stop, the codes of menu items and keys turned into
// commands, the entry dialog, the Set Breakpoint and Breakpoints dialogs
// and the confirmation boxes.
#include "runtime/debug/menus.h"
#include "runtime/debug/toolbar.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/layout.h"
#include "runtime/debug/tools.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/keymap.h"
#include "zakterm/menu.h"
#include "zakterm/output.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// Menu and key codes become command lines here, and the menus are kept in step with the program.
// AdbgMenuEntry and AdbgMenuPass set item states; AdbgMenuCommand looks a code up in tables or
// opens a dialog, then writes the text of a command for its caller to run. Dialogs go through
// AdbgEntryDialog, which edits the fields and lets AdbgComposeFields join them into one argument.
// The Breakpoints dialog instead works directly on the table in dbginfo. Dialogs share the key
// map, the exception flag and AdbgDialogDepth, so each one restores them before it redraws the
// screen.
bool has_source() { return Apgm && Aload_line_info(1) > 0 && AdbgLineCount() > 0; }
bool has_symbols() {
  const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
  return d && d->symbols;
}
bool has_perform_stack() { return ApCurThread && ApCurThread->perform_stack; }

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A Yes/No box titled "Debugger": 1 Yes, 0 No.
int ask(const char *text) {
  ++AdbgDialogDepth;
  const int r = w_message_box(text, 1, const_cast<char *>(AdbgText(758, "Debugger")));
  --AdbgDialogDepth;
  // The box has covered part of the debugger's screen.
  AdbgRedrawScreen();
  // An answer of 2 is No; each other value counts as Yes.
  return r != 2;
}

}  // namespace

// The toolbar is served before the test for a menu bar, because it can be there without one.
void AdbgMenuEntry(void) {
  if (Adbg_toolbar) AdbgToolbarEntry(has_source(), Apattern && *Apattern, has_perform_stack());
  if (!Adebug_menu) return;
  // Kept in a variable because the test loads the program's line information.
  const bool source = has_source();
  AdbgMenuEnable(701, 0);  // the program's own screen: not kept apart here
  AdbgMenuEnable(401, has_symbols());
  AdbgMenuEnable(1002, has_symbols());
  // Items that need a listing to work on, among them the bar's page keys 998 and 999.
  static const int kSourceItems[] = {103, 3, 4, 105, 298, 301, 302, 303, 304, 305, 306, 998, 999};
  for (int id : kSourceItems) AdbgMenuEnable(id, source);
  AdbgMenuEnable(307, source && Apattern && *Apattern);
  AdbgMenuCheck(106, dbginfo.all_threads);
  AdbgMenuCheck(1002, dbginfo.paragraph_trace);
  AdbgMenuEnable(201, source && has_perform_stack());
  AdbgThreadsMenu();
}

// Covers the states that can change between commands without a new stop: breakpoints, the
// highlighted name and the search text.
void AdbgMenuPass(void) {
  if (!Adebug_menu) return;
  const bool any = AdbgUserBreakpoints() > 0;
  AdbgMenuEnable(404, any);
  AdbgMenuEnable(405, any);
  // The Selection menu follows the highlighted name.
  AdbgMenuEnable(600, AdbgSelectionItems[0]);
  // Index 0 is the menu's title, 600; the others map one to one, so AdbgSelectionItems[3] governs
  // item 603.
  for (int i = 1; i <= 9; ++i) AdbgMenuEnable(600 + i, AdbgSelectionItems[i]);
  AdbgMenuEnable(307, Apattern && *Apattern);
}

// ---- The entry dialog ----

int AdbgEntryDialog(const char *title, DialogField *fields, int count, int kind, char *result, size_t size) {
  // Lets the user edit the fields one at a time, then composes them into result. Returns 1 with
  // the text, or 0 on unusable arguments, on cancel, or when the first field is left empty or the
  // text does not fit.
  if (!fields || count <= 0 || !result || size == 0) return 0;
  result[0] = '\0';
  // The first field's start value: the highlighted name of its kind, else
  // (kind 99) the last search text.
  const SourceHighlight &h = AdbgHighlighted;
  // A value set by the caller is kept, which is how the modify dialog shows the old location.
  // Otherwise a search (99) takes a highlighted name of any kind, while other dialogs need one of
  // their own kind.
  if (!fields[0].value[0]) {
    if (h.column >= 0 && (kind == 99 || kind == h.kind))
      snprintf(fields[0].value, sizeof fields[0].value, "%s", h.text);
    else if (h.column < 0 && kind == 99 && Apattern && strlen(Apattern) <= 119)
      snprintf(fields[0].value, sizeof fields[0].value, "%s", Apattern);
  }
  int label = 0, width = 0;
  for (int i = 0; i < count; ++i) {
    label = std::max(label, static_cast<int>(strlen(fields[i].label)));
    // A check box takes the three columns of "[ ]"; text fields count for at most 40 here, however
    // wide they are declared.
    const int w = fields[i].kind == 4 ? 3 : std::min(fields[i].width, 40);
    width = std::max(width, w);
  }
  int longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, static_cast<int>(strlen(fields[i].value)));
  // With a longest label of 12 and fields of 40 this gives 12 + 40 + 5 = 57 columns, unless the
  // screen is narrower. Three fields take 9 lines: they stand on rows 1, 3 and 5, the buttons on
  // row 7.
  const int columns = std::min(kDbgColumns - 2, label + std::max(width, longest) + 5);
  const int lines = count * 2 + 3;
  const int top = std::max(0, (Ascrn_hght - lines) / 2);
  const int left = std::max(0, (kDbgColumns - columns) / 2);
  ++AdbgDialogDepth;
  // The shadow style is a shared setting, so it is saved here and put back once the box is closed.
  const short shadow = ACGetValueShort("SCRN_SHADOW_STYLE", 0);
  ACSetValueShort("SCRN_SHADOW_STYLE", 0, 2);
  // Pairs with w_map_stack(0) below, so that the mappings made here end with the dialog.
  w_map_stack(1);
  w_map_key(27, W_ACTION_EXCEPTION, 27);
  w_map_key(9, W_ACTION_EXCEPTION, 9);
  // These are termcap names: kB is back-tab, ku and kd the up and down arrows. Codes 41 and 52 go
  // to the previous field, 9 and 53 to the next.
  w_map_key(('k' << 8) | 'B', W_ACTION_EXCEPTION, 41);
  w_map_key(('k' << 8) | 'u', W_ACTION_EXCEPTION, 52);
  w_map_key(('k' << 8) | 'd', W_ACTION_EXCEPTION, 53);
  w_map_key(13, W_ACTION_TERMINATE, 13);
  const AHandle box = w_window_h(0, top, left, lines, columns, W_BOXED | W_POPUP, 0);
  w_mod_title(title, 0);
  for (int i = 0; i < count; ++i) {
    // The mnemonic's "&" is not shown.
    char shown[41];
    size_t m = 0;
    for (const char *t = fields[i].label; *t && m + 1 < sizeof shown; ++t)
      if (*t != '&') shown[m++] = *t;
    shown[m] = '\0';
    w_goto(i * 2 + 1, 1);
    w_puts(shown);
  }
  w_goto(count * 2 + 1, 1);
  w_puts("< OK >  <Cancel>");
  // This flag is shared with accepts outside the dialog, so its value has to come back on the way
  // out.
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  bool confirmed = false;
  int at = 0;
  for (;;) {
    DialogField &f = fields[at];
    // A value longer than the field's width widens it (to the window's
    // edge), so that what is there is never cut.
    const int room = columns - label - 3;
    // A declared width of 60 is cut to 40, but a value of 50 characters raises it to 50. The room
    // left in the box is the upper bound and 1 the lower.
    const int fw = f.kind == 4 ? 1 : std::max(1, std::min(std::max(std::min(f.width, 40), static_cast<int>(strlen(f.value))), room));
    char data[201];
    if (f.kind == 4) snprintf(data, sizeof data, "%s", f.checked ? "X" : " ");
    else snprintf(data, sizeof data, "%s", f.value);
    if (f.kind == 4) {
      w_goto(at * 2 + 1, label + 2);
      w_puts("[ ]");
    }
    const int column = f.kind == 4 ? label + 3 : label + 2;
    const int code = w_accept(data, at * 2 + 1, column, fw, W_ACCEPT_UPDATE, 0);
    // Whatever is typed other than a blank ticks the box. Values are stored before the key is
    // looked at, so moving to another field loses nothing.
    if (f.kind == 4) f.checked = data[0] != ' ' && data[0] != '\0';
    else snprintf(f.value, sizeof f.value, "%s", data);
    if (code == 27 || code < 0) break;
    // Enter goes to the next field and confirms only on the last one, so in a three-field dialog
    // it takes three.
    if (code == 0 || code == 13) {
      if (at == count - 1) {
        confirmed = true;
        break;
      }
      ++at;
      continue;
    }
    // Both directions wrap: with three fields, going back from field 0 gives (0 + 3 - 1) % 3 = 2.
    if (code == 41 || code == 52) at = (at + count - 1) % count;
    else at = (at + 1) % count;
  }
  *Aui_w_exc_okay() = saved_okay;
  // The box goes before the settings are put back and the screen is drawn, so the redraw covers
  // the place where it stood.
  if (box) w_close_h(box);
  w_map_stack(0);
  ACSetValueShort("SCRN_SHADOW_STYLE", 0, shadow);
  --AdbgDialogDepth;
  AdbgRedrawScreen();
  if (!confirmed) return 0;
  return AdbgComposeFields(fields, count, result, size);
}

// Joins the fields with commas, a keyword going before its value when there is one. An empty field
// in the middle keeps its comma so that later ones hold their position: location P1, no condition
// and skip count 3 give "P1,,SKIP 3".
int AdbgComposeFields(const DialogField *fields, int count, char *result, size_t size) {
  result[0] = '\0';
  // Leading blanks and tabs go, but at the end just blanks. The stored field values stay as typed.
  auto trimmed = [](const char *v, char *out, size_t n) {
    snprintf(out, n, "%s", skip_blanks(v));
    size_t k = strlen(out);
    while (k > 0 && out[k - 1] == ' ') out[--k] = '\0';
  };
  char first[201];
  trimmed(fields[0].value, first, sizeof first);
  // The first field is required; without it the others have nothing to apply to.
  if (!first[0]) return 0;
  // Trailing empty fields are dropped; check boxes are not part of it.
  int last = 0;
  for (int i = 0; i < count; ++i) {
    char v[201];
    trimmed(fields[i].value, v, sizeof v);
    if (fields[i].kind != 4 && v[0]) last = i;
  }
  size_t n = 0;
  for (int i = 0; i <= last; ++i) {
    if (fields[i].kind == 4) continue;
    char v[201];
    trimmed(fields[i].value, v, sizeof v);
    const int w = snprintf(result + n, size - n, "%s%s%s%s", i ? "," : "", v[0] && fields[i].keyword ? fields[i].keyword : "",
                           v[0] && fields[i].keyword ? " " : "", v);
    // snprintf reports the length it needed, so a value of size - n or more means the text was
    // cut. The result is then refused rather than handed on as a shortened command.
    if (w < 0 || static_cast<size_t>(w) >= size - n) return 0;
    n += static_cast<size_t>(w);
  }
  return 1;
}

// ---- Breakpoint dialogs ----

int AdbgSetBreakpointPrefill(char *location, size_t size) {
  // Fills location from a highlighted name of kind 2, else from the cursor line. Returns 0 with an
  // empty string when neither gives a place.
  location[0] = '\0';
  const SourceHighlight &h = AdbgHighlighted;
  if (h.column >= 0 && h.kind == 2) {
    snprintf(location, size, "%s", h.text);
    return 1;
  }
  // The address of the cursor line's statement, going back over at most
  // ten listing records to one that carries code.
  for (long line = AdbgView.cursor, k = 0; line >= 0 && k <= 10; --line, ++k) {
    int code = 0;
    unsigned long address = 0;
    if (!AdbgListingLine(line, nullptr, &code, &address)) break;
    // Records without code, such as comment lines, are passed over; the cursor line and up to ten
    // above it are tried.
    if (!code) continue;
    const unsigned segment = static_cast<unsigned>(address >> 16), offset = static_cast<unsigned>(address & 0xFFFF);
    // After a segment the offset is padded to four digits, so the two can be told apart: segment 1
    // and offset 2C give ".1002C,PROG1", while segment 0 gives ".2C,PROG1".
    if (segment) snprintf(location, size, ".%X%04X,%s", segment, offset, Apgm ? Apgm->name : "");
    else snprintf(location, size, ".%X,%s", offset, Apgm ? Apgm->name : "");
    return 1;
  }
  return 0;
}

// The keywords shape the text for the breakpoint command, for example "P1,WHEN A > 1,SKIP 2"; the
// caller puts "b " in front where it needs a whole command line.
int AdbgSetBreakpointDialog(char *result, size_t size) {
  DialogField fields[3] = {};
  snprintf(fields[0].label, sizeof fields[0].label, "%s", AdbgText(1285, "&Location:"));
  fields[0].width = 40;
  fields[0].kind = 2;
  snprintf(fields[1].label, sizeof fields[1].label, "%s", AdbgText(1286, "&Condition:"));
  fields[1].width = 40;
  fields[1].kind = 2;
  fields[1].keyword = "WHEN";
  snprintf(fields[2].label, sizeof fields[2].label, "%s", AdbgText(1095, "&Skip count:"));
  fields[2].width = 6;
  fields[2].kind = 2;
  fields[2].keyword = "SKIP";
  AdbgSetBreakpointPrefill(fields[0].value, sizeof fields[0].value);
  return AdbgEntryDialog(AdbgText(771, "Set Breakpoint"), fields, 3, 2, result, size);
}

// ---- Codes of keys and menu items ----

namespace {

// The simple ones: a command text for the code.
struct CodeCommand {
  int code;
  const char *command;
};
const CodeCommand kCommands[] = {
    {101, "g"},  {103, "gp"},  {104, "ge"},  {105, "@!"},  {106, "ra"},  {107, "sa"},   {201, "vp"},
    {298, "p"},  {299, "s"},   {301, "wt"},  {302, "wb"},  {303, "w@"},  {307, "f"},    {403, "b"},
    {1110, "m"}, {1121, "cma"}, {1001, "tf"}, {1002, "tp"}, {1501, "ff"}, {1502, "fb"}, {701, "v"},
    {702, "u"},  {706, "!"},
};

struct CodeDialog {
  int code;
  const char *title;
  const char *prompt;
  int width;
  const char *command;  // the text follows it
  // Goes directly after the entered text: code 502 with TOTAL gives "d TOTAL,X".
  const char *suffix;
  // Handed to AdbgEntryDialog to choose the start value; 99 stands for a search text. It is not
  // the kind of the field itself.
  int kind;
};
const CodeDialog kDialogs[] = {
    {304, "View", "Paragraph or Address:", 60, "w ", "", 2},
    {305, "Find", "Text:", 60, "ff ", "", 99},
    {306, "Find", "Text:", 60, "fb ", "", 99},
    {309, "Find from Top", "Text:", 60, "ft ", "", 99},
    {308, "Window Size", "Lines in command window:", 2, "ws ", "", 0},
    {1102, "Window Size", "Lines in watch window:", 2, "ww ", "", 0},
    {404, "Clear Breakpoint", "Paragraph or Address:", 60, "c ", "", 2},
    {501, "Display", "Variable:", 40, "d ", "", 1},
    {502, "Display", "Variable:", 40, "d ", ",X", 1},
    {503, "Accept", "Variable:", 40, "a ", "", 1},
    {504, "Accept", "Variable:", 40, "a ", ",X", 1},
    {1120, "Clear", "Monitor Number:", 2, "cm ", "", 0},
    {707, "Debug Script", "Script File:", 60, "< ", "", 0},
    {805, "Record Script", "Script File:", 60, "> ", "", 0},
};

}  // namespace

// The text warns of a corrupt file when the current thread is in a file statement. On Yes the
// window is taken down and the status sent before Asig_quit is called; on No nothing changes.
void AdbgQuitConfirm(void) {
  const bool updating = ApCurThread && ApCurThread->file_statement != 0;
  const char *text = updating ? AdbgText(1437, "Quiting now will corrupt a data file.\nAre you sure you want to quit?")
                              : AdbgText(780, "Are you sure you want to quit?");
  if (!ask(text)) return;
  AdbgDestroyWindow();
  AdbgSendStatus(0);
  Asig_quit();
}

// Returns 1 with a command in line, 0 when the user cancelled or the code was dealt with here, and
// -1 for a code it does not know. For 0 and -1 line is left empty.
int AdbgMenuCommand(int code, char *line, size_t size, int *with_name) {
  if (with_name) *with_name = 0;
  line[0] = '\0';
  for (const CodeCommand &c : kCommands)
    if (c.code == code) {
      snprintf(line, size, "%s", c.command);
      return 1;
    }
  if (code >= 120 && code <= 128) {
    // Undoes the numbering of AdbgThreadsMenu: item 122 is the third thread listed and gives "st
    // 3".
    snprintf(line, size, "st %d", code - 119);
    return 1;
  }
  // Has to come before the dialog table, which also holds 805: a bare ">" is sent while recording,
  // without asking for a file name.
  if (code == 805 && AdbgRecording()) {
    snprintf(line, size, ">");
    return 1;
  }
  for (const CodeDialog &d : kDialogs) {
    if (d.code != code) continue;
    DialogField f = {};
    snprintf(f.label, sizeof f.label, "%s", d.prompt);
    f.width = d.width;
    f.kind = 2;
    char text[130];
    if (!AdbgEntryDialog(d.title, &f, 1, d.kind, text, sizeof text)) return 0;
    snprintf(line, size, "%s%s%s", d.command, text, d.suffix);
    // Tells the caller that the command came with a variable name typed into a dialog, which holds
    // for the display and accept items.
    if (with_name && (code == 501 || code == 502 || code == 503 || code == 504)) *with_name = 1;
    return 1;
  }
  switch (code) {
    case 401:
    case 402: {
      char text[200];
      if (!AdbgSetBreakpointDialog(text, sizeof text)) return 0;
      snprintf(line, size, "b %s", text);
      return 1;
    }
    case 1101: {
      DialogField f[2] = {};
      snprintf(f[0].label, sizeof f[0].label, "Variable:");
      f[0].width = 40;
      f[0].kind = 2;
      snprintf(f[1].label, sizeof f[1].label, "Break when changed");
      f[1].kind = 4;
      // The box is ticked to begin with. Its state never enters the composed text; it picks the
      // command below, so TOTAL gives "m TOTAL" when ticked and "wa TOTAL" when not.
      f[1].checked = 1;
      char text[130];
      if (!AdbgEntryDialog("Monitor", f, 2, 1, text, sizeof text)) return 0;
      snprintf(line, size, "%s %s", f[1].checked ? "m" : "wa", text);
      return 1;
    }
    case 405:
      if (!ask(AdbgText(1315, "Remove all breakpoints?"))) return 0;
      snprintf(line, size, "ca");
      return 1;
    case 704:
      if (!ask(AdbgText(779, "Turn off debugger?"))) return 0;
      snprintf(line, size, "e");
      return 1;
    case 705:
      AdbgQuitConfirm();
      // The question and the quitting both happen in AdbgQuitConfirm, so there is no command to
      // run even after a No.
      return 0;
    case 90:
      snprintf(line, size, "h");
      return 1;
    default:
      return -1;
  }
}

// ---- The Breakpoints dialog ----

namespace {

constexpr int kListRows = 16, kListColumns = 49, kDialogRows = 17, kDialogColumns = 67;

// The entries in use, in table order.
int in_use(int *entries, int max) {
  // Entry 0 is not listed, and a skip value of 0 marks a free place. The results are table
  // indexes, which deletions shift, so the dialog collects them anew on each pass.
  int n = 0;
  for (int i = 1; dbginfo.breakpoints && i < dbginfo.breakpoint_count && n < max; ++i)
    if (dbginfo.breakpoints[i].skip > 0) entries[n++] = i;
  return n;
}

// Deletes entry i; the later entries move down one place.
void delete_entry(int i) {
  // Cleared while the entry is still at index i, before the move puts another one there.
  AdbgClearBreakpoint(i);
  BreakpointRecord *b = dbginfo.breakpoints;
  const int count = dbginfo.breakpoint_count;
  // With a count of 5 and i = 2, the two records at 3 and 4 move to 2 and 3. The old last place is
  // then a duplicate, so it is zeroed before the count drops to 4.
  if (i < count - 1) memmove(b + i, b + i + 1, static_cast<size_t>(count - 1 - i) * sizeof *b);
  memset(b + count - 1, 0, sizeof *b);
  --dbginfo.breakpoint_count;
}

// Edits an entry by composing a new breakpoint text and running it as a command. Returns false on
// cancel or refusal, with the entry as it was.
bool modify_entry(int i) {
  BreakpointRecord &b = dbginfo.breakpoints[i];
  DialogField f[3] = {};
  snprintf(f[0].label, sizeof f[0].label, "%s", AdbgText(1285, "&Location:"));
  snprintf(f[1].label, sizeof f[1].label, "%s", AdbgText(1286, "&Condition:"));
  snprintf(f[2].label, sizeof f[2].label, "%s", AdbgText(1095, "&Skip count:"));
  f[0].width = f[1].width = 40;
  f[2].width = 6;
  f[0].kind = f[1].kind = f[2].kind = 2;
  f[1].keyword = "WHEN";
  f[2].keyword = "SKIP";
  const unsigned segment = static_cast<uint16_t>(b.segment);
  if (segment) snprintf(f[0].value, sizeof f[0].value, ".%X%04X,%s", segment, b.offset, b.program);
  else snprintf(f[0].value, sizeof f[0].value, ".%X,%s", b.offset, b.program);
  snprintf(f[1].value, sizeof f[1].value, "%s", b.condition);
  // The stored number is one more than the skip count: 4 is shown as 3, and 1, meaning no
  // skipping, leaves the field empty.
  if (b.skip > 1) snprintf(f[2].value, sizeof f[2].value, "%d", b.skip - 1);
  char text[400];
  if (!AdbgEntryDialog(AdbgText(1304, "Modify breakpoint"), f, 3, 0, text, sizeof text)) return false;
  // The old entry is taken out; the new one takes its place, or the old
  // one comes back unchanged when the text is refused.
  const BreakpointRecord old = b;
  // From here the copy in old is the one holder of the file name string. It returns with the
  // record on a refusal and is deleted once the new entry is set. The zero skip below marks the
  // place as free.
  b.file_name = 0;
  b.skip = 0;
  int status = 0;
  ++AdbgDialogDepth;
  const int set = DBGBreakpointCommand(text, 1, &status);
  --AdbgDialogDepth;
  if (!set) {
    // The shift binds tighter than the bar, so this is segment and offset joined into one address.
    // An entry for it elsewhere in the table is cleared, or restoring the old one would leave two.
    const int at = AdbgFindBreakpoint(static_cast<unsigned long>(static_cast<uint16_t>(old.segment)) << 16 | old.offset,
                                      old.program);
    if (at > 0 && at != i) AdbgClearBreakpoint(at);
    // Indexed afresh instead of through b, which holds even if the command has moved the table.
    dbginfo.breakpoints[i] = old;
  } else if (old.file_name) {
    ASTRINGDelete(old.file_name, __FILE__, __LINE__);
  }
  return set != 0;
}

}  // namespace

void AdbgBreakpointsDialog(void) {
  const int top = Ascrn_hght > kDialogRows ? (Ascrn_hght - kDialogRows) / 2 : 0;
  const int left = (kDbgColumns - kDialogColumns) / 2;
  ++AdbgDialogDepth;
  w_map_stack(1);
  w_map_key(27, W_ACTION_EXCEPTION, 27);
  w_map_key(('k' << 8) | 'u', W_ACTION_EXCEPTION, 52);
  w_map_key(('k' << 8) | 'd', W_ACTION_EXCEPTION, 53);
  w_map_key(13, W_ACTION_TERMINATE, 13);
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  int selected = 0;
  for (;;) {
    int entries[256];
    const int n = in_use(entries, 256);
    // After the last entry is cleared the selection falls back to the new last one, or to 0 in an
    // empty list.
    if (selected >= n) selected = n > 0 ? n - 1 : 0;
    const AHandle box =
        w_window_h(0, top, left, kDialogRows, kDialogColumns, W_BOXED | W_POPUP | W_NO_SCROLL | W_NO_WRAP, 0);
    w_mod_title(AdbgText(1296, "Breakpoints"), 0);
    const int first = selected >= kListRows ? selected - kListRows + 1 : 0;
    for (int row = 0; row < kListRows - 1; ++row) {
      char line[400] = "";
      if (first + row < n) AdbgBreakpointLine(entries[first + row], line, sizeof line);
      char shown[kListColumns + 1];
      // Pads short lines to 49 columns and cuts long ones, so that the selected row's attribute
      // covers the whole width and nothing runs into the buttons.
      snprintf(shown, sizeof shown, "%-*.*s", kListColumns, kListColumns, line);
      w_goto(row, 1);
      w_set_attr(first + row == selected && n > 0 ? 16 : 0);
      w_puts(shown);
      w_set_attr(0);
    }
    // Testing n first matters: with an empty list entries has no valid element to look up.
    const bool disabled = n > 0 && dbginfo.breakpoints[entries[selected]].disabled;
    const char *buttons[6] = {AdbgText(1298, "Close"), AdbgText(1297, "&Modify"), AdbgText(1299, "&New"),
                              AdbgText(1300, "&View"), disabled ? AdbgText(1302, "&Enable") : AdbgText(1301, "&Disable"),
                              AdbgText(1303, "&Clear")};
    for (int k = 0; k < 6; ++k) {
      // The mnemonic's "&" is not shown: its letter is the key.
      char caption[40];
      size_t m = 0;
      for (const char *t = buttons[k]; *t && m + 1 < sizeof caption; ++t)
        if (*t != '&') caption[m++] = *t;
      caption[m] = '\0';
      w_goto(k * 2, kListColumns + 3);
      w_puts(caption);
    }
    char key[2] = {0, 0};
    const int code = w_accept(key, kListRows - 1, 1, 1, W_ACCEPT_UPDATE, 0);
    // The box is closed before the answer is acted on and opened again on the next pass, so that
    // list and captions show the result.
    w_close_h(box);
    const char c = static_cast<char>(tolower(static_cast<unsigned char>(key[0])));
    if (code == 27 || code < 0) break;
    if (code == 52) {
      if (selected > 0) --selected;
      continue;
    }
    if (code == 53) {
      if (selected + 1 < n) ++selected;
      continue;
    }
    // The arrows have been handled above and stop at the ends of the list. Only Enter or a plain
    // end of the field lets a letter act; other keys just draw the box again.
    if (code != 0 && code != 13) continue;
    // Tested before the empty list, because New is the one action that needs no entry. With no
    // entries a blank answer closes the dialog and other letters do nothing.
    if (c == 'n') {
      char text[200];
      if (AdbgSetBreakpointDialog(text, sizeof text)) (void)DBGBreakpointCommand(text, 1, nullptr);
    } else if (n == 0) {
      if (c == ' ' || c == '\0') break;
    } else if (c == 'm') {
      modify_entry(entries[selected]);
    } else if (c == 'd' || c == 'e') {
      // Both letters flip the flag, so the result depends on the entry's state and not on which of
      // the two was typed.
      BreakpointRecord &b = dbginfo.breakpoints[entries[selected]];
      b.disabled = b.disabled ? 0 : 1;
    } else if (c == 'c') {
      delete_entry(entries[selected]);
    } else if (c == 'v') {
      const BreakpointRecord &b = dbginfo.breakpoints[entries[selected]];
      // Line numbers are those of the program being shown, so an entry of another program scrolls
      // nothing.
      if (Apgm && strcmp(b.program, Apgm->name) == 0) {
        const long line = AdbgSourceLine(static_cast<unsigned long>(static_cast<uint16_t>(b.segment)) << 16 | b.offset);
        if (line >= 0) AdbgScrollTo(line - AdbgSourceRows() / 2 > 0 ? line - AdbgSourceRows() / 2 : 0, line);
      }
    } else {
      break;  // Enter alone: Close
    }
    // New, changed or cleared breakpoints alter the marks in the source view; moving the selection
    // does not, and skips this.
    AdbgRedrawMarks();
  }
  *Aui_w_exc_okay() = saved_okay;
  w_map_stack(0);
  --AdbgDialogDepth;
  AdbgRedrawScreen();
}
