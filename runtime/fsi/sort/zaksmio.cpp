// The engine's entry points as the SORT and MERGE statements drive them:
// USING input, RELEASE, RETURN and GIVING output through the file layer and
// the I/O handler programs, and the end that reports through the sort file.
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/sortstmt.h"
#include "runtime/internal/startup.h"
#include "runtime/fsi/sort/zaksm.h"

using namespace cobexec::zaksm;
namespace files = cobexec::files;

namespace {

// USING and GIVING progress of the active statement.
struct Progress {
  // Set when the next step has to move on to another file. index starts at -1 because that step
  // increments it before use.
  bool needs_open = true;
  int index = -1;
  bool full = false;  // the GIVING file stopped accepting records
  std::vector<long> merge_status;  // MERGE: -1 not primed, 0 done, else length + 1
  bool ecn3823 = true;
  bool lock_sort = false;
  // Seconds from now(), read only for the trace output.
  double t_start = 0, t_input = 0, t_merge = 0;
} g;

// The record handed back by the engine, kept from one step to the next.
std::vector<unsigned char> g_record;

// The extra byte keeps the buffer from being empty when max_rec is 0. The pointer holds until a
// later call grows the buffer or Azaksm_end frees it.
unsigned char *record_room(const Engine &e) {
  if (g_record.size() < e.max_rec() + 1) g_record.resize(e.max_rec() + 1);
  return g_record.data();
}

double now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The format must take two long values, the whole seconds and the hundredths. The time is cut, not
// rounded: 12.345 prints as 12 and 34.
void trace_time(const char *format, double seconds) {
  long hundredths = static_cast<long>(seconds * 100);
  eprintf(format, hundredths / 100, hundredths % 100);
}

// One file operation: the prologue (PRE handler), the work or the REPLACE
// handler, then the POST handler after success. Non-zero when the status
// begins with "0".
template <typename Work>
int file_step(int kind, int file, const SortInfo *si, Work work) {
  // last_err carries the outcome from stage to stage. A status outside class 0 after the prologue
  // skips both the work and the POST handler, and one left by the POST handler turns the result
  // into 0 as well.
  AbeginFileOp(kind, file, si->statement_addr);
  if (last_err[0] != '0') return 0;
  if (Ahas_io_handler(1)) Ahandle_io(1, kind, file);
  else work();
  if (last_err[0] == '0' && Ahas_io_handler(2)) Ahandle_io(2, kind, file);
  return last_err[0] == '0';
}

int open_file(int file, uint16_t params, const SortInfo *si) {
  // Set before the step, so that the prologue and a handler already find it in place.
  io_params = params;
  return file_step(kFileOpen, file, si, [file] { Afile_open(file); });
}

void close_file(int file, const SortInfo *si) {
  io_params = 0;
  file_step(kFileClose, file, si, [file] { Afile_close(file, 0); });
}

// Reads the next record of file; its length plus 1, 0 at end or failure.
// A REPLACE handler's read has the length the handler returned.
long read_record(int file, const SortInfo *si) {
  const bool handled = Ahas_io_handler(1);
  // Length plus 1 keeps an empty record, returned as 1, apart from the end of the file or a
  // failure, returned as 0.
  if (!file_step(kFileReadNext, file, si, [file] { read_next(file, 0, 0); })) return 0;
  if (!Aload_file(file)) return 0;
  if (handled) return Ahandler_read_record_size + 1;
  return static_cast<long>(files::last_read_length()) + 1;
}

Settings read_settings() {
  Settings s;
  s.sort_memory = ACGetValueLong("SORT_MEMORY", 0);
  s.sort_files = ACGetValueShort("SORT_FILES", 0);
  const char *dir = ACGetValueString("SORT_DIR", 0);
  // A std::string cannot be built from a null pointer; empty selects the default temporary
  // directory.
  s.dir = dir ? dir : "";
  s.system_qsort = ACGetValueBool("USE_SYSTEM_QSORT", 0);
  s.ecn3194 = ACGetValueBool("ECN_3194", 0);
  s.ecn3228 = ACGetValueBool("ECN_3228", 0);
  // Clears what the previous statement left, so it must come before the two assignments to g below
  // and before any caller fills merge_status.
  g = Progress{};
  g.ecn3823 = ACGetValueBool("ECN_3823", 0);
  g.lock_sort = ACGetValueBool("LOCK_SORT", 0);
  return s;
}

uint32_t sort_max(SortInfo *si) {
  if (!Aload_file(si->sort_file)) return 0;
  return files::max_size();
}

// got is a length plus 1 and must not be 0, which would turn into a length of 4294967295.
void add_from(int file, long got) {
  Aload_file(file);
  engine().add(files::record_area(), static_cast<uint32_t>(got - 1));
}

}  // namespace

extern "C" {

void Azaksm_init_sort(SortInfo *si) {
  Settings s = read_settings();
  uint32_t max = sort_max(si);
  // start writes the bounded values back into s, so the setting stored and traced below is the one
  // in use: a SORT_MEMORY of 0 becomes 32, shown as 2.00MB.
  engine().start(si, max, s);
  ACSetValueLong("SORT_MEMORY", 0, static_cast<int32_t>(s.sort_memory));
  if (Atrace_level) {
    eprintf("\nStarting Sort Input\n");
    eprintf(s.system_qsort ? "Using system qsort() function\n" : "Using built-in qksort() function\n");
    eprintf("# of buffers = %ld (%.02fMB)\n", s.sort_memory, static_cast<double>(s.sort_memory) * kMemoryUnit / 1048576.0);
  }
  g.t_start = now();
  Arca.condition = 0;
}

// Does one step per call: opens the next USING file if needed, then reads one record or closes the
// file at its end. Returns 0 to be called again and 1 when the files are used up or an error
// stands.
int Azaksm_sort_input(SortInfo *si) {
  if (si->error) return 1;
  if (g.needs_open) {
    if (++g.index >= si->num_using) return 1;
    int file = si->using_files[g.index];
    uint16_t params = static_cast<uint16_t>(2 | (g.lock_sort ? 0x40 : 0) |
                                            (si->using_open_flags ? si->using_open_flags[g.index] : 0));
    // needs_open stays set after a failed open, so the next call goes on to the following file.
    if (!open_file(file, params, si)) {
      Arca.condition = 0;
      Astd_file_error(file, 1);
      return 0;
    }
    g.needs_open = false;
  }
  int file = si->using_files[g.index];
  long got = read_record(file, si);
  // Tested before got, which is 0 both at the end of the file and on a failure. Only class 1 means
  // the end and leads on to the next file.
  if (last_err[0] == '1') {
    close_file(file, si);
    g.needs_open = true;
    return 0;
  }
  if (!got) {
    // An earlier error is kept. The file stays open here; Azaksm_end closes it.
    if (!si->error) si->error = kUsingRead;
    return 1;
  }
  add_from(file, got);
  return 0;
}

void Azaksm_do_release(SortInfo *si) {
  if (!Aload_file(si->sort_file)) return;
  // The length comes from the statement, not from the size of the area, and add cuts it to the
  // engine's maximum.
  engine().add(files::record_area(), si->record_length);
}

void Azaksm_do_sort(SortInfo *si) {
  Engine &e = engine();
  e.finish_input();
  g.t_input = now();
  if (Atrace_level) {
    trace_time(">>>Begin merge, input phase took %ld.%02ld seconds\n", g.t_input - g.t_start);
    // A sort held in memory has written no chunk and is reported as one.
    eprintf("There are %ld records, %d chunks and %d merge files\n", static_cast<long>(e.records()),
            static_cast<int>(e.chunks_written() ? e.chunks_written() : 1), e.merge_files());
  }
  e.merge();
  if (Atrace_level) {
    if (e.merged()) {
      trace_time(">>>Merge complete, it took %ld.%02ld seconds\n", now() - g.t_input);
      eprintf("We did %d pass%s through the data\n", e.passes(), e.passes() == 1 ? "" : "es");
    } else {
      eprintf(">>>Merge phase skipped\n");
    }
  }
  g.t_merge = now();
  // The USING phase has moved these on; the output phase must start again at the first GIVING
  // file.
  g.needs_open = true;
  g.index = -1;
  (void)si;
}

void Azaksm_do_return(SortInfo *si) {
  Engine &e = engine();
  unsigned char *rec = record_room(e);
  long n = e.next(rec);
  // The end of the data and a failure of the engine both give 0 and so condition 1; only si->error
  // tells them apart.
  if (!n || !Aload_file(si->sort_file)) {
    Arca.condition = 1;
    return;
  }
  uint32_t len = static_cast<uint32_t>(n - 1);
  uint32_t room = files::max_size();
  std::memcpy(files::record_area(), rec, std::min(len, room));
  si->record_length = len;
  Arca.condition = 0;
}

// Does one step per call: closes a finished GIVING file, or opens the next one if needed and
// writes one record. Returns 1 when no file is left or an error stands.
int Azaksm_sort_output(SortInfo *si) {
  if (si->error) return 1;
  Engine &e = engine();
  if (g.full && !g.needs_open) {
    int file = si->giving_files[g.index];
    close_file(file, si);
    // Each GIVING file receives the whole data, so the engine goes back to the first record, but
    // only if another file follows.
    if (g.index + 1 < si->num_giving) e.rewind();
    g.needs_open = true;
    g.full = false;
    return 0;
  }
  if (g.needs_open) {
    if (++g.index >= si->num_giving) return 1;
    int file = si->giving_files[g.index];
    uint16_t params = static_cast<uint16_t>(0x104 | (si->giving_open_flags ? si->giving_open_flags[g.index] : 0));
    g.needs_open = false;
    g.full = false;
    if (!open_file(file, params, si)) {
      Arca.condition = 0;
      Astd_file_error(file, 1);
    }
  }
  int file = si->giving_files[g.index];
  unsigned char *rec = record_room(e);
  long n = e.next(rec);
  if (!n) {
    // needs_open is false here, so the nested call goes straight to the closing branch and the
    // recursion is one level deep. If next failed instead, that call sees si->error and returns 1.
    g.full = true;  // the data is at its end: close on the next step
    return Azaksm_sort_output(si);
  }
  if (!Aload_file(file)) return 0;
  uint32_t len = static_cast<uint32_t>(n - 1), room = files::max_size();
  // A 100-byte record keeps its first 80 bytes in an 80-byte area; a 60-byte one gets 20 spaces
  // behind it if the file's records are fixed.
  if (len > room) len = room;
  unsigned char *area = files::record_area();
  std::memcpy(area, rec, len);
  // A file of variable-length records takes the record's own length (WRITE's
  // length operand); any other writes its whole area, padded.
  if (files::variable_records()) {
    // Programs of object version 60 and up take the length from opB as a long, older ones from the
    // 16-bit regA.
    if (files::object_version() >= 60) mk_long(&opB, len);
    else Arca.regA = static_cast<uint16_t>(len);
  } else if (len < room) {
    std::memset(area + len, ' ', room - len);
  }
  // Must be reset before leaving: while it is non-zero, the bulk-addition callbacks run no
  // paragraph.
  suppress_file_errors = g.ecn3823 ? 0 : 1;
  file_step(kFileWrite, file, si, [file] { write_file(file, 1, 0); });
  // Status classes 2 and 3 end this file only. full makes the next call close it and continue with
  // the following GIVING file.
  if (last_err[0] == '3') {
    g.full = true;
    if (g.ecn3823) file_err(-1, 1, 4);
  } else if (last_err[0] == '2') {
    g.full = true;
    file_err(-1, 1, 4);
  }
  suppress_file_errors = 0;
  return 0;
}

void Azaksm_init_merge(SortInfo *si) {
  Settings s = read_settings();
  uint32_t max = sort_max(si);
  engine().start_merge(si, max, s);
  // Follows read_settings, which replaces g as a whole. A negative file count is taken as no
  // files.
  g.merge_status.assign(static_cast<size_t>(si->num_using > 0 ? si->num_using : 0), -1);
  g.t_start = now();
  Arca.condition = 0;
}

// Opens one USING file per call and reads its first record, so that the merge has one record of
// each file to compare. Returns 1 once no status is -1.
int Azaksm_prime_merge(SortInfo *si) {
  for (size_t i = 0; i < g.merge_status.size(); i++) {
    if (g.merge_status[i] != -1) continue;
    int file = si->using_files[i];
    uint16_t params = static_cast<uint16_t>(2 | (g.lock_sort ? 0x40 : 0) |
                                            (si->using_open_flags ? si->using_open_flags[i] : 0));
    if (!open_file(file, params, si)) {
      // 0 leaves the file out of the merge and keeps later calls from trying it again.
      g.merge_status[i] = 0;
      Arca.condition = 0;
      Astd_file_error(file, 1);
      return 0;
    }
    g.merge_status[i] = read_record(file, si);
    return 0;
  }
  return 1;
}

// Moves one record per call, the lowest among the files' current records, each of which waits in
// its own file's record area. Priming must be complete, since a status of -1 would count as a
// waiting record.
int Azaksm_merge_input(SortInfo *si) {
  Engine &e = engine();
  int low = -1;
  for (size_t i = 0; i < g.merge_status.size(); i++) {
    // With statuses 5, 0 and 9 the second file is passed over and the third is compared with the
    // first.
    if (!g.merge_status[i]) continue;
    if (low < 0) {
      low = static_cast<int>(i);
      continue;
    }
    // Record areas of two files: compared by keys alone, so that equal keys
    // take the lower-numbered file first.
    Aload_file(si->using_files[i]);
    const unsigned char *a = files::record_area();
    Aload_file(si->using_files[low]);
    const unsigned char *b = files::record_area();
    if (e.compare_keys(a, b) < 0) low = static_cast<int>(i);
  }
  if (low < 0) {
    e.finish_merge();
    g.needs_open = true;
    g.index = -1;
    return 1;
  }
  int file = si->using_files[low];
  // The comparisons may have left another file current. The record must be added before the read
  // below replaces it in the area.
  Aload_file(file);
  e.add_merged(files::record_area(), static_cast<uint32_t>(g.merge_status[static_cast<size_t>(low)] - 1));
  long got = read_record(file, si);
  // A read that fails short of the end records the error. Its status becomes 0, so the file drops
  // out like a finished one.
  if (!got && last_err[0] != '1' && !si->error) si->error = kUsingRead;
  g.merge_status[static_cast<size_t>(low)] = got;
  return 0;
}

void Azaksm_end(SortInfo *si) {
  Engine &e = engine();
  // Does nothing if the engine is idle, as on a second call, or if a run unit deeper than the
  // statement's own is ending.
  if (!e.active() || run_unit_level(0) > si->level) return;
  if (Atrace_level) {
    trace_time(">>>All done, output phase took %ld.%02ld seconds\n", now() - g.t_merge);
    eprintf("A total of %ld comparisons were done\n", static_cast<long>(e.comparisons()));
    trace_time(">>>Total time = %ld.%02ld seconds\n", now() - g.t_start);
  }
  // Closes only the files still open, such as those of a statement stopped midway. The list may be
  // null.
  auto close_open = [si](const int16_t *list, int count) {
    for (int i = 0; list && i < count; i++) {
      if (!Aload_file(list[i]) || !files::state_open(files::state())) continue;
      close_file(list[i], si);
    }
  };
  close_open(si->using_files, si->num_using);
  close_open(si->giving_files, si->num_giving);
  uint32_t error = si->error;
  e.end();
  g.merge_status.clear();
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<unsigned char>().swap(g_record);
  // An interrupted merge and a bad key table did no work: a visible FILE
  // STATUS must not read as success.
  static const int kCondition[] = {0, 28, 15, 14, 15, 0, 15, 15};
  // Indexed by the Error code: kNoMemory (1) gives 28 and kWriteFailed (3) gives 14. Codes past
  // the table give 15, and a sort without error reports 0 through the same call.
  int condition = error < 8 ? kCondition[error] : 15;
  if (Aload_file(si->sort_file)) file_err(condition, 0, 10000);
}

}  // extern "C"
