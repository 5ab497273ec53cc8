// -convert: the conversion record that the readers of foreign indexed files
// fill, the creation of the new Keldra file and the writing of its records.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "kutil/internal/tempfiles.h"

namespace kutil {

constexpr int kConvMaxKeys = 120;
constexpr int kConvMaxSegments = 16;
constexpr int kConvMaxKeySize = 250;

struct ConvKey {
  int segments = 0;
  bool duplicates = false;
  unsigned size[kConvMaxSegments] = {};
  unsigned offset[kConvMaxSegments] = {};
};

// One for the run, cleared for each file.
struct ConvertRecord {
  std::string comment;
  uint32_t max_length = 0, min_length = 0;  // min 0: equal to the maximum
  bool compressed = false;
  unsigned char fill1 = ' ', fill2 = ' ';
  int keys = 0;
  uint32_t block_size = 0, spacing = 0;
  uint64_t blocks = 0, records = 0;
  int duplicate_keys = 0;  // KX/COBOL-85
  int length_width = 2;    // QuenVik
  ConvKey key[kConvMaxKeys];
  std::vector<unsigned char> block, record;
  void clear();
};

struct ConvertOptions : TempPlace {
  int compress = 0;  // 1 (+c), -1 (-c), 0 the foreign file's own
  int factor = 1;
  bool automatic = false;
};

// The format of a named file.
enum class ForeignKind { kUnknown, kCisam, kKx85, kQuenVik };
ForeignKind foreign_kind(const std::string &name);

// The texts given to k5_make.
std::string converted_key_list(const ConvertRecord &r);
std::string converted_storage(const ConvertRecord &r, const ConvertOptions &o);
std::string converted_sizes(const ConvertRecord &r);

// The new file of one conversion, under its temporary name.
class Converted {
 public:
  Converted(const ConvertOptions &o, const std::string &foreign) : o_(o), foreign_(foreign) {}
  ~Converted();
  // Creates and opens the new file beside `final_name` (or in -d's
  // directory); false after the library error for the temporary name.
  bool make(const ConvertRecord &r, const std::string &final_name);
  // Writes one record (length 0: the file's record length). On a failure:
  // "error!", the library error for the foreign file, the new file closed
  // and removed; false.
  bool write(const unsigned char *record, int length);
  // A record that cannot be had: "error!", the library error for the
  // foreign file, the new file closed and removed.
  void abandon();
  long count() const { return count_; }
  // 1068, then the new file closed and moved onto the final name.
  bool finish();
  // Closes the new file and leaves it under its temporary name.
  void keep_temporary();
  const std::string &temporary() const { return temp_; }

 private:
  void drop();
  const ConvertOptions &o_;
  std::string foreign_, final_, temp_;
  void *h_ = nullptr;
  bool made_ = false;
  long count_ = 0;
  std::vector<char> buffer_;
};

// Big-endian numbers of foreign headers.
inline unsigned be16(const unsigned char *p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// Reads up to n bytes at offset; the count read (-1 on error).
long read_at(int fd, uint64_t offset, void *buffer, size_t n);

// The readers; each reports its own failures and raises the status.
void convert_cisam(const std::string &name, ConvertRecord &r, const ConvertOptions &o);
void convert_kx85(const std::string &name, ConvertRecord &r, const ConvertOptions &o);
void convert_qv(const std::string &name, ConvertRecord &r, const ConvertOptions &o);

// For tests: the QuenVik reader's allocation of that name ("hdr", "kp", "k",
// "curr_kb", "curr_kc", "key_buff", "curr_key", "data", "data->rec_Data")
// fails as if memory were exhausted; null for none.
void qv_fail_allocation(const char *what);

}  // namespace kutil
