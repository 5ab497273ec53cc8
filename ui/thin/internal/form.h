// What the remote forms share: the fixed packing buffer with its writers,
// the busy bracket with its queue and wait, and the state that the output,
// ACCEPT and event forms read and write between them. Private to ui/thin.
#pragma once

#include <stdint.h>
#include <string.h>

#include "kelmo/handle.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"

namespace thin {

// The fixed buffer of the forms whose data is bounded; a value that does
// not fit makes the whole request fail rather than go out cut short.
constexpr int32_t kFixed = 14464;

class Pack {
 public:
  Pack() : p_(buf_) {}
  Pack(const Pack &) = delete;
  Pack &operator=(const Pack &) = delete;
  Pack &i8(int v) { return put(Athin_pack_int8_t(&p_, end(), static_cast<int8_t>(v))); }
  Pack &u8(int v) { return put(Athin_pack_uint8_t(&p_, end(), static_cast<uint8_t>(v))); }
  Pack &i16(int v) { return put(Athin_pack_int16_t(&p_, end(), static_cast<int16_t>(v))); }
  Pack &u16(int v) { return put(Athin_pack_uint16_t(&p_, end(), static_cast<uint16_t>(v))); }
  Pack &i32(int64_t v) { return put(Athin_pack_int32_t(&p_, end(), static_cast<int32_t>(v))); }
  Pack &u32(uint64_t v) { return put(Athin_pack_uint32_t(&p_, end(), static_cast<uint32_t>(v))); }
  Pack &c32(int64_t v) { return put(Athin_compress_int32_t(&p_, end(), static_cast<int32_t>(v))); }
  Pack &handle(uint32_t v) { return put(Athin_pack_handle(&p_, end(), v)); }
  Pack &sz(const char *s) { return put(Athin_pack_sz(&p_, end(), s)); }
  Pack &bytes(const void *d, int32_t n) { return put(Athin_pack_bytes(&p_, end(), d, n)); }
  Pack &text(const char *d, int32_t n) {
    THIN_TEXT t{d, n};
    return put(Athin_pack_text_value(&p_, end(), &t));
  }
  // Bytes as they stand (a block packed elsewhere).
  Pack &raw(const void *d, int32_t n) {
    if (n < 0 || (n > 0 && !d) || end() - p_ < n) return put(0);
    if (n) memcpy(p_, d, static_cast<size_t>(n));
    p_ += n;
    return put(1);
  }
  bool ok() const { return ok_; }
  const unsigned char *data() const { return buf_; }
  int32_t length() const { return static_cast<int32_t>(p_ - buf_); }

 private:
  const unsigned char *end() const { return buf_ + kFixed; }
  Pack &put(int r) {
    ok_ = ok_ && r;
    return *this;
  }
  unsigned char buf_[kFixed];
  unsigned char *p_;
  bool ok_ = true;
};

// A reader over a received payload; every step fails once one has failed.
class Unpack {
 public:
  Unpack(const unsigned char *data, int32_t length)
      : p_(data), end_(data ? data + (length > 0 ? length : 0) : nullptr) {}
  bool i8(int8_t *v) { return take(Athin_unpack_int8_t(&p_, end_, v)); }
  bool u8(uint8_t *v) { return take(Athin_unpack_uint8_t(&p_, end_, v)); }
  bool i16(int16_t *v) { return take(Athin_unpack_int16_t(&p_, end_, v)); }
  bool i32(int32_t *v) { return take(Athin_unpack_int32_t(&p_, end_, v)); }
  bool u32(uint32_t *v) { return take(Athin_unpack_uint32_t(&p_, end_, v)); }
  bool c32(int32_t *v) { return take(Athin_uncompress_int32_t(&p_, end_, v)); }
  bool sz(const char **s) { return take(Athin_unpack_sz(&p_, end_, s)); }
  bool wind(WIND *w) { return take(Athin_unpack_wind(&p_, end_, w)); }
  bool text_into(char *buffer, int32_t capacity, int32_t *got) {
    THIN_TEXT t{buffer, capacity};
    if (!take(Athin_unpack_text_value_user_buf(&p_, end_, &t))) return false;
    if (got) *got = t.length;
    return true;
  }
  bool ok() const { return ok_; }
  const unsigned char *&position() { return p_; }
  const unsigned char *end() const { return end_; }

 private:
  bool take(int r) { return ok_ = ok_ && r; }
  const unsigned char *p_;
  const unsigned char *end_;
  bool ok_ = true;
};

// One request in the busy bracket. Without a reply buffer: 1 when queued.
// With one (capacity bytes, expected 0 for a reply of any length up to the
// capacity): 1 with the reply there and *got its length, 0 when none came
// or it did not fit; a lost connection quits the run (and answers 0).
int request(int code, int method, const Pack &data, bool reply, void *buffer = nullptr, int32_t expected = 0,
            int32_t capacity = 0, int32_t *got = nullptr);
// A request answered by a 4-byte system handle, which goes to *record (when
// given) widened to the 8 bytes of a native handle. 1 when it came.
int request_system_handle(int code, int method, const Pack &data, void *record);
// The same for a payload of its own (a growing buffer's bytes).
int request_bytes(int code, int method, const unsigned char *data, int32_t length, bool reply,
                  void *buffer = nullptr, int32_t expected = 0, int32_t capacity = 0, int32_t *got = nullptr);

// The cursor that the output forms track (wb_row, wb_col) matches the
// display host's.
extern bool cursor_known;
// TC_W_PROCESS_INPUT goes out before the next wait for input.
extern bool process_input_pending;
// A termination (of the display host's report, an event or the idle rule)
// waits for Athinapp_w_process_input.
extern bool termination_saved;
extern int32_t termination_code;
extern unsigned char termination_flag;
// The display host said a key waits; TC_WANT_KEY_AVAIL went out.
extern int32_t key_avail;
extern bool want_key_avail;

// The mouse part of a reply or report (three buttons, four compressed
// values) handed to w_mouse 21; false when it is cut short.
bool take_mouse(Unpack &u, int trace_line, int trace_column);
// The termination part of an event or a report.
bool unpack_termination(Unpack &u);
// Sends the numeric character set when it changed.
void send_num_chars();
// Files a TC_PREFETCHED_VALUE payload under its control.
void file_prefetched(const unsigned char *payload, int32_t length);
// The paged state of a paged list (1 inside, 0x7FFF0001 at the start,
// 0x7FFF0002 at the end, 0x7FFF0003 both).
void set_paged_state(AHandle control, int64_t value);
int64_t paged_state(AHandle control);
// Tree-view items of this side: the current one of a tree view, and the
// release of them all.
AHandle tree_current(AHandle tree);
void set_tree_current(AHandle tree, AHandle item);
void free_tree_items(AHandle tree);
// TC_PROGRESS_DIALOG_CANCELLED came.
extern bool progress_cancelled;
// The progress dialog that shows client copies (0: none).
uint32_t copy_progress_dialog();
// Forget what the remote forms keep for a connection.
void reset_state();
void forget_events();
void forget_accept();
void forget_controls();
void forget_paged();

}  // namespace thin
