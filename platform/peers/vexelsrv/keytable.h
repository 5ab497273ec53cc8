// The store's key cache table: a key's bytes to a record's position and
// image. A search of a map of nodes touches a bucket, a node and the
// image's own buffer, each a cache and page miss in a table of a few
// hundred thousand records; here a search touches one slot and one entry,
// the entry holding its key and image side by side in one arena.
#ifndef PLATFORM_VEXELSRV_KEYTABLE_H
#define PLATFORM_VEXELSRV_KEYTABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vexelsrv {

class KeyTable {
 public:
  // An entry as a search finds it; image points into the table and stays
  // valid until the table's next change.
  struct Hit {
    int64_t pos = 0;
    const unsigned char *image = nullptr;
    size_t len = 0;
  };

  KeyTable() = default;
  ~KeyTable();
  KeyTable(const KeyTable &) = delete;
  KeyTable &operator=(const KeyTable &) = delete;

  // Room for about n entries of this many image bytes each, so that a
  // table built from a file grows nothing on the way; false when the
  // memory is not there (the table is as before).
  bool reserve(size_t n, size_t image_bytes);
  // key's entry, when there is one.
  bool find(const unsigned char *key, size_t klen, Hit &hit) const;
  // key's entry set to pos and image, added or replaced (*replaced: the
  // replaced image's length, none for an added entry); false when the
  // memory is not there (the table is then as before).
  bool put(const unsigned char *key, size_t klen, int64_t pos, const unsigned char *image, size_t len,
           std::optional<size_t> *replaced = nullptr);
  // Removes key's entry when it is the record's at pos (*len: its image's
  // length): whether it did.
  bool erase(const unsigned char *key, size_t klen, int64_t pos, size_t *len = nullptr);
  size_t size() const { return live_; }
  // Empty, its memory given back.
  void clear();
  // f(key, key length, position) for every entry, in no order; the table
  // stays as it is.
  void each(const std::function<void(const unsigned char *, size_t, int64_t)> &f) const;

  // The entries in key order (keys compared byte by byte, a shorter one
  // first when it is the other's start, as SQLite orders blobs), for the
  // walks of a READ NEXT or PREVIOUS. A change that adds, removes or moves
  // an entry loses the order; in_order makes it again once the steps
  // asked since number an eighth of the entries, so that a file that is
  // written and walked in turns pays at most that share of a sort (or at
  // once, now).
  bool in_order(bool now = false);
  // The entry after (next) or before the place of key and pos in key
  // order, its key in *hit_key and *hit_klen: an entry of key itself
  // comes after when its position is above pos (before, below). Only
  // while in order.
  bool step(const unsigned char *key, size_t klen, int64_t pos, bool next, Hit &hit, const unsigned char **hit_key,
            size_t *hit_klen);
  // The first (or last) entry in key order, as step answers; only while
  // in order.
  bool edge(bool first, Hit &hit, const unsigned char **hit_key, size_t *hit_klen);

 private:
  // A slot: the key's hash's high half, and its entry's arena offset in
  // 8-byte units plus one (0 an empty slot, kGone a removed one).
  struct Slot {
    uint32_t hash;
    uint32_t at;
  };
  static constexpr uint32_t kGone = 0xFFFFFFFFu;

  struct Entry;  // in the arena: position, lengths, then key and image
  Entry *entry(uint32_t at) const;
  // The slot of key (its entry's), or of where it would go (the first
  // removed slot on its way, else the empty one that ends it).
  size_t probe(const unsigned char *key, size_t klen, uint64_t h, bool &found) const;
  bool grow_slots(size_t want);
  bool arena_room(size_t bytes);
  // The arena rewritten with the live entries alone, when removed and
  // replaced ones hold more than the live ones.
  void compact();
  void lose_order() {
    order_.clear();
    ordered_ = false;
  }

  Slot *slots_ = nullptr;
  size_t cap_ = 0;  // slots, a power of two
  size_t live_ = 0, gone_ = 0;
  unsigned char *arena_ = nullptr;
  size_t arena_cap_ = 0, arena_used_ = 0, garbage_ = 0;
  // The live entries' arena offsets (as in the slots) in key order, while
  // ordered_; the place of the last step's answer, where the next step of
  // a walk begins to look; the steps asked since the order was lost.
  std::vector<uint32_t> order_;
  bool ordered_ = false;
  size_t hint_ = 0, unordered_steps_ = 0;
};

}  // namespace vexelsrv

#endif
