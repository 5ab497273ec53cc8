// Node trees: allocation, copies, walks, searches and the text dump, all
// driven by the context's node-type tables.
#include <cstdio>
#include <cstring>
#include <string>

#include "qm/qerr.h"
#include "qm/qnode.h"
#include "qm/qval.h"

namespace {

constexpr int kPtr = static_cast<int>(sizeof(void *));

int cell_size() { return static_cast<int>(sizeof(QNOCELL)) > 20 ? static_cast<int>(sizeof(QNOCELL)) : 20; }

// Every node form starts with its type as an int; this is what lets the routines here take an
// untyped pointer.
int type_of(const void *node) {
  int t;
  std::memcpy(&t, node, sizeof t);
  return t;
}

// True for nodes whose layout comes from the tables. Constants and identifiers have structures of
// their own, and the list type is negative, so it fails the first test.
bool described(const QMBCTX *ctx, int t) { return t >= 0 && t < ctx->ntcount && t != QNO_CONST && t != QNO_IDENT; }

// The table has three bytes per type: the number of attributes, of lists and of single children. t
// must be below ntcount.
void counts(const QMBCTX *ctx, int t, int *a, int *l, int *s) {
  const unsigned char *d = ctx->ntdesc + 3 * t;
  *a = d[0];
  *l = d[1];
  *s = d[2];
}

// A described node holds its type, the attributes and the list counts as 4-byte integers, then the
// pointers, aligned to their size. With 8-byte pointers, 3 attributes and 1 list take 4 + 16 = 20
// bytes, so the pointers start at 24.
int ptr_offset(int a, int l) { return (4 + 4 * (a + l) + kPtr - 1) / kPtr * kPtr; }

int described_size(const QMBCTX *ctx, int t) {
  int a, l, s;
  counts(ctx, t, &a, &l, &s);
  // The size table may ask for more than the layout needs but not for less, so the pointer arrays
  // fit in the node in either case.
  const int need = ptr_offset(a, l) + kPtr * (l + s);
  const int table = ctx->ntsizes ? ctx->ntsizes[t] : 0;
  return table > need ? table : need;
}

int node_size(const QMBCTX *ctx, const void *node) {
  const int t = type_of(node);
  if (t == QNO_LIST) return cell_size();
  if (t == QNO_CONST) {
    const auto *c = static_cast<const QNOCONST *>(node);
    // The data follows an 8-byte head, so a constant's size depends on its own length and not on
    // the type tables.
    return 8 + c->len > 8 ? 8 + c->len : 8;
  }
  if (t == QNO_IDENT) return static_cast<int>(sizeof(QNOIDENT));
  return described_size(ctx, t);
}

void bad_format(QMBCTX *ctx, QMBENV env) { QERR1(ctx, QER_INTERNAL, "Bad format in tree", env); }

bool wanted(int t, int ntypes, const int *types) {
  // No type list means that each type is wanted.
  if (ntypes <= 0) return true;
  for (int i = 0; i < ntypes; ++i)
    if (types[i] == t) return true;
  return false;
}

struct Walk {
  QMBCTX *ctx;
  int ntypes;
  const int *types;
  void *data;
  QNOWALKFN fn;
  long user;
  bool cells;    // QNOWALL with a negative type count: cells too
  bool stopped;  // a routine returned null
};

// Works from the top down: the routine sees a node before its children, and what it returns
// replaces the node in its parent. When the routine returns null the walk ends, and null is also
// stored in the slots on the way back up, so the tree is not whole after a stop.
void *walk(Walk *w, void *node) {
  if (!node || w->stopped) return node;
  const int t = type_of(node);
  if (t == QNO_LIST) {
    auto *cell = static_cast<QNOCELL *>(node);
    if (w->cells) {
      void *r = w->fn(w->ctx, cell, w->data, w->user);
      if (!r) {
        w->stopped = true;
        return nullptr;
      }
      // The cell was replaced by another kind of node. That node is walked in the cell's place, so
      // the routine is called for it as well.
      if (type_of(r) != QNO_LIST) return walk(w, r);
      cell = static_cast<QNOCELL *>(r);
    }
    cell->item = walk(w, cell->item);
    if (w->stopped) return nullptr;
    // The next cell is reached by recursion, so that in cell mode the routine can replace it too;
    // the depth grows with the length of the list.
    cell->next = static_cast<QNOCELL *>(walk(w, cell->next));
    return w->stopped ? nullptr : cell;
  }
  // In cell mode the type filter is not used.
  if (w->cells ? true : wanted(t, w->ntypes, w->types)) {
    node = w->fn(w->ctx, node, w->data, w->user);
    if (!node) {
      w->stopped = true;
      return nullptr;
    }
  }
  // The routine may have returned a node of another type, so the type is read again before the
  // children are located.
  const int rt = type_of(node);
  if (!described(w->ctx, rt)) return node;
  int a, l, s;
  counts(w->ctx, rt, &a, &l, &s);
  int *cnt = QNOCNT(w->ctx, node);
  void ***lists = QNOLISTS(w->ctx, node);
  void **kids = QNOKIDS(w->ctx, node);
  for (int i = 0; i < l; ++i)
    for (int j = 0; lists[i] && j < cnt[i]; ++j) {
      lists[i][j] = walk(w, lists[i][j]);
      if (w->stopped) return nullptr;
    }
  for (int i = 0; i < s; ++i) {
    kids[i] = walk(w, kids[i]);
    if (w->stopped) return nullptr;
  }
  return node;
}

// QNODUPN copies the node and its list arrays, then each child pointer in the copy is replaced by
// a copy of its own. The request must not be shallow here, or the assignments would write into the
// original's arrays. A node reached by two paths is copied twice.
void *deep_copy(QMBCTX *ctx, void *node, const QNOCOPYREQ *req, QMBENV env) {
  if (!node) return nullptr;
  void *c = QNODUPN(ctx, node, req, env);
  const int t = type_of(c);
  if (t == QNO_LIST) {
    auto *cell = static_cast<QNOCELL *>(c);
    cell->item = deep_copy(ctx, cell->item, req, env);
    cell->next = static_cast<QNOCELL *>(deep_copy(ctx, cell->next, req, env));
    return c;
  }
  if (!described(ctx, t)) return c;
  int a, l, s;
  counts(ctx, t, &a, &l, &s);
  int *cnt = QNOCNT(ctx, c);
  void ***lists = QNOLISTS(ctx, c);
  void **kids = QNOKIDS(ctx, c);
  for (int i = 0; i < l; ++i)
    for (int j = 0; lists[i] && j < cnt[i]; ++j) lists[i][j] = deep_copy(ctx, lists[i][j], req, env);
  for (int i = 0; i < s; ++i) kids[i] = deep_copy(ctx, kids[i], req, env);
  return c;
}

// The value is handed from one call of the routine to the next. A returned 0 sets *stop, which
// ends the loops at all levels and makes the result 0; a start value of 0 does not stop anything
// by itself.
long find(QMBCTX *ctx, void *node, int ntypes, const int *types, void *data, QNOFINDFN fn, long value, bool *stop) {
  if (!node || *stop) return value;
  const int t = type_of(node);
  if (t == QNO_LIST) {
    // Cells are followed in a loop and are not shown to the routine, just their items.
    for (auto *cell = static_cast<QNOCELL *>(node); cell && !*stop; cell = cell->next)
      value = find(ctx, cell->item, ntypes, types, data, fn, value, stop);
    return value;
  }
  if (wanted(t, ntypes, types)) {
    value = fn(ctx, node, data, value);
    if (value == 0) {
      *stop = true;
      return 0;
    }
  }
  if (!described(ctx, t)) return value;
  int a, l, s;
  counts(ctx, t, &a, &l, &s);
  int *cnt = QNOCNT(ctx, node);
  void ***lists = QNOLISTS(ctx, node);
  void **kids = QNOKIDS(ctx, node);
  for (int i = 0; i < l && !*stop; ++i)
    for (int j = 0; lists[i] && j < cnt[i] && !*stop; ++j)
      value = find(ctx, lists[i][j], ntypes, types, data, fn, value, stop);
  for (int i = 0; i < s && !*stop; ++i) value = find(ctx, kids[i], ntypes, types, data, fn, value, stop);
  return *stop ? 0 : value;
}

}  // namespace

extern "C" int *QNOATTR(void *node) { return reinterpret_cast<int *>(static_cast<char *>(node) + 4); }

// Reads the tables by the node's type, so the node must be a described one; the same holds for
// QNOLISTS and QNOKIDS.
extern "C" int *QNOCNT(QMBCTX *ctx, void *node) {
  int a, l, s;
  counts(ctx, type_of(node), &a, &l, &s);
  return reinterpret_cast<int *>(static_cast<char *>(node) + 4 + 4 * a);
}

extern "C" void ***QNOLISTS(QMBCTX *ctx, void *node) {
  int a, l, s;
  counts(ctx, type_of(node), &a, &l, &s);
  return reinterpret_cast<void ***>(static_cast<char *>(node) + ptr_offset(a, l));
}

extern "C" void **QNOKIDS(QMBCTX *ctx, void *node) {
  int a, l, s;
  counts(ctx, type_of(node), &a, &l, &s);
  // The single children follow directly behind the list pointers.
  return reinterpret_cast<void **>(static_cast<char *>(node) + ptr_offset(a, l) + kPtr * l);
}

extern "C" void *QNOALOC(QMBCTX *ctx, QMEHEAP **chain, int type, QMBENV env) {
  int size;
  if (type == QNO_LIST) {
    size = cell_size();
  } else if (type == QNO_CONST) {
    // Only the head of a constant; one with data is made by QNOACON.
    size = 8;
  } else if (type == QNO_IDENT) {
    size = static_cast<int>(sizeof(QNOIDENT));
  } else if (type > 0 && type < ctx->ntcount) {
    size = described_size(ctx, type);
  } else {
    bad_format(ctx, env);
    return nullptr;
  }
  // The node comes back zeroed, so its counts are 0 and its pointers null until the caller fills
  // them in.
  void *n = QMEALCB(ctx, chain, size, nullptr, env);
  if (n) std::memcpy(n, &type, sizeof type);
  return n;
}

extern "C" void *QNOACON(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env) {
  if (len < 0) len = 0;
  // The length is stored in an unsigned short, and 65535 is the most that it can hold.
  if (len > 65535) {
    QERR1(ctx, QER_INTERNAL, "QNOACON: Invalid length", env);
    return nullptr;
  }
  auto *c = static_cast<QNOCONST *>(QMEALCB(ctx, chain, 8 + len, nullptr, env));
  if (!c) return nullptr;
  c->type = QNO_CONST;
  c->dty = static_cast<unsigned char>(dty);
  c->flg = 0;
  c->len = static_cast<unsigned short>(len);
  if (data && len) std::memcpy(c->data, data, static_cast<size_t>(len));
  return c;
}

extern "C" void *QNOID2C(QMBCTX *ctx, QMEHEAP **chain, const char *ident30, QMBENV env) {
  // Trailing blanks and zero bytes are not part of the name: "EMP" padded to 30 gives a constant
  // of length 3, and an all-blank name gives length 0.
  int n = 30;
  while (n > 0 && (ident30[n - 1] == ' ' || ident30[n - 1] == '\0')) --n;
  return QNOACON(ctx, chain, QDT_CHAR, n, ident30, env);
}

extern "C" void *QNOS2ID(QMBCTX *ctx, QMEHEAP **chain, const char *text, int len, QMBENV env) {
  // A negative length means that the text ends with a zero byte.
  if (len < 0) len = static_cast<int>(std::strlen(text));
  if (len > 30) {
    QERR1(ctx, QER_INTERNAL, "QNOS2ID: IDENT string too long", env);
    return nullptr;
  }
  auto *id = static_cast<QNOIDENT *>(QNOALOC(ctx, chain, QNO_IDENT, env));
  if (!id) return nullptr;
  // The name is a fixed field padded with blanks and has no terminating zero, so the blanks must
  // go in before the text.
  std::memset(id->name, ' ', sizeof id->name);
  std::memcpy(id->name, text, static_cast<size_t>(len));
  return id;
}

extern "C" void *QNODUPN(QMBCTX *ctx, const void *node, const QNOCOPYREQ *req, QMBENV env) {
  const int t = type_of(node);
  // The upper limit covers constants and identifiers even when the type tables are shorter than
  // their type numbers.
  if (t < QNO_LIST || t >= (ctx->ntcount > QNO_IDENT ? ctx->ntcount : QNO_IDENT + 1)) {
    bad_format(ctx, env);
    return nullptr;
  }
  const int size = node_size(ctx, node);
  void *c = QMBALOC(ctx, req->chain, size, env);
  if (!c) return nullptr;
  std::memcpy(c, node, static_cast<size_t>(size));
  // A shallow copy shares the list arrays with the original, so a change to an array shows in
  // both.
  if (req->shallow || !described(ctx, t)) return c;
  int a, l, s;
  counts(ctx, t, &a, &l, &s);
  int *cnt = QNOCNT(ctx, c);
  void ***lists = QNOLISTS(ctx, c);
  // Gives the copy its own arrays, while the entries still point to the original's children. This
  // lets deep_copy replace entries without touching the original.
  for (int i = 0; i < l; ++i) {
    if (!lists[i] || cnt[i] <= 0) continue;
    auto **arr = static_cast<void **>(QMBALOC(ctx, req->chain, kPtr * cnt[i], env));
    if (!arr) return nullptr;
    std::memcpy(arr, lists[i], static_cast<size_t>(kPtr) * static_cast<size_t>(cnt[i]));
    lists[i] = arr;
  }
  return c;
}

extern "C" void *QNOCOPY(QMBCTX *ctx, QMEHEAP **chain, void *tree, int mode, QNOWALKFN fn, QMBENV env) {
  if (!tree) return nullptr;
  // The routine runs over the original tree before anything is copied, so its changes stay in the
  // original too. If it returns null for a node, nothing is copied.
  if (fn) tree = QNOWALK(ctx, tree, 0, nullptr, nullptr, fn, 0);
  if (!tree) return nullptr;
  const QNOCOPYREQ req = {chain, mode};
  if (mode) return QNODUPN(ctx, tree, &req, env);  // the top node only, children shared
  return deep_copy(ctx, tree, &req, env);
}

extern "C" void *QNOWALK(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOWALKFN fn, long user) {
  // A negative type count has no special meaning here: cells stay hidden and wanted accepts all
  // other nodes.
  Walk w = {ctx, ntypes, types, data, fn, user, false, false};
  void *r = walk(&w, tree);
  return w.stopped ? nullptr : r;
}

extern "C" void *QNOWALL(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOWALKFN fn, long user) {
  // A negative type count turns on cell mode, in which the routine sees each list cell and each
  // node.
  Walk w = {ctx, ntypes, types, data, fn, user, ntypes < 0, false};
  void *r = walk(&w, tree);
  return w.stopped ? nullptr : r;
}

extern "C" long QNOFIND(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOFINDFN fn, long start) {
  // When no node is wanted, the start value comes back unchanged.
  bool stop = false;
  return find(ctx, tree, ntypes, types, data, fn, start, &stop);
}

extern "C" int QNOLCNT(const QNOCELL *list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

namespace {

struct Dump {
  QMBCTX *ctx;
  FILE *out;
  int highest;
  QMBENV env;
};

void dump_node(Dump *d, const void *node, const std::string &lead, const std::string &rest);

// Every node's type within -1 ... highest and described: checked before
// the dump, so that no error is raised while its texts are alive.
bool valid(const QMBCTX *ctx, const void *node, int highest, int depth) {
  if (!node) return true;
  // Bounds the recursion, so an overly deep or circular tree counts as invalid. Cells of one list
  // are followed in a loop and do not add depth.
  if (depth > 10000) return false;
  const int t = type_of(node);
  if (t < QNO_LIST || t > highest) return false;
  if (t == QNO_LIST) {
    for (const auto *c = static_cast<const QNOCELL *>(node); c; c = c->next)
      if (!valid(ctx, c->item, highest, depth + 1)) return false;
    return true;
  }
  if (t == QNO_CONST || t == QNO_IDENT) return true;
  // highest comes from the caller and may go beyond the tables, so the table limit is checked
  // separately.
  if (t >= ctx->ntcount) return false;
  void *n = const_cast<void *>(node);
  int a, l, s;
  counts(ctx, t, &a, &l, &s);
  int *cnt = QNOCNT(const_cast<QMBCTX *>(ctx), n);
  void ***lists = QNOLISTS(const_cast<QMBCTX *>(ctx), n);
  void **kids = QNOKIDS(const_cast<QMBCTX *>(ctx), n);
  for (int i = 0; i < l; ++i)
    for (int j = 0; lists[i] && j < cnt[i]; ++j)
      if (!valid(ctx, lists[i][j], highest, depth + 1)) return false;
  for (int i = 0; i < s; ++i)
    if (!valid(ctx, kids[i], highest, depth + 1)) return false;
  return true;
}

// Builds two prefixes per item: one for the item's own line and one for the lines below it. With
// an empty rest and width 4, the first of two items gets "+   " and passes on "|   "; the last
// gets "*   " and passes on blanks, unless more_after says that something still follows. Width 2
// uses a colon instead of the bar.
void dump_children(Dump *d, void *const *items, int n, bool more_after, int width, const std::string &rest) {
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1 && !more_after;
    const std::string pad(static_cast<size_t>(width - 1), ' ');
    const char cont = width == 4 ? '|' : ':';
    dump_node(d, items[i], rest + (last ? '*' : '+') + pad, rest + (last ? ' ' : cont) + pad);
  }
}

// lead goes in front of this node's own line, and rest in front of the lines of its children.
void dump_node(Dump *d, const void *node, const std::string &lead, const std::string &rest) {
  if (!node) return;
  const int t = type_of(node);
  std::fputs(lead.c_str(), d->out);
  if (t == QNO_CONST) {
    const auto *c = static_cast<const QNOCONST *>(node);
    std::fprintf(d->out, "CONST (dty: %2d, flg: %2d, len: %2d): ", c->dty, c->flg, c->len);
    if ((c->dty == QDT_INT || c->dty == QDT_INT2) && c->len == 4) {
      int v;
      std::memcpy(&v, c->data, 4);
      std::fprintf(d->out, "%d", v);
    } else if (c->dty == QDT_CHAR) {
      const unsigned char *data = c->data;  // runs past the declared 4 bytes
      // Trailing blanks are left out of the output, while the len printed before still counts
      // them.
      int n = c->len;
      while (n > 0 && data[n - 1] == ' ') --n;
      std::fprintf(d->out, "%.*s", n, reinterpret_cast<const char *>(data));
    } else {
      const unsigned char *data = c->data;
      for (int i = 0; i < c->len; ++i) std::fprintf(d->out, "%02X", data[i]);
    }
    std::fputc('\n', d->out);
    return;
  }
  if (t == QNO_IDENT) {
    const auto *id = static_cast<const QNOIDENT *>(node);
    int n = 30;
    while (n > 0 && id->name[n - 1] == ' ') --n;
    std::fprintf(d->out, "IDENT: %.*s\n", n, id->name);
    return;
  }
  if (t == QNO_LIST) {
    const auto *cell = static_cast<const QNOCELL *>(node);
    std::fprintf(d->out, "ZINDRAL internal: %d\n", cell->num);
    int n = 0;
    for (const QNOCELL *c = cell; c; c = c->next) ++n;
    for (const QNOCELL *c = cell; c; c = c->next) {
      // A local array of one, so that each list item can go through dump_children; whether a cell
      // follows decides between plus and star.
      void *item = c->item;
      dump_children(d, &item, 1, c->next != nullptr, 4, rest);
    }
    return;
  }
  void *n = const_cast<void *>(node);
  int a, l, s;
  counts(d->ctx, t, &a, &l, &s);
  std::fprintf(d->out, "%s:", d->ctx->ntnames ? d->ctx->ntnames[t] : "?");
  const int *attr = QNOATTR(n);
  for (int i = 0; i < a; ++i) std::fprintf(d->out, " %3d", attr[i]);
  std::fputc('\n', d->out);
  int *cnt = QNOCNT(d->ctx, n);
  void ***lists = QNOLISTS(d->ctx, n);
  void **kids = QNOKIDS(d->ctx, n);
  int present = 0;
  // Null children print nothing, so the last visible one must be known by count and not by
  // position.
  for (int i = 0; i < s; ++i) present += kids[i] != nullptr;
  for (int i = 0; i < l; ++i) {
    // The last entry of this list may be marked as the end only if no later non-empty list and no
    // single child will follow it.
    bool later = present > 0;
    for (int j = i + 1; j < l; ++j) later = later || (lists[j] && cnt[j] > 0);
    if (lists[i] && cnt[i] > 0) dump_children(d, lists[i], cnt[i], later, 4, rest);
  }
  int shown = 0;
  for (int i = 0; i < s; ++i) {
    if (!kids[i]) continue;
    ++shown;
    // With the children A, null and B, present is 2: A is shown with a plus sign, the null is
    // skipped, and B gets the star.
    dump_children(d, &kids[i], 1, shown < present, 2, rest);
  }
}

}  // namespace

extern "C" int QNODUMP(QMBCTX *ctx, QFIHANDLE *linear, void *tree, int indent, const char *connector, int,
                       int highest, FILE *out, QMBENV env) {
  // The linear form of a tree belongs to the plan files, which this
  // library does not write yet.
  if (linear) return -1;
  // Without a positive limit, the types of the tables are accepted up to the last one.
  const int top = highest > 0 ? highest : ctx->ntcount - 1;
  // Checked before the strings below exist, because raising an error may jump out of this function
  // and skip their destructors.
  if (!valid(ctx, tree, top, 0)) {
    bad_format(ctx, env);
    return -1;
  }
  Dump d = {ctx, out, top, env};
  std::string lead(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  lead += connector ? connector : "";
  // The children's prefix is as long as the lead but blank, so they line up under the root and the
  // connector is not repeated.
  dump_node(&d, tree, lead, std::string(lead.size(), ' '));
  std::fflush(out);
  return 0;
}
