// The library's inner model of an open indexed file: the header kept in
// memory, the page cache over the segment files, the index trees and the
// record locks. One SharedFile per file per process, shared by its handles.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>


#include "keldra/keldra.h"
#include "platform/linked/keldra/internal/kalloc.h"
#include "platform/linked/keldra/internal/leaf.h"
#include "support/stdlib/internal/endian.h"

namespace keldra {

// File error numbers of the support library's error word.
enum Err : int {
  kOk = 0,
  kSysError = 1,
  kParamErr = 2,
  kTooManyFiles = 3,
  kModeClash = 4,
  kRecLocked = 5,
  kBroken = 6,
  kDuplicate = 7,
  kNotFound = 8,
  kUndefRecord = 9,
  kDiskFull = 10,
  kFileLocked = 11,
  kRecChanged = 12,
  kMismatch = 13,
  kNoMemory = 14,
  kMissingFile = 15,
  kPermission = 16,
  kNoSupport = 17,
  kNoLocks = 18,
  kNoticeBroken = 100,
  kDupAltKey = 101,
  // Inside the library only: a header whose layout mark this library does
  // not know. Reported as 13 with kNewerFormat as the internal number.
  kNewerLayout = 1000,
  // Inside the library only: a keyed read met a bad record header.
  // Reported as 6 with the internal number 80 to 85 (kBadRecord + reason).
  kBadRecord = 1080,
};
constexpr int kNewerFormat = 1000;  // internal number of 13: a newer format

// Sets the file error words: number, internal number (the OS errno or 0).
void set_error(int number, int internal = 0);
void clear_error();
// The one place where errno becomes a file error number.
int errno_to_err(int os_errno);

// ---------------------------------------------------------------- format
struct KeyDef {
  int segments = 0;
  bool dups = false;
  int size = 0;  // total key bytes
  uint16_t sizes[K_MAX_SEGMENTS] = {};
  uint32_t offsets[K_MAX_SEGMENTS] = {};
};

// One past the last byte of segment s in the record, in 64 bits: offsets
// come from files and callers, and their 32-bit sum with a size can wrap
// below a record length it lies far beyond.
inline uint64_t segment_end(const KeyDef &k, int s) { return uint64_t{k.offsets[s]} + k.sizes[s]; }

// Own header bits (flags field).
constexpr uint16_t kFlagInUpdate = 1;  // an update was under way
constexpr uint16_t kFlagBroken = 2;    // found in update by a first opener
constexpr uint16_t kFlagCollate = 4;   // the description carries a table

// The layout mark (a field of the library's own): which index layout a
// file's leaves may take. 0: files written before the mark (fixed-width
// leaves, and packed ones once changed by a library that packs); 1: packed
// leaves (level byte 0x80) beside fixed-width ones. A file whose mark is
// above what the library knows is of a newer format and is refused.
constexpr uint16_t kLayoutBeforeMark = 0, kLayoutPacked = 1, kLayoutKnown = kLayoutPacked;

// Everything the 512-byte header and the description area hold.
struct FileMeta {
  uint16_t version = 5;
  uint16_t block_factor = 8;
  uint32_t file_size = 0;
  uint16_t data_segments = 0;
  uint32_t first_pos = 0;
  uint16_t first_seg = 0;
  uint32_t deleted_pos = 0;
  uint16_t deleted_seg = 0;
  uint32_t abandoned_pos = 0;
  uint16_t abandoned_seg = 0;
  uint32_t records = 0, deleted = 0, abandoned = 0;
  uint16_t users = 0;
  uint32_t nodes = 0, free_nodes = 0, node_space = 0;
  uint32_t segment_size = 0;
  uint8_t rec_header = K_REC_HEADER_V5;
  uint8_t key_field = 0;
  // The library's own fields.
  uint32_t max_rec = 0, min_rec = 0;
  uint16_t compress = 0, encrypt = 0;
  uint32_t prealloc = 0, extension = 0;
  uint16_t flags = 0;
  uint32_t change = 0;    // raised by every update that reached the disk
  uint32_t dup_seq = 0;   // last duplicate sequence number given
  uint16_t index_segments = 0;
  uint16_t layout = kLayoutPacked;
  char comment[31] = {};
  kvec<KeyDef> keys;
  unsigned char collate[256] = {};
};

void encode_header(const FileMeta &m, unsigned char *h);
// kOk, kMismatch, or kNewerLayout for a layout mark above kLayoutKnown.
int decode_header(const unsigned char *h, FileMeta &m);
// The change counter of a header (false: not a version-5 header).
bool header_change(const unsigned char *h, uint32_t &change);
// Whether a header read from the disk is marked "in update".
bool header_in_update(const unsigned char *h);
// The count of processes that have the file open and may write it.
uint16_t header_users(const unsigned char *h);
void set_header_users(unsigned char *h, uint16_t users);
// Description area (keys, table) at K_HEADER_SIZE; its length.
kvec<unsigned char> encode_description(const FileMeta &m);
int decode_description(const unsigned char *d, size_t length, FileMeta &m);
uint32_t description_end(size_t key_count);  // first record position
int leaf_capacity(const KeyDef &k, uint32_t block_size);
// Smallest block factor at least `wanted` in which every key's nodes hold 4.
int block_factor_for(const kvec<KeyDef> &keys, int wanted);

// Index segment header.
struct IndexMeta {
  uint32_t block_count = 0;  // blocks in use (block n at 512 + n * size)
  uint32_t roots[K_MAX_KEYS] = {};
  uint8_t heights[K_MAX_KEYS] = {};
  uint8_t built[K_MAX_KEYS] = {};  // 0: entries still to add (bulk load)
};
void encode_index_header(const FileMeta &m, const IndexMeta &x, unsigned char *h);
int decode_index_header(const unsigned char *h, size_t keys, IndexMeta &x);
void encode_segment_header(int kind, int number, unsigned char *h);

// ----------------------------------------------------------- record codec
struct RecHeader {
  uint32_t stored = 0, data = 0;
  uint8_t flags = 0;
  uint32_t link_pos = 0;  // chain or scrambling key
  uint16_t link_seg = 0;
};
void encode_rec_header(const RecHeader &r, unsigned char *p);
RecHeader decode_rec_header(const unsigned char *p);
// Compresses src into dst (room: ki_check_record_size); the length.
size_t compress_body(const unsigned char *src, size_t n, unsigned char *dst);
// -1 when the body does not expand into at most cap bytes.
long expand_body(const unsigned char *src, size_t n, unsigned char *dst, size_t cap);
void scramble(unsigned char *p, size_t n, uint8_t key);
void descramble(unsigned char *p, size_t n, uint8_t key);

// A hint to the processor to bring a cache line in. Written out, since the
// compiler drops its builtin in this setting.
inline void prefetch(const void *p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

// ------------------------------------------------------------ page cache
// Segment files: id 0..n data segments, kIndexFile + n index segments.
constexpr uint32_t kIndexFile = 0x10000;
constexpr uint32_t kDataPage = 4096;
// Bytes before each page's bytes in a journal entry.
constexpr size_t kJournalEntryHead = 24;

struct Page {
  uint64_t id = 0;
  bool dirty = false;
  kvec<unsigned char> bytes;
  // The page's first on_disk bytes as the disk holds them (copied at the
  // load and at each write), so that the journal takes the bytes an update
  // writes over from memory instead of reading them back.
  kvec<unsigned char> disk;
  size_t on_disk = 0;
};

class SharedFile;

// Index blocks and data pages are kept in two lists, least recently used
// last: the index gets the K_BUFFERS pages, data pages (appends and records
// written but not yet on disk) a few of their own, so that a stream of
// writes does not push the index out.
class PageCache {
 public:
  explicit PageCache(SharedFile &f) : file_(f) {}
  PageCache(const PageCache &) = delete;
  PageCache &operator=(const PageCache &) = delete;
  void set_capacity(size_t pages) {
    capacity_[1] = pages < 16 ? 16 : pages;
    dirty_.reserve(capacity_[1]);
  }
  // A page, loaded when needed; null with the error set on failure. The
  // pointer stays valid until a later get evicts the page.
  Page *get(uint32_t file, uint32_t page, int &err);
  // Marks a page changed. While `track` is on (a lone holder's update held
  // back across calls), pages newly changed are noted, so that the end of
  // the call readies just those for a write-back by the watcher thread.
  void touch(Page *p) {
    if (p->dirty) return;
    if (track) {
      try {
        fresh_.push_back(p->id);
      } catch (const std::bad_alloc &) {
        untracked_ = true;  // the next readying walks every page
      }
    }
    p->dirty = true;
  }
  bool track = false;
  // Readies what flush_all will need (its lists, each changed page's copy
  // of the disk, the journal's room and marks), so that it can run on the
  // watcher thread without allocating. kOk or kNoMemory.
  int prepare_unattended();
  bool has(uint32_t file, uint32_t page) const { return map_.count((uint64_t{file} << 32) | page) != 0; }
  // Writes the dirty pages in an order that keeps the disk readable after
  // a kill at any write: data pages, then index blocks made since
  // mark_blocks, then (when there were such) the index header, then the
  // other index blocks, upper levels first, each level in the order the
  // operation last touched them.
  int flush_all();
  // Index blocks from `blocks` on are new: nothing on the disk leads to them.
  void mark_blocks(uint32_t blocks) { old_blocks_ = blocks; }
  void drop_all();  // forgets every page (none may be dirty)
  // Data pages held (written or to be written): while there are none, the
  // disk holds every record as it is.
  size_t data_pages() const { return lru_[0].size(); }
  // The lowest and highest page of data segment `file` that the cache
  // holds (lo > hi: none of its pages).
  void data_span(uint32_t file, uint32_t &lo, uint32_t &hi) const {
    lo = UINT32_MAX;
    hi = 0;
    for (const Page &p : lru_[0]) {
      if ((p.id >> 32) != file) continue;
      const uint32_t pg = static_cast<uint32_t>(p.id);
      lo = pg < lo ? pg : lo;
      hi = pg > hi ? pg : hi;
    }
  }
  // Raised whenever a page leaves the cache: a Page pointer taken under an
  // unchanged generation is still valid.
  uint64_t generation() const { return generation_; }
 private:
  int write_out(Page &p);
  int evict_one(int kind);
  SharedFile &file_;
  size_t capacity_[2] = {32, 256};  // data, index
  klist<Page> lru_[2];          // front: most recent
  kmap<uint64_t, klist<Page>::iterator> map_;
  kvec<unsigned char> spare_, spare_disk_;  // buffers of the last page evicted
  kvec<Page *> dirty_;         // flush_all's list of dirty index blocks
  kvec<uint64_t> fresh_;       // pages changed since the last readying
  bool untracked_ = false;
  uint64_t generation_ = 0;
  uint32_t old_blocks_ = 0xFFFFFFFFu;
};

// ---------------------------------------------------------------- trees
struct Entry {  // the comparable part of an index entry and its record
  unsigned char key[K_MAX_KEY_SIZE + 4];
  uint16_t seg = 0;
  uint32_t pos = 0;
};

struct TreePos {  // a leaf slot
  uint32_t block = 0;
  int index = 0;
};

// Where a write's duplicate test found that an entry goes (valid: the key
// has no duplicates and was absent), while the key's tree is at version.
struct InsertSlot {
  TreePos at;
  uint64_t version = 0;
  bool valid = false;
};

// ---------------------------------------------------------------- handles
struct Handle;

// Entries of a leaf in the wide form (the comparable part, the record's
// segment and position) for a reader stepping along it: entries
// [first, first + n) of the leaf's count at ents, in the leaf itself
// (fixed-width leaves) or decoded into buf (packed ones).
// A copy has no window (its entries would be the original's).
struct LeafWindow {
  const unsigned char *ents = nullptr;
  int first = 0, n = 0, count = 0;
  kvec<unsigned char> buf;
  LeafWindow() = default;
  LeafWindow(const LeafWindow &) {}
  LeafWindow &operator=(const LeafWindow &o) {
    if (this != &o) ents = nullptr;
    return *this;
  }
};

struct Cursor {
  enum State { kNone, kStart, kBefore, kOn, kAfter } state = kNone;
  int key = 0;
  Entry entry;
  TreePos at;          // where entry was seen
  uint64_t version = 0;  // tree version when `at` was valid
  // Entries of at.block's leaf, valid while the tree version and the
  // cache's generation stay as they were (win.ents null: none).
  LeafWindow win;
  uint64_t leaf_gen = 0;
};

// A segment mapped for reading: records and index blocks that the cache
// does not hold are read straight from the operating system's pages (no
// system call, no copy of the page).
struct DataMap {
  unsigned char *base = nullptr;
  size_t valid = 0;  // bytes known to be in the file
  bool failed = false;
};

// Records that the writes of a lone exclusive open hold back, so that a
// batch of inserts reaches the data segments in key order and a later read
// in key order walks the data forward. Placed (drain_pending) before any
// other call on the file runs, when the batch is full, and at close or
// sync. Duplicate keys are refused at the write, against the index and the
// batch.
struct PendingWrites {
  struct Item {
    uint32_t off = 0, len = 0;  // chunk << 20 | offset in it; length
    bool placed = false;        // stored by a drain that then failed
  };
  kvec<kvec<unsigned char>> chunks;  // the records, back to back
  size_t held = 0;                   // their bytes
  int lost = 0;  // the error of a record placed without its entries
  kvec<Item> items;            // in the order written
  kvec<uint32_t> seqs;         // per item and key: its duplicate number
  kvec<kvec<uint32_t>> slots;  // per key: hash table of item index + 1
  bool empty() const { return items.empty(); }
};

// The journal of the update under way (journal.cpp): where it stands and
// what the update began with.
struct Journal {
  int fd = -1;
  bool open = false;     // an update has begun
  bool written = false;  // its header is in the journal file
  uint32_t nonce = 0, change = 0;  // the update's, for its entries' checksums
  uint64_t end = 0;  // where the next entry goes
  kvec<unsigned char> head;
  kvec<int32_t> data_ends;  // the ends the update began with
  int64_t index_end = 0;
  kmap<uint64_t, bool> saved;  // pages whose bytes are saved (true)
  kvec<unsigned char> buf;
};

// The images of the synced state (journal.cpp, "<name>.sjn"): the bytes
// the file held at its last sync point, each saved and forced before the
// first write over it after that point, so that a machine that loses power
// finds the file as it was synced. One epoch runs from a sync point to the
// next, shared by every process of the file.
struct SyncImages {
  int fd = -1;
  bool open = false;    // this process knows the epoch under way
  bool verify = false;  // a shared call: another process may have ended it
  uint32_t nonce = 0;
  kvec<int32_t> data_ends;  // the ends the epoch began with
  int64_t index_end = 0;
  kvec<uint64_t> saved;  // pages whose images are forced (sorted)
  kvec<unsigned char> buf;
};

class SharedFile {
 public:
  SharedFile() : cache(*this) {}
  ~SharedFile();
  SharedFile(const SharedFile &) = delete;
  SharedFile &operator=(const SharedFile &) = delete;

  kstring path;
  dev_t dev = 0;
  ino_t ino = 0;
  bool writable = false;
  bool no_index = false;
  kvec<int> data_fds;      // per data segment
  kvec<int32_t> data_ends; // logical end of each data segment
  kvec<int> index_fds;
  kvec<int64_t> index_ends;   // index files may pass 2 GiB
  kvec<int32_t> index_sizes;  // the same, as the handle shows them
  int lock_desc = -1;             // layer descriptor for byte-range locks
  int slot = -1;                  // user slot held by this process
  bool exclusive_held = false;
  FileMeta meta;
  IndexMeta imeta;
  PageCache cache;
  kvec<uint64_t> tree_versions;
  kvec<K5KeyInfo> key_info;
  kvec<Handle *> handles;
  // Record locks of this process: record address -> owning handle.
  kmap<uint64_t, Handle *> locks;
  bool write_back = false;  // exclusive: pages stay until close or sync
  kvec<unsigned char> scratch;  // record bodies on their way in
  kvec<unsigned char> body;     // and out
  kvec<DataMap> maps;           // per data segment
  DataMap index_map;            // index segment 0
  uint32_t cap = 0, cap_of = 0;  // room of the largest stored record, for max_rec cap_of
  PendingWrites pending;
  Journal journal;
  SyncImages synced;
  // A file of this one (a segment, the images) was made since the last
  // sync point: the next one forces the directory too.
  bool dir_dirty = false;
  // The header write under way only counts an opener in or out.
  bool users_write = false;
  // Bytes written to the data (0) and index (1) segments since the system
  // was last asked to start writing them back.
  uint64_t unkicked[2] = {0, 0};
  void start_writeback(int fd, int kind, size_t bytes);
  // The entry the last seek in a packed leaf stood on, decoded on the way,
  // for the tree_entry that follows (valid while the key's tree version
  // is the same).
  struct SeekHit {
    int key = -1;
    uint32_t block = 0;
    int index = -1;
    uint64_t version = 0;
    unsigned char wide[K_MAX_KEY_SIZE + 10];
  } hit;
  // A data page the cache was last found not to hold, with the cache's
  // generation and data-page count then: while both are the same, no data
  // page came or went, so the page is still not held and a read of a record
  // on it (the next of a key-order scan, mostly) need not ask the cache.
  // Under the same two, the span of the segment's pages the cache holds
  // (lo..hi, when spanned) answers for every page outside it: records read
  // in an order that is not the order they lie in (a scan of records
  // written at random, a keyed read) ask the cache only inside the span.
  struct UncachedPage {
    uint64_t generation = ~uint64_t{0};
    size_t pages = 0;
    uint32_t seg = 0, page = 0;
    bool spanned = false;
    uint32_t lo = 0, hi = 0;
  } uncached;
  bool write_call = false;  // a write runs: the batch stays held
  bool meta_dirty = false;
  // The index header as this process last read or wrote it. Every other
  // update of the file raises the change counter or leaves its mark, and
  // either makes begin_op forget it: while known, writing the same bytes
  // again is skipped (the mark "in update" lives in the file's header).
  unsigned char index_header_seen[K_HEADER_SIZE] = {};
  bool index_header_known = false;
  int op_depth = 0;
  bool op_modified = false;
  // Inside a shared call: the header read under the gate counts no other
  // process that may write the file, so none holds a record or key lock
  // and none can take one before the gate is given back. Lock tests then
  // skip the kernel; locks taken still go to it.
  bool alone_in_op = false;
  // The file's only opener keeps the gate between its calls (lone.cpp):
  // kLoneNot, kLoneIdle (held, no call under way) or kLoneInCall. Moved
  // by this thread and by the watcher that hands the file over.
  std::atomic<int> lone{0};
  std::atomic<bool> lone_wanted{false};  // an opener waits: hand over after the call
  // The first data segment's descriptor, for the watcher's look at the
  // arrival byte: data_fds grows (and moves) under a held call while the
  // watcher looks, so the watcher never reads the vector itself. Set
  // under the watcher's mutex when the file is held.
  int lone_fd = -1;
  uint32_t lone_backoff = 0;  // calls before the next try to keep the gate
  // A held call's update left open for the next calls: the mark "in
  // update" is on the disk, the changed pages held back, until the update
  // ends (the hand-over, close, sync, commit) with end_lone_update.
  bool lone_update = false;
  // A write-back by the watcher that failed: the next call reports it.
  std::atomic<int> lone_failed{0};
  // Hashes of the transaction's key locks on this file (txlog.cpp).
  kvec<uint32_t> key_hashes;
  // Parking (k5_park): every handle of the file idle between statements
  // that the caller keeps for its next use. kParkNone (in use), kParked
  // (the process still holds its slot; the watcher gives it up when
  // another process arrives), kParkReleasing (the watcher at it) or
  // kParkReleased (no slot, no gate, no locks: the next use joins again,
  // after making sure the name still leads to this file).
  std::atomic<int> park{0};
  size_t parked_handles = 0;
  bool park_listed = false;  // on the watcher's list (until the last close)
  int park_fd = -1;          // the first data segment's, for the watcher's look

  uint32_t block_size() const { return meta.block_factor * 512u; }
  int fd_for(uint32_t file, bool create, int &err);
};

struct Handle {
  K5Handle pub;  // first: its first word belongs to the runtime
  SharedFile *file = nullptr;
  int mode = 0;
  int access = 0;  // low two bits
  bool exclusive = false, mass = false, bulk = false, multiple = false;
  Cursor cursor;
  kvec<uint64_t> held;  // record locks held
  bool parked = false;  // k5_park: idle until k5_unpark
  bool past_end = false;
  bool public_fresh = false;  // pub filled since the file last changed
  kvec<unsigned char> work;  // record work buffer
  kvec<Entry> entries;       // index entries of a write
  kvec<InsertSlot> slots;    // and their places
  // Inside one logged write (tx_guarded), so that the write and its
  // transaction lock walk the primary key's tree once between them: the
  // before-image found the key absent (the write need not look again), and
  // where the write stored the record (the lock need not look it up).
  bool tx_key_absent = false;
  InsertSlot tx_slot;  // where the before-image's look found the key goes
  bool tx_stored = false;
  // The undo of a transaction on a file whose primary key takes
  // duplicates sets a key's record by its duplicate number: while set, a
  // read, rewrite or delete by key 0 takes the entry of that number (not
  // the key's first), and a write gives the record that number.
  uint32_t dup_target = 0;
  uint16_t tx_seg = 0;
  uint32_t tx_pos = 0;
};

inline uint64_t rec_addr(uint16_t seg, uint32_t pos) { return (uint64_t{seg} << 32) | pos; }

// Lock bytes of the layer descriptor (and of every descriptor of the file:
// the system's locks belong to the process and the file). From kLockBase:
// user slots [0, 1024), the exclusive byte at 2048, the arrival byte at
// 3072 (held shared by every opener until it has its slot), the gate at
// 4096. Record locks from kRecordBase, transaction key locks from kKeyBase.
constexpr long long kLockBase = 0x7000000000LL;
constexpr long long kSlots = 1024;
constexpr long long kExclusiveByte = kLockBase + 2048;
constexpr long long kArrivalByte = kLockBase + 3072;
constexpr long long kGateByte = kLockBase + 4096;
constexpr long long kRecordBase = 0x8000000000LL;
constexpr long long kKeyBase = 1LL << 50;

// lone.cpp: a shared open that is the file's only opener keeps the gate
// between calls. States of SharedFile::lone.
// kLoneHanding: the watcher is handing the file over (writing back what
// the holder held back); a call waits until it is done.
constexpr int kLoneNot = 0, kLoneIdle = 1, kLoneInCall = 2, kLoneHanding = 3;
// States of SharedFile::park.
constexpr int kParkNone = 0, kParked = 1, kParkReleasing = 2, kParkReleased = 3;
// The file's handles are all parked: the watcher looks at the arrival byte
// for it from now on (until park_unlist). False: no watcher to be had.
bool park_watch(SharedFile &f);
void park_unlist(SharedFile &f);
// With the state moved from kParked to kParkReleasing by the caller: what a
// lone holder held back written out, the process's users count, slot and
// gate given up; then kParkReleased. unattended: on the watcher.
void park_release(SharedFile &f, bool unattended);
// Waits while the watcher releases the file.
void park_wait_releasing(SharedFile &f);
void lone_wait_handing(SharedFile &f);
// At a call's start: true when the file is held (now kLoneInCall): the gate
// is this process's and the file as it left it.
inline bool lone_enter_call(SharedFile &f) {
  int idle = kLoneIdle;
  if (f.lone.compare_exchange_strong(idle, kLoneInCall, std::memory_order_acq_rel)) return true;
  if (idle == kLoneHanding) lone_wait_handing(f);
  return false;
}
// Whether a held call's update may stay open after the call: a writable
// file none of whose handles keeps before-images, no undo of a
// transaction under way.
bool lone_may_hold_back(const SharedFile &f);
// Ends the update a lone holder left open: the held-back pages written in
// the safe order, the header without the mark. On the watcher thread
// (unattended) it allocates nothing and leaves the transaction log alone.
// durable: a sync point (k5_sync, a close that keeps other handles, a
// commit with logging): forced, as the README's table says.
int end_lone_update(SharedFile &f, bool unattended = false, bool durable = false);
// Places a lone holder's batch before its update ends; one that cannot be
// placed is forgotten and its error returned (the update then keeps its mark).
int place_lone_batch(SharedFile &f);
// The thread is the watcher's, writing back a file it hands over: no write
// ahead of the transaction log (the file keeps no before-images).
extern thread_local bool t_unattended;
// At the end of a held call: idle again, or, when an opener waits or the
// call failed (kept is false), handed over.
void lone_leave_call(SharedFile &f, bool kept);
// At the end of a shared call that was alone, under the gate: keeps the gate
// when no other process has the file open or is opening it. True: kept.
bool lone_try_hold(SharedFile &f);
// The file's last handle closes: no longer held (its gate stays taken, for
// the close to give back).
void lone_forget(SharedFile &f);
// An opener's arrival mark, from before it waits for the gate until it holds
// its slot: a holder seeing it hands the file over.
void lone_arrive(SharedFile &f);
void lone_depart(SharedFile &f);
// Inside a call (or with the file not held): whether the file's locks stay
// out of the kernel.
inline bool lone_now(const SharedFile &f) { return f.lone.load(std::memory_order_relaxed) != kLoneNot; }
// Holds the file's lone state still for a scope outside the operation
// bracket (unlock, the end of a transaction).
struct LoneScope {
  SharedFile &f;
  bool held;
  explicit LoneScope(SharedFile &file) : f(file), held(lone_enter_call(file)) {}
  ~LoneScope() {
    if (held && f.lone.load(std::memory_order_relaxed) == kLoneInCall) lone_leave_call(f, true);
  }
  LoneScope(const LoneScope &) = delete;
  LoneScope &operator=(const LoneScope &) = delete;
};

// storage.cpp: segment I/O through the cache.
int read_bytes(SharedFile &f, uint32_t file, uint64_t off, void *buf, size_t n);
int write_bytes(SharedFile &f, uint32_t file, uint64_t off, const void *buf, size_t n);
// Writes the index header, then the file's header. commit: a header that
// needs no journal before it (the mark at an update's start, the header
// that ends it); other headers written inside an update wait for the
// journal's header.
int write_header(SharedFile &f, bool commit = false);
// The header at an update's end. done: the update is whole (the caller
// cleared the mark), and raise: it changed the file, so the change counter
// goes up with this header, the one write that shows it to the other
// processes. A header that keeps the mark (the update failed) keeps the
// counter the update's journal was written with, so that the next taker
// of the gate undoes the update; and a header that cannot be written
// leaves the counter in memory as the disk has it. The counter in memory
// is never ahead of the disk: another process's update would bring the
// two back in step over pages this process keeps from before it.
int write_end_header(SharedFile &f, bool done, bool raise);
// Every write to a file's segments and journal: the test's kill points.
// The transaction log's buffered records go out first (write-ahead).
int disk_write(int fd, const void *buf, size_t n, off_t off);
// Whether the transaction log holds records not yet written; writing them
// (kOk, or kSysError with log error 5) comes before any byte of a file
// reaches the disk, so that every before-image precedes its change. The
// lone opener's watcher writes them too, before a held page it writes.
extern std::atomic<bool> g_tx_log_pending;
int tx_log_write_ahead();
// The steps of an update that a test may kill inside: a write while the
// update has taken the step (or any write, kStepAny) counts down.
enum Step { kStepAny, kStepBatch, kStepSplit, kStepRepack, kStepChain, kStepHeader, kStepCount };
void note_step(Step s);
void clear_steps();
// Test hook: the writer kills itself (SIGKILL) at the write that finds
// `countdown` earlier writes of the step; torn: after half its bytes.
// step -1 disarms.
void set_kill_point_for_tests(int step, int countdown, bool torn);
// Test hook: every write of the watcher thread fails as on a full disk.
void set_unattended_write_failure_for_tests(bool on);
// Test hook: the write to a segment or journal that finds `countdown`
// earlier writes fails with err, writing nothing (a full disk, an I/O
// error); countdown -1 disarms. Counted on every thread.
void set_write_failure_for_tests(int countdown, int err);

// The library's forcing of a file to the disk (fdatasync), cutting one,
// and forcing the directory that holds `path` (a file made there).
int disk_sync(int fd);
int disk_truncate(int fd, off_t length);
int dir_sync(const char *path);
// Test hook: the sync (of a file or a directory) that finds `countdown`
// earlier syncs fails with err; countdown -1 disarms.
void set_sync_failure_for_tests(int countdown, int err);
// Test hook: syncs are counted (and recorded) but not made: a test whose
// disk is the power cut's recorder need not wait for the real one.
void set_syncs_skipped_for_tests(bool on);

// The simulated power cut (powercut.cpp, for tests). Once armed, every
// write, cut, sync and make of the I/O layer in a file under the armed
// directory is an event, numbered from 0. The event numbered `cut_at`
// does not happen: the files under the directory are left as a machine
// that lost power at that moment leaves them, and the process ends
// (_exit(exit_code)). What a sync forced stays; of every 512-byte block a
// file changed since its last sync, and of its length, the disk keeps the
// old (keep 0) or, as `seed` picks for each, the old or the new (keep 1:
// any order of the writes not forced); a file made since its directory's
// last sync is gone (keep 0) or there as the seed picks (keep 1).
enum PowerEvent { kPowerWrite, kPowerSync };
void power_event(PowerEvent e, int fd);
void power_synced(int fd);
void power_created(int fd);
void power_cut_arm_for_tests(const char *dir, long cut_at, int keep, uint32_t seed, int exit_code);
// The events counted since the arming.
long power_events_for_tests();
// What tells one run of the machine from the next (the system's boot id;
// a test sets its own, as a machine that started again).
const char *boot_id();
void set_boot_id_for_tests(const char *id);

// journal.cpp
kstring journal_name(const char *path);
kstring synced_name(const char *path);
// Before a write over the file in place: the images of the pages' bytes
// (those the epoch began with and not yet saved) saved and forced; with
// no pages, the epoch begun (its first image is the headers and ends).
int synced_guard(SharedFile &f, Page *const *pages, size_t n);
// Readies the images for a write-back that may not allocate.
int synced_prepare(SharedFile &f, size_t pages, size_t room);
// A sync point: the segments forced (and the directory where a file was
// made), then the epoch ended, on the disk too. synced_force alone forces;
// synced_close ends the epoch once everything is forced.
bool synced_pending(const SharedFile &f);
int synced_force(SharedFile &f);
int synced_close(SharedFile &f);
// At the first open, under the gate: an epoch left open by a machine that
// stopped (another boot) is undone: the file goes back to its last sync
// point (undone).
int synced_recover(SharedFile &f, bool &undone);
// Begins an update: what the disk holds now is what an undo restores.
int journal_begin(SharedFile &f);
// Saves the bytes the pages are about to write over (those the update
// began with and did not save yet), before they are written.
int journal_save(SharedFile &f, Page *const *pages, size_t n);
// Writes the journal's header, before any header of the file is written.
int journal_ready(SharedFile &f);
// Once the header without the mark is written: the update is done.
// keep_marks: the saved-page marks stay allocated (the watcher thread
// frees nothing; the next journal_begin clears them).
void journal_end(SharedFile &f, bool keep_marks = false);
// Readies the journal for a write-back that may not allocate: its file
// open, a mark for each page, room for `room` bytes of entries.
int journal_prepare(SharedFile &f, const uint64_t *pages, size_t n, size_t room);
// Under the gate, the file marked "in update" by a dead updater: puts back
// what the journal saved (undone: there was such an update).
int journal_recover(SharedFile &f, bool &undone);
void journal_close(SharedFile &f);
// Test hook: the updates this process undid.
int undone_for_tests();
int write_index_header(SharedFile &f);
int read_meta(SharedFile &f, bool description);
int open_segments(SharedFile &f);
// Record storage.
// With an entry e of key `key`, a record that does not carry the entry's
// key bytes is damage (6): an entry never yields another key's record.
int load_record(SharedFile &f, uint16_t seg, uint32_t pos, kvec<unsigned char> &out,
                uint32_t &length, int key = 0, const Entry *e = nullptr);
// The same into out, which has room for the file's maximum record; on
// failure out is left as it was.
// `want`: the key bytes of the entry of key `key` that led to the record,
// or null.
int load_record_slow(SharedFile &f, uint16_t seg, uint32_t pos, unsigned char *out, uint32_t &length,
                     int key, const unsigned char *want);
// Reads through the mappings. Another program may cut a mapped file short
// at any moment, and touching a page beyond its new end raises SIGBUS. So
// the mappings are read only inside a guarded call (the read calls: read,
// start, next, previous), whose frames hold nothing that needs a
// destructor; a SIGBUS in a mapping of the guarded file jumps back to the
// call, which fails with 6 and forgets what it knew of the file's lengths.
// Everywhere else (writes, the bracket, recovery) the library reads with
// positioned reads, where a file cut short is a short read, also 6. The
// jump is the compiler's (__builtin_setjmp, a few instructions per call
// instead of the C library's register and mask save); the handler is not
// deferred, so the signal mask needs no restoring.
struct MapGuard {
  void *env[5];  // __builtin_setjmp: frame, resume address, stack
  SharedFile *file = nullptr;
  // Or one mapping of its own (map_copy), of `reserve` bytes of addresses.
  const DataMap *map = nullptr;
  size_t reserve = 0;
};
// One guard at a time: the library runs on one thread (see the README).
extern MapGuard *g_map_guard;
// The watcher, placing a batch while the program's thread may be inside a
// guarded call of another file, reads nothing through the mappings: a
// fault there would jump to the program's frame. The program's thread
// takes the positioned reads meanwhile.
inline bool map_armed() { return g_watch_busy.load(std::memory_order_relaxed) == 0 && g_map_guard != nullptr; }
// After a SIGBUS in a guarded call: the call's bracket undone (the gate
// released), the lengths and every cursor's view of the leaves forgotten.
int map_fault(SharedFile &f);
// Runs op (a read call, returning an error number) with the mappings
// guarded; a fault in them gives 6.
// op goes by reference: a frame with the guard's jump point is not
// inlined, and a closure copied into it by value costs a stall per call.
template <class Op>
int mapped_call(SharedFile &f, Op &&op) {
  MapGuard g;
  g.file = &f;
  MapGuard *const outer = g_map_guard;
  if (__builtin_setjmp(g.env) != 0) {
    g_map_guard = outer;
    return map_fault(f);
  }
  g_map_guard = &g;
  const int r = op();
  g_map_guard = outer;
  return r;
}
// Code that may not be jumped over (it holds objects with destructors)
// reads nothing through the mappings: a scope without the guard.
class Unmapped {
 public:
  Unmapped() : saved_(g_map_guard) { g_map_guard = nullptr; }
  ~Unmapped() { g_map_guard = saved_; }
  Unmapped(const Unmapped &) = delete;
  Unmapped &operator=(const Unmapped &) = delete;
 private:
  MapGuard *saved_;
};

// A record of a plain file (neither compressed nor scrambled) that lies
// whole in the mapping, while no cached data page can hold a newer copy:
// the common case of every read, without a call. Else the general path.
// Whether the cache holds none of the data pages under the n bytes at pos
// of segment seg (then the disk, and the mapping, hold them as they are).
inline bool data_uncached(SharedFile &f, uint16_t seg, uint32_t pos, uint32_t n) {
  const size_t held = f.cache.data_pages();
  if (held == 0) return true;
  SharedFile::UncachedPage &u = f.uncached;
  const uint64_t gen = f.cache.generation();
  const uint32_t first = pos / kDataPage, last = (pos + n - 1) / kDataPage;
  if (u.generation == gen && u.pages == held && u.seg == seg) {
    // The second page asked about under the same cache: span its pages
    // once, then only a page inside the span needs the cache's answer.
    if (!u.spanned && !(first == u.page && last == u.page)) {
      f.cache.data_span(seg, u.lo, u.hi);
      u.spanned = true;
    }
    if (u.spanned && (last < u.lo || first > u.hi)) return true;
    for (uint32_t pg = first; pg <= last; ++pg)
      if (pg != u.page && (!u.spanned || (pg >= u.lo && pg <= u.hi)) && f.cache.has(seg, pg)) return false;
    u.page = last;
    return true;
  }
  for (uint32_t pg = first; pg <= last; ++pg)
    if (f.cache.has(seg, pg)) return false;
  u = SharedFile::UncachedPage{gen, held, seg, last, false, 0, 0};
  return true;
}

// The stored record at (seg, pos) in the mapping, when it may be copied from
// there; null: the general path reads it.
inline const unsigned char *mapped_record(SharedFile &f, uint16_t seg, uint32_t pos, bool armed = map_armed()) {
  if (!armed || f.meta.compress || f.meta.encrypt || f.cap_of != f.meta.max_rec ||
      seg >= f.maps.size() || seg > f.meta.data_segments || pos < K_HEADER_SIZE ||
      uint64_t{pos} + K_REC_HEADER_V5 + f.cap > f.maps[seg].valid || !data_uncached(f, seg, pos, K_REC_HEADER_V5 + f.cap))
    return nullptr;
  return f.maps[seg].base + pos;
}
// Copies the stored record m (from mapped_record) into out.
inline int copy_mapped(SharedFile &f, const unsigned char *m, unsigned char *out, uint32_t &length, int key,
                       const unsigned char *want) {
  const uint32_t stored = kelmo::load_be32(m), data = kelmo::load_be32(m + 4);
  if (stored == 0 || stored > f.cap || data > stored || data > f.meta.max_rec) return kBroken;
  const unsigned char *body = m + K_REC_HEADER_V5;
  if (want) {  // the record must carry the entry's key bytes
    const KeyDef &k = f.meta.keys[key];
    for (int s = 0; s < k.segments; ++s) {
      if (segment_end(k, s) > data || packed::byte_order(body + k.offsets[s], want, k.sizes[s]) != 0) return kBroken;
      want += k.sizes[s];
    }
  }
  std::memcpy(out, body, data);
  length = data;
  return kOk;
}
inline int load_record_to(SharedFile &f, uint16_t seg, uint32_t pos, unsigned char *out, uint32_t &length,
                          int key, const unsigned char *want) {
  const unsigned char *m = mapped_record(f, seg, pos);
  return m ? copy_mapped(f, m, out, length, key, want) : load_record_slow(f, seg, pos, out, length, key, want);
}
// The n bytes at pos of a data segment in the mapping, or null (not mapped,
// beyond the file); only valid while the cache holds no data page over them.
const unsigned char *mapped_bytes(SharedFile &f, uint16_t seg, uint32_t pos, size_t n);
// The same for index segment 0 (block offsets).
const unsigned char *mapped_index(SharedFile &f, uint64_t off, size_t n);
// A file read through a mapping of its own (relative files): the n bytes
// at off copied into out from the read-only mapping m of the file open on
// fd (made by the first call, `reserve` bytes of addresses). Gives what a
// pread would: n, fewer where the file ends inside them, 0 at or beyond
// its end; the file's size is asked again only when the bytes lie beyond
// the part known to be in the file. -1 when the mapping cannot give them
// (none can be made, they lie beyond the reserve, or the file was cut
// short under the copy: the fault is caught and the known size forgotten):
// the caller reads them with pread.
ssize_t map_copy(DataMap &m, int fd, size_t reserve, uint64_t off, void *out, size_t n);
// The other way: the n bytes at off stored from in through the writable
// shared mapping m of the file open on fd (made by the first call), which
// the caller knows to be long enough. False when the mapping cannot take
// them (none can be made, beyond the reserve, or a fault under the copy,
// which may have stored part of them): the caller writes them with pwrite.
bool map_store(DataMap &m, int fd, size_t reserve, uint64_t off, const void *in, size_t n);
// Gives the mapping's addresses back.
void map_drop(DataMap &m, size_t reserve);
int store_record(SharedFile &f, const unsigned char *rec, uint32_t len, uint16_t &seg,
                 uint32_t &pos);
int replace_record(SharedFile &f, uint16_t &seg, uint32_t &pos, const unsigned char *rec,
                   uint32_t len);
int free_record(SharedFile &f, uint16_t seg, uint32_t pos, bool deleted);

// pending.cpp: the batch of held-back writes.
// Whether h's writes may be held back: the file's one handle, exclusive or
// held by its lone opener inside a held update (begin_op confirms it),
// neither bulk addition nor rollback, byte-order keys.
bool pending_allowed(const Handle &h);
// A write held back: kOk, kDuplicate or kDupAltKey, as a write would give.
int pending_write(Handle &h, const unsigned char *rec, uint32_t len);
// Places the held-back records in key order and adds their entries.
int drain_pending(SharedFile &f);
// Forgets the batch (a lone holder's update that failed: the next taker of
// the gate undoes the whole update).
void pending_discard(SharedFile &f);
// Test hook: the most records a batch holds (0 resets).
void set_batch_items_for_tests(size_t items);

// btree.cpp
void make_entry(const FileMeta &m, int key, const unsigned char *rec, uint32_t dup_seq,
                Entry &e);
int entry_length(const KeyDef &k);  // comparable part
int compare_keys(const SharedFile &f, const KeyDef &k, const unsigned char *a,
                 const unsigned char *b, int n);
// Inserts e. A slot that a seek of e's key gave (tree_seek's slot, taken
// while the key's tree was at version slot_version) saves the walk down:
// it is the place of e while the tree is unchanged, and is ignored
// otherwise. With tail, an entry that went last into the key's last leaf
// (no split) leaves there the place after it, else index -1: the place of
// the next entry above it while the tree stays at the version after
// this insert (a sorted batch walks no tree).
int tree_insert(SharedFile &f, int key, const Entry &e, const TreePos *slot = nullptr,
                uint64_t slot_version = 0, TreePos *tail = nullptr);
// Removes the entry of the record (e.seg, e.pos) whose key bytes equal
// e's, whatever its duplicate number; the removed entry goes to *removed.
int tree_remove(SharedFile &f, int key, const Entry &e, Entry *removed);
// First slot whose entry compares (prefix of n key bytes, with the dup
// number when tail) >= probe, or > probe when strict. found=false at end.
// *slot (when given) gets the place in the leaf the walk down reached,
// before any step to the next leaf: where an entry of a key that is not
// in the tree (or, without duplicates, not equal to probe) goes.
int tree_seek(SharedFile &f, int key, const unsigned char *probe, int n, bool tail, bool strict,
              TreePos &p, bool &found, TreePos *slot = nullptr);
int tree_step(SharedFile &f, int key, TreePos &p, bool forward, bool &found);
int tree_entry(SharedFile &f, int key, const TreePos &p, Entry &e);
// A window on the entries of a leaf around entry `index`, ahead of it in
// the reading direction (w.ents null when none can be given: no memory, no
// such entry); an error when the leaf cannot be read. whole: as much of
// the leaf as a bound allows, else a few runs.
int leaf_window(SharedFile &f, int key, uint32_t block, int index, bool forward, bool whole, LeafWindow &w);
// Wide entries: the comparable part, the record's segment and position.
inline int leaf_entry_size(const KeyDef &k) { return k.size + (k.dups ? 4 : 0) + 6; }
inline void wide_record(const KeyDef &k, const unsigned char *e, uint16_t &seg, uint32_t &pos) {
  const unsigned char *s = e + (k.size + (k.dups ? 4 : 0));
  seg = static_cast<uint16_t>((s[0] << 8) | s[1]);
  pos = (uint32_t{s[2]} << 24) | (uint32_t{s[3]} << 16) | (uint32_t{s[4]} << 8) | s[5];
}
// Asks for the first 128 bytes of the record that wide entry e names, when
// they lie in the part of its segment's mapping known to be in the file.
inline void prefetch_record(const SharedFile &f, const KeyDef &k, const unsigned char *e) {
  uint16_t seg = 0;
  uint32_t pos = 0;
  wide_record(k, e, seg, pos);
  if (seg >= f.maps.size()) return;
  const DataMap &m = f.maps[seg];
  if (uint64_t{pos} + K_REC_HEADER_V5 + 128 > m.valid) return;
  prefetch(m.base + pos);
  prefetch(m.base + pos + 64);
  prefetch(m.base + pos + 127);
}
int tree_init(SharedFile &f, int key);
// Test hook: leaves written from now on take the fixed-width layout of
// older files (false: packed, as always outside tests).
void set_fixed_leaves_for_tests(bool on);
int tree_dump(SharedFile &f, int key, FILE *out);

// locks.cpp. The byte-range scheme on a layer descriptor d (-1: none, every
// test passes), shared by indexed, relative and sequential files.
int gate_lock(int d);
void gate_unlock(int d);
// Called with the gate held: takes a user slot (and the exclusive byte).
int join_locks(int d, bool exclusive, int &slot, bool &exclusive_held, bool &first_process);
void leave_locks(int d, int &slot, bool &exclusive_held);
// Whether any process holds a slot, the exclusive byte or the gate.
bool users_present(int d);
// Another process's lock on record addr: kOk, kRecLocked or an error.
int record_lock_test(int d, uint64_t addr);
int record_lock_take(int d, uint64_t addr);
void record_lock_drop(int d, uint64_t addr);
// Record locks held by the process, all files (MAX_LOCKS).
long &process_locks();
int lock_gate(SharedFile &f);
void unlock_gate(SharedFile &f);
int join_file(SharedFile &f, bool exclusive, bool &first_process);
void leave_file(SharedFile &f);
// Conflict test and lock of a record for h (take=false: test only).
int lock_record(Handle &h, uint64_t addr, bool take);
bool locked_by_other(Handle &h, uint64_t addr, int &err);
void unlock_record(Handle &h, uint64_t addr);
void unlock_all(Handle &h);

// cfg.cpp
// The limits come from the support library's words (f_maxfiles and the
// others, which MAX_FILES, MAX_LOCKS and LOCKS_PER_FILE set); a word of 0
// leaves the library's own default.
struct Settings {
  long buffers = 256;
  int version = 5;
  bool strict = false;
  int compress_factor = 70;
  int max_files = 128;
  int max_locks = 4096;
  int locks_per_file = 1024;
};
Settings settings();
// A_SEQ_DEFAULT_BLOCK_SIZE, read at every sequential open.
long seq_default_block();

// Open handles of every kind in this process (MAX_FILES); k5file.cpp
// counts the indexed ones, rsfile.cpp the relative and sequential ones.
int indexed_handles();
int relseq_handles();
inline bool handle_limit_reached() { return indexed_handles() + relseq_handles() >= settings().max_files; }
// The routine of k5_register_query_retry, or null.
K5QueryRetryFunc query_retry();
// The routine registered under name with AKeldraRegisterProcedure, or null.
void *registered_procedure(const char *name);
// Writes out the pages that exclusive opens hold back (of those open for
// mass update alone when mass_only), each file's update ended; durable:
// a sync point, what each file wrote forced to the disk. kOk or the first
// failure.
int sync_indexed(bool mass_only, bool durable);
// Writes out what the relative and sequential files hold back (k5_sync).
void relseq_sync(int value);

// Test hook: the largest data segment of files made from now on (0 resets).
void set_segment_size_for_tests(uint32_t size);
uint32_t segment_size_for_make();

}  // namespace keldra
