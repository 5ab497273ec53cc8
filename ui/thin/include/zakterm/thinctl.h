/* The remote forms of the graphical screen on an application host:
 * controls, the paging of paged lists, menus, fonts, bitmaps and progress
 * dialogs. Each form takes the arguments of
 * the w_ routine that forwards to it; one thread. */
#ifndef ZAKTERM_THINCTL_H
#define ZAKTERM_THINCTL_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"
#include "zakterm/thinpack.h"

ZAKTERM_BEGIN_DECLS

/* TC_W_CONTROL with the operation as method. handle: the control handle as
 * a word; record: the w_control record of the operation. 0 for an
 * operation that is not carried (the local result stands). */
ZAKTERM_API int Athinapp_w_control(int operation, void *handle, void *record);

/* The paging rule of a paged list: raises event_type (or, when it is 0,
 * the page event chosen by index 0 to 3: first, previous page, next page,
 * last) unless the list's boundary in that direction is reached, then for
 * a page event accepted with action 0 up to lines - first single-line
 * events (at most the list's own lines). record: the control record or
 * null. 1 when the event was raised; the last action into *action_out. */
ZAKTERM_API int Athinapp_paged_scroll_events(AHandle control, void *record, int index, int event_type,
                                            uint32_t lines, uint32_t first, uint32_t data, int *action_out);

/* Menus: TC_W_MENU with the operation as method. 1 and 26 make the menu
 * handle (the result); 12 waits for the display host's int32. */
ZAKTERM_API int Athinapp_w_menu(int operation, uint32_t menu, int item, int value, const char *text, int value2,
                                uint32_t submenu);
/* Frees the menu and, first, the menus it owns; the handle that followed
 * it, 0 when a menu owning itself (or a loop of owners) stopped the walk. */
ZAKTERM_API uint32_t Athinapp_destroy_menu_tree(uint32_t menu);

/* The font description of the font form. */
#define THIN_FACE_NAME 64
typedef struct THIN_FONT_DESC {
  uint32_t id;
  char face[THIN_FACE_NAME]; /* a longer name from the display host is cut */
  unsigned char attributes[8];
  int16_t extra;
  int16_t choose[4];          /* FONT_CHOOSE_FONT */
  unsigned char choose_bytes[4];
  uint32_t measure_member;    /* FONT_GET_TEXTSIZE: sent before the text */
  const char *text;
  int32_t text_length;
  int32_t sizes[3];           /* FONT_GET_TEXTSIZE's answer */
  int16_t small_sizes[3];
} THIN_FONT_DESC;
#define FONT_CHOOSE_FONT 2
#define FONT_GET_TEXTSIZE 105
#define FONT_DESCRIBE 106
/* TC_W_FONT with the operation as method; record: a THIN_FONT_DESC. */
ZAKTERM_API int Athinapp_w_font(int operation, void *handle, void *record);
/* The font record of a font handle on an application host: its metrics as
 * TC_INIT_FONT gives them. */
typedef struct THIN_FONT_METRICS {
  unsigned char leading;
  int32_t metric[5];
} THIN_FONT_METRICS;

/* The bitmap record of the bitmap form. */
typedef struct THIN_BITMAP_REC {
  uint32_t bitmap;
  int16_t flags; /* bit 1: a load does not wait */
  int16_t line, column;
  char *file;    /* zero-terminated; cleared by WBITMAP_RESOURCE */
  int32_t value1, value2;
} THIN_BITMAP_REC;
/* TC_W_BITMAP with the operation as method. */
ZAKTERM_API int Athinapp_w_bitmap(int operation, void *handle, void *record);
/* The program-library lookup of bitmap files, set by the runtime: 1 with
 * the library's file name (capacity bytes), the member's time and size. */
typedef int (*THIN_LINK_ENTRY_FINDER)(const char *name, char *library, int capacity, int32_t *time, int32_t *size);
ZAKTERM_API extern THIN_LINK_ENTRY_FINDER Athin_find_pgm_link_entry;

/* Resources of the display host: a load names the program library that
 * holds a member of the name (else none) and the name; 1 with the display
 * host's handle in *handle, else 0 with 0 there. A destroy is 1 when
 * queued. */
ZAKTERM_API int Athinapp_c_resource_load(const char *name, int32_t *handle);
ZAKTERM_API int Athinapp_c_resource_destroy(int32_t handle);
/* The object-creation block of an object CREATE and of a kind-19 control:
 * the constructor's parameters first, on their own (TC_SETORGETPROP with
 * object 0, flags 129 and "CTOR", answered before this returns; the array
 * is freed), then the nine creation texts and the two event values into b.
 * 1 when packed. */
struct THIN_CREATE_PARAMS;
ZAKTERM_API int Athin_pack_creation_block(Athinbuf *b, struct THIN_CREATE_PARAMS *params);

/* Progress dialogs: TC_W_PROGRESS_DIALOG with the operation as method. */
ZAKTERM_API int Athinapp_w_progress_dialog(int operation, void *handle, void *record);

/* Layouts: 100 (handle, the argument's first byte) and 102 (handle). */
ZAKTERM_API int Athinapp_w_layout(int operation, void *handle, void *argument);
/* The screen manager's message box: the display host's int32 answer, 0
 * without one. */
ZAKTERM_API int Athinapp_w_message_box(const char *message, int kind, void *extra);
/* The open/save record: the chosen name comes back into file (cut to
 * file_capacity bytes with its zero). */
typedef struct THIN_OPENSAVE {
  int32_t number1;
  const char *text1, *text2, *text3;
  int32_t number2;
  const char *text4;
  int32_t number3;
  char *file;
  int32_t file_capacity;
} THIN_OPENSAVE;
ZAKTERM_API int Athinapp_w_opensave(int operation, void *record);
/* TC_KEISEN: the text, the parameters, the last argument; 1 when queued. */
ZAKTERM_API int Athinapp_keisen(const char *text, int count, const PARAM_INFO *parameters, int last);

/* TC_INIT_FONT, TC_ECHO_PROP and TC_LM_CTL_UPDATE from the display host. */
ZAKTERM_API void Athinapp_init_font(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_echo_prop(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_lm_ctl_update(const unsigned char *payload, int32_t length);

ZAKTERM_END_DECLS

#endif
