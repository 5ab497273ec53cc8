// Fonts, palettes and layouts as handle classes: their start and stop, the
// standard font slots and the creation of palettes.
#include "zakterm/font.h"

#include <string.h>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/internal/font.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/canvas.h"
#include "ui/term/internal/common.h"
#include "zakterm/scrmgr.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

// Keeps fonts and palettes as handles of two handle classes and passes the work on them either to
// the terminal's backend (wb_font, wb_palette2) or, when Whost().thin is set, through a hook to
// the display host. Winit_font and Winit_palette declare the classes and must run first, since
// creation without a class returns 0. w_font and w_palette2 then choose by code: a create makes
// the handle before the backend is asked and normally frees it again on refusal. The standard font
// slots are shared state that guards their fonts against FONT_DESTROY.
int w_class_palette = 0;

namespace {

constexpr int kStandardFonts = 6;
constexpr unsigned kFontObject = 32;
// Handle numbers, 0 for an empty slot. Two slots may hold the same handle, as a DEFAULT_FONT
// keyword makes them do.
AHandle g_standard[kStandardFonts];

// Doubles as the validity test for font handles: null when the class is not declared, the handle
// is 0 or H_get finds no such font.
void *font_record(AHandle h) {
  const int cls = *Aui_w_class_font();
  return cls && h ? H_get(h, cls) : nullptr;
}

// A handle under the number the caller gives (the display host's side of a
// thin client uses the application host's numbers), else a new number.
AHandle make_font(int cls, AHandle wanted, const char *description) {
  return wanted ? HNEWALIASV(cls, kFontObject, wanted, __FILE__, __LINE__, description, nullptr)
                : HBUILDV(cls, kFontObject, nullptr, __FILE__, __LINE__, description, nullptr);
}

// A display host tells its display side of every font it makes.
void tell_display(AHandle h) {
  if (*Aui_w_display_host() && Athindisp_init_fontFunc)
    reinterpret_cast<void (*)(AHandle)>(Athindisp_init_fontFunc)(h);
}

// Compares with the slots as they are now, so a font put in by FONT_SET_STANDARD becomes protected
// and the one it displaces, if in no other slot, loses that protection.
bool is_standard(AHandle h) {
  for (AHandle s : g_standard)
    if (s == h) return true;
  return false;
}

}  // namespace

// May run again without Wexit_font: the class stays declared and live slots keep their handles,
// though the backend and the display are told of them again. The result is 0 even when the class
// could not be declared.
int Winit_font(void) {
  static const AHandleType kFontType = {kFontObject, {0, 0}, 0, nullptr, nullptr};
  if (!*Aui_w_class_font()) *Aui_w_class_font() = H_declare(&kFontType);
  const int cls = *Aui_w_class_font();
  if (!cls) return 0;
  if (!Whost().thin) wb_init_font();
  // The setting counts slots from 1: a value of 2 makes the last slot share g_standard[1]. Values
  // outside 1 to 5 give the last slot a font of its own.
  const int chosen = ACGetValueShort("DEFAULT_FONT", 0);
  const bool keyword = chosen >= 1 && chosen <= 5;
  for (int i = 0; i < kStandardFonts; ++i) {
    if (i == 5 && keyword) break;
    // A slot that held a font before keeps its number.
    AHandle h = H_get(g_standard[i], cls) ? g_standard[i] : 0;
    if (!h) h = make_font(cls, g_standard[i], "standard font");
    // Second attempt, under a new number, for when the slot's old number could not be had again.
    if (!h) h = HBUILDV(cls, kFontObject, nullptr, __FILE__, __LINE__, "standard font", nullptr);
    if (!h) continue;
    if (!Whost().thin) {
      int32_t index = i;
      wb_font(100, font_record(h), &index);
    }
    g_standard[i] = h;
    tell_display(h);
  }
  // Has to follow the loop, which fills the slot that is shared here.
  if (keyword) g_standard[5] = g_standard[chosen - 1];
  return 0;
}

void Wexit_font(void) {
  const int cls = *Aui_w_class_font();
  if (!cls) return;
  for (AHandle h = H_next(0, cls); h;) {
    // Fetched before the free, because the walk cannot go on from a handle that is gone.
    const AHandle next = H_next(h, cls);
    if (!is_standard(h)) H_FREE(h, __FILE__, __LINE__, nullptr);
    h = next;
  }
  // Without this a later Winit_font would ask for the old numbers again.
  memset(g_standard, 0, sizeof g_standard);
  H_undeclare(cls);
  *Aui_w_class_font() = 0;
}

namespace {

int host_font(int code, AHandle font, void *record) {
  using F = int (*)(int, void *, void *);
  // The hook takes a pointer argument, so the handle number itself travels in it; the terminal's
  // wb_font gets the address of the record in that place.
  return Whost().hook<F>(Athinapp_w_fontFunc)(code, reinterpret_cast<void *>(static_cast<uintptr_t>(font)), record);
}

}  // namespace

int w_font(int code, AHandle font, void *record) {
  const int cls = *Aui_w_class_font();
  switch (code) {
    case FONT_SUPPORTED:
      return Whost().thin ? 2 : wb_font(1, nullptr, record);
    case FONT_CHOOSE_FONT:
      return Whost().thin ? host_font(code, font, record) : wb_font(code, nullptr, record);
    case FONT_GET_STANDARD: {
      // A missing record becomes index -1, which fails the range test and so answers 0, the same
      // as an empty slot.
      const int index = record ? static_cast<WFONT_INDEX *>(record)->index : -1;
      return index >= 0 && index < kStandardFonts ? static_cast<int>(g_standard[index]) : 0;
    }
    case FONT_CREATE:
    case FONT_CREATE_CLOSEST: {
      if (!cls) return 0;
      // For the two create codes the font argument is the number wanted, 0 for a new one, not an
      // existing font.
      const AHandle h = make_font(cls, font, "font");
      if (!h) return 0;
      const bool made = Whost().thin ? host_font(code, h, record) != 0 : wb_font(code, font_record(h), record) != 0;
      if (!made) {
        // Frees the number too, so that a later create can ask for it.
        H_FREE(h, __FILE__, __LINE__, nullptr);
        return 0;
      }
      tell_display(h);
      return static_cast<int>(h);
    }
    case FONT_DESTROY:
      if (!font_record(font) || is_standard(font)) return 0;
      // The backend comes before H_FREE because it still needs the record.
      if (Whost().thin) host_font(code, font, record);
      else wb_font(code, font_record(font), record);
      H_FREE(font, __FILE__, __LINE__, nullptr);
      return 1;
    case FONT_GET_SIZES:
      if (!font_record(font)) return 0;
      if (Whost().thin) {
        // The display host reported the font's sizes (TC_INIT_FONT); the
        // line height leaves half a character height between lines.
        const THIN_FONT_METRICS *m = static_cast<const THIN_FONT_METRICS *>(font_record(font));
        WFONT_SIZES *s = static_cast<WFONT_SIZES *>(record);
        if (!s) return 0;
        const int32_t v = m->metric[1];
        const int separation = ACGetValueShort("CELL_SEPARATION", 0);
        s->height = static_cast<int16_t>(v);
        s->width = static_cast<int16_t>(m->metric[0]);
        // Half the height is rounded up: 16 gives 16 + 8 = 24, and 15 gives 15 + 8 = 23.
        s->line_height = static_cast<int16_t>(v + (v + 1) / 2);
        s->separation = static_cast<int16_t>(separation < 0 ? 3 : separation);
        return 0;
      }
      wb_font(code, font_record(font), record);
      return 0;
    case FONT_GET_TEXTSIZE: {
      if (!font_record(font)) return 0;
      if (Whost().thin) return host_font(code, font, record);
      THIN_FONT_DESC *d = static_cast<THIN_FONT_DESC *>(record);
      // A description that names no existing canvas is measured on the current one. The number is
      // written into the caller's record and stays there after the call.
      if (d && !Wcanvas_record(d->measure_member)) {
        Wdo_interrupt(0, 0);
        d->measure_member = static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
      }
      return wb_font(code, font_record(font), record);
    }
    case FONT_DESCRIBE:
      if (!font_record(font)) return 0;
      return Whost().thin ? host_font(code, font, record) : wb_font(code, font_record(font), record);
    case FONT_SET_STANDARD: {
      const int index = record ? static_cast<WFONT_INDEX *>(record)->index : -1;
      // A dead font or an index out of range changes nothing, and the caller gets 0 either way.
      // The font displaced from the slot is not freed.
      if (font_record(font) && index >= 0 && index < kStandardFonts) g_standard[index] = font;
      return 0;
    }
    default: return 0;
  }
}

int Winit_palette(void) {
  static const AHandleType kPaletteType = {1, {0, 0}, 0, nullptr, nullptr};
  if (!w_class_palette) w_class_palette = H_declare(&kPaletteType);
  return 0;
}

void Wexit_palette(void) {
  if (!w_class_palette) return;
  // An application host has ended its connection by now: the display host
  // took its palettes with it, and the class frees the handles.
  for (AHandle h = Whost().thin ? 0 : H_next(0, w_class_palette); h;) {
    const AHandle next = H_next(h, w_class_palette);
    w_palette2(PALETTE_DESTROY, h, nullptr);
    h = next;
  }
  // Must come after the loop, since w_palette2 does nothing once the class number is 0.
  H_undeclare(w_class_palette);
  w_class_palette = 0;
}

namespace {

// The display host keeps an application host's palettes; a terminal's
// backend keeps its own.
int palette_work(int code, AHandle palette, void *record) {
  if (Whost().thin) {
    using F = int (*)(int, AHandle, void *);
    return Whost().hook<F>(Athinapp_w_palette2Func)(code, palette, record);
  }
  return wb_palette2(code, palette, record);
}

}  // namespace

int w_palette2(int code, AHandle palette, void *record) {
  if (!w_class_palette) return 0;
  if (code == PALETTE_CREATE) {
    const AHandle h = palette ? HNEWALIASV(w_class_palette, 1, palette, __FILE__, __LINE__, "palette", nullptr)
                              : HBUILDV(w_class_palette, 1, nullptr, __FILE__, __LINE__, "palette", nullptr);
    if (!h) return 0;
    if (Whost().thin) {
      palette_work(code, h, record);  // the display host answers nothing
      return static_cast<int>(h);
    }
    if (!palette_work(code, h, record)) {
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
    // The first palette made on a display host becomes the system palette; later ones do not
    // replace it while it is set.
    if (*Aui_w_display_host() && !WhSysPalette) WhSysPalette = h;
    return static_cast<int>(h);
  }
  if (code == PALETTE_DESTROY) {
    // A second destroy of the same palette ends here with 0, before the backend is called.
    if (!H_get(palette, w_class_palette)) return 0;
    palette_work(code, palette, record);
    H_FREE(palette, __FILE__, __LINE__, nullptr);
    return 1;
  }
  return 0;
}


