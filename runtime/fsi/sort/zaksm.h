// The sort-merge engine's core: records held in one buffer and sorted by
// pointer, spilled as chunks into temporary merge files, merged in passes
// and handed back one at a time. The statement layer feeds it records and
// drains it; it knows nothing of COBOL files.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/internal/sortinfo.h"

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
};

// Error codes kept in SortInfo.error.
enum Error : uint32_t { kNoMemory = 1, kOpenFailed = 2, kWriteFailed = 3, kInterrupted = 4, kUsingRead = 6, kBadKeys = 7 };

int bound_sort_files(int n);
long bound_sort_memory(long units, long largest_slot);

class Engine {
 public:
  struct File {
    std::string name;
    int fd = -1;
    std::vector<unsigned char> buf;
    size_t pos = 0, fill = 0;
    std::deque<uint64_t> chunks;  // record count of each chunk, in file order
  };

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
  // Ends the input: sorts and merges.
  void finish();
  // Copies the next sorted record to dest (max_rec bytes room): its length
  // plus 1, or 0 at the end of the data (or on a failure, with error set).
  long next(unsigned char *dest);
  // Back to the first sorted record (one more GIVING file).
  void rewind();
  // Closes and removes every merge file and frees everything.
  void end();

  int compare_records(const unsigned char *a, const unsigned char *b);
  // The keys alone, without the arrival tie-break (records outside slots).
  int compare_keys(const unsigned char *a, const unsigned char *b);

  // Trace facts.
  uint64_t records() const { return records_; }
  uint64_t comparisons() const { return comparisons_; }
  uint64_t chunks_written() const { return chunks_written_; }
  int merge_files() const { return in_use_ ? files_count_ : 0; }
  int passes() const { return passes_; }
  bool merged() const { return in_use_; }
  uint32_t header() const { return header_; }
  uint32_t max_rec() const { return max_rec_; }
  bool active() const { return si_ != nullptr; }

 private:
  uint32_t slot_size(const unsigned char *slot) const;
  bool open_merge_files();
  void sort_chunk();
  void spill_chunk();
  bool flush(File &f);
  bool put(File &f, const unsigned char *p, size_t n);
  // Reads one slot into dest: 1 read, 0 end of data, -1 short read.
  int get(File &f, unsigned char *dest, size_t n);
  // Reads the next slot of a chunk with `left` records: slot size plus 1,
  // 0 at the chunk's end (its end record consumed).
  long read_slot(File &f, uint64_t &left, unsigned char *dest);
  void put_end_record(File &f);
  void merge_passes();
  bool open_output_for_reading();
  void set_error(uint32_t e) {
    if (!si_->error) si_->error = e;
  }

  SortInfo *si_ = nullptr;
  Settings settings_;
  uint32_t max_rec_ = 0, header_ = 0, largest_ = 0;
  int files_count_ = 0, half_ = 0;
  std::vector<File> files_;
  bool in_use_ = false;
  int out_index_ = 0;
  uint32_t arrival_ = 0;
  uint64_t records_ = 0, comparisons_ = 0, chunks_written_ = 0, chunks_ = 0;
  int passes_ = 0;
  std::vector<unsigned char> buffer_;
  size_t free_pos_ = 0;
  std::vector<unsigned char *> pointers_;
  std::vector<std::vector<unsigned char>> merge_recs_;
  // Reading back: in memory (cursor) or from files_[out_index_].
  size_t cursor_ = 0;
  uint64_t left_ = 0;  // records left in the final chunk
  File *reader_ = nullptr;
};

// The one engine of the process.
Engine &engine();

}  // namespace cobexec::zaksm
