// The debugger's flags that the event layer reads. The debugger's screen
// routines set them when they come.
#include "zakterm/events.h"

unsigned char WdebugActive = 0;
