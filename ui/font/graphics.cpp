// Bitmaps as handles, the palette class operations and the open/save
// dialog: the screen manager keeps the handles, the display host or the
// character backend does the work (a terminal draws no bitmap and shows no
// dialog).
#include <stdint.h>

#include "kelmo/fileops.h"
#include "kelmo/handle.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/font.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

void *word(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

int bitmap_class() {
  static const AHandleType kBitmapType = {1, {0, 0}, 0, nullptr, nullptr};
  int *cls = Aui_w_class_bitmap();
  if (!*cls) *cls = H_declare(&kBitmapType);
  return *cls;
}

bool is_bitmap(AHandle h) { return h && *Aui_w_class_bitmap() && H_get(h, *Aui_w_class_bitmap()); }

int forward(int code, AHandle h, void *record) {
  if (Whost().thin) {
    using F = int (*)(int, void *, void *);
    return Whost().hook<F>(Athinapp_w_bitmapFunc)(code, word(h), record);
  }
  return wb_bitmap(code, h, record);
}

// wanted: the number the caller gives (the display host's side of a thin
// client uses the application host's numbers), 0 for a new one.
int load(int code, AHandle wanted, THIN_BITMAP_REC *r) {
  const int cls = bitmap_class();
  const AHandle h = !cls    ? 0
                    : wanted ? HNEWALIASV(cls, 1, wanted, __FILE__, __LINE__, "bitmap", nullptr)
                             : HBUILDV(cls, 1, nullptr, __FILE__, __LINE__, "bitmap", nullptr);
  if (!h) return -2;
  const int result = forward(code, h, r);
  if (result < 1) H_FREE(h, __FILE__, __LINE__, nullptr);
  else if (r) r->bitmap = h;
  return result;
}

}  // namespace

int w_bitmap(int code, AHandle bitmap, void *record) {
  THIN_BITMAP_REC *r = static_cast<THIN_BITMAP_REC *>(record);
  if (code != WBITMAP_LOAD && code != WBITMAP_LOAD_IMAGELIST && code != WBITMAP_LOAD_PICTURE) Wdo_interrupt(0, 1);
  switch (code) {
    case WBITMAP_DISPLAY: {
      const int result = w_bitmap(WBITMAP_LOAD, 0, record);
      return result > 0 ? w_bitmap(WBITMAP_SHOW, r ? r->bitmap : 0, record) : result;
    }
    case WBITMAP_DESTROY: {
      const AHandle h = r ? r->bitmap : 0;
      if (!is_bitmap(h)) return -3;
      const int result = forward(code, h, record);
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return result;
    }
    case WBITMAP_LOAD:
    case WBITMAP_RESOURCE: return load(code, bitmap, r);
    case WBITMAP_SHOW: {
      const AHandle h = r ? r->bitmap : 0;
      return is_bitmap(h) ? forward(code, h, record) : -3;
    }
    case WBITMAP_LOAD_IMAGELIST:
    case WBITMAP_DESTROY_IMAGELIST:
    case WBITMAP_LOAD_PICTURE: return forward(code, 0, record);
    case WBITMAP_CAPTURE_IMAGE:
    case WBITMAP_CAPTURE_DESKTOP:
    case WBITMAP_CAPTURE_CLIPBOARD:
      // This side cannot write a file of the display host: the name is taken
      // as one of this side.
      if (!Whost().thin && r && r->file && IsDisplayHostFilename(r->file))
        r->file = const_cast<char *>(SkipDisplayHostPrefix(r->file));
      return forward(code, 0, record);
    default: return 0;
  }
}

int w_palette(int code, void *record) {
  Wdo_interrupt(0, 0);
  if (code < WPALETTE_SUPPORTED || code > WPALETTE_FIND_COLOR) return 0;
  if (Whost().thin) {
    using F = int (*)(int, void *);
    return Whost().hook<F>(Athinapp_w_paletteFunc)(code, record);
  }
  return wb_palette(code, record);
}

int w_opensave(int operation, void *record) {
  if (Whost().thin) {
    using F = int (*)(int, void *);
    return Whost().hook<F>(Athinapp_w_opensaveFunc)(operation, record);
  }
  // The backend answers with the chosen name's record, or none.
  return wb_opensave(operation, record) ? 1 : 0;
}
