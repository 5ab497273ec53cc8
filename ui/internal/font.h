// The start and stop of the font, palette and layout classes.
#pragma once

#include "kelmo/handle.h"

extern int w_class_palette;

int Winit_font(void);
void Wexit_font(void);
int Winit_palette(void);
void Wexit_palette(void);
int Winit_layout(void);
void Wexit_layout(void);

// The layout managers: until the screen routines bring them, attaching a
// canvas and running a layout do nothing (0).
constexpr int LAYOUT_ATTACH = 104;
constexpr int LAYOUT_DO_LAYOUT = 105;
int w_layout(int code, AHandle layout, void *record);
