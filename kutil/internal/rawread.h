// Reading Keldra files without their index: the header summary, positioned
// and cached reads of the data segments, record headers of every version,
// descrambling and expansion of bodies, the segment walk and the chains of
// deleted and abandoned records.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "keldra/format.h"

namespace kutil {

// File error words the reader sets.
constexpr short kErrBroken = 6;
constexpr short kErrNotFound = 8;
constexpr short kErrLocked = 11;
constexpr short kErrMismatch = 13;

// Fills the summary from the file's first 512 bytes: true for a Keldra file
// of a supported version, else false with the file error word set (13 not
// a Keldra file, 11 unreadable, or the failed open's error). The file is
// closed again before the call returns.
bool read_header_summary(const char *path, KHeaderSummary &s);
// The same from header bytes already read.
bool decode_header_summary(const unsigned char *header, KHeaderSummary &s);

// Expands a compressed body of n bytes into at most cap bytes: the bytes
// written, or -1 when a run or a literal would pass cap or a code is cut
// short. Version-2 files know only the run code.
long expand_record(const unsigned char *src, long n, unsigned char *dst, long cap, int version);

// Result codes of read_raw_record.
enum RawCode {
  kRawEnd = 0,
  kRawLength = -2,     // length beyond the adjusted maximum or below the minimum
  kRawDeleted = -3,
  kRawAbandoned = -4,
  kRawBroken = -5,
  kRawSegmentEnd = -6,
};

// A decoded record header.
struct RecordHeader {
  uint32_t stored = 0, data = 0;
  bool deleted = false, abandoned = false, uncompressed = false;
  uint32_t next_pos = 0;  // chain link of a deleted or abandoned version-5 record
  uint16_t next_seg = 0;
  uint8_t key = 0;        // low byte of the scrambling key
};
// Decodes h bytes (the summary's record header length) of a header.
RecordHeader decode_record_header(const unsigned char *h, const KHeaderSummary &s);

// One raw reading of a file. Every data segment it opens stays open until
// close_all or the destructor: closing a descriptor of a file drops every
// record lock the process holds on it, so a caller that holds the file
// through the library closes the library handle first.
class RawReader {
 public:
  // adjusted_max: ki_check_record_size of the version and the maximum
  // record size; compressed and encrypted: the storage text's values.
  RawReader(std::string path, const KHeaderSummary &s, long adjusted_max, bool compressed, bool encrypted);
  ~RawReader();
  RawReader(const RawReader &) = delete;
  RawReader &operator=(const RawReader &) = delete;

  // Makes data segment n current; false (errno set) when it cannot be opened.
  bool open_segment(int n);
  int segment() const { return seg_; }
  const char *segment_name(int n) const;

  // Reads from the current segment at the current position through the
  // 4096-byte window: the bytes got (fewer at the end of the file), -1 on
  // failure.
  long cached_read(void *buffer, long length);
  // Reads length bytes at position: the position after them, 0 at the end
  // of a block chain (versions 2, 3), -1 on failure.
  long read_at(void *buffer, long length, long position);
  // One record at *position (moved past it): its length or a RawCode.
  long read_raw_record(long *position);
  const unsigned char *record() const { return record_.data(); }
  // The shortest record length accepted (-rebuild sets the file's minimum).
  void set_min_length(long n) { min_length_ = n; }

  // The segment walk from the first record: the next record's length, a
  // RawCode (deleted and abandoned records are reported, the caller passes
  // over them; kRawEnd when the data is exhausted), or kWalkOpenFailed
  // when the next segment cannot be opened (errno set; its name in
  // failed_name()).
  static constexpr long kWalkOpenFailed = -100;
  bool start_walk();
  long walk_next();
  const std::string &failed_name() const { return failed_name_; }
  // Where the record that walk_next last returned starts.
  long record_position() const { return record_pos_; }

  // Walks the deleted (abandoned = false) or abandoned chain.
  enum class Chain { kOk, kWrongMark, kUnreadable, kOpenFailed, kLoop };
  Chain walk_chain(bool abandoned, uint64_t *members);

  // One member of a chain of a version-5 file at (pos, seg): its header
  // in *hdr and its body, expanded, in record(); the body's length or a
  // MemberCode. Chain bounds are the caller's (chain_bound()).
  enum MemberCode { kMemberHeader = -1, kMemberMark = -2, kMemberBody = -3, kMemberExpand = -4, kMemberOpen = -5 };
  long read_member(bool abandoned, uint32_t pos, uint16_t seg, RecordHeader *hdr);
  // More members than this in one chain means the chain goes round.
  uint64_t chain_bound();

  void close_all();
  // Number of system reads of the window (for the tests).
  long system_reads() const { return reads_; }

 private:
  bool fill_window(long position);
  long data_bytes_bound();

  std::string path_;
  KHeaderSummary s_;
  long adjusted_;
  bool compressed_, encrypted_;
  long min_length_ = 0;
  std::map<int, int> open_;  // segment -> file-table index
  int seg_ = -1;
  int fd_ = -1;
  long pos_ = 0;
  std::vector<unsigned char> window_;
  long window_start_ = -100000;
  long window_length_ = 0;
  long reads_ = 0;
  std::vector<unsigned char> record_;
  std::vector<unsigned char> source_;
  std::string failed_name_;
  // Walk state.
  long walk_pos_ = 0;
  long walk_bytes_ = 0;
  long walk_limit_ = -1;
  long record_pos_ = 0;
};

}  // namespace kutil
