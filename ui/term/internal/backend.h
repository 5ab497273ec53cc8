// The character-terminal backend's state and the routines its files share:
// the capability table, the virtual screen, the cursor and attribute the
// terminal is known to show, and the output buffer.
#pragma once

#include <stdint.h>

#include "kelmo/alloc.h"
#include "zakterm/termbase.h"

// The capability rows, in table order.
enum Cap {
  kCm, kCl, kCe, kDl, kAl, kW3, kW8, kRV, kLO, kHI, kUL, kBL, kRB, kRU, kGO, kGF, kGM,
  kCd, kEP, kDP, kNd, kDo, kBc, kUp, kNM, kDI, kVe, kVs, kVi, kRA, kEc,
  kC1, kC2, kC3, kC4, kC5, kC6, kC7, kC8,
  kB1, kB2, kB3, kB4, kB5, kB6, kB7, kB8,
  kGoGuiMap, kGfGuiMap,
  kCapCount
};
static_assert(kCapCount == 49, "49 capability rows");

constexpr int kCapStoreSize = 400;
constexpr int kAttrTemplateSize = 48;
constexpr int kMinStride = 132;
constexpr int kMinLines = 25;
constexpr int64_t kBlankCell = 32;
constexpr int kGraphicsCookie = 15;

struct TermBackend {
  const char *cap[kCapCount];
  char store[kCapStoreSize];
  int store_used;
  char at[kAttrTemplateSize];
  bool has_at;
  // Flags of the description.
  bool dl, ns, oc, ga, gx, ac, xr, vb;
  bool colour;          // "C1" present
  bool cookie_reverse;  // "RV" and "RA" present
  // What the terminal is known to show.
  int cur_line, cur_col;
  bool cur_known;
  int last_attr;  // 255: matches nothing
  int attr_line;
  int default_attr;
  int exit_attr;  // -1: none kept by wb_reset_term
  bool graphics;
  bool hidden;
  bool syncing;
  int cursor_shape;  // -1 unknown
  bool open;
  bool painting;
  // The virtual screen and, while painting, its copy.
  int64_t *cells;
  unsigned char *attrs;
  int stride, lines;
  int64_t *paint_cells;
  unsigned char *paint_attrs;
};

extern TermBackend Wterm;

// The capability's value, null when absent.
inline const char *cap(Cap c) { return Wterm.cap[c]; }
// Sends a capability string through the output buffer (nothing for null).
void Wsend_cap(const char *s);
void Wsend_text(const char *s);
// Leaves graphics mode when it is on ("GF"; with "GA" the attribute becomes
// the default one).
void Wleave_graphics(void);
// Sends the attribute (attribute output); force resends an unchanged one.
void Wsend_attr(int attribute, bool force);
// Moves the terminal cursor to the current position of the current window
// when a current canvas exists and the cursor is not known to be there.
void Wsync_cursor(void);
// Position of (line, column) of the current window in screen terms.
void Wwindow_origin(int *line, int *column);
// The canvas-side state the backend reads.
bool Wcurrent_is_active_full(void);
// The bottom line of the screen and its width.
int Wscreen_lines(void);
int Wscreen_columns(void);
// Blank a range of the virtual screen (and the paint copy while painting).
void Wvs_blank(int from, int count, int attribute);
// Releases the virtual screen.
void Wvs_free(void);
// Grows the virtual screen to hold the size; false when memory runs out.
bool Wvs_alloc(int width, int height);

// Frees a block of Aui_allocate (null is ignored).
inline void Afree_ui(void *p) {
  if (p) Afree(p, __FILE__, __LINE__, nullptr);
}
