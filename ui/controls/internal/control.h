// The control record behind a control handle, the per-kind class table and
// the entries that the control class, its property handlers and the
// character backend share. Public operation codes and records are in
// zakterm/control.h.
#pragma once

#include <stdint.h>

#include <vector>

#include "kelmo/handle.h"
#include "zakterm/control.h"

struct WCONTROL;
struct CANVAS;
struct WIND;
struct WCONTEXT;

// Value types.
constexpr int kValueNone = 0, kValueText = 1, kValueNumber = 2;
// Class flags.
constexpr uint16_t kClassLineValues = 0x1, kClassTitled = 0x2, kClassActivatable = 0x4;
// State bits.
constexpr unsigned char kCtlDisabled = 0x1, kCtlHidden = 0x2, kCtlPositionPending = 0x4;
constexpr int kCtlComments = 36;
constexpr int kSpecialBase = 0x1000, kCommonFirst = 16385, kCommonLast = 16391;
// Style bits the class and the backend share.
constexpr uint64_t kStyleTemporary = 0x20000000, kStylePermanent = 0x40000000;
constexpr uint64_t kStyleFixedWidth = 0x4000000, kStyleFixedHeight = 0x8000000;

// A property request handler: 1 done, 0 refused.
using WCtlPropFn = int (*)(AHandle h, WCONTROL *c, CONTROL_PROP *p);
using WCtlValueFn = int (*)(AHandle h, WCONTROL *c, CONTROL_VALUE *v);
using WCtlDestroyFn = void (*)(AHandle h, WCONTROL *c);
using WCtlValidateFn = int (*)(AHandle h, WCONTROL *c, CONTROL_VALIDATION *v);

// One row per kind; the type tables hold two bytes per property (type,
// flags: bit 0 applied after the value, bit 1 refuses an empty value).
struct WCONTROL_CLASS {
  int16_t property_count;
  int16_t special_count;
  const unsigned char *types;
  const unsigned char *special_types;
  const int16_t *index_properties;  // count, then the codes; or null
  unsigned char value_type;
  uint16_t flags;
  WCtlPropFn set_prop, set_special, clear_prop, get_prop, get_special;
  WCtlDestroyFn destroy;
  WCtlValueFn get_value, set_value;
  WCtlValidateFn validate;
};

// The scroll-bar painter of lists, trees and multi-line entry fields.
using WCtlPainter = void (*)(WCONTROL *c);

// The character backend's cell state, absolute cells of the canvas.
struct WCtlCells {
  int32_t row, col, height, width;
  int32_t text_row, text_col, text_height, text_width;
  unsigned char hidden;
  char *title;
  int32_t title_len;
  int32_t key_index;
  int attr, attr_key, attr_active, attr_active_key;
  int attr_saved, attr_key_saved;
  int attr_erase;
  int32_t color;
  int32_t top_item, h_scroll, last_item, cur_item, cursor_col;
  int32_t sel_start_row, sel_start_col, sel_end_row, sel_end_col;
  WCtlPainter scroll_painter;
  int32_t cursor_offset;
  unsigned char cursor_at_end;
  int32_t value_size, value_limit;
  unsigned char shown, updates_held, cur_selected, pressed;
  unsigned char search_open;
  int32_t search_row, search_col;
  AHandle search_window;
  int64_t *value;     // text kinds
  int64_t number;     // check box, radio button, scroll bar
  int64_t **lines;
  int32_t line_count, line_capacity;
  int64_t *search_text;
  int32_t title_position;
  int fill_color, fill_color2;
  unsigned char fill_colors_set;
  int32_t fill_percent;
  int32_t max_width;
  int64_t sb_min, sb_max, sb_page;
  struct AList *tree_items;  // tree views: the items in depth-first order

  // Input: the last typed character filled the last position.
  unsigned char last_filled;
  // A paged list box asked the program for the lines of a typed search.
  unsigned char search_pending;
};

struct WCONTROL {
  AHandle canvas;
  AHandle self;
  AHandle next, previous;
  AHandle font;
  AHandle popup_menu;
  uint32_t tag;
  int16_t line, column;
  int64_t height, width;
  int32_t general[4];
  int16_t id;
  int16_t kind;
  int64_t help_id;
  int64_t key_letter;
  int64_t layout_data;
  uint64_t style;
  int16_t color, color_flags;
  unsigned char foreground, background;
  int64_t event_procedure;
  uint16_t table_capacity;
  unsigned char state;
  uint64_t style2;
  char *title_copy;
  int32_t title_length;
  int16_t base_line, base_column;
  int64_t base_height, base_width;
  int64_t *events;
  uint16_t events_capacity;
  int64_t *object_events;
  uint16_t object_events_capacity;
  unsigned char events_mode;
  WCtlCells cells;
  // Behind the fixed part: the property words (word n for property n, word
  // 0 unused), the comment slots (import mode only), the extra data.
  uint16_t property_words;
  uint16_t comments_offset;  // 0: none
  uint16_t extra_offset;
  uint16_t extra_size;
};

// The record behind a control handle, null when it is not one.
WCONTROL *Wcontrol_record(AHandle control);
// Property word n (1 to the kind's count), null outside.
int64_t *Wctl_prop_word(WCONTROL *c, int n);
const WCONTROL_CLASS *Wctl_class(int kind);
// The shared scratch buffer, at least size bytes; null without memory.
char *Wctl_scratch(int size);

// Property handlers and tables (ctlprops.cpp).
extern const WCONTROL_CLASS WCONTROL_CLASS_TABLE[20];
// Adds code to an ascending 0-ended event list (0 frees it); 0 when the
// list cannot grow.
int Wctl_event_list_insert(int64_t **list, uint16_t *capacity, int64_t code);
// Tab-separated list values: the text cut at the column positions (up to
// max positions of the 0-ended table), pieces without trailing blanks
// joined with tabs, in the scratch buffer; its length into *out_length.
char *Wctl_compress(const char *text, int length, const int16_t *positions, int max,
                    int *out_length);
// The tabs of text replaced by blanks up to the next column position, into
// out (capacity bytes); the length copied.
int Wctl_expand(const char *text, int length, const int16_t *positions, int max, char *out,
                int capacity);
// The entry-field range check of a text value: 0 in range, else 2 (1 when
// a message was shown).
int Wctl_range_check(const char *text, int length, char decimal_point, int64_t minimum,
                     int64_t maximum, int64_t *value);
// A message text with the first two %d/%ld conversions replaced by the two
// numbers and every other '%' copied; at most size-1 bytes.
void Wctl_format_range(char *out, int size, const char *format, int64_t a, int64_t b);

// The character backend (charctl.cpp, ctldraw.cpp, ctllines.cpp).
int64_t wb_control(int operation, AHandle control, void *record);
// The title without its key-letter marks; key_index -1 for none.
int Wctl_strip_title(const char *title, int length, bool keep_marks, char *out, int *key_index);
int Wctl_draw(AHandle h, WCONTROL *c);
void Wctl_redisplay(int line, int column, int lines, int columns);
int Wctl_allocate_value(WCONTROL *c, int length, int lines);
int Wctl_data_length(const int64_t *cells, int limit);
int64_t Wctl_convert_ch(const WCONTROL *c, int byte);
// Converts length bytes into cells after the case style (0-ended).
int Wctl_to_cells(const WCONTROL *c, int64_t *cells, const char *bytes, int length);
// Frees the controls of a canvas (the canvas goes away).
void Wdestroy_canvas_controls(AHandle canvas);
// Heights and widths of the backend's size rules, in hundredths.
int64_t Wctl_default_height(int kind, uint64_t style, const char *title, int length);
int64_t Wctl_default_width(int kind, uint64_t style, const char *title, int length);
void Wctl_outer_size(int kind, uint64_t style, int64_t *height, int64_t *width);
// The outer size of a control from the size given (0: the default).
void Wctl_sizes(int kind, uint64_t style, const char *title, int length, int64_t *height, int64_t *width);
// The text-area rules applied to the outer rectangle.
void Wctl_set_rect(WCONTROL *c, int row, int col, int height, int width);

// Line arrays and line displays.
int Wmake_line_array(const char *text, int cursor, int n, int w, int64_t **lines,
                     int *cursor_line, int *cursor_col, int *last_line);
int Wconcat_line_array(char *buffer, int64_t **lines, int cursor_line, int last_line,
                       int *cursor_offset, int cursor_col, int extra, int limit, int crlf);
int Wtotal_length(int64_t **lines, int width, int count);
int Wdata_compare(const int64_t *a, const int64_t *b, int count, int fold);
// The list box's columns: widths, alignments (0 left, 1 right, 2 centred),
// separations; the count (0 without column positions). Room for 31.
int Wlist_columns(const WCONTROL *c, int *widths, int *aligns, int *seps);
void Wdisplay_entry_field(const int64_t *cells, int offset, int row, int column, int width,
                          int attribute, int sel_start, int sel_end, int highlight, int prompt,
                          int alignment, const WCONTROL *c);
void Wdisplay_text_list(int64_t **lines, int first, int row, int column, int rows, int width,
                        int count, int attribute, int ssr, int ssc, int ser, int sec,
                        int highlight, int prompt, int hidden_text, int alignment,
                        const WCONTROL *c);
void Wdisplay_prompt(WCONTROL *c);
// The scroll-bar painters.
void Wctl_list_painter(WCONTROL *c);
void Wctl_vertical_painter(WCONTROL *c, int thumb_row);
// The storing property setter (backend, then the property word).
int Wctl_gset(AHandle h, WCONTROL *c, CONTROL_PROP *p);

// Grids (ctlgrid.cpp): the property tables behind the grid's words. The
// per-column tables have one entry per column; position and alignment
// tables hold up to 99 entries.
constexpr int kGridColumns = 100, kGridPositions = 99;
int Wgrid_set(AHandle h, WCONTROL *c, CONTROL_PROP *p);
int Wgrid_clear(AHandle h, WCONTROL *c, CONTROL_PROP *p);
int Wgrid_set_special(AHandle h, WCONTROL *c, CONTROL_PROP *p);
int Wgrid_get_special(AHandle h, WCONTROL *c, CONTROL_PROP *p);
void Wgrid_destroy(AHandle h, WCONTROL *c);
// The column data types are the grid model's (zakterm/grid.h).

// Layout (ctllayout.cpp): the pending-resize list, the bounds a control
// must lie in, cropping, and laying a control out again.
void Wctl_layout_init();
void Wctl_layout_exit();
void Wqueue_resize(AHandle h);
void WperformPendingResizes();
// The line and column limits (hundredths, absolute) of the window or
// canvas; false when the canvas takes controls anywhere.
bool Wctl_bounds(const CANVAS *canvas, const WIND *w, int *max_line, int *max_col);
// Cuts a height and width (hundredths) that would pass the window's or
// canvas's bottom or right edge.
void WcropControl(int line, int column, int64_t *height, int64_t *width);
// The encoded attribute of a control colour (word, flags, foreground and
// background numbers) on the current canvas.
int Wset_ctl_color(const CONTROL_COLOR &colour);
// Moves and resizes a control (negative line or column, height or width
// below 1: kept); shortcut allows doing nothing when nothing changes,
// set_base makes the result the base position and size. 0 outside the
// window.
int Wctl_layout(AHandle h, WCONTROL *c, int line, int column, int64_t height, int64_t width, bool shortcut,
                bool set_base);

// Tree views (ctltree.cpp). An item's text starts with four cells: the
// level digit, the expand mark, the connector code and the prefix length.
struct WTreeItem {
  int64_t *text;
  int32_t text_cells;
  unsigned char *hidden_data;  // length byte, then the data; or null
  int32_t image;
  int32_t level;
  unsigned char visible, in_expanded, has_children_mark;
};
bool Wtree_create(WCONTROL *c);
void Wtree_destroy(WCONTROL *c);
// Recomputes the visible lines; keep: an item to scroll into view,
// current: the item to make current (0: the current line's).
void Wtree_rebuild(WCONTROL *c, AHandle keep, AHandle current);
AHandle Wctl_line_to_id(const WCONTROL *c, int line);
int Wctl_id_to_line(const WCONTROL *c, AHandle handle);
int Wctl_expand_tree(WCONTROL *c, AHandle handle, int expand);
int Wtree_set_prop(WCONTROL *c, CONTROL_PROP *p);
int Wtree_get_prop(WCONTROL *c, CONTROL_PROP *p);
int Wtree_set_value(WCONTROL *c, int64_t handle);
// The connector prefix of one tree line into prefix (its length is the
// result); the map keeps, per level, whether a vertical line goes on. The
// line pointer moves past the four header cells.
int Wtree_prefix(const WCONTROL *c, const int64_t **line, std::vector<int64_t> &prefix,
                 std::vector<unsigned char> &map, bool map_only);
// The horizontal scroll bar of a tree view (thumb column or -1).
void Wctl_horizontal_painter(WCONTROL *c, int thumb_col);

// State changes (ctlstate.cpp).
// Runs step with the control's canvas current and the window widened to
// the screen, as every backend call does.
void Wctl_in_scope(WCONTROL *c, void (*step)(WCONTROL *c));
// Redraws what a change of pressed, shown (drop-down) or search_open
// changed.
void Wctl_draw_new_state(WCONTROL *c);
// Shows the search text in an open search window; 0 when none is open.
int Wupdate_search_window(WCONTROL *c);
// The control that looks active is drawn in its normal state (a
// drop-down closes); no control looks active after.
void Wctl_stop_active_look();
// The context's focus control takes the active look.
void Wcheck_active_appearance(WCONTEXT *ctx);
bool Wctl_dropdown_open(AHandle control);
// Closes the drop-down of a control that goes away; 0 forgets any without
// closing it (the screen manager ends).
void Wctl_forget_dropdown(AHandle control);

// List and combo-box items (ctllist.cpp). The search returns the index of
// the item that matches text (at most limit cells count; exact: the same
// length, else a prefix; fold: a second pass without case), starting after
// the current item unless from_start; -1 when none does.
int Wctl_search_list(const WCONTROL *c, const int64_t *text, int limit, int exact, int fold, bool from_start = false);
// Makes item (-1: none) current and copies its text into the value.
void Wlist_make_current(WCONTROL *c, int item);
int Wlist_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p);
int Wlist_get_prop(WCONTROL *c, CONTROL_PROP *p);
int Wframe_set_prop(AHandle h, WCONTROL *c, CONTROL_PROP *p);
// Keys in lists, combo boxes, trees and scroll bars (ctllistinput.cpp): 1
// ends the input with *key, 0 goes on; the terminal cursor onto the
// current line.
int Wlist_edit_key(AHandle h, WCONTROL *c, int *key, int action);
void Wlist_place_cursor(WCONTROL *c);
// A paged list box's pending search (search_pending) at the next input
// step: the typed text is looked up again in the lines the program loaded.
// True when an Ntf-Selchange was queued (the step then
// asks to be called again).
bool Wfinish_paged_search(WCONTROL *c);
// Hides the cursor while the current line of a tree view (c) is out of
// view, and gives it back otherwise (any other control or null).
void Wctl_cursor_visibility(const WCONTROL *c);
bool Wctl_cursor_hidden();
// The selection in a text (ctlselect.cpp): the normal form, a mouse
// position (canvas cells) brought into the text, a press, a drag step and
// the release at a position, the press that follows the mouse until the
// release, and cutting the selected cells (1, or 0 without a selection;
// a multi-line field reports the current line's length and address, other
// controls take the deleted cells off *length).
void Wnormalize_selection(WCONTROL *c);
void Wclamp_mouse_position(WCONTROL *c, int *row, int *col);
void Wtext_press_at(WCONTROL *c, int row, int col);
void Wtext_drag_to(WCONTROL *c, int row, int col);
void Wfinish_mouse_selection(WCONTROL *c, int row, int col);
int Wctl_mouse_press(WCONTROL *c);
int Wcut_text_selection(WCONTROL *c, int *length, int64_t **line);
// Word wrap (wordwrap.cpp): whether the lines need re-flowing (the last
// line may be corrected), and the re-flow of a multi-line entry field with
// the cell that fell off a full line (0 none); 1 when it re-flowed.
bool Wwrap_needed(int64_t **lines, int *last, int current, int cursor_col, int width, int limit);
int Wword_wrap(WCONTROL *c, int64_t fell_off);
