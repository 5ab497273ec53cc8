// vexel-standin's store: file sets kept in the data directory, each data
// file one SQLite database at the file's path (records, indexes, header
// values), each index file a marker file beside it. Open modes and locks
// hold between connections; every name resolves inside the data directory.
#ifndef PLATFORM_VEXELSRV_STORE_H
#define PLATFORM_VEXELSRV_STORE_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "keytable.h"
#include "locktable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vexelsrv {

using Bytes = std::vector<unsigned char>;

// Error numbers the store answers.
enum StoreErr : int {
  kOk = 0,
  kDupKey = 2,        // a unique index already holds the key
  kOpenFail = 12,     // cannot open or create (system error in sys)
  kNotLocked = 41,    // a free of a record this connection holds no lock on
  kNoLock = 42,       // the record is locked by another connection
  kBadWrite = 48,     // writing a file opened read-only
  kNotFound = 101,    // no record satisfies the search
  kNoRecord = 100,    // no current record or no record at a position
  kTooSmall = 153,    // the caller's buffer is too small
  kNoResource = 408,  // no such stored definition
  kKeyRefused = 456,  // enciphered under a file key this server does not hold
  kLockTimeOut = 827, // a waiting lock was not granted within its time-out
};

// How long a lock that waits may wait, and when to stop waiting at once
// (the server ends, the connection's peer left): a wait that ends either
// way answers kLockTimeOut, so that no connection waits for ever and a
// connection whose client died lets its locks go.
struct LockWait {
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
  std::function<bool()> abandon;  // may be empty
  // Whether the wait is over; sleeps (releasing lk) up to 50 ms first
  // unless notified.
  bool over(std::condition_variable &cv, std::unique_lock<std::mutex> &lk) const;
};

struct SegDef {
  int off = 0, len = 0, mode = 0;
};

struct IndexDef {
  int keylen = 0, keytyp = 0, keydup = 0, nulkey = 0, empchr = 0;
  std::vector<SegDef> segs;
  std::string marker;  // the index file this index lives in (a marker file)
};

struct FileDef {
  int reclen = 0, filmod = 0;
  std::vector<IndexDef> idx;
  Bytes packed;  // the packed file-set definition, kept for reopening by name
};

// One data file while some connection has it open.
struct DataFile {
  std::string path;
  sqlite3 *db = nullptr;
  // While a connection's transaction holds the file (tx_owner), db carries
  // its uncommitted work; the other connections read through view, a
  // second handle that sees only what was committed. Both under mu.
  sqlite3 *view = nullptr;
  int tx_owner = -1;
  FileDef def;
  std::vector<std::string> markers;  // the index files' paths
  int excl = -1;             // the connection holding it exclusively
  std::map<int, int> users;  // connection -> number of opens
  std::set<int> readonly;    // connections that opened it read-only
  std::mutex mu;             // one statement sequence at a time
  // Per index: whether a record image belongs to it (unset: every record);
  // conditional indexes set these.
  std::vector<std::function<bool(const Bytes &)>> belongs;
  bool conditions_loaded = false;
  // Indexes from this number on are temporary (TMPIIDXX8): kept in TEMP
  // tables of this open file for temp_owner alone, gone with its close.
  size_t temporary_from = SIZE_MAX;
  int temp_owner = -1;
  // Values of the meta table as the write group open on db read them
  // (nullopt: no such row), for that group alone; a change to the table
  // or a rollback on db empties it too (watch_meta). Under mu.
  std::unordered_map<std::string, std::optional<Bytes>> meta_seen;
  // The record image the last find on db came with (Store::find joins
  // the record row), for the read of that position that follows it: kept
  // only inside a transaction of db that holds its snapshot, good while
  // db's count of changed rows and the file's version stay what they
  // were then; a commit or rollback on db (also to a save point, through
  // forget_meta) and the handle's close forget it. Under mu.
  struct SeenRecord {
    sqlite3 *db = nullptr;  // null: none
    int64_t pos = 0, changes = 0;
    uint32_t version = 0;
    Bytes data;
  } seen;
  // The statement of the last Next or Prev in an index on db inside a
  // write group, left on the entry it answered, so that the next one in
  // the same direction from that entry steps on instead of searching
  // again (a prefetch fill reads a hundred in a row): good while the
  // cursor asked from is that entry and db's count of changed rows, the
  // file's version and the group stay what they were; a commit or
  // rollback (also to a save point) makes it stale, and it is given back
  // at the next find, the group's end, before a change of the tables and
  // with the handle (end_walk). Under mu.
  struct Walk {
    sqlite3_stmt *s = nullptr;  // null: none
    bool cached = false, live = false, next = true;
    int idx = 0, group = 0;
    Bytes key;
    int64_t pos = 0, changes = 0;
    uint32_t version = 0;
  } walk;
  // The write group (see set_write_group) whose save point "vxg" is open
  // on db, 0 for none, -1 for the read transaction a group that only read
  // left open (Store::end_group); under mu.
  int group = 0;
  // The position the next record takes, 0 until it is looked up: past
  // every record there is and every one there was (meta row "hipos"), so
  // that a position is never given twice. Kept in step by the writes, and
  // forgotten by a rollback (forget_meta, the rollback hook), which may
  // take records back. Under mu.
  int64_t next_pos = 0;
  // Per index, whether its table holds each key once (its primary key is
  // the key), so that the insert of an entry is the unique-key check; a
  // table of the older form needs a search first. Empty until looked up;
  // emptied when the tables change. Under mu.
  std::vector<bool> unique_entries;
  // The first index's entries in memory, each with its record image, for
  // the equal searches of a READ by key, which otherwise search two
  // B-trees each time, and while it is kept the unique-key check of a
  // write: db's state, its uncommitted work included, kept in step by
  // Store::add, rewrite and erase. An equal search builds it from the
  // tables; writes alone do not (keeping it costs them more than it saves
  // them). Any other change of the records (the update hook sees it) or
  // of the index's entries (the index calls, drop_keys), a rollback and a
  // failed statement drop it; an equal search builds it again once a
  // quarter of its last size in searches has passed, so that rebuilds
  // cost at most a few rows per search. It answers only inside a
  // transaction of db whose data version is the one it was in step with,
  // its own commits counted (another handle's commit moves the version
  // past them). Only for a unique, lasting first index, and within a
  // bound of bytes per file and one for all open files together
  // (store.cpp). Reads through the committed view never use it. Under mu.
  struct KeyCache {
    bool on = false, refused = false;
    bool tracking = false;  // a change of add, rewrite or erase is under way
    size_t bytes = 0, built = 0, idle = 0;
    uint32_t version = 0, commits = 0;  // db's data version then, db's commits since
    KeyTable table;
  } keys;
  // Entries set aside: writes to a file that was empty when they began,
  // made in write groups outside any connection's transaction, add no
  // entry to their indexes' tables, where a batch of scattered keys
  // changes a page per key and the commit writes each one whole into the
  // log. The first write also writes the meta row "aside", in its own
  // transaction: the file's entries are then those of its records. They
  // are made and put into their tables, sorted, before anything else uses
  // the indexes (settle_pending) and at the file's end, and the row goes;
  // an open finds what a stopped server left and moves it first. The
  // unique indexes' keys set aside are held here (the file began empty,
  // so these are all their keys) for the writes' unique-key checks and the
  // move. Stale: a rollback may have taken records or the row back, so
  // the keys held no longer tell; the next use makes the entries from the
  // records the file holds. Durable: entries aside may stand in the file
  // after a rollback (the row was written or found, or the table
  // "pending" of the earlier form, one row an entry, is there). Under mu.
  struct Pending {
    enum State : unsigned char { kUnknown, kOn, kStale, kOff } state = kUnknown;
    bool durable = false;
    bool marked = false;  // the row "aside" is written
    // Opened with the row "aside" (and nothing in the earlier form's
    // table): the key cache is made from the records, and the entries
    // stay aside until a use needs the tables. Stale while it holds.
    bool recorded = false;
    std::vector<std::unique_ptr<KeyTable>> keys;  // per index; null for one that allows duplicates
    size_t entries = 0, bytes = 0;
  } pending;
  bool big = false;  // the store's record order (Store::big), for the keys the move makes
  ~DataFile();
};

enum class Op { Eq, Ge, Gt, Le, Lt, First, Last, Next, Prev };

// A position in one index: the key and the record position of the entry.
struct Cursor {
  bool valid = false;
  Bytes key;
  int64_t pos = 0;
};

class Store {
 public:
  explicit Store(std::string dir);

  // Resolves a peer's file name inside the data directory: false for a
  // name with a ".." component, an absolute path outside the directory, or
  // a parent directory that is not inside it.
  bool resolve(const std::string &name, std::string &path) const;
  // A data file copied or received to path: the index files it names
  // where it is now (beside it, named as it is named) made when missing.
  void make_markers(const std::string &path);

  // Creates (and opens exclusively for conn) a data file with its indexes.
  int create(int conn, const std::string &name, const std::string &dext, const std::string &iext,
             const FileDef &def, std::shared_ptr<DataFile> &out, int &sys);
  // Opens an existing file set; mode bit 0x1 shared, 0x8 read-only,
  // otherwise exclusive. 12 with system error -8 when another connection's
  // open conflicts.
  int open(int conn, const std::string &name, const std::string &dext, int mode,
           std::shared_ptr<DataFile> &out, int &sys);
  void close(int conn, const std::shared_ptr<DataFile> &f);
  // Changes the mode conn holds an open file in (PUTFIL), read as open
  // reads it: 12 with system error -8 when another connection holds it
  // and the new mode is exclusive.
  int change_mode(int conn, DataFile &f, int mode, int &sys);
  // Deletes a file set that conn holds alone (data file and index markers).
  int remove(int conn, const std::shared_ptr<DataFile> &f);
  // Renames the data file of a set conn holds alone to path `data` (and,
  // when `markers` is not null, its index files to those names, one for
  // one); 12 when another connection has it open (system error -8), a
  // name leaves the data directory or a new name exists (EEXIST).
  int rename(int conn, DataFile &f, const std::string &data, const std::vector<std::string> *markers,
             int &sys);
  // The packed definition kept with the set replaced by one of the same
  // indexes (a rename's: the names it carries).
  void rename_definition(DataFile &f, const Bytes &packed);
  // The index-file paths a definition would have under name.
  bool marker_paths(const std::string &name, const std::string &iext, const FileDef &def,
                    std::vector<std::string> &out) const;
  // Whether conn may write f.
  bool writable(int conn, const DataFile &f) const;

  // Records. Positions are 64-bit; bad is the index whose key clashed.
  int add(DataFile &f, const Bytes &rec, int64_t &pos, int &bad);
  int rewrite(DataFile &f, int64_t pos, const Bytes &rec, int &bad);
  int erase(DataFile &f, int64_t pos);
  int read(DataFile &f, int64_t pos, Bytes &rec);
  int64_t count(DataFile &f);
  // Index or physical (idx -1) order; target only for the key searches.
  int find(DataFile &f, int idx, Op op, const Bytes &target, const Cursor &cur, Cursor &out);
  // Keys of an index from lo to hi (key parts compared).
  int64_t range_count(DataFile &f, int idx, const Bytes &lo, const Bytes &hi);
  // The key an index holds for a record image.
  Bytes make_key(const DataFile &f, int idx, const Bytes &rec) const;

  // Serial numbers and header values.
  int64_t serial(DataFile &f);
  void set_serial(DataFile &f, int64_t v);
  int64_t next_serial(DataFile &f);
  // Key entries of an index alone (the key part of key, at pos): a unique
  // index refuses an equal key (2); a delete with pos -1 takes the first
  // entry of the key and tells its position; 101 when there is none.
  int add_key(DataFile &f, int idx, const Bytes &key, int64_t pos);
  int del_key(DataFile &f, int idx, const Bytes &key, int64_t &pos);
  int64_t key_count(DataFile &f, int idx, bool distinct);
  // The distinct keys of index idx told apart by their first len bytes.
  int64_t prefix_count(DataFile &f, int idx, int len);
  // The entry n places after (n < 0: before) the first entry not below
  // key, in index order.
  int nth_key(DataFile &f, int idx, const Bytes &key, int64_t n, Cursor &out);
  // Key-prefix sets: entries whose key part starts with prefix, in index
  // order (First, Last, Next and Prev after cur); mid: the middle one.
  int set_find(DataFile &f, int idx, const Bytes &prefix, Op op, const Cursor &cur, Cursor &out);
  int set_mid(DataFile &f, int idx, const Bytes &prefix, Cursor &out);
  // Definition bodies kept with the file (a schema map, field names),
  // by kind and alternate number; false when none is stored.
  void put_def(DataFile &f, int kind, int alt, const Bytes &body);
  bool get_def(DataFile &f, int kind, int alt, Bytes &body);
  // Other values kept with the file by name (superfile members, security
  // settings); false when none is stored.
  void put_meta(DataFile &f, const std::string &key, const Bytes &v);
  bool get_meta(DataFile &f, const std::string &key, Bytes &v);
  // The row removed (nothing when there is none).
  void drop_meta(DataFile &f, const std::string &key);

  // Whether records hold integers most significant byte first (the
  // server's flavour 1): their integer segments are compared as such.
  bool big = false;
  // Segment modes whose bytes are an integer in the record's order.
  static bool integer_segment(int mode);
  // The file's record schema, for keys of schema segments (which name a
  // field, not an offset); the server sets it, a store without one keeps
  // such segments at their offsets as before.
  static bool (*schema_of)(DataFile &f, Bytes &schema);
  // A key a client of the other order sent with its integer segments in
  // our byte order, put back in the compared form the store keeps.
  static void native_key(const IndexDef &x, Bytes &t);

  // Drops index idx of a set conn holds alone (12 otherwise): its table
  // and its entry in the stored definition go, the later indexes move
  // down one number; an index file only it lived in is removed
  // (idxadmin.cpp).
  int drop_index(int conn, DataFile &f, int idx);
  // Stores a set's definition again (PUTIFILX8): only one of the same
  // layout (record length, indexes with their key lengths, duplicate
  // rules and segments) is taken, since the store does not rebuild; 454
  // for another layout.
  int put_definition(DataFile &f, const FileDef &def);
  // Adds the indexes of a packed definition (its data file's name empty)
  // to f, their entries built from the records: kept in the stored
  // definition, or with temp for conn alone until drop_temp. 2 when a
  // unique index meets a key twice (bad: which), 12 when another
  // connection has the set or, for lasting ones, while temporary ones
  // exist (idxadmin.cpp).
  int add_indexes(int conn, DataFile &f, const Bytes &packed, bool temp, int &bad);
  // Removes the temporary indexes conn added.
  void drop_temp(int conn, DataFile &f);
  // Builds the entries of every index again from the records.
  int rebuild_indexes(DataFile &f, int &bad);
  // The set's rebuild (RBLIFILX8, CMPIFILX8): every index derived again
  // from the records; with purge a record meeting a key a unique index
  // holds already is removed (purged counts them), else 2 (bad: which
  // index). With given, its indexes and packed form replace the stored
  // definition and markers (when given) become the index files.
  int rebuild_set(DataFile &f, bool purge, const FileDef *given, const std::vector<std::string> *markers, int &bad,
                  int64_t &purged);
  // The index file that index idx lives in deleted (DELFIL of an index):
  // its marker file removed and the entries of every index it holds
  // dropped, until a rebuild makes them again.
  int drop_index_file(DataFile &f, int idx);

  // Record locks: mode 0 frees (41 when conn holds no lock on the
  // record), 2 write lock, 3 write lock waiting, 4 read lock, 11 read
  // lock waiting, 18 frees conn's locks on the file, 22 its write locks
  // on the file; 42 when another connection holds a lock that conflicts;
  // mode 21 answers in *held the mode conn holds the record with (0, 2,
  // 3, 4 or 11); 27 whether another connection holds it (2 a write lock, 3
  // read locks only, 0 none); 28 takes a write lock as a test (42 when
  // another holds it); 25 frees conn's read locks on the file. Another mode
  // is 116.
  // Mode 23 locks the whole file, its kind in pos (2 or 3 write, 4 or 11
  // read; 3 and 11 wait): a write file lock stands against every lock of
  // another connection on the file, a read one against their write locks,
  // both ways; 18 frees it, 22 a write one, 25 a read one.
  // A waiting mode waits as w allows (kLockTimeOut when it ends); without
  // w it waits for ever.
  int lock(int conn, DataFile &f, int64_t pos, int mode, int *held = nullptr, const LockWait *w = nullptr);
  void unlock_all(int conn, DataFile *f = nullptr);
  // True when another connection write-locks the record or holds a write
  // lock on the whole file.
  bool locked_by_other(int conn, DataFile &f, int64_t pos) const;
  // Whether any connection holds a lock on the whole file.
  bool file_locked(const std::string &path) const;
  // The connections holding a lock on a record: the writer, or the
  // readers in connection order.
  std::vector<int> lock_holders(DataFile &f, int64_t pos) const;

  // Connection information: the data files conn has open (path, opens),
  // the connections using the data file at path (conn, opens)
  // (conninfo.cpp); the record locks on it (position, conn, write) and the
  // number of locks conn holds (store.cpp, beside the other lock calls).
  std::vector<std::pair<std::string, int>> open_files(int conn) const;

  // The end of a write group: its writes to every open file committed; a
  // file it only read keeps its read transaction open for the next group.
  void end_group(int group);
  // Those read transactions ended (before a request outside a group).
  void end_idle();
  std::vector<std::pair<int, int>> file_users(const std::string &path) const;
  struct LockEntry {
    int64_t pos;
    int conn;
    bool write;
  };
  std::vector<LockEntry> file_locks(const std::string &path) const;
  int locks_held(int conn) const;

 private:
  std::string dir_, real_;
  mutable std::mutex mu_;
  std::condition_variable lock_cv_;
  std::map<std::string, std::weak_ptr<DataFile>> open_;
  LockTable locks_;  // record locks; under mu_
  // Whole-file locks by data file path (mode 23), kept apart from the
  // record locks; under mu_.
  struct FileLock {
    int writer = -1;
    std::set<int> readers;
  };
  std::map<std::string, FileLock> whole_;
  // Whether another connection's file lock, or record lock when file is
  // set, stands against conn's lock (write or read) on f; under mu_.
  bool whole_clash(int conn, const std::string &path, bool write) const;
  bool records_clash(int conn, const std::string &path, bool write) const;
  int lock_file(int conn, DataFile &f, int kind, std::unique_lock<std::mutex> &lk, const LockWait *w);
  void free_file_lock(int conn, const std::string &path, bool writes, bool reads);
  int load(DataFile &f);
  // The data files open now.
  std::vector<std::shared_ptr<DataFile>> live_files() const;
};

// The connection the calling thread serves: reads of the store choose
// their handle by it (see DataFile::view). Set once by each connection's
// thread; -1 (the default) reads as no connection.
void set_thread_conn(int conn);
// A prepared statement for sql on db, from the handle's cache (cached
// true) or, while the cached one is in use, one of its own; null when sql
// does not prepare. Given back with stmt_give (reset or finalised). A
// handle's cached statements go with its close in the store.
sqlite3_stmt *stmt_take(sqlite3 *db, const std::string &sql, bool &cached);
void stmt_give(sqlite3_stmt *s, bool cached);

// The write group of the calling thread (0: none). The reads and writes
// of a group (add, rewrite, erase) outside any connection's transaction
// share one SQLite transaction per file, committed by Store::end_group, so
// that a request that reads or adds many records begins and commits once. A connection's transaction
// joining the file, a rename, a removal and the file's end commit it
// first.
void set_write_group(int group);
// Commits the group open on f, if any; the caller holds f.mu.
void flush_group(DataFile &f);
// The handle a read of the calling thread's connection goes through:
// the committed view while another connection's transaction holds f,
// else f.db (also for a temporary index idx, kept in db alone). The
// caller holds f.mu.
sqlite3 *read_db(DataFile &f, int idx = -1);

// The value of row k of f's meta table (false when there is none), read
// through read_db; the caller holds f.mu.
bool meta_value(DataFile &f, const std::string &k, Bytes &out);
// Forgets the meta values, the record image, the walk, the key cache and
// the next position f keeps (after a rollback to a save point).
void forget_meta(DataFile &f);
// The index entries f's writes set aside (DataFile::pending) moved into
// their indexes' tables, inside the transaction open on f.db if any: a
// call to make before any use of the indexes' tables but the writes of
// Store::add. False when the move failed (the entries stay aside and the
// next call tries again). The caller holds f.mu.
bool settle_pending(DataFile &f);
// The columns of an index's table: a unique index's keeps each key once,
// so that a second entry with the key is refused by the insert itself.
std::string index_columns(bool unique);
// After the record at pos is gone (a delete, a purge), so that the
// position is not given again when it was the highest; the caller holds
// f.mu.
void keep_high_position(DataFile &f, int64_t pos);
// Drops f's key cache (DataFile::keys): for a change of the first index's
// entries other than a record's own; the caller holds f.mu.
void drop_keys(DataFile &f);
// Gives back the statement of f's walk (before the tables change, at the
// group's end, before the handle closes); the caller holds f.mu.
void end_walk(DataFile &f);

// The serial-number field of a definition (its first serial segment):
// false when it has none.
bool serial_field(const FileDef &def, int &off, int &len);

// The definition stored for a file set from its packed form; false when
// the form does not unpack.
bool def_from_packed(const Bytes &packed, FileDef &def, std::string &name);

}  // namespace vexelsrv

#endif
