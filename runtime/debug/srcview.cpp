// The debugger's source view: the running program's listing read from the
// source records of its object file, the execution marker "@", the cursor
// marker ">", scrolling, the view command and the search commands.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/toolbar.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "zakterm/output.h"
#include "zakterm/windows.h"

// Reads the listing of the running program once into g_lines and shows a part of it in a window,
// with the marker in column 0 and the text from column 1. AdbgView holds the top row, execution
// line and cursor line as indexes into that listing. Most commands work out a line and hand it to
// AdbgScrollTo, which loads the listing, limits the top and draws rows, markers and the command
// area in that order. When Apgm changes, load_listing drops the listing and these indexes
// together, so an index must not be kept across a program change.
SourceView AdbgView = {-2, -1, -1, -1, 1, nullptr};
// The last search text, null until the first search that gives one. The 80-byte buffer is then
// kept and overwritten by later searches.
char *Apattern = nullptr;
// A negative column means that nothing is highlighted; the other fields count only when it is 0 or
// more.
SourceHighlight AdbgHighlighted = {"", 0, -1, -1, 0};
// Entry 0 tells whether there is a selection at all; entries 1 to 9 switch the commands 601 to
// 609.
unsigned char AdbgSelectionItems[10] = {};

namespace {

struct Line {
  std::string text;  // leading spaces expanded, at most 79 characters
  // False for records with segment 126 or above. Address lookups pass over those lines.
  bool code;
  // Segment in the upper 16 bits, offset in the lower: segment 1, offset 0x34 is 0x10034.
  unsigned long address;
};

// The listing of the program in AdbgView.program, read once.
std::vector<Line> *g_lines = nullptr;
// Set once the whole view has been drawn. Until then the screen holds no rows that could be
// scrolled or redrawn singly.
bool g_view_drawn = false;
// The direction of the last search that named one, which a plain 'f' search repeats.
char g_direction = 'f';

// Colours of the view (foreground, background; 1 black to 8 white).
constexpr int kTextFg = 8, kTextBg = 1;
constexpr int kExecFg = 7, kCursorFg = 4, kBreakFg = 5;
// A highlighted name: black on white.
constexpr int kHighlightFg = 1, kHighlightBg = 8;

// A program without a listing gets an empty vector, not a null one, so the file is not tried again
// at each call while the same program runs.
void load_listing() {
  ProgramRecord *p = Apgm;
  if (g_lines && AdbgView.program == p) return;
  // Must come before the program is noted, since it resets AdbgView.program along with the rest.
  AdbgForgetSource();
  AdbgView.program = p;
  g_lines = new std::vector<Line>();
  if (!p || !Aload_src_table()) return;
  const DebugSource src = Adbg_file_source(p);
  ListingLine r;
  uint64_t at = 0;
  // Every record comes from the file: one that is damaged or runs past the
  // object ends the listing there.
  while (g_lines->size() < 1000000 && Adbg_read_listing_record(p, src, at, &r)) {
    Line l;
    l.text.assign(r.spaces < 79 ? r.spaces : 79, ' ');
    l.text.append(r.text);
    // Indentation and text together are held to 79 characters: 70 spaces and 20 characters of text
    // lose the last 11.
    if (l.text.size() > 79) l.text.resize(79);
    l.code = r.segment < 126;
    l.address = static_cast<unsigned long>(r.segment) << 16 | r.offset;
    g_lines->push_back(std::move(l));
    at = r.next;
  }
  AdbgView.last = static_cast<long>(g_lines->size()) - 1;
}

long rows() { return AdbgSourceRows(); }

void view_window() { w_window_h(0, AdbgSourceTop(), 0, static_cast<int>(rows()), kDbgColumns, W_NO_WRAP | W_NO_SCROLL, 0); }

// With last 99 and 20 rows the highest top is 80, which puts the last line in the bottom row. A
// listing shorter than the window makes that limit negative, so the test against 0 has to come
// second.
long clamp_top(long top) {
  const long highest = AdbgView.last - rows() + 1;
  if (top > highest) top = highest;
  if (top < 0) top = 0;
  return top;
}

void draw_marker(long line);

// Draws into the current window, so view_window must have been called. The text is padded to the
// full width to cover what stood there, and a row past the listing's end comes out blank. Column 0
// is left to draw_marker.
void draw_row(long row) {
  const long index = AdbgView.top + row;
  w_goto(static_cast<int>(row), 1);
  w_set_fgbg(kTextFg, kTextBg);
  std::string text;
  if (g_lines && index >= 0 && index < static_cast<long>(g_lines->size())) text = (*g_lines)[static_cast<size_t>(index)].text;
  text.resize(kDbgColumns - 1, ' ');
  for (char c : text) w_putc(static_cast<unsigned char>(c));
  const SourceHighlight &h = AdbgHighlighted;
  // The test against the width keeps the loop below inside text, which has exactly kDbgColumns - 1
  // characters.
  if (h.column >= 0 && h.line == index && h.column + h.length <= kDbgColumns - 1) {
    w_goto(static_cast<int>(row), h.column + 1);
    w_set_fgbg(kHighlightFg, kHighlightBg);
    for (int i = 0; i < h.length; ++i) w_putc(static_cast<unsigned char>(text[static_cast<size_t>(h.column + i)]));
    w_set_fgbg(kTextFg, kTextBg);
  }
}

// Draws one listing line again (text and marker) when it is in view.
void redraw_line(long line) {
  if (!g_view_drawn || line < AdbgView.top || line < 0 || line >= AdbgView.top + rows()) return;
  view_window();
  draw_row(line - AdbgView.top);
  draw_marker(line);
}

// Needs the view window selected. Lines out of view, -1 included, are passed over, so callers can
// hand in an old or unset marker line without checking it.
void draw_marker(long line) {
  if (line < AdbgView.top || line >= AdbgView.top + rows() || line < 0) return;
  // The marker column: "@" the statement about to run (in the breakpoint's
  // colour on a breakpoint line); on the cursor line "B" where a breakpoint
  // is, else ">"; "B" on every other breakpoint line.
  const bool breakpoint = g_lines && AdbgLineHasBreakpoint(line);
  char mark = ' ';
  int fg = kTextFg;
  // Tested before the cursor: AdbgShowCurrent puts both on the same line, and "@" is then the mark
  // that shows.
  if (line == AdbgView.execution) {
    // In the breakpoint's colour when one is there.
    mark = '@';
    fg = breakpoint ? kBreakFg : kExecFg;
  } else if (line == AdbgView.cursor) {
    mark = breakpoint ? 'B' : '>';
    fg = kCursorFg;
  } else if (breakpoint) {
    mark = 'B';
    fg = kBreakFg;
  }
  w_goto(static_cast<int>(line - AdbgView.top), 0);
  w_set_fgbg(fg, kTextBg);
  w_putc(static_cast<unsigned char>(mark));
  w_set_fgbg(kTextFg, kTextBg);
}

void draw_markers() {
  for (long r = 0; r < rows(); ++r) draw_marker(AdbgView.top + r);
}

bool has_source() { return g_lines && !g_lines->empty(); }

// Redraws the view at top (a move of one line scrolls one row), the
// markers, and puts the cursor back into the command area.
void show(long top, long cursor) {
  // A highlight belongs to the cursor line, so it goes when the cursor leaves. This happens while
  // AdbgView.top still matches the screen, so that redraw_line finds the right row.
  if (AdbgHighlighted.column >= 0 && cursor >= 0 && cursor != AdbgHighlighted.line) AdbgClearHighlight();
  view_window();
  AdbgDrawLines(top);
  // A negative cursor leaves the old one in place, and one past the end goes to the last line.
  if (has_source() && cursor >= 0) AdbgView.cursor = cursor > AdbgView.last ? AdbgView.last : cursor;
  // All rows, and only after the cursor is set: a scroll moves old markers along with the text and
  // leaves column 0 of the new row undrawn.
  draw_markers();
  AdbgRedrawCommandArea();
}

}  // namespace

void AdbgForgetSource(void) {
  // Reset directly and not through AdbgClearHighlight, which would draw the line again from a
  // listing about to go.
  AdbgHighlighted = SourceHighlight{"", 0, -1, -1, 0};
  AdbgEnableSelection(0);
  delete g_lines;
  g_lines = nullptr;
  g_view_drawn = false;
  AdbgView = SourceView{-2, -1, -1, -1, 1, nullptr};
}

long AdbgLineCount(void) {
  load_listing();
  return g_lines ? static_cast<long>(g_lines->size()) : 0;
}

// text needs room for kDbgColumns + 1 bytes. Each output may be null, and none is touched when the
// index is out of range.
int AdbgListingLine(long index, char *text, int *has_code, unsigned long *address) {
  load_listing();
  if (!g_lines || index < 0 || index >= static_cast<long>(g_lines->size())) return 0;
  const Line &l = (*g_lines)[static_cast<size_t>(index)];
  if (text) snprintf(text, kDbgColumns + 1, "%s", l.text.c_str());
  if (has_code) *has_code = l.code;
  if (address) *address = l.address;
  return 1;
}

// Finds the code line with the highest address not above the given one in the same segment, or -1.
// With lines at 0x10010 and 0x10034, address 0x10020 gives the first. All lines are looked at, so
// their order does not matter.
long AdbgSourceLine(unsigned long address) {
  load_listing();
  if (!has_source()) return -1;
  long best = -1;
  unsigned long best_address = 0;
  for (size_t i = 0; i < g_lines->size(); ++i) {
    const Line &l = (*g_lines)[i];
    if (!l.code || l.address > address || (l.address >> 16) != (address >> 16)) continue;
    // With equal addresses the later line wins.
    if (best < 0 || l.address >= best_address) {
      best = static_cast<long>(i);
      best_address = l.address;
    }
  }
  return best;
}

unsigned long AdbgCursorAddress(long line) {
  for (long i = line; i >= 0 && i > line - 10; --i) {
    int code = 0;
    unsigned long address = 0;
    if (AdbgListingLine(i, nullptr, &code, &address) && code) return address;
  }
  return 0;
}

// Leaves the view window selected and the marker column unfinished, so a caller has to draw the
// markers afterwards. Only a negative top is corrected here; the upper limit is the caller's task.
void AdbgDrawLines(long top) {
  if (top < 0) top = 0;
  const long old = AdbgView.top;
  AdbgView.top = top;
  view_window();
  // Scrolling is right only when the screen holds the rows of the old top. Going from 10 to 11
  // scrolls; an unchanged top draws every row again.
  if (g_view_drawn && !AdbgView.redraw_all && (top == old + 1 || top == old - 1)) {
    // One line on: the view scrolls and only the new row is drawn.
    if (top == old + 1) {
      w_goto(0, 0);
      w_scl_up();
      draw_row(rows() - 1);
    } else {
      w_goto(0, 0);
      w_scl_down();
      draw_row(0);
    }
    return;
  }
  for (long r = 0; r < rows(); ++r) {
    draw_row(r);
    w_goto(static_cast<int>(r), 0);
    w_putc(' ');
  }
  g_view_drawn = true;
  AdbgView.redraw_all = 0;
}

// The new line is stored before either marker is drawn, so the old row gets whatever now applies
// there: cursor, breakpoint or blank.
void AdbgMarkExecution(long line) {
  const long old = AdbgView.execution;
  AdbgView.execution = line;
  view_window();
  draw_marker(old);
  draw_marker(line);
}

void AdbgMarkCursor(long line) {
  if (AdbgHighlighted.column >= 0 && line != AdbgHighlighted.line) AdbgClearHighlight();
  const long old = AdbgView.cursor;
  AdbgView.cursor = line;
  view_window();
  draw_marker(old);
  draw_marker(line);
}

void AdbgShowCurrent(void) {
  load_listing();
  if (!has_source()) {
    view_window();
    w_set_fgbg(kTextFg, kTextBg);
    w_clear();
    // The window was just cleared, so the next drawing has to be a full one.
    g_view_drawn = false;
    AdbgRedrawCommandArea();
    return;
  }
  const long line = AdbgSourceLine(AgetCurrentAddr());
  AdbgView.execution = line;
  long top = AdbgView.top;
  if (AdbgView.redraw_all || top < 0 || line < top || line >= top + rows()) top = clamp_top(line - rows() / 2);
  AdbgView.cursor = line;
  show(top, line);
}

void AdbgScrollTo(long top, long cursor) {
  load_listing();
  show(clamp_top(top), cursor);
}

char AdbgViewLetter(const char *a) {
  const char c = static_cast<char>(toupper(static_cast<unsigned char>(*a)));
  // A letter form stands alone (S and W may have their number right
  // after): "w SHOW-IT" or "w BEGIN" views that paragraph.
  const unsigned char after = static_cast<unsigned char>(a[0] ? a[1] : 0);
  // "S" and "S12" give 'S', while "SHOW" gives 0 and is then taken as a name. Characters that are
  // not letters, such as "@" and ".", come back as they are.
  if (isalpha(static_cast<unsigned char>(c)) && after && after != ' ' && !((c == 'S' || c == 'W') && isdigit(after))) return 0;
  return c;
}

// Every path returns 1, including those that report an error.
int AdbgViewSource(const char *a) {
  const char c = AdbgViewLetter(a);
  if (AdbgNeedSource(0)) return 1;
  long line = -1;
  if (c == '@' || c == 'C') {
    if (AdbgCommandError(a + 1)) return 1;
    line = AdbgView.execution;
  } else if (c == 'B') {
    if (AdbgCommandError(a + 1)) return 1;
    line = AdbgView.last;
    // Puts the last line in the bottom row.
    AdbgScrollTo(AdbgView.last - rows() + 1, line);
    return 1;
  } else if (c == 'T') {
    if (AdbgCommandError(a + 1)) return 1;
    AdbgScrollTo(0, 0);
    return 1;
  } else if (*a == '.') {
    char *end = nullptr;
    // The address is in hexadecimal with the segment in front: ".10034" is offset 0x34 of segment
    // 1. When no digit follows the point, end stays at a + 1.
    const unsigned long address = strtoul(a + 1, &end, 16);
    if (end == a + 1 || AdbgCommandError(end)) {
      if (end == a + 1) AdbgCommandError(a);
      return 1;
    }
    line = AdbgSourceLine(address);
  } else {
    // A paragraph name.
    char name[64];
    size_t n = 0;
    while (a[n] && a[n] != ' ' && n < sizeof name - 1) {
      name[n] = static_cast<char>(toupper(static_cast<unsigned char>(a[n])));
      ++n;
    }
    name[n] = '\0';
    if (AdbgCommandError(a + n)) return 1;
    const DebugInfo *d = Apgm ? static_cast<const DebugInfo *>(Apgm->debug_syms) : nullptr;
    if (d && d->symbols) {
      // Paragraphs stand after the data items in the symbol table, so their indexes start at
      // data_count.
      for (int i = d->data_count; i < d->data_count + d->para_count; ++i) {
        const DebugSymbol &e = d->symbols[i];
        if (!e.name || strcasecmp(e.name, name) != 0) continue;
        uint16_t offset, segment;
        // The first four bytes of desc are the offset and then the segment; memcpy reads them
        // without asking for alignment.
        memcpy(&offset, e.desc, 2);
        memcpy(&segment, e.desc + 2, 2);
        line = AdbgSourceLine(static_cast<unsigned long>(segment) << 16 | offset);
        break;
      }
    }
    if (line < 0) {
      AdbgCommandError(a);
      return 1;
    }
    // The scroll has to come first, because AdbgHighlight looks for the name in the cursor line.
    // The highlight then draws in the view window, so the command area is redrawn after it.
    AdbgScrollTo(line - rows() / 2, line);
    AdbgHighlight(-1, name, 0);
    AdbgRedrawCommandArea();
    return 1;
  }
  // No execution line, or an address before the first code line, shows the start of the listing.
  if (line < 0) line = 0;
  AdbgScrollTo(line - rows() / 2, line);
  return 1;
}

int AdbgFindCommand(char which, const char *text) {
  if (AdbgNeedSource(0)) return 1;
  const char *t = text ? text : "";
  while (*t == ' ') ++t;
  if (which == 'f') {
    // A plain find goes on in the last named direction; 'b' sets it to backward and any other
    // letter to forward.
    which = g_direction;
  } else {
    g_direction = which == 'b' ? 'b' : 'f';
  }
  if (*t) {
    if (!Apattern) Apattern = static_cast<char *>(Amalloc(static_cast<unsigned>(80), 0, __FILE__, __LINE__, "debugger search text", nullptr));
    // Cut to 79 characters. With an empty text this step is skipped and the earlier pattern is
    // used again.
    if (Apattern) snprintf(Apattern, 80, "%s", t);
    // Find Next and Find Previous have a text to look for now.
    AdbgEnableTool(7, 1);
    AdbgEnableTool(8, 1);
  }
  if (!Apattern || !*Apattern) {
    AdbgPrint(AdbgText(760, "No previous search string\n"));
    return 1;
  }
  const long count = AdbgLineCount();
  long start;
  int step = 1;
  if (which == 't') start = 0;
  else if (which == 'b') {
    // Starting beside the cursor line keeps a repeated search from finding the same line again.
    start = AdbgView.cursor - 1;
    step = -1;
  } else {
    start = AdbgView.cursor + 1;
  }
  long line = start;
  bool wrapped = false;
  // Enough steps to go round the whole listing: with 100 lines and the cursor on 40, a forward
  // search covers 41 to 99, then 0 to 40, so the cursor line comes last.
  for (long tried = 0; tried <= count; ++tried) {
    if (line >= count) {
      line = 0;
      if (!wrapped) AdbgPrint(AdbgText(1320, "Search passed bottom of file\n"));
      wrapped = true;
    } else if (line < 0) {
      line = count - 1;
      if (!wrapped) AdbgPrint(AdbgText(1321, "Search passed top of file\n"));
      wrapped = true;
    }
    char text_line[kDbgColumns + 1];
    if (AdbgListingLine(line, text_line, nullptr, nullptr) && AdbgFindText(Apattern, text_line) >= 0) {
      long top = AdbgView.top;
      if (line < top || line >= top + rows()) top = line - rows() / 2;
      AdbgScrollTo(top, line);
      return 1;
    }
    line += step;
  }
  AdbgPrint(AdbgText(1319, "Search text not found\n"));
  return 1;
}

// The cursor keys: one line up or down (scrolling at the edges), a page.
void AdbgMoveCursor(long lines) {
  if (AdbgNeedSource(0)) return;
  long cursor = AdbgView.cursor + lines;
  if (cursor < 0) cursor = 0;
  if (cursor > AdbgView.last) cursor = AdbgView.last;
  long top = AdbgView.top;
  // Scrolls just far enough: with top 10 and 20 rows, cursor 30 gives top 11, which AdbgDrawLines
  // does as a scroll by one row.
  if (cursor < top) top = cursor;
  if (cursor >= top + rows()) top = cursor - rows() + 1;
  AdbgScrollTo(top, cursor);
}

void AdbgPage(long direction) {
  if (AdbgNeedSource(0)) return;
  // Two rows of the old page stay in view, so 20 rows move by 18; a very small window still moves
  // by 1.
  const long page = rows() - 2 > 0 ? rows() - 2 : 1;
  const long top = clamp_top(AdbgView.top + direction * page);
  long cursor = AdbgView.cursor;
  if (cursor < top) cursor = top;
  if (cursor >= top + rows()) cursor = top + rows() - 1;
  AdbgScrollTo(top, cursor);
}

// Kind 1, a data item, allows commands 1 to 6; kind 2, a paragraph, allows 7 to 9; kind 0 switches
// all off.
void AdbgEnableSelection(int kind) {
  AdbgSelectionItems[0] = kind != 0;
  for (int i = 1; i <= 9; ++i) AdbgSelectionItems[i] = (kind == 1 && i <= 6) || (kind == 2 && i >= 7);
}

// Returns 1 for a data item, 2 for a paragraph and 0 for no usable name. The column may be
// anywhere in the word; with mode set, the search first moves right to the next word.
int AdbgNameAt(const char *text, long column, int mode, char *name, size_t size, long *start) {
  if (!text || !name || size == 0) return 0;
  name[0] = '\0';
  const long n = static_cast<long>(strlen(text));
  auto in_word = [](unsigned char c) { return isalnum(c) || c == '-' || c == '_' || c >= 0x80; };
  long at = column;
  if (at < 0 || at >= n) return 0;
  if (mode)
    while (at < n && !in_word(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= n || !in_word(static_cast<unsigned char>(text[at]))) return 0;
  while (at > 0 && in_word(static_cast<unsigned char>(text[at - 1]))) --at;
  DebugInfo *d = Apgm ? static_cast<DebugInfo *>(Apgm->debug_syms) : nullptr;
  if (!d || !d->symbols) return 0;
  // The word and the OF/IN qualifiers after it (at most four); the
  // longest run of them that names a symbol is taken, so an ambiguous name
  // is found through its qualifiers.
  QualifiedName qn;
  memset(&qn, 0, sizeof qn);
  // ends[i] is where the text stops when the name and i qualifiers are taken.
  long ends[5];
  int words = 0;
  long end = at;
  while (words < 5) {
    long k = 0;
    while (end < n && in_word(static_cast<unsigned char>(text[end]))) {
      // Characters after the 60th are not stored, but end still moves on past the whole word.
      if (k < 60) qn.names[words][k++] = static_cast<char>(toupper(static_cast<unsigned char>(text[end])));
      ++end;
    }
    qn.names[words][k] = '\0';
    for (char *c = qn.names[words]; *c; ++c)
      if (*c == '_') *c = '-';
    ends[words++] = end;
    // " OF " or " IN " and the next word.
    long q = end;
    while (q < n && text[q] == ' ') ++q;
    if (q + 2 >= n || text[q + 2] != ' ') break;
    const char a = static_cast<char>(toupper(static_cast<unsigned char>(text[q])));
    const char b = static_cast<char>(toupper(static_cast<unsigned char>(text[q + 1])));
    if (!((a == 'O' && b == 'F') || (a == 'I' && b == 'N'))) break;
    q += 2;
    while (q < n && text[q] == ' ') ++q;
    if (q >= n || !in_word(static_cast<unsigned char>(text[q]))) break;
    // Moves only once a qualifier word is known to follow, so a trailing OF or IN is never taken.
    end = q;
  }
  DebugSymbol *best = nullptr;
  long best_end = -1;
  // For "A OF B" both words are tried first and then A alone. A symbol that comes back with a
  // nonzero status is not accepted.
  for (int count = words; count >= 1 && !best; --count) {
    qn.count = static_cast<int16_t>(count);
    char error[200] = "";
    int status = 0;
    DebugSymbol *e = AdbgFindSymbol(&qn, error, &status);
    if (e && !status) {
      best = e;
      best_end = ends[count - 1];
    }
  }
  if (!best) return 0;
  const long index = best - d->symbols;
  if (index < d->data_count && (best->desc[0] & 0x3F) == 0x1C) return 0;  // a file
  long stop = best_end;
  if (index < d->data_count && best->occurs) {
    // An item that occurs is taken only with its subscripts.
    long q = stop;
    while (q < n && (text[q] == ' ' || text[q] == '\t' || text[q] == ',' || text[q] == ';')) ++q;
    if (q >= n || text[q] != '(') return 0;
    const char *close = strchr(text + q, ')');
    if (!close) return 0;
    // The name runs to the first closing parenthesis: "ITEM (3)" is taken whole, and "ITEM"
    // without one gives 0.
    stop = close - text + 1;
  }
  if (stop - at >= static_cast<long>(size) || stop - at > 60) return 0;
  // Copied from the listing and not from qn, so case and underscores stay as written.
  snprintf(name, size, "%.*s", static_cast<int>(stop - at), text + at);
  if (start) *start = at;
  return index < d->data_count ? 1 : 2;
}

int AdbgHighlight(int column, const char *search, int mode) {
  load_listing();
  if (!has_source() || AdbgView.cursor < 0) return 0;
  char text[kDbgColumns + 2];
  if (!AdbgListingLine(AdbgView.cursor, text, nullptr, nullptr)) return 0;
  // Column 0 holds the marker and becomes -1, which is turned away below.
  long at = column - 1;  // the listing text starts in screen column 1
  if (column < 0) {
    if (!search) return 0;
    char wanted[61];
    snprintf(wanted, sizeof wanted, "%s", search);
    at = AdbgFindText(wanted, text);
  }
  if (at < 0) return 0;
  char name[61];
  long start = 0;
  const int kind = AdbgNameAt(text, at, mode, name, sizeof name, &start);
  if (!kind) return 0;
  // The old highlight goes only once a new name is certain, so a miss leaves it as it was.
  // Clearing also switches entry 0 of the selection off, so AdbgEnableSelection has to follow.
  AdbgClearHighlight();
  SourceHighlight &h = AdbgHighlighted;
  snprintf(h.text, sizeof h.text, "%s", name);
  h.kind = kind;
  h.line = AdbgView.cursor;
  h.column = static_cast<int>(start);
  h.length = static_cast<int>(strlen(name));
  AdbgEnableSelection(kind);
  redraw_line(h.line);
  return 1;
}

void AdbgClearHighlight(void) {
  if (AdbgHighlighted.column < 0) return;
  // Kept for the redraw, which must come after the reset or the name would be drawn highlighted
  // again.
  const long line = AdbgHighlighted.line;
  AdbgHighlighted = SourceHighlight{"", 0, -1, -1, 0};
  // Entry 0 is enough, as AdbgSelectionCommand refuses everything while it is 0.
  AdbgSelectionItems[0] = 0;
  redraw_line(line);
}

// Builds the command line for a selection item: 603 with COUNT highlighted gives "M COUNT".
// Returns 0 when the item does not fit the highlighted kind, such as 607 on a data item.
int AdbgSelectionCommand(int code, char *command, size_t size, int *name_in_front) {
  if (name_in_front) *name_in_front = 0;
  if (!command || size == 0 || code < 601 || code > 609) return 0;
  command[0] = '\0';
  const SourceHighlight &h = AdbgHighlighted;
  if (h.column < 0 || !AdbgSelectionItems[0] || !AdbgSelectionItems[code - 600]) return 0;
  static const char *const kForms[] = {"D %s", "D %s,X", "M %s", "wa %s", "A %s", "A %s,X", "W %s", "G %s", "B %s"};
  snprintf(command, size, kForms[code - 601], h.text);
  if (name_in_front) *name_in_front = code == 601 || code == 602;
  return 1;
}

// The result reads the other way round from most here: 0 means source is there, 1 means the
// message was printed and the caller should stop. Both the line table and a listing with lines are
// required.
int AdbgNeedSource(int line_feed) {
  const ProgramRecord *p = Apgm;
  if (p && Aload_line_info(1) && AdbgLineCount() > 0) return 0;
  if (line_feed) AdbgNewLine();
  AdbgPrint(AdbgText(739, "Compile with '-Gd' for source debugging\n"));
  return 1;
}

int AdbgLineHasBreakpoint(long line) {
  if (!Apgm || line < 0) return 0;
  for (int i = 1; i < dbginfo.breakpoint_count; ++i) {
    const BreakpointRecord &b = dbginfo.breakpoints[i];
    // Entries with skip 0 or of another program do not count. The disabled field is not looked at,
    // so a disabled breakpoint keeps its mark.
    if (!b.skip || strcmp(b.program, Apgm->name) != 0) continue;
    if (b.has_line) {
      if (b.line_index == line) return 1;
      continue;
    }
    const unsigned long address = static_cast<unsigned long>(static_cast<uint16_t>(b.segment)) << 16 | b.offset;
    // A breakpoint without a line is placed through its address, which costs a pass over the whole
    // listing for each one.
    if (AdbgSourceLine(address) == line) return 1;
  }
  return 0;
}
