// vexel-standin's transactions over SQLite savepoints (see txn.h).
#include "txn.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vexelsrv {
namespace {

std::shared_mutex g_gate;  // writes share it, a join takes it alone
std::mutex g_owner_mu;
std::map<const DataFile *, int> g_owner;  // file -> connection whose transaction holds it
std::condition_variable g_owner_cv;       // a transaction ended: its files are free
std::atomic<int32_t> g_tran_number{0};

bool run(DataFile &f, const std::string &sql) {
  std::lock_guard<std::mutex> lk(f.mu);
  const bool ok = sqlite3_exec(f.db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (sql.compare(0, 8, "ROLLBACK") == 0) forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  return ok;
}

std::string save_name(int n) { return "vxs" + std::to_string(n); }

}  // namespace

int Txn::begin(int32_t &number) {
  if (active_) return kTranActive;
  active_ = true;
  saves_ = 0;
  number = ++g_tran_number;
  if (number <= 0) number = g_tran_number = 1;
  number_ = number;
  return kOk;
}

int Txn::before_write(const std::shared_ptr<DataFile> &f, WriteGate &gate) {
  // Under the write-waiting lock mode a write waits for the transaction
  // that holds the file to end, as its reads wait for record locks.
  std::optional<LockWait> w;
  for (;;) {
    int e = try_write(f, gate);
    if (e != kNoLock || lock_mode_ != 3) return e;
    if (!w) w = waits_ ? waits_(*f) : LockWait{};
    std::unique_lock<std::mutex> lk(g_owner_mu);
    auto it = g_owner.find(f.get());
    if (it != g_owner.end() && it->second != conn_ && w->over(g_owner_cv, lk)) return kLockTimeOut;
  }
}

int Txn::try_write(const std::shared_ptr<DataFile> &f, WriteGate &gate) {
  if (active_) {
    bool joined = false;
    {
      std::lock_guard<std::mutex> lk(g_owner_mu);
      for (auto &j : files_) joined = joined || j.f == f;
    }
    if (!joined) {
      std::unique_lock<std::shared_mutex> alone(g_gate);
      std::lock_guard<std::mutex> lk(g_owner_mu);
      auto it = g_owner.find(f.get());
      if (it != g_owner.end() && it->second != conn_) return kNoLock;
      // Joins: the outer savepoint opens the SQLite transaction of the
      // file, after the writes of a group open on it are committed.
      {
        std::lock_guard<std::mutex> fl(f->mu);
        if (!settle_pending(*f)) return kOpenFail;
        flush_group(*f);
      }
      if (!run(*f, "SAVEPOINT vxt")) return kOpenFail;
      {
        // from here on the other connections read the committed view
        std::lock_guard<std::mutex> fl(f->mu);
        f->tx_owner = conn_;
      }
      g_owner[f.get()] = conn_;
      files_.push_back(Joined{f, (size_t)saves_});
    }
  }
  gate = WriteGate(g_gate);
  std::lock_guard<std::mutex> lk(g_owner_mu);
  auto it = g_owner.find(f.get());
  if (it != g_owner.end() && it->second != conn_) {
    gate.unlock();
    return kNoLock;
  }
  return kOk;
}

int Txn::save(int32_t &number) {
  if (!active_) return kNoTran;
  number = ++saves_;
  for (auto &j : files_) run(*j.f, "SAVEPOINT " + save_name(saves_));
  return kOk;
}

int Txn::restore(int n) {
  if (!active_) return kNoTran;
  if (n == -1) n = saves_;
  if (n < 1 || n > saves_) return 116;
  for (auto &j : files_) {
    // A file that joined after save point n holds only later work.
    if (j.saves_at_join < (size_t)n) run(*j.f, "ROLLBACK TO " + save_name(n));
    else run(*j.f, "ROLLBACK TO vxt");
    if (j.saves_at_join > (size_t)n) j.saves_at_join = (size_t)n;
  }
  saves_ = n;
  return kOk;
}

int Txn::drop_save() {
  if (!active_) return kNoTran;
  if (saves_ < 1) return kOk;
  for (auto &j : files_)
    if (j.saves_at_join < (size_t)saves_) run(*j.f, "RELEASE " + save_name(saves_));
    else if (j.saves_at_join == (size_t)saves_) j.saves_at_join--;
  saves_--;
  return kOk;
}

int Txn::finish(bool keep) {
  if (!active_) return kNoTran;
  for (auto &j : files_) {
    if (!keep) run(*j.f, "ROLLBACK TO vxt");
    run(*j.f, "RELEASE vxt");
    {
      std::lock_guard<std::mutex> fl(j.f->mu);
      j.f->tx_owner = -1;
    }
    std::lock_guard<std::mutex> lk(g_owner_mu);
    g_owner.erase(j.f.get());
  }
  g_owner_cv.notify_all();
  files_.clear();
  saves_ = 0;
  active_ = false;
  return kOk;
}

int Txn::commit() { return finish(true); }
int Txn::abort() { return finish(false); }

int Txn::apply_lock_mode(int mode, int &answer) {
  answer = 0;
  switch (mode) {
  case 128:
    answer = -last_set_;
    return kOk;
  case 0: case 1: case 2: case 3: case 4: case 11:
    lock_mode_ = mode == 1 ? 0 : mode;
    suspended_ = -1;
    return kOk;
  case 5:  // suspend: reads take no locks until a restore
    suspended_ = lock_mode_;
    lock_mode_ = 0;
    return kOk;
  case 6: case 7: case 8: case 14:  // restore write, read, write waiting, read waiting
    lock_mode_ = mode == 6 ? 2 : mode == 7 ? 4 : mode == 8 ? 3 : 11;
    suspended_ = -1;
    return kOk;
  default:
    return 116;
  }
}

int Txn::set_lock_mode(int mode, int &answer) {
  int e = apply_lock_mode(mode, answer);
  if (!e && mode != 128) last_set_ = mode;
  return e;
}

int Txn::read_lock() const {
  switch (lock_mode_) {
  case 2: return 2;
  case 3: return 3;
  case 4: return 4;
  case 11: return 11;
  default: return 0;
  }
}

}  // namespace vexelsrv
