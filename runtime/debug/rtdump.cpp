// The runtime dump written at an error stop: the reason, the runtime, the
// process, every COBOL thread with its call stack, and each program's data
// items with their values.
//
// The dump runs while the run is already failing: it reads the program
// tables as they are, under a guard that ends it at a fault, and holds no
// objects with destructors (a fault jumps out of it).
#include "runtime/debug/rtdump.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/statusw.h"
#include "kelmo/syserr.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/valuetext.h"
#include "runtime/internal/call.h"
#include "runtime/internal/options.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

namespace {

// Only AdumpRuntimeState sets this, just around the guarded body. AdumpThreadLine and
// AdumpThreadDetail get no stream argument, so they find the dump here and write nothing while it
// is null.
FILE *g_out = nullptr;  // the open dump, one at a time
DumpSettings g_settings;
bool g_settings_read = false;

constexpr int kMaxWidth = 2048;
constexpr int kMaxStack = 1024;     // call-stack entries dumped per thread
// Try 0 is the plain name, so the last number tried is 999.
constexpr int kMaxNumbered = 1000;  // ".1" to ".999" for a taken name

// The type codes of groups, which are written as "(group)" and never per
// occurrence.
bool is_group(int type) { return type == 7 || type == 9 || type == 12 || type == 13; }

// A heading has no data of its own: it has level 126 or 16 zero bytes at desc.
bool is_section(const DebugSymbol &e) {
  static const unsigned char kZero[16] = {};
  return e.level == 126 || memcmp(e.desc, kZero, sizeof kZero) == 0;
}

// Pads the line (its length so far in *column) with spaces to column c, at
// least one.
void pad_to(FILE *out, int *column, int c) {
  // The test comes last so that text already at or past column c is still parted from what follows
  // by one space.
  do {
    fputc(' ', out);
    ++*column;
  } while (*column < c);
}

// Groups of four bytes are parted by a space, with none after the last: ten bytes give "41424344
// 45464748 494A".
void hex(FILE *out, const unsigned char *bytes, int64_t n) {
  for (int64_t i = 0; i < n; ++i) fprintf(out, "%02X%s", bytes[i], (i % 4 == 3 && i + 1 < n) ? " " : "");
}

// The block line of a long item (without its line feed) into line.
int block_line(char *line, const unsigned char *bytes, int64_t n, int block) {
  int k = 0;
  memcpy(line + k, "        \"", 9);
  k += 9;
  memcpy(line + k, bytes, static_cast<size_t>(n));
  k += static_cast<int>(n);
  line[k++] = '"';
  for (int64_t i = n; i < block; ++i) line[k++] = ' ';
  memcpy(line + k, "    h", 5);
  k += 5;
  for (int64_t i = 0; i < n; ++i) {
    static const char kDigits[] = "0123456789ABCDEF";
    line[k++] = kDigits[bytes[i] >> 4];
    line[k++] = kDigits[bytes[i] & 15];
    if (i % 4 == 3 && i + 1 < n) line[k++] = ' ';
  }
  return k;
}

// The result may point into own (four bytes), so own must live as long as the name is used.
const char *byte_name(unsigned char c, char *own) {
  switch (c) {
    case 0x00: return "LOW-VALUES";
    case 0x20: return "SPACES";
    case 0x22: return "QUOTES";
    case 0xFF: return "HIGH-VALUES";
    default:
      own[0] = '"';
      own[1] = static_cast<char>(c);
      own[2] = '"';
      own[3] = '\0';
      return own;
  }
}

struct StackEntry {
  ProgramThreadInfo *record;
  ProgramRecord *program;
};

void dump_items(FILE *out, const DebugInfo *d, bool running, int width, long limit) {
  bool screen = false;
  for (int i = 0; i < d->data_count; ++i) {
    DebugSymbol &e = d->symbols[i];
    if (is_section(e)) {
      // The flag holds until the next heading, so everything under SCREEN SECTION is passed over.
      screen = e.name && strcmp(e.name, "SCREEN SECTION") == 0;
      continue;
    }
    if (screen || e.level >= 100) continue;
    OperandRecord op;
    if (!AdbgLoadOp(&op, &e, nullptr, nullptr)) continue;
    // Items of a program other than the running one may have no storage at present, so their whole
    // extent is checked before it is read.
    if (!running && !Adbg_area_holds(op.address, static_cast<uint64_t>(op.size))) continue;
    if (e.level == 1) fputc('\n', out);
    const OccursInfo *occ = e.occurs;
    // A group inside a table takes the plain path below and gets a single "(group)" line.
    const bool occurs = occ && occ->stride[0] != 0 && !is_group(op.type);
    const char *name = e.name ? e.name : "";
    char label[128], prefix[160];
    if (!occurs) {
      snprintf(prefix, sizeof prefix, "%02d %-30s = ", e.level, name);
      if (is_group(op.type)) fprintf(out, "%s(group)\n", prefix);
      else Adump_item_value(out, prefix, op, width);
      continue;
    }
    int dims = 0;
    while (dims < 4 && occ->stride[dims] != 0) ++dims;
    // Unused dimensions, and those with no positive maximum, count as one occurrence, so the
    // stepping below always ends.
    int top[4], sub[4];
    for (int k = 0; k < 4; ++k) {
      top[k] = k < dims && occ->max[k] > 0 ? occ->max[k] : 1;
      sub[k] = 1;
    }
    long written = 0;
    for (;;) {
      // Tested before an item is written and after the step found one more: with a limit of 3, a
      // table of 3 gets no message, and a table of 4 gets three lines and the message.
      if (written == limit) {
        fputs("Remaining table items suppressed due to ZAK-DUMP-TABLE-LIMIT setting\n\n", out);
        break;
      }
      OperandRecord item = op;
      // op addresses the first occurrence and subscripts start at 1: with strides 40 and 4, item
      // (2, 3) lies 40 + 8 = 48 bytes further on.
      for (int k = 0; k < dims; ++k) item.address += static_cast<int64_t>(sub[k] - 1) * occ->stride[k];
      // An occurrence outside the known storage ends this table; the items after it are still
      // dumped.
      if (!Adbg_area_holds(item.address, static_cast<uint64_t>(item.size))) break;
      switch (dims) {
        case 1: snprintf(label, sizeof label, "%s(%d)", name, sub[0]); break;
        case 2: snprintf(label, sizeof label, "%s(%d, %d)", name, sub[0], sub[1]); break;
        case 3: snprintf(label, sizeof label, "%s(%d, %d, %d)", name, sub[0], sub[1], sub[2]); break;
        default: snprintf(label, sizeof label, "%s(%d, %d, %d, %d)", name, sub[0], sub[1], sub[2], sub[3]); break;
      }
      snprintf(prefix, sizeof prefix, "%02d %-30s = ", e.level, label);
      Adump_item_value(out, prefix, item, width);
      ++written;
      // The last dimension runs fastest.
      int k = dims - 1;
      // Works like an odometer: with maxima 2 and 3, (1, 3) resets the last subscript and steps to
      // (2, 1). After (2, 3) every subscript wraps, k falls to -1 and the table is done.
      for (; k >= 0; --k) {
        if (sub[k] < top[k]) {
          ++sub[k];
          break;
        }
        sub[k] = 1;
      }
      if (k < 0) break;
    }
  }
}

// One program of a call stack, made the decoder's for its items.
void dump_program(FILE *out, const StackEntry &s, int width, long limit) {
  ProgramRecord *p = s.program;
  const char *name = p->callname ? p->callname : p->name;
  fprintf(out, "\n*** PROGRAM \"%s\" ***\n\n", name);
  ProgramRecord *const saved = Apgm;
  ProgramThreadInfo *const saved_record = ApPTInfo;
  // Must be worked out while Apgm still names the running program; it decides below whether the
  // interpreter is rebound and whether storage is checked.
  const bool running = p == saved;
  Apgm = p;
  // Called with Apgm already switched. Nothing else has changed yet, so on failure only Apgm is
  // put back.
  if (!Acheck_obj_file()) {
    Apgm = saved;
    return;
  }
  char options[1024] = "";
  (void)AdbgLoadHeader(0, options, sizeof options);
  if (options[0]) fprintf(out, "Compile options: %s\n\n", options);
  fprintf(out, "Current address: %s\n", format_pc(s.record, p));
  const InterpState state = Adbg_save_interp();
  // The running program is already bound; another one needs its own thread record and binding
  // before its operands can be worked out.
  if (!running) {
    ApPTInfo = s.record;
    Ainterp_bind();
  }
  // Symbols are loaded only when missing, and the pointer is read again because the load may have
  // set it. Without symbols the program keeps its heading and address but lists no items.
  DebugInfo *d = static_cast<DebugInfo *>(p->debug_syms);
  if (!d || !d->symbols) {
    (void)Aload_symbol_info();
    d = static_cast<DebugInfo *>(p->debug_syms);
  }
  if (d && d->symbols) dump_items(out, d, running, width, limit);
  Apgm = saved;
  ApPTInfo = saved_record;
  if (!running) Adbg_restore_interp(state);
  fprintf(out, "\n*** END OF PROGRAM \"%s\" ***\n", name);
}

sigjmp_buf g_fault;
volatile sig_atomic_t g_guarded = 0;

// While a body runs, the jump lands in Adump_guarded. Otherwise the process ends at once, since
// returning from a real fault would run the same instruction again.
void on_fault(int) {
  if (g_guarded) siglongjmp(g_fault, 1);
  _exit(255);
}

struct DumpJob {
  const char *reason;
  const DumpSettings *settings;
};

void write_dump(void *argument) {
  const DumpJob *job = static_cast<const DumpJob *>(argument);
  FILE *out = g_out;
  char stars[80];
  memset(stars, '*', 79);
  stars[79] = '\0';
  fprintf(out, "%s\n", stars);
  const time_t now = time(nullptr);
  // ctime_r ends its text with a line feed, so the format's own one makes a blank line. The preset
  // "\n" keeps that layout if the time cannot be converted.
  char when[64] = "\n";
  ctime_r(&now, when);
  fprintf(out, "Dump created: %s\n", when);
  fprintf(out, "Reason for dump:\n%s", job->reason ? job->reason : "");
  fprintf(out, "\nRuntime version: %s\n", Aruntime_version);
  fputs("Command line arguments:", out);
  char **argv = *Astdlib_main_argv();
  const int argc = *Astdlib_main_argc();
  // Argument 0, the program's name, is left out.
  for (int i = 1; argv && i < argc && argv[i]; ++i) fprintf(out, " %s", argv[i]);
  fputs("\n", out);
  fprintf(out, "Process ID: %d\n\n", static_cast<int>(getpid()));
  fprintf(out, "%d thread(s) active\n\n", AThreadList ? Auser_thread_count() : 0);
  ReportThreads(AdumpThreadLine);
  if (AThreadList)
    for (AListNode *n = AThreadList->first; n; n = n->next) AdumpThreadDetail(*static_cast<AHandle *>(n->data));
  fputs("\n*** END OF DUMP ***\n", out);
}

}  // namespace

DumpSettings Adump_settings(void) {
  // The configuration is read once, and later changes to it have no effect. A width of 0 becomes
  // 79 and 5000 becomes 2048; an unset table limit becomes 1.
  if (!g_settings_read) {
    int w = ACGetValueShort("ZAK_DUMP_WIDTH", 0);
    g_settings.width = w < 79 ? 79 : w > kMaxWidth ? kMaxWidth : w;
    long limit = ACGetValueLong("ZAK_DUMP_TABLE_LIMIT", 0);
    g_settings.table_limit = limit < 1 ? 1 : limit;
    g_settings_read = true;
  }
  return g_settings;
}

void Adump_item_value(FILE *out, const char *prefix, const OperandRecord &op, int width) {
  // v is the longest value shown on one line and c the column before its "h". The usual prefix
  // takes 36 columns, the quotes 2, a space 1 and the "h" 1, and each byte needs 1 column as text
  // and 2.25 as hexadecimal, so 40 + 3.25v must fit the width. Width 80 gives v = 12 and c = 51.
  const int v = (width * 4 - 160) / 13, c = v + 39;
  int column = static_cast<int>(strlen(prefix));
  fputs(prefix, out);
  const int64_t size = op.size > 0 ? op.size : 0;
  const unsigned char *bytes = op.address;
  if (!bytes) {
    fputc('\n', out);
    return;
  }
  // Numeric items take this form whatever their size; others only up to v bytes.
  if (cobexec::is_numeric_type(op.type) || size <= v) {
    char text[kMaxWidth + 8];
    const int n = AdbgComposeOpValueString(text, &op, width - column);
    fwrite(text, 1, static_cast<size_t>(n), out);
    column += n;
    pad_to(out, &column, c);
    fputc('h', out);
    hex(out, bytes, size);
    fputc('\n', out);
    return;
  }
  bool same = true;
  for (int64_t i = 1; i < size && same; ++i) same = bytes[i] == bytes[0];
  if (same) {
    char own[4];
    // The printed count moves the column on; a failed write counts as nothing.
    const int n = fprintf(out, "%s x %ld", byte_name(bytes[0], own), static_cast<long>(size));
    column += n > 0 ? n : 0;
    pad_to(out, &column, c);
    fprintf(out, "h%02X\n", bytes[0]);
    return;
  }
  fputc('\n', out);
  // Sixteen bytes take 52 columns and the fixed parts 15: width 80 gives blocks of 16, width 120
  // blocks of 32. The width must be at least 67, or block is 0 and the loop below never advances;
  // Adump_settings gives no less than 79.
  const int block = ((width - 15) / 52) * 16;
  // A block line: 8 + 2 + block + 5 + 2.25 block characters.
  char line[16 + kMaxWidth * 4], previous[16 + kMaxWidth * 4];
  // No line has length -1, so the first one is always written.
  int previous_length = -1, suppressed = 0;
  for (int64_t at = 0; at < size; at += block) {
    const int64_t n = size - at < block ? size - at : block;
    const int k = block_line(line, bytes + at, n, block);
    if (k == previous_length && memcmp(line, previous, static_cast<size_t>(k)) == 0) {
      ++suppressed;
      continue;
    }
    // A single repeat is written out, as a note about it would take a line too. Only longer runs
    // are counted: three equal lines become one line and "(repeats 2 times)".
    if (suppressed == 1) {
      fwrite(previous, 1, static_cast<size_t>(previous_length), out);
      fputc('\n', out);
    } else if (suppressed > 1) {
      fprintf(out, "        (repeats %d times)\n", suppressed);
    }
    suppressed = 0;
    fwrite(line, 1, static_cast<size_t>(k), out);
    fputc('\n', out);
    memcpy(previous, line, static_cast<size_t>(k));
    previous_length = k;
  }
  // The loop reports a run only when a different line follows, so a run reaching the end of the
  // item is reported here.
  if (suppressed == 1) {
    fwrite(previous, 1, static_cast<size_t>(previous_length), out);
    fputc('\n', out);
  } else if (suppressed > 1) {
    fprintf(out, "        (repeats %d times)\n", suppressed);
  }
}

FILE *Adump_open(const char *template_text, char *name, size_t size) {
  if (!template_text || !*template_text) template_text = "zakdump.%p";
  // Only plain names get numbers: a "+" name is meant to be reused, and a %p name belongs to this
  // process.
  const bool numbered = template_text[0] != '+' && !strstr(template_text, "%p");
  int fd = -1;
  const bool append = AformatFileName(name, template_text, 0, size) == 1;
  if (append) {
    // Appending goes only to the user's own regular file, never through a
    // link planted under its name.
    fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    // The open descriptor is examined, not the name, so the answer is about the very file that
    // will be written. errno is set after close, which could change it.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
      close(fd);
      fd = -1;
      errno = EPERM;
    }
  } else {
    // Every data item goes into this file: it is new, the user's alone,
    // and never a link's target.
    char base[1024];
    // Each try overwrites name, so the numbers are always put into this copy of the first one.
    snprintf(base, sizeof base, "%s", name);
    for (int i = 0; i < kMaxNumbered; ++i) {
      if (i > 0) {
        const char *dot = strrchr(base, '.');
        const char *slash = strrchr(base, '/');
        // The number goes before an extension: "dump.txt" becomes "dump.1.txt". A dot in a
        // directory, or one that starts the file name, is no extension: "run.d/dump" becomes
        // "run.d/dump.1" and ".dump" becomes ".dump.1".
        if (dot && (!slash || dot > slash) && dot != base && dot[-1] != '/')
          snprintf(name, size, "%.*s.%d%s", static_cast<int>(dot - base), base, i, dot);
        else
          snprintf(name, size, "%s.%d", base, i);
      }
      // O_EXCL makes the test for a taken name and the creation one step.
      fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      // Only a taken name is worth another number; any other error would return each time and is
      // left in errno for the caller.
      if (fd >= 0 || errno != EEXIST || !numbered) break;
    }
  }
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, append ? "a" : "w");
  if (!f) close(fd);
  return f;
}

// There is one g_fault for all calls, so a body must not call this function itself: the inner call
// would replace the outer one's return point.
int Adump_guarded(void (*body)(void *), void *argument) {
  struct sigaction sa {}, old_segv, old_bus, old_fpe;
  sa.sa_handler = on_fault;
  sigemptyset(&sa.sa_mask);
  // The signal stays unblocked in the handler, which leaves by a jump and never returns.
  sa.sa_flags = SA_NODEFER;
  sigaction(SIGSEGV, &sa, &old_segv);
  sigaction(SIGBUS, &sa, &old_bus);
  sigaction(SIGFPE, &sa, &old_fpe);
  // Changed only after the body has returned, so a jump out of the body finds it still 0.
  int completed = 0;
  // The nonzero argument saves the signal mask, and the jump restores it.
  if (sigsetjmp(g_fault, 1) == 0) {
    g_guarded = 1;
    body(argument);
    completed = 1;
  }
  g_guarded = 0;
  sigaction(SIGSEGV, &old_segv, nullptr);
  sigaction(SIGBUS, &old_bus, nullptr);
  sigaction(SIGFPE, &old_fpe, nullptr);
  return completed;
}

void AdumpThreadLine(const char *line) {
  if (!g_out || !line) return;
  fprintf(g_out, "%s\n", line);
}

void AdumpThreadDetail(AHandle thread) {
  FILE *out = g_out;
  ThreadRecord *t = Athread_of(thread);
  // Internal threads get no detail section.
  if (!out || !t || (t->state_flags & kThreadInternal)) return;
  const DumpSettings s = Adump_settings();
  fprintf(out, "\n*** DETAIL FOR THREAD %d ***\n", static_cast<int>(thread));
  fputs("\n*** PROGRAMS IN THE CALL STACK ***\n", out);
  // The stack is taken first: nothing below changes the list as it is read.
  static StackEntry stack[kMaxStack];
  int count = 0;
  // Records without a program are skipped, and the bound also ends a list that loops back on
  // itself.
  for (auto *r = static_cast<ProgramThreadInfo *>(t->call_list); r && count < kMaxStack; r = r->next)
    if (r->program) stack[count++] = {r, r->program};
  for (int i = 0; i < count; ++i) dump_program(out, stack[i], s.width, s.table_limit);
  // The running program's object file is its own again.
  if (Apgm) (void)Acheck_obj_file();
  fprintf(out, "\n*** END OF THREAD %d ***\n", static_cast<int>(thread));
}

int AdumpRuntimeState(const char *reason, char *name_out) {
  static bool dumping = false;
  // Emptied first, so a refused or unopened dump leaves an empty name.
  if (name_out) name_out[0] = '\0';
  // An error stop raised by the dump itself must not start another one over g_out and g_fault.
  if (dumping) return 0;
  char name[1024];
  const char *tmpl = ACGetValueString("ZAK_DUMP_FILE", 0);
  FILE *out = Adump_open(tmpl, name, sizeof name);
  if (!out) {
    os_perror(name);
    return 0;
  }
  dumping = true;
  g_out = out;
  const DumpSettings settings = Adump_settings();
  DumpJob job{reason, &settings};
  const int completed = Adump_guarded(write_dump, &job);
  // Cleared before the close so that no later thread line reaches a closed stream. The close also
  // runs after a fault and writes out what was buffered until then.
  g_out = nullptr;
  fclose(out);
  dumping = false;
  // The name is given after a fault too: a result of 0 with a name means a partial dump exists.
  if (name_out) snprintf(name_out, 1024, "%s", name);
  return completed;
}
