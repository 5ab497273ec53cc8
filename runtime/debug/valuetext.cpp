// The value text of an operand: display text of a numeric item, the raw
// bytes of any other in quotes, cut to a width.
#include "runtime/debug/valuetext.h"

#include <string.h>

#include "runtime/convert/convert.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/program.h"

int AdbgComposeOpValueString(char *out, const OperandRecord *op, int width) {
  out[0] = '\0';
  if (!op || width < 4) return 0;
  if (cobexec::is_numeric_type(op->type)) {
    // The conversion works on a copy: the caller's record stays as it is.
    OperandRecord work = *op;
    char text[OPERAND_DIGITS + 16];
    const CvtInfo *cvt = Apgm ? &Apgm->cvt : cobexec::running_cvt();
    const char *v = cvt ? Aconv_output(&work, text, cvt) : nullptr;
    if (!v) return 0;
    size_t n = strlen(v);
    if (n > static_cast<size_t>(width)) {
      memcpy(out, v, static_cast<size_t>(width - 3));
      memcpy(out + width - 3, "...", 4);
      return width;
    }
    memcpy(out, v, n + 1);
    return static_cast<int>(n);
  }
  // Two columns go to the quotes.
  width -= 2;
  int64_t size = op->size > 0 ? op->size : 0;
  bool cut = false;
  if (width < size) {
    size = width - 3 > 0 ? width - 3 : 0;
    cut = true;
  }
  int n = 0;
  out[n++] = '"';
  if (size && op->address) memcpy(out + n, op->address, static_cast<size_t>(size));
  n += static_cast<int>(size);
  out[n++] = '"';
  if (cut) {
    memcpy(out + n, "...", 3);
    n += 3;
  }
  out[n] = '\0';
  return n;
}
