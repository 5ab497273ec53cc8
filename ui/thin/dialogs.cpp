// The remote dialogs: progress dialogs (TC_W_PROGRESS_DIALOG with the
// operation as method; the record is the one the runtime's progress-dialog
// routine fills), layouts, the message box, open/save boxes and keisen.
#include <string.h>

#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

// The runtime's progress-dialog routine fills this record and it arrives here through a void
// pointer, so field order, field sizes and the long members must match what that routine writes.
// The texts are fixed 255-byte fields, read only through field().
struct ProgressRecord {
  char title[255], text[255], text3[255];
  long number, number2;
  unsigned char flag;
  long line;
};

// The dialog that shows the progress of client file copies, 0 for none.
uint32_t s_copyProgressDialog = 0;

// A text of the record, bounded by its field.
const char *field(const char *f, char *out) {
  // Copies the whole field and forces a terminator into the last byte, so a field filled to the
  // brim yields 254 characters. The out buffer must hold 255 bytes.
  memcpy(out, f, 255);
  out[254] = '\0';
  return out;
}

}  // namespace

namespace thin {
uint32_t copy_progress_dialog() { return s_copyProgressDialog; }
}  // namespace thin

extern "C" int Athinapp_w_progress_dialog(int operation, void *handle, void *record) {
  // The pointer argument carries a handle number, not an address, and is never dereferenced.
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  const ProgressRecord *r = static_cast<const ProgressRecord *>(record);
  char a[255], b[255];
  Pack p;
  switch (operation) {
    case PROGRESS_DIALOG_CREATE: {
      // Cleared before the record check, so a cancel left over from an earlier dialog can't be
      // reported for this one, even when the creation fails.
      thin::progress_cancelled = false;
      if (!r) return 0;
      // The wire order differs from the record order: title, text, number2, flag, then text3 and
      // number.
      p.sz(field(r->title, a)).sz(field(r->text, b)).u32(static_cast<uint64_t>(r->number2)).i8(r->flag);
      char c[255];
      p.sz(field(r->text3, c)).u32(static_cast<uint64_t>(r->number));
      unsigned char reply[4];
      if (!request(TC_W_PROGRESS_DIALOG, operation, p, true, reply, 4, 4)) return 0;
      Unpack u(reply, 4);
      uint32_t dialog = 0;
      return u.u32(&dialog) ? static_cast<int>(dialog) : 0;
    }
    case PROGRESS_DIALOG_DESTROY:
      // Forgotten before the request goes out, so copy_progress_dialog() stops naming this dialog
      // even if sending fails.
      if (h == s_copyProgressDialog) s_copyProgressDialog = 0;
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_SET_PROGRESS: {
      if (!r) return 0;
      p.u32(h).i32(r->number).i32(r->number2);
      const int ok = request(TC_W_PROGRESS_DIALOG, operation, p, false);
      // No answer is awaited here, so the flush pushes the new progress out at once instead of
      // leaving it queued.
      if (ok) Athin_flush();
      return ok;
    }
    case PROGRESS_DIALOG_QUERY_CANCEL:
      // Answered from the flag that the dispatcher sets on TC_PROGRESS_DIALOG_CANCELLED, so
      // polling in a loop costs no traffic.
      return thin::progress_cancelled ? 1 : 0;
    case PROGRESS_DIALOG_SET_LINE:
      if (!r) return 0;
      p.u32(h).i8(static_cast<int>(r->line)).i8(r->flag).sz(field(r->text, a));
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_RESET_TIMER:
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_C_COPY:
      // Remembers the dialog for copy_progress_dialog(). A handle of 0 clears it again.
      s_copyProgressDialog = h;
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    default:
      return 0;
  }
}

// ---- Layouts, the message box, open/save, keisen ----

extern "C" int Athinapp_w_layout(int operation, void *handle, void *argument) {
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  Pack p;
  // Operation 100 adds one byte taken from the argument, or 0 when there is none. Operation 102
  // sends the handle alone, and other operations send nothing.
  if (operation == 100) p.u32(h).i8(argument ? *static_cast<const unsigned char *>(argument) : 0);
  else if (operation == 102) p.u32(h);
  else return 0;
  return request(TC_W_LAYOUT, operation, p, false);
}

// The message box of the screen manager: its text, no title, the kind as
// the flags word. Any length travels (a growing buffer).
extern "C" int Athinapp_w_message_box(const char *message, int kind, void *) {
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  int result = 0;
  if (Athinbuf_pack_sz(&b, message) && Athinbuf_pack_sz(&b, nullptr) && Athinbuf_pack_int32_t(&b, kind)) {
    unsigned char r[4];
    if (thin::request_bytes(TC_W_MESSAGE_BOX, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), true, r, 4, 4)) {
      Unpack u(r, 4);
      int32_t v = 0;
      if (u.i32(&v)) result = v;
    }
  }
  // Reached whether packing, sending or reading the answer failed, so the buffer is released on
  // each path once it was created, and the result stays 0.
  Athinbuf_destroy(&b);
  return result;
}

extern "C" int Athinapp_w_opensave(int operation, void *record) {
  THIN_OPENSAVE *r = static_cast<THIN_OPENSAVE *>(record);
  if (operation == 1) return 1;  // OPENSAVE_SUPPORTED
  if (!r || operation < 2 || operation > 4) return 0;
  Pack p;
  // Operation 4 leaves out this leading group and starts with the file name.
  if (operation != 4) p.sz(r->text1).sz(r->text3).i32(r->number2).sz(r->text4).i32(r->number3);
  p.sz(r->file && r->file_capacity > 0 ? r->file : nullptr).sz(r->text2).i32(r->number1);
  unsigned char reply[thin::kFixed];
  int32_t got = 0;
  if (!request(TC_W_OPENSAVE, operation, p, true, reply, 0, sizeof reply, &got)) return 0;
  // Parsing is bounded by the bytes received, not by the size of the reply buffer.
  Unpack u(reply, got);
  const char *name = nullptr;
  int8_t result = 0;
  if (!u.sz(&name) || !u.i8(&result)) return 0;
  // The name is written back whatever the result is. With a capacity of 6, "/a/long.txt" becomes
  // "/a/lo" plus the terminator, and an absent name empties the buffer. The failed returns above
  // leave it untouched.
  if (r->file && r->file_capacity > 0) {
    // Cut to the caller's buffer.
    const size_t n = name ? strnlen(name, static_cast<size_t>(r->file_capacity - 1)) : 0;
    if (n) memcpy(r->file, name, n);
    r->file[n] = '\0';
  }
  return result;
}

extern "C" int Athinapp_keisen(const char *text, int count, const PARAM_INFO *parameters, int last) {
  // A null parameter list is accepted only with a count of 0.
  if (count < 0 || (count > 0 && !parameters)) return 0;
  Athinbuf b;
  if (!Athinbuf_create(&b)) return 0;
  bool ok = Athinbuf_pack_sz(&b, text) && Athinbuf_pack_int32_t(&b, count);
  // Stops at the first parameter that fails to pack. Since ok is then false, a partly packed
  // request is never sent.
  for (int i = 0; ok && i < count; ++i) ok = Athinbuf_pack_PARAM_INFO(&b, &parameters[i], 0);
  ok = ok && Athinbuf_pack_int32_t(&b, last);
  const int r = ok ? thin::request_bytes(TC_KEISEN, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), false) : 0;
  Athinbuf_destroy(&b);
  return r;
}
