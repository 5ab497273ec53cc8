// Info answers in fixed-width fields: a file system may answer in short
// forms (sizes of five digits, key descriptions "1,0,012,00004"); the file
// layer always sees ten-digit numbers and "01,0,012,0000000004".
#include "runtime/fsi/fsys/infotext.h"

#include <stdio.h>
#include <string.h>

namespace fsi {
namespace {

// The answer buffer holds at least this many bytes; a rewrite that would
// not fit leaves the answer as it was.
constexpr size_t kTextRoom = 256;

// Moves over n characters, never past the end of the text.
const char *advance(const char *p, size_t n) {
  while (n-- && *p) ++p;
  return p;
}

void sizes(char *text) {
  unsigned a = 0, b = 0, c = 0;
  if (sscanf(text, "%u,%u,%u", &a, &b, &c) != 3) a = b = c = 0;
  snprintf(text, kTextRoom, "%010u,%010u,%03u", a, b, c);
}

void storage(char *text) {
  unsigned v[5] = {0, 0, 0, 0, 0};
  if (sscanf(text, "%u,%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
    memset(v, 0, sizeof v);
  snprintf(text, kTextRoom, "%02u,%07u,%07u,%03u,%1u", v[0], v[1], v[2], v[3], v[4]);
}

// Appends to the work buffer; false once it is full.
bool put(char *work, size_t *used, size_t room, const char *format, unsigned a, unsigned b) {
  const int n = snprintf(work + *used, room - *used, format, a, b);
  if (n < 0 || static_cast<size_t>(n) >= room - *used) return false;
  *used += static_cast<size_t>(n);
  return true;
}

void keys(char *text) {
  char work[kTextRoom];
  size_t used = 0;
  work[0] = '\0';
  const char *p = text;
  while (*p) {
    unsigned segments = 0, duplicates = 0;
    if (sscanf(p, "%u,%u", &segments, &duplicates) != 2) break;
    if (!put(work, &used, sizeof work, "%02u,%1u", segments, duplicates)) return;
    p = advance(p, p[1] != ',' ? 4 : 3);
    for (unsigned s = 0; s < segments; ++s) {
      unsigned size = 0, offset = 0;
      if (sscanf(p, ",%u,%u", &size, &offset) != 2) break;
      if (!put(work, &used, sizeof work, ",%03u,%010u", size, offset)) return;
      p = advance(p, 10);
    }
    if (*p == ',') {
      if (used + 1 >= sizeof work) return;
      work[used++] = ',';
      work[used] = '\0';
      ++p;
    }
  }
  memcpy(text, work, used + 1);
}

}  // namespace

void normalise_info(int mode, char *text) {
  if (!text) return;
  const size_t n = strlen(text);
  if (mode == -1) {
    // The short form has a first number of five digits: "00012,00034,005".
    // "12,34,5" also has a comma sixth, but it is not that form.
    const char *first_comma = strchr(text, ',');
    if (first_comma && first_comma - text == 5) sizes(text);
  } else if (mode == -2) {
    if (n > 9 && text[9] == ',') storage(text);
  } else if (mode >= 0) {
    if ((n > 1 && text[1] == ',') || (n >= 14 && (text[14] == ',' || text[14] == '\0'))) keys(text);
  }
}

}  // namespace fsi
