// One option of a screen description's option stream, as the screen
// runtime decodes it and the translator reads it for the paragraphs it
// names. The stream comes from a program's data: nothing is read past end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmo::obj {

struct ScreenOption {
  int code;
  bool data;       // the operand is a data item
  std::uint32_t operand;
  std::uint32_t extra;  // the bytes after the operand of 25, 26, 40, 41
};

// Reads the option at b[*at] (the item ends at end) and moves *at behind
// it. Forms: 0xFF then a code (a 4-byte literal), 0x80 then a code (a
// 2-byte data item), else the code in the low 6 bits, 0x80 a 2-byte
// operand, 0x40 a data item; code 63 takes the code from the next byte.
// Returns null, or what is defective.
inline const char *read_screen_option(const unsigned char *b, std::int64_t *at, std::int64_t end,
                                      ScreenOption *o) {
  std::int64_t r = *at;
  auto take = [&](std::int64_t n) { return r + n <= end; };
  if (!take(1)) return "option past the item's end";
  unsigned first = b[r++];
  int width;
  if (first == 0xFF) {
    if (!take(1)) return "option past the item's end";
    first = b[r++];
    o->code = static_cast<int>(first & 0x3F);
    width = 4;
    o->data = false;
  } else if (first == 0x80) {
    if (!take(1)) return "option past the item's end";
    o->code = static_cast<int>(b[r++]);
    width = 2;
    o->data = true;
  } else {
    o->code = static_cast<int>(first & 0x3F);
    width = (first & 0x80) ? 2 : 1;
    o->data = (first & 0x40) != 0;
  }
  if (o->code == 63) {
    if (!take(1)) return "option past the item's end";
    o->code = static_cast<int>(b[r++]);
  }
  // Code 0 is only the compact data-item form (0xC0): the second option of
  // a constructor argument pair.
  const bool pair_second = o->code == 0 && first == 0xC0;
  if ((o->code < 1 && !pair_second) || o->code > 72 || o->code == 63) return "unknown option code";
  if (!take(width)) return "option past the item's end";
  o->operand = 0;
  for (int i = 0; i < width; ++i) o->operand = o->operand << 8 | b[r++];
  const int extra = (o->code == 25 || o->code == 26 || o->code == 41) ? 4 : o->code == 40 ? 1 : 0;
  if (!take(extra)) return "option past the item's end";
  o->extra = 0;
  for (int i = 0; i < extra; ++i) o->extra = o->extra << 8 | b[r++];
  *at = r;
  return nullptr;
}

}  // namespace kelmo::obj
