// vexel-standin's transactions: one per connection, across the data files
// it writes. Each file joins at its first write inside the transaction by
// opening an SQLite savepoint on the file's database; save points are
// nested savepoints, the end releases or rolls back every file. While a
// transaction holds a file, writes of other connections to it give 42.
#ifndef PLATFORM_VEXELSRV_TXN_H
#define PLATFORM_VEXELSRV_TXN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "store.h"

namespace vexelsrv {

// Error numbers of the transaction calls.
enum TxnErr : int {
  kNoTran = 71,      // an end, abort or save point without a transaction
  kTranActive = 72,  // a begin while one is active
};

// Held through a write: a file joins a transaction only while no write
// that checked it is still running, so no other connection's write can
// land inside the transaction's savepoint.
using WriteGate = std::shared_lock<std::shared_mutex>;

class Txn {
 public:
  explicit Txn(int conn) : conn_(conn) {}
  ~Txn() { abort(); }
  Txn(const Txn &) = delete;
  Txn &operator=(const Txn &) = delete;

  bool active() const { return active_; }
  // The running transaction's number, 0 without one.
  int32_t number() const { return active_ ? number_ : 0; }
  // Begins; the transaction's number in number.
  int begin(int32_t &number);
  // Before a write of this connection to f: joins f to an active
  // transaction; 42 when another connection's transaction holds f (under
  // the write-waiting lock mode, 3, the write waits for that transaction
  // to end instead, as long as the connection's lock wait for f allows,
  // then 827). The gate is held on return, for the write.
  int before_write(const std::shared_ptr<DataFile> &f, WriteGate &gate);
  // How long this connection's waits for f may last.
  void set_waits(std::function<LockWait(const DataFile &)> w) { waits_ = std::move(w); }
  // A save point: its number (1, 2, ...).
  int save(int32_t &number);
  // Rolls back to save point n (-1: the last one) and keeps it; later
  // save points are gone. 116 for a save point that does not exist.
  int restore(int n);
  // Drops the last save point, keeping its work.
  int drop_save();
  int commit();
  int abort();

  // The session lock mode (LKISAM): the record lock a read takes (0 none,
  // 2 write, 3 write waiting, 5 read, 6 read waiting in the store's modes);
  // 128 answers the mode last set (5 after a suspend, 6 after a restore
  // of write locks), negated.
  int set_lock_mode(int mode, int &answer);
  int read_lock() const;
  // Whether a record lock of this connection may be freed now: not while
  // a transaction runs (its locks are kept until its end).
  bool may_free() const { return !active_; }

 private:
  struct Joined {
    std::shared_ptr<DataFile> f;
    size_t saves_at_join;  // save points taken before the file joined
  };
  int conn_;
  std::function<LockWait(const DataFile &)> waits_;
  bool active_ = false;
  std::vector<Joined> files_;
  int saves_ = 0;  // save points open
  int32_t number_ = 0;
  int lock_mode_ = 0, suspended_ = -1;
  int last_set_ = 0;  // the mode LKISAM last set, which 128 answers
  int apply_lock_mode(int mode, int &answer);
  int try_write(const std::shared_ptr<DataFile> &f, WriteGate &gate);
  int finish(bool keep);
};

}  // namespace vexelsrv

#endif
