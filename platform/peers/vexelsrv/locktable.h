// The store's record locks: by data file path, then record position. A
// lock and its holders live without an allocation of their own in the
// common case (a few holders, a released lock's node kept for the next),
// as a read under lock takes and frees one per record.
#ifndef PLATFORM_VEXELSRV_LOCKTABLE_H
#define PLATFORM_VEXELSRV_LOCKTABLE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexelsrv {

// The read-lock holders of one record, (connection, mode) in connection
// order; two are kept inline, more in a vector that then holds them all.
class LockReaders {
 public:
  using Entry = std::pair<int, int>;
  size_t size() const { return more_.empty() ? n_ : more_.size(); }
  bool empty() const { return size() == 0; }
  const Entry *begin() const { return more_.empty() ? in_ : more_.data(); }
  const Entry *end() const { return begin() + size(); }
  // The holder's entry, or null.
  const Entry *find(int conn) const;
  // Whether conn held a read lock (now freed).
  bool erase(int conn);
  // conn's read lock taken, or its mode replaced when it holds one.
  void set(int conn, int mode);

 private:
  Entry in_[2] = {};
  unsigned n_ = 0;          // the inline entries in use while more_ is empty
  std::vector<Entry> more_;  // every entry once a third holder came
};

// One record's lock: at most one writer, or read holders.
struct RecLock {
  int writer = -1;
  int wmode = 0;  // the mode the writer took it with (2 or 3)
  LockReaders readers;
  bool empty() const { return writer < 0 && readers.empty(); }
  bool holds(int conn) const { return writer == conn || readers.find(conn); }
  // The mode conn holds it with (2, 3, 4 or 11), 0 when it holds none.
  int mode(int conn) const;
};

// Not thread-safe: the store holds its mutex around every use.
class LockTable {
 public:
  using Positions = std::map<int64_t, RecLock>;
  using Files = std::map<std::string, Positions>;

  // The file's record locks; null when none was ever taken on it.
  Positions *file(const std::string &path);
  const Positions *file(const std::string &path) const;
  RecLock *find(const std::string &path, int64_t pos);
  const RecLock *find(const std::string &path, int64_t pos) const;
  // The record's lock, made (free) when there is none.
  RecLock &get(const std::string &path, int64_t pos);
  // The entry after it, it dropped when it holds no lock any more.
  Positions::iterator next(Positions &m, Positions::iterator it);
  Files &files() { return files_; }
  const Files &files() const { return files_; }

 private:
  Files files_;
  // Nodes of dropped locks, reused by the next locks taken.
  std::vector<Positions::node_type> spare_;
};

}  // namespace vexelsrv

#endif
