// Screen-map writes after removing what they cover, and the reading of a
// cell as a line-drawing code that tells where a line ends.
#include "ui/internal/scrmap.h"

#include "kelmo/config.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Special-character numbers of the pieces that join a neighbouring line:
// on their right (for a left neighbour), on their left, below, above.
constexpr int kJoinCount = 7;
const int kJoinsRight[kJoinCount] = {0, 2, 4, 6, 8, 7, 10};
const int kJoinsLeft[kJoinCount] = {0, 3, 5, 6, 9, 8, 10};
const int kJoinsDown[kJoinCount] = {1, 2, 3, 7, 8, 9, 10};
const int kJoinsUp[kJoinCount] = {1, 4, 5, 7, 6, 9, 10};

// The tables in the backend's character codes.
int64_t g_right[kJoinCount], g_left[kJoinCount], g_down[kJoinCount], g_up[kJoinCount];
bool g_translated = false;

bool in(const int64_t (&table)[kJoinCount], int64_t code) {
  for (int64_t c : table)
    if (c == code) return true;
  return false;
}

int64_t cell_at(int line, int column) {
  int64_t cell = 32;
  unsigned char attr = 0;
  wb_get_map(&cell, &attr, line, column, 1, 1);
  return cell;
}

}  // namespace

void Wtranslate_joints(void) {
  if (g_translated) return;
  const int64_t *special = Aui_wb_special();
  for (int i = 0; i < kJoinCount; ++i) {
    g_right[i] = special[kJoinsRight[i]];
    g_left[i] = special[kJoinsLeft[i]];
    g_down[i] = special[kJoinsDown[i]];
    g_up[i] = special[kJoinsUp[i]];
  }
  g_translated = true;
}

void Wremove_cover(int, int, int, int) {
  // With ECN_3521 clear, or on a character terminal where it is not
  // defined, an application host leaves the cover alone unless ECN_2016.
  if (*Aui_w_application_host() && !ACGetValueBool("ECN_2016", 0)) return;
  // No canvas holds controls or screen-field handles yet: nothing is
  // covered.
}

int Wset_map(const int64_t *characters, const unsigned char *attributes, int line, int column,
             int columns, int lines) {
  Wremove_cover(line, column, columns, lines);
  wb_set_map(characters, attributes, line, column, columns, lines);
  return 0;
}

int Wline_cell(int line, int column, int64_t *code) {
  const int64_t cell = cell_at(line, column);
  const int64_t *special = Aui_wb_special();
  int n = -1;
  for (int i = 0; i <= 10; ++i)
    if (special[i] == cell && cell != 0) {
      n = i;
      break;
    }
  if (n < 0) {
    *code = cell;
    return 0;
  }
  const CANVAS *c = Wcurrent_canvas();
  const WIND *w = Aui_w_wind();
  const int screen_line = (c ? c->content_top : 0) + w->top + line;
  const int screen_column = (c ? c->content_left : 0) + w->left + column;
  if (n == 0) {
    if (screen_column == 0 || !in(g_right, cell_at(line, column - 1))) *code = 12;
    else if (screen_column >= *Aui_wb_width() - 1 || !in(g_left, cell_at(line, column + 1)))
      *code = 14;
    else *code = 0;
  } else if (n == 1) {
    if (screen_line == 0 || !in(g_down, cell_at(line - 1, column))) *code = 13;
    else if (screen_line >= *Aui_wb_height() - 1 || !in(g_up, cell_at(line + 1, column)))
      *code = 11;
    else *code = 1;
  } else {
    *code = n;
  }
  return 1;
}
