// READ, READ NEXT and PREVIOUS, START, WRITE, REWRITE, DELETE and UNLOCK of
// the current file, with the wait for locked records.
#include <string.h>

#include <algorithm>
#include <vector>

#include "cobexec/fsi.h"
#include "cobexec/libcall.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/fsi/stmt/stmtprologue.h"
#include "runtime/fsi/txn/stmttxn.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/alphamap.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace cobexec::files {
namespace {

constexpr short kLocked = 5;

bool has_declarative() {
  if (own_declarative()) return true;
  const int m = state_mode(state());
  const int at = m == 1 ? 26 : m == 2 ? 28 : m == 3 ? 30 : m == 6 ? 32 : 0;
  return at && Apgm && be16(Apgm->info, static_cast<size_t>(at)) != 0;
}

// Whether to sleep and try a locked record again.
bool wait_for_lock() {
  if (*Astdlib_f_errno() != kLocked) return false;
  const int w = ACGetValueShort("WAIT_FOR_LOCKS", 0);
  bool wait;
  if (w == 0) wait = false;
  else if (w == 1) wait = !has_declarative();
  else if (w == 2) wait = true;
  else wait = Apgm && Apgm->compat == 1 && !has_declarative();
  if (!wait) return false;
  Asleep(200);
  return true;
}

// The statement's prologue: the file selected, the statement counted and
// traced (trace: the trace line's text, a printf format), then the file
// checked open.
enum class Ready { kYes, kDone };
template <typename... Args>
Ready prologue(int n, int not_open_condition, long secondary, const char *trace, Args... args) {
  if (!select_file(n)) return Ready::kDone;
  A_cerrno = 0;
  *Astdlib_f_errno() = 0;
  count_statement();
  if (f_trace) trace_statement(trace, args...);  // (no formatted text for a statement without the trace)
  if (!state_open(state())) {
    A_cerrno = secondary;
    set_condition(not_open_condition);
    return Ready::kDone;
  }
  return Ready::kYes;
}

// Sets the no-lock word for one read and answers it, for the read to clear
// after the call without asking for the word again.
short *set_no_lock(int lock) {
  short v = 0;
  if (!lock) v = (state_mode(state()) == 3 && ACGetValueBool("IO_READ_LOCK_TEST", 0)) ? 2 : 1;
  short *word = Astdlib_f_no_lock();
  *word = v;
  return word;
}

// The file system's relation code for START's io_params bits 4-7.
int relation() {
  switch (io_params & 0xD0) {
    case 0x40: return 1;
    case 0x80: return 2;
    case 0x50: return 3;
    case 0x90: return 4;
    default: return 0;
  }
}

const char *relation_name() {
  static const char *const kNames[] = {"equal", "not less", "greater", "less", "not greater"};
  return kNames[relation()];
}

int start_key() { return (io_params >> 8) ? (io_params >> 8) : (io_params & 0x0F); }

// The record number that RELATIVE KEY names; false with the status set when
// it cannot be a record number.
bool key_number(long *number) {
  int64_t v = 0;
  item_number(relative_key(), &v);
  *number = static_cast<long>(v);
  return true;
}

// The length of rec[0, length) without its trailing spaces, eight bytes
// at a time: a report line is mostly the spaces after its text.
int text_end(const char *rec, int length) {
  constexpr uint64_t kSpaces = 0x2020202020202020ull;
  while (length >= 8) {
    uint64_t w;
    memcpy(&w, rec + length - 8, 8);
    if (w != kSpaces) break;
    length -= 8;
  }
  while (length > 0 && rec[length - 1] == ' ') --length;
  return length;
}

// Pads a short line-sequential record with spaces to the maximum size.
void pad_record(int length) {
  const uint32_t max = max_size();
  if (length >= 0 && static_cast<uint32_t>(length) < max) memset(record_area() + length, ' ', max - length);
}

// Whether a call that succeeded met a duplicate key (101): only indexed
// files have keys, so the others ask no error word.
bool duplicate_key() { return org() == kIndexed && *Astdlib_f_errno() == 101; }

void success(bool duplicate, int duplicate_condition) {
  *runtime_flags() &= static_cast<unsigned char>(~6);
  set_condition(duplicate ? duplicate_condition : 0);
}

// A read's result as a record length: indexed reads give the length,
// relative and sequential reads the length plus 1.
uint32_t read_length(int r) {
  const int n = org() == kIndexed ? r : r - 1;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// The record that a read left in the area: its length for the DEPENDING ON
// item and for SORT and MERGE USING.
void record_read(int r) {
  const uint32_t n = read_length(r);
  set_last_read_length(n);
  if (depend_operand()) Aset_depend_item(static_cast<long>(n));
}

// The length that WRITE or REWRITE sends: the length operand for a file of
// variable-length records, else the maximum size. False with condition 20
// for a length outside the record sizes (semantics level 20 and later).
bool record_length(int *length) {
  const uint32_t max = max_size();
  *length = static_cast<int>(max);
  if (!variable_records()) return true;
  const int64_t n = length_operand();
  if (n == 0) return true;
  if (n < static_cast<int64_t>(min_size()) || n > static_cast<int64_t>(max)) {
    if (semantics_level() >= 20) {
      set_condition(20);
      return false;
    }
    if (n < 0 || n > static_cast<int64_t>(max)) return true;
  }
  *length = static_cast<int>(n);
  return true;
}

}  // namespace
}  // namespace cobexec::files

using namespace cobexec::files;

int read_file(int n, int lock) {
  if (!select_file(n)) return 0;
  // The file is selected: the prologue (file -1) does not look it up again.
  const bool indexed = org() == kIndexed;
  const Ready ready = indexed ? prologue(-1, 3, 2, "read%s key %d", lock ? "," : " no lock,", io_params & 0xFF)
                              : prologue(-1, 3, 2, "read%s", lock ? "" : " no lock");
  if (ready == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(18);
    return 0;
  }
  if (org() == kSequential) {
    set_condition(22);
    return 0;
  }
  long number = 0;
  if (org() == kRelative) key_number(&number);
  int r;
  do {
    short *no_lock = set_no_lock(lock);
    char *rec = reinterpret_cast<char *>(record_area());
    r = org() == kIndexed ? i_read(h, rec, file_key(io_params & 0xFF)) : FSI_r_read(h, rec, number);
    *no_lock = 0;
  } while (!r && wait_for_lock());
  if (!r) {
    fail(Stmt::kRead);
    return 0;
  }
  const bool duplicate = duplicate_key();
  record_read(r);
  success(duplicate, 35);
  return 1;
}

int read_next(int n, int lock, int previous) {
  if (prologue(n, 3, 2, "%s%s", previous ? "previous" : "next", lock ? "" : " no lock") == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(23);
    return 0;
  }
  if (org() == kSequential && previous) {
    set_condition(22);
    return 0;
  }
  // ICOBOL_FILE_SEMANTICS: turning back at an end reads twice, so that the
  // record at the end is not returned a second time.
  const bool turn = Aicobol_file_semantics && (*runtime_flags() & (previous ? 4 : 2));
  int r;
  for (int reads = turn ? 2 : 1; reads > 0; --reads) {
    do {
      short *no_lock = set_no_lock(lock);
      char *rec = reinterpret_cast<char *>(record_area());
      if (org() == kIndexed) r = previous ? i_previous(h, rec) : i_next(h, rec);
      else if (org() == kRelative) r = previous ? FSI_r_previous(h, rec) : FSI_r_next(h, rec);
      else r = FSI_s_read(h, rec);
      *no_lock = 0;
    } while (!r && wait_for_lock());
    if (!r) break;
  }
  if (org() == kSequential && (state() & kStateReversed)) {
    // Backwards: step over the record just read and the one before it. The
    // step back from the first record leaves no position, which is the end.
    if (!r && *Astdlib_f_errno() == 9) *Astdlib_f_errno() = 8;
    if (r && !FSI_s_seek(h, -2L * (r - 1), 1)) r = 0;
  }
  if (!r) {
    if (*Astdlib_f_errno() == 8) *runtime_flags() |= previous ? 2 : 4;
    fail(Stmt::kReadNext);
    return 0;
  }
  const bool duplicate = duplicate_key();
  if (org() == kIndexed) {
    saved_key_store(record_area());
  } else if (org() == kSequential) {
    if (const uint16_t alphabet = codeset_in())  // CODE-SET
      Aalpha_translate(record_area(), static_cast<uint32_t>(r - 1), alphabet);
    bool strip = false;
    const int kind = record_kind(&strip);
    if (kind == -3 || strip) pad_record(r - 1);
  } else if (org() == kRelative) {
    if (!store_number(relative_key(), *Astdlib_r_recno()) && semantics_level() >= 5) {
      set_condition(37);
      return 0;
    }
  }
  record_read(r);
  success(duplicate, 35);
  return 1;
}

int start_file(int n) {
  if (prologue(n, 3, 2, "start %s, key %d", relation_name(), start_key()) == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(18);
    return 0;
  }
  if (org() == kSequential) {
    set_condition(22);
    return 0;
  }
  const int size = (io_params & 0x20) ? static_cast<int>(Arca.regA) : 0;
  long number = 0;
  if (org() == kRelative) key_number(&number);
  const int ok = org() == kIndexed
                     ? i_start(h, reinterpret_cast<char *>(record_area()), file_key(start_key()), size, relation())
                     : FSI_r_start(h, number, relation());
  if (!ok) {
    fail(Stmt::kStart);
    return 0;
  }
  if (org() == kIndexed) saved_key_invalidate();
  success(false, 0);
  return 1;
}

static int write_body(int n, int next, int keep_spaces) {
  Arca.condition = 0;
  if (prologue(n, 1, 2, "write") == Ready::kDone) return 0;
  const int m = state_mode(state());
  if (m == 1) {
    set_condition(16);
    return 0;
  }
  if (access_mode() == 1 && m == 3) {
    A_cerrno = 1;
    set_condition(10);
    return 0;
  }
  if (org() != kSequential && (!stmt_txn_begin() || stmt_txn_refused())) {
    fail(Stmt::kWrite);
    return 0;
  }
  void *h = handle();
  if (!h) {
    set_condition(34);
    return 0;
  }
  char *rec = reinterpret_cast<char *>(record_area());
  int length;
  if (!record_length(&length)) return 0;
  bool end_of_page = false;
  int ok;
  if (org() == kIndexed) {
    if (saved_key_check(record_area(), false)) {
      set_condition(39);
      return 0;
    }
    ok = i_write(h, rec, length);
    if (ok) saved_key_store(record_area());
  } else if (org() == kRelative) {
    if (access_mode() == 1 || next) {
      ok = FSI_r_write(h, rec, length, -1);
      if (ok && !store_number(relative_key(), *Astdlib_r_recno()) && semantics_level() >= 5) {
        A_cerrno = 1;
        set_condition(38);
        return 0;
      }
    } else {
      long number = 0;
      key_number(&number);
      if (number < 0 || (number == 0 && !ACGetValueBool("ALLOW_REL_RANDOM_KEY_0", 0))) {
        set_condition(11);
        return 0;
      }
      ok = FSI_r_write(h, rec, length, number);
    }
  } else {
    bool strip = false;
    record_kind(&strip);
    if (strip && !keep_spaces && length > 0 && rec[length - 1] == ' ') {
      // Trailing spaces go, but the record keeps at least MIN_REC_SIZE bytes.
      int keep = fsi::min_rec_size();
      if (keep < 0) keep = 0;
      if (keep < length) length = std::max(keep, text_end(rec, length));
    }
    end_of_page = has_linage() && linage_write();
    if (const uint16_t alphabet = codeset_out())
      Aalpha_translate(reinterpret_cast<unsigned char *>(rec), static_cast<uint32_t>(length), alphabet);
    ok = FSI_s_write(h, rec, length, advance_amt);
    advance_amt = (Apgm && (Apgm->header_flags & 0x08)) ? 1 : -1;
  }
  if (!ok) {
    fail(Stmt::kWrite);
    return 0;
  }
  if (org() != kSequential) Aidx_sync(0);
  success(duplicate_key(), 29);
  if (end_of_page) Arca.condition = 1;  // END-OF-PAGE
  return 1;
}

static int rewrite_body(int n, int remove) {
  if (prologue(n, 2, 2, "%s", remove ? "delete" : "rewrite") == Ready::kDone) return 0;
  if (state_mode(state()) == 1) {
    A_cerrno = 1;
    set_condition(17);
    return 0;
  }
  if (org() != kSequential && (!stmt_txn_begin() || stmt_txn_refused())) {
    fail(remove ? Stmt::kDelete : Stmt::kRewrite);
    return 0;
  }
  void *h = handle();
  if (!h) {
    set_condition(34);
    return 0;
  }
  if (org() == kSequential && remove) {
    set_condition(22);
    return 0;
  }
  long number = 0;
  if (org() == kRelative && access_mode() != 1) key_number(&number);
  int length = 0;
  if (!remove && !record_length(&length)) return 0;
  std::vector<unsigned char> own_key;
  bool swapped = false;
  if (org() == kIndexed && has_saved_key()) {
    const int check = saved_key_check(record_area(), true);
    if (check < 0) {
      *Astdlib_f_errno() = 9;  // no current record
      fail(remove ? Stmt::kDelete : Stmt::kRewrite);
      return 0;
    }
    if (check && !remove) {
      set_condition(39);
      return 0;
    }
    if (check && remove) {
      // DELETE removes the record last read, whatever the area holds now.
      try {
        saved_key_swap(record_area(), &own_key);
        swapped = true;
      } catch (...) {
        *Astdlib_f_errno() = 14;
        fail(Stmt::kDelete);
        return 0;
      }
    }
  }
  if (org() == kSequential)  // CODE-SET, once: the lock retries below send the same bytes
    Aalpha_translate(record_area(), static_cast<uint32_t>(length), codeset_out());
  int r;
  do {
    char *rec = reinterpret_cast<char *>(record_area());
    if (org() == kIndexed) r = remove ? i_delete(h, rec) : i_rewrite(h, rec, length);
    else if (org() == kRelative) r = remove ? FSI_r_delete(h, number) : FSI_r_rewrite(h, rec, length, number);
    else r = FSI_s_rewrite(h, rec, length);
  } while (!r && wait_for_lock());
  if (swapped) saved_key_restore(record_area(), own_key);
  if (!r) {
    fail(remove ? Stmt::kDelete : Stmt::kRewrite);
    return 0;
  }
  Aidx_sync(0);
  success(duplicate_key(), 29);
  return 1;
}

// The statement's own transaction ends after the statement, whether it
// succeeded or not.
int write_file(int n, int next, int keep_spaces) {
  stmt_enter();
  return stmt_txn_end(write_body(n, next, keep_spaces), Stmt::kWrite);
}

int rewrite_file(int n, int remove) {
  stmt_enter();
  return stmt_txn_end(rewrite_body(n, remove), remove ? Stmt::kDelete : Stmt::kRewrite);
}

int unlock_file(int quiet) {
  if (!file_ptr) {
    if (!quiet) select_file(-1);
    return 0;
  }
  if (!quiet) trace_statement("unlock");
  if (!state_open(state())) {
    if (!quiet) set_condition(4);
    return 0;
  }
  if (void *h = handle(); h && org() == kIndexed) i_unlock(h);
  else if (h && org() == kRelative) FSI_r_unlock(h);
  if (!quiet) set_condition(0);
  return 1;
}
