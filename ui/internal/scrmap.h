// Screen-map writes that remove what they cover, and the reading of a cell
// back as a line-drawing code.
#pragma once

#include <stdint.h>

// Translates the four joint tables into the backend's codes (once).
void Wtranslate_joints(void);
// Removes what the rectangle covers (controls that vanish when written
// over, screen-field handles).
void Wremove_cover(int line, int column, int columns, int lines);
// Writes the rectangle after removing what it covers.
int Wset_map(const int64_t *characters, const unsigned char *attributes, int line, int column,
             int columns, int lines);
// 1 with the line-drawing code (0 to 14) of the cell, 0 with the cell's
// character code when it shows no line-drawing character.
int Wline_cell(int line, int column, int64_t *code);

extern int Wdefault_attribute;  // screen attribute left on the terminal
extern int Wencoded_default;    // its terminal byte
extern unsigned char Wcolour_terminal;
extern int Wcursor_shape;  // the shape last asked for; 99 unknown
extern int entry_depth;
