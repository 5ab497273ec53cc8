// The document model over expat: a document is parsed whole into a tree of
// elements, each document and element registered under a 32-bit handle.
// External entities and DTDs are refused while parsing, never fetched.
#include "zxml/axml.h"

#include <errno.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelmo/encoding.h"
#include "kelmo/errout.h"

namespace {

// Parses XML through expat into a tree of heap-allocated elements and serves reads of that tree
// through 32-bit handles looked up in one process-wide table. Expat's callbacks work on a Builder
// that opens elements, gathers text and closes them; element handles are issued during the parse,
// the document's own handle only after it succeeds. Ownership runs from document to top element to
// children, while the table holds bare pointers, so handles must be dropped before a tree is
// freed. Failing calls share one error record, which stays until another error or a successful
// parse replaces it.
struct Document;

struct Attribute {
  std::string name, value;
};

// An element owns its children; parent and document are plain back pointers. Each element is
// allocated on its own, so its address stays the same when the children vector grows, and the
// handle table relies on that.
struct Element {
  AxmlHandle handle = 0;
  std::string name;
  std::string value;
  std::vector<Attribute> attributes;
  Element *parent = nullptr;
  std::vector<std::unique_ptr<Element>> children;
  Document *document = nullptr;
};

struct Document {
  AxmlHandle handle = 0;
  int32_t options = 0;
  std::unique_ptr<Element> top;
};

// What a handle stands for; an element's handle dies with its document.
struct Entry {
  Document *document = nullptr;
  Element *element = nullptr;
};

// A document's entry has a null element, while an element's entry has both pointers set. The
// lookups below tell the two kinds apart by that.
std::unordered_map<AxmlHandle, Entry> g_handles;
AxmlHandle g_next = 1;

int32_t g_error = AXML_OK;
std::string g_error_text = "No error";

void set_error(int32_t number, const std::string &text) {
  g_error = number;
  g_error_text = text;
}

// The counter may wrap, so 0 and numbers still in the table are skipped. From a fresh start,
// parsing <a><b/></a> gives a handle 1, b handle 2 and the document handle 3.
AxmlHandle issue(const Entry &e) {
  while (g_next == 0 || g_handles.count(g_next)) ++g_next;
  const AxmlHandle h = g_next++;
  g_handles[h] = e;
  return h;
}

Element *element_of(AxmlHandle h) {
  auto it = g_handles.find(h);
  if (it == g_handles.end() || !it->second.element) {
    set_error(AXML_E_HANDLE, "Not an element handle");
    return nullptr;
  }
  return it->second.element;
}

Document *document_of(AxmlHandle h) {
  auto it = g_handles.find(h);
  // An element's entry also carries a document pointer, so the element field must be tested too;
  // otherwise an element handle would pass here and could release the whole document.
  if (it == g_handles.end() || !it->second.document || it->second.element) {
    set_error(AXML_E_HANDLE, "Not a document handle");
    return nullptr;
  }
  return it->second.document;
}

// Drops the handles of a whole subtree and frees nothing. It reads the elements, so it has to run
// while they still exist.
void forget(Element *e) {
  g_handles.erase(e->handle);
  for (auto &c : e->children) forget(c.get());
}

bool is_blank(const std::string &s) {
  for (unsigned char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && strchr(" \t\r\n", s[b])) ++b;
  while (e > b && strchr(" \t\r\n", s[e - 1])) --e;
  return s.substr(b, e - b);
}

// ---- Building the tree from expat's events ----

struct Builder {
  XML_Parser parser = nullptr;
  Document *document = nullptr;
  Element *current = nullptr;
  std::string text;  // character data of the current run
  int32_t failure = AXML_OK;
  std::string failure_text;

  std::string out(const char *s) const {
    if (!(document->options & AXML_LATIN1)) return s;
    const int n = static_cast<int>(strlen(s));
    std::string r(static_cast<size_t>(n) + 1, '\0');
    // UTF-8 never grows when turned into Latin-1, so the source length plus a terminator is room
    // enough. A negative result gives an empty string.
    const int m = translate_utf8_to_latin1(s, n, r.data(), n + 1, 1);
    r.resize(m < 0 ? 0 : static_cast<size_t>(m));
    return r;
  }

  void fail(int32_t number, const char *why) {
    // Only the first failure is kept, since expat may still deliver a few callbacks after being
    // stopped. XML_FALSE makes the stop final, not a pause that could be resumed.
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
    // Blankness is judged for each run between tags, not for the whole value. With
    // AXML_SKIP_BLANKS, the line breaks and indentation between child elements vanish, while the
    // spaces in a run such as " x " are kept.
    if (!((document->options & AXML_SKIP_BLANKS) && is_blank(text))) current->value += out(text.c_str());
    text.clear();
  }
};

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
  Builder *b = static_cast<Builder *>(data);
  // Text gathered so far came before this tag and belongs to the enclosing element, so it must be
  // flushed before current moves on to the new one.
  b->flush_text();
  auto e = std::make_unique<Element>();
  e->name = b->out(name);
  // Expat passes names and values alternately in one array that ends with a null name, hence the
  // step of two.
  for (int i = 0; attributes[i]; i += 2) e->attributes.push_back({b->out(attributes[i]), b->out(attributes[i + 1])});
  e->parent = b->current;
  e->document = b->document;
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
  // Trimming waits for the end tag because a value may be joined from several runs: <a> x <b/> y
  // </a> gathers " x " and " y ", then becomes "x  y" with the inner spaces kept.
  if (b->document->options & AXML_TRIM_VALUES) b->current->value = trimmed(b->current->value);
  b->current = b->current->parent;
}

void XMLCALL on_text(void *data, const XML_Char *s, int length) {
  // Expat may split one stretch of text over several calls, and s has no terminator. Collecting
  // the pieces first lets the blank test and the Latin-1 conversion see the whole run.
  static_cast<Builder *>(data)->text.append(s, static_cast<size_t>(length));
}

void XMLCALL on_doctype(void *data, const XML_Char *, const XML_Char *sysid, const XML_Char *pubid, int) {
  // A DOCTYPE with only an internal subset has neither identifier and is let through.
  if (sysid || pubid) static_cast<Builder *>(data)->fail(AXML_E_EXTERNAL, "External DTD refused");
}

void XMLCALL on_entity(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                       const XML_Char *system_id, const XML_Char *public_id, const XML_Char *) {
  // The declaration alone fails the parse, even if the entity is never referenced. Entities with
  // an inline value have no identifiers and pass.
  if (system_id || public_id) static_cast<Builder *>(data)->fail(AXML_E_EXTERNAL, "External entity refused");
}

int XMLCALL on_external_ref(XML_Parser parser, const XML_Char *, const XML_Char *, const XML_Char *,
                            const XML_Char *) {
  Builder *b = static_cast<Builder *>(XML_GetUserData(parser));
  b->fail(AXML_E_EXTERNAL, "External entity refused");
  return XML_STATUS_ERROR;
}

// Feeds the whole source; false with the error recorded.
bool parse(Builder &b, const char *source, int32_t length) {
  XML_Parser p = XML_ParserCreate(nullptr);
  if (!p) {
    set_error(AXML_E_NO_MEMORY, "Out of memory");
    return false;
  }
  b.parser = p;
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetStartDoctypeDeclHandler(p, on_doctype);
  XML_SetEntityDeclHandler(p, on_entity);
  XML_SetExternalEntityRefHandler(p, on_external_ref);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  bool ok = true;
  if (length > 0) {
    ok = XML_Parse(p, source, length, XML_TRUE) == XML_STATUS_OK;
  } else {
    FILE *f = fopen(source, "rb");
    if (!f) {
      XML_ParserFree(p);
      set_error(AXML_E_OPEN, std::string("Unable to open '") + source + "': " + strerror(errno));
      return false;
    }
    char buffer[8192];
    for (;;) {
      const size_t n = fread(buffer, 1, sizeof buffer, f);
      // A short read marks the last block. A file of exactly 8192 bytes takes a second round that
      // reads 0 bytes, and that empty final call is what tells expat the document has ended.
      const bool last = n < sizeof buffer;
      if (XML_Parse(p, buffer, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        ok = false;
        break;
      }
      if (last) break;
    }
    // A read error also looks like a short last block, so expat may have accepted or rejected a
    // truncated text. The read error then replaces expat's verdict, but not a refusal already
    // recorded in the Builder.
    if (ferror(f)) {
      ok = false;
      if (b.failure == AXML_OK) {
        b.failure = AXML_E_OPEN;
        b.failure_text = "Read error";
      }
    }
    fclose(f);
  }
  if (!ok) {
    // The Builder's own failure goes first, because after a stop expat would only report that
    // parsing was aborted. Expat's code and line number have to be read before the parser is
    // freed.
    if (b.failure != AXML_OK) {
      set_error(b.failure, b.failure_text);
    } else {
      char where[160];
      snprintf(where, sizeof where, "%s at line %lu", XML_ErrorString(XML_GetErrorCode(p)),
               static_cast<unsigned long>(XML_GetCurrentLineNumber(p)));
      set_error(XML_GetErrorCode(p) == XML_ERROR_NO_MEMORY ? AXML_E_NO_MEMORY : AXML_E_SYNTAX, where);
    }
  }
  XML_ParserFree(p);
  return ok;
}

void dump(const Element *e, int depth) {
  eprintf("%*s<%s", depth * 2, "", e->name.c_str());
  for (const Attribute &a : e->attributes) eprintf(" %s=\"%s\"", a.name.c_str(), a.value.c_str());
  eprintf(">%s\n", e->value.c_str());
  for (const auto &c : e->children) dump(c.get(), depth + 1);
}

}  // namespace

extern "C" {

ZXML_API AxmlHandle AxmlParser_new(const char *source, int32_t options, int32_t length) {
  if (!source || length < 0) {
    set_error(AXML_E_OPEN, "No document source");
    return 0;
  }
  auto d = std::make_unique<Document>();
  d->options = options;
  Builder b;
  b.document = d.get();
  if (!parse(b, source, length) || !d->top) {
    // A parse that fails midway has already issued handles for the elements it opened. They are
    // withdrawn here, before d goes out of scope and frees the tree.
    if (d->top) forget(d->top.get());
    else if (g_error == AXML_OK) set_error(AXML_E_SYNTAX, "No document element");
    return 0;
  }
  set_error(AXML_OK, "No error");
  Document *raw = d.release();
  raw->handle = issue({raw, nullptr});
  return raw->handle;
}

ZXML_API int AxmlParser_release(AxmlHandle document) {
  Document *d = document_of(document);
  if (!d) return 0;
  if (d->top) forget(d->top.get());
  g_handles.erase(document);
  delete d;
  return 1;
}

ZXML_API AxmlHandle AxmlParser_top_element(AxmlHandle document) {
  Document *d = document_of(document);
  return d && d->top ? d->top->handle : 0;
}

// The handle is ignored, as there is one record for all documents. The returned pointer refers to
// the shared string, so a later error or successful parse may invalidate it.
ZXML_API const char *AxmlParser_error(AxmlHandle, int32_t *number) {
  if (number) *number = g_error;
  return g_error_text.c_str();
}

ZXML_API void AxmlParser_dump(AxmlHandle document) {
  Document *d = document_of(document);
  if (d && d->top) dump(d->top.get(), 0);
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
    auto &list = e->parent->children;
    // The place in the parent's list is searched anew on each call, so walking n siblings costs on
    // the order of n squared steps. The last child and the top element both end in "No next
    // sibling".
    for (size_t i = 0; i + 1 < list.size(); ++i)
      if (list[i].get() == e) return list[i + 1]->handle;
  }
  set_error(AXML_E_NOT_FOUND, "No next sibling");
  return 0;
}

ZXML_API const char *AxmlElem_name(AxmlHandle element) {
  Element *e = element_of(element);
  return e ? e->name.c_str() : nullptr;
}

ZXML_API const char *AxmlElem_value(AxmlHandle element, int32_t *length) {
  Element *e = element_of(element);
  if (length) *length = e ? static_cast<int32_t>(e->value.size()) : 0;
  return e ? e->value.c_str() : nullptr;
}

ZXML_API int32_t AxmlElem_attribute_count(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return 0;
  // A count of 0 comes back for a wrong handle as well as for an element without attributes; the
  // recorded number, AXML_E_HANDLE or AXML_E_NOT_FOUND, tells them apart.
  if (e->attributes.empty()) set_error(AXML_E_NOT_FOUND, "No attributes");
  return static_cast<int32_t>(e->attributes.size());
}

static const Attribute *attribute(AxmlHandle element, int32_t index) {
  Element *e = element_of(element);
  if (!e) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= e->attributes.size()) {
    set_error(AXML_E_NOT_FOUND, "No such attribute");
    return nullptr;
  }
  return &e->attributes[static_cast<size_t>(index)];
}

ZXML_API const char *AxmlElem_attribute_name(AxmlHandle element, int32_t index) {
  const Attribute *a = attribute(element, index);
  return a ? a->name.c_str() : nullptr;
}

ZXML_API const char *AxmlElem_attribute_value(AxmlHandle element, int32_t index) {
  const Attribute *a = attribute(element, index);
  return a ? a->value.c_str() : nullptr;
}

ZXML_API int32_t AxmlElem_sibling_position(AxmlHandle element) {
  Element *e = element_of(element);
  if (!e) return -1;
  if (!e->parent) return 0;
  int32_t n = 0;
  for (const auto &c : e->parent->children) {
    if (c.get() == e) return n;
    // Only siblings of the same name count: among children a, b, a the second a has position 1,
    // and b has 0.
    if (c->name == e->name) ++n;
  }
  return n;
}

ZXML_API const char *AxmlElem_error(AxmlHandle element, int32_t *number) {
  return AxmlParser_error(element, number);
}

}  // extern "C"
