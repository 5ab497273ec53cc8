// The object of a library file handle, for the support library's own users
// of library handles (object loading, the library walk).
#pragma once

#include "kelmo/libfile.h"

namespace kelmo::lib {

inline constexpr unsigned kStreamBufferSize = 512;

struct LibFile {
  int descriptor;
  ALibCloseFunc close;
  ALibReadFunc read;
  ALibSeekFunc seek;
  int text_mode;
  long position;           // logical position of buffered reading
  unsigned char *buffer;   // kStreamBufferSize bytes, buffered handles only
  unsigned char *cursor;
  unsigned char *end;
  unsigned char buffered;
};

// The object of a library handle, or null (errno EBADF) for any other value.
LibFile *lib_object(H_LIBFILE handle);

}  // namespace kelmo::lib
