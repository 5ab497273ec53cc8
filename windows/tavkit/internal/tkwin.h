// Windows-only helpers shared by tavkit's Windows units.
#ifndef TAVKIT_INTERNAL_TKWIN_H
#define TAVKIT_INTERNAL_TKWIN_H

namespace tkos {

// The host program's name as it was started (the first command-line
// argument): the caption of the library's own message boxes.
const char *host_name();

}  // namespace tkos

#endif
