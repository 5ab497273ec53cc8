// Library file handles: descriptors behind handles with replaceable
// operations, and buffered reading with text mode for resource members.
#include "support/library/internal/libfile.h"

#include <cerrno>
#include <cstring>

#include "kelmo/alloc.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libio.h"

namespace kelmo::lib {
namespace {

// The handle type lives while at least one library handle is open.
int g_type = 0;
unsigned g_open = 0;

struct Replacement {
  ALibOpenFunc open;
  ALibCloseFunc close;
  ALibReadFunc read;
  ALibSeekFunc seek;
};
Replacement g_replacement{};

int layer_close(int d) { return libio::os_close(d); }
int layer_read(int d, void *b, unsigned int n) { return libio::os_read(d, b, n); }
long layer_seek(int d, long off, int whence) { return libio::os_seek(d, off, whence); }

bool declare_type() {
  if (g_type) return true;
  AHandleType t{};
  t.size = sizeof(LibFile);
  t.mem_class = A_MEM_CLASS_FILES;
  g_type = H_declare(&t);
  return g_type != 0;
}

void release(H_LIBFILE handle) {
  H_FREE(handle, __FILE__, __LINE__, nullptr);
  if (g_open > 0 && --g_open == 0 && g_type) {
    H_undeclare(g_type);
    g_type = 0;
  }
}

// Refills an empty buffer: bytes now readable, 0 at the end, -1 on an error.
int refill(LibFile *f, H_LIBFILE handle) {
  int n = Alib_read(handle, f->buffer, kStreamBufferSize);
  if (n < 0) return -1;
  f->cursor = f->buffer;
  f->end = f->buffer + n;
  return n;
}

}  // namespace

LibFile *lib_object(H_LIBFILE handle) {
  LibFile *f = g_type && handle ? static_cast<LibFile *>(H_get(handle, g_type)) : nullptr;
  if (!f) errno = EBADF;
  return f;
}

}  // namespace kelmo::lib

using kelmo::lib::LibFile;
using kelmo::lib::lib_object;
namespace lib = kelmo::lib;
namespace libio = kelmo::libio;

extern "C" {

KELMO_API int Alib_register(ALibOpenFunc open, ALibCloseFunc close, ALibReadFunc read, ALibSeekFunc seek) {
  if (lib::g_replacement.open) return 1;
  lib::g_replacement = {open, close, read, seek};
  return 0;
}

KELMO_API H_LIBFILE Alib_open(const char *name, int flags, int mode) {
  if (!name) {
    errno = EINVAL;
    return 0;
  }
  ALibCloseFunc close = lib::layer_close;
  ALibReadFunc read = lib::layer_read;
  ALibSeekFunc seek = lib::layer_seek;
  int d = -1;
  if (lib::g_replacement.open) {
    d = lib::g_replacement.open(name, flags, mode);
    if (d >= 0) {
      close = lib::g_replacement.close;
      read = lib::g_replacement.read;
      seek = lib::g_replacement.seek;
    }
  }
  if (d < 0) d = libio::os_open(name, flags);
  if (d < 0) return 0;
  H_LIBFILE h = lib::declare_type() ? HBUILDV(lib::g_type, 0, nullptr, __FILE__, __LINE__, "library file", nullptr) : 0;
  if (!h) {
    close(d);
    if (lib::g_open == 0 && lib::g_type) {
      H_undeclare(lib::g_type);
      lib::g_type = 0;
    }
    errno = ENOMEM;
    return 0;
  }
  ++lib::g_open;
  LibFile *f = static_cast<LibFile *>(H_get(h, lib::g_type));
  *f = LibFile{d, close, read, seek, mode, 0, nullptr, nullptr, nullptr, 0};
  return h;
}

KELMO_API int Alib_read(H_LIBFILE handle, void *buffer, unsigned int count) {
  LibFile *f = lib_object(handle);
  return f ? f->read(f->descriptor, buffer, count) : -1;
}

KELMO_API long Alib_lseek(H_LIBFILE handle, long offset, int whence) {
  LibFile *f = lib_object(handle);
  return f ? f->seek(f->descriptor, offset, whence) : -1;
}

KELMO_API int Alib_close(H_LIBFILE handle) {
  LibFile *f = lib_object(handle);
  if (!f) return -1;
  int rc = f->close(f->descriptor);
  lib::release(handle);
  return rc;
}

KELMO_API H_LIBFILE Alib_fopen(const char *name, const char *, int mode) {
  H_LIBFILE h = Alib_open(name, 0, mode);
  if (!h) return 0;
  LibFile *f = lib_object(h);
  f->buffer = static_cast<unsigned char *>(
      Amalloc(lib::kStreamBufferSize, A_MEM_CLASS_FILES, __FILE__, __LINE__, "stream buffer", nullptr));
  if (!f->buffer) {
    Alib_close(h);
    errno = ENOMEM;
    return 0;
  }
  f->cursor = f->end = f->buffer;
  f->position = 0;
  f->buffered = 1;
  return h;
}

KELMO_API int Alib_fclose(H_LIBFILE handle) {
  LibFile *f = lib_object(handle);
  if (!f) return -1;
  Afree(f->buffer, __FILE__, __LINE__, nullptr);
  f->buffer = f->cursor = f->end = nullptr;
  return Alib_close(handle);
}

KELMO_API int Alib_fgetc(H_LIBFILE handle) {
  LibFile *f = lib_object(handle);
  if (!f) return -1;
  if (!f->buffered) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    if (f->cursor == f->end) {
      int n = lib::refill(f, handle);
      if (n < 0) return -1;
      if (n == 0) {
        errno = 0;
        return -1;
      }
    }
    int c = *f->cursor;
    if (f->text_mode == ALIB_TEXT_MODE) {
      if (c == 26) {  // end of a text file; the byte stays unread
        errno = 0;
        return -1;
      }
      if (c == 13) {
        ++f->cursor;
        ++f->position;
        continue;
      }
    }
    ++f->cursor;
    ++f->position;
    return c;
  }
}

KELMO_API size_t Alib_fread(void *buffer, size_t size, size_t count, H_LIBFILE handle) {
  if (!lib_object(handle)) return 0;
  if (size == 0 || count == 0) {
    errno = 0;
    return 0;
  }
  unsigned char *out = static_cast<unsigned char *>(buffer);
  for (size_t item = 0; item < count; ++item) {
    for (size_t k = 0; k < size; ++k) {
      int c = Alib_fgetc(handle);
      if (c < 0) return item;
      *out++ = static_cast<unsigned char>(c);
    }
  }
  return count;
}

KELMO_API char *Alib_fgets(char *buffer, int size, H_LIBFILE handle) {
  if (!lib_object(handle)) return nullptr;
  if (size <= 1) {
    if (size == 1) buffer[0] = 0;
    return buffer;
  }
  int n = 0;
  while (n < size - 1) {
    int c = Alib_fgetc(handle);
    if (c < 0) {
      if (n == 0 || errno != 0) return nullptr;
      break;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = 0;
  return buffer;
}

KELMO_API int Alib_fseek(H_LIBFILE handle, long offset, int whence) {
  LibFile *f = lib_object(handle);
  if (!f) return -1;
  if (!f->buffered) {
    long p = f->seek(f->descriptor, offset, whence);
    if (p < 0) return -1;
    f->position = p;
    return 0;
  }
  long P = f->position;
  long S = P - (f->cursor - f->buffer);
  long E = S + (f->end - f->buffer);
  long target = 0;
  if (whence == 1) target = P + offset;
  else if (whence == 0) target = offset;
  else if (whence == 2) {
    target = f->seek(f->descriptor, offset, 2);
    f->seek(f->descriptor, E, 0);
    if (target < 0) return -1;
  }
  if (target >= S && target < E) {
    f->cursor = f->buffer + (target - S);
    f->position = target;
    return 0;
  }
  // The buffer is kept until the seek has succeeded, so that a failed seek
  // leaves buffer, logical position and underlying file as they were.
  if (target < 0 || f->seek(f->descriptor, target, 0) < 0) {
    f->seek(f->descriptor, E, 0);
    if (target < 0) errno = EINVAL;
    return -1;
  }
  f->cursor = f->end = f->buffer;
  f->position = target;
  return 0;
}

KELMO_API long Alib_ftell(H_LIBFILE handle) {
  LibFile *f = lib_object(handle);
  return f ? f->position : -1;
}

KELMO_API int GetLibraryModuleCount(const unsigned char *header) {
  namespace o = kelmo::obj;
  if (!header) return 1;
  std::uint32_t magic = kelmo::load_be32(header);
  unsigned count;
  if (magic == o::kProgramMagic) count = kelmo::load_be16(header + o::kProgramCountOffset);
  else if (magic == o::kResourceMagic) count = kelmo::load_be16(header + o::kResourceCountOffset);
  else return 1;
  return count == 0 ? 1 : static_cast<int>(count);
}

}  // extern "C"
