// The XML lexer, parser, file reader and printer. The parser accepts the
// subset the system's own documents use: an optional declaration, elements,
// quoted attributes, text, comments and the five predefined entities.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"
#include "vxxmlint.h"

namespace {

enum Tok { T_END, T_LT, T_GT, T_SLASH, T_QUEST, T_EQ, T_NAME, T_STRING, T_TEXT, T_OTHER };

constexpr int32_t kStackStart = 200;
constexpr int32_t kStackMax = 10000;

// Names are ASCII only: a byte above 0x7F ends a name.
bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool name_start(unsigned char c) { return ascii_letter(c) || c == '_' || c == ':'; }
bool name_char(unsigned char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
}

// Advances the position over instr[i], counting lines and columns.
void step(VXXML *x) {
  if (x->instr[x->index] == '\n') {
    x->lineno++;
    x->colno = 1;
  } else {
    x->colno++;
  }
  x->index++;
}

bool at_end(const VXXML *x) { return x->index >= x->size || x->instr[x->index] == 0; }

}  // namespace

// One token from instr; start and count delimit its text there.
static int vxxml_lex(VXXML *x) {
  for (;;) {
    while (!at_end(x) && isspace(static_cast<unsigned char>(x->instr[x->index]))) step(x);
    x->start = x->index;
    x->count = 0;
    if (at_end(x)) return T_END;
    char c = x->instr[x->index];
    if (x->state == VXXMLSTATE_CONTENT) {
      if (c == '<') {
        if (x->index + 3 < x->size && strncmp(x->instr + x->index, "<!--", 4) == 0) {
          const char *close = nullptr;
          for (int32_t i = x->index + 4; i + 2 < x->size && x->instr[i]; ++i)
            if (strncmp(x->instr + i, "-->", 3) == 0) {
              close = x->instr + i;
              break;
            }
          if (close) {
            int32_t end = static_cast<int32_t>(close - x->instr) + 3;
            while (x->index < end) step(x);
            continue;
          }
        }
        step(x);
        x->count = 1;
        x->state = VXXMLSTATE_TAG;
        return T_LT;
      }
      // Text: up to '<', the end, or a newline that ends it as a blank.
      while (!at_end(x) && x->instr[x->index] != '<') {
        if (x->instr[x->index] == '\n') {
          x->instr[x->index] = ' ';
          x->index++;
          x->lineno++;
          x->colno = 1;
          break;
        }
        step(x);
      }
      x->count = x->index - x->start;
      return T_TEXT;
    }
    unsigned char uc = static_cast<unsigned char>(c);
    if (name_start(uc)) {
      while (!at_end(x) && name_char(static_cast<unsigned char>(x->instr[x->index]))) step(x);
      x->count = x->index - x->start;
      return T_NAME;
    }
    if (c == '"' || c == '\'') {
      int32_t save = x->index, sl = x->lineno, sc = x->colno;
      step(x);
      while (x->index < x->size && x->instr[x->index] != c) step(x);
      if (x->index >= x->size) {
        // Unclosed: the quote alone is the token, and the parse fails on it.
        x->index = save + 1;
        x->lineno = sl;
        x->colno = sc + 1;
        x->start = save;
        x->count = 1;
        return T_OTHER;
      }
      x->start = save + 1;
      x->count = x->index - x->start;
      step(x);
      return T_STRING;
    }
    step(x);
    x->count = 1;
    switch (c) {
      case '>': x->state = VXXMLSTATE_CONTENT; return T_GT;
      case '/': return T_SLASH;
      case '?': return T_QUEST;
      case '=': return T_EQ;
      default: return T_OTHER;
    }
  }
}

// A heap copy of the current token with the entities decoded; lone
// ampersands and zero bytes dropped.
static char *SetToken(const VXXML *x) {
  char *out = static_cast<char *>(malloc(static_cast<size_t>(x->count) + 1));
  if (!out) return nullptr;
  static const struct {
    const char *ent;
    char ch;
  } kEnt[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  const char *p = x->instr + x->start;
  const char *e = p + x->count;
  char *o = out;
  while (p < e) {
    if (*p == 0) {
      ++p;
      continue;
    }
    if (*p == '&') {
      bool done = false;
      for (const auto &k : kEnt) {
        size_t n = strlen(k.ent);
        if (static_cast<size_t>(e - p) >= n && memcmp(p, k.ent, n) == 0) {
          *o++ = k.ch;
          p += n;
          done = true;
          break;
        }
      }
      if (!done) ++p;
      continue;
    }
    *o++ = *p++;
  }
  *o = 0;
  return out;
}

static void vxxml_error(VXXML *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void vxxml_error(VXXML *x, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(x->errmsg, sizeof x->errmsg, fmt, ap);
  va_end(ap);
  x->errflag++;
}

namespace {

// The parser: one token of look-ahead, reductions as soon as a construct is
// complete, and a state stack (200 states, doubled up to 10,000) that holds
// the tokens of the construct being read. Nesting of elements is kept on the
// document's open-tag stack, not here, so the state stack stays shallow.
class Parser {
 public:
  explicit Parser(VXXML *x) : x_(x) {}
  ~Parser() { free(states_); }
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  int run();

 private:
  bool push(int tok);
  void pop_all() { depth_ = 0; }
  int next() { return tok_ = vxxml_lex(x_); }
  int syntax_error();
  int exhausted();
  // Reads name = "value" pairs into a newest-first chain; returns 0, or the
  // parse result on an error.
  int attributes(VXXMLNODE **chain);
  int declaration();
  int tag();
  int text();
  void attach(VXXMLNODE *n) {
    n->parent = x_->ptr;
    n->next = x_->ptr->child;
    x_->ptr->child = n;
  }
  VXXMLNODE *node(VXXMLTYPE type, char *name, char *value) {
    VXXMLNODE *n = vxxmlNewNode(x_, type, name, value);
    if (n) {
      n->lineno = x_->lineno;
      n->colno = x_->colno;
    }
    return n;
  }

  VXXML *x_;
  int tok_ = T_END;
  int *states_ = nullptr;
  int32_t cap_ = 0;
  int32_t depth_ = 0;
};

bool Parser::push(int tok) {
  if (depth_ == cap_) {
    int32_t ncap = cap_ ? cap_ * 2 : kStackStart;
    if (ncap > kStackMax) return false;
    int *n = static_cast<int *>(realloc(states_, sizeof(int) * static_cast<size_t>(ncap)));
    if (!n) return false;
    states_ = n;
    cap_ = ncap;
  }
  states_[depth_++] = tok;
  return true;
}

int Parser::syntax_error() {
  char tok[33];
  int32_t n = x_->count < 32 ? x_->count : 32;
  memcpy(tok, x_->instr + x_->start, static_cast<size_t>(n));
  tok[n] = 0;
  vxxml_error(x_, "%s near %s - line %d, column %d", "syntax error", tok, x_->lineno, x_->colno);
  return 1;
}

int Parser::exhausted() {
  char tok[33];
  int32_t n = x_->count < 32 ? x_->count : 32;
  memcpy(tok, x_->instr + x_->start, static_cast<size_t>(n));
  tok[n] = 0;
  vxxml_error(x_, "%s near %s - line %d, column %d", "memory exhausted", tok, x_->lineno,
              x_->colno);
  return 2;
}

int Parser::attributes(VXXMLNODE **chain) {
  *chain = nullptr;
  while (tok_ == T_NAME) {
    char *name = SetToken(x_);
    if (!push(tok_)) {
      free(name);
      return exhausted();
    }
    if (next() != T_EQ) {
      free(name);
      return syntax_error();
    }
    if (!push(tok_)) {
      free(name);
      return exhausted();
    }
    if (next() != T_STRING) {
      free(name);
      return syntax_error();
    }
    char *value = SetToken(x_);
    VXXMLNODE *a = (name && value) ? node(VXXML_ATTRIBUTE, name, value) : nullptr;
    if (!a) {
      free(name);
      free(value);
      vxxml_error(x_, "Not enough memory to allocate attribute node");
      return 1;
    }
    a->next = *chain;
    *chain = a;
    depth_ -= 2;
    next();
  }
  return 0;
}

int Parser::declaration() {
  // After "<?": name attributes "?" ">".
  if (next() != T_NAME) return syntax_error();
  char *name = SetToken(x_);
  if (!push(tok_)) {
    free(name);
    return exhausted();
  }
  next();
  VXXMLNODE *attrs = nullptr;
  int rc = attributes(&attrs);
  vxxmlFreeNode(attrs);  // version and encoding are read and thrown away
  if (rc) {
    free(name);
    return rc;
  }
  if (tok_ != T_QUEST) {
    free(name);
    return syntax_error();
  }
  if (next() != T_GT) {
    free(name);
    return syntax_error();
  }
  bool ok = name && strcmp(name, "xml") == 0;
  free(name);
  pop_all();
  if (!ok) {
    vxxml_error(x_, "Invalid XML document declaration near line %d, column %d", x_->lineno,
                x_->colno);
    return 1;
  }
  return 0;
}

int Parser::tag() {
  // After "<": an end tag, or a start or empty tag.
  if (tok_ == T_SLASH) {
    if (!push(tok_)) return exhausted();
    if (next() != T_NAME) return syntax_error();
    char *name = SetToken(x_);
    if (!name) {
      vxxml_error(x_, "Not enough memory to allocate parse tree node");
      return 1;
    }
    if (next() != T_GT) {
      free(name);
      return syntax_error();
    }
    pop_all();
    if (x_->stackptr == 0) {
      vxxml_error(x_, "No open tag for '%s' near line %d, column %d", name, x_->lineno,
                  x_->colno);
      free(name);
      return 1;
    }
    const char *open = x_->stack[x_->stackptr - 1];
    if (strcmp(name, open) != 0) {
      vxxml_error(x_, "End tag '%s' does not match open tag '%s' near line %d, column %d", name,
                  open, x_->lineno, x_->colno);
      free(name);
      return 1;
    }
    x_->stack[--x_->stackptr] = nullptr;
    if (x_->stackptr == 0) x_->toptag = 1;
    VXXMLNODE *end = node(VXXML_END, name, nullptr);
    if (!end) {
      free(name);
      vxxml_error(x_, "Not enough memory to allocate parse tree node");
      return 1;
    }
    attach(end);
    x_->ptr = x_->ptr->parent;
    return 0;
  }
  if (tok_ != T_NAME) return syntax_error();
  char *name = SetToken(x_);
  if (!push(tok_)) {
    free(name);
    return exhausted();
  }
  next();
  VXXMLNODE *attrs = nullptr;
  int rc = attributes(&attrs);
  if (rc) {
    free(name);
    vxxmlFreeNode(attrs);
    return rc;
  }
  bool empty = false;
  if (tok_ == T_SLASH) {
    empty = true;
    if (!push(tok_)) {
      free(name);
      vxxmlFreeNode(attrs);
      return exhausted();
    }
    next();
  }
  if (tok_ != T_GT) {
    free(name);
    vxxmlFreeNode(attrs);
    return syntax_error();
  }
  pop_all();
  auto fail = [&](int r) {
    free(name);
    vxxmlFreeNode(attrs);
    return r;
  };
  if (!name) {
    vxxml_error(x_, "Not enough memory to allocate parse tree node");
    return fail(1);
  }
  if (empty) {
    if (!x_->ptr) {
      vxxml_error(x_, "An empty tag can not be the root element near line %d, column %d",
                  x_->lineno, x_->colno);
      return fail(1);
    }
    char *ename = vxxmlSTRDUP(name);
    VXXMLNODE *end = ename ? node(VXXML_END, ename, nullptr) : nullptr;
    VXXMLNODE *el = end ? node(VXXML_BEGIN, name, nullptr) : nullptr;
    if (!el) {
      if (end) vxxmlFreeNode(end); else free(ename);
      vxxml_error(x_, "Not enough memory to allocate parse tree node");
      return fail(1);
    }
    el->empty = 1;
    end->empty = 1;
    end->parent = el;
    el->child = end;
    el->attr = attrs;
    fixAttributeParent(attrs, el);
    attach(el);
    return 0;
  }
  if (x_->toptag) {
    vxxml_error(x_, "A document can only have one root element near line %d, column %d",
                x_->lineno, x_->colno);
    return fail(1);
  }
  if (x_->stackptr >= VXXML_MAXSTACK) {
    // The open-tag stack is full: an unrecorded start tag would make the
    // matching end tag fail later, so the document is refused here.
    vxxml_error(x_, "Elements nested deeper than %d levels near line %d, column %d",
                VXXML_MAXSTACK, x_->lineno, x_->colno);
    return fail(1);
  }
  VXXMLNODE *el = node(VXXML_BEGIN, name, nullptr);
  if (!el) {
    vxxml_error(x_, "Not enough memory to allocate parse tree node");
    return fail(1);
  }
  el->attr = attrs;
  fixAttributeParent(attrs, el);
  x_->stack[x_->stackptr++] = el->name;
  if (x_->ptr) {
    attach(el);
  } else {
    el->root = 1;
    x_->tree = el;
  }
  x_->ptr = el;
  return 0;
}

int Parser::text() {
  if (!x_->ptr) {
    vxxml_error(x_, "No open tag for contents near line %d, column %d", x_->lineno, x_->colno);
    return 1;
  }
  char *value = SetToken(x_);
  VXXMLNODE *n = value ? node(VXXML_CONTENT, nullptr, value) : nullptr;
  if (!n) {
    free(value);
    vxxml_error(x_, "Not enough memory to allocate parse tree node");
    return 1;
  }
  attach(n);
  return 0;
}

int Parser::run() {
  int items = 0;
  next();
  for (;;) {
    if (tok_ == T_END) return items ? 0 : syntax_error();
    if (!push(tok_)) return exhausted();
    int rc;
    if (tok_ == T_TEXT) {
      rc = text();
      pop_all();
    } else if (tok_ == T_LT) {
      next();
      if (tok_ == T_QUEST) {
        if (items) return syntax_error();  // a declaration only comes first
        rc = declaration();
        if (rc) return rc;
        items = -1;  // the declaration must be followed by an item
        next();
        if (tok_ == T_END) return syntax_error();
        continue;
      }
      rc = tag();
    } else {
      return syntax_error();
    }
    if (rc) return rc;
    items = 1;
    next();
  }
}

}  // namespace

static int vxxml_parse(VXXML *x) {
  Parser p(x);
  return p.run();
}

extern "C" VX_API int32_t vxxmlParser(VXXML **pHandle, const char *buffer, int32_t bufferLen) {
  if (!pHandle || !buffer) return -1;
  VXXML *x = vxxml_alloc(buffer, bufferLen);
  *pHandle = x;
  if (!x) return -2;
  return vxxml_parse(x);
}

extern "C" VX_API int32_t vxxmlFileParser(VXXML **pHandle, const char *filename) {
  if (!pHandle || !filename) return -1;
  VXXML *x = vxxml_alloc(nullptr, 0);
  *pHandle = x;
  if (!x) return -2;
  FILE *fp = fopen(filename, "rb");
  if (!fp) {
    vxxml_error(x, "Can't open file %s", filename);
    return 2;
  }
  long len = -1;
  if (fseek(fp, 0, SEEK_END) == 0) len = ftell(fp);
  if (len <= 0 || len > 0x7FFFFFFEL || fseek(fp, 0, SEEK_SET) != 0) {
    fclose(fp);
    vxxml_error(x, "file %s is empty or not valid", filename);
    return 3;
  }
  char *text = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
  if (!text) {
    fclose(fp);
    vxxml_error(x, "Not enough memory to allocate %d bytes for xml text buffer",
                static_cast<int>(len + 1));
    return 4;
  }
  size_t got = fread(text, 1, static_cast<size_t>(len), fp);
  fclose(fp);
  if (got != static_cast<size_t>(len)) {
    free(text);
    vxxml_error(x, "Read %d bytes instead of %d bytes\n", static_cast<int>(got),
                static_cast<int>(len));
    return 5;
  }
  text[len] = 0;
  free(x->instr);
  x->instr = text;
  x->size = static_cast<int32_t>(len);
  return vxxml_parse(x);
}

// ---- Printer ----

namespace {

struct Printer {
  FILE *fp;
  char *buf;
  int32_t bufsize;
  int32_t used;   // bytes in buf
  bool full;      // a piece did not fit: nothing more is appended
  int32_t total;  // every piece's length
  bool opentag = false;
  bool indent = true;
  bool failed = false;

  void put(const char *s, size_t n) {
    if (fp) fwrite(s, 1, n, fp);
    total += static_cast<int32_t>(n);
    if (buf && !full) {
      if (static_cast<int64_t>(used) + static_cast<int64_t>(n) + 1 <= bufsize) {
        memcpy(buf + used, s, n);
        used += static_cast<int32_t>(n);
        buf[used] = 0;
      } else {
        full = true;
      }
    }
  }
  void put(const char *s) { put(s, strlen(s)); }
  void escaped(const char *s, bool attr) {
    if (!s) return;
    const char *run = s;
    for (; *s; ++s) {
      const char *rep = nullptr;
      switch (*s) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '"': rep = attr ? "&quot;" : nullptr; break;
        default: break;
      }
      if (rep) {
        if (s > run) put(run, static_cast<size_t>(s - run));
        put(rep);
        run = s + 1;
      }
    }
    if (s > run) put(run, static_cast<size_t>(s - run));
  }
  void blanks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) put(" ", 1);
  }
};

}  // namespace

static void _PrintXMLNode(Printer *pr, VXXMLNODE *first, int32_t level) {
  pVXDBLIST work = _vxdbListAlloc();
  if (!work) {
    pr->failed = true;
    return;
  }
  for (VXXMLNODE *n = first; n; n = n->next)
    if (_vxdbListAdd(work, n) != VXDBRET_OK) {
      pr->failed = true;
      _vxdbListFree(work);
      return;
    }
  for (int32_t i = _vxdbListCount(work) - 1; i >= 0; --i) {
    VXXMLNODE *n = static_cast<VXXMLNODE *>(_vxdbListItem(work, i));
    const char *name = n->name ? n->name : "";
    switch (n->type) {
      case VXXML_BEGIN:
        if (pr->opentag) pr->put(">\n");
        if (level == 0) {
          pr->put("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<");
        } else {
          if (pr->indent) pr->blanks(level);
          pr->put("<");
        }
        pr->put(name);
        pr->opentag = true;
        pr->indent = true;
        _PrintXMLNode(pr, n->attr, level);
        _PrintXMLNode(pr, n->child, level + 1);
        break;
      case VXXML_ATTRIBUTE:
        if (strcmp(name, "1*_deleted_*1") == 0) break;
        pr->put(" ");
        pr->put(name);
        pr->put("=\"");
        pr->escaped(n->value, true);
        pr->put("\"");
        break;
      case VXXML_CONTENT:
        if (pr->opentag) {
          pr->put(">");
          pr->opentag = false;
        }
        pr->escaped(n->value, false);
        pr->indent = false;
        break;
      case VXXML_END:
        if (pr->opentag) {
          pr->put("/>\n");
        } else {
          if (pr->indent && level > 1) pr->blanks(level - 1);
          pr->put("</");
          pr->put(name);
          pr->put(">\n");
        }
        pr->indent = true;
        pr->opentag = false;
        break;
    }
  }
  _vxdbListFree(work);
}

extern "C" VX_API int32_t vxxmlPrintXML(FILE *fp, char *buf, int32_t bufsize, VXXMLNODE *tree) {
  Printer pr{fp, buf, bufsize, 0, false, 0};
  if (buf) {
    pr.used = bufsize > 0 ? static_cast<int32_t>(strnlen(buf, static_cast<size_t>(bufsize))) : 0;
    if (bufsize <= 0 || pr.used >= bufsize) pr.full = true;
  }
  _PrintXMLNode(&pr, tree, 0);
  if (pr.failed) return 0;
  return pr.total;
}

extern "C" VX_API int32_t vxxmlGetText(VXXML *hXML, char *buffer, int32_t size) {
  if (buffer && size > 0) buffer[0] = 0;
  int32_t len = vxxmlPrintXML(nullptr, size > 0 ? buffer : nullptr, size, hXML ? hXML->tree : nullptr);
  if (buffer && size > 0 && len + 1 <= size) return 0;
  return len + 1;
}
