// The transactions that file statements start themselves (see stmttxn.h).
#include "runtime/fsi/txn/stmttxn.h"

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/program.h"

namespace cobexec::files {

namespace {
// Runtime flags byte of the descriptor, bit 0.
constexpr unsigned char kOpenedInTxn = 1;
// Objects older than this know nothing of files opened during a transaction.
constexpr int kTxnMarkVersion = 24;
// Header flag: every updating statement runs in a transaction of its own.
constexpr unsigned char kFlagTxnPerStatement = 0x20;
// The statement's own transaction has begun and awaits its commit.
bool g_own_txn = false;
// Statements in progress (stmt_enter less stmt_leave).
int g_depth = 0;
}  // namespace

bool txn_active() { return *Akeldra_i_in_transaction() > 0; }

bool stmt_own_txn_begin() {
  if (g_depth > 1 || g_own_txn || !Apgm || !(Apgm->header_flags & kFlagTxnPerStatement)) return true;
  if (!i_begin(1)) {
    *Astdlib_f_errno() = 22;
    return false;
  }
  g_own_txn = true;
  if (txn_active()) *Akeldra_i_implied_transaction() = 1;
  return true;
}

void stmt_enter() { ++g_depth; }

bool stmt_leave() {
  const bool ok = stmt_own_txn_commit();
  if (g_depth > 0) --g_depth;
  return ok;
}

bool stmt_own_txn_commit() {
  if (g_depth > 1 || !g_own_txn) return true;
  g_own_txn = false;
  const long saved = A_cerrno;
  const bool committed = i_commit(1) != 0;
  A_cerrno = saved;
  if (!txn_active()) *Akeldra_i_implied_transaction() = 0;
  if (committed) return true;
  *Astdlib_f_errno() = 22;
  return false;
}

int stmt_txn_end(int result, Stmt s) {
  if (stmt_leave()) return result;
  fail(s);
  return 0;
}

bool stmt_txn_begin() {
  if (!stmt_own_txn_begin()) return false;
  if (Aimplied_starts != 1) return true;
  if (!i_begin(1)) {
    *Astdlib_f_errno() = 22;
    return false;
  }
  Aimplied_starts = 2;
  return true;
}

void mark_opened_in_txn() {
  if (object_version() >= kTxnMarkVersion && txn_active()) Aext_file[36] |= kOpenedInTxn;
}

bool opened_in_txn() { return object_version() >= kTxnMarkVersion && (Aext_file[36] & kOpenedInTxn); }

bool stmt_txn_refused() {
  if (object_version() < kTxnMarkVersion || !txn_active()) return false;
  if (opened_in_txn() || state_mode(state()) == 1) return false;
  *Astdlib_f_errno() = 22;
  *Astdlib_f_log_errno() = 13;
  return true;
}

}  // namespace cobexec::files
