// XML documents and nodes: allocation and release on the C heap.
#include "vexel/vxdbxml.h"

#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vxxmlint.h"

VXXML *vxxml_alloc(const char *buffer, int32_t len) {
  VXXML *doc = static_cast<VXXML *>(calloc(1, sizeof(VXXML)));
  if (!doc) return nullptr;
  if (len < 0) len = 0;
  doc->instr = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
  if (!doc->instr) {
    free(doc);
    return nullptr;
  }
  if (len > 0 && buffer) memcpy(doc->instr, buffer, static_cast<size_t>(len));
  doc->instr[len] = 0;
  doc->size = len + 1;
  doc->lineno = 1;
  doc->colno = 1;
  return doc;
}

void fixAttributeParent(VXXMLNODE *attr, VXXMLNODE *parent) {
  for (; attr; attr = attr->next) attr->parent = parent;
}

extern "C" VX_API char *vxxmlSTRDUP(const char *str) {
  if (!str) return nullptr;
  size_t n = strlen(str) + 1;
  char *p = static_cast<char *>(malloc(n));
  if (p) memcpy(p, str, n);
  return p;
}

extern "C" VX_API VXXMLNODE *vxxmlNewNode(VXXML *handle, VXXMLTYPE type, char *name,
                                          char *value) {
  VXXMLNODE *n = static_cast<VXXMLNODE *>(calloc(1, sizeof(VXXMLNODE)));
  if (!n) return nullptr;
  n->type = type;
  n->name = name;
  n->value = value;
  n->handle = handle;
  return n;
}

extern "C" VX_API void vxxmlFreeNode(VXXMLNODE *node) {
  // Siblings iteratively; depth by recursion, which the parser bounds to its
  // open-tag stack (trees built by code are as deep as their builder makes them).
  while (node) {
    VXXMLNODE *next = node->next;
    vxxmlFreeNode(node->attr);
    vxxmlFreeNode(node->child);
    free(node->name);
    free(node->value);
    free(node);
    node = next;
  }
}

extern "C" VX_API void vxxmlFree(VXXML *handle) {
  if (!handle) return;
  vxxmlFreeNode(handle->tree);
  free(handle->instr);
  free(handle);
}
