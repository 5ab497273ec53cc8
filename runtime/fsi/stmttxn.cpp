// The transactions that file statements start themselves (see stmttxn.h).
#include "runtime/fsi/stmttxn.h"

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/filedesc.h"
#include "runtime/internal/program.h"

namespace cobexec::files {

namespace {
// Runtime flags byte of the descriptor, bit 0.
constexpr unsigned char kOpenedInTxn = 1;
// Objects older than this know nothing of files opened during a transaction.
constexpr int kTxnMarkVersion = 24;
}  // namespace

bool txn_active() { return *Akeldra_i_in_transaction() > 0; }

bool stmt_txn_begin() {
  if (Aimplied_starts != 1) return true;
  if (!i_begin(1)) {
    *Astdlib_f_errno() = 22;
    return false;
  }
  Aimplied_starts = 2;
  return true;
}

void mark_opened_in_txn() {
  if (object_version() >= kTxnMarkVersion && txn_active()) file_ptr[36] |= kOpenedInTxn;
}

bool opened_in_txn() { return object_version() >= kTxnMarkVersion && (file_ptr[36] & kOpenedInTxn); }

bool stmt_txn_refused() {
  if (object_version() < kTxnMarkVersion || !txn_active()) return false;
  if (opened_in_txn() || state_mode(state()) == 1) return false;
  *Astdlib_f_errno() = 22;
  *Astdlib_f_log_errno() = 13;
  return true;
}

}  // namespace cobexec::files
