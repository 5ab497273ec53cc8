// Handles: small numbers standing for objects of declared types, kept in one
// process-wide set of tables (type descriptors, ordinary entries, and on a
// display host the alias entries whose numbers the application host chose).
//
// The tables exist from the first H_declare to the undeclaration of the last
// type. A type is undeclared only once none of its handles is linked, so a
// live entry always has a declared descriptor: H_undeclare releases hidden
// handles too (after the visible ones), and a type undeclared from inside a
// release callback of one of its own handles goes away when that release
// finishes. Callbacks may re-enter the layer and grow the tables, so entries
// and descriptors are looked up again by number after every callback.
// Failures return 0 or null and leave their code in the second status word;
// nothing is printed. No locking: callers serialise.
#include "kelmo/handle.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/hosttype.h"
#include "kelmo/threaddata.h"
#include "support/memory/internal/alloc.h"

namespace {

// Numbering in alias mode: aliases are 1 .. kAliasMax (entry index + 1 in the
// alias table), ordinary handles are entry index + kAliasBase.
constexpr AHandle kAliasMax = 0x40000000u;
constexpr AHandle kAliasBase = 0x40000001u;

constexpr uint32_t kTypeStep = 30;
constexpr uint32_t kOrdinaryInitial = 1000;
// Before a slot is taken, a free list of this many or fewer entries is
// topped up to kOrdinaryRefill, so a released number waits behind at least
// kOrdinaryLowWater others before it is handed out again.
constexpr uint32_t kOrdinaryLowWater = 999;
constexpr uint32_t kOrdinaryRefill = 1050;
constexpr uint32_t kAliasInitial = 1000;
constexpr uint32_t kAliasStep = 50;
// Entries keep the type number in 16 signed bits.
constexpr uint32_t kMaxTypes = 32767;

constexpr unsigned char kHidden = 1;
// The release callback of the entry is running: nested releases of the same
// handle are ignored and H_undeclare leaves the entry to the running release.
constexpr unsigned char kReleasing = 2;

struct TypeDesc {
  bool declared;
  // H_undeclare is running for this type (nested calls return at once).
  bool undeclaring;
  // H_undeclare was called while one of the type's handles was being
  // released; the type goes away when that release unlinks its last handle.
  bool undeclare_pending;
  unsigned int size;
  unsigned short mem_class;
  AHandle first_alias, last_alias;
  AHandle first, last;
  AHandleInitFunc init;
  AHandleReleaseFunc release;
};

struct Entry {
  void *object;
  // Chain of the type in creation order (handle numbers, 0 at the ends).
  // For a free ordinary entry, next is the free list: entry index + 1.
  AHandle next, prev;
  int16_t type;  // 0: free
  unsigned char flags;
};

struct Tables {
  TypeDesc *types;  // null: no tables
  uint32_t type_count;
  uint32_t declared;  // number of declared types
  Entry *ordinary;
  uint32_t ordinary_count;
  // Entries allocated; the table grows by small steps into room reserved
  // by doubling, so that it is not copied at every step.
  uint32_t ordinary_capacity;
  uint32_t free_head, free_tail, free_count;  // entry index + 1, 0: none
  bool alias_mode;
  Entry *alias;
  uint32_t alias_count;
  int pointer_type;  // 0 until the first H_pointer_to_handle
};

Tables g;

void set_status(int code) { Amem_status()[1] = code; }

// Byte size of a table of count elements, or false when it does not fit the
// allocator's 32-bit sizes.
bool table_bytes(uint64_t count, size_t element, unsigned int *bytes) {
  uint64_t n = count * element;
  if (count > UINT32_MAX || n > UINT32_MAX) return false;
  *bytes = static_cast<unsigned int>(n);
  return true;
}

// Largest ordinary table whose numbers all fit in 32 bits.
uint32_t ordinary_limit() { return g.alias_mode ? UINT32_MAX - kAliasBase + 1 : UINT32_MAX; }

AHandle ordinary_number(uint32_t index) {
  return g.alias_mode ? index + kAliasBase : index + 1;
}

bool is_alias_number(AHandle h) { return g.types && g.alias_mode && h >= 1 && h <= kAliasMax; }

// The entry of a handle number, or null outside the tables. Only 32-bit
// differences of numbers already known to be in range are taken, so nothing
// depends on unsigned wrap-around or on the width of size_t.
Entry *entry_of(AHandle h) {
  if (!g.types || h == 0) return nullptr;
  if (g.alias_mode) {
    if (h <= kAliasMax) return h - 1 < g.alias_count ? &g.alias[h - 1] : nullptr;
    uint32_t index = h - kAliasBase;
    return index < g.ordinary_count ? &g.ordinary[index] : nullptr;
  }
  return h - 1 < g.ordinary_count ? &g.ordinary[h - 1] : nullptr;
}

Entry *live_entry(AHandle h) {
  Entry *e = entry_of(h);
  return e && e->type != 0 ? e : nullptr;
}

TypeDesc *desc_of(int type) {
  if (!g.types || type < 1 || static_cast<uint32_t>(type) > g.type_count) return nullptr;
  TypeDesc *d = &g.types[type - 1];
  return d->declared ? d : nullptr;
}

void free_list_append(uint32_t index) {
  Entry &e = g.ordinary[index];
  e.next = 0;
  if (g.free_tail)
    g.ordinary[g.free_tail - 1].next = index + 1;
  else
    g.free_head = index + 1;
  g.free_tail = index + 1;
  ++g.free_count;
}

// Gives back a slot taken for a creation that failed before the slot was used.
void free_list_push_front(uint32_t index) {
  g.ordinary[index].next = g.free_head;
  g.free_head = index + 1;
  if (!g.free_tail) g.free_tail = index + 1;
  ++g.free_count;
}

bool grow_ordinary(uint32_t add) {
  uint64_t count = static_cast<uint64_t>(g.ordinary_count) + add;
  unsigned int bytes;
  if (count > ordinary_limit() || !table_bytes(count, sizeof(Entry), &bytes)) return false;
  if (count > g.ordinary_capacity) {
    uint64_t room = static_cast<uint64_t>(g.ordinary_capacity) * 2;
    if (room < count || room > ordinary_limit() || !table_bytes(room, sizeof(Entry), &bytes)) {
      room = count;
      table_bytes(room, sizeof(Entry), &bytes);
    }
    void *p = Arealloc(g.ordinary, bytes, __FILE__, __LINE__, "grow handle objects");
    if (!p) return false;
    g.ordinary = static_cast<Entry *>(p);
    g.ordinary_capacity = static_cast<uint32_t>(room);
  }
  uint32_t old = g.ordinary_count;
  g.ordinary_count = static_cast<uint32_t>(count);
  std::memset(g.ordinary + old, 0, (g.ordinary_count - old) * sizeof(Entry));
  for (uint32_t i = old; i < g.ordinary_count; ++i) free_list_append(i);
  return true;
}

// Takes the oldest free ordinary slot, topping the free list up first.
bool take_ordinary(uint32_t *index) {
  if (g.free_count <= kOrdinaryLowWater && !grow_ordinary(kOrdinaryRefill - g.free_count))
    return false;
  uint32_t i = g.free_head - 1;
  g.free_head = g.ordinary[i].next;
  if (!g.free_head) g.free_tail = 0;
  --g.free_count;
  g.ordinary[i].next = 0;
  *index = i;
  return true;
}

void release_tables() {
  Afree(g.alias, __FILE__, __LINE__, nullptr);
  Afree(g.ordinary, __FILE__, __LINE__, nullptr);
  Afree(g.types, __FILE__, __LINE__, nullptr);
  g = Tables{};
}

bool create_tables() {
  kelmo::read_memory_settings();
  g = Tables{};
  g.alias_mode = Aget_host_type(0) == A_HOST_DISPLAY;
  g.types = static_cast<TypeDesc *>(Amalloc(kTypeStep * sizeof(TypeDesc), A_MEM_CLASS_OVERHEAD,
                                            __FILE__, __LINE__, "handle types", nullptr));
  g.ordinary = static_cast<Entry *>(Amalloc(kOrdinaryInitial * sizeof(Entry),
                                            A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                            "handle objects", nullptr));
  if (g.alias_mode)
    g.alias = static_cast<Entry *>(Amalloc(kAliasInitial * sizeof(Entry), A_MEM_CLASS_OVERHEAD,
                                           __FILE__, __LINE__, "handle alias objects", nullptr));
  if (!g.types || !g.ordinary || (g.alias_mode && !g.alias)) {
    release_tables();
    return false;
  }
  g.type_count = kTypeStep;
  std::memset(g.types, 0, kTypeStep * sizeof(TypeDesc));
  g.ordinary_count = kOrdinaryInitial;
  g.ordinary_capacity = kOrdinaryInitial;
  std::memset(g.ordinary, 0, kOrdinaryInitial * sizeof(Entry));
  for (uint32_t i = 0; i < kOrdinaryInitial; ++i) free_list_append(i);
  if (g.alias_mode) {
    g.alias_count = kAliasInitial;
    std::memset(g.alias, 0, kAliasInitial * sizeof(Entry));
  }
  return true;
}

bool grow_types() {
  if (g.type_count >= kMaxTypes) return false;
  uint32_t count = g.type_count + kTypeStep;
  if (count > kMaxTypes) count = kMaxTypes;
  void *p = Arealloc(g.types, count * sizeof(TypeDesc), __FILE__, __LINE__, "grow handle types");
  if (!p) return false;
  g.types = static_cast<TypeDesc *>(p);
  std::memset(g.types + g.type_count, 0, (count - g.type_count) * sizeof(TypeDesc));
  g.type_count = count;
  return true;
}

void chain_append(TypeDesc *d, bool alias, AHandle h) {
  AHandle &first = alias ? d->first_alias : d->first;
  AHandle &last = alias ? d->last_alias : d->last;
  Entry *e = entry_of(h);
  e->prev = last;
  e->next = 0;
  if (last)
    entry_of(last)->next = h;
  else
    first = h;
  last = h;
}

void chain_unlink(TypeDesc *d, bool alias, AHandle h) {
  AHandle &first = alias ? d->first_alias : d->first;
  AHandle &last = alias ? d->last_alias : d->last;
  Entry *e = entry_of(h);
  if (e->prev)
    entry_of(e->prev)->next = e->next;
  else
    first = e->next;
  if (e->next)
    entry_of(e->next)->prev = e->prev;
  else
    last = e->prev;
  e->prev = e->next = 0;
}

bool chains_empty(const TypeDesc *d) { return !d->first_alias && !d->first; }

// Clears the descriptor of a type without handles; the last type takes the
// tables with it.
void finish_undeclare(int type) {
  TypeDesc *d = desc_of(type);
  assert(d && chains_empty(d));
  *d = TypeDesc{};
  if (type == g.pointer_type) g.pointer_type = 0;
  if (--g.declared == 0) release_tables();
}

// Size check of a creation: a given size must match a fixed object size, a
// size of 0 takes it.
bool resolve_size(const TypeDesc *d, unsigned int *size) {
  if (*size == 0) {
    if (d->size == 0) {
      set_status(H_ERR_NOSIZE);
      return false;
    }
    *size = d->size;
  } else if (d->size != 0 && *size != d->size) {
    set_status(H_ERR_BADSIZE);
    return false;
  }
  return true;
}

// Runs the init callback of a new handle; a refusal releases it again.
AHandle run_init(AHandle h, int type, void *argument) {
  TypeDesc *d = desc_of(type);
  if (!d || !d->init) return h;
  AHandleInitFunc init = d->init;
  if (init(h, argument)) return h;
  if (H_type(h) == type) H_FREE(h, __FILE__, __LINE__, nullptr);
  set_status(H_ERR_REFUSED);
  return 0;
}

// The next handle of the type's chains after h (aliases, then ordinary) that
// is not hidden, h included; in_alias tells which chain h belongs to.
AHandle next_visible(const TypeDesc *d, AHandle h, bool in_alias) {
  for (;;) {
    while (h) {
      Entry *e = entry_of(h);
      if (!(e->flags & kHidden)) return h;
      h = e->next;
    }
    if (!in_alias) return 0;
    in_alias = false;
    h = d->first;
  }
}

// The first handle of the type that is not in the middle of its release.
AHandle first_releasable(const TypeDesc *d) {
  const AHandle starts[] = {d->first_alias, d->first};
  for (AHandle h : starts) {
    for (; h; h = entry_of(h)->next)
      if (!(entry_of(h)->flags & kReleasing)) return h;
  }
  return 0;
}

}  // namespace

extern "C" {

KELMO_API int H_declare(const AHandleType *type) {
  if (!type) return 0;
  if (!g.types && !create_tables()) {
    set_status(H_ERR_NOMEM);
    return 0;
  }
  uint32_t i = 0;
  while (i < g.type_count && g.types[i].declared) ++i;
  if (i == g.type_count && !grow_types()) {
    if (g.declared == 0) release_tables();
    set_status(H_ERR_NOMEM);
    return 0;
  }
  TypeDesc &d = g.types[i];
  d = TypeDesc{};
  d.declared = true;
  d.size = type->size;
  d.mem_class = type->mem_class;
  d.init = type->init;
  d.release = type->release;
  ++g.declared;
  return static_cast<int>(i + 1);
}

// Releases the visible handles in H_next order, then the hidden ones, so that
// no handle outlives its type and shows up under a later type of the same
// number.
KELMO_API void H_undeclare(int type) {
  TypeDesc *d = desc_of(type);
  if (!d || d->undeclaring) return;
  d->undeclaring = true;
  AHandle last = 0;
  for (AHandle h; (h = H_next(0, type)) != 0 && h != last; last = h)
    H_FREE(h, __FILE__, __LINE__, nullptr);
  // Callbacks may have grown the type table: look the descriptor up again.
  for (AHandle h; (h = first_releasable(desc_of(type))) != 0;)
    H_FREE(h, __FILE__, __LINE__, nullptr);
  d = desc_of(type);
  d->undeclaring = false;
  if (chains_empty(d))
    finish_undeclare(type);
  else
    d->undeclare_pending = true;  // called from a release callback of this type
}

KELMO_API AHandle H_new(int type, unsigned int size, void *argument, const char *file, int line,
                        const char *description, const char *fmt, va_list args) {
  TypeDesc *d = desc_of(type);
  if (!d) {
    set_status(H_ERR_UNDECLARED);
    return 0;
  }
  if (!resolve_size(d, &size)) return 0;
  uint32_t index;
  if (!take_ordinary(&index)) {
    set_status(H_ERR_NOMEM);
    return 0;
  }
  AHandle h = ordinary_number(index);
  unsigned short mem_class = d->mem_class;
  void *object = fmt ? kelmo::vmalloc(size, mem_class, file, line, description, fmt, args)
                     : Amalloc(size, mem_class, file, line, description, "%d = H_new(%d, %d)",
                               static_cast<int>(h), type, static_cast<int>(size));
  if (!object) {
    // The out-of-memory handler may have used the tables meanwhile.
    if (g.types && index < g.ordinary_count && g.ordinary[index].type == 0)
      free_list_push_front(index);
    set_status(H_ERR_NOMEM);
    return 0;
  }
  Entry *e = &g.ordinary[index];
  e->object = object;
  e->type = static_cast<int16_t>(type);
  e->flags = 0;
  chain_append(desc_of(type), false, h);
  return run_init(h, type, argument);
}

KELMO_API AHandle HBUILDV(int type, unsigned int size, void *argument, const char *file,
                          int line, const char *description, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AHandle h = H_new(type, size, argument, file, line, description, fmt, ap);
  va_end(ap);
  return h;
}

KELMO_API AHandle H_new_alias(int type, unsigned int size, AHandle alias, const char *file,
                              int line, const char *description, const char *fmt, va_list args) {
  TypeDesc *d = desc_of(type);
  if (!d) {
    set_status(H_ERR_UNDECLARED);
    return 0;
  }
  if (!resolve_size(d, &size)) return 0;
  // Aliases exist only on a display host, and a live number is never taken
  // over (that would lose its object and break its type's chain).
  if (!is_alias_number(alias) || live_entry(alias)) return 0;
  if (alias > g.alias_count) {
    uint64_t steps = (alias - g.alias_count + kAliasStep - 1) / kAliasStep;
    uint64_t count = g.alias_count + steps * kAliasStep;
    unsigned int bytes;
    void *p = nullptr;
    if (table_bytes(count, sizeof(Entry), &bytes))
      p = Arealloc(g.alias, bytes, __FILE__, __LINE__, "grow handle alias objects");
    if (!p) {
      set_status(H_ERR_NOMEM);
      return 0;
    }
    g.alias = static_cast<Entry *>(p);
    std::memset(g.alias + g.alias_count, 0, (count - g.alias_count) * sizeof(Entry));
    g.alias_count = static_cast<uint32_t>(count);
    d = desc_of(type);
  }
  unsigned short mem_class = d->mem_class;
  void *object = fmt ? kelmo::vmalloc(size, mem_class, file, line, description, fmt, args)
                     : Amalloc(size, mem_class, file, line, description, "H_new_alias(%d, %d)",
                               type, static_cast<int>(size));
  if (!object) {
    set_status(H_ERR_NOMEM);
    return 0;
  }
  Entry *e = entry_of(alias);
  e->object = object;
  e->type = static_cast<int16_t>(type);
  e->flags = 0;
  chain_append(desc_of(type), true, alias);
  return run_init(alias, type, nullptr);
}

KELMO_API AHandle HNEWALIASV(int type, unsigned int size, AHandle alias, const char *file,
                             int line, const char *description, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AHandle h = H_new_alias(type, size, alias, file, line, description, fmt, ap);
  va_end(ap);
  return h;
}

KELMO_API void H_free(AHandle handle, const char *file, int line, const char *fmt,
                      va_list args) {
  Entry *e = live_entry(handle);
  if (!e || (e->flags & kReleasing)) return;
  const int type = e->type;
  const bool alias = is_alias_number(handle);
  TypeDesc *d = desc_of(type);
  assert(d);  // a type is undeclared only once its chains are empty
  if (d->release) {
    AHandleReleaseFunc release = d->release;
    e->flags |= kReleasing;
    release(handle);
    // The callback may have grown the tables; the entry itself stays live
    // because nested releases of it are ignored.
    e = entry_of(handle);
  }
  if (type != g.pointer_type) {
    if (fmt)
      kelmo::vfree(e->object, file, line, fmt, args);
    else
      Afree(e->object, file, line, "H_free(%d)", static_cast<int>(handle));
  }
  d = desc_of(type);
  chain_unlink(d, alias, handle);
  e = entry_of(handle);
  *e = Entry{};
  if (!alias) {
    // Index of an ordinary number, as entry_of computes it.
    free_list_append(static_cast<uint32_t>(e - g.ordinary));
  }
  if (d->undeclare_pending) {
    if (chains_empty(d)) finish_undeclare(type);
  } else if (type == g.pointer_type && !d->first) {
    H_undeclare(type);
  }
}

KELMO_API void H_FREE(AHandle handle, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  H_free(handle, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API void *H_get(AHandle handle, int type) {
  Entry *e = live_entry(handle);
  if (!e) {
    set_status(H_ERR_NOTLIVE);
    return nullptr;
  }
  return e->type == type ? e->object : nullptr;
}

KELMO_API void *H_lock(AHandle handle) {
  Entry *e = live_entry(handle);
  if (!e) {
    set_status(H_ERR_NOTLIVE);
    return nullptr;
  }
  return e->object;
}

KELMO_API int H_type(AHandle handle) {
  Entry *e = live_entry(handle);
  return e ? e->type : 0;
}

KELMO_API AHandle H_next(AHandle previous, int type) {
  TypeDesc *d = desc_of(type);
  if (!d) return 0;
  if (previous == 0) return next_visible(d, d->first_alias, true);
  Entry *e = live_entry(previous);
  if (!e || e->type != type) return 0;
  return next_visible(d, e->next, is_alias_number(previous));
}

KELMO_API int H_is_alias(AHandle handle) { return is_alias_number(handle); }

KELMO_API int H_is_hidden(AHandle handle) {
  Entry *e = entry_of(handle);
  return e && (e->flags & kHidden) ? 1 : 0;
}

KELMO_API void H_hide(AHandle handle, int on) {
  Entry *e = live_entry(handle);
  if (!e) return;
  if (on)
    e->flags |= kHidden;
  else
    e->flags &= static_cast<unsigned char>(~kHidden);
}

KELMO_API AHandle H_pointer_to_handle(void *pointer) {
  if (!pointer) return 0;
  if (!desc_of(g.pointer_type)) {
    const AHandleType none{};
    int type = H_declare(&none);
    if (!type) return 0;
    g.pointer_type = type;
  }
  TypeDesc *d = desc_of(g.pointer_type);
  for (AHandle h = d->first; h; h = entry_of(h)->next)
    if (entry_of(h)->object == pointer) return h;
  uint32_t index;
  if (!take_ordinary(&index)) {
    set_status(H_ERR_NOMEM);
    if (chains_empty(d)) H_undeclare(g.pointer_type);
    return 0;
  }
  AHandle h = ordinary_number(index);
  Entry *e = &g.ordinary[index];
  e->object = pointer;
  e->type = static_cast<int16_t>(g.pointer_type);
  e->flags = 0;
  chain_append(d, false, h);
  return h;
}

KELMO_API void *H_get_pointer(AHandle handle) { return H_get(handle, g.pointer_type); }

KELMO_API int H_last_error(void) { return Amem_status()[1]; }

}  // extern "C"
