// The insertion characters of the plain numeric pictures, for the fast
// statements, which write such pictures without going through the edit.
#pragma once

namespace cobexec::edit {

// The decimal point and the comma an edit of the running program writes
// now (DECIMAL-POINT IS COMMA swaps them; the screen manager's point while
// accepting).
void plain_marks(unsigned char *point, unsigned char *comma);

}  // namespace cobexec::edit
