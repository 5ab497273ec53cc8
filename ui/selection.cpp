// The mouse text selection of a field ACCEPT: an anchor and a moving end
// on the field's line, shown by swapping the foreground and background of
// the cells between them.
#include "ui/internal/selection.h"

#include "ui/internal/scrmap.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/mouse.h"
#include "zakterm/termbase.h"

namespace {

int g_row = 0, g_anchor = 0, g_end = 0;
// What is shown: columns [g_drawn_first, g_drawn_last) of g_drawn_row.
int g_drawn_row = 0, g_drawn_first = 0, g_drawn_last = 0;

void swap_cell(int row, int column) {
  int64_t cell = ' ';
  unsigned char attribute = 0;
  wb_get_map(&cell, &attribute, row, column, 1, 1);
  const int a = wb_decode_attr(attribute);
  const int swapped = (a & ~0xFF) | ((a & 0x0F) << 4) | ((a >> 4) & 0x0F);
  const unsigned char encoded = static_cast<unsigned char>(wb_encode_attr(swapped));
  Wset_map(&cell, &encoded, row, column, 1, 1);
}

// Shows [first, last) on the row, swapping only the cells that change.
void show(int row, int first, int last) {
  w_mouse(11, nullptr);
  if (row != g_drawn_row) {
    for (int c = g_drawn_first; c < g_drawn_last; ++c) swap_cell(g_drawn_row, c);
    g_drawn_first = g_drawn_last = 0;
  }
  const int low = first < g_drawn_first || g_drawn_first == g_drawn_last ? first : g_drawn_first;
  const int high = last > g_drawn_last ? last : g_drawn_last;
  for (int c = low; c < high; ++c) {
    const bool was = c >= g_drawn_first && c < g_drawn_last;
    const bool now = c >= first && c < last;
    if (was != now) swap_cell(row, c);
  }
  g_drawn_row = row;
  g_drawn_first = first;
  g_drawn_last = last;
}

}  // namespace

void Wstart_selection(int row, int column) {
  Wunshow_selection();
  g_row = row;
  g_anchor = g_end = column;
  Wsel_state = 1;
  w_mouse(8, nullptr);
}

void Wmove_selection(int column) {
  g_end = column;
  show(g_row, g_anchor < g_end ? g_anchor : g_end, g_anchor < g_end ? g_end : g_anchor);
}

void Wunshow_selection(void) {
  if (g_drawn_first < g_drawn_last) show(g_drawn_row, 0, 0);
  g_drawn_first = g_drawn_last = 0;
}

void Wshow_selection_again(void) {
  // The cells were drawn over: what was swapped is plain again.
  if (g_drawn_first >= g_drawn_last) return;
  const int first = g_drawn_first, last = g_drawn_last;
  g_drawn_first = g_drawn_last = 0;
  show(g_drawn_row, first, last);
}

int Wselection_anchor(void) { return g_anchor; }
int Wselection_end(void) { return g_end; }
void Wselection_set(int anchor, int end) {
  g_anchor = anchor;
  g_end = end;
}
