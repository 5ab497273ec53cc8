// The sort-merge engine core: a slot buffer sorted through its normalised
// keys, chunks dealt out over half of the merge files, H-way merge passes
// between the two halves through loser trees, and the sorted data read back
// from memory or through the last merge.
//
// Order: every comparison that the normalised keys leave equal falls to the
// keys they do not hold, then (stable mode) to the arrival numbers, then to
// the arrival within the chunk or the input's number. No two records are
// ever equal, so the order is one and the same however many threads sort
// the chunks or run the groups of a pass.
//
// Merge files are local temporary files: the engine reads and writes them
// with positioned calls on its own descriptors, which the threads of a pass
// share, in buffers of kIoBuffer bytes.
#include "runtime/fsi/sort/zaksm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "runtime/internal/stop.h"

namespace cobexec::zaksm {

namespace {

constexpr size_t kIoBuffer = size_t{1} << 20;
// Below this many records a chunk is sorted by one thread.
constexpr size_t kParallelRecords = size_t{1} << 16;

void put_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t get_be32(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t prefix_of(const unsigned char *key, uint32_t width) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < 8 && i < width; i++) v |= uint64_t{key[i]} << (56 - 8 * i);
  return v;
}

int qsort_adapter(const void *x, const void *y) {
  Engine &e = engine();
  auto *a = *static_cast<unsigned char *const *>(x);
  auto *b = *static_cast<unsigned char *const *>(y);
  return e.compare_records(a + e.header(), b + e.header());
}

bool write_all(int fd, const unsigned char *p, size_t n, uint64_t offset) {
  while (n) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

// Bytes read at offset, fewer only at the end of the file; -1 on failure.
ssize_t read_some(int fd, unsigned char *p, size_t n, uint64_t offset) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Sorts items by their 64-bit prefix, keeping the order of equal ones: one
// counting pass per byte from the lowest, a byte that all share skipped.
template <typename T>
void radix_by_prefix(T *a, T *tmp, size_t n) {
  std::vector<size_t> counts(8 * 256, 0);
  for (size_t i = 0; i < n; i++)
    for (int b = 0; b < 8; b++) counts[static_cast<size_t>(b) * 256 + ((a[i].prefix >> (8 * b)) & 0xFF)]++;
  for (int b = 0; b < 8; b++) {
    size_t *c = counts.data() + static_cast<size_t>(b) * 256;
    if (std::any_of(c, c + 256, [n](size_t k) { return k == n; })) continue;
    size_t at = 0;
    for (int v = 0; v < 256; v++) {
      size_t k = c[v];
      c[v] = at;
      at += k;
    }
    for (size_t i = 0; i < n; i++) tmp[c[(a[i].prefix >> (8 * b)) & 0xFF]++] = a[i];
    std::copy(tmp, tmp + n, a);
  }
}

bool interrupted() { return __atomic_load_n(&A_intrpt, __ATOMIC_RELAXED) == 1; }

// A tournament of k sources in which each inner node keeps the loser of
// its match: replacing the winner replays one path of log2(k) matches.
// less(a, b) says source a goes strictly first; a finished source goes last.
template <typename Less>
class LoserTree {
 public:
  LoserTree(int k, Less less) : k_(k), less_(less), tree_(static_cast<size_t>(k > 1 ? k : 1), 0) {
    winner_ = k_ > 1 ? init(1) : 0;
  }
  int winner() const { return winner_; }
  // The winner's source moved on to its next item.
  void replay() {
    int w = winner_;
    for (int node = (w + k_) / 2; node >= 1; node /= 2)
      if (less_(tree_[static_cast<size_t>(node)], w)) std::swap(tree_[static_cast<size_t>(node)], w);
    winner_ = w;
  }

 private:
  int init(int node) {
    if (node >= k_) return node - k_;
    int l = init(2 * node), r = init(2 * node + 1);
    if (less_(r, l)) {
      tree_[static_cast<size_t>(node)] = l;
      return r;
    }
    tree_[static_cast<size_t>(node)] = r;
    return l;
  }
  int k_;
  Less less_;
  std::vector<int> tree_;
  int winner_ = 0;
};

// Runs work(0..count-1) on up to `threads` threads, the caller's among them.
template <typename Work>
void run_parallel(int threads, size_t count, Work work) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; t++) {
    try {
      pool.emplace_back(loop);
    } catch (const std::exception &) {
      break;  // no thread: the others take its share
    }
  }
  loop();
  for (std::thread &t : pool) t.join();
}

}  // namespace

// Buffered, positioned writes of consecutive bytes into one merge file.
class Writer {
 public:
  Writer(int fd, uint64_t offset, std::vector<unsigned char> &buf) : fd_(fd), offset_(offset), buf_(buf) {}
  bool put(const unsigned char *p, size_t n) {
    if (buf_.empty()) buf_.resize(kIoBuffer);
    while (n && ok_) {
      size_t take = std::min(buf_.size() - pos_, n);
      std::memcpy(buf_.data() + pos_, p, take);
      pos_ += take;
      p += take;
      n -= take;
      if (pos_ == buf_.size()) flush();
    }
    return ok_;
  }
  bool flush() {
    if (pos_ && ok_) ok_ = write_all(fd_, buf_.data(), pos_, offset_);
    offset_ += pos_;
    pos_ = 0;
    return ok_;
  }

 private:
  int fd_;
  uint64_t offset_;
  std::vector<unsigned char> &buf_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Chunk writes handed to a thread of their own, in order, while the input
// goes on: two buffers, one filled while the other is written.
class Spiller {
 public:
  Spiller() : buffers_{std::vector<unsigned char>(kIoBuffer), std::vector<unsigned char>(kIoBuffer)} {
    thread_ = std::thread([this] { run(); });
  }
  ~Spiller() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Spiller(const Spiller &) = delete;
  Spiller &operator=(const Spiller &) = delete;

  // The buffer to fill next, once its last write is done.
  std::vector<unsigned char> &buffer() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_[next_]; });
    return buffers_[next_];
  }
  // Hands over the first n bytes of that buffer, for offset in fd; the
  // number of the write.
  uint64_t submit(int fd, uint64_t offset, size_t n) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_[next_] = true;
      jobs_.push_back(Job{fd, offset, n, next_});
      next_ ^= 1;
    }
    changed_.notify_all();
    return ++submitted_;
  }
  uint64_t submitted() const { return submitted_; }
  // Writes done so far.
  uint64_t done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  // Waits for every write handed over; false when one failed.
  bool drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_ == submitted_; });
    return !failed_;
  }
  bool failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  struct Job {
    int fd;
    uint64_t offset;
    size_t n;
    int buffer;
  };
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      bool ok = write_all(job.fd, buffers_[job.buffer].data(), job.n, job.offset);
      lock.lock();
      if (!ok) failed_ = true;
      busy_[job.buffer] = false;
      done_++;
      changed_.notify_all();
    }
  }

  std::vector<unsigned char> buffers_[2];
  bool busy_[2] = {false, false};
  int next_ = 0;
  uint64_t submitted_ = 0;  // the filling thread's alone
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  uint64_t done_ = 0;
  bool failed_ = false, stop_ = false;
  std::thread thread_;
};

// The merge of a list of runs, lowest slot first; equal slots come from the
// earlier run. Each run is read through its own buffer, and each slot's
// normalised key is built once when it is read.
class Merger {
 public:
  Merger(const Engine &e, const Engine::Run *runs, size_t count, size_t buffer)
      : e_(e), streams_(count) {
    for (size_t i = 0; i < count; i++) {
      Stream &s = streams_[i];
      s.fd = e.files_[static_cast<size_t>(runs[i].file)].fd;
      s.offset = runs[i].offset;
      s.bytes_left = runs[i].bytes;
      s.count_left = runs[i].count;
      s.buf.resize(std::max<size_t>(buffer, e.largest_ + 8));
      s.key.resize(e.width_ ? e.width_ : 1);
    }
  }
  // Reads the first slot of every run; false on a failure (error set).
  bool prime() {
    for (Stream &s : streams_) advance(s);
    tree_.emplace(static_cast<int>(streams_.size()), Before{this});
    return !error;
  }
  // The lowest slot, null when every run is done.
  const unsigned char *top() const {
    if (streams_.empty()) return nullptr;
    const Stream &s = streams_[static_cast<size_t>(tree_->winner())];
    return s.live ? s.slot : nullptr;
  }
  uint32_t top_size() const { return streams_[static_cast<size_t>(tree_->winner())].size; }
  void pop() {
    advance(streams_[static_cast<size_t>(tree_->winner())]);
    tree_->replay();
  }

  uint32_t error = 0;
  uint64_t comparisons = 0;

 private:
  struct Stream {
    int fd = -1;
    uint64_t offset = 0, bytes_left = 0, count_left = 0;
    std::vector<unsigned char> buf;
    size_t pos = 0, fill = 0;
    const unsigned char *slot = nullptr;
    uint32_t size = 0;
    std::vector<unsigned char> key;
    bool live = false;
  };
  struct Before {
    Merger *m;
    bool operator()(int a, int b) const { return m->before(a, b); }
  };

  bool before(int a, int b) {
    const Stream &x = streams_[static_cast<size_t>(a)], &y = streams_[static_cast<size_t>(b)];
    if (!x.live) return false;
    if (!y.live) return true;
    comparisons++;
    int r = e_.compare_slots(x.key.data(), x.slot + e_.header_, y.key.data(), y.slot + e_.header_);
    return r ? r < 0 : a < b;
  }
  // At least n bytes of the run at the buffer's position.
  bool ensure(Stream &s, size_t n) {
    if (s.fill - s.pos >= n) return true;
    size_t have = s.fill - s.pos;
    std::memmove(s.buf.data(), s.buf.data() + s.pos, have);
    s.pos = 0;
    s.fill = have;
    size_t want = static_cast<size_t>(std::min<uint64_t>(s.buf.size() - have, s.bytes_left));
    ssize_t got = want ? read_some(s.fd, s.buf.data() + have, want, s.offset) : 0;
    if (got > 0) {
      s.fill += static_cast<size_t>(got);
      s.offset += static_cast<uint64_t>(got);
      s.bytes_left -= static_cast<uint64_t>(got);
    }
    return s.fill - s.pos >= n;
  }
  // The run's next slot, or the run done; a run that ends early is error 3.
  void advance(Stream &s) {
    s.live = false;
    if (!s.count_left || error) return;
    const bool variable = e_.si_->flags & SORT_VARIABLE;
    if (!ensure(s, variable ? e_.header_ : e_.largest_)) {
      error = kWriteFailed;
      return;
    }
    uint32_t len = e_.max_rec_;
    if (variable) {
      len = get_be32(s.buf.data() + s.pos);
      if (len > e_.max_rec_ || !ensure(s, e_.header_ + len)) {
        error = kWriteFailed;
        return;
      }
    }
    s.slot = s.buf.data() + s.pos;
    s.size = e_.header_ + len;
    s.pos += s.size;
    s.count_left--;
    if (e_.width_) e_.plan_.make(s.slot + e_.header_, len, s.key.data());
    s.live = true;
  }

  const Engine &e_;
  std::vector<Stream> streams_;
  std::optional<LoserTree<Before>> tree_;
};

// The last merge run ahead on a thread of its own while RETURN or GIVING
// takes the records: it hands over blocks of whole slots in merge order.
class Feeder {
 public:
  Feeder(const Engine &e, std::unique_ptr<Merger> merger) : e_(e), merger_(std::move(merger)) {
    thread_ = std::thread([this] { produce(); });
  }
  ~Feeder() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Feeder(const Feeder &) = delete;
  Feeder &operator=(const Feeder &) = delete;

  // The next slot and its size, or null at the end of the data (or after a
  // failure, which error() then tells).
  const unsigned char *next(uint32_t &size) {
    if (pos_ >= current_.used) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!current_.data.empty()) spare_.push_back(std::move(current_));
      changed_.wait(lock, [this] { return !ready_.empty() || done_; });
      if (ready_.empty()) return nullptr;
      current_ = std::move(ready_.front());
      ready_.pop_front();
      pos_ = 0;
      lock.unlock();
      changed_.notify_all();
      if (!current_.used) return nullptr;
    }
    const unsigned char *slot = current_.data.data() + pos_;
    size = e_.slot_size(slot);
    pos_ += size;
    return slot;
  }
  uint32_t error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  uint64_t comparisons() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return comparisons_;
  }

 private:
  static constexpr size_t kBlock = size_t{256} << 10;
  static constexpr size_t kDepth = 4;
  struct Block {
    std::vector<unsigned char> data;
    size_t used = 0;
  };
  void produce() {
    for (;;) {
      Block b;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
          b = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      b.used = 0;
      bool last = false;
      try {
        if (b.data.empty()) b.data.resize(kBlock);
        while (const unsigned char *slot = merger_->top()) {
          uint32_t size = merger_->top_size();
          if (b.used + size > b.data.size()) {
            if (b.used) break;
            b.data.resize(size);
          }
          std::memcpy(b.data.data() + b.used, slot, size);
          b.used += size;
          merger_->pop();
          if (merger_->error) break;
        }
        last = !merger_->top() || merger_->error;
      } catch (const std::bad_alloc &) {
        merger_->error = kNoMemory;
        last = true;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || ready_.size() < kDepth; });
      if (stop_) return;
      ready_.push_back(std::move(b));
      error_ = merger_->error;
      comparisons_ = merger_->comparisons;
      done_ = last;
      lock.unlock();
      changed_.notify_all();
      if (last) return;
    }
  }

  const Engine &e_;
  std::unique_ptr<Merger> merger_;  // the producer's alone once started
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> ready_;
  std::vector<Block> spare_;
  bool stop_ = false, done_ = false;
  uint32_t error_ = 0;
  uint64_t comparisons_ = 0;
  // The consumer's block.
  Block current_;
  size_t pos_ = 0;
};

int bound_sort_files(int n) {
  n &= ~1;
  return n < 4 ? 4 : (n > 64 ? 64 : n);
}

long bound_sort_memory(long units, long largest_slot) {
  if (units <= 0) units = 32;
  long need = largest_slot / kMemoryUnit + 1;
  if (units < need) units = need;
  return units > 16384 ? 16384 : units;
}

Engine &engine() {
  static Engine e;
  return e;
}

Engine::Engine() = default;
// At the exit of the process the support library may be gone: no unlink.
Engine::~Engine() = default;

namespace {

// memcmp's order of two keys of n bytes, eight bytes a step: the keys are
// short and compared millions of times, where the library call's set-up
// costs more than the comparison.
inline int key_order(const unsigned char *a, const unsigned char *b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
#endif
      return x < y ? -1 : 1;
    }
  }
  for (; n; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

}  // namespace

int Engine::compare_keys(const unsigned char *a, const unsigned char *b) {
  comparisons_++;
  for (int i = 0; i < si_->num_keys; i++) {
    const SortKey &k = si_->keys[i];
    if (!k.compare) continue;
    int r = k.compare(a + k.offset, b + k.offset, &k);
    if (r) return k.ascending ? (r < 0 ? -1 : 1) : (r < 0 ? 1 : -1);
  }
  return 0;
}

int Engine::compare_records(const unsigned char *a, const unsigned char *b) {
  int r = compare_keys(a, b);
  if (r || !(si_->flags & SORT_STABLE)) return r;
  uint32_t x = get_be32(a - 4), y = get_be32(b - 4);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int Engine::compare_rest(const unsigned char *a, const unsigned char *b) const {
  for (int i = plan_.covered(); i < si_->num_keys; i++) {
    const SortKey &k = si_->keys[i];
    if (!k.compare) continue;
    int r = k.compare(a + k.offset, b + k.offset, &k);
    if (r) return k.ascending ? (r < 0 ? -1 : 1) : (r < 0 ? 1 : -1);
  }
  if (si_->flags & SORT_STABLE) {
    uint32_t x = get_be32(a - 4), y = get_be32(b - 4);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return 0;
}

int Engine::compare_slots(const unsigned char *ka, const unsigned char *a, const unsigned char *kb,
                          const unsigned char *b) const {
  if (width_) {
    int r = key_order(ka, kb, width_);
    if (r) return r;
  }
  return rest_ ? compare_rest(a, b) : 0;
}

bool Engine::entry_less(const Entry &a, const Entry &b) const {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  if (width_ > 8) {
    int r = key_order(keys_.data() + size_t{a.index} * width_ + 8, keys_.data() + size_t{b.index} * width_ + 8,
                      width_ - 8);
    if (r) return r < 0;
  }
  // Within a chunk the arrival numbers rise with the index.
  if (plan_.covered() < si_->num_keys) {
    int r = compare_rest(pointers_[a.index] + header_, pointers_[b.index] + header_);
    if (r) return r < 0;
  }
  return a.index < b.index;
}

uint32_t Engine::slot_size(const unsigned char *slot) const {
  if (si_->flags & SORT_VARIABLE) return header_ + get_be32(slot);
  return largest_;
}

uint32_t Engine::end_size() const { return (si_->flags & SORT_VARIABLE) ? header_ + 6 : largest_; }

void Engine::end_record(unsigned char *out) const {
  uint32_t n = end_size();
  std::memset(out, ' ', n);
  unsigned char *p = out;
  if (si_->flags & SORT_VARIABLE) {
    put_be32(p, 6);
    p += 4;
  }
  if (si_->flags & SORT_STABLE) {
    put_be32(p, 0xFFFFFFFFu);
    p += 4;
  }
  std::memcpy(p, kEndMark, std::min<size_t>(6, n - header_));
}

int Engine::thread_count(uint64_t work) const {
  if (!plan_.thread_safe() || work < 2) return 1;
  int t = settings_.threads;
  if (t <= 0) t = static_cast<int>(std::thread::hardware_concurrency());
  t = std::clamp(t, 1, kMaxThreads);
  return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(t), work));
}

uint32_t Engine::start(SortInfo *si, uint32_t max_rec, Settings &settings) {
  end();
  si_ = si;
  si->error = 0;
  settings.sort_files = bound_sort_files(settings.sort_files);
  settings_ = settings;
  files_count_ = settings.sort_files;
  half_ = files_count_ / 2;
  max_rec_ = max_rec;
  header_ = (si->flags & SORT_VARIABLE ? 4 : 0) + (si->flags & SORT_STABLE ? 4 : 0);
  largest_ = header_ + max_rec_;
  records_ = comparisons_ = chunks_written_ = 0;
  passes_ = 0;
  threads_used_ = 1;
  arrival_ = 0;
  out_index_ = 0;
  in_use_ = false;
  Azaksm_current_sort = si;
  for (int i = 0; i < si->num_keys; i++)
    si->keys[i].compare = Azaksm_choose_compare(&si->keys[i], si->collating != nullptr, settings.ecn3194);
  plan_.plan(si);
  width_ = plan_.width();
  rest_ = plan_.covered() < si->num_keys || (si->flags & SORT_STABLE);
  try {
    files_.assign(static_cast<size_t>(files_count_), File{});
    settings.sort_memory = bound_sort_memory(settings.sort_memory, largest_);
    settings_.sort_memory = settings.sort_memory;
    buffer_.assign(static_cast<size_t>(settings.sort_memory * kMemoryUnit), 0);
    pointers_.clear();
    pointers_.reserve(8192);
    keys_.clear();
    keys_.reserve(size_t{8192} * width_);
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
    return si->error;
  }
  free_pos_ = 0;
  if (!settings.ecn3228) open_merge_files();
  return si->error;
}

bool Engine::open_file(int i, bool truncate) {
  File &f = files_[static_cast<size_t>(i)];
  if (f.fd < 0) f.fd = ::open(f.name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
  else if (truncate && ::ftruncate(f.fd, 0) != 0) return false;
  if (truncate) f.size = 0;
  return f.fd >= 0;
}

bool Engine::open_merge_files() {
  for (int i = 0; i < files_count_; i++) {
    char name[65];
    if (!Atemp_filename(settings_.dir.empty() ? nullptr : settings_.dir.c_str(), "TM", nullptr, name, sizeof name)) {
      set_error(kOpenFailed);
      return false;
    }
    files_[static_cast<size_t>(i)].name = name;
  }
  for (int i = 0; i < half_; i++) {
    if (!open_file(i, false)) {
      set_error(kOpenFailed);
      return false;
    }
  }
  in_use_ = true;
  if (thread_count(2) > 1) {
    try {
      spiller_ = std::make_unique<Spiller>();
    } catch (const std::exception &) {
      spiller_.reset();  // chunks written by this thread
    }
  }
  return true;
}

void Engine::add(const unsigned char *data, uint32_t len) {
  if (si_->error) return;
  if (len > max_rec_) len = max_rec_;
  records_++;
  size_t size = header_ + ((si_->flags & SORT_VARIABLE) ? len : max_rec_);
  if (free_pos_ + size >= buffer_.size()) {
    sort_chunk();
    spill_chunk();
    if (si_->error) return;
  }
  unsigned char *slot = buffer_.data() + free_pos_;
  try {
    pointers_.push_back(slot);
    keys_.resize(keys_.size() + width_);
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
    return;
  }
  unsigned char *p = slot;
  if (si_->flags & SORT_VARIABLE) {
    put_be32(p, len);
    p += 4;
  }
  if (si_->flags & SORT_STABLE) {
    put_be32(p, arrival_++);
    p += 4;
  }
  std::memcpy(p, data, len);
  if (!(si_->flags & SORT_VARIABLE)) std::memset(p + len, ' ', max_rec_ - len);
  if (width_) plan_.make(p, len, keys_.data() + keys_.size() - width_);
  free_pos_ += size;
}

void Engine::sort_chunk() {
  size_t n = pointers_.size();
  try {
    order_.resize(n);
    if (settings_.system_qsort) {
      if (n > 1) std::qsort(pointers_.data(), n, sizeof(unsigned char *), qsort_adapter);
      for (size_t i = 0; i < n; i++) order_[i] = static_cast<uint32_t>(i);
      return;
    }
    sort_entries();
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
  }
}

// The chunk's entries sorted by slices on several threads when it is large,
// the slices then merged; one thread for a small chunk.
void Engine::sort_entries() {
  const size_t n = pointers_.size();
  entries_.resize(n);
  for (size_t i = 0; i < n; i++)
    entries_[i] = Entry{prefix_of(keys_.data() + i * width_, width_), static_cast<uint32_t>(i)};
  const int threads = n >= kParallelRecords ? thread_count(n / (kParallelRecords / 2)) : 1;
  std::vector<size_t> bounds;
  for (int t = 0; t <= threads; t++) bounds.push_back(n * static_cast<size_t>(t) / static_cast<size_t>(threads));
  std::vector<uint64_t> counts(static_cast<size_t>(threads), 0);
  std::vector<Entry> tmp(n);
  // Entries whose prefixes are equal keep their index order, which decides
  // unless more key bytes or other keys follow.
  const bool more = width_ > 8 || plan_.covered() < si_->num_keys;
  run_parallel(threads, static_cast<size_t>(threads), [&](size_t t) {
    uint64_t &count = counts[t];
    Entry *first = entries_.data() + bounds[t], *last = entries_.data() + bounds[t + 1];
    radix_by_prefix(first, tmp.data() + bounds[t], static_cast<size_t>(last - first));
    if (!more) return;
    auto less = [this, &count](const Entry &a, const Entry &b) {
      count++;
      return entry_less(a, b);
    };
    for (Entry *p = first; p < last;) {
      Entry *q = p + 1;
      while (q < last && q->prefix == p->prefix) q++;
      if (q - p > 1) std::sort(p, q, less);
      p = q;
    }
  });
  for (uint64_t c : counts) comparisons_ += c;
  threads_used_ = threads;
  if (threads == 1) {
    for (size_t i = 0; i < n; i++) order_[i] = entries_[i].index;
    return;
  }
  std::vector<size_t> at(bounds.begin(), bounds.end() - 1);
  auto less = [&](int a, int b) {
    auto x = static_cast<size_t>(a), y = static_cast<size_t>(b);
    if (at[x] == bounds[x + 1]) return false;
    if (at[y] == bounds[y + 1]) return true;
    comparisons_++;
    return entry_less(entries_[at[x]], entries_[at[y]]);
  };
  LoserTree<decltype(less)> tree(threads, less);
  for (size_t i = 0; i < n; i++) {
    auto w = static_cast<size_t>(tree.winner());
    order_[i] = entries_[at[w]++].index;
    tree.replay();
  }
}

void Engine::spill_chunk() {
  if (si_->error) return;
  if (!in_use_ && !open_merge_files()) return;
  if (spiller_ && spiller_->failed()) {
    set_error(kWriteFailed);
    return;
  }
  File &f = files_[static_cast<size_t>(out_index_)];
  std::vector<unsigned char> end(end_size());
  end_record(end.data());
  uint64_t bytes = 0;
  if (spiller_) {
    // The slots in order into the spiller's buffers, each handed over full.
    uint64_t offset = f.size;
    std::vector<unsigned char> *buf = &spiller_->buffer();
    size_t pos = 0;
    auto put = [&](const unsigned char *p, size_t n) {
      while (n) {
        size_t take = std::min(buf->size() - pos, n);
        std::memcpy(buf->data() + pos, p, take);
        pos += take;
        p += take;
        n -= take;
        if (pos == buf->size()) {
          spiller_->submit(f.fd, offset, pos);
          offset += pos;
          buf = &spiller_->buffer();
          pos = 0;
        }
      }
    };
    for (uint32_t i : order_) {
      const unsigned char *slot = pointers_[i];
      uint32_t size = slot_size(slot);
      put(slot, size);
      bytes += size;
    }
    put(end.data(), end.size());
    uint64_t last = pos ? spiller_->submit(f.fd, offset, pos) : spiller_->submitted();
    spilled_.push_back(last);
  } else {
    Writer w(f.fd, f.size, out_buf_);
    for (uint32_t i : order_) {
      const unsigned char *slot = pointers_[i];
      uint32_t size = slot_size(slot);
      w.put(slot, size);
      bytes += size;
    }
    w.put(end.data(), end.size());
    if (!w.flush()) {
      set_error(kWriteFailed);
      return;
    }
  }
  runs_.push_back(Run{out_index_, f.size, bytes, pointers_.size()});
  f.size += bytes + end.size();
  pointers_.clear();
  keys_.clear();
  order_.clear();
  free_pos_ = 0;
  out_index_ = (out_index_ + 1) % half_;
  chunks_written_++;
  merge_early();
}

void Engine::finish() {
  finish_input();
  merge();
}

void Engine::finish_input() {
  if (si_->error) return;
  sort_chunk();
  if (in_use_) {
    spill_chunk();
    if (spiller_ && !spiller_->drain()) set_error(kWriteFailed);
    spiller_.reset();
    join_early();
    std::vector<unsigned char>().swap(buffer_);
    std::vector<unsigned char *>().swap(pointers_);
    std::vector<unsigned char>().swap(keys_);
    std::vector<uint32_t>().swap(order_);
  } else {
    cursor_ = 0;
  }
  std::vector<Entry>().swap(entries_);
  out_index_ = 0;
}

void Engine::merge() {
  if (si_->error) return;
  if (runs_.size() > static_cast<size_t>(half_)) merge_passes();
  if (in_use_ && !si_->error) {
    // The last merge reads its runs where they lie; no other file is kept.
    for (int i = 0; i < files_count_; i++) {
      bool holds = std::any_of(runs_.begin(), runs_.end(), [i](const Run &r) { return r.file == i; });
      File &f = files_[static_cast<size_t>(i)];
      if (holds || f.name.empty()) continue;
      if (f.fd >= 0) ::close(f.fd);
      f.fd = -1;
      os_unlink(f.name.c_str());
      f.name.clear();
    }
    if (runs_.size() > 1) passes_++;
    open_final();
  }
}

bool Engine::open_reader() {
  reader_.reset();
  try {
    reader_ = std::make_unique<Merger>(*this, runs_.data(), runs_.size(), kIoBuffer / std::max<size_t>(1, runs_.size()));
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
    return false;
  }
  if (!reader_->prime()) {
    set_error(reader_->error);
    return false;
  }
  return true;
}

uint64_t Engine::comparisons() const { return comparisons_ + (feeder_ ? feeder_->comparisons() : 0); }

bool Engine::open_final() {
  if (feeder_) comparisons_ += feeder_->comparisons();
  feeder_.reset();
  if (!open_reader()) return false;
  if (runs_.size() > 1 && thread_count(2) > 1) {
    try {
      feeder_ = std::make_unique<Feeder>(*this, std::move(reader_));
    } catch (const std::exception &) {
      // No thread: this one merges as it reads.
      feeder_.reset();
      return open_reader();
    }
    threads_used_ = 2;
  }
  return true;
}

uint32_t Engine::merge_group(const Run *in, size_t count, const Run &out, size_t buffer, uint64_t &compared) const {
  uint32_t error = 0;
  try {
    Merger m(*this, in, count, buffer);
    std::vector<unsigned char> buf, end(end_size());
    end_record(end.data());
    Writer w(files_[static_cast<size_t>(out.file)].fd, out.offset, buf);
    if (!m.prime()) error = m.error;
    if (!error && (interrupted() || early_stop_.load(std::memory_order_relaxed))) error = kInterrupted;
    while (!error) {
      const unsigned char *slot = m.top();
      if (!slot) break;
      if (!w.put(slot, m.top_size())) error = kWriteFailed;
      m.pop();
      if (!error) error = m.error;
      if (!error && (interrupted() || early_stop_.load(std::memory_order_relaxed))) error = kInterrupted;
    }
    if (!error && !(w.put(end.data(), end.size()) && w.flush())) error = kWriteFailed;
    compared += m.comparisons;
  } catch (const std::bad_alloc &) {
    error = kNoMemory;
  }
  return error;
}

Engine::Run Engine::place(const Run *in, size_t count, int file) {
  Run r{file, 0, 0, 0};
  for (size_t i = 0; i < count; i++) {
    r.bytes += in[i].bytes;
    r.count += in[i].count;
  }
  File &f = files_[static_cast<size_t>(file)];
  r.offset = f.size;
  f.size += r.bytes + end_size();
  return r;
}

// The output half is written over in place and cut to its new size after
// the pass: pages the file already has are reused, not freed and allocated
// again.
bool Engine::open_output_half(int base) {
  for (int i = 0; i < half_; i++) {
    if (!open_file(base + i, false)) {
      set_error(kOpenFailed);
      return false;
    }
    files_[static_cast<size_t>(base + i)].size = 0;
  }
  return true;
}

// While the input goes on, each group of the first pass whose H chunks are
// written is merged on a thread of its own; the first pass then has only
// the groups after them to do.
void Engine::merge_early() {
  const auto h = static_cast<size_t>(half_);
  const uint64_t done = spiller_ ? spiller_->done() : 0;
  for (size_t before = SIZE_MAX; early_.size() != before;) {
    before = early_.size();
    const size_t end = (early_.size() + 1) * h;
    // Its chunks written; and more chunks after them, so that a first pass
    // will be made.
    if (runs_.size() <= end || (spiller_ && spilled_[end - 1] > done)) return;
    merge_early_group();
  }
}

void Engine::merge_early_group() {
  const auto h = static_cast<size_t>(half_);
  const size_t g = early_.size();
  if (thread_count(2) < 2 || si_->error) return;
  if (g == 0 && !open_output_half(half_)) return;
  Run out{};
  bool placed = false;
  try {
    std::vector<Run> in(runs_.begin() + static_cast<ptrdiff_t>(g * h), runs_.begin() + static_cast<ptrdiff_t>((g + 1) * h));
    early_.reserve(g + 1);
    early_threads_.reserve(g + 1);
    out = place(in.data(), h, half_ + static_cast<int>(g % h));
    placed = true;
    early_threads_.emplace_back([this, in, out] {
      uint64_t compared = 0;
      uint32_t error = merge_group(in.data(), in.size(), out, std::max<size_t>(size_t{64} << 10, kIoBuffer / in.size()), compared);
      early_compared_ += compared;
      uint32_t none = 0;
      if (error) early_failure_.compare_exchange_strong(none, error);
    });
  } catch (const std::exception &) {
    // No thread or no memory: the first pass merges the group.
    if (placed) files_[static_cast<size_t>(out.file)].size = out.offset;
    return;
  }
  early_.push_back(out);
}

void Engine::join_early() {
  for (std::thread &t : early_threads_) t.join();
  early_threads_.clear();
  comparisons_ += early_compared_.exchange(0);
  if (uint32_t e = early_failure_.exchange(0)) set_error(e);
}

void Engine::merge_passes() {
  int in_base = 0, out_base = half_;
  const auto h = static_cast<size_t>(half_);
  while (runs_.size() > h && !si_->error) {
    const size_t done = passes_ == 0 ? early_.size() : 0;
    if (!done && !open_output_half(out_base)) return;
    // Which runs join: all, H at a time; or, when one pass can leave H runs
    // for the last merge, which reads runs where they lie, only as few as
    // that takes, the consecutive ones with the fewest bytes.
    size_t first = 0, joined = runs_.size(), partial = 0;
    if (!done && runs_.size() <= h * h) {
      size_t reduce = runs_.size() - h, groups = (reduce + h - 2) / (h - 1);
      joined = reduce + groups;
      partial = joined - (groups - 1) * h;  // the first group's size, then groups of H
      uint64_t sum = 0, best = UINT64_MAX;
      for (size_t i = 0; i < runs_.size(); i++) {
        sum += runs_[i].bytes + runs_[i].count;
        if (i + 1 > joined) sum -= runs_[i - joined].bytes + runs_[i - joined].count;
        if (i + 1 >= joined && sum < best) best = sum, first = i + 1 - joined;
      }
    }
    struct Group {
      size_t first, count;
    };
    std::vector<Group> groups;
    for (size_t i = first; i < first + joined;) {
      size_t n = std::min(partial && groups.empty() ? partial : h, first + joined - i);
      groups.push_back(Group{i, n});
      i += n;
    }
    std::vector<Run> outs(groups.size());
    for (size_t g = 0; g < groups.size(); g++)
      outs[g] = g < done ? early_[g] : place(runs_.data() + groups[g].first, groups[g].count, out_base + static_cast<int>(g % h));
    std::atomic<uint32_t> failure{0};
    std::atomic<uint64_t> compared{0};
    const int threads = thread_count(groups.size() - done);
    const size_t buffer = std::max<size_t>(size_t{64} << 10, kIoBuffer / h);
    run_parallel(threads, groups.size() - done, [&](size_t i) {
      if (failure.load()) return;
      size_t g = done + i;
      uint64_t c = 0;
      uint32_t error = merge_group(runs_.data() + groups[g].first, groups[g].count, outs[g], buffer, c);
      compared += c;
      uint32_t none = 0;
      if (error) failure.compare_exchange_strong(none, error);
    });
    comparisons_ += compared.load();
    threads_used_ = std::max(threads, threads_used_);
    for (int i = 0; i < half_ && !failure.load(); i++) {
      File &f = files_[static_cast<size_t>(out_base + i)];
      if (::ftruncate(f.fd, static_cast<off_t>(f.size)) != 0) failure = kWriteFailed;
    }
    if (failure.load()) {
      set_error(failure.load());
      break;
    }
    std::vector<Run> next(runs_.begin(), runs_.begin() + static_cast<ptrdiff_t>(first));
    next.insert(next.end(), outs.begin(), outs.end());
    next.insert(next.end(), runs_.begin() + static_cast<ptrdiff_t>(first + joined), runs_.end());
    runs_.swap(next);
    in_base = (in_base + half_) % files_count_;
    out_base = (out_base + half_) % files_count_;
    passes_++;
  }
  early_.clear();
  out_index_ = in_base;
}

long Engine::next(unsigned char *dest) {
  if (!si_ || si_->error) return 0;
  if (!in_use_) {
    if (cursor_ >= order_.size()) return 0;
    // The records lie in arrival order: fetch ahead the ones to come.
    if (cursor_ + 8 < order_.size()) __builtin_prefetch(pointers_[order_[cursor_ + 8]]);
    if (cursor_ + 16 < order_.size()) __builtin_prefetch(&pointers_[order_[cursor_ + 16]]);
    const unsigned char *slot = pointers_[order_[cursor_++]];
    uint32_t len = (si_->flags & SORT_VARIABLE) ? get_be32(slot) : max_rec_;
    std::memcpy(dest, slot + header_, len);
    return static_cast<long>(len) + 1;
  }
  if (feeder_) {
    uint32_t size = 0;
    const unsigned char *slot = feeder_->next(size);
    if (!slot) {
      if (uint32_t error = feeder_->error()) set_error(error);
      return 0;
    }
    uint32_t len = size - header_;
    std::memcpy(dest, slot + header_, len);
    return static_cast<long>(len) + 1;
  }
  if (!reader_) return 0;
  const unsigned char *slot = reader_->top();
  if (!slot) return 0;
  uint32_t len = reader_->top_size() - header_;
  std::memcpy(dest, slot + header_, len);
  uint64_t before = reader_->comparisons;
  reader_->pop();
  comparisons_ += reader_->comparisons - before;
  if (reader_->error) set_error(reader_->error);
  return static_cast<long>(len) + 1;
}

void Engine::rewind() {
  if (!in_use_) {
    cursor_ = 0;
    return;
  }
  open_final();
}

uint32_t Engine::start_merge(SortInfo *si, uint32_t max_rec, Settings &settings) {
  Settings s = settings;
  s.sort_files = 4;
  s.sort_memory = 1;
  s.ecn3228 = true;
  if (start(si, max_rec, s)) return si->error;
  std::vector<unsigned char>().swap(buffer_);
  char name[65];
  if (!Atemp_filename(settings_.dir.empty() ? nullptr : settings_.dir.c_str(), "TM", nullptr, name, sizeof name)) {
    set_error(kOpenFailed);
    return si->error;
  }
  files_[0].name = name;
  if (!open_file(0, true)) set_error(kOpenFailed);
  in_use_ = true;
  runs_.assign(1, Run{0, 0, 0, 0});
  try {
    merge_rec_.assign(largest_, 0);
    merge_out_ = std::make_unique<Writer>(files_[0].fd, 0, out_buf_);
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
  }
  return si->error;
}

void Engine::add_merged(const unsigned char *data, uint32_t len) {
  if (si_->error) return;
  if (len > max_rec_) len = max_rec_;
  unsigned char *p = merge_rec_.data();
  size_t size = header_ + ((si_->flags & SORT_VARIABLE) ? len : max_rec_);
  if (si_->flags & SORT_VARIABLE) put_be32(p, len), p += 4;
  if (si_->flags & SORT_STABLE) put_be32(p, 0), p += 4;
  std::memcpy(p, data, len);
  if (!(si_->flags & SORT_VARIABLE)) std::memset(p + len, ' ', max_rec_ - len);
  records_++;
  if (!merge_out_->put(merge_rec_.data(), size)) {
    set_error(kWriteFailed);
    return;
  }
  runs_[0].bytes += size;
  runs_[0].count++;
}

void Engine::finish_merge() {
  if (si_->error) return;
  std::vector<unsigned char> end(end_size());
  end_record(end.data());
  if (!merge_out_->put(end.data(), end.size()) || !merge_out_->flush()) {
    set_error(kWriteFailed);
    return;
  }
  merge_out_.reset();
  files_[0].size = runs_[0].bytes + end.size();
  out_index_ = 0;
  chunks_written_ = 1;
  open_final();
}

void Engine::end() {
  early_stop_ = true;
  for (std::thread &t : early_threads_) t.join();
  early_threads_.clear();
  early_.clear();
  early_stop_ = false;
  early_failure_ = 0;
  early_compared_ = 0;
  spiller_.reset();
  spilled_.clear();
  feeder_.reset();
  reader_.reset();
  merge_out_.reset();
  for (File &f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    if (!f.name.empty()) os_unlink(f.name.c_str());
  }
  files_.clear();
  runs_.clear();
  std::vector<unsigned char>().swap(merge_rec_);
  std::vector<unsigned char>().swap(buffer_);
  std::vector<unsigned char *>().swap(pointers_);
  std::vector<unsigned char>().swap(keys_);
  std::vector<Entry>().swap(entries_);
  std::vector<uint32_t>().swap(order_);
  std::vector<unsigned char>().swap(out_buf_);
  in_use_ = false;
  if (si_ && Azaksm_current_sort == si_) Azaksm_current_sort = nullptr;
  si_ = nullptr;
}

}  // namespace cobexec::zaksm
