// The common character backend under every character-mode drawing: screen
// geometry, the one routine every drawn cell passes, cursor and cell
// editing at the current position, and the answers to graphical operations
// a character terminal cannot perform.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/termbase.h"

struct CANVAS;

extern int Wscreen_width, Wscreen_height;
extern int Wscreen_max_width, Wscreen_max_height;
extern int Wscreen_bytes;
extern int64_t *Wtemp_scrn_ch;
extern unsigned char *Wtemp_scrn_attr;
extern int64_t wb_gui_special[14];

// 0, or 5 without memory (message 612 in w_errmsg).
int Wcommon_init(int width, int height, int max_width, int max_height);
void Wcommon_exit(void);
void Wcommon_screen_size(int width, int height);
// Draws one cell at a screen position and stores it at index of the
// canvas's buffers (none: only drawn).
void Wcommon_putchar(int64_t cell, int attribute, int line, int column, int index, CANVAS *canvas);
// Index of a screen position in a canvas's buffers.
int Wcanvas_index(const CANVAS *canvas, int line, int column);

void wb_goto(int line, int column);
void wb_modify(int64_t cell, int attribute);
void wb_insert(int count, int64_t cell, int attribute);
void wb_delete(int span, int64_t fill, int attribute, int count);
int wb_enter(void *ignored, int level);
void wb_leave(int level);
int wb_reserve_top(int lines);

// Input into controls is not built yet; the controls' redisplay and end
// are in ui/controls/; the menus are w_menu.cpp's.
int Wctl_key_event(int key);
int Wctl_mouse_event(int key);
void Wctl_redisplay(int line, int column, int lines, int columns);
void Wexit_control(void);
int wb_menu_init(void);
void wb_menu_exit(void);
int wb_message_box(const char *text, int kind, void *argument);
int wb_context(int operation, AHandle context, void *parameter);

// Stubs of the graphical operations.
int wb_font(int code, void *font, void *record);
void wb_init_font(void);
int wb_bitmap(int code, AHandle bitmap, void *record);
int wb_icon(const char *name);
int wb_palette2(int code, AHandle palette, void *record);
void *wb_opensave(int operation, void *record);
int wb_systemsize(int code, int argument, int *words);
int wb_progress_dialog(int code, AHandle dialog, void *record);
