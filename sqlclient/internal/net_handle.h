// What the wire records need of a connection's network handle: its error
// word, its scratch heap, its data area and the end of the received body.
// The network layer gives the full handle; the unit tests a small double.
#ifndef VXSQL_INTERNAL_NET_HANDLE_H
#define VXSQL_INTERNAL_NET_HANDLE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "vxsql/sqlwire.h"

struct dnw_hdl_t {
  virtual ~dnw_hdl_t() = default;
  // 0, or the first failure of the current message.
  virtual int32_t error() const = 0;
  virtual void set_error(int32_t code) = 0;
  // Scratch memory of the current request (null when it is exhausted).
  virtual void *dsn_alloc(size_t bytes) = 0;
  virtual void dsn_free(void *p) = 0;
  // Rewinds the data area that fetched rows were read into.
  virtual void reset_da_ptrs() = 0;
  // One past the last byte of the body being read; readers never pass it.
  // Null: the caller vouches for the bytes (in-process use only).
  virtual const char *body_end() const = 0;
  // The server's protocol level (type 26 is announced as 12 below 1400).
  virtual int protocol_level() const = 0;
};

// A null handle speaks the current protocol.
inline int wire_protocol_level(const dnw_hdl_t *h) { return h ? h->protocol_level() : 1400; }

namespace vxsql {

// A bounded reading position over a received body. Every get checks the
// bytes left before it reads; the first shortage makes the cursor fail
// for good, so a record reader tests ok() once at its end.
class WireIn {
 public:
  WireIn(dnw_hdl_t *h, const char *in, char flag) : h_(h), p_(in), start_(in), flag_(flag) {
    end_ = h ? h->body_end() : nullptr;
    if (!in) ok_ = false;
  }
  bool ok() const { return ok_; }
  char flag() const { return flag_; }
  const char *pos() const { return p_; }
  int consumed() const { return static_cast<int>(p_ - start_); }
  size_t left() const { return end_ ? static_cast<size_t>(end_ > p_ ? end_ - p_ : 0) : SIZE_MAX / 2; }
  bool need(size_t n) {
    if (ok_ && left() < n) ok_ = false;
    return ok_;
  }
  void fail(int code = DSN_ERR_PACKET_SIZE) {
    if (ok_) code_ = code;
    ok_ = false;
  }
  // The code of the first failure.
  int code() const { return code_; }
  int32_t i32();
  uint32_t u32();
  int16_t i16() { return static_cast<int16_t>(u32() & 0xFFFF); }
  double f64();
  float f32();
  // Raw bytes without conversion or padding.
  bool raw(void *dest, size_t n);
  // A string item of at most `max` characters into dest (max + 1 bytes).
  bool str(char *dest, size_t max);
  // A string item allocated from the handle's heap (max 0: bounded by the
  // body alone).
  char *str_new(size_t max);
  // A variable item: its length n (at most max) and its bytes.
  bool item(void *dest, size_t max, uint32_t *n);
  void skip(size_t n) {
    if (need(n)) p_ += n;
  }
  dnw_hdl_t *handle() const { return h_; }

 private:
  dnw_hdl_t *h_;
  const char *p_;
  const char *start_;
  const char *end_;
  char flag_;
  bool ok_ = true;
  int code_ = DSN_ERR_PACKET_SIZE;
};

// A writing position; with a null buffer it only counts, so that a
// record's writer and its size function are one routine.
struct WireOut {
  char *p;
  int n = 0;
  char flag;
  void u32(uint32_t v) {
    if (p) dsn_msh_ulong(nullptr, p + n, &v, flag);
    n += 4;
  }
  void i16(int16_t v) { u32(static_cast<uint32_t>(static_cast<int32_t>(v))); }
  void raw(const void *src, size_t len) {
    if (p && len) memcpy(p + n, src, len);
    n += static_cast<int>(len);
  }
  // A string of at most `cap` bytes (up to its terminator).
  void str(const char *s, size_t cap) {
    // SIZE_MAX: no cap (strnlen with it draws a bound warning on some C
    // libraries).
    const int len = s ? static_cast<int>(cap == SIZE_MAX ? strlen(s) : strnlen(s, cap)) : 0;
    if (p) dsn_msh_charptr_with_len(nullptr, p + n, s, flag, len);
    n += dsn_get_size_LVB(static_cast<uint32_t>(len));
  }
  // A variable item of exactly `len` bytes.
  void lvb(const void *data, uint32_t len) {
    if (p) dsn_msh_LVB(nullptr, p + n, data, len, flag);
    n += dsn_get_size_LVB(data ? len : 0);
  }
  void marker(unsigned char b) {  // only the first byte means anything
    if (p) p[n] = static_cast<char>(b);
    n += 4;
  }
  void value(const void *v, int type, size_t cap);
};

// The result of a record reader: the bytes consumed, or -1 with the
// handle's error word set to `code` (when not set already).
int wire_fail(dnw_hdl_t *h, int code);

// One SQL value in the form of its type code: the bytes written, and the
// size. `cap` bounds what a read may store at `dest` (the SQLDA's sqllen,
// the length asked for); a value that does not fit fails the cursor.
// A text value is taken up to its terminator or `cap` bytes, whichever
// comes first (an SQLDA's CHAR buffer of sqllen bytes need not end in 0).
int put_value(char *out, const void *value, char flag, int type, size_t cap = SIZE_MAX);
int value_size(const void *value, int type, size_t cap = SIZE_MAX);
bool get_value(WireIn &in, void *dest, size_t cap, int type);
// Accepts what get_value would store, storing nothing.
bool check_value(WireIn &in, size_t cap, int type);
// Bytes a value of `type` needs in memory at least (0: variable).
size_t value_fixed_size(int type);

}  // namespace vxsql

#endif
