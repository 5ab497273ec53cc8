/* The grid model: the display-independent store behind a grid control
 * (kind 12) that a display backend draws from: rows of tab-separated cell
 * texts with their colours, fonts, bitmaps, protection and hidden data, the
 * column types, paging, searching and the cell-entry protocol. Rows and
 * columns are 0-based in these calls; the grid's properties hold them
 * 1-based. The model reads and writes the grid's property words through
 * `properties` (properties[n] is property n). */
#ifndef ZAKTERM_GRID_H
#define ZAKTERM_GRID_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/control.h"
#include "zakterm/export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WGRID_COLUMNS 100

/* A cell's bitmap: handle, bitmap number (0-based), flag, two more words. */
typedef struct WGRID_BITMAP {
  AHandle handle;
  int16_t number;
  int16_t flag;
  int16_t value1, value2;
} WGRID_BITMAP;

/* One row. Tables are made on first use (WGRID_COLUMNS entries each); a
 * hidden cell's data is a length byte and at most 255 bytes; protection
 * bytes and the row's protection are 0 unset, else the protection plus 1. */
typedef struct WGRID_ROW {
  int32_t capacity;
  char *text;
  int64_t color;
  int64_t *cell_colors;
  int32_t font;
  int32_t *cell_fonts;
  WGRID_BITMAP *bitmaps;
  unsigned char **hidden;
  unsigned char *protection;
  uint8_t row_protection;
} WGRID_ROW;

/* flags */
#define WGRID_RECOUNT 0x01
#define WGRID_HEADING_COLUMNS 0x04
#define WGRID_HEADING_ROWS 0x08
#define WGRID_PAGED 0x10
#define WGRID_SEARCH_BACKWARD 0x40
#define WGRID_SEARCH_NO_WRAP 0x80
/* search_flags */
#define WGRID_SEARCH_CASE 0x01
#define WGRID_SEARCH_FROM_CURRENT 0x02
#define WGRID_SEARCH_SHORT_RESULT 0x04
#define WGRID_SEARCH_WHERE_SHIFT 3  /* bits 3 and 4 */
#define WGRID_SEARCH_MATCH_SHIFT 5  /* bits 5 and 6 */
#define WGRID_DRAG_SHOWING 0x80

typedef struct WGRID {
  int64_t *properties;
  WGRID_ROW *rows;
  int32_t row_capacity;
  int32_t rows_used;
  char *undo;
  int32_t undo_size;
  int32_t columns;
  int32_t sel_first_column, sel_last_column, sel_first_row, sel_last_row;
  int32_t sel_color; /* -1: the rectangle is shown inverted */
  int32_t drag_row, drag_column;
  int32_t page_size;
  int16_t rows_per_record;
  int16_t pattern_size;
  int32_t search_column; /* 1-based, 0 all */
  uint8_t flags;
  uint8_t search_flags;
} WGRID;

/* Rows and cells. WgridGetCell copies at most size - 1 bytes and a NUL and
 * returns the length copied (0 for a missing row or cell). */
ZAKTERM_API const char *WgridGetRec(WGRID *grid, int row);
ZAKTERM_API int WgridGetCell(WGRID *grid, int row, int column, char *buffer, int size);
ZAKTERM_API int WgridGetCellSize(WGRID *grid, int row, int column);
ZAKTERM_API int WgridSetCell(WGRID *grid, int row, int column, const char *text);
ZAKTERM_API int WgridAddRec(WGRID *grid, const char *text);
ZAKTERM_API int WgridSetRec(WGRID *grid, const char *text);
ZAKTERM_API int WgridInsertRecs(WGRID *grid, int count);
ZAKTERM_API int WgridDeleteRec(WGRID *grid, int row);
ZAKTERM_API void WgridClearAll(WGRID *grid, int keep_headings);
ZAKTERM_API void WgridDestroyData(WGRID *grid);
ZAKTERM_API int WgridLastRow(WGRID *grid);

/* Layout. */
ZAKTERM_API int WgridNumCols(WGRID *grid);
ZAKTERM_API int WgridRowsPerRec(WGRID *grid);
ZAKTERM_API int WgridGetColumnRow(WGRID *grid, int column);
ZAKTERM_API int WgridSetColWidth(WGRID *grid, uint64_t style, int column, int width);
ZAKTERM_API int WgridNumColHeadings(WGRID *grid);
ZAKTERM_API int WgridNumRowHeadings(WGRID *grid);
ZAKTERM_API void WgridSetStyle(WGRID *grid, uint64_t style);
ZAKTERM_API int WgridTotalRowDividers(WGRID *grid);
ZAKTERM_API int WgridVScrollRange(WGRID *grid);
ZAKTERM_API int WgridRowColorPatternSize(WGRID *grid);

/* Attributes. A colour word gives the foreground in its low 16 bits and
 * the background in the next 16 (0: not given); a word of 0 or below is
 * no colour. */
ZAKTERM_API int WgridSetProp(WGRID *grid, const CONTROL_PROP *prop);
ZAKTERM_API void WgridCellColor(WGRID *grid, int row, int column, int record_index, int with_cursor,
                                int *foreground, int *background, int *inverted, const void *palette);
ZAKTERM_API int32_t WgridCellFont(WGRID *grid, int row, int column);
ZAKTERM_API int WgridCellProtection(WGRID *grid, int row, int column);
ZAKTERM_API int WgridGetHidden(WGRID *grid, int row, int column, char *buffer, int size);
ZAKTERM_API int WgridSetBitmapArea(WGRID *grid, int row, int column, const WGRID_BITMAP *bitmap);
ZAKTERM_API AHandle WgridCellBitmap(WGRID *grid, int row, int column, int *number);
ZAKTERM_API int WgridSetColumnColor(WGRID *grid, const CONTROL_PROP *prop);
ZAKTERM_API int WgridSetColumnFont(WGRID *grid, const CONTROL_PROP *prop);
ZAKTERM_API int WgridSetColumnProtection(WGRID *grid, const CONTROL_PROP *prop);
/* type x 65536 + length. */
ZAKTERM_API int64_t WgridEncodeDataType(const char *text);
ZAKTERM_API int WgridGetDataType(WGRID *grid, int column, int *length);
/* The characters a cell of the type takes; null: any. */
ZAKTERM_API const char *WgridLegalCharacters(int type);

/* Drag, paging, search and entry. */
ZAKTERM_API void WgridShowDragColor(WGRID *grid, int on);
ZAKTERM_API int WgridIsDragColorShowing(WGRID *grid);
ZAKTERM_API int WgridIsDragColoredCell(WGRID *grid, int row, int column);
ZAKTERM_API void WgridSetPaging(WGRID *grid, int on, int rows);
ZAKTERM_API void WgridSetPageSize(WGRID *grid, int size);
ZAKTERM_API int WgridPagedReadDistance(WGRID *grid, int forward);
ZAKTERM_API int WgridGetSearchOptions(WGRID *grid, char *buffer);
ZAKTERM_API int WgridSearch(WGRID *grid, const char *text, int length);
ZAKTERM_API int WgridGenerateEvent(WGRID *grid, AHandle control, int event, int row, int column);
ZAKTERM_API int WgridStartEntry(WGRID *grid, int row, int column, AHandle control);
ZAKTERM_API int WgridFinishEntry(WGRID *grid, int row, int column, const char *text, int cancelled,
                                 AHandle control, int result);

#ifdef __cplusplus
}
#endif

#endif
