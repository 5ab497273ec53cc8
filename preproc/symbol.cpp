// The host-variable tree and the cursor table. A reference to a group is
// expanded into one argument text per elementary item, walking the whole
// subtree in declaration order.
#include "preproc/internal/symbol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kelmo/message.h"
#include "preproc/internal/esql.h"

DataItem sym_root = {0, nullptr, 0, 1, ITEM_ROOT, nullptr, nullptr, nullptr};
DataItem *sym_current = &sym_root;

namespace {

char *copy_text(const char *s) {
  std::size_t n = std::strlen(s);
  char *p = static_cast<char *>(std::malloc(n + 1));
  if (!p) {
    report_error(message_get(612, 0, "Not enough memory"));
    esql_cleanup();
    std::exit(3);
  }
  std::memcpy(p, s, n + 1);
  return p;
}

void free_items(DataItem *item) {
  while (item) {
    DataItem *next = item->next_sibling;
    free_items(item->first_child);
    std::free(item->name);
    delete item;
    item = next;
  }
}

// Items the tree holds but that the current entry could not be placed
// under (an entry of level 0) hang nowhere; the setters then act on this.
DataItem detached = {};

}  // namespace

DataItem *new_data_item() {
  DataItem *item = new DataItem{};
  item->occurs = 1;
  return item;
}

int insert_data_item(DataItem *current, DataItem *item) {
  if (item->level == 77) item->level = 1;
  if (item->level <= 0) {
    report_error_with_status(2, "A data item of level 0 can not be a host variable");
    return 0;
  }
  DataItem *parent = current ? current : &sym_root;
  while (parent != &sym_root && parent->level >= item->level) parent = parent->parent;
  item->parent = parent;
  if (!parent->first_child) {
    parent->first_child = item;
    parent->kind = ITEM_GROUP;
  } else {
    DataItem *last = parent->first_child;
    while (last->next_sibling) last = last->next_sibling;
    last->next_sibling = item;
  }
  return 1;
}

void set_item_level(const char *level_text) {
  DataItem *item = new_data_item();
  item->level = std::atoi(level_text);
  DataItem *after = sym_current == &detached ? &sym_root : sym_current;
  if (insert_data_item(after, item)) {
    sym_current = item;
  } else {
    delete item;
    std::free(detached.name);
    detached = DataItem{};
    sym_current = &detached;
  }
}

void set_item_name(const char *name) {
  std::free(sym_current->name);
  sym_current->name = copy_text(name);
}
void set_item_redefines() { sym_current->redefines = 1; }
void set_item_occurs(const char *count_text) { sym_current->occurs = std::atoi(count_text); }
void set_item_picture_kind(int descriptor_kind) {
  if (descriptor_kind >= 1 && descriptor_kind <= 3 && sym_current->kind != ITEM_GROUP)
    sym_current->kind = descriptor_kind + 1;
}

int qualified_to_path(char *buffer, unsigned size, const char *reference) {
  std::vector<std::string> parts;
  const char *p = reference;
  while (*p) {
    const char *blank = std::strchr(p, ' ');
    std::size_t n = blank ? static_cast<std::size_t>(blank - p) : std::strlen(p);
    if (n > 0) parts.emplace_back(p, n);
    if (!blank) break;
    p = blank + 1;
    if (strncasecmp(p, "OF ", 3) == 0) p += 3;
  }
  std::string path;
  for (std::size_t i = parts.size(); i-- > 0;) {
    path += parts[i];
    if (i) path += '.';
  }
  if (path.size() + 1 > size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

static DataItem *find_path(DataItem *start, const char *path) {
  if (const char *dot = std::strchr(path, '.')) {
    std::string first(path, dot);
    DataItem *found = find_path(start, first.c_str());
    return found && found->first_child ? find_path(found->first_child, dot + 1) : nullptr;
  }
  for (DataItem *item = start; item; item = item->next_sibling) {
    if (item->name && strcasecmp(item->name, path) == 0) return item;
    if (DataItem *below = find_path(item->first_child, path)) return below;
  }
  return nullptr;
}

DataItem *find_host_variable(DataItem *start, const char *text) {
  char path[256];
  if (!qualified_to_path(path, sizeof path, text)) {
    report_error_with_status(2, "A host variable name is too long");
    return nullptr;
  }
  return find_path(start, path);
}

int is_varchar_group(const DataItem *item) {
  const DataItem *a = item->first_child;
  if (!a || a->kind != ITEM_INTEGER) return 0;
  const DataItem *b = a->next_sibling;
  if (!b || b->kind != ITEM_ALPHA || b->next_sibling) return 0;
  return use_group_varchar || (a->level == 49 && b->level == 49);
}

struct Expansion {
  std::vector<std::string> texts;
  std::size_t next = 0;
};

namespace {

std::string qualification(const DataItem *item) {
  std::string s;
  for (const DataItem *p = item->parent; p && p->name; p = p->parent) {
    s += "OF ";
    s += p->name;
    s += ' ';
  }
  return s;
}

// The items of host's subtree that take one argument each, in declaration
// order, with the subscripts of the occurring items between them and host
// (outermost first). REDEFINES items are left out with what they hold.
struct Item {
  std::string name;
  std::vector<int> subscripts;
};

void collect(const DataItem *host, const DataItem *item, std::vector<int> subs,
             std::vector<Item> &out) {
  for (; item; item = item->next_sibling) {
    if (item->redefines) continue;
    int n = item->occurs > 1 ? item->occurs : 1;
    for (int k = 0; k < n; ++k) {
      std::vector<int> s = subs;
      if (item->occurs != 1) s.push_back(k + 1);
      if (item->first_child && !is_varchar_group(item)) {
        collect(host, item->first_child, s, out);
        continue;
      }
      out.push_back({std::string(item->name ? item->name : "") + " OF " + host->name, s});
    }
  }
}

// Subscripts follow the whole qualified name, as COBOL wants them.
std::string subscript_text(const std::vector<int> &s) {
  if (s.empty()) return "";
  std::string t = "(";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i) t += ", ";
    t += std::to_string(s[i]);
  }
  return t + ")";
}

}  // namespace

Expansion *begin_expansion(const char *name, const char *indicator) {
  Expansion *e = new Expansion;
  const DataItem *host = find_host_variable(sym_root.first_child, name);
  if (!host) return e;
  std::vector<Item> items;
  if (!host->first_child || is_varchar_group(host)) items.push_back({host->name, {}});
  else collect(host, host->first_child, {}, items);
  const DataItem *ind = indicator ? find_host_variable(sym_root.first_child, indicator) : nullptr;
  int ind_occurrence = 0;
  for (const Item &item : items) {
    std::string t = item.name + ' ' + qualification(host);
    if (!item.subscripts.empty()) {
      t.pop_back();
      t += subscript_text(item.subscripts) + ' ';
    }
    if (ind && ind->occurs > ind_occurrence) {
      t += ind->name;
      t += ' ';
      t += qualification(ind);
      if (ind->occurs != 1) {
        t.pop_back();
        t += "(" + std::to_string(ind_occurrence + 1) + ") ";
      }
      ++ind_occurrence;
    }
    if (t.size() > 1023) {
      report_error_with_status(2, "A host variable argument is too long");
      e->texts.clear();
      return e;
    }
    e->texts.push_back(t);
  }
  return e;
}

const char *next_expansion(Expansion *e) {
  if (!e || e->next >= e->texts.size()) return nullptr;
  return e->texts[e->next++].c_str();
}

void end_expansion(Expansion *e) { delete e; }

int count_elementary_items(const char *name) {
  Expansion *e = begin_expansion(name, nullptr);
  int n = static_cast<int>(e->texts.size());
  end_expansion(e);
  return n;
}

namespace {

struct CursorParam {
  std::string name, indicator;
  bool has_indicator = false;
  int flags = 0;
};
struct Cursor {
  std::string name, text, statement_name;
  std::vector<CursorParam> params;
};
std::vector<Cursor> cursors;

Cursor *find_cursor(const char *name) {
  if (!name) return nullptr;
  for (Cursor &c : cursors)
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

CursorParam *param(const char *name, int i) {
  Cursor *c = find_cursor(name);
  if (!c || i < 0 || i >= static_cast<int>(c->params.size())) return nullptr;
  return &c->params[static_cast<std::size_t>(i)];
}

}  // namespace

void add_cursor(const char *name, const char *text, const char *statement_name) {
  if (find_cursor(name)) {
    char m[512];
    esql_format1(m, sizeof m, message_get(1740, 0, "The cursor name %s is used more than once"), name);
    report_error(m);
  }
  if (cursors.empty()) cursors.reserve(100);
  cursors.push_back(Cursor{name, text, statement_name, {}});
}

const char *cursor_text(const char *name) {
  Cursor *c = find_cursor(name);
  return c ? c->text.c_str() : nullptr;
}
const char *cursor_statement_name(const char *name) {
  Cursor *c = find_cursor(name);
  return c ? c->statement_name.c_str() : nullptr;
}
int cursor_param_count(const char *name) {
  Cursor *c = find_cursor(name);
  return c ? static_cast<int>(c->params.size()) : -1;
}
void set_cursor_param_count(const char *name, int n) {
  if (Cursor *c = find_cursor(name)) c->params.assign(static_cast<std::size_t>(n > 0 ? n : 0), {});
}
void set_cursor_param(const char *name, int i, const char *host, int is_return, int is_output) {
  if (CursorParam *p = param(name, i)) {
    p->name = host ? host : "";
    p->flags = (is_return ? 1 : 0) | (is_output ? 2 : 0);
  }
}
void set_cursor_param_indicator(const char *name, int i, const char *indicator) {
  if (CursorParam *p = param(name, i)) {
    p->has_indicator = indicator != nullptr;
    p->indicator = indicator ? indicator : "";
  }
}
const char *cursor_param_name(const char *name, int i) {
  CursorParam *p = param(name, i);
  return p ? p->name.c_str() : nullptr;
}
const char *cursor_param_indicator(const char *name, int i) {
  CursorParam *p = param(name, i);
  return p && p->has_indicator ? p->indicator.c_str() : nullptr;
}
int cursor_param_is_return(const char *name, int i) {
  CursorParam *p = param(name, i);
  return p ? p->flags & 1 : 0;
}
int cursor_param_is_output(const char *name, int i) {
  CursorParam *p = param(name, i);
  return p ? (p->flags >> 1) & 1 : 0;
}

void symbol_reset() {
  free_items(sym_root.first_child);
  sym_root.first_child = nullptr;
  sym_root.kind = ITEM_ROOT;
  sym_current = &sym_root;
  std::free(detached.name);
  detached = DataItem{};
  cursors.clear();
}
