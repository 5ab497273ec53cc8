// Tagged allocator and debug heap: every block carries a header with its size
// and option word; debugging settings add description records, traces, dumps,
// per-class byte counts and guard bytes checked on every operation.
#include "support/memory/internal/alloc.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelmo {
namespace {

// ---- Block layout -------------------------------------------------------
//
// From the start of the system block, each optional piece padded to 16 bytes
// so that the user data stays aligned for any type:
//   [front guard "abab" + 12 pad]  guard option
//   [description record, 48]       description option (level bits non-zero)
//   [class word + pad, 16]         class option
//   [header, 16]                   always
//   user data
//   [end guard "yz"]               guard option

constexpr std::size_t kAlign = 16;
// The user data starts at a multiple of 16 from the system block, so 16 must cover the strictest
// ordinary alignment.
static_assert(alignof(std::max_align_t) <= kAlign);

// Real levels are masked to 0 to 63, so 127 cannot be one of them. vmalloc reads the environment
// while it finds this value.
constexpr unsigned kLevelUnread = 127;
constexpr unsigned short kOptLevel = 0x3F;
constexpr unsigned short kOptClass = 0x40;
constexpr unsigned short kOptGuard = 0x80;
// Belongs to the kind argument of an allocation, whose low four bits carry the class. It is not
// stored in the block's option word.
constexpr unsigned short kNoClear = 0x8000;

constexpr unsigned char kFrontGuard[4] = {'a', 'b', 'a', 'b'};
constexpr unsigned char kEndGuard[2] = {'y', 'z'};
constexpr std::size_t kFrontGuardSlot = kAlign;

// The records of all described blocks form one list in ascending address
// order; the links point into other live blocks.
struct alignas(kAlign) DescRecord {
  std::uint32_t size;
  DescRecord *next;
  const char *file;  // the caller's text, not copied
  std::int32_t line;
  const char *description;  // not copied
};
static_assert(sizeof(DescRecord) == kDescriptionRecordBytes);

struct alignas(kAlign) ClassWord {
  unsigned char mem_class;
};

// Sits directly before the user data whatever other pieces a block has, so it can be found from
// the user pointer alone. Its option word then tells where the rest lies.
struct alignas(kAlign) Header {
  std::uint32_t size;
  std::uint16_t options;  // bits 0-5 level at allocation, 6 class, 7 guard
};
static_assert(sizeof(ClassWord) == kAlign && sizeof(Header) == kAlign);

// Offsets of the pieces for one option word; fixed for the life of a block.
struct Layout {
  bool guard = false;
  bool described = false;
  bool classed = false;
  std::size_t desc = 0;
  std::size_t cls = 0;  // also the traced address (follows the record)
  std::size_t header = 0;
  std::size_t data = 0;

  // With guard, class and level 1 the options are 0xC1: the record is at 16, the class word at 64,
  // the header at 80 and the data at 96. A request for 10 bytes then takes 96 + 10 + 2 = 108. With
  // options 0 the header is at 0, the data at 16, and the same request takes 26.
  explicit Layout(unsigned short options)
      : guard((options & kOptGuard) != 0),
        described((options & kOptLevel) != 0),
        classed((options & kOptClass) != 0) {
    std::size_t off = guard ? kFrontGuardSlot : 0;
    desc = off;
    if (described) off += sizeof(DescRecord);
    cls = off;
    if (classed) off += sizeof(ClassWord);
    header = off;
    data = off + sizeof(Header);
  }
  std::size_t total(std::uint32_t size) const {
    return data + size + (guard ? sizeof(kEndGuard) : 0);
  }
};

// A live block seen through its layout.
struct Block {
  unsigned char *raw;
  Layout layout;

  Block(void *raw_block, Layout l) : raw(static_cast<unsigned char *>(raw_block)), layout(l) {}
  // The layout comes from the block's own option word, not from the current settings, so blocks
  // survive a change of settings. The pointer must be one that vmalloc or vrealloc returned,
  // because the 16 bytes before it are read as a Header.
  static Block from_user(void *user) {
    auto *h = reinterpret_cast<Header *>(static_cast<unsigned char *>(user) - sizeof(Header));
    Layout l(h->options);
    return Block(static_cast<unsigned char *>(user) - l.data, l);
  }
  Header *header() const { return reinterpret_cast<Header *>(raw + layout.header); }
  DescRecord *record() const { return reinterpret_cast<DescRecord *>(raw + layout.desc); }
  ClassWord *class_word() const { return reinterpret_cast<ClassWord *>(raw + layout.cls); }
  unsigned char *user() const { return raw + layout.data; }
  void *traced() const { return raw + layout.cls; }
  // Guard messages and the guard table use the address after the front guard.
  unsigned char *guard_address() const { return raw + sizeof(kFrontGuard); }
  // Measured from guard_address, not from the block's start. For data at 96 and size 10 it is 102,
  // and 4 + 102 = 106 is where the end guard begins.
  std::size_t guard_distance(std::uint32_t size) const {
    return layout.data - sizeof(kFrontGuard) + size;
  }
};

// Gives the same address as Block::traced, since the class offset directly follows the record.
// Dump lines and trace lines can therefore be matched by address.
void *traced_of(DescRecord *r) { return reinterpret_cast<unsigned char *>(r) + sizeof(DescRecord); }

// ---- System allocator ---------------------------------------------------

void *sys_malloc(std::size_t n) { return std::malloc(n); }
void *sys_calloc(std::size_t c, std::size_t n) { return std::calloc(c, n); }
void *sys_realloc(void *p, std::size_t n) { return std::realloc(p, n); }
void sys_free(void *p) { std::free(p); }

constexpr SystemAllocator kCLibrary = {sys_malloc, sys_calloc, sys_realloc, sys_free};

// ---- Process-wide state (no locks: callers serialise) -------------------

struct GuardPair {
  unsigned char *address;  // after the front guard
  std::size_t distance;    // from address to the end guard
};

constexpr std::size_t kGuardStep = 4000;

struct State {
  unsigned level = kLevelUnread;
  bool class_counting = false;
  bool guard_checking = false;
  bool guard_level2 = false;
  bool started = false;  // settings read
  std::FILE *dump = nullptr;
  char *dump_name = nullptr;
  AMemFailHandler fail_handler = nullptr;
  bool handler_running = false;
  std::uint32_t counters[6] = {};
  DescRecord *records = nullptr;
  GuardPair *guards = nullptr;
  std::size_t guard_count = 0;
  std::size_t guard_capacity = 0;
  SystemAllocator sys = kCLibrary;
};

// constinit makes this ready before any constructor runs, so other static objects may allocate
// during start-up.
constinit State g;

// ---- Text helpers -------------------------------------------------------

const char *text_or_null(const char *s) { return s ? s : "(null)"; }

// The caller's trace text, formatted at most once and only when needed.
class TraceText {
 public:
  // Keeps a pointer to the caller's va_list, which must stay valid until the last get. Formatting
  // waits until a report or trace needs the text, so ordinary calls do not pay for it.
  TraceText(const char *fmt, va_list *args) : fmt_(fmt), args_(args) {}
  ~TraceText() { std::free(heap_); }
  TraceText(const TraceText &) = delete;
  TraceText &operator=(const TraceText &) = delete;

  // The formatted text, or null when the caller gave no format.
  const char *get() {
    if (!fmt_) return nullptr;
    if (!done_) {
      // Set before formatting, so a second request returns the stored text. One operation may need
      // it for both a guard report and a trace line.
      done_ = true;
      va_list ap;
      // vsnprintf uses up the list it is given, and a long text needs a second pass, so each pass
      // works on its own copy.
      va_copy(ap, *args_);
      int n = std::vsnprintf(buf_, sizeof buf_, fmt_, ap);
      va_end(ap);
      if (n < 0) {
        buf_[0] = '\0';
      } else if (static_cast<std::size_t>(n) >= sizeof buf_) {
        // Long texts go to the C library directly; on failure the truncated
        // text in buf_ still serves.
        heap_ = static_cast<char *>(std::malloc(static_cast<std::size_t>(n) + 1));
        if (heap_) {
          va_copy(ap, *args_);
          std::vsnprintf(heap_, static_cast<std::size_t>(n) + 1, fmt_, ap);
          va_end(ap);
        }
      }
    }
    return heap_ ? heap_ : buf_;
  }
  const char *context(const char *fallback) {
    const char *t = get();
    return t ? t : fallback;
  }

 private:
  const char *fmt_;
  va_list *args_;
  bool done_ = false;
  char buf_[256] = {};
  char *heap_ = nullptr;
};

// Appends one report to the debug log, which stays closed in between.
void log_append(const char *fmt, ...) KELMO_PRINTF(1, 2);
void log_append(const char *fmt, ...) {
  std::FILE *f = std::fopen("dbgmalloc.log", "a");
  // If the log cannot be opened the report is dropped and the memory operation carries on.
  if (!f) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  std::fclose(f);
}

// ---- Settings -----------------------------------------------------------

long env_number(const char *name) {
  const char *v = std::getenv(name);
  // An unset variable and one without a leading number both give 0, which the callers treat as
  // off.
  return v ? std::strtol(v, nullptr, 10) : 0;
}

void close_dump() {
  if (g.dump) std::fclose(g.dump);
  g.dump = nullptr;
  std::free(g.dump_name);
  g.dump_name = nullptr;
}

// Opens name as the dump stream (truncating), unbuffered so that a trace
// survives a crash, and kept out of child processes.
bool open_dump(const char *name) {
  close_dump();
  std::FILE *f = std::fopen(name, "w");
  if (!f) return false;
  int fd = fileno(f);
  int fdflags = fcntl(fd, F_GETFD);
  if (fdflags >= 0) fcntl(fd, F_SETFD, fdflags | FD_CLOEXEC);
  std::setvbuf(f, nullptr, _IONBF, 0);
  g.dump = f;
  g.dump_name = strdup(name);
  return true;
}

void read_settings_now() {
  // The environment can switch counting on, but does not switch off what was already set.
  if (!g.class_counting) g.class_counting = env_number("TRACE") > 0 || env_number("A_DEBUG") > 0;

  unsigned level = 0;
  // Only the low six bits count: 70 becomes 6, and 64 becomes 0, which turns descriptions off.
  if (std::getenv("A_MEM_DESC")) level = static_cast<unsigned long>(env_number("A_MEM_DESC")) & 63;
  if (level != 0) {
    // A level from the environment needs somewhere to write. Without a file name it stands only if
    // a dump is already open, for instance through Aset_mem_file_name; otherwise it falls back to
    // 0.
    if (const char *name = std::getenv("A_MEM_DESC_FILE")) {
      if (!open_dump(name)) level = 0;
    } else if (!g.dump) {
      level = 0;
    }
  }
  // A non-zero level at this point means that the dump is open, so the stream needs no test of its
  // own.
  if (level & 4) std::fputs("address, bytes: file:line, `description'\n", g.dump);
  g.level = level;

  if (std::getenv("TEST_ALLOCATED_MEMORY_BOUNDS")) {
    long bounds = env_number("TEST_ALLOCATED_MEMORY_BOUNDS");
    // A value of 1 turns on checking alone; 2 or more also sets the second flag.
    if (bounds != 0) g.guard_checking = true;
    if (bounds >= 2) g.guard_level2 = true;
  }
  g.started = true;
}

// ---- Description list and dump ------------------------------------------

bool tracing() { return g.dump && (g.level & 6); }
const char *trace_prefix() { return (g.level & 4) ? "\n" : ""; }

void trace_text(TraceText &text) {
  if (const char *t = text.get()) std::fprintf(g.dump, "(%s) ", t);
}

void link_record(DescRecord *r) {
  // Records lie in separate blocks, where comparing raw pointers with < has no specified order, so
  // the addresses are compared as integers.
  auto key = reinterpret_cast<std::uintptr_t>(r);
  DescRecord **pp = &g.records;
  while (*pp && reinterpret_cast<std::uintptr_t>(*pp) < key) pp = &(*pp)->next;
  r->next = *pp;
  *pp = r;
}

void unlink_record(DescRecord *r) {
  // Walking the links rather than the records lets the head be removed like any other. A record
  // not in the list leaves it unchanged.
  for (DescRecord **pp = &g.records; *pp; pp = &(*pp)->next) {
    if (*pp == r) {
      *pp = r->next;
      return;
    }
  }
}

void write_dump(bool final) {
  if (!g.dump) return;
  if (final) std::fputs("\nfinal memory dump:\n", g.dump);
  std::uint32_t bytes = 0;
  long count = 0;
  for (DescRecord *r = g.records; r; r = r->next) {
    // Null and empty descriptions get the same placeholder.
    const char *d = (r->description && *r->description) ? r->description
                                                        : "no description available";
    std::fprintf(g.dump, "%p, %u: %s:%ld, `%s'\n", traced_of(r), r->size, text_or_null(r->file),
                 static_cast<long>(r->line), d);
    bytes += r->size;
    ++count;
  }
  std::fprintf(g.dump, "usable memory allocated: %u bytes\n", bytes);
  std::fprintf(g.dump, "memory description overhead: %ld bytes\n",
               count * kDescriptionRecordBytes);
  if (final) {
    // A final dump ends description work: the stream closes and new blocks get no records. Blocks
    // already described keep their records in the list, and vfree still unlinks them by their own
    // option word.
    close_dump();
    g.level = 0;
  }
}

// ---- Guards -------------------------------------------------------------

int check_guards(TraceText &text, const char *fallback) {
  // Turning checking off stops the comparisons but leaves the table in place, so guarded blocks
  // can still be found when they are freed.
  if (!g.guard_checking || g.guard_count == 0) return 0;
  std::FILE *log = nullptr;
  int damaged = 0;
  auto report = [&](const char *where, const unsigned char *address) {
    // Counts damaged guards, not blocks: one block overwritten at both ends adds 2.
    ++damaged;
    // Opened at the first damage and kept for the rest of the scan, so a check that finds nothing
    // does not touch the file.
    if (!log) log = std::fopen("dbgmalloc.log", "a");
    if (log)
      std::fprintf(log, "%s: Block overwritten (at %s), addr = %p\n", text.context(fallback),
                   where, static_cast<const void *>(address));
  };
  for (std::size_t i = 0; i < g.guard_count; ++i) {
    const GuardPair &p = g.guards[i];
    // The stored address lies just after the four guard bytes, and only the two nearest to it are
    // compared, the second "ab" of "abab".
    if (std::memcmp(p.address - 2, kFrontGuard + 2, 2) != 0) report("front", p.address);
    if (std::memcmp(p.address + p.distance, kEndGuard, 2) != 0) report("end", p.address);
  }
  if (log) std::fclose(log);
  return damaged;
}

void register_guard(unsigned char *address, std::size_t distance) {
  // The table grows by a fixed 4000 pairs: the 4001st guarded block makes it 8000. The memory
  // comes from the system allocator directly, because going through vmalloc would register the
  // table as a guarded block and call back into this function.
  if (g.guard_count == g.guard_capacity) {
    std::size_t want = g.guard_capacity + kGuardStep;
    void *p = g.guards ? g.sys.reallocate(g.guards, want * sizeof(GuardPair))
                       : g.sys.allocate(want * sizeof(GuardPair));
    if (!p) {
      log_append("Not enough memory for %u entries\n", static_cast<unsigned>(want));
      // The block stays usable but has no entry, so check_guards does not look at it.
      return;
    }
    g.guards = static_cast<GuardPair *>(p);
    g.guard_capacity = want;
  }
  g.guards[g.guard_count++] = GuardPair{address, distance};
}

// Index of the pair of address, or -1 after logging the unknown block.
long find_guard(unsigned char *address) {
  for (std::size_t i = 0; i < g.guard_count; ++i)
    if (g.guards[i].address == address) return static_cast<long>(i);
  log_append("Free or realloc of unallocated area, addr = %p\n", static_cast<void *>(address));
  return -1;
}

// The front guard goes at the start of the system block; the end guard follows the requested size
// directly, without padding, so that even a one-byte overrun touches it.
void write_guards(const Block &b, std::uint32_t size) {
  std::memcpy(b.raw, kFrontGuard, sizeof kFrontGuard);
  std::memcpy(b.user() + size, kEndGuard, sizeof kEndGuard);
}

// ---- Out of memory ------------------------------------------------------

void out_of_memory(unsigned int size) {
  // The running flag keeps a handler that itself runs out of memory from being called again
  // without end.
  if (!g.fail_handler || g.handler_running) return;
  g.handler_running = true;
  g.fail_handler(size);
  g.handler_running = false;
}

unsigned mem_class_of(unsigned short kind) {
  // Classes 6 to 15 are folded into 5, which keeps the index inside the six counters: kind 0x8009
  // has low bits 9 and is counted as 5.
  unsigned c = kind & 15u;
  return c > 5 ? 5 : c;
}

}  // namespace

void read_memory_settings() {
  if (!g.started) read_settings_now();
}

SystemAllocator set_system_allocator(const SystemAllocator *allocator) {
  SystemAllocator previous = g.sys;
  // Null restores the C library. A block does not record which allocator made it, so blocks and
  // the guard table obtained before a switch are later resized and released by the new functions.
  g.sys = allocator ? *allocator : kCLibrary;
  return previous;
}

void *vmalloc(unsigned int size, unsigned short kind, const char *file, int line,
              const char *description, const char *fmt, va_list args) {
  if (g.level == kLevelUnread) read_settings_now();
  va_list ap;
  // A va_list parameter may be an array that has decayed to a pointer, so its address would have
  // the wrong type for TraceText. A local copy has the right one.
  va_copy(ap, args);
  TraceText text(fmt, &ap);

  unsigned short options = static_cast<unsigned short>(g.level & kOptLevel);
  if (g.guard_checking) options |= kOptGuard;
  if (g.class_counting) options |= kOptClass;
  Layout layout(options);
  std::size_t total = layout.total(size);
  // By default the whole block is cleared, including the user data; kNoClear skips that for
  // callers that fill the block themselves.
  void *raw = (kind & kNoClear) ? g.sys.allocate(total) : g.sys.allocate_zeroed(1, total);
  // No record, counter or guard entry exists yet, so failure has nothing to undo. A request for 0
  // bytes still asks for the header and does not fail by itself.
  if (!raw) {
    out_of_memory(size);
    va_end(ap);
    return nullptr;
  }
  Block b(raw, layout);
  unsigned mem_class = mem_class_of(kind);

  if (layout.guard) {
    // Checks the blocks already in the table, before the new one joins it.
    check_guards(text, "malloc");
    write_guards(b, size);
    register_guard(b.guard_address(), b.guard_distance(size));
  }
  if (layout.described) {
    DescRecord *r = b.record();
    r->size = size;
    r->file = file;
    r->line = line;
    r->description = description ? description : "NULL DESCRIPTION";
    link_record(r);
    if (tracing()) {
      std::fprintf(g.dump, "%sM_alloc(%d) ", trace_prefix(), static_cast<int>(size));
      trace_text(text);
      std::fprintf(g.dump, "@ %s:%ld = %p `%s'\n", text_or_null(file), static_cast<long>(line),
                   b.traced(), r->description);
      if (g.level & 4) write_dump(false);
    }
  }
  if (layout.classed) {
    b.class_word()->mem_class = static_cast<unsigned char>(mem_class);
    // Counts requested bytes only, without headers or guards.
    g.counters[mem_class] += size;
  }
  b.header()->size = size;
  b.header()->options = options;
  va_end(ap);
  return b.user();
}

void *vrealloc(void *block, unsigned int size, const char *file, int line, const char *fmt,
               va_list args) {
  // A first block must come from Amalloc, which alone knows its kind.
  if (!block) return nullptr;
  va_list ap;
  va_copy(ap, args);
  TraceText text(fmt, &ap);

  Block old = Block::from_user(block);
  // Resizing keeps the options the block was created with, even if the settings have changed
  // since.
  const Layout layout = old.layout;
  const std::uint32_t old_size = old.header()->size;
  const unsigned mem_class = layout.classed ? old.class_word()->mem_class : 0;
  void *old_traced = old.traced();
  const char *description = nullptr;

  if (layout.classed) g.counters[mem_class] -= old_size;
  if (layout.described) {
    description = old.record()->description;
    // The block may move, which would leave its neighbour's link pointing at released memory and
    // the list out of address order. The record is therefore taken out first and linked again at
    // the new address.
    unlink_record(old.record());
  }
  long guard_index = -1;
  if (layout.guard) {
    check_guards(text, "realloc");
    // Looked up before resizing, while the old address is still the key. The index stays valid
    // because nothing alters the table before it is used.
    guard_index = find_guard(old.guard_address());
  }

  void *raw = g.sys.reallocate(old.raw, layout.total(size));
  if (!raw) {
    // The old block is untouched: give it back its record and count (its
    // guard pair was never taken out of the table).
    if (layout.described) link_record(old.record());
    if (layout.classed) g.counters[mem_class] += old_size;
    out_of_memory(size);
    va_end(ap);
    return nullptr;
  }
  Block b(raw, layout);
  // Added bytes are cleared whether or not the block was cleared at first. Growing from 10 to 16
  // zeroes offsets 10 to 15, including the old end guard at 10 and 11.
  if (size > old_size) std::memset(b.user() + old_size, 0, size - old_size);

  if (layout.guard) {
    std::memcpy(b.user() + size, kEndGuard, sizeof kEndGuard);
    // The front guard should have been carried over with the contents, so a mismatch points at the
    // system allocator.
    if (std::memcmp(b.raw, kFrontGuard, 2) != 0) log_append("Realloc did not preserve contents\n");
    if (guard_index >= 0)
      g.guards[guard_index] = GuardPair{b.guard_address(), b.guard_distance(size)};
    else
      register_guard(b.guard_address(), b.guard_distance(size));
  }
  if (layout.described) {
    DescRecord *r = b.record();
    // The record now names the place of the resize, while the original description is kept.
    r->size = size;
    r->file = file;
    r->line = line;
    r->description = description;
    link_record(r);
    if (tracing()) {
      std::fprintf(g.dump, "%sM_realloc(%p, %d) ", trace_prefix(), old_traced,
                   static_cast<int>(size));
      trace_text(text);
      std::fprintf(g.dump, "@ %s:%ld = %p `%s'\n", text_or_null(file), static_cast<long>(line),
                   b.traced(), r->description);
      if (g.level & 4) {
        write_dump(false);
        std::fputs("=====\n", g.dump);
        write_dump(false);
      }
    }
  }
  if (layout.classed) g.counters[mem_class] += size;
  b.header()->size = size;
  va_end(ap);
  return b.user();
}

void vfree(void *block, const char *file, int line, const char *fmt, va_list args) {
  if (!block) return;
  va_list ap;
  va_copy(ap, args);
  TraceText text(fmt, &ap);

  Block b = Block::from_user(block);
  const std::uint32_t size = b.header()->size;
  // Uses the class and size stored in the block, so the amount taken off matches what was added.
  if (b.layout.classed) g.counters[b.class_word()->mem_class] -= size;
  if (b.layout.described) {
    DescRecord *r = b.record();
    if (tracing()) {
      std::fprintf(g.dump, "%sM_free(%p) ", trace_prefix(), b.traced());
      trace_text(text);
      std::fprintf(g.dump, "@ %s:%ld `%s'\n", text_or_null(file), static_cast<long>(line),
                   text_or_null(r->description));
    }
    unlink_record(r);
    if (tracing() && (g.level & 4)) write_dump(false);
  }
  if (b.layout.guard) {
    // Runs before the entry is removed, so damage to the block being freed is reported as well.
    check_guards(text, "free");
    long i = find_guard(b.guard_address());
    // The last pair fills the gap, so removal moves one entry but does not keep the order. With
    // three pairs, freeing the first puts the third in its place and leaves two.
    if (i >= 0) g.guards[i] = g.guards[--g.guard_count];
  }
  // The system allocator knows the block by its start, not by the user pointer.
  g.sys.release(b.raw);
  va_end(ap);
}

}  // namespace kelmo

using kelmo::g;

extern "C" {

KELMO_API void *Amalloc(unsigned int size, unsigned short kind, const char *file, int line,
                        const char *description, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  void *p = kelmo::vmalloc(size, kind, file, line, description, fmt, ap);
  va_end(ap);
  return p;
}

KELMO_API void *Arealloc(void *block, unsigned int size, const char *file, int line,
                         const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  void *p = kelmo::vrealloc(block, size, file, line, fmt, ap);
  va_end(ap);
  return p;
}

KELMO_API void Afree(void *block, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  kelmo::vfree(block, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API char *ASTRDUP(const char *text, const char *file, int line) {
  if (!text) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  if (n > 0xFFFFFFFFu) return nullptr;  // sizes are 32-bit
  // No clearing is needed, as the copy overwrites the n bytes including the terminator. The class
  // bits are 0, so the string is counted in class 0.
  auto *p = static_cast<char *>(Amalloc(static_cast<unsigned int>(n), kelmo::kNoClear, file, line,
                                        "duplicate string", "Astrdup(string)"));
  if (p) std::memcpy(p, text, n);
  return p;
}

KELMO_API unsigned int Aget_mem_used(int mem_class) {
  // Asking for class 0 also writes the first five counters to an open dump.
  if (mem_class == 0 && g.dump)
    std::fprintf(g.dump, "Query memory: %d, %d, %d, %d, %d\n", static_cast<int>(g.counters[0]),
                 static_cast<int>(g.counters[1]), static_cast<int>(g.counters[2]),
                 static_cast<int>(g.counters[3]), static_cast<int>(g.counters[4]));
  if (mem_class < 0 || mem_class > 5) return 0;
  return g.counters[mem_class];
}

KELMO_API unsigned int Aget_static_used(void) {
  // Leaves out class 5, which also collects the folded higher kinds.
  return g.counters[0] + g.counters[1] + g.counters[2] + g.counters[3] + g.counters[4];
}

KELMO_API int Aget_memory_debug_flag(void) {
  // Packs the settings in the form Aset_memory_debug_flag takes: level 1 with class counting is
  // 65, and guard checking adds 128.
  return static_cast<int>(g.level) + (g.class_counting ? 64 : 0) + (g.guard_checking ? 128 : 0) +
         (g.guard_level2 ? 256 : 0);
}

KELMO_API void Aset_memory_debug_flag(int flags) {
  // Must come before the level is replaced, because level bit 1 is what asks for a final dump when
  // descriptions are turned off.
  if ((flags & 63) == 0 && (g.level & 1) && g.dump) kelmo::write_dump(true);
  // The new settings shape blocks allocated from now on. Existing blocks keep their layout, so
  // turning guards on does not protect older blocks.
  g.level = static_cast<unsigned>(flags & 63);
  g.class_counting = (flags & 64) != 0;
  g.guard_checking = (flags & 128) != 0;
  g.guard_level2 = (flags & 256) != 0;
}

KELMO_API void Aset_mem_file_name(const char *name) {
  // The previous dump is closed even when the new name cannot be opened.
  kelmo::close_dump();
  if (name && kelmo::open_dump(name)) return;
  if (name) std::fprintf(stderr, "can't open \"%s\" for writing!", name);
  // Reached for a null name or a failed open: with no stream to write to, descriptions are
  // switched off.
  g.level = 0;
}

// A non-zero argument also closes the dump and sets the level to 0, so a later call writes nothing
// until a dump is opened again.
KELMO_API void Amem_dump(int final) { kelmo::write_dump(final != 0); }

KELMO_API int dbg_test(const char *fmt, ...) {
  if (!g.guard_checking) return 0;
  va_list ap;
  va_start(ap, fmt);
  int damaged;
  {
    kelmo::TraceText text(fmt, &ap);
    // Returns the number of damaged guards; the formatted text, or "dbg_test" without one, opens
    // each log line.
    damaged = kelmo::check_guards(text, "dbg_test");
  }
  va_end(ap);
  return damaged;
}

KELMO_API AMemFailHandler Aset_mem_fail_handler(AMemFailHandler handler) {
  kelmo::read_memory_settings();
  AMemFailHandler previous = g.fail_handler;
  g.fail_handler = handler;
  // Handing back the former handler lets a caller install its own for a while and then restore the
  // old one.
  return previous;
}

}  // extern "C"
