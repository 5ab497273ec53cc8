// Edit pictures from picture strings: symbols and repeat counts in runs.
#include <cctype>
#include <vector>

#include "tools/objasm/objasm.h"

namespace objasm {

std::vector<std::uint8_t> edit_picture(std::string_view picture, char float_symbol) {
  // Expand the picture into one symbol per position, reading "X(n)" repeats.
  std::vector<char> symbols;
  char prev = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(picture[i])));
    if (c == '(') {
      std::size_t close = picture.find(')', i);
      if (close == std::string_view::npos || symbols.empty()) return {};
      unsigned long count = 0;
      for (std::size_t k = i + 1; k < close; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(picture[k]))) return {};
        count = count * 10 + static_cast<unsigned long>(picture[k] - '0');
        if (count > 100000) return {};
      }
      if (count == 0) return {};
      symbols.insert(symbols.end(), count - 1, symbols.back());
      i = close;
      continue;
    }
    if (c == 'V') continue;  // implied decimal point takes no position
    // "B" is blank insertion, except as the second letter of "DB".
    if (c == 'B' && prev != 'D') c = ' ';
    if (std::string_view("9ZX*A$+-.,/0 CRDBPN").find(c) == std::string_view::npos) return {};
    symbols.push_back(c);
    prev = c;
  }
  if (symbols.empty()) return {};

  std::vector<std::uint8_t> out(2, 0);
  for (std::size_t i = 0; i < symbols.size();) {
    std::size_t run = 1;
    while (i + run < symbols.size() && symbols[i + run] == symbols[i] && run < 255) ++run;
    out.push_back(static_cast<std::uint8_t>(symbols[i]));
    out.push_back(static_cast<std::uint8_t>(run));
    if (!float_symbol) {
      char c = symbols[i];
      if (c == 'Z' || c == '*') float_symbol = c;
      else if ((c == '$' || c == '+' || c == '-') && run >= 2 && out[0] == 0) out[0] = static_cast<std::uint8_t>(c);
    }
    i += run;
  }
  if (float_symbol) out[0] = static_cast<std::uint8_t>(float_symbol);
  out.push_back('S');
  out.push_back(1);
  return out;
}

}  // namespace objasm
