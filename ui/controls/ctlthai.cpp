// Thai typing into entry fields (THAI on): a tone mark or vowel that does
// not start a display column joins the cell before the cursor (the cell is
// packed, its bytes high to low), SARA AM is refused where it cannot
// follow, and a SARA AM that can no longer follow what precedes it is
// shown and kept as SARA AA.
#include "kelmo/thai.h"
#include "ui/controls/internal/ctledit.h"
#include "ui/internal/uicfg.h"

namespace ctledit {

namespace {
constexpr int64_t kSaraAm = 0xD3, kSaraAa = 0xD2;
}  // namespace

ThaiTyped thai_typed(int64_t previous, int ch, bool first_column) {
  if (!Wthai || ch <= 0 || ch > 0xFF) return ThaiTyped::kPlace;
  const unsigned int before = previous > 0 && previous <= 0xFFFFFF ? static_cast<unsigned int>(previous) : 0;
  if (thai_illegal(before, ch)) return ThaiTyped::kRefuse;
  // A mark typed in the first column has nothing visible to join.
  if (first_column && !thai_increment_cursor('[', ch)) return ThaiTyped::kRefuse;
  if (before && !thai_increment_cursor(before, ch)) {
    // A cell holds at most three bytes.
    return before > 0xFFFF ? ThaiTyped::kRefuse : ThaiTyped::kJoin;
  }
  return ThaiTyped::kPlace;
}

int64_t thai_join(int64_t previous, int ch) { return (previous << 8) | (ch & 0xFF); }

bool thai_mend_following(int64_t cell, int64_t *following) {
  if (!Wthai || !following || *following != kSaraAm) return false;
  const unsigned int before = cell > 0 && cell <= 0xFFFFFF ? static_cast<unsigned int>(cell) : 0;
  if (!thai_illegal(before, static_cast<int>(kSaraAm))) return false;
  *following = kSaraAa;
  return true;
}

bool thai_mend_after_delete(int64_t *at) {
  if (!Wthai || !at || *at != kSaraAm) return false;
  *at = kSaraAa;
  return true;
}

}  // namespace ctledit
