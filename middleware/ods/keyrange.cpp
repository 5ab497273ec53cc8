// The key conditions of a scan: the pair table that combines the two
// comparisons of one segment, and the start position of the combined
// conditions.
#include "middleware/ods/keyrange.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace ods {

namespace {

bool lower(int cmp) { return cmp == KC_GT || cmp == KC_GE; }
bool upper(int cmp) { return cmp == KC_LT || cmp == KC_LE; }
bool strict(int cmp) { return cmp == KC_LT || cmp == KC_GT; }

int compare(const KeyCheck &a, const KeyCheck &b, int n) {
  const std::size_t room = a.bytes.size() < b.bytes.size() ? a.bytes.size() : b.bytes.size();
  const std::size_t len = n < 0 ? 0 : (static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room);
  const int r = std::memcmp(a.bytes.data(), b.bytes.data(), len);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Whether a field that compares r against the bound's bytes meets it.
bool meets(int cmp, int r) {
  switch (cmp) {
    case KC_LT: return r < 0;
    case KC_LE: return r <= 0;
    case KC_GT: return r > 0;
    case KC_GE: return r >= 0;
    default: return r == 0;
  }
}

// How a pair of comparisons is combined.
enum Rule {
  R_LOW,           // two lower bounds: the higher; at a tie the strict one
  R_HIGH,          // two upper bounds: the lower; at a tie the strict one
  R_RANGE,         // a lower and an upper bound: both, unless they cross
  R_EQ,            // two equalities: one, when they are the same value
  R_EQ_BOUND,      // an equality and a bound: the equality, if it meets it
  R_PREFIX,        // two prefixes: the longer, when one begins the other
  R_EQ_PREFIX,     // an equality and a prefix: the equality, if it begins so
  R_PREFIX_BOUND,  // a prefix and a bound: see prefix_bound
};

// Rows: the first comparison (the start range's); columns: the second.
constexpr Rule kPairs[6][6] = {
    //              <               <=              =            prefix          >               >=
    /* <      */ {R_HIGH, R_HIGH, R_EQ_BOUND, R_PREFIX_BOUND, R_RANGE, R_RANGE},
    /* <=     */ {R_HIGH, R_HIGH, R_EQ_BOUND, R_PREFIX_BOUND, R_RANGE, R_RANGE},
    /* =      */ {R_EQ_BOUND, R_EQ_BOUND, R_EQ, R_EQ_PREFIX, R_EQ_BOUND, R_EQ_BOUND},
    /* prefix */ {R_PREFIX_BOUND, R_PREFIX_BOUND, R_EQ_PREFIX, R_PREFIX, R_PREFIX_BOUND, R_PREFIX_BOUND},
    /* >      */ {R_RANGE, R_RANGE, R_EQ_BOUND, R_PREFIX_BOUND, R_LOW, R_LOW},
    /* >=     */ {R_RANGE, R_RANGE, R_EQ_BOUND, R_PREFIX_BOUND, R_LOW, R_LOW},
};

// The keeper of a one-sided rule (x the equality or prefix) as a result
// for the pair in its order.
PairResult keep(bool x_first, bool keep_x) {
  if (keep_x) return x_first ? PairResult::kFirst : PairResult::kSecond;
  return x_first ? PairResult::kSecond : PairResult::kFirst;
}

// A prefix p and a bound: a bound whose first bytes (over the prefix's
// length) differ from the prefix is met by every value of the prefix or by
// none; one that shares them leaves both to be checked.
PairResult prefix_bound(const KeyCheck &p, const KeyCheck &bound, bool p_first) {
  const int r = compare(bound, p, p.len);
  if (r == 0) return PairResult::kBoth;
  const bool all = lower(bound.cmp) ? r < 0 : r > 0;
  if (!all) return PairResult::kEmpty;
  return keep(p_first, true);
}

}  // namespace

PairResult combine_pair(const KeyCheck &a, const KeyCheck &b) {
  if (a.cmp < 0 || a.cmp > 5 || b.cmp < 0 || b.cmp > 5) return PairResult::kBoth;
  const int whole = static_cast<int>(a.bytes.size());
  switch (kPairs[a.cmp][b.cmp]) {
    case R_LOW:
    case R_HIGH: {
      const int r = compare(a, b, whole);
      if (r == 0) return strict(b.cmp) && !strict(a.cmp) ? PairResult::kSecond : PairResult::kFirst;
      const bool a_tighter = kPairs[a.cmp][b.cmp] == R_LOW ? r > 0 : r < 0;
      return a_tighter ? PairResult::kFirst : PairResult::kSecond;
    }
    case R_RANGE: {
      const KeyCheck &lo = lower(a.cmp) ? a : b;
      const KeyCheck &hi = lower(a.cmp) ? b : a;
      const int r = compare(lo, hi, whole);
      if (r > 0 || (r == 0 && (strict(lo.cmp) || strict(hi.cmp)))) return PairResult::kEmpty;
      return PairResult::kBoth;
    }
    case R_EQ:
      return compare(a, b, whole) == 0 ? PairResult::kFirst : PairResult::kEmpty;
    case R_EQ_BOUND: {
      const bool eq_first = a.cmp == KC_EQ;
      const KeyCheck &e = eq_first ? a : b;
      const KeyCheck &bound = eq_first ? b : a;
      if (!meets(bound.cmp, compare(e, bound, whole))) return PairResult::kEmpty;
      return keep(eq_first, true);
    }
    case R_PREFIX: {
      const int n = a.len < b.len ? a.len : b.len;
      if (compare(a, b, n) != 0) return PairResult::kEmpty;
      return a.len >= b.len ? PairResult::kFirst : PairResult::kSecond;
    }
    case R_EQ_PREFIX: {
      const bool eq_first = a.cmp == KC_EQ;
      const KeyCheck &e = eq_first ? a : b;
      const KeyCheck &p = eq_first ? b : a;
      if (compare(e, p, p.len) != 0) return PairResult::kEmpty;
      return keep(eq_first, true);
    }
    case R_PREFIX_BOUND:
      return a.cmp == KC_PREFIX ? prefix_bound(a, b, true) : prefix_bound(b, a, false);
  }
  return PairResult::kBoth;
}

bool combine_checks(std::vector<KeyCheck> &checks, bool backward, bool *swapped) {
  *swapped = false;
  for (std::size_t i = 1; i < checks.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (checks[j].seg != checks[i].seg || checks[j].col != checks[i].col) continue;
      const PairResult r = combine_pair(checks[j], checks[i]);
      if (r == PairResult::kEmpty) return false;
      if (r == PairResult::kBoth) {
        // The bound that starts the scan belongs to the start range: a pair
        // given the other way round is turned round.
        KeyCheck &first = checks[j];
        KeyCheck &second = checks[i];
        const bool far_first = backward ? lower(first.cmp) && upper(second.cmp)
                                        : upper(first.cmp) && lower(second.cmp);
        if (far_first && first.range == 0 && second.range == 1) {
          first.range = 1;
          second.range = 0;
          std::swap(first, second);
          *swapped = true;
        }
        continue;
      }
      // One of the two stays, in the earlier place.
      if (r == PairResult::kSecond) checks[j] = checks[i];
      checks.erase(checks.begin() + static_cast<std::ptrdiff_t>(i));
      // The one kept may meet another check of the segment again.
      i = 0;
      break;
    }
  }
  return true;
}

StartPlan plan_start(const std::vector<KeyCheck> &checks, bool backward) {
  StartPlan plan;
  plan.mode = backward ? F_NOT_GREATER : F_NOT_LESS;
  for (int seg = 0;; ++seg) {
    int eq = -1, near = -1, prefix = -1;
    for (std::size_t i = 0; i < checks.size(); ++i) {
      const KeyCheck &k = checks[i];
      if (k.seg != seg) continue;
      if (k.cmp == KC_EQ) eq = static_cast<int>(i);
      else if (k.cmp == KC_PREFIX) prefix = static_cast<int>(i);
      else if (backward ? upper(k.cmp) : lower(k.cmp)) near = static_cast<int>(i);
    }
    if (eq >= 0) {
      plan.parts.push_back(eq);
      continue;
    }
    if (near >= 0) {
      plan.parts.push_back(near);
      if (strict(checks[static_cast<std::size_t>(near)].cmp)) plan.mode = backward ? F_LESS : F_GREATER;
    } else if (prefix >= 0) {
      plan.parts.push_back(prefix);
    }
    break;
  }
  return plan;
}

}  // namespace ods
