// Key building and comparison on the primary key's segments, the largest
// value of a field, string release and the cursor and transaction traces.
#include <stdio.h>
#include <string.h>

#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "runtime/fsi/4gl/a4support.h"

extern "C" {

// Joins the segments of the first key without gaps and adds a zero: segments of 3 and 4 bytes give
// 7 bytes and the terminator. The output needs room for all segments plus one byte, and never less
// than 8. Segments may contain zero bytes, so the terminator does not tell the key's length.
COBEXEC_API void A4build_key(XfdRecord *xfd, const char *record, char *output, int empty) {
  if (!output) return;
  // Comes before the checks, so a call without a key or record, or with empty set, still yields
  // eight zero bytes.
  memset(output, 0, 8);
  if (empty || !xfd || !record || xfd->x_n_keys <= 0) return;
  const XfdKeyDesc &k = xfd->x_key_desc[0];
  char *p = output;
  for (int i = 0; i < k.k_n_segments && i < XFD_MAX_SEGMENTS; ++i) {
    memcpy(p, record + k.k_seg_offset[i], k.k_seg_size[i]);
    p += k.k_seg_size[i];
  }
  *p = '\0';
}

// Bytes compare as signed 8-bit values: a file system may keep its keys in
// this order, so it must not change.
COBEXEC_API int A4CompareKeyN(const XfdKeyDesc *key, const char *record1, const char *record2) {
  ATrace(1, 9, "A64 A4CompareKeyN");
  // A missing argument gives 0, which a caller cannot tell from equal keys.
  if (!key || !record1 || !record2) return 0;
  for (int i = 0; i < key->k_n_segments && i < XFD_MAX_SEGMENTS; ++i) {
    // Signed order differs from memcmp for bytes from 0x80 up: 0xE9 counts as -23 and sorts before
    // "A", which is 65.
    const auto *a = reinterpret_cast<const signed char *>(record1 + key->k_seg_offset[i]);
    const auto *b = reinterpret_cast<const signed char *>(record2 + key->k_seg_offset[i]);
    for (int j = 0; j < key->k_seg_size[i]; ++j)
      if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
  }
  return 0;
}

// A negative scale counts decimal places.
COBEXEC_API void A4fill_nines(char *output, const XfdField *field) {
  if (!output) return;
  if (!field) {
    *output = '\0';
    return;
  }
  const int scale = field->f_item.a_scale;
  // Seven digits at scale -2 leave 5 whole digits and give "99999.99". A positive scale adds nines
  // instead: 2 digits at scale 3 give "99999".
  int whole = field->f_item.a_digits + scale;
  // More decimal places than digits leaves no whole part: 2 digits at scale -4 give ".9999".
  if (whole < 0) whole = 0;
  char *p = output;
  for (int i = 0; i < whole; ++i) *p++ = '9';
  if (scale < 0) {
    *p++ = '.';
    for (int i = 0; i < -scale; ++i) *p++ = '9';
  }
  *p = '\0';
}

COBEXEC_API void A4free_string(AHandle string) {
  if (string) ASTRINGDelete(string, __FILE__, __LINE__);
}

COBEXEC_API void A4clear_string(AHandle string) {
  if (string) AStringClear(string);
}

// A cursor of 0 or more and the special -2 get a prefix; other negative numbers trace the text
// alone.
COBEXEC_API void A4CurTrace(const char *text, int level, int cursor) {
  if (cursor >= 0)
    ATrace(0, level, "CURSOR %d: ", cursor);
  else if (cursor == -2)
    ATrace(0, level, "LOCK CURSOR: ");
  if (!text) return;
  constexpr size_t kLine = 1020;
  size_t n = strlen(text);
  // Long text goes out in pieces, 2500 characters as 1020, 1020 and 460. The test at the end lets
  // an empty text still trace one empty piece.
  do {
    const size_t part = n < kLine ? n : kLine;
    ATrace(0, level, "%.*s", static_cast<int>(part), text);
    text += part;
    n -= part;
  } while (n > 0);
}

COBEXEC_API void A4TransactionTrace(const char *code, int context, int level) {
  // Leaves before any text is built unless the trace level is above the one asked for; an equal
  // level is not enough.
  if (f_trace <= level) return;
  char line[256];
  snprintf(line, sizeof line, "entering %s code: ", code ? code : "");
  A4CurTrace(line, level, 0);
  static const char *const kContexts[] = {"COMMIT_CONTEXT_PROGRAMMED", "COMMIT_CONTEXT_UNKNOWN",
                                          "COMMIT_CONTEXT_NO_TRX"};
  // The range check guards the table index; another value, such as 5, is traced as "[5]".
  if (context >= 0 && context <= 2) {
    A4CurTrace(kContexts[context], level, 0);
  } else {
    snprintf(line, sizeof line, "[%d]", context);
    A4CurTrace(line, level, 0);
  }
}

}  // extern "C"
