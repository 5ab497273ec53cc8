// MOVE to a plain edited item (9, Z, the comma and the point): the picture
// laid out once as words, then written from the value's digit characters.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
static_assert(edit::kPlainRoom <= kPointMark && edit::kPlainRoom % 8 == 0);

}  // namespace

void lay_out(const edit::PlainEdit &e, PlainLayout *l) {
  const int n = e.positions;
  l->positions = static_cast<uint8_t>(n);
  l->digits = static_cast<uint8_t>(e.digits);
  l->inserts = 0;
  l->chars = kNoChars;
  // Suppression stops at the first 9 or point at the latest.
  int stop = e.suppress ? n : 0;
  uint8_t digit_at[kMaxDigits];  // from the units digit up
  uint8_t digits_before[edit::kPlainRoom + 1];
  int d = e.digits;
  for (int o = 0; o < n; ++o) {
    const unsigned char s = e.steps[o];
    digits_before[o] = static_cast<uint8_t>(e.digits - d);
    if (s == '9' || s == 'Z') {
      digit_at[--d] = static_cast<uint8_t>(o);
    } else {
      l->insert_at[l->inserts++] = static_cast<uint8_t>(o | (s == '.' ? kPointMark : 0));
    }
    if ((s == '9' || s == '.') && o < stop) stop = o;
  }
  l->suppress_end[0] = static_cast<uint8_t>(stop);
  for (int k = 1; k <= e.digits; ++k)
    l->suppress_end[k] = static_cast<uint8_t>(digit_at[k - 1] < stop ? digit_at[k - 1] : stop);
  const bool comma_first = n > 0 && e.steps[0] == ',';
  l->words = static_cast<uint8_t>(n == 0 ? 0 : n < 8 ? 1 : (n + 7) / 8);
  l->far = false;
  for (int w = 0; w < l->words; ++w) {
    EditWord &x = l->word[w];
    const int at = n < 8 ? 0 : w == l->words - 1 ? n - 8 : 8 * w;
    x.at = static_cast<uint8_t>(at);
    x.from = static_cast<uint8_t>(kDigitChars - e.digits + digits_before[at]);
    x.marks = 0;
    x.keep = at == 0 && comma_first ? ~0xFFull : ~0ull;
    // Where each of the eight bytes loaded goes: a digit to its place, the
    // bytes behind the word's digits beyond the word (a place past the
    // positions counts as a gap).
    int place[8];
    int j = 0;
    for (int p = 0; p < 8; ++p) {
      const unsigned char s = at + p < n ? e.steps[at + p] : 0;
      if (s == '9' || s == 'Z') place[j++] = p;
    }
    // (A word of no digits loads the zeros behind them.)
    if (j == 0) x.from = kDigitChars;
    for (const int gaps = 8 - j; j < 8; ++j) place[j] = j + gaps;
    int now[8];
    for (int b = 0; b < 8; ++b) now[b] = b;
    for (int step = 0; step < 3; ++step) {
      const int by = 4 >> step;
      x.move[step] = 0;
      for (int b = 0; b < 8; ++b) {
        if (((place[b] - b) & by) == 0) continue;
        if (now[b] < 8) x.move[step] |= 0xFFull << (8 * now[b]);
        now[b] += by;
      }
    }
    l->far = l->far || x.move[0] != 0;
  }
}

}  // namespace cobexec::fast::detail

