// The SORT and MERGE statements: operand decoding into the one SortInfo,
// the phase checks, SORT-RETURN, the choice between the built-in engine and
// an external module, and the table sort "$SORTTABLE".
#include "runtime/internal/sortstmt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/alphamap.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"

int32_t Asort_return = 0;

namespace {

using namespace cobexec::extops;
namespace files = cobexec::files;

SortInfo g_si;
std::vector<SortKey> g_keys;
std::vector<int16_t> g_using, g_giving, g_using_flags, g_giving_flags;

[[noreturn]] void illegal(int number, const char *text) {
  call_error_procedures_2551("%s", message_get(number, 0, text));
  stop_runtime(255, 0, "%s", "");
  // The stop returns when the runtime is not started or a stop is already
  // under way; the process ends here then rather than run on.
  os_stop(255);
}

// Lists with a flag byte per file: newer objects, or a program whose
// option byte (the compatibility byte of its header) has bit 0x10.
bool newer_lists() { return object_version() > 80 || (Apgm && (Apgm->compat & 0x10)); }

// The running program's count of records handed to a sort, when it keeps
// its statistics (ProgramProfile, held at its largest value).
void count_sorted() { Aprofile_count(&ProgramProfile::sorted); }

void read_list(int16_t &count, std::vector<int16_t> &list, std::vector<int16_t> &flags) {
  int n = next_byte();
  list.clear();
  flags.clear();
  for (int i = 0; i < n; i++) {
    list.push_back(static_cast<int16_t>(next_word()));
    if (newer_lists()) flags.push_back(next_byte() ? 0x4000 : 0);
  }
  count = static_cast<int16_t>(n);
}

void bad_keys() {
  if (!g_si.error) g_si.error = 7;
  if (Atrace_level) eprintf("SORT si->keys has invalid data, not sorting\n");
  g_keys.clear();
  g_si.num_keys = 0;
}

// Reads every operand of the statement, whatever fails, so that the
// program continues behind it.
void decode(uint32_t statement_addr) {
  g_si = SortInfo{};
  g_si.phase = 1;
  g_si.level = run_unit_level(0);
  g_si.statement_addr = statement_addr;
  g_si.flags = next_byte();
  g_si.sort_file = static_cast<int16_t>(next_word());
  uint32_t max = 0;
  unsigned char *area = nullptr;
  if (Aload_file(g_si.sort_file)) {
    max = files::max_size();
    area = files::record_area();
  }
  int count = next_byte();
  if (object_version() > 5) g_si.collating = Aalpha_map(next_word());
  g_keys.clear();
  try {
    if (count > 0) {
      for (int i = 0; i < count; i++) {
        SortKey k{};
        k.ascending = next_byte();
        OperandRecord r{};
        load_into(&r, next_word());
        k.operand = r;
        k.numeric = cobexec::is_numeric_type(r.type);
        // A key outside the record would be read outside the slot.
        if (!area || r.address < area || r.size < 0 ||
            static_cast<uint64_t>(r.address - area) + static_cast<uint64_t>(r.size) > max) {
          bad_keys();
          continue;
        }
        k.offset = static_cast<uint32_t>(r.address - area);
        if (!g_si.error) g_keys.push_back(k);
      }
    } else {
      OperandRecord r{};
      load_into(&r, next_word());
      int64_t n = r.address ? r.size / 7 : 0;
      for (int64_t i = 0; i < n && !g_si.error; i++) {
        const unsigned char *e = r.address + 7 * i;
        uint32_t off = static_cast<uint32_t>(e[2] << 8 | e[3]), len = static_cast<uint32_t>(e[4] << 8 | e[5]);
        if (e[0] > 1 || e[1] > 45 || off > max || off + len > max) {
          bad_keys();
          break;
        }
        SortKey k{};
        k.ascending = e[0];
        k.operand.type = Atype_unmap[e[1]];
        k.operand.address = area ? area + off : nullptr;
        k.operand.size = len;
        k.operand.digits = e[6];
        k.offset = off;
        k.numeric = cobexec::is_numeric_type(k.operand.type);
        g_keys.push_back(k);
      }
    }
    if (!(g_si.flags & SORT_NO_USING)) read_list(g_si.num_using, g_using, g_using_flags);
    if (!(g_si.flags & SORT_NO_GIVING)) read_list(g_si.num_giving, g_giving, g_giving_flags);
  } catch (const std::bad_alloc &) {
    g_si.error = 1;
  }
  if (!g_si.error) {
    g_si.keys = g_keys.data();
    g_si.num_keys = static_cast<int16_t>(g_keys.size());
  }
  g_si.using_files = g_using.data();
  g_si.giving_files = g_giving.data();
  g_si.using_open_flags = g_using_flags.empty() ? nullptr : g_using_flags.data();
  g_si.giving_open_flags = g_giving_flags.empty() ? nullptr : g_giving_flags.data();
}

void start(uint32_t statement_addr, bool merge) {
  if (g_si.phase != 0) {
    if (merge) illegal(839, "Illegal MERGE\n");
    illegal(838, "Illegal SORT\n");
  }
  decode(statement_addr);
  if (g_si.error) return;
  g_si.program = this_pgm;
  g_si.use_external = ACGetValueBool("USE_EXTSM", 0) ? 1 : 0;
  if (g_si.use_external) {
    if (Atrace_level) eprintf("Using EXTSM interface for SORT & MERGE verbs.\n");
    setenv("SYNCSORT_USE_ZFHND", "1", 1);
    setenv("COSORT_USEZFHND", "1", 1);
    merge ? Aextsm_init_merge(&g_si) : Aextsm_init_sort(&g_si);
  } else {
    merge ? Azaksm_init_merge(&g_si) : Azaksm_init_sort(&g_si);
  }
}

bool stopped() { return g_si.error || g_si.phase == 0 || Asort_return == 16; }

}  // namespace

extern "C" {

void Asort_init_sort(uint32_t statement_addr) { start(statement_addr, false); }
void Asort_init_merge(uint32_t statement_addr) { start(statement_addr, true); }

int Asort_sort_input(void) {
  if (stopped()) return 1;
  count_sorted();
  return g_si.use_external ? Aextsm_sort_input() : Azaksm_sort_input(&g_si);
}

void Asort_do_sort(void) {
  if (g_si.error || g_si.phase == 0) return;
  if (Asort_return != 16) g_si.use_external ? Aextsm_do_sort(&g_si) : Azaksm_do_sort(&g_si);
  // Stopped by the program or not, the output procedure follows: its RETURN
  // takes AT END rather than stopping the run as a RETURN out of phase.
  g_si.phase = 2;
}

int Asort_sort_output(void) {
  if (stopped()) return 1;
  return g_si.use_external ? Aextsm_sort_output() : Azaksm_sort_output(&g_si);
}

int Asort_merge_input(void) {
  if (g_si.error || g_si.phase == 0) return 1;
  int r = g_si.use_external ? Aextsm_merge_input() : Azaksm_merge_input(&g_si);
  g_si.phase = 2;
  return r;
}

int Asort_prime_merge(void) {
  if (g_si.phase == 0) return 1;
  return g_si.use_external ? Aextsm_prime_merge() : Azaksm_prime_merge(&g_si);
}

void Asort_do_release(void) {
  int file = next_word();
  uint32_t length = object_version() < 80 ? next_word() : (static_cast<uint32_t>(next_word()) << 16 | next_word());
  if (g_si.error) return;
  if (file != g_si.sort_file || g_si.phase != 1) illegal(840, "Illegal RELEASE\n");
  // The record-length item of the sort file's description, when it names
  // one, holds the length; a negative value releases an empty record.
  int64_t depend = 0;
  if (Aload_file(g_si.sort_file) && files::item_number(files::depend_operand(), &depend))
    length = depend > 0 ? static_cast<uint32_t>(std::min<int64_t>(depend, UINT32_MAX)) : 0;
  g_si.record_length = length;
  if (Asort_return == 16) {
    Arca.condition = 1;
    return;
  }
  count_sorted();
  g_si.use_external ? Aextsm_do_release(&g_si) : Azaksm_do_release(&g_si);
}

void Asort_do_return(void) {
  int file = next_word();
  if (g_si.error) {
    Arca.condition = 1;
    return;
  }
  if (file != g_si.sort_file || g_si.phase != 2) illegal(841, "Illegal RETURN\n");
  if (Asort_return == 16) {
    Arca.condition = 1;
    return;
  }
  g_si.use_external ? Aextsm_do_return(&g_si) : Azaksm_do_return(&g_si);
  if (Arca.condition == 0 && Aload_file(g_si.sort_file)) Aset_depend_item(static_cast<long>(g_si.record_length));
}

void Asort_end(void) {
  if (g_si.phase == 0) return;
  ProgramRecord *saved = nullptr;
  if (g_si.program && g_si.program != this_pgm && g_si.phase == 2) {
    SyncPgm();
    saved = this_pgm;
    Aset_pgm(g_si.program);
  }
  g_si.use_external ? Aextsm_end(&g_si) : Azaksm_end(&g_si);
  if (saved) Aset_pgm(saved);
  Asort_return = g_si.error ? 16 : 0;
  g_keys.clear();
  g_using.clear();
  g_giving.clear();
  g_using_flags.clear();
  g_giving_flags.clear();
  g_si.keys = nullptr;
  g_si.program = nullptr;
  g_si.phase = 0;
}

int Asort_get_phase(void) { return static_cast<int>(g_si.phase); }
ProgramRecord *Asort_get_program(void) { return g_si.phase ? g_si.program : nullptr; }

}  // extern "C"
