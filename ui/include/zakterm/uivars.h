/* The user-interface state record that the screen manager, its terminal
 * backend, the thin-client side and the runtime share, and its accessors.
 *
 * There is one record per process. Nobody reaches a member directly: each
 * member has an accessor, Aui_ followed by the member name, that returns the
 * member's address (for an array, the address of its first element). The
 * first call of any accessor creates the record; a process that cannot
 * allocate it stops with the out-of-memory exit, so the result is never
 * null. The record is never freed. */
#ifndef ZAKTERM_UIVARS_H
#define ZAKTERM_UIVARS_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The window record: 20 bytes, packed by the order of its fields. Colours
 * count from 0 here. */
typedef struct WIND {
  int16_t top;
  int16_t left;
  int16_t lines;
  int16_t columns;
  unsigned char reverse;
  unsigned char boxed;
  unsigned char foreground;
  unsigned char background;
  unsigned char initial_foreground;
  unsigned char initial_background;
  unsigned char scroll;
  unsigned char wrap;
  unsigned char top_text_position;
  unsigned char bottom_text_position;
  unsigned char foreground_intensity;
  unsigned char background_intensity;
} WIND;

/* One queued event. */
typedef struct WEVENT {
  int16_t type;
  uint32_t window;   /* canvas handle */
  uint32_t control;  /* 0 for an event of the window itself */
  int16_t id;
  int16_t data1;
  int64_t data2;
  int64_t net_data;  /* non-zero: the event carries network data */
  unsigned char simulated;
  int64_t data3;
  int64_t data4;
} WEVENT;

#define W_EVENT_STACK_SIZE 4

/* The pending control termination: the control that ended the ACCEPT, its
 * termination value, whether the value is kept, and the value's text (a
 * buffer that the control part owns and frees). */
typedef struct WTERMINATE {
  uint32_t control;
  unsigned char kept;
  int32_t value;
  char *text;
  int32_t length;
} WTERMINATE;

/* A window context (opaque here). */
typedef struct WCONTEXT WCONTEXT;

/* Routine members whose arguments are not fixed by the record. */
typedef void (*UI_PROC)(void);
/* The forms of the other routine members. */
typedef int (*UI_ACTIVATE_FUNC)(AHandle window);
typedef int (*UI_ENTRY_ERR_FUNC)(int code); /* 1: the entry goes on */
typedef void (*UI_VOID_FUNC)(void);
typedef int (*UI_TERM_KEY_FUNC)(int key);
typedef int (*UI_TESTMOUSE_FUNC)(int line, int column);
typedef int (*UI_TIMER_FUNC)(void);

typedef struct UI_THREAD_DATA {
  UI_ACTIVATE_FUNC w_activate_ok;       /* 0 refuses the activation */
  UI_ENTRY_ERR_FUNC w_entry_err;
  UI_PROC w_error_text;
  void *w_format;                       /* edit-image routine of the next ACCEPT */
  UI_PROC w_set_obj_exception;
  UI_PROC w_get_url;                    /* four arguments */
  UI_PROC w_post_url;                   /* six arguments */
  UI_VOID_FUNC w_immediate_shutdown;
  UI_PROC w_status;                     /* two arguments */
  UI_TERM_KEY_FUNC w_term_key;          /* non-zero: the exception key may end the ACCEPT */
  UI_TESTMOUSE_FUNC w_testmouse;
  UI_TIMER_FUNC w_timer_cancelled;
  WIND w_wind;
  void *WpCanvas;
  void *WpMainCanvas;
  WCONTEXT *WpContext;
  WEVENT Wevent_stack[W_EVENT_STACK_SIZE];
  WEVENT *Wqueued_events;               /* one past the last queued event */
  void *w_teefile;                      /* layer stream, closed when set */
  char *w_footing;
  char *w_form_chars;
  char *w_main_title;
  char *w_num_chars;
  char *w_title;
  char *w_user_agent;
  char *wb_background_debugging_device;
  unsigned char *w_clr_tbl;             /* 256 bytes */
  char w_intdec;
  unsigned char w_application_host;
  unsigned char w_initialized;
  unsigned char w_data_entered;
  unsigned char w_dec_digits;
  unsigned char w_default_bg;
  unsigned char w_default_fg;
  unsigned char w_display_host;
  unsigned char w_echo;
  unsigned char w_exc_okay;
  unsigned char w_exception;
  unsigned char w_in_file;
  unsigned char w_out_file;
  unsigned char w_plugin;
  unsigned char w_activex;
  unsigned char w_print_mode;
  unsigned char w_semantics;
  unsigned char w_termination;
  unsigned char w_input_error;
  unsigned char w_trans_in;
  unsigned char WimportMode;
  unsigned char w_foregrnd;
  unsigned char w_backgrnd;
  char Wfield_format[24];
  char w_errmsg[80];
  char Wthin_servername[65];
  char w_client_user_id[21];
  unsigned char w_default_tbl[256];
  int32_t w_class_LPVARIANT;
  int32_t w_class_bitmap;
  int32_t w_class_canvas;
  int32_t w_class_progress_dialog;
  int32_t w_class_control;
  int32_t w_class_tv_item;
  int32_t w_class_font;
  int32_t w_class_layout;
  int32_t w_class_menu;
  int32_t w_class_subwin;
  int32_t w_class_context;
  int32_t w_last_error;
  int16_t w_foot_position;
  int16_t w_in_cursor;
  int16_t w_out_cursor;
  int16_t w_travel_key;
  int16_t w_ttl_position;
  int16_t w_browser_version;            /* high byte major, low byte minor */
  uint32_t w_canvas_id;
  uint32_t Wactive_canvas;
  int64_t w_timeout;                    /* -1: none */
  unsigned char wb_back_inten;
  int16_t wb_col;
  int16_t wb_default_label_offset;
  unsigned char wb_dflt_low;
  char wb_eof_ch;
  unsigned char wb_has_cookies;
  int16_t wb_height;
  unsigned char wb_host_menus;
  int16_t wb_lead_cookies;
  unsigned char wb_mono_inten;
  int16_t wb_row;
  unsigned char wb_safe_corner;
  int64_t wb_special[13];
  int16_t wb_width;
  WTERMINATE Wterminate;
  int32_t wb_background_debugging;
  int32_t w_hZakSpoolerDC;
} UI_THREAD_DATA;

/* The accessors: AUI_MEMBER(type of the result, member). */
#define AUI_MEMBERS(AUI_MEMBER) \
  AUI_MEMBER(UI_ACTIVATE_FUNC *, w_activate_ok) \
  AUI_MEMBER(UI_ENTRY_ERR_FUNC *, w_entry_err) \
  AUI_MEMBER(UI_PROC *, w_error_text) \
  AUI_MEMBER(void **, w_format) \
  AUI_MEMBER(UI_PROC *, w_set_obj_exception) \
  AUI_MEMBER(UI_PROC *, w_get_url) \
  AUI_MEMBER(UI_PROC *, w_post_url) \
  AUI_MEMBER(UI_VOID_FUNC *, w_immediate_shutdown) \
  AUI_MEMBER(UI_PROC *, w_status) \
  AUI_MEMBER(UI_TERM_KEY_FUNC *, w_term_key) \
  AUI_MEMBER(UI_TESTMOUSE_FUNC *, w_testmouse) \
  AUI_MEMBER(UI_TIMER_FUNC *, w_timer_cancelled) \
  AUI_MEMBER(WIND *, w_wind) \
  AUI_MEMBER(void **, WpCanvas) \
  AUI_MEMBER(void **, WpMainCanvas) \
  AUI_MEMBER(WCONTEXT **, WpContext) \
  AUI_MEMBER(WEVENT *, Wevent_stack) \
  AUI_MEMBER(WEVENT **, Wqueued_events) \
  AUI_MEMBER(void **, w_teefile) \
  AUI_MEMBER(char **, w_footing) \
  AUI_MEMBER(char **, w_form_chars) \
  AUI_MEMBER(char **, w_main_title) \
  AUI_MEMBER(char **, w_num_chars) \
  AUI_MEMBER(char **, w_title) \
  AUI_MEMBER(char **, w_user_agent) \
  AUI_MEMBER(char **, wb_background_debugging_device) \
  AUI_MEMBER(unsigned char **, w_clr_tbl) \
  AUI_MEMBER(char *, w_intdec) \
  AUI_MEMBER(unsigned char *, w_application_host) \
  AUI_MEMBER(unsigned char *, w_initialized) \
  AUI_MEMBER(unsigned char *, w_data_entered) \
  AUI_MEMBER(unsigned char *, w_dec_digits) \
  AUI_MEMBER(unsigned char *, w_default_bg) \
  AUI_MEMBER(unsigned char *, w_default_fg) \
  AUI_MEMBER(unsigned char *, w_display_host) \
  AUI_MEMBER(unsigned char *, w_echo) \
  AUI_MEMBER(unsigned char *, w_exc_okay) \
  AUI_MEMBER(unsigned char *, w_exception) \
  AUI_MEMBER(unsigned char *, w_in_file) \
  AUI_MEMBER(unsigned char *, w_out_file) \
  AUI_MEMBER(unsigned char *, w_plugin) \
  AUI_MEMBER(unsigned char *, w_activex) \
  AUI_MEMBER(unsigned char *, w_print_mode) \
  AUI_MEMBER(unsigned char *, w_semantics) \
  AUI_MEMBER(unsigned char *, w_termination) \
  AUI_MEMBER(unsigned char *, w_input_error) \
  AUI_MEMBER(unsigned char *, w_trans_in) \
  AUI_MEMBER(unsigned char *, WimportMode) \
  AUI_MEMBER(unsigned char *, w_foregrnd) \
  AUI_MEMBER(unsigned char *, w_backgrnd) \
  AUI_MEMBER(char *, Wfield_format) \
  AUI_MEMBER(char *, w_errmsg) \
  AUI_MEMBER(char *, Wthin_servername) \
  AUI_MEMBER(char *, w_client_user_id) \
  AUI_MEMBER(unsigned char *, w_default_tbl) \
  AUI_MEMBER(int32_t *, w_class_LPVARIANT) \
  AUI_MEMBER(int32_t *, w_class_bitmap) \
  AUI_MEMBER(int32_t *, w_class_canvas) \
  AUI_MEMBER(int32_t *, w_class_progress_dialog) \
  AUI_MEMBER(int32_t *, w_class_control) \
  AUI_MEMBER(int32_t *, w_class_tv_item) \
  AUI_MEMBER(int32_t *, w_class_font) \
  AUI_MEMBER(int32_t *, w_class_layout) \
  AUI_MEMBER(int32_t *, w_class_menu) \
  AUI_MEMBER(int32_t *, w_class_subwin) \
  AUI_MEMBER(int32_t *, w_class_context) \
  AUI_MEMBER(int32_t *, w_last_error) \
  AUI_MEMBER(int16_t *, w_foot_position) \
  AUI_MEMBER(int16_t *, w_in_cursor) \
  AUI_MEMBER(int16_t *, w_out_cursor) \
  AUI_MEMBER(int16_t *, w_travel_key) \
  AUI_MEMBER(int16_t *, w_ttl_position) \
  AUI_MEMBER(int16_t *, w_browser_version) \
  AUI_MEMBER(uint32_t *, w_canvas_id) \
  AUI_MEMBER(uint32_t *, Wactive_canvas) \
  AUI_MEMBER(int64_t *, w_timeout) \
  AUI_MEMBER(unsigned char *, wb_back_inten) \
  AUI_MEMBER(int16_t *, wb_col) \
  AUI_MEMBER(int16_t *, wb_default_label_offset) \
  AUI_MEMBER(unsigned char *, wb_dflt_low) \
  AUI_MEMBER(char *, wb_eof_ch) \
  AUI_MEMBER(unsigned char *, wb_has_cookies) \
  AUI_MEMBER(int16_t *, wb_height) \
  AUI_MEMBER(unsigned char *, wb_host_menus) \
  AUI_MEMBER(int16_t *, wb_lead_cookies) \
  AUI_MEMBER(unsigned char *, wb_mono_inten) \
  AUI_MEMBER(int16_t *, wb_row) \
  AUI_MEMBER(unsigned char *, wb_safe_corner) \
  AUI_MEMBER(int64_t *, wb_special) \
  AUI_MEMBER(int16_t *, wb_width) \
  AUI_MEMBER(WTERMINATE *, Wterminate) \
  AUI_MEMBER(int32_t *, wb_background_debugging) \
  AUI_MEMBER(int32_t *, w_hZakSpoolerDC)

/* The declarations of the 93 accessors, with one typedef of the result
 * each. */
#define AUI_DECLARE_ACCESSOR(type, member) \
  typedef type Aui_##member##_t; \
  ZAKTERM_API Aui_##member##_t Aui_##member(void);
AUI_MEMBERS(AUI_DECLARE_ACCESSOR)
#undef AUI_DECLARE_ACCESSOR

ZAKTERM_END_DECLS

#endif
