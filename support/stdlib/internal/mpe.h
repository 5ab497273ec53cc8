// Shared steps of the MPE redirection used by stream line input and by
// descriptor reads and writes of the standard descriptors.
#pragma once

namespace kelmo {

// True when input is to come from the host's routines: the HP 3000 switch,
// the three input routines, and USE_MPE_REDIRECTION, os_mpe_redirect or
// ACCEPT_AUTO.
bool mpe_input_active();
// True when writes to standard output go to the host's output routine.
bool mpe_output_redirected();

// Reads one line through the host's routines into buffer, at most `limit`
// characters, backspace and delete removing the previous one. Returns the
// count stored; *ended tells whether a newline or end of input ended it
// (rather than the limit).
long mpe_read_line(char *buffer, long limit, bool *ended);

// Hands a text to the print routine once when os_mpe_print_once is set;
// true when it did.
bool mpe_print_once(const char *text, long length);

// Writes a text through the output routine with every % doubled; the result
// is mapped like a descriptor write (length, 0 short, -1 error).
long mpe_output(const char *text, long length);

}  // namespace kelmo
