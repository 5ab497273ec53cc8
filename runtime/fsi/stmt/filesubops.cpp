// The file sub-operations of Ext and Ext2: DELETE FILE, the ADVANCING
// amounts, READ PREVIOUS, UNLOCK ALL, the full-record flag and the
// transaction statements, each through the file-statement frame.
#include <string.h>

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/fsi/stmt/filename.h"
#include "runtime/fsi/filestart.h"
#include "runtime/fsi/stmt/stmtprologue.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/extbytes.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/thread.h"

using namespace cobexec::files;

// Returns 1 only when the file is gone; otherwise 0, with the reason left in the condition or
// passed to fail, except that a failed select_file returns before either is touched.
int remove_file(void) {
  if (!select_file(-1)) return 0;
  // Both error values start at zero so that the test after a failed removal sees only what this
  // removal set.
  A_cerrno = 0;
  *Astdlib_f_errno() = 0;
  trace_statement("delete file");
  const uint16_t st = state();
  if (st == kStateClosedWithLock) {
    set_condition(5);
    return 0;
  }
  if (state_open(st)) {
    set_condition(6);
    return 0;
  }
  int kind = kNameOrdinary;
  const std::string name = translate_name(assign_name(), &kind);
  if (kind == 0 || kind == 3) {
    A_cerrno = 1;
    set_condition(7);
    return 0;
  }
  const int o = org();
  const int ok = search_and_remove(name, kind, [o](const char *n) {
    return o == kIndexed ? i_remove(n) : o == kRelative ? FSI_r_remove(n) : FSI_s_remove(n);
  });
  if (!ok) {
    // A removal that failed without setting an error is given 15, so fail never starts from a zero
    // error.
    if (!*Astdlib_f_errno()) *Astdlib_f_errno() = 15;
    fail(Stmt::kDeleteFile);
    return 0;
  }
  set_condition(0);
  return 1;
}

// Asks the open file's handler for its id as text and parses it as decimal: "42" gives 42, while
// text with no leading number leaves end at text and gives -1, as does a file that is not open.
long AgetFileId(int n) {
  if (!Aload_file(n) || !state_open(state())) return -1;
  void *h = handle();
  if (!h) return -1;
  char text[256] = {};
  int ok = org() == kIndexed ? i_info(h, -12, text)
           : org() == kRelative ? FSI_r_info(h, -12, text, sizeof text)
                                : FSI_s_info(h, -12, text, sizeof text);
  if (!ok) return -1;
  char *end = nullptr;
  const long id = strtol(text, &end, 10);
  return end == text ? -1 : id;
}

namespace cobexec::files {
namespace {

void delete_file_body(int) { remove_file(); }
void read_previous_body(int file) { read_next(file, 0, 1); }
void read_previous_lock_body(int file) { read_next(file, 1, 1); }
void unlock_all_body(int) { close_files(0, 1, 1); }

// The in-commit flag stays up until close_files has returned, and Alog_set_err picks up the result
// of i_commit before the unlocking starts. Aimplied_starts never drops below 1 here: 3 becomes 2,
// but 1 stays 1.
void commit_body(int) {
  *Astdlib_f_errno() = 0;
  *Akeldra_i_in_commit() = 1;
  i_commit(0);
  Alog_set_err();
  if (Aimplied_starts > 1) --Aimplied_starts;
  close_files(0, 1, 1);
  *Akeldra_i_in_commit() = 0;
  if (ACGetValueBool("FLUSH_ON_COMMIT", 0)) Aidx_sync(1);
}

void start_body(int) {
  *Astdlib_f_errno() = 0;
  // A start inside a running transaction begins nothing; it records log error 16, which
  // Alog_set_err then handles like a failure of i_begin.
  if (*Akeldra_i_in_transaction()) *Astdlib_f_log_errno() = 16;
  else i_begin(0);
  Alog_set_err();
}

void rollback_body(int) {
  *Astdlib_f_errno() = 0;
  *Akeldra_i_in_commit() = 1;
  Arollback();
  *Akeldra_i_in_commit() = 0;
  Alog_set_err();
  if (Aimplied_starts > 1) --Aimplied_starts;
}

}  // namespace

void RemoveFile() {
  const int file = extops::next_word();
  Aload_file(file);
  file_kind_op(kFileDeleteFile, file, false, delete_file_body);
}

// Leaves the amount in advance_amt for a later WRITE: with 3 in regA, kind 6 gives -3 and kind 8
// gives 3.
void Advance(int kind) {
  switch (kind) {
    case 6: advance_amt = -static_cast<int>(Arca.regA); break;
    case 8: advance_amt = Arca.regA; break;
    case 10: advance_amt = -10000; break;
    case 117: advance_amt = 0; break;  // AdvNone: the WRITE moves to no new line
    default: advance_amt = 10000; break;
  }
}

void ReadPrevious(int s, int lock) {
  const int file = static_cast<int>(extops::operand(s));
  // Kind and body must agree on the lock: a REPLACE handler sees only the kind, the built-in read
  // only the body.
  file_kind_op(lock ? kFileReadPreviousLock : kFileReadPrevious, file, false,
               lock ? read_previous_lock_body : read_previous_body);
  Acount_io_switch();
}

// File -1 with these four kinds makes Ahandle_io build a request without a file.
void UnlockAll() { file_kind_op(kFileUnlockAll, -1, false, unlock_all_body); }
void CommitTran() { file_kind_op(kFileCommit, -1, true, commit_body); }
void StartTran() { file_kind_op(kFileStartTransaction, -1, true, start_body); }
void RollbackTran() { file_kind_op(kFileRollback, -1, true, rollback_body); }

void FullRec() {
  // The flag serves one WRITE: file_op2 reads it and clears it before the work.
  if (ThreadRecord *t = ApCurThread) t->file_state = static_cast<unsigned char>(t->file_state | kFileStateFullRecord);
}

void StFileId(int file) {
  const uint16_t d = extops::next_word();
  // A file without an id yields -1, which is moved to the destination like any other value.
  const long id = AgetFileId(file);
  AloadAStd(d);
  opB = OperandRecord{};
  opB.value64 = id;
  A_cvt_dec(&opB, id, 1, extops::program_cvt());
  opB.digits = opB.sigDigits;
  int16_t result = 0, condition = 0;
  ops::move_num(&opA, &opB, 0, &result, &condition, extops::program_cvt());
}

}  // namespace cobexec::files
