// READ, READ NEXT and PREVIOUS, START, WRITE, REWRITE, DELETE and UNLOCK of
// the current file, with the wait for locked records.
#include <string.h>

#include "cobexec/fsi.h"
#include "cobexec/libcall.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/filedesc.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace cobexec::files {
namespace {

// The one error number that wait_for_lock retries; a failure with another number goes straight to
// fail().
constexpr short kLocked = 5;

// The file's own declarative counts first. Failing that, the open mode picks the offset of a word
// in the program's info block, where non-zero means a declarative for that mode: mode 3 reads the
// word at 30. Another mode leaves the offset at 0, which gives false without touching the block.
bool has_declarative() {
  if (own_declarative()) return true;
  const int m = state_mode(state());
  const int at = m == 1 ? 26 : m == 2 ? 28 : m == 3 ? 30 : m == 6 ? 32 : 0;
  return at && Apgm && be16(Apgm->info, static_cast<size_t>(at)) != 0;
}

// Whether to sleep and try a locked record again.
bool wait_for_lock() {
  if (*Astdlib_f_errno() != kLocked) return false;
  // An unset WAIT_FOR_LOCKS becomes -1 and takes the last branch, as does a value outside 0 to 2:
  // only a program with compat 1 and no declarative waits.
  const int w = ACIsValueSet("WAIT_FOR_LOCKS", 0) ? ACGetValueTinyint("WAIT_FOR_LOCKS", 0) : -1;
  bool wait;
  if (w == 0) wait = false;
  else if (w == 1) wait = !has_declarative();
  else if (w == 2) wait = true;
  else wait = Apgm && Apgm->compat == 1 && !has_declarative();
  if (!wait) return false;
  // The callers loop on this result with no count of tries, so the statement goes on until the
  // lock is gone, another error comes or the setting says not to wait.
  Asleep(200);
  return true;
}

// Common checks: the file selected and open with a handle.
enum class Ready { kYes, kDone };
// An n of -1 keeps the current file. The file must be selected before state() is asked, and both
// error words are cleared so that a later test sees this statement's error alone. On kDone the
// caller returns 0 at once; no condition is set here when Aload_file fails.
Ready prologue(int n, int not_open_condition, long secondary) {
  if (n != -1 && !Aload_file(n)) return Ready::kDone;
  A_cerrno = 0;
  *Astdlib_f_errno() = 0;
  if (!state_open(state())) {
    A_cerrno = secondary;
    set_condition(not_open_condition);
    return Ready::kDone;
  }
  return Ready::kYes;
}

// A non-zero lock gives 0. Without one the value is 1, or 2 in mode 3 when IO_READ_LOCK_TEST is
// on. The read loops set it on each try because they put it back to 0 after the call.
void set_no_lock(int lock) {
  short v = 0;
  if (!lock) v = (state_mode(state()) == 3 && ACGetValueBool("IO_READ_LOCK_TEST", 0)) ? 2 : 1;
  *Astdlib_f_no_lock() = v;
}

// The file system's relation code for START's io_params bits 4-7.
int relation() {
  // The mask leaves out bit 5, which start_file uses for the key size. So 0x71 masks to 0x50 and
  // gives relation 3.
  switch (io_params & 0xD0) {
    case 0x40: return 1;
    case 0x80: return 2;
    case 0x50: return 3;
    case 0x90: return 4;
    default: return 0;
  }
}

// A non-zero high byte wins over the low four bits: 0x0241 gives key 2, 0x0041 gives key 1.
int start_key() { return (io_params >> 8) ? (io_params >> 8) : (io_params & 0x0F); }

void success(bool duplicate, int duplicate_condition) {
  // Drops the two end marks that read_next sets, so a successful statement in either direction
  // leaves neither behind.
  file_ptr[36] &= static_cast<unsigned char>(~6);
  set_condition(duplicate ? duplicate_condition : 0);
}

}  // namespace
}  // namespace cobexec::files

using namespace cobexec::files;

int read_file(int n, int lock) {
  if (prologue(n, 3, 2) == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(18);
    return 0;
  }
  if (org() != kIndexed) {
    set_condition(34);
    return 0;
  }
  int r;
  do {
    set_no_lock(lock);
    r = i_read(h, reinterpret_cast<char *>(record_area()), file_key(io_params & 0xFF));
    *Astdlib_f_no_lock() = 0;
  } while (!r && wait_for_lock());
  if (!r) {
    fail(Stmt::kRead);
    return 0;
  }
  // Error 101 comes with a successful read: the record is delivered and 1 returned, but condition
  // 35 is set instead of 0.
  success(*Astdlib_f_errno() == 101, 35);
  return 1;
}

// Both directions share this body. A non-zero previous picks i_previous and decides which end mark
// is set.
int read_next(int n, int lock, int previous) {
  if (prologue(n, 3, 2) == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(23);
    return 0;
  }
  if (org() != kIndexed) {
    set_condition(34);
    return 0;
  }
  int r;
  do {
    set_no_lock(lock);
    char *rec = reinterpret_cast<char *>(record_area());
    r = previous ? i_previous(h, rec) : i_next(h, rec);
    *Astdlib_f_no_lock() = 0;
  } while (!r && wait_for_lock());
  if (!r) {
    // Error 8 marks the end that was reached, 2 going backward and 4 going forward, before fail()
    // deals with the error.
    if (*Astdlib_f_errno() == 8) file_ptr[36] |= previous ? 2 : 4;
    fail(Stmt::kReadNext);
    return 0;
  }
  success(*Astdlib_f_errno() == 101, 35);
  return 1;
}

int start_file(int n) {
  if (prologue(n, 3, 2) == Ready::kDone) return 0;
  void *h = handle();
  if (!h) {
    set_condition(18);
    return 0;
  }
  if (org() != kIndexed) {
    set_condition(34);
    return 0;
  }
  // Without bit 5 the size passed is 0, whatever regA holds.
  const int size = (io_params & 0x20) ? static_cast<int>(Arca.regA) : 0;
  if (!i_start(h, reinterpret_cast<char *>(record_area()), file_key(start_key()), size, relation())) {
    fail(Stmt::kStart);
    return 0;
  }
  success(false, 0);
  return 1;
}

int write_file(int n, int, int) {
  // Cleared ahead of prologue, so the old condition is gone even when the file cannot be selected.
  Arca.condition = 0;
  if (prologue(n, 1, 2) == Ready::kDone) return 0;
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
  void *h = handle();
  if (!h || org() != kIndexed) {
    set_condition(34);
    return 0;
  }
  if (!i_write(h, reinterpret_cast<char *>(record_area()), static_cast<int>(max_size()))) {
    fail(Stmt::kWrite);
    return 0;
  }
  Aidx_sync(0);
  success(*Astdlib_f_errno() == 101, 29);
  return 1;
}

// A non-zero remove deletes the record, otherwise it is rewritten at the maximum size. Both wait
// for locks as the reads do, but leave the no-lock word alone.
int rewrite_file(int n, int remove) {
  if (prologue(n, 2, 2) == Ready::kDone) return 0;
  if (state_mode(state()) == 1) {
    A_cerrno = 1;
    set_condition(17);
    return 0;
  }
  void *h = handle();
  if (!h || org() != kIndexed) {
    set_condition(34);
    return 0;
  }
  int r;
  do {
    char *rec = reinterpret_cast<char *>(record_area());
    r = remove ? i_delete(h, rec) : i_rewrite(h, rec, static_cast<int>(max_size()));
  } while (!r && wait_for_lock());
  if (!r) {
    fail(remove ? Stmt::kDelete : Stmt::kRewrite);
    return 0;
  }
  Aidx_sync(0);
  success(*Astdlib_f_errno() == 101, 29);
  return 1;
}

// Works on the current file and skips prologue, so the error words stay as they were. With quiet
// set the condition is also kept, which lets a caller unlock without disturbing a statement's
// result. An open file that has no handle or is not indexed still returns 1.
int unlock_file(int quiet) {
  if (!file_ptr) return 0;
  if (!state_open(state())) {
    if (!quiet) set_condition(4);
    return 0;
  }
  if (void *h = handle(); h && org() == kIndexed) i_unlock(h);
  if (!quiet) set_condition(0);
  return 1;
}
