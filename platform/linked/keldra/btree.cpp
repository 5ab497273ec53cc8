// The index: one B-tree per key in the blocks of the index segment.
//
// Block layout (big-endian): a 3-byte node header (level, 0 for a leaf, and
// the entry count in 16 bits), then
//   leaf:     previous leaf (32), next leaf (32), entries of the key's
//             comparable part and the record's segment (16) and position (32);
//   internal: first child (32), entries of the comparable part and the child
//             (32) that holds the entries from that one on.
// The comparable part is the key bytes, followed for keys with duplicates by
// a 32-bit sequence number that keeps duplicates in the order written.
// Leaves written now are packed (leaf.h, level byte 0x80): their entries
// take a few bytes each. Leaves of the fixed-width layout above, which
// older files hold, are read as they are and packed when they change.
// Leaves are never merged: a leaf may run empty and is stepped over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/leaf.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::store_be16;
using kelmo::store_be32;

namespace keldra {
namespace {

constexpr int kLeafStart = 11, kInnerStart = 7;

struct Node {
  Page *page = nullptr;
  unsigned char *b = nullptr;
  int level = 0, count = 0;
  bool packed = false;
};

int leaf_size(const KeyDef &k) { return entry_length(k) + 6; }
int inner_size(const KeyDef &k) { return entry_length(k) + 4; }
int inner_capacity(const KeyDef &k, uint32_t bs) { return static_cast<int>((bs - kInnerStart) / inner_size(k)); }

// Reads the node header of n.b and checks it against the block's size.
int check_node(const SharedFile &f, int key, int want_level, Node &n) {
  const uint32_t bs = f.block_size();
  n.packed = n.b[0] == packed::kMark;
  n.level = n.packed ? 0 : n.b[0];
  n.count = load_be16(n.b + 1);
  if (want_level >= 0 && n.level != want_level) return kBroken;
  if (n.packed) return packed::check(n.b, bs) ? kOk : kBroken;
  const KeyDef &k = f.meta.keys[key];
  int cap = n.level == 0 ? leaf_capacity(k, bs) : inner_capacity(k, bs);
  return n.count > cap ? kBroken : kOk;
}

int load_node(SharedFile &f, int key, uint32_t block, int want_level, Node &n) {
  if (block >= f.imeta.block_count) return kBroken;
  int err = kOk;
  n.page = f.cache.get(kIndexFile, block, err);
  if (!n.page) return err;
  n.b = n.page->bytes.data();
  return check_node(f, key, want_level, n);
}

// A node for reading only: the cached page when the cache holds the block
// (it may be newer than the disk), else the block in the index mapping, else
// loaded into the cache. n.page is null for a mapped block, whose bytes are
// never written through n.b.
int view_node(SharedFile &f, int key, uint32_t block, int want_level, Node &n) {
  if (block >= f.imeta.block_count) return kBroken;
  const uint32_t bs = f.block_size();
  const unsigned char *b = nullptr;
  if (!f.cache.has(kIndexFile, block)) b = mapped_index(f, K_HEADER_SIZE + uint64_t{block} * bs, bs);
  if (!b) return load_node(f, key, block, want_level, n);
  n.page = nullptr;
  n.b = const_cast<unsigned char *>(b);
  return check_node(f, key, want_level, n);
}

void set_count(SharedFile &f, Node &n, int c) {
  n.count = c;
  store_be16(n.b + 1, static_cast<uint16_t>(c));
  f.cache.touch(n.page);
}

unsigned char *inner_at(Node &n, const KeyDef &k, int i) { return n.b + kInnerStart + i * inner_size(k); }

uint32_t child_of(Node &n, const KeyDef &k, int j) {
  return j == 0 ? load_be32(n.b + 3) : load_be32(inner_at(n, k, j - 1) + entry_length(k));
}

inline int probe_cmp(const SharedFile &f, const KeyDef &k, const unsigned char *entry,
                     const unsigned char *probe, int n, bool tail) {
  int r = compare_keys(f, k, entry, probe, n);
  if (r == 0 && tail && k.dups && n == k.size) r = std::memcmp(entry + k.size, probe + k.size, 4);
  return r;
}

// Number of entries before the first that is >= probe (> when strict).
int bound(const SharedFile &f, const KeyDef &k, const unsigned char *base, int stride, int count,
          const unsigned char *probe, int n, bool tail, bool strict) {
  int lo = 0, hi = count;
  if (!(f.meta.flags & kFlagCollate)) {
    // Plain byte order: one comparison per halving, the duplicate number
    // (big-endian, right after the key) taken in the same comparison.
    const size_t len = static_cast<size_t>(n + (tail && k.dups && n == k.size ? 4 : 0));
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int r = packed::byte_order(base + mid * stride, probe, len);
      if (r < 0 || (strict && r == 0))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int r = probe_cmp(f, k, base + mid * stride, probe, n, tail);
    if (r < 0 || (strict && r == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int new_block(SharedFile &f, int level, Node &n) {
  uint32_t block = f.imeta.block_count++;
  int err = kOk;
  n.page = f.cache.get(kIndexFile, block, err);
  if (!n.page) {
    --f.imeta.block_count;
    return err;
  }
  std::fill(n.page->bytes.begin(), n.page->bytes.end(), 0);
  n.b = n.page->bytes.data();
  n.b[0] = static_cast<unsigned char>(level);
  n.level = level;
  set_count(f, n, 0);
  f.meta.nodes = f.imeta.block_count;
  f.meta_dirty = true;
  f.op_modified = true;
  return kOk;
}

uint32_t block_of(const Node &n) { return static_cast<uint32_t>(n.page->id); }

struct PathStep {
  uint32_t block;
  int slot;  // child index taken
};

// Inserts item at i of an internal node; splits when full and hands back
// the separator and new right block. An insert at the node's end keeps
// the node full (ascending loads), others split it in halves.
int inner_insert(SharedFile &f, int key, Node &n, int i, const unsigned char *item, bool &split, unsigned char *sep,
                 uint32_t &right) {
  const KeyDef &k = f.meta.keys[key];
  const int size = inner_size(k), cap = inner_capacity(k, f.block_size());
  split = false;
  unsigned char *base = n.b + kInnerStart;
  if (n.count < cap) {
    std::memmove(base + (i + 1) * size, base + i * size, static_cast<size_t>((n.count - i) * size));
    std::memcpy(base + i * size, item, static_cast<size_t>(size));
    set_count(f, n, n.count + 1);
    return kOk;
  }
  // Full: lay out all entries, keep the left part here, move the rest.
  note_step(kStepSplit);
  kvec<unsigned char> all(static_cast<size_t>((n.count + 1) * size));
  std::memcpy(all.data(), base, static_cast<size_t>(i * size));
  std::memcpy(all.data() + i * size, item, static_cast<size_t>(size));
  std::memcpy(all.data() + (i + 1) * size, base + i * size, static_cast<size_t>((n.count - i) * size));
  int total = n.count + 1;
  int keep = i == n.count ? total - 1 : total / 2;
  Node r;
  uint32_t here = block_of(n);
  int err = new_block(f, n.level, r);
  if (err != kOk) return err;
  Node again;  // the cache may have moved nothing, but reload to be safe
  err = load_node(f, key, here, n.level, again);
  if (err != kOk) return err;
  n = again;
  base = n.b + kInnerStart;
  std::memcpy(base, all.data(), static_cast<size_t>(keep * size));
  set_count(f, n, keep);
  int moved = total - keep;
  const unsigned char *first = all.data() + keep * size;
  // The first moved entry goes up; its child starts the right node.
  std::memcpy(sep, first, static_cast<size_t>(entry_length(k)));
  store_be32(r.b + 3, load_be32(first + entry_length(k)));
  std::memcpy(r.b + kInnerStart, first + size, static_cast<size_t>((moved - 1) * size));
  set_count(f, r, moved - 1);
  right = block_of(r);
  split = true;
  return kOk;
}

// Number of a leaf's entries before the bound of probe (as bound()); -1
// when a packed leaf's bytes do not hold together.
// The entry at the result of a packed leaf goes to out (wide) unless null.
int leaf_bound(const SharedFile &f, const KeyDef &k, const Node &n, const unsigned char *probe, int len, bool tail,
               bool strict, unsigned char *out = nullptr) {
  if (!n.packed) return bound(f, k, n.b + kLeafStart, leaf_size(k), n.count, probe, len, tail, strict);
  const int el = entry_length(k);
  if (!(f.meta.flags & kFlagCollate)) {
    const size_t cmp = static_cast<size_t>(len + (tail && k.dups && len == k.size ? 4 : 0));
    return packed::find(
        n.b, f.block_size(), el,
        [&](const unsigned char *e) {
          int r = packed::byte_order(e, probe, cmp);
          return r < 0 || (strict && r == 0);
        },
        out);
  }
  return packed::find(
      n.b, f.block_size(), el,
      [&](const unsigned char *e) {
        int r = probe_cmp(f, k, e, probe, len, tail);
        return r < 0 || (strict && r == 0);
      },
      out);
}

// Entry i of a leaf in the wide form: in place in a fixed-width leaf, else
// decoded into buf. Null when there is no such entry or it cannot be read.
const unsigned char *leaf_wide(const SharedFile &f, const KeyDef &k, const Node &n, int i, unsigned char *buf) {
  if (i < 0 || i >= n.count) return nullptr;
  if (!n.packed) return n.b + kLeafStart + i * leaf_size(k);
  return packed::entry_at(n.b, f.block_size(), entry_length(k), i, buf) ? buf : nullptr;
}

// The wide entries of a leaf, into out (count entries).
int leaf_all(const SharedFile &f, const KeyDef &k, const Node &n, unsigned char *out) {
  if (!n.packed) {
    std::memcpy(out, n.b + kLeafStart, static_cast<size_t>(n.count * leaf_size(k)));
    return kOk;
  }
  return packed::decode_all(n.b, f.block_size(), entry_length(k), out) ? kOk : kBroken;
}

bool g_fixed_leaves = false;  // test hook: leaves of the fixed-width layout

// A file of the layout before the mark takes the mark of packed leaves
// with its first packed leaf (its header is written with the update).
void mark_packed(SharedFile &f) {
  if (f.meta.layout >= kLayoutPacked) return;
  f.meta.layout = kLayoutPacked;
  f.meta_dirty = true;
}

// Lays the n wide entries out into the leaf b; false, b unchanged, when
// they do not fit.
bool lay_leaf(SharedFile &f, const KeyDef &k, unsigned char *b, const unsigned char *wide, int n) {
  const uint32_t bs = f.block_size();
  if (!g_fixed_leaves) {
    mark_packed(f);
    return packed::lay_out(b, bs, entry_length(k), wide, n);
  }
  if (n > leaf_capacity(k, bs)) return false;
  b[0] = 0;
  store_be16(b + 1, static_cast<uint16_t>(n));
  if (n > 0) std::memcpy(b + kLeafStart, wide, static_cast<size_t>(n * leaf_size(k)));
  return true;
}

bool leaf_fits(const SharedFile &f, const KeyDef &k, const unsigned char *wide, int n) {
  if (g_fixed_leaves) return n <= leaf_capacity(k, f.block_size());
  return packed::laid_size(wide, n, entry_length(k)) <= f.block_size();
}

// Where n wide entries that do not fit one leaf are cut: at the end when
// `append` (an insert at the end of the key's last leaf: ascending loads
// leave full leaves), else in halves; -1 when no cut fits.
int choose_cut(const SharedFile &f, const KeyDef &k, const unsigned char *wide, int n, bool append) {
  const int ws = leaf_size(k);
  auto fits = [&](int m) {
    return m > 0 && m < n && leaf_fits(f, k, wide, m) && leaf_fits(f, k, wide + m * ws, n - m);
  };
  if (append && fits(n - 1)) return n - 1;
  for (int d = 0; d < n; ++d) {
    if (fits(n / 2 + d)) return n / 2 + d;
    if (d > 0 && fits(n / 2 - d)) return n / 2 - d;
  }
  return -1;
}

// Lays the n wide entries out into the leaf `block`, packed, cut in two
// when they do not fit (the right part in a new leaf after it, whose first
// comparable part and block are handed back).
int store_leaf(SharedFile &f, int key, uint32_t block, const unsigned char *wide, int n, bool append, bool &split,
               unsigned char *sep, uint32_t &right) {
  const KeyDef &k = f.meta.keys[key];
  const int el = entry_length(k), ws = leaf_size(k);
  split = false;
  Node leaf;
  int err = load_node(f, key, block, 0, leaf);
  if (err != kOk) return err;
  note_step(kStepRepack);
  if (lay_leaf(f, k, leaf.b, wide, n)) {
    f.cache.touch(leaf.page);
    return kOk;
  }
  note_step(kStepSplit);
  const int m = choose_cut(f, k, wide, n, append);
  if (m < 0) return kBroken;
  Node r;
  err = new_block(f, 0, r);
  if (err != kOk) return err;
  err = load_node(f, key, block, 0, leaf);  // new_block may have moved pages
  if (err != kOk) return err;
  lay_leaf(f, k, leaf.b, wide, m);
  lay_leaf(f, k, r.b, wide + m * ws, n - m);
  f.cache.touch(leaf.page);
  f.cache.touch(r.page);
  uint32_t next = load_be32(leaf.b + 7);
  store_be32(r.b + 3, block);
  store_be32(r.b + 7, next);
  store_be32(leaf.b + 7, block_of(r));
  std::memcpy(sep, wide + m * ws, static_cast<size_t>(el));
  right = block_of(r);
  split = true;
  if (next) {
    Node nx;
    err = load_node(f, key, next, 0, nx);
    if (err != kOk) return err;
    store_be32(nx.b + 3, right);
    f.cache.touch(nx.page);
  }
  return kOk;
}

// Enters the new right leaf `right`, whose entries start at sep, in the
// level above, splitting upwards as needed.
int insert_up(SharedFile &f, int key, const unsigned char *sep, uint32_t right) {
  const KeyDef &k = f.meta.keys[key];
  const int el = entry_length(k);
  unsigned char item[K_MAX_KEY_SIZE + 16];
  std::memcpy(item, sep, static_cast<size_t>(el));
  store_be32(item + el, right);
  PathStep path[64];  // heights are at most 40
  size_t depth = 0;
  uint32_t block = f.imeta.roots[key];
  for (int level = f.imeta.heights[key] - 1; level > 0; --level) {
    Node nd;
    int err = load_node(f, key, block, level, nd);
    if (err != kOk) return err;
    int j = bound(f, k, nd.b + kInnerStart, inner_size(k), nd.count, item, k.size, true, false);
    path[depth++] = {block, j};
    block = child_of(nd, k, j);
  }
  bool split = true;
  unsigned char up_sep[K_MAX_KEY_SIZE + 8];
  uint32_t up_right = right;
  while (split) {
    if (depth == 0) {
      note_step(kStepSplit);
      Node root;
      uint32_t old = f.imeta.roots[key];
      int err = new_block(f, f.imeta.heights[key], root);
      if (err != kOk) return err;
      store_be32(root.b + 3, old);
      std::memcpy(root.b + kInnerStart, item, static_cast<size_t>(inner_size(k)));
      set_count(f, root, 1);
      f.imeta.roots[key] = block_of(root);
      ++f.imeta.heights[key];
      return kOk;
    }
    PathStep up = path[--depth];
    Node nd;
    int err = load_node(f, key, up.block, static_cast<int>(f.imeta.heights[key] - 1 - depth), nd);
    if (err != kOk) return err;
    err = inner_insert(f, key, nd, up.slot, item, split, up_sep, up_right);
    if (err != kOk) return err;
    std::memcpy(item, up_sep, static_cast<size_t>(el));
    store_be32(item + el, up_right);
  }
  return kOk;
}

// The block of the first leaf of a key's tree.
int first_leaf(SharedFile &f, int key, uint32_t &block) {
  const KeyDef &k = f.meta.keys[key];
  block = f.imeta.roots[key];
  for (int level = f.imeta.heights[key] - 1; level > 0; --level) {
    Node nd;
    int err = view_node(f, key, block, level, nd);
    if (err != kOk) return err;
    block = child_of(nd, k, 0);
  }
  return kOk;
}

int dump_node(SharedFile &f, int key, uint32_t block, int level, FILE *out, int depth) {
  Node n;
  int err = load_node(f, key, block, level, n);
  if (err != kOk) return err;
  const KeyDef &k = f.meta.keys[key];
  std::fprintf(out, "%*sblock %u level %d entries %d\n", depth * 2, "", block, n.level, n.count);
  if (n.level == 0) {
    for (int i = 0; i < n.count; ++i) {
      unsigned char buf[K_MAX_KEY_SIZE + 16];
      const unsigned char *e = leaf_wide(f, k, n, i, buf);
      if (!e) return kBroken;
      std::fprintf(out, "%*s", depth * 2 + 2, "");
      for (int j = 0; j < k.size; ++j) std::fprintf(out, "%02x", e[j]);
      std::fprintf(out, " -> %u:%u\n", load_be16(e + entry_length(k)), load_be32(e + entry_length(k) + 2));
    }
    return kOk;
  }
  kvec<uint32_t> kids;
  for (int j = 0; j <= n.count; ++j) kids.push_back(child_of(n, k, j));
  for (uint32_t c : kids) {
    err = dump_node(f, key, c, level - 1, out, depth + 1);
    if (err != kOk) return err;
  }
  return kOk;
}

}  // namespace

int entry_length(const KeyDef &k) { return k.size + (k.dups ? 4 : 0); }

int compare_keys(const SharedFile &f, const KeyDef &k, const unsigned char *a,
                 const unsigned char *b, int n) {
  (void)k;
  if (f.meta.flags & kFlagCollate) {
    const unsigned char *t = f.meta.collate;
    for (int i = 0; i < n; ++i)
      if (t[a[i]] != t[b[i]]) return t[a[i]] < t[b[i]] ? -1 : 1;
    return 0;
  }
  return std::memcmp(a, b, static_cast<size_t>(n));
}

void make_entry(const FileMeta &m, int key, const unsigned char *rec, uint32_t dup_seq, Entry &e) {
  const KeyDef &k = m.keys[key];
  unsigned char *p = e.key;
  for (int s = 0; s < k.segments; ++s) {
    std::memcpy(p, rec + k.offsets[s], k.sizes[s]);
    p += k.sizes[s];
  }
  if (k.dups) store_be32(p, dup_seq);
}

int tree_init(SharedFile &f, int key) {
  Node n;
  int err = new_block(f, 0, n);
  if (err != kOk) return err;
  if (!g_fixed_leaves) {
    mark_packed(f);
    packed::lay_out(n.b, f.block_size(), entry_length(f.meta.keys[key]), nullptr, 0);
  }
  f.imeta.roots[key] = block_of(n);
  f.imeta.heights[key] = 1;
  ++f.tree_versions[key];
  return kOk;
}

int tree_seek(SharedFile &f, int key, const unsigned char *probe, int n, bool tail, bool strict,
              TreePos &p, bool &found, TreePos *slot) {
  const KeyDef &k = f.meta.keys[key];
  uint32_t block = f.imeta.roots[key];
  for (int level = f.imeta.heights[key] - 1; level > 0; --level) {
    Node nd;
    int err = view_node(f, key, block, level, nd);
    if (err != kOk) return err;
    int j = bound(f, k, nd.b + kInnerStart, inner_size(k), nd.count, probe, n, tail, strict);
    block = child_of(nd, k, j);
  }
  Node leaf;
  int err = view_node(f, key, block, 0, leaf);
  if (err != kOk) return err;
  // The search inside a packed leaf halves over run heads spread through
  // the block, each a cache miss after the other: asking for its entries
  // and its run table at once makes them arrive together (a leaf of a few
  // runs is searched at once).
  if (leaf.packed && packed::runs(leaf.b) > 2) {
    const uint32_t bs = f.block_size(), end = packed::entries_end(leaf.b);
    for (uint32_t at = 0; at < end; at += 64) prefetch(leaf.b + at);
    for (uint32_t at = bs - 4u * packed::runs(leaf.b); at < bs; at += 64) prefetch(leaf.b + at);
  }
  p.block = block;
  SharedFile::SeekHit &hit = f.hit;
  hit.key = -1;
  p.index = leaf_bound(f, k, leaf, probe, n, tail, strict, hit.wide);
  if (p.index < 0) return kBroken;
  if (slot) *slot = p;
  if (p.index < leaf.count) {
    if (leaf.packed) {
      // The record the entry names is read next, mostly: on its way now.
      prefetch_record(f, k, hit.wide);
      hit.key = key;
      hit.block = block;
      hit.index = p.index;
      hit.version = f.tree_versions[key];
    }
    found = true;
    return kOk;
  }
  --p.index;  // stand on the last entry (or before the first) and step on
  return tree_step(f, key, p, true, found);
}

int tree_step(SharedFile &f, int key, TreePos &p, bool forward, bool &found) {
  Node n;
  int err = view_node(f, key, p.block, 0, n);
  if (err != kOk) return err;
  // A damaged chain of leaves may loop: no walk takes more steps than
  // the index has blocks.
  // A leaf reached must also continue the key order of the one left, so
  // that links that loop through full leaves end the walk too.
  uint32_t guard = 0;
  const uint32_t limit = f.imeta.block_count;
  const KeyDef &k = f.meta.keys[key];
  unsigned char edge[K_MAX_KEY_SIZE + 16], buf[K_MAX_KEY_SIZE + 16];
  bool has_edge = false;
  auto keep_edge = [&](int i) {
    const unsigned char *e = leaf_wide(f, k, n, i, buf);
    if (!e) return false;
    std::memcpy(edge, e, static_cast<size_t>(entry_length(k)));
    has_edge = true;
    return true;
  };
  // 1: the entry continues the order, 0: it does not, -1: unreadable.
  auto follows = [&](int i, bool after) {
    if (!has_edge || n.count == 0) return 1;
    const unsigned char *e = leaf_wide(f, k, n, i, buf);
    if (!e) return -1;
    int r = compare_keys(f, k, e, edge, k.size);
    if (r == 0 && k.dups) r = std::memcmp(e + k.size, edge + k.size, 4);
    return (after ? r > 0 : r < 0) ? 1 : 0;
  };
  if (forward) {
    int i = p.index + 1;
    uint32_t block = p.block;
    while (i >= n.count) {
      uint32_t next = load_be32(n.b + 7);
      if (next == 0 || ++guard > limit) {
        found = false;
        p.block = block;
        p.index = n.count;
        return next == 0 ? kOk : kBroken;
      }
      if (n.count > 0 && !keep_edge(n.count - 1)) return kBroken;
      err = view_node(f, key, next, 0, n);
      if (err != kOk) return err;
      if (follows(0, true) != 1) return kBroken;
      block = next;
      i = 0;
    }
    p.block = block;
    p.index = i;
  } else {
    int i = p.index - 1;
    uint32_t block = p.block;
    while (i < 0) {
      uint32_t prev = load_be32(n.b + 3);
      bool first = false;
      // A link of 0 also names block 0, the first leaf of key 0: only the
      // tree's own first leaf has no previous one.
      if (prev == 0) {
        uint32_t leftmost = 0;
        err = first_leaf(f, key, leftmost);
        if (err != kOk) return err;
        first = leftmost == block;
      }
      if (first || ++guard > limit) {
        found = false;
        p.block = block;
        p.index = -1;
        return first ? kOk : kBroken;
      }
      if (n.count > 0 && !keep_edge(0)) return kBroken;
      err = view_node(f, key, prev, 0, n);
      if (err != kOk) return err;
      // The back link is written after the split that inserted a leaf
      // before this one: a kill between the two leaves it naming the split
      // leaf, whose forward links lead here through the new one.
      while (load_be32(n.b + 7) != block) {
        uint32_t next = load_be32(n.b + 7);
        if (next == 0 || ++guard > limit) return kBroken;
        prev = next;
        err = view_node(f, key, prev, 0, n);
        if (err != kOk) return err;
      }
      if (follows(n.count - 1, false) != 1) return kBroken;
      block = prev;
      i = n.count - 1;
    }
    p.block = block;
    p.index = i;
  }
  found = true;
  return kOk;
}

int tree_entry(SharedFile &f, int key, const TreePos &p, Entry &e) {
  const KeyDef &k = f.meta.keys[key];
  const SharedFile::SeekHit &hit = f.hit;
  if (hit.key == key && hit.block == p.block && hit.index == p.index && hit.version == f.tree_versions[key]) {
    const int el = entry_length(k);
    std::memcpy(e.key, hit.wide, static_cast<size_t>(el));
    e.seg = load_be16(hit.wide + el);
    e.pos = load_be32(hit.wide + el + 2);
    return kOk;
  }
  Node n;
  int err = view_node(f, key, p.block, 0, n);
  if (err != kOk) return err;
  unsigned char buf[K_MAX_KEY_SIZE + 16];
  const unsigned char *s = leaf_wide(f, k, n, p.index, buf);
  if (!s) return kBroken;
  std::memcpy(e.key, s, static_cast<size_t>(entry_length(k)));
  e.seg = load_be16(s + entry_length(k));
  e.pos = load_be32(s + entry_length(k) + 2);
  return kOk;
}

int leaf_window(SharedFile &f, int key, uint32_t block, int index, bool forward, bool whole, LeafWindow &w) {
  w.ents = nullptr;
  w.first = w.n = w.count = 0;
  const KeyDef &k = f.meta.keys[key];
  Node n;
  int err = view_node(f, key, block, 0, n);
  if (err != kOk) return err;
  if (index < 0 || index >= n.count) return kOk;
  w.count = n.count;
  if (!n.packed) {
    w.ents = n.b + kLeafStart;
    w.n = n.count;
    return kOk;
  }
  // Whole runs around the entry, ahead of it in the reading direction: a
  // few after a seek, the rest of the leaf (up to a bound) for a reader
  // that went through them.
  const int kRoom = whole ? std::min(n.count + packed::kMaxRun, 2048) : 4 * packed::kMaxRun;
  const size_t want = static_cast<size_t>(kRoom * leaf_size(k));
  if (w.buf.size() < want) {
    try {
      w.buf.resize(want);
    } catch (const std::bad_alloc &) {
      return kOk;  // no window: the steps go through the tree
    }
  }
  int from = forward ? index : std::max(0, index - (kRoom - packed::kMaxRun));
  if (!packed::entries_from(n.b, f.block_size(), entry_length(k), from, w.buf.data(), kRoom, w.first, w.n))
    return kBroken;
  if (index < w.first || index >= w.first + w.n) return kOk;
  w.ents = w.buf.data();
  return kOk;
}

int tree_insert(SharedFile &f, int key, const Entry &e, const TreePos *slot, uint64_t slot_version, TreePos *tail) {
  if (tail) tail->index = -1;
  if (!g_fixed_leaves) mark_packed(f);  // the leaf it changes is packed
  const KeyDef &k = f.meta.keys[key];
  const int el = entry_length(k), ws = leaf_size(k);
  Node leaf;
  uint32_t block = 0;
  int i = -1;
  if (slot && slot_version == f.tree_versions[key] && slot->index >= 0) {
    // The seek's place, in a tree nothing changed since: no second walk.
    block = slot->block;
    int err = load_node(f, key, block, 0, leaf);
    if (err != kOk) return err;
    if (slot->index <= leaf.count) i = slot->index;
  }
  if (i < 0) {
    block = f.imeta.roots[key];
    for (int level = f.imeta.heights[key] - 1; level > 0; --level) {
      Node nd;
      int err = load_node(f, key, block, level, nd);
      if (err != kOk) return err;
      int j = bound(f, k, nd.b + kInnerStart, inner_size(k), nd.count, e.key, k.size, true, false);
      block = child_of(nd, k, j);
    }
    int err = load_node(f, key, block, 0, leaf);
    if (err != kOk) return err;
    i = leaf_bound(f, k, leaf, e.key, k.size, true, false);
    if (i < 0) return kBroken;
  }
  // Last in the last leaf: every entry of the tree is at or below e.
  const bool at_end = i == leaf.count && load_be32(leaf.b + 7) == 0;
  int err = kOk;
  unsigned char item[K_MAX_KEY_SIZE + 16];
  std::memcpy(item, e.key, static_cast<size_t>(el));
  store_be16(item + el, e.seg);
  store_be32(item + el + 2, e.pos);
  packed::Result r = packed::kFull;
  if (leaf.packed && !g_fixed_leaves) {
    r = packed::insert(leaf.b, f.block_size(), el, i, item);
    if (r == packed::kDamaged) return kBroken;
    if (r == packed::kDone) {
      note_step(kStepRepack);
      f.cache.touch(leaf.page);
    }
  }
  bool split = false;
  unsigned char sep[K_MAX_KEY_SIZE + 8];
  uint32_t right = 0;
  if (r == packed::kFull) {
    // A full leaf, or one of the fixed-width layout: laid out afresh.
    kvec<unsigned char> all(static_cast<size_t>((leaf.count + 1) * ws));
    err = leaf_all(f, k, leaf, all.data());
    if (err != kOk) return err;
    std::memmove(all.data() + (i + 1) * ws, all.data() + i * ws, static_cast<size_t>((leaf.count - i) * ws));
    std::memcpy(all.data() + i * ws, item, static_cast<size_t>(ws));
    const bool append = i == leaf.count && load_be32(leaf.b + 7) == 0;
    err = store_leaf(f, key, block, all.data(), leaf.count + 1, append, split, sep, right);
    if (err != kOk) return err;
  }
  f.meta.node_space += static_cast<uint32_t>(ws);
  ++f.tree_versions[key];
  f.op_modified = true;
  f.meta_dirty = true;
  if (tail && !split && at_end) {
    tail->block = block;
    tail->index = i + 1;
  }
  return split ? insert_up(f, key, sep, right) : kOk;
}

int tree_remove(SharedFile &f, int key, const Entry &e, Entry *removed) {
  const KeyDef &k = f.meta.keys[key];
  const int el = entry_length(k), ws = leaf_size(k);
  TreePos p;
  bool found = false;
  int err = tree_seek(f, key, e.key, k.size, false, false, p, found);
  if (err != kOk) return err;
  while (found) {
    Node n;
    err = load_node(f, key, p.block, 0, n);
    if (err != kOk) return err;
    // The entries of the leaf from p.index on, read in order (the
    // duplicates of a key may fill many leaves).
    unsigned char buf[K_MAX_KEY_SIZE + 16];
    const unsigned char *s = nullptr;
    bool same = true, match = false;
    packed::Reader rd;
    int first = 0, last = 0;
    if (n.packed && !rd.start(n.b, f.block_size(), el, packed::run_of(n.b, f.block_size(), p.index), first, last))
      return kBroken;
    for (int j = n.packed ? first : p.index; j < n.count; ++j) {
      if (n.packed) {
        if (j == last && !rd.start(n.b, f.block_size(), el, packed::run_of(n.b, f.block_size(), j), first, last))
          return kBroken;
        if (!rd.next()) return kBroken;
        if (j < p.index) continue;
        rd.wide(buf);
        s = buf;
      } else {
        s = n.b + kLeafStart + j * ws;
      }
      p.index = j;
      if (compare_keys(f, k, s, e.key, k.size) != 0) {
        same = false;
        break;
      }
      if (load_be16(s + el) == e.seg && load_be32(s + el + 2) == e.pos) {
        match = true;
        break;
      }
    }
    if (!same) break;
    if (match) {
      if (removed) {
        std::memcpy(removed->key, s, static_cast<size_t>(el));
        removed->seg = e.seg;
        removed->pos = e.pos;
      }
      bool split = false;
      unsigned char sep[K_MAX_KEY_SIZE + 8];
      uint32_t right = 0;
      if (!n.packed) {
        unsigned char *at = n.b + kLeafStart + p.index * ws;
        std::memmove(at, at + ws, static_cast<size_t>((n.count - p.index - 1) * ws));
        set_count(f, n, n.count - 1);
      } else {
        packed::Result r = packed::remove(n.b, f.block_size(), el, p.index);
        if (r == packed::kDamaged) return kBroken;
        if (r == packed::kDone) {
          note_step(kStepRepack);
          f.cache.touch(n.page);
        } else {
          // The entries after it took more room without it: laid out afresh.
          kvec<unsigned char> all(static_cast<size_t>(n.count * ws));
          err = leaf_all(f, k, n, all.data());
          if (err != kOk) return err;
          std::memmove(all.data() + p.index * ws, all.data() + (p.index + 1) * ws,
                       static_cast<size_t>((n.count - p.index - 1) * ws));
          err = store_leaf(f, key, p.block, all.data(), n.count - 1, false, split, sep, right);
          if (err != kOk) return err;
        }
      }
      f.meta.node_space -= static_cast<uint32_t>(ws);
      ++f.tree_versions[key];
      f.op_modified = true;
      f.meta_dirty = true;
      return split ? insert_up(f, key, sep, right) : kOk;
    }
    p.index = n.count - 1;  // on to the next leaf
    err = tree_step(f, key, p, true, found);
    if (err != kOk) return err;
  }
  return kBroken;
}

void set_fixed_leaves_for_tests(bool on) { g_fixed_leaves = on; }

int tree_dump(SharedFile &f, int key, FILE *out) {
  std::fprintf(out, "key %d: root %u height %u\n", key, f.imeta.roots[key], f.imeta.heights[key]);
  return dump_node(f, key, f.imeta.roots[key], f.imeta.heights[key] - 1, out, 0);
}

}  // namespace keldra
