// The streaming parser calls: each forwards to Debian's expat, loaded by
// name once, so that the library's own exports carry expat's names without
// clashing with expat's at link time. Every parser is made safe against
// external entities as it is created.
#include <dlfcn.h>
#include <stddef.h>

#include "zxml/xmlparse.h"

namespace {

// expat's own functions, looked up once; null members when expat or a call
// is missing.
struct Expat {
  // Set at the first attempt, whether or not it succeeds.
  bool tried = false;
  // True only when every pointer below was found; the exported calls test this before using one.
  bool ok = false;
// Declares one member per listed call, with that function's name and type. The leading :: reaches
// the global declaration rather than the member being declared, and decltype does not evaluate its
// operand, so no link-time reference to expat arises.
#define ZXML_POINTER(name) decltype(&::name) name = nullptr;
  ZXML_PARSER_CALLS(ZXML_POINTER)
#undef ZXML_POINTER
  decltype(&::XML_SetParamEntityParsing) SetParamEntityParsing = nullptr;
  // This pointer and the one before it are looked up by hand because made_safe needs them for each
  // new parser.
  decltype(&::XML_SetExternalEntityRefHandler) SetExternalEntityRefHandler = nullptr;
};

// Returns the one shared table, filled on the first call. The library is never closed, so the
// pointers stay valid for the life of the process.
Expat &expat() {
  static Expat e;
  if (e.tried) return e;
  // Set before loading, so a failed attempt is remembered and not repeated at every call.
  e.tried = true;
  // Local binding: expat's names stay ours in the process.
  void *lib = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return e;
  bool all = true;
// The call's name serves both as the member and, turned into a string, as the symbol to look up.
// One missing symbol clears all for good, which turns every forward off rather than leaving some
// to call a null pointer.
#define ZXML_LOOKUP(name) \
  e.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  all = all && e.name;
  ZXML_PARSER_CALLS(ZXML_LOOKUP)
#undef ZXML_LOOKUP
  e.SetParamEntityParsing = reinterpret_cast<decltype(&::XML_SetParamEntityParsing)>(dlsym(lib, "XML_SetParamEntityParsing"));
  e.SetExternalEntityRefHandler =
      reinterpret_cast<decltype(&::XML_SetExternalEntityRefHandler)>(dlsym(lib, "XML_SetExternalEntityRefHandler"));
  e.ok = all && e.SetParamEntityParsing && e.SetExternalEntityRefHandler;
  return e;
}

// Expat calls this when content refers to an external general entity. XML_STATUS_ERROR is 0, which
// makes expat stop the parse with XML_ERROR_EXTERNAL_ENTITY_HANDLING, number 21; any non-zero
// result would let parsing go on as if the entity had been handled.
int XMLCALL refuse_external(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *) {
  return XML_STATUS_ERROR;
}

// Both create calls pass their result through here, and only after checking ok, so the two
// pointers used are set. A null parser, expat's sign of a failed creation, is handed back
// untouched.
XML_Parser made_safe(XML_Parser p) {
  if (!p) return p;
  Expat &e = expat();
  // The two settings cover different cases: this one keeps expat from asking for the external DTD
  // subset and external parameter entities, the handler refuses general entities.
  e.SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  e.SetExternalEntityRefHandler(p, refuse_external);
  return p;
}

// Indexed by expat's error number, so the order must follow its enum: entry 7 is the tag mismatch.
// The assertion below checks three of those numbers, not the strings themselves.
const char *const kErrorNames[] = {
    "XML_ERROR_NONE", "XML_ERROR_NO_MEMORY", "XML_ERROR_SYNTAX", "XML_ERROR_NO_ELEMENTS",
    "XML_ERROR_INVALID_TOKEN", "XML_ERROR_UNCLOSED_TOKEN", "XML_ERROR_PARTIAL_CHAR", "XML_ERROR_TAG_MISMATCH",
    "XML_ERROR_DUPLICATE_ATTRIBUTE", "XML_ERROR_JUNK_AFTER_DOC_ELEMENT", "XML_ERROR_PARAM_ENTITY_REF",
    "XML_ERROR_UNDEFINED_ENTITY", "XML_ERROR_RECURSIVE_ENTITY_REF", "XML_ERROR_ASYNC_ENTITY",
    "XML_ERROR_BAD_CHAR_REF", "XML_ERROR_BINARY_ENTITY_REF", "XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF",
    "XML_ERROR_MISPLACED_XML_PI", "XML_ERROR_UNKNOWN_ENCODING", "XML_ERROR_INCORRECT_ENCODING",
    "XML_ERROR_UNCLOSED_CDATA_SECTION", "XML_ERROR_EXTERNAL_ENTITY_HANDLING", "XML_ERROR_NOT_STANDALONE",
    "XML_ERROR_UNEXPECTED_STATE", "XML_ERROR_ENTITY_DECLARED_IN_PE"};

}  // namespace

// expat's numbering is what the names above and the runtime's codes
// 100 + n stand for.
static_assert(XML_ERROR_TAG_MISMATCH == 7 && XML_ERROR_EXTERNAL_ENTITY_HANDLING == 21 &&
                  XML_ERROR_ENTITY_DECLARED_IN_PE == 24,
              "expat's error numbers");

extern "C" {

// The table holds 25 names, so 0 to 24 give a name, while -1 or 25 gives an empty string, never
// null.
ZXML_API const char *Axml_error_name(int code) {
  return code >= 0 && code < static_cast<int>(sizeof kErrorNames / sizeof kErrorNames[0]) ? kErrorNames[code] : "";
}

// A null result means either that expat could not be loaded in full or that it failed to create
// the parser; the caller cannot tell which.
ZXML_API XML_Parser XML_ParserCreate_MM(const XML_Char *encoding, const XML_Memory_Handling_Suite *memsuite,
                                        const XML_Char *separator) {
  Expat &e = expat();
  return e.ok ? made_safe(e.XML_ParserCreate_MM(encoding, memsuite, separator)) : nullptr;
}

ZXML_API XML_Parser XML_ParserCreate(const XML_Char *encoding) {
  Expat &e = expat();
  return e.ok ? made_safe(e.XML_ParserCreate(encoding)) : nullptr;
}

// The rest forward as they are; a parser exists only when expat loaded.
#define ZXML_VOID(name, params, args) \
  ZXML_API void name params {         \
    Expat &e = expat();               \
    if (e.ok) e.name args;            \
  }
// The params and args arguments carry their own parentheses, which keeps their commas inside one
// macro argument and lets e.name args expand to a call such as e.XML_Parse(p, s, len, final). The
// last argument is the result when expat is unavailable: XML_Parse then reports an error, and
// XML_GetErrorCode gives XML_ERROR_NO_MEMORY.
#define ZXML_VALUE(type, name, params, args, none) \
  ZXML_API type name params {                      \
    Expat &e = expat();                            \
    return e.ok ? e.name args : none;              \
  }

// Parsers and handlers go to expat unwrapped, so it calls the handlers directly during XML_Parse.
ZXML_VOID(XML_ParserFree, (XML_Parser p), (p))
ZXML_VOID(XML_SetUserData, (XML_Parser p, void *data), (p, data))
ZXML_VOID(XML_SetXmlDeclHandler, (XML_Parser p, XML_XmlDeclHandler h), (p, h))
ZXML_VOID(XML_SetProcessingInstructionHandler, (XML_Parser p, XML_ProcessingInstructionHandler h), (p, h))
ZXML_VOID(XML_SetCommentHandler, (XML_Parser p, XML_CommentHandler h), (p, h))
ZXML_VOID(XML_SetElementHandler, (XML_Parser p, XML_StartElementHandler s, XML_EndElementHandler f), (p, s, f))
ZXML_VOID(XML_SetCdataSectionHandler, (XML_Parser p, XML_StartCdataSectionHandler s, XML_EndCdataSectionHandler f),
          (p, s, f))
ZXML_VOID(XML_SetCharacterDataHandler, (XML_Parser p, XML_CharacterDataHandler h), (p, h))
ZXML_VOID(XML_SetDoctypeDeclHandler, (XML_Parser p, XML_StartDoctypeDeclHandler s, XML_EndDoctypeDeclHandler f),
          (p, s, f))
ZXML_VOID(XML_SetStartDoctypeDeclHandler, (XML_Parser p, XML_StartDoctypeDeclHandler h), (p, h))
ZXML_VOID(XML_SetEndDoctypeDeclHandler, (XML_Parser p, XML_EndDoctypeDeclHandler h), (p, h))
ZXML_VOID(XML_SetEntityDeclHandler, (XML_Parser p, XML_EntityDeclHandler h), (p, h))
ZXML_VALUE(enum XML_Status, XML_Parse, (XML_Parser p, const char *s, int len, int final), (p, s, len, final),
           XML_STATUS_ERROR)
ZXML_VALUE(enum XML_Status, XML_StopParser, (XML_Parser p, XML_Bool resumable), (p, resumable), XML_STATUS_ERROR)
ZXML_VALUE(enum XML_Error, XML_GetErrorCode, (XML_Parser p), (p), XML_ERROR_NO_MEMORY)
ZXML_VALUE(const XML_LChar *, XML_ErrorString, (enum XML_Error code), (code), nullptr)
ZXML_VALUE(XML_Index, XML_GetCurrentByteIndex, (XML_Parser p), (p), -1)
ZXML_VALUE(int, XML_GetCurrentByteCount, (XML_Parser p), (p), 0)
ZXML_VALUE(XML_Size, XML_GetCurrentLineNumber, (XML_Parser p), (p), 0)

}  // extern "C"
