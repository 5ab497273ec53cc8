// The lexer location stack on a dynamic array of the support library.
#include "sort/location.h"

#include "kelmo/array.h"

namespace zaksort {
namespace {

LocationEntry *g_stack = nullptr;
LookaheadQuery g_lookahead = nullptr;

bool lookahead_held() { return g_lookahead && g_lookahead(); }

}  // namespace

void location_set_lookahead_query(LookaheadQuery query) { g_lookahead = query; }

void location_push(uint32_t line, uint32_t column) {
  if (!g_stack) {
    AArrayDesc desc{sizeof(LocationEntry), 16, 0, "lexer location stack"};
    g_stack = static_cast<LocationEntry *>(ARRAY_new(&desc, "sort/take.l", __LINE__));
    if (!g_stack) return;
  }
  LocationEntry e{line, column};
  // A failed append frees nothing and returns null: the old array is then
  // dropped with its entries and a new one starts at the next token.
  void *grown = ARRAY_insert(g_stack, &e, -1, "sort/take.l", __LINE__);
  if (!grown) ARRAY_free(g_stack, "sort/take.l", __LINE__);
  g_stack = static_cast<LocationEntry *>(grown);
}

int location_count() { return static_cast<int>(Array_count(g_stack)); }

void location_pop(int n) {
  int count = location_count();
  if (n <= 0 || count == 0) return;
  int keep_top = lookahead_held() ? 1 : 0;
  if (n > count - keep_top) return;
  int first = count - keep_top - n;
  if (keep_top) g_stack[first] = g_stack[count - 1];
  Array_delete_multi(g_stack, first + keep_top, n);
}

bool location_get(int k, LocationEntry *entry) {
  int count = location_count();
  if (count == 0) return false;
  int index;
  if (k < 0) {
    index = count - 1;
  } else {
    index = count - 1 - (lookahead_held() ? 1 : 0) - k;
  }
  if (index < 0) return false;
  *entry = g_stack[index];
  return true;
}

void location_stack_free() {
  ARRAY_free(g_stack, "sort/take.l", __LINE__);
  g_stack = nullptr;
}

}  // namespace zaksort
