/* The remote forms of the screen manager on an application host: windows,
 * text, cursor, colours, the terminal, palettes and the mouse; canvases;
 * the ACCEPT, keys and input; the screen-field table and the handles whose
 * destruction waits for the display host. Each form takes the arguments of
 * the w_ routine that forwards to it; one thread. */
#ifndef ZAKTERM_THINSCREEN_H
#define ZAKTERM_THINSCREEN_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/accept.h"
#include "zakterm/export.h"
#include "zakterm/thinpack.h"

ZAKTERM_BEGIN_DECLS

/* Windows, text and the cursor. Forms without a reply return 1 when the
 * request was queued, 0 otherwise. */
ZAKTERM_API int Athinapp_w_window_h(AHandle handle, int top, int left, int lines, int columns, int options,
                                    int background_options);
ZAKTERM_API int Athinapp_w_close_h_ex(AHandle handle, int restore);
ZAKTERM_API int Athinapp_w_xdisplay(const char *text, int line, int column, int size, int options,
                                    int background_flags);
ZAKTERM_API int Athinapp_w_putch(int code);
ZAKTERM_API int Athinapp_w_puts(const char *text);
ZAKTERM_API int Athinapp_w_getc(void);
ZAKTERM_API int Athinapp_w_goto(int line, int column);
ZAKTERM_API void Athinapp_wb_goto(int line, int column);
ZAKTERM_API int Athinapp_w_here(int *line, int *column);
ZAKTERM_API int Athinapp_w_clear(int background);
ZAKTERM_API int Athinapp_w_clreol(int background);
ZAKTERM_API int Athinapp_w_clrend(int background);
ZAKTERM_API int Athinapp_w_clear_keisen(int a, int b, int c, int d);
ZAKTERM_API int Athinapp_w_box(int top, int left, int lines, int columns, int style);
ZAKTERM_API int Athinapp_w_scl_up(void);
ZAKTERM_API int Athinapp_w_scl_down(void);
ZAKTERM_API int Athinapp_w_set_fgbg(int foreground, int background);
ZAKTERM_API int Athinapp_w_set_wind_fg(int colour);
ZAKTERM_API int Athinapp_w_set_wind_bg(int colour);
ZAKTERM_API int Athinapp_w_set_term(void);
ZAKTERM_API int Athinapp_w_reset_term(void);
/* Sent only to a display host above version 80. */
ZAKTERM_API int Athinapp_w_setcolor(int colour);
ZAKTERM_API int Athinapp_w_comment(int line, int column, int number, const char *text, int length);
ZAKTERM_API int Athinapp_w_set_attr(int attribute);
ZAKTERM_API int Athinapp_w_set_semantics(int level);
ZAKTERM_API int Athinapp_w_screen_size(int lines, int columns);
/* result: two words; the reply's first goes to the second word. */
ZAKTERM_API int Athinapp_w_systemsize(int code, int argument, int *result);
ZAKTERM_API int Athinapp_w_mod_title(const char *text, int position);
/* The text, at most length bytes (a shorter one ends with its zero); the
 * display host's result, 0 without a reply. */
ZAKTERM_API int Athinapp_w_read(int line, int column, int length, char *buffer);
ZAKTERM_API int Athinapp_w_read_wide(int line, int column, int length, char *buffer, int *count);
/* record: four bytes, palette index, red, green, blue. */
ZAKTERM_API int Athinapp_w_palette(int operation, unsigned char *record);
ZAKTERM_API int Athinapp_w_palette2(int operation, AHandle palette, void *record);
ZAKTERM_API int Athinapp_w_icon(const char *text);
ZAKTERM_API int Athinapp_w_mouse(int operation, void *record);
ZAKTERM_API int Athinapp_w_input_mode(int mode);
/* Without a connection yet: saved for the replay. */
ZAKTERM_API int Athinapp_w_clr_tbl(void);
ZAKTERM_API int Athinapp_set_picn_font(const char *text);
/* TC_W_WIND from the display host: canvas handle, row, column, WIND. */
ZAKTERM_API void Athinapp_w_wind(const unsigned char *payload, int32_t length);

/* Canvases: TC_W_CANVAS with the operation as method. handle: the canvas
 * handle as a word. */
/* The signal table's remote form (w_signal on an application host): any
 * action above 3 goes as 5, the display host then reports the signal. */
ZAKTERM_API void *Athinapp_w_signal(int index, void *handler);
/* TC_FIRE_SIGNAL (74) and TC_SET_OBJ_EXCEPTION (87) from the display host. */
ZAKTERM_API void Athinapp_fire_signal(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_set_obj_exception(const unsigned char *payload, int32_t length);
ZAKTERM_API int Athinapp_w_canvas(int operation, void *handle, void *record);

/* The ACCEPT, keys and input. */
ZAKTERM_API int Athinapp_w_begin_accept(char *data, int row, int column, int size, int flags, int video,
                                        int exit_attribute, int exit_video);
ZAKTERM_API int Athinapp_w_process_input(int wait, WINPUT_RESULT *result, int timeout);
ZAKTERM_API int Athinapp_w_key_avail(void);
ZAKTERM_API int Athinapp_w_input_avail(int context);
ZAKTERM_API int Athinapp_w_keybuf(int operation, const char *text, int length);
ZAKTERM_API int Athinapp_w_travel_ok(int setting);
ZAKTERM_API int Athinapp_terminate(void);
ZAKTERM_API int Athinapp_w_map_key(int key, int action, int exception);
ZAKTERM_API int Athinapp_w_map_exc(int exception, int action);
ZAKTERM_API int Athinapp_w_map_stack(int push);
ZAKTERM_API int Athinapp_w_context(int operation, int handle, void *parameter);
ZAKTERM_API int Athinapp_clear_termination(void);
/* 1: keep the waiting termination and clear it (0); 0: put it back (the
 * restored flag). */
ZAKTERM_API int Athinapp_save_termination(int flag);
/* The handlers of TC_TERMINATION_STATUS, TC_KEY_AVAIL and TC_ENTRY_ERR. */
ZAKTERM_API void Athinapp_termination_status(const unsigned char *payload, int32_t length);
ZAKTERM_API void Athinapp_key_avail(void);
ZAKTERM_API void Athinapp_entry_err(int responseId, const unsigned char *payload, int32_t length);

/* The events of the display host: TC_QUEUE_EVENT and its answer. */
ZAKTERM_API void Athinapp_queue_event(int responseId, const unsigned char *payload, int32_t length);
/* A value the display host read ahead for a control. */
typedef struct THIN_PREFETCHED {
  int32_t value;
  THIN_TEXT text; /* data: the caller's buffer, length: its capacity, then the length */
} THIN_PREFETCHED;
/* 1 with the value (then forgotten), 0 when none is filed. */
ZAKTERM_API int Athinapp_is_data_prefetched(uint32_t control, int8_t *kind, THIN_PREFETCHED *value);
/* The runtime's 24-byte conversion block; marked changed when it differs. */
ZAKTERM_API void Athinapp_setcnvinfo(const unsigned char *block);
/* 1 when the block changed since it was last sent (and clears the mark). */
ZAKTERM_API int Athin_take_cnvinfo(unsigned char *block);

/* Screen-field information for the display host's mouse pointer. */
ZAKTERM_API int Athinapp_send_field_info_entries(const int32_t *entries, int count);
ZAKTERM_API int Athinapp_clear_field_info(void);
ZAKTERM_API int Athinapp_save_field_info(void);
ZAKTERM_API int Athinapp_restore_field_info(void);

/* Handles whose destruction the display host has still to confirm. */
ZAKTERM_API int IsHandleDestructionPending(AHandle handle);
/* Files a handle as pending (the canvas and control destroys). */
ZAKTERM_API void Athin_add_pending_destroy(AHandle handle);
/* The confirmation of code 1 or 5: frees only a pending handle. 1 when it
 * was pending. */
ZAKTERM_API int Athin_confirm_destroy(AHandle handle);

ZAKTERM_END_DECLS

#endif
