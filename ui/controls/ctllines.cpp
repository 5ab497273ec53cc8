// Values and text of the character backend: cell texts and their buffers,
// case styles, line arrays (wrapping a text into lines and joining lines
// back), list-box columns, and the displays of entry fields and lists.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/output.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

// Shown for every character of a secure field.
char w_blank_char = '*';

namespace {

// Every cell starts at 0, the value that ends a text, so a fresh buffer already reads as empty.
// Gives null when the allocation fails.
int64_t *cells_alloc(int count, const char *tag) {
  auto *p = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(count) * 8u, __FILE__, __LINE__, tag));
  if (p) memset(p, 0, static_cast<size_t>(count) * 8u);
  return p;
}
// Grows (or makes) a cell buffer to count cells, the new ones cleared.
bool cells_grow(int64_t **buffer, int old_count, int count, const char *tag) {
  // A buffer is never shrunk: asking for fewer cells than it has keeps it, contents and all.
  if (*buffer && old_count >= count) return true;
  int64_t *n = cells_alloc(count, tag);
  if (!n) return false;
  // The old cells are copied before the old buffer is freed, and a failed allocation returns
  // earlier, so on failure the caller still holds its old text.
  if (*buffer) memcpy(n, *buffer, static_cast<size_t>(std::min(old_count, count)) * 8u);
  Afree_ui(*buffer);
  *buffer = n;
  return true;
}
// Makes room for count line pointers, keeping the existing lines. With line_cells above 0 each
// added slot also gets a cleared buffer of that many cells. With 0 the added slots stay null,
// which suits lists whose items are allocated one by one.
bool lines_grow(WCtlCells &s, int count, int line_cells, const char *slots_tag, const char *line_tag) {
  if (s.lines && s.line_capacity >= count) return true;
  auto **n = static_cast<int64_t **>(Aui_allocate(static_cast<unsigned>(count) * sizeof(int64_t *), __FILE__, __LINE__, slots_tag));
  if (!n) return false;
  memset(n, 0, static_cast<size_t>(count) * sizeof(int64_t *));
  for (int i = 0; i < s.line_capacity && s.lines; ++i) n[i] = s.lines[i];
  if (line_cells > 0)
    for (int i = s.lines ? s.line_capacity : 0; i < count; ++i) n[i] = cells_alloc(line_cells, line_tag);
  // Frees only the pointer array; the line buffers themselves now belong to n.
  Afree_ui(s.lines);
  s.lines = n;
  s.line_capacity = count;
  return true;
}

// Read as unsigned, so a prompt character above 127 does not turn into a negative cell.
int prompt_char() { return static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT", 0)); }
int prompt_attr(int fallback) {
  // A configured attribute of 0 means none is set, and the caller's own attribute is used.
  const int pa = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT_ATTR", 0));
  return pa ? wb_encode_attr(Wassign_attr(pa, 0, 0, *Aui_w_canvas_id())) : fallback;
}
bool is_focus(const WCONTROL *c) {
  WCONTEXT *ctx = *Aui_WpContext();
  return c && ctx && ctx->focus_control == c->self;
}
int64_t blank_char() { return static_cast<unsigned char>(w_blank_char ? w_blank_char : '*'); }

void modify_no_cr(int64_t cell, int attribute, int hidden_text) {
  // Masking comes first, so in a hidden text even blanks and line feeds show the blanking
  // character. In a plain text a line feed is drawn as a space and 255 as a dot.
  if (hidden_text) cell = blank_char();
  else if (cell == 10) cell = ' ';
  else if (cell == 255) cell = '.';
  wb_modify(cell, attribute);
}

}  // namespace

int Wctl_data_length(const int64_t *cells, int limit) {
  if (!cells || limit <= 0) return 0;
  // The limit is tested before the cell is read, so a buffer of exactly limit cells needs no
  // ending 0.
  int n = 0;
  while (n < limit && cells[n]) ++n;
  return n;
}

int64_t Wctl_convert_ch(const WCONTROL *c, int byte) {
  // The same style bit means different things by kind: 0x800 is lower case in an entry field but
  // upper case in list and combo boxes. Upper case wins when both bits are set, and only the
  // letters A to Z are converted.
  bool upper = false, lower = false;
  if (c->kind == CTL_ENTRY_FIELD) {
    upper = (c->style & 0x400) != 0;
    lower = !upper && (c->style & 0x800);
  } else if (c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) {
    upper = (c->style & 0x800) != 0;
    lower = !upper && (c->style & 0x1000);
  }
  if (upper && byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
  if (lower && byte >= 'A' && byte <= 'Z') return byte - 'A' + 'a';
  return byte;
}

// Turns bytes into cells and returns the cell count. The caller provides length + 1 cells, since
// no byte gives more than one cell and a 0 is added. Only single bytes get the control's case
// style; a double-byte character passes unchanged, because its second byte may look like a letter.
int Wctl_to_cells(const WCONTROL *c, int64_t *cells, const char *bytes, int length) {
  int n = 0;
  const int set = Aget_dbc_set();
  for (int i = 0; i < length; ++i) {
    const int b = static_cast<unsigned char>(bytes[i]);
    // In set 1 the byte 0x8E and its follower share one cell: 0x8E 0xB1 becomes 0x8EB1. Other
    // double-byte characters take two cells. A lead byte at the very end has no partner and is
    // handled as a single byte.
    if (set == 1 && b == 0x8E && i + 1 < length) {
      cells[n++] = 0x8E00 + static_cast<unsigned char>(bytes[++i]);
    } else if (set && dbc_high(b) && i + 1 < length) {
      cells[n++] = b;
      cells[n++] = static_cast<unsigned char>(bytes[++i]);
    } else {
      cells[n++] = Wctl_convert_ch(c, b);
    }
  }
  cells[n] = 0;
  return n;
}

// Sizes the buffers behind a control's value. A negative length or lines means "take it from the
// control's properties", with the present size and then a default as fallbacks. Returns 0 when a
// checked allocation fails and 1 otherwise, also for kinds that have no buffers here.
int Wctl_allocate_value(WCONTROL *c, int length, int lines) {
  WCtlCells &s = c->cells;
  switch (c->kind) {
    case CTL_ENTRY_FIELD: {
      // Without style 0x20 the field has one value buffer; with it the text lives in an array of
      // lines.
      if (!(c->style & 0x20)) {
        int cap = length;
        if (cap < 0) cap = static_cast<int>(*Wctl_prop_word(c, 3));
        if (cap <= 0) cap = s.value_size > 0 ? s.value_size : 512;
        if (!cells_grow(&s.value, s.value ? s.value_size + 1 : 0, cap + 1, "entry-field value")) return 0;
        // The size only goes up, matching cells_grow, which keeps a larger buffer. The limit
        // counts one more cell for the ending 0.
        s.value_size = std::max(cap, s.value_size);
        s.value_limit = s.value_size + 1;
        return 1;
      }
      int n = lines >= 0 ? lines : static_cast<int>(*Wctl_prop_word(c, 4));
      int cap = length >= 0 ? length : static_cast<int>(*Wctl_prop_word(c, 3));
      if (cap > 0) {
        if (n <= 0) n = s.line_capacity > 0 ? s.line_capacity : 20;
      } else if (n > 0) {
        // With only a line count given, the capacity follows from the lines: 5 lines of width 10
        // hold 50 cells, and the limit of 55 allows one extra cell for each line.
        cap = n * s.width;
        s.value_limit = n * (s.width + 1);
      } else {
        cap = s.value_size > 0 ? s.value_size : 512;
        n = s.line_capacity > 0 ? s.line_capacity : 20;
      }
      s.value_size = cap;
      if (cap > 0 && s.value_limit <= 0) s.value_limit = cap + 1;
      // Each line has two cells more than the width, so a full line still has room for its ending
      // 0.
      if (!lines_grow(s, n, s.width + 2, "entry-field array of lines", "entry-field array line")) return 0;
      // lines_grow never reduces the array, so the lines beyond n are freed here and the capacity
      // lowered to match.
      if (s.line_capacity > n) {
        for (int i = n; i < s.line_capacity; ++i) {
          Afree_ui(s.lines[i]);
          s.lines[i] = nullptr;
        }
        s.line_capacity = n;
      }
      s.line_count = n;
      // The last used line may have just been freed, so it is pulled back inside the array.
      if (s.last_item > n - 1) s.last_item = n - 1;
      return 1;
    }
    case CTL_LIST_BOX:
    case CTL_TREE_VIEW:
    case CTL_COMBO_BOX: {
      // Only a first call makes the slots. They start out null, and last_item of -1 stands for an
      // empty list. Later calls leave the items alone and only size the text buffers.
      if (!s.lines) {
        if (!lines_grow(s, lines >= 0 ? lines : 20, 0, c->kind == CTL_COMBO_BOX ? "combo/list-box array of lines" : "list-box/tree-view array of lines", nullptr))
          return 0;
        s.line_count = s.line_capacity;
        s.last_item = -1;
      }
      int cap = length;
      if (c->kind == CTL_COMBO_BOX) {
        if (cap < 0) cap = static_cast<int>(*Wctl_prop_word(c, 4));
        if (cap <= 0) cap = s.value_size > 0 ? s.value_size : 512;
      } else {
        if (cap < 0) cap = s.value_size;
        if (cap <= 0) cap = std::max(1, s.text_width);
      }
      if (!cells_grow(&s.value, s.value ? s.value_size + 1 : 0, cap + 1, c->kind == CTL_COMBO_BOX ? "combo-box text" : "list-box text"))
        return 0;
      s.value_size = std::max(cap, s.value_size);
      s.value_limit = s.value_size + 1;
      const bool search = c->kind != CTL_COMBO_BOX || (c->style & 4);
      if (search) {
        const int room = (c->kind == CTL_COMBO_BOX ? s.value_size : s.text_width) + 1;
        // The search text is replaced on each call, not grown, so whatever was typed into it is
        // gone afterwards.
        Afree_ui(s.search_text);
        s.search_text = cells_alloc(room, c->kind == CTL_COMBO_BOX ? "drop-list combo-box search text" : "list-box/tree-view search text");
      }
      return 1;
    }
    default: return 1;
  }
}

// Wraps text into at most n lines of w cells and finds where the byte offset cursor falls. Each
// line needs room for w + 1 cells. last_line receives the last line in use. Returns 1 when the
// whole text was placed and 0 when some is left over.
int Wmake_line_array(const char *text, int cursor, int n, int w, int64_t **lines, int *cursor_line,
                     int *cursor_col, int *last_line) {
  *cursor_line = -1;
  *last_line = -1;
  *cursor_col = 0;
  const char *p = text;
  const int total = static_cast<int>(strlen(text));
  bool fixed_last = false;
  for (int i = 0; i < n; ++i) {
    const int before = static_cast<int>(p - text);
    int taken = 0, cells = 0;
    if (*p) {
      taken = Wcopy_byte_to_wdata(lines[i], p, w);
      cells = Wctl_data_length(lines[i], w);
      // The last cell is the first half of a double-byte character whose second half did not fit.
      // It is taken off and read again for the next line, so a pair is never split. With a width
      // of 1 this would never advance, hence the check on w.
      if (Aget_dbc_set() && cells == w && w >= 2 && dbc_high(static_cast<int>(lines[i][w - 1] & 0xFF)) &&
          !Wdata_dbc_high(lines[i], w - 2)) {
        lines[i][w - 1] = 0;
        --cells;
        --taken;
      }
      // A cell of 255 may not end a full line either and moves on to the next one.
      if (cells == w && lines[i][w - 1] == 255) {
        lines[i][w - 1] = 0;
        --cells;
        --taken;
      }
      if (w < 1000000) lines[i][std::min(cells, w)] = 0;
    } else {
      lines[i][0] = 0;
    }
    if (taken < 0) taken = 0;
    p += taken;
    // A CR LF right after a line that is exactly full belongs to that line; left in place it would
    // make an extra empty line. If the line itself ended in a line feed, the pair is a real empty
    // line and stays.
    if (cells == w && p[0] == '\r' && p[1] == '\n' && (p == text || p[-1] != '\n')) p += 2;
    // The first empty line settles last_line. It counts as used when the line before ends in a
    // line feed or is full, because typing would continue on it: "ab" plus a line feed gives 1,
    // plain "ab" gives 0.
    if (!fixed_last && cells == 0) {
      if (i == 0) *last_line = 0;
      else {
        const int64_t *prev = lines[i - 1];
        const int pl = Wctl_data_length(prev, w + 1);
        *last_line = (pl > 0 && prev[pl - 1] == 10) || pl >= w ? i : i - 1;
      }
      fixed_last = true;
    }
    const int after = static_cast<int>(p - text);
    // The first line whose end reaches the cursor takes it, so an offset on a border between two
    // lines first lands at the end of the upper one.
    if (*cursor_line < 0 && cells > 0 && after >= cursor) {
      *cursor_line = i;
      *cursor_col = cursor - before;
    }
  }
  if (!fixed_last) *last_line = n - 1;
  // Nothing placed the cursor: the text is empty, or it goes on beyond the n lines, or the cursor
  // lies past its end. A cursor past the end goes to the start of line n - 1, otherwise it goes
  // behind the text of the last line.
  if (cursor > total || *cursor_line < 0) {
    if (cursor > total || *cursor_line < 0) *cursor_line = cursor > total ? n - 1 : std::max(0, *last_line);
    if (*cursor_line == *last_line && cursor <= total) *cursor_col = std::max(0, Wctl_data_length(lines[*cursor_line], w));
  }
  if (*cursor_line < *last_line && (*cursor_col == w || (*cursor_col >= 0 && *cursor_col < w + 1 && lines[*cursor_line][*cursor_col] == 0))) {
    ++*cursor_line;
    *cursor_col = 0;
  }
  // The cursor's line always counts as used, even when no text reaches it.
  if (*cursor_line > *last_line) *last_line = *cursor_line;
  return *p ? 0 : 1;
}

int Wconcat_line_array(char *buffer, int64_t **lines, int cursor_line, int last_line, int *cursor_offset,
                       int cursor_col, int extra, int limit, int crlf) {
  if (buffer) buffer[0] = '\0';
  if (cursor_offset) *cursor_offset = 0;
  int used = 0;
  for (int i = 0; i <= last_line && lines && lines[i]; ++i) {
    const int cells = Wdata_length(lines[i], 1 << 20);
    // Scratch copy of the line, sized from the widest a cell converts to
    // (a Thai cell gives three bytes).
    std::vector<char> bytes(static_cast<size_t>(cells) * 4 + 4, 0);
    int n = Wcopy_wdata_to_byte(bytes.data(), lines[i], cells);
    // The offset is counted in cells, not in converted bytes, and before the extra character is
    // added, so it does not include that character.
    if (cursor_offset && cursor_line >= 0) {
      if (i < cursor_line) *cursor_offset += cells;
      else if (i == cursor_line) *cursor_offset += cursor_col;
    }
    if (i == cursor_line && extra) bytes[static_cast<size_t>(n++)] = static_cast<char>(extra);
    if (!buffer) continue;
    bool lf = n > 0 && bytes[static_cast<size_t>(n - 1)] == '\n';
    // The line feed is dropped here and written again below as CR LF. With limit 10, "ab" with a
    // line feed and then "cd" take 6 bytes, and 4 blanks fill the rest.
    if (crlf && lf && limit) --n;
    if (limit && used + n > limit) n = limit - used;
    memcpy(buffer + used, bytes.data(), static_cast<size_t>(std::max(0, n)));
    used += std::max(0, n);
    if (limit && used >= limit) break;
    if (crlf && lf && limit) {
      // The pair goes in whole or not at all; a single byte of room is left to the padding.
      if (used + 2 > limit) break;
      buffer[used++] = '\r';
      buffer[used++] = '\n';
    }
  }
  if (buffer && crlf && limit)
    while (used < limit) buffer[used++] = ' ';
  // A buffer filled up to its limit gets no ending 0, so callers with a limit must use the
  // returned length.
  if (buffer && (!limit || used < limit)) buffer[used] = '\0';
  return used;
}

int Wtotal_length(int64_t **lines, int width, int count) {
  int n = 0;
  for (int i = 0; i < count && lines; ++i) n += Wctl_data_length(lines[i], width);
  return n;
}

// Compares exactly count cells and gives -1, 0 or 1. It does not stop at an ending 0, so both
// sides must have that many readable cells. Folding touches only A to Z.
int Wdata_compare(const int64_t *a, const int64_t *b, int count, int fold) {
  const bool dbc = Aget_dbc_set() != 0;
  for (int i = 0; i < count; ++i) {
    // A double-byte pair is compared by its full cell values and never folded, since its second
    // byte can have the value of a letter.
    if (dbc && i + 1 < count && dbc_high(static_cast<int>(a[i] & 0xFF)) && dbc_low(static_cast<int>(a[i + 1] & 0xFF))) {
      for (int k = 0; k < 2; ++k) {
        const uint64_t x = static_cast<uint64_t>(a[i + k]), y = static_cast<uint64_t>(b[i + k]);
        if (x != y) return x < y ? -1 : 1;
      }
      ++i;
      continue;
    }
    // The byte is taken as signed, so characters above 127 sort before the plain letters: 0xE9
    // counts as -23.
    int x = static_cast<signed char>(a[i] & 0xFF), y = static_cast<signed char>(b[i] & 0xFF);
    if (fold) {
      if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
      if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Works out the columns of a list box from its 16-bit property tables and returns how many there
// are, or 0 when no positions are set. The arrays need room for 31 entries: up to 30 positions
// plus the column after the last one.
int Wlist_columns(const WCONTROL *c, int *widths, int *aligns, int *seps) {
  WCONTROL *m = const_cast<WCONTROL *>(c);
  const auto *pos = reinterpret_cast<const int16_t *>(static_cast<uintptr_t>(*Wctl_prop_word(m, 6)));
  if (!pos || !pos[0]) return 0;
  const auto *al = reinterpret_cast<const int16_t *>(static_cast<uintptr_t>(*Wctl_prop_word(m, 8)));
  const auto *sp = reinterpret_cast<const int16_t *>(static_cast<uintptr_t>(*Wctl_prop_word(m, 9)));
  const int s = ACGetValueShort("COLUMN_SEPARATION", 0) / 10;
  int n = 0, prev = 1, sum = 0;
  for (int i = 0; i < 30 && pos[i]; ++i) {
    // Positions count from 1 and mark where the next column begins. Positions 11 and 21 in a text
    // width of 30 give widths 10, 10 and 10, the last being what remains.
    widths[n] = pos[i] - prev;
    sum += widths[n];
    prev = pos[i];
    ++n;
  }
  widths[n] = std::max(0, c->cells.text_width - sum);
  ++n;
  for (int i = 0; i < n; ++i) {
    aligns[i] = 0;
    seps[i] = s;
  }
  // A 0 ends the alignment table, so later columns stay left-aligned. For the display, 1 is right
  // and 2 is centred.
  for (int i = 0; al && i < n && al[i]; ++i) aligns[i] = al[i] == -3 ? 2 : al[i] == -2 ? 1 : 0;
  // Here a negative entry ends the table, as 0 is a valid separation. Columns without an entry
  // keep the configured one.
  for (int i = 0; sp && i < n && sp[i] >= 0; ++i) seps[i] = sp[i] / 10;
  return n;
}

void Wdisplay_entry_field(const int64_t *cells, int offset, int row, int column, int width, int attribute,
                          int sel_start, int sel_end, int highlight, int prompt, int alignment,
                          const WCONTROL *c) {
  if ((c && c->cells.hidden) || width <= 0) return;
  std::vector<int64_t> work(static_cast<size_t>(std::max(width, 2 * Wscreen_max_width)) + 1, 0);
  const int f = prompt ? prompt_attr(attribute) : attribute;
  // A selection shows only while the control has the focus. Calls without a control keep theirs.
  if (c && !is_focus(c)) sel_start = sel_end = -1;
  const int save_row = *Aui_wb_row(), save_col = *Aui_wb_col();
  wb_goto(row, column);
  static const int64_t kEmpty[1] = {0};
  if (!cells) cells = kEmpty;
  int length = Wctl_data_length(cells, offset + width);
  const bool hidden_text = c && (c->cells.color & 0x200);
  const int64_t *src = cells;
  // Aligned text loses its leading blanks, is cut at a tab or at the width, and ignores the scroll
  // offset. For "abc" in 10 cells the lead is 7 when right-aligned and 3 when centred. As length
  // becomes the full width, no prompt characters appear around it.
  if (alignment) {
    int i = 0;
    while (cells[i] == ' ') ++i;
    int n = 0;
    while (cells[i + n] && cells[i + n] != '\t' && n < width) ++n;
    const int spare = width - n;
    const int lead = alignment == 1 ? spare : spare / 2;
    for (int k = 0; k < width; ++k) work[static_cast<size_t>(k)] = ' ';
    for (int k = 0; k < n; ++k) work[static_cast<size_t>(lead + k)] = cells[i + k];
    src = work.data();
    offset = 0;
    length = width;
  }
  const int pc = prompt_char();
  for (int j = 0; j < width; ++j) {
    const int i = offset + j;
    int64_t cell;
    // Blanks inside a masked text stay visible as blanks here, unlike in modify_no_cr.
    if (i < length) cell = hidden_text && src[i] != ' ' ? blank_char() : src[i];
    else cell = prompt && pc ? pc : ' ';
    // Both ends of the selection are included, and a negative start means there is none.
    const int a = i >= sel_start && i <= sel_end && sel_start >= 0 ? highlight : f;
    wb_modify(cell, a);
  }
  wb_goto(save_row, save_col);
}

void Wdisplay_text_list(int64_t **lines, int first, int row, int column, int rows, int width, int count,
                        int attribute, int ssr, int ssc, int ser, int sec, int highlight, int prompt,
                        int hidden_text, int alignment, const WCONTROL *c) {
  if ((c && c->cells.hidden) || width <= 0) return;
  const int save_row = *Aui_wb_row(), save_col = *Aui_wb_col();
  WCONTEXT *ctx = *Aui_WpContext();
  const bool focus = is_focus(c);
  // When another control has the focus, the selection is dropped, except in list boxes and in
  // trees with style 0x20, which go on showing their current item.
  if (c && ctx && ctx->focus_control && c->kind != CTL_LIST_BOX && !(c->kind == CTL_TREE_VIEW && (c->style & 0x20)) && !focus)
    ssr = ssc = ser = sec = -1;
  if (c && !focus && c->kind == CTL_ENTRY_FIELD) ssr = ssc = ser = sec = -1;
  int widths[32], aligns[32], seps[32];
  int columns = c && c->kind == CTL_LIST_BOX ? Wlist_columns(c, widths, aligns, seps) : 0;
  const bool tree = c && c->kind == CTL_TREE_VIEW;
  const int h_scroll = c ? c->cells.h_scroll : 0;
  if (!columns) {
    columns = 1;
    widths[0] = tree ? h_scroll + width : width;
    aligns[0] = alignment;
    seps[0] = 0;
  }
  // A tree line shows its connector prefix before its text; the vertical
  // lines of the rows above the first shown one come from a map-only pass.
  std::vector<int64_t> prefix, tree_line;
  std::vector<unsigned char> map;
  if (tree)
    for (int u = 0; u < first && u < count && lines; ++u) {
      const int64_t *l = lines[u];
      Wtree_prefix(c, &l, prefix, map, true);
    }
  // Kept before ssr may be cleared below, because the cursor still has to go to the current row
  // when no item is marked as selected.
  const int cursor_row = ssr;
  if (c && c->kind == CTL_LIST_BOX && !c->cells.cur_selected) ssr = -1;
  const int pc = prompt_char();
  const int o = prompt ? prompt_attr(attribute) : attribute;
  std::vector<int64_t> work;
  for (int m = 0; m < rows; ++m) {
    const int u = first + m;
    wb_goto(row + m, column);
    const int64_t *line = u < count && lines && lines[u] ? lines[u] : nullptr;
    // A negative start column selects the whole row, as lists do; otherwise the four values
    // describe a stretch of text.
    const bool whole = u == ssr && ssc < 0;
    const int64_t *src = line;
    int length = line ? Wctl_data_length(line, 1 << 20) : 0;
    int text_from = 0, text_to = length;  // a tree line's whole-row highlight
    if (tree && line && line[0]) {
      // Wtree_prefix gets the address of l, and the text is measured from where l points
      // afterwards. The highlight then covers only the text, without the connectors before it or
      // the blanks after it.
      const int64_t *l = line;
      const int n = Wtree_prefix(c, &l, prefix, map, false);
      const int text = Wctl_data_length(l, 1 << 20);
      tree_line.assign(prefix.begin(), prefix.end());
      tree_line.insert(tree_line.end(), l, l + text);
      tree_line.push_back(0);
      src = tree_line.data();
      length = n + text;
      text_from = n;
      text_to = length;
      while (text_to > text_from && src[text_to - 1] == ' ') --text_to;
    }
    if (line && (columns > 1 || aligns[0])) {
      int total = 0;
      for (int k = 0; k < columns; ++k) total += widths[k];
      work.assign(static_cast<size_t>(total) + 1, ' ');
      int at = 0, pos = 0;
      for (int k = 0; k < columns; ++k) {
        int i = pos;
        if (aligns[k]) while (line[i] == ' ') ++i;
        int n = 0;
        while (line[i + n] && line[i + n] != '\t') ++n;
        // The separation comes out of the column's own width. In a column of 10 with separation 2,
        // "abc" has room 8 and starts at 5 when right-aligned or at 2 when centred.
        const int room = std::max(0, widths[k] - seps[k]);
        const int shown = std::min(n, room);
        const int lead = aligns[k] == 1 ? room - shown : aligns[k] == 2 ? (room - shown) / 2 : 0;
        for (int q = 0; q < shown; ++q) work[static_cast<size_t>(at + lead + q)] = line[i + q];
        at += widths[k];
        // Moves past the tab to the next column's text. At the end of the line pos stays on the 0,
        // so the remaining columns come out blank.
        pos = i + n + (line[i + n] == '\t' ? 1 : 0);
        if (!line[i + n]) pos = i + n;
      }
      src = work.data();
      length = total;
    }
    for (int j = 0; j < width; ++j) {
      const int i = h_scroll + j;
      bool sel = false;
      // Columns count from the start of the line, not of the window. From row 1 column 3 to row 3
      // column 4, row 1 is marked from column 3 on, row 2 entirely and row 3 through column 4.
      if (ssc >= 0 && sec >= 0 && ssr >= 0) {
        if (u > ssr && u < ser) sel = true;
        else if (u == ssr && u == ser) sel = i >= ssc && i <= sec;
        else if (u == ssr) sel = i >= ssc;
        else if (u == ser) sel = i <= sec;
      }
      if (whole && (!tree || (i >= text_from && i < text_to))) sel = true;
      const int a = sel ? highlight : o;
      if (src && i < length) modify_no_cr(src[i], a, hidden_text);
      else wb_modify(prompt && pc ? pc : ' ', a);
    }
  }
  // A focused list leaves the cursor on its current row if that row is in view; in other cases the
  // cursor goes back to where it was.
  if (c && (c->kind == CTL_LIST_BOX || c->kind == CTL_TREE_VIEW) && focus && cursor_row >= first && cursor_row < first + rows)
    wb_goto(row + cursor_row - first, save_col);
  else
    wb_goto(save_row, save_col);
}

void Wdisplay_prompt(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const bool prompting = ACGetValueBool("PROMPTING", 0) != 0;
  if (c->kind == CTL_COMBO_BOX) {
    // The combo box's text gets one cell less than its width unless one of the 0x12 style bits is
    // set.
    Wdisplay_entry_field(s.value, s.h_scroll, s.text_row, s.text_col, (c->style & 0x12) ? s.text_width : s.text_width - 1,
                         s.attr, s.sel_start_col, s.sel_end_col, s.attr_active, prompting, 0, c);
  } else if (c->kind == CTL_ENTRY_FIELD) {
    // Style 0x2000 turns prompting off for this one field, whatever the configuration says.
    const int prompt = prompting && !(c->style & 0x2000);
    if (c->style & 0x20)
      Wdisplay_text_list(s.lines, s.top_item, s.text_row, s.text_col, s.text_height, s.text_width, s.last_item + 1, s.attr,
                         s.sel_start_row, s.sel_start_col, s.sel_end_row, s.sel_end_col, s.attr_active, prompt,
                         (s.color & 0x200) ? 1 : 0, 0, c);
    else
      Wdisplay_entry_field(s.value, s.h_scroll, s.text_row, s.text_col, s.text_width, s.attr, s.sel_start_col,
                           s.sel_end_col, s.attr_active, prompt, 0, c);
  }
}
