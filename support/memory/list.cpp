// Doubly linked lists of data words. A list may own its data through a
// release callback, which runs when a node is unlinked.
#include "kelmo/list.h"

#include <cstdarg>
#include <cstdint>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "support/memory/internal/alloc.h"

namespace {

constexpr const char *kDefaultDescription = "list type";

// Forwards a collected argument list to a callee that consumes it, leaving the
// caller's copy usable for the next callee.
struct ArgsCopy {
  explicit ArgsCopy(va_list args) { va_copy(ap, args); }
  ~ArgsCopy() { va_end(ap); }
  ArgsCopy(const ArgsCopy &) = delete;
  ArgsCopy &operator=(const ArgsCopy &) = delete;
  va_list ap;
};

AHandle as_handle(void *data) {
  return static_cast<AHandle>(reinterpret_cast<std::uintptr_t>(data));
}

// Releases one data word through the list's callback. The built-in callbacks
// take only the data word, so they are recognised by address and their
// file-and-line forms are called instead: the release is then charged to the
// caller that unlinked the node, not to this file.
void release_data(AListReleaseFunc release, void *data, const char *file, int line,
                  const char *fmt, va_list args) {
  ArgsCopy c(args);
  if (release == L_M_free) {
    kelmo::vfree(data, file, line, fmt, c.ap);
  } else if (release == L_H_free) {
    H_free(as_handle(data), file, line, fmt, c.ap);
  } else if (release == L_L_free) {
    L_free(static_cast<AList *>(data), file, line, fmt, c.ap);
  } else {
    release(data);
  }
}

// Puts an unlinked node into its list before `position` (L_AT_END: after
// the last node; L_AT_START: before the first).
void chain_in(AList *list, AListNode *node, AListNode *position) {
  AListNode *before = position == L_AT_START ? list->first : position;  // null: at the end
  node->list = list;
  node->next = before;
  node->prev = before ? before->prev : list->last;
  if (node->prev)
    node->prev->next = node;
  else
    list->first = node;
  if (before)
    before->prev = node;
  else
    list->last = node;
}

void chain_out(AListNode *node) {
  AList *list = node->list;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->last = node->prev;
  node->next = node->prev = nullptr;
}

// A position is usable when it is one of the two ends or a node of `list`.
bool valid_position(const AList *list, const AListNode *position) {
  return position == L_AT_END || position == L_AT_START || position->list == list;
}

// The trace of an operation: the caller's when given, else the default one.
// Each helper below collects the default trace's arguments into a va_list.
AList *new_traced(const AListDesc *desc, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AList *l = L_new(desc, file, line, fmt, ap);
  va_end(ap);
  return l;
}

AListNode *link_traced(void *data, AList *list, AListNode *position, const char *file, int line,
                       const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AListNode *n = L_link(data, list, position, file, line, fmt, ap);
  va_end(ap);
  return n;
}

void unlink_traced(AListNode *node, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  L_unlink(node, file, line, fmt, ap);
  va_end(ap);
}

void clear_traced(AList *list, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  L_clear(list, file, line, fmt, ap);
  va_end(ap);
}

void free_record_traced(AList *list, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kelmo::vfree(list, file, line, fmt, ap);
  va_end(ap);
}

}  // namespace

extern "C" {

KELMO_API void L_M_free(void *data) { Afree(data, __FILE__, __LINE__, nullptr); }

KELMO_API void L_H_free(void *data) { H_FREE(as_handle(data), __FILE__, __LINE__, nullptr); }

KELMO_API void L_L_free(void *data) {
  L_FREE(static_cast<AList *>(data), __FILE__, __LINE__, nullptr);
}

KELMO_API AList *L_new(const AListDesc *desc, const char *file, int line, const char *fmt,
                       va_list args) {
  if (!desc) return nullptr;
  if (!fmt) return new_traced(desc, file, line, "L_new()");
  const char *description = desc->description ? desc->description : kDefaultDescription;
  auto *list = static_cast<AList *>(
      kelmo::vmalloc(sizeof(AList), A_MEM_CLASS_OVERHEAD, file, line, description, fmt, args));
  if (!list) return nullptr;
  list->first = list->last = nullptr;
  list->count = 0;
  list->release = desc->release;
  list->description = description;
  return list;
}

KELMO_API AList *L_NEW(const AListDesc *desc, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AList *l = L_new(desc, file, line, fmt, ap);
  va_end(ap);
  return l;
}

KELMO_API AListNode *L_link(void *data, AList *list, AListNode *position, const char *file,
                            int line, const char *fmt, va_list args) {
  if (!list || !valid_position(list, position)) return nullptr;
  if (!fmt) return link_traced(data, list, position, file, line, "L_link(%p, %p, %p)", data,
                               static_cast<void *>(list), static_cast<void *>(position));
  auto *node = static_cast<AListNode *>(kelmo::vmalloc(
      sizeof(AListNode), A_MEM_CLASS_OVERHEAD, file, line, list->description, fmt, args));
  if (!node) return nullptr;
  node->data = data;
  chain_in(list, node, position);
  list->count++;
  return node;
}

KELMO_API AListNode *L_LINK(void *data, AList *list, AListNode *position, const char *file,
                            int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AListNode *n = L_link(data, list, position, file, line, fmt, ap);
  va_end(ap);
  return n;
}

KELMO_API void L_unlink(AListNode *node, const char *file, int line, const char *fmt,
                        va_list args) {
  if (!node || !node->list) return;
  if (!fmt) return unlink_traced(node, file, line, "L_unlink(%p)", static_cast<void *>(node));
  AList *list = node->list;
  // The data goes first, while the node is still in its chain; the node
  // block is freed last.
  if (list->release) release_data(list->release, node->data, file, line, fmt, args);
  chain_out(node);
  list->count--;
  node->list = nullptr;
  ArgsCopy c(args);
  kelmo::vfree(node, file, line, fmt, c.ap);
}

KELMO_API void L_UNLINK(AListNode *node, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  L_unlink(node, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API void L_clear(AList *list, const char *file, int line, const char *fmt, va_list args) {
  if (!list) return;
  if (!fmt) return clear_traced(list, file, line, "L_clear(%p)", static_cast<void *>(list));
  while (AListNode *first = list->first) {
    ArgsCopy c(args);
    L_unlink(first, file, line, fmt, c.ap);
    // A first node that unlinking leaves in place would loop forever.
    if (list->first == first) break;
  }
}

KELMO_API void L_CLEAR(AList *list, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  L_clear(list, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API void L_free(AList *list, const char *file, int line, const char *fmt, va_list args) {
  if (!list) return;
  if (!fmt) {
    clear_traced(list, file, line, "L_clear(%p)", static_cast<void *>(list));
    free_record_traced(list, file, line, "L_free(%p)", static_cast<void *>(list));
    return;
  }
  {
    ArgsCopy c(args);
    L_clear(list, file, line, fmt, c.ap);
  }
  ArgsCopy c(args);
  kelmo::vfree(list, file, line, fmt, c.ap);
}

KELMO_API void L_FREE(AList *list, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  L_free(list, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API AListNode *L_SEARCH(const AList *list, const void *data) {
  if (!list) return nullptr;
  for (AListNode *n = list->first; n; n = n->next)
    if (n->data == data) return n;
  return nullptr;
}

KELMO_API int L_PROCESS(AList *list, int (*function)(void *data, void *argument), void *argument) {
  if (!list || !function) return 0;
  int calls = 0;
  for (AListNode *n = list->first; n;) {
    AListNode *next = n->next;  // the function may unlink n
    ++calls;
    if (function(n->data, argument)) break;
    n = next;
  }
  return calls;
}

KELMO_API int L_PROCESS_REVERSE(AList *list, int (*function)(void *data, void *argument),
                                void *argument) {
  if (!list || !function) return 0;
  int calls = 0;
  for (AListNode *n = list->last; n;) {
    AListNode *prev = n->prev;  // the function may unlink n
    ++calls;
    if (function(n->data, argument)) break;
    n = prev;
  }
  return calls;
}

KELMO_API void L_move(AListNode *node, AListNode *position) {
  if (!node || !node->list) return;
  AList *list = node->list;
  if (!valid_position(list, position) || position == node) return;
  // Already in place: before the first, after the last, or just before `position`.
  if (position == L_AT_START ? list->first == node
                             : (position == L_AT_END ? list->last == node : node->next == position))
    return;
  chain_out(node);
  chain_in(list, node, position);
}

KELMO_API void L_reverse(AList *list, int n) {
  if (!list || n < 0 || n == 1 || !list->first) return;
  // Detach the first n nodes (all when n is 0 or at least the count),
  // reverse them, and join them back in front of the rest.
  AListNode *head = list->first;
  AListNode *tail = head;
  for (int i = 1; (n == 0 || i < n) && tail->next; ++i) tail = tail->next;
  AListNode *rest = tail->next;
  AListNode *prev = rest;
  for (AListNode *cur = head; cur != rest;) {
    AListNode *next = cur->next;
    cur->next = prev;
    cur->prev = next == rest ? nullptr : next;
    prev = cur;
    cur = next;
  }
  // `tail` is now the first node, `head` the last of the reversed run.
  tail->prev = nullptr;
  list->first = tail;
  if (rest)
    rest->prev = head;
  else
    list->last = head;
}

KELMO_API AListReleaseFunc L_set_callback(AList *list, AListReleaseFunc callback) {
  if (!list) return nullptr;
  AListReleaseFunc old = list->release;
  list->release = callback;
  return old;
}

}  // extern "C"
