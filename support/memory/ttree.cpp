// Ternary search trees: NUL-terminated texts mapped to data words, listed in
// ascending order of their bytes taken as signed characters.
#include "kelmo/ttree.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "support/memory/internal/alloc.h"

namespace {

// Nodes are allocated a block at a time, so only a node with this flag holds an address that may
// be passed to Afree.
constexpr unsigned char kBlockHead = 0x01;  // first node of an allocated block
constexpr unsigned char kRemoved = 0x02;    // key removed; its value reads as 0

// The rest of a key as one block of nodes chained through their equal links,
// ending in the node of character 0 that holds the value.
ATtreeNode *new_branch(const char *key, void *value, const char *file, int line,
                       const char *description, const char *fmt, va_list args) {
  size_t len = std::strlen(key);
  // Keeps the byte count, (len + 1) times the node size, within unsigned int. A longer key is
  // treated like a failed allocation.
  if (len >= UINT_MAX / sizeof(ATtreeNode)) return nullptr;
  auto count = static_cast<unsigned int>(len + 1);
  auto *nodes = static_cast<ATtreeNode *>(kelmo::vmalloc(
      count * static_cast<unsigned int>(sizeof(ATtreeNode)), A_MEM_CLASS_OVERHEAD, file, line,
      description, fmt, args));
  if (!nodes) return nullptr;
  for (unsigned int i = 0; i < count; ++i) {
    nodes[i].c = static_cast<signed char>(key[i]);
    nodes[i].value = nullptr;
    nodes[i].flags = 0;
    nodes[i].lower = nodes[i].higher = nullptr;
    nodes[i].equal = i + 1 < count ? &nodes[i + 1] : nullptr;
  }
  // For the empty key the block has a single node, which is both the block head and the end node
  // holding the value.
  nodes[0].flags = kBlockHead;
  nodes[count - 1].value = value;
  return nodes;
}

// A branch hung below an existing node, traced with that node's address.
ATtreeNode *new_inner_branch(const char *key, void *value, const char *file, int line,
                             const char *description, ...) {
  va_list ap;
  va_start(ap, description);
  ATtreeNode *n = new_branch(key, value, file, line, description, "ATtreeInsert(%p)", ap);
  va_end(ap);
  return n;
}

// The node of character 0 that ends key's path, or null.
ATtreeNode *find_end(ATtree node, const char *key) {
  // Only an equal step consumes a character of the key; lower and higher steps try the same
  // character against another node.
  while (node) {
    auto k = static_cast<signed char>(*key);
    if (k < node->c) {
      node = node->lower;
    } else if (k > node->c) {
      node = node->higher;
    } else if (k != 0) {
      node = node->equal;
      ++key;
    } else {
      return node;
    }
  }
  return nullptr;
}

// State shared by all levels of the recursion. Once failed is set, every level stops and no
// further callback is made.
struct Walk {
  AHandle key;
  ATtreeTraverseFunc function;
  void *argument;
  bool failed;
};

// Visits lower, then the node itself, then higher, which gives the ascending order. Characters
// from 0x80 up are negative and so sort before the terminator: "a\xE9" is listed ahead of "a". The
// key string always holds the path to the current node, so each appended character is dropped
// again after its subtree.
void walk(const ATtreeNode *node, Walk &w) {
  for (; node && !w.failed; node = node->higher) {
    walk(node->lower, w);
    if (w.failed) return;
    if (node->c != 0) {
      if (!ASTRINGAppendN(w.key, &node->c, 1, __FILE__, __LINE__, nullptr)) {
        w.failed = true;
        return;
      }
      walk(node->equal, w);
      AStringDropTail(w.key, 1);
    } else if (!(node->flags & kRemoved)) {
      const char *text = AStringGet(w.key);
      w.function(text ? text : "", node->value, w.argument);
    }
  }
}

// A block is freed only after everything below its head has been visited, because its other nodes
// lie in the same memory and are reached through equal. The higher link is read before the free
// for the same reason.
void destroy(ATtreeNode *node, const char *file, int line) {
  while (node) {
    destroy(node->lower, file, line);
    if (node->c != 0) destroy(node->equal, file, line);
    ATtreeNode *higher = node->higher;
    if (node->flags & kBlockHead) Afree(node, file, line, "ATtreeDestroy(%p)", (void *)node);
    node = higher;
  }
}

}  // namespace

extern "C" {

// Returns the root, which the caller must keep, since the first insertion creates it. Inserting
// "car" into a tree holding "cat" follows c and a, finds 'r' below 't' and hangs a new block for
// "r" on the lower link of 't'. An existing key gets the new value, and a removed one comes back
// to life.
KELMO_API ATtree ATtreeInsertV(ATtree tree, const char *key, void *value, const char *file,
                               int line, const char *description, const char *fmt,
                               va_list args) {
  if (!key) return tree;
  if (!tree) return new_branch(key, value, file, line, description, fmt, args);
  ATtreeNode **link = &tree;
  ATtreeNode *parent = nullptr;
  while (ATtreeNode *node = *link) {
    auto k = static_cast<signed char>(*key);
    parent = node;
    if (k < node->c) {
      link = &node->lower;
    } else if (k > node->c) {
      link = &node->higher;
    } else if (k != 0) {
      link = &node->equal;
      ++key;
    } else {
      node->flags = static_cast<unsigned char>(node->flags & ~kRemoved);
      node->value = value;
      return tree;
    }
  }
  // Out of memory below the root leaves the tree as it was.
  *link = new_inner_branch(key, value, file, line, description, (void *)parent);
  return tree;
}

KELMO_API ATtree ATtreeInsert(ATtree tree, const char *key, void *value, const char *file,
                              int line, const char *description, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  ATtree t = ATtreeInsertV(tree, key, value, file, line, description, fmt, ap);
  va_end(ap);
  return t;
}

// Null can mean an absent key, a removed key or a stored null value; the result does not tell them
// apart.
KELMO_API void *ATtreeFind(ATtree tree, const char *key) {
  if (!key) return nullptr;
  ATtreeNode *end = find_end(tree, key);
  return end && !(end->flags & kRemoved) ? end->value : nullptr;
}

// Only marks the end node, as its block may also carry other keys. The memory stays until
// ATtreeDestroy, and removing the key again returns null.
KELMO_API void *ATtreeRemove(ATtree tree, const char *key) {
  if (!key) return nullptr;
  ATtreeNode *end = find_end(tree, key);
  if (!end) return nullptr;
  void *old = end->value;
  end->flags |= kRemoved;
  end->value = nullptr;
  return old;
}

// The callback runs while the walk still holds node pointers, so it must not destroy the tree. The
// key text comes from a temporary string that is deleted at the end, so a callback that needs it
// later must copy it.
KELMO_API int ATtreeTraverse(ATtree tree, ATtreeTraverseFunc function, void *argument) {
  if (!tree || !function) return 0;
  Walk w{ASTRINGNew("Temp traverse", 30, __FILE__, __LINE__, nullptr), function, argument, false};
  if (!w.key) return -1;
  walk(tree, w);
  ASTRINGDelete(w.key, __FILE__, __LINE__);
  return w.failed ? -1 : 0;
}

KELMO_API void ATtreeDestroy(ATtree tree, const char *file, int line) { destroy(tree, file, line); }

}  // extern "C"
