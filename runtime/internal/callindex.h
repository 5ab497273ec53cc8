// The CALL name index: the routines built into the runtime (library
// routines, user routines of the relinkable table, direct C routines) that
// CALL finds by name, hashed into 16 chains.
#pragma once

#include <stdint.h>

#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"

// One library or user routine of the index.
struct IntrinsicEntry {
  const char *name;
  void *routine;
  unsigned char callable;
  unsigned char internal; // 1 from STDLIB, 0 from LIBTABLE
};
static_assert(sizeof(IntrinsicEntry) == (sizeof(void *) == 8 ? 24 : 12), "24-byte intrinsic entries");

// Kinds of a hash entry: which table its position counts in.
enum : int16_t { HASH_INTRINSIC = 0, HASH_STDDIRECT = 1, HASH_LIBDIRECT = 2 };

struct HashEntry {
  int16_t next;     // entry number of the next in the chain, -1 at the end
  int16_t position; // in its table
  int16_t kind;
};

constexpr int kCallIndexChains = 16;

extern IntrinsicEntry *A_intrinsics;
extern int A_num_intrin;
extern HashEntry *Ahash;
extern int16_t Ahashstart[kCallIndexChains];

// The chain of a name: (length + first byte + last byte) modulo 16, always
// 0 to 15 (the bytes are taken unsigned). The same rule builds and finds.
int Acall_index_chain(const char *name);

// Builds the index over the four tables (each closed by a null name); 1 on
// success, 0 when memory ran out (nothing is left half-built).
int Abuild_call_index(const StdlibEntry *stdlib, const StdlibEntry *libtable,
                      const DirectEntry *stddirect, const DirectEntry *libdirect);
// Start-up: the index over the runtime's own tables; no memory stops the
// run ("*** Out of Memory ***", 255).
void Ainit_call_index(void);
// Frees A_intrinsics, Ahash and the views (shut-down).
void Afree_call_index(void);
