// Tree views: the items in depth-first order, the visible lines rebuilt
// from them, expanding and collapsing, the item operations of the property
// interface, selection by value, and the connector prefix of a tree line.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "kelmo/list.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kPrefixCells = 4;
constexpr int kMsgTvSelchanging = 16411, kMsgTvSelchange = 16412, kMsgTvExpanding = 16413,
              kMsgTvExpanded = 16414;
constexpr int64_t kFirstChild = -65535, kSorted = -65533;

WTreeItem *item_of(const AListNode *node) { return node ? static_cast<WTreeItem *>(node->data) : nullptr; }
AHandle handle_of(AListNode *node) { return node ? H_pointer_to_handle(node) : 0; }

// The node behind an item handle of this control's list, null otherwise.
AListNode *node_of(const WCONTROL *c, int64_t handle) {
  AList *list = c->cells.tree_items;
  if (!list || handle <= 0 || handle > 0xFFFFFFFFll) return nullptr;
  auto *node = static_cast<AListNode *>(H_get_pointer(static_cast<AHandle>(handle)));
  if (!node) return nullptr;
  // The handle may name a pointer of something else: look it up.
  for (AListNode *n = list->first; n; n = n->next)
    if (n == node) return n;
  return nullptr;
}

void release_item(void *data) {
  auto *item = static_cast<WTreeItem *>(data);
  if (!item) return;
  Afree_ui(item->text);
  Afree_ui(item->hidden_data);
  Afree_ui(item);
}

int root_space() {
  const int v = ACGetValueShort("TREE_ROOT_SPACE", 0);
  return v < 0 ? 1 : v;
}
int tab_size() {
  const int v = ACGetValueShort("TREE_TAB_SIZE", 0);
  return v <= 0 ? 1 : v;
}
int text_length(const WTreeItem *item) { return Wctl_data_length(item->text + kPrefixCells, item->text_cells); }

// The end of node's subtree: the first later node whose level is not
// deeper, null at the end of the list.
AListNode *after_subtree(AListNode *node) {
  const int level = item_of(node)->level;
  AListNode *n = node->next;
  while (n && item_of(n)->level > level) n = n->next;
  return n;
}

WEVENT tree_event(const WCONTROL *c, int type, AHandle item, int action) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<int16_t>(type);
  e.window = c->canvas;
  e.control = c->self;
  e.id = c->id;
  e.data1 = static_cast<int16_t>(action);
  e.data2 = item;
  return e;
}

void redraw(WCONTROL *c) {
  if (!c->cells.updates_held) Wctl_draw(c->self, c);
}

bool make_text(WTreeItem *item, const WCONTROL *c, const char *text, int length) {
  if (length == 0xFFFF) length = 0xFFFE;
  if (!text || length < 0) length = 0;
  const int cells = length + kPrefixCells + 1;
  if (!item->text || item->text_cells < cells) {
    auto *t = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(cells) * 8u, __FILE__, __LINE__, "tree view item text"));
    if (!t) return false;
    memset(t, 0, static_cast<size_t>(cells) * 8u);
    if (item->text) memcpy(t, item->text, kPrefixCells * 8u);
    Afree_ui(item->text);
    item->text = t;
    item->text_cells = cells;
  }
  Wctl_to_cells(c, item->text + kPrefixCells, text ? text : "", length);
  return true;
}

void delete_node(WCONTROL *c, AListNode *node);

// Deletes the items of node's subtree, not node.
void delete_subtree(WCONTROL *c, AListNode *node) {
  const int level = item_of(node)->level;
  while (node->next && item_of(node->next)->level > level) delete_node(c, node->next);
}

void delete_node(WCONTROL *c, AListNode *node) {
  delete_subtree(c, node);
  WCtlCells &s = c->cells;
  const int line = Wctl_id_to_line(c, handle_of(node));
  if (line >= 0 && s.lines) {
    for (int i = line; i < s.last_item; ++i) s.lines[i] = s.lines[i + 1];
    s.lines[s.last_item] = nullptr;
    if (s.top_item > 0 && s.top_item + s.text_height > s.last_item) --s.top_item;
    --s.last_item;
    if (s.cur_item == line) s.cur_item = -1;
    else if (s.cur_item > line) --s.cur_item;
  }
  if (s.sb_page == handle_of(node)) s.sb_page = 0;
  const AHandle h = handle_of(node);
  L_UNLINK(node, __FILE__, __LINE__, nullptr);
  H_FREE(h, __FILE__, __LINE__, nullptr);
  if (line >= 0) redraw(c);
}

int add_item(WCONTROL *c, const CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  AList *list = s.tree_items;
  if (!list) return 0;
  AListNode *parent = nullptr, *before = L_AT_END;
  bool visible = true;
  int level = 0;
  if (s.sb_min) {
    parent = node_of(c, s.sb_min);
    if (!parent) return 0;
    level = item_of(parent)->level + 1;
    visible = false;
    const int64_t placement = s.sb_max;
    if (placement == kFirstChild) {
      before = parent->next ? parent->next : L_AT_END;
    } else if (placement == 0 || placement == kSorted) {
      before = after_subtree(parent);
      if (placement == kSorted) {
        std::vector<int64_t> key(static_cast<size_t>(std::max(0, p->text_length)) + 1, 0);
        Wctl_to_cells(c, key.data(), p->text ? p->text : "", std::max(0, p->text_length));
        const int n = static_cast<int>(key.size());
        for (AListNode *k = parent->next; k && item_of(k)->level > item_of(parent)->level; k = k->next) {
          if (item_of(k)->level != level) continue;
          if (Wdata_compare(item_of(k)->text + kPrefixCells, key.data(), n, 0) > 0) {
            before = k;
            break;
          }
        }
      }
      if (!before) before = L_AT_END;
    } else {
      AListNode *sibling = node_of(c, placement);
      if (!sibling || item_of(sibling)->level != level) return 0;
      before = after_subtree(sibling);
      if (!before) before = L_AT_END;
      visible = item_of(sibling)->visible != 0;
    }
  }
  auto *item = static_cast<WTreeItem *>(Aui_allocate(sizeof(WTreeItem), __FILE__, __LINE__, "tree view item"));
  if (!item) return 0;
  memset(item, 0, sizeof *item);
  item->level = level;
  item->visible = visible ? 1 : 0;
  item->in_expanded = 0;
  if (!make_text(item, c, p->text, p->text_length)) {
    Afree_ui(item);
    return 0;
  }
  AListNode *node = L_LINK(item, list, before, __FILE__, __LINE__, nullptr);
  if (!node) {
    release_item(item);
    return 0;
  }
  const AHandle h = handle_of(node);
  s.sb_page = h;
  Wtree_rebuild(c, 0, 0);
  redraw(c);
  return static_cast<int>(h);  // also left in the request's number
}

int expand_node(WCONTROL *c, AListNode *node, int expand, bool force);

// Shows an item: when it has no line, its ancestors are opened from the
// nearest up to the root (an open one is closed first, so that opening
// it again shows its children), then its line is scrolled into view.
void bring_into_view(WCONTROL *c, AListNode *node) {
  if (Wctl_id_to_line(c, handle_of(node)) < 0) {
    std::vector<AListNode *> ancestors;
    int level = item_of(node)->level;
    for (AListNode *a = node->prev; a && level > 0; a = a->prev)
      if (item_of(a)->level < level) {
        level = item_of(a)->level;
        ancestors.push_back(a);
      }
    for (AListNode *a : ancestors) {
      if (item_of(a)->visible && a->next && item_of(a->next)->visible) expand_node(c, a, 0, true);
      expand_node(c, a, 1, true);
    }
  }
  const int line = Wctl_id_to_line(c, handle_of(node));
  WCtlCells &s = c->cells;
  if (line >= 0 && s.text_height > 0) {
    if (line < s.top_item) s.top_item = line;
    else if (line >= s.top_item + s.text_height) s.top_item = line - s.text_height + 1;
  }
}

}  // namespace

bool Wtree_create(WCONTROL *c) {
  static const AListDesc kDesc = {"Tree list", release_item};
  c->cells.tree_items = L_NEW(&kDesc, __FILE__, __LINE__, nullptr);
  return c->cells.tree_items != nullptr;
}

void Wtree_destroy(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (!s.tree_items) return;
  // The lines point into the items' texts.
  if (s.lines)
    for (int i = 0; i < s.line_capacity; ++i) s.lines[i] = nullptr;
  while (AListNode *n = s.tree_items->first) {
    const AHandle h = handle_of(n);
    L_UNLINK(n, __FILE__, __LINE__, nullptr);
    H_FREE(h, __FILE__, __LINE__, nullptr);
  }
  L_FREE(s.tree_items, __FILE__, __LINE__, nullptr);
  s.tree_items = nullptr;
}

AHandle Wctl_line_to_id(const WCONTROL *c, int line) {
  const WCtlCells &s = c->cells;
  if (line < 0) line = s.cur_item;
  if (line < 0 || !s.tree_items) return 0;
  int k = 0;
  for (AListNode *n = s.tree_items->first; n; n = n->next)
    if (item_of(n)->visible && k++ == line) return handle_of(n);
  return 0;
}

int Wctl_id_to_line(const WCONTROL *c, AHandle handle) {
  AListNode *node = node_of(c, handle);
  if (!node || !item_of(node)->visible) return -1;
  int k = 0;
  for (AListNode *n = c->cells.tree_items->first; n && n != node; n = n->next)
    if (item_of(n)->visible) ++k;
  return k;
}

void Wtree_rebuild(WCONTROL *c, AHandle keep, AHandle current) {
  WCtlCells &s = c->cells;
  if (!s.tree_items) return;
  if (!current) current = Wctl_line_to_id(c, -1);
  const int old_cur = s.cur_item;
  if (!s.lines) Wctl_allocate_value(c, -1, -1);
  if (s.lines)
    for (int i = 0; i < s.line_capacity; ++i) s.lines[i] = nullptr;
  s.last_item = s.cur_item = -1;
  s.max_width = 0;
  const int space = (c->style & 0x10) ? root_space() : 0, tab = tab_size();
  int keep_line = -1;
  WTreeItem *prev = nullptr;
  for (AListNode *n = s.tree_items->first; n; n = n->next) {
    WTreeItem *item = item_of(n);
    if (item->visible) {
      const int line = s.last_item + 1;
      if (!s.lines || line >= s.line_capacity) {
        const int grown = s.line_capacity + 20;
        auto *slots = static_cast<int64_t **>(Aui_allocate(static_cast<unsigned>(grown) * sizeof(int64_t *), __FILE__, __LINE__, "list-box/tree-view array of lines"));
        if (!slots) break;
        memset(slots, 0, static_cast<size_t>(grown) * sizeof(int64_t *));
        if (s.lines) memcpy(slots, s.lines, static_cast<size_t>(s.line_capacity) * sizeof(int64_t *));
        Afree_ui(s.lines);
        s.lines = slots;
        s.line_capacity = s.line_count = grown;
      }
      s.lines[line] = item->text;
      s.last_item = line;
      item->text[0] = '0' + item->level;
      item->text[1] = item->has_children_mark ? '+' : ' ';
      item->text[2] = '1';
      if (prev && prev->level < item->level) prev->text[1] = '-';
      const AHandle h = handle_of(n);
      if (h == current) s.cur_item = line;
      if (keep && h == keep) keep_line = line;
      s.max_width = std::max(s.max_width, space + text_length(item) + item->level * tab + 1);
    } else if (prev && prev->level < item->level) {
      prev->text[1] = '+';
    }
    prev = item;
  }
  // Connector codes: a later sibling follows, or not.
  for (AListNode *n = s.tree_items->first; n; n = n->next) {
    WTreeItem *item = item_of(n);
    bool sibling = false;
    for (AListNode *k = n->next; k; k = k->next) {
      if (item_of(k)->level < item->level) break;
      if (item_of(k)->level == item->level) {
        sibling = true;
        break;
      }
    }
    const bool first = n == s.tree_items->first;
    item->text[2] = sibling ? (first ? '0' : '1') : (first && item->level == 0 ? '3' : '2');
  }
  if (keep_line >= 0 && s.text_height > 0) {
    if (keep_line < s.top_item)
      s.top_item = s.last_item - keep_line < s.text_height - 1 ? std::max(0, s.last_item - s.text_height + 1) : keep_line;
    else if (keep_line >= s.top_item + s.text_height)
      s.top_item = keep_line - s.text_height + 1;
  }
  if (s.top_item > std::max(0, s.last_item)) s.top_item = std::max(0, s.last_item - s.text_height + 1);
  if (*Aui_w_semantics() >= 70 && s.cur_item != old_cur) {
    const WEVENT e = tree_event(c, kMsgTvSelchange, Wctl_line_to_id(c, -1), 0);
    Wevent(&e);
  }
}

namespace {
int expand_node(WCONTROL *c, AListNode *node, int expand, bool force) {
  const AHandle handle = handle_of(node);
  WTreeItem *item = item_of(node);
  // Only a closed branch ("+") opens and only an open one ("-") closes; a
  // forced call (bringing an item into view) opens hidden ancestors too.
  if (!force && item->text[1] != (expand ? '+' : '-')) return 0;
  int action = 0;
  WEVENT e = tree_event(c, kMsgTvExpanding, handle, expand ? 2 : 1);
  Wevent_with_action(&e, &action);
  if (action == 4) return 0;
  WCtlCells &s = c->cells;
  const bool had_h = s.text_width < s.max_width, had_v = s.last_item >= s.text_height;
  const AHandle current = Wctl_line_to_id(c, -1);
  AHandle keep = 0;
  int shown = 0;
  for (AListNode *n = node->next; n && item_of(n)->level > item->level; n = n->next) {
    WTreeItem *k = item_of(n);
    const bool direct = k->level == item->level + 1;
    if (!expand) {
      k->visible = 0;
      if (direct) k->in_expanded = 0;
      continue;
    }
    if (direct) {
      k->visible = 1;
      k->in_expanded = 1;
    } else {
      // The parent is the nearest earlier item one level up.
      AListNode *p = n->prev;
      while (p && item_of(p)->level >= k->level) p = p->prev;
      k->visible = k->in_expanded && p && item_of(p)->visible ? 1 : 0;
    }
    if (k->visible && ++shown <= s.height - 2) keep = handle_of(n);
  }
  Wtree_rebuild(c, keep, current);
  if (had_h && s.text_width >= s.max_width) {
    s.h_scroll = 0;
    if (!ACGetValueBool("FULL_BOXES", 0) && !(c->style & 2)) s.text_height = s.height;
  }
  if (had_v && s.last_item < s.text_height) s.top_item = 0;
  Wctl_draw(c->self, c);
  e = tree_event(c, kMsgTvExpanded, handle, expand ? 2 : 1);
  Wevent(&e);
  return 1;
}
}  // namespace

int Wctl_expand_tree(WCONTROL *c, AHandle handle, int expand) {
  if (!handle) handle = Wctl_line_to_id(c, -1);
  AListNode *node = node_of(c, handle);
  return node ? expand_node(c, node, expand, false) : 0;
}

int Wtree_set_prop(WCONTROL *c, CONTROL_PROP *p) {
  WCtlCells &s = c->cells;
  switch (p->code) {
    case 1: s.sb_min = p->number; return 1;
    case 2: s.sb_max = p->number; return 1;
    case 3: s.sb_page = p->number; return 1;
    default: break;
  }
  const int op = p->code - kSpecialBase;
  if (op < 1 || op > 11) return 1;
  if (op == 1) {
    p->number = add_item(c, p);
    return p->number ? 1 : 0;
  }
  AListNode *current = node_of(c, s.sb_page);
  switch (op) {
    case 2:
      if (!current || !make_text(item_of(current), c, p->text, p->text_length)) return 0;
      Wtree_rebuild(c, 0, 0);
      redraw(c);
      return 1;
    case 3: {
      AListNode *found = nullptr;
      const int64_t what = p->number;
      if (what == 8) {
        found = s.tree_items ? s.tree_items->first : nullptr;
      } else if (what >= 1 && what <= 7) {
        if (!current) return 0;
        const int level = item_of(current)->level;
        switch (what) {
          case 1:
            if (current->next && item_of(current->next)->level == level + 1) found = current->next;
            break;
          case 2:
            for (AListNode *n = s.tree_items->first; n && !found; n = n->next)
              if (item_of(n)->visible) found = n;
            break;
          case 3: {
            AListNode *n = after_subtree(current);
            if (n && item_of(n)->level == level) found = n;
            break;
          }
          case 4:
            for (AListNode *n = current->next; n && !found; n = n->next)
              if (item_of(n)->visible) found = n;
            break;
          case 5:
            for (AListNode *n = current->prev; n; n = n->prev)
              if (item_of(n)->level < level) {
                found = n;
                break;
              }
            break;
          case 6:
            for (AListNode *n = current->prev; n; n = n->prev) {
              if (item_of(n)->level < level) break;
              if (item_of(n)->level == level) {
                found = n;
                break;
              }
            }
            break;
          case 7:
            for (AListNode *n = current->prev; n && !found; n = n->prev)
              if (item_of(n)->visible) found = n;
            break;
        }
      } else {
        s.sb_page = 0;
        return 0;
      }
      p->number = handle_of(found);
      return 1;
    }
    case 4: {
      AListNode *n = node_of(c, p->number);
      if (!n) return 0;
      delete_node(c, n);
      Wtree_rebuild(c, 0, 0);
      return 1;
    }
    case 5: {
      const int lines = s.last_item + 1;
      for (int i = 0; i < lines && s.tree_items && s.tree_items->first; ++i) delete_node(c, s.tree_items->first);
      s.sb_min = s.sb_max = s.sb_page = 0;
      Wtree_rebuild(c, 0, 0);
      redraw(c);
      return 1;
    }
    case 6: {
      AListNode *n = node_of(c, p->number);
      if (!n) return 0;
      bring_into_view(c, n);
      redraw(c);
      return 1;
    }
    case 7:
      if (!current || (p->number != 1 && p->number != 2)) return 0;
      Wtree_rebuild(c, 0, 0);
      Wctl_expand_tree(c, handle_of(current), p->number == 2);
      return 1;
    case 8: {
      AListNode *n = node_of(c, p->number);
      if (!n) return 0;
      delete_subtree(c, n);
      Wtree_rebuild(c, 0, 0);
      redraw(c);
      return 1;
    }
    case 9:
      if (!current) return 0;
      item_of(current)->image = p->number < 1 ? 0 : static_cast<int32_t>(p->number - 1);
      return 1;
    case 10: {
      if (!current) return 0;
      const int length = p->text ? std::max(0, p->text_length) : 0;
      if (length > 255) return 0;
      WTreeItem *item = item_of(current);
      if (!item->hidden_data || item->hidden_data[0] < length) {
        auto *d = static_cast<unsigned char *>(Aui_allocate(static_cast<unsigned>(length) + 1u, __FILE__, __LINE__, "Tree-View hidden data"));
        if (!d) return 0;
        Afree_ui(item->hidden_data);
        item->hidden_data = d;
      }
      item->hidden_data[0] = static_cast<unsigned char>(length);
      if (length) memcpy(item->hidden_data + 1, p->text, static_cast<size_t>(length));
      return 1;
    }
    case 11:
      if (!current) return 0;
      item_of(current)->has_children_mark = p->number ? 1 : 0;
      Wtree_rebuild(c, 0, 0);
      redraw(c);
      return 1;
    default: return 1;
  }
}

int Wtree_get_prop(WCONTROL *c, CONTROL_PROP *p) {
  AListNode *current = node_of(c, c->cells.sb_page);
  if (!current) return 0;
  WTreeItem *item = item_of(current);
  const int capacity = p->text_length == 0xFFFF ? 0xFFFE : p->text_length;
  switch (p->code - kSpecialBase) {
    case 2: {
      int n = 0;
      const int64_t *t = item->text + kPrefixCells;
      for (; t[n] && n < capacity && p->text; ++n) p->text[n] = static_cast<char>(t[n] & 0xFF);
      p->text_length = n;
      return 1;
    }
    case 9: p->number = item->image + 1; return 1;
    case 10: {
      const int length = item->hidden_data ? item->hidden_data[0] : 0;
      const int n = std::min(length, std::max(0, capacity));
      if (n && p->text) memcpy(p->text, item->hidden_data + 1, static_cast<size_t>(n));
      p->text_length = n;
      return 1;
    }
    case 11:
      p->number = current->next && item_of(current->next)->level > item->level ? 1 : item->has_children_mark;
      return 1;
    default: return 0;
  }
}

int Wtree_set_value(WCONTROL *c, int64_t handle) {
  WCtlCells &s = c->cells;
  const AHandle now = Wctl_line_to_id(c, -1);
  if (handle == now || (!now && handle <= 0)) return 1;
  AListNode *node = node_of(c, handle);
  if (!node) return 1;
  bring_into_view(c, node);
  int action = 0;
  WEVENT e = tree_event(c, kMsgTvSelchanging, static_cast<AHandle>(handle), 0);
  Wevent_with_action(&e, &action);
  if (action == 4) return 1;
  s.cur_item = Wctl_id_to_line(c, static_cast<AHandle>(handle));
  s.cur_selected = 1;
  Wctl_draw(c->self, c);
  e = tree_event(c, kMsgTvSelchange, Wctl_line_to_id(c, -1), 0);
  Wevent(&e);
  return 1;
}

int Wtree_prefix(const WCONTROL *c, const int64_t **line, std::vector<int64_t> &prefix, std::vector<unsigned char> &map,
                 bool map_only) {
  const int64_t *l = *line;
  if (!l || !l[0]) return 0;
  const uint64_t style = c->style;
  const bool connectors = (style & 0x8) != 0, at_root = (style & 0x10) != 0;
  if (map_only && !connectors) return 0;
  const int space = root_space(), tab = tab_size();
  const int h = at_root ? space : 0;
  const bool marks = (style & 0x4) && (style & 0x18);
  const int level = static_cast<int>(l[0] - '0');
  const int64_t code = l[2], mark = l[1];
  const int length = h + std::max(0, level) * tab;
  const_cast<int64_t *>(l)[3] = length;
  if (connectors) {
    if (static_cast<int>(map.size()) <= level) map.resize(static_cast<size_t>(level) + 20, 0);
    map[static_cast<size_t>(std::max(0, level))] = code == '0' || code == '1' ? 1 : 0;
  }
  *line = l + kPrefixCells;
  if (map_only) return length;
  prefix.assign(static_cast<size_t>(length), ' ');
  const int64_t *special = Aui_wb_special();
  int mark_at = -1;
  auto at = [&](int i, int64_t v) {
    if (i >= 0 && i < length) prefix[static_cast<size_t>(i)] = v;
  };
  if (connectors && at_root) {
    const int r = (space - 1) / 2;
    if (!map.empty() && map[0]) at(r, special[1]);
    if (level == 0) {
      at(r, code == '0' ? special[2] : code == '1' ? special[7] : code == '2' ? special[4] : special[0]);
      for (int i = r + 1; i < length; ++i) at(i, special[0]);
      mark_at = r + 1 >= length ? r : r + 1;
    }
  }
  if (connectors && level >= 1) {
    for (int i = 1; i < level; ++i)
      if (i < static_cast<int>(map.size()) && map[static_cast<size_t>(i)]) at(h + (i - 1) * tab, special[1]);
    const int col = h + (level - 1) * tab;
    at(col, code == '2' ? special[4] : special[7]);
    for (int i = col + 1; i < length; ++i) at(i, special[0]);
    mark_at = col + 1 >= length ? col : col + 1;
  }
  if (!connectors) mark_at = length < 2 ? 0 : length - 2;
  if (marks && mark != ' ' && mark_at >= 0) at(mark_at, mark);
  return length;
}
