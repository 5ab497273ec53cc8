// Node trees as XML: the writer of the TREE traces and the reader of
// statements given as XML, with the text encoders between the
// middleware's single-byte text and XML.
#include "qm/qxml.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qm/qdate.h"
#include "qm/qfile.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qtext.h"
#include "qm/qutil.h"

namespace {

// Writes a node tree as indented XML and builds a tree again from such text. Both directions
// follow the context's type tables: ntdesc gives a type's integers, lists and single children, and
// ntattrs their names in the same order, so QNOPUTX and Reader must walk them alike. QNOGETX sets
// up the scan state for Reader, which takes tags and text through QXMLEXI and attributes through
// QXMATTR. Those two leave a message in st->msg, which Reader raises as an error. Attributes must
// be read before the next tag or text is scanned, because both use st->data.
constexpr int kTextMax = 65532;
// The deepest tree read.
constexpr int kMaxDepth = 1000;
// Room for one encoded constant in put_const; a longer one raises an error instead of being cut.
constexpr int kEncodedMax = 60000;

struct Entity {
  const char *text;
  char ch;
};
// Shared by both decoders. Numeric references are not in the table, so decode_entities rejects
// them and QXMX2S leaves them as they are.
const Entity kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// Null for a number outside the table, which QNOPUTX reports as a badly formed tree.
const char *type_name(QMBCTX *ctx, int t) {
  if (t < 0 || t >= ctx->ntcount || !ctx->ntnames) return nullptr;
  return ctx->ntnames[t];
}

// The three-character attribute name i of a node type (trailing blanks
// dropped), into out.
int attr_name(QMBCTX *ctx, int t, int i, char *out) {
  const char *names = ctx->ntattrs[t];
  const int n = static_cast<int>(std::strlen(names));
  int k = 0;
  // With the names "N  ARGLAPFN ", i = 1 gives "ARG" and i = 3 gives "FN". A string too short for
  // entry i gives an empty name. The buffer needs at least four bytes.
  if (3 * i + 3 <= n)
    for (int j = 0; j < 3 && names[3 * i + j] != ' '; ++j) out[k++] = names[3 * i + j];
  out[k] = '\0';
  return k;
}

// The items of a list slot: an array, or the parser's chain of cells
// (count 1, the first cell).
int list_count(QMBCTX *ctx, void *node, int l) {
  const int cnt = QNOCNT(ctx, node)[l];
  // A chain is recognised by a count of 1 whose only item has type QNO_LIST; the true count is
  // then the number of cells.
  void **arr = QNOLISTS(ctx, node)[l];
  if (cnt == 1 && arr && arr[0] && *static_cast<int *>(arr[0]) == QNO_LIST)
    return QNOLCNT(static_cast<QNOCELL *>(arr[0]));
  return arr ? cnt : 0;
}

void *list_item(QMBCTX *ctx, void *node, int l, int i) {
  void **arr = QNOLISTS(ctx, node)[l];
  if (QNOCNT(ctx, node)[l] == 1 && arr[0] && *static_cast<int *>(arr[0]) == QNO_LIST) {
    auto *c = static_cast<QNOCELL *>(arr[0]);
    // A chain has no index, so the walk starts from the first cell on each call.
    for (; c && i > 0; --i) c = c->next;
    return c ? c->item : nullptr;
  }
  return arr[i];
}

void indent(FILE *out, int n) {
  for (int i = 0; i < n; ++i) std::fputc(' ', out);
}

void put_const(QMBCTX *ctx, const QNOCONST *c, FILE *out, QMBENV env) {
  const char *name = type_name(ctx, QNO_CONST);
  // Handled first because QXMS2X takes a length of 0 as a request to measure the text itself.
  if (c->len == 0) {
    std::fprintf(out, "<%s DTY='%d'/>\n", name, c->dty);
    return;
  }
  static char text[kEncodedMax + 8];
  int n = 0;
  if ((c->dty == QDT_INT || c->dty == QDT_INT2) && c->len >= 4) {
    int x;
    std::memcpy(&x, c->data, 4);
    n = std::snprintf(text, sizeof text, "%d", x);
  } else if (c->dty == QDT_CHAR) {
    n = QXMS2X(c->len, reinterpret_cast<const char *>(c->data), kEncodedMax, text);
    if (n < 0) QERR1(ctx, QER_INTERNAL, "QNOPUTX/QXMS2X buffer overflow", env);
  } else if (c->dty == QDT_NUM) {
    n = QCVN2S(c->data, c->len, text, 60, 1);
  } else if (c->dty == QDT_DATE) {
    n = QCVD2S(c->data, c->len, "YYYYMMDDHHMISS", 14, text);
  } else {
    // QUTB64 is given no output size, so the room is checked beforehand: 300 bytes are estimated
    // at 300 * 4 / 3 + 8 = 408.
    if (c->len * 4 / 3 + 8 > kEncodedMax) QERR1(ctx, QER_INTERNAL, "QNOPUTX/QXMS2X buffer overflow", env);
    n = QUTB64(c->data, text, c->len, 1);
  }
  std::fprintf(out, "<%s DTY='%d'>%.*s</%s>\n", name, c->dty, n, text, name);
}

// ---- reading ----

// The next character of the input (memory, or the file in blocks of
// QXM_BUFSIZE bytes), carriage returns dropped; -1 at the end.
int next_char(QMBCTX *ctx, QXMSTATE *st, QMBENV env) {
  for (;;) {
    int c;
    // One character can be pushed back, and it comes before any new input; a negative value means
    // there is none.
    if (st->back >= 0) {
      c = st->back;
      st->back = -1;
    } else if (st->file) {
      if (st->bpos >= st->fill) {
        // Once the end has been seen, the file is not read again.
        const int n = st->end ? -1 : QFIREA2(ctx, st->file, st->buf, QXM_BUFSIZE, env);
        if (n <= 0) {
          st->end = 1;
          return -1;
        }
        st->fill = n;
        st->bpos = 0;
      }
      // The unsigned cast keeps bytes from 128 up positive, apart from the -1 that means the end.
      c = static_cast<unsigned char>(st->buf[st->bpos++]);
    } else {
      if (st->pos >= st->len) {
        st->end = 1;
        return -1;
      }
      c = static_cast<unsigned char>(st->text[st->pos++]);
    }
    if (c != '\r') return c;
  }
}

// Returns 0 so that a caller can set the message and report failure in one return statement; in
// decode_entities the 0 becomes false.
int fail_state(QXMSTATE *st, const char *fmt, const char *arg) {
  std::snprintf(st->msg, sizeof st->msg, fmt, arg);
  return 0;
}

bool name_char(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
         c == '_';
}

// Blanks, comments and declarations up to the next item; the item's first
// character, or -1.
int skip_to_item(QMBCTX *ctx, QXMSTATE *st, QMBENV env) {
  for (;;) {
    int c = next_char(ctx, st, env);
    while (c == ' ' || c == '\n' || c == '\t') c = next_char(ctx, st, env);
    if (c != '<') return c;
    const int d = next_char(ctx, st, env);
    if (d != '!' && d != '?') {
      // The character after '<' goes back for the caller to judge. If it was the end, -1 leaves
      // the slot empty and the next read meets the end again.
      st->back = d;
      return '<';
    }
    // Nested brackets counted.
    int depth = 1;
    // For "<!-- a <nested> comment -->" the depth goes 1, 2, 1, 0, so the inner '>' does not end
    // the comment. Input that ends inside gives -2.
    while (depth > 0) {
      const int e = next_char(ctx, st, env);
      if (e < 0) return -2;
      if (e == '<') ++depth;
      if (e == '>') --depth;
    }
  }
}

// Entities of a text decoded in place; false with the message set.
bool decode_entities(QXMSTATE *st, char *s, int *n) {
  // Decoded text is never longer than its source, so k cannot overtake i and the text can be
  // rewritten in place. On failure it is left partly rewritten and *n is unchanged.
  int k = 0;
  for (int i = 0; i < *n; ++i) {
    if (s[i] != '&') {
      s[k++] = s[i];
      continue;
    }
    const void *semi = std::memchr(s + i, ';', static_cast<size_t>(*n - i));
    char ent[8];
    // At most four characters of the entity appear in the message.
    std::snprintf(ent, sizeof ent, "%.4s", s + i + 1);
    if (!semi) return fail_state(st, "Missing ';' for entity &%s", ent);
    const int el = static_cast<int>(static_cast<const char *>(semi) - (s + i + 1));
    bool found = false;
    for (const Entity &e : kEntities) {
      if (static_cast<int>(std::strlen(e.text)) == el && std::strncmp(e.text, s + i + 1, static_cast<size_t>(el)) == 0) {
        s[k++] = e.ch;
        found = true;
        break;
      }
    }
    if (!found) return fail_state(st, "Unexpected entity &%s", ent);
    // Moves i onto the semicolon, and the loop steps past it. In "a&lt;b", i = 1 and el = 2 give i
    // = 4, so 'b' at 5 comes next.
    i += el + 1;
  }
  *n = k;
  return true;
}

int type_of(QXMSTATE *st, const char *n) {
  // DEAD stands for a null node and is recognised without the name table.
  if (std::strcmp(n, "DEAD") == 0) return QNO_END;
  for (int t = 0; t < st->nnames; ++t)
    if (st->names[t] && std::strcmp(st->names[t], n) == 0) return t;
  return -1;
}

}  // namespace

// Bit 8 of mode reads text and bit 4 an end element; with neither, a start element is read.
// Returns 1, or 0 with the reason in st->msg. Text is left in st->data with its length in st->dlen
// and no terminating zero.
extern "C" int QXMLEXI(QMBCTX *ctx, QXMSTATE *st, int mode, const char *expected, QMBENV env) {
  st->msg[0] = '\0';
  if (mode & 8) {
    // Text content up to the next "<".
    st->dlen = 0;
    for (;;) {
      int c = next_char(ctx, st, env);
      if (c < 0) return fail_state(st, "%s", "Premature end-of-data");
      if (c == '<') {
        // The '<' goes back because the tag after the text is read by a separate call.
        st->back = c;
        break;
      }
      if (c == '>') return fail_state(st, "Unexpected '%s'", ">");
      if ((mode & 0x10) && c >= 128) {
        // A UTF-8 sequence of two bytes (three from 224 on) to one byte.
        int u = c >= 224 ? c & 0x0F : c & 0x1F;
        for (int k = c >= 224 ? 2 : 1; k > 0; --k) {
          const int d = next_char(ctx, st, env);
          if (d < 0) return fail_state(st, "%s", "Premature end-of-data");
          u = u << 6 | (d & 0x3F);
        }
        c = QXMU2A(u);
      }
      if (st->dlen >= QXM_TEXTMAX) return fail_state(st, "%s", "Buffer overflow");
      st->data[st->dlen++] = static_cast<char>(c);
    }
    // Entities are decoded only after the closing '<' is found, so an encoded "&lt;" cannot end
    // the text.
    return decode_entities(st, st->data, &st->dlen) ? 1 : 0;
  }
  int c = '<';
  // With bit 0x2000 the '<' counts as already read and nothing is skipped.
  if (!(mode & 0x2000)) {
    c = skip_to_item(ctx, st, env);
    if (c == -1 || c == -2) return fail_state(st, "%s", "Premature end-of-data");
    if (c != '<') return fail_state(st, "Unexpected '%s'", c == '>' ? ">" : "text");
  }
  if (mode & 4) {
    // Without an expected name the last start element's name is used, which fits only an element
    // that had no child elements.
    const char *want = expected ? expected : st->name;
    if (next_char(ctx, st, env) != '/') return fail_state(st, "Expected end element '%s'", want);
    char got[64];
    int k = 0;
    for (c = next_char(ctx, st, env); name_char(c); c = next_char(ctx, st, env))
      if (k < 63) got[k++] = static_cast<char>(c);
    got[k] = '\0';
    while (c == ' ') c = next_char(ctx, st, env);
    if (c != '>' || std::strcmp(got, want) != 0) return fail_state(st, "Expected end element '%s'", want);
    return 1;
  }
  // A start element: its name, then the rest of the tag as attribute text.
  int k = 0;
  for (c = next_char(ctx, st, env); name_char(c); c = next_char(ctx, st, env))
    if (k < static_cast<int>(sizeof st->name) - 1) st->name[k++] = static_cast<char>(c);
  st->name[k] = '\0';
  st->dlen = 0;
  char quote = 0;
  // Quotes are tracked so that a '>' or '<' inside a value does not affect the tag. A quote left
  // open therefore runs on to the end of the data.
  for (; c >= 0 && (quote || c != '>'); c = next_char(ctx, st, env)) {
    if (quote && c == quote) quote = 0;
    else if (!quote && (c == '\'' || c == '"')) quote = static_cast<char>(c);
    else if (!quote && c == '<') return fail_state(st, "Unexpected '%s'", "<");
    if (st->dlen >= QXM_TEXTMAX) return fail_state(st, "%s", "Buffer overflow");
    st->data[st->dlen++] = static_cast<char>(c);
  }
  if (c < 0) return fail_state(st, "%s", "Premature end-of-data");
  // For "<PAIR A='1'/>" the attribute text is " A='1'/"; the slash is cut off and dlen goes from 7
  // to 6.
  const bool empty = st->dlen > 0 && st->data[st->dlen - 1] == '/';
  if (empty) --st->dlen;
  st->data[st->dlen] = '\0';
  if (expected) {
    if (std::strcmp(st->name, expected) != 0) return fail_state(st, "Expected element '%s'", expected);
    // When a name is expected the type table is not consulted, so type says only whether the
    // element was empty.
    st->type = empty ? 10000 : 0;
    return 1;
  }
  const int t = type_of(st, st->name);
  if (t < 0) return fail_state(st, "Unknown element '%s'", st->name);
  // Adding 10000 marks an empty element, so an empty element of type 1 gives 10001.
  st->type = t + (empty ? 10000 : 0);
  return 1;
}

// Returns 1 with the value at st->vpos for st->vlen bytes, and also in st->ival when kind is 0. On
// 0, an empty st->msg means the attribute is absent and report was not set; otherwise the message
// names the error. The value lasts only until the next attribute or element is read.
extern "C" int QXMATTR(QXMSTATE *st, const char *want, int kind, int report) {
  const int wl = static_cast<int>(std::strlen(want));
  char *attrs = st->data;
  const int attrlen = st->dlen;
  for (int i = 0; i + wl <= attrlen; ++i) {
    // Quoted values are jumped over, so a name that occurs inside a value is not taken for an
    // attribute.
    if (attrs[i] == '\'' || attrs[i] == '"') {
      const void *e = std::memchr(attrs + i + 1, attrs[i], static_cast<size_t>(attrlen - i - 1));
      if (!e) return fail_state(st, "%s", "Missing ending quotation character");
      i = static_cast<int>(static_cast<const char *>(e) - attrs);
      continue;
    }
    // The name must stand alone on both sides: "A" does not match the start of "ARG". Case is
    // ignored here, unlike in element names.
    if ((i > 0 && name_char(attrs[i - 1])) || QUTNCMPI(attrs + i, want, wl) != 0 ||
        (i + wl < attrlen && name_char(attrs[i + wl])))
      continue;
    int j = i + wl;
    while (j < attrlen && attrs[j] == ' ') ++j;
    if (j >= attrlen || attrs[j] != '=') return fail_state(st, "%s", "Missing '='");
    ++j;
    while (j < attrlen && attrs[j] == ' ') ++j;
    if (j >= attrlen || (attrs[j] != '\'' && attrs[j] != '"'))
      return fail_state(st, "%s", "Missing quotation character (\" or ')");
    const char q = attrs[j];
    const void *e = std::memchr(attrs + j + 1, q, static_cast<size_t>(attrlen - j - 1));
    if (!e) return fail_state(st, "%s", "Missing ending quotation character");
    // The value's entities decoded behind the attribute text when it has
    // room there (the text stays whole for the next attribute), else in
    // its place.
    const int raw = j + 1;
    int n = static_cast<int>(static_cast<const char *>(e) - (attrs + raw));
    st->vpos = attrlen + 1 + n <= QXM_TEXTMAX ? attrlen + 1 : raw;
    if (st->vpos != raw) std::memmove(attrs + st->vpos, attrs + raw, static_cast<size_t>(n));
    if (!decode_entities(st, attrs + st->vpos, &n)) return 0;
    st->vlen = n;
    if (kind == 0) {
      char buf[32];
      if (n <= 0 || n >= static_cast<int>(sizeof buf)) return fail_state(st, "%s", "Invalid integer attribute");
      std::memcpy(buf, attrs + st->vpos, static_cast<size_t>(n));
      buf[n] = '\0';
      const char *p = buf;
      int x = 0;
      // The number has to use up the whole value, so trailing characters are an error.
      if (QUTSTOI(&p, &x) <= 0 || *p != '\0') return fail_state(st, "%s", "Invalid integer attribute");
      st->ival = x;
    }
    return 1;
  }
  if (report) return fail_state(st, "Missing '%s' attribute", want);
  // Clearing the message is what lets a caller tell an absent attribute from a malformed one.
  st->msg[0] = '\0';
  return 0;
}

namespace {

// The tree reader over the scanner: every failure of the scanner, of an
// attribute or of a value is internal error 5 with its message.
struct Reader {
  QMBCTX *ctx;
  QMEHEAP **chain;
  QMBENV env;
  QXMSTATE *st;
  int depth;

  // QERR1 leaves through env and does not come back, so code after a failed check can rely on the
  // check having held.
  [[noreturn]] void fail(const char *fmt, const char *arg) {
    char m[160];
    std::snprintf(m, sizeof m, fmt, arg);
    QERR1(ctx, QER_INTERNAL, m, env);
    __builtin_unreachable();
  }
  void check(int ok) {
    if (!ok) fail("%s", st->msg);
  }

  // A list count the rest of the input cannot hold (every child takes at
  // least the four bytes of "<X/>") would only size a huge allocation.
  void check_count(int n) {
    // The length of a file is not known here, so only the fixed limit matters there. In memory, 14
    // bytes left allow at most 14 / 4 = 3 children.
    const long left = st->file ? 0x7fffffffL : static_cast<long>(st->len - st->pos);
    if (n < 0 || n > left / 4 || n > QXM_TEXTMAX * 16) fail("%s", "Bad format in tree");
  }

  // An integer attribute, 0 when absent.
  int int_attr(const char *name) {
    if (QXMATTR(st, name, 0, 0)) return st->ival;
    // A malformed attribute must not pass for a missing one and read as 0.
    if (st->msg[0]) fail("%s", st->msg);
    return 0;
  }

  void end_of(const char *name) { check(QXMLEXI(ctx, st, QXM_END, name, env)); }

  void *getxml() {
    // Nesting deeper than any statement is refused before the stack is.
    if (++depth > kMaxDepth) fail("%s", "Bad format in tree");
    void *t = element();
    --depth;
    return t;
  }

  void *element() {
    check(QXMLEXI(ctx, st, QXM_START, nullptr, env));
    const bool empty = st->type >= 10000;
    const int t = empty ? st->type - 10000 : st->type;
    char tname[64];
    // Each child's start tag overwrites st->name, so the name is kept here for the matching end
    // tag.
    std::snprintf(tname, sizeof tname, "%s", st->name);
    if (t == QNO_END) {
      if (!empty) end_of(tname);
      return nullptr;
    }
    if (t == QNO_IDENT) {
      int n = 0;
      char buf[32];
      if (!empty) {
        check(QXMLEXI(ctx, st, QXM_TEXT | QXM_UTF8, nullptr, env));
        // Names are cut to 30 characters, the width QNOPUTX writes from.
        n = st->dlen < 30 ? st->dlen : 30;
        std::memcpy(buf, st->data, static_cast<size_t>(n));
        end_of(tname);
      }
      return QNOS2ID(ctx, chain, buf, n, env);
    }
    if (t == QNO_CONST) return constant(empty, tname);
    // An empty element of type 1 takes the general path below and becomes a plain node. A nonempty
    // one with a count of 0 returns null.
    if (t == 1 && !empty) {
      // A list element is the parser's chain of cells again.
      char an[8];
      attr_name(ctx, 1, 0, an);
      const int n = int_attr(an);
      check_count(n);
      QNOCELL *first = nullptr;
      QNOCELL *last = nullptr;
      for (int i = 0; i < n; ++i) {
        auto *c = static_cast<QNOCELL *>(QNOALOC(ctx, chain, QNO_LIST, env));
        c->item = getxml();
        c->next = nullptr;
        if (last)
          last->next = c;
        else
          first = c;
        last = c;
      }
      end_of(tname);
      return first;
    }
    void *node = QNOALOC(ctx, chain, t, env);
    const unsigned char *d = ctx->ntdesc + 3 * t;
    // The index a runs over the names in table order. With the names "N  ARGLAPFN " and one
    // integer, one list and one child, N is 0, ARG is 1, LAP is passed over and FN is 3.
    int a = 0;
    char an[8];
    for (int i = 0; i < d[0]; ++i, ++a) {
      attr_name(ctx, t, a, an);
      QNOATTR(node)[i] = int_attr(an);
    }
    // Counts and child flags are collected before any child is read, since the first child
    // replaces the attribute text they come from.
    int counts[8] = {};
    for (int l = 0; l < d[1] && l < 8; ++l, ++a) {
      attr_name(ctx, t, a, an);
      counts[l] = int_attr(an);
      if (!empty) check_count(counts[l]);
    }
    a += d[1];  // the list arrays' names
    bool kids[8] = {};
    for (int k = 0; k < d[2] && k < 8; ++k, ++a) {
      attr_name(ctx, t, a, an);
      if (QXMATTR(st, an, 1, 0)) {
        kids[k] = st->vlen == 1 && (st->data[st->vpos] == 'Y' || st->data[st->vpos] == 'y');
      } else if (st->msg[0]) {
        fail("%s", st->msg);
      }
    }
    // An empty element has no children to read, so any counts or flags it carries are ignored.
    if (empty) return node;
    for (int l = 0; l < d[1] && l < 8; ++l) {
      QNOCNT(ctx, node)[l] = counts[l];
      if (!counts[l]) continue;
      auto **arr = static_cast<void **>(QMBALOC(ctx, chain, static_cast<int>(sizeof(void *)) * counts[l], env));
      // Lists come before single children, the order QNOPUTX writes them in.
      for (int i = 0; i < counts[l]; ++i) arr[i] = getxml();
      QNOLISTS(ctx, node)[l] = arr;
    }
    for (int k = 0; k < d[2] && k < 8; ++k)
      if (kids[k]) QNOKIDS(ctx, node)[k] = getxml();
    // A child beyond those announced is caught here, because an end tag is required at this point.
    end_of(tname);
    return node;
  }

  void *constant(bool empty, const char *tname) {
    if (!QXMATTR(st, "DTY", 0, 1)) fail("Required attribute '%s' missing in 'CONST'", "DTY");
    const int dty = st->ival;
    // The counterpart of the empty element that put_const writes for a length of 0.
    if (empty) return QNOACON(ctx, chain, dty, 0, nullptr, env);
    check(QXMLEXI(ctx, st, QXM_TEXT | (dty == QDT_CHAR ? QXM_UTF8 : 0), nullptr, env));
    const int n = st->dlen;
    static char buf[QXM_TEXTMAX + 4];
    std::memcpy(buf, st->data, static_cast<size_t>(n));
    end_of(tname);
    unsigned char val[16];
    if (dty == QDT_CHAR) return QNOACON(ctx, chain, dty, n, buf, env);
    // The scanner gives a length only, while QUTSTOI reads up to a terminating zero.
    buf[n] = '\0';
    if (dty == QDT_INT || dty == QDT_INT2) {
      const char *p = buf;
      int x = 0;
      if (QUTSTOI(&p, &x) <= 0 || *p != '\0') fail("%s", "Invalid integer");
      return QNOACON(ctx, chain, dty, 4, &x, env);
    }
    if (dty == QDT_NUM) {
      const int l = QCVS2N(n, buf, val);
      if (l <= 0) fail("%s", "Invalid number");
      return QNOACON(ctx, chain, dty, l, val, env);
    }
    if (dty == QDT_DATE) {
      const int l = QCVS2D(val, 7, "YYYYMMDDHHMISS", 14, buf, n);
      if (l <= 0) fail("%s", "Invalid datetime");
      return QNOACON(ctx, chain, dty, l, val, env);
    }
    // 10668 characters of Base64 decode to at most 10668 / 4 * 3 = 8001 bytes, which fits in raw.
    if (n > 10668) {
      char m[32];
      std::snprintf(m, sizeof m, "%d", n);
      fail("Base64 overflow (len: %s)", m);
    }
    static unsigned char raw[8004];
    const int l = QUTB64(raw, buf, n, 0);
    if (l < 0) fail("%s", "Invalid Base64");
    return QNOACON(ctx, chain, dty, l, raw, env);
  }
};

}  // namespace

// Returns the length without the terminating zero, or -1 when room runs short. A len of 0 or less
// means text ends at its zero byte.
extern "C" int QXMS2X(int len, const char *text, int room, char *out) {
  if (len <= 0) len = static_cast<int>(std::strlen(text));
  int k = 0;
  for (int i = 0; i < len; ++i) {
    // Seven bytes hold the longest entity, "&quot;", plus the terminating zero. The test comes
    // before each character whatever its size, so "abcdef" with room 8 fails at the third: 8 - 2 =
    // 6.
    if (room - k < 7) return -1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char *e = nullptr;
    switch (c) {
      case '"': e = "&quot;"; break;
      case '&': e = "&amp;"; break;
      case '\'': e = "&apos;"; break;
      case '<': e = "&lt;"; break;
      case '>': e = "&gt;"; break;
      default: break;
    }
    if (e) {
      const int n = static_cast<int>(std::strlen(e));
      std::memcpy(out + k, e, static_cast<size_t>(n));
      k += n;
    } else if (c >= 128) {
      const int u = QXMA2U(c);
      // Code points below 0x800 take two bytes: 0xE9 becomes C3 A9.
      if (u < 0x800) {
        out[k++] = static_cast<char>(0xC0 | (u >> 6));
        out[k++] = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        out[k++] = static_cast<char>(0xE0 | (u >> 12));
        out[k++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[k++] = static_cast<char>(0x80 | (u & 0x3F));
      }
    } else if (c < 32 && c != '\n') {
      // Control characters other than the newline, tabs included, are replaced and cannot be
      // recovered by the reader.
      out[k++] = '?';
    } else {
      out[k++] = static_cast<char>(c);
    }
  }
  out[k] = '\0';
  return k;
}

// Returns the decoded length, or -1 when room runs out. Unlike QXMS2X it writes no terminating
// zero, so the caller must go by the length.
extern "C" int QXMX2S(int len, const char *text, int room, char *out) {
  if (len <= 0) len = static_cast<int>(std::strlen(text));
  int k = 0;
  for (int i = 0; i < len; ++i) {
    if (k >= room) return -1;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      bool found = false;
      for (const Entity &e : kEntities) {
        const int n = static_cast<int>(std::strlen(e.text));
        if (i + n + 1 < len + 1 && std::strncmp(text + i + 1, e.text, static_cast<size_t>(n)) == 0 &&
            i + n + 1 < len && text[i + n + 1] == ';') {
          out[k++] = e.ch;
          i += n + 1;
          found = true;
          break;
        }
      }
      // An unknown entity is not an error here: for "&zz;" the '&' is kept and the rest follows as
      // ordinary text.
      if (!found) out[k++] = '&';
    } else if (c >= 0xC0 && i + 1 < len) {
      int u;
      if (c >= 0xE0 && i + 2 < len) {
        u = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
        i += 2;
      } else {
        u = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
        i += 1;
      }
      const int b = QXMU2A(u);
      // A code point with no single-byte form becomes '?'.
      out[k++] = static_cast<char>(b >= 0 ? b : '?');
    } else {
      out[k++] = static_cast<char>(c);
    }
  }
  return k;
}

extern "C" int QNOPUTX(QMBCTX *ctx, void *tree, int ind, FILE *out, QMBENV env) {
  indent(out, ind);
  if (!tree) {
    std::fprintf(out, "<DEAD/>\n");
    // The 8 is the length of the line just written, newline included. The other paths return 0,
    // and the recursive calls ignore the result.
    return ind + 8;
  }
  const int t = *static_cast<int *>(tree);
  if (t == QNO_LIST) {
    // The parser's chain of cells, written as a list element of type 1.
    const char *lname = type_name(ctx, 1);
    if (!lname) QERR1(ctx, QER_INTERNAL, "Bad format in tree", env);
    const int n = QNOLCNT(static_cast<QNOCELL *>(tree));
    char an[8];
    attr_name(ctx, 1, 0, an);
    std::fprintf(out, "<%s %s='%d'>\n", lname, an, n);
    for (auto *c = static_cast<QNOCELL *>(tree); c; c = c->next) QNOPUTX(ctx, c->item, ind + 1, out, env);
    indent(out, ind);
    std::fprintf(out, "</%s>\n", lname);
    return 0;
  }
  const char *name = type_name(ctx, t);
  if (!name) QERR1(ctx, QER_INTERNAL, "Bad format in tree", env);
  if (t == QNO_IDENT) {
    const auto *id = static_cast<const QNOIDENT *>(tree);
    int n = 30;
    while (n > 0 && id->name[n - 1] == ' ') --n;
    char text[256];
    // An all-blank name is passed as an empty string, since a length of 0 would make QXMS2X
    // measure the name itself. At most 30 * 6 = 180 bytes are produced, so the buffer suffices.
    const int k = QXMS2X(n ? n : 0, n ? id->name : "", sizeof text, text);
    std::fprintf(out, "<%s>%.*s</%s>\n", name, n ? k : 0, text, name);
    return 0;
  }
  if (t == QNO_CONST) {
    put_const(ctx, static_cast<const QNOCONST *>(tree), out, env);
    return 0;
  }
  const unsigned char *d = ctx->ntdesc + 3 * t;
  std::fprintf(out, "<%s", name);
  int a = 0;
  char an[8];
  for (int i = 0; i < d[0]; ++i, ++a) {
    const int v = QNOATTR(tree)[i];
    attr_name(ctx, t, a, an);
    // A zero is left out because the reader takes a missing integer as 0.
    if (v) std::fprintf(out, " %s='%d'", an, v);
  }
  int counts[8] = {};
  bool any = false;
  for (int l = 0; l < d[1] && l < 8; ++l, ++a) {
    // A chain held in a list slot is written as its items with their number, so it reads back as
    // an array.
    counts[l] = list_count(ctx, tree, l);
    attr_name(ctx, t, a, an);
    if (counts[l]) {
      std::fprintf(out, " %s='%d'", an, counts[l]);
      any = true;
    }
  }
  a += d[1];
  for (int k = 0; k < d[2]; ++k, ++a) {
    attr_name(ctx, t, a, an);
    if (QNOKIDS(ctx, tree)[k]) {
      std::fprintf(out, " %s='Y'", an);
      any = true;
    }
  }
  // Integers alone need no content, so such a node is written as an empty element.
  if (!any) {
    std::fprintf(out, "/>\n");
    return 0;
  }
  std::fprintf(out, ">\n");
  for (int l = 0; l < d[1] && l < 8; ++l)
    for (int i = 0; i < counts[l]; ++i) QNOPUTX(ctx, list_item(ctx, tree, l, i), ind + 1, out, env);
  for (int k = 0; k < d[2]; ++k)
    if (QNOKIDS(ctx, tree)[k]) QNOPUTX(ctx, QNOKIDS(ctx, tree)[k], ind + 1, out, env);
  indent(out, ind);
  std::fprintf(out, "</%s>\n", name);
  return 0;
}

extern "C" void *QNOGETX(QMBCTX *ctx, QMEHEAP **chain, QFIHANDLE *file, const char *text, int len, QMBENV env) {
  // The scan state is allocated on the caller's chain and lives as long as the tree.
  auto *st = static_cast<QXMSTATE *>(QMBALOC(ctx, chain, static_cast<int>(sizeof(QXMSTATE)), env));
  std::memset(st, 0, offsetof(QXMSTATE, buf));
  st->names = ctx->ntnames;
  st->nnames = ctx->ntcount;
  // A file takes precedence; text and len are then ignored.
  st->text = file ? nullptr : text;
  st->len = file ? 0 : len;
  st->file = file;
  st->fill = st->bpos = 0;
  // The zeroed value would count as a pushed-back character, so the slot is set to empty
  // explicitly.
  st->back = -1;
  st->end = 0;
  st->msg[0] = '\0';
  Reader r{ctx, chain, env, st, 0};
  // Reading stops after the root element; anything behind it is not examined.
  return r.getxml();
}
