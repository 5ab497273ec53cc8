// The remote menu form: TC_W_MENU with the operation as method. Menu
// handles are this side's (the menu class); the display host builds the
// real menus. Destroying a menu destroys the menus it owns first.
#include <string.h>

#include <set>

#include "kelmo/handle.h"
#include "ui/thin/internal/form.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/uivars.h"

using thin::Pack;
using thin::Unpack;
using thin::request;

namespace {

constexpr int kNew = 1, kDestroy = 2, kAdd = 3, kChange = 4, kInput = 12, kNewPopup = 26;
// Deeper nesting than any menu bar has: the walk stops there.
constexpr int kMaxDepth = 64;

// What this side keeps in a menu handle: the menu that owns it.
struct MenuRecord {
  uint32_t owner;
};

MenuRecord *menu(AHandle h) {
  const int cls = *Aui_w_class_menu();
  return cls && h ? static_cast<MenuRecord *>(H_get(h, cls)) : nullptr;
}

// Destroys the menus that menu owns, then menu; the handle that followed
// it. A menu that owns itself, or one met again, ends the walk without
// being freed; 0 then.
AHandle destroy_tree(AHandle m, int depth, std::set<AHandle> &seen, bool *stop) {
  const int cls = *Aui_w_class_menu();
  if (!cls || depth > kMaxDepth || !seen.insert(m).second) {
    *stop = true;
    return 0;
  }
  for (AHandle h = H_next(0, cls); h && !*stop;) {
    MenuRecord *r = menu(h);
    if (r && h != m && r->owner == h) {
      // Owns itself: the walk ends here.
      *stop = true;
      return 0;
    }
    if (r && h != m && r->owner == m) {
      h = destroy_tree(h, depth + 1, seen, stop);
      continue;
    }
    h = H_next(h, cls);
  }
  if (*stop) return 0;
  const AHandle next = H_next(m, cls);
  H_FREE(m, __FILE__, __LINE__, nullptr);
  return next;
}

}  // namespace

extern "C" uint32_t Athinapp_destroy_menu_tree(uint32_t m) {
  if (!menu(m)) return 0;
  std::set<AHandle> seen;
  bool stop = false;
  return destroy_tree(m, 0, seen, &stop);
}

extern "C" int Athinapp_w_menu(int operation, uint32_t m, int item, int value, const char *text, int value2,
                               uint32_t submenu) {
  int result = 1;
  if (operation == kNew || operation == kNewPopup) {
    const int cls = *Aui_w_class_menu();
    m = cls ? HBUILDV(cls, 64, nullptr, __FILE__, __LINE__, "menu", nullptr) : 0;
    if (!m) return 0;
    result = static_cast<int>(m);
  }
  const bool needs_menu = operation == kDestroy || operation == kAdd || operation == 27 ||
                          (operation >= kChange && operation <= 7);
  const bool needs_item = (operation >= kChange && operation <= 9);
  if ((needs_menu && !menu(m)) || (needs_item && item < 0)) return 0;
  Pack p;
  p.u32(m).i32(item).i32(value);
  if (operation == kAdd || operation == kChange) p.sz(text);
  else p.sz(nullptr);
  p.i32(value2).u32(submenu);
  if (operation == kInput) {
    unsigned char r[4];
    if (!request(TC_W_MENU, operation, p, true, r, 4, 4)) return 0;
    Unpack u(r, 4);
    int32_t v = 0;
    return u.i32(&v) ? v : 0;
  }
  if (!request(TC_W_MENU, operation, p, false)) {
    if (operation == kNew || operation == kNewPopup) H_FREE(m, __FILE__, __LINE__, nullptr);
    return 0;
  }
  if (operation == kDestroy) Athinapp_destroy_menu_tree(m);
  else if (operation == kAdd && submenu)
    if (MenuRecord *s = menu(submenu)) s->owner = m;
  return result;
}
