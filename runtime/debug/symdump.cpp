// The symbol dump: every data item of every loaded program with its current
// value, as text.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kelmo/lstream.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/symdump.h"
#include "runtime/debug/valuetext.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace {

// Occurrences written for one item at most: the counts come from the object.
constexpr long kMaxOccurrences = 100000;

// The buffer holds 80 copies of c, the line feed and the terminating NUL, which makes 82 bytes.
void rule(void *out, char c) {
  char line[82];
  memset(line, c, 80);
  line[80] = '\n';
  line[81] = '\0';
  os_fputs(line, out);
}

// A heading is told by its sixteen zero descriptor bytes, not by its name. The symbol loader
// leaves them zero for a record whose descriptor length is 0.
bool is_section(const DebugSymbol &e) {
  static const unsigned char kZero[16] = {};
  return memcmp(e.desc, kZero, sizeof kZero) == 0;
}

// Versions from 24 on ignore the two top bits of the byte, so 0xDC counts as a file; older ones
// ignore just bit 0x20, so 0x3C does.
bool is_file_entry(const DebugSymbol &e, int version) {
  return (version >= 24 ? (e.desc[0] & 0x3F) : (e.desc[0] & 0xDF)) == 0x1C;
}

// A numeric item ends the caller's line. Other items follow on lines of 16 bytes, quoted text
// before hex: 40 bytes give pieces of 16, 16 and 8. A size of 0 writes a bare line feed.
void value(void *out, const OperandRecord &op) {
  char text[80];
  if (cobexec::is_numeric_type(op.type)) {
    AdbgComposeOpValueString(text, &op, 60);
    os_fprintf(out, "%s\n", text);
    return;
  }
  for (int64_t at = 0; at < op.size; at += 16) {
    OperandRecord chunk = op;
    chunk.address = op.address + at;
    chunk.size = op.size - at < 16 ? op.size - at : 16;
    // 18 leaves room for 16 characters and their two quotes; the 19-column field below keeps the
    // hex aligned when the last piece is shorter.
    AdbgComposeOpValueString(text, &chunk, 18);
    os_fprintf(out, "\n %-19sh", text);
    for (int64_t i = 0; i < chunk.size; ++i)
      os_fprintf(out, "%02x%s", chunk.address[i], (i % 2 == 1 && i + 1 < chunk.size) ? " " : "");
  }
  os_fputs("\n", out);
}

// The items of the running program (Apgm), section by section.
void items(void *out, const DebugInfo *d, bool running) {
  // The caller has already made the dumped program Apgm, even when it is not the running one.
  ProgramRecord *p = Apgm;
  bool on = true;
  bool linkage = false;
  for (int i = 0; i < d->data_count; ++i) {
    DebugSymbol &e = d->symbols[i];
    if (is_section(e)) {
      const char *title = nullptr;
      // Both states start afresh at a heading, so a skipped section or the linkage rule ends with
      // its section. An unlisted section gets no title, but its items are still written.
      on = true;
      linkage = false;
      if (strcmp(e.name, "FILE SECTION") == 0) title = "File Section :";
      else if (strcmp(e.name, "WORKING-STORAGE SECTION") == 0) title = "Working-Storage Section :";
      else if (strcmp(e.name, "LINKAGE SECTION") == 0) title = "Linkage Section :", linkage = true;
      else if (strcmp(e.name, "SPECIAL REGISTERS") == 0) running ? (void)(title = "Special Registers :") : (void)(on = false);
      else if (strcmp(e.name, "SCREEN SECTION") == 0) on = false;
      if (title) {
        rule(out, '-');
        os_fprintf(out, "%s\n", title);
      }
      continue;
    }
    if (!on) continue;
    if (is_file_entry(e, p->version)) {
      os_fprintf(out, "FILE: %s\n", e.name);
      continue;
    }
    // The parameters of a program that is not running are not its own.
    if (linkage && !running) continue;
    OperandRecord op;
    if (!AdbgLoadOp(&op, &e, nullptr, nullptr)) continue;
    // Another program's per-thread items decode against the running thread.
    if (!running && !Adbg_area_holds(op.address, static_cast<uint64_t>(op.size))) continue;
    const char *redefines = nullptr;
    // REDEFINES is inferred from addresses: the nearest earlier item of the same level at the same
    // address gives the name. Deeper items are passed over; a heading or a lower level ends the
    // search, as the item's own group ends there.
    for (int j = i - 1; j >= 0; --j) {
      const DebugSymbol &b = d->symbols[j];
      if (is_section(b) || b.level < e.level) break;
      if (b.level != e.level) continue;
      OperandRecord other;
      if (AdbgLoadOp(&other, &d->symbols[j], nullptr, nullptr) && other.address == op.address) {
        redefines = b.name;
        break;
      }
    }
    const OccursInfo *occ = e.occurs;
    int dims = 0;
    long total = 1;
    // Dimensions count up to the first zero stride, four at most. The clamp applies at each
    // multiplication, so the running product stays at or below the limit. Strides 6, 2 with maxima
    // 2, 3 give total 6.
    if (occ && occ->stride[0] != 0 && occ->max[0] > 0)
      for (; dims < 4 && occ->stride[dims] != 0; ++dims)
        if (occ->max[dims] > 0) total = total * occ->max[dims] > kMaxOccurrences ? kMaxOccurrences : total * occ->max[dims];
    int sub[4] = {1, 1, 1, 1};
    for (long n = 0; n < total; ++n) {
      OperandRecord item = op;
      // Subscripts start at 1, hence the minus one: (2,3) with strides 6 and 2 lies 1*6 + 2*2 = 10
      // bytes in.
      for (int k = 0; k < dims; ++k) item.address += static_cast<int64_t>(sub[k] - 1) * occ->stride[k];
      os_fputs(e.name, out);
      if (n == 0 && redefines) os_fprintf(out, " REDEFINES %s", redefines);
      // c is the next separator and also the record of whether a subscript was written: it turns
      // into a comma after the first one, and without one no closing bracket follows.
      char c = '(';
      for (int k = 0; k < dims; ++k) {
        if (occ->max[k] <= 0) continue;
        os_fprintf(out, "%c%d", c, sub[k]);
        c = ',';
      }
      if (c == ',') os_fputs(")", out);
      os_fputs("= ", out);
      // Later occurrences are computed from counts in the object, so they must lie in the
      // program's storage before their bytes are read; otherwise the value stays empty.
      if (item.address == op.address || Adbg_area_holds(item.address, static_cast<uint64_t>(item.size))) value(out, item);
      else os_fputs("\n", out);
      // The last dimension varies fastest.
      for (int k = dims - 1; k >= 0; --k) {
        // A dimension at its maximum returns to 1 and carries to the one on its left: (1,3)
        // becomes (2,1). The count n, not the carry, ends the outer loop.
        if (occ->max[k] > 0 && sub[k] < occ->max[k]) {
          ++sub[k];
          break;
        }
        sub[k] = 1;
      }
    }
  }
}

}  // namespace

void Adump_sym_table(void *out, ProgramRecord *p) {
  if (!out || !p) return;
  rule(out, '=');
  os_fprintf(out, "Data Division of Program %s", p->callname ? p->callname : p->name);
  if (p->filename) os_fprintf(out, " (%s)", p->filename);
  const time_t compiled = static_cast<time_t>(p->compiled);
  struct tm when;
  // The preset line feed stands in for asctime's own, so the header keeps its four lines when the
  // time cannot be converted.
  char stamp[64] = "\n";
  if (localtime_r(&compiled, &when)) asctime_r(&when, stamp);
  os_fprintf(out, "\nCompiled on %s\n", stamp);
  const bool running = p == Apgm;
  ProgramRecord *const saved = Apgm;
  const InterpState state = Adbg_save_interp();
  // Decoding reads the program's own view: another program is made the
  // decoder's for the time of its dump.
  if (!running) {
    // Aload_symbol_info and items both work on Apgm, so the switch must come before them and be
    // undone after them.
    Apgm = p;
    Ainterp_bind();
  }
  const DebugInfo *d = static_cast<const DebugInfo *>(p->debug_syms);
  if (!d || !d->symbols) {
    (void)Aload_symbol_info();
    // The load may have created the debug record, so the pointer is fetched again. If there are
    // still no symbols, the dump is the header alone.
    d = static_cast<const DebugInfo *>(p->debug_syms);
  }
  if (d && d->symbols) items(out, d, running);
  if (!running) {
    Apgm = saved;
    Adbg_restore_interp(state);
  }
}

int Adump_all_symbols(const char *file) {
  if (!file) return 0;
  void *out = os_fopen(file, "w", 0);
  if (!out) return 0;
  for (ProgramRecord *p = head_pgm; p; p = p->next) Adump_sym_table(out, p);
  os_fclose(out);
  return 1;
}
