// What the character menus give the rest of the backend.
#pragma once

// A mouse press that closed every open menu, for the application (0 none);
// taken once.
int wb_next_key(void);
