// The user-interface state record: created by the first accessor call, kept
// for the rest of the process.
#include "zakterm/uivars.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "ui/internal/uivars.h"

static_assert(sizeof(WIND) == 20, "the window record is 20 packed bytes");

namespace {

UI_THREAD_DATA *g_record = nullptr;
char g_num_chars[] = " 0123456789.,+-";

// The callers never test an accessor's result, so a record that cannot be
// made ends the process the way the support library ends it when memory
// runs out.
[[noreturn]] void out_of_memory() {
  const char *text = message_get(827, 0, "*** Out of Memory ***\n");
  if (eputs(text) <= 0) {
    ssize_t written = ::write(2, text, strlen(text));
    (void)written;  // nothing more can be done
  }
  exit(255);
}

UI_THREAD_DATA *create() {
  void *block = Aui_allocate(sizeof(UI_THREAD_DATA), "ui/uivars.c", __LINE__,
                             "User interface thread data");
  if (!block) out_of_memory();
  UI_THREAD_DATA *r = static_cast<UI_THREAD_DATA *>(block);
  for (int i = 0; i < 256; ++i) r->w_default_tbl[i] = static_cast<unsigned char>(i);
  r->w_clr_tbl = r->w_default_tbl;
  r->w_intdec = 1;
  r->w_timeout = -1;
  r->w_num_chars = g_num_chars;
  r->w_trans_in = 1;
  r->Wqueued_events = r->Wevent_stack;
  r->w_semantics = 81;
  return r;
}

void *default_allocate(unsigned int size, const char *file, int line, const char *description) {
  return Amalloc(size, 0, file, line, description, nullptr);
}

AuiAllocator g_allocate = default_allocate;

}  // namespace

void *Aui_allocate(unsigned int size, const char *file, int line, const char *description) {
  return g_allocate(size, file, line, description);
}

AuiAllocator Aui_set_allocator(AuiAllocator allocator) {
  AuiAllocator previous = g_allocate;
  g_allocate = allocator ? allocator : default_allocate;
  return previous;
}

UI_THREAD_DATA *Aui_record(void) {
  if (__builtin_expect(g_record == nullptr, 0)) g_record = create();
  return g_record;
}

// Each accessor: one test and one address computation once the record exists.
#define AUI_DEFINE_ACCESSOR(type, member) \
  ZAKTERM_API Aui_##member##_t Aui_##member(void) { \
    return reinterpret_cast<Aui_##member##_t>(&Aui_record()->member); \
  }
extern "C" {
AUI_MEMBERS(AUI_DEFINE_ACCESSOR)
}
#undef AUI_DEFINE_ACCESSOR
