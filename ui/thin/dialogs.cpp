// The remote progress dialog: TC_W_PROGRESS_DIALOG with the operation as
// method. The record is the one the runtime's progress-dialog routine
// fills: three texts of 255 bytes, two numbers, a flag byte, a line number.
#include <string.h>

#include "ui/thin/internal/form.h"
#include "zakterm/control.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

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
  memcpy(out, f, 255);
  out[254] = '\0';
  return out;
}

}  // namespace

extern "C" int Athinapp_w_progress_dialog(int operation, void *handle, void *record) {
  const uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  const ProgressRecord *r = static_cast<const ProgressRecord *>(record);
  char a[255], b[255];
  Pack p;
  switch (operation) {
    case PROGRESS_DIALOG_CREATE: {
      thin::progress_cancelled = false;
      if (!r) return 0;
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
      if (h == s_copyProgressDialog) s_copyProgressDialog = 0;
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_SET_PROGRESS: {
      if (!r) return 0;
      p.u32(h).i32(r->number).i32(r->number2);
      const int ok = request(TC_W_PROGRESS_DIALOG, operation, p, false);
      if (ok) Athin_flush();
      return ok;
    }
    case PROGRESS_DIALOG_QUERY_CANCEL:
      return thin::progress_cancelled ? 1 : 0;
    case PROGRESS_DIALOG_SET_LINE:
      if (!r) return 0;
      p.u32(h).i8(static_cast<int>(r->line)).i8(r->flag).sz(field(r->text, a));
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_RESET_TIMER:
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    case PROGRESS_DIALOG_C_COPY:
      s_copyProgressDialog = h;
      p.u32(h);
      return request(TC_W_PROGRESS_DIALOG, operation, p, false);
    default:
      return 0;
  }
}
