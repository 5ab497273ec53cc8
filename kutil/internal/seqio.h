// What -load, -unload, -deleted and -rebuild share: sequential files through
// the buffer the environment sizes, the record forms of a sequential file,
// the rejected-record file and the progress line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kutil {

// The buffer size A_SEQ_DEFAULT_BLOCK_SIZE asks for: unset 4096; 0 or less
// 0 (direct reads and writes); else the next power of two up to 2^30.
long seq_buffer_size();

// A sequential file read or written through the buffer.
class SeqFile {
 public:
  SeqFile() = default;
  ~SeqFile();
  SeqFile(const SeqFile &) = delete;
  SeqFile &operator=(const SeqFile &) = delete;

  // False with errno set (or after the buffer message) when the file cannot
  // be opened. direct: no buffer whatever the environment says.
  bool open_read(const char *name, bool direct);
  bool open_write(const char *name, bool direct);
  // The bytes got (fewer only at the end of the file), -1 on failure.
  long read(void *buffer, long n);
  // False on a short write.
  bool write(const void *buffer, long n);
  // Writes out what the buffer holds and closes: false on a short write.
  bool close();
  int fd() const { return fd_; }
  // Bytes taken by read so far.
  long long consumed() const { return consumed_; }

 private:
  bool alloc(long size);
  int fd_ = -1;
  bool writing_ = false;
  std::vector<unsigned char> buf_;
  long at_ = 0, end_ = 0;
  bool eof_ = false;
  long long consumed_ = 0;
};

// The form of the records of a sequential file.
struct SeqForm {
  bool text = false;   // t: the bytes and a newline
  bool var = false;    // v: a length, then the bytes
  bool big = false;    // b with v: a big-endian length of 2 or 4 bytes
  bool wide = false;   // with big: 4 bytes
  // The length prefix's bytes (0 for text and fixed records).
  int prefix() const { return var ? (big ? (wide ? 4 : 2) : 4) : 0; }
  // Writes the record in this form; fixed records are written as `fixed`
  // bytes of rec, which the caller has zeroed beyond len.
  bool write(SeqFile &out, const unsigned char *rec, long len, long fixed) const;
};
// Encodes n in the prefix's form into out (prefix() bytes).
void encode_length(const SeqForm &form, uint32_t n, unsigned char *out);
uint32_t decode_length(const SeqForm &form, const unsigned char *in);

// The records rejected as duplicates, kept in "source.rej" (extension
// replaced), one process-wide instance.
class Rejects {
 public:
  // Empties the state for a new run on `source` with the file's maximum
  // record size (65,536 or more: 4-byte lengths). store false: only count.
  void reset(const std::string &source, long max_record, bool store);
  void reject(const void *record, uint32_t length);
  long count() const { return count_; }
  // Messages 1430 and 1431 (when any were rejected) on `out`, then closes.
  void report_and_close(FILE *out);
  void close();
  const std::string &name() const { return name_; }

 private:
  std::string name_;
  int handle_ = -1;  // -1 closed, -2 could not be created
  long count_ = 0;
  bool wide_ = false, store_ = true;
};
Rejects &rejects();
// The library's duplicate callback: the record goes to rejects().
void register_duplicate_callback(bool on);

// The progress line on the error output: dots by 2 per cent, the value at
// each multiple of 10.
class Progress {
 public:
  void enable(bool on) { on_ = on; }
  bool enabled() const { return on_; }
  void reset() { printed_ = 0; }
  // Moves the line up to pct (at most 100).
  void to(long pct);
  // "100%" when less was printed, then a newline.
  void finish();
  // A newline when anything is on the line (before a message).
  void break_line();
  // A newline whatever the line holds.
  void newline();
  int printed() const { return printed_; }

 private:
  bool on_ = false;
  int printed_ = 0;
  bool dirty_ = false;
};
Progress &progress();
// Registers (on) or removes the library's progress callback, which moves
// progress() while the library builds keys after a bulk load.
void register_progress_callback(bool on);
// The bulk-mode share of a record loop: read * 100 / (total * (keys + 1)).
long bulk_percent(long long read, long long total, long keys);

}  // namespace kutil
