// The jump-mark stack: a dynamic array of {kind, jump buffer}, newest last.
// Nothing in this file holds an object with a destructor across a jump.
#include "kelmo/jumpmark.h"

#include <cassert>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/libthread.h"
#include "support/stdlib/internal/jumpmark.h"

namespace kelmo {

int g_no_jump_zones = 0;

namespace {

struct JumpEntry {
  int kind;
  jmp_buf buffer;
};

JumpEntry *g_stack = nullptr;

int count() { return static_cast<int>(Array_count(g_stack)); }

void pop() {
  if (count() > 0) Array_delete_multi(g_stack, count() - 1, 1);
}

// Deletes the entries above the newest of that kind; returns its index, or
// -1 after deleting everything when there is none.
int unwind_to(int kind) {
  while (count() > 0 && g_stack[count() - 1].kind != kind) pop();
  return count() - 1;
}

}  // namespace
}  // namespace kelmo

using kelmo::g_stack;

extern "C" {

KELMO_API jmp_buf *Asetjmp_new(int kind) {
  if (!Astdlib_start()) return nullptr;
  if (!g_stack) {
    AArrayDesc desc = {sizeof(kelmo::JumpEntry), 10, A_MEM_CLASS_OVERHEAD, "Asetjmp stack"};
    g_stack = static_cast<kelmo::JumpEntry *>(ARRAY_new(&desc, __FILE__, __LINE__));
    if (!g_stack) return nullptr;
  }
  int index = 0;
  void *grown = Array_getNext(g_stack, &index, __FILE__, __LINE__);
  if (!grown) return nullptr;
  g_stack = static_cast<kelmo::JumpEntry *>(grown);
  g_stack[index].kind = kind;
  return &g_stack[index].buffer;
}

KELMO_API int Asetjmp_mark(void) { return kelmo::count(); }

KELMO_API void Asetjmp_cut(int depth) {
  if (depth < 0) depth = 0;
  while (kelmo::count() > depth) kelmo::pop();
}

KELMO_API jmp_buf *Asetjmp_find(int kind) {
  for (int i = kelmo::count() - 1; i >= 0; --i)
    if (g_stack[i].kind == kind) return &g_stack[i].buffer;
  return nullptr;
}

KELMO_API void Asetjmp_remove(int kind) {
  if (kelmo::unwind_to(kind) >= 0) kelmo::pop();
}

KELMO_API void Alongjmp(int kind, int value) {
  int index = kelmo::unwind_to(kind);
  if (index < 0) return;
  // The copy is taken first: deleting the entry may change the array.
  kelmo::JumpEntry target;
  std::memcpy(&target, &g_stack[index], sizeof target);
  kelmo::pop();
  assert(kelmo::g_no_jump_zones == 0 && "a jump would skip C++ destructors");
  longjmp(target.buffer, value);
}

KELMO_API void Asetjmp_done(void) {
  ARRAY_free(g_stack, __FILE__, __LINE__);
  g_stack = nullptr;
}

}  // extern "C"
