// Singly linked handle lists: intrusive nodes (records whose first field
// is the pointer to the next node) or 16-byte link nodes {next, item}.
#pragma once

namespace vxodbc {

struct handle_list_t {
  void *head;
  void *cursor;  // the last append, or the iteration's position
  void *tail;
};

// 0, or -2 for a null argument or an element not in the list.
int list_append_node(handle_list_t *list, void *node);
int list_append_item(handle_list_t *list, void *item);  // -1 without memory
int list_remove_node(handle_list_t *list, void *node);
int list_remove_item(handle_list_t *list, void *item);
// Moves the cursor on (from the head when it is at no node) and returns
// the new cursor, null at the end.
void *list_next_node(handle_list_t *list);
void *list_next_item(handle_list_t *list);
int list_count(const handle_list_t *list);
int list_has_node(const handle_list_t *list, const void *node);
int list_has_item(const handle_list_t *list, const void *item);

}  // namespace vxodbc
