// The library routine of this folder that stdlib.cpp's table binds besides
// "$PARSEJSON" and "$GENJSON" (cobexec/json.h).
#pragma once

#include "cobexec/libcall.h"

// L$JSMN: 0 resets the tokenizer state, 1 parses into a token array.
int l_jsmn(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
