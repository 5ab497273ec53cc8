// Packed leaves: coding of their entries, the search inside a leaf, and
// inserts and removals that re-code one run.
#include "platform/linked/keldra/internal/leaf.h"

#include <algorithm>

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::store_be16;
using kelmo::store_be32;

namespace keldra::packed {
namespace {

// Room for a run while it is re-coded: kMaxRun + 1 entries of the longest.
constexpr int kMaxCoded = kMaxEntry + 8;
constexpr int kRunRoom = (kMaxRun + 1) * kMaxCoded;

void set_run(unsigned char *b, uint32_t bs, int r, int off, int first) {
  store_be16(b + bs - 4 * (r + 1), static_cast<uint16_t>(off));
  store_be16(b + bs - 4 * (r + 1) + 2, static_cast<uint16_t>(first));
}

// Codes the n wide entries as one run into out, from entry `from` on (the
// entries before it as they were coded); the bytes written (at most
// (n - from) * (el + 8)).
int code_run(const unsigned char *wide, int n, int el, unsigned char *out, int from = 0) {
  const int ws = wide_size(el);
  unsigned char *p = out;
  for (int j = from; j < n; ++j) {
    const unsigned char *e = wide + j * ws;
    const uint16_t seg = load_be16(e + el);
    const uint32_t pos = load_be32(e + el + 2);
    if (j == 0) {
      *p++ = kRunHead;
      std::memcpy(p, e, static_cast<size_t>(el));
      p += el;
      std::memcpy(p, e + el, 6);
      p += 6;
      continue;
    }
    const unsigned char *prev = e - ws;
    int s = 0;
    while (s < el && prev[s] == e[s]) ++s;
    // The cheapest address among the four entries before.
    int form = 3, ref = 0, cost = 6;
    uint32_t delta = 0;
    for (int r = 0; r < 4 && r < j; ++r) {
      const unsigned char *base = e - (r + 1) * ws;
      if (load_be16(base + el) != seg) continue;
      const uint32_t bp = load_be32(base + el + 2);
      int f = 2, c = 4;
      if (pos >= bp && pos - bp < 256) {
        f = 0;
        c = 1;
      } else if (pos >= bp && pos - bp < 65536) {
        f = 1;
        c = 2;
      }
      if (c < cost) {
        form = f;
        ref = r;
        cost = c;
        delta = pos - bp;
      }
    }
    *p++ = static_cast<unsigned char>((ref << 6) | (form << 4) | (s < 15 ? s : 15));
    if (s >= 15) *p++ = static_cast<unsigned char>(s);
    std::memcpy(p, e + s, static_cast<size_t>(el - s));
    p += el - s;
    switch (form) {
      case 0:
        *p++ = static_cast<unsigned char>(delta);
        break;
      case 1:
        store_be16(p, static_cast<uint16_t>(delta));
        p += 2;
        break;
      case 2:
        store_be32(p, pos);
        p += 4;
        break;
      default:
        store_be16(p, seg);
        store_be32(p + 2, pos);
        p += 6;
        break;
    }
  }
  return static_cast<int>(p - out);
}

// Decodes run r into wide entries (at most kMaxRun + 1 fit in out): their
// number, -1 on damage. off/stop: the run's bytes.
// offs: where each entry's bytes start (and offs[count] the run's end).
int decode_run(const unsigned char *b, uint32_t bs, int el, int r, unsigned char *out, int *offs, int &first,
               int &off, int &stop) {
  Reader rd;
  int last = 0;
  if (!rd.start(b, bs, el, r, first, last) || last - first > kMaxRun) return -1;
  off = rd.off;
  stop = rd.stop;
  const int ws = wide_size(el);
  for (int j = first; j < last; ++j) {
    offs[j - first] = rd.off;
    if (!rd.next()) return -1;
    rd.wide(out + (j - first) * ws);
  }
  offs[last - first] = rd.off;
  if (rd.off != rd.stop) return -1;  // the run holds more than its count
  return last - first;
}

// Puts `coded` (len bytes) in place of the run's bytes [off, stop), moving
// the entries after it; the table's later runs follow by `grow` entries.
void splice(unsigned char *b, uint32_t bs, int r, int off, int stop, const unsigned char *coded, int len,
            int grow) {
  const int end = entries_end(b), nr = runs(b);
  const int delta = len - (stop - off);
  std::memmove(b + stop + delta, b + stop, static_cast<size_t>(end - stop));
  if (len > 0) std::memcpy(b + off, coded, static_cast<size_t>(len));
  for (int q = r + 1; q < nr; ++q) set_run(b, bs, q, run_off(b, bs, q) + delta, run_first(b, bs, q) + grow);
  store_be16(b + 11, static_cast<uint16_t>(end + delta));
  store_be16(b + 1, static_cast<uint16_t>(count(b) + grow));
}

// Opens a slot in the table for a run r (the runs from r on move one down).
void table_open(unsigned char *b, uint32_t bs, int r) {
  const int nr = runs(b);
  unsigned char *low = b + bs - 4 * nr;
  std::memmove(low - 4, low, static_cast<size_t>(4 * (nr - r)));
  store_be16(b + 13, static_cast<uint16_t>(nr + 1));
}

// Closes run r's slot in the table.
void table_close(unsigned char *b, uint32_t bs, int r) {
  const int nr = runs(b);
  unsigned char *low = b + bs - 4 * nr;
  std::memmove(low + 4, low, static_cast<size_t>(4 * (nr - 1 - r)));
  store_be16(b + 13, static_cast<uint16_t>(nr - 1));
}

}  // namespace

bool check(const unsigned char *b, uint32_t bs) {
  const int n = count(b), end = entries_end(b), nr = runs(b);
  if (end < kHead || uint32_t(end) + 4u * uint32_t(nr) > bs || nr > n) return false;
  if (n == 0) return nr == 0 && end == kHead;
  if (nr == 0 || n > static_cast<int>(bs - kHead) / 2) return false;
  return run_off(b, bs, 0) == kHead && run_first(b, bs, 0) == 0;
}

bool Reader::start(const unsigned char *block, uint32_t bs, int entry_length, int r, int &first, int &last) {
  b = block;
  el = entry_length;
  n = 0;
  const int nr = runs(b), end = entries_end(b);
  if (r < 0 || r >= nr) return false;
  off = run_off(b, bs, r);
  first = run_first(b, bs, r);
  if (r + 1 < nr) {
    stop = run_off(b, bs, r + 1);
    last = run_first(b, bs, r + 1);
  } else {
    stop = end;
    last = count(b);
  }
  return off >= kHead && off < stop && stop <= end && first < last && last <= count(b);
}

bool Reader::next() {
  if (off >= stop) return false;
  const unsigned char h = b[off++];
  int s = h & 15;
  const int form = (h >> 4) & 3, ref = h >> 6;
  if (n == 0) {
    if (h != kRunHead) return false;
  } else if (s == 15) {
    if (off >= stop) return false;
    s = b[off++];
  }
  if (s > el || el - s > stop - off) return false;
  copy_short(key + s, b + off, static_cast<size_t>(el - s));
  off += el - s;
  static constexpr int kWidth[4] = {1, 2, 4, 6};
  if (kWidth[form] > stop - off) return false;
  const unsigned char *a = b + off;
  off += kWidth[form];
  uint16_t sg = 0;
  uint32_t ps = 0;
  if (form == 3) {
    sg = load_be16(a);
    ps = load_be32(a + 2);
  } else {
    if (ref >= n) return false;
    const int base = (n - 1 - ref) & 3;
    sg = seg[base];
    if (form == 2) {
      ps = load_be32(a);
    } else {
      const uint32_t d = form == 0 ? a[0] : load_be16(a);
      ps = pos[base] + d;
      if (ps < pos[base]) return false;
    }
  }
  seg[n & 3] = sg;
  pos[n & 3] = ps;
  ++n;
  return true;
}

void Reader::wide(unsigned char *out) const {
  copy_short(out, key, static_cast<size_t>(el));
  store_be16(out + el, last_seg());
  store_be32(out + el + 2, last_pos());
}

bool run_head(const unsigned char *b, uint32_t bs, int el, int r, unsigned char *out) {
  if (r < 0 || r >= runs(b)) return false;
  const int off = run_off(b, bs, r);
  if (off < kHead || off + 1 + el + 6 > entries_end(b) || b[off] != kRunHead) return false;
  std::memcpy(out, b + off + 1, static_cast<size_t>(el + 6));
  return true;
}

int run_of(const unsigned char *b, uint32_t bs, int i) {
  int lo = 0, hi = runs(b);  // last run whose first index is <= i
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (run_first(b, bs, mid) <= i)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

bool entry_at(const unsigned char *b, uint32_t bs, int el, int i, unsigned char *out) {
  if (i < 0 || i >= count(b)) return false;
  Reader rd;
  int first = 0, last = 0;
  if (!rd.start(b, bs, el, run_of(b, bs, i), first, last) || i < first || i >= last) return false;
  for (int j = first; j <= i; ++j)
    if (!rd.next()) return false;
  rd.wide(out);
  return true;
}

bool entries_from(const unsigned char *b, uint32_t bs, int el, int from, unsigned char *out, int room, int &first,
                  int &n) {
  if (from < 0 || from >= count(b)) return false;
  const int ws = wide_size(el), nr = runs(b);
  n = 0;
  for (int r = run_of(b, bs, from); r < nr; ++r) {
    Reader rd;
    int f = 0, last = 0;
    if (!rd.start(b, bs, el, r, f, last)) return false;
    if (n == 0) {
      first = f;
      if (from < f || from >= last) return false;
    } else if (f != first + n) {
      return false;
    }
    if (n + (last - f) > room) break;
    for (int j = f; j < last; ++j) {
      if (!rd.next()) return false;
      rd.wide(out + (n++) * ws);
    }
  }
  return n > 0;
}

bool decode_all(const unsigned char *b, uint32_t bs, int el, unsigned char *out) {
  const int ws = wide_size(el), nr = runs(b);
  int at = 0;
  for (int r = 0; r < nr; ++r) {
    Reader rd;
    int first = 0, last = 0;
    if (!rd.start(b, bs, el, r, first, last) || first != at) return false;
    for (int j = first; j < last; ++j) {
      if (!rd.next()) return false;
      rd.wide(out + (at++) * ws);
    }
    if (rd.off != rd.stop) return false;
  }
  return at == count(b);
}

uint32_t laid_size(const unsigned char *wide, int n, int el) {
  unsigned char coded[kRun * kMaxCoded];
  uint32_t total = kHead;
  for (int at = 0; at < n; at += kRun) {
    int m = std::min(kRun, n - at);
    total += static_cast<uint32_t>(code_run(wide + at * wide_size(el), m, el, coded)) + 4;
  }
  return total;
}

bool lay_out(unsigned char *b, uint32_t bs, int el, const unsigned char *wide, int n) {
  if (laid_size(wide, n, el) > bs) return false;
  int off = kHead, r = 0;
  for (int at = 0; at < n; at += kRun, ++r) {
    int m = std::min(kRun, n - at);
    set_run(b, bs, r, off, at);
    off += code_run(wide + at * wide_size(el), m, el, b + off);
  }
  b[0] = kMark;
  store_be16(b + 1, static_cast<uint16_t>(n));
  store_be16(b + 11, static_cast<uint16_t>(off));
  store_be16(b + 13, static_cast<uint16_t>(r));
  return true;
}

Result insert(unsigned char *b, uint32_t bs, int el, int i, const unsigned char *wide) {
  const int n = count(b), nr = runs(b), end = entries_end(b), ws = wide_size(el);
  if (i < 0 || i > n) return kDamaged;
  if (n == 0) return lay_out(b, bs, el, wide, 1) ? kDone : kFull;
  // The entry joins the run of the entry before it (the first run at 0).
  const int r = i == 0 ? 0 : run_of(b, bs, i - 1);
  unsigned char coded[kRunRoom];
  {
    Reader rd;
    int first = 0, last = 0;
    if (!rd.start(b, bs, el, r, first, last) || last - first > kMaxRun || i < first || i > last) return kDamaged;
    const int m = last - first;
    if (i == n && m >= kRun) {
      // At the leaf's end, after a full run: a new run, the others untouched.
      const int len = code_run(wide, 1, el, coded);
      if (uint32_t(end + len) + 4u * uint32_t(nr + 1) > bs) return kFull;
      std::memcpy(b + end, coded, static_cast<size_t>(len));
      table_open(b, bs, nr);
      set_run(b, bs, nr, end, n);
      store_be16(b + 11, static_cast<uint16_t>(end + len));
      store_be16(b + 1, static_cast<uint16_t>(n + 1));
      return kDone;
    }
    if (m + 1 <= kMaxRun) {
      // Only the new entry and the 4 after it change their bytes: an
      // entry's coding depends on the entry before it (the shared part)
      // and on the 4 before it (the address), and those of every later
      // entry are the same entries as before, one place on. So the run is
      // read up to there, and its bytes after are moved as they are.
      const int at = i - first;
      const int upto = std::min(m, at + 4);
      unsigned char run[(kMaxRun + 2) * (kMaxEntry + 6)];
      const int from = std::max(0, at - 4);
      int cut = rd.off;  // where the entries from `at` begin
      for (int j = 0; j < upto; ++j) {
        if (j == at) cut = rd.off;
        if (!rd.next()) return kDamaged;
        // The 4 entries before the new one tell its address; only those
        // and the ones re-coded after it are kept wide.
        if (j >= from) rd.wide(run + (j - from + (j >= at ? 1 : 0)) * ws);
      }
      if (upto == at) cut = rd.off;
      const int keep = rd.off;  // the bytes from here on stay as they are
      if (upto == m && rd.off != rd.stop) return kDamaged;  // the run holds more than its count
      std::memcpy(run + (at - from) * ws, wide, static_cast<size_t>(ws));
      const int len = code_run(run, upto - from + 1, el, coded, at - from);
      const int delta = len - (keep - cut);
      if (uint32_t(end + delta) + 4u * uint32_t(nr) > bs) return kFull;
      splice(b, bs, r, cut, keep, coded, len, 1);
      return kDone;
    }
  }
  // The run grows past its longest: it is cut in halves, both coded afresh.
  unsigned char run[(kMaxRun + 2) * (kMaxEntry + 6)];
  int offs[kMaxRun + 2];
  int first = 0, off = 0, stop = 0;
  const int m = decode_run(b, bs, el, r, run, offs, first, off, stop);
  if (m < 0 || i < first || i > first + m) return kDamaged;
  const int at = i - first;
  std::memmove(run + (at + 1) * ws, run + at * ws, static_cast<size_t>((m - at) * ws));
  std::memcpy(run + at * ws, wide, static_cast<size_t>(ws));
  const int total = m + 1;
  const int left = total / 2;
  int len = code_run(run, left, el, coded);
  const int left_len = len;
  len += code_run(run + left * ws, total - left, el, coded + len);
  const int delta = len - (stop - off);
  if (uint32_t(end + delta) + 4u * uint32_t(nr + 1) > bs) return kFull;
  splice(b, bs, r, off, stop, coded, len, 1);
  table_open(b, bs, r + 1);
  set_run(b, bs, r + 1, off + left_len, first + left);
  return kDone;
}

Result remove(unsigned char *b, uint32_t bs, int el, int i) {
  const int n = count(b), ws = wide_size(el);
  if (i < 0 || i >= n) return kDamaged;
  const int r = run_of(b, bs, i);
  unsigned char run[(kMaxRun + 2) * (kMaxEntry + 6)];
  int offs[kMaxRun + 2];
  int first = 0, off = 0, stop = 0;
  const int m = decode_run(b, bs, el, r, run, offs, first, off, stop);
  if (m < 0 || i < first || i >= first + m) return kDamaged;
  if (m == 1) {
    splice(b, bs, r, off, stop, nullptr, 0, -1);
    table_close(b, bs, r);
    return kDone;
  }
  const int at = i - first;
  std::memmove(run + at * ws, run + (at + 1) * ws, static_cast<size_t>((m - at - 1) * ws));
  unsigned char coded[kRunRoom];
  // The entries before it keep their bytes (the run's first is re-coded
  // whole when it goes).
  const int len = code_run(run, m - 1, el, coded, at);
  const int delta = len - (stop - offs[at]);
  if (uint32_t(entries_end(b) + delta) + 4u * uint32_t(runs(b)) > bs) return kFull;
  splice(b, bs, r, offs[at], stop, coded, len, -1);
  return kDone;
}

}  // namespace keldra::packed
