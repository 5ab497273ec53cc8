// Normalised sort keys: a record's keys rewritten once as one fixed-width
// byte string whose memcmp order is the order the keys' comparators give,
// so that the engine sorts and merges by memcmp instead of calling one
// comparator per key per comparison.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/internal/sortinfo.h"

struct CvtInfo;

namespace cobexec::zaksm {

// The conversion settings that the digit and embedded-sign comparators read.
const CvtInfo *sort_cvt();

class KeyPlan {
 public:
  // Widest normalised key kept per record; keys beyond it are compared by
  // their comparators.
  static constexpr uint32_t kMaxWidth = 128;

  // Plans the keys of si, whose comparators are chosen, reading the current
  // sort's collating table and conversion settings now.
  void plan(const SortInfo *si);
  // Bytes of the normalised form of every record.
  uint32_t width() const { return width_; }
  // Keys [0, covered()) are in the normalised form; the others, when any,
  // are compared by their comparators after it.
  int covered() const { return covered_; }
  // The uncovered keys' comparators may run on several threads at once.
  bool thread_safe() const { return thread_safe_; }
  // Writes width() bytes for a record of len bytes; a key reaching past
  // the record sees spaces there, as in a fixed-length slot.
  void make(const unsigned char *data, uint32_t len, unsigned char *out) const;

 private:
  enum Kind : uint8_t { kBytes, kCollate, kReverse, kNNS, kNBS, kNPS, kNCS, kDigits, kNSS, kNSSL, kNIS, kNISL };
  struct Part {
    Kind kind;
    bool descending;
    uint32_t offset, size, width;
    // Bytes, collated bytes and digits: each byte through one map (the
    // direction folded in), -1 for plain bytes in ascending order.
    int map;
  };
  void put(const Part &p, const unsigned char *k, unsigned char *out) const;

  std::vector<Part> parts_;
  uint32_t width_ = 0;
  int covered_ = 0;
  bool thread_safe_ = true;
  // Byte maps fixed at the start: the collating table, a display digit
  // (the low four bits under lenient digits), and an embedded-sign byte's
  // digit and sign as the sort program's settings decode them.
  unsigned char collate_[256] = {};
  unsigned char digit_[256] = {};
  unsigned char nis_digit_[256] = {};
  bool nis_negative_[256] = {};
  std::vector<std::vector<unsigned char>> maps_;
};

}  // namespace cobexec::zaksm
