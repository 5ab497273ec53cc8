// Normalised sort keys: each key of a record rewritten as bytes that order
// under memcmp as its comparator orders the key in place. A signed form
// begins with a sign byte (0 negative, 1 not) and has the rest of its bytes
// complemented when negative, since the comparators reverse the magnitude
// order of two negative values; a descending key has every byte
// complemented.
#include "runtime/fsi/sort/sortkey.h"

#include <cstring>

#include "runtime/internal/cvtinfo.h"

namespace cobexec::zaksm {

namespace {

bool packed_negative(unsigned char last) { return (last & 0x0F) == 0x0D; }

}  // namespace

void KeyPlan::plan(const SortInfo *si) {
  parts_.clear();
  maps_.clear();
  width_ = 0;
  covered_ = 0;
  thread_safe_ = true;
  const CvtInfo *cvt = sort_cvt();
  const bool lenient = cvt->flags & CVT_LENIENT_DIGITS;
  const unsigned char *map = si->collating;
  for (int b = 0; b < 256; b++) {
    auto c = static_cast<unsigned char>(b);
    collate_[b] = map ? map[b] : c;
    digit_[b] = lenient ? static_cast<unsigned char>(c & 0x0F) : c;
    unsigned char d = c;
    nis_negative_[b] = get_NIS_sign(&d, cvt) == SIGN_NEGATIVE;
    nis_digit_[b] = d;
  }
  int i = 0;
  for (; i < si->num_keys; i++) {
    const SortKey &k = si->keys[i];
    if (!k.compare) continue;  // size 0: never decides
    const SortCompare c = k.compare;
    Part p{};
    p.descending = !k.ascending;
    p.offset = k.offset;
    p.size = static_cast<uint32_t>(k.operand.size);
    p.width = p.size;
    if (c == Azaksm_compare_memcmp) p.kind = kBytes;
    else if (c == Azaksm_compare_alpha_collate) p.kind = kCollate;
    else if (c == Azaksm_compare_rmemcmp) p.kind = kReverse;
    else if (c == Azaksm_compare_NNS) p.kind = kNNS;
    else if (c == Azaksm_compare_NBS) p.kind = kNBS;
    else if (c == Azaksm_compare_NPS) p.kind = kNPS, p.width = p.size + 1;
    else if (c == Azaksm_compare_NCS) p.kind = kNCS;
    else if (c == Azaksm_compare_NSU) p.kind = lenient ? kDigits : kBytes;
    else if (c == Azaksm_compare_NSS) p.kind = kNSS;
    else if (c == Azaksm_compare_NSSL) p.kind = kNSSL;
    else if (c == Azaksm_compare_NIS) p.kind = kNIS, p.width = p.size + 1;
    else if (c == Azaksm_compare_NISL) p.kind = kNISL, p.width = p.size + 1;
    else break;  // compared by value
    if (k.operand.size <= 0 || width_ + p.width > kMaxWidth) break;
    p.map = -1;
    if ((p.kind == kBytes && p.descending) || p.kind == kCollate || p.kind == kDigits) {
      std::vector<unsigned char> m(256);
      for (int b = 0; b < 256; b++) {
        unsigned char v = p.kind == kCollate ? collate_[b] : (p.kind == kDigits ? digit_[b] : static_cast<unsigned char>(b));
        m[static_cast<size_t>(b)] = p.descending ? static_cast<unsigned char>(~v) : v;
      }
      p.map = static_cast<int>(maps_.size());
      maps_.push_back(std::move(m));
    }
    parts_.push_back(p);
    width_ += p.width;
  }
  covered_ = i;
  // The fallback and the embedded-sign comparators write interpreter and
  // conversion state.
  for (; i < si->num_keys; i++) {
    const SortCompare c = si->keys[i].compare;
    if (c == Azaksm_compare_any_numeric || c == Azaksm_compare_NIS || c == Azaksm_compare_NISL) thread_safe_ = false;
  }
}

void KeyPlan::put(const Part &p, const unsigned char *k, unsigned char *out) const {
  const uint32_t n = p.size;
  unsigned char *o = out;
  bool negative = false;
  if (p.map >= 0 || p.kind == kBytes) {
    if (p.map < 0) {
      std::memcpy(o, k, n);
      return;
    }
    const unsigned char *m = maps_[static_cast<size_t>(p.map)].data();
    for (uint32_t i = 0; i < n; i++) o[i] = m[k[i]];
    return;
  }
  switch (p.kind) {
    case kBytes:
    case kCollate:
    case kDigits: break;  // mapped above
    case kReverse:
      for (uint32_t i = 0; i < n; i++) o[i] = k[n - 1 - i];
      break;
    case kNNS:
      for (uint32_t i = 0; i < n; i++) o[i] = k[n - 1 - i];
      o[0] ^= 0x80;
      break;
    case kNBS:
      std::memcpy(o, k, n);
      o[0] ^= 0x80;
      break;
    case kNPS:  // sign, all bytes but the last, the last one's high nibble
      negative = packed_negative(k[n - 1]);
      std::memcpy(o + 1, k, n - 1);
      o[n] = static_cast<unsigned char>(k[n - 1] >> 4);
      break;
    case kNCS:  // the last byte's digit takes no part
      negative = packed_negative(k[n - 1]);
      std::memcpy(o + 1, k, n - 1);
      break;
    case kNSS:
      negative = (k[n - 1] & 0x0F) == 0x0D;
      for (uint32_t i = 0; i + 1 < n; i++) o[i + 1] = digit_[k[i]];
      break;
    case kNSSL:
      negative = (k[0] & 0x0F) == 0x0D;
      for (uint32_t i = 1; i < n; i++) o[i] = digit_[k[i]];
      break;
    case kNIS:  // sign, the other digits, then the decoded last digit
      negative = nis_negative_[k[n - 1]];
      for (uint32_t i = 0; i + 1 < n; i++) o[i + 1] = digit_[k[i]];
      o[n] = nis_digit_[k[n - 1]];
      break;
    case kNISL:  // sign, the decoded first digit, then the others
      negative = nis_negative_[k[0]];
      o[1] = nis_digit_[k[0]];
      for (uint32_t i = 1; i < n; i++) o[i + 1] = digit_[k[i]];
      break;
  }
  switch (p.kind) {
    case kNPS: case kNCS: case kNSS: case kNSSL: case kNIS: case kNISL:
      o[0] = negative ? 0 : 1;
      if (negative)
        for (uint32_t i = 1; i < p.width; i++) o[i] = static_cast<unsigned char>(~o[i]);
      break;
    default: break;
  }
  if (p.descending)
    for (uint32_t i = 0; i < p.width; i++) o[i] = static_cast<unsigned char>(~o[i]);
}

void KeyPlan::make(const unsigned char *data, uint32_t len, unsigned char *out) const {
  unsigned char padded[kMaxWidth];
  for (const Part &p : parts_) {
    const unsigned char *k = padded;
    if (p.offset + p.size <= len) {
      k = data + p.offset;
    } else {
      uint32_t have = len > p.offset ? len - p.offset : 0;
      if (have) std::memcpy(padded, data + p.offset, have);
      std::memset(padded + have, ' ', p.size - have);
    }
    put(p, k, out);
    out += p.width;
  }
}

}  // namespace cobexec::zaksm
