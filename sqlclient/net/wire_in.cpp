// The bounded reading position that every record reader goes through.
#include <string.h>

#include "sqlclient/internal/net_handle.h"

namespace vxsql {

// Decodes numbers, raw bytes and counted strings at one moving position, p_, checking the bytes
// left before it reads. A refused number comes back as 0 and p_ stays put; a counted item moves p_
// past its count and padded body in one step, or clears ok_ and moves nothing.
uint32_t WireIn::u32() {
  if (!need(4)) return 0;
  uint32_t v;
  dsn_umsh_ulong(h_, p_, &v, flag_);
  p_ += 4;
  return v;
}

int32_t WireIn::i32() { return static_cast<int32_t>(u32()); }

double WireIn::f64() {
  if (!need(8)) return 0;
  double v;
  dsn_umsh_double(h_, p_, &v, flag_);
  p_ += 8;
  return v;
}

float WireIn::f32() {
  if (!need(4)) return 0;
  float v;
  dsn_umsh_float(h_, p_, &v, flag_);
  p_ += 4;
  return v;
}

bool WireIn::raw(void *dest, size_t n) {
  if (!need(n)) return false;
  if (n) memcpy(dest, p_, n);
  p_ += n;
  return true;
}

// Rounds up to a multiple of 4: 5 gives 8, and 4 stays 4.
static size_t padded(uint32_t n) { return (static_cast<size_t>(n) + 3) & ~size_t{3}; }

bool WireIn::item(void *dest, size_t max, uint32_t *out_n) {
  if (!need(4)) return false;
  uint32_t n;
  dsn_umsh_ulong(h_, p_, &n, flag_);
  if (n > max || left() < 4 + padded(n)) {
    ok_ = false;
    return false;
  }
  if (n) memcpy(dest, p_ + 4, n);
  p_ += 4 + padded(n);
  if (out_n) *out_n = n;
  return true;
}

// dest must hold max + 1 bytes, since a string of exactly max characters still gets its
// terminator.
bool WireIn::str(char *dest, size_t max) {
  if (!need(4)) return false;
  uint32_t n;
  dsn_umsh_ulong(h_, p_, &n, flag_);
  if (n > max || left() < 4 + padded(n)) {
    ok_ = false;
    return false;
  }
  memcpy(dest, p_ + 4, n);
  dest[n] = '\0';
  p_ += 4 + padded(n);
  return true;
}

char *WireIn::str_new(size_t max) {
  if (!need(4)) return nullptr;
  uint32_t n;
  dsn_umsh_ulong(h_, p_, &n, flag_);
  // A max of 0 sets no limit of its own; the bytes left still bound n.
  if ((max && n > max) || left() < 4 + padded(n) || !h_) {
    ok_ = false;
    return nullptr;
  }
  char *s = static_cast<char *>(h_->dsn_alloc(static_cast<size_t>(n) + 1));
  if (!s) {
    ok_ = false;
    return nullptr;
  }
  memcpy(s, p_ + 4, n);
  s[n] = '\0';
  p_ += 4 + padded(n);
  return s;
}

// With p null this just adds up sizes, so one sequence of calls can measure and then write.
void WireOut::value(const void *v, int type, size_t cap) {
  n += p ? put_value(p + n, v, flag, type, cap) : value_size(v, type, cap);
}

int wire_fail(dnw_hdl_t *h, int code) {
  // An error already recorded is kept, so the first cause survives later failures.
  if (h && h->error() == 0) h->set_error(code);
  return -1;
}

}  // namespace vxsql
