// The frame of the screen manager: the signal-handler table, the deferred
// interrupt routines and the pass-through calls.
#include "ui/internal/scrmgr.h"

#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/standin.h"
#include "ui/term/internal/termbase.h"
#include "zakterm/termbase.h"

// ---- Signals ----

void *w_signal(int index, void *handler) {
  if (index < 0 || index > 2) return nullptr;
  void *previous = Wsignals[index];
  if (handler == W_SIGNAL_PEEK) return previous;
  Wsig_active[index] = 0;
  if (handler == W_SIGNAL_CLEAR) return previous;
  if (handler != W_SIGNAL_RESEND) Wsignals[index] = handler;
  if (Whost().thin)
    Whost().hook<void *(*)(int, void *)>(Athinapp_w_signalFunc)(index, Wsignals[index]);
  else
    wb_signal(index, Wsignals[index]);
  return previous;
}

// ---- Deferred interrupt routines ----

namespace {

struct InterruptSlot {
  WInterruptFunc routine;
  unsigned char level;
  unsigned char urgent;
};

InterruptSlot g_live[2];
InterruptSlot g_taken[2];  // the routines the outermost Wdo_interrupt took
int g_interrupt_depth = 0;

bool any_live() { return g_live[0].routine || g_live[1].routine; }

}  // namespace

int w_set_interrupt(WInterruptFunc routine, int operation, int level, int urgent) {
  if (operation == 0) {
    for (InterruptSlot &s : g_live) {
      if (s.routine) continue;
      s = {routine, static_cast<unsigned char>(level), static_cast<unsigned char>(urgent != 0)};
      Winterrupt = 1;
      return 1;
    }
    return 0;
  }
  if (operation == 1) {
    for (InterruptSlot &s : g_live) {
      if (!s.routine || s.routine != routine) continue;
      s = {};
      Winterrupt = any_live() ? 1 : 0;
      return 1;
    }
    // While the routines run they are out of their slots: a routine removed
    // then must not come back when the run puts the others back.
    if (g_interrupt_depth > 0) {
      for (InterruptSlot &s : g_taken) {
        if (!s.routine || s.routine != routine) continue;
        s = {};
        return 1;
      }
    }
    return 0;
  }
  return 0;
}

void Wdo_interrupt(int level, int urgent) {
  if (g_interrupt_depth == 0) {
    g_taken[0] = g_live[0];
    g_taken[1] = g_live[1];
    g_live[0] = g_live[1] = {};
  }
  ++g_interrupt_depth;
  for (InterruptSlot &s : g_taken) {
    if (!s.routine) continue;
    if (!(level >= s.level || (urgent && s.urgent))) continue;
    WInterruptFunc routine = s.routine;
    s = {};
    routine(level);
  }
  if (--g_interrupt_depth > 0) return;
  // Routines that were not due go back; a routine installed meanwhile keeps
  // its slot, and the one that was there takes the other free slot.
  for (int i = 0; i < 2; ++i) {
    if (!g_taken[i].routine) continue;
    InterruptSlot *home = !g_live[i].routine ? &g_live[i] : !g_live[1 - i].routine ? &g_live[1 - i] : nullptr;
    if (home) *home = g_taken[i];
    g_taken[i] = {};
  }
  Winterrupt = any_live() ? 1 : 0;
}

// ---- Pass-through calls ----

int w_is_allowed(void) { return 1; }

void **w_register_cobol_func(void *routine) {
  w3cobolFunc = routine;
  return &w3cobolFunc;
}

namespace {

void release_field(AHandle handle) {
  WField *field = static_cast<WField *>(H_get(handle, Wfield_class));
  if (!field) return;
  if (field->text) Afree(field->text, __FILE__, __LINE__, nullptr);
  for (void *&buffer : field->buffers) {
    if (buffer) Afree(buffer, __FILE__, __LINE__, nullptr);
    buffer = nullptr;
  }
  field->text = nullptr;
}

}  // namespace

int Wregister_Wfield_class(void) {
  if (Wfield_class == 0) {
    AHandleType type = {};
    type.size = sizeof(WField);
    type.mem_class = 3;  // windows
    type.release = release_field;
    Wfield_class = H_declare(&type);
  }
  return Wfield_class;
}

char *w_cmd_in(char *buffer, int size) {
  if (Winterrupt) Wdo_interrupt(1, 1);
  // The line is typed where the cursor shows.
  if (Wcanvas_list_used()) {
    wb_cursor(0);
    Wcursor_shape = 0;
  }
  return wb_stdin(buffer, size);
}

void w_cmd_out(const char *text, int flags) {
  if (Winterrupt) Wdo_interrupt(0, 0);
  wb_stdout(text, flags);
}
