// The profiler: counts paragraph entries and timer ticks per paragraph and
// per program, and writes them as one XML document when the run ends.
//
// Ticks come from a deferred processor-time timer: its signal handler only
// counts, and AprofileTickOccurred runs at the interpreter's safe points
// (statement markers, the thousandth-instruction check, the timer's
// unblock), never while CALL, CANCEL or the loader change the program
// tables.
#include "runtime/debug/profiler.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "cobexec/runtime.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/ptimer.h"
#include "kelmo/syserr.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/program.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"

// The header sets this only once the root element exists; the program and trailer output do
// nothing while it is 0.
AxmlHandle AprofileFile = 0;

namespace {

constexpr int kNameSize = 256;
// Shared by all calls of AGetProfileFilename, so a returned pointer shows the latest name.
char g_name[kNameSize];
// Belongs to the document in AprofileFile and is cleared with it.
AxmlHandle g_root = 0;
int g_block_depth = 0;

// Indexed by ProgramRecord::kind, so the order is part of the meaning.
constexpr const char *kCodeKinds[] = {"ZakCode", "IA-32",      "SPARC",     "Alpha",       "PA-RISC",
                                      "SPARC v9", "IA-64",      "PowerPC",   "PowerPC_64",  "PA-RISC 2.0"};

// A child with a text value; nothing when the parent is 0.
void add_text(AxmlHandle parent, const char *name, const char *value) {
  if (!parent) return;
  const AxmlHandle e = AxmlElem_add_child(parent, name);
  if (e) AxmlElem_set_value(e, value, static_cast<int32_t>(strlen(value)), 0);
}

void add_number(AxmlHandle parent, const char *name, long long value) {
  char text[32];
  snprintf(text, sizeof text, "%lld", value);
  add_text(parent, name, text);
}

// The paragraph that the running program's address lies in, or null: no
// symbols, no paragraphs, or the address in the first four bytes of
// segment 0 (the program start).
DebugSymbol *paragraph_here(ProgramRecord *p, unsigned long address) {
  DebugInfo *d = static_cast<DebugInfo *>(p->debug_syms);
  if (!d || !d->symbols || d->para_count <= 0) return nullptr;
  // Before version 50 the offset is taken back by 2 within its 16 bits, leaving the segment alone:
  // 0x30001 becomes 0x3FFFF. This comes before the start test, so offset 5 in segment 0 counts as
  // 3 and is refused.
  if (p->version < 50) address = (address & ~0xFFFFul) | ((address - 2) & 0xFFFF);
  if ((address >> 16) == 0 && (address & 0xFFFF) < 4) return nullptr;
  // The const is dropped because callers raise the entry and tick counts inside the symbol itself.
  return const_cast<DebugSymbol *>(Adbg_paragraph_at(d, address));
}

ProgramProfile *profile_of(ProgramRecord *p) {
  return p ? static_cast<ProgramProfile *>(p->profile_counts) : nullptr;
}

}  // namespace

int32_t Aprofile_add(int32_t counter, long n) {
  if (n <= 0) return counter;
  // Compares before adding, so the sum cannot overflow: with counter 2147483640 and n 10 the limit
  // is 2147483637, and the result is INT32_MAX.
  if (counter >= INT32_MAX - n) return INT32_MAX;
  return static_cast<int32_t>(counter + n);
}

uint32_t Aprofile_add_unsigned(uint32_t counter, long n) {
  // Unsigned counters stop at INT32_MAX as well; a larger value is pulled down to it, even when n
  // is 0.
  const int32_t c = counter > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(counter);
  return static_cast<uint32_t>(Aprofile_add(c, n));
}

void Aprofile_count(int32_t ProgramProfile::*counter) {
  if (ProgramProfile *pp = profile_of(Apgm)) pp->*counter = Aprofile_add(pp->*counter, 1);
}

const char *AGetProfileFilename(char *buffer, int size, int check) {
  const char *tmpl = ACGetValueString("ZAK_MON_FILE", 0);
  // An empty setting counts as no setting.
  if (!tmpl || !*tmpl) tmpl = Aoptions.called_from_cics ? "zakmon_%p.xml" : "zakmon.xml";
  AformatFileName(g_name, tmpl, 0, sizeof g_name);
  if (check) {
    // A file that is there is only opened, never truncated: an earlier
    // profile survives a run that dies before it writes its own.
    int fd = open(g_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL tells a file made here from one that was there, and only the former is unlinked
    // below.
    const bool made = fd >= 0;
    // Only EEXIST leads to a second try; another error keeps its errno for the report.
    if (!made && errno == EEXIST) fd = open(g_name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      os_perror(g_name);
      os_stop(255);
    }
    close(fd);
    if (made) unlink(g_name);
  }
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", g_name);
  return g_name;
}

void AprintProfileHeader(void) {
  if (AprofileFile) return;
  const AxmlHandle doc = AxmlParser_new(nullptr, 0, 0);
  if (!doc) return;
  AxmlParser_set_version(doc, "1.0");
  AxmlParser_set_standalone(doc, 1);
  // On failure the document is released before it is published, so AprofileFile stays 0.
  if (!AxmlParser_set_top_element(doc, "ZAKCOBOL-NX-Profile")) {
    AxmlParser_release(doc);
    return;
  }
  AprofileFile = doc;
  g_root = AxmlParser_top_element(doc);
  add_text(g_root, "Version", "1");
  add_text(g_root, "Runtime-Version", Aruntime_version);
  const time_t now = time(nullptr);
  // ctime_r needs at least 26 bytes and ends its text with a newline, which is cut off below. The
  // empty start value covers a failed conversion.
  char date[64] = "";
  ctime_r(&now, date);
  date[strcspn(date, "\n")] = '\0';
  add_text(g_root, "Run-Date", date);
  // Reflects the timer at this moment, so a timer has to exist before the header is made.
  add_text(g_root, "Has-Timer", Aprofile_timer ? "1" : "0");
}

// Reads the counts from the program record and its symbols, so it has to run while both still
// exist, after the header and before AfinishProfile.
void AprintProfile(ProgramRecord *p) {
  if (!AprofileFile || !p) return;
  if (Atrace_level > 2) eprintf("in AprintProfile()\n");
  const AxmlHandle e = AxmlElem_add_child(g_root, "Program");
  if (!e) return;
  const DebugInfo *d = static_cast<const DebugInfo *>(p->debug_syms);
  const bool symbols = d && d->symbols;
  add_text(e, "Program-Name", p->name);
  add_text(e, "Call-Name", p->callname ? p->callname : p->name);
  add_text(e, "Has-Symbols", symbols ? "1" : "0");
  add_text(e, "Has-Debug", symbols && !p->no_debug_stop ? "1" : "0");
  add_text(e, "Object-Code", p->kind < sizeof kCodeKinds / sizeof kCodeKinds[0] ? kCodeKinds[p->kind] : "ZakCode");
  if (symbols) {
    const bool all = (dbginfo.option_flags & 1) != 0;
    // Paragraph symbols follow the data symbols in one array: with 40 data items and 10 paragraphs
    // the indexes are 40 to 49.
    for (int i = d->data_count; i < d->data_count + d->para_count; ++i) {
      const DebugSymbol &s = d->symbols[i];
      // Unless option bit 1 asks for all, a paragraph needs an entry or a tick to appear; ticks
      // alone are enough.
      if (!all && s.entries == 0 && s.ticks == 0) continue;
      const AxmlHandle para = AxmlElem_add_child(e, "Paragraph");
      add_text(para, "Name", s.name ? s.name : "");
      add_number(para, "Count", s.entries);
      add_number(para, "Ticks", s.ticks);
    }
  }
  // These counters do not depend on symbols and are written without them too.
  if (const ProgramProfile *pp = profile_of(p)) {
    add_number(e, "Call-Count", pp->calls);
    add_number(e, "Program-Ticks", pp->ticks);
    add_number(e, "File-Opens", pp->opens);
    add_number(e, "File-Reads", pp->reads);
    add_number(e, "File-Writes", pp->writes);
    add_number(e, "File-Rewrites", pp->rewrites);
    add_number(e, "File-Deletes", pp->deletes);
    add_number(e, "File-Starts", pp->starts);
    add_number(e, "File-Commits", pp->commits);
    add_number(e, "File-Rollbacks", pp->rollbacks);
    add_number(e, "Records-Sorted", pp->sorted);
  }
}

void AprintProfileTrailer(void) {
  if (!AprofileFile) return;
  // The interval is scaled from seconds to microseconds: 0.01 gives 10000.
  add_number(g_root, "Usecs-Per-Tick", static_cast<long long>(os_periodic_timer_interval(Aprofile_timer) * 1000000.0));
  double user = 0, system = 0;
  if (os_get_usage_times(Aprofile_timer, &user, &system)) {
    add_number(g_root, "User-Time-Msecs", static_cast<long long>(user * 1000.0));
    add_number(g_root, "System-Time-Msecs", static_cast<long long>(system * 1000.0));
  }
}

void AfinishProfile(void) {
  if (AprofileFile) {
    // The trailer asks the timer for its interval and usage times, so it comes before the timer is
    // freed.
    AprintProfileTrailer();
    char name[kNameSize];
    // No check at this point: a failed write is reported below, but the run is not stopped for it.
    AGetProfileFilename(name, sizeof name, 0);
    if (!AxmlParser_write(AprofileFile, name)) os_perror(name);
    AxmlParser_release(AprofileFile);
    AprofileFile = 0;
    g_root = 0;
  }
  if (Aprofile_timer) {
    os_free_periodic_timer(Aprofile_timer);
    // With the handle at 0, later block, unblock and poll calls return at once.
    Aprofile_timer = 0;
  }
  g_block_depth = 0;
  dbginfo.link_flags = static_cast<unsigned char>(dbginfo.link_flags & ~0x80);
}

void AcountParaEntry(void) {
  ProgramRecord *p = Apgm;
  if (!p) return;
  if (DebugSymbol *s = paragraph_here(p, AgetCurrentAddr())) s->entries = Aprofile_add_unsigned(s->entries, 1);
}

void AprofileTickOccurred(int, long ticks) {
  ProgramRecord *p = Apgm;
  if (!p || !ApPTInfo || ticks <= 0) return;
  // The program's ticks are added before the paragraph is looked up, so they can exceed the sum of
  // its paragraphs' ticks.
  if (ProgramProfile *pp = profile_of(p)) pp->ticks = Aprofile_add(pp->ticks, ticks);
  // Intermediate code uses the current address, the other kinds the statement address.
  const unsigned long address = p->kind != 0 ? AdbgStatementAddr() : AgetCurrentAddr();
  if (DebugSymbol *s = paragraph_here(p, address)) s->ticks = Aprofile_add_unsigned(s->ticks, ticks);
}

void Aprofile_block(void) {
  if (!Aprofile_timer) return;
  // Only the outermost block reaches the timer; inner ones just raise the depth.
  if (g_block_depth++ == 0) os_block_periodic_timer(Aprofile_timer);
}

void Aprofile_unblock(void) {
  // An unblock without a matching block is ignored, so the depth cannot fall below 0.
  if (!Aprofile_timer || g_block_depth == 0) return;
  if (--g_block_depth == 0) os_unblock_periodic_timer(Aprofile_timer, 0);
}

void Aprofile_poll(void) {
  // While a block is open the poll does nothing, and the ticks wait for the last unblock.
  if (Aprofile_timer && g_block_depth == 0) os_check_periodic_timer(Aprofile_timer);
}

// A method call goes on: the ticks counted so far are the caller's.
void AprofileResume(void) { Aprofile_poll(); }
