// Transactions over every file system that takes part (started later, or
// reporting a positive interface version). The indexed-file library is
// served by its transaction log, called before the others, and keeps the
// BEGIN nesting count; "99" in the log error word says that not every file
// system took part.
#include <string.h>

#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/internal/services.h"

// How often the file layer was asked to commit and to roll back (tests).
int Atransaction_commits = 0;
int Atransaction_rollbacks = 0;

namespace fsi {
namespace {

int g_no_transactions = -1;

bool no_transactions() {
  if (g_no_transactions < 0) g_no_transactions = ACGetValueBool("NO_TRANSACTIONS", 0) ? 1 : 0;
  return g_no_transactions != 0;
}

bool is_keldra(int i) { return strcmp(file_table[i].name, "KELDR") == 0; }

bool takes_part(int i) { return file_table[i].deferred || inner_vers[i] > 0; }

// Calls the slot of every file system that takes part, KELDR left out,
// until one fails; notes where the log error word says 99 or a file system
// stayed out. False at the first failure.
template <typename Call>
bool each(bool *noted, Call call) {
  for (int i = 0; i < num_file_systems; ++i) {
    if (is_keldra(i)) continue;
    const FileSystemOps *t = ops(i);
    if (!t || !takes_part(i)) {
      *noted = true;
      continue;
    }
    if (!call(t)) return false;
    if (*Astdlib_f_log_errno() == 99) *noted = true;
  }
  return true;
}

void mark(bool noted) {
  if (noted) *Astdlib_f_log_errno() = 99;
}

// Commit (rollback false) or rollback: the shared steps.
int finish(int context, bool rollback) {
  short *count = Akeldra_i_in_transaction();
  --*count;
  if (*count > 0) return 1;
  bool noted = false;
  auto slot = [&](const FileSystemOps *t, int value) {
    if (rollback) return !t->rollback || t->rollback(value);
    return !t->commit || t->commit(value);
  };
  if (*count < 0) {
    // A COMMIT or ROLLBACK without BEGIN: the log is not involved.
    *count = 0;
    if (context != 0) return 1;
    if (!each(&noted, [&](const FileSystemOps *t) { return slot(t, 2); })) return 0;
    mark(noted);
    return 1;
  }
  if (rollback) {
    if (!Alog_rollback()) return 0;
  } else {
    // Every commit but a statement's own (context 1) is one the program
    // asked for: the log then writes back what the files hold back, as it
    // does for a COMMIT statement, which holds the in-commit word already.
    short *in_commit = Akeldra_i_in_commit();
    const short was = *in_commit;
    if (context != 1) *in_commit = 1;
    const int committed = Alog_commit();
    *in_commit = was;
    if (!committed) return 0;
  }
  if (!each(&noted, [&](const FileSystemOps *t) { return slot(t, context); })) return 0;
  if (rollback) {
    mark(noted);
    return 1;
  }
  if (noted) {
    if (!Alog_end_commit()) return 0;
    mark(true);
    return 1;
  }
  return Alog_end_commit() ? 1 : 0;
}

}  // namespace

void reset_transactions_for_tests() { g_no_transactions = -1; }

}  // namespace fsi

extern "C" {

COBEXEC_API int i_begin(int value) {
  if (fsi::no_transactions()) return 1;
  short *count = Akeldra_i_in_transaction();
  if ((*count)++ != 0) return 1;
  if (!Alog_begin(value)) {
    --*count;
    return 0;
  }
  bool noted = false;
  for (int i = 0; i < num_file_systems; ++i) {
    if (fsi::is_keldra(i)) continue;
    const FileSystemOps *t = fsi::ops(i);
    if (!t || !fsi::takes_part(i) || !t->begin) {
      noted = true;
      continue;
    }
    if (!t->begin()) {
      const fsi::SavedErrors saved = fsi::save_errors();
      for (int j = i - 1; j >= 0; --j) {
        const FileSystemOps *u = fsi::ops(j);
        if (!fsi::is_keldra(j) && u && u->rollback) u->rollback(value);
      }
      --*count;
      fsi::restore_errors(saved);
      return 0;
    }
    if (*Astdlib_f_log_errno() == 99) noted = true;
  }
  fsi::mark(noted);
  return 1;
}

COBEXEC_API int i_commit(int context) {
  ++Atransaction_commits;
  if (fsi::no_transactions()) return 1;
  return fsi::finish(context, false);
}

COBEXEC_API int i_rollback(int context) {
  ++Atransaction_rollbacks;
  if (fsi::no_transactions()) return 1;
  return fsi::finish(context, true);
}

COBEXEC_API int i_recover(void) {
  if (!Alog_recover()) return 0;
  bool noted = false;
  if (!fsi::each(&noted, [](const FileSystemOps *t) { return !t->recover || t->recover(); }))
    return 0;
  fsi::mark(noted);
  return 1;
}

}  // extern "C"
