// The sort-merge engine core: a slot buffer sorted through pointers, chunks
// dealt out over half of the merge files, H-way merge passes between the two
// halves, and the sorted data read back from memory or from one merge file.
#include "runtime/fsi/sort/zaksm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "runtime/internal/stop.h"

namespace cobexec::zaksm {

namespace {

constexpr int kCreateRdwr = OS_OPEN_LARGE | OS_OPEN_LOCAL_ONLY | OS_OPEN_RDWR_CREATE;                      // 0x80009
constexpr int kReadOnly = OS_OPEN_LARGE | OS_OPEN_LOCAL_ONLY | OS_OPEN_READ;                               // 0x80008
constexpr int kCreateTrunc = OS_OPEN_LARGE | OS_OPEN_LOCAL_ONLY | OS_OPEN_TRUNCATE | OS_OPEN_RDWR_CREATE;  // 0x80049
constexpr size_t kChunkBuf = 4096;
constexpr size_t kMergeBuf = 8192;

void put_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t get_be32(const unsigned char *p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int qsort_adapter(const void *x, const void *y) {
  Engine &e = engine();
  auto *a = *static_cast<unsigned char *const *>(x);
  auto *b = *static_cast<unsigned char *const *>(y);
  return e.compare_records(a + e.header(), b + e.header());
}

}  // namespace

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
  comparisons_++;
  for (int i = 0; i < si_->num_keys; i++) {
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

uint32_t Engine::slot_size(const unsigned char *slot) const {
  if (si_->flags & SORT_VARIABLE) return header_ + get_be32(slot);
  return largest_;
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
  records_ = comparisons_ = chunks_written_ = chunks_ = 0;
  passes_ = 0;
  arrival_ = 0;
  out_index_ = 0;
  in_use_ = false;
  Azaksm_current_sort = si;
  for (int i = 0; i < si->num_keys; i++)
    si->keys[i].compare = Azaksm_choose_compare(&si->keys[i], si->collating != nullptr, settings.ecn3194);
  try {
    files_.assign(static_cast<size_t>(files_count_), File{});
    merge_recs_.assign(static_cast<size_t>(half_), std::vector<unsigned char>(largest_ + 8));
    settings.sort_memory = bound_sort_memory(settings.sort_memory, largest_);
    settings_.sort_memory = settings.sort_memory;
    buffer_.assign(static_cast<size_t>(settings.sort_memory * kMemoryUnit), 0);
    pointers_.clear();
    pointers_.reserve(8192);
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
    return si->error;
  }
  free_pos_ = 0;
  if (!settings.ecn3228) open_merge_files();
  return si->error;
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
    File &f = files_[static_cast<size_t>(i)];
    f.fd = os_open(f.name.c_str(), kCreateRdwr);
    if (f.fd < 0) {
      set_error(kOpenFailed);
      return false;
    }
  }
  in_use_ = true;
  return true;
}

bool Engine::flush(File &f) {
  if (f.pos == 0) return true;
  long want = static_cast<long>(f.pos);
  long n = os_write(f.fd, f.buf.data(), want);
  f.pos = 0;
  if (n != want) {
    set_error(kWriteFailed);
    return false;
  }
  return true;
}

bool Engine::put(File &f, const unsigned char *p, size_t n) {
  if (f.buf.empty()) f.buf.resize(kChunkBuf);
  while (n) {
    size_t room = f.buf.size() - f.pos, take = std::min(room, n);
    std::memcpy(f.buf.data() + f.pos, p, take);
    f.pos += take;
    p += take;
    n -= take;
    if (f.pos == f.buf.size() && !flush(f)) return false;
  }
  return true;
}

void Engine::put_end_record(File &f) {
  std::vector<unsigned char> end(std::max<size_t>(largest_, header_ + 6), 0x20);
  size_t n = largest_;
  unsigned char *p = end.data();
  if (si_->flags & SORT_VARIABLE) {
    put_be32(p, 6);
    p += 4;
    n = header_ + 6;
  }
  if (si_->flags & SORT_STABLE) {
    put_be32(p, 0xFFFFFFFFu);
    p += 4;
  }
  std::memcpy(p, kEndMark, std::min<size_t>(6, n - header_));
  put(f, end.data(), n);
}

int Engine::get(File &f, unsigned char *dest, size_t n) {
  if (f.buf.empty()) f.buf.resize(kChunkBuf);
  while (n) {
    if (f.pos == f.fill) {
      long got = os_read(f.fd, f.buf.data(), static_cast<long>(f.buf.size()));
      if (got <= 0) return -1;
      f.pos = 0;
      f.fill = static_cast<size_t>(got);
    }
    size_t take = std::min(n, f.fill - f.pos);
    std::memcpy(dest, f.buf.data() + f.pos, take);
    f.pos += take;
    dest += take;
    n -= take;
  }
  return 1;
}

// The chunk's record count, not its end record's bytes, ends it: a record
// whose data begins with the end mark is still a record.
long Engine::read_slot(File &f, uint64_t &left, unsigned char *dest) {
  bool variable = si_->flags & SORT_VARIABLE;
  if (left == 0) {
    std::vector<unsigned char> end(std::max<size_t>(largest_, header_ + 6));
    if (get(f, end.data(), variable ? header_ + 6 : largest_) < 0) set_error(kWriteFailed);
    return 0;
  }
  if (get(f, dest, variable ? header_ : largest_) < 0) {
    set_error(kWriteFailed);
    return 0;
  }
  uint32_t size = largest_;
  if (variable) {
    uint32_t len = get_be32(dest);
    if (len > max_rec_ || get(f, dest + header_, len) < 0) {
      set_error(kWriteFailed);
      return 0;
    }
    size = header_ + len;
  }
  left--;
  return static_cast<long>(size) + 1;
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
  free_pos_ += size;
}

void Engine::sort_chunk() {
  size_t n = pointers_.size();
  if (n < 2) return;
  if (settings_.system_qsort) {
    std::qsort(pointers_.data(), n, sizeof(unsigned char *), qsort_adapter);
    return;
  }
  // A stable merge: equal records keep their release order.
  std::stable_sort(pointers_.begin(), pointers_.end(), [this](unsigned char *a, unsigned char *b) {
    return compare_records(a + header_, b + header_) < 0;
  });
}

void Engine::spill_chunk() {
  if (!in_use_ && !open_merge_files()) return;
  File &f = files_[static_cast<size_t>(out_index_)];
  for (unsigned char *slot : pointers_)
    if (!put(f, slot, slot_size(slot))) return;
  put_end_record(f);
  if (!flush(f)) return;
  f.chunks.push_back(pointers_.size());
  pointers_.clear();
  free_pos_ = 0;
  out_index_ = (out_index_ + 1) % half_;
  chunks_written_++;
}

void Engine::finish() {
  if (si_->error) return;
  sort_chunk();
  if (in_use_) {
    spill_chunk();
    for (int i = 0; i < half_; i++) {
      File &f = files_[static_cast<size_t>(i)];
      if (f.fd >= 0) os_close(f.fd);
      f.fd = -1;
      f.pos = f.fill = 0;
    }
    std::vector<unsigned char>().swap(buffer_);
    std::vector<unsigned char *>().swap(pointers_);
  } else {
    cursor_ = 0;
  }
  out_index_ = 0;
  chunks_ = chunks_written_;
  if (!si_->error && chunks_ > 1) merge_passes();
  if (in_use_ && !si_->error) {
    for (int i = 0; i < files_count_; i++) {
      if (i == out_index_) continue;
      File &f = files_[static_cast<size_t>(i)];
      os_unlink(f.name.c_str());
      f.name.clear();
    }
    open_output_for_reading();
  }
}

bool Engine::open_output_for_reading() {
  File &f = files_[static_cast<size_t>(out_index_)];
  if (f.fd >= 0) os_close(f.fd);
  f.fd = os_open(f.name.c_str(), kReadOnly);
  f.pos = f.fill = 0;
  if (f.fd < 0) {
    set_error(kOpenFailed);
    reader_ = nullptr;
    return false;
  }
  reader_ = &f;
  left_ = f.chunks.empty() ? 0 : f.chunks.front();
  return true;
}

void Engine::merge_passes() {
  int in_base = 0, out_base = half_;
  while (chunks_ > 1 && !si_->error) {
    for (int i = 0; i < half_ && !si_->error; i++) {
      File &in = files_[static_cast<size_t>(in_base + i)];
      in.fd = os_open(in.name.c_str(), kReadOnly);
      in.buf.assign(kMergeBuf, 0);
      in.pos = in.fill = 0;
      File &out = files_[static_cast<size_t>(out_base + i)];
      out.fd = os_open(out.name.c_str(), kCreateTrunc);
      out.buf.assign(kMergeBuf, 0);
      out.pos = out.fill = 0;
      out.chunks.clear();
      if (in.fd < 0 || out.fd < 0) set_error(kOpenFailed);
    }
    uint64_t remaining = chunks_;
    int g = 0;
    std::vector<long> have(static_cast<size_t>(half_));
    std::vector<uint64_t> left(static_cast<size_t>(half_));
    while (remaining && !si_->error) {
      int group = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(half_), remaining));
      File &out = files_[static_cast<size_t>(out_base + g)];
      uint64_t written = 0;
      for (int i = 0; i < group; i++) {
        File &in = files_[static_cast<size_t>(in_base + i)];
        left[static_cast<size_t>(i)] = in.chunks.empty() ? 0 : in.chunks.front();
        if (!in.chunks.empty()) in.chunks.pop_front();
        have[static_cast<size_t>(i)] = read_slot(in, left[static_cast<size_t>(i)], merge_recs_[static_cast<size_t>(i)].data());
      }
      if (A_intrpt == 1) set_error(kInterrupted);
      while (!si_->error) {
        int pick = -1;
        for (int i = 0; i < group; i++) {
          if (!have[static_cast<size_t>(i)]) continue;
          if (pick < 0 || compare_records(merge_recs_[static_cast<size_t>(i)].data() + header_,
                                          merge_recs_[static_cast<size_t>(pick)].data() + header_) < 0)
            pick = i;
        }
        if (pick < 0) break;
        auto p = static_cast<size_t>(pick);
        if (!put(out, merge_recs_[p].data(), static_cast<size_t>(have[p] - 1))) break;
        written++;
        have[p] = read_slot(files_[static_cast<size_t>(in_base + pick)], left[p], merge_recs_[p].data());
        if (A_intrpt == 1) set_error(kInterrupted);
      }
      if (si_->error) break;
      put_end_record(out);
      if (!flush(out)) break;
      out.chunks.push_back(written);
      g = (g + 1) % half_;
      remaining -= static_cast<uint64_t>(group);
    }
    for (File &f : files_) {
      if (f.fd >= 0) os_close(f.fd);
      f.fd = -1;
      f.pos = f.fill = 0;
    }
    if (si_->error) break;
    in_base = (in_base + half_) % files_count_;
    out_base = (out_base + half_) % files_count_;
    chunks_ = (chunks_ + static_cast<uint64_t>(half_) - 1) / static_cast<uint64_t>(half_);
    passes_++;
  }
  out_index_ = in_base;
}

long Engine::next(unsigned char *dest) {
  if (!si_ || si_->error) return 0;
  if (!in_use_) {
    if (cursor_ >= pointers_.size()) return 0;
    const unsigned char *slot = pointers_[cursor_++];
    uint32_t len = (si_->flags & SORT_VARIABLE) ? get_be32(slot) : max_rec_;
    std::memcpy(dest, slot + header_, len);
    return static_cast<long>(len) + 1;
  }
  if (!reader_) return 0;
  unsigned char *rec = merge_recs_[0].data();
  long got = read_slot(*reader_, left_, rec);
  if (!got) return 0;
  uint32_t len = static_cast<uint32_t>(got - 1) - header_;
  std::memcpy(dest, rec + header_, len);
  return static_cast<long>(len) + 1;
}

void Engine::rewind() {
  if (!in_use_) {
    cursor_ = 0;
    return;
  }
  open_output_for_reading();
}

uint32_t Engine::start_merge(SortInfo *si, uint32_t max_rec, Settings &settings) {
  Settings s = settings;
  s.sort_files = 4;
  s.sort_memory = 1;
  s.ecn3228 = true;
  if (start(si, max_rec, s)) return si->error;
  std::vector<unsigned char>().swap(buffer_);
  char name[65];
  File &f = files_[0];
  if (!Atemp_filename(settings_.dir.empty() ? nullptr : settings_.dir.c_str(), "TM", nullptr, name, sizeof name)) {
    set_error(kOpenFailed);
    return si->error;
  }
  f.name = name;
  f.fd = os_open(name, kCreateTrunc);
  if (f.fd < 0) set_error(kOpenFailed);
  in_use_ = true;
  f.chunks.push_back(0);
  return si->error;
}

void Engine::add_merged(const unsigned char *data, uint32_t len) {
  if (si_->error) return;
  if (len > max_rec_) len = max_rec_;
  unsigned char *p = merge_recs_[0].data();
  size_t size = header_ + ((si_->flags & SORT_VARIABLE) ? len : max_rec_);
  if (si_->flags & SORT_VARIABLE) put_be32(p, len), p += 4;
  if (si_->flags & SORT_STABLE) put_be32(p, 0), p += 4;
  std::memcpy(p, data, len);
  if (!(si_->flags & SORT_VARIABLE)) std::memset(p + len, ' ', max_rec_ - len);
  records_++;
  if (put(files_[0], merge_recs_[0].data(), size)) files_[0].chunks.back()++;
}

void Engine::finish_merge() {
  if (si_->error) return;
  put_end_record(files_[0]);
  flush(files_[0]);
  out_index_ = 0;
  chunks_written_ = 1;
  if (!si_->error) open_output_for_reading();
}

void Engine::end() {
  for (File &f : files_) {
    if (f.fd >= 0) os_close(f.fd);
    f.fd = -1;
    if (!f.name.empty()) os_unlink(f.name.c_str());
  }
  files_.clear();
  merge_recs_.clear();
  std::vector<unsigned char>().swap(buffer_);
  std::vector<unsigned char *>().swap(pointers_);
  reader_ = nullptr;
  in_use_ = false;
  if (si_ && Azaksm_current_sort == si_) Azaksm_current_sort = nullptr;
  si_ = nullptr;
}

}  // namespace cobexec::zaksm
