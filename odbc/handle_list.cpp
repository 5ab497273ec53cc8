// Handle lists: intrusive nodes and link nodes, with a cursor that marks
// the last append or the position of an iteration.
#include "odbc/internal/handle_list.h"

#include <stdlib.h>

namespace vxodbc {

namespace {

struct Link {
  Link *next;
  void *item;
};

void *&next_of(void *node) { return *static_cast<void **>(node); }

}  // namespace

int list_append_node(handle_list_t *l, void *node) {
  if (!l || !node) return -2;
  next_of(node) = nullptr;
  if (!l->head)
    l->head = node;
  else
    next_of(l->tail) = node;
  l->tail = l->cursor = node;
  return 0;
}

int list_append_item(handle_list_t *l, void *item) {
  if (!l) return -2;
  Link *link = static_cast<Link *>(calloc(1, sizeof(Link)));
  if (!link) return -1;
  link->item = item;
  return list_append_node(l, link);
}

int list_remove_node(handle_list_t *l, void *node) {
  if (!l || !node) return -2;
  void *prev = nullptr;
  void *n = l->head;
  while (n && n != node) {
    prev = n;
    n = next_of(n);
  }
  if (!n) return -2;
  void *succ = next_of(n);
  if (prev)
    next_of(prev) = succ;
  else
    l->head = succ;
  if (l->tail == n) l->tail = prev;
  if (l->cursor == n) l->cursor = succ;
  if (!l->head) l->cursor = l->tail = nullptr;
  next_of(n) = nullptr;
  return 0;
}

int list_remove_item(handle_list_t *l, void *item) {
  if (!l) return -2;
  for (Link *n = static_cast<Link *>(l->head); n; n = n->next) {
    if (n->item != item) continue;
    list_remove_node(l, n);
    free(n);
    return 0;
  }
  return -2;
}

void *list_next_node(handle_list_t *l) {
  if (!l || !l->head) return nullptr;
  l->cursor = l->cursor ? next_of(l->cursor) : l->head;
  return l->cursor;
}

void *list_next_item(handle_list_t *l) {
  Link *n = static_cast<Link *>(list_next_node(l));
  return n ? n->item : nullptr;
}

int list_count(const handle_list_t *l) {
  int count = 0;
  for (void *n = l ? l->head : nullptr; n; n = next_of(n)) ++count;
  return count;
}

int list_has_node(const handle_list_t *l, const void *node) {
  if (!l || !node) return -2;
  if (l->cursor == node) return 0;
  for (void *n = l->head; n; n = next_of(n))
    if (n == node) return 0;
  return -2;
}

int list_has_item(const handle_list_t *l, const void *item) {
  if (!l) return -2;
  if (l->cursor && static_cast<const Link *>(l->cursor)->item == item) return 0;
  for (const Link *n = static_cast<const Link *>(l->head); n; n = n->next)
    if (n->item == item) return 0;
  return -2;
}

}  // namespace vxodbc
