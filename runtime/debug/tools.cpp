// The debugger's tool commands: the trace switches ("tp", "tf", "t s",
// "t n", "t flush", "t timestamp", "t bench"), the COBOL threads ("st",
// "ra"), the key recorder and its playback (">", "<"), the shell ("!"),
// memory use ("u") and the help screen ("h").
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/layout.h"
#include "runtime/debug/idelink.h"
#include "runtime/debug/menubar.h"
#include "runtime/debug/tools.h"
#include "runtime/internal/command.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"
#include "zakterm/accept.h"
#include "zakterm/keymap.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// Carries out debugger commands typed as a letter and an argument. Each command function gets the
// text after its letter, checks it, changes a switch in dbginfo or the configuration, a thread or
// the recorder, then reports to the user and, for many commands, to an IDE. The command functions
// return 1 even when they refuse, so the result doesn't tell success from failure. Threads are
// addressed by their place among the user threads, counted afresh for each command. The recorder
// lives across commands: its file and buffer are set together when it starts and given up together
// when it stops or is flushed.
constexpr int kRecorderSize = 4096;
constexpr int kRecorderRoom = 4089;  // more than this was cut short

// Non-null means that a recording is running; g_rec_buf and g_rec_name are valid just as long.
FILE *g_rec_file = nullptr;
char *g_rec_buf = nullptr;
char g_rec_name[257] = "";
// Set when a switch goes to a thread that was waiting, and cleared by the call that reads it,
// AdbgTakeThreadSwitch.
bool g_thread_switch = false;

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
const char *on_off(bool on) { return on ? AdbgText(1096, "ON") : AdbgText(1097, "OFF"); }

// An optional decimal number and nothing after it: 1 (the number in *n,
// *given set when there was one), 0 after a command error.
int number_argument(const char *p, long *n, bool *given) {
  p = skip_blanks(p);
  *given = false;
  // A sign is not accepted, so "-1" goes to the error check as it stands. Without a number *n
  // keeps the caller's value.
  if (isdigit(static_cast<unsigned char>(*p))) {
    char *end = nullptr;
    *n = strtol(p, &end, 10);
    *given = true;
    p = end;
  }
  // Whatever follows the number is judged here, so "5x" is checked from the "x" on.
  return AdbgCommandError(p) ? 0 : 1;
}

// A configuration switch turned over; its new state.
bool toggle(const char *name) {
  const bool on = ACGetValueBool(name, 0) == 0;
  ACSetValueBool(name, 0, on ? 1 : 0);
  return on;
}

// The user threads in list order (internal ones skipped): the handle of
// number n (from 1), 0 when there is none; the count in *count.
AHandle user_thread(int n, int *count) {
  int k = 0;
  AHandle found = 0;
  if (AThreadList)
    for (AListNode *node = AThreadList->first; node; node = node->next) {
      const AHandle h = *static_cast<AHandle *>(node->data);
      const ThreadRecord *t = Athread_of(h);
      // AdbgCurrentThreadNumber skips by the same test; the two must agree or a thread would be
      // shown under one number and chosen under another.
      if (!t || (t->state_flags & kThreadInternal)) continue;
      // The walk goes on after a match so that the count is complete. Since k starts at 1 here, n
      // = 0 matches nothing and serves to count.
      if (++k == n) found = h;
    }
  if (count) *count = k;
  return found;
}

// The recorded bytes, the stopping command left out when it was typed.
int recorded_length(bool typed) {
  // The recorder leaves no length behind; it is found from the first zero byte, which works
  // because the buffer is zeroed at the start.
  int n = static_cast<int>(strnlen(g_rec_buf, kRecorderSize));
  // A recording that doesn't end in a braced key has no stopping key to take off.
  if (!typed || n == 0 || g_rec_buf[n - 1] != '}') return n;
  int open = n - 1;
  while (open > 0 && g_rec_buf[open] != '{') --open;
  if (g_rec_buf[open] != '{') return n;
  // A key in braces without "^" stopped the recorder by itself, so it alone is dropped. With "^"
  // it ended a typed line, which is looked at next.
  const bool control = g_rec_buf[open + 1] == '^';
  n = open;
  if (!control) return n;
  // The typed ">" line before the control key (its Enter) goes too.
  int start = n;
  while (start > 0 && !(start >= 4 && memcmp(g_rec_buf + start - 4, "{^M}", 4) == 0)) --start;
  bool only_stop = false;
  // The line is dropped if it holds nothing but ">" and spaces. In "go{^M}>{^M}" the last key
  // starts at 7 and the line at 6, so 6 bytes remain: "go{^M}". In "x>{^M}" the "x" keeps the line
  // and just the key goes.
  for (int i = start; i < n; ++i) {
    if (g_rec_buf[i] == '>') only_stop = true;
    else if (g_rec_buf[i] != ' ') return n;
  }
  return only_stop ? start : n;
}

void set_recorder_item(bool running) {
  const uint32_t menu = AdbgMenuBar();
  if (!menu) return;
  AdbgMenuCaption(805, running ? AdbgText(0, "Stop Re&corder") : AdbgText(0, "Re&cord Script..."));
}

}  // namespace

int AdbgRecording(void) { return g_rec_file ? 1 : 0; }

void AdbgRecorderFlush(void) {
  if (!g_rec_file) return;
  if (g_rec_buf) {
    const int n = static_cast<int>(strnlen(g_rec_buf, kRecorderSize));
    fwrite(g_rec_buf, 1, static_cast<size_t>(n), g_rec_file);
    // Ends the recording into this buffer before it is freed; otherwise later keys could be
    // written to freed memory. The bytes were written out whole, with no stopping command removed.
    w_keybuf(4, nullptr, 0);
    Afree(g_rec_buf, __FILE__, __LINE__, nullptr);
    g_rec_buf = nullptr;
  }
  fclose(g_rec_file);
  g_rec_file = nullptr;
  g_rec_name[0] = '\0';
}

int AdbgTraceCommand(const char *rest) {
  const char *w = skip_blanks(rest);
  // The words need a blank before them: "t flush" is a switch, while "tflush" reads as "f" with a
  // bad argument.
  if (w != rest) {
    // A word after blanks: flush, timestamp and bench have their own
    // switches; anything else reads as if it followed "t" directly.
    struct Switch {
      const char *word;
      size_t length;
      const char *name;
      const char *text;
    };
    static const Switch kSwitches[] = {
        {"flush", 5, "FILE_TRACE_FLUSH", "Trace file flush: %s\n"},
        {"timestamp", 9, "FILE_TRACE_TIMESTAMP", "Trace file timestamp: %s\n"},
    };
    for (const Switch &s : kSwitches) {
      // Compares the beginning of the word; letters after it are skipped below, so "flushing"
      // works like "flush".
      if (strncasecmp(w, s.word, s.length) != 0) continue;
      const char *end = w + s.length;
      while (isalpha(static_cast<unsigned char>(*end))) ++end;
      if (AdbgCommandError(end)) return 1;
      AdbgPrintf(s.text, toggle(s.name) ? "TRUE" : "FALSE");
      AdbgSendStatus(0);
      return 1;
    }
    if (strncasecmp(w, "bench", 5) == 0) {
      const char *end = w + 5;
      while (isalpha(static_cast<unsigned char>(*end))) ++end;
      if (AdbgCommandError(end)) return 1;
      // Turns over one bit and leaves the others, since the same field also marks playback.
      // Nothing is printed for this switch.
      dbginfo.link_flags ^= 4;
      AdbgSendStatus(0);
      return 1;
    }
  }
  const char c = static_cast<char>(tolower(static_cast<unsigned char>(*w)));
  long n = 0;
  bool given = false;
  switch (c) {
    case 'p':
      if (AdbgCommandError(w + 1)) return 1;
      dbginfo.paragraph_trace = dbginfo.paragraph_trace ? 0 : 1;
      AdbgPrintMessage(781, "Paragraph trace %1\n", on_off(dbginfo.paragraph_trace));
      AdbgMenuCheck(1002, dbginfo.paragraph_trace);
      AdbgSendStatus(0);
      return 1;
    case 'f': {
      if (!number_argument(w + 1, &n, &given)) return 1;
      // Without a number this switches between 0 and 1, so level 5 goes to 0 and the next "tf"
      // gives 1, not 5.
      const short level = given ? static_cast<short>(n) : (ACGetValueShort("FILE_TRACE", 0) ? 0 : 1);
      ACSetValueShort("FILE_TRACE", 0, level);
      AdbgPrintMessage(782, "File trace %1\n", on_off(level != 0));
      AdbgMenuCheck(1001, level != 0);
      AdbgSendStatus(0);
      return 1;
    }
    case 's': {
      if (!number_argument(w + 1, &n, &given)) return 1;
      // Any number but 0 becomes 1, so the field holds just off or on.
      dbginfo.screen_trace = static_cast<unsigned char>(given ? (n != 0) : !dbginfo.screen_trace);
      AdbgPrintf("Screen trace %s\n", on_off(dbginfo.screen_trace));
      AdbgSendStatus(0);
      return 1;
    }
    default:
      if (!number_argument(w, &n, &given)) return 1;
      // Both "t" alone and "t 0" take the other branch. A word that is neither a switch nor a
      // number has already been refused above.
      if (given && n != 0) {
        Atrace_level = static_cast<int>(n);
        AdbgPrint(AdbgText(784, "Trace level changed\n"));
      } else {
        // Also ends the paragraph and file traces and clears their menu marks; the screen trace is
        // left as it is.
        Atrace_level = 0;
        dbginfo.paragraph_trace = 0;
        ACSetValueShort("FILE_TRACE", 0, 0);
        AdbgPrint(AdbgText(783, "Tracing off\n"));
        AdbgMenuCheck(1001, 0);
        AdbgMenuCheck(1002, 0);
      }
      AdbgSendStatus(0);
      return 1;
  }
}

int AdbgCurrentThreadNumber(void) {
  int k = 0;
  if (AThreadList)
    for (AListNode *node = AThreadList->first; node; node = node->next) {
      const AHandle h = *static_cast<AHandle *>(node->data);
      const ThreadRecord *t = Athread_of(h);
      if (!t || (t->state_flags & kThreadInternal)) continue;
      ++k;
      if (h == AhCurThread) return k;
    }
  // 0 means that the current thread is internal or not in the list. AdbgThreadCommand adds 1 to it
  // and so starts with the first thread.
  return 0;
}

int AdbgThreadCommand(const char *rest) {
  long n = 0;
  bool given = false;
  if (!number_argument(rest, &n, &given)) return 1;
  int count = 0;
  (void)user_thread(0, &count);
  if (!given) {
    // Steps to the next thread and wraps round: with three threads and number 3 current, 4 is too
    // high and becomes 1. With no user threads 1 is kept and then reported as missing.
    n = AdbgCurrentThreadNumber() + 1;
    if (n > count) n = 1;
  }
  const AHandle h = n >= 1 ? user_thread(static_cast<int>(n), nullptr) : 0;
  if (!h) {
    AdbgPrintMessage(0, "No such thread: %1\n", static_cast<int>(n));
    AdbgSendStatus(18);
    return 1;
  }
  const ThreadRecord *t = Athread_of(h);
  // Read before ActivateThread, because waking the thread may change its wait state.
  const bool waited = t && t->wait_state != kWaitNone;
  if (h != AhCurThread) {
    ActivateThread(h);
    if (waited) g_thread_switch = true;
    // Taken after the switch, so that tracing follows the new thread and its program.
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    dbginfo.traced_program = Apgm;
    AdbgShowCurrent();
  }
  AdbgSendStatus(0);
  return 1;
}

namespace {

// Where thread h stands: the current thread at the current address; another
// one at its saved statement when it runs the program the debugger shows
// (only that program's line table is at hand), else nowhere known.
void thread_position(AHandle h, const char **file, int *line) {
  *file = nullptr;
  *line = -1;
  unsigned long address = 0;
  bool known = false;
  if (h == AhCurThread) {
    address = AgetCurrentAddr();
    known = Apgm != nullptr;
  } else if (const ThreadRecord *t = Athread_of(h)) {
    const auto *r = static_cast<const ProgramThreadInfo *>(t->call_list);
    // The saved address is usable just for the program shown, and its segment must lie within the
    // table before cseg is indexed.
    if (r && r->program == Apgm && Apgm && r->saved_pc && r->cur_seg < kCodeSlots) {
      const unsigned char *base = Apgm->cseg[r->cur_seg];
      if (base && r->saved_pc >= base) {
        // Segment in the upper bits, offset in the lower 16: segment 2 with offset 0x1A4 gives
        // 0x201A4.
        address = (static_cast<unsigned long>(r->cur_seg) << 16) |
                  (static_cast<unsigned long>(r->saved_pc - base) & 0xFFFFu);
        known = true;
      }
    }
  }
  // A position counts when the address was translated and the file name is not empty. Otherwise
  // both results are set back, so no half-filled answer gets out.
  if (known && Atranslate_address(address, file, line, 1) == 1 && *file && **file) return;
  *file = nullptr;
  *line = -1;
}

void thread_line(AHandle h, char *out, size_t size) {
  const char *file = nullptr;
  int line = -1;
  thread_position(h, &file, &line);
  // The current thread ends in "A", others in "I"; an unknown place reads "Unknown file:-1,I".
  snprintf(out, size, "%s:%ld,%c", file ? file : "Unknown file", static_cast<long>(line), h == AhCurThread ? 'A' : 'I');
}

}  // namespace

int AdbgThreadQuery(const char *argument) {
  long n = 0;
  bool given = false;
  if (!number_argument(argument, &n, &given)) return 1;
  int count = 0;
  (void)user_thread(0, &count);
  char text[300];
  if (given) {
    const AHandle h = n >= 1 ? user_thread(static_cast<int>(n), nullptr) : 0;
    if (!h) {
      // The leading 0 says that no thread lines follow, then come the status and the number asked
      // for: "0,18,7" for thread 7.
      snprintf(text, sizeof text, "0,%d,%ld", 18, n);
      AdbgIdeSendCounted(text);
      AdbgPrintMessage(0, "No such thread: %1\n", static_cast<int>(n));
      return 1;
    }
    AdbgIdeSendCounted("1");
    thread_line(h, text, sizeof text);
    AdbgIdeSendCounted(text);
    AdbgPrintf("%s\n", text);
    return 1;
  }
  // The count goes out before the lines, so it has to be the limited one: of 14 threads 10 are
  // announced and 10 sent.
  const int shown = count < 10 ? count : 10;
  snprintf(text, sizeof text, "%d", shown);
  AdbgIdeSendCounted(text);
  for (int k = 1; k <= shown; ++k) {
    thread_line(user_thread(k, nullptr), text, sizeof text);
    AdbgIdeSendCounted(text);
    AdbgPrintf("%s\n", text);
  }
  return 1;
}

int AdbgTakeThreadSwitch(void) {
  const bool s = g_thread_switch;
  // Clearing it on reading makes one switch count once; a second call gives 0 until the next
  // switch.
  g_thread_switch = false;
  return s ? 1 : 0;
}

int AdbgRunAllCommand(const char *rest) {
  long n = 0;
  bool given = false;
  if (!number_argument(rest, &n, &given)) return 1;
  dbginfo.all_threads = static_cast<unsigned char>(given ? (n != 0) : !dbginfo.all_threads);
  // The lock is the opposite of the switch and must change with it, or the menu and messages would
  // say one thing and the threads do another.
  AlockAllThreads = !dbginfo.all_threads;
  AdbgMenuCheck(106, dbginfo.all_threads);
  if (dbginfo.all_threads) AdbgPrint(AdbgText(0, "Running all threads\n"));
  else AdbgPrint(AdbgText(0, "Running one thread\n"));
  AdbgSendStatus(dbginfo.all_threads ? 16 : 17);
  return 1;
}

int AdbgPlayCommand(const char *rest) {
  const char *name = skip_blanks(rest);
  // The name runs to the end of the argument, blanks inside it included. An empty name is not
  // opened and gets the same message as a missing file.
  FILE *f = *name ? fopen(name, "rb") : nullptr;
  if (!f) {
    AdbgPrintMessage(793, "Cannot open '%1'\n", name);
    AdbgSendStatus(14);
    return 1;
  }
  char piece[256];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, f)) > 0) w_keybuf(1, piece, static_cast<int>(got));
  fclose(f);
  AdbgSendStatus(0);
  // With an IDE the commands that follow come from the keyboard buffer
  // until it is empty; nothing is sent meanwhile.
  if (AdbgIdeOpen()) {
    // Sent before the playback bit is set, because output is held back from then on.
    AdbgIdeFlush();
    dbginfo.link_flags |= 1;
  }
  return 1;
}

int AdbgRecordCommand(const char *rest, int typed) {
  const char *name = skip_blanks(rest);
  if (!*name) {
    if (!g_rec_file) {
      AdbgPrint(AdbgText(1409, "Recorder not active\n"));
      AdbgSendStatus(15);
      return 1;
    }
    // Recording stops first, so that the bytes don't change while they are measured and written.
    w_keybuf(4, nullptr, 0);
    // Measured before the stopping command is taken off, since the overflow message depends on how
    // full the buffer was: 4090 bytes or more count as cut short.
    const int full = static_cast<int>(strnlen(g_rec_buf, kRecorderSize));
    const int n = recorded_length(typed != 0);
    fwrite(g_rec_buf, 1, static_cast<size_t>(n), g_rec_file);
    fclose(g_rec_file);
    g_rec_file = nullptr;
    Afree(g_rec_buf, __FILE__, __LINE__, nullptr);
    g_rec_buf = nullptr;
    g_rec_name[0] = '\0';
    AdbgPrintMessage(797, "Recorder %1\n",
               full > kRecorderRoom ? AdbgText(1098, "buffer overflow") : AdbgText(1097, "OFF"));
    set_recorder_item(false);
    AdbgSendStatus(0);
    return 1;
  }
  // Checked before the file is opened, because opening for writing empties it and the name may be
  // that of the recording in progress.
  if (g_rec_file) {
    AdbgPrint(AdbgText(795, "Recorder already active\n"));
    AdbgSendStatus(13);
    return 1;
  }
  // The file is the one the user typed, written with the user's rights.
  FILE *f = fopen(name, "wb");
  if (!f) {
    AdbgPrintMessage(793, "Cannot open '%1'\n", name);
    AdbgSendStatus(14);
    return 1;
  }
  // One byte more than the recorder is told about, so a zero remains after a full buffer.
  char *buf = static_cast<char *>(Amalloc(kRecorderSize + 1, 0, __FILE__, __LINE__, "key recorder buffer", nullptr));
  if (!buf) {
    fclose(f);
    AdbgPrint(AdbgText(796, "Not enough memory\n"));
    AdbgSendStatus(3);
    return 1;
  }
  memset(buf, 0, kRecorderSize + 1);
  // File and buffer are set together once both exist; a failure above leaves the recorder
  // inactive.
  g_rec_file = f;
  g_rec_buf = buf;
  snprintf(g_rec_name, sizeof g_rec_name, "%s", name);
  w_keybuf(4, buf, kRecorderSize);
  AdbgPrintMessage(797, "Recorder %1\n", AdbgText(1096, "ON"));
  set_recorder_item(true);
  AdbgSendStatus(0);
  return 1;
}

const char *AdbgRecorderName(void) { return g_rec_file ? g_rec_name : nullptr; }

int AdbgShellCommand(const char *rest) {
  const int mode = *Aui_wb_background_debugging();
  // A shell needs this process's own terminal, so the thin-client and background modes are turned
  // away before anything on the screen changes.
  if (mode == 3 || *Aui_w_application_host()) {
    AdbgPrint(AdbgText(0, "Unable to start shell in thin-client mode\n"));
    return 1;
  }
  if (mode == 1) {
    AdbgPrint(AdbgText(1366, "Unable to start shell in background debugging mode\n"));
    return 1;
  }
  const char *command = skip_blanks(rest);
  if (!*command) {
    // Without a command the user's SHELL is started, or "sh" when it is unset or empty.
    const char *shell = getenv("SHELL");
    command = shell && *shell ? shell : "sh";
  }
  const uint32_t bar = AdbgMenuBar();
  if (bar) AdbgHideMenuBar(1);
  // 24 lines are assumed when the screen height isn't known.
  const int lines = Ascrn_hght > 0 ? Ascrn_hght : 24;
  void *window = w_window(0, 0, lines, kDbgColumns, W_POPUP);
  w_clear();
  w_flush(0);
  // The command runs with the user's own rights, as typed at this
  // terminal.
  w_reset_term();
  (void)Asystem(command);
  // The command has written to the terminal directly, so terminal handling is set up again first,
  // and the screen is then cleared before anything is drawn on it.
  w_set_term();
  w_forget();
  w_clear();
  w_goto(lines - 1, 0);
  w_puts(AdbgText(790, "Press return"));
  char key[2] = {0, 0};
  // Column 13 leaves one blank after the 12 characters of the default text. The wait keeps the
  // command's end from being covered at once by the debugger's screen.
  w_accept(key, lines - 1, 13, 1, W_ACCEPT_UPDATE, 0);
  if (window) w_close(window);
  if (bar) AdbgHideMenuBar(0);
  AdbgRedrawScreen();
  return 1;
}

int AdbgMemoryCommand(void) {
  // All figures are read once at the start, so the IDE lines, the text and the total agree with
  // each other.
  const unsigned programs = Aget_mem_used(1), files = Aget_mem_used(2), windows = Aget_mem_used(3),
                 dynamic = Aget_mem_used(4), overhead = Aget_mem_used(0), statics = Aget_static_used();
  if (AdbgIdeReplies()) {
    char text[40];
    const struct {
      const char *format;
      unsigned value;
    } kLines[] = {{"program,%u", programs}, {"files,%u", files},       {"windows,%u", windows},
                  {"dynamic,%u", dynamic},  {"overhead,%u", overhead}, {"static,%u", statics}};
    for (const auto &l : kLines) {
      snprintf(text, sizeof text, l.format, l.value);
      AdbgIdeSendCounted(text);
    }
    // Marks the end of the list, as no count was sent before it.
    AdbgIdeSendCounted("done");
  }
  char n1[16], n2[16], n3[16], n4[16], n5[16], total[16];
  snprintf(n1, sizeof n1, "%u", programs);
  snprintf(n2, sizeof n2, "%u", files);
  snprintf(n3, sizeof n3, "%u", windows);
  snprintf(n4, sizeof n4, "%u", dynamic);
  snprintf(n5, sizeof n5, "%u", overhead);
  // Added as unsigned long so that the sum can exceed 32 bits where that type is wider. Static
  // memory is part of the total though the printed line before it doesn't show it.
  snprintf(total, sizeof total, "%lu",
           static_cast<unsigned long>(programs) + files + windows + dynamic + overhead + statics);
  char text[A_MESSAGE_BUFFER];
  msprintf(text, AdbgText(791, "Memory: %1 Programs, %2 Files, %3 Windows, %4 Dynamic, %5 Overhead\n"), 5, n1, n2,
           n3, n4, n5);
  AdbgPrint(text);
  msprintf(text, AdbgText(792, "Total = %1\n"), 1, total);
  AdbgPrint(text);
  return 1;
}

void Ado_help(void) {
  // CBLHELP, then etc/cblhelp under ZAKCOBOL, then /etc/cblhelp.
  FILE *f = nullptr;
  // The configuration comes before the environment. A file named here that can't be opened is
  // passed over and the next place is tried.
  const char *named = ACGetValueString("CBLHELP", 0);
  if (!named || !*named) named = getenv("CBLHELP");
  if (named && *named) f = fopen(named, "r");
  if (!f) {
    const char *home = ACGetValueString("ZAKCOBOL", 0);
    if (!home || !*home) home = getenv("ZAKCOBOL");
    if (home && *home) {
      char path[1024];
      snprintf(path, sizeof path, "%s/etc/cblhelp", home);
      f = fopen(path, "r");
    }
  }
  if (!f) f = fopen("/etc/cblhelp", "r");
  if (!f) {
    AdbgPrintMessage(729, "\nCan't open %1", "/etc/cblhelp");
    AdbgNewLine();
    return;
  }
  const uint32_t bar = AdbgMenuBar();
  if (bar) AdbgHideMenuBar(1);
  int line = 0, column = 0;
  // The cursor is noted before the window opens and put back after it closes, so the debugger's
  // output goes on where it was.
  w_here(&line, &column);
  const int lines = Ascrn_hght > 0 ? Ascrn_hght : 24;
  void *window = w_window(0, 0, lines, kDbgColumns, W_POPUP | W_NO_SCROLL | W_NO_WRAP);
  w_clear();
  // The text pages by the screen's height less the button's line; Enter
  // or Escape ends it, any other key shows the next page.
  char text[512];
  int row = 0;
  bool done = false;
  // Saved because the value is changed for the time of the help screen and must be put back for
  // the rest of the debugger.
  const int saved_exc = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  auto wait = [&]() {
    w_goto(lines - 1, 0);
    w_puts("< OK >");
    char key[2] = {0, 0};
    const int code = w_accept(key, lines - 1, 1, 1, W_ACCEPT_UPDATE, 0);
    // Codes of 0 and below also end the display, so a failed read can't keep the pages coming.
    return code == 0 || code == 13 || code == 27 || code < 0 || code == 31;
  };
  // A line longer than 511 characters arrives in pieces, and each piece takes a row of its own.
  while (!done && fgets(text, sizeof text, f)) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
    // Tested before a line is drawn, not after. On 24 lines a page holds rows 0 to 21, and a text
    // of exactly 22 lines waits once, at the end, with no empty page following.
    if (row >= lines - 2) {
      done = wait();
      w_clear();
      row = 0;
      if (done) break;
    }
    w_goto(row++, 1);
    // Text starts in column 1, and the array holds two characters less than the width plus the
    // zero, so the last column stays free.
    char shown[kDbgColumns - 1];
    snprintf(shown, sizeof shown, "%.*s", static_cast<int>(sizeof shown - 1), text);
    w_puts(shown);
  }
  // Holds the last page on the screen, unless the user has already ended the display.
  if (!done) (void)wait();
  *Aui_w_exc_okay() = saved_exc;
  fclose(f);
  if (window) w_close(window);
  if (bar) AdbgHideMenuBar(0);
  w_goto(line, column);
  AdbgNewLine();
}
