// The CALL name index: A_intrinsics (STDLIB routines, then LIBTABLE), the
// hash entries over it and the two direct tables, and the 16 chain heads.
// A new entry goes to the head of its chain, so a later table wins a name
// that two tables share: library direct, standard direct, user, built-in.
#include "runtime/internal/callindex.h"

#include <string.h>

#include "kelmo/alloc.h"

IntrinsicEntry *A_intrinsics = nullptr;
int A_num_intrin = 0;
HashEntry *Ahash = nullptr;
int16_t Ahashstart[kCallIndexChains] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// What a lookup returns and IGNORE_INTERNAL_CALL changes: one view per hash
// entry, its name emptied when the routine is taken out of the index.
CallIndexEntry *g_views = nullptr;
bool g_views_owned = false;
int g_entry_count = 0;

// Entry numbers are 16-bit words.
constexpr int kMaxEntries = 0x7FFF;

void clear_heads() {
  for (int16_t &h : Ahashstart) h = -1;
}

void free_all() {
  Afree(A_intrinsics, __FILE__, __LINE__, nullptr);
  Afree(Ahash, __FILE__, __LINE__, nullptr);
  if (g_views_owned) Afree(g_views, __FILE__, __LINE__, nullptr);
  A_intrinsics = nullptr;
  A_num_intrin = 0;
  Ahash = nullptr;
  g_views = nullptr;
  g_views_owned = false;
  g_entry_count = 0;
  clear_heads();
}

int count_stdlib(const StdlibEntry *t, bool only_with_routine) {
  int n = 0;
  for (; t && t->name; ++t)
    if (!only_with_routine || t->routine) ++n;
  return n;
}

int count_direct(const DirectEntry *t) {
  int n = 0;
  for (; t && t->name; ++t) ++n;
  return n;
}

void link_entry(int number, const char *name, int16_t position, int16_t kind) {
  const int chain = Acall_index_chain(name);
  Ahash[number].next = Ahashstart[chain];
  Ahash[number].position = position;
  Ahash[number].kind = kind;
  Ahashstart[chain] = static_cast<int16_t>(number);
}

}  // namespace

int Acall_index_chain(const char *name) {
  const size_t n = strlen(name);
  if (n == 0) return 0;
  const auto *b = reinterpret_cast<const unsigned char *>(name);
  return static_cast<int>((n + b[0] + b[n - 1]) % kCallIndexChains);
}

int Abuild_call_index(const StdlibEntry *stdlib, const StdlibEntry *libtable,
                      const DirectEntry *stddirect, const DirectEntry *libdirect) {
  free_all();
  const int n_std = count_stdlib(stdlib, true);
  const int n_lib = count_stdlib(libtable, false);
  const int n_sdirect = count_direct(stddirect);
  const int n_ldirect = count_direct(libdirect);
  const int total = n_std + n_lib + n_sdirect + n_ldirect;
  if (total > kMaxEntries) return 0;

  const int n_intrin = n_std + n_lib;
  // Amalloc of 0 bytes may answer null; one spare entry keeps "no memory"
  // apart from "nothing to index".
  A_intrinsics = static_cast<IntrinsicEntry *>(
      Amalloc(static_cast<unsigned>((n_intrin + 1) * sizeof(IntrinsicEntry)), 0, __FILE__,
              __LINE__, "A_intrinsics", nullptr));
  Ahash = static_cast<HashEntry *>(Amalloc(static_cast<unsigned>((total + 1) * sizeof(HashEntry)),
                                           0, __FILE__, __LINE__, "Ahash", nullptr));
  g_views = static_cast<CallIndexEntry *>(Amalloc(
      static_cast<unsigned>((total + 1) * sizeof(CallIndexEntry)), 0, __FILE__, __LINE__,
      "call index names", nullptr));
  g_views_owned = true;
  if (!A_intrinsics || !Ahash || !g_views) {
    free_all();
    return 0;
  }

  int i = 0;
  for (const StdlibEntry *t = stdlib; t && t->name; ++t)
    if (t->routine) A_intrinsics[i++] = {t->name, t->routine, 1, 1};
  for (const StdlibEntry *t = libtable; t && t->name; ++t)
    A_intrinsics[i++] = {t->name, t->routine, 1, 0};
  A_num_intrin = n_intrin;

  int number = 0;
  for (int k = 0; k < n_intrin; ++k, ++number) {
    const IntrinsicEntry &e = A_intrinsics[k];
    g_views[number] = {e.name, e.routine, e.internal ? CALL_INDEX_STDLIB : CALL_INDEX_LIBTABLE};
    link_entry(number, e.name, static_cast<int16_t>(k), HASH_INTRINSIC);
  }
  for (int k = 0; k < n_sdirect; ++k, ++number) {
    g_views[number] = {stddirect[k].name, stddirect[k].routine, CALL_INDEX_STD_DIRECT};
    link_entry(number, stddirect[k].name, static_cast<int16_t>(k), HASH_STDDIRECT);
  }
  for (int k = 0; k < n_ldirect; ++k, ++number) {
    g_views[number] = {libdirect[k].name, libdirect[k].routine, CALL_INDEX_LIB_DIRECT};
    link_entry(number, libdirect[k].name, static_cast<int16_t>(k), HASH_LIBDIRECT);
  }
  g_entry_count = total;
  return 1;
}

void Ainit_call_index(void) {
  if (!Abuild_call_index(STDLIB, LIBTABLE, STDDIRECT, LIBDIRECT)) Amem_failure();
}

void Afree_call_index(void) { free_all(); }

// Installs a caller's entries as the whole index (the table stays the
// caller's); the chains are built as for the runtime's own tables.
void Acall_index_set(CallIndexEntry *entries, int count) {
  free_all();
  if (!entries || count <= 0 || count > kMaxEntries) return;
  Ahash = static_cast<HashEntry *>(Amalloc(static_cast<unsigned>(count * sizeof(HashEntry)), 0,
                                           __FILE__, __LINE__, "Ahash", nullptr));
  if (!Ahash) return;
  g_views = entries;
  g_entry_count = count;
  for (int k = 0; k < count; ++k) {
    const int16_t kind = entries[k].kind == CALL_INDEX_LIB_DIRECT   ? HASH_LIBDIRECT
                         : entries[k].kind == CALL_INDEX_STD_DIRECT ? HASH_STDDIRECT
                                                                    : HASH_INTRINSIC;
    link_entry(k, entries[k].name ? entries[k].name : "", static_cast<int16_t>(k), kind);
  }
}

CallIndexEntry *Acall_index_find(const char *name) {
  if (!name || !*name || !Ahash || !g_views) return nullptr;
  for (int e = Ahashstart[Acall_index_chain(name)]; e >= 0 && e < g_entry_count;
       e = Ahash[e].next) {
    CallIndexEntry &v = g_views[e];
    if (v.name && *v.name && strcmp(v.name, name) == 0) return &v;
  }
  return nullptr;
}
