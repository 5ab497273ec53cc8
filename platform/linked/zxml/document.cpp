// The document model over expat: a document is parsed whole into a tree of
// elements, each document and element registered under a 32-bit handle;
// trees can also be built and changed through the calls and written out.
// External entities and DTDs are refused while parsing, never fetched.
#include "zxml/axml.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/national.h"
#include "zxml/xmlparse.h"

namespace {

// Keeps XML documents as trees in memory and lets C callers reach them through integer handles
// instead of pointers. Parsing runs from load through parse into the expat handlers, which hang
// elements under a Builder's current element; the building calls go through make_element instead,
// and both register elements with issue. A document owns its top element and each element owns its
// children, while the handle table and the parent links are plain pointers, so forget has to run
// before a tree is freed. Writer turns a tree back into text. The handle table and the last error
// are shared by all documents and have no lock.
struct Document;

struct Attribute {
  std::string name, value;
};

// Held by unique_ptr, so an element keeps its address when its parent's list grows or is
// reordered; the handle table and the parent links rely on that. The value is one string joined
// from all text directly inside the element, so the places of child elements and comments within
// the text are not kept.
struct Element {
  AxmlHandle handle = 0;
  std::string name;
  std::string value;
  std::vector<Attribute> attributes;
  std::vector<std::string> comments;
  Element *parent = nullptr;
  std::vector<std::unique_ptr<Element>> children;
  Document *document = nullptr;
};

struct Instruction {
  std::string target, data;
};

// Texts are kept in the document's form: Latin-1 under AXML_LATIN1, UTF-8
// otherwise.
struct Document {
  AxmlHandle handle = 0;
  int32_t options = 0;
  std::string path;  // the file it was read from, "" for a text or a new one
  std::unique_ptr<Element> top;
  // These flags tell an absent declaration text from one that was given; the getters return null
  // while they are false.
  bool has_version = false, has_encoding = false;
  std::string version, encoding;
  // Three states: -1 for not declared, 0 for no, 1 for yes.
  int32_t standalone = -1;
  std::string doctype;
  std::vector<std::string> comments;
  std::vector<Instruction> instructions;
};

// What a handle stands for; an element's handle dies with its document.
struct Entry {
  // Filled for both kinds of handle. An entry whose element is null stands for a document, which
  // is how document_of and AxmlParser_is_parser tell the two apart.
  Document *document = nullptr;
  Element *element = nullptr;
};

std::unordered_map<AxmlHandle, Entry> g_handles;
AxmlHandle g_next = 1;

// One error for the whole library, not one per document. It is reset to AXML_OK by a successful
// AxmlParser_new or AxmlParser_parse_record; other calls leave an older error in place when they
// succeed.
int32_t g_error = AXML_OK;
std::string g_error_text = "No error";

void set_error(int32_t number, const std::string &text) {
  g_error = number;
  g_error_text = text;
}

// Handles count upwards, so a number that was given up is not handed out again until the counter
// has wrapped round. Zero is passed over because the calls return it for failure, and numbers
// still in use are passed over after a wrap.
AxmlHandle issue(const Entry &e) {
  while (g_next == 0 || g_handles.count(g_next)) ++g_next;
  const AxmlHandle h = g_next++;
  g_handles[h] = e;
  return h;
}

// Looks the handle up and records AXML_E_HANDLE when it is unknown or names a document. Callers
// can therefore return at once on null without setting an error of their own.
Element *element_of(AxmlHandle h) {
  auto it = g_handles.find(h);
  if (it == g_handles.end() || !it->second.element) {
    set_error(AXML_E_HANDLE, "Not an element handle");
    return nullptr;
  }
  return it->second.element;
}

// An element's entry carries its document too, so the element field has to be checked as well;
// without that an element handle would be taken for a document handle.
Document *document_of(AxmlHandle h) {
  auto it = g_handles.find(h);
  if (it == g_handles.end() || !it->second.document || it->second.element) {
    set_error(AXML_E_HANDLE, "Not a document handle");
    return nullptr;
  }
  return it->second.document;
}

// Unregisters e and everything below it without freeing anything. It reads the handles from the
// tree itself, so it must run while the tree still exists.
void forget(Element *e) {
  g_handles.erase(e->handle);
  for (auto &c : e->children) forget(c.get());
}

bool is_blank(const std::string &s) {
  for (unsigned char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// For a space, "a b" and a space, b stops at 1 and e at 4, which leaves the three characters "a
// b"; blanks inside the text stay. A text of blanks alone becomes empty.
std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && strchr(" \t\r\n", s[b])) ++b;
  while (e > b && strchr(" \t\r\n", s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Each byte from 0x80 up becomes two. For E9 the top two bits give C0 | 03 = C3 and the low six
// give 80 | 29 = A9.
std::string latin1_to_utf8(const std::string &s) {
  std::string r;
  for (unsigned char c : s) {
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

std::string utf8_to_latin1(const std::string &s) {
  const int n = static_cast<int>(s.size());
  // Latin-1 takes one byte where UTF-8 takes one or more, so the result fits in the length of the
  // input; a negative result from the conversion gives an empty string.
  std::string r(static_cast<size_t>(n) + 1, '\0');
  const int m = translate_utf8_to_latin1(s.data(), n, r.data(), n + 1, 1);
  r.resize(m < 0 ? 0 : static_cast<size_t>(m));
  return r;
}

// An XML name as the writer may put it between "<" and ">": a letter, "_",
// ":" or a byte above 127 first, then those, digits, "-" and ".".
bool valid_name(const char *s) {
  if (!s || !*s) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    const unsigned char c = *p;
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    const bool later = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (p == reinterpret_cast<const unsigned char *>(s) ? !start : !later) return false;
  }
  return true;
}

// Returns true when the name is refused, with the error already recorded, so callers can join it
// to their handle check with an "or". A null name is refused and shown as empty in the message.
bool refuse_name(const char *name) {
  if (valid_name(name)) return false;
  set_error(AXML_E_ARGUMENT, std::string("Invalid XML name '") + (name ? name : "") + "'");
  return true;
}

// A comment may hold neither "--" nor end in "-".
bool valid_comment(const char *s) {
  // Null is refused, while an empty comment is allowed. A closing hyphen would run into the
  // comment's own end mark and form a double hyphen there.
  if (!s) return false;
  const size_t n = strlen(s);
  return !strstr(s, "--") && (n == 0 || s[n - 1] != '-');
}

// ---- Building the tree from expat's events ----

struct Builder {
  XML_Parser parser = nullptr;
  Document *document = nullptr;
  // The innermost open element, not owned here; null before the top element opens and again after
  // it closes. The handlers for comments and instructions use that to tell the document's own from
  // those inside an element.
  Element *current = nullptr;
  // Points at the caller's string, which has to outlive the parse; the document type handlers cut
  // their text from it by byte offset.
  const std::string *source = nullptr;
  std::string text;  // character data of the current run
  size_t doctype_start = 0;
  int32_t failure = AXML_OK;
  std::string failure_text;

  // Expat hands over UTF-8 whatever the input was, so this is where a string takes on the
  // document's form.
  std::string out(const char *s) const {
    if (!(document->options & AXML_LATIN1)) return s;
    return utf8_to_latin1(s);
  }

  void fail(int32_t number, const char *why) {
    // The first reason is kept, because expat may still deliver a few events after it has been
    // told to stop. XML_FALSE makes the stop final, and XML_Parse then reports an error.
    if (failure == AXML_OK) {
      failure = number;
      failure_text = why;
    }
    XML_StopParser(parser, XML_FALSE);
  }

  // The text run since the last tag belongs to the current element.
  void flush_text() {
    if (!current || text.empty()) {
      text.clear();
      return;
    }
    // The blank test applies to a whole run between tags, so an indentation run is dropped while
    // blanks around real text stay. Runs are appended: x, a child, then z inside one element gives
    // the value "xz".
    if (!((document->options & AXML_SKIP_BLANKS) && is_blank(text))) current->value += out(text.c_str());
    text.clear();
  }
};

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
  Builder *b = static_cast<Builder *>(data);
  // The pending text came before this tag, so it has to be added before current moves on to the
  // new element.
  b->flush_text();
  auto e = std::make_unique<Element>();
  e->name = b->out(name);
  // Expat passes names and values in turn, ended by a null name, hence the step of two.
  for (int i = 0; attributes[i]; i += 2) e->attributes.push_back({b->out(attributes[i]), b->out(attributes[i + 1])});
  e->parent = b->current;
  e->document = b->document;
  // The handle is issued while parsing is still going on, so a parse that fails later has to take
  // it back; load does that.
  e->handle = issue({b->document, e.get()});
  Element *raw = e.get();
  if (b->current) b->current->children.push_back(std::move(e));
  else b->document->top = std::move(e);
  b->current = raw;
}

void XMLCALL on_end(void *data, const XML_Char *) {
  Builder *b = static_cast<Builder *>(data);
  b->flush_text();
  if (!b->current) return;
  // Trimming waits for the end tag, when all runs have been joined, so it works on the ends of the
  // whole value and not on each run.
  if (b->document->options & AXML_TRIM_VALUES) b->current->value = trimmed(b->current->value);
  b->current = b->current->parent;
}

void XMLCALL on_text(void *data, const XML_Char *s, int length) {
  // Expat may deliver one stretch of text in several calls, so the pieces are gathered here until
  // the next tag.
  static_cast<Builder *>(data)->text.append(s, static_cast<size_t>(length));
}

void XMLCALL on_comment(void *data, const XML_Char *s) {
  Builder *b = static_cast<Builder *>(data);
  // The pending text is not flushed here, so text on both sides of a comment counts as one run.
  // Comments after the top element has closed also go to the document's list.
  if (!(b->document->options & AXML_KEEP_COMMENTS)) return;
  if (b->current) b->current->comments.push_back(b->out(s));
  else b->document->comments.push_back(b->out(s));
}

void XMLCALL on_instruction(void *data, const XML_Char *target, const XML_Char *value) {
  Builder *b = static_cast<Builder *>(data);
  // Instructions belong to the document; those inside elements are dropped.
  if (!(b->document->options & AXML_KEEP_COMMENTS) || b->current) return;
  b->document->instructions.push_back({b->out(target), b->out(value)});
}

void XMLCALL on_declaration(void *data, const XML_Char *version, const XML_Char *encoding, int standalone) {
  Builder *b = static_cast<Builder *>(data);
  Document *d = b->document;
  // Expat passes null for a part the declaration does not have, and a negative standalone when
  // that is absent.
  if (version) {
    d->has_version = true;
    d->version = b->out(version);
  }
  if (encoding) {
    d->has_encoding = true;
    d->encoding = b->out(encoding);
  }
  d->standalone = standalone < 0 ? -1 : (standalone ? 1 : 0);
}

void XMLCALL on_doctype(void *data, const XML_Char *, const XML_Char *sysid, const XML_Char *pubid, int) {
  Builder *b = static_cast<Builder *>(data);
  if (sysid || pubid) {
    b->fail(AXML_E_EXTERNAL, "External DTD refused");
    return;
  }
  // The declaration starts at the last "<!DOCTYPE" before the parser's place.
  const XML_Index at = XML_GetCurrentByteIndex(b->parser);
  const size_t limit = at < 0 ? 0 : static_cast<size_t>(at) + 9;
  const size_t found = b->source->rfind("<!DOCTYPE", limit);
  b->doctype_start = found == std::string::npos ? 0 : found;
}

void XMLCALL on_doctype_end(void *data) {
  Builder *b = static_cast<Builder *>(data);
  const XML_Index at = XML_GetCurrentByteIndex(b->parser);
  if (at < 0) return;
  // This event is the token that closes the declaration, so its offset plus its length is one past
  // the closing bracket, and an internal subset is included in the copy.
  size_t end = static_cast<size_t>(at) + static_cast<size_t>(XML_GetCurrentByteCount(b->parser));
  if (end > b->source->size()) end = b->source->size();
  if (end > b->doctype_start) b->document->doctype = b->out(b->source->substr(b->doctype_start, end - b->doctype_start).c_str());
}

void XMLCALL on_entity(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                       const XML_Char *system_id, const XML_Char *public_id, const XML_Char *) {
  // An internal entity has neither identifier and is let through. One with either is refused at
  // its declaration, whether or not the document goes on to use it.
  if (system_id || public_id) static_cast<Builder *>(data)->fail(AXML_E_EXTERNAL, "External entity refused");
}

// Reads the whole file: false with the error recorded. Files are bounded by
// what one XML_Parse call takes.
bool read_file(const char *path, std::string &out) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    set_error(AXML_E_OPEN, std::string("Unable to open '") + path + "': " + strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && st.st_size > INT_MAX) {
    fclose(f);
    set_error(AXML_E_OPEN, std::string("'") + path + "' is too large");
    return false;
  }
  char buffer[8192];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Checked again while reading, since the size reported by fstat may be missing or out of date
    // for a pipe or a growing file. XML_Parse takes its length as an int, hence INT_MAX.
    if (out.size() + n > static_cast<size_t>(INT_MAX)) {
      fclose(f);
      set_error(AXML_E_OPEN, std::string("'") + path + "' is too large");
      return false;
    }
    out.append(buffer, n);
  }
  const bool bad = ferror(f);
  fclose(f);
  if (bad) set_error(AXML_E_OPEN, std::string("Read error on '") + path + "'");
  return !bad;
}

// Parses the whole source into b's document: false with the error recorded.
bool parse(Builder &b, const std::string &source) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (!p) {
    set_error(AXML_E_NO_MEMORY, "Unable to create an XML parser");
    return false;
  }
  b.parser = p;
  b.source = &source;
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetCommentHandler(p, on_comment);
  XML_SetProcessingInstructionHandler(p, on_instruction);
  XML_SetXmlDeclHandler(p, on_declaration);
  XML_SetDoctypeDeclHandler(p, on_doctype, on_doctype_end);
  XML_SetEntityDeclHandler(p, on_entity);
  const bool ok = XML_Parse(p, source.data(), static_cast<int>(source.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok) {
    // A refusal from one of the handlers comes first: expat would report it merely as an aborted
    // parse.
    if (b.failure != AXML_OK) {
      set_error(b.failure, b.failure_text);
    } else {
      // The code and the line number are read from the parser, so this has to happen before it is
      // freed.
      const XML_Error code = XML_GetErrorCode(p);
      char where[160];
      snprintf(where, sizeof where, "%s at line %lu", XML_ErrorString(code),
               static_cast<unsigned long>(XML_GetCurrentLineNumber(p)));
      set_error(code == XML_ERROR_NO_MEMORY                  ? AXML_E_NO_MEMORY
                : code == XML_ERROR_EXTERNAL_ENTITY_HANDLING ? AXML_E_EXTERNAL
                                                             : AXML_E_SYNTAX,
                where);
    }
  }
  XML_ParserFree(p);
  return ok;
}

// A new document record from source (a file path or a text); null with the
// error recorded.
std::unique_ptr<Document> load(const char *source, int32_t options, int32_t length) {
  auto d = std::make_unique<Document>();
  d->options = options;
  std::string text;
  if (length > 0) {
    text.assign(source, static_cast<size_t>(length));
  } else {
    if (!read_file(source, text)) return nullptr;
    d->path = source;
  }
  Builder b;
  b.document = d.get();
  if (!parse(b, text) || !d->top) {
    if (d->top) forget(d->top.get());
    else if (g_error == AXML_OK || b.failure == AXML_OK) set_error(AXML_E_SYNTAX, "No document element");
    return nullptr;
  }
  return d;
}

// ---- Writing ----

struct Writer {
  // Borrowed: the document must not change or go away while the text is built.
  const Document *document;
  bool latin1_out;  // the declared encoding is Latin-1: write those bytes
  std::string out;

  // A text of the document's form in the output's encoding.
  std::string enc(const std::string &s) const {
    const bool latin1_in = document->options & AXML_LATIN1;
    // No conversion is needed when the stored form and the output agree, that is Latin-1 to
    // Latin-1 or UTF-8 to UTF-8.
    if (latin1_in == latin1_out) return s;
    return latin1_in ? latin1_to_utf8(s) : utf8_to_latin1(s);
  }
  // A parser turns literal tabs and line ends in an attribute into spaces and a carriage return in
  // any text into a line feed, so these are written as character references where they would be
  // changed. Quotation marks need it in attributes alone. Working character by character keeps the
  // ampersands added here from being escaped again.
  void escaped(const std::string &s, bool attribute) {
    for (char c : enc(s)) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
      }
    }
  }
  // Comments come first, then the value, then the children, whatever their order was in the file
  // read. The text added always ends in a line feed, which the nested case relies on when it
  // removes one character. An element with attributes alone, or nothing, closes itself.
  void element(const Element *e, int depth) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += "<" + enc(e->name);
    for (const Attribute &a : e->attributes) {
      out += " " + enc(a.name) + "=\"";
      escaped(a.value, true);
      out += "\"";
    }
    if (e->children.empty() && e->comments.empty() && e->value.empty()) {
      out += "/>\n";
      return;
    }
    out += ">";
    for (const std::string &c : e->comments) out += "<!--" + enc(c) + "-->";
    escaped(e->value, false);
    // Children go on lines of their own only where that adds no text to a
    // value: beside a value they follow it directly.
    const bool indent = e->value.empty();
    if (!e->children.empty() && indent) out += "\n";
    for (const auto &c : e->children) {
      if (indent) {
        element(c.get(), depth + 1);
      } else {
        // A separate writer collects the child at depth 0 so that it begins without indentation. A
        // parent with the value x and an empty child b then comes out on one line, the child
        // directly after the x.
        Writer inner{document, latin1_out, {}};
        inner.element(c.get(), 0);
        inner.out.pop_back();  // its line end
        out += inner.out;
      }
    }
    if (!e->children.empty() && indent) out.append(static_cast<size_t>(depth) * 2, ' ');
    out += "</" + enc(e->name) + ">\n";
  }
  void document_text() {
    // XML requires a version in the declaration, so "1.0" stands in when none was set; encoding
    // and standalone are left out when absent, and the three keep the order XML prescribes.
    out += "<?xml version=\"" + (document->has_version ? enc(document->version) : std::string("1.0")) + "\"";
    if (document->has_encoding) out += " encoding=\"" + enc(document->encoding) + "\"";
    if (document->standalone >= 0) out += document->standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    out += "?>\n";
    for (const Instruction &i : document->instructions)
      out += "<?" + enc(i.target) + (i.data.empty() ? "" : " " + enc(i.data)) + "?>\n";
    if (!document->doctype.empty()) out += enc(document->doctype) + "\n";
    // Comments that stood after the top element share this list, so they are written before the
    // tree as well.
    for (const std::string &c : document->comments) out += "<!--" + enc(c) + "-->\n";
    if (document->top) element(document->top.get(), 0);
  }
};

// The comparison ignores case. AxmlParser_write asks this to choose the bytes of its output.
bool names_latin1(const std::string &encoding) {
  return strcasecmp(encoding.c_str(), "ISO-8859-1") == 0 || strcasecmp(encoding.c_str(), "ISO8859-1") == 0 ||
         strcasecmp(encoding.c_str(), "LATIN1") == 0 || strcasecmp(encoding.c_str(), "Latin-1") == 0;
}

// A plain listing for people: values are shown unescaped in the document's form, with no end tags
// or comments, and each level is indented by two more spaces.
void dump(const Element *e, int depth) {
  eprintf("%*s<%s", depth * 2, "", e->name.c_str());
  for (const Attribute &a : e->attributes) eprintf(" %s=\"%s\"", a.name.c_str(), a.value.c_str());
  eprintf(">%s\n", e->value.c_str());
  for (const auto &c : e->children) dump(c.get(), depth + 1);
}

// A new element under parent (null: the top of d) at position, its handle.
Element *make_element(Document *d, Element *parent, const char *name) {
  auto e = std::make_unique<Element>();
  e->name = name;
  e->parent = parent;
  e->document = d;
  Element *raw = e.get();
  e->handle = issue({d, raw});
  if (!parent) d->top = std::move(e);
  else parent->children.push_back(std::move(e));
  return raw;
}

// Gives the oldest comment, so a caller reads them all by fetching and deleting in turn. The
// pointer leads into the stored string and holds until the list changes or its owner goes. The
// length is set to 0 when there is no comment.
const char *first_comment(std::vector<std::string> &list, int32_t *length) {
  if (length) *length = 0;
  if (list.empty()) {
    set_error(AXML_E_NOT_FOUND, "No comment");
    return nullptr;
  }
  if (length) *length = static_cast<int32_t>(list.front().size());
  return list.front().c_str();
}

int delete_comment(std::vector<std::string> &list) {
  if (list.empty()) {
    set_error(AXML_E_NOT_FOUND, "No comment");
    return 0;
  }
  list.erase(list.begin());
  return 1;
}

int append_comment(std::vector<std::string> &list, const char *text) {
  if (!valid_comment(text)) {
    set_error(AXML_E_ARGUMENT, "A comment may not hold \"--\" nor end in \"-\"");
    return 0;
  }
  // The bytes are stored as given, so the text has to be in the document's form already.
  list.push_back(text);
  return 1;
}

Instruction *instruction(Document *d, int32_t index) {
  // A null document has had its error recorded by document_of, which lets callers nest the two
  // calls.
  if (!d) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= d->instructions.size()) {
    set_error(AXML_E_NOT_FOUND, "No such processing instruction");
    return nullptr;
  }
  return &d->instructions[static_cast<size_t>(index)];
}

// Indexes count from 0. The result points into the element's vector and is good until an attribute
// is added or deleted.
Attribute *attribute(AxmlHandle element, int32_t index) {
  Element *e = element_of(element);
  if (!e) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= e->attributes.size()) {
    set_error(AXML_E_NOT_FOUND, "No such attribute");
    return nullptr;
  }
  return &e->attributes[static_cast<size_t>(index)];
}

// The place of e in its parent's list.
size_t place_of(const Element *e) {
  const auto &list = e->parent->children;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == e) return i;
  return list.size();
}

}  // namespace

extern "C" {

ZXML_API AxmlHandle AxmlParser_new(const char *source, int32_t options, int32_t length) {
  if (!source && length == 0) {
    auto d = std::make_unique<Document>();
    d->options = options;
    Document *raw = d.release();
    raw->handle = issue({raw, nullptr});
    set_error(AXML_OK, "No error");
    return raw->handle;
  }
  // Reached with a null source and a length other than 0, or with a negative length; null with
  // length 0 was taken above as a request for an empty document.
  if (!source || length < 0) {
    set_error(AXML_E_OPEN, "No document source");
    return 0;
  }
  std::unique_ptr<Document> d = load(source, options, length);
  if (!d) return 0;
  set_error(AXML_OK, "No error");
  Document *raw = d.release();
  raw->handle = issue({raw, nullptr});
  return raw->handle;
}

ZXML_API int AxmlParser_release(AxmlHandle document) {
  Document *d = document_of(document);
  if (!d) return 0;
  // The handles go first, since forget walks the tree that delete then frees. Strings handed out
  // earlier from this document end here too.
  if (d->top) forget(d->top.get());
  g_handles.erase(document);
  delete d;
  return 1;
}

ZXML_API int AxmlParser_is_parser(AxmlHandle handle) {
  auto it = g_handles.find(handle);
  return it != g_handles.end() && it->second.document && !it->second.element;
}

// A negative answer also records AXML_E_HANDLE, because element_of does; AxmlParser_is_parser
// leaves the error alone.
ZXML_API int AxmlElem_is_element(AxmlHandle handle) { return element_of(handle) != nullptr; }

ZXML_API int AxmlParser_parse_record(AxmlHandle document) {
  Document *d = document_of(document);
  if (!d) return 0;
  if (d->path.empty()) {
    set_error(AXML_E_NOT_FOUND, "The document was not read from a file");
    return 0;
  }
  // Loaded into a record of its own before anything in d is touched, so a missing or broken file
  // leaves the old tree and its handles as they were.
  std::unique_ptr<Document> fresh = load(d->path.c_str(), d->options, 0);
  if (!fresh) return 0;
  // The old tree's handles end; the document keeps its own.
  if (d->top) forget(d->top.get());
  // The new elements were registered with the temporary record as their document. Their entries
  // are moved to d before that record goes away.
  for (auto &[h, entry] : g_handles)
    if (entry.document == fresh.get()) entry.document = d;
  fresh->handle = d->handle;
  // Swapping contents keeps d at its address, so the caller's document handle stays good. The old
  // tree is now in fresh and is freed on return.
  std::swap(*d, *fresh);
  // The elements point at their document record.
  std::vector<Element *> stack;
  if (d->top) stack.push_back(d->top.get());
  while (!stack.empty()) {
    Element *e = stack.back();
    stack.pop_back();
    e->document = d;
    for (auto &c : e->children) stack.push_back(c.get());
  }
  set_error(AXML_OK, "No error");
  return 1;
}

ZXML_API AxmlHandle AxmlParser_top_element(AxmlHandle document) {
  Document *d = document_of(document);
  if (!d) return 0;
  if (!d->top) {
    set_error(AXML_E_NOT_FOUND, "No top element");
    return 0;
  }
  return d->top->handle;
}

ZXML_API AxmlHandle AxmlParser_set_top_element(AxmlHandle document, const char *name) {
  Document *d = document_of(document);
  if (!d || refuse_name(name)) return 0;
  // Setting a top element never replaces one; after AxmlElem_delete on the old one a new one is
  // accepted.
  if (d->top) {
    set_error(AXML_E_EXISTS, "The document has a top element");
    return 0;
  }
  return make_element(d, nullptr, name)->handle;
}

// The handle is ignored. The text pointer is good until the next error is recorded, and number may
// be null.
ZXML_API const char *AxmlParser_error(AxmlHandle, int32_t *number) {
  if (number) *number = g_error;
  return g_error_text.c_str();
}

ZXML_API void AxmlParser_dump(AxmlHandle document) {
  Document *d = document_of(document);
  if (d && d->top) dump(d->top.get(), 0);
}

ZXML_API int AxmlParser_write(AxmlHandle document, const char *path) {
  Document *d = document_of(document);
  if (!d) return 0;
  if (!path || !*path) {
    set_error(AXML_E_WRITE, "No file name");
    return 0;
  }
  // Latin-1 bytes are written when the declared encoding names Latin-1; with no encoding declared
  // the output is UTF-8, even for a document kept in Latin-1.
  Writer w{d, d->has_encoding && names_latin1(d->encoding), {}};
  w.document_text();
  // Written beside the target and renamed over it, so that a failed write
  // leaves the old file whole.
  const std::string temp = std::string(path) + ".tmp";
  FILE *f = fopen(temp.c_str(), "wb");
  if (!f) {
    set_error(AXML_E_WRITE, std::string("Unable to write '") + path + "': " + strerror(errno));
    return 0;
  }
  const bool ok = fwrite(w.out.data(), 1, w.out.size(), f) == w.out.size();
  // Saved at once, because fclose may change errno.
  const int err = errno;
  // The order matters: fclose runs in each case, so the file is closed even after a short write,
  // and the rename is reached after both the write and the close have succeeded.
  if (fclose(f) != 0 || !ok || rename(temp.c_str(), path) != 0) {
    // Taken before remove can overwrite errno; err is used when the write itself failed, and
    // otherwise the reason comes from fclose or rename.
    const int e = ok ? errno : err;
    remove(temp.c_str());
    set_error(AXML_E_WRITE, std::string("Unable to write '") + path + "': " + strerror(e));
    return 0;
  }
  return 1;
}

ZXML_API const char *AxmlParser_comment(AxmlHandle document, int32_t *length) {
  Document *d = document_of(document);
  if (!d) {
    if (length) *length = 0;
    return nullptr;
  }
  return first_comment(d->comments, length);
}

ZXML_API int AxmlParser_delete_comment(AxmlHandle document) {
  Document *d = document_of(document);
  return d ? delete_comment(d->comments) : 0;
}

ZXML_API int AxmlParser_append_comment(AxmlHandle document, const char *text) {
  Document *d = document_of(document);
  return d ? append_comment(d->comments, text) : 0;
}

ZXML_API int32_t AxmlParser_processing_instruction_count(AxmlHandle document) {
  Document *d = document_of(document);
  // One more than the number stored, so a document with one instruction answers 2 and one with
  // none answers 1; valid indexes run up to the count minus 2. Zero means a bad handle.
  return d ? static_cast<int32_t>(d->instructions.size()) + 1 : 0;
}

ZXML_API const char *AxmlParser_get_processing_instruction_target(AxmlHandle document, int32_t index) {
  Instruction *i = instruction(document_of(document), index);
  return i ? i->target.c_str() : nullptr;
}

ZXML_API const char *AxmlParser_get_processing_instruction_data(AxmlHandle document, int32_t index) {
  Instruction *i = instruction(document_of(document), index);
  return i ? i->data.c_str() : nullptr;
}

ZXML_API int AxmlParser_delete_processing_instruction(AxmlHandle document, int32_t index) {
  Document *d = document_of(document);
  if (!instruction(d, index)) return 0;
  // Later instructions move down by one, so their indexes change.
  d->instructions.erase(d->instructions.begin() + index);
  return 1;
}

ZXML_API int AxmlParser_set_processing_instruction(AxmlHandle document, int32_t index, const char *target,
                                                   const char *data) {
  Document *d = document_of(document);
  if (!d || refuse_name(target)) return 0;
  // Refuses exactly these three letters in any case; a longer target such as xml-stylesheet
  // passes. When the first three match, position 3 is at most the terminator, so reading it stays
  // within the string.
  if (strncasecmp(target, "xml", 3) == 0 && target[3] == '\0') {
    set_error(AXML_E_ARGUMENT, "The target \"xml\" is reserved");
    return 0;
  }
  if (!data) data = "";
  if (strstr(data, "?>")) {
    set_error(AXML_E_ARGUMENT, "Processing instruction data may not hold \"?>\"");
    return 0;
  }
  // An index equal to the size appends, a smaller one replaces. With one instruction stored, 1
  // appends, 0 overwrites and 2 is refused as not found.
  if (index >= 0 && static_cast<size_t>(index) == d->instructions.size()) {
    d->instructions.push_back({target, data});
    return 1;
  }
  Instruction *i = instruction(d, index);
  if (!i) return 0;
  *i = {target, data};
  return 1;
}

ZXML_API const char *AxmlParser_get_version(AxmlHandle document) {
  Document *d = document_of(document);
  // Null for a version that was not set records no error; a bad handle does.
  return d && d->has_version ? d->version.c_str() : nullptr;
}

// The declaration's texts go between quotation marks: none may hold one.
static int set_declaration(AxmlHandle document, const char *text, bool version) {
  Document *d = document_of(document);
  if (!d) return 0;
  // An empty text is refused as well, so a version or encoding can be changed by this call but not
  // taken away again.
  if (!text || strpbrk(text, "\"<>&'") || !*text) {
    set_error(AXML_E_ARGUMENT, "Invalid XML declaration text");
    return 0;
  }
  (version ? d->has_version : d->has_encoding) = true;
  (version ? d->version : d->encoding) = text;
  return 1;
}

ZXML_API int AxmlParser_set_version(AxmlHandle document, const char *version) {
  return set_declaration(document, version, true);
}

ZXML_API const char *AxmlParser_get_encoding(AxmlHandle document) {
  Document *d = document_of(document);
  return d && d->has_encoding ? d->encoding.c_str() : nullptr;
}

ZXML_API int AxmlParser_set_encoding(AxmlHandle document, const char *encoding) {
  // This changes what AxmlParser_write puts out, not the strings held in memory.
  return set_declaration(document, encoding, false);
}

ZXML_API int32_t AxmlParser_get_standalone(AxmlHandle document) {
  Document *d = document_of(document);
  return d ? d->standalone : -1;
}

ZXML_API int AxmlParser_set_standalone(AxmlHandle document, int32_t standalone) {
  Document *d = document_of(document);
  if (!d) return 0;
  // Folds the argument into the three stored states: -5 becomes -1, which drops the attribute from
  // the output, and 7 becomes 1.
  d->standalone = standalone < 0 ? -1 : (standalone ? 1 : 0);
  return 1;
}

ZXML_API const char *AxmlParser_get_raw_doctype(AxmlHandle document) {
  Document *d = document_of(document);
  return d && !d->doctype.empty() ? d->doctype.c_str() : nullptr;
}

ZXML_API int AxmlParser_set_raw_doctype(AxmlHandle document, const char *doctype) {
  Document *d = document_of(document);
  if (!d) return 0;
  if (!doctype) doctype = "";
  const size_t n = strlen(doctype);
  // The 9 is the length of the opening keyword with its bracket. Null or an empty text skips this
  // check and clears the declaration.
  if (n && (strncmp(doctype, "<!DOCTYPE", 9) != 0 || doctype[n - 1] != '>')) {
    set_error(AXML_E_ARGUMENT, "A document type declaration runs from \"<!DOCTYPE\" to \">\"");
    return 0;
  }
  d->doctype = doctype;
  return 1;
}

ZXML_API AxmlHandle AxmlElem_first_child(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  if (e->children.empty()) {
    set_error(AXML_E_NOT_FOUND, "No child element");
    return 0;
  }
  return e->children.front()->handle;
}

ZXML_API AxmlHandle AxmlElem_next_sibling(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  if (e->parent) {
    // For the last child i + 1 equals the size, and the call ends in the not-found error, as it
    // does for the top element, which has no parent.
    const size_t i = place_of(e);
    if (i + 1 < e->parent->children.size()) return e->parent->children[i + 1]->handle;
  }
  set_error(AXML_E_NOT_FOUND, "No next sibling");
  return 0;
}

ZXML_API AxmlHandle AxmlElem_prev_sibling(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  if (e->parent) {
    const size_t i = place_of(e);
    if (i > 0 && i < e->parent->children.size()) return e->parent->children[i - 1]->handle;
  }
  set_error(AXML_E_NOT_FOUND, "No previous sibling");
  return 0;
}

ZXML_API AxmlHandle AxmlElem_parent(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  if (!e->parent) {
    set_error(AXML_E_NOT_FOUND, "No parent element");
    return 0;
  }
  return e->parent->handle;
}

ZXML_API const char *AxmlElem_name(AxmlHandle element) {
  Element *e = element_of(element);
  return e ? e->name.c_str() : nullptr;
}

ZXML_API const char *AxmlElem_value(AxmlHandle element, int32_t *length) {
  Element *e = element_of(element);
  // The length is set to 0 on a bad handle. An element without text gives an empty string, not
  // null.
  if (length) *length = e ? static_cast<int32_t>(e->value.size()) : 0;
  return e ? e->value.c_str() : nullptr;
}

ZXML_API int AxmlElem_set_value(AxmlHandle element, const char *value, int32_t length, int32_t encoding) {
  Element *e = element_of(element);
  if (!e) return 0;
  if (length < 0 || (!value && length > 0)) {
    set_error(AXML_E_ARGUMENT, "Invalid value");
    return 0;
  }
  // These bytes are stored untouched, so they have to be in the document's form; a length of 0
  // clears the value, and then value may be null.
  if (encoding == A_ENC_ASCII || length == 0) {
    e->value.assign(value ? value : "", static_cast<size_t>(length));
    return 1;
  }
  // Another encoding kind becomes UTF-8 (at most 4 bytes a character), then
  // the document's form.
  std::string utf8(static_cast<size_t>(length) * 4 + 4, '\0');
  EncodedText to = {utf8.data(), static_cast<int>(utf8.size()), A_ENC_UTF8};
  EncodedText from = {const_cast<char *>(value), length, encoding};
  const int n = Areencode_string(&to, &from, 0);
  // Zero counts as a failure too, because an empty input was dealt with above. The old value is
  // still in place at this point.
  if (n <= 0) {
    set_error(AXML_E_ARGUMENT, "The value cannot be converted");
    return 0;
  }
  utf8.resize(static_cast<size_t>(n));
  e->value = (e->document->options & AXML_LATIN1) ? utf8_to_latin1(utf8) : utf8;
  return 1;
}

ZXML_API int32_t AxmlElem_attribute_count(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  // An empty list returns 0 and records an error, so the error number tells nothing about whether
  // the handle was good unless it is compared.
  if (e->attributes.empty()) set_error(AXML_E_NOT_FOUND, "No attributes");
  return static_cast<int32_t>(e->attributes.size());
}

ZXML_API const char *AxmlElem_attribute_name(AxmlHandle element, int32_t index) {
  const Attribute *a = attribute(element, index);
  return a ? a->name.c_str() : nullptr;
}

ZXML_API const char *AxmlElem_attribute_value(AxmlHandle element, int32_t index) {
  const Attribute *a = attribute(element, index);
  return a ? a->value.c_str() : nullptr;
}

ZXML_API int32_t AxmlElem_add_attribute(AxmlHandle element, const char *name, const char *value) {
  Element *e = element_of(element);
  if (!e || refuse_name(name)) return 0;
  for (const Attribute &a : e->attributes)
    if (a.name == name) {
      set_error(AXML_E_EXISTS, std::string("The element has an attribute '") + name + "'");
      return 0;
    }
  e->attributes.push_back({name, value ? value : ""});
  // The new size doubles as the attribute's number counted from 1, the form
  // AxmlElem_modify_attribute takes; the calls that read or delete count from 0.
  return static_cast<int32_t>(e->attributes.size());
}

ZXML_API int AxmlElem_modify_attribute(AxmlHandle element, int32_t number, const char *value) {
  // Number 1 is index 0; a number of 0 becomes -1 and is refused by attribute.
  Attribute *a = attribute(element, number - 1);
  if (!a) return 0;
  a->value = value ? value : "";
  return 1;
}

ZXML_API int AxmlElem_delete_attribute(AxmlHandle element, int32_t index) {
  // This check also proves the handle good, so the element_of call after it cannot return null.
  // Later attributes move down by one.
  if (!attribute(element, index)) return 0;
  Element *e = element_of(element);
  e->attributes.erase(e->attributes.begin() + index);
  return 1;
}

ZXML_API AxmlHandle AxmlElem_add_child(AxmlHandle element, const char *name) {
  Element *e = element_of(element);
  if (!e || refuse_name(name)) return 0;
  return make_element(e->document, e, name)->handle;
}

ZXML_API AxmlHandle AxmlElem_add_sibling(AxmlHandle element, const char *name) {
  Element *e = element_of(element);
  if (!e || refuse_name(name)) return 0;
  if (!e->parent) {
    set_error(AXML_E_ARGUMENT, "The top element can have no sibling");
    return 0;
  }
  // With children a and c and a new b after a, at is 0: the list becomes a, c, b, then b is taken
  // off the end and put in at 1, giving a, b, c. When e is the last child, at + 1 is the end of
  // the shortened list and b goes back there.
  const size_t at = place_of(e);
  Element *added = make_element(e->document, e->parent, name);
  // make_element appended it; move it to just after e.
  auto &list = e->parent->children;
  std::unique_ptr<Element> moved = std::move(list.back());
  list.pop_back();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(moved));
  return added->handle;
}

ZXML_API int AxmlElem_delete(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  // The handles are dropped while the subtree still exists. After the reset or the erase below, e
  // points at freed memory and must not be used.
  forget(e);
  if (!e->parent) {
    e->document->top.reset();
  } else {
    auto &list = e->parent->children;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(place_of(e)));
  }
  return 1;
}

ZXML_API const char *AxmlElem_comment(AxmlHandle element, int32_t *length) {
  Element *e = element_of(element);
  if (!e) {
    if (length) *length = 0;
    return nullptr;
  }
  return first_comment(e->comments, length);
}

ZXML_API int AxmlElem_delete_comment(AxmlHandle element) {
  Element *e = element_of(element);
  return e ? delete_comment(e->comments) : 0;
}

ZXML_API int AxmlElem_append_comment(AxmlHandle element, const char *text) {
  Element *e = element_of(element);
  return e ? append_comment(e->comments, text) : 0;
}

// Counts the earlier siblings of the same name, not all of them: among a, b, a the second a is at
// 1 and b at 0. The top element is at 0, and a bad handle gives -1.
ZXML_API int32_t AxmlElem_sibling_position(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return -1;
  if (!e->parent) return 0;
  int32_t n = 0;
  for (const auto &c : e->parent->children) {
    if (c.get() == e) return n;
    if (c->name == e->name) ++n;
  }
  return n;
}

ZXML_API const char *AxmlElem_error(AxmlHandle element, int32_t *number) {
  // The error is shared by documents and elements, so this gives the same answer whatever handle
  // is passed.
  return AxmlParser_error(element, number);
}

}  // extern "C"
