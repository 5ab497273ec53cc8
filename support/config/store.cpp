// The configuration store: numbered sets of typed variables, their
// definitions, storage and the application of a value text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/threaddata.h"
#include "support/config/internal/store.h"
#include "support/config/internal/textio.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::config {
namespace {

constexpr int kEnvBuffers = 10;
constexpr unsigned int kEnvInitial = 30;

// State of the whole store, shared by the functions below. `started` is set even when starting
// fails, so a usable store is recognised by `sets` being non-null. `ended` is final: once it is
// set, ACInit does nothing.
struct Store {
  bool started = false;
  bool ended = false;
  int handle_type = -1;
  // This array is reallocated when ACNewTreeType adds a set, so an ACSet pointer must not be kept
  // across such a call; fetch it again with set_of.
  ACSet *sets = nullptr;
  int nsets = 0;
  char *env[kEnvBuffers] = {};
  unsigned int env_size[kEnvBuffers] = {};
  int env_index = 0;
  AThreadKey key = nullptr;
  long long reported_lookups = 0;  // for the statistics report
};

Store g;

// Does not return, so callers go on without a null check of their own after calling it. The exit
// status is 255.
void out_of_memory() {
  const char *text = message_get(827, 0, "*** Out of Memory ***\n");
  // The error output may itself need memory to start: then straight to the
  // standard error descriptor, so that the reason for the exit is not lost.
  if (eputs(text) <= 0) {
    ssize_t written = ::write(2, text, std::strlen(text));
    (void)written;  // nothing more can be done when this fails too
  }
  std::exit(255);
}

// Leaves the flags at 0, which marks the set as not in use; whoever creates a set must add kInUse
// afterwards. Block -1 makes the first storage_for call move on to block 0.
void clear_set(ACSet *s) {
  *s = ACSet{};
  s->block = -1;
}

// Bytes that storage_for carves for a kind. The string kinds count their closing NUL, so
// AC_STRING16 takes 17. Kinds that yield 0, such as AC_RAW and AC_FUNC, get nothing from the
// blocks.
unsigned int storage_size(long kind) {
  switch (kind) {
    case AC_BOOL:
    case AC_TINYINT:
    case AC_BYTE:
      return 1;
    case AC_SHORT:
      return 2;
    case AC_LONG:
      return 4;
    case AC_STRING16:
      return 17;
    case AC_STRING65:
      return 66;
    case AC_STRING256:
      return 257;
    default:
      return 0;
  }
}


}  // namespace

// A 0 handle gives null, so the result of a failed index_find can be passed straight in and
// callers test just the final pointer.
ACVariable *variable(AHandle h) {
  return h ? static_cast<ACVariable *>(H_get(h, g.handle_type)) : nullptr;
}

// For AC_FUNC the routine's return value becomes the variable's storage pointer, so that storage
// belongs to no block of the set. For other kinds the result is ignored.
void tell(ACVariable *v, long number, int show) {
  if (!v->onChange) return;
  void *result = v->onChange(v->name, v->value, number, show);
  if (v->kind == AC_FUNC) v->storage = static_cast<unsigned char *>(result);
}

// Does not touch the index, so a caller dropping a single variable must take its name out first.
// The change routine of an AC_FUNC variable gets a last call with no value, and it has to come
// before the name is freed because the name is passed to it.
void destroy(AHandle h) {
  ACVariable *v = variable(h);
  if (!v) return;
  if (v->kind == AC_FUNC && v->onChange) v->storage = static_cast<unsigned char *>(v->onChange(v->name, 0, 0, 0));
  if (v->value) ASTRINGDelete(v->value, __FILE__, __LINE__);
  if (v->lines) ASTRINGDelete(v->lines, __FILE__, __LINE__);
  if (v->comment) ASTRINGDelete(v->comment, __FILE__, __LINE__);
  if (v->flags & AC_VAR_NAME_COPIED) Afree(const_cast<char *>(v->name), __FILE__, __LINE__, nullptr);
  H_FREE(h, __FILE__, __LINE__, nullptr);
}

int32_t default_number(const ACVariable *v) { return static_cast<int32_t>(v->defaultValue); }

// Storage is big-endian on every host, matching store_number. An AC_SHORT with bytes 0x30 0x39
// reads as 12345, and 0xFF 0xFE reads as -2. One-byte numbers are sign-extended, so a stored 200
// comes back as -56.
int32_t read_storage(const ACVariable *v) {
  const unsigned char *st = v->storage;
  switch (v->kind) {
    case AC_BOOL:
      return st[0] != 0;
    case AC_TINYINT:
    case AC_BYTE:
      return static_cast<signed char>(st[0]);
    case AC_SHORT:
      return static_cast<int16_t>((st[0] << 8) | st[1]);
    case AC_LONG:
      return static_cast<int32_t>((uint32_t{st[0]} << 24) | (uint32_t{st[1]} << 16) |
                                  (uint32_t{st[2]} << 8) | st[3]);
    default:
      return 0;
  }
}

namespace {

// A snapshot of the set's variables in name order, so that callbacks may
// change the set while we walk.
struct Snapshot {
  AHandle *handles = nullptr;
  unsigned int count = 0;
  unsigned int capacity = 0;
  bool failed = false;
  Snapshot() = default;
  // The destructor frees the handle array, so a copy would free it a second time.
  Snapshot(const Snapshot &) = delete;
  Snapshot &operator=(const Snapshot &) = delete;
  ~Snapshot() { Afree(handles, __FILE__, __LINE__, nullptr); }
};

// The list starts at 64 handles and doubles. A failure sticks: later calls return at once, and the
// walker checks `failed` once after collecting. The old array stays in `handles` when growing
// fails, so the destructor still has it.
void snapshot_add(Snapshot *sn, AHandle h) {
  if (sn->failed) return;
  if (sn->count == sn->capacity) {
    unsigned int cap = sn->capacity ? sn->capacity * 2 : 64;
    void *p = sn->handles
                  ? Arealloc(sn->handles, cap * sizeof(AHandle), __FILE__, __LINE__, nullptr)
                  : Amalloc(cap * sizeof(AHandle), A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                            "Configuration variable list", nullptr);
    if (!p) {
      sn->failed = true;
      return;
    }
    sn->handles = static_cast<AHandle *>(p);
    sn->capacity = cap;
  }
  sn->handles[sn->count++] = h;
}

}  // namespace

// Unlike started(), this never triggers ACInit, so a caller can ask without bringing the store up.
bool running() { return g.started && !g.ended && g.sets; }

bool started() {
  if (g.ended) return false;
  if (!g.started) ACInit();
  return g.sets != nullptr;
}

// Starts the store on first use. A number that is out of range or belongs to a freed set gives
// null, which index_find accepts, so lookup(set_of(n), name) needs no check in between.
ACSet *set_of(int set) {
  if (!started() || set < 0 || set >= g.nsets) return nullptr;
  ACSet *s = &g.sets[set];
  return (s->flags & kInUse) ? s : nullptr;
}

bool shows(const ACSet *s) { return s && (s->flags & kShowChanges); }

int handle_type() { return g.handle_type; }

ACVariable *lookup(ACSet *s, const char *name) { return variable(index_find(s, name)); }

AHandle lookup_handle(ACSet *s, const char *name) { return index_find(s, name); }

namespace {

// Signed-character order: the order in which walks list the names.
bool name_before(const char *a, const char *b) {
  for (;; ++a, ++b) {
    const auto ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

void sort_by_name(Snapshot *sn) {
  std::sort(sn->handles, sn->handles + sn->count,
            [](AHandle a, AHandle b) { return name_before(variable(a)->name, variable(b)->name); });
}

}  // namespace

// Collects and sorts before the first callback, because sorting reads the names of all listed
// variables and a callback may destroy some.
void visit(ACSet *s, VisitFn fn, void *arg) {
  if (!s || s->used == 0) return;
  Snapshot sn;
  for (unsigned int i = 0; i < s->nslots && !sn.failed; ++i)
    if (s->slots[i].handle) snapshot_add(&sn, s->slots[i].handle);
  if (sn.failed) out_of_memory();
  sort_by_name(&sn);
  for (unsigned int i = 0; i < sn.count; ++i) {
    // The handle is resolved again here because an earlier callback may have removed this
    // variable; one that no longer resolves is skipped.
    ACVariable *v = variable(sn.handles[i]);
    if (v) fn(sn.handles[i], v, arg);
  }
}

namespace {

// Adds the variable of that name, when there is one and it is not listed yet.
void snapshot_add_named(ACSet *s, const char *name, Snapshot *sn) {
  const AHandle h = lookup_handle(s, name);
  if (!h) return;
  for (unsigned int i = 0; i < sn->count; ++i)
    if (sn->handles[i] == h) return;
  snapshot_add(sn, h);
}

}  // namespace

// Goes through the environment and looks up each candidate name in the index, rather than asking
// the environment about each variable. Matching is by exact bytes; nothing is normalised here.
void visit_environment(ACSet *s, VisitFn fn, void *arg) {
  if (!s || s->used == 0) return;
  Snapshot sn;
  char name[256];
  for (char **e = environ; e && *e && !sn.failed; ++e) {
    const char *entry = *e;
    // "A=B=C" answers getenv both for "A" and for "A=B".
    for (const char *eq = std::strchr(entry, '='); eq && !sn.failed; eq = std::strchr(eq + 1, '=')) {
      const auto n = static_cast<std::size_t>(eq - entry);
      // Later '=' signs in the same entry give longer names still, so the whole entry can be left.
      // `longest` is not lowered when a name is removed, which may cost a needless lookup but
      // never hides a variable.
      if (n > s->longest) break;  // the set holds no name so long
      char *key = name;
      // A name of up to 255 bytes fits the local buffer with its NUL; from 256 bytes on it is
      // built in allocated memory and freed after the lookup.
      if (n >= sizeof name) {
        key = static_cast<char *>(Amalloc(static_cast<unsigned int>(n + 1), A_MEM_CLASS_OVERHEAD,
                                          __FILE__, __LINE__, "Environment name", nullptr));
        if (!key) {
          sn.failed = true;
          break;
        }
      }
      std::memcpy(key, entry, n);
      key[n] = '\0';
      snapshot_add_named(s, key, &sn);
      if (key != name) Afree(key, __FILE__, __LINE__, nullptr);
    }
  }
  if (sn.failed) out_of_memory();
  sort_by_name(&sn);
  for (unsigned int i = 0; i < sn.count; ++i) {
    ACVariable *v = variable(sn.handles[i]);
    if (v) fn(sn.handles[i], v, arg);
  }
}

// The test is on size, not on kind: going from AC_BOOL to AC_BYTE keeps the one-byte slot, while
// AC_SHORT to AC_LONG drops the two bytes and lets storage_for carve four.
void set_kind(ACVariable *v, long kind) {
  // Storage is carved for one kind; a variable that changes kind drops it so
  // that no slot is ever read or written in another width.
  if (v->kind != kind && v->kind != AC_FUNC && storage_size(v->kind) != storage_size(kind))
    v->storage = nullptr;
  v->kind = kind;
}

bool set_text(ACVariable *v, const char *text) {
  if (!text) {
    if (v->value) ASTRINGDelete(v->value, __FILE__, __LINE__);
    v->value = 0;
    return true;
  }
  // The caller may pass the variable's own current text. Clearing the string first would then wipe
  // the very text to be copied, so this case counts as done.
  if (v->value && AStringGet(v->value) == text) return true;
  if (!v->value) {
    v->value = ASTRINGNew((v->flags & AC_VAR_USER_DEFINED) ? "User-defined configuration value"
                                                           : "Configuration value",
                          0, __FILE__, __LINE__, nullptr);
    if (!v->value) return false;
  } else {
    AStringClear(v->value);
  }
  return ASTRINGAppend(v->value, text, __FILE__, __LINE__, nullptr) != 0;
}

// Keeps two states apart: null means that no value is set, while "" means that a value is set and
// empty.
const char *text_of(const ACVariable *v) {
  if (!v->value) return nullptr;
  const char *t = AStringGet(v->value);
  return t ? t : "";
}

// The handle is zeroed so that the next add_line starts a new string instead of using the deleted
// one.
void drop_lines(ACVariable *v) {
  if (v->lines) ASTRINGDelete(v->lines, __FILE__, __LINE__);
  v->lines = 0;
}

bool add_line(ACVariable *v, const char *text) {
  if (!v->lines) {
    v->lines = ASTRINGNew("Configuration value", 0, __FILE__, __LINE__, nullptr);
    if (!v->lines) return false;
  }
  return ASTRINGAddNSPChar(v->lines, text ? text : "", __FILE__, __LINE__) != 0;
}

// The name is copied, so the caller's buffer may go away afterwards. Ownership decides the
// cleanup: before the copy exists the bare handle is freed, and once the flags mark the name as
// copied, destroy releases name, text and handle together.
ACVariable *make_user_variable(ACSet *s, const char *name, long kind, const char *text) {
  AHandle h = HBUILDV(g.handle_type, 0, nullptr, __FILE__, __LINE__,
                      "User-defined config variable", nullptr);
  ACVariable *v = variable(h);
  if (!v) return nullptr;
  std::size_t n = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(Amalloc(static_cast<unsigned int>(n), A_MEM_CLASS_OVERHEAD,
                                           __FILE__, __LINE__,
                                           "User-defined config variable name", nullptr));
  if (!copy) {
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  std::memcpy(copy, name, n);
  v->name = copy;
  v->kind = kind;
  // Must come before set_text, which picks its allocation label by the user-defined flag, and
  // before any destroy, which frees the name only when it is marked as copied.
  v->flags = AC_VAR_NAME_COPIED | AC_VAR_USER_DEFINED;
  if (text && !set_text(v, text)) {
    destroy(h);
    return nullptr;
  }
  if (!index_put(s, copy, h)) {
    destroy(h);
    return nullptr;
  }
  return v;
}

// Hands out pieces of the current block in sequence and never splits one. At offset 900 an
// AC_STRING256 would end at 1157, past 1024, so it opens the next block and the tail stays unused;
// an AC_LONG at 1020 ends at 1024 and still fits. Blocks themselves are not moved, so storage
// pointers stay good when the pointer array is reallocated.
unsigned char *storage_for(ACSet *s, ACVariable *v) {
  if (v->storage) return v->storage;
  const unsigned int size = storage_size(v->kind);
  if (size == 0) return nullptr;
  if (s->block < 0 || s->block >= s->capacity || !s->blocks[s->block] ||
      s->offset + size > kBlockSize) {
    int next = s->block + 1;
    if (next >= s->capacity) {
      int cap = s->capacity + 10;
      void *p = s->blocks ? Arealloc(s->blocks, static_cast<unsigned int>(cap) * sizeof(void *),
                                     __FILE__, __LINE__, nullptr)
                          : Amalloc(static_cast<unsigned int>(cap) * sizeof(void *),
                                    A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                    "Configuration data pointers", nullptr);
      if (!p) out_of_memory();
      s->blocks = static_cast<unsigned char **>(p);
      // Null marks a block not allocated yet. The test below relies on it, and so does
      // ACFreeVariables, which goes through all `capacity` entries.
      for (int i = s->capacity; i < cap; ++i) s->blocks[i] = nullptr;
      s->capacity = cap;
    }
    // A block may already exist here, because ACDefaultVariables rewinds to the first block
    // without freeing the others.
    if (!s->blocks[next]) {
      s->blocks[next] = static_cast<unsigned char *>(Amalloc(
          kBlockSize, A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__, "Configuration data", nullptr));
      if (!s->blocks[next]) out_of_memory();
    }
    s->block = next;
    s->offset = 0;
  }
  v->storage = s->blocks[s->block] + s->offset;
  s->offset += size;
  // A reused block still holds bytes of earlier values, so each piece is cleared when it is
  // carved.
  std::memset(v->storage, 0, size);
  return v->storage;
}

// Writes into the caller's own variable in host byte order, unlike the big-endian storage. The
// copy by bytes sets no alignment demand on the address, but it must have room for the kind's
// width. Strings, AC_RAW and AC_FUNC write nothing.
void write_indicator(const ACVariable *v, int32_t number) {
  if (!v->indicator) return;
  switch (v->kind) {
    case AC_BOOL: {
      unsigned char b = number != 0;
      std::memcpy(v->indicator, &b, 1);
      break;
    }
    case AC_BYTE: {
      unsigned char b = static_cast<unsigned char>(number);
      std::memcpy(v->indicator, &b, 1);
      break;
    }
    // A tiny integer fills two bytes at the indicator although it has one byte of storage: 255
    // becomes the 16-bit value -1.
    case AC_TINYINT: {
      int16_t w = static_cast<signed char>(number);
      std::memcpy(v->indicator, &w, 2);
      break;
    }
    case AC_SHORT: {
      int16_t w = static_cast<int16_t>(number);
      std::memcpy(v->indicator, &w, 2);
      break;
    }
    case AC_LONG:
      std::memcpy(v->indicator, &number, 4);
      break;
    default:
      break;
  }
}

// Keeps the low bytes, highest first, so read_storage gives the narrowed number: 70000 in an
// AC_SHORT is stored as 0x11 0x70 and reads back as 4464. Kinds without carved storage are left
// alone.
void store_number(ACSet *s, ACVariable *v, int32_t number) {
  unsigned char *st = storage_for(s, v);
  if (!st) return;
  const auto u = static_cast<uint32_t>(number);
  switch (v->kind) {
    case AC_BOOL:
      st[0] = number != 0;
      break;
    case AC_TINYINT:
    case AC_BYTE:
      st[0] = static_cast<unsigned char>(u);
      break;
    case AC_SHORT:
      st[0] = static_cast<unsigned char>(u >> 8);
      st[1] = static_cast<unsigned char>(u);
      break;
    case AC_LONG:
      st[0] = static_cast<unsigned char>(u >> 24);
      st[1] = static_cast<unsigned char>(u >> 16);
      st[2] = static_cast<unsigned char>(u >> 8);
      st[3] = static_cast<unsigned char>(u);
      break;
    default:
      break;
  }
}

void copy_string_storage(ACSet *s, ACVariable *v, const char *text) {
  unsigned char *st = storage_for(s, v);
  if (!st) return;
  const unsigned int size = storage_size(v->kind);
  std::memset(st, 0, size);
  // Copying at most size - 1 bytes leaves the last zero of the memset in place, so a longer text
  // is cut but still terminated: AC_STRING16 keeps 16 characters.
  if (text) std::strncpy(reinterpret_cast<char *>(st), text, size - 1);
}

bool mark_secret(const char *name, int set) {
  ACSet *s = running() ? set_of(set) : nullptr;
  ACVariable *v = s ? lookup(s, name) : nullptr;
  if (!v) return false;
  v->flags |= AC_VAR_SECRET;
  return true;
}

// User-defined variables show their whole text, or "(nil)" without one. For defined parameters a
// text over 95 characters is cut to its first 95 and " ...", 99 characters that fit the buffer.
void trace_text(const ACVariable *v) {
  const char *text = (v->flags & AC_VAR_SECRET) ? "********" : text_of(v);
  if (v->flags & AC_VAR_USER_DEFINED) {
    message::eprint(message_get(1391, 0, "Set variable '%s' to value"), {v->name});
    eprintf(" '%s'\n", text ? text : "(nil)");
    return;
  }
  char shown[128];
  if (!text) text = "";
  if (std::strlen(text) > 95)
    std::snprintf(shown, sizeof shown, "%.95s ...", text);
  else
    std::snprintf(shown, sizeof shown, "%s", text);
  message::eprint(message_get(706, 0, "Set parameter '%1' to '%2'\n"), {v->name, shown});
}

void apply(ACSet *s, ACVariable *v) {
  const bool show = shows(s);
  const long kind = v->kind;
  // Carving comes first because the numeric branch reads the storage back, and read_storage does
  // not check for null.
  if (kind >= AC_BOOL && kind <= AC_STRING256) storage_for(s, v);
  const char *text = text_of(v);
  int32_t number = 0;
  bool traced = false;
  switch (kind) {
    case AC_RAW:
      if (v->onChange) v->onChange(v->name, v->value, 0, 0);
      break;
    case AC_BOOL:
    case AC_TINYINT:
    case AC_SHORT:
    case AC_LONG: {
      number = text_to_number(text, kind, v->keywords, v->keywordCount, show);
      store_number(s, v, number);
      // Indicator and trace use the number as stored, so both show what survived the kind's width
      // and not what the text said.
      const int32_t stored = read_storage(v);
      write_indicator(v, stored);
      if (show) {
        char num[16];
        if (kind == AC_BOOL)
          std::snprintf(num, sizeof num, "%s", stored ? "TRUE" : "FALSE");
        else
          std::snprintf(num, sizeof num, "%d", stored);
        message::eprint(message_get(707, 0, "Set parameter '%1' to %2\n"), {v->name, num});
        traced = true;
      }
      break;
    }
    case AC_BYTE:
      // This kind takes the first character of the text, not a number: "7" stores 55, the code of
      // the digit.
      store_number(s, v, text ? static_cast<unsigned char>(text[0]) : 0);
      write_indicator(v, v->storage ? v->storage[0] : 0);
      break;
    case AC_STRING16:
    case AC_STRING65:
    case AC_STRING256:
      copy_string_storage(s, v, text);
      break;
    case AC_FUNC:
      tell(v, 0, show);  // the routine's result becomes the storage
      return;
    default:
      return;
  }
  // Called after storage and indicator are written, so a routine that looks at them finds the new
  // value. AC_RAW made its call in the switch, and AC_FUNC has returned by now.
  if (kind != AC_RAW && v->onChange) v->onChange(v->name, v->value, number, 0);
  if (show && !traced) trace_text(v);
}

// Lists the variables that were set or queried at least once, in name order. The total is kept in
// the store and not in the set, so it carries on from earlier reports.
void write_statistics(ACSet *s) {
  textio::File *f = textio::open("cfgstats.out", "w", false);
  if (!f) return;
  static const char *const kNames[] = {"unknown", "Raw",      "Bool",      "Tinyint",
                                       "Byte",    "short",    "long",      "16string",
                                       "65string", "256string", "Func"};
  for_each(s, [&](AHandle, ACVariable *v) {
    if (!v->setCount && !v->queryCount) return;
    const char *kind = (v->kind >= 1 && v->kind <= 10) ? kNames[v->kind] : kNames[0];
    char line[512];
    std::snprintf(line, sizeof line, "%s: type %s, set %d times, queried %d times\n", v->name,
                  kind, v->setCount, v->queryCount);
    textio::puts(f, line);
    g.reported_lookups += v->setCount + v->queryCount;
  });
  char line[64];
  std::snprintf(line, sizeof line, "total variable lookups: %lld\n", g.reported_lookups);
  textio::puts(f, line);
  textio::close(f);
}

// Hands out the ten buffers in turn, so a returned text stays untouched until the tenth call after
// it takes the same buffer again. Buffers grow but do not shrink. A null first buffer means that
// there is no pool, either because starting failed or after ACShutdown.
char *env_buffer(unsigned int n) {
  if (!g.env[0]) return nullptr;
  g.env_index = (g.env_index + 1) % kEnvBuffers;
  int i = g.env_index;
  if (g.env_size[i] < n) {
    void *p = Arealloc(g.env[i], n, __FILE__, __LINE__, nullptr);
    if (!p) {
      eputs("config: Not enough memory\n");
      return nullptr;
    }
    g.env[i] = static_cast<char *>(p);
    g.env_size[i] = n;
  }
  return g.env[i];
}

}  // namespace kelmo::config

using namespace kelmo::config;

extern "C" {

KELMO_API void ACInit(void) {
  if (g.started || g.ended) return;
  // Set before any work, so a call that comes back into ACInit during the start returns at once,
  // and a failed start is not tried again.
  g.started = true;
  g.key = Athread_key_create();
  g.sets = static_cast<ACSet *>(Amalloc(sizeof(ACSet), A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                        "Config type information", nullptr));
  if (g.sets) {
    g.nsets = 1;
    clear_set(&g.sets[0]);
    g.sets[0].flags = kInUse;
  }
  bool ok = g.sets != nullptr;
  for (int i = 0; i < kEnvBuffers && ok; ++i) {
    g.env[i] = static_cast<char *>(Amalloc(kEnvInitial, A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                           "Agetenv buffer pool", nullptr));
    g.env_size[i] = kEnvInitial;
    if (!g.env[i]) ok = false;
  }
  // The pool is kept whole or not at all, since env_buffer tests just the first entry. Sets that
  // were allocated remain usable without it.
  if (!ok) {
    eputs("config: Not enough memory\n");
    for (int i = 0; i < kEnvBuffers; ++i) {
      Afree(g.env[i], __FILE__, __LINE__, nullptr);
      g.env[i] = nullptr;
      g.env_size[i] = 0;
    }
  }
  AHandleType type{};
  type.size = sizeof(ACVariable);
  type.mem_class = A_MEM_CLASS_OVERHEAD;
  g.handle_type = H_declare(&type);
  // No variable can be made without a handle type, so the sets are given up too and started()
  // reports false from then on.
  if (g.handle_type <= 0) {
    eputs("config: Not enough memory\n");
    Afree(g.sets, __FILE__, __LINE__, nullptr);
    g.sets = nullptr;
    g.nsets = 0;
  }
}

KELMO_API int ACShutdown(void) {
  if (!g.started || g.ended) return 0;
  // The sets go first: destroying variables needs the handle type, and set_of works only while
  // `ended` is still false. That is why the type is undeclared afterwards and `ended` is set last.
  for (int i = 0; i < g.nsets; ++i)
    if (g.sets[i].flags & kInUse) ACFreeTreeType(i);
  if (g.handle_type > 0) H_undeclare(g.handle_type);
  g.handle_type = -1;
  Afree(g.sets, __FILE__, __LINE__, nullptr);
  g.sets = nullptr;
  g.nsets = 0;
  for (int i = 0; i < kEnvBuffers; ++i) {
    Afree(g.env[i], __FILE__, __LINE__, nullptr);
    g.env[i] = nullptr;
  }
  int result = 0;
  if (g.key) {
    // The calling thread's cell is reachable only through the key, so it is freed before the key
    // is deleted.
    Afree(Athread_getspecific(g.key), __FILE__, __LINE__, nullptr);
    result = Athread_key_delete(g.key);
    g.key = nullptr;
  }
  g.ended = true;
  return result;
}

// Reuses the lowest free number before adding a set. With just set 0 in use, the array grows to
// two entries and the result is 1; after set 0 is freed, the next call gives 0 again.
KELMO_API int ACNewTreeType(void) {
  if (!started()) return -1;
  int n = -1;
  if (!(g.sets[0].flags & kInUse)) {
    n = 0;
  } else {
    for (int i = 1; i < g.nsets; ++i)
      if (!(g.sets[i].flags & kInUse)) {
        n = i;
        break;
      }
  }
  if (n < 0) {
    void *p = Arealloc(g.sets, static_cast<unsigned int>(g.nsets + 1) * sizeof(ACSet), __FILE__,
                       __LINE__, nullptr);
    if (!p) {
      eputs("config: Not enough memory\n");
      return -1;
    }
    g.sets = static_cast<ACSet *>(p);
    n = g.nsets++;
  }
  clear_set(&g.sets[n]);
  g.sets[n].flags = kInUse;
  return n;
}

// Clearing the set also drops kInUse, so its number becomes available to ACNewTreeType.
KELMO_API void ACFreeTreeType(int set) {
  ACSet *s = set_of(set);
  if (!s) return;
  ACFreeVariables(set);
  if (s->copyFiles) ASTRINGDelete(s->copyFiles, __FILE__, __LINE__);
  clear_set(s);
}

KELMO_API void ACFreeVariables(int set) {
  ACSet *s = set_of(set);
  if (!s) return;
  // The counts live in the variables, so the report must be written before they are destroyed.
  // Clearing the flag keeps a second call from writing another report over it.
  if (s->flags & kCollectStats) {
    write_statistics(s);
    s->flags &= static_cast<unsigned char>(~kCollectStats);
  }
  // The index still lists the destroyed handles during this loop and is dropped as a whole right
  // after it. The blocks are freed last because the variables' storage points into them.
  for_each(s, [](AHandle h, ACVariable *) { destroy(h); });
  index_free(s);
  for (int i = 0; i < s->capacity; ++i) Afree(s->blocks[i], __FILE__, __LINE__, nullptr);
  Afree(s->blocks, __FILE__, __LINE__, nullptr);
  s->blocks = nullptr;
  s->capacity = 0;
  s->block = -1;
  s->offset = 0;
}

// Removes the value texts and puts the defaults into the indicators. Without `all`, user-defined
// variables keep value and storage. Only AC_FUNC variables have their change routine called.
KELMO_API void ACDefaultVariables(int set, int all) {
  ACSet *s = set_of(set);
  if (!s) return;
  const int show = shows(s);
  for_each(s, [&](AHandle, ACVariable *v) {
    if (!all && (v->flags & AC_VAR_USER_DEFINED)) return;
    set_text(v, nullptr);
    v->storage = nullptr;
    if (v->kind == AC_FUNC && v->onChange)
      v->storage = static_cast<unsigned char *>(v->onChange(v->name, 0, 0, show));
    write_indicator(v, default_number(v));
  });
  // Rewinding lets new storage overlay the old, which is possible only when no variable still
  // points into the blocks. Without `all`, user-defined variables may do so.
  if (all) {
    s->offset = 0;
    s->block = 0;
  }
}

KELMO_API int ACShowChanges(int on, int set) {
  ACSet *s = set_of(set);
  if (!s) return 0;
  int prev = (s->flags & kShowChanges) ? 1 : 0;
  if (on)
    s->flags |= kShowChanges;
  else
    s->flags &= static_cast<unsigned char>(~kShowChanges);
  return prev;
}

KELMO_API int ACCollectStats(int on, int set) {
  ACSet *s = set_of(set);
  if (!s) return 0;
  int prev = (s->flags & kCollectStats) ? 1 : 0;
  if (on)
    s->flags |= kCollectStats;
  else
    s->flags &= static_cast<unsigned char>(~kCollectStats);
  return prev;
}

// Gives each thread one pointer-sized cell, made on its first call and found again through the key
// later. Null when the store is not up or memory runs out.
KELMO_API void **ACGetThreadData(void) {
  if (!started() || !g.key) return nullptr;
  auto **cell = static_cast<void **>(Athread_getspecific(g.key));
  if (cell) return cell;
  cell = static_cast<void **>(Amalloc(sizeof(void *), A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                      "config lib thread data", nullptr));
  if (cell) Athread_setspecific(g.key, cell);
  return cell;
}

// The variables keep pointers to the table's names and keyword lists, so those must outlive them.
// A name that is already defined by a table keeps its first definition and gains a count; one that
// came in as user-defined takes over the table's.
KELMO_API void ACDefineVariables(const ACVarDef *table, int count, int set) {
  ACSet *s = set_of(set);
  if (!s || !table) return;
  if (count > 0) (void)index_reserve(s, static_cast<unsigned int>(count));
  for (int i = 0; i < count; ++i) {
    const ACVarDef &d = table[i];
    if (!d.name) continue;
    AHandle h = lookup_handle(s, d.name);
    ACVariable *v = variable(h);
    if (v) {
      if (shows(s))
        eprintf("Configuration variable '%s' has previously been defined\n", d.name);
      if (v->flags & AC_VAR_USER_DEFINED) {
        // The table's name has the same bytes as the copy, so the hash in the index stays right
        // when the pointer is exchanged.
        if (v->flags & AC_VAR_NAME_COPIED) Afree(const_cast<char *>(v->name), __FILE__, __LINE__, nullptr);
        v->name = d.name;
        set_kind(v, d.kind);
        v->defaultValue = d.defaultValue;
        v->keywords = d.keywords;
        v->keywordCount = d.keywordCount;
        v->onChange = d.onChange;
        v->fixed = d.fixed;
        // The earlier user definition counts as one, so the increment below makes it 2 and a value
        // that is already set goes through apply.
        v->defCount = 1;
      }
      v->flags &= ~static_cast<unsigned int>(AC_VAR_NAME_COPIED | AC_VAR_USER_DEFINED);
    } else {
      h = HBUILDV(g.handle_type, 0, nullptr, __FILE__, __LINE__, "Configuration variable",
                  nullptr);
      v = variable(h);
      if (!v) continue;
      v->name = d.name;
      v->kind = d.kind;
      v->defaultValue = d.defaultValue;
      v->keywords = d.keywords;
      v->keywordCount = d.keywordCount;
      v->onChange = d.onChange;
      v->fixed = d.fixed;
    }
    v->defCount += 1;
    // A value that arrived before the definition takes effect now; the
    // indicator then shows it rather than the default.
    if (v->defCount > 1 && v->value)
      apply(s, v);
    else
      write_indicator(v, default_number(v));
    // For a known name this just rewrites its handle. It can fail only for a new one, which is
    // then destroyed because nothing could find it.
    if (!index_put(s, v->name, h) && v->defCount == 1) destroy(h);
  }
}

// Undoes ACDefineVariables from the last entry to the first. Each entry takes one count off, and
// the variable goes when none is left.
KELMO_API void ACUndefineVariables(const ACVarDef *table, int count, int set) {
  ACSet *s = set_of(set);
  if (!s || !table) return;
  for (int i = count - 1; i >= 0; --i) {
    if (!table[i].name) continue;
    AHandle h = lookup_handle(s, table[i].name);
    ACVariable *v = variable(h);
    if (!v) continue;
    if (--v->defCount <= 0) {
      // Has to precede destroy: the index finds an entry by comparing with the variable's own
      // name, which is gone afterwards.
      index_remove(s, table[i].name);
      destroy(h);
    }
  }
}

// The first address stays; later calls for the same variable change nothing.
KELMO_API void ACDefineIndicator(const char *name, int set, void *address) {
  ACVariable *v = lookup(set_of(set), name);
  if (!v || v->indicator) return;
  v->indicator = address;
  write_indicator(v, default_number(v));
}

KELMO_API void ACRemoveVariable(const char *name, int set) {
  ACSet *s = set_of(set);
  if (!s || !name) return;
  // For an unknown name index_remove gives 0, which destroy ignores.
  destroy(index_remove(s, name));
}

// Adds to the query count that write_statistics reports, which lookup on its own does not do.
KELMO_API ACVariable *ACGetDefVar(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  if (v) ++v->queryCount;
  return v;
}

KELMO_API int ACGetType(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  return v ? static_cast<int>(v->kind) : 0;
}

// An empty text counts as set; a default alone does not.
KELMO_API int ACIsValueSet(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  return v && v->value ? 1 : 0;
}

// The routine may remove variables while the walk runs, since for_each works on a snapshot and
// passes over those that are gone.
KELMO_API int ACTraverseTree(void (*routine)(const char *name), int set) {
  ACSet *s = set_of(set);
  if (!s || !routine) return 0;
  for_each(s, [&](AHandle, ACVariable *v) { routine(v->name); });
  return 1;
}

KELMO_API const char *ACGetCopyFiles(int set) {
  ACSet *s = set_of(set);
  return s && s->copyFiles ? AStringGet(s->copyFiles) : nullptr;
}

}  // extern "C"
