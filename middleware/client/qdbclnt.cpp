// The client interface: the QDB block's allocation, driver loading and the
// cursor map that caches statements on the driver's cursors.
#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdblog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qm/qerr.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

namespace {

constexpr int kVersion = 500;
constexpr int kDescSize = 102;  // one column description
// A CONNECT text must be shorter than this. Its parts never grow when they are split and
// undoubled, so buffers of this size hold each of them with the zero byte.
constexpr int kConnectRoom = 512;
constexpr int kNameRoom = 28;

// The block as the client allocates it: the public block, then the tail
// the client owns (the 32-bit build's fields, with native pointers).
struct ClientBlock {
  // Must stay the first member: cb() casts the public pointer straight to the whole block.
  QDB q;
  int *map;          // the current window of the cursor map
  // Holds the entries of every window and is the pointer to free; map only points into it, CIO
  // entries further on.
  int *map_base;     // the first window
  int map_size;      // entries allocated
  unsigned use;      // raised at every stamp
  QDBCITEM *items;   // NAC items as allocated
  int nitems;
  unsigned char *desc;
  // Starts as QDBS and goes back to it when the driver is unbound, so a request without a driver
  // gets NODRV and not a call through a null pointer.
  QDBDISPATCH dispatch;
  void *lib;
  void *log;
};

// Valid only for blocks that QDBALOC made, since only those have the tail behind the public part.
ClientBlock *cb(QDB *q) { return reinterpret_cast<ClientBlock *>(q); }

// The position is the driver's number: it forms the library name ("OSTRIVA" at 4 gives ZLR4) and
// is compared with DID, so entries can't be reordered.
const char *const kDrivers[18] = {"ORACLE",   "RDB",      "SYBASE",  "NET",     "OSTRIVA",   "INFORMIX",
                                  "MUX",      "DB2",      "OLEDB",   "ADABASC", "ADABASD",   "ODBC",
                                  "SQLSERVER", "TERADATA", "MYSQL",  "ROUTER",  "POSTGRESQL", "VELM"};
// DID is -1 or a single byte, so this value never equals it, and a library given by its own name
// is loaded at each CONNECT.
constexpr int kUnknownDriver = 2147483647;

// Each number picks a text through QECQDB, so it has to agree with that table.
enum ErrText {
  kDllEntry = 7, kDllLoad = 8, kDrvNotF = 13, kFetCurClo = 15, kInvCur = 17, kInvDrvVer = 21,
  kManyCCur = 26, kManyCols = 27, kManyLCur = 29, kNoDrv = 32, kNoMem = 33, kUnsupFnc = 40, kZeroCols = 41
};

int dispatch(QDB *q) { return cb(q)->dispatch(q); }

// The counter is raised before it is stored, so a first stamp is 1 and 0 keeps its meaning of
// "never executed". A lower stamp means less recently used.
void stamp(ClientBlock *b, QDBCITEM *it) { it->stamp = ++b->use; }

// Leaves the cursor map alone: the caller has to unmap the entry that names this item, or a later
// request would still reach it.
void free_item(QDBCITEM *it) {
  std::free(it->desc);
  it->desc = nullptr;
  it->state = 0;
}

// The cursor-map entry of the block's logical cursor CUR, or null with
// INVCUR when CUR lies outside the window.
int *logical_entry(QDB *q) {
  // CUR counts within the current window only, so cursors of earlier windows can't be addressed
  // here.
  ClientBlock *b = cb(q);
  if (q->CUR < 0 || q->CUR >= q->NLC || !b->map) {
    QDBERR(q, QECQDB(kInvCur), nullptr, 0);
    return nullptr;
  }
  return &b->map[q->CUR];
}

// The test for QDBC_UNMAPPED is needed because its low 16 bits are 0, which would otherwise read
// as driver cursor 0.
QDBCITEM *item_of(ClientBlock *b, int entry) {
  const int i = entry & 0xffff;
  if (entry == QDBC_UNMAPPED || i >= b->nitems) return nullptr;
  return &b->items[i];
}

void clear_params(QDB *q) {
  q->PDL = 0;
  q->PBL = 0;
}

void manyccur(QDB *q) {
  char text[16];
  std::snprintf(text, sizeof text, "max");
  QDBERR(q, QECQDB(kManyCCur), text, q->NAC);
}

// "@@" in text[0, n) written as "@" into out; returns the new length.
int undouble_at(const char *text, int n, char *out) {
  // Pairs are taken from the left and a lone "@" stays: "x@@y" gives "x@y" with length 3, and
  // "@@@" gives "@@". The result is never longer than n, but out needs one more byte for the zero.
  int k = 0;
  for (int i = 0; i < n; ++i) {
    out[k++] = text[i];
    if (text[i] == '@' && i + 1 < n && text[i + 1] == '@') ++i;
  }
  out[k] = '\0';
  return k;
}

// The position of the last "@" that is not part of a "@@", or -1.
int last_single_at(const char *text, int n) {
  // Pairs are skipped from the right. In "u/p/ds@x@@y" the pair at 8 and 9 is passed over and 6 is
  // returned; "opts@@2" gives -1.
  int i = n - 1;
  while (i >= 0) {
    if (text[i] == '@') {
      if (i > 0 && text[i - 1] == '@') {
        i -= 2;
        continue;
      }
      return i;
    }
    --i;
  }
  return -1;
}

// Splits "driver:rest", binds the driver with CONFIG unless it is already bound, then sends
// CONNECT. SBP points at local buffers in between, so each return after that point must go through
// restore(), or the caller's block would keep a pointer into a dead stack frame.
void connect(QDB *q) {
  ClientBlock *b = cb(q);
  char *const caller_sbp = q->SBP;
  const int caller_sbl = q->SBL;
  auto restore = [&] {
    q->SBP = caller_sbp;
    q->SBL = caller_sbl;
  };
  char text[kConnectRoom];
  const int len = q->SBP ? q->SBL : 0;
  const int sep = len > 0 && len < kConnectRoom ? QUTFSEP(q->SBP, len, text, ':', 1, 0) : -1;
  // Tested before sep, because a text that is too long also leaves sep at -1 and would be reported
  // as NODRV.
  if (len >= kConnectRoom) {
    // Refused whole, never cut: the name in front of the first ":".
    char name[kNameRoom + 8];
    // Up to 31 bytes of the name are copied; with "..." and the zero byte that makes 35, within
    // the 36 of name.
    int n = 0;
    while (n < len && q->SBP[n] != ':' && n < kNameRoom + 3) ++n;
    std::snprintf(name, sizeof name, "%.*s%s", n, q->SBP, n < len && q->SBP[n] != ':' ? "..." : "");
    QDBERR(q, QECQDB(kDrvNotF), name, 0);
    return;
  }
  if (sep < 0) {
    QDBERR(q, QECQDB(kNoDrv), nullptr, 0);
    return;
  }
  const int textlen = static_cast<int>(std::strlen(text));
  char *rest = text + sep + 1;
  int restlen = textlen - sep - 1;
  int drv = kUnknownDriver;
  // The length is compared as well as the letters, so a mere prefix of a driver name doesn't
  // match. Case is ignored here, while a name outside the table is used as typed for the library.
  for (int i = 0; i < 18; ++i) {
    if (static_cast<int>(std::strlen(kDrivers[i])) == sep && strncasecmp(kDrivers[i], text, sep) == 0) {
      drv = i;
      break;
    }
  }
  char libname[kNameRoom];
  if (drv != kUnknownDriver) {
    std::snprintf(libname, sizeof libname, "ZLR%d", drv);
  } else if (sep >= kNameRoom || sep == 0) {
    char name[kNameRoom + 8];
    std::snprintf(name, sizeof name, "%.*s%s", sep < kNameRoom ? sep : kNameRoom - 1, text,
                  sep >= kNameRoom ? "..." : "");
    QDBERR(q, QECQDB(kDrvNotF), name, 0);
    return;
  } else {
    std::snprintf(libname, sizeof libname, "%.*s", sep, text);
  }
  char front[kConnectRoom];
  int frontlen;
  if (drv == q->DID) {
    // Already bound: the whole rest goes as the CONNECT text, its "@@"
    // behind the last single "@" made "@".
    const int at = last_single_at(rest, restlen);
    // Without a single "@", at is -1: nothing is copied and the whole rest is undoubled. For
    // "u/p/ds@x@@y", at is 6: 7 bytes are copied, "x@@y" becomes "x@y", and frontlen is 10.
    std::memcpy(front, rest, at + 1 > 0 ? static_cast<size_t>(at + 1) : 0);
    frontlen = at + 1 + undouble_at(rest + at + 1, restlen - at - 1, front + at + 1);
  } else {
    // CONFIG carries the number of driver cursors wanted in CUR and the column limit in AUX; CUR
    // is set back to 0 after the reply.
    q->FNC = QDB_CONFIG;
    clear_params(q);
    q->CUR = static_cast<short>(q->NAC);
    q->AUX = static_cast<unsigned short>(q->MNC);
    char err[400];
    if (!QDBLOAD(q, 0, libname, err)) {
      QDBERR(q, "%s", err, 0);
      restore();
      return;
    }
    // Here the last single "@" is a separator and is dropped: "u/p/ds@opts@@2" sends "opts@2" with
    // CONFIG and "u/p/ds" with CONNECT. The front part keeps its "@@" as written.
    const int at = last_single_at(rest, restlen);
    char config[kConnectRoom];
    if (at >= 0) {
      q->SBL = undouble_at(rest + at + 1, restlen - at - 1, config);
      q->SBP = config;
      frontlen = at;
    } else {
      q->SBP = config;
      q->SBL = 0;
      config[0] = '\0';
      frontlen = restlen;
    }
    std::memcpy(front, rest, static_cast<size_t>(frontlen));
    front[frontlen] = '\0';
    QDBLOG(q, 1);
    dispatch(q);
    q->CUR = 0;
    if (q->RET != 0) {
      dump_DLL(q);
      restore();
      return;
    }
    if ((q->NRA & 0xffff) != kVersion) {
      // Read before dump_DLL, whose FREE request goes through the same block and may change NRA.
      const int found = q->NRA & 0xffff;
      dump_DLL(q);
      QDBERR(q, QECQDB(kInvDrvVer), QDBCLNT_VERSION, found);
      restore();
      return;
    }
    // The reply packs two numbers in NRA: 131572 is 2 cursors in the high half and version 500 in
    // the low half. The grant is capped because items has only nitems elements.
    int granted = (q->NRA >> 16) & 0xffff;
    if (granted > b->nitems) granted = b->nitems;
    q->NAC = granted;
    // ARS packs the driver number in its low byte and the signed DBC in the next: 0x0102 gives DID
    // 2 and DBC 1.
    q->DID = q->ARS & 0xff;
    q->DBC = static_cast<signed char>((q->ARS >> 8) & 0xff);
  }
  front[frontlen] = '\0';
  q->FNC = QDB_CONNECT;
  q->SBP = front;
  q->SBL = frontlen;
  clear_params(q);
  dispatch(q);
  restore();
  if (q->RET != 0) {
    dump_DLL(q);
    return;
  }
  // Bit 0 of OPT makes close() pass soft closes on to the driver, as long as the caller leaves the
  // bit set.
  if (q->NRA != 0) q->OPT |= 1;
  if (q->DID == 4) q->DBC |= q->ARS;
}

// QDBMCUR returns either the item already mapped, with its saved reply, or one in state 0 that
// needs the driver. The statement text is not compared with the earlier one, so a logical cursor
// stands for the same statement until it is unmapped by a full close, a release or a takeover.
void open(QDB *q) {
  ClientBlock *b = cb(q);
  int *entry = logical_entry(q);
  if (!entry) return;
  QDBCITEM *it = QDBMCUR(q, entry);
  if (!it) {
    manyccur(q);
    return;
  }
  if (it->state != 0) {
    // Known: answered from the saved reply, opened by the next FETCH.
    q->NRA = it->nra;
    q->NCO = static_cast<short>(it->nco);
    q->RBL = it->rbl;
    q->RBP = b->desc;
    q->RBS = q->MNC * kDescSize;
    if (it->desc && it->rbl > 0) std::memcpy(b->desc, it->desc, static_cast<size_t>(it->rbl));
    q->RET = 0;
    it->state = QDB_OPENFETCH;
    return;
  }
  q->RBP = b->desc;
  q->RBS = q->MNC * kDescSize;
  dispatch(q);
  clear_params(q);
  // The item gets a state only once its description is saved. On every failure it is still in
  // state 0, so unmapping the entry is enough to make it available again.
  if (q->RET == 0 && q->NCO > 0) {
    const int n = q->RBL < 0 ? 0 : (q->RBL > q->RBS ? q->RBS : q->RBL);
    auto *copy = static_cast<unsigned char *>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
    if (!copy) {
      *entry = QDBC_UNMAPPED;
      QDBERR(q, QECQDB(kNoMem), nullptr, 0);
      return;
    }
    if (n > 0) std::memcpy(copy, b->desc, static_cast<size_t>(n));
    it->desc = copy;
    it->nco = q->NCO;
    it->rbl = n;
    it->nra = q->NRA;
    it->state = QDB_FETCH;
    return;
  }
  if (q->RET == 0 && q->NCO == 0) {
    QDBERR(q, QECQDB(kZeroCols), nullptr, 0);
  } else if (q->RET == 0) {
    QDBERR(q, QECQDB(kManyCols), "", q->NCO);
  }
  *entry = QDBC_UNMAPPED;
}

void fetch(QDB *q) {
  ClientBlock *b = cb(q);
  int *entry = logical_entry(q);
  if (!entry) return;
  QDBCITEM *it = item_of(b, *entry);
  // An idle item has no result pending: fetching it is fetching from a
  // closed cursor.
  if (!it || it->state == 0 || it->state == 1) {
    QDBERR(q, QECQDB(kFetCurClo), "", q->CUR);
    return;
  }
  // The item's state is itself the function code to send: 8 for the first FETCH after a real OPEN,
  // 7 after an OPEN answered from the saved reply, and 9 from then on.
  q->FNC = static_cast<unsigned char>(it->state);
  // An OPENFETCH runs the statement again, so it is the one fetch that must keep the caller's bind
  // parameters.
  if (it->state != QDB_OPENFETCH) clear_params(q);
  it->state = QDB_FETCHNEXT;
  q->SBL = 0;
  q->CUR = static_cast<short>(*entry & 0xffff);
  dispatch(q);
  q->OPT &= static_cast<unsigned short>(~8u);
  // A nonzero ARS marks the end of the result. The item turns idle but stays mapped, so the
  // statement can be reopened cheaply or its cursor taken over.
  if (q->RET == 0 && q->ARS != 0) {
    it->state = 1;
    stamp(b, it);
  }
}

// Closing a cursor that is out of range, unmapped or already softly closed succeeds without a
// driver call. A full close (OPT bit 4 or 16) gives the item back and always tells the driver; a
// soft one keeps the statement known.
void close(QDB *q) {
  ClientBlock *b = cb(q);
  q->RET = 0;
  if (q->CUR < 0 || q->CUR >= q->NLC) return;
  int *entry = &b->map[q->CUR];
  QDBCITEM *it = item_of(b, *entry);
  if (!it || it->state == 0) return;
  // Saved now because a full close unmaps the entry before the driver is told which cursor to
  // close.
  const short index = static_cast<short>(*entry & 0xffff);
  if (q->OPT & (4 | 16)) {
    free_item(it);
    *entry = QDBC_UNMAPPED;
  } else {
    if (it->state == 1) return;
    it->state = 1;
    stamp(b, it);
    if (!(q->OPT & 1)) return;
  }
  q->CUR = index;
  q->SBL = 0;
  clear_params(q);
  dispatch(q);
}

void exec(QDB *q) {
  ClientBlock *b = cb(q);
  q->NRA = 0;
  // Logical cursor 0 and below are not cached: the driver gets -1 and the full text at each
  // execution.
  if (q->CUR <= 0) {
    q->CUR = -1;
    dispatch(q);
    return;
  }
  int *entry = logical_entry(q);
  if (!entry) return;
  QDBCITEM *it = QDBMCUR(q, entry);
  if (!it) {
    manyccur(q);
    return;
  }
  // A nonzero stamp means an earlier use succeeded, so the next function code is sent without
  // text: EXEC 11 becomes 12. The stamp is set only after success, so a statement whose first
  // execution failed is sent in full next time.
  if (it->stamp != 0) {
    q->FNC = static_cast<unsigned char>(q->FNC + 1);
    q->SBL = 0;
  } else {
    it->state = 1;
  }
  dispatch(q);
  if (q->RET != 0) {
    // Only a failed first execution gives the cursor back. After a failed repeat FNC is the raised
    // code, and the statement stays known.
    if (q->FNC == QDB_EXEC || q->FNC == QDB_EXIO) {
      free_item(it);
      *entry = QDBC_UNMAPPED;
    }
    return;
  }
  stamp(b, it);
}

// DESCRIBE, DESCPARMS and PEXEC name the driver cursor of a mapped logical
// cursor.
bool translate(QDB *q) {
  if (q->CUR < 0) return true;
  int *entry = logical_entry(q);
  if (!entry) return false;
  QDBCITEM *it = item_of(cb(q), *entry);
  if (!it) {
    QDBERR(q, QECQDB(kInvCur), nullptr, 0);
    return false;
  }
  q->CUR = static_cast<short>(*entry & 0xffff);
  return true;
}

}  // namespace

extern "C" {

int QDBS(QDB *q) {
  QDBERR(q, QECQDB(kNoDrv), nullptr, 0);
  return 0;
}

int QDBMUX(void) { return 0; }

QDB *QDBALOC(int msglen, int maxcols, int drvcursors, int mapsize, int logcursors, QDB *existing, void *,
             char *err) {
  auto fail = [err](int text) -> QDB * {
    if (err) std::strcpy(err, QECQDB(text));
    return nullptr;
  };
  // Negative sizes are refused before they are converted to size_t for the allocations.
  if (logcursors < 0 || mapsize < 0 || drvcursors < 0 || maxcols < 0) return fail(kManyLCur);
  if (existing) {
    ClientBlock *b = cb(existing);
    const int limit = mapsize < b->map_size ? mapsize : b->map_size;
    // With a map of 5 and a first window of 2, a second window of 3 just fits and any further one
    // is refused with the block unchanged.
    if (existing->CIO + existing->NLC + logcursors > limit) return fail(kManyLCur);
    existing->CIO += existing->NLC;
    b->map = b->map_base + existing->CIO;
    existing->NLC = logcursors;
    for (int i = 0; i < logcursors; ++i) b->map[i] = QDBC_UNMAPPED;
    return existing;
  }
  if (logcursors > mapsize) return fail(kManyLCur);
  // Map entries hold the driver cursor in their low 16 bits.
  if (drvcursors > 0xffff) drvcursors = 0xffff;
  auto *b = static_cast<ClientBlock *>(std::calloc(1, sizeof(ClientBlock)));
  if (!b) return fail(kNoMem);
  if (msglen < 70) msglen = 70;
  // At least one element is requested, since calloc of size zero may return null and would be
  // taken for lack of memory.
  b->map_base = static_cast<int *>(std::calloc(mapsize > 0 ? static_cast<size_t>(mapsize) : 1, sizeof(int)));
  b->desc = static_cast<unsigned char *>(
      std::calloc(maxcols > 0 ? static_cast<size_t>(maxcols) : 1, kDescSize));
  b->items = static_cast<QDBCITEM *>(
      std::calloc(drvcursors > 0 ? static_cast<size_t>(drvcursors) : 1, sizeof(QDBCITEM)));
  b->q.MBP = static_cast<char *>(std::calloc(static_cast<size_t>(msglen) + 1, 1));
  if (!b->map_base || !b->desc || !b->items || !b->q.MBP) {
    std::free(b->map_base);
    std::free(b->desc);
    std::free(b->items);
    std::free(b->q.MBP);
    std::free(b);
    return fail(kNoMem);
  }
  std::memcpy(b->q.tag, "DBDB", 4);
  b->map = b->map_base;
  b->map_size = mapsize;
  b->nitems = drvcursors;
  b->q.DID = -1;
  b->q.MBL = msglen;
  b->q.MNC = maxcols;
  b->q.NAC = drvcursors;
  b->q.NLC = logcursors;
  b->dispatch = QDBS;
  for (int i = 0; i < logcursors; ++i) b->map[i] = QDBC_UNMAPPED;
  return &b->q;
}

int QDBLOAD(QDB *q, int host, const char *name, char *err) {
  char msg[320];
  void *h = QDLOPEN(name, msg);
  if (!h) {
    std::snprintf(err, 400, QECQDB(kDllLoad), msg);
    return 0;
  }
  auto ver = reinterpret_cast<int (*)(void)>(QDLSYM(h, "QDBVER"));
  // A library without QDBVER counts as version 402 and is refused. The block is touched only after
  // all checks, so a failed load leaves its dispatch as it was.
  const int found = ver ? ver() : 402;
  if (found != kVersion) {
    char text[200];
    std::snprintf(text, sizeof text, "Invalid %s DLL version. (expected: %s, found %d)", host ? "host" : "client",
                  QDBCLNT_VERSION, found);
    std::snprintf(err, 400, QECQDB(kDllLoad), text);
    QDLCLOSE(&h);
    return 0;
  }
  auto entry = reinterpret_cast<QDBDISPATCH>(QDLSYM(h, "QDBDLL"));
  if (!entry) {
    std::snprintf(err, 400, QECQDB(kDllEntry), "QDBDLL", h);
    QDLCLOSE(&h);
    return 0;
  }
  ClientBlock *b = cb(q);
  b->dispatch = entry;
  b->lib = h;
  return 1;
}

void dump_DLL(QDB *q) {
  ClientBlock *b = cb(q);
  if (b->lib && q->DRV) {
    // FREE reports its own outcome in the block, so the error that led here is set aside and put
    // back. It must be sent before the dispatch returns to QDBS, which would answer NODRV.
    const short ret = q->RET;
    const short msl = q->MSL;
    const int dec = q->DEC;
    q->FNC = QDB_FREE;
    q->SBL = 0;
    clear_params(q);
    dispatch(q);
    q->RET = ret;
    q->MSL = msl;
    q->DEC = dec;
  }
  if (q->DID == 3 && b->lib) {
    QDLCLOSE(&b->lib);
  }
  q->DRV = nullptr;
  q->DID = -1;
  b->dispatch = QDBS;
}

void QDBFCUR(QDB *q) {
  ClientBlock *b = cb(q);
  for (int i = 0; i < b->nitems; ++i)
    if (b->items[i].state != 0) free_item(&b->items[i]);
  // Covers the windows before the current one too, since their entries also name items that have
  // just been freed.
  const int n = q->CIO + q->NLC;
  for (int i = 0; i < n && i < b->map_size; ++i) b->map_base[i] = QDBC_UNMAPPED;
}

void QDBFREE(QDB *q) {
  if (!q) return;
  ClientBlock *b = cb(q);
  QDBLOGFREE(q);
  for (int i = 0; i < b->nitems; ++i) std::free(b->items[i].desc);
  std::free(q->MBP);
  std::free(b->map_base);
  std::free(b->desc);
  std::free(b->items);
  std::free(b);
}

// Also writes the driver's cursor number into q->CUR, so the caller must have looked up its map
// entry first, and an application has to set CUR again for each request.
QDBCITEM *QDBMCUR(QDB *q, int *entry) {
  ClientBlock *b = cb(q);
  if (*entry != QDBC_UNMAPPED) {
    QDBCITEM *it = item_of(b, *entry);
    if (it) {
      q->CUR = static_cast<short>(*entry & 0xffff);
      return it;
    }
  }
  int take = -1;
  const int n = q->NAC < b->nitems ? q->NAC : b->nitems;
  for (int i = 0; i < n && take < 0; ++i)
    if (b->items[i].state == 0) take = i;
  if (take < 0) {
    // With every cursor in use, the idle one with the lowest stamp goes: stamps 1 and 2 on cursors
    // 0 and 1 give up cursor 0. Cursors with an open result are never taken.
    for (int i = 0; i < n; ++i)
      if (b->items[i].state == 1 && (take < 0 || b->items[i].stamp < b->items[take].stamp)) take = i;
    if (take < 0) return nullptr;
    // The previous owner may lie in any window. At most one entry names a driver cursor, so the
    // search ends at the first match.
    const int all = q->CIO + q->NLC;
    for (int i = 0; i < all && i < b->map_size; ++i) {
      if (b->map_base[i] != QDBC_UNMAPPED && (b->map_base[i] & 0xffff) == take) {
        b->map_base[i] = QDBC_UNMAPPED;
        break;
      }
    }
    free_item(&b->items[take]);
  }
  *entry = take;
  // State 0 makes open() ask the driver, and stamp 0 makes exec() send the full text, so nothing
  // of the previous statement is reused.
  b->items[take].stamp = 0;
  q->CUR = static_cast<short>(take);
  return &b->items[take];
}

int QDBCLNT(QDB *q) {
  if (!q) return -1;
  switch (q->FNC) {
    case QDB_CONNECT:
      connect(q);
      break;
    case QDB_RELEASE:
      QDBFCUR(q);
      // RET is an input here: with 5 the driver gets no RELEASE, though dump_DLL still frees its
      // context.
      if (q->RET != 5) {
        q->SBL = 0;
        clear_params(q);
        dispatch(q);
      }
      dump_DLL(q);
      break;
    case QDB_COMMIT:
    case QDB_ROLLBACK:
    case QDB_CANCEL:
      q->SBL = 0;
      clear_params(q);
      dispatch(q);
      break;
    case QDB_OPEN:
    case QDB_POPEN:
      open(q);
      break;
    case QDB_FETCH:
      fetch(q);
      break;
    case QDB_CLOSE:
      close(q);
      break;
    case QDB_EXEC:
    case QDB_EXIO:
      exec(q);
      break;
    case QDB_DESCRIBE:
    case QDB_DESCPARMS:
      if (q->CUR >= 0) {
        if (!translate(q)) break;
        // translate() has replaced CUR with the driver's number, which is what indexes items. The
        // new state makes the next FETCH go out as FETCHNEXT.
        cb(q)->items[q->CUR].state = QDB_FETCHNEXT;
      }
      q->RBP = cb(q)->desc;
      q->RBS = q->MNC * kDescSize;
      clear_params(q);
      dispatch(q);
      break;
    case QDB_PEXEC:
      if (translate(q)) dispatch(q);
      break;
    case QDB_COMMAND:
      // These commands concern one cursor; if it isn't mapped there is nothing to do and RET stays
      // 0. All others go out with cursor -1.
      if (q->CMD == 2 || q->CMD == 27 || q->CMD == 30) {
        q->RET = 0;
        if (q->CUR < 0 || q->CUR >= q->NLC) break;
        const int e = cb(q)->map[q->CUR];
        if (!item_of(cb(q), e)) break;
        q->CUR = static_cast<short>(e & 0xffff);
      } else {
        q->CUR = -1;
      }
      clear_params(q);
      dispatch(q);
      break;
    case QDB_FREE:
      if (q->DRV) {
        q->SBL = 0;
        clear_params(q);
        dispatch(q);
      }
      break;
    case QDB_BLOB:
    case QDB_FILE:
      dispatch(q);
      break;
    case QDB_IPC:
      clear_params(q);
      dispatch(q);
      break;
    default:
      // CONFIG, OPENFETCH, FETCHNEXT and the repeat codes of EXEC and EXIO also end here: the
      // client produces them itself and doesn't take them from an application.
      QDBERR(q, QECQDB(kUnsupFnc), "FNC", q->FNC);
      break;
  }
  return q->RET;
}

QDBDISPATCH QDBCDISP(QDB *q) { return cb(q)->dispatch; }
void QDBCSETDISP(QDB *q, QDBDISPATCH fn) { cb(q)->dispatch = fn; }
QDBCITEM *QDBCITEMS(QDB *q) { return cb(q)->items; }
int *QDBCMAP(QDB *q) { return cb(q)->map; }
unsigned char *QDBCDESC(QDB *q) { return cb(q)->desc; }
void **QDBCLOGP(QDB *q) { return &cb(q)->log; }

}  // extern "C"
