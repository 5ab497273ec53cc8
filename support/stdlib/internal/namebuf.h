// The calling thread's buffer for names that stdz_name normalises out of
// place. It lives at the start of the library's per-thread record.
#pragma once

namespace kelmo {

// Room of the buffer: a name of at most 60 bytes and its terminator.
constexpr int kNameBufferSize = 61;

// The buffer of the calling thread, or null when the thread's record cannot
// be made.
char *name_buffer();

}  // namespace kelmo
