// Node trees as XML: the writer of the TREE traces and the reader of
// statements given as XML, with the text encoders between the
// middleware's single-byte text and XML.
#include "qm/qxml.h"

#include <cstdio>
#include <cstring>

#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qtext.h"
#include "qm/qutil.h"

namespace {

constexpr int kTextMax = 65532;
// The deepest tree read.
constexpr int kMaxDepth = 1000;
constexpr int kEncodedMax = 60000;

struct Entity {
  const char *text;
  char ch;
};
const Entity kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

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
  if (3 * i + 3 <= n)
    for (int j = 0; j < 3 && names[3 * i + j] != ' '; ++j) out[k++] = names[3 * i + j];
  out[k] = '\0';
  return k;
}

// The items of a list slot: an array, or the parser's chain of cells
// (count 1, the first cell).
int list_count(QMBCTX *ctx, void *node, int l) {
  const int cnt = QNOCNT(ctx, node)[l];
  void **arr = QNOLISTS(ctx, node)[l];
  if (cnt == 1 && arr && arr[0] && *static_cast<int *>(arr[0]) == QNO_LIST)
    return QNOLCNT(static_cast<QNOCELL *>(arr[0]));
  return arr ? cnt : 0;
}

void *list_item(QMBCTX *ctx, void *node, int l, int i) {
  void **arr = QNOLISTS(ctx, node)[l];
  if (QNOCNT(ctx, node)[l] == 1 && arr[0] && *static_cast<int *>(arr[0]) == QNO_LIST) {
    auto *c = static_cast<QNOCELL *>(arr[0]);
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
    if (c->len * 4 / 3 + 8 > kEncodedMax) QERR1(ctx, QER_INTERNAL, "QNOPUTX/QXMS2X buffer overflow", env);
    n = QUTB64(c->data, text, c->len, 1);
  }
  std::fprintf(out, "<%s DTY='%d'>%.*s</%s>\n", name, c->dty, n, text, name);
}

// ---- reading ----

struct Reader {
  QMBCTX *ctx;
  QMEHEAP **chain;
  QMBENV env;
  const char *text;
  int len;
  int pos;
  // The current start tag: its name, attribute text and whether it ends
  // with "/>".
  char name[64];
  const char *attrs;
  int attrlen;
  bool empty;
  int depth;

  [[noreturn]] void fail(const char *fmt, const char *arg) {
    char m[160];
    std::snprintf(m, sizeof m, fmt, arg);
    QERR1(ctx, QER_INTERNAL, m, env);
    __builtin_unreachable();
  }

  void skip_space() {
    for (;;) {
      while (pos < len && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t')) ++pos;
      // Comments and declarations, nested brackets counted.
      if (pos + 1 < len && text[pos] == '<' && (text[pos + 1] == '!' || text[pos + 1] == '?')) {
        int depth = 0;
        for (; pos < len; ++pos) {
          if (text[pos] == '<') ++depth;
          if (text[pos] == '>' && --depth == 0) break;
        }
        if (pos >= len) fail("%s", "Premature end-of-data");
        ++pos;
        continue;
      }
      return;
    }
  }

  static bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
  }

  // A start tag: its name, attributes and emptiness.
  void start_tag() {
    skip_space();
    if (pos >= len) fail("%s", "Premature end-of-data");
    if (text[pos] != '<') fail("Unexpected '%s'", text[pos] == '>' ? ">" : "text");
    ++pos;
    int k = 0;
    while (pos < len && name_char(text[pos])) {
      if (k < static_cast<int>(sizeof name) - 1) name[k++] = text[pos];
      ++pos;
    }
    name[k] = '\0';
    const int a = pos;
    bool quote = false;
    char q = 0;
    while (pos < len && (quote || text[pos] != '>')) {
      if (quote && text[pos] == q) {
        quote = false;
      } else if (!quote && (text[pos] == '\'' || text[pos] == '"')) {
        quote = true;
        q = text[pos];
      } else if (!quote && text[pos] == '<') {
        fail("Unexpected '%s'", "<");
      }
      ++pos;
    }
    if (pos >= len) fail("%s", "Premature end-of-data");
    empty = pos > a && text[pos - 1] == '/';
    attrs = text + a;
    attrlen = pos - a - (empty ? 1 : 0);
    if (attrlen > kTextMax) fail("%s", "Buffer overflow");
    ++pos;
  }

  void end_tag(const char *expected) {
    skip_space();
    const int n = static_cast<int>(std::strlen(expected));
    if (pos + 3 + n > len || text[pos] != '<' || text[pos + 1] != '/' ||
        std::strncmp(text + pos + 2, expected, static_cast<size_t>(n)) != 0 || name_char(text[pos + 2 + n]))
      fail("Expected end element '%s'", expected);
    pos += 2 + n;
    while (pos < len && text[pos] == ' ') ++pos;
    if (pos >= len || text[pos] != '>') fail("Expected end element '%s'", expected);
    ++pos;
  }

  // Text content up to the next "<", entities decoded, into out (room).
  int content(char *out, int room) {
    const int a = pos;
    while (pos < len && text[pos] != '<') {
      if (text[pos] == '>') fail("Unexpected '%s'", ">");
      ++pos;
    }
    if (pos >= len) fail("%s", "Premature end-of-data");
    return decode(text + a, pos - a, out, room);
  }

  int decode(const char *s, int n, char *out, int room) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
      if (k >= room) fail("%s", "Buffer overflow");
      if (s[i] != '&') {
        out[k++] = s[i];
        continue;
      }
      const void *semi = std::memchr(s + i, ';', static_cast<size_t>(n - i));
      char ent[8];
      std::snprintf(ent, sizeof ent, "%.4s", s + i + 1);
      if (!semi) fail("Missing ';' for entity &%s", ent);
      const int el = static_cast<int>(static_cast<const char *>(semi) - (s + i + 1));
      bool found = false;
      for (const Entity &e : kEntities) {
        if (static_cast<int>(std::strlen(e.text)) == el && std::strncmp(e.text, s + i + 1, static_cast<size_t>(el)) == 0) {
          out[k++] = e.ch;
          found = true;
          break;
        }
      }
      if (!found) fail("Unexpected entity &%s", ent);
      i += el + 1;
    }
    return k;
  }

  // The value of an attribute of the current tag (null when absent).
  const char *attr(const char *want, int *vlen) {
    const int wl = static_cast<int>(std::strlen(want));
    for (int i = 0; i + wl <= attrlen; ++i) {
      if (attrs[i] == '\'' || attrs[i] == '"') {
        const void *e = std::memchr(attrs + i + 1, attrs[i], static_cast<size_t>(attrlen - i - 1));
        if (!e) fail("%s", "Missing ending quotation character");
        i = static_cast<int>(static_cast<const char *>(e) - attrs);
        continue;
      }
      if ((i > 0 && name_char(attrs[i - 1])) || QUTNCMPI(attrs + i, want, wl) != 0 ||
          (i + wl < attrlen && name_char(attrs[i + wl])))
        continue;
      int j = i + wl;
      while (j < attrlen && attrs[j] == ' ') ++j;
      if (j >= attrlen || attrs[j] != '=') fail("%s", "Missing '='");
      ++j;
      while (j < attrlen && attrs[j] == ' ') ++j;
      if (j >= attrlen || (attrs[j] != '\'' && attrs[j] != '"'))
        fail("%s", "Missing quotation character (\" or ')");
      const char q = attrs[j];
      const void *e = std::memchr(attrs + j + 1, q, static_cast<size_t>(attrlen - j - 1));
      if (!e) fail("%s", "Missing ending quotation character");
      *vlen = static_cast<int>(static_cast<const char *>(e) - (attrs + j + 1));
      return attrs + j + 1;
    }
    return nullptr;
  }

  int int_attr(const char *want, bool *present) {
    int vl = 0;
    const char *v = attr(want, &vl);
    *present = v != nullptr;
    if (!v) return 0;
    char buf[32];
    if (vl <= 0 || vl >= static_cast<int>(sizeof buf)) fail("%s", "Invalid integer attribute");
    std::memcpy(buf, v, static_cast<size_t>(vl));
    buf[vl] = '\0';
    const char *p = buf;
    int x = 0;
    if (QUTSTOI(&p, &x) <= 0 || *p != '\0') fail("%s", "Invalid integer attribute");
    return x;
  }

  int type_of(const char *n) {
    if (std::strcmp(n, "DEAD") == 0) return QNO_END;
    for (int t = 0; t < ctx->ntcount; ++t)
      if (ctx->ntnames[t] && std::strcmp(ctx->ntnames[t], n) == 0) return t;
    fail("Unknown element '%s'", n);
  }

  // A list count the rest of the input cannot hold (every child takes at
  // least the four bytes of "<X/>") would only size a huge allocation.
  void check_count(int n) {
    if (n < 0 || n > (len - pos) / 4) fail("%s", "Bad format in tree");
  }

  void *tree() {
    // Nesting deeper than any statement is refused before the stack is.
    if (++depth > kMaxDepth) fail("%s", "Bad format in tree");
    void *t = element();
    --depth;
    return t;
  }

  void *element() {
    start_tag();
    const int t = type_of(name);
    char tname[64];
    std::snprintf(tname, sizeof tname, "%s", name);
    if (t == QNO_END) {
      if (!empty) end_tag(tname);
      return nullptr;
    }
    if (t == QNO_IDENT) {
      char buf[64];
      const int n = empty ? 0 : content(buf, 30);
      if (!empty) end_tag(tname);
      return QNOS2ID(ctx, chain, buf, n, env);
    }
    if (t == QNO_CONST) {
      bool has = false;
      const int dty = int_attr("DTY", &has);
      if (!has) fail("Required attribute '%s' missing in 'CONST'", "DTY");
      if (empty) return QNOACON(ctx, chain, dty, 0, nullptr, env);
      static char buf[kTextMax + 4];
      const int n = content(buf, kTextMax);
      end_tag(tname);
      unsigned char val[16];
      if (dty == QDT_CHAR) return QNOACON(ctx, chain, dty, n, buf, env);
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
    if (t == 1 && !empty) {
      // A list element is the parser's chain of cells again.
      bool has = false;
      char an[8];
      attr_name(ctx, 1, 0, an);
      const int n = int_attr(an, &has);
      check_count(n);
      QNOCELL *first = nullptr;
      QNOCELL *last = nullptr;
      for (int i = 0; i < n; ++i) {
        auto *c = static_cast<QNOCELL *>(QNOALOC(ctx, chain, QNO_LIST, env));
        c->item = tree();
        c->next = nullptr;
        if (last)
          last->next = c;
        else
          first = c;
        last = c;
      }
      end_tag(tname);
      return first;
    }
    void *node = QNOALOC(ctx, chain, t, env);
    const unsigned char *d = ctx->ntdesc + 3 * t;
    int a = 0;
    char an[8];
    bool has = false;
    for (int i = 0; i < d[0]; ++i, ++a) {
      attr_name(ctx, t, a, an);
      QNOATTR(node)[i] = int_attr(an, &has);
    }
    int counts[8] = {};
    for (int l = 0; l < d[1] && l < 8; ++l, ++a) {
      attr_name(ctx, t, a, an);
      counts[l] = int_attr(an, &has);
      if (!empty) check_count(counts[l]);
    }
    a += d[1];  // the list arrays' names
    bool kids[8] = {};
    for (int k = 0; k < d[2] && k < 8; ++k, ++a) {
      attr_name(ctx, t, a, an);
      int vl = 0;
      const char *v = attr(an, &vl);
      kids[k] = v && vl == 1 && (v[0] == 'Y' || v[0] == 'y');
    }
    if (empty) return node;
    for (int l = 0; l < d[1] && l < 8; ++l) {
      QNOCNT(ctx, node)[l] = counts[l];
      if (!counts[l]) continue;
      auto **arr = static_cast<void **>(QMBALOC(ctx, chain, static_cast<int>(sizeof(void *)) * counts[l], env));
      for (int i = 0; i < counts[l]; ++i) arr[i] = tree();
      QNOLISTS(ctx, node)[l] = arr;
    }
    for (int k = 0; k < d[2] && k < 8; ++k)
      if (kids[k]) QNOKIDS(ctx, node)[k] = tree();
    end_tag(tname);
    return node;
  }
};

}  // namespace

extern "C" int QXMS2X(int len, const char *text, int room, char *out) {
  if (len <= 0) len = static_cast<int>(std::strlen(text));
  int k = 0;
  for (int i = 0; i < len; ++i) {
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
      if (u < 0x800) {
        out[k++] = static_cast<char>(0xC0 | (u >> 6));
        out[k++] = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        out[k++] = static_cast<char>(0xE0 | (u >> 12));
        out[k++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[k++] = static_cast<char>(0x80 | (u & 0x3F));
      }
    } else if (c < 32 && c != '\n') {
      out[k++] = '?';
    } else {
      out[k++] = static_cast<char>(c);
    }
  }
  out[k] = '\0';
  return k;
}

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
    if (v) std::fprintf(out, " %s='%d'", an, v);
  }
  int counts[8] = {};
  bool any = false;
  for (int l = 0; l < d[1] && l < 8; ++l, ++a) {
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

extern "C" void *QNOGETX(QMBCTX *ctx, QMEHEAP **chain, const char *text, int len, QMBENV env) {
  Reader r{ctx, chain, env, text, len, 0, {}, nullptr, 0, false, 0};
  void *t = r.tree();
  r.skip_space();
  return t;
}
