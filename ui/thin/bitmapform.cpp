// The remote bitmap form: TC_W_BITMAP with the operation as method. A
// bitmap file of this side goes with its time and size, so that the
// display host can tell whether its cached copy is current.
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "kelmo/fileops.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/internal/form.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

THIN_LINK_ENTRY_FINDER Athin_find_pgm_link_entry = nullptr;

namespace {

constexpr int kDestroy = 2, kLoad = 3, kShow = 4, kLoadImagelist = 5, kDestroyImagelist = 6, kCaptureImage = 7,
              kCaptureDesktop = 8, kCaptureClipboard = 9, kLoadPicture = 10, kResource = 101;
constexpr char kDisplayPrefix[] = "@[DISPLAY]:";

// The library (or nothing), the time and the size of a bitmap file.
void file_info(Pack &p, const char *name) {
  char library[PATH_MAX];
  int32_t time = 0, size = 0;
  if (name && Athin_find_pgm_link_entry && Athin_find_pgm_link_entry(name, library, sizeof library, &time, &size)) {
    library[sizeof library - 1] = '\0';
    p.sz(library).i32(time).i32(size);
    return;
  }
  struct stat st;
  if (name && stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    thin::offer_file(name);  // the display host may ask for it (TC_CACHE_FILE)
    time = static_cast<int32_t>(st.st_mtime);
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  }
  p.sz(nullptr).i32(time).i32(size);
}

// The name the display host captures into: without the prefix on the
// display host, else the last component of this side's file.
const char *target(const char *name, bool *remote) {
  *remote = IsDisplayHostFilename(name) != 0;
  if (*remote) return strncmp(name, kDisplayPrefix, sizeof kDisplayPrefix - 1) == 0 ? name + sizeof kDisplayPrefix - 1 : name;
  const char *last = name;
  for (const char *c = name; *c; ++c)
    if (*c == '/' || *c == '\\') last = c + 1;
  return last;
}

int one_byte(int op, const Pack &p) {
  int8_t r = 0;
  if (!request(TC_W_BITMAP, op, p, true, &r, 1, 1)) return 0;
  return r;
}

}  // namespace

extern "C" int Athinapp_w_bitmap(int operation, void *handle, void *record) {
  THIN_BITMAP_REC *r = static_cast<THIN_BITMAP_REC *>(record);
  if (!r) return 0;
  // A load names the handle this side just made for the bitmap (the
  // record gets it only once the load succeeded); the others the record's.
  const uint32_t made = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  const uint32_t bitmap = made ? made : r->bitmap;
  Pack p;
  switch (operation) {
    case kDestroy:
    case kDestroyImagelist:
      p.u32(r->bitmap);
      return request(TC_W_BITMAP, operation, p, false);
    case kLoad:
    case kLoadPicture: {
      p.i16(r->flags).sz(r->file).u32(bitmap);
      file_info(p, r->file);
      if (r->flags & 2) return request(TC_W_BITMAP, operation, p, false);
      unsigned char reply[5];
      const int32_t n = operation == kLoad ? 1 : 5;
      if (!request(TC_W_BITMAP, operation, p, true, reply, n, n)) return 0;
      Unpack u(reply, n);
      int8_t result = 0;
      uint32_t bitmap = 0;
      if (!u.i8(&result)) return 0;
      if (operation == kLoadPicture) {
        if (!u.u32(&bitmap)) return 0;
        r->bitmap = bitmap;
      }
      return result;
    }
    case kShow:
      p.i16(r->line).i16(r->column).i16(r->flags).u32(r->bitmap);
      return request(TC_W_BITMAP, operation, p, false);
    case kLoadImagelist: {
      p.sz(r->file).i32(r->value1).i32(r->value2);
      unsigned char reply[5];
      if (!request(TC_W_BITMAP, operation, p, true, reply, 5, 5)) return 0;
      Unpack u(reply, 5);
      uint32_t bitmap = 0;
      int8_t result = 0;
      if (!u.u32(&bitmap) || !u.i8(&result)) return 0;
      r->bitmap = bitmap;
      return result;
    }
    case kCaptureImage:
    case kCaptureDesktop:
    case kCaptureClipboard: {
      const char *name = r->file ? r->file : "";
      if (operation == kCaptureClipboard && !*name) return -1;
      bool remote = false;
      p.sz(target(name, &remote));
      if (operation != kCaptureClipboard) p.i32(r->bitmap).i32(r->flags).i32(r->value1);
      const int result = one_byte(operation, p);
      // A file of this side would be copied back from the client, which
      // this side cannot do yet: such a capture fails.
      if (!remote) return 0;
      return result;
    }
    case kResource:
      p.i16(r->flags).sz(nullptr).u32(bitmap);
      if (r->file) r->file[0] = '\0';
      return request(TC_W_BITMAP, operation, p, false);
    default:
      return 0;
  }
}
