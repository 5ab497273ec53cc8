// The grid's property tables: per-column and per-line tables that the
// property words of a grid point to, the column data types, and the tab
// conversions of its special values. A terminal draws no grid; the tables
// serve the display host's model and the program's reads.
#include <string.h>

#include "ui/controls/internal/control.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/grid.h"

namespace {

template <typename T>
T *table_of(WCONTROL *c, int code) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(*Wctl_prop_word(c, code)));
}

// The table behind property code, made with count entries of fill when
// missing.
template <typename T>
T *table(WCONTROL *c, int code, int count, T fill, const char *tag) {
  if (T *t = table_of<T>(c, code)) return t;
  auto *t = static_cast<T *>(Aui_allocate(static_cast<unsigned>(count) * sizeof(T), __FILE__, __LINE__, tag));
  if (!t) return nullptr;
  for (int i = 0; i < count; ++i) t[i] = fill;
  *Wctl_prop_word(c, code) = static_cast<int64_t>(reinterpret_cast<uintptr_t>(t));
  return t;
}

void free_table(WCONTROL *c, int code) {
  int64_t *word = Wctl_prop_word(c, code);
  Afree_ui(reinterpret_cast<void *>(static_cast<uintptr_t>(*word)));
  *word = 0;
}

// Puts value into the first empty entry; false when the table is full.
template <typename T>
bool append(T *t, int count, T empty, T value) {
  for (int i = 0; i < count; ++i)
    if (t[i] == empty) {
      t[i] = value;
      return true;
    }
  return false;
}

// The backend gets the table pointer (or 0 once freed); the word keeps it.
int tell_backend(AHandle h, WCONTROL *c, const CONTROL_PROP *p) {
  CONTROL_PROP q = *p;
  q.number = *Wctl_prop_word(c, p->code);
  return wb_control(CONTROL_SET_PROP, h, &q) ? 1 : 0;
}

bool blank_text(const CONTROL_PROP *p) {
  if (!p->text || p->text_length <= 0) return true;
  for (int i = 0; i < p->text_length; ++i)
    if (p->text[i] != ' ') return false;
  return true;
}

int16_t alignment_code(const CONTROL_PROP *p) {
  int i = 0;
  while (i < p->text_length && p->text[i] == ' ') ++i;
  const char l = p->text[i];
  return l == 'L' || l == 'l' ? -1 : l == 'C' || l == 'c' ? -3 : l == 'R' || l == 'r' ? -2 : -4;
}

}  // namespace

int Wgrid_set(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const int code = p->code;
  if ((code == 1 || code == 2 || code == 6 || code == 10) && !(c->style & kStyleFixedHeight)) Wqueue_resize(h);
  switch (code) {
    case 1:
    case 10: {
      if (p->number == -1) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      int64_t *t = table<int64_t>(c, code, 10, -1, "grid row data");
      if (!t || !append<int64_t>(t, 10, -1, p->number)) return 0;
      return tell_backend(h, c, p);
    }
    case 5:
    case 6: {
      if (p->number == 0) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      // One entry more than the table holds keeps it 0-ended for the
      // tab conversions.
      int16_t *t = table<int16_t>(c, code, kGridPositions + 1, 0, "grid row data");
      if (!t || !append<int16_t>(t, kGridPositions, 0, static_cast<int16_t>(p->number))) return 0;
      if (code == 6 && t[0] != 1) {
        // Columns start at position 1; the first position given moves up.
        int n = 0;
        while (n < kGridPositions && t[n]) ++n;
        if (n < kGridPositions) {
          memmove(t + 1, t, static_cast<size_t>(n) * sizeof *t);
          t[0] = 1;
        }
      }
      return tell_backend(h, c, p);
    }
    case 8:
    case 9: {
      if (p->number == -1) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      int16_t *t = table<int16_t>(c, code, kGridPositions, -1, "grid row data");
      if (!t || !append<int16_t>(t, kGridPositions, -1, static_cast<int16_t>(p->number))) return 0;
      return tell_backend(h, c, p);
    }
    case 7:
    case 49: {
      if (blank_text(p)) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      int16_t *t = table<int16_t>(c, code, kGridPositions, 0, "grid row data");
      if (!t || !append<int16_t>(t, kGridPositions, 0, alignment_code(p))) return 0;
      return tell_backend(h, c, p);
    }
    case 13:
    case 16:
    case 43: {
      if (p->number == -1 && code != 16) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      // The grid model fills the current column's entry.
      WGRID model{};
      model.properties = Wctl_prop_word(c, 1) - 1;
      if (code == 13) {
        if (!table<int64_t>(c, code, kGridColumns, -1, "grid font data")) return 0;
        WgridSetColumnColor(&model, p);
      } else if (code == 16) {
        if (!table<int32_t>(c, code, kGridColumns, 0, "grid font data")) return 0;
        WgridSetColumnFont(&model, p);
      } else {
        if (!table<int16_t>(c, code, kGridColumns, -1, "grid font data")) return 0;
        WgridSetColumnProtection(&model, p);
      }
      return tell_backend(h, c, p);
    }
    case 28: {
      if (p->text && p->text_length > 99) return 0;
      if (blank_text(p)) {
        free_table(c, code);
        return tell_backend(h, c, p);
      }
      char text[100];
      memcpy(text, p->text, static_cast<size_t>(p->text_length));
      text[p->text_length] = '\0';
      int64_t *t = table<int64_t>(c, code, kGridColumns, 0, "grid row data");
      if (!t || !append<int64_t>(t, kGridColumns, 0, WgridEncodeDataType(text))) return 0;
      return tell_backend(h, c, p);
    }
    default:
      if (!wb_control(CONTROL_SET_PROP, h, p)) return 0;
      *Wctl_prop_word(c, code) = p->number;
      return 1;
  }
}

int Wgrid_clear(AHandle h, WCONTROL *, CONTROL_PROP *p) {
  CONTROL_PROP q{};
  q.index = 1;
  q.code = p->code;
  switch (p->code) {
    case 7: case 28: case 49: q.text = const_cast<char *>(""); break;
    case 1: case 8: case 9: case 10: q.number = -1; break;
    case 5: case 6: q.number = 0; break;
    default: return 1;
  }
  return w_control(CONTROL_SET_PROP, h, &q);
}

void Wgrid_destroy(AHandle, WCONTROL *c) {
  for (int code : {1, 5, 6, 7, 8, 9, 10, 13, 16, 28, 43, 49}) free_table(c, code);
}

namespace {
const int16_t *grid_positions(WCONTROL *c) { return table_of<int16_t>(c, 5); }
}  // namespace

int Wgrid_set_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  const bool tabbed = p->code == kSpecialBase + 1 || p->code == kSpecialBase + 5;
  if (!tabbed || !grid_positions(c) || !p->text) return wb_control(CONTROL_SET_PROP, h, p) ? 1 : 0;
  CONTROL_PROP q = *p;
  int n = 0;
  q.text = Wctl_compress(p->text, p->text_length, grid_positions(c), kGridColumns, &n);
  if (!q.text) return 0;
  q.text_length = n;
  return wb_control(CONTROL_SET_PROP, h, &q) ? 1 : 0;
}

int Wgrid_get_special(AHandle h, WCONTROL *c, CONTROL_PROP *p) {
  if (p->code != kSpecialBase + 5 || !grid_positions(c) || !p->text) return wb_control(CONTROL_GET_PROP, h, p) ? 1 : 0;
  const int room = p->text_length + 30 + 110;
  char *scratch = Wctl_scratch(room + 1);
  if (!scratch) return 0;
  CONTROL_PROP q = *p;
  q.text = scratch;
  q.text_length = room;
  if (!wb_control(CONTROL_GET_PROP, h, &q)) return 0;
  p->text_length = Wctl_expand(scratch, q.text_length, grid_positions(c), kGridColumns, p->text, p->text_length);
  return 1;
}
