// Helpers shared by the files of the JSON library.
#pragma once

namespace cobexec::json {

// Space, tab, line feed or carriage return.
bool is_space(char c);
// The number reader of the scanner, the queries and the path index: sign,
// digits, fraction, exponent; a text that begins with neither a digit nor
// "." reads as 0 and consumes nothing. *consumed (may be null) gets the
// characters read.
double read_number(const char *s, int n, int *consumed);
// 0-9, A-F; any other character counts as a lower-case letter.
int hex_digit(char c);

}  // namespace cobexec::json
