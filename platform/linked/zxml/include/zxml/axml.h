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

/* Option bits of AxmlParser_new. Bits not named here are accepted without
 * effect. */
#define AXML_TRIM_VALUES   0x01 /* element values lose leading and trailing white space */
#define AXML_SKIP_BLANKS   0x02 /* text of white space only is no part of a value */
#define AXML_KEEP_COMMENTS 0x04 /* comments and the document's processing instructions are kept */
#define AXML_LATIN1        0x10 /* names, values and attributes are handed out in Latin-1 */

/* Error numbers. */
#define AXML_OK            0
#define AXML_E_NO_MEMORY   1
#define AXML_E_OPEN        2  /* the file cannot be read */
#define AXML_E_SYNTAX      3  /* not well-formed */
#define AXML_E_EXTERNAL    4  /* the document asks for an external entity or DTD */
#define AXML_E_HANDLE      5  /* not a handle of the kind the call takes */
#define AXML_E_NOT_FOUND   6  /* no such child, sibling, attribute, comment or instruction */
#define AXML_E_WRITE       7  /* the file cannot be written */
#define AXML_E_ARGUMENT    8  /* a name, text or value the document cannot hold */
#define AXML_E_EXISTS      9  /* the document has a top element, the element that attribute */

/* Parses a document: with length 0, source is the path of a file; with a
 * positive length, source is that many bytes of XML text; a null source
 * with length 0 makes a new empty document. External entities and DTDs are
 * never loaded: a document that declares or references one fails. Returns
 * the document's handle, released with AxmlParser_release, or 0 with the
 * error recorded. Files and texts are limited to 2 GB - 1. */
ZXML_API AxmlHandle AxmlParser_new(const char *source, int32_t options, int32_t length);
/* Frees the document and every element handle of it: 1, or 0 for a handle
 * that is no document. */
ZXML_API int AxmlParser_release(AxmlHandle document);
/* Whether the handle is a live document (no error recorded) or a live
 * element (records AXML_E_HANDLE when not). */
ZXML_API int AxmlParser_is_parser(AxmlHandle handle);
ZXML_API int AxmlElem_is_element(AxmlHandle handle);
/* Reads the document's file again with its options and replaces the tree
 * (every element handle of the old tree ends; the document keeps its
 * handle): 1, or 0 for a document not read from a file or a read that
 * fails, which leaves the tree as it was. */
ZXML_API int AxmlParser_parse_record(AxmlHandle document);
/* The document element, or 0. */
ZXML_API AxmlHandle AxmlParser_top_element(AxmlHandle document);
/* Makes the document element of a document that has none: its handle, or
 * 0 (a name that is no XML name, a document that has one already). */
ZXML_API AxmlHandle AxmlParser_set_top_element(AxmlHandle document, const char *name);
/* Writes the document to the file (through a file beside it, renamed over
 * it, so a failed write leaves the old file whole): the XML declaration,
 * the processing instructions, the document type declaration, the
 * document's comments and the tree, children indented by two spaces where
 * no value stands beside them. The bytes are Latin-1 when the declared
 * encoding is ISO-8859-1 (or LATIN1), UTF-8 otherwise. 1, or 0. */
ZXML_API int AxmlParser_write(AxmlHandle document, const char *path);
/* Comments of the document (before its element) or of an element (inside
 * it, before its value): the first one and its length, null when none;
 * deleting removes the first (1, or 0 when none); appending adds at the end
 * (0 for a text holding "--" or ending in "-"). */
ZXML_API const char *AxmlParser_comment(AxmlHandle document, int32_t *length);
ZXML_API int AxmlParser_delete_comment(AxmlHandle document);
ZXML_API int AxmlParser_append_comment(AxmlHandle document, const char *text);
ZXML_API const char *AxmlElem_comment(AxmlHandle element, int32_t *length);
ZXML_API int AxmlElem_delete_comment(AxmlHandle element);
ZXML_API int AxmlElem_append_comment(AxmlHandle element, const char *text);
/* Processing instructions of the document, numbered from 0. The count
 * includes the XML declaration, which every written document has: a live
 * document counts one more than its instructions (0 for a bad handle).
 * Setting instruction n replaces it, or appends one when n is the number of
 * instructions; the target must be an XML name other than "xml", the data
 * must not hold "?>". */
ZXML_API int32_t AxmlParser_processing_instruction_count(AxmlHandle document);
ZXML_API const char *AxmlParser_get_processing_instruction_target(AxmlHandle document, int32_t index);
ZXML_API const char *AxmlParser_get_processing_instruction_data(AxmlHandle document, int32_t index);
ZXML_API int AxmlParser_delete_processing_instruction(AxmlHandle document, int32_t index);
ZXML_API int AxmlParser_set_processing_instruction(AxmlHandle document, int32_t index, const char *target,
                                                   const char *data);
/* The XML declaration: version and encoding (null when not declared; set
 * refuses an empty text and quotation marks), standalone -1 not declared,
 * 0 no, 1 yes (set: a negative value removes it, any other non-zero is
 * yes). */
ZXML_API const char *AxmlParser_get_version(AxmlHandle document);
ZXML_API int AxmlParser_set_version(AxmlHandle document, const char *version);
ZXML_API const char *AxmlParser_get_encoding(AxmlHandle document);
ZXML_API int AxmlParser_set_encoding(AxmlHandle document, const char *encoding);
ZXML_API int32_t AxmlParser_get_standalone(AxmlHandle document);
ZXML_API int AxmlParser_set_standalone(AxmlHandle document, int32_t standalone);
/* The document type declaration as written, "<!DOCTYPE" to ">", or null;
 * set takes such a text ("" removes it): 1, or 0. */
ZXML_API const char *AxmlParser_get_raw_doctype(AxmlHandle document);
ZXML_API int AxmlParser_set_raw_doctype(AxmlHandle document, const char *doctype);
/* The last error's text (never null; "No error" when none) and, when number
 * is given, its number. The document argument may be 0 (a failed parse). */
ZXML_API const char *AxmlParser_error(AxmlHandle document, int32_t *number);
/* Writes the document as an indented tree to the error output. */
ZXML_API void AxmlParser_dump(AxmlHandle document);

/* The first child element, the next or previous sibling, the parent, or 0. */
ZXML_API AxmlHandle AxmlElem_first_child(AxmlHandle element);
ZXML_API AxmlHandle AxmlElem_next_sibling(AxmlHandle element);
ZXML_API AxmlHandle AxmlElem_prev_sibling(AxmlHandle element);
ZXML_API AxmlHandle AxmlElem_parent(AxmlHandle element);
/* A new last child, or a new sibling just after the element (the top
 * element has none): its handle, or 0 for a name that is no XML name. */
ZXML_API AxmlHandle AxmlElem_add_child(AxmlHandle element, const char *name);
ZXML_API AxmlHandle AxmlElem_add_sibling(AxmlHandle element, const char *name);
/* Deletes the element with its subtree; their handles end. 1, or 0. */
ZXML_API int AxmlElem_delete(AxmlHandle element);
/* The element's name as written (prefix included), or null. */
ZXML_API const char *AxmlElem_name(AxmlHandle element);
/* The element's own text (character data directly inside it, children
 * excluded), "" when it has none; its length in bytes into *length when
 * given. Null for a handle that is no element. */
ZXML_API const char *AxmlElem_value(AxmlHandle element, int32_t *length);
/* Replaces the element's value with length bytes of value in encoding kind
 * encoding (kelmo/encoding.h; 0: the bytes are in the document's form
 * already, any other kind is converted). 1, or 0. */
ZXML_API int AxmlElem_set_value(AxmlHandle element, const char *value, int32_t length, int32_t encoding);
/* Number of attributes; attribute index from 0 in document order. */
ZXML_API int32_t AxmlElem_attribute_count(AxmlHandle element);
ZXML_API const char *AxmlElem_attribute_name(AxmlHandle element, int32_t index);
ZXML_API const char *AxmlElem_attribute_value(AxmlHandle element, int32_t index);
/* Adds an attribute at the end: its number counted from 1, or 0 (a name
 * that is no XML name or that the element has already). */
ZXML_API int32_t AxmlElem_add_attribute(AxmlHandle element, const char *name, const char *value);
/* Replaces the value of attribute number (counted from 1, as
 * AxmlElem_add_attribute gives it): 1, or 0. */
ZXML_API int AxmlElem_modify_attribute(AxmlHandle element, int32_t number, const char *value);
/* Deletes the attribute of that index (from 0): 1, or 0. */
ZXML_API int AxmlElem_delete_attribute(AxmlHandle element, int32_t index);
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
