// The take file's scanner and parser as the driver and the actions see them.
#pragma once

namespace zaksort {

// Reads the whole take file and runs the grammar actions: 0 when it was
// accepted, 1 after a syntax error, 2 after a stack overflow. Stops early,
// silently, when a signal was caught.
int parse_commands();

// "parse error" or "parser stack overflow" at the newest token's position
// (message 1866), or before the scanner's position when the location stack
// is empty (1867); then a line feed and exit status 1.
void report_syntax_error(const char *text);

// The next token code (0 at the end of input) with its text, if any, in the
// parser's value. A caught signal ends the tokens with a code the grammar
// does not know.
int take_lex();
int scanner_wrap();

// Replaces the scanner as the parser's source of tokens (null: the
// scanner again), so that tests can hand the parser any token code.
using TokenSource = int (*)();
void set_token_source(TokenSource source);

// Puts the scanner back to the start of a new input (tests).
void scanner_reset();

// The code returned for a stop by a signal and for a NUL byte, neither of
// which the grammar accepts.
constexpr int kStopToken = 280;

}  // namespace zaksort
