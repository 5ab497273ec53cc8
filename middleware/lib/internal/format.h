// A formatter for the message formats that take one text and one integer
// (the client-layer texts): each conversion gets the argument of its kind,
// so a format never reads an argument it was not given.
#pragma once

namespace qm {

// Formats into out (room bytes, always terminated when room > 0); %s takes
// text, the integer conversions take num, %p takes ptr, %% is a percent.
// Returns the length written.
int format_one(char *out, int room, const char *format, const char *text, long long num,
               const void *ptr);

}  // namespace qm
