/* The engine library's own small XML parser and printer: a text becomes a
 * tree of nodes, a tree prints back as indented text. Documents, nodes and
 * their texts live on the C heap (malloc and free). A document belongs to
 * one caller; nothing is shared or locked. */
#ifndef VEXEL_VXDBXML_H
#define VEXEL_VXDBXML_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { VXXML_BEGIN = 0, VXXML_ATTRIBUTE = 1, VXXML_CONTENT = 2, VXXML_END = 3 } VXXMLTYPE;

#define VXXMLSTATE_CONTENT 0
#define VXXMLSTATE_TAG 1
#define VXXML_MAXSTACK 32

struct tagVXXML;

/* One node. Child and attribute chains hold their nodes newest first
 * (reverse document order): the head of an element's child chain is its end
 * node. Names and values are owned by the node. */
typedef struct tagVXXMLNODE {
  VXXMLTYPE type;
  char *name;  /* element or attribute name; null for content */
  char *value; /* attribute value or text; null for elements and end nodes */
  int32_t root;  /* 1 on the root element */
  int32_t empty; /* 1 on an empty-tag element and its end node */
  struct tagVXXMLNODE *parent;
  struct tagVXXMLNODE *next;
  struct tagVXXMLNODE *child;
  struct tagVXXMLNODE *attr;
  void *usertag;
  struct tagVXXML *handle;
  int32_t lineno; /* lexer position just after the completing token */
  int32_t colno;
} VXXMLNODE, *pVXXMLNODE;

/* One document and the parser's state. */
typedef struct tagVXXML {
  char *instr;   /* the document's copy of the text (the lexer writes into it) */
  int32_t size;  /* bytes in instr */
  int32_t index; /* lexer position */
  int32_t start; /* current token */
  int32_t count;
  int32_t state; /* VXXMLSTATE_CONTENT or VXXMLSTATE_TAG */
  char errmsg[256];
  int32_t errflag; /* errors recorded; 0: the document is good */
  int32_t lineno;  /* from 1 */
  int32_t colno;   /* from 1 */
  char *stack[VXXML_MAXSTACK]; /* open element names, innermost last */
  int32_t stackptr;
  int32_t toptag; /* the root element has been closed */
  struct tagVXXMLNODE *tree; /* root element */
  struct tagVXXMLNODE *ptr;  /* innermost open element */
  void *usertag;
} VXXML, *pVXXML;

/* Parses bufferLen bytes. -1: null argument (nothing stored); -2: no memory
 * for the document (*pHandle null); 0 success; 1 text refused (errmsg);
 * 2 parser stack exhausted. Otherwise *pHandle holds the document, to free
 * with vxxmlFree whatever the result. */
int32_t vxxmlParser(VXXML **pHandle, const char *buffer, int32_t bufferLen);
/* Reads a whole file and parses it. -1, -2 as above; 2 cannot open, 3 empty
 * or size unknown, 4 no memory for the text, 5 short read (message in the
 * document); else the parse result. The document is stored but for -1. */
int32_t vxxmlFileParser(VXXML **pHandle, const char *filename);
/* Frees the text, the tree and the document; null is ignored. */
void vxxmlFree(VXXML *handle);
/* A detached node owning name and value (heap strings or null). Null when
 * memory is short (name and value then stay the caller's). */
VXXMLNODE *vxxmlNewNode(VXXML *handle, VXXMLTYPE type, char *name, char *value);
/* Frees a node, its attribute and child chains and every node after it in
 * its own sibling chain; null is ignored. */
void vxxmlFreeNode(VXXMLNODE *node);
/* Prints the node and its following siblings in document order to fp (when
 * not null) and appends to buf (when not null) as far as the text so far,
 * each piece and a zero fit in bufsize. Returns the full text length; 0
 * when no work list can be had. */
int32_t vxxmlPrintXML(FILE *fp, char *buf, int32_t bufsize, VXXMLNODE *tree);
/* Prints the document into buffer: 0 when the text and its zero fitted,
 * else the size needed (zero included). A null buffer asks for the size. */
int32_t vxxmlGetText(VXXML *hXML, char *buffer, int32_t size);
/* A heap copy (free); null for null. */
char *vxxmlSTRDUP(const char *str);

#ifdef __cplusplus
}
#endif
#endif
