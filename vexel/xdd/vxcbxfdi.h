/* What the XFD text scanner, its grammar and the record unit share: the
 * token codes, the semantic value, and the OCCURS expansion that both the
 * text and the XML reader use. */
#ifndef VEXEL_XDD_VXCBXFDI_H
#define VEXEL_XDD_VXCBXFDI_H

#include <stdint.h>

#include "vexel/vxcbxfd.h"

enum XfdToken {
  XFDTOK_END = 0,
  XFDTOK_NUMBER = 258,
  XFDTOK_STRING,
  XFDTOK_QUOTEDSTRING,
  XFDTOK_XFDXML,
  XFDTOK_XML,
  XFDTOK_STARTOCCURS,
  XFDTOK_ENDOCCURS,
  XFDTOK_ID_IS,
  XFDTOK_ID_KS,
  XFDTOK_ID_CS,
  XFDTOK_ID_FS
};

/* Texts keep at most 1,023 characters. */
typedef struct {
  int32_t number;
  char string[1024];
} XFDSTYPE;

/* The scanner's state lives in the record's yyscanner between these two. */
int32_t xfd_lex_init(VXXFD *handle);
void xfd_lex_destroy(VXXFD *handle);
/* The next token (0 at the end) with its value. */
int32_t xfd_lex(XFDSTYPE *value, void *scanner);
/* 0 accepted, 1 stopped on an error or on XML, 2 stack exhausted. */
int32_t xfd_parse(VXXFD *handle, void *scanner);
/* Counts an error and keeps its message; a null handle is ignored. */
void xfd_error(VXXFD *handle, void *scanner, const char *message);

/* Appends to out, for occurrence j = 1..count and each field of group in
 * order, a copy moved by (j - 1) * size with "_j" put before its name
 * extension. 0 done; 1 no memory; 2 a copy would begin outside
 * [0, limit) or the occurrence size cannot place the copies. */
int32_t xfd_expand_occurs(pVXDBLIST out, pVXDBLIST group, int32_t count, int32_t size, int32_t limit);

#endif
