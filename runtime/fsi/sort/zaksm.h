// The sort-merge engine's core: records held in one buffer and sorted by
// their normalised keys (the records never move), spilled as chunks into
// temporary merge files, merged in passes and handed back one at a time.
// The statement layer feeds it records and drains it; it knows nothing of
// COBOL files. Threads, all the engine's own and all joined by end(): the
// chunk writer and the first-pass groups during the input, the groups of a
// pass, and the last merge running ahead of RETURN and GIVING.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/internal/sortinfo.h"
#include "runtime/fsi/sort/sortkey.h"

namespace cobexec::zaksm {

// Bytes that begin the data of a chunk's end record.
inline constexpr unsigned char kEndMark[6] = {0x60, 0x65, 0x4F, 0x72, 0x3E, 0x00};
inline constexpr long kMemoryUnit = 65536;

struct Settings {
  long sort_memory = 32;  // units of kMemoryUnit; written back bounded
  int sort_files = 8;     // bounded to an even 4..64
  std::string dir;        // empty: the default temporary directory
  bool system_qsort = false;
  bool ecn3194 = true;
  bool ecn3228 = true;
  // Threads one sort may use: 0 the machine's cores, at most kMaxThreads.
  // The order never depends on it.
  int threads = 0;
};

inline constexpr int kMaxThreads = 8;

// Error codes kept in SortInfo.error.
enum Error : uint32_t { kNoMemory = 1, kOpenFailed = 2, kWriteFailed = 3, kInterrupted = 4, kUsingRead = 6, kBadKeys = 7 };

int bound_sort_files(int n);
long bound_sort_memory(long units, long largest_slot);

class Feeder;
class Merger;
class Spiller;
class Writer;

class Engine {
 public:
  // One chunk in a merge file: `count` slots of `bytes` bytes in all from
  // `offset`, then the chunk's end record.
  struct Run {
    int file;
    uint64_t offset, bytes, count;
  };
  struct File {
    std::string name;
    int fd = -1;
    uint64_t size = 0;  // bytes written so far
  };

  Engine();
  ~Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // Starts a sort of records of at most max_rec bytes (SortInfo gives the
  // flags and keys; comparators are chosen here). Returns si->error.
  uint32_t start(SortInfo *si, uint32_t max_rec, Settings &settings);
  // Starts a merge: records are added already in order into one merge file.
  uint32_t start_merge(SortInfo *si, uint32_t max_rec, Settings &settings);
  // Adds one record (cut to max_rec).
  void add(const unsigned char *data, uint32_t len);
  // Appends one record to the merge file (MERGE input).
  void add_merged(const unsigned char *data, uint32_t len);
  // Ends MERGE input: the merge file becomes the sorted data.
  void finish_merge();
  // Ends the input: sorts and merges (finish_input, then merge).
  void finish();
  // Sorts the records held and, when chunks were written, writes the last.
  void finish_input();
  // Merges the chunks until the last merge can feed RETURN or GIVING.
  void merge();
  // Copies the next sorted record to dest (max_rec bytes room): its length
  // plus 1, or 0 at the end of the data (or on a failure, with error set).
  long next(unsigned char *dest);
  // Back to the first sorted record (one more GIVING file).
  void rewind();
  // Closes and removes every merge file and frees everything.
  void end();

  // The comparators' order of two records' data, the arrival tie-break
  // included in stable mode (records inside slots).
  int compare_records(const unsigned char *a, const unsigned char *b);
  // The keys alone, without the arrival tie-break (records outside slots).
  int compare_keys(const unsigned char *a, const unsigned char *b);

  // Trace facts.
  uint64_t records() const { return records_; }
  uint64_t comparisons() const;
  uint64_t chunks_written() const { return chunks_written_; }
  int merge_files() const { return in_use_ ? files_count_ : 0; }
  // Merge passes through the data, the merge that feeds RETURN or GIVING
  // counted when it joins more than one chunk.
  int passes() const { return passes_; }
  bool merged() const { return in_use_; }
  uint32_t header() const { return header_; }
  uint32_t max_rec() const { return max_rec_; }
  bool active() const { return si_ != nullptr; }
  // Threads the last sort or merge pass ran on (tests).
  int threads_used() const { return threads_used_; }

 private:
  friend class Feeder;
  friend class Merger;
  struct Entry {
    uint64_t prefix;  // the normalised key's first eight bytes, big-endian
    uint32_t index;   // into pointers_: the arrival order within the chunk
  };
  uint32_t slot_size(const unsigned char *slot) const;
  uint32_t end_size() const;
  void end_record(unsigned char *out) const;
  bool open_merge_files();
  bool open_file(int i, bool truncate);
  int thread_count(uint64_t work) const;
  void sort_chunk();
  void sort_entries();
  void spill_chunk();
  void merge_passes();
  // Merges runs in[0..count) into out; the failure, or 0.
  uint32_t merge_group(const Run *in, size_t count, const Run &out, size_t buffer, uint64_t &compared) const;
  // The place of the merge of in[0..count) at the end of the file.
  Run place(const Run *in, size_t count, int file);
  bool open_output_half(int base);
  void merge_early();
  void merge_early_group();
  void join_early();
  bool open_reader();
  bool open_final();
  // Slots in the order of the keys not in the normalised form, then of the
  // arrival numbers in stable mode.
  int compare_rest(const unsigned char *a, const unsigned char *b) const;
  // Two slots with their normalised keys; 0 leaves the order to the caller.
  int compare_slots(const unsigned char *ka, const unsigned char *a, const unsigned char *kb,
                    const unsigned char *b) const;
  bool entry_less(const Entry &a, const Entry &b) const;
  void set_error(uint32_t e) {
    if (!si_->error) si_->error = e;
  }

  SortInfo *si_ = nullptr;
  Settings settings_;
  KeyPlan plan_;
  uint32_t max_rec_ = 0, header_ = 0, largest_ = 0, width_ = 0;
  bool rest_ = false;  // keys beyond the normalised form, or stable mode
  int files_count_ = 0, half_ = 0;
  std::vector<File> files_;
  std::vector<Run> runs_;  // the chunks of the current level, in order
  bool in_use_ = false;
  int out_index_ = 0;
  uint32_t arrival_ = 0;
  uint64_t records_ = 0, comparisons_ = 0, chunks_written_ = 0;
  int passes_ = 0, threads_used_ = 1;
  std::vector<unsigned char> buffer_;
  size_t free_pos_ = 0;
  std::vector<unsigned char *> pointers_;
  std::vector<unsigned char> keys_;  // width_ bytes per record held
  std::vector<Entry> entries_;
  std::vector<uint32_t> order_;  // the records held, sorted
  std::vector<unsigned char> out_buf_;  // chunk and MERGE writes
  // Reading back: in memory (cursor) or through the final merge.
  size_t cursor_ = 0;
  // First-pass groups merged during the input, and their threads.
  std::vector<Run> early_;
  std::vector<std::thread> early_threads_;
  std::atomic<bool> early_stop_{false};
  std::atomic<uint32_t> early_failure_{0};
  std::atomic<uint64_t> early_compared_{0};
  // Chunk writes on their own thread; per chunk, the number of its last write.
  std::unique_ptr<Spiller> spiller_;
  std::vector<uint64_t> spilled_;
  std::unique_ptr<Merger> reader_;
  std::unique_ptr<Feeder> feeder_;  // the last merge on its own thread
  std::vector<unsigned char> merge_rec_;  // MERGE: the slot being built
  std::unique_ptr<Writer> merge_out_;     // MERGE: into merge file 0
};

// The one engine of the process.
Engine &engine();

}  // namespace cobexec::zaksm
