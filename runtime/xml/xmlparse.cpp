// XML PARSE: the routine "$PARSEXML" runs a whole statement, performing the
// program's processing procedure once per parse event of the XML library's
// streaming parser, and the status items XML-CODE, XML-EVENT and
// XML-TEXT-LEN$ that XML PARSE and XML GENERATE share.
//
// The handlers run inside the parser and the procedure may end the parse
// through jump slot 7 (or leave the run altogether), so nothing on the way
// from the parse to a handler holds an object with a destructor.
#include <limits.h>
#include <setjmp.h>
#include <string.h>

#include "cobexec/libcall.h"
#include "cobexec/xml.h"
#include "kelmo/alloc.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/move.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/program.h"
#include "runtime/internal/startup.h"
#include "runtime/interp/params.h"
#include "runtime/xml/xmlinternal.h"
#include "zxml/xmlparse.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kSource = "runtime/xml.c";
constexpr int kWorkSize = 32767;
// The PERFORM stack mark of an event procedure.
constexpr int kEventFrame = 9;

// XML-CODE itself. The program gets its address, so the event procedure can change it at any time;
// raise_event looks at it after each run of the procedure.
int32_t g_code;
char g_event[XML_EVENT_SIZE + 2];
// XML-TEXT-LEN$ in bytes of the text as the program sees it, after any conversion; zero for an
// event without text.
uint64_t g_text_len;
// One XML PARSE at a time; set while XML_Parse runs.
bool g_active;

// Each value is the index of its name in kEventNames. The gaps, such as 3 and 7, are names for
// which no event is raised here.
enum Event {
  kAttributeCharacters = 1,
  kAttributeName = 2,
  kComment = 4,
  kContentCharacter = 5,
  kContentCharacters = 6,
  kDocumentTypeDeclaration = 8,
  kEncodingDeclaration = 9,
  kEndOfCdataSection = 10,
  kEndOfDocument = 11,
  kEndOfElement = 12,
  kException = 13,
  kPiData = 14,
  kPiTarget = 15,
  kStandaloneDeclaration = 16,
  kStartOfCdataSection = 17,
  kStartOfDocument = 18,
  kStartOfElement = 19,
  kVersionInformation = 22,
};

// In code order; the names programs compare XML-EVENT with.
const char *const kEventNames[] = {"ATTRIBUTE-CHARACTER",
                                   "ATTRIBUTE-CHARACTERS",
                                   "ATTRIBUTE-NAME",
                                   "ATTRIBUTE-NATIONAL-CHARACTER",
                                   "COMMENT",
                                   "CONTENT-CHARACTER",
                                   "CONTENT-CHARACTERS",
                                   "CONTENT-NATIONAL-CHARACTER",
                                   "DOCUMENT-TYPE-DECLARATION",
                                   "ENCODING-DECLARATION",
                                   "END-OF-CDATA-SECTION",
                                   "END-OF-DOCUMENT",
                                   "END-OF-ELEMENT",
                                   "EXCEPTION",
                                   "PROCESSING-INSTRUCTION-DATA",
                                   "PROCESSING-INSTRUCTION-TARGET",
                                   "STANDALONE-DECLARATION",
                                   "START-OF-CDATA-SECTION",
                                   "START-OF-DOCUMENT",
                                   "START-OF-ELEMENT",
                                   "UNKNOWN-REFERENCE-IN-CONTENT",
                                   "UNKNOWN-REFERENCE-IN-ATTRIBUTE",
                                   "VERSION-INFORMATION"};
// Catches a missing or extra name only; the order has to be kept in step with the enum by hand.
static_assert(sizeof kEventNames / sizeof kEventNames[0] == 23, "23 parse events");

// Handed to every handler as the parser's user data. It must stay plain data: it is cleared with
// memset and a jump may pass over the code using it.
struct Context {
  XML_Parser parser;
  uint16_t paragraphs[2];  // first paragraph, 0
  // It is -1 when the program passes 0, and text_entry then finds no entry.
  int text_entry;          // 0-based entry of XML-TEXT in the params table
  unsigned char *document;
  int document_size;
  int document_type;
  bool national;
  int document_kind;  // encoding kind of the document's own texts
  int event;
  // Byte offset into the document, set when the doctype starts and used when it ends to report the
  // whole declaration as one text.
  int doctype_start;
};

// The runtime's allocator takes an unsigned size, so a larger request is refused rather than cut
// down to its low bits.
void *XMLCALL parse_alloc(size_t size) {
  return size > UINT_MAX ? nullptr
                         : Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_OTHER | A_MEM_NOCLEAR, kSource,
                                   __LINE__, "XML PARSE memory", nullptr);
}
void *XMLCALL parse_realloc(void *p, size_t size) {
  // A null block has to behave as a new allocation, as with the standard realloc.
  if (!p) return parse_alloc(size);
  return size > UINT_MAX ? nullptr : Arealloc(p, static_cast<unsigned>(size), kSource, __LINE__, nullptr);
}
void XMLCALL parse_free(void *p) { Afree(p, kSource, __LINE__, nullptr); }

// A kind the table does not cover counts as one byte per unit, which keeps the multiplications and
// steps using it from becoming zero.
int unit_size(int kind) { return kind >= 0 && kind < 8 && Astdlib_cp_size[kind] > 0 ? Astdlib_cp_size[kind] : 1; }

void set_event_name(int event) {
  const char *name = kEventNames[event];
  const size_t n = strlen(name);
  // The name is padded with spaces to the item's full width, as a COBOL comparison expects, and
  // the terminator sits just behind it for readers that want a C string. No name may be longer
  // than XML_EVENT_SIZE.
  memset(g_event, ' ', XML_EVENT_SIZE);
  memcpy(g_event, name, n);
  g_event[XML_EVENT_SIZE] = '\0';
}

// The XML-TEXT entry of the running program-thread, or null when the table
// has no such entry.
CallParameter *text_entry(const Context *c) {
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->params || c->text_entry < 0) return nullptr;
  // A thread that owns its table may use the allocated entries beyond the arguments actually
  // passed; otherwise only the passed ones count.
  const int room = r->param_owner && r->params_alloc > r->arg_count ? r->params_alloc : r->arg_count;
  return c->text_entry < room ? &r->params[c->text_entry] : nullptr;
}

void perform_procedure(Context *c) {
  ProgramRecord *p = Apgm;
  // Without a running program or with paragraph number 0 the event is still recorded in XML-EVENT
  // and XML-TEXT-LEN$, but nothing is performed.
  if (p && c->paragraphs[0]) Aperform_nested_paragraphs(p, c->paragraphs, nullptr, kEventFrame, 0);
}

void raise_event(Context *c, int event, const void *text, int64_t length, int kind);

// Raises the event; with text (length bytes in encoding kind), XML-TEXT
// points at it in the program's form for the procedure's run.
void raise_event(Context *c, int event, const void *text, int64_t length, int kind) {
  set_event_name(event);
  c->event = event;
  void *area = nullptr;
  if (!text) {
    g_text_len = 0;
  } else {
    // Static so that ordinary texts need no allocation. The next converted event overwrites it, so
    // a text is good only during its own event.
    static unsigned char work[kWorkSize];
    unsigned char *at = static_cast<unsigned char *>(const_cast<void *>(text));
    int64_t size = length;
    int type = Alphanum;
    const int nat_kind = Apgm ? Apgm->cvt.encoding : 0;
    if (c->national) {
      type = c->document_type;
      // National text already in the program's encoding is passed on in place, without a copy.
      if (kind != nat_kind) {
        // Four bytes a character at most, whatever the kind.
        const int64_t need = length * 4 + 4;
        unsigned char *to = work;
        int64_t room = kWorkSize;
        // Large texts get a heap buffer of four bytes per input byte plus four; a length of 10000
        // needs 40004 and no longer fits in the static area.
        if (length * 4 > kWorkSize - 1) {
          area = need <= INT_MAX ? Amalloc(static_cast<unsigned>(need), A_MEM_CLASS_OTHER, kSource, __LINE__,
                                           "Unicode conversion buffer", nullptr)
                                 : nullptr;
          to = static_cast<unsigned char *>(area);
          room = need;
        }
        if (!to) {
          g_code = 1;
          // The event turns into an EXCEPTION with XML-CODE 1. That call carries no text, so it
          // needs no buffer and cannot end up here again.
          raise_event(c, kException, nullptr, 0, 0);
          return;
        }
        EncodedText dst = {to, static_cast<int>(room), nat_kind};
        EncodedText src = {at, static_cast<int>(length), kind};
        const int count = Areencode_string(&dst, &src, 0);
        at = to;
        // The conversion counts units, while XML-TEXT and its length are kept in bytes.
        size = static_cast<int64_t>(count) * unit_size(nat_kind);
      }
    } else if (kind != A_ENC_ASCII) {
      // The parser's UTF-8 in the program's single-byte form: never longer.
      unsigned char *to = work;
      if (length > kWorkSize - 1) {
        area = length < INT_MAX ? Amalloc(static_cast<unsigned>(length + 1), A_MEM_CLASS_OTHER, kSource, __LINE__,
                                          "Unicode conversion buffer", nullptr)
                                : nullptr;
        to = static_cast<unsigned char *>(area);
      }
      if (!to) {
        g_code = 1;
        raise_event(c, kException, nullptr, 0, 0);
        return;
      }
      const int n = translate_utf8_to_latin1(static_cast<const char *>(text), static_cast<int>(length),
                                             reinterpret_cast<char *>(to), static_cast<int>(length) + 1, 1);
      at = to;
      // A failed conversion gives an empty text rather than a negative length.
      size = n < 0 ? 0 : n;
    }
    if (CallParameter *e = text_entry(c)) {
      e->address = at;
      e->length = size;
      e->type = static_cast<uint8_t>(type);
      e->digits = 0;
      e->scale = 0;
    }
    g_text_len = static_cast<uint64_t>(size);
  }
  perform_procedure(c);
  // Must come before the jump below, which does not return to this point.
  if (area) Afree(area, kSource, __LINE__, nullptr);
  // A nonzero XML-CODE ends the parse by jumping back to run_parse. Events raised outside
  // XML_Parse find g_active false and simply return, since there is no parse to leave.
  if (g_code != 0 && g_active) Alongjmp(kXmlFrame, 1);
}

void raise_utf8(Context *c, int event, const char *text) {
  raise_event(c, event, text, static_cast<int64_t>(strlen(text)), A_ENC_UTF8);
}

Context *context_of(void *data) { return static_cast<Context *>(data); }

void XMLCALL on_declaration(void *data, const XML_Char *version, const XML_Char *encoding, int standalone) {
  Context *c = context_of(data);
  if (version) raise_utf8(c, kVersionInformation, version);
  if (encoding) raise_utf8(c, kEncodingDeclaration, encoding);
  // The parser reports -1 when the declaration has no standalone part; no event is raised then,
  // while 0 and 1 become "no" and "yes".
  if (standalone != -1) raise_utf8(c, kStandaloneDeclaration, standalone ? "yes" : "no");
}

void XMLCALL on_instruction(void *data, const XML_Char *target, const XML_Char *value) {
  Context *c = context_of(data);
  raise_utf8(c, kPiTarget, target);
  raise_utf8(c, kPiData, value);
}

void XMLCALL on_comment(void *data, const XML_Char *text) { raise_utf8(context_of(data), kComment, text); }

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
  Context *c = context_of(data);
  raise_utf8(c, kStartOfElement, name);
  // The array holds names and values in turn and ends with a null, so each step takes a pair and
  // raises two events, name first.
  for (int i = 0; attributes[i]; i += 2) {
    raise_utf8(c, kAttributeName, attributes[i]);
    raise_utf8(c, kAttributeCharacters, attributes[i + 1]);
  }
}

void XMLCALL on_end(void *data, const XML_Char *name) { raise_utf8(context_of(data), kEndOfElement, name); }

// The parser passes no text for the section marks, so the literal marks are supplied, with their
// byte lengths 9 and 3 written out.
void XMLCALL on_cdata_start(void *data) { raise_event(context_of(data), kStartOfCdataSection, "<![CDATA[", 9, A_ENC_ASCII); }
void XMLCALL on_cdata_end(void *data) { raise_event(context_of(data), kEndOfCdataSection, "]]>", 3, A_ENC_ASCII); }

void XMLCALL on_text(void *data, const XML_Char *text, int length) {
  Context *c = context_of(data);
  // One of the five characters that have predefined entities, arriving alone, is reported as
  // CONTENT-CHARACTER; "<" from "&lt;" is such a case, while a lone "a" is CONTENT-CHARACTERS.
  const bool single = length == 1 && strchr("&'<>\"", text[0]) != nullptr;
  raise_event(c, single ? kContentCharacter : kContentCharacters, text, length, c->document_kind);
}

void XMLCALL on_doctype_start(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
  Context *c = context_of(data);
  // The parser is already past the start of the declaration when it calls, so the opening '<' has
  // to be looked up in the document itself.
  const XML_Index at = XML_GetCurrentByteIndex(c->parser);
  // The last '<' before the parser's place, stepping from '<' to '<'.
  int found = 0;
  const int unit = c->national ? unit_size(c->document_kind) : 1;
  const unsigned char *start = c->document;
  const unsigned char *last = c->document + c->document_size - unit;
  const unsigned char *p = start;
  while (c->document_size >= unit && p <= last) {
    const unsigned char *q = c->national ? AustrchrEC(p, '<', last, c->document_kind)
                                         : static_cast<const unsigned char *>(memchr(p, '<', static_cast<size_t>(last - p + 1)));
    // Stops at the first '<' at or behind the parser's place. In "<?xml?><!DOCTYPE r>" with the
    // parser at 17, the marks at 0 and 7 are passed and 7 is kept.
    if (!q || q - start >= at) break;
    found = static_cast<int>(q - start);
    p = q + unit;
  }
  c->doctype_start = found;
}

void XMLCALL on_doctype_end(void *data) {
  Context *c = context_of(data);
  XML_Index at = XML_GetCurrentByteIndex(c->parser);
  if (at < c->doctype_start) at = c->doctype_start;
  // The byte at the parser's place is included. With a start of 7 and the closing '>' at 18, the
  // end is 19 and the text is the 12 bytes of "<!DOCTYPE r>".
  int64_t end = at + 1;
  if (end > c->document_size) end = c->document_size;
  raise_event(c, kDocumentTypeDeclaration, c->document + c->doctype_start, end - c->doctype_start,
              c->document_kind);
}

// The argument as a 16-bit unsigned number.
uint16_t u16_arg(Arg *a) {
  uint16_t v = 0;
  Arg to = {};
  to.a_address = reinterpret_cast<unsigned char *>(&v);
  to.a_size = 2;
  to.a_type = NativeUnsigned;
  to.a_digits = 5;
  Aconvert(&to, a, 0);
  return v;
}

bool national_type(int t) { return t >= 35 && t <= 44; }

// Runs the parse proper; the slot-7 jump lands here. Returns with the
// parser freed.
void run_parse(Context *c) {
  // Volatile because C leaves a changed ordinary local undefined after a longjmp back into its
  // function.
  volatile bool jumped = false;
  jmp_buf *slot = Asetjmp_new(kXmlFrame);
  if (slot && setjmp(*slot) != 0) jumped = true;
  if (!jumped) {
    // Without a slot a procedure's XML-CODE cannot end the parse early;
    // the parse then runs on (a jump to a missing slot would empty the
    // whole jump stack).
    g_active = slot != nullptr;
    const int ok = XML_Parse(c->parser, reinterpret_cast<const char *>(c->document), c->document_size, 1);
    // Cleared before any further event: the slot is about to go, and the EXCEPTION and
    // END-OF-DOCUMENT events below must return here so that the parser gets freed.
    g_active = false;
    if (slot) Asetjmp_remove(kXmlFrame);
    if (!ok) {
      const int n = XML_GetErrorCode(c->parser);
      XML_Index i = XML_GetCurrentByteIndex(c->parser);
      if (i < 0) i = 0;
      if (Atrace_level) eprintf("XML PARSE error: %s - %s\n", Axml_error_name(n), XML_ErrorString(static_cast<XML_Error>(n)) ? XML_ErrorString(static_cast<XML_Error>(n)) : "");
      // Parser errors are moved up by 100, so error 3 shows as XML-CODE 103. It is set before the
      // event because the procedure reads it there.
      g_code = n + 100;
      // The exception's text is the document up to and including the byte where the parser
      // stopped: index 4 gives 5 bytes, limited to the document's size.
      int64_t upto = i + 1;
      if (upto > c->document_size) upto = c->document_size;
      raise_event(c, kException, c->document, upto, c->document_kind);
    }
    // Follows a failed parse as well, after its EXCEPTION; only a parse ended by the procedure's
    // own XML-CODE goes without it.
    raise_event(c, kEndOfDocument, nullptr, 0, 0);
  } else {
    g_active = false;
  }
  // Both ways out of the parse meet here, so the parser is freed exactly once and only after
  // control has left it.
  XML_ParserFree(c->parser);
  c->parser = nullptr;
}

}  // namespace

namespace cobexec::xml {
// A reference to the same variable the program sees, so a code set by the generator is visible to
// it at once.
int32_t &code() { return g_code; }
}  // namespace cobexec::xml

extern "C" {

COBEXEC_API int32_t *Axmlparse_get_xml_code(void) { return &g_code; }
COBEXEC_API char *Axmlparse_get_xml_event(void) { return g_event; }
COBEXEC_API uint64_t *Axmlparse_get_xml_text_len(void) { return &g_text_len; }

COBEXEC_API int c_parse_xml(const char *, int argc, ArgumentDescriptor *args, int) {
  // Document, procedure paragraph and XML-TEXT position are all required; with fewer arguments no
  // status item is touched.
  if (argc < 3) return -1;
  // Filled before anything can jump: plain data only.
  static Context ctx;
  Context *c = &ctx;
  memset(c, 0, sizeof *c);
  c->paragraphs[0] = u16_arg(&args[1]);
  c->paragraphs[1] = 0;
  // The program counts parameters from 1.
  c->text_entry = static_cast<int>(u16_arg(&args[2])) - 1;
  c->document = args[0].a_address;
  c->document_type = args[0].a_type;
  c->national = national_type(args[0].a_type);
  c->document_kind = c->national && Apgm ? Apgm->cvt.encoding : A_ENC_ASCII;
  if (ProgramThreadInfo *r = ApPTInfo; r && Aoutgoing_capacity(r) > 0) memset(r->use_set, 0, 2);
  // Checked before the size is narrowed to int. A null document is accepted only with size 0; the
  // parser then reports the empty input itself.
  if (args[0].a_size > INT_MAX || args[0].a_size < 0 || (!c->document && args[0].a_size > 0)) {
    // One parse call takes at most 2 GB - 1.
    g_code = 1;
    raise_event(c, kException, nullptr, 0, 0);
    cond2 = 1;
    return 0;
  }
  c->document_size = static_cast<int>(args[0].a_size);
  static const XML_Memory_Handling_Suite kSuite = {parse_alloc, parse_realloc, parse_free};
  c->parser = XML_ParserCreate_MM(nullptr, &kSuite, nullptr);
  if (!c->parser) {
    g_code = 23;
    raise_event(c, kException, nullptr, 0, 0);
    cond2 = 1;
    return 0;
  }
  XML_SetUserData(c->parser, c);
  // The whole document is the text of this event. No parse is active yet, so a code set by the
  // procedure here does not jump; it takes effect only after the first event from a handler.
  raise_event(c, kStartOfDocument, c->document, c->document_size, c->document_kind);
  {
    XML_SetXmlDeclHandler(c->parser, on_declaration);
    XML_SetProcessingInstructionHandler(c->parser, on_instruction);
    XML_SetCommentHandler(c->parser, on_comment);
    XML_SetElementHandler(c->parser, on_start, on_end);
    XML_SetCdataSectionHandler(c->parser, on_cdata_start, on_cdata_end);
    XML_SetCharacterDataHandler(c->parser, on_text);
    XML_SetDoctypeDeclHandler(c->parser, on_doctype_start, on_doctype_end);
    run_parse(c);
  }
  // Covers parser errors and codes the procedure set itself, so a parse it ended on purpose also
  // counts as an exception for the statement.
  if (g_code != 0) cond2 = 1;
  return 0;
}

}  // extern "C"
