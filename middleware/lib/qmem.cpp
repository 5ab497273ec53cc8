// Memory chains over heap blocks, the free-heap list of the context and
// the process-wide form of the client side. Areas are never freed one by
// one; chains go back whole.
#include <cstdlib>
#include <cstring>

#include "middleware/lib/internal/hooks.h"
#include "qm/qerr.h"
#include "qm/qmem.h"

namespace {

// Areas keep the alignment of a pointer, so that trees of pointers can be
// carved from them (4 on the 32-bit build, 8 on x86-64).
constexpr int kAlign = static_cast<int>(sizeof(void *));

// Counts capacity plus header of the blocks that QMEALHE took from the system. Blocks on a
// context's free-heap list still count until QMBR2OS returns them; blocks of the process-wide form
// are not counted.
long g_heap_bytes = 0;
QMEHEAP *g_free_heap = nullptr;  // the process-wide form's free-heap list

// With 8-byte pointers 5 becomes 8, 8 stays 8 and 0 stays 0.
int round_up(int n) { return (n + kAlign - 1) / kAlign * kAlign; }

unsigned char *data_of(QMEHEAP *b) { return reinterpret_cast<unsigned char *>(b) + QME_HDR; }

// Valid for the first block of a context chain alone: the record occupies the start of that
// block's data.
QMECHREC *record_of(QMEHEAP *first) { return reinterpret_cast<QMECHREC *>(data_of(first)); }

// The caller has checked that size fits. Areas are carved from the front, so capacity minus free
// is the offset of the next one.
void *take(QMEHEAP *b, int size) {
  void *p = data_of(b) + (b->capacity - b->free);
  b->free -= size;
  return p;
}

// Unlinks and returns the block of list *head whose capacity exceeds need
// the least; a capacity of exact (or need itself) ends the search.
QMEHEAP *take_fitting(QMEHEAP **head, int need, int exact) {
  // Points at the link that leads to the block, not at the block, so that unlinking needs no
  // predecessor and works at the head too.
  QMEHEAP **best = nullptr;
  for (QMEHEAP **pp = head; *pp; pp = &(*pp)->next) {
    QMEHEAP *b = *pp;
    if (b->capacity < need) continue;
    if (!best || b->capacity < (*best)->capacity) best = pp;
    // Both callers pass a need of at least exact, so neither match can be bettered and the search
    // may end early.
    if (b->capacity == need || b->capacity == exact) {
      best = pp;
      break;
    }
  }
  if (!best) return nullptr;
  QMEHEAP *b = *best;
  *best = b->next;
  b->next = nullptr;
  return b;
}

}  // namespace

extern "C" long QMEHEAPBYTES(void) { return g_heap_bytes; }

extern "C" void *QOSGETM(QMBCTX *ctx, int size, QMBENV env) {
  // A size of 0 or less is handled like a failed allocation and raises QER_NOMEM.
  void *p = size > 0 ? qm::sys_alloc(static_cast<size_t>(size)) : nullptr;
  if (!p) QERR0(ctx, QER_NOMEM, env);
  return p;
}

extern "C" QMEHEAP *QMEALHE(QMBCTX *ctx, QMEHEAP **chain, int size, QMBENV env) {
  const bool first = *chain == nullptr;
  int need = round_up(size);
  // The first block carries the chain record as well, so a request of 10000 needs 10000 + QME_REC
  // there but just 10000 in a later block.
  if (first) need += QME_REC;
  if (need < ctx->minblock) need = ctx->minblock;
  QMEHEAP *b = take_fitting(&ctx->freeheap, need, ctx->minblock);
  if (!b) {
    b = static_cast<QMEHEAP *>(QOSGETM(ctx, need + QME_HDR, env));
    if (!b) return nullptr;  // only when the handler returned
    std::memcpy(b->tag, "HEHE", 4);
    b->capacity = need;
    b->next = nullptr;
    g_heap_bytes += need + QME_HDR;
  }
  // A reused block still has the free count of its former use, so it is reset here; its old data
  // is not cleared.
  b->free = b->capacity;
  if (first) {
    b->free -= QME_REC;
    QMECHREC *rec = record_of(b);
    rec->first = b;
    rec->last = b;
    rec->prev = nullptr;
    rec->next = ctx->chains;
    if (ctx->chains) ctx->chains->prev = rec;
    ctx->chains = rec;
    *chain = b;
  } else {
    // The head block holds the chain record and must stay first, so a new block goes in second
    // place. Adding B and then C to A gives A, C, B.
    QMEHEAP *head = *chain;
    QMECHREC *rec = record_of(head);
    // Only a chain of one block gets a new last block; otherwise the old end stays the end.
    if (!head->next) rec->last = b;
    b->next = head->next;
    head->next = b;
  }
  return b;
}

extern "C" void *QMBALOC(QMBCTX *ctx, QMEHEAP **chain, int size, QMBENV env) {
  const int n = round_up(size > 0 ? size : 0);
  // Takes the first block with enough room, so a small area may still go into an older block after
  // a large one was added.
  for (QMEHEAP *b = *chain; b; b = b->next)
    if (b->free >= n) return take(b, n);
  QMEHEAP *b = QMEALHE(ctx, chain, n, env);
  if (!b) return nullptr;
  return take(b, n);
}

extern "C" void *QMEALCB(QMBCTX *ctx, QMEHEAP **chain, int size, const char *tag, QMBENV env) {
  void *p = QMBALOC(ctx, chain, size, env);
  if (!p) return nullptr;
  // Clears the rounded size, so the padding behind the area is zero too.
  std::memset(p, 0, static_cast<size_t>(round_up(size > 0 ? size : 0)));
  if (tag && size >= 4) std::memcpy(p, tag, 4);
  return p;
}

extern "C" char *QMEALST(QMBCTX *ctx, QMEHEAP **chain, int len, const char *text, QMBENV env) {
  // A length of 0 together with a text means the whole text, up to its terminating zero.
  if (text && len == 0) len = static_cast<int>(std::strlen(text));
  char *p = static_cast<char *>(QMBALOC(ctx, chain, len + 1, env));
  if (!p) return nullptr;
  if (text) {
    std::memcpy(p, text, static_cast<size_t>(len));
    p[len] = '\0';
  }
  return p;
}

extern "C" QMECHREC *QMEULHE(QMBCTX *ctx, QMEHEAP *first, QMBENV) {
  // Takes the chain out of the context's list but leaves its blocks linked, so first and last of
  // the returned record remain usable for splicing.
  QMECHREC *rec = record_of(first);
  if (rec->prev) {
    rec->prev->next = rec->next;
  } else if (ctx->chains == rec) {
    ctx->chains = rec->next;
  }
  if (rec->next) rec->next->prev = rec->prev;
  rec->prev = rec->next = nullptr;
  return rec;
}

extern "C" void QMBFREE(QMBCTX *ctx, QMEHEAP **chain, QMBENV env) {
  if (!*chain) return;
  QMECHREC *rec = QMEULHE(ctx, *chain, env);
  // The record knows the last block, so the whole chain moves to the free-heap list without a
  // walk.
  rec->last->next = ctx->freeheap;
  ctx->freeheap = rec->first;
  *chain = nullptr;
}

extern "C" void QMEHECC(QMBCTX *ctx, QMEHEAP **target, QMEHEAP **source, QMBENV env) {
  if (!*source) return;
  // An empty target takes over the chain as it is. Its record lies inside the first block and
  // stays registered, so nothing is unlinked.
  if (!*target) {
    *target = *source;
    *source = nullptr;
    return;
  }
  QMECHREC *src = QMEULHE(ctx, *source, env);
  QMECHREC *dst = record_of(*target);
  // The old last block must be linked to the source before dst->last is moved on, or the source's
  // blocks would be lost.
  dst->last->next = src->first;
  dst->last = src->last;
  *source = nullptr;
}

// The callers' own chain pointers are not cleared here; they point into blocks on the free-heap
// list afterwards and must not be used again.
extern "C" void QMBRESET(QMBCTX *ctx, QMBENV) {
  for (QMECHREC *rec = ctx->chains; rec;) {
    QMECHREC *next = rec->next;
    rec->last->next = ctx->freeheap;
    ctx->freeheap = rec->first;
    rec = next;
  }
  ctx->chains = nullptr;
}

extern "C" int QMBR2OS(QMBCTX *ctx) {
  int n = 0;
  while (QMEHEAP *b = ctx->freeheap) {
    ctx->freeheap = b->next;
    g_heap_bytes -= b->capacity + QME_HDR;
    std::free(b);
    ++n;
  }
  return n;
}

extern "C" int QMEGROW(void **buf, int used, int newsize) {
  // The new buffer is obtained before the old one is released, so on failure *buf is unchanged and
  // still belongs to the caller.
  void *p = qm::sys_alloc(static_cast<size_t>(newsize > 0 ? newsize : 1));
  if (!p) return 0;
  if (*buf && used > 0) std::memcpy(p, *buf, static_cast<size_t>(used < newsize ? used : newsize));
  std::free(*buf);
  *buf = p;
  return newsize;
}

extern "C" void *QMEALOC(void *, QMEHEAP **chain, int size) {
  const int n = round_up(size > 0 ? size : 0);
  for (QMEHEAP *b = *chain; b; b = b->next)
    if (b->free >= n) return take(b, n);
  const int need = n > 1008 ? n : 1008;
  QMEHEAP *b = take_fitting(&g_free_heap, need, 1008);
  if (!b) {
    b = static_cast<QMEHEAP *>(qm::sys_alloc(static_cast<size_t>(need + QME_HDR)));
    if (!b) return nullptr;
    std::memcpy(b->tag, "HEHE", 4);
    b->capacity = need;
  }
  b->free = b->capacity;
  // This form keeps no chain record, so a new block can simply become the head; *chain may
  // therefore change with a call.
  b->next = *chain;
  *chain = b;
  return take(b, n);
}

extern "C" void QMEF2FH(QMEHEAP **chain) {
  if (!*chain) return;
  // Without a record the end has to be found by walking the chain.
  QMEHEAP *last = *chain;
  while (last->next) last = last->next;
  last->next = g_free_heap;
  g_free_heap = *chain;
  *chain = nullptr;
}

extern "C" void QMEF2OS(QMEHEAP **chain) {
  while (QMEHEAP *b = *chain) {
    *chain = b->next;
    std::free(b);
  }
}

extern "C" void QMER2OS(void) { QMEF2OS(&g_free_heap); }
