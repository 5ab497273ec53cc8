// The batch of writes a lone exclusive open holds back: records wait in
// memory and reach the data segments sorted on the primary key, so that a
// file loaded in random key order is still read in key order from front to
// back, and the index takes its entries in ascending order.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/txlog.h"
#include "support/stdlib/internal/endian.h"

namespace keldra {
namespace {

// Bounds of one batch: its records' bytes and their number. Beyond them
// the batch is placed and a new one begins.
constexpr size_t kBatchBytes = size_t{64} << 20;
constexpr size_t kBatchItems = size_t{1} << 20;
size_t g_items_for_tests = 0;
// Records are kept in chunks of this size, so that a growing batch is
// never copied; a record (at most 64 KB) never spans two.
constexpr unsigned kChunkBits = 20;
constexpr size_t kChunk = size_t{1} << kChunkBits;

// Records ahead of the one being placed whose bytes the drain asks for.
constexpr size_t kDrainAhead = 8;

size_t batch_items() { return g_items_for_tests ? g_items_for_tests : kBatchItems; }

uint32_t key_hash(const KeyDef &k, const unsigned char *rec) {
  uint32_t h = 2166136261u;
  for (int s = 0; s < k.segments; ++s)
    for (uint32_t i = 0; i < k.sizes[s]; ++i) h = (h ^ rec[k.offsets[s] + i]) * 16777619u;
  return h;
}

// Byte order of the key fields of two records.
int key_cmp(const KeyDef &k, const unsigned char *a, const unsigned char *b) {
  for (int s = 0; s < k.segments; ++s) {
    int r = std::memcmp(a + k.offsets[s], b + k.offsets[s], k.sizes[s]);
    if (r != 0) return r;
  }
  return 0;
}

const unsigned char *item_rec(const PendingWrites &p, size_t i) {
  const PendingWrites::Item &it = p.items[i];
  return p.chunks[it.off >> kChunkBits].data() + (it.off & (kChunk - 1));
}

// A table slot: 0 empty, else the item's number + 1 in the low bits and
// the top bits of its key's hash above them, so that a probe compares the
// records of equal tags only. The slot index takes the low bits of the
// hash (tables have at most 2^21 slots).
constexpr unsigned kItemBits = 21;
constexpr uint32_t kItemMask = (1u << kItemBits) - 1;
static_assert(kBatchItems < kItemMask, "an item number + 1 fits below the tag");

// The slot of a key equal to rec's in key k's table, or of the empty slot
// where it goes.
uint32_t *find_slot(PendingWrites &p, const KeyDef &k, size_t key, const unsigned char *rec, uint32_t h) {
  kvec<uint32_t> &t = p.slots[key];
  const size_t mask = t.size() - 1;
  const uint32_t tag = h >> kItemBits;
  for (size_t j = h & mask;; j = (j + 1) & mask) {
    const uint32_t v = t[j];
    if (v == 0 || ((v >> kItemBits) == tag && key_cmp(k, item_rec(p, (v & kItemMask) - 1), rec) == 0))
      return &t[j];
  }
}

// Enters an item whose key hashes to h into its slot, once per key: a key
// with duplicates needs only to be found, and many equal ones would make
// long runs of probes.
void fill(uint32_t *slot, uint32_t h, uint32_t item) {
  if (*slot == 0) *slot = ((h >> kItemBits) << kItemBits) | (item + 1);
}

void enter(PendingWrites &p, const KeyDef &k, size_t key, uint32_t item) {
  const unsigned char *rec = item_rec(p, item);
  const uint32_t h = key_hash(k, rec);
  fill(find_slot(p, k, key, rec, h), h, item);
}

// Sizes every key's table for `items` entries at most half full and enters
// the items held.
void rebuild_tables(SharedFile &f, size_t items) {
  PendingWrites &p = f.pending;
  size_t want = 1024;
  while (want < items * 2) want *= 2;
  p.slots.resize(f.meta.keys.size());
  for (size_t k = 0; k < p.slots.size(); ++k) {
    p.slots[k].assign(want, 0);
    for (size_t i = 0; i < p.items.size(); ++i) enter(p, f.meta.keys[k], k, static_cast<uint32_t>(i));
  }
}

// Whether key k's tree has an entry with rec's key bytes.
int in_tree(SharedFile &f, int key, const unsigned char *rec, bool &found) {
  Entry probe, e;
  make_entry(f.meta, key, rec, 0, probe);
  const KeyDef &k = f.meta.keys[key];
  TreePos p;
  found = false;
  int err = tree_seek(f, key, probe.key, k.size, false, false, p, found);
  if (err != kOk || !found) return err;
  err = tree_entry(f, key, p, e);
  if (err != kOk) return err;
  found = compare_keys(f, k, e.key, probe.key, k.size) == 0;
  return kOk;
}

}  // namespace

void set_batch_items_for_tests(size_t items) { g_items_for_tests = items; }

bool pending_allowed(const Handle &h) {
  const SharedFile &f = *h.file;
  // A lone holder's writes join a batch only inside the update it holds
  // open: the hand-over, close, sync or commit that ends it places them.
  const bool lone = !f.write_back && f.lone_update && g_watch_base.load(std::memory_order_relaxed) != 0 && f.lone.load(std::memory_order_relaxed) == kLoneIdle &&
                    lone_may_hold_back(f);
  if (!(f.write_back || lone) || f.handles.size() != 1 || h.bulk || (h.mode & K5_ROLLBACK) || f.no_index || tx_restoring())
    return false;
  if (f.meta.flags & kFlagCollate) return false;  // equal keys are then more than equal bytes
  for (size_t k = 0; k < f.meta.keys.size(); ++k)
    if (!f.imeta.built[k]) return false;
  return true;
}

int pending_write(Handle &h, const unsigned char *rec, uint32_t len) {
  SharedFile &f = *h.file;
  PendingWrites &p = f.pending;
  const size_t nk = f.meta.keys.size();
  bool dup_alt = false;
  // Per key: its hash, and the table slot the duplicate test ended on,
  // where the record goes when no drain or rebuild of the tables comes
  // between (one probe a key and write).
  uint32_t hashes[K_MAX_KEYS];
  uint32_t *ends[K_MAX_KEYS] = {};
  // Each key's table slot is a cache miss of its own: asked for before the
  // trees are searched, it is there when the table is.
  for (size_t k = 0; k < nk; ++k) {
    hashes[k] = key_hash(f.meta.keys[k], rec);
    if (k < p.slots.size() && !p.slots[k].empty()) prefetch(&p.slots[k][hashes[k] & (p.slots[k].size() - 1)]);
  }
  for (size_t k = 0; k < nk; ++k) {
    const KeyDef &kd = f.meta.keys[k];
    bool found = false;
    int err = in_tree(f, static_cast<int>(k), rec, found);
    if (err != kOk) return err;
    if (!found && k < p.slots.size() && !p.slots[k].empty()) {
      ends[k] = find_slot(p, kd, k, rec, hashes[k]);
      found = *ends[k] != 0;
    }
    if (!found) continue;
    if (!kd.dups) return kDuplicate;
    if (k > 0) dup_alt = true;
  }
  bool same_tables = true;
  if (p.held + len > kBatchBytes || p.items.size() >= batch_items()) {
    same_tables = false;
    int err = drain_pending(f);
    if (err != kOk) return err;
  }
  bool roomy = p.slots.size() == nk;
  for (size_t k = 0; roomy && k < nk; ++k) roomy = (p.items.size() + 1) * 2 <= p.slots[k].size();
  if (!roomy) {
    same_tables = false;
    rebuild_tables(f, p.items.size() + 1);
  }
  if (p.seqs.capacity() < p.seqs.size() + nk) p.seqs.reserve(2 * (p.seqs.size() + nk));
  if (p.chunks.empty() || p.chunks.back().size() + len > kChunk) {
    p.chunks.emplace_back();
    p.chunks.back().reserve(kChunk);
  }
  kvec<unsigned char> &chunk = p.chunks.back();
  PendingWrites::Item it;
  it.off = static_cast<uint32_t>(((p.chunks.size() - 1) << kChunkBits) | chunk.size());
  it.len = len;
  p.items.push_back(it);
  chunk.insert(chunk.end(), rec, rec + len);
  p.held += len;
  // Duplicate numbers are given now, so that duplicates keep the order in
  // which they were written.
  for (size_t k = 0; k < nk; ++k) p.seqs.push_back(f.meta.keys[k].dups ? ++f.meta.dup_seq : 0);
  const uint32_t item = static_cast<uint32_t>(p.items.size() - 1);
  for (size_t k = 0; k < nk; ++k) {
    if (same_tables && ends[k]) fill(ends[k], hashes[k], item);
    else enter(p, f.meta.keys[k], k, item);
  }
  f.meta_dirty = true;
  f.op_modified = true;
  return dup_alt ? kDupAltKey : kOk;
}

int drain_pending(SharedFile &f) {
  PendingWrites &p = f.pending;
  if (p.empty()) return kOk;
  note_step(kStepBatch);
  const size_t nk = f.meta.keys.size();
  const KeyDef &k0 = f.meta.keys[0];
  // Sorted on the first 16 key bytes held as numbers, so that most
  // comparisons touch no record; ties compare the rest, then the order
  // written (equal primary keys of a key with duplicates keep it).
  struct Sortable {
    uint64_t hi, lo;
    uint32_t item;
  };
  kvec<Sortable> keys;
  keys.reserve(p.items.size());
  for (size_t i = 0; i < p.items.size(); ++i) {
    if (p.items[i].placed) continue;
    unsigned char head[16] = {};
    const unsigned char *rec = item_rec(p, i);
    for (int s = 0, at = 0; s < k0.segments && at < 16; ++s) {
      uint32_t n = std::min<uint32_t>(k0.sizes[s], static_cast<uint32_t>(16 - at));
      std::memcpy(head + at, rec + k0.offsets[s], n);
      at += static_cast<int>(n);
    }
    keys.push_back({kelmo::load_be64(head), kelmo::load_be64(head + 8), static_cast<uint32_t>(i)});
  }
  const bool longer = k0.size > 16;
  std::sort(keys.begin(), keys.end(), [&](const Sortable &a, const Sortable &b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    if (longer) {
      int r = key_cmp(k0, item_rec(p, a.item), item_rec(p, b.item));
      if (r != 0) return r < 0;
    }
    return a.item < b.item;
  });
  kvec<uint32_t> order(keys.size());
  for (size_t j = 0; j < keys.size(); ++j) order[j] = keys[j].item;
  kvec<Sortable>().swap(keys);
  f.meta_dirty = true;
  f.op_modified = true;
  // Per key: where the entry last placed at the end of the key's last leaf
  // left the place after it, and the tree's version then. A sorted run into
  // a tree it passes the end of (a load, an ascending key of it) then walks
  // no tree: an entry above the last goes there while nothing else changed
  // the tree.
  struct Tail {
    TreePos at;
    uint64_t version = 0;
    unsigned char key[K_MAX_KEY_SIZE + 4];
  };
  kvec<Tail> tails(nk);
  for (Tail &t : tails) t.at.index = -1;
  for (size_t j = 0; j < order.size(); ++j) {
    const uint32_t i = order[j];
    // The batch lies in arrival order and is placed in key order: the
    // record a few places on is asked for now, with its duplicate numbers,
    // so that their bytes arrive while this one is stored, and the item
    // twice as far on, whose place that asking reads.
    if (j + 2 * kDrainAhead < order.size()) prefetch(&p.items[order[j + 2 * kDrainAhead]]);
    if (j + kDrainAhead < order.size()) {
      const uint32_t next = order[j + kDrainAhead];
      const unsigned char *ahead = item_rec(p, next);
      prefetch(ahead);
      prefetch(ahead + p.items[next].len - 1);
      prefetch(&p.seqs[next * nk]);
    }
    const unsigned char *rec = item_rec(p, i);
    uint16_t seg = 0;
    uint32_t pos = 0;
    int err = kOk;
    try {
      err = store_record(f, rec, p.items[i].len, seg, pos);
      // Once stored, the record counts as placed: a failure among its
      // entries is the write's failure, not to be repeated.
      if (err == kOk) p.items[i].placed = true;
      for (size_t k = 0; k < nk && err == kOk; ++k) {
        Entry e;
        make_entry(f.meta, static_cast<int>(k), rec, p.seqs[i * nk + k], e);
        e.seg = seg;
        e.pos = pos;
        Tail &t = tails[k];
        // The whole entry: the tree orders equal keys by their duplicate number.
        const size_t el = static_cast<size_t>(entry_length(f.meta.keys[k]));
        const bool after =
            t.at.index >= 0 && t.version == f.tree_versions[k] && std::memcmp(e.key, t.key, el) > 0;
        const TreePos hint = t.at;
        err = tree_insert(f, static_cast<int>(k), e, after ? &hint : nullptr, t.version, &t.at);
        if (err == kOk && t.at.index >= 0) {
          t.version = f.tree_versions[k];
          std::memcpy(t.key, e.key, el);
        }
      }
    } catch (const std::bad_alloc &) {
      err = kNoMemory;
    }
    if (err != kOk) {
      // A record stored without all its entries cannot be placed again
      // (its keys may be in the index already): the open has lost it, and
      // its close says so. The records not placed wait for the next attempt.
      if (p.items[i].placed && p.lost == kOk) p.lost = err;
      return err;
    }
    ++f.meta.records;
  }
  // An earlier drain's lost record stays for the close to report.
  const int lost = p.lost;
  pending_discard(f);
  p.lost = lost;
  return kOk;
}

void pending_discard(SharedFile &f) {
  PendingWrites &p = f.pending;
  p.items.clear();
  p.seqs.clear();
  p.chunks.clear();
  p.held = 0;
  p.lost = kOk;
  for (kvec<uint32_t> &t : p.slots) std::fill(t.begin(), t.end(), 0);
}

}  // namespace keldra
