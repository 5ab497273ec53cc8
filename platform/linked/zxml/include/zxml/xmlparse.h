/* The XML library's streaming parser: the expat-style calls, forwarded to
 * Debian's expat, which the library loads by name ("libexpat.so.1") on the
 * first parser created. The types and handler forms are expat's own (from
 * its development header); what the library adds:
 * - external entities and external DTD subsets are never loaded: every
 *   parser is created with parameter-entity parsing off and a reference to
 *   an external entity fails the parse (XML_ERROR_EXTERNAL_ENTITY_HANDLING);
 * - without expat on the machine XML_ParserCreate_MM and XML_ParserCreate
 *   return null, and the other calls do nothing (XML_ErrorString gives
 *   null).
 * Error numbers 0 to 24 are expat's, XML_ERROR_NONE to
 * XML_ERROR_ENTITY_DECLARED_IN_PE. */
#ifndef ZXML_XMLPARSE_H
#define ZXML_XMLPARSE_H

#include <expat.h>

#include "zxml/xmlfs.h" /* ZXML_API */

#ifdef __cplusplus
extern "C" {
#endif

/* The calls libzxml exports (each a forwarder of expat's call of that name;
 * see expat.h for arguments and results). */
#define ZXML_PARSER_CALLS(X) \
  X(XML_ParserCreate_MM) X(XML_ParserCreate) X(XML_ParserFree) X(XML_SetUserData) \
  X(XML_SetXmlDeclHandler) X(XML_SetProcessingInstructionHandler) X(XML_SetCommentHandler) \
  X(XML_SetElementHandler) X(XML_SetCdataSectionHandler) X(XML_SetCharacterDataHandler) \
  X(XML_SetDoctypeDeclHandler) X(XML_SetStartDoctypeDeclHandler) X(XML_SetEndDoctypeDeclHandler) \
  X(XML_SetEntityDeclHandler) X(XML_Parse) X(XML_StopParser) X(XML_GetErrorCode) X(XML_ErrorString) \
  X(XML_GetCurrentByteIndex) X(XML_GetCurrentByteCount) X(XML_GetCurrentLineNumber)

/* The error's name as the runtime's traces print it ("XML_ERROR_NONE" to
 * "XML_ERROR_ENTITY_DECLARED_IN_PE"); "" for a number outside 0 to 24. */
ZXML_API const char *Axml_error_name(int code);

#ifdef __cplusplus
}
#endif

#endif
