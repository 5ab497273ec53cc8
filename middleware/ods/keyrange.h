// The key conditions of a scan: the two comparisons one key segment may
// get from the start and the end range combined into one bound, and the
// start position they give in either direction.
#pragma once

#include <vector>

namespace ods {

// Comparisons as the key ranges carry them.
enum { KC_LT, KC_LE, KC_EQ, KC_PREFIX, KC_GT, KC_GE };

// Start modes of k5_start (their names as the debug log prints them).
enum { F_EQUALS, F_NOT_LESS, F_GREATER, F_LESS, F_NOT_GREATER };

// One comparison of a key segment with a value in the field's form. The
// bytes compare as unsigned bytes, the order of the file's keys.
struct KeyCheck {
  int col;    // table column
  int cmp;    // KC_*
  int seg;    // segment of the index (0 the leading one)
  int range;  // 0 the start range, 1 the end range
  std::vector<unsigned char> bytes;  // the whole field
  int len;    // bytes compared (a prefix's length for KC_PREFIX)
};

// What a pair of comparisons on one segment leaves.
enum class PairResult { kBoth, kFirst, kSecond, kEmpty };

// Combines two comparisons of one segment (a and b have the same column
// and field length): the tighter of two bounds of one side, an equality or
// prefix that the other comparison admits, or kEmpty when no value meets
// both.
PairResult combine_pair(const KeyCheck &a, const KeyCheck &b);

// Combines the checks segment by segment (the start range's before the end
// range's). A segment whose start-range bound is the one that ends the
// scan in its direction, and whose end-range bound is the one that starts
// it, has the pair turned round (*swapped set). False when no record can
// meet the conditions.
bool combine_checks(std::vector<KeyCheck> &checks, bool backward, bool *swapped);

// The start position of a scan: the checks whose bytes make the key, in
// segment order, and the start mode. No parts: from the lowest key
// (forwards) or the highest (backwards).
struct StartPlan {
  std::vector<int> parts;  // indexes into the checks
  int mode;
};
StartPlan plan_start(const std::vector<KeyCheck> &checks, bool backward);

}  // namespace ods
