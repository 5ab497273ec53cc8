// Paged memory: a window of pages of fixed-size records of which a bounded
// number are resident in frames; the others live in a unique swap file.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "qm/qerr.h"
#include "qm/qfile.h"
#include "qm/qmem.h"

namespace {

// Hands out pointers to records by number and moves their pages in and out of memory on demand.
// QVMALOC builds the descriptor on a heap chain of its own. QVMTAG finds the record's page through
// tag and make_resident and raises that page's use count, and QVMREL lowers it again. A page can
// be evicted only while its count is 0, so a caller has to release what it tags. The swap file is
// opened when the frames first run out, and QVMFREE removes it.
constexpr int kChanged = 1 << 30;  // in swappage: the frame differs from the swap file

void vm_error(QMBCTX *ctx, const QVMDESC *d, long rec, QMBENV env) {
  char text[QFI_PATHMAX + 32];
  std::snprintf(text, sizeof text, "%ld %s", rec, d->swapname);
  QERR1(ctx, QER_VM, text, env);
}

// The slot is the absolute page number, so a page keeps its place in the file when the window
// moves. With perpage 9 and first 18, page 1 has slot 18 / 9 + 1 = 3.
long slot_of(const QVMDESC *d, int page) { return d->first / d->perpage + page; }

// Writes frame f (holding page p) to the page's place in the swap file.
void save(QMBCTX *ctx, QVMDESC *d, int page, QMBENV env) {
  QVMPAGE &pg = d->pages[page];
  QFISEEK(ctx, &d->swap, slot_of(d, page), env);
  QFIWRT(ctx, &d->swap, d->frames[pg.frame], 1, env);
  // Storing the bare slot clears kChanged: the copy in the file is current again.
  pg.swappage = static_cast<int>(slot_of(d, page) & ~kChanged);
}

void open_swap(QMBCTX *ctx, QVMDESC *d, QMBENV env) {
  char path[QFI_PATHMAX];
  QFIOPENP(ctx, d->swapname, QFI_WRITE | QFI_UPDATE, 1, d->pagesize, &d->swap, path, env);
  // The path actually opened replaces the name, because QVMFREE later removes the file by
  // swapname.
  std::memcpy(d->swapname, path, std::strlen(path) + 1);
  // Every resident frame goes to the file once.
  for (int p = 0; p < d->npages; ++p)
    if (d->pages[p].state >= 0) save(ctx, d, p, env);
}

// Makes page resident; returns its frame.
int make_resident(QMBCTX *ctx, QVMDESC *d, int page, QMBENV env) {
  QVMPAGE &pg = d->pages[page];
  // The state is -3 for a page never loaded, -2 for one in the swap file, -1 while loading, 0 for
  // resident and unused, and above 0 the number of tags not yet released.
  if (pg.state >= 0) return pg.frame;
  int f = -1;
  for (int i = 0; i < d->nframes && f < 0; ++i)
    if (d->framepage[i] < 0) f = i;
  if (f < 0) {
    if (d->swap.fd < 0) open_swap(ctx, d, env);
    int victim = -1;
    unsigned best = 0;
    for (int p = 0; p < d->npages; ++p) {
      const QVMPAGE &v = d->pages[p];
      if (v.state != 0) continue;
      // A stamp above the clock dates from before the counter wrapped, so it counts as the oldest.
      const unsigned stamp = v.stamp > d->clock ? 0 : v.stamp;
      if (victim < 0 || stamp < best) {
        victim = p;
        best = stamp;
      }
    }
    if (victim < 0) {
      QERR1(ctx, QER_INTERNAL, "QVMTAG: No swap space in VM", env);
      return -1;
    }
    QVMPAGE &v = d->pages[victim];
    // A page never saved or changed since its last save must be written first; one that was
    // reloaded and only read can be dropped.
    if (v.swappage < 0 || (v.swappage & kChanged)) save(ctx, d, victim, env);
    f = v.frame;
    v.state = -2;
    v.frame = -1;
    d->framepage[f] = -1;
  }
  if (!d->frames[f]) d->frames[f] = static_cast<char *>(QMBALOC(ctx, &d->chain, d->pagesize, env));
  const int old = pg.state;
  pg.state = -1;  // being loaded
  // Only state -2 has contents to read back; a fresh page starts as zeros.
  if (old == -2) {
    QFISEEK(ctx, &d->swap, slot_of(d, page), env);
    QFIREAD(ctx, &d->swap, d->frames[f], 1, env);
  } else {
    std::memset(d->frames[f], 0, static_cast<size_t>(d->pagesize));
  }
  pg.frame = f;
  pg.state = 0;
  d->framepage[f] = page;
  return f;
}

void *tag(QMBCTX *ctx, QVMDESC *d, long rec, bool write, QMBENV env) {
  if (rec < d->first) {
    vm_error(ctx, d, rec, env);
    return nullptr;
  }
  long page = (rec - d->first) / d->perpage;
  if (page == d->npages && d->pages[0].state <= 0) {
    // One page past the window: the window moves on by a page.
    QVMPAGE &gone = d->pages[0];
    if (gone.state >= 0) d->framepage[gone.frame] = -1;
    // Page 0 is dropped without being saved. The entries shift down by one, so the page numbers in
    // framepage have to follow.
    std::memmove(d->pages, d->pages + 1, sizeof(QVMPAGE) * static_cast<size_t>(d->npages - 1));
    for (int f = 0; f < d->nframes; ++f)
      if (d->framepage[f] >= 0) --d->framepage[f];
    QVMPAGE &fresh = d->pages[d->npages - 1];
    fresh.state = -3;
    fresh.stamp = 0;
    fresh.frame = -1;
    fresh.swappage = -1;
    d->first += d->perpage;
    page = d->npages - 1;
  }
  if (page >= d->npages) {
    vm_error(ctx, d, rec, env);
    return nullptr;
  }
  const int f = make_resident(ctx, d, static_cast<int>(page), env);
  if (f < 0) return nullptr;
  QVMPAGE &pg = d->pages[page];
  pg.stamp = d->clock++;
  ++pg.state;
  // A negative swappage forces a save by itself, so the flag is needed only when the file holds a
  // copy.
  if (write) pg.swappage = pg.swappage < 0 ? pg.swappage : (pg.swappage | kChanged);
  // With perpage 9, recsize 10 and first 18, record 31 is on page 1 at byte (13 % 9) * 10 = 40.
  return d->frames[f] + static_cast<long>((rec - d->first) % d->perpage) * d->recsize;
}

}  // namespace

extern "C" long QVMALOC(QMBCTX *ctx, QVMDESC **desc, int pagesize, int recsize, int blankfill, int npages,
                        int nframes, const char *swapname, QMBENV env) {
  // A page larger than a record guarantees perpage is at least 1, which the divisions by it rely
  // on.
  if (recsize <= 0 || pagesize <= recsize || npages <= 0 || nframes <= 0 || !swapname ||
      std::strlen(swapname) >= 2048) {
    QERR1(ctx, QER_INTERNAL, "QVMALOC: Invalid page layout", env);
    return 0;
  }
  QMEHEAP *chain = nullptr;
  auto *d = static_cast<QVMDESC *>(QMEALCB(ctx, &chain, sizeof(QVMDESC), "VMVM", env));
  d->chain = chain;
  d->pagesize = pagesize;
  d->recsize = recsize;
  // A page of 100 bytes with records of 10 holds 99 / 10 = 9 of them.
  d->perpage = (pagesize - 1) / recsize;
  d->npages = npages;
  d->nframes = nframes;
  d->pages = static_cast<QVMPAGE *>(QMEALCB(ctx, &d->chain, static_cast<int>(sizeof(QVMPAGE)) * npages, nullptr, env));
  for (int p = 0; p < npages; ++p) {
    d->pages[p].state = -3;
    d->pages[p].frame = -1;
    d->pages[p].swappage = -1;
  }
  d->frames = static_cast<char **>(QMEALCB(ctx, &d->chain, static_cast<int>(sizeof(char *)) * nframes, nullptr, env));
  d->framepage = static_cast<int *>(QMEALCB(ctx, &d->chain, static_cast<int>(sizeof(int)) * nframes, nullptr, env));
  for (int f = 0; f < nframes; ++f) d->framepage[f] = -1;
  std::memcpy(d->swapname, swapname, std::strlen(swapname) + 1);
  d->swap.fd = -1;
  d->clock = 1;
  d->first = 0;
  d->high = -1;
  d->blankfill = blankfill;
  *desc = d;
  return static_cast<long>(npages) * d->perpage;
}

extern "C" void *QVMTAG(QMBCTX *ctx, QVMDESC *d, long rec, int forwrite, QMBENV env) {
  if (forwrite && d->blankfill && rec > d->high) {
    // Records skipped by the extension are blank too.
    for (long r = d->high + 1; r < rec; ++r) {
      if (r < d->first) continue;
      char *p = static_cast<char *>(tag(ctx, d, r, true, env));
      if (!p) return nullptr;
      std::memset(p, ' ', static_cast<size_t>(d->recsize));
      // Released at once, so that a long gap cannot pin every frame or stop the window from
      // moving.
      QVMREL(d, r);
    }
    char *p = static_cast<char *>(tag(ctx, d, rec, true, env));
    if (!p) return nullptr;
    d->high = rec;
    std::memset(p, ' ', static_cast<size_t>(d->recsize));
    return p;
  }
  if (forwrite && rec > d->high) d->high = rec;
  return tag(ctx, d, rec, forwrite != 0, env);
}

extern "C" void QVMREL(QVMDESC *d, long rec) {
  if (rec < d->first) return;
  const long page = (rec - d->first) / d->perpage;
  // The count stops at 0, so a surplus release cannot turn it into one of the negative states.
  if (page < d->npages && d->pages[page].state > 0) --d->pages[page].state;
}

extern "C" void QVMFREE(QMBCTX *ctx, QVMDESC **desc, QMBENV env) {
  QVMDESC *d = *desc;
  if (!d) return;
  *desc = nullptr;
  if (d->swap.fd >= 0) {
    QFICLOS(ctx, &d->swap, env);
    unlink(d->swapname);
  }
  // The head is copied out because the descriptor holding it lives in the heap being freed.
  QMEHEAP *chain = d->chain;
  QMBFREE(ctx, &chain, env);
}
