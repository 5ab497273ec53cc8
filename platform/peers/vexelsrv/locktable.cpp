// The store's record-lock table: lookups by path and position, holders
// kept in connection order, released nodes reused.
#include "locktable.h"

#include <algorithm>
#include <iterator>

namespace vexelsrv {

namespace {
// Nodes kept for reuse; beyond these a dropped lock's node is freed.
constexpr size_t kSpareNodes = 256;
}  // namespace

const LockReaders::Entry *LockReaders::find(int conn) const {
  for (const Entry *e = begin(); e != end(); ++e)
    if (e->first == conn) return e;
  return nullptr;
}

bool LockReaders::erase(int conn) {
  if (!more_.empty()) {
    for (auto it = more_.begin(); it != more_.end(); ++it)
      if (it->first == conn) {
        more_.erase(it);
        return true;
      }
    return false;
  }
  for (unsigned i = 0; i < n_; ++i)
    if (in_[i].first == conn) {
      for (unsigned j = i + 1; j < n_; ++j) in_[j - 1] = in_[j];
      --n_;
      return true;
    }
  return false;
}

void LockReaders::set(int conn, int mode) {
  if (const Entry *e = find(conn)) {
    const_cast<Entry *>(e)->second = mode;
    return;
  }
  const Entry add{conn, mode};
  auto before = [](const Entry &a, const Entry &b) { return a.first < b.first; };
  if (more_.empty() && n_ < 2) {
    unsigned i = n_;
    while (i > 0 && in_[i - 1].first > conn) in_[i] = in_[i - 1], --i;
    in_[i] = add;
    ++n_;
    return;
  }
  if (more_.empty()) {
    more_.assign(in_, in_ + n_);
    n_ = 0;
  }
  more_.insert(std::upper_bound(more_.begin(), more_.end(), add, before), add);
}

int RecLock::mode(int conn) const {
  if (writer == conn) return wmode;
  const LockReaders::Entry *e = readers.find(conn);
  return e ? e->second : 0;
}

LockTable::Positions *LockTable::file(const std::string &path) {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

const LockTable::Positions *LockTable::file(const std::string &path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

RecLock *LockTable::find(const std::string &path, int64_t pos) {
  Positions *m = file(path);
  if (!m) return nullptr;
  auto it = m->find(pos);
  return it == m->end() ? nullptr : &it->second;
}

const RecLock *LockTable::find(const std::string &path, int64_t pos) const {
  const Positions *m = file(path);
  if (!m) return nullptr;
  auto it = m->find(pos);
  return it == m->end() ? nullptr : &it->second;
}

RecLock &LockTable::get(const std::string &path, int64_t pos) {
  // A file's entry stays once made (there are few files), so that its
  // path is not copied again for each lock.
  auto fit = files_.find(path);
  if (fit == files_.end()) fit = files_.emplace(path, Positions{}).first;
  Positions &m = fit->second;
  auto it = m.lower_bound(pos);
  if (it != m.end() && it->first == pos) return it->second;
  if (spare_.empty()) return m.emplace_hint(it, pos, RecLock{})->second;
  Positions::node_type nh = std::move(spare_.back());
  spare_.pop_back();
  nh.key() = pos;
  nh.mapped() = RecLock{};
  return m.insert(it, std::move(nh))->second;
}

LockTable::Positions::iterator LockTable::next(Positions &m, Positions::iterator it) {
  auto after = std::next(it);
  if (!it->second.empty()) return after;
  if (spare_.size() < kSpareNodes) {
    if (spare_.capacity() == 0) spare_.reserve(kSpareNodes);
    spare_.push_back(m.extract(it));
  } else {
    m.erase(it);
  }
  return after;
}

}  // namespace vexelsrv
