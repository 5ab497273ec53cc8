// The start and stop of the font, palette and layout classes.
#pragma once

extern int w_class_palette;

int Winit_font(void);
void Wexit_font(void);
int Winit_palette(void);
void Wexit_palette(void);
int Winit_layout(void);
void Wexit_layout(void);
