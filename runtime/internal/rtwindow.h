// The window statements (runtime/screen/rtwindow.cpp).
#pragma once

#include "cobexec/export.h"
#include "zakterm/uivars.h"

extern "C" {
// The window statement: handle_item the item that receives the handle (0:
// none), kind 0 a pop-up window, 1 to 4 a floating window of that canvas
// kind; attribute_word the window flags, style_word the style. 0.
COBEXEC_API int do_window(int handle_item, int kind, int attribute_word, long style_word);
// CLOSE WINDOW of the handle in the item; free_only leaves a pop-up's
// cells on the screen. The item becomes 0 once the window is gone.
COBEXEC_API void clse_window(int handle_item, int free_only);
// With an item: the named floating window becomes current until the pop
// (0) that gives back the window it replaced.
COBEXEC_API void Aset_window_context(int handle_item);
// A floating window of lines x columns hundredths, centred; the handle or
// 0. flags: 1 the alternative cell width, 2 no main window ensured, 4 no
// font sizes asked, 8 the box without the system menu. The window is the
// runtime's own: destroy it with w_canvas(CANVAS_DESTROY).
COBEXEC_API int AcreateCanvas(int lines, int columns, int font, const char *title, int flags);
// Accepts the controls in turn from *index (negative: the last): 0 when
// Enter ended the input, 255 for Escape, a close or the end of the input,
// 1 for another event (copied into event); *index is the control reached.
// Exception keys are allowed meanwhile.
COBEXEC_API int Anavigate(int count, const uint32_t *controls, WEVENT *event, int *index);
}
// The depth of the window-context stack (tests).
int Awindow_context_depth(void);
// SetWinCntxt (Ext2 23): with mode 1 the window in the handle item becomes
// the current canvas; otherwise a window that is not the active one is
// activated, and the thread yields with it as the activated canvas so that
// the thread that owns it takes the input.
void Aset_win_context(uint32_t handle_item, int mode);
