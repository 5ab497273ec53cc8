// Monitors: the table of watched items, setting and listing them, the
// check before statements that notices a change, the copies taken when the
// debugger resumes, CANCEL and reload of a watched program, and the watch
// window at the top of the debugger's screen.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/valuetext.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/output.h"
#include "zakterm/windows.h"
#include "runtime/internal/msgtext.h"

// Keeps a growing table of watched items, each with its address, size, typed text and a saved copy
// of its bytes. DBGSetMonitor fills an entry through set_monitor; check_monitors compares live
// bytes with the copy, marks a difference and, for a breaking monitor, fills in the stop request;
// AdbgMonitorsResume then takes fresh copies. Cancelling a program clears the addresses but keeps
// the entries waiting, and after AdbgMonitorsLoaded the next check in that program resolves their
// texts again. The command listing and the watch window share one line composer.
COBEXEC_API unsigned char Adbg_global_monitor = 0;
// The most rows the watch window may take; AdbgWatchSizeCommand sets it to a value from 0 to 20.
int AdbgMaxWatchWinSize = 4;

namespace {

// Entries allocated, as against Adbg_monitor_count, the entries in use.
int g_capacity = 0;
// The program a load brought back: its waiting monitors are set again at
// its first statement check, when its data is the running program's.
const ProgramRecord *g_reloaded = nullptr;
// Which monitor the watch window shows first (control-N and -P scroll).
int g_watch_first = 0;

MonitorRecord *table() { return static_cast<MonitorRecord *>(dbginfo.monitors); }

const char *call_name(const ProgramRecord *p) { return p->callname ? p->callname : p->name; }

bool same_text(const char *a, const char *b) { return a && b && strcmp(a, b) == 0; }

char *copy_text(const char *text, size_t n) {
  char *c = static_cast<char *>(Adbgalloc(static_cast<unsigned>(n + 1)));
  memcpy(c, text, n);
  c[n] = '\0';
  return c;
}

void send_status(int status) { AdbgSendStatus(status); }

// Growing by eight entries may move the array, so a MonitorRecord pointer or reference taken
// before this call must not be used after it. The new entry is zeroed and already counted; its
// null text and saved pointers make set_monitor allocate both.
MonitorRecord *append() {
  if (Adbg_monitor_count >= g_capacity) {
    const int capacity = g_capacity + 8;
    const unsigned bytes = static_cast<unsigned>(capacity * sizeof(MonitorRecord));
    void *grown = dbginfo.monitors ? Arealloc(dbginfo.monitors, bytes, __FILE__, __LINE__, nullptr)
                                   : Amalloc(bytes, 0, __FILE__, __LINE__, "debugger monitors array", nullptr);
    if (!grown) Amem_failure();
    dbginfo.monitors = grown;
    g_capacity = capacity;
  }
  MonitorRecord *m = &table()[Adbg_monitor_count++];
  memset(m, 0, sizeof *m);
  return m;
}

// The running program is the one the monitor watches.
bool watches_running(const MonitorRecord &m) {
  return Apgm && m.call_name && strcmp(m.call_name, call_name(Apgm)) == 0;
}

// The monitor's item as an operand at its address: the symbol's decoded
// form, or alphanumeric bytes.
OperandRecord monitor_operand(const MonitorRecord &m) {
  // The text is decoded again at each display, and only for type and format: address and size are
  // taken from the record at the end, whatever the symbol says.
  OperandRecord op = {};
  char text[256];
  snprintf(text, sizeof text, "%s", m.text ? m.text : "");
  char *p = text;
  char word[61];
  QualifiedName qn = {};
  char error[200] = "";
  int status = 0;
  bool decoded = false;
  if (AdbgScanWord(&p, word, 60)) {
    qn.count = 1;
    snprintf(qn.names[0], sizeof qn.names[0], "%s", word);
    if (AdbgScanQualifiers(&p, &qn, error, &status)) {
      DebugSymbol *e = AdbgFindSymbol(&qn, error, &status);
      const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
      // Only a symbol whose index lies below data_count is decoded as data; anything else falls
      // through to the plain alphanumeric form.
      if (e && d && e - d->symbols < d->data_count && AdbgLoadOp(&op, e, error, &status)) decoded = true;
    }
  }
  if (!decoded) {
    memset(&op, 0, sizeof op);
    op.type = OP_ALPHANUM;
  }
  op.address = m.address;
  op.size = m.size;
  return op;
}

// One monitor's text for a line of 80 columns: "[n] text ", then the
// value or where the program is.
void compose(int index, char *line, size_t size, bool watch) {
  const MonitorRecord &m = table()[index];
  int n = snprintf(line, size, "[%d] %s ", index + 1, m.text ? m.text : "");
  if (watch && m.breaks) n += snprintf(line + n, size - static_cast<size_t>(n), "%s", AdbgText(1361, "(break)"));
  // The value is read from memory only while the watched program is running or global monitoring
  // is on. A waiting monitor has a null address and shows its program's name instead.
  const bool here = (watches_running(m) || Adbg_global_monitor) && m.address;
  if (here) {
    // At least one blank is written before the column test, so a text of 5 characters is filled to
    // 8 and one of exactly 8 to 16.
    if (watch) {
      // The tab stands for the next column of eight.
      do line[n++] = ' ';
      while (n % 8 && n < 79);
      line[n] = '\0';
    } else {
      n += snprintf(line + n, size - static_cast<size_t>(n), "= ");
    }
    // Runs before the value is appended, so only the label is put in lower case and the value
    // keeps its own.
    for (int i = 0; i < n; ++i) line[i] = static_cast<char>(tolower(static_cast<unsigned char>(line[i])));
    OperandRecord op = monitor_operand(m);
    // With 80 columns and a label of 16 characters, 63 remain for the value. Below 4 the value is
    // left out altogether.
    const int width = kDbgColumns - 1 - n;
    if (width >= 4) (void)AdbgComposeOpValueString(line + n, &op, width);
  } else {
    char where[100];
    cobexec::fill_message_cut(where, sizeof where, AdbgText(763, "in %1\n"), m.program);
    // The message text ends in a line feed for printing; it is cut there because the caller ends
    // the line itself.
    const size_t k = strcspn(where, "\n");
    where[k] = '\0';
    snprintf(line + n, size - static_cast<size_t>(n), "%s%s", watch ? "\t" : "", where);
    if (watch)
      for (char *c = line; *c; ++c)
        if (*c == '\t') *c = ' ';
  }
}

void resize_for_table() {
  if (!Adbg_canvas) return;
  // The window grows to one row per monitor while the table fits the limit and its last entry
  // belongs to the running program. Otherwise a window that is already open is only redrawn.
  if (Adbg_monitor_count <= AdbgMaxWatchWinSize && Apgm && Adbg_monitor_count > 0 &&
      watches_running(table()[Adbg_monitor_count - 1]))
    AdbgWatchWindow(Adbg_monitor_count);
  else if (AdbgWatchLines)
    AdbgWatchRefresh();
}

// Sets the monitor from its text; status for the IDE, -1 after a failure
// already reported.
int set_monitor(const char *text, bool breaks, bool quiet) {
  // Apgm must be set, since its names are read below; both callers test it first.
  char copy[256];
  snprintf(copy, sizeof copy, "%s", text);
  char *p = copy;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == ',') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  char *start = p;
  OperandRecord op;
  // Stays 0 for an item given by name.
  uint32_t handle = 0;
  if (p[0] == 'H' && p[1] == ':') {
    // strtoul moves p past the digits, so the text kept for the entry ends with the handle number.
    const AHandle h = static_cast<AHandle>(strtoul(p + 2, &p, 10));
    if (!AdbgHandleValid(h)) {
      if (!quiet) AdbgPrint(AdbgText(1084, "Invalid Handle\n\r"));
      return 41;
    }
    AdbgHandleOperand(h, &op);
    handle = h;
  } else {
    char error[200] = "";
    int status = 0;
    AdbgResetLiteralArea();
    // A monitor needs storage that the program can change. An operand without an address, a
    // figurative constant or a value lying in the debugger's own scratch area is refused.
    if (!AdbgParseOperand(&p, &op, 1, error, &status, nullptr) || status != 0 || !op.address ||
        op.type == OP_FIGURATIVE || (op.address >= AdbgScratchArea && op.address < AdbgScratchArea + kDbgScratchSize)) {
      if (!quiet) {
        if (error[0]) AdbgPrint(error);
        else AdbgCommandError(start);
      }
      return 1;
    }
  }
  // This is the last refusal: the table is changed only after it, so a failed setting leaves every
  // entry as it was.
  if (op.size > kMonitorMax) {
    if (!quiet) AdbgPrint(AdbgText(787, "Item too large to monitor\n"));
    return 38;
  }
  // The text as typed, cut where the operand ended.
  size_t n = static_cast<size_t>(p - start);
  while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t')) --n;
  // A waiting entry is looked for first, by program and text, because its null address can't match
  // in the second search and a reload would otherwise add a duplicate. The second search finds an
  // item already watched at the same address and size, perhaps under another text. Only when both
  // fail is an entry appended.
  MonitorRecord *m = nullptr;
  for (int i = 0; i < Adbg_monitor_count && !m; ++i) {
    MonitorRecord &t = table()[i];
    if (!t.address && strcmp(t.program, Apgm->name) == 0 && t.text && strlen(t.text) == n && !strncmp(t.text, start, n))
      m = &t;
  }
  for (int i = 0; i < Adbg_monitor_count && !m; ++i) {
    MonitorRecord &t = table()[i];
    if (t.address == op.address && t.size == op.size) m = &t;
  }
  if (!m) m = append();
  // Taken before size is overwritten, since it tells how many bytes the existing copy can hold.
  const int16_t old_size = m->saved ? m->size : 0;
  m->address = op.address;
  m->size = static_cast<int16_t>(op.size);
  snprintf(m->program, sizeof m->program, "%s", Apgm->name);
  if (!same_text(m->call_name, call_name(Apgm))) {
    Afree(m->call_name, __FILE__, __LINE__, nullptr);
    m->call_name = copy_text(call_name(Apgm), strlen(call_name(Apgm)));
  }
  if (!m->text || strlen(m->text) != n || strncmp(m->text, start, n) != 0) {
    Afree(m->text, __FILE__, __LINE__, nullptr);
    m->text = copy_text(start, n);
  }
  // A copy smaller than the item (a waiting monitor set again larger) is
  // made anew.
  if (!m->saved || old_size < m->size) {
    // At least one byte is allocated, so saved is set even for an item of size 0. A copy that is
    // large enough is left with its old bytes; check_monitors refreshes it itself after a reload.
    Afree(m->saved, __FILE__, __LINE__, nullptr);
    m->saved = static_cast<unsigned char *>(Adbgalloc(static_cast<unsigned>(m->size > 0 ? m->size : 1)));
    memcpy(m->saved, m->address, static_cast<size_t>(m->size));
  }
  m->breaks = breaks ? 1 : 0;
  m->handle = handle;
  return 0;
}

// Releases the three blocks an entry owns and zeroes it, but neither closes the gap nor lowers the
// count; callers do that.
void free_monitor(MonitorRecord &m) {
  Afree(m.text, __FILE__, __LINE__, nullptr);
  Afree(m.call_name, __FILE__, __LINE__, nullptr);
  Afree(m.saved, __FILE__, __LINE__, nullptr);
  memset(&m, 0, sizeof m);
}

// Later entries move down, so their numbers change: clearing [2] of four moves two records, and
// the former [3] is listed as [2]. The index must be valid, and the capacity stays.
void remove_monitor(int index) {
  free_monitor(table()[index]);
  memmove(&table()[index], &table()[index + 1], static_cast<size_t>(Adbg_monitor_count - index - 1) * sizeof(MonitorRecord));
  --Adbg_monitor_count;
}

// The window only shrinks here: four rows with three monitors left become three, while with six
// left they stay four and are redrawn.
void after_removal() {
  if (AdbgWatchLines) AdbgWatchWindow(Adbg_monitor_count < AdbgWatchLines ? Adbg_monitor_count : AdbgWatchLines);
}

}  // namespace

// A request for 0 bytes becomes 1, so that a null result can only mean failure.
void *Adbgalloc(unsigned size) {
  void *p = Amalloc(size ? size : 1, 0, __FILE__, __LINE__, "debugger", nullptr);
  if (!p) Amem_failure();
  return p;
}

// Takes "D" to report changed monitors, an empty argument to list them, or an item with an
// optional "W " before it. The return value is 1 on every path; the outcome of a setting goes out
// through send_status. With record_only the monitor doesn't break, and an empty argument is not a
// request for the list.
int DBGSetMonitor(const char *argument, int record_only) {
  const char *a = argument ? argument : "";
  while (*a == ' ') ++a;
  bool breaks = !record_only;
  // The blank is required, so that an item whose name merely begins with W is not taken for the
  // option.
  if ((a[0] == 'W' || a[0] == 'w') && a[1] == ' ') {
    breaks = false;
    a += 2;
  }
  if ((a[0] == 'D' || a[0] == 'd') && (a[1] == '\0' || a[1] == ' ')) {
    const bool ide = dbginfo.ide_socket && !(dbginfo.link_flags & 1);
    // The count is that of the handles that follow: the changed monitors.
    int changed = 0;
    for (int i = 0; i < Adbg_monitor_count; ++i) changed += table()[i].changed & 1;
    if (ide) {
      // High byte first: 258 changed monitors are sent as 1, 2. The handles below follow in the
      // same order, four bytes each.
      const unsigned char count[2] = {static_cast<unsigned char>(changed >> 8), static_cast<unsigned char>(changed)};
      (void)AGS_write(dbginfo.ide_socket, count, 2);
    }
    for (int i = 0; i < Adbg_monitor_count; ++i) {
      const MonitorRecord &m = table()[i];
      if (!(m.changed & 1)) continue;
      AdbgPrintf("%u\n", m.handle);
      if (ide) {
        const unsigned char h[4] = {static_cast<unsigned char>(m.handle >> 24), static_cast<unsigned char>(m.handle >> 16),
                                    static_cast<unsigned char>(m.handle >> 8), static_cast<unsigned char>(m.handle)};
        (void)AGS_write(dbginfo.ide_socket, h, 4);
      }
    }
    return 1;
  }
  // Used only to see whether anything follows the comma; set_monitor is given the argument from a
  // and skips the comma itself.
  const char *rest = a;
  if (*rest == ',') ++rest;
  while (*rest == ' ') ++rest;
  if (!*rest && !record_only) {
    if (Adbg_monitor_count == 0) AdbgPrint(AdbgText(786, "No monitors set\n"));
    for (int i = 0; i < Adbg_monitor_count; ++i) AdbgMonitorLine(i);
    return 1;
  }
  if (!Apgm) return 1;
  const int status = set_monitor(a, breaks, false);
  send_status(status);
  if (status == 0) resize_for_table();
  return 1;
}

void AdbgMonitorLine(int index) {
  if (index < 0 || index >= Adbg_monitor_count) return;
  char line[kDbgColumns * 4];
  compose(index, line, sizeof line, false);
  AdbgPrintN(line, static_cast<int>(strlen(line)));
  AdbgNewLine();
}

// The size is clamped to 0 through AdbgMaxWatchWinSize. An unchanged size needs only a refresh; a
// new one shifts the source view, so the whole view is redrawn.
void AdbgWatchWindow(int lines) {
  if (lines < 0) lines = 0;
  if (lines > AdbgMaxWatchWinSize) lines = AdbgMaxWatchWinSize;
  if (lines == AdbgWatchLines) {
    AdbgWatchRefresh();
    return;
  }
  AdbgWatchLines = lines;
  // Pulls the first row back so that no row stays empty while monitors are hidden above: with six
  // monitors, first 4 and three rows, it becomes 3.
  if (g_watch_first > Adbg_monitor_count - lines) g_watch_first = Adbg_monitor_count - lines > 0 ? Adbg_monitor_count - lines : 0;
  // The source view keeps two rows at least: the canvas grows for it.
  if (AdbgSourceRows() <= 1) AdbgFitCanvas();
  // Without a canvas the new size is only remembered.
  if (!Adbg_canvas) return;
  AdbgView.redraw_all = 1;
  AdbgShowCurrent();
  AdbgWatchRefresh();
}

void AdbgWatchRefresh(void) {
  if (!Adbg_canvas || AdbgWatchLines <= 0) return;
  // One row more than the monitors need, for the line of dashes below them.
  w_window_h(0, 0, 0, AdbgWatchLines + 1, kDbgColumns, W_NO_WRAP | W_NO_SCROLL, 0);
  for (int row = 0; row < AdbgWatchLines; ++row) {
    char line[kDbgColumns * 4] = "";
    const int index = g_watch_first + row;
    if (index < Adbg_monitor_count) compose(index, line, sizeof line, true);
    w_goto(row, 0);
    w_set_fgbg(8, 1);
    int k = 0;
    for (; line[k] && k < kDbgColumns; ++k) {
      const unsigned char c = static_cast<unsigned char>(line[k]);
      // Value bytes can be anything, and a control character would disturb the row, so it shows as
      // a dot.
      w_putc(c < 32 ? '.' : c);
    }
    for (; k < kDbgColumns; ++k) w_putc(' ');
  }
  w_goto(AdbgWatchLines, 0);
  for (int k = 0; k < kDbgColumns; ++k) w_putc('-');
  AdbgRedrawCommandArea();
}

void AdbgWatchScroll(int direction) {
  if (AdbgWatchLines <= 0) return;
  const int first = g_watch_first + direction;
  // Refuses a step that would leave an empty row: six monitors in four rows allow a first index of
  // 0 to 2.
  if (first < 0 || first > Adbg_monitor_count - AdbgWatchLines) return;
  g_watch_first = first;
  AdbgWatchRefresh();
}

int AdbgWatchSizeCommand(const char *argument) {
  const char *a = argument ? argument : "";
  while (*a == ' ') ++a;
  char *end = nullptr;
  const long n = strtol(a, &end, 10);
  // The digit test turns away an empty argument and a sign, both of which strtol would accept.
  // Size 0 is valid and closes the window.
  if (!isdigit(static_cast<unsigned char>(*a)) || n > 20) {
    if (!AdbgCommandError(a) || !*a) AdbgPrint(AdbgText(759, "Invalid size\n"));
    return 1;
  }
  if (AdbgCommandError(end)) return 1;
  // Must come before the call below, which clamps to it: raising the limit from 4 to 8 with six
  // monitors would otherwise stop at four rows.
  AdbgMaxWatchWinSize = static_cast<int>(n);
  AdbgWatchWindow(Adbg_monitor_count < n ? Adbg_monitor_count : static_cast<int>(n));
  return 1;
}

int AdbgClearMonitorCommand(const char *argument) {
  const char *a = argument ? argument : "";
  while (*a == ' ') ++a;
  // The letter may be followed only by blanks. The array and its capacity are kept for later
  // monitors.
  if ((a[0] == 'a' || a[0] == 'A') && !a[1 + strspn(a + 1, " ")]) {
    for (int i = 0; i < Adbg_monitor_count; ++i) free_monitor(table()[i]);
    Adbg_monitor_count = 0;
    after_removal();
    send_status(0);
    return 1;
  }
  if (*a == ',') ++a;
  while (*a == ' ') ++a;
  if (a[0] == 'H' && a[1] == ':') {
    char *end = nullptr;
    const AHandle h = static_cast<AHandle>(strtoul(a + 2, &end, 10));
    // When end has not moved past the prefix, there were no digits after "H:".
    if (end == a + 2 || !AdbgHandleValid(h)) {
      AdbgPrint(AdbgText(1084, "Invalid Handle\n\r"));
      send_status(41);
      return 1;
    }
    for (int i = 0; i < Adbg_monitor_count; ++i)
      if (table()[i].handle == h) {
        remove_monitor(i);
        after_removal();
        send_status(0);
        return 1;
      }
    send_status(40);
    return 1;
  }
  char *end = nullptr;
  const long n = strtol(a, &end, 10);
  // AdbgCommandError runs here only when a number was read, and then it has already reported the
  // trailing text; that is why the digit test is repeated before the other report.
  if (!isdigit(static_cast<unsigned char>(*a)) || AdbgCommandError(end)) {
    if (!isdigit(static_cast<unsigned char>(*a))) AdbgCommandError(*a ? a : "cm");
    send_status(40);
    return 1;
  }
  if (n < 1 || n > Adbg_monitor_count) {
    AdbgPrintMessage(764, "Monitor %1 not set\n", static_cast<int>(n));
    send_status(40);
    return 1;
  }
  remove_monitor(static_cast<int>(n - 1));
  after_removal();
  send_status(0);
  return 1;
}

// Stops nothing itself: it marks changes and leaves the stop request in dbginfo and dnMessage.
void check_monitors(void) {
  if (!Adbg_monitor_count || !Apgm) return;
  if (g_reloaded && g_reloaded == Apgm) {
    // Cleared before the loop, so each load gets one attempt. A monitor whose text can't be
    // resolved stays waiting, without a message because of the quiet flag.
    g_reloaded = nullptr;
    for (int i = 0; i < Adbg_monitor_count; ++i) {
      MonitorRecord &m = table()[i];
      if (m.address || strcmp(m.program, Apgm->name) != 0 || !watches_running(m) || !m.text) continue;
      char text[256];
      snprintf(text, sizeof text, "%s", m.text);
      // The copy is of the reloaded data: no change is seen yet.
      if (set_monitor(text, m.breaks != 0, true) == 0 && m.saved && m.address) memcpy(m.saved, m.address, static_cast<size_t>(m.size));
    }
  }
  for (int i = 0; i < Adbg_monitor_count; ++i) {
    MonitorRecord &m = table()[i];
    // A monitor already marked is passed over until AdbgMonitorsResume clears the mark, so one
    // change is not reported at each following statement.
    if (!m.address || !m.saved || (m.changed & 1)) continue;
    if (!Adbg_global_monitor && strcmp(m.program, Apgm->name) != 0) continue;
    if (memcmp(m.address, m.saved, static_cast<size_t>(m.size)) == 0) continue;
    m.changed |= 1;
    // A monitor set with "W" gets its mark, which the "D" report lists, but asks for no stop.
    if (!m.breaks) continue;
    // Holds the monitor's number counted from 1, since 0 means none: index 2 is stored as 3. The
    // first one found is kept, though later ones are still marked.
    if (dbginfo.fired_monitor == 0) dbginfo.fired_monitor = static_cast<int16_t>(i + 1);
    dbginfo.stop_count = 1;
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    dnMessage = 5;
  }
}

// Copying and clearing the mark belong together: with the mark cleared but the old copy kept, the
// next check would report the same change again. A waiting monitor has no data to copy, so its
// copy is zeroed.
void AdbgMonitorsResume(void) {
  for (int i = 0; i < Adbg_monitor_count; ++i) {
    MonitorRecord &m = table()[i];
    if (m.saved) {
      if (m.address) memcpy(m.saved, m.address, static_cast<size_t>(m.size));
      else memset(m.saved, 0, static_cast<size_t>(m.size));
    }
    m.changed &= static_cast<unsigned char>(~1);
  }
  dbginfo.fired_monitor = 0;
}

void AdbgFreeMonitors(void) {
  for (int i = 0; i < Adbg_monitor_count; ++i) free_monitor(table()[i]);
  Afree(dbginfo.monitors, __FILE__, __LINE__, nullptr);
  dbginfo.monitors = nullptr;
  Adbg_monitor_count = 0;
  // Must go to 0 along with the array, or append would take the null table as having room.
  g_capacity = 0;
  AdbgWatchLines = 0;
  g_watch_first = 0;
  g_reloaded = nullptr;
}

// Only notes the program; check_monitors does the setting. One waiting monitor that matches by
// both program name and call name is enough, because that check goes through the whole table.
void AdbgMonitorsLoaded(ProgramRecord *program) {
  if (!program) return;
  for (int i = 0; i < Adbg_monitor_count; ++i) {
    const MonitorRecord &m = table()[i];
    if (!m.address && strcmp(m.program, program->name) == 0 && m.call_name &&
        strcmp(m.call_name, call_name(program)) == 0) {
      g_reloaded = program;
      return;
    }
  }
}

namespace {
// The end is exclusive: base 100 and size 10 hold 109 but not 110. The order test comes before the
// subtraction, so a negative distance never becomes a huge unsigned one.
bool inside(const unsigned char *a, const unsigned char *base, uint64_t size) {
  return base && a >= base && static_cast<uint64_t>(a - base) < size;
}
}  // namespace

// Clears only the address. The text, names and copy stay, so the monitor is still listed with its
// program and can be set again after a load.
void AdbgMonitorsCancelled(ProgramRecord *p) {
  if (!p) return;
  // A pending reload of the same record is dropped, or a later check could act on a program that
  // is gone.
  if (g_reloaded == p) g_reloaded = nullptr;
  for (int i = 0; i < Adbg_monitor_count; ++i) {
    MonitorRecord &m = table()[i];
    if (!m.address) continue;
    // The call name names the program's own items; an item of another
    // program's monitor that lies in the freed data goes too.
    const bool own = m.call_name && strcmp(m.call_name, call_name(p)) == 0;
    const bool in_data = inside(m.address, p->dseg_alloc, p->dseg_total) ||
                         (p->dseg_count > 0 && inside(m.address, p->dseg[0], p->dseg_total)) ||
                         inside(m.address, p->long_data, p->long_data_len) ||
                         inside(m.address, p->thread_data, p->thread_data_size);
    if (own || in_data) m.address = nullptr;
  }
}
