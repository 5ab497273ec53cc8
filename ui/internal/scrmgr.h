// The screen manager's own state and the helpers its files share.
#pragma once

#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"
#include "ui/internal/hostpath.h"

// Set by w_init_cfg; stays set for the life of the process.
extern bool Wcfg_defined;
// While set, w_terminal, w_set_term and w_forget do nothing.
extern unsigned char Whalted;
extern unsigned char A_KeepCanvas;
extern unsigned int Wmain_canvas;
extern unsigned int WhSysPalette;
extern int Wfield_class;
// Frees the screen fields of the cells of a window area (all but its
// first cell with keep_first): what is written over or cleared loses them.
void Wrelease_screen_fields(int line, int column, int lines, int columns, int keep_first);
extern void *w3cobolFunc;
// The signal handlers and their active bytes.
extern void *Wsignals[3];
extern unsigned char Wsig_active[3];

// The record behind a screen-field handle: the text buffer and the further
// buffers of the field, each freed by the class's release routine when set.
struct WField {
  int32_t line, column;  // screen position
  int32_t size;          // of the last DISPLAY there
  char *text;
  void *buffers[36];
};
