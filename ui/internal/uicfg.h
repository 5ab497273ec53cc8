// The screen manager's settings as the library reads them: the values kept
// by the change routines and the indicators that follow variables.
#pragma once

#include "kelmo/handle.h"
#include "zakterm/scrmgr.h"

// The characters that draw boxes and controls (w_box_chars, exported);
// entries 5 to 18 (counting from 1) follow GUI_CHARS.
constexpr int kBoxChars = W_BOX_CHARS;
// SCREEN_MANAGER_MODE.
extern short WscreenMgrMode;

// The five font slots of FONT (slot = keyword number - 1).
constexpr int kFontSlots = 5;
extern char *w_font_name[kFontSlots];
extern short w_font_pitch[kFontSlots];  // tenths of a point
extern unsigned char w_font_bold[kFontSlots];
extern int w_font_config;

// Indicators bound by w_init_cfg, in the order of binding.
extern short Wintensity_flags;           // INTENSITY_FLAGS
extern short Wbg_inten;                  // BACKGROUND_INTENSITY
extern short Wfg_inten;                  // FOREGROUND_INTENSITY
extern short Wcolor_trans;               // COLOR_TRANS
extern short Wcurmode;                   // CURSOR_MODE
extern unsigned char Wmonochrome;        // MONOCHROME
extern unsigned char Wform_feed;         // SCRN_FORM_FEED
extern unsigned char Wthai;              // THAI
extern unsigned char Wwindow_intensity;  // WINDOW_INTENSITY

// The change routines (tests call them directly too).
void *Wcolor_table_changed(const char *name, AHandle value, long number, int show);
void *Wgui_chars_changed(const char *name, AHandle value, long number, int show);
void *Wfont_changed(const char *name, AHandle value, long number, int show);
void *Wcolor_model_changed(const char *name, AHandle value, long number, int show);

// w_exit undefines the main table; a later w_init defines it again (with
// the backend's settings).
void Wundefine_main_cfg(void);
void Wredefine_main_cfg(void);
