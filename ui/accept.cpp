// The small helpers of the field ACCEPT.
#include "zakterm/accept.h"

#include <string.h>

#include "zakterm/uivars.h"

int64_t Wprmpt_ch = 0;

namespace {

bool filler(int64_t cell) {
  if (Wprmpt_ch && cell == Wprmpt_ch) return true;
  const char *chars = *Aui_w_form_chars();
  const int low = static_cast<int>(cell & 0xFF);
  return chars && low && strchr(chars, low) != nullptr;
}

}  // namespace

int Wadjust_loc(const int64_t *cells, int position, int back) {
  if (!cells) return position;
  int p = position < 0 ? 0 : position;
  if (back && p > 0) {
    while (p > 0 && filler(cells[p])) --p;
  }
  if (cells[p] != 0) {
    while (cells[p] != 0 && filler(cells[p])) ++p;
    if (cells[p] != 0) return p;
  }
  if (position <= 0) return position;
  for (int i = position; i >= 0; --i)
    if (!filler(cells[i])) return i;
  return 0;
}

int Whandle_point(int64_t *cells, int room) {
  if (!cells) return 1;
  const int64_t mark = static_cast<unsigned char>(*Aui_w_intdec());
  int at = 0;
  while (cells[at] != 0 && cells[at] != mark) ++at;
  if (cells[at] == 0 && *Aui_w_dec_digits()) return 0;
  if (room < 0) room = 0;
  if (at < room) return 1;
  int end = at;
  while (cells[end] != 0) ++end;
  memmove(cells + room, cells + at, sizeof(int64_t) * static_cast<size_t>(end - at + 1));
  return 0;
}

int Win_set(int character, const char *set) {
  if (!set) return 0;
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == (character & 0xFF)) return 1;
  return 0;
}

int Wstrnicmp(const char *a, const char *b, int count) {
  for (int i = 0; i < count; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
