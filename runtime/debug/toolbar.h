// The debugger's toolbar, colour map, palette and font (toolbar.cpp).
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"

constexpr int kToolButtons = 15;

// One push button of the toolbar: its caption (message and default), its
// image in the strip, the code it sends, whether a gap precedes it and its
// state at creation.
struct ToolButton {
  int message;
  const char *caption;
  int image;
  int code;
  bool gap;
  bool enabled;
};
extern const ToolButton kDbgToolButtons[kToolButtons];

// What the toolbar asks of the screen layer; tests put their own in
// place. strip: the image strip (below 1: none). canvas: the toolbar
// canvas of the height (made current). button: one button at position,
// size by size; its width as the layer reports it in *width. enable: a
// button's state. current: the canvas made current again (0: the
// debugger's).
struct ToolbarLayer {
  int (*strip)(void);
  AHandle (*canvas)(int height);
  AHandle (*button)(const ToolButton &spec, int strip, int position, int size, long *width);
  void (*enable)(AHandle button, int on);
  void (*current)(AHandle canvas);
};
// null: the screen layer's own operations.
void AdbgSetToolbarLayer(const ToolbarLayer *layer);

extern AHandle Adbg_toolbar;  // the toolbar canvas, 0 none
// Creates the toolbar in the debugger's canvas: 0 when there is none (no
// image strip), else 1.
int AcreateDebugToolbar(void);
void AdbgDestroyToolbar(void);
// Remembers one button's state and shows it unless the toolbar is frozen.
void AdbgEnableTool(int index, int state);
// 1: unfrozen, every remembered state but button 4's shown again; 0:
// frozen, every button but Auto Step (4) disabled.
void AdbgEnableToolbar(int on);
// At each stop: the buttons follow the program (source, search text,
// PERFORM stack).
void AdbgToolbarEntry(int source, int search_text, int perform_stack);
// A button's position (-1 without a toolbar), its remembered state and
// the state shown (-1 without a toolbar).
long AdbgToolPosition(int index);
int AdbgToolRemembered(int index);
int AdbgToolShown(int index);

// The colour map (entry i holds i; on a graphical terminal a few entries
// hold the debugger's own colours) and the palette (256 entries of 4
// bytes, entry i beginning with i + 1).
extern unsigned char Adbg_color_tbl[256];
extern unsigned char Adebug_palette[256][4];
extern AHandle AdbgFont;
void AdbgBuildColours(int graphical);
// The face and size of the debugger's font on a graphical terminal: the
// double-byte face for sets 1 and 2, else "Courier New" ("debug" for a
// rendering thin client), size 10, 9 on screens of 640 or less.
struct DebugFontChoice {
  const char *face;
  int size;
};
DebugFontChoice AdbgDebugFontChoice(int dbc_set, const char *thin_type, int screen_width);
// The font fallback: the double-byte face at 12 when a set is active,
// else the screen layer's standard font (face null).
DebugFontChoice AdbgFallbackFontChoice(int dbc_set);
// Builds the colour map, the palette (registered on a graphical terminal)
// and the font (init_debug).
void AdbgBuildFurniture(void);
