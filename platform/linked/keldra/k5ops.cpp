// Record operations on an open indexed file: read, start, next, previous,
// write, rewrite, delete, unlock, and the bulk build of alternate keys.
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/k5ops.h"
#include "platform/linked/keldra/internal/txlog.h"
#include "platform/linked/keldra/internal/remote.h"

namespace keldra {
namespace {

K5DuplicateFunc g_duplicate = nullptr;
K5ProgressFunc g_progress = nullptr;
int32_t g_timeout = -1;

bool key_ready(const SharedFile &f, int key) { return f.imeta.built[key] != 0; }

// The first entry whose key equals the key bytes of e (prefix n).
int find_equal(SharedFile &f, int key, const unsigned char *probe, int n, TreePos &p, Entry &e,
               bool &found, TreePos *slot = nullptr) {
  int err = tree_seek(f, key, probe, n, false, false, p, found, slot);
  if (err != kOk || !found) return err;
  err = tree_entry(f, key, p, e);
  if (err != kOk) return err;
  found = compare_keys(f, f.meta.keys[key], e.key, probe, n) == 0;
  return kOk;
}

// find_equal for the calls by key of a handle: on key 0 of a handle whose
// undo names a duplicate number (dup_target), the entry of that number.
int find_for(Handle &h, int key, const unsigned char *probe, int n, TreePos &p, Entry &e, bool &found) {
  SharedFile &f = *h.file;
  const KeyDef &k = f.meta.keys[key];
  if (key != 0 || !h.dup_target || !k.dups) return find_equal(f, key, probe, n, p, e, found);
  unsigned char want[K_MAX_KEY_SIZE + 4];
  std::memcpy(want, probe, static_cast<size_t>(k.size));
  kelmo::store_be32(want + k.size, h.dup_target);
  int err = tree_seek(f, key, want, k.size, true, false, p, found);
  if (err != kOk || !found) return err;
  err = tree_entry(f, key, p, e);
  if (err != kOk) return err;
  found = compare_keys(f, k, e.key, want, k.size) == 0 && std::memcmp(e.key + k.size, want + k.size, 4) == 0;
  return kOk;
}

// Whether another record than (seg, pos) has the key bytes of probe.
int has_other(SharedFile &f, int key, const unsigned char *probe, uint16_t seg, uint32_t pos,
              bool &other) {
  other = false;
  TreePos p;
  Entry e;
  bool found = false;
  int err = find_equal(f, key, probe, f.meta.keys[key].size, p, e, found);
  while (err == kOk && found) {
    if (e.seg != seg || e.pos != pos) {
      other = true;
      return kOk;
    }
    err = tree_step(f, key, p, true, found);
    if (err == kOk && found) {
      err = tree_entry(f, key, p, e);
      if (err == kOk) found = compare_keys(f, f.meta.keys[key], e.key, probe, f.meta.keys[key].size) == 0;
    }
  }
  return err;
}

// Whether the neighbour of p in the reading direction has the same key.
bool same_key_follows(SharedFile &f, int key, TreePos p, const Entry &e, bool forward) {
  const KeyDef &k = f.meta.keys[key];
  if (!k.dups) return false;
  bool found = false;
  if (tree_step(f, key, p, forward, found) != kOk || !found) return false;
  Entry n;
  if (tree_entry(f, key, p, n) != kOk) return false;
  return compare_keys(f, k, n.key, e.key, k.size) == 0;
}

bool takes_locks(const Handle &h) { return h.access == 2 && !h.exclusive; }

// The lock rules of a read of the record at addr.
int lock_for_read(Handle &h, uint64_t addr) {
  // An exclusive open is the file's only one and takes no locks itself.
  if (h.exclusive) return kOk;
  short no_lock = *Astdlib_f_no_lock();
  if (no_lock == 1) return kOk;
  bool take = no_lock == 0 && takes_locks(h);
  if (take && !h.multiple) {
    int err = kOk;
    if (locked_by_other(h, addr, err)) return err != kOk ? err : kRecLocked;
    for (size_t i = h.held.size(); i-- > 0;)
      if (h.held[i] != addr) unlock_record(h, h.held[i]);
  }
  return lock_record(h, addr, take);
}

void release_single(Handle &h) {
  if (!h.multiple) unlock_all(h);
}

// The record (seg, pos) that the entry with key bytes `want` names. A
// record found damaged is told apart for the file utilities (the internal
// number, see the README): 80 its place lies outside the data, 81 its
// stored length is 0 or beyond the largest body, 82 its data length beyond
// the stored length or the record size, 83 it is marked freed, 84 its body
// does not expand, 85 it does not carry the entry's key.
int deliver(Handle &h, int key, const unsigned char *want, uint16_t seg, uint32_t pos, char *record,
            uint32_t &length) {
  SharedFile &f = *h.file;
  int err = lock_for_read(h, rec_addr(seg, pos));
  if (err != kOk) return err;
  err = load_record_to(f, seg, pos, reinterpret_cast<unsigned char *>(record), length, key, want);
  if (err != kBroken) return err;
  unsigned char hd[K_REC_HEADER_V5];
  int fd_err = kOk;
  int fd = seg <= f.meta.data_segments && pos >= K_HEADER_SIZE ? f.fd_for(seg, false, fd_err) : -1;
  if (fd < 0 || pread(fd, hd, sizeof hd, pos) != static_cast<ssize_t>(sizeof hd)) return kBadRecord;
  const RecHeader r = decode_rec_header(hd);
  const uint32_t cap = static_cast<uint32_t>(ki_check_record_size(5, static_cast<int>(f.meta.max_rec)));
  if (r.stored == 0 || r.stored > cap) return kBadRecord + 1;
  bool expands = f.meta.compress && !(r.flags & K_RH_STORED);
  if (r.data > r.stored || (!expands && r.data > f.meta.max_rec)) return kBadRecord + 2;
  if (r.flags & (K_RH_DELETED | K_RH_ABANDONED)) return kBadRecord + 3;
  return expands ? kBadRecord + 4 : kBadRecord + 5;
}
int deliver(Handle &h, int key, const Entry &e, char *record, uint32_t &length) {
  return deliver(h, key, e.key, e.seg, e.pos, record, length);
}

// Asks for the record a few steps ahead in the reading direction, so that
// its bytes are on the way while this one is copied.
void prefetch_ahead(SharedFile &f, const KeyDef &k, const Cursor &c, bool forward) {
  constexpr int kAhead = 8;
  int i = forward ? c.at.index + kAhead : c.at.index - kAhead;
  if (i < c.win.first || i >= c.win.first + c.win.n) return;
  prefetch_record(f, k, c.win.ents + (i - c.win.first) * leaf_entry_size(k));
}

// The entry of the window that the cursor's next step in the direction
// reads (its index i), or null: no window, the tree or the cache changed
// since it was taken (then ran_out false), or the step leaves it (ran_out:
// still inside the leaf, whose rest the next window takes).
const unsigned char *window_next(SharedFile &f, const Cursor &c, const KeyDef &k, bool forward, int &i,
                                 bool &ran_out) {
  ran_out = false;
  if (c.state != Cursor::kOn || !c.win.ents || c.version != f.tree_versions[c.key] ||
      c.leaf_gen != f.cache.generation())
    return nullptr;
  i = forward ? c.at.index + 1 : c.at.index - 1;
  if (i >= c.win.first && i < c.win.first + c.win.n) return c.win.ents + (i - c.win.first) * leaf_entry_size(k);
  ran_out = i >= 0 && i < c.win.count;
  return nullptr;
}

// Moves the cursor onto the window's entry `at` (index i, naming the record
// at seg, pos) once its record is read, and asks for the record a few
// steps further on.
void step_onto(SharedFile &f, const KeyDef &k, Cursor &c, const unsigned char *at, uint16_t seg, uint32_t pos,
               int i, bool forward) {
  packed::copy_short(c.entry.key, at, static_cast<size_t>(k.size + (k.dups ? 4 : 0)));
  c.entry.seg = seg;
  c.entry.pos = pos;
  c.at.index = i;
  prefetch_ahead(f, k, c, forward);
}

// Remembers the leaf of the cursor's slot for the next step.
void keep_leaf(SharedFile &f, Cursor &c, bool forward, bool whole) {
  if (leaf_window(f, c.key, c.at.block, c.at.index, forward, whole, c.win) != kOk) c.win.ents = nullptr;
  c.leaf_gen = f.cache.generation();
}

uint32_t record_length(const Handle &h, int length) {
  return length == 0 ? h.file->meta.max_rec : static_cast<uint32_t>(length);
}

int check_length(const SharedFile &f, uint32_t len, int length) {
  if (length < 0 || len > f.meta.max_rec || len < 1) return kParamErr;
  for (const KeyDef &k : f.meta.keys)
    for (int s = 0; s < k.segments; ++s)
      if (segment_end(k, s) > len) return kParamErr;
  return kOk;
}

// Removes a record and every entry of its built keys below `upto`.
int drop_record(SharedFile &f, const unsigned char *rec, uint16_t seg, uint32_t pos, size_t upto) {
  for (size_t k = 0; k < upto; ++k) {
    if (!key_ready(f, static_cast<int>(k))) continue;
    Entry e;
    make_entry(f.meta, static_cast<int>(k), rec, 0, e);
    e.seg = seg;
    e.pos = pos;
    int err = tree_remove(f, static_cast<int>(k), e, nullptr);
    if (err != kOk) return err;
  }
  int err = free_record(f, seg, pos, true);
  if (err == kOk && f.meta.records) --f.meta.records;
  return err;
}

void report_duplicate(Handle &h, const unsigned char *rec, uint32_t len) {
  if (!g_duplicate) return;
  K5DuplicateRecord d = {&h.pub, reinterpret_cast<const char *>(rec), len};
  g_duplicate(&d);
}

int do_read(Handle &h, char *record, int key, uint32_t &length) {
  SharedFile &f = *h.file;
  if (key < 0 || key >= static_cast<int>(f.meta.keys.size()) || f.no_index) return kParamErr;
  if (!key_ready(f, key)) {
    int err = build_pending(h);
    if (err != kOk) return err;
  }
  const KeyDef &k = f.meta.keys[key];
  Entry probe, e;
  make_entry(f.meta, key, reinterpret_cast<unsigned char *>(record), 0, probe);
  TreePos p;
  bool found = false;
  int err = find_for(h, key, probe.key, k.size, p, e, found);
  if (err != kOk) return err;
  if (!found) {
    h.cursor.state = Cursor::kNone;
    return kNotFound;
  }
  err = deliver(h, key, e, record, length);
  if (err != kOk) return err;
  h.cursor.state = Cursor::kOn;
  h.cursor.key = key;
  h.cursor.entry = e;
  h.cursor.at = p;
  h.cursor.version = f.tree_versions[key];
  h.cursor.win.ents = nullptr;
  return same_key_follows(f, key, p, e, true) ? kDupAltKey : kOk;
}

int do_step(Handle &h, char *record, bool forward, uint32_t &length) {
  SharedFile &f = *h.file;
  Cursor &c = h.cursor;
  if (c.state == Cursor::kNone || f.no_index) return kUndefRecord;
  int key = c.key;
  if (!key_ready(f, key)) {
    int err = build_pending(h);
    if (err != kOk) return err;
  }
  const KeyDef &k = f.meta.keys[key];
  TreePos p;
  Entry e;
  bool found = false;
  int err = kOk;
  // Reading on along the leaf the last call stood in: no lookups.
  bool ran_out = false;  // of the window, in the leaf: the next takes the rest
  int i = 0;
  if (const unsigned char *at = window_next(f, c, k, forward, i, ran_out)) {
    // The entry's bytes stay where they are: a record read loads no
    // index page, so the leaf stays valid through deliver.
    uint16_t seg = 0;
    uint32_t pos = 0;
    wide_record(k, at, seg, pos);
    err = deliver(h, key, at, seg, pos, record, length);
    if (err != kOk) return err;
    step_onto(f, k, c, at, seg, pos, i, forward);
    return k.dups && same_key_follows(f, key, c.at, c.entry, forward) ? kDupAltKey : kOk;
  }
  if (c.state == Cursor::kStart) {
    if (!forward) return kNotFound;
    err = tree_seek(f, key, c.entry.key, 0, false, false, p, found);
  } else if (c.state == Cursor::kOn && c.version == f.tree_versions[key]) {
    p = c.at;
    err = tree_step(f, key, p, forward, found);
  } else if (forward) {
    err = tree_seek(f, key, c.entry.key, k.size, true, c.state != Cursor::kBefore, p, found);
  } else {
    err = tree_seek(f, key, c.entry.key, k.size, true, c.state == Cursor::kAfter, p, found);
    if (err == kOk) err = tree_step(f, key, p, false, found);
  }
  if (err != kOk) return err;
  if (!found) {
    c.state = Cursor::kNone;
    return kNotFound;
  }
  err = tree_entry(f, key, p, e);
  if (err == kOk) err = deliver(h, key, e, record, length);
  if (err != kOk) return err;
  c.state = Cursor::kOn;
  c.entry = e;
  c.at = p;
  c.version = f.tree_versions[key];
  keep_leaf(f, c, forward, ran_out);
  return same_key_follows(f, key, p, e, forward) ? kDupAltKey : kOk;
}

int do_start(Handle &h, char *record, int key, int size, int mode) {
  SharedFile &f = *h.file;
  if (key < 0 || key >= static_cast<int>(f.meta.keys.size()) || f.no_index) return kParamErr;
  const KeyDef &k = f.meta.keys[key];
  if (size < 0 || size > k.size || mode < 0 || mode > 4) return kParamErr;
  if (!key_ready(f, key)) {
    int err = build_pending(h);
    if (err != kOk) return err;
  }
  int n = size == 0 ? k.size : size;
  Entry probe;
  make_entry(f.meta, key, reinterpret_cast<unsigned char *>(record), 0, probe);
  h.cursor.state = Cursor::kNone;
  TreePos p;
  bool found = false;
  bool strict = mode == 2 || mode == 4;
  int err = tree_seek(f, key, probe.key, n, false, strict, p, found);
  if (err != kOk) return err;
  if (mode >= 3) err = tree_step(f, key, p, false, found);
  if (err != kOk) return err;
  if (!found) return kNotFound;
  Entry e;
  err = tree_entry(f, key, p, e);
  if (err != kOk) return err;
  if (mode == 0 && compare_keys(f, k, e.key, probe.key, n) != 0) return kNotFound;
  h.cursor.win.ents = nullptr;
  h.cursor.state = mode >= 3 ? Cursor::kAfter : Cursor::kBefore;
  h.cursor.key = key;
  h.cursor.entry = e;
  h.cursor.at = p;
  h.cursor.version = f.tree_versions[key];
  return kOk;
}

int do_write(Handle &h, char *record, int length) {
  SharedFile &f = *h.file;
  if (h.access == 0) return kModeClash;
  if (f.no_index) return kParamErr;
  uint32_t len = record_length(h, length);
  int err = check_length(f, len, length);
  if (err != kOk) return err;
  const auto *rec = reinterpret_cast<const unsigned char *>(record);
  if (f.write_call) return pending_write(h, rec, len);
  size_t nk = f.meta.keys.size();
  kvec<Entry> &entries = h.entries;
  entries.resize(nk);
  // Where the duplicate test left each key without duplicates: the place
  // its entry goes, so that the insert walks no tree a second time.
  kvec<InsertSlot> &slots = h.slots;
  slots.resize(nk);
  bool dup_alt = false;
  for (size_t k = 0; k < nk; ++k) {
    slots[k].valid = false;
    if (!key_ready(f, static_cast<int>(k))) continue;
    make_entry(f.meta, static_cast<int>(k), rec, 0, entries[k]);
    if (k == 0 && h.tx_key_absent) {  // the before-image just looked
      slots[0] = h.tx_slot;
      continue;
    }
    TreePos p;
    Entry e;
    bool found = false;
    const bool dups = f.meta.keys[k].dups;
    slots[k].version = f.tree_versions[k];
    err = find_equal(f, static_cast<int>(k), entries[k].key, f.meta.keys[k].size, p, e, found,
                     dups ? nullptr : &slots[k].at);
    if (err != kOk) return err;
    slots[k].valid = !dups && !found;
    if (!found) continue;
    if (!f.meta.keys[k].dups) {
      if (h.bulk && g_duplicate) {
        report_duplicate(h, rec, len);
        return kOk;
      }
      return kDuplicate;
    }
    if (k > 0) dup_alt = true;
  }
  uint16_t seg = 0;
  uint32_t pos = 0;
  err = store_record(f, rec, len, seg, pos);
  if (err != kOk) return err;
  for (size_t k = 0; k < nk; ++k) {
    if (!key_ready(f, static_cast<int>(k))) continue;
    Entry &e = entries[k];
    if (k == 0 && h.dup_target && f.meta.keys[0].dups) {
      make_entry(f.meta, 0, rec, h.dup_target, e);
      if (h.dup_target > f.meta.dup_seq) f.meta.dup_seq = h.dup_target;
    } else if (f.meta.keys[k].dups) {
      make_entry(f.meta, static_cast<int>(k), rec, ++f.meta.dup_seq, e);
    }
    e.seg = seg;
    e.pos = pos;
    err = slots[k].valid ? tree_insert(f, static_cast<int>(k), e, &slots[k].at, slots[k].version)
                         : tree_insert(f, static_cast<int>(k), e);
    if (err != kOk) return err;
  }
  ++f.meta.records;
  f.meta_dirty = true;
  release_single(h);
  h.tx_stored = true;
  h.tx_seg = seg;
  h.tx_pos = pos;
  return dup_alt ? kDupAltKey : kOk;
}

int do_rewrite(Handle &h, char *record, int length) {
  SharedFile &f = *h.file;
  if (h.access != 2 && h.access != 1) return kModeClash;
  if (f.no_index) return kParamErr;
  int err = build_pending(h);
  if (err != kOk) return err;
  uint32_t len = record_length(h, length);
  err = check_length(f, len, length);
  if (err != kOk) return err;
  const auto *rec = reinterpret_cast<const unsigned char *>(record);
  const KeyDef &pk = f.meta.keys[0];
  Entry probe, old0;
  make_entry(f.meta, 0, rec, 0, probe);
  TreePos p;
  bool found = false;
  err = find_for(h, 0, probe.key, pk.size, p, old0, found);
  if (err != kOk) return err;
  if (!found) return kNotFound;
  uint64_t addr = rec_addr(old0.seg, old0.pos);
  bool other = false;
  if (locked_by_other(h, addr, err)) return err != kOk ? err : kRecLocked;
  uint32_t old_len = 0;
  err = load_record(f, old0.seg, old0.pos, h.work, old_len, 0, &old0);
  if (err != kOk) return err;
  kvec<unsigned char> old(h.work.begin(), h.work.begin() + old_len);
  old.resize(f.meta.max_rec, 0);
  size_t nk = f.meta.keys.size();
  kvec<Entry> before(nk), after(nk);
  kvec<bool> changed(nk);
  for (size_t k = 0; k < nk; ++k) {
    const KeyDef &kd = f.meta.keys[k];
    make_entry(f.meta, static_cast<int>(k), old.data(), 0, before[k]);
    make_entry(f.meta, static_cast<int>(k), rec, 0, after[k]);
    changed[k] = std::memcmp(before[k].key, after[k].key, static_cast<size_t>(kd.size)) != 0;
    if (k > 0 && changed[k] && !kd.dups) {
      err = has_other(f, static_cast<int>(k), after[k].key, old0.seg, old0.pos, other);
      if (err != kOk) return err;
      if (other) return kDuplicate;
    }
  }
  uint16_t seg = old0.seg;
  uint32_t pos = old0.pos;
  err = replace_record(f, seg, pos, rec, len);
  if (err != kOk) return err;
  bool moved = seg != old0.seg || pos != old0.pos;
  bool dup_alt = false;
  for (size_t k = 0; k < nk; ++k) {
    const KeyDef &kd = f.meta.keys[k];
    if (moved || changed[k]) {
      Entry gone;
      before[k].seg = old0.seg;
      before[k].pos = old0.pos;
      err = tree_remove(f, static_cast<int>(k), before[k], &gone);
      if (err != kOk) return err;
      Entry &e = after[k];
      if (kd.dups) {
        if (changed[k])
          make_entry(f.meta, static_cast<int>(k), rec, ++f.meta.dup_seq, e);
        else
          std::memcpy(e.key + kd.size, gone.key + kd.size, 4);
      }
      e.seg = seg;
      e.pos = pos;
      err = tree_insert(f, static_cast<int>(k), e);
      if (err != kOk) return err;
    }
    if (k > 0 && kd.dups) {
      err = has_other(f, static_cast<int>(k), after[k].key, seg, pos, other);
      if (err != kOk) return err;
      if (other) dup_alt = true;
    }
  }
  if (moved) {
    auto it = f.locks.find(addr);
    if (it != f.locks.end() && it->second == &h) unlock_record(h, addr);
  }
  release_single(h);
  return dup_alt ? kDupAltKey : kOk;
}

int do_delete(Handle &h, char *record) {
  SharedFile &f = *h.file;
  if (h.access != 2 && h.access != 1) return kModeClash;
  if (f.no_index) return kParamErr;
  int err = build_pending(h);
  if (err != kOk) return err;
  Entry probe, e0;
  make_entry(f.meta, 0, reinterpret_cast<unsigned char *>(record), 0, probe);
  TreePos p;
  bool found = false;
  err = find_for(h, 0, probe.key, f.meta.keys[0].size, p, e0, found);
  if (err != kOk) return err;
  if (!found) return kNotFound;
  uint64_t addr = rec_addr(e0.seg, e0.pos);
  if (locked_by_other(h, addr, err)) return err != kOk ? err : kRecLocked;
  uint32_t len = 0;
  err = load_record(f, e0.seg, e0.pos, h.work, len, 0, &e0);
  if (err != kOk) return err;
  kvec<unsigned char> old(h.work.begin(), h.work.end());
  err = drop_record(f, old.data(), e0.seg, e0.pos, f.meta.keys.size());
  if (err != kOk) return err;
  unlock_record(h, addr);
  release_single(h);
  return kOk;
}

void progress(Handle &h, uint32_t key, uint32_t keys, uint64_t done, uint64_t total) {
  if (!g_progress) return;
  K5ProgressRecord r = {&h.pub, key, keys, done, total};
  g_progress(&r);
}

// Runs op between begin_op and end_op and reports its result.
template <typename Op>
int run(Handle &h, bool modify, Op op) {
  SharedFile &f = *h.file;
  if (!modify && f.op_depth == 0 && (f.write_back || f.exclusive_held) && f.pending.empty() && h.public_fresh) {
    // A read of a file held exclusively, with nothing held back: the
    // bracket has nothing to do (no gate, no header, no batch).
    f.op_depth = 1;
    f.op_modified = false;
    int err = guard(op, static_cast<int>(kNoMemory));
    f.op_depth = 0;
    if (f.op_modified) refresh_public(h);
    return err;
  }
  int err = begin_op(f, modify);
  if (err != kOk) return err;
  err = end_op(f, modify, guard(op, static_cast<int>(kNoMemory)));
  // A file held exclusively changes only through this handle: after a call
  // that changed nothing, the public fields still hold.
  if (modify || f.op_modified || !h.public_fresh || !(f.write_back || f.exclusive_held)) {
    refresh_public(h);
    h.public_fresh = true;
  }
  return err;
}

// Waits for a locked record as long as the time-out word asks.
template <typename Op>
int with_wait(Handle &h, Op op) {
  int err = run(h, false, op);
  if (err != kRecLocked || g_timeout <= 0) return err;
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    err = run(h, false, op);
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 100 + (now.tv_nsec - start.tv_nsec) / 10000000;
    if (err != kRecLocked || spent >= g_timeout) return err;
  }
}

constexpr int kNotQuick = -1;
// Copies the record m of the mapping (mapped_record) under a guard of its
// own, in a frame that holds nothing else: what lives across the guard's
// jump point stays in memory, so the less the frame does the better.
__attribute__((noinline)) int copy_guarded(SharedFile &f, const unsigned char *m, unsigned char *out,
                                           uint32_t &length, int key, const unsigned char *want) {
  return mapped_call(f, [&] { return copy_mapped(f, m, out, length, key, want); });
}
// A step of do_step along the cursor's window that needs none of a call's
// bracket: the handle holds the file alone (no gate, no header, no locks,
// nothing held back), the key has no duplicates and the record lies whole
// in the mapping. Else kNotQuick with nothing done (a record that does not
// read back as it should, or a mapping cut short under the copy, included):
// do_step takes the step, and tells why.
int quick_step(Handle &h, char *record, bool forward, uint32_t &length) {
  SharedFile &f = *h.file;
  Cursor &c = h.cursor;
  if (c.state != Cursor::kOn || !h.exclusive || f.op_depth != 0 || !(f.write_back || f.exclusive_held) ||
      !f.pending.empty() || !h.public_fresh || f.no_index || !key_ready(f, c.key))
    return kNotQuick;
  const KeyDef &k = f.meta.keys[c.key];
  if (k.dups) return kNotQuick;
  int i = 0;
  bool ran_out = false;
  const unsigned char *at = window_next(f, c, k, forward, i, ran_out);
  if (!at) return kNotQuick;
  uint16_t seg = 0;
  uint32_t pos = 0;
  wide_record(k, at, seg, pos);
  // Not yet under the guard: whether one would be armed (no watcher
  // placing a batch) stands for map_armed.
  const unsigned char *m = mapped_record(f, seg, pos, g_watch_busy.load(std::memory_order_relaxed) == 0);
  if (!m) return kNotQuick;
  if (copy_guarded(f, m, reinterpret_cast<unsigned char *>(record), length, c.key, at) != kOk) return kNotQuick;
  step_onto(f, k, c, at, seg, pos, i, forward);
  return kOk;
}

// READ NEXT and READ PREVIOUS.
int next_call(Handle &h, char *record, bool forward, uint32_t &length) {
  const int quick = quick_step(h, record, forward, length);
  if (quick != kNotQuick) return quick;
  return mapped_call(*h.file, [&] { return with_wait(h, [&] { return do_step(h, record, forward, length); }); });
}

int finish(int err) {
  if (err == kOk) {
    clear_error();
    return 1;
  }
  if (err == kDupAltKey) {
    set_error(kDupAltKey);
    return 1;
  }
  return fail(err);
}

int finish_length(int err, uint32_t length) {
  if (err == kOk || err == kDupAltKey) {
    if (err == kOk)
      clear_error();
    else
      set_error(kDupAltKey);
    return static_cast<int>(length);
  }
  return fail(err);
}

}  // namespace

int build_pending(Handle &h) {
  Unmapped unmapped;
  SharedFile &f = *h.file;
  size_t nk = f.meta.keys.size();
  bool any = false;
  for (size_t k = 1; k < nk; ++k)
    if (!f.imeta.built[k]) any = true;
  if (!any) return kOk;
  int err = begin_op(f, true);
  if (err != kOk) return err;
  uint64_t total = f.meta.records;
  for (size_t k = 1; k < nk && err == kOk; ++k) {
    if (f.imeta.built[k]) continue;
    const KeyDef &kd = f.meta.keys[k];
    struct Reject {
      uint16_t seg;
      uint32_t pos;
    };
    kvec<Reject> rejects;
    TreePos p;
    bool found = false;
    Entry start;
    uint64_t done = 0;
    err = tree_seek(f, 0, start.key, 0, false, false, p, found);
    while (err == kOk && found) {
      Entry e0;
      uint32_t len = 0;
      err = tree_entry(f, 0, p, e0);
      if (err == kOk) err = load_record(f, e0.seg, e0.pos, h.work, len, 0, &e0);
      if (err != kOk) break;
      Entry e;
      make_entry(f.meta, static_cast<int>(k), h.work.data(), 0, e);
      bool clash = false;
      if (!kd.dups) {
        TreePos q;
        Entry other;
        err = find_equal(f, static_cast<int>(k), e.key, kd.size, q, other, clash);
        if (err != kOk) break;
      }
      if (clash) {
        rejects.push_back({e0.seg, e0.pos});
      } else {
        if (kd.dups) make_entry(f.meta, static_cast<int>(k), h.work.data(), ++f.meta.dup_seq, e);
        e.seg = e0.seg;
        e.pos = e0.pos;
        err = tree_insert(f, static_cast<int>(k), e);
        if (err != kOk) break;
      }
      if (++done % 10000 == 0) progress(h, static_cast<uint32_t>(k), static_cast<uint32_t>(nk), done, total);
      // The insert changed no tree this walk reads: the primary tree stands.
      err = tree_step(f, 0, p, true, found);
    }
    if (err != kOk) break;
    progress(h, static_cast<uint32_t>(k), static_cast<uint32_t>(nk), done, total);
    for (const Reject &r : rejects) {
      uint32_t len = 0;
      err = load_record(f, r.seg, r.pos, h.work, len);
      if (err != kOk) break;
      kvec<unsigned char> rec(h.work.begin(), h.work.end());
      f.imeta.built[k] = 0;  // its entry was never added
      err = drop_record(f, rec.data(), r.seg, r.pos, k);
      if (err != kOk) break;
      report_duplicate(h, rec.data(), len);
    }
    f.imeta.built[k] = 1;
    f.meta_dirty = true;
  }
  return end_op(f, true, err);
}

}  // namespace keldra

using namespace keldra;

extern "C" {

KELDRA_API int k5_read(void *handle, char *record, int key) {
  Handle *h = as_handle(handle);  // a local handle first: no remote one has its address
  if (!h) return keldra::remote::handle(handle) ? keldra::remote::k5_read(handle, record, key) : fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = mapped_call(*h->file, [&] { return with_wait(*h, [&] { return do_read(*h, record, key, length); }); });
  return finish_length(err, length);
}

KELDRA_API int k5_next(void *handle, char *record) {
  Handle *h = as_handle(handle);  // a local handle first: no remote one has its address
  if (!h) return keldra::remote::handle(handle) ? keldra::remote::k5_next(handle, record) : fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = next_call(*h, record, true, length);
  return finish_length(err, length);
}

KELDRA_API int k5_previous(void *handle, char *record) {
  Handle *h = as_handle(handle);  // a local handle first: no remote one has its address
  if (!h) return keldra::remote::handle(handle) ? keldra::remote::k5_previous(handle, record) : fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = next_call(*h, record, false, length);
  return finish_length(err, length);
}

KELDRA_API int k5_start(void *handle, char *record, int key, int size, int mode) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_start(handle, record, key, size, mode);
  Handle *h = as_handle(handle);
  if (!h || !record) return fail(kParamErr);
  return finish(mapped_call(*h->file, [&] { return run(*h, false, [&] { return do_start(*h, record, key, size, mode); }); }));
}

KELDRA_API int k5_write(void *handle, char *record, int length) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_write(handle, record, length);
  Handle *h = as_handle(handle);
  if (!h || !record) return fail(kParamErr);
  SharedFile &f = *h->file;
  f.write_call = pending_allowed(*h);
  int err = run(*h, true, [&] { return tx_guarded(*h, record, true, [&] { return do_write(*h, record, length); }); });
  f.write_call = false;
  return finish(err);
}

KELDRA_API int k5_rewrite(void *handle, char *record, int length) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_rewrite(handle, record, length);
  Handle *h = as_handle(handle);
  if (!h || !record) return fail(kParamErr);
  return finish(run(*h, true, [&] { return tx_guarded(*h, record, false, [&] { return do_rewrite(*h, record, length); }); }));
}

KELDRA_API int k5_delete(void *handle, char *record) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_delete(handle, record);
  Handle *h = as_handle(handle);
  if (!h || !record) return fail(kParamErr);
  return finish(run(*h, true, [&] { return tx_guarded(*h, record, false, [&] { return do_delete(*h, record); }); }));
}

KELDRA_API int k5_unlock(void *handle) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_unlock(handle);
  Handle *h = as_handle(handle);
  if (!h) return fail(kParamErr);
  {
    LoneScope still(*h->file);
    unlock_all(*h);
  }
  clear_error();
  return 1;
}

KELDRA_API K5ProgressFunc k5_register_progress(K5ProgressFunc routine) {
  K5ProgressFunc old = g_progress;
  g_progress = routine;
  return old;
}

KELDRA_API K5DuplicateFunc k5_register_duplicate(K5DuplicateFunc routine) {
  K5DuplicateFunc old = g_duplicate;
  g_duplicate = routine;
  return old;
}

KELDRA_API int32_t *Akeldra_s_timeout(void) { return &g_timeout; }

}  // extern "C"
