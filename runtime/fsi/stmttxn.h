// The transactions that file statements start themselves: the implied
// start of a run's first updating statement, the transaction around an
// OPEN WITH ROLLBACK, and the own transaction of a CLOSE.
#pragma once

namespace cobexec::files {

// Before an updating statement of a relative or indexed file (OPEN other
// than INPUT, WRITE, REWRITE, DELETE, CLOSE): the implied start when the
// run asks for one. False with file error 22 when it cannot begin.
bool stmt_txn_begin();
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
