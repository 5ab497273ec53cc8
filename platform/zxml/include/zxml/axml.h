/* The XML library's document model: a parsed document is a tree of elements,
 * documents and elements are reached through 32-bit handles (0 is never a
 * handle). Calls on documents are named AxmlParser_, calls on elements
 * AxmlElem_.
 *
 * Conventions: a call that fails returns 0 (null for a text) and records the
 * library's error (a number and a text), which AxmlParser_error and
 * AxmlElem_error give back. Texts returned belong to the document and stay
 * valid until it is released. One thread; no locks. */
#ifndef ZXML_AXML_H
#define ZXML_AXML_H

#include <stdint.h>

#include "zxml/xmlfs.h" /* ZXML_API */

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t AxmlHandle;

/* Option bits of AxmlParser_new. Bits not named here are reserved for later
 * calls and are accepted without effect. */
#define AXML_TRIM_VALUES   0x01 /* element values lose leading and trailing white space */
#define AXML_SKIP_BLANKS   0x02 /* text of white space only is no part of a value */
#define AXML_LATIN1        0x10 /* names, values and attributes are handed out in Latin-1 */

/* Error numbers. */
#define AXML_OK            0
#define AXML_E_NO_MEMORY   1
#define AXML_E_OPEN        2  /* the file cannot be read */
#define AXML_E_SYNTAX      3  /* not well-formed */
#define AXML_E_EXTERNAL    4  /* the document asks for an external entity or DTD */
#define AXML_E_HANDLE      5  /* not a handle of the kind the call takes */
#define AXML_E_NOT_FOUND   6  /* no such child, sibling or attribute */

/* Parses a document: with length 0, source is the path of a file; with a
 * positive length, source is that many bytes of XML text. External entities
 * and DTDs are never loaded: a document that declares or references one
 * fails. Returns the document's handle, released with AxmlParser_release, or
 * 0 with the error recorded. */
ZXML_API AxmlHandle AxmlParser_new(const char *source, int32_t options, int32_t length);
/* Frees the document and every element handle of it: 1, or 0 for a handle
 * that is no document. */
ZXML_API int AxmlParser_release(AxmlHandle document);
/* The document element, or 0. */
ZXML_API AxmlHandle AxmlParser_top_element(AxmlHandle document);
/* The last error's text (never null; "No error" when none) and, when number
 * is given, its number. The document argument may be 0 (a failed parse). */
ZXML_API const char *AxmlParser_error(AxmlHandle document, int32_t *number);
/* Writes the document as an indented tree to the error output. */
ZXML_API void AxmlParser_dump(AxmlHandle document);

/* The first child element, the next sibling element, or 0. */
ZXML_API AxmlHandle AxmlElem_first_child(AxmlHandle element);
ZXML_API AxmlHandle AxmlElem_next_sibling(AxmlHandle element);
/* The element's name as written (prefix included), or null. */
ZXML_API const char *AxmlElem_name(AxmlHandle element);
/* The element's own text (character data directly inside it, children
 * excluded), "" when it has none; its length in bytes into *length when
 * given. Null for a handle that is no element. */
ZXML_API const char *AxmlElem_value(AxmlHandle element, int32_t *length);
/* Number of attributes; attribute index from 0 in document order. */
ZXML_API int32_t AxmlElem_attribute_count(AxmlHandle element);
ZXML_API const char *AxmlElem_attribute_name(AxmlHandle element, int32_t index);
ZXML_API const char *AxmlElem_attribute_value(AxmlHandle element, int32_t index);
/* The element's place among the siblings of the same name before it: 0 for
 * the first of that name under its parent; -1 for a handle that is no
 * element. */
ZXML_API int32_t AxmlElem_sibling_position(AxmlHandle element);
/* As AxmlParser_error, for element calls. */
ZXML_API const char *AxmlElem_error(AxmlHandle element, int32_t *number);

#ifdef __cplusplus
}
#endif

#endif
