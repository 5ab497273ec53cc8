// The transaction log's hooks in the record operations of indexed files.
// A write, rewrite or delete through a handle opened with K5_ROLLBACK inside
// a transaction first logs the before-image of the record's primary key,
// then runs, then leaves the record locked until the transaction ends.
#pragma once

#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {

// Whether the operation on h must keep a before-image.
bool tx_wanted(const Handle &h);
// Whether a rollback or recovery is undoing changes: its writes must be
// done when they return.
bool tx_restoring();
// Logs the state of the primary key of record; mark is where the log stood.
int tx_before(Handle &h, const char *record, long &mark, bool write);
// After the operation: on success locks the record for the transaction,
// on failure takes the image back out of the log. Returns err, or the
// log's own failure.
int tx_after(Handle &h, const char *record, long mark, int err);
// A handle closes (last: its file closes too): the transaction keeps its
// locks without it.
void tx_closing(Handle &h, bool last);
// Before the first open of a file in this process: recovers the logs of
// dead processes that name it.
void tx_before_open(const char *name);

// kOk when no transaction holds the primary key of record as deleted
// (else kRecLocked): a write of it would be lost to that one's rollback.
int tx_key_free(Handle &h, const char *record);

// write: the operation adds a record (its key may be a deleted one).
// Relative files: logs the slot of record number (slot bytes at offset)
// before a write, rewrite or delete through h changes it, and holds the
// record for the transaction. kOk, or the error that stops the operation.
struct RsHandle;
int tx_rel_image(RsHandle &h, int fd, uint64_t number, uint64_t slot, uint64_t offset);
// A relative handle closes: the transaction keeps its records without it.
void tx_rel_closing(RsHandle &h);

template <class Op>
int tx_guarded(Handle &h, const char *record, bool write, Op op) {
  if (write) {
    int err = tx_key_free(h, record);
    if (err != kOk) return err;
  }
  if (!tx_wanted(h)) return op();
  long mark = 0;
  h.tx_key_absent = h.tx_stored = false;
  int err = tx_before(h, record, mark, write);
  // Only a write may skip its look at the primary key: a rewrite or delete
  // of an absent key fails through that look.
  if (!write) h.tx_key_absent = false;
  if (err == kOk) {
    const int result = op();
    h.tx_key_absent = false;
    err = tx_after(h, record, mark, result);
  }
  h.tx_key_absent = h.tx_stored = false;
  return err;
}

}  // namespace keldra
