/* The menu entry of the screen manager: menu bars, pull-downs and pop-up
 * menus by operation code, and the character menus' options record. */
#ifndef ZAKTERM_MENU_H
#define ZAKTERM_MENU_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define WMENU_NEW 1
#define WMENU_DESTROY 2
#define WMENU_ADD 3
#define WMENU_CHANGE 4
#define WMENU_DELETE 5
#define WMENU_CHECK 6
#define WMENU_UNCHECK 7
#define WMENU_ENABLE 8
#define WMENU_DISABLE 9
#define WMENU_SHOW 10
#define WMENU_GET_HANDLE 11
#define WMENU_INPUT 12
#define WMENU_BLOCK 13
#define WMENU_UNBLOCK 14
#define WMENU_GET_BLOCK 15
#define WMENU_SET_BLOCK 16
#define WMENU_RELEASE 17
#define WMENU_GET_CONFIG 18
#define WMENU_SET_CONFIG 19
#define WMENU_REFRESH 20
#define WMENU_DESTROY_DELAYED 21
#define WMENU_GET_DELAYED_FLAG 22
#define WMENU_SET_DELAYED_FLAG 23
#define WMENU_TEST_INPUT 24
#define WMENU_NEW_POPUP 26
#define WMENU_POPUP 27

/* Item flags. */
#define WMENU_CHECKED 0x1
#define WMENU_DISABLED 0x10
#define WMENU_SEPARATOR 0x100

/* The character menus' options (42 bytes): bar mode (non-zero: the bar is
 * drawn only while WMENU_INPUT runs), check-mark and sub-menu mark
 * characters, and two colour sets of nine words (normal, highlighted and
 * disabled item: text, hot key, hot-key second word), for colour and for
 * monochrome terminals. */
typedef struct W_MENU_OPTIONS {
  int16_t bar_mode;
  unsigned char check_mark, spare1;
  unsigned char submenu_mark, spare2;
  uint16_t colour[9];
  uint16_t mono[9];
} W_MENU_OPTIONS;
ZAKTERM_API extern W_MENU_OPTIONS w_menu_options;

/* code; the menu handle (WMENU_INPUT: the start key; WMENU_SET_BLOCK: the
 * count; WMENU_SET_DELAYED_FLAG: the menu); the canvas (0 the current one)
 * or, for the item operations, the item's position id or id; then a value,
 * the item text, two more values. WMENU_GET_CONFIG and WMENU_SET_CONFIG
 * take the address of a W_MENU_OPTIONS as the text. The result by code;
 * 0 when nothing happened (the reason in w_errmsg). */
ZAKTERM_API int w_menu(int code, uint32_t menu, int64_t canvas, int64_t value, const char *text, int64_t value2,
                       int64_t value3);
/* The character backend (the same arguments; codes 1 to 24, and the
 * pop-ups: WMENU_NEW_POPUP makes a menu, WMENU_POPUP runs it with its box's
 * top-left cell at the screen line and column of the third and fourth
 * arguments, at the cursor when either is negative). */
ZAKTERM_API int wb_menu(int code, uint32_t menu, int64_t a, int64_t b, const char *text, int64_t c, int64_t d);

/* A control's pop-up menu: Msg-Init-Menu (action 4 cancels), the menu at
 * the control, Msg-End-Menu; the id chosen, or 0. */
ZAKTERM_API int WcontrolShowMenu(AHandle control);
/* Msg-Menu-Input with the value for a control that has a pop-up menu; 1
 * when the program took it (action 2). */
ZAKTERM_API int WcontrolMenuMsg(AHandle control, int value);

ZAKTERM_END_DECLS

#endif
