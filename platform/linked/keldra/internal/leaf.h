// Packed leaves: the index's leaf blocks with their keys cut to what the
// entry before does not share and their record addresses told from a
// near neighbour, so that a key of a typical file takes a few bytes.
//
// Block layout (big-endian):
//   0   kMark (a leaf of the first layout has 0 here: fixed-width entries)
//   1   entry count (16)
//   3   previous leaf (32), 7 next leaf (32): as in the first layout
//   11  end of the entries (16), 13 run count (16)
//   15  the entries, run after run
//   the run table, from the block's end down: run r at size - 4 (r + 1),
//   the offset of its first entry (16) and that entry's index (16).
// A run starts afresh: its first entry carries the whole comparable part
// and the whole address (the table's key for the search inside the leaf);
// each other entry is
//   a head byte: bits 0-3 the bytes shared with the entry before (15: a
//     byte with the count follows), bits 4-5 the address form, bits 6-7
//     the neighbour r (the address is told from the entry 1 + r before,
//     within the run),
//   the rest of the comparable part,
//   the address: form 0 one byte and form 1 two bytes added to the
//   neighbour's position (same segment), form 2 a whole position in the
//   neighbour's segment, form 3 segment (16) and position (32).
// The first entry of a run has the head byte 0x30 (nothing shared, form 3).
#pragma once

#include <cstdint>
#include <cstring>

#include "support/stdlib/internal/endian.h"

namespace keldra::packed {

constexpr unsigned char kMark = 0x80;
constexpr int kHead = 15;
constexpr int kRun = 16;     // entries per run when a leaf is laid out
constexpr int kMaxRun = 32;  // a run growing past this is cut in two
constexpr unsigned char kRunHead = 0x30;
// The longest comparable part (key bytes and a duplicate number).
constexpr int kMaxEntry = 256;

// The wide form of an entry, the one of the first layout: the comparable
// part (el bytes), the segment (16) and the position (32).
inline int wide_size(int el) { return el + 6; }

// The sign of memcmp(a, b, n), in line, eight bytes at a time (the last
// eight overlapping those before, which are equal by then): the searches
// compare short keys a few times per node, where the library call costs
// more than the comparison.
inline int byte_order(const unsigned char *a, const unsigned char *b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0;; i += 8) {
      if (i + 8 > n) i = n - 8;
      const uint64_t x = kelmo::load_be64(a + i), y = kelmo::load_be64(b + i);
      if (x != y) return x < y ? -1 : 1;
      if (i + 8 == n) return 0;
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// n bytes (sizeof(Word) <= n <= 2 sizeof(Word)) as two words that
// overlap where n is less than both.
template <class Word>
inline void copy_two_words(unsigned char *d, const unsigned char *s, size_t n) {
  Word a, b;
  std::memcpy(&a, s, sizeof a);
  std::memcpy(&b, s + n - sizeof b, sizeof b);
  std::memcpy(d, &a, sizeof a);
  std::memcpy(d + n - sizeof b, &b, sizeof b);
}
// memcpy for the short lengths of keys, which vary from entry to entry:
// in line, where the library call costs more than the copy of a few bytes.
inline void copy_short(unsigned char *d, const unsigned char *s, size_t n) {
  if (n > 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    copy_two_words<uint64_t>(d, s, n);
  } else if (n >= 4) {
    copy_two_words<uint32_t>(d, s, n);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

enum Result { kDone = 0, kFull = 1, kDamaged = 2 };

inline int count(const unsigned char *b) { return kelmo::load_be16(b + 1); }
inline int entries_end(const unsigned char *b) { return kelmo::load_be16(b + 11); }
inline int runs(const unsigned char *b) { return kelmo::load_be16(b + 13); }
inline int run_off(const unsigned char *b, uint32_t bs, int r) { return kelmo::load_be16(b + bs - 4 * (r + 1)); }
inline int run_first(const unsigned char *b, uint32_t bs, int r) {
  return kelmo::load_be16(b + bs - 4 * (r + 1) + 2);
}

// Whether the header of a packed leaf holds together (counts and ends
// within the block). The entries are checked as they are read.
bool check(const unsigned char *b, uint32_t bs);

// Reads the entries of one run in order.
struct Reader {
  const unsigned char *b = nullptr;
  int off = 0, stop = 0, el = 0;
  int n = 0;  // entries read
  unsigned char key[kMaxEntry];
  uint16_t seg[4] = {};
  uint32_t pos[4] = {};
  // Starts at run r; false when the run's bounds do not hold.
  bool start(const unsigned char *block, uint32_t bs, int entry_length, int r, int &first, int &last);
  // The next entry; false on damage (bytes beyond the run, a bad form).
  bool next();
  uint16_t last_seg() const { return seg[(n - 1) & 3]; }
  uint32_t last_pos() const { return pos[(n - 1) & 3]; }
  void wide(unsigned char *out) const;  // the entry last read, wide
};

// The run holding entry i (0 <= i < count), by the table.
int run_of(const unsigned char *b, uint32_t bs, int i);

// A run's first entry, wide, read in place into out; false on damage.
bool run_head(const unsigned char *b, uint32_t bs, int el, int r, unsigned char *out);

// Number of entries for which before(key) holds, the entries being in
// order and before() true on a prefix of them; -1 on damage. The entry
// at that number, when there is one, goes to out (wide) unless null.
template <class Before>
int find(const unsigned char *b, uint32_t bs, int el, Before before, unsigned char *out = nullptr) {
  const int n = count(b), nr = runs(b), end = entries_end(b);
  if (n == 0) return 0;
  int lo = 0, hi = nr;  // first run whose first entry is not before
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int off = run_off(b, bs, mid);
    if (off < kHead || off + 1 + el > end || b[off] != kRunHead) return -1;
    if (before(b + off + 1))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return out && !run_head(b, bs, el, 0, out) ? -1 : 0;
  Reader rd;
  int first = 0, last = 0;
  if (!rd.start(b, bs, el, lo - 1, first, last)) return -1;
  for (int j = first; j < last; ++j) {
    if (!rd.next()) return -1;
    if (j > first && !before(rd.key)) {
      if (out) rd.wide(out);
      return j;
    }
  }
  if (out && last < n && !run_head(b, bs, el, lo, out)) return -1;
  return last;
}

// Entry i, wide, into out; false on damage.
bool entry_at(const unsigned char *b, uint32_t bs, int el, int i, unsigned char *out);
// Entries from the start of the run holding `from` on, wide, into out
// (room for `room` entries, at least kMaxRun): whole runs while they fit.
// The index of the first and the number given; false on damage.
bool entries_from(const unsigned char *b, uint32_t bs, int el, int from, unsigned char *out, int room, int &first,
                  int &n);
// Every entry, wide, into out (room for count entries); false on damage.
bool decode_all(const unsigned char *b, uint32_t bs, int el, unsigned char *out);
// Bytes a leaf of the n wide entries takes, laid out afresh.
uint32_t laid_size(const unsigned char *wide, int n, int el);
// Lays the n wide entries out afresh into b (the level byte, count, ends,
// runs and table; the links stay). False, b unchanged, when they do not fit.
bool lay_out(unsigned char *b, uint32_t bs, int el, const unsigned char *wide, int n);
// Inserts the wide entry as entry i, re-coding only its run.
Result insert(unsigned char *b, uint32_t bs, int el, int i, const unsigned char *wide);
// Removes entry i, re-coding only its run.
Result remove(unsigned char *b, uint32_t bs, int el, int i);

}  // namespace keldra::packed
