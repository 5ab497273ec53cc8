// The transactions that file statements start themselves: the implied
// start of a run's first updating statement, the transaction around an
// OPEN WITH ROLLBACK, and the own transaction of a CLOSE.
#pragma once

#include "runtime/fsi/stmt/filedesc.h"

namespace cobexec::files {

// Before an updating statement of a relative or indexed file (OPEN other
// than INPUT, WRITE, REWRITE, DELETE): the statement's own transaction when
// the program asks for one per statement, then the implied start when the
// run asks for one. False with file error 22 when either cannot begin.
bool stmt_txn_begin();
// CLOSE begins the statement's own transaction only, never the implied one.
bool stmt_own_txn_begin();
// Around OPEN, WRITE, REWRITE, DELETE and CLOSE: a statement run by
// another (a CLOSE of COMMIT's unlock) takes part in the outer one's
// transaction. stmt_leave commits the statement's own transaction, also
// after a failed statement, keeping the secondary status; false with file
// error 22 when the commit fails.
void stmt_enter();
bool stmt_leave();
// CLOSE commits its own transaction before it reports its status.
bool stmt_own_txn_commit();
// stmt_leave, then result, or 0 after mapping the failed commit into the
// status of s.
int stmt_txn_end(int result, Stmt s);
// WRITE, REWRITE and DELETE inside a transaction refuse a file that was not
// opened during one and is not open INPUT: true (file error 22, log error
// 13) when the current file is refused.
bool stmt_txn_refused();
// Whether a transaction is active (the library's BEGIN count).
bool txn_active();
// The current file was opened while a transaction was active.
void mark_opened_in_txn();
bool opened_in_txn();

}  // namespace cobexec::files
