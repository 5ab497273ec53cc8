// The move of a file's index entries set aside into their index tables
// idx0, idx1, ...: from the keys held, from the records (the store makes
// those rows) or from the earlier form's table "pending" (index number,
// key, position). SQLite's own sort of a few hundred thousand entries
// costs three times the inserts that follow it; here the rows are sorted
// in memory and handed to one INSERT ... SELECT per index through a table
// of the handle that reads them from memory, so that the inserts stay
// inside SQLite.
#ifndef PLATFORM_VEXELSRV_ENTRYMOVE_H
#define PLATFORM_VEXELSRV_ENTRYMOVE_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keytable.h"

namespace vexelsrv {

// Makes the handle ready for move_entries (its reading table registered):
// false when SQLite refused it.
bool entry_move_ready(sqlite3 *db);

// Inserts index ix's entries set aside into its table idx<ix>, in the
// order of the key (as SQLite orders blobs), then of the position: from
// kept, the index's keys held in memory (all its entries), when given;
// else from the rows of "pending" for the index, chunk rows at most (or
// about 64 MiB of keys) read, sorted and inserted at a time, in the
// table's own order. "pending" is left as it was. False when a statement
// failed, the handle was not made ready or the memory was not there; the
// caller's save point then takes back what was inserted.
bool move_entries(sqlite3 *db, size_t ix, const KeyTable *kept, size_t chunk);

// An entry to insert: its key's bytes, which stay where they are until the
// insert has ended, and its record's position (head: the insert's own).
struct EntryRow {
  const unsigned char *key;
  size_t len;
  int64_t pos;
  uint64_t head = 0;
};
// The rows sorted and inserted into idx<ix>: false as for move_entries.
bool insert_entries(sqlite3 *db, size_t ix, std::vector<EntryRow> &rows);

// Entries gathered a chunk at a time, their keys copied (the source's
// bytes go with its next step), then inserted and the chunk emptied.
// Throws std::bad_alloc when the memory is not there.
class EntryChunk {
 public:
  void add(const unsigned char *key, size_t len, int64_t pos) {
    at_.push_back(keys_.size());
    keys_.insert(keys_.end(), key, key + len);
    rows_.push_back(EntryRow{nullptr, len, pos});
  }
  size_t size() const { return rows_.size(); }
  size_t key_bytes() const { return keys_.size(); }
  // The chunk's entries inserted into idx<ix>, as insert_entries does.
  bool insert(sqlite3 *db, size_t ix);

 private:
  std::vector<unsigned char> keys_;
  std::vector<size_t> at_;  // each row's key's offset in keys_, which moves as it grows
  std::vector<EntryRow> rows_;
};

}  // namespace vexelsrv

#endif
